#!/usr/bin/env bash
# The emulated board's host and guest agree through contract.sh alone: the
# guest's side, run here under a POSIX sh without a boot, writes what the
# host's side reads back; no script restates a name the contract holds,
# and every name either side uses is one the contract defines.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
board=$root/scripts/lib/board
. "$root/tests/support/checks.sh"
. "$board/contract.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/board-contract-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

guest_files=("$board/guest-job" "$board/guest-lib.sh" "$board/initramfs-init")
host_files=("$root/scripts/board-emulator" "$board"/*.sh "$here"/*.sh)
for i in "${!host_files[@]}"; do
    case ${host_files[i]} in
    */contract.sh | */guest-lib.sh | "$0" | */contract_test.sh) unset 'host_files[i]' ;;
    esac
done

# The guest's busybox sh takes what a POSIX sh takes: dash reads the
# contract and gets the values bash gets.
same_in_dash() {
    local names
    mapfile -t names < <(sed -n 's/^\(BOARD_[A-Z_]*\)=.*/\1/p' "$board/contract.sh")
    [ ${#names[@]} -gt 10 ] || { echo "only ${#names[@]} names in contract.sh"; return 1; }
    diff <(bash -c '. "$1"; shift; for n; do eval "echo $n=\$$n"; done' _ "$board/contract.sh" "${names[@]}") \
        <(dash -c '. "$1"; shift; for n; do eval "echo $n=\$$n"; done' _ "$board/contract.sh" "${names[@]}")
}
check "contract.sh reads the same in dash as in bash" same_in_dash

# One name, one file: no output listed twice, none both copied and left.
no_repeats() {
    local repeated
    # shellcheck disable=SC2086 # the lists are words
    repeated=$(printf '%s\n' $BOARD_OUTPUTS $BOARD_GUEST_WORK | sort | uniq -d)
    [ -z "$repeated" ] || { echo "named twice: $repeated"; return 1; }
}
check "every output is listed once" no_repeats

# A name of the contract written out in a script (outside comments) would
# not follow a rename in the contract.
literals() {
    local value
    for value in $BOARD_OUTPUTS $BOARD_GUEST_WORK "$BOARD_JOB_CONF" "$BOARD_JOB_SCRIPT" \
        "$BOARD_LOG_PREFIX" "$BOARD_STEP_STARTED" "$BOARD_ROOT_LABEL" "$BOARD_JOB_LABEL"; do
        case $value in *[.:-]* | *' '*) echo "$value" ;; esac
    done
}
not_restated() {
    local value found=0 f
    while read -r value; do
        for f in "${guest_files[@]}" "${host_files[@]}"; do
            if grep -v '^[[:space:]]*#' "$f" | grep -qF -- "$value"; then
                echo "$(basename "$f") writes out '$value'"
                found=1
            fi
        done
    done < <(literals)
    return "$found"
}
check "no script restates a name of the contract" not_restated

# Every $BOARD_ name the guest uses is the contract's; the host's are the
# contract's or set by the host's own files.
defined_in() { grep -hoE '^[[:space:]]*(local )?BOARD_[A-Z_]+=' "$@" | grep -oE 'BOARD_[A-Z_]+' | sort -u; }
used_in() { grep -v '^[[:space:]]*#' "$@" | grep -oE '\$\{?BOARD_[A-Z_]+' | tr -d '${' | sort -u; }
all_defined() { # SIDE
    local undefined
    case $1 in
    guest) undefined=$(comm -23 <(used_in "${guest_files[@]}") <(defined_in "$board/contract.sh")) ;;
    host) undefined=$(comm -23 <(used_in "${host_files[@]}") \
        <(defined_in "$board/contract.sh" "${host_files[@]}" "$here/CMakeLists.txt" | sort -u)) ;;
    esac
    [ -z "$undefined" ] || { echo "not defined: ${undefined//$'\n'/ }"; return 1; }
}
check "the guest uses only names the contract defines" all_defined guest
check "the host uses only names it or the contract defines" all_defined host

# The guest's side, as the board runs it, in a POSIX sh.
guest() { # SCRIPT: run with the contract and guest-lib.sh, out=$tmp/out
    mkdir -p "$tmp/out"
    out=$tmp/out GUEST_UPTIME=$tmp/uptime dash -c '. "$1"; . "$2"; eval "$3"' _ \
        "$board/contract.sh" "$board/guest-lib.sh" "$1"
}
# The host's side.
host() { # SCRIPT
    (
        SCRIPT_NAME=contract-test
        . "$root/scripts/lib/script.sh"
        for part in summary collect supervise; do . "$board/$part.sh"; done
        out=$tmp/out
        eval "$1"
    )
}

