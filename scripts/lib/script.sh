# shellcheck shell=bash
# The host scripts' shared helpers: messages and exit statuses, the
# processes a script starts and ends, waits, counts. Source it with
# SCRIPT_NAME set to the name the messages start with, then call
# script_start once the command line is read.
#
#   die MESSAGE           a bad command line: MESSAGE, exit 2
#   fail MESSAGE          anything else that stops the script: exit 1
#   script_start          traps: SIGINT ends the script as SIGTERM does
#                         (status 130 and 143), and at exit every process
#                         it spawned is stopped and every path it guards is
#                         removed
#   spawn CMD...          CMD in the background ($! is its pid), stopped at
#                         exit; it gets SIGKILL if this script dies first,
#                         even by SIGKILL (a parent-death signal)
#   track_pid PID         stop PID at exit as well (a child started by
#                         another library, such as xvfb.sh's Xvfb)
#   stop_pid PID [S]      SIGTERM, S seconds (5) to end, then SIGKILL;
#                         reaps it and returns its status (137 if killed)
#   alive PID             whether PID has not ended (bash reaps its
#                         children as they end, so kill -0 fails once one
#                         has)
#   guard_path PATH       remove PATH at exit, and after this script's
#                         death by SIGKILL too
#   guard_link LINK TARGET  the same for the symlink LINK, while it still
#                         points to TARGET
#   wait_ready S PID LOG  a peer is ready once LOG has its "ready " line;
#                         fails at once when PID ends first, or after S s
#   count REGEX FILE      FILE's lines matching REGEX (0 without FILE)
#   peer_frames LOG [TX]  target frames a peer decoded: 8 bytes of replies
#                         each in TX, the log of what an emulated peer
#                         sent; else linkpeer's "frame " lines in LOG
#   rests CMD...          whether CMD prints the same twice 0.3 s apart
#   within S CMD...       (within.sh) CMD until it succeeds, at most S s
: "${SCRIPT_NAME:?set SCRIPT_NAME before sourcing script.sh}"
. "$(dirname "${BASH_SOURCE[0]}")/within.sh"

die() {
    echo "$SCRIPT_NAME: $*" >&2
    exit 2
}
fail() {
    echo "$SCRIPT_NAME: $*" >&2
    exit 1
}

SCRIPT_PIDS=()
SCRIPT_GUARD_FD=
SCRIPT_DIRS=()
SCRIPT_LINKS=()

alive() { kill -0 "$1" 2>/dev/null; }
ended() { ! alive "$1"; }

stop_pid() {
    local pid=$1 seconds=${2:-5} status=0
    kill -TERM "$pid" 2>/dev/null || true
    # SIGTERM waits while a process is stopped (SIGSTOP), and an emulator
    # with unread output may never act on it.
    if ! within "$seconds" ended "$pid"; then
        echo "$SCRIPT_NAME: pid $pid did not end $seconds s after SIGTERM: SIGKILL" >&2
        kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || status=$?
    return "$status"
}

# Removes the symlink $1 if it still points to $2, and the folders after.
script_remove() {
    local entry path
    for entry in "${SCRIPT_LINKS[@]}"; do
        path=${entry%$'\t'*}
        [ -L "$path" ] && [ "$(readlink "$path")" = "${entry##*$'\t'}" ] && rm -f "$path"
    done
    [ ${#SCRIPT_DIRS[@]} -eq 0 ] || rm -rf "${SCRIPT_DIRS[@]}"
}

# The guard: a process that reads this script's lines "dir<TAB>PATH" and
# "link<TAB>PATH<TAB>TARGET" and, at the end of its input, removes what they
# name. Only this script (and what it runs in the foreground) holds the
# pipe's write end, so the end of input comes when the script ends, however
# it ends. It ignores the signals a terminal or ctest sends the whole group.
script_guard_reap() {
    trap '' INT TERM HUP
    local kind path target
    SCRIPT_DIRS=() SCRIPT_LINKS=()
    while IFS=$'\t' read -r kind path target; do
        case $kind in
        dir) SCRIPT_DIRS+=("$path") ;;
        link) SCRIPT_LINKS+=("$path"$'\t'"$target") ;;
        esac
    done
    script_remove
}
script_guard() {
    if [ -z "$SCRIPT_GUARD_FD" ]; then
        exec {SCRIPT_GUARD_FD}> >(script_guard_reap >/dev/null 2>&1)
    fi
    local IFS=$'\t'
    echo "$*" >&"$SCRIPT_GUARD_FD"
}
guard_path() {
    SCRIPT_DIRS+=("$1")
    script_guard dir "$1"
}
guard_link() {
    SCRIPT_LINKS+=("$1"$'\t'"$2")
    script_guard link "$1" "$2"
}

spawn() {
    if [ -n "$SCRIPT_GUARD_FD" ]; then
        setpriv --pdeathsig KILL -- "$@" {SCRIPT_GUARD_FD}>&- &
    else
        setpriv --pdeathsig KILL -- "$@" &
    fi
    SCRIPT_PIDS+=("$!")
}

track_pid() { SCRIPT_PIDS+=("$1"); }

# SCRIPT_BEFORE_STOP, when set, names a function run first. The processes
# are then stopped newest first (a relay before the peer it serves, the
# peer before its emulator) and the guarded paths removed.
script_exit() {
    local status=$? i
    trap '' INT TERM
    [ -z "${SCRIPT_BEFORE_STOP:-}" ] || "$SCRIPT_BEFORE_STOP" || true
    for ((i = ${#SCRIPT_PIDS[@]} - 1; i >= 0; i--)); do
        alive "${SCRIPT_PIDS[i]}" && { stop_pid "${SCRIPT_PIDS[i]}" || true; }
    done
    script_remove
    [ -z "$SCRIPT_GUARD_FD" ] || exec {SCRIPT_GUARD_FD}>&-
    return "$status"
}

script_start() {
    trap script_exit EXIT
    # A SIGINT sent to this script alone (not to its terminal's group) is
    # otherwise lost while a foreground command such as sleep runs.
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

ready_or_ended() { grep -q '^ready ' "$2" 2>/dev/null || ended "$1"; }
wait_ready() {
    within "$1" ready_or_ended "$2" "$3" && grep -q '^ready ' "$3" 2>/dev/null
}

count() {
    [ -r "$2" ] || { echo 0; return; }
    grep -c -E -- "$1" "$2" || true
}

peer_frames() {
    if [ $# -ge 2 ]; then
        if [ -e "$2" ]; then echo $(($(stat -c %s "$2") / 8)); else echo 0; fi
    else
        count '^frame ' "$1"
    fi
}

rests() {
    local before
    before=$("$@")
    sleep 0.3
    [ "$("$@")" = "$before" ]
}
