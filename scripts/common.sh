# Shared by run.sh and test.sh: install what is missing, configure and build.
# Source it; it defines functions only.

QUIRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# quira_packages [test]: the package names of scripts/packages.txt, with the
# test-only ones when asked.
quira_packages() {
    local want_test=${1:-}
    awk -v t="$want_test" '!/^#/ && NF { if ($2 != "test" || t == "test") print $1 }' \
        "$QUIRA_ROOT/scripts/packages.txt"
}

# quira_install_packages [test]: one apt-get install of the missing packages,
# skipped when all are present.
quira_install_packages() {
    local missing=()
    local pkg
    while read -r pkg; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done < <(quira_packages "${1:-}")
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq || return 1
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" || return 1
}

# quira_build PRESET: configure once, then build incrementally.
quira_build() {
    local preset=$1
    cd "$QUIRA_ROOT" || return 1
    # ccache, when present, lets several checkouts of the tree share compiled
    # objects: paths under the checkout are hashed relative to it.
    local launcher=()
    if command -v ccache >/dev/null; then
        export CCACHE_BASEDIR="$QUIRA_ROOT" CCACHE_NOHASHDIR=1
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    if [ ! -f "build/$preset/build.ninja" ]; then
        cmake --preset "$preset" "${launcher[@]}" >/dev/null || return 1
    fi
    # Sources are globbed; when a merge brings new Q_OBJECT headers into an
    # existing tree, the moc step can miss them. Make it look again (cheap:
    # it only regenerates what changed).
    find "build/$preset" -path '*_autogen/timestamp' -delete 2>/dev/null || true
    cmake --build --preset "$preset" -- -j"$(nproc)" || return 1
}
