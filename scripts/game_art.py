#!/usr/bin/env python3
"""Draws the demo game's pictures (examples/game/*.png): a tile sheet and a sprite sheet.

Plain Python, no imaging library: each picture is a function of (x, y), written as an 8-bit RGB
PNG. Magenta (FF00FF) is the game's mask colour. Run again after a change and commit the PNGs.
"""
import math, os, struct, sys, zlib

MASK = (255, 0, 255)


def write_png(path, w, h, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def tile(x, y):
    # Four 16 x 16 tiles side by side: grass, water, stone, sand, each with a little pattern.
    t, u, v = x // 16, x % 16, y
    if t == 0:
        return (40, 110 + ((u * 7 + v * 3) % 5) * 8, 40)
    if t == 1:
        wave = int(20 * math.sin((u + v * 2) * 0.6))
        return (30, 70 + wave, 150 + wave)
    if t == 2:
        edge = u in (0, 15) or v in (0, 15) or (v == 7 and u < 8) or (u == 8 and v > 7)
        return (70, 70, 80) if edge else (120, 120, 130)
    return (190 + (u ^ v) % 3 * 10, 170, 100)


def sprite(x, y):
    # A 32 x 32 ship pointing right, then a 16 x 16 orb at x 32..47 (rows 16..31 masked).
    if x < 32:
        dx, dy = x - 15.5, y - 15.5
        body = dx > -12 and abs(dy) < (12 - dx) * 0.5 + 1 and dx < 13
        if not body:
            return MASK
        if (dx - 4) ** 2 + dy * dy < 12:
            return (120, 220, 255)
        return (230, 230, 240) if abs(dy) < 3 else (200, 60, 60)
    if y >= 16:
        return MASK
    dx, dy = x - 32 - 7.5, y - 7.5
    d = dx * dx + dy * dy
    if d > 56:
        return MASK
    glow = int(255 - d * 3)
    return (255, max(glow, 60), 40)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "examples", "game")
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "tiles.png"), 64, 16, tile)
    write_png(os.path.join(out, "sprites.png"), 48, 32, sprite)


if __name__ == "__main__":
    main()
