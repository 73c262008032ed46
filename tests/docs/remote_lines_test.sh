#!/usr/bin/env bash
# What the guides show huespot-remote printing at start is what it prints:
# the first day's sample lines, line for line, and the URL and tunnel of
# the manual page and the README, each within a line. The guides' board
# (pi@robot, /home/pi, port 6080) stands for this machine's user, host,
# home and a free port; the run is the program's first, on a display of
# its own, with `true` as its command.
# usage: remote_lines_test.sh HUESPOT_REMOTE SOURCE_DIR WORK_DIR
set -euo pipefail
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
remote=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work/home" "$work/tmp"

# A port nothing listens on now.
port=
for candidate in $(shuf -i 20000-40000 -n 50); do
    ss -Hltn "sport = :$candidate" | grep -q . || {
        port=$candidate
        break
    }
done
[ -n "$port" ] || {
    echo "FAIL: no free port found"
    exit 1
}
status=0
HOME=$work/home XDG_CONFIG_HOME='' TMPDIR=$work/tmp XDG_RUNTIME_DIR='' \
    "$remote" --port "$port" -- true >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] || {
    echo "FAIL: huespot-remote -- true ended with status $status:"
    cat "$work/stderr"
    exit 1
}
printed=$(cat "$work/stdout" "$work/stderr")

# A guide's text for this machine.
user=${USER:-$(id -un)}
here() {
    sed -e "s|pi@robot\.local|$user@$(hostname)|g; s|pi@robot|$user@$(hostname)|g" \
        -e "s|USER@HOST|$user@$(hostname)|g; s|/home/pi|$work/home|g; s|6080|$port|g"
}

# The code block after the line that introduces it in docs/first-day.md.
first_day_block() {
    awk -v intro="$1" 'index($0, intro) { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$source/docs/first-day.md"
}
mapfile -t sample < <(first_day_block "SSH tunnel to run on your PC, such as:" | here)
check_that "docs/first-day.md has the sample of the start" \
    "no sample lines found after its introduction" test "${#sample[@]}" -ge 3
for line in "${sample[@]}"; do
    check_that "first-day.md: ${line:0:60}" "huespot-remote printed instead: $printed" \
        grep -qxF -- "$line" <<<"$printed"
done

# Within a line of what it prints: the URL and the tunnel of the manual
# page's DESCRIPTION and the README's tunnel.
while IFS='|' read -r file raw; do
    text=$(here <<<"$raw")
    check_that "$file: $text" "no line of huespot-remote's holds it: $printed" \
        grep -qF -- "$text" <<<"$printed"
    # (and the file still has it, wrapped or not)
    check_that "$file has $raw" "the sample is gone from $file" \
        grep -qF -- "$raw" <(tr -s ' \n' '  ' <"$source/$file")
done <<'EOF2'
docs/man/huespot-remote.1.scd|http://127.0.0.1:6080/vnc.html?autoconnect=true&resize=scale
docs/man/huespot-remote.1.scd|ssh -L 6080:127.0.0.1:6080 USER@HOST
README.md|ssh -L 6080:127.0.0.1:6080 pi@robot
EOF2
checks_done
