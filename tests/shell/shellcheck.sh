#!/usr/bin/env bash
# Every shell file of the repository passes shellcheck, with the checks
# that .shellcheckrc turns off (each with its reason) off. A shell file is
# one named *.sh, or one whose first line starts sh or bash, or one with a
# "shellcheck shell=" directive at its top.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
command -v shellcheck >/dev/null || {
    echo "shellcheck is missing (scripts/install-deps installs it)"
    exit 1
}

is_shell() {
    case $1 in
    *.sh) return 0 ;;
    esac
    head -n 3 "$1" | grep -Eq '^#! *(/usr/bin/env +|/bin/|/usr/bin/)(ba)?sh( |$)|^# shellcheck shell='
}
files=()
while IFS= read -r -d '' f; do
    [ -f "$f" ] && [ ! -L "$f" ] && is_shell "$f" && files+=("$f")
done < <(git ls-files -z --cached --others --exclude-standard 2>/dev/null ||
    find . -path ./build -prune -o -path ./out -prune -o -type f -print0)

# The finder itself is checked: a script it must find.
printf '%s\n' "${files[@]}" | grep -qx 'scripts/run-demo' || {
    echo "FAIL: scripts/run-demo is not among the ${#files[@]} shell files found"
    exit 1
}
echo "shellcheck over ${#files[@]} shell files"
shellcheck "${files[@]}"
