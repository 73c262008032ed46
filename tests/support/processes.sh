# shellcheck shell=bash
# Process helpers for the shell tests that stop a script and look at what
# it leaves.
#
#   descendants PID     the pids of PID's children, theirs, and so on
#   pid_running PID     whether PID runs: exists and is no zombie (an
#                       orphan's zombie stays where no init reaps it)
#   none_alive PID...   whether every PID has ended; names the ones that
#                       have not, with their command lines
descendants() {
    local child
    for child in $(ps -o pid= --ppid "$1"); do
        echo "$child"
        descendants "$child"
    done
}

pid_running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

none_alive() {
    local pid left=()
    for pid; do
        pid_running "$pid" && left+=("$pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)")
    done
    [ ${#left[@]} -eq 0 ] || { printf 'still running: %s\n' "${left[@]}"; return 1; }
}

. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/within.sh"
process_gone() { ! kill -0 "$1" 2>/dev/null; }

# stops_cleanly PID SIGNAL STATUS TMPDIR SECONDS: sends SIGNAL to PID, a
# script of the caller's started with TMPDIR as its TMPDIR, and checks that
# it ends within SECONDS with STATUS, that every process it had started
# has ended, and that it left nothing in TMPDIR (Qt's runtime-USER folder
# aside, which is the tracker's own).
stops_cleanly() {
    local pid=$1 signal=$2 want=$3 tmpdir=$4 seconds=$5 children status=0
    mapfile -t children < <(descendants "$pid")
    [ ${#children[@]} -ge 2 ] || { echo "only ${#children[@]} processes under the script"; return 1; }
    kill "-$signal" "$pid"
    within "$seconds" process_gone "$pid" ||
        { echo "still running $seconds s after SIG$signal"; kill -KILL "$pid"; return 1; }
    wait "$pid" || status=$?
    [ "$status" -eq "$want" ] || { echo "status $status, want $want"; return 1; }
    within 10 none_alive "${children[@]}" >/dev/null || none_alive "${children[@]}" || return 1
    within 10 eval "[ -z \"\$(find '$tmpdir' -mindepth 1 -maxdepth 1 ! -name 'runtime-*')\" ]" ||
        { echo "left in TMPDIR: $(find "$tmpdir" -mindepth 1 -maxdepth 1)"; return 1; }
}
