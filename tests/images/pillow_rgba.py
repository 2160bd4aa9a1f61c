#!/usr/bin/env python3
"""Writes what Pillow reads from pictures: for each file F given, F.rgba
holds "width height\n" and then the pixels as RGBA bytes, top row first.
Greyscale of 16 bits is reduced to the high byte of each sample (Pillow's
own RGBA conversion clips it instead). One run serves many files, since
starting Python costs more than reading them."""
import sys
from PIL import Image

for name in sys.argv[1:]:
    image = Image.open(name)
    image.load()
    if image.mode in ("I;16", "I;16B", "I"):
        image = image.point(lambda v: v / 256).convert("L")
    rgba = image.convert("RGBA")
    with open(name + ".rgba", "wb") as out:
        out.write(b"%d %d\n" % rgba.size)
        out.write(rgba.tobytes())
