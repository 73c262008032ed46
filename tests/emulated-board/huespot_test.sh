#!/usr/bin/env bash
# The real huespot, unchanged and installed from its package, on the
# emulated board, with the vivid camera as camera 0 and linkpeer on the
# host end of /dev/ttyAMA1:
# - dpkg installed the armhf package, and the job ran /usr/bin/huespot;
# - it opens /dev/ttyAMA1 and prints its start-up lines, the frame rate
#   being the one the camera's driver reports;
# - it reports blobs from the camera, each inside the camera's frame;
# - the peer decodes one target frame per frame with blobs, discards no
#   byte, and each frame carries x values that the tracker printed for that
#   frame, inside the frame;
# - it prints replies that the peer sent (their number is only a lower
#   bound: the tracker reads once without waiting);
# - q in its window stops it, with status 0;
# - stty in the guest shows the raw 115200 line.
source "$(dirname "$0")/board_lib.sh"

frames=20
boot_board --program huespot --frames "$frames" --limit 150
log=$OUT/$BOARD_TRACKER_LOG camera=$OUT/$BOARD_CAMERA peer=$OUT/$BOARD_PEER_LOG

check_that "huespot exited with status 0" "huespot exited with $STATUS" [ "$STATUS" -eq 0 ]
check_installed huespot

startup() {
    printf '%s\n' "Initializing serial port driver /dev/ttyAMA1..." set "...OK" . Starting |
        cmp -s - <(head -n 5 "$log") ||
        flunk "start-up lines: $(head -n 5 "$log" | tr '\n' '|')"
}
check "the start-up lines" startup

frame_rate() {
    local fps driver_fps
    fps=$(sed -n '6s/^fps= \([0-9.]*\) *$/\1/p' "$log")
    driver_fps=$(sed -n 's/.*Frames per second: \([0-9.]*\) .*/\1/p' "$camera" | tail -n 1)
    [ -n "$fps" ] || flunk "line 6 is no frame rate: $(sed -n 6p "$log")"
    [ "$fps" = "$driver_fps" ] || flunk "huespot printed fps= $fps, the camera runs at '$driver_fps'"
}
check "the frame rate printed is the driver's" frame_rate

# Groups of keypoint lines, one per frame with blobs, against the peer's
# target frames in the same order.
blobs_and_frames() {
    local size width height
    size=$(sed -n 's|.*Width/Height *: *\([0-9]*\)/\([0-9]*\).*|\1 \2|p' "$camera" | tail -n 1)
    [ -n "$size" ] || flunk "no frame size in $BOARD_CAMERA"
    read -r width height <<<"$size"
    awk -v w="$width" -v h="$height" -v want="$frames" '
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
check "blobs and target frames agree" blobs_and_frames

# Every printed reply is one the peer sent; at least one got through.
replies() {
    sed -n 's/^frame .* -> value1=\([^ ]*\) value2=\(.*\)$/\1 \2/p' "$peer" >"$BOARD_TMP/sent"
    sed -n 's/^value1 = \([^ ]*\) value2 = \(.*\)$/\1 \2/p' "$log" >"$BOARD_TMP/printed"
    [ -s "$BOARD_TMP/printed" ] || flunk "huespot printed no reply"
    local unknown
    unknown=$(grep -c -v -x -F -f "$BOARD_TMP/sent" "$BOARD_TMP/printed" || true)
    [ "$unknown" -eq 0 ] || flunk "$unknown printed replies are none the peer sent"
    echo "replies printed: $(wc -l <"$BOARD_TMP/printed") of $(wc -l <"$BOARD_TMP/sent") (a lower bound)"
}
check "the printed replies are the peer's" replies

check_that "q in its window stopped it" "huespot was stopped by: $(cat "$OUT/$BOARD_STOPPED_BY" 2>/dev/null)" \
    grep -qx 'q in mark1' "$OUT/$BOARD_STOPPED_BY"
check_raw_line
check_that "a screenshot of the guest's windows" "no $BOARD_SHOT" [ -s "$OUT/$BOARD_SHOT" ]
board_done
