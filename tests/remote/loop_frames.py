#!/usr/bin/python3
"""loop_frames.py SCENE OUT COUNT [FIRST LAST]: OUT/frame_0000.png ... as
COUNT symbolic links to SCENE's frames FIRST..LAST-1 (100..399: the part
of huespot-scene's default schedule with a blob in every frame), over and
over: a sequence that keeps the tracker busy as long as a test needs."""
import os
import sys

if len(sys.argv) not in (4, 6):
    sys.exit(__doc__)
scene, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
first, last = (int(v) for v in sys.argv[4:6]) if len(sys.argv) == 6 else (100, 400)
os.makedirs(out, exist_ok=True)
for i in range(count):
    frame = os.path.join(os.path.abspath(scene), f"frame_{first + i % (last - first):03d}.png")
    if not os.path.exists(frame):
        sys.exit(f"loop_frames.py: no {frame}")
    os.symlink(frame, os.path.join(out, f"frame_{i:04d}.png"))
