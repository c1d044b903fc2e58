# One row of an end-to-end table of halcyra-capture's cases, for capture-runs.sh and
# capture-script.sh, which source it and define fail.
# shellcheck shell=bash

# table_row RUNNER LOGS FILE NAME STATUS STATE TEXT [VARIABLE=VALUE...] -- ARGUMENTS...:
# runs RUNNER VARIABLE=VALUE... "${table_program[@]}" ARGUMENTS..., its streams going to
# LOGS/NAME.out and LOGS/NAME.err; checks its exit code, that its error stream says TEXT
# (its output, with out: before TEXT), and what FILE is afterwards (STATE): yes (there),
# no (not there), kept (there before and byte for byte the same afterwards; a file
# saying "keep" unless the case made one).
table_not_started="Application could not be started, or no application associated with the specified file."
table_row() {
    local runner="$1" logs="$2" file="$3" name="$4" expected="$5" state="$6" text="$7"
    local variables=() stream=err before="" status=0
    shift 7
    while [ "$1" != -- ]; do
        variables+=("$1")
        shift
    done
    shift
    if [ "$state" = kept ]; then
        [ -e "$file" ] || echo keep >"$file"
        before="$(sha256sum <"$file")"
    fi
    case "$text" in out:*) stream=out text="${text#out:}" ;; esac
    # Now and then Wine's launcher fails to start a program at all, for a moment
    # ("ShellExecuteEx failed: Internal error", seen once in a full run): the case never
    # ran, so it runs again after a pause.
    local tries
    for tries in 1 2 3; do
        status=0
        "$runner" "${variables[@]}" "${table_program[@]}" "$@" </dev/null >"${logs}/${name}.out" 2>"${logs}/${name}.err" ||
            status=$?
        grep -qF "$table_not_started" "${logs}/${name}.err" || break
        echo "${name}: Wine could not start the program (try ${tries}): $(tail -n 1 "${logs}/${name}.err")" >&2
        sleep 1
    done
    if [ "$status" != "$expected" ]; then
        cat "${logs}/${name}.out" "${logs}/${name}.err" >&2
        fail "${name}: exit ${status}, not ${expected}"
    fi
    grep -qF -- "$text" "${logs}/${name}.${stream}" || { cat "${logs}/${name}.${stream}" >&2; fail "${name}.${stream} does not say '${text}'"; }
    case "$state" in
        yes) [ -f "$file" ] || fail "${name}: no ${file}" ;;
        no) [ ! -e "$file" ] || fail "${name}: ${file} was left behind" ;;
        kept) [ "$(sha256sum <"$file")" = "$before" ] || fail "${name}: ${file} was changed" ;;
    esac
    echo "${name}: exit ${status}, $(basename "$file") ${state}: $(grep -F -- "$text" "${logs}/${name}.${stream}" | head -n 1)"
}
