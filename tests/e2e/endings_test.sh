#!/usr/bin/env bash
# huespot-sim to the end of real-world sources (make_endings writes them):
# videos that end, with or without empty "repeat" slots, and videos cut in
# the header, in the first frame, inside the frames, in the index, or with a
# chunk header destroyed; image sequences with a JPEG or PNG cut short
# first, in the middle or last, a PNG claiming 40000x40000 pixels, and a
# FIFO among the files. Each case must end with its status after tracking
# its frames, and its last line on stderr must name the frame (and file)
# that could not be read. A
# FIFO that were opened would block: run_sim's timeout ends such a run.
source "$(dirname "$0")/e2e_lib.sh"

: "${MAKE_ENDINGS:?}"
"$MAKE_ENDINGS" "$E2E_TMP/" >"$E2E_TMP/endings.tsv"
[ "$(wc -l <"$E2E_TMP/endings.tsv")" -ge 30 ] || fail "make_endings wrote too few cases"


ending() { # STATUS FRAMES SOURCE MESSAGE
    trap stop_all EXIT
    local want_status=$1 frames=$2 source=$3 message=$4 got
    start_peer peer
    run_sim --video "$source" --serial "$E2E_TMP/peer.tty"
    stop peer
    [ "$status" -eq "$want_status" ] ||
        flunk "status $status, expected $want_status: $(tail -n 2 "$E2E_TMP/run.err")"
    # Every frame of the table holds blobs: one target frame each.
    [ "$(lines peer '^frame ')" -eq "$frames" ] ||
        flunk "the peer decoded $(lines peer '^frame ') target frames, expected $frames"
    case $want_status in
    0)
        has_line run '^fps= ' || flunk "the tracker did not start"
        got=$(grep -c '^huespot-sim: ' "$E2E_TMP/run.err" || true)
        [ "$got" -eq 0 ] || flunk "a message for a source that simply ended: $(grep '^huespot-sim: ' "$E2E_TMP/run.err")"
        ;;
    2)
        [ ! -s "$E2E_TMP/run.out" ] || flunk "the tracker started: $(head -n 1 "$E2E_TMP/run.out")"
        got=$(cat "$E2E_TMP/run.err")
        [ "$got" = "huespot-sim: $message"$'\n'"$SIM_USAGE" ] || flunk "stderr was:"$'\n'"$got"
        ;;
    *)
        got=$(tail -n 1 "$E2E_TMP/run.err")
        [ "$got" = "huespot-sim: $message" ] || flunk "last line of stderr: $got"
        ;;
    esac
}
while IFS=$'\t' read -r -u 3 name want_status frames source message; do
    check "$name: status $want_status" ending "$want_status" "$frames" "$source" "$message"
done 3<"$E2E_TMP/endings.tsv"
checks_done
