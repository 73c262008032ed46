# shellcheck shell=sh
# The emulated board's job, the parts that need no board: its log, its
# waits and deadline, and what it reads from the program's output. Sourced
# by guest-job after contract.sh, with out set to the results folder; the
# host's tests source it the same way, with GUEST_UPTIME naming a file
# that stands in for /proc/uptime.
#
#   log STEP            "[UPTIME] STEP" in guest.log, and on the console
#   done_line STATUS    the job's last console line
#   within S CMD...     CMD every 0.2 s until it succeeds, at most S s
#   blob_frames         frames with blobs in tracker.log so far
#   has_frames N        at least N of them
#   started             the program has printed its "Starting" line
#   set_deadline S      the program's one deadline, S s from now
#   left                seconds to the deadline (at least 1)

uptime_s() { cut -d ' ' -f 1 "${GUEST_UPTIME:-/proc/uptime}"; }

log() {
    line="[$(uptime_s)] $*"
    echo "$BOARD_LOG_PREFIX $line"
    echo "$line" >>"$out/$BOARD_GUEST_LOG"
}

done_line() { echo "$BOARD_DONE_MARKER$1"; }

within() {
    limit=$(($1 * 5))
    shift
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt "$limit" ] || return 1
        sleep 0.2
    done
}

# Each frame with blobs prints N keypoints1 lines, all carrying its
# count N.
blob_frames() {
    [ -r "$out/$BOARD_TRACKER_LOG" ] || { echo 0; return; }
    awk '/^keypoints1 / { if (left == 0) { frames++; left = $2 } left-- }
         END { print frames + 0 }' "$out/$BOARD_TRACKER_LOG"
}
has_frames() { [ "$(blob_frames)" -ge "$1" ]; }
started() { grep -q '^Starting' "$out/$BOARD_TRACKER_LOG" 2>/dev/null; }

set_deadline() { end_at=$(($(uptime_s | cut -d . -f 1) + $1)); }
left() {
    now=$(uptime_s | cut -d . -f 1)
    if [ "$now" -lt "$end_at" ]; then echo $((end_at - now)); else echo 1; fi
}
