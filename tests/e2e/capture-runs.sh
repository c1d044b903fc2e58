#!/usr/bin/env bash
# End-to-end runs of halcyra-capture under Wine, checked on the Linux side.
#
#   capture-runs.sh formats     WAV files in four formats from the counter signal:
#                               ffprobe's view of format and duration, and every frame
#   capture-runs.sh monitor     --monitor into the audio server's null sink, recorded
#                               from its monitor, carries the test signal's tone
#   capture-runs.sh recording   a tone played into the audio server from Linux is in
#                               the WAV file captured from the default recording device
#   capture-runs.sh loopback    what the system plays, recorded with --device loopback:
#                               a tone played from Linux, three seconds of nothing,
#                               and the test signal played by the tool's --monitor
#                               through the runtime's audio renderer
#   capture-runs.sh outage      the audio server stopped by its PID and started again
#                               during a capture from the default device: the summary
#                               says where the loss is in the file and how long it is
#   capture-runs.sh replay      a WAV replay shorter than the capture ends it at the
#                               file's end, with exit 0 and the time it ended
#   capture-runs.sh killed      a capture ended by SIGTERM and one ended by TerminateProcess
#                               leave files that ffprobe reads up to the last refresh
#   capture-runs.sh messages    bad settings, options, replays and output files: the exit
#                               code, the message that names the cause and the setting,
#                               and what became of the output file
#   capture-runs.sh no_sound    without a sound system: the message says so
#
# CTest gives the build tree's Wine wrappers for any program (HALCYRA_WINE_RUN) and for
# the regsvr32 of the architecture (HALCYRA_REGSVR32), the folder of the shipped files
# (HALCYRA_E2E_BIN), a work folder (HALCYRA_E2E_WORK) and a program that ends another
# with TerminateProcess (HALCYRA_TERMINATE_RUN). The audio runs use the private
# audio server that scripts/test starts; without it they are skipped (exit 77).
set -euo pipefail

case_name="${1:?usage: $0 formats|monitor|recording|loopback|outage|replay|killed|messages|no_sound}"
wine_run="${HALCYRA_WINE_RUN:?}"
bin="${HALCYRA_E2E_BIN:?}"
work="${HALCYRA_E2E_WORK:?}/${case_name}"
regsvr32="${HALCYRA_REGSVR32:?}"
terminate_run="${HALCYRA_TERMINATE_RUN:-}"
checker="$(dirname "$0")/check_audio.py"
source "$(dirname "$0")/table-row.sh"

rm -rf "$work"
mkdir -p "$work"
pids=()
registered=0
stop_children() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}
unregister() { "$regsvr32" /u /s "$module" </dev/null >/dev/null 2>&1 || true; }
settings_key='HKCU\Software\Varnock\VNIntrfc'
registry_values=()
finish() {
    stop_children
    if [ "$registered" = 1 ]; then unregister; fi
    local value
    for value in "${registry_values[@]}"; do
        "$wine_run" reg delete "$settings_key" /v "$value" /f </dev/null >/dev/null 2>&1 || true
    done
}
trap finish EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Every stream of a Wine process is redirected: its service processes inherit open
# pipes, and CTest would wait on them.
windows_path() { "$wine_run" winepath -w "$1" </dev/null 2>/dev/null | tr -d '\r'; }
module="$(windows_path "${bin}/halcyra.ax")"
work_windows="$(windows_path "$work")"
register() {
    "$regsvr32" /s "$module" </dev/null >/dev/null 2>&1 || fail "regsvr32 ${module}"
    registered=1
}

# capture NAME ARGUMENTS...: runs the tool; its streams go to NAME.out and NAME.err.
capture() {
    local name="$1"
    shift
    local status=0
    "$wine_run" "${bin}/halcyra-capture.exe" "$@" </dev/null >"${work}/${name}.out" 2>"${work}/${name}.err" || status=$?
    if [ "$status" != 0 ]; then
        cat "${work}/${name}.out" "${work}/${name}.err" >&2
        fail "halcyra-capture $* exited with ${status}"
    fi
}

expect_text() {
    grep -qF -- "$2" "$1" || { cat "$1" >&2; fail "$1 does not say '$2'"; }
}

