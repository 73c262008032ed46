# shellcheck shell=bash
# The job disk of one run: the guest's job with the contract and the parts
# it shares with the host's tests, its settings, the packages it installs,
# huespot-remote's password file and SSH keys (board_remote_job), and room
# for the results.
#
#   board_job_disk DIR   makes DIR/job.img from DIR/job; fails with a
#                        message when mke2fs does
board_job_disk() {
    local job=$1/job
    mkdir -p "$job/$BOARD_JOB_DEBS" "$job/$BOARD_JOB_OUT"
    cp "${guest_debs[@]}" "$job/$BOARD_JOB_DEBS/"
    cp "$BOARD_SCRIPTS/$BOARD_JOB_SCRIPT" "$job/$BOARD_JOB_SCRIPT"
    cp "$BOARD_SCRIPTS/contract.sh" "$job/$BOARD_CONTRACT"
    cp "$BOARD_SCRIPTS/guest-lib.sh" "$job/guest-lib.sh"
    board_remote_job "$job"
    printf 'PROGRAM=%s\nSOURCE=%s\nCAMERA=%s\nSTOP=%s\nFRAMES=%s\nLIMIT=%s\n' \
        "$program" "$source" "$camera" "$stop" "$frames" "$limit" >"$job/$BOARD_JOB_CONF"
    mke2fs -q -F -t ext4 -L "$BOARD_JOB_LABEL" -d "$job" "$1/job.img" 128M >/dev/null ||
        fail "the job disk could not be made"
}
