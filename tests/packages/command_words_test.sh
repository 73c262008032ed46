#!/usr/bin/env bash
# command_words.py, which the package test reads a script's programs
# with, finds every command of a fixture whose commands are known (the
# words named found-*, in every position a command takes) and none of
# the words named not-* (comments, here-documents, quoted text,
# arguments, expansions).
# usage: command_words_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"
fixture=$here/fixtures/commands.bash
found=$("$here/command_words.py" "$fixture")

mapfile -t wanted < <(grep -oE 'found-[a-z-]+' "$fixture" | sort -u)
mapfile -t unwanted < <(grep -oE 'not-[a-z-]+' "$fixture" | sort -u)
check_that "the fixture names commands to find and words to leave" \
    "the fixture has no found-* or not-* words" \
    test "${#wanted[@]}" -gt 10 -a "${#unwanted[@]}" -gt 5
for word in "${wanted[@]}"; do
    check_that "finds $word" "not among: $found" grep -qx -- "$word" <<<"$found"
done
for word in "${unwanted[@]}"; do
    check_that "leaves $word" "taken for a command" bash -c '! grep -qx -- "$1" <<<"$2"' \
        _ "$word" "$found"
done
checks_done
