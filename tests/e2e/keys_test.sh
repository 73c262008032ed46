#!/usr/bin/env bash
# Keys, on the long scene (about 30 s, far longer than any wait here):
# other keys leave the tracker running; "q" sent to "mark1" and Esc sent to
# "mask1" each end it with status 0 long before the scene ends.
source "$(dirname "$0")/e2e_lib.sh"

video=$E2E_SCENES/long/frame_%03d.png

start_tracker() {
    start_peer peer
    start_sim sim "$video" "$E2E_TMP/peer.tty"
    mask=$(window mask1)
    mark=$(window mark1)
}

end_tracker() {
    finish sim 10
    [ "$STATUS" -eq 0 ] || fail "huespot-sim exited with $STATUS after \"$1\""
    stop peer
}

start_tracker
# Spaced 0.1 s apart, so that they fall into different key waits: about
# one key in eight lands in the loop's 1 ms wait and is dropped.
for key in a w x space Return 1 Tab; do
    for ((i = 0; i < 3; i++)); do
        xdotool key --window "$mark" "$key" 2>/dev/null || true
        sleep 0.1
    done
done
running sim || fail "a key other than q or Esc ended the tracker"
press_until_end sim "$mark" q 10
end_tracker q
grep -q '^Starting$' "$E2E_TMP/sim.out" || fail "no start-up lines"

start_tracker
press_until_end sim "$mask" Escape 10
end_tracker Escape

echo "q and Esc end the tracker with 0, other keys do not"
