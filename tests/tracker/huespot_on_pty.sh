#!/bin/sh
# Runs huespot twice under Xvfb with /dev/ttyAMA1 bound to a pseudo-terminal
# slave. Start it in a private mount namespace of its own:
#   unshare --mount --propagation private sh huespot_on_pty.sh SLAVE HUESPOT WORK
# Everything mounted here stays inside that namespace; the machine's /dev is
# only read (bound in under WORK/host-dev, never written).
#
# Run 1: huespot as it is; its standard output is this script's, its standard
#   error goes to WORK/stderr, its exit status to WORK/status.
# Run 2: huespot under gdb, stopped twice: where the camera is opened, and
#   where main has returned and exit() begins. WORK/at-camera and
#   WORK/at-exit get what huespot had written to its standard output pipe by
#   then; at exit, WORK/trackbars and WORK/frame-windows get the ids of the X
#   windows titled "Trackbars" and "mask1" or "mark1". gdb's own output goes
#   to WORK/gdb.log.
set -eu
slave=$1
huespot=$2
work=$3
with_xvfb=$(dirname "$0")/../support/with-xvfb

case $work in
/?*) ;;
*)
    echo "huespot_on_pty.sh: WORK must be an absolute directory" >&2
    exit 2
    ;;
esac

host_dev=$work/host-dev
mkdir "$host_dev"
mount --rbind /dev "$host_dev"
mount -t tmpfs tmpfs /dev
for node in null zero full random urandom tty; do
    touch "/dev/$node"
    mount --bind "$host_dev/$node" "/dev/$node"
done
mkdir /dev/pts
mount --rbind "$host_dev/pts" /dev/pts
ln -s pts/ptmx /dev/ptmx
mkdir /dev/shm
mount -t tmpfs tmpfs /dev/shm
touch /dev/ttyAMA1
mount --bind "$slave" /dev/ttyAMA1

# The camera and window libraries leave allocations behind at exit (libusb,
# D-Bus, unloaded plugins), and LeakSanitizer cannot run under a debugger.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS

status=0
"$with_xvfb" "$huespot" </dev/null 2>"$work/stderr" || status=$?
echo "$status" >"$work/status"

# The standard output of run 2 is a pipe too: a FIFO that cat drains.
mkfifo "$work/stdout.fifo"
cat "$work/stdout.fifo" >"$work/stdout" &
drain=$!

# snapshot.sh LINE NAME: once cat has passed on a line starting with LINE
# (bounded wait), copies what came through the pipe so far to WORK/NAME.
cat >"$work/snapshot.sh" <<'SNAPSHOT'
n=0
until grep -q "^$1" "$WORK/stdout" || [ $n -ge 100 ]; do
    sleep 0.05
    n=$((n + 1))
done
cp "$WORK/stdout" "$WORK/$2"
SNAPSHOT

cat >"$work/gdb-commands" <<'COMMANDS'
set pagination off
set confirm off
set breakpoint pending on
break cv::VideoCapture::open
break -qualified exit
run <"/dev/null" >"$WORK/stdout.fifo"
shell sh "$WORK/snapshot.sh" Starting at-camera
delete 1
continue
shell sh "$WORK/snapshot.sh" fps= at-exit
shell xdotool search --name '^Trackbars$' >"$WORK/trackbars" || true
shell xdotool search --name '^(mask1|mark1)$' >"$WORK/frame-windows" || true
kill
COMMANDS

WORK=$work "$with_xvfb" gdb -q -batch -nx -x "$work/gdb-commands" \
    --args "$huespot" >"$work/gdb.log" 2>&1 </dev/null || true
wait "$drain" || true