# probe FILE CODEC RATE CHANNELS SECONDS: the stream as ffprobe reads it.
probe() {
    local found
    found="$(ffprobe -v error -select_streams a:0 -of csv=p=0 \
        -show_entries stream=codec_name,sample_rate,channels "$1")"
    [ "$found" = "$2,$3,$4" ] || fail "ffprobe reads $1 as ${found}, not $2,$3,$4"
    found="$(ffprobe -v error -of csv=p=0 -show_entries format=duration "$1")"
    [ "$found" = "$(printf '%.6f' "$5")" ] || fail "ffprobe gives $1 a duration of ${found} s, not $5 s"
}

audio_server_or_skip() {
    if ! pactl info </dev/null >/dev/null 2>&1; then
        echo "SKIPPED: the private audio server does not answer (scripts/test starts it)"
        exit 77
    fi
}

formats() {
    local seconds=2
    export VNINTRFC_SIGNAL=counter
    # A ring of two seconds: a loaded machine may stall the reader without a gap.
    export VNINTRFC_BUFFER_MS=2000
    # Unregistered, the tool loads the module beside itself; then as regsvr32 left it.
    unregister
    local name options codec rate channels bits tag mask
    while read -r name codec rate channels bits tag mask options; do
        [ "$mask" = - ] && mask=""
        [ "$name" = mono-8bit ] && register
        # shellcheck disable=SC2086  # the options are words on purpose
        capture "$name" --device test --duration "$seconds" $options "${work_windows}\\${name}.wav"
        if [ "$name" = default ]; then
            expect_text "${work}/${name}.err" "the filter is not registered; using ${module}"
        else
            expect_text "${work}/${name}.err" "using the registered filter"
        fi
        expect_text "${work}/${name}.out" "duration: ${seconds}.000 s ($((rate * seconds)) frames"
        expect_text "${work}/${name}.out" "overruns: 0"
        probe "${work}/${name}.wav" "$codec" "$rate" "$channels" "$seconds"
        python3 "$checker" wav "${work}/${name}.wav" --tag "$tag" --rate "$rate" --channels "$channels" \
            --bits "$bits" ${mask:+--mask "$mask"} --frames $((rate * seconds)) --counter ||
            fail "the content of ${name}.wav"
        echo "${name}: $(grep -F "duration:" "${work}/${name}.out" | sed "s/^ *//")"
    done <<'EOF'
default     pcm_s16le 48000 2 16 0x1
mono-8bit   pcm_u8    16000 1 8  0x1    -   --channels 1 --bits 8 --rate 16000
surround-16 pcm_s16le 48000 6 16 0xFFFE 0x3F --channels 6 --bits 16
stereo-24   pcm_s24le 48000 2 24 0xFFFE 0x3 --channels 2 --bits 24
EOF
}

monitor() {
    audio_server_or_skip
    register
    # The recorder starts first: a fresh null sink gives it its first bytes late.
    parec --device=halcyra.monitor --raw --format=s16le --rate=48000 --channels=2 --latency-msec=10 \
        </dev/null >"${work}/sink.raw" 2>"${work}/parec.err" &
    pids+=("$!")
    capture monitor --monitor --device test --duration 3
    expect_text "${work}/monitor.err" "through 'Default DirectSound Device'"
    expect_text "${work}/monitor.out" "played 3 s of 48000 Hz, 2 channels, 16-bit PCM"
    sleep 0.5
    stop_children
    python3 "$checker" raw "${work}/sink.raw" --rate 48000 --channels 2 --tone 997 --seconds 1 ||
        fail "the recording of the null sink"
    # A replay that ends says so, as it does into a file.
    sox -n -r 48000 -c 2 -b 16 "${work}/short.wav" synth 0.5 sine 440 gain -6
    VNINTRFC_WAV_FILE="$(windows_path "${work}/short.wav")" capture monitor-replay --monitor --device wav --duration 3
    expect_text "${work}/monitor-replay.out" "ended:    the WAV file ended after about"
}

