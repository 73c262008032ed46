#!/usr/bin/env bash
# The remote view as a user has it: huespot-remote runs huespot-sim (on a
# scene with a blob in every frame, against linkpeer), and Debian's
# chromium, headless, opens the printed page, enters the password in the
# page's field and sees the three windows; a drag of "Hue Min" to its end
# blanks the mask and stops the keypoint lines; a click in a window and q
# end the tracker, and huespot-remote with it (status 0, nothing left
# running). Along the way: the page is the only listener, on 127.0.0.1;
# the VNC socket is private; the display admits only the holders of the
# run's cookie, which is on no command line; the password is on no command line and in no
# log; a wrong password gets no picture; the page fits a phone in
# landscape and a laptop.
source "$(dirname "$0")/remote_lib.sh"
mkdir -p "$REMOTE_OUT"
E2E_MAX_LIFE=240

# Frames 100..399 of the long scene (a blob in each) over and over: the
# tracker sees blobs until the slider moves, and a run that ends by q ends
# long before the sequence does.
sequence_frames=3000
loop_scene "$E2E_TMP/loop" "$sequence_frames"

# xauth as huespot-remote finds it, writing down its arguments: the cookie
# has to reach it on its input.
mkdir -p "$E2E_TMP/shim"
cat >"$E2E_TMP/shim/xauth" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$E2E_TMP/xauth.args"
exec $(command -v xauth) "\$@"
EOF
chmod +x "$E2E_TMP/shim/xauth"
export PATH=$E2E_TMP/shim:$PATH

start_peer peer
remote_start remote -- env ASAN_OPTIONS="$SIM_ASAN_OPTIONS" "$HUESPOT_SIM" \
    --video "$E2E_TMP/loop/frame_%04d.png" --serial "$E2E_TMP/peer.tty"
[[ $URL == "http://127.0.0.1:$PORT/vnc.html?autoconnect=true&resize=scale" ]] ||
    fail "printed address: $URL"
err_has remote "ssh -L $PORT:127.0.0.1:$PORT [^ ]+@" || fail "no ssh -L tunnel command printed"
wait_for "keypoint lines" 30 has_line remote '^keypoints1 ' 5

# Placed: huespot-remote moves the windows into its layout once they open.
in_layout() {
    local name w h x y X Y WIDTH HEIGHT SCREEN WINDOW id
    for name in mask1 mark1 Trackbars; do
        read -r w h x y <<<"$(screen_window "$name")"
        id=$(remote_window remote "$name")
        [ -n "$id" ] || return 1
        eval "$(on_display remote xdotool getwindowgeometry --shell "$id")"
        [ "$WIDTH $HEIGHT $X $Y" = "$w $h $x $y" ] || return 1
    done
}
wait_for "the windows in their layout" 20 in_layout

remote_browser
browse connect
[ "$REPLY_TEXT" = "connected 744 340" ] || fail "the page shows a screen of $REPLY_TEXT"
shot=$REMOTE_OUT/windows.png
browse screenshot "$shot"
mapfile -t stack < <(stack_pids remote)
password=$("$HUESPOT_REMOTE" --show-password --password-file "$PASSWORD_FILE")

# -- what the page shows
# The screen's background: the strip between the two columns.
background=$(region_stats "$shot" 10 340 330 0)
# Distance of two "R G B SD" stats, in colour.
distance() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, p); split(b, q)
    print sqrt((p[1]-q[1])^2 + (p[2]-q[2])^2 + (p[3]-q[3])^2) }'; }
three_windows_shown() {
    local name stats=() i j
    above 0.02 "$(awk '{ print $4 }' <<<"$background")" ||
        flunk "the background strip is not one colour: $background"
    for name in mask1 mark1 Trackbars; do
        # shellcheck disable=SC2046
        stats+=("$(region_stats "$shot" $(screen_window "$name"))")
        above "$(distance "${stats[-1]}" "$background")" 0.2 ||
            flunk "$name looks like the background: ${stats[-1]} against $background"
    done
    for i in 0 1 2; do
        for j in $(seq $((i + 1)) 2); do
            above "$(distance "${stats[i]}" "${stats[j]}")" 0.01 ||
                flunk "windows $i and $j look alike: ${stats[i]} / ${stats[j]}"
        done
    done
}
check "the page shows the three windows, apart and in their places" three_windows_shown
check_that "the mask shows white blobs" "mask maximum $(mask_max "$shot")" \
    above "$(mask_max "$shot")" 0.8

