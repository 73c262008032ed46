#!/usr/bin/env bash
# huespot-sim on the short scene against an emulated firmware (BOARD: uno,
# cortex-m3 or mps2-an385, through scripts/emulated-peer), beside the same run against
# linkpeer:
# - the firmware answers every target frame, and its replies are
#   linkpeer's for the same frames, printed the tracker's way (value2 within
#   VALUE2_TOLERANCE);
# - every "value1 = ... value2 = ..." line the tracker prints is 8 bytes the
#   firmware sent, in order, and one of linkpeer's replies, in order.
# Which replies the tracker prints depends on timing (it reads once per
# frame without waiting), so the lines are checked as an ordered selection;
# the firmware's whole reply stream, taken from line_tap, is checked whole.
#   sim_test.sh BOARD
source "$(dirname "$0")/../e2e/e2e_lib.sh"
: "${EMULATED_PEER:?}" "${HUESPOT_BIN:?}" "${LINE_TAP:?}" "${CHECK_REPLIES:?}" \
    "${TAP_REPLIES:?}"
board=$1 tol=${VALUE2_TOLERANCE:-0}
here=$(dirname "$0")
scene=$E2E_SCENES/short
blob_frames=$(truth_blob_frames "$scene/truth.csv")

# -- the reference: linkpeer's replies to the scene's frames
start_peer ref
start_sim ref_sim "$scene/frame_%03d.png" "$E2E_TMP/ref.tty"
finish ref_sim 40
[ "$STATUS" -eq 0 ] || fail "huespot-sim against linkpeer exited with $STATUS"
wait_for "linkpeer to answer $blob_frames frames" 10 has_line ref '^frame ' "$blob_frames"
stop ref
sed -n 's/^frame .* -> value1=\([^ ]*\) value2=\(.*\)$/value1 = \1 value2 = \2/p' \
    "$E2E_TMP/ref.out" >"$E2E_TMP/want.txt"

# -- the firmware, with line_tap between it and the tracker
start fw "$EMULATED_PEER" --board "$board" --link "$E2E_TMP/fw.tty" --bin "$HUESPOT_BIN"
wait_for "emulated-peer to be ready" 30 has_line fw '^ready '
start tap "$LINE_TAP" --pty "$E2E_TMP/tap.tty" --peer "$E2E_TMP/fw.tty" --log "$E2E_TMP/tap.log"
wait_for "line_tap to be ready" 10 has_line tap '^ready$'
start_sim sim "$scene/frame_%03d.png" "$E2E_TMP/tap.tty"
finish sim 40
[ "$STATUS" -eq 0 ] || fail "huespot-sim against the $board firmware exited with $STATUS"
replied() { awk '/^< [0-9a-f]/ { s += length($2) / 2 } END { exit s < want }' \
    want=$((blob_frames * 8)) "$E2E_TMP/tap.log"; }
wait_for "the firmware to answer $blob_frames frames" 10 replied
stop tap
stop fw
[ "$STATUS" -eq 0 ] || fail "emulated-peer exited with $STATUS on SIGTERM"
[ ! -e "$E2E_TMP/fw.tty" ] || fail "emulated-peer left its link behind"

"$TAP_REPLIES" "$E2E_TMP/tap.log" >"$E2E_TMP/sent.txt" ||
    fail "the firmware's replies are not whole records"
awk -v tol="$tol" -v mode=all -f "$here/same_values.awk" \
    "$E2E_TMP/want.txt" "$E2E_TMP/sent.txt" ||
    fail "the $board firmware's replies are not linkpeer's"

"$CHECK_REPLIES" "$E2E_TMP/tap.log" "$E2E_TMP/sim.out" ||
    fail "the tracker printed lines the firmware did not send"
grep '^value1 = ' "$E2E_TMP/sim.out" >"$E2E_TMP/printed.txt" || true
n_printed=$(wc -l <"$E2E_TMP/printed.txt")
[ "$n_printed" -gt 0 ] || fail "the tracker printed no reply"
awk -v tol="$tol" -v mode=subsequence -f "$here/same_values.awk" \
    "$E2E_TMP/want.txt" "$E2E_TMP/printed.txt" ||
    fail "the tracker's lines are not linkpeer's replies in order"
echo "$board: $blob_frames replies, all linkpeer's; tracker printed $n_printed of them"