recording() {
    audio_server_or_skip
    register
    sox -n -r 48000 -c 2 -b 16 "${work}/tone.wav" synth 10 sine 1500 gain -6
    paplay --device=halcyra --latency-msec=10 "${work}/tone.wav" </dev/null >/dev/null 2>"${work}/paplay.err" &
    pids+=("$!")
    capture recording --device default --duration 3 "${work_windows}\\recording.wav"
    expect_text "${work}/recording.err" "from 'default' (open value 0x1)"
    probe "${work}/recording.wav" pcm_s16le 48000 2 3
    python3 "$checker" wav "${work}/recording.wav" --tag 1 --tone 1500 --seconds 1.5 ||
        fail "the content of recording.wav"
    # The summary names a recording device as --list does.
    capture list --list
    local listed
    listed="$(sed -n 's/^  device:0 *0x100 *//p' "${work}/list.out" | tr -d '\r')"
    [ -n "$listed" ] || { cat "${work}/list.out" >&2; fail "--list shows no device:0"; }
    capture device-0 --device device:0 --duration 0.5 "${work_windows}\\device-0.wav"
    expect_text "${work}/device-0.out" "source:   the recording device '${listed}' (device:0)"
}

loopback() {
    audio_server_or_skip
    register
    sox -n -r 48000 -c 2 -b 16 "${work}/tone.wav" synth 1 sine 1500 gain -6
    "$wine_run" "${bin}/halcyra-capture.exe" --device loopback --duration 9 "${work_windows}\\loopback.wav" \
        </dev/null >"${work}/loopback.out" 2>"${work}/loopback.err" &
    local recorder="$!"
    pids+=("$recorder")
    # Recording before anything plays: the first progress line.
    local waited=0
    until grep -qF " s " "${work}/loopback.err" 2>/dev/null; do
        sleep 0.1
        waited=$((waited + 1))
        [ "$waited" -lt 300 ] || fail "the loopback capture never started"
    done
    paplay --device=halcyra --latency-msec=10 "${work}/tone.wav" </dev/null >/dev/null 2>"${work}/paplay.err" ||
        fail "paplay"
    sleep 3
    capture played --monitor --device test --duration 1
    wait "$recorder" || { cat "${work}/loopback.out" "${work}/loopback.err" >&2; fail "the loopback capture failed"; }
    expect_text "${work}/loopback.err" "from 'loopback' (open value 0x4)"
    expect_text "${work}/loopback.out" "what the system plays"
    probe "${work}/loopback.wav" pcm_s16le 48000 2 9
    python3 "${checker%/*}/check_tones.py" "${work}/loopback.wav" --tone 1500 --tone 997 --quiet 3 --peak 0.5 ||
        fail "the content of loopback.wav"
}

outage() {
    audio_server_or_skip
    local server
    server="$(dirname "$0")/../../scripts/audio-server"
    if ! "$server" status; then
        echo "SKIPPED: the audio server that answers is not the private one of ${server}"
        exit 77
    fi
    register
    local seconds=10 away=2 capturing
    capture outage --device default --duration "$seconds" "${work_windows}\\outage.wav" &
    capturing=$!
    pids+=("$capturing")
    sleep 3
    "$server" outage "$away" || fail "the audio server did not come back"
    wait "$capturing" || fail "the capture across the outage failed"
    pids=()
    probe "${work}/outage.wav" pcm_s16le 48000 2 "$seconds"
    expect_text "${work}/outage.out" "losses:   1 (silence where the device was away)"
    # The loss begins once the capture runs and lasts at least as long as the server was away.
    awk -v away="$away" -v seconds="$seconds" '
        $1 == "at" && $3 == "s" && $4 == "for" { found = 1; ok = $2 > 0.5 && $2 < 5 && $5 >= away && $2 + $5 <= seconds }
        END { exit !(found && ok) }' "${work}/outage.out" || { cat "${work}/outage.out" >&2; fail "the loss's place or length"; }
    grep -F "  losses:" -A1 "${work}/outage.out" | sed "s/^ *//"
}

replay() {
    register
    sox -n -r 48000 -c 2 -b 16 "${work}/short.wav" synth 0.5 sine 440 gain -6
    VNINTRFC_WAV_FILE="$(windows_path "${work}/short.wav")"
    export VNINTRFC_WAV_FILE
    # Ends at the end of the file with exit 0, not as a source that stopped sending.
    capture replay --device wav --duration 4 "${work_windows}\\replay.wav"
    expect_text "${work}/replay.out" "duration: 0.500 s (24000 frames"
    expect_text "${work}/replay.out" "ended:    the WAV file ended at 0.500 s"
    probe "${work}/replay.wav" pcm_s16le 48000 2 0.5
    python3 "$checker" wav "${work}/replay.wav" --tag 1 --tone 440 --seconds 0.4 || fail "the content of replay.wav"
}

