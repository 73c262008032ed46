#!/usr/bin/env bash
# frame-count on a short scene: every stage runs and reports the frames and
# keypoints of a pass; a bad command line exits 2 and says how to call it,
# more exchanges than the pty holds exit 1 and say so.
#   check_frame_count.sh HUESPOT_SCENE FRAME_COUNT
set -euo pipefail
scene=$1 frame_count=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/frame-count.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$scene" --out "$work/scene" --frames 30 >/dev/null
video=$work/scene/frame_%03d.png
for stage in capture threshold_hsv detect_blobs mark_blobs rank_and_report \
    exchange_with_peer process_frame; do
    out=$("$frame_count" --video "$video" --stage "$stage" --passes 2 2>"$work/err") ||
        fail "$stage: $(cat "$work/err")"
    # 30 frames of the default schedule stretched: a quarter hold no blob.
    grep -Eqx 'frames=30 keypoints=(3[0-9]|[4-5][0-9])' <<<"$out" ||
        fail "$stage printed: $out"
    [ ! -s "$work/err" ] || fail "$stage warned: $(cat "$work/err")"
done

for args in "--video $video --stage nothing --passes 1" "--video $video --stage capture" \
    "--video $video --stage capture --passes -1" "--video $video --stage capture --passes 1x" \
    "--stage capture --passes 1" "--video $video --stage capture --passes 1 --extra"; do
    status=0
    # shellcheck disable=SC2086 # the cases are words
    "$frame_count" $args >/dev/null 2>"$work/err" || status=$?
    [ "$status" = 2 ] || fail "exit $status for: $args"
    grep -q '^usage: frame-count ' "$work/err" || fail "no usage for: $args"
done
if "$frame_count" --video "$work/none_%03d.png" --stage capture --passes 1 >/dev/null 2>"$work/err"; then
    fail "a sequence with no frame passed"
fi
grep -q "^frame-count: no frame in $work/none_%03d.png" "$work/err" ||
    fail "no message for an empty sequence: $(cat "$work/err")"
# The replies of all exchanges are queued on the pty before the passes;
# more than it holds is refused, not left to block.
status=0
"$frame_count" --video "$video" --stage process_frame --passes 200 >/dev/null 2>"$work/err" ||
    status=$?
[ "$status" = 1 ] || fail "exit $status for more exchanges than the pty holds"
grep -q "more than the pseudo-terminal holds" "$work/err" ||
    fail "no message for too many exchanges: $(cat "$work/err")"
echo "frame-count: every stage runs; bad command lines refused"
