#!/usr/bin/env python3
"""Rewrites a PNG file with its image data cut into IDAT chunks of a given
size (CRCs recomputed): rechunk_png.py in out size."""
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
size = int(sys.argv[3])
chunks, pos, idat = [], 8, b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    pos += 12 + length
    if kind == b"IDAT":
        if not idat:
            chunks.append((b"IDAT", None))
        idat += body
    else:
        chunks.append((kind, body))
out = bytearray(data[:8])
for kind, body in chunks:
    parts = [idat[i:i + size] for i in range(0, len(idat), size)] if body is None else [body]
    for part in parts:
        out += struct.pack(">I4s", len(part), kind) + part + struct.pack(">I", zlib.crc32(kind + part) & 0xFFFFFFFF)
open(sys.argv[2], "wb").write(out)