# -- what listens, and what can be read
only_loopback() {
    local found
    found=$(listeners "${stack[@]}" | sort -u | tr '\n' ' ')
    [ "$found" = "127.0.0.1:$PORT " ] || flunk "listening: ${found:-nothing} (want 127.0.0.1:$PORT alone)"
}
check "the page is the one listener, on 127.0.0.1" only_loopback
private_socket() {
    local dir
    dir=$(remote_run_dir remote)
    [ "$(stat -c %a "$dir")" = 700 ] || flunk "$dir has mode $(stat -c %a "$dir")"
    [ -S "$dir/vnc.sock" ] && [ "$(stat -c %a "$dir/vnc.sock")" = 600 ] ||
        flunk "the VNC socket is not a socket of mode 600"
}
check "the VNC server's socket is its owner's alone" private_socket
display_private() {
    local dir n entries cookie pid
    dir=$(remote_run_dir remote)
    n=$(cat "$dir/display")
    [ -f "$dir/xauthority" ] || flunk "no authority file in $dir"
    [ "$(stat -c %a "$dir/xauthority")" = 600 ] || flunk "the authority file has mode $(stat -c %a "$dir/xauthority")"
    ! XAUTHORITY=/dev/null xdpyinfo -display ":$n" >/dev/null 2>&1 ||
        flunk "a client without the cookie was let onto :$n"
    XAUTHORITY=$dir/xauthority xdpyinfo -display ":$n" >/dev/null 2>&1 ||
        flunk "a client with the cookie was refused by :$n"
    entries=$(xauth -f "$dir/xauthority" list)
    [ "$(wc -l <<<"$entries")" -eq 1 ] && [[ $entries == *"/unix:$n "* ]] ||
        flunk "the authority file holds '$entries', not display :$n's entry alone"
    cookie=${entries##* }
    [[ $cookie =~ ^[0-9a-f]{32}$ ]] || flunk "not a 128-bit cookie: '$cookie'"
    grep -q -- "-f $dir/xauthority source -" "$E2E_TMP/xauth.args" ||
        flunk "huespot-remote did not write the file through xauth's input: $(cat "$E2E_TMP/xauth.args")"
    ! grep -qiF -- "$cookie" "$E2E_TMP/xauth.args" || flunk "the cookie was on xauth's command line"
    for pid in "${stack[@]}"; do
        ! tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qiF -- "$cookie" ||
            flunk "the cookie is on the command line of pid $pid"
    done
    ! grep -rqiF -- "$cookie" "$dir"/*.log "$E2E_TMP"/remote.* || flunk "the cookie is in a log"
}
check "the display admits only the holders of the run's cookie" display_private
password_file_private() {
    [ "$(stat -c %a "$PASSWORD_FILE")" = 600 ] || flunk "password file mode $(stat -c %a "$PASSWORD_FILE")"
    [ "$(stat -c %a "$(dirname "$PASSWORD_FILE")")" = 700 ] || flunk "its folder is not mode 700"
    [ "$(stat -c %s "$PASSWORD_FILE")" = 8 ] || flunk "not the 8 bytes of a VNC password file"
    [[ $password =~ ^[A-Za-z0-9]{8}$ ]] || flunk "--show-password gave '$password'"
}
check "the password file made on first use: 8 bytes, 600 in a 700 folder" password_file_private
password_unseen() {
    local pid
    for pid in "${stack[@]}"; do
        ! tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$password" ||
            flunk "the password is on the command line of pid $pid"
    done
    ! grep -rqF -- "$password" "$E2E_TMP"/remote.* || flunk "the password is in a log"
    ! grep -q 'password=' "$E2E_TMP/remote.err" || flunk "a password= in what it printed"
}
check "the password is on no command line and in no log" password_unseen

# -- other browsers on the same page
wrong_password_logged() {
    local log before
    log=$(remote_run_dir remote)/xvnc.log
    before=$(grep -c 'Authentication failure' "$log" || true)
    wrong_password_refused "$URL" "$E2E_TMP" || return 1
    [ "$(grep -c 'Authentication failure' "$log")" -gt "$before" ] ||
        flunk "Xvnc logged no refusal"
}
check "a wrong password gets no picture, and Xvnc refused it" wrong_password_logged

# The page scales the screen to the browser's page area (resize=scale):
# all of it in view, at no less than its own size.
fits() { # VIEWPORT
    /usr/bin/python3 "$BROWSER_DRIVER" --url "$URL" --password-file "$PASSWORD_FILE" \
        --viewport "$1" connect layout "page-screenshot $REMOTE_OUT/page-$1.png" \
        >"$E2E_TMP/fit.out" 2>&1 || flunk "$(cat "$E2E_TMP/fit.out")"
    shown_whole "$(sed -n 's/^ok //; 2p' "$E2E_TMP/fit.out")"
}
check "it fits a phone in landscape (844x390), whole, at 1x or more" fits 844x390
check "it fits a laptop's browser (1366x650), whole, at 1x or more" fits 1366x650

# -- a drag of Hue Min to its end (the tuning window's first row, its
# handle at 152 of 179, dragged past the row's right end)
read -r tw _ tx _ <<<"$(screen_window Trackbars)"
hue_min_y=213
browse drag "$((tx + 357))" "$hue_min_y" "$((tx + tw - 1))" "$hue_min_y"
blobs_stop remote peer "the drag of Hue Min to 179"
browse screenshot "$REMOTE_OUT/hue-min-179.png"
above 0.25 "$(mask_max "$REMOTE_OUT/hue-min-179.png")" ||
    fail "the mask is not blank after the drag (maximum $(mask_max "$REMOTE_OUT/hue-min-179.png"))"

# -- q in the page: a click in the marked frame gives it the keyboard
read -r _ _ mx my <<<"$(screen_window mark1)"
browse click "$((mx + 165))" "$((my + 90))"
type_until_end remote q 20
finish remote 10
[ "$STATUS" -eq 0 ] || fail "huespot-remote exited with $STATUS after q"
[ "$(lines remote '^value1 = ')" -lt "$sequence_frames" ] || fail "the tracker ran to the end of its frames"
within 10 none_alive "${stack[@]}" >/dev/null || fail "left running: $(none_alive "${stack[@]}")"
browse wait-disconnected
browser_close
# Qt's runtime-USER folder aside, which is the tracker's own.
left=$(find "$E2E_TMP/remote.tmp" -mindepth 1 -maxdepth 1 ! -name 'runtime-*')
[ -z "$left" ] || fail "left in TMPDIR: $left"
stop peer
echo "screenshots in $REMOTE_OUT"
checks_done
