#!/usr/bin/env bash
# The whole chain on emulated hardware: huespot-sim on the emulated board
# talks through /dev/ttyAMA1 and the --peer relay to the Cortex-M3 peer
# firmware on its own emulator (scripts/emulated-peer): the LM3S6965's, or
# the MPS2 AN385's given mps2-an385 as the argument. The firmware must
# answer every target frame with linkpeer's reply to the same frame of a
# native run, bit for bit (it computes in double, as linkpeer does), and
# every reply the tracker prints must be one of them, in order.
source "$(dirname "$0")/board_lib.sh"
: "${HUESPOT_SIM:?}" "${HUESPOT_SCENE:?}" "${WITH_XVFB:?}" "${TAP_REPLIES:?}" \
    "${SAME_VALUES:?}"

frames=40 peer=${1:-cortex-m3} # or mps2-an385
boot_board --program huespot-sim --frames "$frames" --peer "$peer" --limit 150
check_that "huespot-sim exited with status 0 on the board" "status $STATUS" [ "$STATUS" -eq 0 ]
[ -f "$OUT/$BOARD_PEER_TX" ] || fail "emulated-peer left no log of what the firmware sent"

# linkpeer's replies to the same scene, natively.
scene=$BOARD_TMP/scene native=$BOARD_TMP/native
"$HUESPOT_SCENE" --out "$scene" --frames "$frames" >/dev/null
native_run "$scene" "$native"
sed -n 's/^frame .* -> value1=\([^ ]*\) value2=\(.*\)$/value1 = \1 value2 = \2/p' \
    "$native/$BOARD_PEER_LOG" >"$BOARD_TMP/want.txt"
[ -s "$BOARD_TMP/want.txt" ] || fail "linkpeer answered nothing natively"

# What the firmware sent, as the tracker would print it.
firmware_replies() {
    printf '< %s\n' "$(od -A n -t x1 -v "$OUT/$BOARD_PEER_TX" | tr -d ' \n')" >"$BOARD_TMP/tx.log"
    "$TAP_REPLIES" "$BOARD_TMP/tx.log" >"$BOARD_TMP/sent.txt" ||
        flunk "the firmware's replies are not whole records"
    awk -v tol=0 -v mode=all -f "$SAME_VALUES" "$BOARD_TMP/want.txt" "$BOARD_TMP/sent.txt" ||
        flunk "the firmware's replies are not linkpeer's"
    echo "firmware: $(wc -l <"$BOARD_TMP/sent.txt") replies, all linkpeer's"
}
check "the firmware's replies are linkpeer's, bit for bit" firmware_replies
printed_replies() {
    grep '^value1 = ' "$OUT/$BOARD_TRACKER_LOG" >"$BOARD_TMP/printed.txt" || true
    [ -s "$BOARD_TMP/printed.txt" ] || flunk "the tracker on the board printed no reply"
    awk -v tol=0 -v mode=subsequence -f "$SAME_VALUES" "$BOARD_TMP/want.txt" "$BOARD_TMP/printed.txt" ||
        flunk "the tracker's lines on the board are not the firmware's replies in order"
    echo "the tracker on the board printed $(wc -l <"$BOARD_TMP/printed.txt")"
}
check "the tracker printed the firmware's replies, in order" printed_replies
check_raw_line
board_done
