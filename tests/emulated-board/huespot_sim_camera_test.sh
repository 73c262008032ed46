#!/usr/bin/env bash
# huespot-sim --camera 0, installed from the armhf huespot-tools package, on
# the emulated board's vivid camera, set up and stopped as the huespot run
# is (tests/emulated-board/huespot_test.sh):
# - the job ran /usr/bin/huespot-sim --camera 0 --serial /dev/ttyAMA1;
# - the start-up lines, the frame rate being the camera driver's;
# - blobs from the camera, each inside the camera's frame, and one target
#   frame decoded by the peer for each frame with blobs, carrying x values
#   the tracker printed for that frame; replies the peer sent;
# - q in its window stops it, with status 0;
# - stty in the guest shows the raw 115200 line.
source "$(dirname "$0")/board_lib.sh"

frames=20
boot_board --program huespot-sim --camera 0 --frames "$frames" --limit 150

check_that "huespot-sim exited with status 0" "huespot-sim exited with $STATUS" [ "$STATUS" -eq 0 ]
check_installed huespot-sim
check_that "the job ran it on camera 0" "$(grep started "$OUT/$BOARD_GUEST_LOG")" \
    grep -qx "\[[0-9.]*\] started $BOARD_PROGRAM_DIR/huespot-sim --camera 0 --serial /dev/ttyAMA1" \
    "$OUT/$BOARD_GUEST_LOG"
check_camera_run huespot-sim "$frames"
check_that "q in its window stopped it" "huespot-sim was stopped by: $(cat "$OUT/$BOARD_STOPPED_BY" 2>/dev/null)" \
    grep -qx 'q in mark1' "$OUT/$BOARD_STOPPED_BY"
check_raw_line
board_done
