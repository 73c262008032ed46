#!/usr/bin/env bash
# huespot-sim on the emulated board sends the same target frames as a
# native run on the same scene: the scene made in the guest has the native
# scene's ground truth, and the keypoint lines and the peer's decoded frames
# are identical line for line. The board's line reaches the peer through
# the relay of --peer uno, with linkpeer standing in for the firmware. Both
# programs are the installed ones of the armhf huespot-tools package.
source "$(dirname "$0")/board_lib.sh"
: "${HUESPOT_SIM:?}" "${HUESPOT_SCENE:?}" "${WITH_XVFB:?}" "${STAND_IN_MCU:?}"

frames=60
HUESPOT_EMULATED_PEER=$STAND_IN_MCU boot_board --program huespot-sim --frames "$frames" \
    --peer uno --limit 150
check_that "huespot-sim exited with status 0 on the board" "status $STATUS" [ "$STATUS" -eq 0 ]
check_installed huespot-sim

# The same scene and the same exchange, natively.
scene=$BOARD_TMP/scene native=$BOARD_TMP/native
"$HUESPOT_SCENE" --out "$scene" --frames "$frames" >/dev/null
check_that "the guest's scene is the native one" "the guest's scene differs from the native one" \
    cmp -s "$scene/$BOARD_TRUTH" "$OUT/$BOARD_TRUTH"
native_run "$scene" "$native"

# same WHAT REGEX FILE: the matching lines of the board's and the native
# run's FILE, equal.
same() {
    local what=$1 pattern=$2 file=$3
    grep -E "$pattern" "$OUT/$file" >"$BOARD_TMP/a" || true
    grep -E "$pattern" "$native/$file" >"$BOARD_TMP/b" || true
    [ -s "$BOARD_TMP/b" ] || flunk "the native run has no $what"
    cmp -s "$BOARD_TMP/a" "$BOARD_TMP/b" ||
        flunk "$what differ (board < > native): $(diff "$BOARD_TMP/a" "$BOARD_TMP/b" | head -n 6)"
    echo "$what: $(wc -l <"$BOARD_TMP/a") lines, identical"
}
check "the keypoint lines are the native run's" same "keypoint lines" '^keypoints1 ' "$BOARD_TRACKER_LOG"
check "the peer's target frames are the native run's" same "target frames at the peer" '^frame ' "$BOARD_PEER_LOG"
check_raw_line
board_done