steps_read_back() {
    rm -rf "$tmp/out"
    echo "5.67 9.10" >"$tmp/uptime"
    guest 'log "$BOARD_STEP_JOB huespot, 40 frames, limit 240 s"' >/dev/null
    echo "16.91 20.00" >"$tmp/uptime"
    guest 'log "$BOARD_STEP_STARTED"' >/dev/null
    local job started
    job=$(host 'board_uptime_of "$BOARD_STEP_JOB"')
    started=$(host 'board_uptime_of "$BOARD_STEP_STARTED"')
    [ "$job" = 5.67 ] && [ "$started" = 16.91 ] ||
        { echo "the host read job '$job', started '$started' from: $(cat "$tmp/out/$BOARD_GUEST_LOG")"; return 1; }
}
check "the guest's steps are the ones the summary times" steps_read_back

done_read_back() {
    rm -rf "$tmp/out"
    echo "30.00 1" >"$tmp/uptime"
    local console=$tmp/console.log
    # What the console shows before the job ends: its log lines, the one
    # saying "done" among them, which precedes the results' sync.
    guest 'log "started huespot"; log "done status=3"' >"$console"
    ! host "board_job_done '$console'" || { echo "done before the last line: $(cat "$console")"; return 1; }
    guest 'done_line 3' >>"$console"
    host "board_job_done '$console'" || { echo "the done line is not seen: $(cat "$console")"; return 1; }
}
check "the host sees the job done at its last line only" done_read_back

collects_outputs() {
    rm -rf "$tmp/out" "$tmp/disk"
    mkdir -p "$tmp/out" "$tmp/disk"
    local f
    for f in $BOARD_GUEST_OUTPUTS $BOARD_GUEST_WORK; do echo "$f" >"$tmp/disk/$f"; done
    host "board_collect_from '$tmp/disk'"
    # shellcheck disable=SC2086 # the list is words
    diff <(printf '%s\n' $BOARD_GUEST_OUTPUTS | sort) <(ls "$tmp/out")
}
check "collection copies the outputs and leaves the work files" collects_outputs

clears_outputs() {
    rm -rf "$tmp/out"
    mkdir -p "$tmp/out"
    local f
    for f in $BOARD_OUTPUTS notes.txt; do echo "$f" >"$tmp/out/$f"; done
    host board_clear_out
    [ "$(cd "$tmp/out" && echo *)" = notes.txt ] || { echo "left: $(cd "$tmp/out" && echo *)"; return 1; }
}
check "a new run removes every earlier output and nothing else" clears_outputs

# Frames with blobs: each prints N keypoints1 lines carrying N.
blob_case() { # WANT LINES...
    local want=$1 got
    shift
    rm -rf "$tmp/out"
    mkdir -p "$tmp/out"
    printf '%s\n' "$@" >"$tmp/out/$BOARD_TRACKER_LOG"
    got=$(guest blob_frames)
    [ "$got" = "$want" ] || { echo "$got frames, want $want"; return 1; }
}
k2a='keypoints1 2 x 10 y 20 size 5' k2b='keypoints1 2 x 90 y 21 size 6'
k1='keypoints1 1 x 40 y 60 size 7' reply='value1 = 1 value2 = 2'
check "blob frames: none" blob_case 0 Starting 'fps= 25.000'
check "blob frames: a pair and a single" blob_case 2 "$k2a" "$k2b" "$k1"
check "blob frames: replies between" blob_case 3 "$k1" "$reply" "$k2a" "$k2b" "$reply" "$k1"
check "blob frames: singles in a row" blob_case 3 "$k1" "$k1" "$k1"
check "blob frames: a pair cut short counts" blob_case 2 "$k1" "$k2a"
no_log() {
    rm -rf "$tmp/out"
    mkdir -p "$tmp/out"
    [ "$(guest blob_frames)" = 0 ] && guest '! has_frames 1' && guest '! started'
}
check "blob frames: no log yet" no_log

deadline_case() { # START LIMIT NOW WANT
    echo "$1 0" >"$tmp/uptime"
    local got
    got=$(guest "set_deadline $2; echo '$3 0' >'$tmp/uptime'; left")
    [ "$got" = "$4" ] || { echo "left $got, want $4"; return 1; }
}
check "time left: at the start" deadline_case 100.50 30 100.90 30
check "time left: part way" deadline_case 100.50 30 125.99 5
check "time left: past the deadline, 1" deadline_case 100.50 30 400.00 1

# The documentation names every file --out receives.
documented() {
    local f missing=()
    for f in $BOARD_OUTPUTS; do
        grep -qF "\`$f\`" "$root/docs/emulated-board.md" || missing+=("$f")
    done
    [ ${#missing[@]} -eq 0 ] || { echo "docs/emulated-board.md does not name: ${missing[*]}"; return 1; }
}
check "docs/emulated-board.md names every output" documented

checks_done
