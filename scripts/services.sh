# The real servers the tests talk to, started on this machine only and
# stopped by quira_stop_services. Source it after common.sh; needs
# QUIRA_TEST_TMP set to a private folder.

QUIRA_SERVICE_PIDS=()

# PulseAudio with a null sink named "test"; tests record "test.monitor".
quira_start_pulse() {
    export PULSE_RUNTIME_PATH="$QUIRA_TEST_TMP/pulse"
    mkdir -p -m700 "$PULSE_RUNTIME_PATH"
    pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disallow-exit --enable-memfd=no \
        --log-target=file:"$QUIRA_TEST_TMP/pulse.log" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native" \
        -L "module-null-sink sink_name=test norewinds=1" || {
        echo "PulseAudio did not start:" >&2
        cat "$QUIRA_TEST_TMP/pulse.log" >&2 || true
        return 1
    }
    export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
    local i
    for i in $(seq 50); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    pactl set-default-sink test >/dev/null
    QUIRA_SERVICE_PIDS+=("$(cat "$PULSE_RUNTIME_PATH/pid")")
    export QUIRA_TEST_PULSE=1
}

# A private session bus.
quira_start_dbus() {
    local out
    out=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
    QUIRA_SERVICE_PIDS+=("$(echo "$out" | sed -n 2p)")
}

quira_stop_services() {
    local pid
    for pid in "${QUIRA_SERVICE_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    QUIRA_SERVICE_PIDS=()
}

# quira_make_locale NAME: compiles a locale into the private folder (no system
# change) and points LOCPATH at it.
quira_make_locale() {
    local name=$1 lang=${1%%.*}
    export LOCPATH="$QUIRA_TEST_TMP/locale"
    mkdir -p "$LOCPATH"
    localedef -i "$lang" -f UTF-8 "$LOCPATH/$name" >/dev/null 2>&1 || {
        echo "could not build the $name locale; skipping the run under it" >&2
        unset LOCPATH
        return 1
    }
}
