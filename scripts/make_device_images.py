#!/usr/bin/env python3
"""Draws the small images of the stand-in device's system bundles.

Run by hand when the pictures change; the PNG files are kept in the
repository, so the build does not need this script.
"""
import math
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "resources", "device")


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            r, g, b, a = pixel(x + 0.5, y + 0.5)
            rows += bytes((int(r), int(g), int(b), int(a)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def clamp(v):
    return max(0.0, min(1.0, v))


def rounded_alpha(x, y, size, radius):
    """Coverage of a rounded square, softened over one pixel."""
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    d = math.hypot(x - cx, y - cy)
    return clamp(radius - d + 0.5)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def photos_icon(x, y):
    s = 57
    col = mix((90, 160, 235), (200, 230, 255), y / s)           # sky
    sun = math.hypot(x - 40, y - 16)
    col = mix(col, (255, 210, 60), clamp(8.5 - sun))
    hill1 = 40 + 6 * math.sin(x / 9.0)
    hill2 = 46 + 4 * math.cos(x / 7.0 + 1)
    col = mix(col, (70, 150, 70), clamp(y - hill1))
    col = mix(col, (40, 110, 45), clamp(y - hill2))
    return (*col, 255 * rounded_alpha(x, y, s, 10))


def camera_icon(x, y):
    s = 57
    col = mix((185, 190, 198), (120, 125, 135), y / s)          # brushed metal
    body = clamp(min(x - 8, 49 - x, y - 18, 46 - y) + 0.5)
    col = mix(col, (45, 45, 50), body)
    bump = clamp(min(x - 20, 37 - x, y - 13, 19 - y) + 0.5)
    col = mix(col, (45, 45, 50), bump)
    r = math.hypot(x - 28.5, y - 32)
    col = mix(col, (20, 20, 25), clamp(10.5 - r))
    col = mix(col, (70, 110, 170), clamp(6.5 - r))
    col = mix(col, (230, 240, 255), clamp(2.0 - math.hypot(x - 26, y - 29.5)))
    return (*col, 255 * rounded_alpha(x, y, s, 10))


def downloads_template(x, y):
    # A template image: only the alpha channel matters.
    shaft = clamp(min(x - 12.5, 17.5 - x) + 0.5) * clamp(min(y - 3, 16 - y) + 0.5)
    head = clamp(min(16 + (y - 14), 14 - (y - 14)) - abs(x - 15) + 0.5) * (1 if 12 <= y <= 22 else 0)
    tray = clamp(min(y - 23, 27 - y) + 0.5) * clamp(min(x - 4, 26 - x) + 0.5)
    a = max(shaft, head, tray)
    return (0, 0, 0, 255 * a)


def main():
    write_png(os.path.join(ROOT, "Applications/MobileSlideShow.app/Icon.png"), 57, 57, photos_icon)
    write_png(os.path.join(ROOT, "Applications/Camera.app/Icon.png"), 57, 57, camera_icon)
    write_png(os.path.join(ROOT, "System/Library/Frameworks/UIKit.framework/UITabBarDownloadsTemplate.png"),
              30, 30, downloads_template)
    return 0


if __name__ == "__main__":
    sys.exit(main())
