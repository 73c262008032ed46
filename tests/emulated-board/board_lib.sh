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
#   check_camera_run PROGRAM FRAMES
#                        the checks of a run on the vivid camera: the
#                        start-up lines, the driver's frame rate, at least
#                        FRAMES frames with blobs inside the frame, each
#                        answered by the peer's target frame, and replies
#   check_missing_frame CAMERA
#                        a check: the last line of huespot-sim's stderr
#                        names the first frame CAMERA ("camera 0") did not
#                        deliver, after every frame with blobs tracked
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
    grep -Eq "started $BOARD_PROGRAM_DIR/$1( |\$)" "$OUT/$BOARD_GUEST_LOG" ||
        flunk "the job did not start $BOARD_PROGRAM_DIR/$1: $(cat "$OUT/$BOARD_GUEST_LOG")"
}
check_installed() { check "$1 ran as the package installed it" installed "$1"; }

camera_startup() {
    local log=$OUT/$BOARD_TRACKER_LOG
    printf '%s\n' "Initializing serial port driver /dev/ttyAMA1..." set "...OK" . Starting |
        cmp -s - <(head -n 5 "$log") ||
        flunk "start-up lines: $(head -n 5 "$log" | tr '\n' '|')"
}

camera_frame_rate() { # PROGRAM
    local log=$OUT/$BOARD_TRACKER_LOG camera=$OUT/$BOARD_CAMERA fps driver_fps
    fps=$(sed -n '6s/^fps= \([0-9.]*\) *$/\1/p' "$log")
    driver_fps=$(sed -n 's/.*Frames per second: \([0-9.]*\) .*/\1/p' "$camera" | tail -n 1)
    [ -n "$fps" ] || flunk "line 6 is no frame rate: $(sed -n 6p "$log")"
    [ "$fps" = "$driver_fps" ] || flunk "$1 printed fps= $fps, the camera runs at '$driver_fps'"
}

# Groups of keypoint lines, one per frame with blobs, against the peer's
# target frames in the same order.
camera_blobs_and_frames() { # FRAMES
    local log=$OUT/$BOARD_TRACKER_LOG camera=$OUT/$BOARD_CAMERA peer=$OUT/$BOARD_PEER_LOG
    local size width height
    size=$(sed -n 's|.*Width/Height *: *\([0-9]*\)/\([0-9]*\).*|\1 \2|p' "$camera" | tail -n 1)
    [ -n "$size" ] || flunk "no frame size in $BOARD_CAMERA"
    read -r width height <<<"$size"
    awk -v w="$width" -v h="$height" -v want="$1" '
        function bad(msg) { print "mismatch: " msg; failed = 1; exit 1 }
        FILENAME == ARGV[1] && /^keypoints1 / {
            split($0, f, /[ ,]+/)         # keypoints1 N x X y Y size S
            if (left == 0) { g++; left = f[2] }
            left--
            if (f[4] < 0 || f[4] >= w || f[6] < 0 || f[6] >= h)
                bad("blob at " f[4] ", " f[6] " outside the " w "x" h " frame")
            xs[g, f[4]] = 1
            next
        }
        FILENAME == ARGV[2] && /^frame / {
            x1 = $3; x2 = $4; sub(/x1=/, "", x1); sub(/x2=/, "", x2); p++
            if (!((p, x1) in xs) || !((p, x2) in xs))
                bad("peer frame " p " x1=" x1 " x2=" x2 " is not among the x the tracker printed for that frame")
            next
        }
        FILENAME == ARGV[2] && /^summary / {
            if ($3 != "discarded_bytes=0") bad("the peer discarded bytes: " $0)
            summary = 1
        }
        END {
            if (failed) exit 1
            if (g < want) bad("only " g " frames with blobs, want " want)
            if (p != g) bad("the peer decoded " p " target frames for " g " frames with blobs")
            if (!summary) bad("the peer printed no summary")
            print "frames with blobs: " g ", target frames at the peer: " p
        }' "$log" "$peer"
}

# Every printed reply is one the peer sent; at least one got through.
camera_replies() { # PROGRAM
    local log=$OUT/$BOARD_TRACKER_LOG peer=$OUT/$BOARD_PEER_LOG
    sed -n 's/^frame .* -> value1=\([^ ]*\) value2=\(.*\)$/\1 \2/p' "$peer" >"$BOARD_TMP/sent"
    sed -n 's/^value1 = \([^ ]*\) value2 = \(.*\)$/\1 \2/p' "$log" >"$BOARD_TMP/printed"
    [ -s "$BOARD_TMP/printed" ] || flunk "$1 printed no reply"
    local unknown
    unknown=$(grep -c -v -x -F -f "$BOARD_TMP/sent" "$BOARD_TMP/printed" || true)
    [ "$unknown" -eq 0 ] || flunk "$unknown printed replies are none the peer sent"
    echo "replies printed: $(wc -l <"$BOARD_TMP/printed") of $(wc -l <"$BOARD_TMP/sent") (a lower bound)"
}

check_camera_run() { # PROGRAM FRAMES
    check "the start-up lines" camera_startup
    check "the frame rate printed is the driver's" camera_frame_rate "$1"
    check "blobs and target frames agree" camera_blobs_and_frames "$2"
    check "the printed replies are the peer's" camera_replies "$1"
}

# The frames with blobs, counted from the tracker's output as the guest
# counts them.
tracked_frames() (
    out=$OUT
    . "$(dirname "$BOARD_EMULATOR")/lib/board/guest-lib.sh"
    blob_frames
)

missing_frame() { # CAMERA
    local last missing tracked
    local prefix="huespot-sim: frame " suffix=" of $1 cannot be read: the camera stopped delivering frames"
    last=$(tail -n 1 "$OUT/$BOARD_TRACKER_ERR")
    missing=${last#"$prefix"}
    missing=${missing%"$suffix"}
    [[ $last == "$prefix$missing$suffix" && $missing =~ ^[0-9]+$ ]] ||
        flunk "the last line on stderr is: $last"
    tracked=$(tracked_frames)
    [ "$missing" -ge "$tracked" ] ||
        flunk "it names frame $missing, but $tracked frames with blobs were tracked"
    echo "frame $missing missing, after $tracked frames with blobs"
}

check_missing_frame() { # CAMERA
    check "the last line on stderr names the first frame missing" missing_frame "$1"
}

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
