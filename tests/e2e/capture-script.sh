#!/usr/bin/env bash
# scripts/capture as a user meets it, run the way the user runs it: without the
# project's PULSE_* variables, with a home and a runtime folder of the user's own, and
# with the script's private sound server moved out of the tests' way (HALCYRA_PULSE_DIR),
# where the test sees whether it started.
#
#   capture-script.sh options   --preset anywhere; a missing value and a bad option are
#                               refused by the tool before any sound server starts
#   capture-script.sh paths     an output path of more than 260 characters; a relative
#                               VNINTRFC_WAV_FILE from the caller's folder; the summary
#                               names the setting that named the replayed file
#   capture-script.sh messages  the tool's table of refusals and kept files, through the
#                               script: the exit code, the message's words, and what
#                               became of the output file
#   capture-script.sh servers   with a sound server started as a user's would be, the
#                               script records its default source (fed a tone) and
#                               plays --monitor on its default sink; without one it
#                               starts the private server and stops it again
#
# CTest gives the preset (HALCYRA_PRESET), a work folder (HALCYRA_E2E_WORK) and the
# build tree's Wine wrapper (HALCYRA_WINE_RUN).
set -euo pipefail

case_name="${1:?usage: $0 options|paths|messages|servers}"
preset="${HALCYRA_PRESET:?}"
wine_run="${HALCYRA_WINE_RUN:?}"
work="${HALCYRA_E2E_WORK:?}/script-${case_name}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
script="${root}/scripts/capture"
checker="$(dirname "$0")/check_audio.py"
source "$(dirname "$0")/table-row.sh"

rm -rf "$work"
mkdir -p "${work}/caller"
# Sockets live in a short folder: a Unix socket's path holds at most 107 bytes.
short="$(mktemp -d /tmp/halcyra-XXXXXX)"
mkdir -p "${short}/home" "${short}/runtime"
chmod 700 "${short}/runtime"
private="${short}/private"
pids=()
registry_values=()
settings_key='HKCU\Software\Varnock\VNIntrfc'
stop_children() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}
finish() {
    local value
    stop_children
    for value in "${registry_values[@]}"; do
        "$wine_run" reg delete "$settings_key" /v "$value" /f </dev/null >/dev/null 2>&1 || true
    done
    rm -rf "$short"
}
trap finish EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

windows_path() { "$wine_run" winepath -w "$1" </dev/null 2>/dev/null | tr -d '\r'; }

user_environment=(env -u PULSE_RUNTIME_PATH -u PULSE_STATE_PATH -u PULSE_CONFIG -u PULSE_CLIENTCONFIG -u PULSE_SERVER
    -u PULSE_COOKIE -u HALCYRA_CALLER_SAVED -u DISPLAY HOME="${short}/home" XDG_RUNTIME_DIR="${short}/runtime"
    HALCYRA_PULSE_DIR="$private")

# as_user COMMAND...: in the user's environment, from the caller's folder.
as_user() { (cd "${work}/caller" && exec "${user_environment[@]}" "$@"); }

# in_background OUTPUT COMMAND...: as_user, in the background with its output there
# (its errors in background.err); the command takes the subshell's place, so that the
# PID kept is the command's.
in_background() {
    local output="$1"
    shift
    (cd "${work}/caller" && exec "${user_environment[@]}" "$@" </dev/null >"$output" 2>>"${work}/background.err") &
    pids+=("$!")
}

# run NAME STATUS ARGUMENTS...: scripts/capture with those arguments as the user runs
# it; its streams go to NAME.out and NAME.err.
run() {
    local name="$1" expected="$2" status=0
    shift 2
    as_user "$script" "$@" </dev/null >"${work}/${name}.out" 2>"${work}/${name}.err" || status=$?
    if [ "$status" != "$expected" ]; then
        cat "${work}/${name}.out" "${work}/${name}.err" >&2
        fail "scripts/capture $* exited with ${status}, not ${expected}"
    fi
}

says() { grep -qF -- "$2" "${work}/$1" || { cat "${work}/$1" >&2; fail "$1 does not say '$2'"; }; }

no_private_server() {
    [ ! -e "${private}/daemon.pid" ] || fail "$1 started the private server"
    ! grep -qF "private" "${work}/$1.err" || { cat "${work}/$1.err" >&2; fail "$1 speaks of the private server"; }
}

