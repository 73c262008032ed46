#!/usr/bin/env bash
# Uppercase "Q" (Shift+q) does not end the tracker. OpenCV's Qt highgui
# reports a letter as its lower-case code whatever the Shift state (it maps
# Qt's key code through QTest::keyToAscii), so there Shift+q reaches the
# tracker as "q" and no key press can make "Q": the test first asks
# key_probe what a Shift+q press becomes and skips when it is "q".
source "$(dirname "$0")/e2e_lib.sh"

: "${KEY_PROBE:?}"
start probe env ASAN_OPTIONS="$SIM_ASAN_OPTIONS" "$KEY_PROBE"
probe_window=$(window key_probe)
# Shift itself may come first, as a code of its own (225 or 226).
letters() { grep -v -E '^22[56]$' "$E2E_TMP/probe.out" || true; }
for ((i = 0; i < 50; i++)); do
    [ -n "$(letters)" ] && break
    xdotool key --window "$probe_window" shift+q
    sleep 0.1
done
code=$(letters | head -n 1)
[ -n "$code" ] || fail "key_probe saw no letter for Shift+q"
stop probe
if [ "$code" = 113 ]; then
    echo "SKIP: this highgui reports Shift+q as \"q\" (113): \"Q\" cannot reach the tracker"
    exit 77
fi
[ "$code" = 81 ] || fail "Shift+q reached cv::waitKey as $code"

start_peer peer
start_sim sim "$E2E_SCENES/long/frame_%03d.png" "$E2E_TMP/peer.tty"
mark=$(window mark1)
# 20 presses: that all of them fall into the dropped 1 ms wait is a chance
# of 8^-20.
for ((i = 0; i < 20; i++)); do
    xdotool key --window "$mark" shift+q 2>/dev/null || true
    sleep 0.1
done
running sim || fail "\"Q\" ended the tracker"
press_until_end sim "$mark" q 10
finish sim 10
[ "$STATUS" -eq 0 ] || fail "huespot-sim exited with $STATUS"
stop peer
echo "Q leaves the tracker running"
