# shellcheck shell=bash
# Shared helpers of the remote-view tests: huespot-remote around huespot-sim
# on a scene, against linkpeer on a pseudo-terminal, and Debian's chromium
# on the page through browser_driver.py. Builds on the end-to-end helpers
# (e2e_lib.sh: start, finish, wait_for, lines, fail, check ...).
#
# Environment (set by ctest): HUESPOT_REMOTE, BROWSER_DRIVER, REMOTE_OUT
# (the folder for what a test keeps, its screenshots: made by the tests
# that keep some), and e2e_lib.sh's.
#
#   free_port                a TCP port nothing listens on now
#   remote_start NAME ARGS... [-- CMD...]
#                            huespot-remote ARGS on a free port ($PORT)
#                            with the password file $PASSWORD_FILE (made
#                            by that run), TMPDIR $E2E_TMP/NAME.tmp; waits
#                            until it prints the page's address ($URL)
#   remote_sim NAME          remote_start NAME -- huespot-sim on the long
#                            scene against a linkpeer of its own
#   remote_browser [ARGS...] browser_lib.sh's browser_open on $URL with
#                            $PASSWORD_FILE (ARGS: the driver's options,
#                            such as --viewport); then browse COMMAND and
#                            browser_close
#   type_until_end NAME KEY SECONDS
#                            KEY typed in the page every 0.2 s until NAME
#                            ends (the tracker's 1 ms key wait drops some)
#   loop_scene DIR COUNT     COUNT frames with a blob each in DIR
#   stack_pids NAME          huespot-remote NAME's processes: itself and
#                            all it started
#   listeners PID...         "ADDRESS:PORT" of each TCP socket those
#                            processes listen on (ss -ltnp)
#   remote_run_dir NAME      huespot-remote NAME's private folder
#   on_display NAME CMD...   CMD on huespot-remote NAME's X display, with
#                            the run's authority file
#   remote_window NAME TITLE the id of the window TITLE there
#   region_stats PNG W H X Y "MEAN_R MEAN_G MEAN_B SD" of the region
#   screen_window NAME       "W H X Y" of the tracker window NAME in the
#                            remote screen (the layout huespot-remote sets)
#   mask_max PNG             the brightest pixel of the mask's frame in a
#                            screenshot of the screen (0..1)
#   above V T                whether the number V is above T
#   shown_whole LAYOUT       whether the driver's layout reply shows the
#                            whole screen in the page, at 1x or more

: "${HUESPOT_REMOTE:?}" "${BROWSER_DRIVER:?}" "${REMOTE_OUT:?}"
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../support/processes.sh"
. "$(dirname "${BASH_SOURCE[0]}")/browser_lib.sh"

# What a fresh board user has: no runtime folder of a desktop session.
unset XDG_RUNTIME_DIR
export XDG_CONFIG_HOME=$E2E_TMP/config
PASSWORD_FILE=$XDG_CONFIG_HOME/huespot/vnc-password

free_port() {
    local port used
    used=$(ss -Hltn | awk '{ sub(/.*:/, "", $4); print $4 }')
    while :; do
        port=$((20000 + RANDOM % 20000))
        grep -qx "$port" <<<"$used" || break
    done
    echo "$port"
}

err_has() { grep -q -E -- "$2" "$E2E_TMP/$1.err" 2>/dev/null; }
ended_early() { ! running "$1"; }
page_announced() { err_has "$1" '^huespot-remote: open http' || ended_early "$1"; }

remote_start() {
    local name=$1
    shift
    PORT=$(free_port)
    mkdir -p "$E2E_TMP/$name.tmp"
    start "$name" env TMPDIR="$E2E_TMP/$name.tmp" \
        "$HUESPOT_REMOTE" --port "$PORT" --password-file "$PASSWORD_FILE" "$@"
    wait_for "huespot-remote to announce its page" 30 page_announced "$name"
    running "$name" || fail "huespot-remote ended at start"
    URL=$(sed -n 's/^huespot-remote: open //p' "$E2E_TMP/$name.err" | head -n 1)
}

remote_sim() {
    start_peer peer
    remote_start "$1" -- env ASAN_OPTIONS="$SIM_ASAN_OPTIONS" "$HUESPOT_SIM" \
        --video "$E2E_SCENES/long/frame_%03d.png" --serial "$E2E_TMP/peer.tty"
}

remote_cleanup() {
    local status=$?
    browser_close
    (exit "$status")
    e2e_cleanup
}
trap remote_cleanup EXIT

# The browser on this test's page.
remote_browser() { browser_open "$URL" "$PASSWORD_FILE" "$E2E_TMP/browser.err" "$@"; }

type_until_end() {
    local name=$1 key=$2 seconds=$3 deadline
    deadline=$(($(now_us) + seconds * 1000000))
    while running "$name"; do
        [ "$(now_us)" -lt "$deadline" ] || fail "$key typed in the page did not end $name in ${seconds}s"
        browse key "$key"
        sleep 0.2
    done
}

loop_scene() {
    "$(dirname "${BASH_SOURCE[0]}")/loop_frames.py" "$E2E_SCENES/long" "$1" "$2"
}

stack_pids() {
    echo "${PID[$1]}"
    descendants "${PID[$1]}"
}

listeners() {
    local pid
    for pid; do
        ss -Hltnp 2>/dev/null | grep "pid=$pid," | awk '{ print $4 }'
    done
}

remote_run_dir() { echo "$E2E_TMP/$1.tmp"/huespot-remote.*; }

on_display() {
    local dir
    dir=$(remote_run_dir "$1")
    shift
    DISPLAY=":$(cat "$dir/display" 2>/dev/null)" XAUTHORITY=$dir/xauthority "$@"
}

remote_window() { on_display "$1" xdotool search --name "^$2\$" 2>/dev/null | head -n 1; }

region_stats() {
    convert "$1" -crop "$2x$3+$4+$5" +repage \
        -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b] %[fx:standard_deviation]' info:
}

# The layout of the default 744x340 screen: the frame windows on the left,
# one above the other; the tuning window on the right.
screen_window() {
    case $1 in
    mask1) echo "330 168 0 0" ;;
    mark1) echo "330 168 0 172" ;;
    Trackbars) echo "404 340 340 0" ;;
    esac
}

# The mask's frame (160x120 at 85,28, centred under the window's tool bar),
# 4 px in from its edges, which the page's scaling blurs.
mask_max() { convert "$1" -crop 152x112+89+32 +repage -format '%[fx:maxima]' info:; }

above() { awk -v v="$1" -v t="$2" 'BEGIN { exit !(v > t) }'; }

shown_whole() {
    awk '{ fw = $1; l = $3; t = $4; w = $5; h = $6; vw = $7; vh = $8
        if (l < -0.5 || t < -0.5 || l + w > vw + 0.5 || t + h > vh + 0.5) {
            print "the screen is cut: " $0; exit 1 }
        if (w / fw < 1) { print "shown at " w / fw "x: " $0; exit 1 } }' <<<"$1"
}
