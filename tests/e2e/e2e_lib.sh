# shellcheck shell=bash
# Shared helpers of the end-to-end tests: processes with bounded lives, waits
# that poll with a timeout, windows found by title. Sourced by each test,
# which runs on an X display (ctest starts it under tests/support/with-xvfb).
#
# Environment (set by ctest): HUESPOT_SIM, LINKPEER, LINE_TAP,
# CHECK_REPLIES, E2E_SCENES (the scenes made by make_scenes.sh).
#
#   start NAME CMD...        run CMD in the background, stdout/err to
#                            $E2E_TMP/NAME.out/.err; its pid in ${PID[NAME]}
#   start_peer NAME ARGS...  linkpeer --pty $E2E_TMP/NAME.tty ARGS, ready
#   start_sim NAME VIDEO TTY huespot-sim on VIDEO against TTY
#   run_sim ARGS...          huespot-sim to its end: $E2E_TMP/run.out/.err,
#                            its status in $status
#   SIM_USAGE                its usage line, which follows a usage error
#   running NAME             whether NAME has not ended yet
#   finish NAME SECONDS      wait for NAME to end; its status in $STATUS
#   stop NAME                SIGTERM, then finish
#   wait_for DESC SECONDS CMD...   poll CMD until it succeeds
#   lines NAME REGEX         count the lines of NAME's stdout matching REGEX
#   quiet NAME REGEX         no new such line for a whole second
#   blobs_stop TRACKER PEER WHY
#                            after a change that should leave no blob (WHY),
#                            the keypoint lines of TRACKER stop, and so do
#                            the target frames PEER decodes, while TRACKER
#                            runs on; their counts in $KP and $FRAMES
#   window NAME              the id of the window titled exactly NAME
#   press_until_end NAME WINDOW KEY SECONDS
#                            send KEY to WINDOW every 0.1 s until NAME ends
#   fail MESSAGE             report, show the logs, exit 1
#   check NAME CMD...        a named check of a table (tests/support/
#                            checks.sh): all run, each failure is reported,
#                            checks_done ends the test with the summary
#   flunk MESSAGE            inside a check: MESSAGE, and that check fails
#   stop_all                 SIGTERM to every process started so far; a
#                            check that starts processes makes it its EXIT
#                            trap, as a check runs in a subshell
#   truth_blobs TRUTH        detectable disks in a scene's truth.csv
#   truth_blob_frames TRUTH  frames with at least one detectable disk
set -euo pipefail

: "${HUESPOT_SIM:?}" "${LINKPEER:?}" "${E2E_SCENES:?}"

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/huespot-e2e.XXXXXX")
declare -A PID=()
STATUS=0
# Longest life of any process a test starts: a hung program fails the test
# instead of the test hanging.
E2E_MAX_LIFE=${E2E_MAX_LIFE:-60}

# Qt's plug-ins (fontconfig, D-Bus) and the capture backends that try a
# name they cannot open (libusb) leave allocations behind at exit, which
# LeakSanitizer reports: the leak check is off for what opens windows or
# captures (huespot-sim, key_probe, run-demo), on for the rest.
SIM_ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The line that follows every usage error of huespot-sim.
SIM_USAGE='usage: huespot-sim (--video SOURCE | --camera INDEX) --serial DEVICE'

. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/within.sh"

