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
. "$(dirname "$0")/../tests/support/checks.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/avr-count-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# count RUN FEW MANY: the figure into $work/RUN.figure, the files in
# $work/RUN.
count() {
    mkdir "$work/$1"
    "$avr_count" "$harness" "$elf" "$latency" "$2" "$3" "$work/$1" >"$work/$1.out" ||
        return 1
    grep -Ex "avr cycles_per_frame=[0-9]+ frames=$3 busy_percent_at_32fps=[0-9]+\.[0-9]{2}" \
        "$work/$1.out" || { echo "avr-count printed: $(cat "$work/$1.out")"; return 1; }
    sed -n 's/^avr cycles_per_frame=\([0-9]*\) .*/\1/p' "$work/$1.out" >"$work/$1.figure"
}
figure() { cat "$work/$1.figure" 2>/dev/null; }
# cycles RUN FRAMES NAME: NAME's frame work in that run.
cycles() { awk -v n="$3" '$1 == n { print $2 }' "$work/$1/work.$2"; }

count first 4 12 >/dev/null || true
count again 4 12 >/dev/null || true
count longer 4 20 >/dev/null || true
echo "cycles a frame: $(figure first), again $(figure again), over 16 frames $(figure longer)"

check_that "a positive figure" "figure: $(figure first)" [ "$(figure first)" -gt 0 ]
check_that "the same figure for the same frames" "$(figure first) then $(figure again)" \
    [ "$(figure first)" = "$(figure again)" ]
for frames in 4 12; do
    check "the frame work of $frames frames, run after run" \
        diff "$work/first/work.$frames" "$work/again/work.$frames"
done
check_that "the figure over 8 and over 16 frames within 2 %" \
    "8 frames: $(figure first) a frame, 16 frames: $(figure longer)" \
    awk -v a="$(figure first)" -v b="$(figure longer)" \
    'BEGIN { exit !(a > 0 && b > a * 0.98 && b < a * 1.02) }'
byte_driven() { # NAME
    local twelve twenty
    twelve=$(cycles first 12 "$1") twenty=$(cycles longer 20 "$1")
    [ "${twelve:-0}" -gt 0 ] || { echo "no cycles counted"; return 1; }
    [ $((twelve * 20)) = $((twenty * 12)) ] ||
        { echo "$twelve cycles in 12 frames, $twenty in 20"; return 1; }
}
for name in __vector_18 tc_decoder_push _ZN14HardwareSerial4readEv; do
    check "$name: the same cycles every frame" byte_driven "$name"
done
for frames in 4 12; do
    check "the frames and bytes of $frames frames" grep -Eqx \
        "cycles total=[0-9]+ frames=$frames rx_bytes=$((frames * 12)) tx_bytes=$((frames * 8))" \
        "$work/first/cycles.$frames"
done

# --cycles refuses what it cannot use before the firmware runs; a harness
# that ran would be stopped by the timeout, without the message.
avr-strip -o "$work/stripped.elf" "$elf"
harness() {
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 10 "$harness" "$@"
}
refuses "--cycles with a stripped image" "stripped.elf: no symbol table" \
    harness --firmware "$work/stripped.elf" --cycles "$work/stripped.cycles"
refuses "--cycles into a folder not there" "$work/none/cycles: No such file or directory" \
    harness --firmware "$elf" --cycles "$work/none/cycles"
checks_done
