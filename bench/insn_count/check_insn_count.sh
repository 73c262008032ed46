#!/usr/bin/env bash
# Checks the insn-count plugin on the count-loop program:
#   check_insn_count.sh QEMU_ARM PLUGIN STATIC_LOOP DYNAMIC_LOOP
# - the same run counts the same, to the instruction;
# - each 1000 iterations of the program's own loop add the same count, and
#   they count in the program's file;
# - strlen's calls count in the C library's file, not the program's;
# - out=FILE writes the report there, and a bad argument stops qemu.
set -euo pipefail
qemu=$1 plugin=$2 static=$3 dynamic=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/insn-count.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
between() { [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; } # VALUE LOW HIGH

# count PROGRAM N MODE LIB: the instructions counted in LIB ("total" for all).
# With region=marked in $region, only the program's marked loop counts.
region=''
count() {
    env -i "$qemu" -L /usr/arm-linux-gnueabihf -plugin "$plugin,out=$work/out$region" \
        "$1" "$2" "$3" || fail "qemu-arm $1 $2 $3 failed"
    if [ "$4" = total ]; then
        sed -n 's/^insns total=//p' "$work/out"
    else
        awk -v lib="lib=$4" '$2 == lib { sub(/^count=/, "", $3); print $3 }' "$work/out"
    fi
}

a=$(count "$static" 1000 own total)
b=$(count "$static" 1000 own total)
[ "${a:-0}" -gt 0 ] || fail "no count for the static program"
[ "$a" = "$b" ] || fail "the same run counted $a and $b"

name=$(basename "$static")
c1=$(count "$static" 1000 own "$name")
c2=$(count "$static" 2000 own "$name")
c3=$(count "$static" 3000 own "$name")
step=$((c2 - c1))
[ $((c3 - c2)) = "$step" ] || fail "1000 iterations added $step, then $((c3 - c2))"
# The loop body is a few instructions: load, add, store, compare, branch.
between "$step" 3000 20000 ||
    fail "1000 iterations counted $step instructions"
[ "$(count "$static" 1000 own total)" = "$c1" ] ||
    fail "a static program's instructions counted outside its file"

name=$(basename "$dynamic")
l1=$(count "$dynamic" 1000 libc libc.so.6)
l2=$(count "$dynamic" 3000 libc libc.so.6)
o1=$(count "$dynamic" 1000 libc "$name")
o2=$(count "$dynamic" 3000 libc "$name")
# strlen of 7 bytes is several instructions a call, all in libc; the
# caller's loop stays in the program.
[ $((l2 - l1)) -ge 2000 ] || fail "2000 strlen calls added $((l2 - l1)) in libc.so.6"
between $((o2 - o1)) 2000 40000 ||
    fail "2000 iterations added $((o2 - o1)) in $name"
grep -q '^insns lib=ld-linux-armhf.so.3 ' "$work/out" ||
    fail "the dynamic loader's instructions are not named: $(cat "$work/out")"

# The marked region alone: the loop's 1000 iterations and the markers'
# system calls, none of the start-up, and the same step as the whole run.
region=,region=marked
r1=$(count "$static" 1000 own total)
r2=$(count "$static" 2000 own total)
[ $((r2 - r1)) = "$step" ] || fail "the region's 1000 iterations added $((r2 - r1)), not $step"
between "$r1" "$step" $((step + 200)) || fail "the region of 1000 iterations counted $r1"
[ "$(count "$static" 1000 own total)" = "$r1" ] || fail "the region counted differently"
region=''

if "$qemu" -plugin "$plugin,bogus=1" "$static" 1 own 2>"$work/err"; then
    fail "qemu ran with a bad plugin argument"
fi
grep -q 'insn-count: unknown argument "bogus=1"' "$work/err" ||
    fail "no message for the bad argument: $(cat "$work/err")"
echo "insn-count: counts exact and attributed ($step instructions a 1000 iterations)"
