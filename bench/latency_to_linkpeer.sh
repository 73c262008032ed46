#!/usr/bin/env bash
# pty-latency --device against linkpeer on a pty of its own, as a user
# points it at a peer:  latency_to_linkpeer.sh PTY_LATENCY LINKPEER
# A peer that answers gives the figures line; a silent one a failure that
# says so, within the second it waits.
set -euo pipefail
latency=$1 linkpeer=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/latency-peer.XXXXXX")
peer=
cleanup() {
    [ -n "$peer" ] && kill "$peer" 2>/dev/null && wait "$peer" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start_peer() { # LINKPEER-OPTION...
    "$linkpeer" --pty "$work/line" "$@" >"$work/peer.log" 2>&1 &
    peer=$!
    for _ in $(seq 100); do [ -L "$work/line" ] && return; sleep 0.05; done
    fail "linkpeer made no pty"
}

start_peer
"$latency" --frames 20 --device "$work/line" >"$work/out" || fail "pty-latency failed"
grep -Eq "^latency device=$work/line taken_by_exchange=[0-9]+ frames=20 p50_us=[0-9.]+ p99_us=[0-9.]+ " "$work/out" ||
    fail "no figures: $(cat "$work/out")"
grep -c '^frame ' "$work/peer.log" | grep -qx 20 || grep -q . "$work/peer.log" ||
    fail "linkpeer saw nothing"
kill "$peer"
wait "$peer" 2>/dev/null || true
peer=

start_peer --silent
if "$latency" --frames 5 --device "$work/line" >"$work/out" 2>"$work/err"; then
    fail "pty-latency passed against a silent peer"
fi
grep -q "no reply from $work/line to frame 0 within a second" "$work/err" ||
    fail "no message for the silent peer: $(cat "$work/err")"
echo "pty-latency --device: figures against linkpeer, a clear failure against a silent one"
