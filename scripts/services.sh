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

# An X server of our own at SIZE (default 1024x768x24): Xvfb picks a free
# display number and tells it on a pipe. Exports DISPLAY for Qt's xcb
# platform. Returns 1, with Xvfb's log on stderr, when no display comes up.
quira_start_xvfb() {
    local size=${1:-1024x768x24} file="$QUIRA_TEST_TMP/xvfb.display" i
    Xvfb -displayfd 5 -screen 0 "$size" -nolisten tcp -noreset \
        5> "$file" > "$QUIRA_TEST_TMP/xvfb.log" 2>&1 &
    local pid=$!
    for i in $(seq 1 100); do [ -s "$file" ] && break; sleep 0.1; done
    if ! [ -s "$file" ]; then
        echo "Xvfb did not start:" >&2
        cat "$QUIRA_TEST_TMP/xvfb.log" >&2 || true
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    QUIRA_SERVICE_PIDS+=("$pid")
    export DISPLAY=":$(head -n1 "$file")" QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
}

# A private session bus.
quira_start_dbus() {
    local out
    out=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
    QUIRA_SERVICE_PIDS+=("$(echo "$out" | sed -n 2p)")
}

# A free TCP port on 127.0.0.1 (bound by the kernel's choice, then released).
quira_free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# icecast2 on 127.0.0.1 for the radio tests. As root it must not chroot and
# must drop to its own user, which has to be able to write the log folder.
# Exports QUIRA_TEST_ICECAST_PORT and the source and admin passwords.
quira_start_icecast() {
    local dir="$QUIRA_TEST_TMP/icecast" port
    mkdir -p "$dir/log"
    chown icecast2:icecast "$dir/log" 2>/dev/null || chmod 777 "$dir/log"
    chmod o+x "$QUIRA_TEST_TMP" "$dir"
    port=$(quira_free_port) || return 1
    local source_pw="source$RANDOM$RANDOM" admin_pw="admin$RANDOM$RANDOM"
    cat >"$dir/icecast.xml" <<EOF
<icecast>
  <location>test</location>
  <admin>test@localhost</admin>
  <limits>
    <clients>50</clients>
    <sources>10</sources>
    <queue-size>524288</queue-size>
    <client-timeout>30</client-timeout>
    <header-timeout>15</header-timeout>
    <source-timeout>10</source-timeout>
    <burst-on-connect>1</burst-on-connect>
    <burst-size>65535</burst-size>
  </limits>
  <authentication>
    <source-password>$source_pw</source-password>
    <relay-password>$source_pw</relay-password>
    <admin-user>admin</admin-user>
    <admin-password>$admin_pw</admin-password>
  </authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket>
    <port>$port</port>
    <bind-address>127.0.0.1</bind-address>
  </listen-socket>
  <fileserve>1</fileserve>
  <paths>
    <basedir>/usr/share/icecast2</basedir>
    <logdir>$dir/log</logdir>
    <webroot>/usr/share/icecast2/web</webroot>
    <adminroot>/usr/share/icecast2/admin</adminroot>
  </paths>
  <logging>
    <accesslog>access.log</accesslog>
    <errorlog>error.log</errorlog>
    <loglevel>2</loglevel>
  </logging>
  <security>
    <chroot>0</chroot>
    <changeowner>
      <user>icecast2</user>
      <group>icecast</group>
    </changeowner>
  </security>
</icecast>
EOF
    icecast2 -c "$dir/icecast.xml" >"$dir/stdout.log" 2>&1 &
    local pid=$! i
    for i in $(seq 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            QUIRA_SERVICE_PIDS+=("$pid")
            export QUIRA_TEST_ICECAST_PORT=$port
            export QUIRA_TEST_ICECAST_SOURCE_PASSWORD=$source_pw
            export QUIRA_TEST_ICECAST_ADMIN_PASSWORD=$admin_pw
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "icecast2 did not start:" >&2
    cat "$dir/stdout.log" "$dir/log/error.log" >&2 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    return 1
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
