#!/usr/bin/env python3
"""Draws the runtime's own images (pointers, frame buttons, control elements,
skin pieces and file icons) as PNG files under the folder given, one file per
member of the runtime's resource archive. Every image is drawn here from
shapes; the output is the same on every run."""
import math
import os
import struct
import sys
import zlib

BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREY = (128, 128, 128, 255)
LIGHT = (212, 208, 200, 255)
DARK = (64, 64, 64, 255)
BLUE = (10, 36, 106, 255)
SKY = (166, 202, 240, 255)
YELLOW = (240, 200, 80, 255)
GREEN = (60, 150, 60, 255)
RED = (190, 40, 40, 255)


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.pixels = [[fill] * w for _ in range(h)]

    def put(self, x, y, color):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.pixels[y][x] = color

    def area(self, x1, y1, x2, y2, color):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                self.put(x, y, color)

    def rect(self, x1, y1, x2, y2, color):
        for x in range(x1, x2 + 1):
            self.put(x, y1, color)
            self.put(x, y2, color)
        for y in range(y1, y2 + 1):
            self.put(x1, y, color)
            self.put(x2, y, color)

    def line(self, x1, y1, x2, y2, color):
        steps = max(abs(x2 - x1), abs(y2 - y1), 1)
        for i in range(steps + 1):
            self.put(round(x1 + (x2 - x1) * i / steps), round(y1 + (y2 - y1) * i / steps), color)

    def polygon(self, points, fill, outline=None):
        ys = [p[1] for p in points]
        for y in range(min(ys), max(ys) + 1):
            crossings = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= y < by) or (by <= y < ay):
                    crossings.append(ax + (y - ay) * (bx - ax) / (by - ay))
            crossings.sort()
            for left, right in zip(crossings[::2], crossings[1::2]):
                for x in range(math.ceil(left), math.floor(right) + 1):
                    self.put(x, y, fill)
        if outline:
            for a, b in zip(points, points[1:] + points[:1]):
                self.line(a[0], a[1], b[0], b[1], outline)

    def disc(self, cx, cy, r, color):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, color)

    def gradient(self, x1, y1, x2, y2, top, bottom, vertical=True):
        span = (y2 - y1) if vertical else (x2 - x1)
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                t = ((y - y1) if vertical else (x - x1)) / max(span, 1)
                self.put(x, y, tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))

    def png(self):
        rows = b"".join(b"\0" + bytes(c for px in row for c in px) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


# ---- Pointers: 32 x 32, black outlines on white, hot spots as the skin states ----

def arrow_pointer():
    c = Canvas(32, 32)
    c.polygon([(0, 0), (0, 16), (4, 12), (7, 18), (9, 17), (6, 11), (11, 11)], WHITE, BLACK)
    return c


def ibeam_pointer():
    c = Canvas(32, 32)
    c.line(1, 0, 7, 0, BLACK)
    c.line(4, 0, 4, 15, BLACK)
    c.line(1, 15, 7, 15, BLACK)
    return c


def cross_pointer():
    c = Canvas(32, 32)
    c.area(7, 0, 9, 16, WHITE)
    c.area(0, 7, 16, 9, WHITE)
    c.line(8, 0, 8, 16, BLACK)
    c.line(0, 8, 16, 8, BLACK)
    return c


def double_arrow(c, ax, ay, bx, by):
    """A two-headed arrow from (ax, ay) to (bx, by), heads three pixels deep."""
    c.line(ax, ay, bx, by, BLACK)
    length = math.hypot(bx - ax, by - ay)
    ux, uy = (bx - ax) / length, (by - ay) / length
    for (px, py, dx, dy) in ((ax, ay, ux, uy), (bx, by, -ux, -uy)):
        left = (round(px + 3 * dx - 3 * dy), round(py + 3 * dy + 3 * dx))
        right = (round(px + 3 * dx + 3 * dy), round(py + 3 * dy - 3 * dx))
        c.polygon([(px, py), left, right], BLACK)


def move_pointer():
    c = Canvas(32, 32)
    double_arrow(c, 10, 0, 10, 20)
    double_arrow(c, 0, 10, 20, 10)
    return c


def size_pointer(ax, ay, bx, by):
    def draw():
        c = Canvas(32, 32)
        double_arrow(c, ax, ay, bx, by)
        return c
    return draw


# ---- Frame buttons and small elements, black glyphs on transparent ----

def frame_glyph(kind):
    def draw():
        c = Canvas(11, 11)
        if kind == "minimize":
            c.area(2, 8, 7, 9, BLACK)
        elif kind == "maximize":
            c.rect(1, 1, 9, 9, BLACK)
            c.line(1, 2, 9, 2, BLACK)
        elif kind == "restore":
            c.rect(3, 1, 9, 6, BLACK)
            c.line(3, 2, 9, 2, BLACK)
            c.area(1, 4, 7, 9, (0, 0, 0, 0))
            c.rect(1, 4, 7, 9, BLACK)
            c.line(1, 5, 7, 5, BLACK)
        else:
            for i in range(1, 9):
                c.area(i, i, i + 1, i, BLACK)
                c.area(i, 9 - i, i + 1, 9 - i, BLACK)
        return c
    return draw


def arrow_element(direction):
    def draw():
        c = Canvas(7, 7)
        shapes = {
            "up": [(3, 1), (6, 4), (0, 4)],
            "down": [(0, 2), (6, 2), (3, 5)],
            "left": [(1, 3), (4, 0), (4, 6)],
            "right": [(2, 0), (5, 3), (2, 6)],
        }
        c.polygon(shapes[direction], BLACK)
        return c
    return draw


def option_box(selected, disabled):
    def draw():
        c = Canvas(13, 13)
        c.disc(6, 6, 6, GREY)
        c.disc(6, 6, 5, LIGHT if disabled else WHITE)
        if selected:
            c.disc(6, 6, 2, GREY if disabled else BLACK)
        return c
    return draw


# ---- Designer toolbox pictures of the controls, 16 x 16 ----

def control_picture(kind):
    def draw():
        c = Canvas(16, 16)
        if kind == "button":
            c.area(1, 4, 14, 11, LIGHT)
            c.rect(1, 4, 14, 11, DARK)
            c.line(2, 5, 13, 5, WHITE)
        elif kind in ("editbox", "databox", "dropbox", "listbox"):
            bottom = 13 if kind == "listbox" else 10
            c.area(1, 3, 14, bottom, WHITE)
            c.rect(1, 3, 14, bottom, GREY)
            if kind == "editbox":
                c.line(4, 5, 4, 8, BLACK)
            if kind == "dropbox":
                c.area(10, 4, 13, 9, LIGHT)
                c.polygon([(10, 6), (13, 6), (11, 8)], BLACK)
            if kind == "listbox":
                c.area(2, 6, 13, 7, BLUE)
            if kind == "databox":
                c.line(3, 6, 8, 6, BLACK)
        elif kind == "label":
            c.line(3, 12, 8, 3, BLACK)
            c.line(8, 3, 12, 12, BLACK)
            c.line(5, 9, 10, 9, BLACK)
        elif kind == "calendar":
            c.area(1, 2, 14, 14, WHITE)
            c.rect(1, 2, 14, 14, GREY)
            c.area(1, 2, 14, 4, RED)
            for y in (7, 10, 13):
                for x in (3, 6, 9, 12):
                    c.put(x, y, BLACK)
        elif kind == "progressbar":
            c.rect(0, 5, 15, 10, GREY)
            c.area(1, 6, 9, 9, GREEN)
        elif kind == "scrollbar-horiz":
            c.area(0, 5, 15, 10, LIGHT)
            c.rect(0, 5, 15, 10, GREY)
            c.area(6, 6, 9, 9, GREY)
        elif kind == "statusbar":
            c.area(0, 10, 15, 15, LIGHT)
            c.line(0, 10, 15, 10, GREY)
            c.line(9, 11, 9, 15, GREY)
        elif kind == "menu":
            c.area(1, 1, 14, 14, WHITE)
            c.rect(1, 1, 14, 14, GREY)
            for y in (4, 8, 12):
                c.line(3, y, 12, y, BLACK)
        return c
    return draw


# ---- The Aqua skin's pieces ----
#
# The frame: a window's outline holds a 3-pixel shadow, a dark contour, a
# light face and (at the top) a 22-row glassy caption; the client area starts
# 5 pixels in on the left, 25 down, and ends 7 from the right and 6 from the
# bottom. Each border image covers its edge and leaves the client clear.

def blend(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def shade(alpha):
    return (0, 0, 0, alpha)


CLEAR = (0, 0, 0, 0)
CONTOUR = (96, 96, 96, 255)
FACE = (232, 232, 232, 255)
GLASS_TOP, GLASS_MIDDLE, GLASS_BOTTOM = (250, 250, 250, 255), (214, 214, 214, 255), (190, 190, 190, 255)
BLUE_TOP, BLUE_MIDDLE, BLUE_BOTTOM = (170, 210, 250, 255), (70, 140, 220, 255), (40, 100, 190, 255)


def gloss(t, top, middle, bottom):
    """A glass face from 0 (top) to 1 (bottom): a bright upper half, a step, a deeper lower half."""
    return blend(top, middle, t * 2) if t < 0.5 else blend(middle, bottom, (t - 0.5) * 2)


def caption_row(y):
    """The top edge, row by row: shadow, contour, caption, then the client's rows."""
    if y < 3:
        return shade((15, 35, 60)[y])
    if y == 3:
        return CONTOUR
    if y < 25:
        return gloss((y - 4) / 20, GLASS_TOP, GLASS_MIDDLE, GLASS_BOTTOM)
    return CLEAR


def left_column(x):
    return (shade(20), shade(40), shade(70), CONTOUR, FACE)[x] if x < 5 else CLEAR


def right_column(x):
    """Of the 9 columns from W - 9: two over the client, then face, contour, shadow."""
    return (CLEAR, CLEAR, FACE, CONTOUR, shade(70), shade(50), shade(35), shade(20), shade(10))[x]


def bottom_row(y):
    """Of the 9 rows from H - 9: three over the client, then face, contour, shadow."""
    return (CLEAR, CLEAR, CLEAR, FACE, CONTOUR, shade(60), shade(40), shade(25), shade(10))[y]


def aqua_edge(w, h, pixel):
    def draw():
        c = Canvas(w, h)
        for y in range(h):
            for x in range(w):
                c.put(x, y, pixel(x, y))
        return c
    return draw


def rounded(x, y, cx, cy, r):
    """Outside the quarter circle of radius r about (cx, cy) on the corner's side."""
    return (x - cx) ** 2 + (y - cy) ** 2 > r * r


def top_left(x, y):
    if y >= 25:
        return left_column(x)
    if x < 3 or y < 3 or (x < 9 and y < 9 and rounded(x, y, 9, 9, 6)):
        return shade(30) if x >= 3 - (y >= 3) or y >= 3 else shade(15)
    if x == 3 or (x < 10 and y < 10 and rounded(x, y, 9, 9, 5)):
        return CONTOUR
    return caption_row(y)


def top_right(x, y):
    """16 columns from W - 16; the frame's right side is its last 9."""
    side = x - 7
    if y >= 25:
        return right_column(side) if side >= 0 else CLEAR
    if side >= 4 or y < 3 or (side >= -4 and y < 9 and rounded(x, y, 6, 9, 6)):
        return shade(30)
    if side == 3 or (side >= -4 and y < 10 and rounded(x, y, 6, 9, 5)):
        return CONTOUR
    return caption_row(y)


def bottom_left(x, y):
    if x >= 5:
        return bottom_row(y)
    if y >= 5:
        return shade(30)
    return left_column(x) if y < 4 or x < 3 else CONTOUR


def bottom_right(x, y):
    side = x - 7
    if side < 0:
        return bottom_row(y)
    if y >= 5 or side >= 4:
        return shade(25)
    if y == 4 or side == 3:
        return CONTOUR
    return right_column(side) if y < 3 else FACE


# The pill of a push button: for a button 96 pixels high the caps are
# 107 x 178, the button's top-left corner at (40, 7) of the left cap and its
# right edge at column 66 of the right cap; the ends are half circles of the
# button's height. Alpha above 75 is the button; the soft shadow below it is
# not.
PILL_TOP, PILL_HEIGHT = 7, 96
PILL_RADIUS = PILL_HEIGHT / 2
PILL_MIDDLE = PILL_TOP + PILL_RADIUS - 0.5


def pill_distance(x, y, centre, left):
    """How far (x, y) lies inside the pill's edge; negative outside."""
    if (left and x >= centre) or (not left and x <= centre):
        return min(y - PILL_TOP + 0.5, PILL_TOP + PILL_HEIGHT - 0.5 - y)
    return PILL_RADIUS - math.hypot(x - centre, y - PILL_MIDDLE)


def pill_pixel(x, y, centre, left, pressed):
    top, middle, bottom = (BLUE_TOP, BLUE_MIDDLE, BLUE_BOTTOM) if pressed else (
        GLASS_TOP, GLASS_MIDDLE, GLASS_BOTTOM)
    inside = pill_distance(x, y, centre, left)
    if inside >= 0:
        if inside < 2:
            return CONTOUR
        return gloss((y - PILL_TOP) / PILL_HEIGHT, top, middle, bottom)
    shadow = pill_distance(x, y - 6, centre, left)
    if shadow >= 0:
        return shade(min(60, round(20 + shadow)))
    return CLEAR


def pill_cap(left, pressed):
    centre = 40 + PILL_RADIUS - 0.5 if left else 66 - PILL_RADIUS + 0.5
    return aqua_edge(107, 178, lambda x, y: pill_pixel(x, y, centre, left, pressed))


def pill_middle(pressed):
    return aqua_edge(1, 178, lambda x, y: pill_pixel(0, y, -1000, False, pressed))


def scroll_arrow(direction):
    def draw():
        c = Canvas(16, 24)
        for x in range(16):
            c.area(x, 0, x, 23, gloss(x / 15, GLASS_TOP, GLASS_MIDDLE, GLASS_BOTTOM))
        c.line(0, 0, 0, 23, CONTOUR)
        if direction == "up":
            c.line(0, 23, 15, 23, CONTOUR)
            c.polygon([(8, 8), (12, 14), (4, 14)], DARK)
        else:
            c.line(0, 0, 15, 0, CONTOUR)
            c.polygon([(4, 10), (12, 10), (8, 16)], DARK)
        return c
    return draw


def track_row(x):
    return CONTOUR if x == 0 else gloss(1 - x / 15, GLASS_TOP, GLASS_MIDDLE, GLASS_BOTTOM)


def thumb_face(x):
    return gloss(x / 13, BLUE_TOP, BLUE_MIDDLE, BLUE_BOTTOM)


def thumb_end(top):
    """The rounded end of the thumb, 14 x 10: the half circle in its outer rows."""
    def pixel(x, y):
        edge = y if top else 9 - y
        if edge >= 6:
            return thumb_face(x)
        if not rounded(x, edge, 6.5, 6.5, 6.5):
            return CONTOUR if rounded(x, edge, 6.5, 6.5, 5.5) else thumb_face(x)
        return CLEAR
    return aqua_edge(14, 10, pixel)


# ---- File and device icons, 16 x 16 ----

def document(badge=None, lines=True):
    def draw():
        c = Canvas(16, 16)
        c.polygon([(2, 0), (10, 0), (13, 3), (13, 15), (2, 15)], WHITE, GREY)
        c.line(10, 0, 10, 3, GREY)
        c.line(10, 3, 13, 3, GREY)
        if lines:
            for y in (6, 8, 10, 12):
                c.line(4, y, 11, y, (170, 170, 170, 255))
        if badge:
            c.area(7, 9, 12, 14, badge)
        return c
    return draw


def folder(color=YELLOW, open_=False, remote=False):
    def draw():
        c = Canvas(16, 16)
        c.area(1, 3, 6, 4, color)
        c.area(1, 4, 14, 13, color)
        c.rect(1, 4, 14, 13, (150, 110, 30, 255))
        if open_:
            c.polygon([(3, 7), (15, 7), (13, 13), (1, 13)], (250, 225, 130, 255), (150, 110, 30, 255))
        if remote:
            c.disc(11, 11, 3, BLUE)
        return c
    return draw


def device(kind):
    def draw():
        c = Canvas(16, 16)
        if kind == "computer":
            c.area(1, 1, 14, 10, GREY)
            c.area(2, 2, 13, 9, SKY)
            c.area(5, 11, 10, 12, GREY)
            c.area(3, 13, 12, 14, DARK)
        elif kind == "drive-harddisk":
            c.area(1, 5, 14, 11, LIGHT)
            c.rect(1, 5, 14, 11, DARK)
            c.put(12, 9, GREEN)
        elif kind == "drive-removable-media":
            c.area(1, 5, 14, 11, LIGHT)
            c.rect(1, 5, 14, 11, DARK)
            c.line(4, 8, 11, 8, BLACK)
        elif kind == "media-floppy":
            c.area(1, 1, 14, 14, DARK)
            c.area(4, 1, 11, 5, LIGHT)
            c.area(3, 8, 12, 14, WHITE)
        elif kind == "media-optical":
            c.disc(7.5, 7.5, 7, LIGHT)
            c.disc(7.5, 7.5, 2, (0, 0, 0, 0))
        elif kind in ("network-server", "network-workgroup"):
            c.area(4, 0, 11, 15, GREY)
            for y in (3, 7, 11):
                c.line(5, y, 10, y, BLACK)
            if kind == "network-workgroup":
                c.area(0, 10, 15, 11, BLUE)
        elif kind == "audio-volume-high":
            c.polygon([(1, 5), (4, 5), (8, 1), (8, 14), (4, 10), (1, 10)], DARK)
            c.line(11, 4, 11, 11, DARK)
            c.line(14, 2, 14, 13, DARK)
        elif kind == "go-up":
            c.polygon([(7, 1), (14, 8), (10, 8), (10, 14), (5, 14), (5, 8), (1, 8)], GREEN, DARK)
        elif kind == "package":
            c.area(1, 4, 14, 14, (200, 160, 100, 255))
            c.rect(1, 4, 14, 14, (120, 80, 40, 255))
            c.line(7, 4, 7, 14, (120, 80, 40, 255))
        return c
    return draw


def badge_document(color):
    return document(badge=color)


IMAGES = {
    "cursors/arrow.png": arrow_pointer,
    "cursors/ibeam.png": ibeam_pointer,
    "cursors/cross.png": cross_pointer,
    "cursors/move.png": move_pointer,
    "cursors/size-northeast-southwest.png": size_pointer(16, 0, 0, 16),
    "cursors/size-north-south.png": size_pointer(4, 0, 4, 20),
    "cursors/size-northwest-southeast.png": size_pointer(0, 0, 14, 14),
    "cursors/size-west-east.png": size_pointer(0, 5, 20, 5),
    "elements/area-minimize.png": frame_glyph("minimize"),
    "elements/area-maximize.png": frame_glyph("maximize"),
    "elements/area-restore.png": frame_glyph("restore"),
    "elements/area-close.png": frame_glyph("close"),
    "elements/arrow-up.png": arrow_element("up"),
    "elements/arrow-down.png": arrow_element("down"),
    "elements/arrow-left.png": arrow_element("left"),
    "elements/arrow-right.png": arrow_element("right"),
    "elements/optionbox.png": option_box(False, False),
    "elements/optionbox-selected.png": option_box(True, False),
    "elements/optionbox-disabled.png": option_box(False, True),
    "elements/optionbox-disabled-selected.png": option_box(True, True),
}

for name in ("button", "calendar", "databox", "dropbox", "editbox", "label", "listbox", "menu",
             "progressbar", "scrollbar-horiz", "statusbar"):
    IMAGES["controls/%s.png" % name] = control_picture(name)

for name, piece in {
    "topLeftBorder": aqua_edge(16, 27, top_left),
    "topBorder": aqua_edge(1, 27, lambda x, y: caption_row(y)),
    "topRightBorder": aqua_edge(16, 27, top_right),
    "leftBorder": aqua_edge(9, 1, lambda x, y: left_column(x)),
    "rightBorder": aqua_edge(9, 1, lambda x, y: right_column(x)),
    "bottomLeftBorder": aqua_edge(16, 9, bottom_left),
    "bottomBorder": aqua_edge(1, 9, lambda x, y: bottom_row(y)),
    "bottomRightBorder": aqua_edge(16, 9, bottom_right),
    "upLeft": pill_cap(True, False),
    "upMiddle": pill_middle(False),
    "upRight": pill_cap(False, False),
    "downLeft": pill_cap(True, True),
    "downMiddle": pill_middle(True),
    "downRight": pill_cap(False, True),
    "scrollVert": aqua_edge(16, 1, lambda x, y: track_row(x)),
    "thumbUp": thumb_end(True),
    "thumbVert": aqua_edge(14, 1, lambda x, y: thumb_face(x)),
    "thumbDown": thumb_end(False),
    "scrollUp": scroll_arrow("up"),
    "scrollDown": scroll_arrow("down"),
}.items():
    IMAGES["aqua/%s.png" % name] = piece

TANGO = "tango/16x16/"
IMAGES.update({
    TANGO + "actions/go-up.png": device("go-up"),
    TANGO + "devices/computer.png": device("computer"),
    TANGO + "devices/drive-harddisk.png": device("drive-harddisk"),
    TANGO + "devices/drive-removable-media.png": device("drive-removable-media"),
    TANGO + "devices/media-floppy.png": device("media-floppy"),
    TANGO + "devices/media-optical.png": device("media-optical"),
    TANGO + "places/folder.png": folder(),
    TANGO + "places/folder-remote.png": folder(remote=True),
    TANGO + "places/network-server.png": device("network-server"),
    TANGO + "places/network-workgroup.png": device("network-workgroup"),
    TANGO + "status/folder-open.png": folder(open_=True),
    TANGO + "status/audio-volume-high.png": device("audio-volume-high"),
    TANGO + "mimetypes/file-x-generic.png": document(lines=False),
    TANGO + "mimetypes/text-x-generic.png": document(),
    TANGO + "mimetypes/image-x-generic.png": badge_document(SKY),
    TANGO + "mimetypes/package-x-generic.png": device("package"),
    TANGO + "mimetypes/package-x-optical-disc.png": device("media-optical"),
    TANGO + "mimetypes/package-x-software.png": badge_document(GREEN),
    TANGO + "mimetypes/text-c-source.png": badge_document((60, 90, 200, 255)),
    TANGO + "mimetypes/text-cpp-source.png": badge_document((120, 60, 200, 255)),
    TANGO + "mimetypes/text-h-header.png": badge_document((60, 160, 200, 255)),
    TANGO + "mimetypes/text-hpp-header.png": badge_document((160, 60, 160, 255)),
    TANGO + "mimetypes/text-html.png": badge_document((220, 120, 30, 255)),
    TANGO + "mimetypes/text-ovc-source.png": badge_document(RED),
    TANGO + "mimetypes/text-ovh-header.png": badge_document((200, 80, 120, 255)),
    TANGO + "mimetypes/text-ovp-assembly.png": badge_document(DARK),
    TANGO + "mimetypes/text-ovw-work.png": badge_document(YELLOW),
})


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_resources.py <output folder>")
    for name, draw in sorted(IMAGES.items()):
        path = os.path.join(sys.argv[1], name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = draw().png()
        if not os.path.exists(path) or open(path, "rb").read() != data:
            with open(path, "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
