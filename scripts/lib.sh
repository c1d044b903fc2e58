# Shared by the scripts: paths, the private Wine prefix and its server.
# shellcheck shell=bash

HALCYRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${HALCYRA_ROOT}/build/wine"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
HALCYRA_PRESETS=(win32 win64)

halcyra_log() { printf '== %s\n' "$*" >&2; }

# A persistent server saves ~2 s per Wine process. Every stream is redirected:
# Wine's service processes inherit open pipes, and CTest would wait on them forever.
halcyra_wine_up() {
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

halcyra_wine_down() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
}
