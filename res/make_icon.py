#!/usr/bin/env python3
"""Draws the program's icon, a red racing car, and writes glarv.ico (48 x 48,
256 colours, as the resource MAINICON) and glarv.png (the same picture with
smooth edges, for the window icon and the Linux desktop entry).

Standard library only. Run from anywhere: python3 res/make_icon.py
"""
import math
import os
import struct
import zlib

SIZE = 48
SUB = 4  # samples per pixel along each axis

OUTLINE = (45, 12, 14)
BODY = (206, 32, 36)
STRIPE = (250, 250, 250)
GLASS = (168, 214, 242)
TYRE = (34, 34, 40)
HUB = (186, 188, 196)
HEADLIGHT = (255, 214, 64)
TAILLIGHT = (120, 10, 16)
SHADOW = (0, 0, 0)


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def rounded_box(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sd(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r

    return sd


def convex(*points):
    """Signed distance (near enough at the edges) to a convex polygon, clockwise on screen."""
    edges = []
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        length = math.hypot(bx - ax, by - ay)
        edges.append((ax, ay, (by - ay) / length, -(bx - ax) / length))

    def sd(x, y):
        return max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)

    return sd


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


body = union(rounded_box(2.5, 22, 45.5, 34, 4.5), convex((12, 23), (18, 12.5), (31, 12.5), (38.5, 23)))
wheels = [circle(13, 34, 6.2), circle(36, 34, 6.2)]
hubs = [circle(13, 34, 2.4), circle(36, 34, 2.4)]
front_window = convex((26, 21), (26, 15), (30, 15), (35, 21))
rear_window = convex((15.5, 21), (19.5, 15), (24.5, 15), (24.5, 21))
stripe = intersect(body, lambda x, y: abs(y - 27.5) - 1.3)
headlight = intersect(body, rounded_box(41.5, 24, 46, 26.5, 1))
taillight = intersect(body, rounded_box(2, 24, 5, 26.5, 1))
shadow = lambda x, y: math.hypot((x - 24.5) / 22, (y - 41) / 2.2) - 1

# Painted in order: a colour and a shape; the outline is the shape grown by a pixel.
LAYERS = [
    (SHADOW + (70,), shadow),
    (OUTLINE + (255,), lambda x, y: body(x, y) - 1),
    (OUTLINE + (255,), lambda x, y: min(w(x, y) for w in wheels) - 1),
    (BODY + (255,), body),
    (STRIPE + (255,), stripe),
    (GLASS + (255,), front_window),
    (GLASS + (255,), rear_window),
    (HEADLIGHT + (255,), headlight),
    (TAILLIGHT + (255,), taillight),
    (OUTLINE + (255,), lambda x, y: min(w(x, y) for w in wheels) - 1),
    (TYRE + (255,), union(*wheels)),
    (HUB + (255,), union(*hubs)),
]


def render():
    """RGBA rows, each sample painted over the last, then averaged per pixel."""
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUB):
                for sx in range(SUB):
                    x, y = px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB
                    r = g = b = a = 0.0
                    for (cr, cg, cb, ca), shape in LAYERS:
                        if shape(x, y) <= 0:
                            alpha = ca / 255
                            r, g, b = (r * a * (1 - alpha) + cr * alpha, g * a * (1 - alpha) + cg * alpha,
                                       b * a * (1 - alpha) + cb * alpha)
                            a = alpha + a * (1 - alpha)
                            if a:
                                r, g, b = r / a, g / a, b / a
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SUB * SUB
            a = acc[3] / n
            if a:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(a * 255)))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def png(pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def palette_of(pixels):
    """The painted colours exactly, the rest of the 256 a 6 x 6 x 6 cube for the
    blended edges. Entry 0 is black, for transparent pixels."""
    base = [(0, 0, 0), OUTLINE, BODY, STRIPE, GLASS, TYRE, HUB, HEADLIGHT, TAILLIGHT]
    cube = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    palette = base + [c for c in cube if c not in base]
    return palette + [(0, 0, 0)] * (256 - len(palette))


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: sum((p - c) ** 2 for p, c in zip(palette[i], colour)))


def ico(pixels):
    """One 8-bit image: BITMAPINFOHEADER (height doubled for the mask), palette,
    colour rows and 1-bit transparency mask, both bottom-up, rows padded to 4 bytes."""
    palette = palette_of(pixels)
    cache = {}
    colour_rows, mask_rows = [], []
    for row in reversed(pixels):
        indices, mask_bits = bytearray(), 0
        for x, (r, g, b, a) in enumerate(row):
            if a >= 128:  # the soft shadow and the outer half of the edges stay see-through
                key = (r, g, b)
                if key not in cache:
                    cache[key] = nearest(palette, key)
                indices.append(cache[key])
            else:
                indices.append(0)
                mask_bits |= 1 << (SIZE - 1 - x)
        colour_rows.append(bytes(indices))
        mask_rows.append(mask_bits.to_bytes(SIZE // 8, "big") + b"\0" * (-(SIZE // 8) % 4))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    image = header + colours + b"".join(colour_rows) + b"".join(mask_rows)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    return directory + image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pixels = render()
    with open(os.path.join(here, "glarv.png"), "wb") as out:
        out.write(png(pixels))
    with open(os.path.join(here, "glarv.ico"), "wb") as out:
        out.write(ico(pixels))


if __name__ == "__main__":
    main()
