#!/usr/bin/env python3
# Draws Astrel's timeline pictures (play, skip and next-action icons, the
# show/hide icon) as small PNG files into this folder. Each icon is a simple
# shape on a transparent ground; the small forms are the same shapes smaller.
import struct, zlib, os

def png(path, w, h, pixel):
    rows = b''
    for y in range(h):
        rows += b'\0' + b''.join(bytes(pixel(x + 0.5, y + 0.5)) for x in range(w))
    def chunk(kind, data):
        c = struct.pack('>I', len(data)) + kind + data
        return c + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)

CLEAR = (0, 0, 0, 0)

def shapes(*tests, colour):
    def pixel(x, y):
        return colour if any(t(x, y) for t in tests) else CLEAR
    return pixel

def triangle(x0, y0, x1, y1):  # pointing right inside the box
    def t(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1): return False
        mid, half = (y0 + y1) / 2, (y1 - y0) / 2
        return abs(y - mid) <= half * (1 - (x - x0) / (x1 - x0))
    return t

def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1

def ring(cx, cy, r, width):
    return lambda x, y: abs(((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 - r) <= width / 2

def icon(name, size, colour, make):
    png(name + '.png', size, size, shapes(*make(size), colour=colour))
    s = max(6, size * 2 // 3)
    png(name + 'Small.png', s, s, shapes(*make(s), colour=colour))

GREEN, WHITE, ORANGE, RED, CYAN, YELLOW = (60, 220, 90, 255), (240, 240, 240, 255), (255, 150, 30, 255), \
    (230, 60, 50, 255), (60, 200, 230, 255), (250, 220, 60, 255)

play = lambda n: [triangle(n * .2, n * .15, n * .85, n * .85)]
skip = lambda n: [triangle(n * .1, n * .15, n * .65, n * .85), box(n * .7, n * .15, n * .85, n * .85)]
hold = lambda n: [box(n * .2, n * .15, n * .4, n * .85), box(n * .6, n * .15, n * .8, n * .85)]
cue = lambda n: [box(n * .15, n * .15, n * .3, n * .85), triangle(n * .35, n * .15, n * .85, n * .85)]
replay = lambda n: [ring(n / 2, n / 2, n * .33, max(1.5, n * .14))]
holdnext = lambda n: [box(n * .1, n * .15, n * .3, n * .85), triangle(n * .4, n * .15, n * .9, n * .85)]

icon('LiveTimelinePlayIcon', 24, GREEN, play)
png('LiveTimelinePlaySmallIcon.png', 14, 14, shapes(*play(14), colour=GREEN))
icon('LiveTimelineSkipIcon', 24, WHITE, skip)
png('LiveTimelineSkipSmallIcon.png', 14, 14, shapes(*skip(14), colour=WHITE))
for f in ('LiveTimelinePlayIconSmall.png', 'LiveTimelineSkipIconSmall.png'):
    os.remove(f)
icon('TimelineActionPlay', 15, GREEN, play)
icon('TimelineActionCue', 15, YELLOW, cue)
icon('TimelineActionHold', 15, RED, hold)
icon('TimelineActionHoldCueNext', 15, ORANGE, holdnext)
icon('TimelineActionHoldPlayNext', 15, ORANGE, lambda n: holdnext(n) + [box(n * .9, n * .15, n, n * .85)])
icon('TimelineActionReplayStart', 15, CYAN, replay)
icon('TimelineActionReplayEnd', 15, CYAN, lambda n: replay(n) + [box(n * .45, 0, n * .55, n * .3)])
icon('TimelineActionReplayNext', 15, CYAN, lambda n: replay(n) + [triangle(n * .35, n * .3, n * .7, n * .7)])
icon('TimelineActionReplayCue', 15, CYAN, lambda n: replay(n) + [box(n * .4, n * .35, n * .6, n * .65)])
# The show/hide button's eye.
png('TimelineHiddenIcon.png', 16, 10, shapes(
    lambda x, y: ((x - 8) / 7.5) ** 2 + ((y - 5) / 4.5) ** 2 <= 1 and not (((x - 8) / 6) ** 2 + ((y - 5) / 3) ** 2 <= 1),
    lambda x, y: (x - 8) ** 2 + (y - 5) ** 2 <= 4, colour=WHITE))
