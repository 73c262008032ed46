#!/usr/bin/env bash
# A phone's way in: a touch screen in landscape (844x390). The page shows
# the whole screen; a finger dragging "Hue Min" to its end blanks the
# mask and stops the keypoint lines, and dragging it back to its start
# brings them back (Hue Min 0 lets every blob through).
source "$(dirname "$0")/remote_lib.sh"
mkdir -p "$REMOTE_OUT"

loop_scene "$E2E_TMP/loop" 3000
start_peer peer
remote_start remote -- env ASAN_OPTIONS="$SIM_ASAN_OPTIONS" "$HUESPOT_SIM" \
    --video "$E2E_TMP/loop/frame_%04d.png" --serial "$E2E_TMP/peer.tty"
wait_for "keypoint lines" 30 has_line remote '^keypoints1 ' 5
remote_browser --viewport 844x390 --touch
browse connect
browse layout
shown_whole "$REPLY_TEXT" || fail "on the phone's page"

# The tuning window's first row, its handle at 152 of 179; its groove
# starts 132 px into the window.
read -r tw _ tx _ <<<"$(screen_window Trackbars)"
hue_min_y=213
browse touch-drag "$((tx + 357))" "$hue_min_y" "$((tx + tw - 1))" "$hue_min_y"
blobs_stop remote peer "a finger's drag of Hue Min to 179"
browse screenshot "$REMOTE_OUT/phone-hue-min-179.png"
above 0.25 "$(mask_max "$REMOTE_OUT/phone-hue-min-179.png")" ||
    fail "the mask is not blank after the drag (maximum $(mask_max "$REMOTE_OUT/phone-hue-min-179.png"))"

browse touch-drag "$((tx + tw - 4))" "$hue_min_y" "$((tx + 132))" "$hue_min_y"
wait_for "keypoint lines after Hue Min back to 0" 10 has_line remote '^keypoints1 ' "$((KP + 5))"
browse screenshot "$REMOTE_OUT/phone-hue-min-0.png"

browser_close
stop remote
[ "$STATUS" -eq 143 ] || fail "huespot-remote exited with $STATUS on SIGTERM"
stop peer
echo "a finger's drags moved Hue Min to 179 and back; screenshots in $REMOTE_OUT"
