#!/usr/bin/env bash
# huespot-remote ends what it started, and only that: when its command
# ends, the VNC server and the web server end too and it exits with the
# command's status; stopped by SIGTERM or SIGINT (to its own pid, not to a
# group) it ends everything and exits 143 or 130, a command that ignores
# SIGTERM included; killed by SIGKILL, its processes and its private folder
# go all the same. A command that is not there starts nothing.
source "$(dirname "$0")/remote_lib.sh"

tmp=$E2E_TMP
printf 'stoptest\n' | vncpasswd -f >"$tmp/pw"
chmod 600 "$tmp/pw"

announced() { grep -q '^huespot-remote: open http' "$1/stderr" 2>/dev/null || ! kill -0 "$2" 2>/dev/null; }

# Starts huespot-remote on COMMAND in the background with TMPDIR DIR/tmp;
# its pid in $remote once it has announced its page. A shell ignores
# SIGINT in what it starts with &; the default comes back for the script.
start_remote() { # DIR COMMAND...
    local dir=$1
    shift
    mkdir -p "$dir/tmp"
    env --default-signal=INT TMPDIR="$dir/tmp" "$HUESPOT_REMOTE" --port "$(free_port)" \
        --password-file "$tmp/pw" -- "$@" >"$dir/stdout" 2>"$dir/stderr" &
    remote=$!
    within 30 announced "$dir" "$remote" && kill -0 "$remote" 2>/dev/null || {
        echo "huespot-remote did not start: $(cat "$dir/stderr")"
        kill -KILL "$remote" 2>/dev/null
        return 1
    }
}

stop_case() { # CASE SIGNAL STATUS COMMAND...
    local dir=$tmp/$1 signal=$2 status=$3
    shift 3
    start_remote "$dir" "$@" || return 1
    stops_cleanly "$remote" "$signal" "$status" "$dir/tmp" 20 || { tail -n 3 "$dir/stderr"; return 1; }
}
check "SIGTERM ends the command and the servers, 143" stop_case term TERM 143 sleep 300
check "SIGINT does the same, 130" stop_case int INT 130 sleep 300
check "SIGKILL of huespot-remote: its processes and folder go too" stop_case kill KILL 137 sleep 300
check "a command deaf to SIGTERM is killed, 143" \
    stop_case deaf TERM 143 sh -c "trap '' TERM; exec sleep 300"

# The command's own end: huespot-remote exits with its status, and nothing
# it started is left, in TMPDIR either.
end_case() { # CASE STATUS COMMAND...
    local dir=$tmp/$1 want=$2 status=0 children left
    shift 2
    start_remote "$dir" "$@" || return 1
    mapfile -t children < <(descendants "$remote")
    [ ${#children[@]} -ge 3 ] || { echo "only ${#children[@]} processes under huespot-remote"; return 1; }
    within 30 process_gone "$remote" || { echo "still running"; kill -KILL "$remote"; return 1; }
    wait "$remote" || status=$?
    [ "$status" -eq "$want" ] || { echo "status $status, want $want: $(cat "$dir/stderr")"; return 1; }
    within 10 none_alive "${children[@]}" >/dev/null || none_alive "${children[@]}" || return 1
    left=$(find "$dir/tmp" -mindepth 1 -maxdepth 1)
    [ -z "$left" ] || { echo "left in TMPDIR: $left"; return 1; }
}
check "the command's status 0 is huespot-remote's" end_case zero 0 sh -c 'sleep 2'
check "the command's status 3 is huespot-remote's" end_case three 3 sh -c 'sleep 2; exit 3'
check "a command killed by a signal: 128 + its number" end_case signalled 137 sh -c 'sleep 2; kill -KILL $$'

no_command() {
    local dir=$tmp/none status=0
    mkdir -p "$dir/tmp"
    TMPDIR="$dir/tmp" "$HUESPOT_REMOTE" --port "$(free_port)" --password-file "$tmp/pw" \
        -- no-such-program-here >"$dir/stdout" 2>"$dir/stderr" || status=$?
    [ "$status" -eq 127 ] || { echo "status $status, want 127"; return 1; }
    grep -q 'no-such-program-here: command not found' "$dir/stderr" || { cat "$dir/stderr"; return 1; }
    ! grep -q 'open http' "$dir/stderr" || { echo "the page was served for a missing command"; return 1; }
    [ -z "$(find "$dir/tmp" -mindepth 1)" ] || { echo "it made $(find "$dir/tmp" -mindepth 1)"; return 1; }
}
check "a command that is not there: 127, and nothing started" no_command
checks_done
