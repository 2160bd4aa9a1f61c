#!/usr/bin/env python3
"""Writes what Pillow reads from one frame of a file, as pillow_rgba.py
does for whole pictures: for an argument F@N, frame N of F (seek(N); a PSD
layer for N >= 1) goes to F@N.rgba; for F@last the last frame of a GIF,
cut to the box its image covers. "width height\n", then RGBA bytes."""
import sys
from PIL import Image

for argument in sys.argv[1:]:
    name, frame = argument.rsplit("@", 1)
    image = Image.open(name)
    if frame == "last":
        image.seek(getattr(image, "n_frames", 1) - 1)
        image.load()
        image = image.crop(image.dispose_extent)
    else:
        image.seek(int(frame))
        image.load()
    rgba = image.convert("RGBA")
    with open(argument + ".rgba", "wb") as out:
        out.write(b"%d %d\n" % rgba.size)
        out.write(rgba.tobytes())
