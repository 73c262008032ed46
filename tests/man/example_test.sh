#!/usr/bin/env bash
# The EXAMPLE of uartlink(3), as man shows it, is a whole program: it is
# cut from the page, compiled against the library and run on a
# pseudo-terminal against a peer that answers at once, in two pieces, or
# not at all. It prints the reply and nothing else, or, to a silent peer,
# one line after its wait: never a line per read the line refused.
# usage: example_test.sh PAGE PTY_PEER WORK_DIR INCLUDE_DIR LIBRARY
# Environment: CC; CFLAGS and LDFLAGS (a sanitizer build's flags);
# EMULATOR, the command that runs a cross-built program.
set -euo pipefail
page=$1 pty_peer=$2 work=$3 include=$4 library=$5
rm -rf "$work"
mkdir -p "$work"
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

# The program: the page's EXAMPLE from its first #include to its last
# closing brace, less the indentation man gives it.
MANWIDTH=200 man -l -P cat "$page" 2>"$work/man.err" | col -bx |
    awk '/^EXAMPLE$/ { in_example = 1; next }
         /^[A-Z]/ { in_example = 0 }
         in_example && /^ *#include/ && !indent { indent = match($0, /#/) - 1 }
         in_example && indent { lines[++n] = $0; if ($0 ~ /^ *}$/) last = n }
         END { for (i = 1; i <= last; i++) print substr(lines[i], indent + 1) }' \
        >"$work/example.c"
[ -s "$work/example.c" ] || {
    cat "$work/man.err"
    echo "FAIL: no program in the EXAMPLE of $page"
    exit 1
}
# shellcheck disable=SC2086 # CFLAGS and LDFLAGS are lists of words
"${CC:-cc}" ${CFLAGS:-} -Wall -Wextra -Werror -I"$include" -o "$work/example" \
    "$work/example.c" "$library" ${LDFLAGS:-} 2>"$work/cc.log" || {
    cat -n "$work/example.c"
    cat "$work/cc.log"
    echo "FAIL: the EXAMPLE does not compile"
    exit 1
}

# mode, exit status, standard output (its lines joined by spaces),
# standard error
cases=(
    "reply|0|set 0102030405060708|"
    "split|0|set 0102030405060708|"
    "silent|1|set|no reply within 2 s"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r mode want_status want_out want_err <<<"$entry"
    got_status=0
    # shellcheck disable=SC2086 # EMULATOR is a command with its arguments
    "$pty_peer" "$mode" ${EMULATOR:-} "$work/example" >"$work/$mode.out" \
        2>"$work/$mode.err" || got_status=$?
    [ "$got_status" = "$want_status" ] ||
        fail "$mode: exit status $got_status, not $want_status"
    [ "$(paste -s -d ' ' "$work/$mode.out")" = "$want_out" ] ||
        fail "$mode: printed '$(head -c 300 "$work/$mode.out")', not '$want_out'"
    [ "$(cat "$work/$mode.err")" = "$want_err" ] ||
        fail "$mode: $(wc -l <"$work/$mode.err") lines on standard error," \
            "not '$want_err': $(head -n 3 "$work/$mode.err")"
done
exit $status
