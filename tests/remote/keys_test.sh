#!/usr/bin/env bash
# Keys typed in the page reach the tracker: a click in one of its windows
# gives that window the X input focus, and q or Esc there ends the tracker
# as on the board's own display; huespot-remote then exits 0 with nothing
# left running.
source "$(dirname "$0")/remote_lib.sh"

loop_scene "$E2E_TMP/loop" 3000

# WINDOW X Y KEY: a click at X,Y of WINDOW (a spot that is no control),
# then KEY until the tracker ends. Each case has a peer of its own.
ends_by_key() {
    local window=$1 x=$2 y=$3 key=$4 w h wx wy stack
    trap stop_all EXIT
    start_peer peer
    remote_start remote -- env ASAN_OPTIONS="$SIM_ASAN_OPTIONS" "$HUESPOT_SIM" \
        --video "$E2E_TMP/loop/frame_%04d.png" --serial "$E2E_TMP/peer.tty"
    wait_for "keypoint lines" 30 has_line remote '^keypoints1 ' 5
    mapfile -t stack < <(stack_pids remote)
    remote_browser
    browse connect
    read -r w h wx wy <<<"$(screen_window "$window")"
    ((x < w && y < h)) || flunk "$x,$y is outside $window"
    browse click "$((wx + x))" "$((wy + y))"
    has_focus() { [ "$(on_display remote xdotool getwindowfocus 2>/dev/null)" = "$(remote_window remote "$window")" ]; }
    within 5 has_focus || flunk "the click did not give $window the keyboard"
    type_until_end remote "$key" 20
    finish remote 10
    browser_close
    [ "$STATUS" -eq 0 ] || flunk "huespot-remote exited with $STATUS"
    within 10 none_alive "${stack[@]}" >/dev/null || flunk "left running: $(none_alive "${stack[@]}")"
}
while read -r window x y key; do
    check "$key typed after a click in $window ends the tracker, status 0" \
        ends_by_key "$window" "$x" "$y" "$key"
done <<'END'
mark1 165 90 q
mask1 165 90 Escape
Trackbars 200 100 q
END
checks_done
