# shellcheck shell=bash
# Shared by the emulated-board tests: one boot of the board with
# scripts/board-emulator, and the checks on what it collected.
#
# Environment (set by ctest): BOARD_EMULATOR, ARMHF_BUILD (the armhf build
# tree), HOST_BIN (this native build tree), LINKPEER, HUESPOT_SIM,
# HUESPOT_SCENE, WITH_XVFB, STAND_IN_MCU.
#
#   boot_board ARGS...   scripts/board-emulator --no-build ARGS into
#                        $BOARD_TMP/out; its status in $STATUS, its summary
#                        in $BOARD_TMP/summary.txt
#   native_run SCENE DIR huespot-sim natively on SCENE against linkpeer,
#                        logs in DIR (tracker.log, peer.log)
#   fail MESSAGE         report, show the collected logs, exit 1
set -euo pipefail

: "${BOARD_EMULATOR:?}" "${ARMHF_BUILD:?}" "${HOST_BIN:?}" "${LINKPEER:?}"

BOARD_TMP=$(mktemp -d "${TMPDIR:-/tmp}/huespot-board-test.XXXXXX")
OUT=$BOARD_TMP/out
STATUS=0
board_cleanup() {
    local status=$?
    if [ "$status" -eq 0 ] || [ "$status" -eq 77 ]; then
        rm -rf "$BOARD_TMP"
    else
        echo "board test: files kept in $BOARD_TMP" >&2
    fi
}
trap board_cleanup EXIT

fail() {
    local f
    echo "FAIL: $*" >&2
    for f in "$BOARD_TMP/summary.txt" "$OUT"/{guest.log,tracker.log,tracker.err,peer.log,peer.err}; do
        [ -s "$f" ] || continue
        echo "---- $(basename "$f") (last lines)" >&2
        tail -n 12 "$f" >&2
    done
    exit 1
}

command -v qemu-system-arm >/dev/null || {
    echo "qemu-system-arm is missing (scripts/install-deps installs qemu-system-arm): the board cannot be booted"
    exit 77
}
[ -x "$ARMHF_BUILD/tracker/huespot" ] ||
    fail "no armhf build in $ARMHF_BUILD (scripts/test-armhf makes it)"

boot_board() {
    STATUS=0
    # shellcheck disable=SC2034 # read by the tests
    "$BOARD_EMULATOR" --no-build --armhf-bin "$ARMHF_BUILD" --host-bin "$HOST_BIN" \
        --out "$OUT" "$@" >"$BOARD_TMP/summary.txt" 2>"$BOARD_TMP/board.err" ||
        STATUS=$?
    cat "$BOARD_TMP/summary.txt"
    [ -s "$OUT/console.log" ] || fail "the board left no console: $(tail -n 5 "$BOARD_TMP/board.err")"
}

lines() { grep -c -E -- "$1" "$2" || true; }

# The tracker's raw line, as stty in the guest shows it while the tracker
# holds /dev/ttyAMA1: 115200 baud, 8N1, no flow control, no line discipline.
check_raw_line() {
    local stty=$OUT/stty.txt setting
    [ -s "$stty" ] || fail "no stty output from the guest"
    grep -q '^speed 115200 baud;' "$stty" || fail "the line is not at 115200 baud: $(head -n 1 "$stty")"
    for setting in cs8 -parenb -cstopb cread clocal -crtscts \
        -icrnl -inlcr -igncr -istrip -ixon -ixoff -opost \
        -isig -icanon -iexten -echo "min = 1" "time = 0"; do
        grep -Eq "(^| )$setting(;| |\$)" "$stty" ||
            fail "stty in the guest does not show '$setting': $(tr '\n' ' ' <"$stty")"
    done
}

native_run() {
    local scene=$1 dir=$2 peer_pid status=0
    : "${HUESPOT_SIM:?}" "${WITH_XVFB:?}"
    mkdir -p "$dir"
    "$LINKPEER" --pty "$dir/tty" >"$dir/peer.log" 2>"$dir/peer.err" &
    peer_pid=$!
    for _ in $(seq 100); do
        grep -q '^ready ' "$dir/peer.log" && break
        sleep 0.1
    done
    grep -q '^ready ' "$dir/peer.log" || fail "native linkpeer did not start"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 60 "$WITH_XVFB" \
        "$HUESPOT_SIM" --video "$scene/frame_%03d.png" --serial "$dir/tty" \
        >"$dir/tracker.log" 2>"$dir/tracker.err" || status=$?
    sleep 1
    kill -TERM "$peer_pid"
    wait "$peer_pid" || true
    [ "$status" -eq 0 ] || fail "native huespot-sim exited with $status"
}