# wait_for_bytes FILE BYTES: until the file has grown that far (a minute at most).
wait_for_bytes() {
    local tries
    for tries in $(seq 600); do
        [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ] && return 0
        sleep 0.1
    done
    fail "$1 did not grow to $2 bytes"
}

# expect_kept NAME: the file of a killed 48000 Hz stereo 16-bit capture reads, in
# ffprobe, as at most the audio that it holds and at least that less one refresh of
# the header (half a second) and one buffer of the pin (a twentieth).
expect_kept() {
    local file="${work}/$1.wav" bytes seconds
    bytes="$(($(stat -c %s "$file") - 44))"
    seconds="$(ffprobe -v error -of csv=p=0 -show_entries format=duration "$file" || true)"
    awk -v read="${seconds:-0}" -v held="$(awk -v b="$bytes" 'BEGIN { print b / 192000 }')" \
        'BEGIN { exit !(read > 0 && read <= held && held - read <= 0.55) }' ||
        fail "ffprobe reads ${seconds:-nothing} s of $1.wav, which holds ${bytes} bytes of audio"
    echo "$1: ffprobe reads ${seconds} s; the file holds $(awk -v b="$bytes" 'BEGIN { print b / 192000 }') s"
}

killed() {
    [ -n "$terminate_run" ] || fail "HALCYRA_TERMINATE_RUN is not set"
    # SIGTERM to the Wine process ends it at once: no console event, no clean-up.
    "$wine_run" "${bin}/halcyra-capture.exe" --device test --duration 0 "${work_windows}\\sigterm.wav" \
        </dev/null >"${work}/sigterm.out" 2>"${work}/sigterm.err" &
    local pid=$!
    pids+=("$pid")
    wait_for_bytes "${work}/sigterm.wav" $((44 + 2 * 192000))
    sleep 0.3
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    pids=()
    expect_kept sigterm
    "$wine_run" "$terminate_run" 2700 "${bin}/halcyra-capture.exe" --device test --duration 0 \
        "${work_windows}\\terminated.wav" </dev/null >"${work}/terminated.out" 2>"${work}/terminated.err" ||
        fail "terminate-run did not find the tool running"
    expect_kept terminated
}

# expect_run NAME STATUS STATE TEXT [VARIABLE=VALUE...] -- ARGUMENTS...: the tool with
# those variables and arguments, in the work folder, as a row of the table (table_row),
# about NAME.wav there.
expect_run() {
    table_program=("$wine_run" "${bin}/halcyra-capture.exe")
    table_row env "$work" "${work}/$1.wav" "$@"
}

# leading_silence FILE FRAMES: the file's first FRAMES frames are silent and audio follows.
leading_silence() {
    python3 - "$1" "$2" <<'PYTHON' || fail "$1 does not begin with $2 silent frames"
import sys, wave
with wave.open(sys.argv[1]) as file:
    frame_bytes = file.getsampwidth() * file.getnchannels()
    data = file.readframes(file.getnframes())
frames = int(sys.argv[2])
silent = data[: frames * frame_bytes]
sys.exit(not (len(silent) == frames * frame_bytes and not any(silent) and any(data[frames * frame_bytes :])))
PYTHON
}

