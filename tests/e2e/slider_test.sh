#!/usr/bin/env bash
# A slider moved with the mouse changes what is detected on the frames that
# follow: on the long scene, while the ball is in view, "Hue Min" pushed to
# 179 stops the keypoint lines and the target frames; pushed down to 0 it
# lets the pure red disk (hue 0) through, which the default range keeps out.
source "$(dirname "$0")/e2e_lib.sh"

scene=$E2E_SCENES/long
start_peer peer
start_sim sim "$scene/frame_%03d.png" "$E2E_TMP/peer.tty"
trackbars=$(window Trackbars)
mark=$(window mark1)
wait_for "keypoint lines" 20 has_line sim '^keypoints1 ' 5

# The tuning window opens at 400x300, too small for its empty image area
# and the six slider rows, which then overlap; at 400x420 (no window
# manager under Xvfb, so no decorations) the rows sit at the bottom, 25 px
# apart, "Hue Min" first. A middle click moves a Qt slider's handle to the
# pointer at once.
WIDTH=400 HEIGHT=420
xdotool windowsize "$trackbars" "$WIDTH" "$HEIGHT"
at_size() {
    xdotool getwindowgeometry "$trackbars" | grep -q "Geometry: ${WIDTH}x${HEIGHT}\$"
}
wait_for "the tuning window to take its new size" 5 at_size
sleep 0.5 # one more frame's key waits to lay the rows out again
hue_min_y=$((HEIGHT - 138))
hue_min_left=147 # the handle's centre at 0; left of it still means 0
hue_min_right=$((WIDTH - 4))

xdotool mousemove --window "$trackbars" "$hue_min_right" "$hue_min_y" click 2
blobs_stop sim peer "Hue Min 179"
kp=$KP frames=$FRAMES

# The red disk's row and diameter, from the ground truth.
read -r red_y red_d < <(awk -F, '$5 == "red" { print $3, $4; exit }' "$scene/truth.csv")
red_seen() {
    tail -n +"$((kp + 1))" "$E2E_TMP/sim.out" | awk -F'[, ]+' -v y="$red_y" -v d="$red_d" '
        function abs(v) { return v < 0 ? -v : v }
        /^keypoints1 / && abs($6 - y) < 1.5 && abs($8 - d) < 1.5 { found = 1 }
        END { exit !found }'
}
xdotool mousemove --window "$trackbars" "$hue_min_left" "$hue_min_y" click 2
wait_for "the red disk to be detected after Hue Min 0" 10 red_seen
[ "$(lines peer '^frame ')" -gt "$frames" ] || fail "no target frames after Hue Min 0"

press_until_end sim "$mark" q 10
finish sim 10
[ "$STATUS" -eq 0 ] || fail "huespot-sim exited with $STATUS"
stop peer
echo "Hue Min 179 stopped detection after $kp keypoint lines; Hue Min 0 found the red disk"
