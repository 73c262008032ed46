# Checks huespot-sim's keypoint lines and linkpeer's decoded target frames
# against a scene's ground truth:
#   awk [-v tol=PX] -f check_targets.awk truth.csv sim.out peer.out
# Console keypoint lines come in groups of N lines (N = the count they
# carry), one group per frame with blobs, in frame order; group g belongs to
# the g-th truth frame with a detectable disk and to the g-th target frame of
# the peer. Each keypoint must be a detectable disk of its frame (within
# tol px); the ranking, run on the true diameters in the tracker's order,
# picks the disks whose truth x each target frame must carry (within tol),
# and whose printed x it must carry exactly.
BEGIN { FS = "[, ]+"; if (tol == "") tol = 1.0 }
function abs(v) { return v < 0 ? -v : v }
function bad(msg) { print "mismatch: " msg > "/dev/stderr"; failed = 1; exit 1 }
FILENAME == ARGV[1] {                        # truth.csv
    if (FNR == 1 || $6 != 1) next
    if (!($1 in disks)) order[++frames] = $1
    k = ++disks[$1]; tx[$1, k] = $2; ty[$1, k] = $3; td[$1, k] = $4
    next
}
FILENAME == ARGV[2] && /^keypoints1 / {      # tracker stdout
    # keypoints1 N ,x X, y Y, size S
    n = $2; gx[++kp] = $4; gy[kp] = $6; gn[kp] = n
    next
}
FILENAME == ARGV[3] && /^frame / {           # peer stdout
    sub(/x1=/, "", $3); sub(/x2=/, "", $4)
    px1[++pf] = $3; px2[pf] = $4
    next
}
END {
    if (failed) exit 1
    line = 0; max = 0; second = 0
    for (g = 1; g <= frames; g++) {
        f = order[g]; n = disks[f]
        if (gn[line + 1] != n) bad("frame " f ": tracker reported " gn[line + 1] " blobs, truth has " n)
        # Match each keypoint, in the tracker order, to its truth disk.
        delete used
        for (i = 0; i < n; i++) {
            line++
            if (gn[line] != n) bad("frame " f ": count field " gn[line] " on line " i " of " n)
            hit = 0
            for (k = 1; k <= n; k++)
                if (!(k in used) && abs(gx[line] - tx[f, k]) <= tol && abs(gy[line] - ty[f, k]) <= tol) { hit = k; break }
            if (!hit) bad("frame " f ": keypoint x " gx[line] " y " gy[line] " is no truth disk")
            used[hit] = 1; disk[i] = hit; kx[i] = gx[line]
        }
        # The ranking, on the true diameters in the tracker order.
        for (i = 0; i < n; i++)
            if (max >= n || td[f, disk[max]] < td[f, disk[i]]) { second = max; max = i }
        want1 = tx[f, disk[max]]; exact1 = kx[max]
        want2 = second < n ? tx[f, disk[second]] : want1
        exact2 = second < n ? kx[second] : exact1
        if (abs(px1[g] - want1) > tol || abs(px2[g] - want2) > tol)
            bad("frame " f ": peer got x1=" px1[g] " x2=" px2[g] ", truth of the ranked disks is " want1 ", " want2)
        if (px1[g] != exact1 || px2[g] != exact2)
            bad("frame " f ": peer got x1=" px1[g] " x2=" px2[g] ", tracker printed " exact1 ", " exact2)
    }
    if (line != kp) bad("tracker printed " kp " keypoint lines, truth accounts for " line)
    print "checked " frames " frames, " kp " blobs"
}