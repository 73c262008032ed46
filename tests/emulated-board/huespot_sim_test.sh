#!/usr/bin/env bash
# huespot-sim on the emulated board sends the same target frames as a
# native run on the same scene: the scene made in the guest has the native
# scene's ground truth, and the keypoint lines and the peer's decoded frames
# are identical line for line. The board's line reaches the peer through
# the relay of --peer uno, with linkpeer standing in for the firmware.
source "$(dirname "$0")/board_lib.sh"
: "${HUESPOT_SIM:?}" "${HUESPOT_SCENE:?}" "${WITH_XVFB:?}" "${STAND_IN_MCU:?}"

frames=60
HUESPOT_EMULATED_PEER=$STAND_IN_MCU boot_board --program huespot-sim --frames "$frames" \
    --peer uno --limit 150
[ "$STATUS" -eq 0 ] || fail "huespot-sim exited with $STATUS on the board"

# The same scene and the same exchange, natively.
scene=$BOARD_TMP/scene native=$BOARD_TMP/native
"$HUESPOT_SCENE" --out "$scene" --frames "$frames" >/dev/null
cmp -s "$scene/truth.csv" "$OUT/truth.csv" || fail "the guest's scene differs from the native one"
native_run "$scene" "$native"

# compare WHAT REGEX BOARD_FILE NATIVE_FILE: the matching lines of both, equal.
compare() {
    local what=$1 pattern=$2 board_file=$3 native_file=$4
    grep -E "$pattern" "$board_file" >"$BOARD_TMP/a" || true
    grep -E "$pattern" "$native_file" >"$BOARD_TMP/b" || true
    [ -s "$BOARD_TMP/b" ] || fail "the native run has no $what"
    cmp -s "$BOARD_TMP/a" "$BOARD_TMP/b" ||
        fail "$what differ (board < > native): $(diff "$BOARD_TMP/a" "$BOARD_TMP/b" | head -n 6)"
    echo "$what: $(wc -l <"$BOARD_TMP/a") lines, identical"
}
compare "keypoint lines" '^keypoints1 ' "$OUT/tracker.log" "$native/tracker.log"
compare "target frames at the peer" '^frame ' "$OUT/peer.log" "$native/peer.log"
check_raw_line
