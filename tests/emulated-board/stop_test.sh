#!/usr/bin/env bash
# scripts/board-emulator ends what it started, and only that: SIGINT or
# SIGTERM to its own pid (not to a group) while the board runs ends it at
# once, with 130 or 143, and SIGKILL of the script takes qemu, the peer
# and its temporary folder (with the job disk) with it.
source "$(dirname "$0")/board_lib.sh"
. "$(dirname "$0")/../support/processes.sh"

booting() { grep -q 'on the emulated board, peer' "$1/stderr" 2>/dev/null; }

stop_case() { # CASE SIGNAL STATUS
    local dir=$BOARD_TMP/$1 board
    mkdir -p "$dir/tmp"
    # A shell ignores SIGINT in what it starts with &; the default comes
    # back for the script.
    env --default-signal=INT TMPDIR="$dir/tmp" "$BOARD_EMULATOR" --no-build \
        --armhf-bin "$ARMHF_BUILD" --host-bin "$HOST_BIN" --out "$dir/out" \
        --frames 1000 >"$dir/stdout" 2>"$dir/stderr" &
    board=$!
    within 120 booting "$dir" || { echo "the board did not start: $(tail -n 5 "$dir/stderr")"; kill -KILL "$board"; return 1; }
    stops_cleanly "$board" "$2" "$3" "$dir/tmp" 30 || { tail -n 3 "$dir/stderr"; return 1; }
}
check "SIGINT to board-emulator's pid ends the run, 130" stop_case int INT 130
check "SIGTERM ends it, 143" stop_case term TERM 143
check "SIGKILL of board-emulator: qemu, the peer and the job disk go too" stop_case kill KILL 137
checks_done