options() {
    run anywhere 0 --device test --duration 0.2 --preset "$preset" anywhere.wav
    says anywhere.err "building ${preset}"
    says anywhere.err "it holds: 0.200 s of pcm_s16le audio, 48000 Hz, 2 channels, from the device library's built-in test signal"
    run equals 0 "--preset=${preset}" --device test --duration 0.2 equals.wav
    says equals.err "building ${preset}"
    run missing 1 --preset "$preset" --device default --duration
    says missing.err "option --duration needs a value"
    no_private_server missing
    run unknown 1 --device default --loud --preset "$preset"
    says unknown.err "unknown option '--loud'"
    no_private_server unknown
    run no-preset 1 --device test --preset
    says no-preset.err "--preset needs a value"
    echo "options: --preset anywhere; a missing value and a bad option refused without a sound server"
}

paths() {
    local folder="${work}/caller" part
    for part in 1 2 3; do folder="${folder}/$(printf 'a%.0s' $(seq 90))-${part}"; done
    mkdir -p "$folder"
    local long="${folder}/a capture with a long name.wav"
    [ "${#long}" -gt 260 ] || fail "the long path has only ${#long} characters"
    run long 0 --preset "$preset" --device test --duration 0.5 "$long"
    says long.err "the file: ${long}"
    says long.err "it holds: 0.500 s"
    echo "paths: a path of ${#long} characters holds $(ffprobe -v error -of csv=p=0 -show_entries format=duration "$long") s"

    sox -n -r 48000 -c 2 -b 16 "${work}/caller/tone.wav" synth 1 sine 440 gain -6
    local tone
    tone="$(windows_path "${work}/caller/tone.wav")"
    VNINTRFC_WAV_FILE=tone.wav run relative 0 --preset "$preset" --device wav --duration 0.5 relative.wav
    says relative.err "it holds: 0.500 s of pcm_s16le audio, 48000 Hz, 2 channels, from the WAV file ${tone}, named by VNINTRFC_WAV_FILE"
    "$wine_run" reg add "$settings_key" /v WavFile /d "$tone" /f </dev/null >/dev/null 2>&1 || fail "reg add WavFile"
    registry_values+=(WavFile)
    run registry 0 --preset "$preset" --device wav --duration 0.5 registry.wav
    says registry.err "from the WAV file ${tone}, named by the registry value WavFile under ${settings_key}"
    echo "paths: a relative VNINTRFC_WAV_FILE and the registry's WavFile replayed and named"
}

# row NAME STATUS STATE TEXT [VARIABLE=VALUE...] -- ARGUMENTS...: scripts/capture with
# those variables and arguments as the user runs it, as a row of the table (table_row),
# about NAME.wav in the caller's folder.
as_user_env() { as_user env "$@"; }
row() {
    table_program=("$script" --preset "$preset")
    table_row as_user_env "$work" "${work}/caller/$1.wav" "$@"
}