stop_all() {
    local name
    for name in "${!PID[@]}"; do
        kill -TERM "${PID[$name]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}

e2e_cleanup() {
    local status=$?
    stop_all
    if { [ "$status" -eq 0 ] || [ "$status" -eq 77 ]; } && [ -z "${E2E_KEEP:-}" ]; then
        rm -rf "$E2E_TMP"
    else
        echo "e2e: files kept in $E2E_TMP" >&2
    fi
}
trap e2e_cleanup EXIT

fail() {
    local f
    echo "FAIL: $*" >&2
    for f in "$E2E_TMP"/*.out "$E2E_TMP"/*.err; do
        [ -s "$f" ] || continue
        echo "---- $(basename "$f") (last lines)" >&2
        tail -n 15 "$f" >&2
    done
    exit 1
}

flunk() {
    echo "$*"
    exit 1
}

start() {
    local name=$1
    shift
    # --foreground: timeout then passes a signal on alone. Without it a
    # SIGCONT follows the SIGTERM, and when it lands after the leak
    # checker at exit has attached to the process (LeakSanitizer's
    # PTRACE_ATTACH stops it with SIGSTOP), it cancels that stop and the
    # checker waits for good.
    timeout --foreground --kill-after=5 "$E2E_MAX_LIFE" "$@" \
        >"$E2E_TMP/$name.out" 2>"$E2E_TMP/$name.err" &
    PID[$name]=$!
}

# bash reaps its children as they end (keeping their status for wait), so
# kill -0 fails once one has.
running() { kill -0 "${PID[$1]}" 2>/dev/null; }

now_us() { echo "${EPOCHREALTIME/./}"; }

wait_for() {
    local desc=$1 seconds=$2
    shift 2
    within "$seconds" "$@" || fail "timed out after ${seconds}s waiting for $desc"
}

not_running() { ! running "$1"; }

finish() {
    local name=$1 seconds=$2
    wait_for "$name to end" "$seconds" not_running "$name"
    STATUS=0
    wait "${PID[$name]}" || STATUS=$?
    unset "PID[$name]"
    [ "$STATUS" -ne 124 ] && [ "$STATUS" -ne 137 ] ||
        fail "$name ran longer than ${E2E_MAX_LIFE}s"
}

stop() {
    kill -TERM "${PID[$1]}"
    finish "$1" 10
}

lines() { grep -c -E -- "$2" "$E2E_TMP/$1.out" || true; }

quiet() {
    local before
    before=$(lines "$1" "$2")
    sleep 1
    [ "$(lines "$1" "$2")" -eq "$before" ]
}

blobs_stop() {
    local tracker=$1 peer=$2 why=$3
    # Some frames are under way at the change: wait for a quiet second.
    wait_for "keypoint lines to stop after $why" 10 quiet "$tracker" '^keypoints1 '
    KP=$(lines "$tracker" '^keypoints1 ') FRAMES=$(lines "$peer" '^frame ')
    sleep 2
    running "$tracker" || fail "the tracker ended after $why"
    [ "$(lines "$tracker" '^keypoints1 ')" -eq "$KP" ] || fail "blobs found after $why"
    [ "$(lines "$peer" '^frame ')" -eq "$FRAMES" ] || fail "target frames sent with no blob after $why"
}

has_line() { [ "$(lines "$1" "$2")" -ge "${3:-1}" ]; }

start_peer() {
    local name=$1
    shift
    start "$name" "$LINKPEER" --pty "$E2E_TMP/$name.tty" "$@"
    wait_for "$name to be ready" 10 has_line "$name" '^ready '
}

# run_sim ARGS...: huespot-sim to its end, output in $E2E_TMP/run.out/.err,
# its status in $status.
run_sim() {
    status=0
    env ASAN_OPTIONS="$SIM_ASAN_OPTIONS" timeout 30 "$HUESPOT_SIM" "$@" \
        >"$E2E_TMP/run.out" 2>"$E2E_TMP/run.err" || status=$?
}

start_sim() {
    local name=$1 video=$2 tty=$3
    start "$name" env ASAN_OPTIONS="$SIM_ASAN_OPTIONS" \
        "$HUESPOT_SIM" --video "$video" --serial "$tty"
}

window_exists() { xdotool search --name "^$1\$" >/dev/null 2>&1; }

window() {
    wait_for "window $1" 20 window_exists "$1"
    xdotool search --name "^$1\$" | head -n 1
}

# About one injected key in eight lands in the tracker's 1 ms wait and is
# dropped, so a key meant to end it is sent again until it has.
press_until_end() {
    local name=$1 window=$2 key=$3 seconds=$4 deadline
    deadline=$(($(now_us) + seconds * 1000000))
    while running "$name"; do
        [ "$(now_us)" -lt "$deadline" ] ||
            fail "\"$key\" did not end $name in ${seconds}s"
        xdotool key --window "$window" "$key" 2>/dev/null || true
        sleep 0.1
    done
}

truth_blobs() { awk -F, 'NR > 1 && $6 == 1 { n++ } END { print n + 0 }' "$1"; }

truth_blob_frames() {
    awk -F, 'NR > 1 && $6 == 1 { f[$1] = 1 } END { print length(f) }' "$1"
}
