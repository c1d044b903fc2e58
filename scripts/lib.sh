# Shared by the scripts: paths, the private Wine prefix and its server.
# shellcheck shell=bash

HALCYRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${HALCYRA_ROOT}/build/wine"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
HALCYRA_PRESETS=(win32 win64)
HALCYRA_DISPLAY_DIR="${HALCYRA_ROOT}/build/xvfb"

# The sound server variables as the caller had them, kept (once, for nested scripts
# too) as HALCYRA_CALLER_<name> before the private ones below replace them:
# halcyra_as_caller runs a program with the caller's own sound server.
HALCYRA_PULSE_VARIABLES=(PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_CONFIG PULSE_CLIENTCONFIG PULSE_SERVER PULSE_COOKIE)
if [ -z "${HALCYRA_CALLER_SAVED:-}" ]; then
    for halcyra_name in "${HALCYRA_PULSE_VARIABLES[@]}"; do
        if [ -n "${!halcyra_name+set}" ]; then
            export "HALCYRA_CALLER_${halcyra_name}=${!halcyra_name}"
        else
            unset "HALCYRA_CALLER_${halcyra_name}"
        fi
    done
    unset halcyra_name
    export HALCYRA_CALLER_SAVED=1
fi

# The tests' private sound server (scripts/audio-server); Wine's audio driver and the
# PulseAudio tools find it through these, never a user's own server. A test may move
# it elsewhere with HALCYRA_PULSE_DIR.
export HALCYRA_PULSE_DIR="${HALCYRA_PULSE_DIR:-${HALCYRA_ROOT}/build/pulse}"
export PULSE_RUNTIME_PATH="${HALCYRA_PULSE_DIR}/runtime"
export PULSE_STATE_PATH="${HALCYRA_PULSE_DIR}/state"
export PULSE_CONFIG="${HALCYRA_PULSE_DIR}/daemon.conf"
export PULSE_CLIENTCONFIG="${HALCYRA_PULSE_DIR}/client.conf"
export PULSE_SERVER="unix:${HALCYRA_PULSE_DIR}/native"
export PULSE_COOKIE="${HALCYRA_PULSE_DIR}/cookie"

halcyra_log() { printf '== %s\n' "$*" >&2; }

# halcyra_build [--configure OPTION]... [--install] PRESET LOG [BUILD_OPTION...]:
# configures the preset where it has no build tree yet (with --configure, every time,
# with those options), builds it with the options given and HALCYRA_JOBS jobs (all
# cores unless set), and with --install lays it out under dist/. The output goes to
# LOG and is shown only when a step fails.
halcyra_build() {
    local configure=() install=0
    while [ "$#" -gt 0 ]; do
        case "$1" in
            --configure) configure+=("$2"); shift 2 ;;
            --install) install=1; shift ;;
            *) break ;;
        esac
    done
    local preset="$1" log="$2"
    shift 2
    local build="${HALCYRA_ROOT}/build/${preset}"
    mkdir -p "$(dirname "$log")"
    if ! (cd "$HALCYRA_ROOT" &&
          { { [ "${#configure[@]}" -eq 0 ] && [ -f "${build}/CMakeCache.txt" ]; } ||
            cmake --preset "$preset" "${configure[@]}"; } &&
          cmake --build --preset "$preset" -j "${HALCYRA_JOBS:-$(nproc)}" "$@" &&
          { [ "$install" -eq 0 ] || cmake --install "$build"; }) >"$log" 2>&1; then
        cat "$log" >&2
        halcyra_log "build of ${preset} failed (log: ${log})"
        return 1
    fi
}

# halcyra_as_caller COMMAND...: runs it as the caller's own programs run, with the
# caller's sound server variables instead of the private ones.
halcyra_as_caller() {
    local removed=() given=() name saved
    for name in "${HALCYRA_PULSE_VARIABLES[@]}"; do
        saved="HALCYRA_CALLER_${name}"
        if [ -n "${!saved+set}" ]; then given+=("${name}=${!saved}"); else removed+=(-u "$name"); fi
    done
    env "${removed[@]}" "${given[@]}" "$@"
}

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

# A private virtual X display (Xvfb) for the tests that make windows, on a display
# number that the server picks itself. It is handed to those tests alone, as
# HALCYRA_DISPLAY, each in a desktop of the runtime's own (tests/CMakeLists.txt): every
# other Wine process runs without an X connection, as before.
# Stopped by its PID.
halcyra_display_up() {
    local pid_file="${HALCYRA_DISPLAY_DIR}/pid" number_file="${HALCYRA_DISPLAY_DIR}/display" tries
    if [ -f "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null && [ -s "$number_file" ]; then
        export HALCYRA_DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
        return 0
    fi
    mkdir -p "$HALCYRA_DISPLAY_DIR"
    : >"$number_file"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
        3>"$number_file" </dev/null >"${HALCYRA_DISPLAY_DIR}/xvfb.log" 2>&1 &
    echo $! >"$pid_file"
    for tries in $(seq 100); do
        [ -s "$number_file" ] && break
        sleep 0.1
    done
    if [ ! -s "$number_file" ]; then
        halcyra_log "the virtual display did not start (log: ${HALCYRA_DISPLAY_DIR}/xvfb.log)"
        halcyra_display_down
        return 1
    fi
    export HALCYRA_DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
}

halcyra_display_down() {
    local pid_file="${HALCYRA_DISPLAY_DIR}/pid" pid
    if [ -f "$pid_file" ]; then
        pid="$(cat "$pid_file")"
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -f "$pid_file" "${HALCYRA_DISPLAY_DIR}/display"
}

halcyra_audio_up() { "${HALCYRA_ROOT}/scripts/audio-server" start; }
halcyra_audio_down() { "${HALCYRA_ROOT}/scripts/audio-server" stop || true; }
