# shellcheck shell=bash
# One browser on a huespot-remote page for a shell test, through
# browser_driver.py (beside this file) in a coprocess. The caller defines
# fail MESSAGE (report and end the test), and closes the browser at its end
# (browser_close; the driver also ends, with its chromium, when the test's
# end closes its input).
#
#   browser_open URL PASSWORD_FILE LOG [DRIVER-OPTIONS...]
#                          the driver on URL, its messages in LOG
#   browse COMMAND         one driver command; its reply after "ok " in
#                          $REPLY_TEXT; fails the test on an error
#   browser_close          ends the driver (and its chromium)
#   wrong_password_refused URL DIR
#                          a second browser on URL with a wrong password
#                          (a password file made in DIR): the page says
#                          the server refused it and shows no screen to
#                          take a picture of; a check (says why, and
#                          returns 1, when not)
BROWSER_DRIVER=${BROWSER_DRIVER:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/browser_driver.py}
BROWSER_PID= # set by coproc
BROWSER_LOG=

browser_open() {
    local url=$1 password_file=$2
    BROWSER_LOG=$3
    shift 3
    coproc BROWSER { exec /usr/bin/python3 "$BROWSER_DRIVER" --url "$url" \
        --password-file "$password_file" "$@" 2>>"$BROWSER_LOG"; }
}

browse() {
    local reply=
    [ -n "${BROWSER_PID:-}" ] || fail "browse $*: no browser open"
    echo "$*" >&"${BROWSER[1]}"
    read -r -t 90 reply <&"${BROWSER[0]}" || true
    [[ $reply == ok* ]] || fail "browser: $*: ${reply:-no reply} $(tail -n 3 "$BROWSER_LOG" 2>/dev/null)"
    REPLY_TEXT=${reply#ok }
}

browser_close() {
    [ -n "${BROWSER_PID:-}" ] || return 0
    { echo quit >&"${BROWSER[1]}"; } 2>/dev/null || true
    wait "$BROWSER_PID" 2>/dev/null || true
    BROWSER_PID=
}

wrong_password_refused() {
    local url=$1 dir=$2 out=$2/wrong.out
    printf 'notthis1\n' | vncpasswd -f >"$dir/wrong.pw" || {
        echo "vncpasswd -f could not make a password file"
        return 1
    }
    rm -f "$dir/none.png"
    if /usr/bin/python3 "$BROWSER_DRIVER" --url "$url" --password-file "$dir/wrong.pw" \
        refused "screenshot $dir/none.png" >"$out" 2>&1; then
        echo "the refused page has a picture: $(cat "$out")"
        return 1
    fi
    grep -q '^ok refused .*Authentication failure' "$out" || {
        echo "not refused: $(cat "$out")"
        return 1
    }
    grep -q '^error the page shows no remote screen' "$out" && [ ! -e "$dir/none.png" ] || {
        echo "a screenshot after the refusal: $(cat "$out")"
        return 1
    }
}
