#!/usr/bin/env bash
# Faults of the peer, on the short scene:
# - it hangs up after 20 frames: the tracker goes on to the end of the scene
#   and exits 0;
# - it answers every frame with 1..64 random bytes: the tracker finishes the
#   scene, exits 0, and every "value1 = ..." line it prints is 8 bytes the
#   peer sent, in order (line_tap records what crossed the line).
source "$(dirname "$0")/e2e_lib.sh"

: "${LINE_TAP:?}" "${CHECK_REPLIES:?}"
scene=$E2E_SCENES/short
truth=$scene/truth.csv
blobs=$(truth_blobs "$truth")
blob_frames=$(truth_blob_frames "$truth")

# The tracker worked through every frame: one keypoint line per detectable
# disk of the scene.
whole_scene() {
    [ "$(lines "$1" '^keypoints1 ')" -eq "$blobs" ] ||
        fail "$1 printed $(lines "$1" '^keypoints1 ') keypoint lines, the scene has $blobs blobs"
}

# -- hang-up
hangup_after=20
start_peer peer --hangup-after "$hangup_after"
start_sim sim "$scene/frame_%03d.png" "$E2E_TMP/peer.tty"
finish sim 40
[ "$STATUS" -eq 0 ] || fail "huespot-sim exited with $STATUS after the hang-up"
whole_scene sim
has_line peer "^hangup frames=$hangup_after\$" || fail "the peer did not hang up"
stop peer
has_line peer "^summary frames=$hangup_after " || fail "the peer decoded frames after hanging up"
[ "$(lines sim '^value1 = ')" -le "$hangup_after" ] || fail "more replies printed than sent"
echo "hang-up after $hangup_after frames: tracker finished all $blob_frames frames with blobs"

# -- flood
start_peer flood --flood --seed 7
start tap "$LINE_TAP" --pty "$E2E_TMP/tap.tty" --peer "$E2E_TMP/flood.tty" --log "$E2E_TMP/tap.log"
wait_for "line_tap to be ready" 10 has_line tap '^ready$'
start_sim sim2 "$scene/frame_%03d.png" "$E2E_TMP/tap.tty"
finish sim2 40
[ "$STATUS" -eq 0 ] || fail "huespot-sim exited with $STATUS under the flood"
whole_scene sim2
wait_for "the peer to decode $blob_frames frames" 10 has_line flood '^frame ' "$blob_frames"
# The tap must have passed on the last flood before it stops.
flood_bytes=$(sed -n 's/^frame .* -> flood //p' "$E2E_TMP/flood.out" | awk '{ s += $1 } END { print s + 0 }')
tapped() { awk '/^< [0-9a-f]/ { s += (length($2) / 2) } END { exit s != want }' want="$flood_bytes" "$E2E_TMP/tap.log"; }
wait_for "line_tap to relay all $flood_bytes flood bytes" 10 tapped
stop tap
stop flood
[ "$(lines flood '^frame ')" -eq "$blob_frames" ] || fail "peer decoded $(lines flood '^frame ') frames, expected $blob_frames"
to_peer=$(awk '/^> / { s += length($2) / 2 } END { print s + 0 }' "$E2E_TMP/tap.log")
[ "$to_peer" -eq $((12 * blob_frames)) ] || fail "the tracker sent $to_peer bytes, expected $blob_frames target frames"

result=$("$CHECK_REPLIES" "$E2E_TMP/tap.log" "$E2E_TMP/sim2.out") || fail "$result"
replies=$(lines sim2 '^value1 = ')
[ "$replies" -ge 1 ] || fail "no reply printed under the flood: the check above proved nothing"
[ "$replies" -le "$blob_frames" ] || fail "$replies replies for $blob_frames reads"
echo "flood: $flood_bytes bytes, $result"
