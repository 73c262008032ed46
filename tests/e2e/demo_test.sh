#!/usr/bin/env bash
# scripts/run-demo on an existing build (--no-build --bin: the release build
# it makes otherwise takes minutes), on the short scene: once on the display
# it is given and once with none, where it starts its own Xvfb. Its summary
# must agree with its logs and the scene's ground truth, and the screenshot
# must be a picture of the three windows side by side. Then the same with
# the emulated peer firmware (--peer uno, cortex-m3, mps2-an385) on the given
# display, whose peer decodes as many frames; which of its replies the
# tracker catches depends on timing, so there only their count is checked
# against the tracker's log.
source "$(dirname "$0")/e2e_lib.sh"

: "${E2E_BIN:?}" "${HUESPOT_SOURCE_DIR:?}"
truth=$E2E_SCENES/short/truth.csv
blobs=$(truth_blobs "$truth")
blob_frames=$(truth_blob_frames "$truth")

# The number after the summary label $1 in run $2's output.
figure() { sed -n "s/^  $1: *//p" "$E2E_TMP/$2.out"; }

for run in given_display no_display; do
    display_env=()
    [ "$run" = no_display ] && display_env=(-u DISPLAY)
    start "$run" env "${display_env[@]}" ASAN_OPTIONS="$SIM_ASAN_OPTIONS" \
        "$HUESPOT_SOURCE_DIR/scripts/run-demo" --no-build --bin "$E2E_BIN" \
        --out "$E2E_TMP/$run" --frames 120
    finish "$run" 50
    [ "$STATUS" -eq 0 ] || fail "run-demo ($run) exited with $STATUS"
    out=$E2E_TMP/$run
    case $run in
    given_display) has_line "$run" "^huespot demo on your display $DISPLAY\$" ;;
    no_display) has_line "$run" '^huespot demo on a virtual display \(Xvfb :[0-9]+\)$' ;;
    esac || fail "run-demo ($run) names the wrong display"

    [ "$(figure 'frames of the scene' "$run")" = 120 ] || fail "$run: frame count"
    [ "$(figure 'blobs reported (keypoints1 lines)' "$run")" = "$blobs" ] || fail "$run: blob count"
    [ "$(figure 'target frames decoded by the peer' "$run")" = "$blob_frames" ] || fail "$run: peer frames"
    replies=$(figure 'replies printed by the tracker' "$run")
    [ "$replies" = "$(grep -c '^value1 = ' "$out/tracker.log")" ] && [ "$replies" -ge $((blob_frames - 1)) ] ||
        fail "$run: replies $replies"

    has_line "$run" "^screenshot: $out/windows.png\$" || fail "$run: no screenshot"
    # Tuning window 400x420, the frame windows 330 wide beside it.
    [ "$(identify -format '%m %wx%h' "$out/windows.png")" = "PNG 740x420" ] ||
        fail "$run: screenshot is $(identify -format '%m %wx%h' "$out/windows.png")"
done

for peer in uno cortex-m3 mps2-an385; do
    run=peer_$peer
    start "$run" env ASAN_OPTIONS="$SIM_ASAN_OPTIONS" \
        "$HUESPOT_SOURCE_DIR/scripts/run-demo" --no-build --bin "$E2E_BIN" \
        --out "$E2E_TMP/$run" --frames 120 --peer "$peer"
    finish "$run" 60
    [ "$STATUS" -eq 0 ] || fail "run-demo --peer $peer exited with $STATUS"
    has_line "$run" "^huespot-sim on 120 frames against $peer, " || fail "$run: names no $peer"
    [ "$(figure 'target frames decoded by the peer' "$run")" = "$blob_frames" ] || fail "$run: peer frames"
    replies=$(figure 'replies printed by the tracker' "$run")
    [ "$replies" = "$(grep -c '^value1 = ' "$E2E_TMP/$run/tracker.log")" ] && [ "$replies" -gt 0 ] ||
        fail "$run: replies $replies"
done

status=0
"$HUESPOT_SOURCE_DIR/scripts/run-demo" --no-build --bin "$E2E_BIN" --peer nano \
    >/dev/null 2>"$E2E_TMP/bad_peer.err" || status=$?
[ "$status" -eq 2 ] && grep -q "linkpeer, uno, cortex-m3 or mps2-an385" "$E2E_TMP/bad_peer.err" ||
    fail "run-demo --peer nano: status $status, $(cat "$E2E_TMP/bad_peer.err")"
echo "run-demo: summary matches the logs and the scene, on both displays and with both emulated peers"
