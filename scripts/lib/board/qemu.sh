# shellcheck shell=bash
# The board: qemu-system-arm with the prepared kernel, initramfs and root
# image, the run's job disk, the console in --out, the board's second
# UART on a host pseudo-terminal and the network board_net_args chose.
#
#   board_qemu_start     starts the board paused (-S): qemu drops what the
#                        guest sends while nobody holds the host end of
#                        the line; sets qemu_pid, qemu_start (its start
#                        in microseconds) and pty, fails when qemu
#                        does not come up
#   board_monitor CMD    one command to qemu's monitor
#   board_qemu_stop S    quit through the monitor, S seconds to end, then
#                        SIGTERM, 5 s, SIGKILL
board_qemu_start() {
    qemu_start=${EPOCHREALTIME/./}
    spawn qemu-system-arm -M vexpress-a15 -smp 2 -m 512 "${board_nic[@]}" -display none \
        -audiodev none,id=silence -no-reboot -S \
        -monitor "unix:$work/monitor.sock,server=on,wait=off" \
        -kernel "$BOARD_KERNEL" -dtb "$BOARD_DTB" -initrd "$BOARD_INITRD" \
        -append "console=ttyAMA0 quiet panic=-1$board_append_net" \
        -drive "if=none,id=root,file=$BOARD_ROOT,format=raw,snapshot=on" \
        -device virtio-blk-device,drive=root \
        -drive "if=none,id=job,file=$work/job.img,format=raw" \
        -device virtio-blk-device,drive=job \
        -serial "file:$out/$BOARD_CONSOLE" -chardev pty,id=line -serial chardev:line \
        -serial null -serial null \
        >"$work/qemu.out" 2>"$out/$BOARD_QEMU_ERR"
    qemu_pid=$!
    within 20 board_qemu_up || {
        tail -n 5 "$out/$BOARD_QEMU_ERR" >&2
        fail "qemu-system-arm did not start"
    }
    pty=$(board_line_pty)
}

board_monitor() { echo "$1" | socat - "UNIX-CONNECT:$work/monitor.sock" >/dev/null 2>&1; }

board_line_pty() {
    sed -n 's|.*char device redirected to \(/dev/pts/[0-9]*\) (label line).*|\1|p' \
        "$out/$BOARD_QEMU_ERR" "$work/qemu.out" | head -n 1
}
board_qemu_up() { [ -n "$(board_line_pty)" ] && [ -S "$work/monitor.sock" ]; }

board_qemu_stop() {
    alive "$qemu_pid" || return 0
    board_monitor quit || true
    within "$1" ended "$qemu_pid" || stop_pid "$qemu_pid" || true
}
