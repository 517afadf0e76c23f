#!/usr/bin/env python3
"""Draws every glyph of the music font on a staff, where the score painter puts it, with its code.

  /usr/bin/python3 tools/musicfont/sample_sheet.py [font.ttf] [sheet.png]

Each cell shows a five-line staff, the glyph at the baseline the painter computes for it (red dot:
the text point after alignment; blue line: the advance width along the baseline), and stems where a
glyph hangs from one (flags, tremolo strokes), so misplaced or misshapen glyphs stand out. Needs
Pillow (Debian python3-pil).
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, HERE)

import catalogue  # noqa: E402

SPACE = 24  # staff space in pixels
EM = round(SPACE * 440 / 75)
COLUMNS = 8
CELL_W = 10 * SPACE
CELL_H = 16 * SPACE
LABEL_FONTS = ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
               "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"]


def label_font(ImageFont):
    for path in LABEL_FONTS:
        if os.path.exists(path):
            return ImageFont.truetype(path, 13)
    return ImageFont.load_default()


def render(font_path, output):
    from PIL import Image, ImageDraw, ImageFont

    s = SPACE
    music = ImageFont.truetype(font_path, EM)
    music_large = ImageFont.truetype(font_path, round(EM * 576 / 440))
    small = label_font(ImageFont)
    rows = (len(catalogue.GLYPHS) + COLUMNS - 1) // COLUMNS
    image = Image.new("RGB", (COLUMNS * CELL_W, rows * CELL_H), "white")
    draw = ImageDraw.Draw(image)
    stem_w = max(1, s // 10)

    for index, entry in enumerate(catalogue.GLYPHS):
        cx = (index % COLUMNS) * CELL_W
        cy = (index // COLUMNS) * CELL_H
        draw.rectangle([cx, cy, cx + CELL_W - 1, cy + CELL_H - 1], outline=(200, 200, 200))
        draw.text((cx + 4, cy + 3), "%02X %s" % (entry.code, entry.name), fill="black", font=small)
        middle = cy + 8 * s

        def staff_y(pos):
            return middle - pos * s // 2

        for line in range(-2, 3):
            y = staff_y(2 * line)
            draw.line([(cx + s // 2, y), (cx + CELL_W - s // 2, y)], fill=(150, 150, 150), width=1)

        font = music_large if entry.extra.get("font") == 1 else music
        text = chr(entry.char)
        width = font.getlength(text)
        x = cx + (CELL_W // 2 if entry.align == "centre" else 3 * s)
        if entry.align == "right":
            x = cx + CELL_W // 2 + s
        x += entry.extra.get("xs", 0) * s
        y = staff_y(entry.pos)

        if "tremolo" in entry.extra:
            strokes = entry.extra["tremolo"]
            if entry.align == "top":
                tip, head = staff_y(entry.pos + 2), staff_y(entry.pos - 6)
                draw.rectangle([x, tip, x + stem_w - 1, head], fill="black")
                point = tip + s - 3 * s - (s // 2) * (5 - strokes)
                baseline = point + EM
            else:
                tip, head = staff_y(entry.pos - 2), staff_y(entry.pos + 6)
                draw.rectangle([x, head, x + stem_w - 1, tip], fill="black")
                point = tip - s + s + s // 2
                baseline = point - EM // 4
            left = x - int(width) // 2
            draw.text((left, baseline), text, font=font, fill="black", anchor="ls")
            draw.ellipse([x - 2, point - 2, x + 2, point + 2], fill="red")
            continue

        if "arpeggio" in entry.extra:
            f = int(s * 2.35)
            w = int(s * 0.73)
            top, bottom = staff_y(4), staff_y(-4)
            g = (f - (bottom - top) % f) // 2
            h = bottom
            while h >= top - g:
                draw.text((x - width, h + g), text, font=font, fill="black", anchor="ls")
                h -= f
            draw.polygon([(x, bottom + g - f // 16), (x - w, bottom + g - f // 16), (x - w // 2, bottom + g + f // 2)],
                         fill="black")
            draw.ellipse([x - 2, bottom + g - 2, x + 2, bottom + g + 2], fill="red")
            continue

        if entry.extra.get("bracket"):
            t = max(1, round(0.3 * s))
            x = cx + 4 * s
            draw.rectangle([x - 3 * t, staff_y(4), x - 2 * t - 1, staff_y(-4)], fill="black")
            x -= 3 * t

        baseline = y + (entry.dy(s) if entry.dy else 0)
        if "stem" in entry.extra:
            # The note the flags belong to: stem from the tip to the head, the head beside it.
            head_pos = entry.pos + entry.extra["stem"]
            head = staff_y(head_pos)
            draw.rectangle([x, min(y, head), x + stem_w - 1, max(y, head)], fill="black")
            head_char = chr(catalogue.FIRST_CHAR + (0x5B if entry.name.startswith("grace") else 0x4D))
            head_base = head + (s // 4 if entry.name.startswith("grace") else (s + 1) // 2 + 1)
            up = entry.extra["stem"] < 0
            head_x = x + stem_w - music.getlength(head_char) if up else x
            draw.text((head_x, head_base), head_char, font=music, fill="black", anchor="ls")

        repeat = entry.extra.get("repeat", 1)
        if entry.align == "centre":
            left = x - int(width * repeat) // 2
        elif entry.align == "right":
            left = x - int(width * repeat)
        else:
            left = x
        draw.line([(left, baseline + 1), (left + width * repeat, baseline + 1)], fill=(60, 90, 255), width=1)
        draw.text((left, baseline), text * repeat, font=font, fill="black", anchor="ls")
        draw.ellipse([x - 2, baseline - 2, x + 2, baseline + 2], fill="red")

    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    image.save(output, optimize=True)


if __name__ == "__main__":
    args = sys.argv[1:]
    root = os.path.normpath(os.path.join(HERE, "..", ".."))
    font_path = args[0] if args else os.path.join(root, "resources", "fonts", "Tavenu12.ttf")
    output = args[1] if len(args) > 1 else os.path.join(root, "docs", "music-font-sample.png")
    render(font_path, output)
