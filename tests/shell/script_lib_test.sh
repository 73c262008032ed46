#!/usr/bin/env bash
# scripts/lib/script.sh, the host scripts' shared helpers: their exit
# statuses, what a script leaves behind when it is stopped by SIGINT,
# SIGTERM or SIGKILL, processes that do not stop on SIGTERM, and the waits
# and counts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$here/../../scripts/lib/script.sh
. "$here/../support/checks.sh"
. "$here/../../scripts/lib/within.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/script-lib-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The library in a subshell of a check, its messages named NAME.
load_lib() {
    SCRIPT_NAME=$1
    . "$lib"
}

# A script that sources the library, starts a sleeper it records in
# $tmp/CASE.child, guards a folder and a link, says "up" and then waits in
# a loop of short foreground commands, as the scripts do.
write_script() {
    local case=$1
    cat >"$tmp/$case.sh" <<SCRIPT
SCRIPT_NAME=$case
. "$lib"
script_start
mkdir -p "$tmp/$case.dir"
guard_path "$tmp/$case.dir"
ln -s /dev/null "$tmp/$case.link"
guard_link "$tmp/$case.link" /dev/null
spawn sleep 600
child=\$!
echo "\$child" >"$tmp/$case.child"
echo up >"$tmp/$case.up"
within 60 false
SCRIPT
}
run_script() { # CASE: started, and up
    write_script "$1"
    # A shell ignores SIGINT in what it starts with &, and a script cannot
    # trap a signal ignored from its start: the default comes back here.
    env --default-signal=INT bash "$tmp/$1.sh" 2>"$tmp/$1.err" &
    script_pid=$!
    within 10 test -s "$tmp/$1.up" || return 1
    child=$(cat "$tmp/$1.child")
}
# Nothing left: the sleeper, the folder, the link.
left_nothing() {
    local case=$1
    within 5 eval "! kill -0 $child 2>/dev/null" || { echo "the child $child still runs"; kill -KILL "$child"; return 1; }
    within 5 eval "[ ! -e '$tmp/$case.dir' ] && [ ! -L '$tmp/$case.link' ]" ||
        { echo "left behind: $(cd "$tmp" && echo "$case".*)"; return 1; }
}
stopped_by() { # CASE SIGNAL STATUS: the script ends with STATUS and cleans up
    local case=$1 signal=$2 want=$3 status=0
    run_script "$case" || { echo "the script did not start"; return 1; }
    kill "-$signal" "$script_pid"
    within 15 eval "! kill -0 $script_pid 2>/dev/null" || { echo "SIG$signal did not end the script"; kill -KILL "$script_pid"; return 1; }
    wait "$script_pid" || status=$?
    [ "$status" -eq "$want" ] || { echo "status $status, want $want"; return 1; }
    left_nothing "$case"
}
check "SIGINT to the script's own pid ends it with 130 and cleans up" stopped_by int INT 130
check "SIGTERM ends it with 143 and cleans up" stopped_by term TERM 143
check "SIGKILL of the script: its child, folder and link go too" stopped_by kill KILL 137

# A link that another run has since pointed elsewhere is not removed.
repointed_link_kept() {
    run_script repoint || return 1
    ln -sfn /dev/zero "$tmp/repoint.link"
    kill -KILL "$script_pid"
    wait "$script_pid" || true
    within 5 eval "[ ! -e '$tmp/repoint.dir' ]" || { echo "folder left"; return 1; }
    [ "$(readlink "$tmp/repoint.link")" = /dev/zero ] || { echo "the other run's link was removed"; return 1; }
}
check "a link pointing elsewhere by now is left alone" repointed_link_kept

