#!/usr/bin/env bash
# A program's manual page and its --help name the same options: every long
# option of --help is in the page's OPTIONS, and every option of the page is
# in --help (--help and --version may go without saying there) and is taken
# by the program. --version prints the program's name and VERSION.
# usage: options_agree.sh PAGE_SOURCE PROGRAM_NAME PROGRAM VERSION
set -euo pipefail
page=$1 name=$2 program=$3 version=$4
status=0
fail() {
    echo "FAIL: $name: $*"
    status=1
}

long_options() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }
page_options=$(sed -n '/^# OPTIONS/,/^# [A-Z]/p' "$page" |
    grep -oE '^\*--?[a-z][a-z-]*\*|, \*--?[a-z][a-z-]*\*' | grep -oE -- '-[-a-z]+' |
    sort -u)
[ -n "$page_options" ] || fail "no options found in $page"

help=$("$program" --help) || fail "--help: status $?"
help_options=$(long_options <<<"$help")
[ -n "$help_options" ] || fail "--help names no option"
page_long=$(long_options <<<"$page_options")

missing=$(comm -23 <(echo "$help_options") <(echo "$page_long"))
[ -z "$missing" ] || fail "the page lacks what --help names:" "${missing//$'\n'/ }"
unlisted=$(comm -13 <(echo "$help_options") <(echo "$page_long") |
    grep -vxE -- '--help|--version' || true)
[ -z "$unlisted" ] || fail "--help lacks what the page names:" "${unlisted//$'\n'/ }"

# Taken: alone, an option is at worst short of its value or of the
# options it needs, never unknown.
for option in $page_options; do
    err=$("$program" "$option" 2>&1 >/dev/null </dev/null) || true
    ! grep -qi 'unknown option\|unrecognized option' <<<"$err" ||
        fail "the page's $option is unknown to the program: $err"
done

got=$("$program" --version) || fail "--version: status $?"
[ "$got" = "$name $version" ] || fail "--version printed '$got', not '$name $version'"
exit $status
