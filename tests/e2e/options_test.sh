#!/usr/bin/env bash
# The command line of huespot-sim: a bad option, a source that cannot be
# opened or a camera that is not there gives two lines on stderr (what was
# wrong, then the usage line), nothing on stdout (the serial device is not
# even tried) and status 2; a device that cannot be opened gives the serial
# module's message and 255. A SOURCE that is neither a file nor a camera (a
# FIFO, /dev/null) is refused as such, without being opened.
source "$(dirname "$0")/e2e_lib.sh"

video=$E2E_SCENES/short/frame_%03d.png
nodev=$E2E_TMP/no-such-tty
mkfifo "$E2E_TMP/fifo"
# A camera number that this machine has no camera for: 0 on a machine with
# none.
absent=0
while [ -e "/dev/video$absent" ]; do absent=$((absent + 1)); done
not_source='not a video file, an image sequence or a camera'
bad_index="option '--camera' takes a camera number from 0 to 99"

# arguments | first line of stderr
cases=(
    "|huespot-sim: missing option '--video' or '--camera'"
    "--serial $nodev|huespot-sim: missing option '--video' or '--camera'"
    "--video $video|huespot-sim: missing option '--serial'"
    "--video $video --serial $nodev --fps 5|huespot-sim: unknown option '--fps'"
    "--serial $nodev --video|huespot-sim: option '--video' needs a value"
    "--video $video --serial $nodev extra|huespot-sim: unexpected argument 'extra'"
    "--video $E2E_TMP/missing.avi --serial $nodev|huespot-sim: cannot open video source '$E2E_TMP/missing.avi'"
    "--video $E2E_SCENES/short/truth.csv --serial $nodev|huespot-sim: cannot open video source '$E2E_SCENES/short/truth.csv'"
    "--video $E2E_TMP/none_%03d.png --serial $nodev|huespot-sim: cannot open video source '$E2E_TMP/none_%03d.png'"
    "--video $E2E_TMP/f_%010d.png --serial $nodev|huespot-sim: video source '$E2E_TMP/f_%010d.png' is no image sequence pattern that can be read: give one number as %d, %0Nd or %Nd (N one digit)"
    "--video $E2E_TMP/fifo --serial $nodev|huespot-sim: video source '$E2E_TMP/fifo' is a FIFO, $not_source"
    "--video /dev/null --serial $nodev|huespot-sim: video source '/dev/null' is a character device, $not_source"
    "--video $E2E_TMP --serial $nodev|huespot-sim: video source '$E2E_TMP' is a directory, $not_source"
    "--camera $absent --serial $nodev|huespot-sim: cannot open camera $absent"
    "--serial $nodev --camera=$absent|huespot-sim: cannot open camera $absent"
    "--camera 100 --serial $nodev|huespot-sim: $bad_index, not '100'"
    "--camera -1 --serial $nodev|huespot-sim: $bad_index, not '-1'"
    "--camera one --serial $nodev|huespot-sim: $bad_index, not 'one'"
    "--camera 0 --video $video --serial $nodev|huespot-sim: options '--video' and '--camera' exclude each other"
    "--camera $absent|huespot-sim: missing option '--serial'"
)
refused() { # CASE
    local args want got
    IFS=' ' read -r -a args <<<"${1%%|*}"
    want=${1#*|}
    run_sim "${args[@]}"
    [ "$status" -eq 2 ] || flunk "status $status, expected 2"
    [ ! -s "$E2E_TMP/run.out" ] || flunk "printed on stdout: $(head -n 2 "$E2E_TMP/run.out")"
    got=$(cat "$E2E_TMP/run.err")
    [ "$got" = "$want"$'\n'"$SIM_USAGE" ] || flunk "stderr was:"$'\n'"$got"
}
for c in "${cases[@]}"; do
    check "refused: '${c%%|*}'" refused "$c"
done

run_sim --help
[ "$status" -eq 0 ] && [ "$(head -n 1 "$E2E_TMP/run.out")" = "$SIM_USAGE" ] || fail "--help: status $status"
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
