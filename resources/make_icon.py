#!/usr/bin/env python3
"""Draws the programs' icon and writes it as vellix.ico.

One icon file with images of 48, 32 and 16 pixels, each in 16 colours, 256 colours and 32-bit
colour, as a Windows icon holds them: BMP images with an AND mask, no PNG; beside it vellix.png,
the 48-pixel image for desktop menus. Run it again after a change of the drawing; the results
are committed.
"""
import math
import struct
import sys
import zlib

SIZES = (48, 32, 16)


def draw(size):
    """RGBA pixels, top row first: a disc with a shine, its hole and a green arrow."""
    pixels = []
    c = (size - 1) / 2.0
    outer = size * 0.47
    hole = size * 0.09
    ring = size * 0.20
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x - c, y - c
            r = math.hypot(dx, dy)
            if r > outer + 0.5 or r < hole - 0.5:
                row.append((0, 0, 0, 0))
                continue
            # Antialiased edge for the 32-bit image; the paletted ones cut at alpha 128.
            alpha = 1.0
            if r > outer - 0.5:
                alpha = outer + 0.5 - r
            elif r < hole + 0.5:
                alpha = r - (hole - 0.5)
            angle = math.atan2(dy, dx)
            if r < ring:
                col = (200, 200, 210)
            else:
                shine = 0.5 + 0.5 * math.cos(2 * angle + 0.8)
                base = (40, 90, 200)
                col = tuple(int(b + (255 - b) * 0.55 * shine) for b in base)
            if r > outer - max(1.0, size / 24):
                col = (20, 40, 110)
            row.append(col + (int(255 * max(0.0, min(1.0, alpha))),))
        pixels.append(row)
    # A green arrow pointing down-right, in the lower right quarter: "start".
    s = size / 48.0
    tri = [(26 * s, 30 * s), (46 * s, 30 * s), (36 * s, 46 * s)]

    def inside(px, py):
        (x1, y1), (x2, y2), (x3, y3) = tri
        d = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3)
        a = ((y2 - y3) * (px - x3) + (x3 - x2) * (py - y3)) / d
        b = ((y3 - y1) * (px - x3) + (x1 - x3) * (py - y3)) / d
        return a >= 0 and b >= 0 and a + b <= 1

    for y in range(size):
        for x in range(size):
            if inside(x + 0.5, y + 0.5):
                pixels[y][x] = (30, 170, 60, 255)
            elif 31 * s <= x + 0.5 <= 41 * s and 18 * s <= y + 0.5 <= 30 * s:
                pixels[y][x] = (30, 170, 60, 255)
    return pixels


def palette16():
    return [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
            (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
            (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def palette256():
    pal = palette16()
    for r in range(6):
        for g in range(6):
            for b in range(6):
                pal.append((r * 51, g * 51, b * 51))
    while len(pal) < 256:
        v = (len(pal) - 232) * 10 + 8
        pal.append((v, v, v))
    return pal[:256]


def nearest(pal, rgb):
    return min(range(len(pal)), key=lambda i: sum((a - b) ** 2 for a, b in zip(pal[i], rgb)))


def row_bytes(bits, width):
    return ((bits * width + 31) // 32) * 4


def image(pixels, bits):
    size = len(pixels)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, 0, 0, 0,
                         0 if bits == 32 else (1 << bits), 0)
    out = bytearray(header)
    pal = None
    if bits == 4:
        pal = palette16()
    elif bits == 8:
        pal = palette256()
    if pal:
        for (r, g, b) in pal:
            out += bytes((b, g, r, 0))
    stride = row_bytes(bits, size)
    for y in reversed(range(size)):
        line = bytearray()
        if bits == 32:
            for (r, g, b, a) in pixels[y]:
                line += bytes((b, g, r, a))
        else:
            idx = [nearest(pal, p[:3]) if p[3] >= 128 else 0 for p in pixels[y]]
            if bits == 8:
                line += bytes(idx)
            else:
                for i in range(0, size, 2):
                    hi = idx[i]
                    lo = idx[i + 1] if i + 1 < size else 0
                    line.append((hi << 4) | lo)
        line += bytes(stride - len(line))
        out += line
    mask_stride = row_bytes(1, size)
    for y in reversed(range(size)):
        line = bytearray(mask_stride)
        for x, p in enumerate(pixels[y]):
            if p[3] < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def png(pixels):
    """The 32-bit image as a PNG, for desktop menus, which do not read icon files."""
    size = len(pixels)
    raw = b''.join(b'\0' + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main(path):
    entries = []
    for size in SIZES:
        pixels = draw(size)
        for bits in (4, 8, 32):
            entries.append((size, bits, image(pixels, bits)))
    out = bytearray(struct.pack('<HHH', 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for size, bits, data in entries:
        colours = 16 if bits == 4 else 0
        out += struct.pack('<BBBBHHII', size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    for _, _, data in entries:
        out += data
    with open(path, 'wb') as f:
        f.write(out)
    with open(path.rsplit('.', 1)[0] + '.png', 'wb') as f:
        f.write(png(draw(48)))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'vellix.ico')
