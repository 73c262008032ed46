#!/usr/bin/env bash
# scripts/board-emulator refuses bad command lines with status 2 and a
# message naming what was wrong, and a missing emulated peer with status 1,
# before it builds or boots anything.
set -euo pipefail
: "${BOARD_EMULATOR:?}"
. "$(dirname "$0")/../support/checks.sh"

# status | message part | arguments
cases=(
    "2|unknown option '--bogus'|--bogus"
    "2|--program takes huespot, huespot-sim or huespot-remote|--program huespot-tv"
    "2|--remote-port is for --program huespot-remote|--remote-port 8080"
    "2|--remote-port takes 1024..65535|--program huespot-remote --remote-port 80"
    "2|--remote-port takes 1024..65535|--program huespot-remote --remote-port 70000"
    "2|--remote-port takes 1024..65535|--program huespot-remote --remote-port 6o80"
    "2|--limit takes 10..3600|--program huespot-remote --limit 4000"
    "2|--frames takes 1..1000|--frames 0"
    "2|--frames takes 1..1000|--frames 12x"
    "2|--limit takes 10..3600|--limit 5"
    "2|--peer takes linkpeer, uno, cortex-m3 or mps2-an385|--peer arduino"
    "2|--out needs a value|--out"
    "2|--camera needs a value|--program huespot-sim --camera"
    "2|--camera goes with --program huespot-sim|--camera 0"
    "2|--camera goes with --program huespot-sim|--program huespot --camera /dev/video0"
    "2|--camera takes a camera number or a /dev/videoN node, not 'video0'|--program huespot-sim --camera video0"
    "2|--camera takes a camera number or a /dev/videoN node, not '/dev/video0x'|--program huespot-sim --camera /dev/video0x"
    "2|--camera takes a camera number or a /dev/videoN node, not '-1'|--program huespot-sim --camera -1"
    "2|--unplug needs the camera|--program huespot-sim --unplug"
    "2|--stall needs the camera|--program huespot-sim --stall"
    "2|--unplug and --stall exclude each other|--program huespot --unplug --stall"
    "2|--camera goes with --program huespot-sim|--program huespot-remote --camera 0"
    "2|--unplug needs the camera|--program huespot-remote --unplug"
    "1|the emulated microcontroller|--peer uno"
    "1|the emulated microcontroller|--peer cortex-m3"
    "0|usage: scripts/board-emulator|--help"
)
refused() { # STATUS MESSAGE ARGS
    local want=$1 message=$2 status=0 output
    # shellcheck disable=SC2086 # the arguments are words
    output=$(HUESPOT_EMULATED_PEER=/nonexistent/emulated-peer \
        "$BOARD_EMULATOR" $3 2>&1) || status=$?
    [ "$status" -eq "$want" ] && [[ $output == *"$message"* ]] ||
        { echo "status $status, output: $output"; return 1; }
}
for entry in "${cases[@]}"; do
    IFS='|' read -r want message args <<<"$entry"
    check "board-emulator $args" refused "$want" "$message" "$args"
done
checks_done
