#!/usr/bin/env bash
# remote-cost on a short run: both measurements happen in one run, each
# figure is a number (the tracker ran both times, the stack took some CPU),
# the ratio is the two rates' quotient, and the run leaves nothing in
# TMPDIR; a bad command line exits 2.
#   check_remote_cost.sh REMOTE_COST BUILD_TREE
set -euo pipefail
remote_cost=$1 tree=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/check-remote-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/tmp"
out=$(TMPDIR=$work/tmp "$remote_cost" --bin "$tree" --seconds 2 2>"$work/err") ||
    fail "exit $?: $(cat "$work/err")"
echo "$out"
number='[0-9]+\.[0-9]+'
grep -Eqx "tracker loop rate, 2 s each in one run: $number fps alone, $number fps watched: ratio $number" \
    <<<"$out" || fail "no loop-rate line"
grep -Eqx "remote stack CPU \(Xvnc, websockify, huespot-remote\), % of one core: $number idle, $number watched" \
    <<<"$out" || fail "no stack CPU line"
read -r alone watched ratio < <(sed -En 's/.*: ([0-9.]+) fps alone, ([0-9.]+) fps watched: ratio ([0-9.]+)$/\1 \2 \3/p' <<<"$out")
awk -v a="$alone" -v w="$watched" -v r="$ratio" 'BEGIN {
    exit !(a > 0 && w > 0 && (r - w / a) ^ 2 < 1e-6) }' ||
    fail "rates $alone and $watched do not give the ratio $ratio"
watched_cpu=$(sed -En 's/.* ([0-9.]+) watched$/\1/p' <<<"$out")
awk -v c="$watched_cpu" 'BEGIN { exit !(c > 0) }' || fail "the watched stack took no CPU"
left=$(find "$work/tmp" -mindepth 1 -maxdepth 1 ! -name 'runtime-*')
[ -z "$left" ] || fail "left in TMPDIR: $left"

for args in "--seconds 1" "--seconds x" "--bogus" "--bin"; do
    status=0
    # shellcheck disable=SC2086 # the cases are words
    "$remote_cost" $args >/dev/null 2>&1 || status=$?
    [ "$status" = 2 ] || fail "exit $status for: $args"
done
echo "remote-cost: both measurements, the ratio and the stack's CPU"
