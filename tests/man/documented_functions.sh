#!/usr/bin/env bash
# Every function and variable that uartlink.h declares has its entry in the
# uartlink(3) page, in the synopsis and in the description, and the page
# describes nothing the header lacks.
# usage: documented_functions.sh HEADER PAGE_SOURCE
set -euo pipefail
header=$1 page=$2
status=0

declared=$(grep -oE '^(extern )?[a-z][a-z ]*[ *]sd_[a-z_]+ *[[(;]' "$header" |
    grep -oE 'sd_[a-z_]+' | sort -u)
[ -n "$declared" ] || {
    echo "FAIL: no declarations found in $header"
    exit 1
}
synopsis=$(sed -n '/^# SYNOPSIS/,/^# DESCRIPTION/p' "$page" |
    grep -oE '[ *]sd_[a-z_]+ *[[(;]' | grep -oE 'sd_[a-z_]+' | sort -u)
described=$(sed -n '/^# DESCRIPTION/,/^# EXAMPLE/p' "$page" |
    grep -oE '^\*sd_[a-z_]+\*' | tr -d '*' | sort -u)

for list in synopsis described; do
    missing=$(comm -23 <(echo "$declared") <(echo "${!list}"))
    extra=$(comm -13 <(echo "$declared") <(echo "${!list}"))
    if [ -n "$missing" ]; then
        echo "FAIL: the page's $list lacks:" "${missing//$'\n'/ }"
        status=1
    fi
    if [ -n "$extra" ]; then
        echo "FAIL: the page's $list has what $header does not declare:" "${extra//$'\n'/ }"
        status=1
    fi
done
exit $status
