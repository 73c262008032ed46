#!/usr/bin/env bash
# huespot-sim --video /dev/video0 (the camera's V4L2 node, which sysfs
# names camera 0) on the emulated board's vivid camera, unplugged after
# some frames with blobs by vivid's Disconnect control: a live camera
# has no length, so the frame it no longer delivers is a frame that could
# not be read. Status 3, and the last line on standard error names that
# frame, which comes after every frame that was tracked; up to it, blobs
# and target frames agree as on a run stopped with q. The board program,
# unplugged alike, ends as its empty frame says: with 0.
source "$(dirname "$0")/board_lib.sh"

frames=10
boot_board --program huespot-sim --camera /dev/video0 --unplug --frames "$frames" --limit 150

check_that "huespot-sim exited with status 3" "huespot-sim exited with $STATUS" [ "$STATUS" -eq 3 ]
check_that "the job ran it on /dev/video0" "$(grep started "$OUT/$BOARD_GUEST_LOG")" \
    grep -qx "\[[0-9.]*\] started $BOARD_PROGRAM_DIR/huespot-sim --video /dev/video0 --serial /dev/ttyAMA1" \
    "$OUT/$BOARD_GUEST_LOG"
check_that "the camera was unplugged" "huespot-sim was stopped by: $(cat "$OUT/$BOARD_STOPPED_BY" 2>/dev/null)" \
    grep -qx 'camera unplugged' "$OUT/$BOARD_STOPPED_BY"

check_missing_frame "camera 0 (/dev/video0)"
check "blobs and target frames agree up to it" camera_blobs_and_frames "$frames"

OUT=$BOARD_TMP/huespot
boot_board --program huespot --unplug --frames 5 --limit 150
check_that "huespot, unplugged alike, exited with status 0" "huespot exited with $STATUS" \
    [ "$STATUS" -eq 0 ]
check_that "huespot's camera was unplugged" "huespot was stopped by: $(cat "$OUT/$BOARD_STOPPED_BY" 2>/dev/null)" \
    grep -qx 'camera unplugged' "$OUT/$BOARD_STOPPED_BY"
board_done
