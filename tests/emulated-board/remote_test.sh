#!/usr/bin/env bash
# huespot-remote on the emulated board, installed from its package and
# running the real huespot on the vivid camera, reached as its users reach
# it: the host's headless chromium opens the page through an SSH tunnel to
# the board's SSH server, the one port the board's network forwards, to
# the host's 127.0.0.1.
# - a wrong password gets no picture;
# - the page shows the three windows, apart, and white blobs in the mask
#   (the screenshot is kept in REMOTE_OUT);
# - a drag of "Hue Min" to its end blanks the mask and stops the keypoint
#   lines, while huespot runs on;
# - q typed in the page ends huespot with status 0, and the board reports
#   that status;
# - in the guest nothing but the SSH server listens beyond the loopback;
#   on the host, qemu and the tunnel listen on 127.0.0.1 only;
# - at the end no qemu, ssh or chromium of the run is left.
source "$(dirname "$0")/board_lib.sh"
. "$(dirname "$0")/../support/processes.sh"
. "$(dirname "$0")/../remote/browser_lib.sh"
: "${BROWSER_DRIVER:?}" "${REMOTE_OUT:?}"
mkdir -p "$REMOTE_OUT"
rm -f "$REMOTE_OUT"/*.png

command -v chromium >/dev/null || fail "chromium is missing (scripts/install-deps installs it)"
# The package, as the native build makes it for every architecture.
(cd "$HOST_BIN" && cpack -G DEB -D CPACK_COMPONENTS_ALL=remote >"$BOARD_TMP/cpack.log" 2>&1) ||
    fail "cpack could not make huespot-remote's package: $(tail -n 5 "$BOARD_TMP/cpack.log")"

# -- the board, in the background; ended by the trap should the test fail
BOARD_PID=''
remote_cleanup() {
    local status=$?
    browser_close
    if [ -n "$BOARD_PID" ] && pid_running "$BOARD_PID"; then
        kill -TERM "$BOARD_PID" 2>/dev/null
        within 30 ended_board || kill -KILL "$BOARD_PID" 2>/dev/null
    fi
    (exit "$status")
    board_cleanup
}
trap remote_cleanup EXIT
ended_board() { ! pid_running "$BOARD_PID"; }

# SIGTERM, on which it ends all it started, should this test die first.
setpriv --pdeathsig TERM -- "$BOARD_EMULATOR" --no-build --armhf-bin "$ARMHF_BUILD" \
    --host-bin "$HOST_BIN" --out "$OUT" --program huespot-remote --limit 600 \
    >"$BOARD_TMP/summary.txt" 2>"$BOARD_TMP/board.err" &
BOARD_PID=$!
page_or_end() { [ -s "$OUT/$BOARD_REMOTE_URL" ] || ended_board; }
within 400 page_or_end || fail "no page after 400 s: $(tail -n 5 "$BOARD_TMP/board.err")"
[ -s "$OUT/$BOARD_REMOTE_URL" ] || fail "the board ended without a page: $(tail -n 5 "$BOARD_TMP/board.err")"
URL=$(cat "$OUT/$BOARD_REMOTE_URL")
PASSWORD=$OUT/$BOARD_VNC_PASSWORD
mapfile -t run_pids < <(echo "$BOARD_PID"; descendants "$BOARD_PID")

# Into the board with the run's own key, as ssh_config says.
on_board() { ssh -F "$OUT/$BOARD_SSH_CONFIG" board "$@"; }
# huespot's lines so far, read on the board while it runs.
keypoints() { on_board "grep -c '^keypoints1 ' $BOARD_JOB_MOUNT/$BOARD_JOB_OUT/$BOARD_TRACKER_LOG" || true; }
# "NAME W H X Y" of each of huespot's windows, on the display it draws on,
# with the cookie that display admits.
board_windows() {
    on_board 'export $(tr "\0" "\n" </proc/$(pidof huespot)/environ | grep -E "^(DISPLAY|XAUTHORITY)=") &&
        for name in Trackbars mask1 mark1; do
            id=$(xdotool search --name "^$name\$" | head -n 1) &&
            eval "$(xdotool getwindowgeometry --shell "$id")" &&
            echo "$name $WIDTH $HEIGHT $X $Y" || exit 1
        done' 2>/dev/null
}

check "a wrong password gets no picture" wrong_password_refused "$URL" "$BOARD_TMP"

# The windows in huespot-remote's layout: all three found, none on
# another, the same at two looks in a row.
overlaps() { # LAYOUT: "NAME W H X Y" lines; the pairs that overlap
    awk '{ n[NR] = $1; w[NR] = $2; h[NR] = $3; x[NR] = $4; y[NR] = $5 }
        END { for (i = 1; i <= NR; i++) for (j = i + 1; j <= NR; j++)
            if (x[i] < x[j] + w[j] && x[j] < x[i] + w[i] &&
                y[i] < y[j] + h[j] && y[j] < y[i] + h[i]) print n[i] " on " n[j] }' <<<"$1"
}
three_apart() {
    [ "$(grep -c -E '^[A-Za-z0-9]+( -?[0-9]+){4}$' <<<"$1")" -eq 3 ] && [ -z "$(overlaps "$1")" ]
}
settled() {
    local now
    now=$(board_windows) || return 1
    three_apart "$now" && [ "$now" = "$layout" ] && return 0
    layout=$now
    return 1
}
layout=
within 180 settled || true
check_that "the three windows lie apart" \
    "huespot's windows on the board: ${layout:-none found} $(overlaps "$layout")" \
    three_apart "$layout"
declare -A geometry=()
while read -r name geo; do geometry[$name]=$geo; done <<<"$layout"
[ ${#geometry[@]} -eq 3 ] || fail "the windows on the board: ${layout:-none}"

browser_open "$URL" "$PASSWORD" "$BOARD_TMP/browser.err"
browse connect
mapfile -t -O "${#run_pids[@]}" run_pids < <(echo "$BROWSER_PID"; descendants "$BROWSER_PID")
shot=$REMOTE_OUT/board-page.png

# noVNC's control bar and its handle lie over the screen's left 40 px.
bar_w=40
region_stats() { # PNG W H X Y, the bar's part left out
    local w=$2 x=$4
    [ "$x" -ge "$bar_w" ] || { w=$((w - (bar_w - x))); x=$bar_w; }
    convert "$1" -crop "${w}x$3+$x+$5" +repage \
        -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b] %[fx:standard_deviation]' info:
}
# The mask's picture inside its window: below the window's tool bar (its
# top 30 px, with dark icons and text) and right of noVNC's bar, the box
# of its black pixels (the picture's background), 4 px in from its edges,
# which the page's scaling blurs; its brightest pixel. 0 when there is no
# such picture.
mask_max() {
    local w h x y box
    read -r w h x y <<<"${geometry[mask1]}"
    y=$((y + 30)) h=$((h - 30))
    [ "$x" -ge "$bar_w" ] || { w=$((w - (bar_w - x))); x=$bar_w; }
    box=$(convert "$1" -crop "${w}x${h}+$x+$y" +repage -colorspace Gray -threshold 8% \
        -negate -format '%@' info:)
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] &&
        [ "${BASH_REMATCH[1]}" -ge 40 ] && [ "${BASH_REMATCH[2]}" -ge 40 ] || { echo 0; return; }
    convert "$1" -crop "$((BASH_REMATCH[1] - 8))x$((BASH_REMATCH[2] - 8))+$((x + BASH_REMATCH[3] + 4))+$((y + BASH_REMATCH[4] + 4))" \
        +repage -format '%[fx:maxima]' info:
}
above() { awk -v v="$1" -v t="$2" 'BEGIN { exit !(v > t) }'; }
distance() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, p); split(b, q)
    print sqrt((p[1]-q[1])^2 + (p[2]-q[2])^2 + (p[3]-q[3])^2) }'; }
# Whether SHOT shows the three windows; says why not in $why.
windows_shown() {
    local name stats=() i j background sd
    # The screen's background: the strip right of the frame windows.
    read -r w h x y <<<"${geometry[mask1]}"
    background=$(region_stats "$1" 6 300 "$((x + w + 2))" 10)
    above 0.02 "$(awk '{ print $4 }' <<<"$background")" ||
        { why="the strip between the windows is not one colour: $background"; return 1; }
    # A window is not the flat background: another colour, or a picture.
    for name in mask1 mark1 Trackbars; do
        # shellcheck disable=SC2086 # W H X Y
        stats+=("$(region_stats "$1" ${geometry[$name]})")
        sd=$(awk '{ print $4 }' <<<"${stats[-1]}")
        above "$(distance "${stats[-1]}" "$background")" 0.2 || above "$sd" 0.05 ||
            { why="$name looks like the background: ${stats[-1]} against $background"; return 1; }
    done
    for i in 0 1 2; do
        for j in $(seq $((i + 1)) 2); do
            above "$(distance "${stats[i]}" "${stats[j]}")" 0.01 ||
                { why="windows $i and $j look alike: ${stats[i]} / ${stats[j]}"; return 1; }
        done
    done
}
# The emulated board takes a while to send its first whole screen.
drawn() { browse screenshot "$shot"; windows_shown "$shot" && above "$(mask_max "$shot")" 0.8; }
why=
within 120 drawn || true
check_that "the page shows the three windows" "$why" windows_shown "$shot"
check_that "the mask shows white blobs" "mask maximum $(mask_max "$shot")" \
    above "$(mask_max "$shot")" 0.8

# -- Hue Min to its end: the tuning window's first slider row, its handle
# at 152 of 179, dragged past the row's right end
growing() { local k; k=$(keypoints); [ "$k" -gt "${1:-0}" ]; }
before=$(keypoints)
within 60 growing "$before" || fail "huespot reports no blobs before the drag ($before lines)"
read -r tw _ tx ty <<<"${geometry[Trackbars]}"
hue_min_y=$((ty + 213))
browse drag "$((tx + 357))" "$hue_min_y" "$((tx + tw - 1))" "$hue_min_y"
# The emulated board runs a few frames a second: quiet for 5 s is quiet.
quiet() {
    local k
    k=$(keypoints)
    sleep 5
    [ "$(keypoints)" -eq "$k" ]
}
check_that "the keypoint lines stop after the drag" "they go on: $(keypoints) lines" \
    within 60 quiet
# The page is driven from this shell only: a check's subshell has no
# pipe to the browser.
blank_shot=$REMOTE_OUT/board-page-hue-min-179.png
blank_shot() {
    browse screenshot "$blank_shot"
    blank_max=$(mask_max "$blank_shot")
    ! above "$blank_max" 0.25
}
within 30 blank_shot || true
check_that "the mask is blank after the drag" "mask maximum $blank_max" \
    eval '! above "$blank_max" 0.25'
browse state
check_that "huespot runs on with Hue Min at its end" "the page is $REPLY_TEXT" \
    [ "$REPLY_TEXT" = connected ]

# What the host listens on for the run: qemu's forwarded port and the
# tunnel's end, on 127.0.0.1 only.
host_listeners() {
    local pid found wide
    for pid in "${run_pids[@]}"; do
        found+=$(ss -Hltnp 2>/dev/null | grep "pid=$pid," | awk '{ print $4 }')$'\n'
    done
    grep -q . <<<"$found" || flunk "nothing of the run listens on the host"
    wide=$(grep -v -E '^(127\.0\.0\.1:[0-9]+)?$' <<<"$found" || true)
    [ -z "$wide" ] || flunk "the host listens beyond 127.0.0.1: $wide"
}
check "on the host the run listens on 127.0.0.1 only" host_listeners

# -- q typed in the page: a click in the marked frame gives it the keyboard
read -r mw mh mx my <<<"${geometry[mark1]}"
browse click "$((mx + mw / 2))" "$((my + mh / 2))"
disconnected() { browse state; [ "$REPLY_TEXT" = disconnected ]; }
q_until_gone() { disconnected || { browse key q; return 1; }; }
within 60 q_until_gone || fail "q typed in the page did not end huespot within 60 s"
browser_close
within 120 ended_board || fail "the board did not power off 120 s after q"
wait "$BOARD_PID" || STATUS=$?
BOARD_PID=
cat "$BOARD_TMP/summary.txt"

check_that "the board reports huespot's status 0" "board-emulator exited with $STATUS" [ "$STATUS" -eq 0 ]
check_that "the job saw huespot-remote end by itself with status 0" "$(tail -n 3 "$OUT/$BOARD_GUEST_LOG")" \
    grep -q "huespot-remote ended (its own end) with status 0" "$OUT/$BOARD_GUEST_LOG"
check_installed huespot-remote

# netstat -ltn in the guest while the page was served.
guest_listeners() {
    local f=$OUT/$BOARD_LISTENERS wide
    grep -q " 127\.0\.0\.1:$BOARD_REMOTE_PORT .*LISTEN" "$f" ||
        flunk "the page does not listen on 127.0.0.1:$BOARD_REMOTE_PORT: $(cat "$f")"
    wide=$(awk '$6 == "LISTEN" && $4 !~ /^(127\.0\.0\.1|::1):/ && $4 !~ /:'"$BOARD_SSH_PORT"'$/ { print $4 }' "$f")
    [ -z "$wide" ] || flunk "listening beyond the loopback: $wide"
}
check "in the guest only the SSH server listens beyond the loopback" guest_listeners
left_running() { none_alive "${run_pids[@]}"; }
check "no qemu, ssh or chromium of the run is left" within 20 left_running
echo "screenshots of the page in $REMOTE_OUT"
board_done
