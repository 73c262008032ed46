#!/usr/bin/env bash
# The whole exchange on the short scene, checked against its ground truth:
# - the tracker reports exactly the detectable disks of every frame;
# - every frame with blobs gives exactly one target frame at the peer, and
#   frames without blobs give none;
# - each target frame carries the truth x of the disks that the ranking
#   picks (largest blob by the strictly-larger rule, with its indices carried
#   from frame to frame), and exactly the x the tracker printed for them;
# - the tracker's "value1 = ... value2 = ..." lines are the peer's replies,
#   in order, with none missing but the last ones still in flight.
source "$(dirname "$0")/e2e_lib.sh"

scene=$E2E_SCENES/short
truth=$scene/truth.csv
blob_frames=$(truth_blob_frames "$truth")
[ "$blob_frames" -gt 10 ] || fail "the scene has too few frames with blobs"

start_peer peer
start_sim sim "$scene/frame_%03d.png" "$E2E_TMP/peer.tty"
finish sim 40
[ "$STATUS" -eq 0 ] || fail "huespot-sim exited with $STATUS"
wait_for "the peer to decode $blob_frames frames" 10 \
    has_line peer '^frame ' "$blob_frames"
stop peer
[ "$(lines peer '^frame ')" -eq "$blob_frames" ] ||
    fail "peer decoded $(lines peer '^frame ') target frames, expected $blob_frames"

awk -f "$(dirname "$0")/check_targets.awk" \
    "$truth" "$E2E_TMP/sim.out" "$E2E_TMP/peer.out" ||
    fail "target frames do not match the ground truth"

# The k-th reply the tracker printed must be the peer's k-th reply.
sent=$E2E_TMP/sent.txt printed=$E2E_TMP/printed.txt
sed -n 's/^frame .* -> value1=\([^ ]*\) value2=\(.*\)$/\1 \2/p' "$E2E_TMP/peer.out" >"$sent"
sed -n 's/^value1 = \([^ ]*\) value2 = \(.*\)$/\1 \2/p' "$E2E_TMP/sim.out" >"$printed"
n_sent=$(wc -l <"$sent") n_printed=$(wc -l <"$printed")
[ "$n_sent" -eq "$blob_frames" ] || fail "peer answered $n_sent of $blob_frames frames"
# A reply is read at the tracker's next frame with blobs at the latest, so
# only the reply to the last such frame may still be unread at the end.
[ "$n_printed" -ge $((n_sent - 1)) ] || fail "tracker printed $n_printed of $n_sent replies"
head -n "$n_printed" "$sent" | cmp -s - "$printed" ||
    fail "tracker's value lines are not the peer's replies in order: $(diff <(head -n "$n_printed" "$sent") "$printed" | head -n 4)"
echo "replies: peer sent $n_sent, tracker printed $n_printed"
