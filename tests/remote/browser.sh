# shellcheck shell=bash
# The page in Debian's chromium for a test: tests/remote/browser_driver.py
# in a coprocess, one command a line, from the test's own shell (a
# subshell has no pipe to it). Needs BROWSER_DRIVER and the test's fail.
#
#   browser_run URL PASSWORD_FILE ERRLOG [ARGS...]
#                     starts the driver on URL (ARGS: its options, such as
#                     --viewport), its messages appended to ERRLOG
#   browse COMMAND    one driver command; its reply after "ok " in
#                     $REPLY_TEXT; fails the test on an error or no reply
#                     within BROWSE_TIMEOUT seconds (90)
#   browser_close     ends the driver (and its chromium)
BROWSER_PID=''
BROWSER_ERR=/dev/null

browser_run() {
    local url=$1 password_file=$2
    BROWSER_ERR=$3
    shift 3
    # It ends, and takes its chromium with it, should the test die first.
    coproc BROWSER { exec setpriv --pdeathsig TERM -- /usr/bin/python3 "$BROWSER_DRIVER" \
        --url "$url" --password-file "$password_file" "$@" 2>>"$BROWSER_ERR"; }
}

browse() {
    local reply=
    [ -n "${BROWSER_PID:-}" ] || fail "browse $*: no browser open"
    echo "$*" >&"${BROWSER[1]}"
    read -r -t "${BROWSE_TIMEOUT:-90}" reply <&"${BROWSER[0]}" || true
    [[ $reply == ok* ]] || fail "browser: $*: ${reply:-no reply} $(tail -n 3 "$BROWSER_ERR")"
    REPLY_TEXT=${reply#ok }
}

browser_close() {
    [ -n "${BROWSER_PID:-}" ] || return 0
    { echo quit >&"${BROWSER[1]}"; } 2>/dev/null || true
    wait "$BROWSER_PID" 2>/dev/null || true
    BROWSER_PID=''
}
