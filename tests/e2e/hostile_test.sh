#!/usr/bin/env bash
# huespot-sim on hostile input:
# - image sequences whose frame size shrinks, grows or alternates run to
#   their end with status 0, and every blob reported and every target frame
#   sent is a disk of its own frame (checked against the ground truth);
# - a frame that cannot be read in the middle of a sequence ends the run
#   with status 3 and a message naming the frame and its file;
# - a file that holds no frame, given as the video, gives status 2;
# - a serial device that is no terminal gives status 2, before anything is
#   written to it or read from it.
source "$(dirname "$0")/e2e_lib.sh"

# sequence DIR W1xH1:N1 W2xH2:N2 ...: frames with two blobs each, N1 at the
# first size, then N2 at the second..., as DIR/f_%03d.png with DIR/truth.csv
# numbered in sequence order.
sequence() {
    local dir=$1 part size n k=0 src i
    shift
    mkdir -p "$dir"
    echo "frame,x,y,diameter,kind,detectable" >"$dir/truth.csv"
    for part in "$@"; do
        size=${part%%:*} n=${part#*:}
        src=$E2E_TMP/scene-$size
        [ -d "$src" ] || "$HUESPOT_SCENE" --out "$src" --width "${size%x*}" \
            --height "${size#*x}" >/dev/null
        for ((i = 0; i < n; i++)); do
            # Frames 30..49 of the scene's schedule hold the ball and the blob.
            printf -v from '%03d' $((30 + (k % 20)))
            printf -v to '%03d' "$k"
            cp "$src/frame_$from.png" "$dir/f_$to.png"
            awk -F, -v f=$((10#$from)) -v k="$k" 'NR > 1 && $1 == f {
                $1 = k; print }' OFS=, "$src/truth.csv" >>"$dir/truth.csv"
            k=$((k + 1))
        done
    done
}

run_against_peer() {
    local video=$1
    start_peer peer
    start_sim sim "$video" "$E2E_TMP/peer.tty"
    finish sim 60
    local sim_status=$STATUS
    stop peer
    STATUS=$sim_status
}

size_cases=(
    "shrink|640x480:3 160x120:3"
    "grow|160x120:2 320x240:3 160x120:2"
    "alternate|160x120:1 640x480:1 160x120:1 640x480:1 160x120:1"
)
size_case() { # NAME SIZES
    trap stop_all EXIT
    local name=$1 parts dir frames
    read -r -a parts <<<"$2"
    dir=$E2E_TMP/$name
    sequence "$dir" "${parts[@]}"
    run_against_peer "$dir/f_%03d.png"
    [ "$STATUS" -eq 0 ] || flunk "huespot-sim exited with $STATUS: $(tail -n 3 "$E2E_TMP/sim.err")"
    frames=$(find "$dir" -name 'f_*.png' | wc -l)
    [ "$(lines peer '^frame ')" -eq "$frames" ] ||
        flunk "peer decoded $(lines peer '^frame ') target frames of $frames"
    awk -f "$(dirname "$0")/check_targets.awk" \
        "$dir/truth.csv" "$E2E_TMP/sim.out" "$E2E_TMP/peer.out" ||
        flunk "blobs or target frames do not match the ground truth"
    echo "$frames frames, every blob and target frame as in the truth"
}
for c in "${size_cases[@]}"; do
    check "frame size changes: ${c%%|*}" size_case "${c%%|*}" "${c#*|}"
done

# A broken third file: the first two frames run, then the run ends with 3.
broken=$E2E_TMP/broken
sequence "$broken" 160x120:5
head -c 100 "$broken/f_002.png" >"$broken/f_002.tmp" && mv "$broken/f_002.tmp" "$broken/f_002.png"
run_against_peer "$broken/f_%03d.png"
[ "$STATUS" -eq 3 ] || fail "broken frame: status $STATUS, expected 3"
[ "$(tail -n 1 "$E2E_TMP/sim.err")" = "huespot-sim: frame 2 ($broken/f_002.png) cannot be read as an image: the file ends before the image does" ] ||
    fail "broken frame: last line of stderr: $(tail -n 1 "$E2E_TMP/sim.err")"
[ "$(lines peer '^frame ')" -eq 2 ] || fail "broken frame: $(lines peer '^frame ') target frames, expected 2"
echo "a broken frame in the middle: status 3, named"

# A text file named like an image holds no frame.
echo "not an image" >"$E2E_TMP/x.png"
start_peer peer
run_sim --video "$E2E_TMP/x.png" --serial "$E2E_TMP/peer.tty"
stop peer
[ "$status" -eq 2 ] || fail "text file as video: status $status, expected 2"
[ "$(cat "$E2E_TMP/run.err")" = "huespot-sim: video source '$E2E_TMP/x.png' opens but gives no frame: frame 0 cannot be read, but the video states 1 frame"$'\n'"$SIM_USAGE" ] ||
    fail "text file as video: stderr $(cat "$E2E_TMP/run.err")"

# Devices that are no terminal: refused before anything touches them.
video=$broken/f_%03d.png
printf 'old text\n' >"$E2E_TMP/plain"
touch -d '2020-01-01' "$E2E_TMP/plain"
mkfifo "$E2E_TMP/fifo"
socat UNIX-LISTEN:"$E2E_TMP/sock",fork /dev/null &
PID[socket]=$!
wait_for "the socket" 10 test -S "$E2E_TMP/sock"
devices=(
    "$E2E_TMP/sock|is a socket"
    "$E2E_TMP/plain|is a regular file"
    "$E2E_TMP/fifo|is a FIFO"
    "/dev/null|is a character device"
    "$E2E_TMP|is a directory"
)
no_terminal() { # DEVICE WHAT
    run_sim --video "$video" --serial "$1"
    [ "$status" -eq 2 ] || flunk "status $status, expected 2"
    [ ! -s "$E2E_TMP/run.out" ] || flunk "the tracker started: $(head -n 1 "$E2E_TMP/run.out")"
    [ "$(cat "$E2E_TMP/run.err")" = "huespot-sim: serial device '$1' $2, not a terminal"$'\n'"$SIM_USAGE" ] ||
        flunk "stderr $(cat "$E2E_TMP/run.err")"
}
for d in "${devices[@]}"; do
    check "a device that ${d#*|}: refused" no_terminal "${d%%|*}" "${d#*|}"
done
[ "$(cat "$E2E_TMP/plain")" = "old text" ] && [ "$(stat -c %Y "$E2E_TMP/plain")" = "$(date -d 2020-01-01 +%s)" ] ||
    fail "the regular file was changed"
echo "a text file as video and ${#devices[@]} devices that are no terminal: status 2"
checks_done
