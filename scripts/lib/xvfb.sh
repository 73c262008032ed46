# shellcheck shell=bash
# Sourced by the scripts that open windows without a display of the user's.

# start_xvfb WORKDIR: starts a private Xvfb, exports DISPLAY and sets
# XVFB_PID. Returns 1, with Xvfb's last words on standard error, when the
# server does not answer within 20 s.
start_xvfb() {
    local work=$1 i
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
        3>"$work/xvfb.display" 2>"$work/xvfb.err" &
    XVFB_PID=$!
    for ((i = 0; i < 200; i++)); do
        if grep -q '^[0-9]' "$work/xvfb.display"; then
            DISPLAY=:$(head -n 1 "$work/xvfb.display")
            export DISPLAY
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    tail -n 3 "$work/xvfb.err" >&2
    return 1
}
