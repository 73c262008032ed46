#!/usr/bin/env bash
# huespot-sim --camera 0 on the emulated board's vivid camera, stalled after
# some frames with blobs: vivid drops every buffer from then on, so the
# camera stays open, reports no error and delivers nothing. huespot-sim
# neither hangs nor reports success: once the capture gives up waiting for
# a frame it ends by itself with status 3, and the last line on standard
# error names the first frame the camera did not deliver.
source "$(dirname "$0")/board_lib.sh"

frames=5
boot_board --program huespot-sim --camera 0 --stall --frames "$frames" --limit 150

check_that "huespot-sim exited with status 3" "huespot-sim exited with $STATUS" [ "$STATUS" -eq 3 ]
check_that "it ended by itself once the camera stalled" \
    "huespot-sim was stopped by: $(cat "$OUT/$BOARD_STOPPED_BY" 2>/dev/null)" \
    grep -qx 'camera stalled' "$OUT/$BOARD_STOPPED_BY"
check_missing_frame "camera 0"
board_done
