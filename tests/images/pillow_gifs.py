#!/usr/bin/env python3
"""Writes GIF files with Pillow's own writer: the first argument is a
picture, each further argument COLOURS:INTERLACE:WIDTHxHEIGHT:PATH makes
one GIF of the picture cut to that size and quantized to that many
colours, interlaced when INTERLACE is 1."""
import sys
from PIL import Image

source = Image.open(sys.argv[1]).convert("RGB")
for job in sys.argv[2:]:
    colours, interlace, size, path = job.split(":", 3)
    width, height = (int(v) for v in size.split("x"))
    picture = source.crop((0, 0, width, height)).quantize(int(colours))
    picture.save(path, interlace=interlace == "1")
