# shellcheck shell=bash
# The peer on the host end of the board's UART: linkpeer on the line's
# pseudo-terminal, or an emulated microcontroller (scripts/emulated-peer)
# on a pseudo-terminal of its own, joined to the line by a null-modem relay.
#
#   board_peer_start   starts it and waits for it; sets peer_pid; fails
#                      when it does not get ready or ends at once
#   board_peer_frames  target frames it has decoded so far
board_peer_start() {
    case $peer in
    linkpeer)
        # vivid's webcam input has no 160x120: a program on the camera
        # (huespot alone or under huespot-remote, huespot-sim --camera) gets
        # the nearest size it has, 320x180, and the reply rule centres on
        # that width.
        local frame_width=160
        [ "$source" = camera ] && frame_width=320
        spawn "$linkpeer" --device "$pty" --frame-width "$frame_width" \
            >"$out/$BOARD_PEER_LOG" 2>"$out/$BOARD_PEER_ERR"
        peer_pid=$!
        ;;
    uno | cortex-m3 | mps2-an385)
        # The firmware prints nothing: what it sent, one 8-byte reply for
        # each frame it decoded, is its log.
        spawn "$emulated_peer" --board "$peer" --link "$work/peer-uart" --bin "$host_bin" \
            --tx-log "$out/$BOARD_PEER_TX" >"$out/$BOARD_PEER_LOG" 2>"$out/$BOARD_PEER_ERR"
        peer_pid=$!
        wait_ready 60 "$peer_pid" "$out/$BOARD_PEER_LOG" ||
            fail "$emulated_peer --board $peer did not get ready: $(tail -n 3 "$out/$BOARD_PEER_ERR")"
        # A null modem: what one side sends, the other receives.
        spawn socat "$pty,raw,echo=0" "$work/peer-uart,raw,echo=0" 2>"$work/relay.err"
        local relay_pid=$!
        sleep 0.5
        alive "$relay_pid" ||
            fail "the relay between $pty and $work/peer-uart ended: $(cat "$work/relay.err")"
        ;;
    esac
    wait_ready 60 "$peer_pid" "$out/$BOARD_PEER_LOG" ||
        fail "the peer did not start: $(tail -n 3 "$out/$BOARD_PEER_ERR")"
    alive "$peer_pid" || fail "the peer ended at once: $(tail -n 3 "$out/$BOARD_PEER_ERR")"
}

# linkpeer prints a line for each target frame, the firmware answers each
# with 8 bytes.
board_peer_frames() {
    if [ "$peer" = linkpeer ]; then
        peer_frames "$out/$BOARD_PEER_LOG"
    else
        peer_frames "$out/$BOARD_PEER_LOG" "$out/$BOARD_PEER_TX"
    fi
}
