#!/usr/bin/env bash
# Checks bench/count-instructions' callgrind mode on the native count-loop:
#   check_callgrind_count.sh COUNT_INSTRUCTIONS COUNT_LOOP
# - the objects' counts add up to valgrind's own total;
# - each 1000 iterations of the program's loop add the same count to the
#   program's object, and strlen's calls land in the C library.
set -euo pipefail
count_instructions=$1 loop=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/callgrind-count.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

region=()
count() { # N MODE OBJECT: that object's count ("total" for all)
    "$count_instructions" --out "$work/out" "${region[@]}" callgrind "$loop" "$1" "$2" ||
        fail "count-instructions $1 $2 failed: $(cat "$work/out.log")"
    local collected sum
    collected=$(sed -n 's/^==[0-9]*== Collected : //p' "$work/out.log")
    sum=$(awk '$2 ~ /^lib=/ { s += substr($3, 7) } END { print s }' "$work/out")
    [ "$(sed -n 's/^insns total=//p' "$work/out")" = "$collected" ] ||
        fail "total is not valgrind's $collected: $(head -1 "$work/out")"
    [ "$sum" = "$collected" ] || fail "the objects add up to $sum, not $collected"
    if [ "$3" = total ]; then
        echo "$collected"
    else
        awk -v lib="lib=$3" '$2 == lib { print substr($3, 7) }' "$work/out"
    fi
}

name=$(basename "$loop")
c1=$(count 1000 own "$name")
c2=$(count 2000 own "$name")
c3=$(count 3000 own "$name")
[ $((c2 - c1)) -ge 3000 ] || fail "1000 iterations added $((c2 - c1)) to $name"
[ $((c3 - c2)) = $((c2 - c1)) ] || fail "1000 iterations added $((c2 - c1)), then $((c3 - c2))"
l1=$(count 1000 libc libc.so.6)
l2=$(count 3000 libc libc.so.6)
[ $((l2 - l1)) -ge 2000 ] || fail "2000 strlen calls added $((l2 - l1)) to libc.so.6"
# --region: the marked loop alone, none of the start-up.
step=$((c2 - c1))
region=(--region counted_loop)
r1=$(count 1000 own total)
r2=$(count 2000 own total)
[ $((r2 - r1)) = "$step" ] || fail "the region's 1000 iterations added $((r2 - r1)), not $step"
# Beyond the loop: the two marker calls, the first of which binds
# syscall() in the dynamic loader.
if [ "$r1" -lt "$step" ] || [ "$r1" -gt $((step + 2000)) ]; then
    fail "the region of 1000 iterations counted $r1 against a step of $step"
fi
echo "count-instructions callgrind: $((c2 - c1)) instructions a 1000 iterations, in $name"
