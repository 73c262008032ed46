# shellcheck shell=bash
# Sourced by the scripts that open windows without a display of the user's.

. "$(dirname "${BASH_SOURCE[0]}")/within.sh"

# start_xvfb WORKDIR: starts a private Xvfb, exports DISPLAY and sets
# XVFB_PID. The server picks a display number no other server holds
# (-displayfd) and names it once it listens; it counts as started once a
# client gets an answer from it (xdpyinfo), as a freshly started server
# under load does not always give at first. It never resets: by default
# Xvfb resets when its last client leaves, and a client connecting during
# that reset (the program, just after the answering client has left) fails
# with "could not connect to display". The server gets SIGKILL if the
# caller dies first. Returns 1, with Xvfb's last words on standard error,
# when the server does not answer within 20 s.
start_xvfb() {
    local work=$1
    setpriv --pdeathsig KILL -- Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$work/xvfb.display" 2>"$work/xvfb.err" &
    XVFB_PID=$!
    if within 20 xvfb_answers "$work" && kill -0 "$XVFB_PID" 2>/dev/null; then
        export DISPLAY
        return 0
    fi
    tail -n 3 "$work/xvfb.err" >&2
    return 1
}

# Whether the server answers, or has ended (which ends the wait).
xvfb_answers() {
    kill -0 "$XVFB_PID" 2>/dev/null || return 0
    grep -q '^[0-9]' "$1/xvfb.display" || return 1
    DISPLAY=:$(head -n 1 "$1/xvfb.display")
    xdpyinfo -display "$DISPLAY" >/dev/null 2>&1
}
