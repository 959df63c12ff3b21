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


# ---- The Aqua skin's frame and scroll-bar pieces ----

def aqua_piece(w, h, top, bottom, vertical=True, round_corner=None):
    def draw():
        c = Canvas(w, h)
        c.gradient(0, 0, w - 1, h - 1, top, bottom, vertical)
        if round_corner:
            cx, cy = round_corner
            for y in range(h):
                for x in range(w):
                    if (x - cx) ** 2 + (y - cy) ** 2 > max(w, h) ** 2:
                        c.put(x, y, (0, 0, 0, 0))
        return c
    return draw


def aqua_arrow(direction):
    def draw():
        c = Canvas(15, 15)
        c.gradient(0, 0, 14, 14, (236, 236, 236, 255), (190, 190, 190, 255))
        shapes = {"up": [(7, 4), (11, 9), (3, 9)], "down": [(3, 5), (11, 5), (7, 10)]}
        c.polygon(shapes[direction], DARK)
        return c
    return draw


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

AQUA_LIGHT, AQUA_DARK = (238, 238, 238, 255), (168, 168, 168, 255)
AQUA_BLUE, AQUA_DEEP = (160, 200, 240, 255), (40, 100, 190, 255)
for name, piece in {
    "topLeftBorder": aqua_piece(8, 22, AQUA_LIGHT, AQUA_DARK, round_corner=(8, 22)),
    "topBorder": aqua_piece(1, 22, AQUA_LIGHT, AQUA_DARK),
    "topRightBorder": aqua_piece(8, 22, AQUA_LIGHT, AQUA_DARK, round_corner=(0, 22)),
    "leftBorder": aqua_piece(1, 1, AQUA_DARK, AQUA_DARK),
    "rightBorder": aqua_piece(1, 1, AQUA_DARK, AQUA_DARK),
    "bottomLeftBorder": aqua_piece(8, 8, AQUA_DARK, (120, 120, 120, 255), round_corner=(8, 0)),
    "bottomBorder": aqua_piece(1, 8, AQUA_DARK, (120, 120, 120, 255)),
    "bottomRightBorder": aqua_piece(8, 8, AQUA_DARK, (120, 120, 120, 255), round_corner=(0, 0)),
    "upLeft": aqua_piece(8, 15, AQUA_BLUE, AQUA_DEEP, False),
    "upMiddle": aqua_piece(1, 15, AQUA_BLUE, AQUA_DEEP),
    "upRight": aqua_piece(8, 15, AQUA_DEEP, AQUA_BLUE, False),
    "downLeft": aqua_piece(8, 15, AQUA_LIGHT, AQUA_DARK, False),
    "downMiddle": aqua_piece(1, 15, AQUA_LIGHT, AQUA_DARK),
    "downRight": aqua_piece(8, 15, AQUA_DARK, AQUA_LIGHT, False),
    "scrollVert": aqua_piece(15, 1, AQUA_DARK, AQUA_LIGHT, False),
    "thumbUp": aqua_piece(15, 7, AQUA_BLUE, AQUA_DEEP),
    "thumbVert": aqua_piece(15, 1, AQUA_DEEP, AQUA_BLUE, False),
    "thumbDown": aqua_piece(15, 7, AQUA_DEEP, AQUA_BLUE),
    "scrollUp": aqua_arrow("up"),
    "scrollDown": aqua_arrow("down"),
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
