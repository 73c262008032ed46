#!/usr/bin/env bash
# The command line of huespot-sim: a bad option or a source that cannot be
# opened gives two lines on stderr (what was wrong, then the usage line),
# nothing on stdout (the serial device is not even tried) and status 2; a
# device that cannot be opened gives the serial module's message and 255.
source "$(dirname "$0")/e2e_lib.sh"

video=$E2E_SCENES/short/frame_%03d.png
usage='usage: huespot-sim --video SOURCE --serial DEVICE'
nodev=$E2E_TMP/no-such-tty

# arguments | first line of stderr
cases=(
    "|huespot-sim: missing option '--video'"
    "--video $video|huespot-sim: missing option '--serial'"
    "--video $video --serial $nodev --fps 5|huespot-sim: unknown option '--fps'"
    "--serial $nodev --video|huespot-sim: option '--video' needs a value"
    "--video $video --serial $nodev extra|huespot-sim: unexpected argument 'extra'"
    "--video $E2E_TMP/missing.avi --serial $nodev|huespot-sim: cannot open video source '$E2E_TMP/missing.avi'"
    "--video $E2E_SCENES/short/truth.csv --serial $nodev|huespot-sim: cannot open video source '$E2E_SCENES/short/truth.csv'"
    "--video $E2E_TMP/none_%03d.png --serial $nodev|huespot-sim: cannot open video source '$E2E_TMP/none_%03d.png'"
    "--video $E2E_TMP/f_%010d.png --serial $nodev|huespot-sim: video source '$E2E_TMP/f_%010d.png' is no image sequence pattern that can be read: give one number as %d, %0Nd or %Nd (N one digit)"
)
refused() { # CASE
    local args want got
    IFS=' ' read -r -a args <<<"${1%%|*}"
    want=${1#*|}
    run_sim "${args[@]}"
    [ "$status" -eq 2 ] || flunk "status $status, expected 2"
    [ ! -s "$E2E_TMP/run.out" ] || flunk "printed on stdout: $(head -n 2 "$E2E_TMP/run.out")"
    got=$(cat "$E2E_TMP/run.err")
    [ "$got" = "$want"$'\n'"$usage" ] || flunk "stderr was:"$'\n'"$got"
}
for c in "${cases[@]}"; do
    check "refused: '${c%%|*}'" refused "$c"
done

run_sim --help
[ "$status" -eq 0 ] && [ "$(head -n 1 "$E2E_TMP/run.out")" = "$usage" ] || fail "--help: status $status"
for code in 0 2 3 255; do
    grep -q -E "^  $code +[^ ]" "$E2E_TMP/run.out" || fail "--help does not explain exit status $code"
done

run_sim --video "$video" --serial "$nodev"
[ "$status" -eq 255 ] || fail "unopenable device: status $status, expected 255"
[ "$(head -n 1 "$E2E_TMP/run.out")" = "Initializing serial port driver $nodev..." ] ||
    fail "unopenable device: first line $(head -n 1 "$E2E_TMP/run.out")"
grep -q -x "$nodev: No such file or directory" "$E2E_TMP/run.err" ||
    fail "unopenable device: no message naming it"
echo "${#cases[@]} bad command lines give status 2, a bad device 255"
checks_done
