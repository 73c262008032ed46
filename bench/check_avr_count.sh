#!/usr/bin/env bash
# bench/avr-count on PanFollower: the frame work it counts is the same
# cycle for cycle in two runs of the same frames; the byte-driven functions
# (the USART's receive interrupt, the decoder) cost the same a frame over
# 8 and over 16 frames, and the whole figure within 2 % (the reply rule's
# float arithmetic takes more or fewer cycles with the offset); the
# harness counts the frames and bytes it moved; and --cycles on a
# stripped image or into a folder that is not there fails at start-up
# with a message.
#   check_avr_count.sh AVR_COUNT HARNESS ELF PTY_LATENCY
set -euo pipefail
avr_count=$1 harness=$2 elf=$3 latency=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/avr-count-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# count RUN FEW MANY: the figure, with the files in $work/RUN.
count() {
    mkdir "$work/$1"
    "$avr_count" "$harness" "$elf" "$latency" "$2" "$3" "$work/$1" >"$work/$1.out" ||
        fail "avr-count $2 $3 failed"
    grep -Ex "avr cycles_per_frame=[0-9]+ frames=$3 busy_percent_at_32fps=[0-9]+\.[0-9]{2}" \
        "$work/$1.out" >/dev/null || fail "avr-count printed: $(cat "$work/$1.out")"
    sed -n 's/^avr cycles_per_frame=\([0-9]*\) .*/\1/p' "$work/$1.out"
}
# cycles RUN FRAMES NAME: NAME's frame work in that run.
cycles() { awk -v n="$3" '$1 == n { print $2 }' "$work/$1/work.$2"; }

first=$(count first 4 12)
again=$(count again 4 12)
longer=$(count longer 4 20)
echo "cycles a frame: $first, again $again, over 16 frames $longer"

[ "$first" -gt 0 ] || fail "no cycles a frame: $first"
[ "$first" = "$again" ] || fail "the same frames cost $first, then $again"
for frames in 4 12; do
    cmp -s "$work/first/work.$frames" "$work/again/work.$frames" ||
        fail "the frame work of $frames frames differs run to run: $(diff "$work/first/work.$frames" "$work/again/work.$frames")"
done
awk -v a="$first" -v b="$longer" 'BEGIN { exit !(b > a * 0.98 && b < a * 1.02) }' ||
    fail "8 frames cost $first a frame, 16 frames $longer"
for name in __vector_18 tc_decoder_push _ZN14HardwareSerial4readEv; do
    twelve=$(cycles first 12 "$name") twenty=$(cycles longer 20 "$name")
    [ "${twelve:-0}" -gt 0 ] || fail "$name: no cycles counted"
    [ $((twelve * 20)) = $((twenty * 12)) ] ||
        fail "$name: $twelve cycles in 12 frames, $twenty in 20"
done
for frames in 4 12; do
    head -1 "$work/first/cycles.$frames" |
        grep -Eqx "cycles total=[0-9]+ frames=$frames rx_bytes=$((frames * 12)) tx_bytes=$((frames * 8))" ||
        fail "profile of $frames frames begins: $(head -1 "$work/first/cycles.$frames")"
done

# --cycles refuses what it cannot use before the firmware runs.
avr-strip -o "$work/stripped.elf" "$elf"
check_refused() { # WHAT EXPECTED_TEXT HARNESS_ARGS...
    local what=$1 text=$2 status=0
    shift 2
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        timeout 10 "$harness" "$@" >"$work/refused.out" 2>"$work/refused.err" || status=$?
    [ "$status" = 2 ] || fail "$what: exit $status"
    grep -q "$text" "$work/refused.err" || fail "$what: said $(cat "$work/refused.err")"
    ! grep -q "^pty " "$work/refused.out" || fail "$what: opened a line: $(cat "$work/refused.out")"
}
check_refused "a stripped image" "stripped.elf: no symbol table" \
    --firmware "$work/stripped.elf" --cycles "$work/stripped.cycles"
check_refused "a folder not there" "$work/none/cycles: No such file or directory" \
    --firmware "$elf" --cycles "$work/none/cycles"
echo "PASS"
