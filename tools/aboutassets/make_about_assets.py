#!/usr/bin/env python3
"""Writes the About box's data: the opening chime (About.wav) and the banner pictures
(logo/banner_<edition>_<language>.png), and the start-up splash pictures
(QuavermontSplash_<language>.png, eng, ger or none). Pure Python, so a rerun gives the same bytes.
The output is this project's own work, under the project's licence.

Usage: make_about_assets.py <resources/about folder> <resources/splash folder>
"""
import math
import os
import struct
import sys
import zlib

RATE = 22050


def chime():
    """Two soft sine tones (E6 then A5) with a decaying envelope, 16-bit mono."""
    samples = []
    for freq, length in ((1318.5, 0.18), (880.0, 0.32)):
        count = int(RATE * length)
        for i in range(count):
            envelope = math.exp(-5.0 * i / count) * min(1.0, i / 200.0)
            value = 0.35 * envelope * math.sin(2.0 * math.pi * freq * i / RATE)
            samples.append(int(round(value * 32767)))
    data = b"".join(struct.pack("<h", s) for s in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    return header + data


def png(width, height, pixel):
    """An RGB PNG; pixel(x, y) gives (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def banner(accent):
    """A staff of five lines across a blue band, with a coloured bar for the language."""
    width, height = 540, 120

    def pixel(x, y):
        if y >= height - 8:
            return accent
        if 30 <= y <= 90 and (y - 30) % 15 == 0 and 20 <= x < width - 20:
            return (255, 255, 255)
        shade = 90 + (60 * y) // height
        return (20, 40, shade)

    return png(width, height, pixel)


def splash(accent):
    """A white card with a five-line staff, a note head on it and a coloured band for the language."""
    width, height = 480, 270

    def pixel(x, y):
        if y >= height - 14:
            return accent
        if 100 <= y <= 160 and (y - 100) % 15 == 0 and 40 <= x < width - 40:
            return (30, 30, 40)
        dx, dy = (x - 240) / 11.0, (y - 137) / 7.5
        if dx * dx + dy * dy <= 1.0:
            return (30, 30, 40)
        if 250 <= x <= 251 and 85 <= y <= 136:
            return (30, 30, 40)
        return (250, 250, 246)

    return png(width, height, pixel)


def main():
    out = sys.argv[1]
    splash_out = sys.argv[2]
    os.makedirs(splash_out, exist_ok=True)
    for language, accent in (("eng", (200, 40, 40)), ("ger", (230, 190, 30)), ("", (60, 90, 160))):
        with open(os.path.join(splash_out, "QuavermontSplash_%s.png" % language), "wb") as f:
            f.write(splash(accent))
    os.makedirs(os.path.join(out, "logo"), exist_ok=True)
    with open(os.path.join(out, "About.wav"), "wb") as f:
        f.write(chime())
    for language, accent in (("en", (200, 40, 40)), ("de", (230, 190, 30))):
        with open(os.path.join(out, "logo", "banner_std_%s.png" % language), "wb") as f:
            f.write(banner(accent))


if __name__ == "__main__":
    main()