messages() {
    local caller="${work}/caller"
    sox -n -r 48000 -c 2 -b 16 "${caller}/empty.wav" trim 0 0
    row empty-replay 6 kept "the WAV file of the replay holds no audio" VNINTRFC_WAV_FILE=empty.wav -- \
        --device wav --duration 1 empty-replay.wav
    row silence-half 0 yes "capturing 48000 Hz" -- --device test --duration 1 --silence 0.5 silence-half.wav
    python3 - "${caller}/silence-half.wav" <<'PYTHON' || fail "silence-half.wav does not begin with 24000 silent frames"
import sys, wave
with wave.open(sys.argv[1]) as file:
    data = file.readframes(file.getnframes())
sys.exit(not (not any(data[: 24000 * 4]) and any(data[24000 * 4 :])))
PYTHON
    mkdir -p "${caller}/folder"
    row folder 5 no "it is a folder: name a file" -- --device test --duration 0.2 folder
    row replay-folder 4 no "named by VNINTRFC_WAV_FILE, is a folder: name a WAV file" VNINTRFC_WAV_FILE=folder -- \
        --device wav replay-folder.wav
    echo "a text file" >"${caller}/text.txt"
    row text-replay 4 no "is not a WAV file: it does not begin with RIFF and WAVE" VNINTRFC_WAV_FILE=text.txt -- \
        --device wav text-replay.wav
    sox -n -r 48000 -c 2 -b 16 "${caller}/replayed.wav" synth 1 sine 440 gain -6
    head -c 30 "${caller}/replayed.wav" >"${caller}/short.bin"
    row short-replay 4 no "is cut short: the file ends after 30 bytes" VNINTRFC_WAV_FILE=short.bin -- \
        --device wav short-replay.wav
    sox -n -r 48000 -c 2 -e floating-point -b 32 "${caller}/float.wav" synth 0.5 sine 440 gain -6
    row float-replay 4 no "convert it, for example with sox" VNINTRFC_WAV_FILE=float.wav -- --device wav float-replay.wav
    row replayed 5 kept "it is the file that the replay reads" VNINTRFC_WAV_FILE=replayed.wav -- \
        --device wav replayed.wav
    row dash 0 no "it holds: 0.200 s" -- --device test --duration 0.2 -- -dash.wav
    [ -f "${caller}/-dash.wav" ] || fail "no -dash.wav"
    row stdout 1 no "'-' (standard output) cannot take a WAV file" -- --device test -
    row twice 1 no "option -t given twice: -t '1' and -t '2'" -- --device test -t 1 -t 2 twice.wav
    no_private_server twice
    row nul 0 no 'to \\.\NUL for 0.2 s' -- --device test --duration 0.2 NUL
    row check-silence 0 no "out:sound: no" -- --check --device test --silence 30000
    row one-hint 1 no "unknown option '--loud'" -- --loud
    [ "$(grep -c -- "--help" "${work}/one-hint.err")" = 1 ] || fail "one-hint: not one hint line"
    "$wine_run" reg add "$settings_key" /v WavFile /d '' /f </dev/null >/dev/null 2>&1 || fail "reg add WavFile"
    registry_values+=(WavFile)
    row registry-empty 4 no "no WAV file is named for the replay" -- --device wav registry-empty.wav
    "$wine_run" reg add "$settings_key" /v WavFile /t REG_EXPAND_SZ /d '%HALCYRA_NO_SUCH_FOLDER%\take.wav' /f \
        </dev/null >/dev/null 2>&1 || fail "reg add WavFile"
    row registry-undefined 4 no "names the variable %HALCYRA_NO_SUCH_FOLDER%" -- --device wav registry-undefined.wav
    row help 0 no "out:Usage: scripts/capture [--preset win32|win64]" -- --help
    says help.out "  --                   ends the options"
}

# A user's own server: its socket in the user's runtime folder and its cookie in the
# user's home, where every client of the user finds them without a variable. Its
# default source is the monitor of a sink that the test plays a tone into (the
# microphone), its default sink another (the speakers).
start_user_server() {
    printf '%s\n' 'load-module module-native-protocol-unix' \
        'load-module module-null-sink sink_name=speakers rate=48000 channels=2' \
        'load-module module-null-sink sink_name=microphone rate=48000 channels=2' \
        'set-default-sink speakers' 'set-default-source microphone.monitor' >"${short}/user.pa"
    in_background /dev/null pulseaudio -n -F "${short}/user.pa" --daemonize=no --exit-idle-time=-1 \
        --realtime=no --high-priority=no
    local tries
    for tries in $(seq 100); do
        as_user pactl info </dev/null >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    cat "${work}/background.err" >&2
    fail "the user's server did not start"
}

servers() {
    start_user_server
    sox -n -r 48000 -c 2 -b 16 "${work}/microphone.wav" synth 30 sine 1500 gain -6
    in_background /dev/null paplay --device=microphone --latency-msec=10 "${work}/microphone.wav"
    run user 0 --preset "$preset" --device default --duration 3 user.wav
    says user.err "using your sound server (pulseaudio"
    no_private_server user
    python3 "$checker" wav "${work}/caller/user.wav" --tag 1 --tone 1500 --seconds 1.5 ||
        fail "the recording of the user's microphone"

    in_background "${work}/speakers.raw" parec --device=speakers.monitor --raw --format=s16le --rate=48000 --channels=2 \
        --latency-msec=10
    run monitor 0 --preset "$preset" --monitor --device test --duration 3
    says monitor.err "using your sound server"
    sleep 0.5
    stop_children
    python3 "$checker" raw "${work}/speakers.raw" --rate 48000 --channels 2 --tone 997 --seconds 1 ||
        fail "the recording of the user's speakers"

    # With no server of the user's, the private one, for the run only.
    run private 0 --preset "$preset" --device default --duration 1 private.wav
    says private.err "no sound server of yours answers: starting the private one"
    [ ! -e "${private}/daemon.pid" ] || fail "the private server was left running"
    echo "servers: the user's server recorded and played on; without it the private one came and went"
}

case "$case_name" in
    options | paths | messages | servers) "$case_name" ;;
    *) fail "unknown case ${case_name}" ;;
esac
echo "PASSED: ${case_name}"
