#!/usr/bin/env bash
# The real huespot, unchanged and installed from its package, on the
# emulated board, with the vivid camera as camera 0 and linkpeer on the
# host end of /dev/ttyAMA1:
# - dpkg installed the armhf package, and the job ran /usr/bin/huespot;
# - it opens /dev/ttyAMA1 and prints its start-up lines, the frame rate
#   being the one the camera's driver reports;
# - it reports blobs from the camera, each inside the camera's frame;
# - the peer decodes one target frame per frame with blobs, discards no
#   byte, and each frame carries x values that the tracker printed for that
#   frame, inside the frame;
# - it prints replies that the peer sent (their number is only a lower
#   bound: the tracker reads once without waiting);
# - q in its window stops it, with status 0;
# - stty in the guest shows the raw 115200 line.
source "$(dirname "$0")/board_lib.sh"

frames=20
boot_board --program huespot --frames "$frames" --limit 150
check_that "huespot exited with status 0" "huespot exited with $STATUS" [ "$STATUS" -eq 0 ]
check_installed huespot

check_camera_run huespot "$frames"

check_that "q in its window stopped it" "huespot was stopped by: $(cat "$OUT/$BOARD_STOPPED_BY" 2>/dev/null)" \
    grep -qx 'q in mark1' "$OUT/$BOARD_STOPPED_BY"
check_raw_line
check_that "a screenshot of the guest's windows" "no $BOARD_SHOT" [ -s "$OUT/$BOARD_SHOT" ]
board_done
