#!/usr/bin/python3
"""Draws the classifier's test images (tests/readers/images/*.png), and beside each in <raw folder> its
224×224 RGBA bytes for reference.cjs.    test-images.py <png folder> <raw folder>"""

import struct
import sys
import zlib

import numpy as np


def png(path, rgb):
    h, w, _ = rgb.shape
    raw = b"".join(b"\x00" + rgb[y].tobytes() for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def images():
    y, x = np.mgrid[0:224, 0:224]
    shapes = np.full((224, 224, 3), 255, np.uint8)  # a red disc, a blue square, a yellow triangle
    shapes[(x - 70) ** 2 + (y - 70) ** 2 < 45 ** 2] = (220, 40, 40)
    shapes[(x > 120) & (x < 200) & (y > 30) & (y < 110)] = (40, 70, 200)
    shapes[(y > 130) & (y < 210) & (abs(x - 112) < (y - 130) * 0.6)] = (240, 200, 30)
    yield "shapes", shapes

    land = np.zeros((224, 224, 3), np.uint8)  # sky, sun, hills and a ploughed field
    t = (y / 224.0)[..., None]
    land[:] = (np.array([90, 150, 230]) * (1 - t) + np.array([200, 225, 250]) * t).astype(np.uint8)
    land[(x - 170) ** 2 + (y - 50) ** 2 < 18 ** 2] = (255, 230, 120)
    land[y > 120 + 25 * np.sin(x / 30.0)] = (70, 130, 60)
    land[y > 170] = (110, 160, 50)
    land[(y > 175) & ((x + y) % 14 < 2)] = (90, 140, 40)
    yield "landscape", land

    stripes = np.zeros((224, 224, 3), np.uint8)
    stripes[(x // 16) % 2 == 0] = (250, 250, 250)
    stripes[(x // 16) % 2 == 1] = (30, 30, 30)
    yield "stripes", stripes


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    for name, rgb in images():
        png(f"{sys.argv[1]}/{name}.png", rgb)
        rgba = np.concatenate([rgb, np.full(rgb.shape[:2] + (1,), 255, np.uint8)], axis=2)
        rgba.tofile(f"{sys.argv[2]}/{name}.rgba")


if __name__ == "__main__":
    main()
