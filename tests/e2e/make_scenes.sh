#!/usr/bin/env bash
# Writes the scenes the end-to-end tests share, once per test run:
#   $E2E_SCENES/short  the default 120 frames (every kind of frame)
#   $E2E_SCENES/long   1000 frames, the same schedule stretched: about 30 s
#                      of video for the tests that stop the tracker with keys
set -euo pipefail
: "${HUESPOT_SCENE:?}" "${E2E_SCENES:?}"
"$HUESPOT_SCENE" --out "$E2E_SCENES/short" >/dev/null
"$HUESPOT_SCENE" --out "$E2E_SCENES/long" --frames 1000 >/dev/null
