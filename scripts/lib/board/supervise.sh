# shellcheck shell=bash
# The run: the guest powers off after its job, and qemu then ends.
#
#   board_job_done S   whether the console shows the job's done marker
#   board_supervise    waits for it for the program's limit plus the boot's
#                      budget; past it stops qemu, keeps what the job disk
#                      holds and fails. Then waits for qemu, lets the peer
#                      finish decoding and stops it. Sets run_time (tenths
#                      of a second, from qemu's start to its end).
BOARD_BOOT_BUDGET=180

board_job_done() {
    grep -q "^$BOARD_DONE_MARKER" "$1" 2>/dev/null
}

board_supervise() {
    local budget=$((limit + BOARD_BOOT_BUDGET))
    if ! within "$budget" board_job_done "$out/$BOARD_CONSOLE"; then
        board_qemu_stop 10
        tail -n 20 "$out/$BOARD_CONSOLE" >&2 || true
        board_collect_job_disk || true
        fail "the guest's job did not finish within $budget s (what it left is in $out)"
    fi
    within 20 ended "$qemu_pid" || board_qemu_stop 10
    run_time=$(((${EPOCHREALTIME/./} - qemu_start) / 100000))
    # The peer may still be decoding the last bytes: wait for its count to
    # rest.
    within 5 rests board_peer_frames || true
    stop_pid "$peer_pid" || true
}