messages() {
    cd "$work"
    sox -n -r 44100 -c 1 -b 16 mono.wav synth 0.5 sine 440
    expect_run replaced 0 yes "capturing 48000 Hz" \
        VNINTRFC_SAMPLE_RATE=abc -- --device test --duration 0.2 --rate 48000 replaced.wav
    expect_run malformed 4 no "the environment variable VNINTRFC_SAMPLE_RATE=abc is not a sample rate" \
        VNINTRFC_SAMPLE_RATE=abc -- --device test --duration 0.2 malformed.wav
    expect_run tone 4 no "lower VNINTRFC_SIGNAL_FREQUENCY below 500 Hz or raise the rate above 1994 Hz" \
        -- --device test --rate 1000 tone.wav
    expect_run unnamed 4 no "no WAV file is named for the replay: set VNINTRFC_WAV_FILE" -- --device wav unnamed.wav
    expect_run other-format 4 no "holds 44100 Hz, 1 channel, 16-bit PCM, and the capture format is 48000 Hz" \
        VNINTRFC_WAV_FILE=mono.wav -- --device wav other-format.wav
    # Into a file the tool silences the frames itself; the filter's limit stays for --monitor.
    expect_run silence 0 yes "capturing 48000 Hz" -- --device test --duration 0.2 --silence 1e7 silence.wav
    python3 -c 'import sys, wave; f = wave.open(sys.argv[1]); sys.exit(any(f.readframes(f.getnframes())))' silence.wav ||
        fail "silence.wav is not all silence"
    expect_run silence-monitor 1 no "--silence 1e+07 s is more than the filter takes in 48000 Hz, 2 channels, 16-bit PCM" \
        -- --check --monitor --device test --silence 1e7
    expect_run hexadecimal 1 no "not '0x10'" -- --device test -t 0x10 hexadecimal.wav
    expect_run list 0 no "--list captures nothing; it ignores 'list.wav', --duration" \
        -- --list --rate 16000 list.wav --duration 3
    expect_text "${work}/list.out" "Current format: 16000 Hz, 2 channels, 16-bit PCM"
    "$wine_run" reg add "$settings_key" /v WavFile /d 'Z:\no such folder\take.wav' /f </dev/null >/dev/null 2>&1 ||
        fail "reg add WavFile"
    registry_values+=(WavFile)
    expect_run registry 4 no "the WAV file Z:\no such folder\take.wav, named by the registry value WavFile under HKCU" \
        -- --device wav registry.wav
    # An empty registry value is unset, as an empty variable is; an undefined variable is named.
    "$wine_run" reg add "$settings_key" /v WavFile /d '' /f </dev/null >/dev/null 2>&1 || fail "reg add WavFile"
    expect_run registry-empty 4 no "no WAV file is named for the replay" -- --device wav registry-empty.wav
    "$wine_run" reg add "$settings_key" /v WavFile /t REG_EXPAND_SZ /d '%HALCYRA_NO_SUCH_FOLDER%\take.wav' /f \
        </dev/null >/dev/null 2>&1 || fail "reg add WavFile"
    expect_run registry-undefined 4 no "names the variable %HALCYRA_NO_SUCH_FOLDER%, which this process does not have" \
        -- --device wav registry-undefined.wav
    "$wine_run" reg delete "$settings_key" /v WavFile /f </dev/null >/dev/null 2>&1 || fail "reg delete WavFile"

    # No file lost: a capture that gets no audio leaves the file that was there.
    sox -n -r 48000 -c 2 -b 16 empty.wav trim 0 0
    expect_run empty-replay 6 kept "the WAV file of the replay holds no audio" \
        VNINTRFC_WAV_FILE=empty.wav -- --device wav --duration 1 empty-replay.wav
    expect_text "${work}/empty-replay.out" "empty-replay.wav was left as it was"
    # Silence as asked, to the frame, though the source delivers part-filled samples.
    expect_run silence-half 0 yes "capturing 48000 Hz" -- --device test --duration 1 --silence 0.5 silence-half.wav
    leading_silence silence-half.wav 24000
    expect_run silence-two 0 yes "capturing 48000 Hz" -- --device test --duration 3 --silence 2 silence-two.wav
    leading_silence silence-two.wav 96000
    # Messages in words.
    mkdir -p folder
    expect_run folder 5 no "it is a folder: name a file" -- --device test --duration 0.2 folder
    expect_run replay-folder 4 no "named by VNINTRFC_WAV_FILE, is a folder: name a WAV file" \
        VNINTRFC_WAV_FILE=folder -- --device wav replay-folder.wav
    echo "a text file" >text.txt
    expect_run text-replay 4 no "is not a WAV file: it does not begin with RIFF and WAVE: name a WAV file" \
        VNINTRFC_WAV_FILE=text.txt -- --device wav text-replay.wav
    ! grep -qF sox text-replay.err || fail "text-replay: a conversion hint for a file that sox cannot read"
    head -c 30 mono.wav >short.bin
    expect_run short-replay 4 no "is cut short: the file ends after 30 bytes, within its format chunk" \
        VNINTRFC_WAV_FILE=short.bin -- --device wav short-replay.wav
    sox -n -r 48000 -c 2 -e floating-point -b 32 float.wav synth 0.5 sine 440
    expect_run float-replay 4 no "holds audio in 32- or 64-bit floating point, not in integer PCM: convert it, for example with sox" \
        VNINTRFC_WAV_FILE=float.wav -- --device wav float-replay.wav
    sox -n -r 48000 -c 2 -b 16 replayed.wav synth 1 sine 440 gain -6
    expect_run replayed 5 kept "it is the file that the replay reads (the WAV file" \
        VNINTRFC_WAV_FILE=replayed.wav -- --device wav replayed.wav
    "$wine_run" "${bin}/halcyra-capture.exe" --device test --duration 0 shared.wav </dev/null >shared-first.out 2>&1 &
    local first=$!
    pids+=("$first")
    wait_for_bytes shared.wav 1000
    expect_run shared 5 yes "another program has it open: another capture into the same file" \
        -- --device test --duration 0.2 shared.wav
    stop_children
    # Conventions of the command line.
    expect_run dash 0 no "capturing 48000 Hz" -- --device test --duration 0.2 -- -dash.wav
    [ -f "${work}/-dash.wav" ] || fail "no -dash.wav"
    expect_run stdout 1 no "'-' (standard output) cannot take a WAV file" -- --device test -
    expect_run twice 1 no "option -t given twice: -t '1' and -t '2'" -- --device test -t 1 -t 2 twice.wav
    expect_run nul 0 no 'to \\.\NUL for 0.2 s' -- --device test --duration 0.2 NUL
    expect_text "${work}/nul.out" "duration: 0.200 s"
    expect_run check-silence 0 no "out:sound: no" -- --check --device test --silence 30000 check-silence.wav
    expect_run one-hint 1 no "unknown option '--loud'" -- --loud
    [ "$(grep -c -- "--help" "${work}/one-hint.err")" = 1 ] || fail "one-hint: not one hint line"
    expect_run help 0 no "out:  --                   ends the options" -- --help

    # A registration whose module's folder was deleted: said, marked, and the module
    # beside the tool takes its place.
    mkdir -p moved
    cp "${bin}/halcyra.ax" "${bin}/VNIntrfc.dll" moved/
    local moved
    moved="$(windows_path "${work}/moved/halcyra.ax")"
    "$regsvr32" /s "$moved" </dev/null >/dev/null 2>&1 || fail "regsvr32 ${moved}"
    registered=1
    rm -rf moved
    expect_run moved 0 yes "the registered filter's module ${moved} is missing (its folder was moved or deleted" \
        -- --device test --duration 0.2 moved.wav
    expect_text "${work}/moved.err" "; using ${module}"
    expect_run moved-list 0 no "out:(module missing)" -- --list
    expect_text "${work}/moved-list.out" "The registered filter's module ${moved} is missing"
    register

    # regsvr32 /u leaves no empty Instance key of the audio capture category in the
    # module's registry view (the 32-bit one for the syswow64 regsvr32).
    unregister
    registered=0
    local view=64 instances='HKCR\CLSID\{33D9A762-90C8-11D0-BD43-00A0C911CE86}\Instance'
    case "$(cat "$regsvr32")" in *syswow64*) view=32 ;; esac
    if "$wine_run" reg query "$instances" "/reg:${view}" </dev/null >"${work}/instances.out" 2>/dev/null; then
        grep -qF 'Instance\' "${work}/instances.out" || { cat "${work}/instances.out" >&2; fail "an empty ${instances} is left"; }
        echo "unregistered: ${instances} (/reg:${view}) holds other instances"
    else
        echo "unregistered: no ${instances} left (/reg:${view})"
    fi
}

# The runs without a sound system: the sound server's socket leads nowhere and Wine has
# no other driver to fall back on.
no_sound() {
    cd "$work"
    local nowhere=(HALCYRA_PULSE_DIR="${work}/no-server" "WINEDLLOVERRIDES=mscoree,mshtml=;winealsa.drv=d")
    expect_run no-sound-monitor 6 no "no audio output device is there to play the capture" \
        "${nowhere[@]}" -- --monitor --device test --duration 0.5
    local source
    for source in default device:0 device:99; do
        expect_run "no-sound-${source/:/-}" 3 no "no sound system answers, so there are no recording devices" \
            "${nowhere[@]}" -- --device "$source" "no-sound-${source/:/-}.wav"
    done
    expect_run no-sound-test 0 yes "capturing 48000 Hz" "${nowhere[@]}" -- --device test --duration 0.2 no-sound-test.wav
    expect_run no-sound-list 0 no "out:No device:N: no sound system answers" "${nowhere[@]}" -- --list
}

case "$case_name" in
    formats | monitor | recording | loopback | outage | replay | killed | messages | no_sound) "$case_name" ;;
    *) fail "unknown case ${case_name}" ;;
esac
echo "PASSED: ${case_name}"
