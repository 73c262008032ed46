# shellcheck shell=bash
# Named checks for shell tests: each check runs, is reported as "ok: WHAT"
# or "FAIL: WHAT" with its output, and the script goes on to the next one;
# checks_done ends the script with status 1 if any failed.
#
#   check WHAT CMD...    run CMD, its output kept for the report
#   refuses WHAT TEXT CMD...
#                        CMD must fail and say TEXT (a fixed string; runs
#                        of spaces and line ends count as one space, as
#                        tools wrap their messages)
#   checks_done
CHECKS_LOG=$(mktemp "${TMPDIR:-/tmp}/checks.XXXXXX")
CHECKS_FAILED=0

check() {
    local what=$1
    shift
    if "$@" >"$CHECKS_LOG" 2>&1; then
        echo "ok: $what"
    else
        echo "FAIL: $what"
        sed 's/^/    /' "$CHECKS_LOG"
        CHECKS_FAILED=$((CHECKS_FAILED + 1))
    fi
}

# CMD fails, and its output holds TEXT.
fails_saying() {
    local text=$1 out
    shift
    if out=$("$@" 2>&1); then
        echo "succeeded, where it should have failed"
        return 1
    fi
    tr -s ' \n' '  ' <<<"$out" | grep -qF -- "$text" && return 0
    echo "failed without saying '$text':"
    echo "$out"
    return 1
}

refuses() {
    local what=$1
    shift
    check "$what" fails_saying "$@"
}

checks_done() {
    rm -f "$CHECKS_LOG"
    if [ "$CHECKS_FAILED" -gt 0 ]; then
        echo "$CHECKS_FAILED check(s) failed"
        exit 1
    fi
}
