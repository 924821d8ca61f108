#!/usr/bin/env python3
"""Draws the channel window's own pictures: the engine's icon, the
registered-client button's client icons, and the engine properties sheet's
machine and output-device pictures. Plain Python (zlib only): shapes drawn at
four times the size and averaged down, written as RGBA PNG files beside this
script. Run it again after changing a drawing and commit the pictures."""

import os
import struct
import zlib

SCALE = 4


class Canvas:
    def __init__(self, size):
        self.size = size
        self.big = size * SCALE
        self.pixels = [[(0, 0, 0, 0)] * self.big for _ in range(self.big)]

    def _span(self, x0, y0, x1, y1):
        b = self.big
        return (max(0, int(x0 * SCALE)), max(0, int(y0 * SCALE)),
                min(b, int(x1 * SCALE + 0.999)), min(b, int(y1 * SCALE + 0.999)))

    def _put(self, x, y, colour):
        r, g, b, a = colour
        if a == 255:
            self.pixels[y][x] = colour
            return
        pr, pg, pb, pa = self.pixels[y][x]
        alpha = a / 255.0
        out = alpha + pa / 255.0 * (1 - alpha)
        if out <= 0:
            return
        mix = lambda c, p: int((c * alpha + p * (pa / 255.0) * (1 - alpha)) / out)
        self.pixels[y][x] = (mix(r, pr), mix(g, pg), mix(b, pb), int(out * 255))

    def shape(self, box, inside, colour):
        sx0, sy0, sx1, sy1 = self._span(*box)
        for y in range(sy0, sy1):
            for x in range(sx0, sx1):
                if inside((x + 0.5) / SCALE, (y + 0.5) / SCALE):
                    self._put(x, y, colour)

    def rect(self, x0, y0, x1, y1, colour, radius=0.0):
        def inside(x, y):
            if radius <= 0:
                return True
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
        self.shape((x0, y0, x1, y1), inside, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        self.shape((cx - rx, cy - ry, cx + rx, cy + ry),
                   lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1, colour)

    def polygon(self, points, colour):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                (xi, yi), (xj, yj) = points[i], points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        self.shape((min(xs), min(ys), max(xs), max(ys)), inside, colour)

    def write(self, path):
        rows = []
        for y in range(self.size):
            row = bytearray([0])
            for x in range(self.size):
                acc = [0, 0, 0, 0]
                for dy in range(SCALE):
                    for dx in range(SCALE):
                        r, g, b, a = self.pixels[y * SCALE + dy][x * SCALE + dx]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                n = SCALE * SCALE
                alpha = acc[3]
                if alpha:
                    row += bytes([acc[0] // alpha, acc[1] // alpha, acc[2] // alpha, alpha // n])
                else:
                    row += bytes(4)
            rows.append(bytes(row))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        header = struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + \
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


SILVER = (196, 200, 206, 255)
LIGHT = (230, 232, 236, 255)
DARK = (40, 42, 48, 255)
SCREEN = (30, 60, 110, 255)
SHINE = (90, 140, 210, 255)
WHITE = (250, 250, 250, 255)
GOLD = (214, 170, 60, 255)
OUTLINE = (110, 114, 122, 255)


def laptop(c, lid, base, thin):
    c.polygon([(10, 12), (54, 12), (54, 42), (10, 42)], lid)
    c.rect(13, 15, 51, 39, SCREEN)
    c.rect(16, 18, 30, 24, SHINE)
    depth = 3 if thin else 6
    c.polygon([(4, 43), (60, 43), (56, 43 + depth), (8, 43 + depth)], base)
    c.rect(26, 43, 38, 44.5, OUTLINE)


def display(c, chin):
    c.rect(6, 8, 58, 44, SILVER, 3)
    c.rect(9, 11, 55, 38 if chin else 41, SCREEN)
    c.rect(12, 14, 28, 20, SHINE)
    c.polygon([(27, 44), (37, 44), (40, 54), (24, 54)], SILVER)
    c.rect(20, 54, 44, 57, OUTLINE, 1.5)


def card(c, board, connectors, connector_colour, boxes=0):
    c.rect(6, 16, 54, 46, board, 2)
    c.rect(54, 12, 59, 52, SILVER)             # the bracket
    for i in range(connectors):
        c.ellipse(56.5, 17 + i * 34 / max(1, connectors - 1) if connectors > 1 else 32, 2.2, 2.2, connector_colour)
    for i in range(8):                          # the edge connector's fingers
        c.rect(12 + i * 4.5, 46, 15 + i * 4.5, 51, GOLD)
    for i in range(boxes):
        c.rect(12 + i * 12, 22, 21 + i * 12, 31, DARK, 1)


def box(c, body, front, connectors):
    c.rect(6, 18, 58, 46, body, 4)
    c.rect(9, 21, 55, 43, front, 2)
    for i in range(connectors):
        c.ellipse(15 + i * 34 / max(1, connectors - 1), 38, 2.6, 2.6, GOLD)
    c.rect(13, 25, 30, 29, SHINE, 1)


def draw(name, size, paint):
    c = Canvas(size)
    paint(c)
    c.write(os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".png"))


def vantor(c):
    c.rect(4, 4, 60, 60, (28, 38, 64, 255), 12)
    c.rect(8, 8, 56, 56, (46, 66, 112, 255), 9)
    c.polygon([(24, 18), (46, 32), (24, 46)], WHITE)
    c.ellipse(48, 16, 5, 5, (230, 40, 40, 255))


def jelmar(c):
    c.rect(1, 1, 31, 31, (214, 96, 32, 255), 7)
    c.ellipse(16, 16, 9, 9, WHITE)
    c.ellipse(16, 16, 5, 5, (220, 30, 30, 255))


def kestov(c):
    c.rect(1, 1, 31, 31, (40, 96, 180, 255), 7)
    c.rect(6, 8, 26, 26, WHITE, 2)
    c.rect(6, 8, 26, 12, (220, 50, 50, 255), 2)
    for row in range(3):
        for col in range(3):
            c.rect(8.5 + col * 6, 14 + row * 4, 11.5 + col * 6, 16.5 + row * 4, (40, 96, 180, 255))


def macmini(c):
    c.rect(6, 26, 58, 42, SILVER, 6)
    c.rect(8, 40, 56, 42, OUTLINE)
    c.rect(26, 33, 38, 34.5, DARK)
    c.ellipse(50, 34, 1.5, 1.5, WHITE)


def macpro(c):
    c.rect(16, 6, 48, 58, SILVER, 3)
    c.rect(16, 6, 48, 12, OUTLINE, 3)
    for y in range(16, 54, 4):
        for x in range(20, 46, 4):
            c.ellipse(x + 1, y + 1, 1.1, 1.1, OUTLINE)


def nmacpro(c):
    c.rect(20, 10, 44, 56, DARK, 4)
    c.ellipse(32, 10, 12, 4, (70, 72, 80, 255))
    c.ellipse(32, 10, 7, 2.4, (20, 20, 24, 255))
    c.rect(22, 14, 25, 54, (80, 84, 92, 255))


def xserve(c):
    c.rect(2, 24, 62, 40, SILVER, 1.5)
    for i in range(3):
        c.rect(6 + i * 14, 27, 18 + i * 14, 37, OUTLINE, 1)
        c.ellipse(8 + i * 14, 32, 0.9, 0.9, (80, 200, 90, 255))
    c.rect(48, 28, 59, 36, DARK, 1)


DRAWINGS = {
    "Vantor": (64, vantor),
    "Jelmar": (32, jelmar),
    "Kestov": (32, kestov),
    "com.apple.macmini": (64, macmini),
    "com.apple.imac": (64, lambda c: display(c, True)),
    "com.apple.macbookair": (64, lambda c: laptop(c, SILVER, LIGHT, True)),
    "com.apple.macbookpro": (64, lambda c: laptop(c, OUTLINE, SILVER, False)),
    "com.apple.macbook": (64, lambda c: laptop(c, WHITE, LIGHT, False)),
    "com.apple.macpro": (64, macpro),
    "com.apple.nmacpro": (64, nmacpro),
    "com.apple.xserve": (64, xserve),
    "com.apple.cinemadisplay": (64, lambda c: display(c, False)),
    "com.aja.ioxt": (64, lambda c: box(c, (60, 62, 70, 255), (100, 104, 114, 255), 4)),
    "com.aja.io4k": (64, lambda c: box(c, (30, 30, 34, 255), (70, 30, 30, 255), 6)),
    "com.aja.kona3g": (64, lambda c: card(c, (30, 90, 50, 255), 4, GOLD, 2)),
    "com.aja.konalheplus": (64, lambda c: card(c, (30, 60, 110, 255), 3, GOLD, 1)),
    "com.aja.konalhi": (64, lambda c: card(c, (40, 80, 130, 255), 2, GOLD, 1)),
    "com.aja": (64, lambda c: card(c, (150, 30, 30, 255), 2, GOLD)),
    "com.blackmagic": (64, lambda c: card(c, (28, 28, 30, 255), 3, (240, 130, 30, 255), 1)),
}

if __name__ == "__main__":
    for name, (size, paint) in DRAWINGS.items():
        draw(name, size, paint)
