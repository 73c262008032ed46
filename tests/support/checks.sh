# shellcheck shell=bash
# Named checks for the shell tests: every check runs, each failure is
# reported with its name, and the test ends with a summary and a non-zero
# status if any failed.
#
#   check NAME CMD...   runs CMD in a subshell (an exit or a fail inside it
#                       ends only that check); prints "ok N - NAME", or
#                       "not ok N - NAME" followed by CMD's output
#   check_that NAME MESSAGE CONDITION...
#                       as check, with MESSAGE printed when CONDITION fails
#   refuses NAME TEXT CMD...
#                       a check that CMD fails and says TEXT (a fixed
#                       string; runs of spaces and line ends count as one
#                       space, as tools wrap their messages)
#   checks_done         "N checks, F failed: NAMES"; exits 1 if any failed,
#                       0 if all passed (and 1 when none ran)
#   logged LOG CMD...   a step that must work: runs CMD with its output in
#                       LOG; when it fails, prints LOG and "FAIL: CMD" and
#                       ends the test with status 1
CHECKS_RUN=0
CHECKS_FAILED=()

check() {
    local name=$1 output status=0
    shift
    CHECKS_RUN=$((CHECKS_RUN + 1))
    output=$( ("$@") 2>&1) || status=$?
    if [ "$status" -eq 0 ]; then
        echo "ok $CHECKS_RUN - $name"
    else
        CHECKS_FAILED+=("$name")
        echo "not ok $CHECKS_RUN - $name (status $status)"
        [ -z "$output" ] || printf '%s\n' "$output" | sed 's/^/#   /'
    fi
    return 0
}

check_that() {
    local name=$1 message=$2
    shift 2
    check "$name" checks_condition "$message" "$@"
}
checks_condition() {
    local message=$1
    shift
    "$@" || {
        echo "$message"
        return 1
    }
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
    local name=$1
    shift
    check "$name" fails_saying "$@"
}

checks_done() {
    if [ "$CHECKS_RUN" -eq 0 ]; then
        echo "no checks ran"
        exit 1
    fi
    if [ ${#CHECKS_FAILED[@]} -eq 0 ]; then
        echo "$CHECKS_RUN checks, all passed"
        exit 0
    fi
    local IFS=,
    echo "$CHECKS_RUN checks, ${#CHECKS_FAILED[@]} failed: ${CHECKS_FAILED[*]}"
    exit 1
}

logged() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 || {
        cat "$log"
        echo "FAIL: $*"
        exit 1
    }
}
