#!/usr/bin/env bash
# Formats each manual page as man(1) and lintian do, with groff's warnings
# on, and as mandoc does: a page passes when groff says nothing and mandoc
# finds no error. (mandoc's warnings about the empty paragraph macros that
# scdoc writes around every block are left out: they are scdoc's style.)
# usage: man_lint.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || {
        echo "FAIL: man cannot format $page"
        status=1
    }
    if [ -n "$warnings" ]; then
        echo "FAIL: man --warnings on $page:"
        echo "$warnings"
        status=1
    fi
    mandoc -T lint -W error "$page" || {
        echo "FAIL: mandoc finds errors in $page"
        status=1
    }
done
exit $status
