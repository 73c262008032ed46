# shellcheck shell=bash
# Shared helpers of the remote-view tests: huespot-remote around huespot-sim
# on a scene, against linkpeer on a pseudo-terminal, and Debian's chromium
# on the page through browser_driver.py. Builds on the end-to-end helpers
# (e2e_lib.sh: start, finish, wait_for, lines, fail, check ...).
#
# Environment (set by ctest): HUESPOT_REMOTE, BROWSER_DRIVER, REMOTE_OUT
# (a folder for what a test keeps: screenshots), and e2e_lib.sh's.
#
#   free_port                a TCP port nothing listens on now
#   remote_start NAME ARGS... [-- CMD...]
#                            huespot-remote ARGS on a free port ($PORT)
#                            with the password file $PASSWORD_FILE (made
#                            by that run), TMPDIR $E2E_TMP/NAME.tmp; waits
#                            until it prints the page's address ($URL)
#   remote_sim NAME          remote_start NAME -- huespot-sim on the long
#                            scene against a linkpeer of its own
#   browser_open [ARGS...]   browser_driver.py on $URL, commands from
#                            browse (ARGS: its options, such as --viewport)
#   browse COMMAND           one driver command; its reply after "ok " in
#                            $REPLY_TEXT; fails the test on an error
#   browser_close            ends the driver (and its chromium)
#   stack_pids NAME          huespot-remote NAME's processes: itself and
#                            all it started
#   listeners PID...         "ADDRESS:PORT" of each TCP socket those
#                            processes listen on (ss -ltnp)
#   region_stats PNG W H X Y "MEAN_R MEAN_G MEAN_B SD" of the region
#   screen_window NAME       "W H X Y" of the tracker window NAME in the
#                            remote screen (the layout huespot-remote sets)

: "${HUESPOT_REMOTE:?}" "${BROWSER_DRIVER:?}" "${REMOTE_OUT:?}"
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../support/processes.sh"
. "$(dirname "${BASH_SOURCE[0]}")/browser.sh"

# What a fresh board user has: no runtime folder of a desktop session.
unset XDG_RUNTIME_DIR
export XDG_CONFIG_HOME=$E2E_TMP/config
PASSWORD_FILE=$XDG_CONFIG_HOME/huespot/vnc-password
mkdir -p "$REMOTE_OUT"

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

browser_open() { browser_run "$URL" "$PASSWORD_FILE" "$E2E_TMP/browser.err" "$@"; }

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
