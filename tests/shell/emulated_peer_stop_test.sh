#!/usr/bin/env bash
# scripts/emulated-peer ends what it started, and only that, however it is
# stopped: SIGTERM or SIGINT to its own pid with an emulator that ignores
# SIGTERM or is stopped (SIGSTOP), and SIGKILL of the script itself. Its
# emulator is a stand-in (tests/shell/stubs/qemu-system-arm) that names a
# pseudo-terminal as qemu does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/../support/checks.sh"
. "$root/scripts/lib/within.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/emulated-peer-stop-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export PATH=$here/stubs:$PATH
: >"$tmp/firmware.elf"

gone() { ! kill -0 "$1" 2>/dev/null; }

# stop_case CASE SIGNAL [STUB_ENV...]: starts the peer, stops it with
# SIGNAL (after a SIGSTOP of the emulator for CASE "stopped"), and checks
# that it ends in time with its status, leaving no emulator, link or
# folder.
stop_case() {
    local case=$1 signal=$2 dir=$tmp/$1 peer emulator status=0 want=0
    shift 2
    mkdir -p "$dir/tmp"
    # A shell ignores SIGINT in what it starts with &; the default comes
    # back for the script.
    env --default-signal=INT "$@" STUB_PID_FILE="$dir/emulator.pid" TMPDIR="$dir/tmp" \
        bash "$root/scripts/emulated-peer" --board cortex-m3 --link "$dir/tty" \
        --firmware "$tmp/firmware.elf" >"$dir/out" 2>"$dir/err" &
    peer=$!
    within 30 grep -q '^ready ' "$dir/out" || { echo "not ready: $(cat "$dir/err")"; kill -KILL "$peer"; return 1; }
    emulator=$(cat "$dir/emulator.pid")
    [ -L "$dir/tty" ] || { echo "no link"; return 1; }
    [ "$case" != stopped ] || kill -STOP "$emulator"
    kill "-$signal" "$peer"
    [ "$signal" != KILL ] || want=137
    # 5 s for the emulator to end on SIGTERM, then SIGKILL.
    within 12 gone "$peer" || { echo "still running 12 s after SIG$signal"; kill -KILL "$peer" "$emulator"; return 1; }
    wait "$peer" || status=$?
    [ "$status" -eq "$want" ] || echo "status $status, want $want: $(cat "$dir/err")"
    within 5 gone "$emulator" || { echo "the emulator $emulator outlived the script"; kill -KILL "$emulator"; return 1; }
    within 5 eval "[ ! -L '$dir/tty' ] && [ -z \"\$(ls -A '$dir/tmp')\" ]" ||
        { echo "left behind: $(find "$dir" -mindepth 1 | tr '\n' ' ')"; return 1; }
    [ "$status" -eq "$want" ]
}
check "SIGTERM, emulator ignoring SIGTERM: killed, link and folder removed" \
    stop_case ignoring TERM STUB_IGNORE_TERM=1
check "SIGINT to its pid, as SIGTERM" stop_case sigint INT STUB_IGNORE_TERM=1
check "SIGTERM, emulator stopped by SIGSTOP: killed" stop_case stopped TERM
check "SIGKILL of the script: emulator, link and folder go too" stop_case killed KILL
checks_done