# stop_pid: SIGTERM, a bounded wait, SIGKILL.
stop_case() { # HOW: the child is stopped (SIGSTOP) or ignores SIGTERM
    (
        load_lib stop-test
        case $1 in
        # In a session of its own, the stopped process's group can never
        # become orphaned, which would have the kernel hang it up and
        # continue it (status 129) whenever another process of the test's
        # group ends at the wrong moment.
        sigstop) spawn setsid sleep 600; pid=$!; kill -STOP "$pid" ;;
        ignores) spawn bash -c "trap '' TERM; while :; do sleep 0.1; done"; pid=$! ;;
        plain) spawn sleep 600; pid=$! ;;
        esac
        sleep 0.2
        start=$SECONDS status=0
        stop_pid "$pid" 2 2>"$tmp/stop.err" || status=$?
        ! alive "$pid" || { echo "still running"; kill -KILL "$pid"; exit 1; }
        [ $((SECONDS - start)) -le 4 ] || { echo "took $((SECONDS - start)) s"; exit 1; }
        case $1 in
        plain) [ "$status" -eq 143 ] && [ ! -s "$tmp/stop.err" ] || { echo "status $status: $(cat "$tmp/stop.err")"; exit 1; } ;;
        *) [ "$status" -eq 137 ] && grep -q 'did not end 2 s after SIGTERM: SIGKILL' "$tmp/stop.err" ||
            { echo "status $status: $(cat "$tmp/stop.err")"; exit 1; } ;;
        esac
    )
}
check "stop_pid: a process that ends on SIGTERM" stop_case plain
check "stop_pid: a stopped (SIGSTOP) process gets SIGKILL" stop_case sigstop
check "stop_pid: a process ignoring SIGTERM gets SIGKILL" stop_case ignores

# die and fail: status and the script's name on standard error.
exits_with() { # STATUS MESSAGE COMMAND
    local want=$1 message=$2 status=0 err
    err=$(SCRIPT_NAME=named bash -c ". '$lib'; $3" 2>&1 >/dev/null) || status=$?
    [ "$status" -eq "$want" ] && [ "$err" = "$message" ] ||
        { echo "status $status, stderr '$err'"; return 1; }
}
check "die: status 2, named" exits_with 2 "named: bad line" "die bad line"
check "fail: status 1, named" exits_with 1 "named: no board" "fail no board"

# wait_ready: a "ready " line, a peer that ends first, one that never says.
ready_case() { # CASE
    (
        load_lib ready-test
        log=$tmp/ready-$1.log
        : >"$log"
        case $1 in
        ready) spawn bash -c "sleep 0.3; echo 'ready path=x slave=/dev/pts/9' >'$log'; sleep 60"; pid=$! ;;
        noise) spawn bash -c "echo 'building...' >'$log'; sleep 60"; pid=$! ;;
        ended) spawn bash -c "echo 'frames' >'$log'; exit 3"; pid=$! ;;
        esac
        start=${EPOCHREALTIME/./} status=0
        wait_ready 2 "$pid" "$log" || status=$?
        took=$(((${EPOCHREALTIME/./} - start) / 1000))
        case $1 in
        ready) [ "$status" -eq 0 ] || { echo "not ready"; exit 1; } ;;
        noise) [ "$status" -ne 0 ] && [ "$took" -ge 2000 ] || { echo "status $status after $took ms"; exit 1; } ;;
        ended) [ "$status" -ne 0 ] && [ "$took" -lt 1500 ] || { echo "status $status after $took ms"; exit 1; } ;;
        esac
    )
}
check "wait_ready: the ready line" ready_case ready
check "wait_ready: other output is not readiness" ready_case noise
check "wait_ready: a peer that ends is reported at once" ready_case ended

counts() {
    (
        load_lib count-test
        printf 'frame 1\nsummary\nframe 2\n' >"$tmp/peer.log"
        head -c 24 /dev/zero >"$tmp/peer.tx"
        [ "$(count '^frame ' "$tmp/peer.log")" = 2 ] || { echo "count: $(count '^frame ' "$tmp/peer.log")"; exit 1; }
        [ "$(count '^x' "$tmp/peer.log")" = 0 ] || { echo "no match"; exit 1; }
        [ "$(count '^frame ' "$tmp/missing")" = 0 ] || { echo "missing file"; exit 1; }
        [ "$(peer_frames "$tmp/peer.log")" = 2 ] || { echo "linkpeer frames"; exit 1; }
        [ "$(peer_frames "$tmp/peer.log" "$tmp/peer.tx")" = 3 ] || { echo "tx frames"; exit 1; }
        [ "$(peer_frames "$tmp/peer.log" "$tmp/missing.tx")" = 0 ] || { echo "no tx yet"; exit 1; }
    )
}
check "count and peer_frames" counts

resting() {
    (
        load_lib rests-test
        n=$tmp/n
        echo 1 >"$n"
        rests cat "$n" || { echo "a still value does not rest"; exit 1; }
        (sleep 0.1; echo 2 >"$n") &
        ! rests cat "$n" || { echo "a changing value rests"; exit 1; }
        wait
    )
}
check "rests: still and changing" resting

checks_done
