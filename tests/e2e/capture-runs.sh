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
#   capture-runs.sh messages    bad settings and options: the exit code, and the message
#                               that names the cause and the setting
#
# CTest gives the build tree's Wine wrappers for any program (HALCYRA_WINE_RUN) and for
# the regsvr32 of the architecture (HALCYRA_REGSVR32), the folder of the shipped files
# (HALCYRA_E2E_BIN), a work folder (HALCYRA_E2E_WORK) and a program that ends another
# with TerminateProcess (HALCYRA_TERMINATE_RUN). The audio runs use the private
# audio server that scripts/test starts; without it they are skipped (exit 77).
set -euo pipefail

case_name="${1:?usage: $0 formats|monitor|recording|loopback|outage|replay|killed|messages}"
wine_run="${HALCYRA_WINE_RUN:?}"
bin="${HALCYRA_E2E_BIN:?}"
work="${HALCYRA_E2E_WORK:?}/${case_name}"
regsvr32="${HALCYRA_REGSVR32:?}"
terminate_run="${HALCYRA_TERMINATE_RUN:-}"
checker="$(dirname "$0")/check_audio.py"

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

# expect_run NAME STATUS KEPT TEXT [VARIABLE=VALUE...] -- ARGUMENTS...: runs the tool in
# the work folder with those variables; checks its exit code, that its error stream
# says TEXT, and whether NAME.wav is there afterwards (KEPT: yes or no).
expect_run() {
    local name="$1" expected="$2" kept="$3" text="$4" status=0 variables=()
    shift 4
    while [ "$1" != -- ]; do
        variables+=("$1")
        shift
    done
    shift
    env "${variables[@]}" "$wine_run" "${bin}/halcyra-capture.exe" "$@" </dev/null >"${work}/${name}.out" \
        2>"${work}/${name}.err" || status=$?
    [ "$status" = "$expected" ] || { cat "${work}/${name}.err" >&2; fail "${name}: exit ${status}, not ${expected}"; }
    expect_text "${work}/${name}.err" "$text"
    case "$kept" in
        yes) [ -f "${work}/${name}.wav" ] || fail "${name}: no ${name}.wav" ;;
        no) [ ! -e "${work}/${name}.wav" ] || fail "${name}: ${name}.wav was left behind" ;;
    esac
    echo "${name}: exit ${status}: $(grep -F -- "$text" "${work}/${name}.err" | head -n 1)"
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
    expect_run silence 1 no "--silence 1e+07 s is more than the filter takes in 48000 Hz, 2 channels, 16-bit PCM" \
        -- --device test --silence 1e7 silence.wav
    expect_run hexadecimal 1 no "not '0x10'" -- --device test -t 0x10 hexadecimal.wav
    expect_run list 0 no "--list captures nothing; it ignores 'list.wav', --duration" \
        -- --list --rate 16000 list.wav --duration 3
    expect_text "${work}/list.out" "Current format: 16000 Hz, 2 channels, 16-bit PCM"
    "$wine_run" reg add "$settings_key" /v WavFile /d 'Z:\no such folder\take.wav' /f </dev/null >/dev/null 2>&1 ||
        fail "reg add WavFile"
    registry_values+=(WavFile)
    expect_run registry 4 no "the WAV file Z:\no such folder\take.wav, named by the registry value WavFile under HKCU" \
        -- --device wav registry.wav
}

case "$case_name" in
    formats | monitor | recording | loopback | outage | replay | killed | messages) "$case_name" ;;
    *) fail "unknown case ${case_name}" ;;
esac
echo "PASSED: ${case_name}"
