#!/usr/bin/env bash
# Stands in for scripts/emulated-peer in the tests: takes its options,
# publishes linkpeer's pseudo-terminal at --link, prints linkpeer's ready
# line and runs until SIGTERM, so that the relay of
# `scripts/board-emulator --peer uno` is tested without the firmware.
set -euo pipefail
board='' link=''
while [ $# -gt 0 ]; do
    case $1 in
    --board) board=$2; shift ;;
    --link) link=$2; shift ;;
    --bin) shift ;;
    --tx-log) shift ;; # linkpeer's own lines say what it decoded
    *) echo "linkpeer_as_mcu: unknown option '$1'" >&2; exit 2 ;;
    esac
    shift
done
[ -n "$board" ] && [ -n "$link" ] || { echo "linkpeer_as_mcu: --board and --link are needed" >&2; exit 2; }
exec "${LINKPEER:?}" --pty "$link"
