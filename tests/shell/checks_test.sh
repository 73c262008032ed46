#!/usr/bin/env bash
# tests/support/checks.sh, the shell tests' named checks: a failing check
# is reported with its name and its output and the next ones still run; an
# exit inside a check ends only that check; the summary names the failed
# ones and sets the status.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
helper=$here/../support/checks.sh
tmp=$(mktemp -d "${TMPDIR:-/tmp}/checks-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failed=0

# run_table NAME BODY: BODY as a test script using the helper; its output in
# $tmp/NAME.out, its status in $status.
run_table() {
    printf 'set -euo pipefail\n. "%s"\n%s\n' "$helper" "$2" >"$tmp/$1.sh"
    status=0
    bash "$tmp/$1.sh" >"$tmp/$1.out" 2>&1 || status=$?
}
expect() { # NAME STATUS EXPECTED_OUTPUT
    if [ "$status" -ne "$2" ] || ! diff -u <(printf '%s\n' "$3") "$tmp/$1.out"; then
        echo "FAIL: $1: status $status, want $2"
        failed=1
    else
        echo "ok: $1"
    fi
}

run_table mixed '
exits() { echo "half way"; exit 3; }
check "first passes" true
check "second exits" exits
check_that "third is false" "three is not four" [ 3 -eq 4 ]
check "fourth still runs" echo "not shown when it passes"
checks_done
echo "never printed"'
expect mixed 1 "ok 1 - first passes
not ok 2 - second exits (status 3)
#   half way
not ok 3 - third is false (status 1)
#   three is not four
ok 4 - fourth still runs
4 checks, 2 failed: second exits,third is false"

run_table passing '
check "one" true
check "two" test -d /
checks_done'
expect passing 0 "ok 1 - one
ok 2 - two
2 checks, all passed"

run_table empty 'checks_done'
expect empty 1 "no checks ran"

exit "$failed"
