#!/usr/bin/env bash
# Sets up (installs missing Debian packages, builds) and starts the player.
#   ./run.sh [FILE|URL|PLAYLIST ...]
set -euo pipefail
. "$(dirname "$0")/scripts/common.sh"

quira_install_packages
quira_build release >&2
bin="$QUIRA_ROOT/build/release/bin"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin/quira" "$@"
fi
echo "No display found: playing through quira-cli instead of opening the window."
exec "$bin/quira-cli" play "$@"
