# Shared by the scripts: paths, the private Wine prefix and its server.
# shellcheck shell=bash

HALCYRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${HALCYRA_ROOT}/build/wine"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
HALCYRA_PRESETS=(win32 win64)

# The tests' private sound server (scripts/audio-server); Wine's audio driver and the
# PulseAudio tools find it through these, never a user's own server.
HALCYRA_PULSE_DIR="${HALCYRA_ROOT}/build/pulse"
export PULSE_RUNTIME_PATH="${HALCYRA_PULSE_DIR}/runtime"
export PULSE_STATE_PATH="${HALCYRA_PULSE_DIR}/state"
export PULSE_CONFIG="${HALCYRA_PULSE_DIR}/daemon.conf"
export PULSE_CLIENTCONFIG="${HALCYRA_PULSE_DIR}/client.conf"
export PULSE_SERVER="unix:${HALCYRA_PULSE_DIR}/native"
export PULSE_COOKIE="${HALCYRA_PULSE_DIR}/cookie"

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

halcyra_audio_up() { "${HALCYRA_ROOT}/scripts/audio-server" start; }
halcyra_audio_down() { "${HALCYRA_ROOT}/scripts/audio-server" stop || true; }
