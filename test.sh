#!/usr/bin/env bash
# Sets up (installs missing Debian packages, builds with ASan and UBSan) and
# runs every test through CTest, with the services the tests need started
# here and stopped on the way out, also on failure.
#   ./test.sh [extra ctest arguments, e.g. -R common]
set -euo pipefail
. "$(dirname "$0")/scripts/common.sh"
. "$QUIRA_ROOT/scripts/services.sh"

quira_install_packages test
quira_build test

QUIRA_TEST_TMP=$(mktemp -d /tmp/quira-test.XXXXXX)
export QUIRA_TEST_TMP
trap 'quira_stop_services; rm -rf "$QUIRA_TEST_TMP"' EXIT
trap 'exit 130' INT TERM

# A home of our own: nothing the tests write reaches the user's folders.
export HOME="$QUIRA_TEST_TMP/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$QUIRA_TEST_TMP/run"
mkdir -p "$HOME/Documents" "$HOME/Desktop" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -p -m700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

quira_start_pulse
quira_start_dbus
quira_start_icecast

cd "$QUIRA_ROOT"
ctest --preset test -j"$(nproc)" "$@"

# The core's unit tests once more under a locale with a decimal comma and
# other month names, where number and date formatting slips show up.
if quira_make_locale de_DE.UTF-8; then
    echo "Unit tests again under LC_ALL=de_DE.UTF-8:"
    LC_ALL=de_DE.UTF-8 ctest --preset test -j"$(nproc)" -L unit "$@"
fi
