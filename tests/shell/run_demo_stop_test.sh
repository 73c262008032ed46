#!/usr/bin/env bash
# scripts/run-demo ends what it started, and only that: SIGINT or SIGTERM
# to its own pid (not to a group) in the middle of a run ends it at once,
# with 130 or 143, and SIGKILL of the script takes its processes (Xvfb,
# the peer, the tracker) and its temporary folder with it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
: "${HUESPOT_BIN:?}"
. "$here/../support/checks.sh"
. "$here/../support/processes.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/run-demo-stop-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# huespot-sim's window libraries leave allocations at exit (see e2e_lib.sh).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

tracker_running() { grep -q '^keypoints1 ' "$1/out/tracker.log" 2>/dev/null; }

stop_case() { # CASE SIGNAL STATUS
    local dir=$tmp/$1 demo
    mkdir -p "$dir/tmp"
    # Without a display of the user's, run-demo starts its own Xvfb. A
    # shell ignores SIGINT in what it starts with &; the default comes back
    # for the script.
    env -u DISPLAY --default-signal=INT TMPDIR="$dir/tmp" "$root/scripts/run-demo" \
        --no-build --bin "$HUESPOT_BIN" --out "$dir/out" --frames 1000 >"$dir/stdout" 2>"$dir/stderr" &
    demo=$!
    within 60 tracker_running "$dir" || {
        echo "the tracker did not start: $(cat "$dir/stderr")"
        tail -n 5 "$dir/out/tracker.err" "$dir/out/peer.err" 2>/dev/null
        kill -KILL "$demo" 2>/dev/null
        return 1
    }
    stops_cleanly "$demo" "$2" "$3" "$dir/tmp" 20 || { tail -n 3 "$dir/stderr"; return 1; }
}
check "SIGINT to run-demo's pid ends the run, 130" stop_case int INT 130
check "SIGTERM ends it, 143" stop_case term TERM 143
check "SIGKILL of run-demo: Xvfb, peer and tracker go too" stop_case kill KILL 137
checks_done
