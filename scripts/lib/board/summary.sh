# shellcheck shell=bash
# scripts/board-emulator's summary of a run, from what --out holds.
#
#   board_line_settings   the line's speed and framing as stty showed them
#   board_uptime_of STEP  the guest's uptime at STEP of guest.log
#   board_summary         the summary on standard output
board_line_settings() {
    local f=$out/$BOARD_STTY flags
    [ -s "$f" ] || { echo "not read"; return; }
    flags=$(tr ' ;' '\n' <"$f" | grep -x -E 'cs[5-8]|-?(parenb|cstopb|crtscts|icanon|echo|opost)')
    echo "$(sed -n 's/^speed \([0-9]*\) baud.*/\1/p' "$f") baud, ${flags//$'\n'/ }"
}

board_uptime_of() {
    sed -n "s/^\[\([0-9.]*\)\] $1.*/\1/p" "$out/$BOARD_GUEST_LOG" 2>/dev/null | head -n 1
}

board_summary() {
    local log=$out/$BOARD_TRACKER_LOG
    echo
    echo "$program on the $source, on the emulated board (vexpress-a15, Linux $BOARD_KERNEL_VERSION), peer $peer"
    echo "  preparation (cached after the first run): ${prepare_time} s"
    echo "  boot to the job (guest uptime):     $(board_uptime_of "$BOARD_STEP_JOB") s"
    echo "  program start-up (to \"Starting\"):   $(board_uptime_of "$BOARD_STEP_STARTED") s"
    echo "  frame rate printed:                 $(sed -n 's/^fps= *\([0-9.]*\).*/\1/p' "$log" | head -n 1)"
    echo "  blobs reported (keypoints1 lines):  $(count '^keypoints1 ' "$log")"
    echo "  target frames decoded by the peer:  $(board_peer_frames)"
    echo "  replies printed by the tracker:     $(count '^value1 = ' "$log")"
    echo "  line in the guest (stty):           $(board_line_settings)"
    echo "  stopped by:                         $(cat "$out/$BOARD_STOPPED_BY" 2>/dev/null)"
    board_remote_summary
    echo "  program exit status:                $status"
    echo "  whole run (boot to power-off):      $((run_time / 10)).$((run_time % 10)) s"
    echo "logs: $log, $out/$BOARD_TRACKER_ERR, $out/$BOARD_PEER_LOG, $out/$BOARD_CONSOLE"
    echo "screenshot: ${shot:-none (the windows did not show up)}"
}
