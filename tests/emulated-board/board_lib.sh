# shellcheck shell=bash
# Shared by the emulated-board tests: one boot of the board with
# scripts/board-emulator, and the checks on what it collected. The names of
# what --out holds are the board's contract's (scripts/lib/board/
# contract.sh); the checks are tests/support/checks.sh's, so every check of
# a boot runs and reports.
#
# Environment (set by ctest): BOARD_EMULATOR, ARMHF_BUILD (the armhf build
# tree), HOST_BIN (this native build tree), LINKPEER, HUESPOT_SIM,
# HUESPOT_SCENE, WITH_XVFB, STAND_IN_MCU.
#
#   boot_board ARGS...   scripts/board-emulator --no-build ARGS into
#                        $BOARD_TMP/out; its status in $STATUS, its summary
#                        in $BOARD_TMP/summary.txt
#   native_run SCENE DIR huespot-sim natively on SCENE against linkpeer,
#                        logs in DIR under the names the board's have
#   check_raw_line       a check: the line as stty in the guest showed it
#   fail MESSAGE         what the checks need is missing: report, show the
#                        collected logs, exit 1
#   flunk MESSAGE        inside a check: MESSAGE, and that check fails
#   board_done           the summary of the checks, the collected logs if
#                        any failed; exits
set -euo pipefail

: "${BOARD_EMULATOR:?}" "${ARMHF_BUILD:?}" "${HOST_BIN:?}" "${LINKPEER:?}"
. "$(dirname "$BOARD_EMULATOR")/lib/board/contract.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
. "$(dirname "$BOARD_EMULATOR")/lib/within.sh"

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

show_logs() {
    local f
    for f in "$BOARD_TMP/summary.txt" "$OUT"/{"$BOARD_GUEST_LOG","$BOARD_TRACKER_LOG","$BOARD_TRACKER_ERR","$BOARD_DPKG_LOG","$BOARD_PEER_LOG","$BOARD_PEER_ERR"}; do
        [ -s "$f" ] || continue
        echo "---- $(basename "$f") (last lines)" >&2
        tail -n 12 "$f" >&2
    done
}
fail() {
    echo "FAIL: $*" >&2
    show_logs
    exit 1
}
flunk() {
    echo "$*"
    exit 1
}
board_done() {
    [ ${#CHECKS_FAILED[@]} -eq 0 ] || show_logs
    checks_done
}

command -v qemu-system-arm >/dev/null || {
    echo "qemu-system-arm is missing (scripts/install-deps installs qemu-system-arm): the board cannot be booted"
    exit 77
}
ls "$ARMHF_BUILD"/packages/huespot_*_armhf.deb >/dev/null 2>&1 ||
    fail "no armhf package in $ARMHF_BUILD/packages (scripts/test-armhf makes it)"

boot_board() {
    STATUS=0
    "$BOARD_EMULATOR" --no-build --armhf-bin "$ARMHF_BUILD" --host-bin "$HOST_BIN" \
        --out "$OUT" "$@" >"$BOARD_TMP/summary.txt" 2>"$BOARD_TMP/board.err" ||
        STATUS=$?
    cat "$BOARD_TMP/summary.txt"
    [ -s "$OUT/$BOARD_CONSOLE" ] || fail "the board left no console: $(tail -n 5 "$BOARD_TMP/board.err")"
}

lines() { grep -c -E -- "$1" "$2" || true; }

# The tracker's raw line, as stty in the guest shows it while the tracker
# holds /dev/ttyAMA1: 115200 baud, 8N1, no flow control, no line discipline.
raw_line() {
    local stty=$OUT/$BOARD_STTY setting missing=()
    [ -s "$stty" ] || flunk "no stty output from the guest"
    grep -q '^speed 115200 baud;' "$stty" || missing+=("speed 115200 baud")
    for setting in cs8 -parenb -cstopb cread clocal -crtscts \
        -icrnl -inlcr -igncr -istrip -ixon -ixoff -opost \
        -isig -icanon -iexten -echo "min = 1" "time = 0"; do
        grep -Eq "(^| )$setting(;| |\$)" "$stty" || missing+=("$setting")
    done
    [ ${#missing[@]} -eq 0 ] ||
        flunk "stty in the guest does not show: $(printf "'%s' " "${missing[@]}")
$(cat "$stty")"
}
check_raw_line() { check "the line is raw at 115200 baud, 8N1" raw_line; }

# The installed package is what ran: dpkg lists it, and the job started the
# program where it installs it.
installed() {
    grep -Eq '^ii +huespot +[^ ]+ +armhf ' "$OUT/$BOARD_PACKAGES" ||
        flunk "$BOARD_PACKAGES lists no installed huespot: $(grep huespot "$OUT/$BOARD_PACKAGES")"
    grep -q "started $BOARD_PROGRAM_DIR/$1\$" "$OUT/$BOARD_GUEST_LOG" ||
        flunk "the job did not start $BOARD_PROGRAM_DIR/$1: $(cat "$OUT/$BOARD_GUEST_LOG")"
}
check_installed() { check "$1 ran as the package installed it" installed "$1"; }

native_run() {
    local scene=$1 dir=$2 peer_pid status=0
    : "${HUESPOT_SIM:?}" "${WITH_XVFB:?}"
    mkdir -p "$dir"
    "$LINKPEER" --pty "$dir/tty" >"$dir/$BOARD_PEER_LOG" 2>"$dir/$BOARD_PEER_ERR" &
    peer_pid=$!
    within 10 grep -q '^ready ' "$dir/$BOARD_PEER_LOG" || fail "native linkpeer did not start"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 60 "$WITH_XVFB" \
        "$HUESPOT_SIM" --video "$scene/frame_%03d.png" --serial "$dir/tty" \
        >"$dir/$BOARD_TRACKER_LOG" 2>"$dir/$BOARD_TRACKER_ERR" || status=$?
    sleep 1
    kill -TERM "$peer_pid"
    wait "$peer_pid" || true
    [ "$status" -eq 0 ] || fail "native huespot-sim exited with $status"
}
