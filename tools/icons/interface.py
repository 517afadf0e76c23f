"""The interface pictures (tool bars, task window, status bar, consoles, window buttons, image
editor, guitar-chord editor): one flat style, drawn on a 24 x 24 grid with strokes of 2 units and
corner radius 2, in two colours, INK for the outline and ACCENT for the part that says what the
command does. Each picture is scaled uniformly into its image and coloured for each state."""

import vector as v
from palette import ACCENT, INK, SANS_BOLD, SHARP, S, glyph, note

W = 2.0


def line(points, colour=INK, width=W):
    return v.Stroke(v.poly(points, closed=False), colour, width)


def outline(path, colour=INK, width=W):
    return v.Stroke(path, colour, width)


def fill(path, colour=INK):
    return v.Fill(path, colour)


def label(string, cx, cy, size, colour=ACCENT):
    path, _ = SANS_BOLD.text(string, 0, 0, size)
    shapes = [v.Fill(path, colour)]
    b = v.bounds(shapes)
    return v.transform(shapes, 1, cx - (b[0] + b[2]) / 2, cy - (b[1] + b[3]) / 2)


def music(shapes, cx, cy, height):
    """Music-font drawing scaled to a height and centred on (cx, cy)."""
    b = v.bounds(shapes)
    k = height / (b[3] - b[1])
    return v.transform(shapes, k, cx - (b[0] + b[2]) / 2 * k, cy - (b[1] + b[3]) / 2 * k)


def quarter(cx, cy, h, colour=None):
    shapes = music(note(0, 0), cx, cy, h)
    return v.recolour(shapes, {INK: colour}) if colour else shapes


# ---- building blocks --------------------------------------------------------------------------

def page(x=5, y=2, w=14, h=20, fold=4):
    return outline(v.poly([(x, y), (x + w - fold, y), (x + w, y + fold), (x + w, y + h), (x, y + h)]))


def arrow_head(tip, direction, size=3.5, colour=INK):
    dx, dy = direction
    px, py = -dy, dx
    return line([(tip[0] - dx * size + px * size, tip[1] - dy * size + py * size), tip,
                 (tip[0] - dx * size - px * size, tip[1] - dy * size - py * size)], colour)


def arrow(a, b, colour=INK):
    dx, dy = b[0] - a[0], b[1] - a[1]
    n = (dx * dx + dy * dy) ** 0.5
    return [line([a, b], colour), arrow_head(b, (dx / n, dy / n), colour=colour)]


def curved_arrow(clockwise, colour=ACCENT):
    if clockwise:
        return [outline(v.arc(12, 13, 7, 160, -60), colour), arrow_head((15.5, 19.1), (-0.5, 0.85), colour=colour)]
    return [outline(v.arc(12, 13, 7, 20, 240), colour), arrow_head((8.5, 19.1), (0.5, 0.85), colour=colour)]


def undo_arrow(redo=False):
    pts = [(19, 18), (19, 12), (16, 9), (6, 9)]
    if redo:
        pts = [(24 - x, y) for x, y in pts]
        return [line(pts, ACCENT), arrow_head((18, 9), (1, 0), colour=ACCENT)]
    return [line(pts, ACCENT), arrow_head((6, 9), (-1, 0), colour=ACCENT)]


def folder():
    return [outline(v.poly([(2, 6), (9, 6), (11, 8), (22, 8), (22, 20), (2, 20)])),
            fill(v.poly([(2, 20), (5, 11), (23, 11), (20, 20)]), ACCENT)]


def floppy():
    return [outline(v.poly([(3, 3), (18, 3), (21, 6), (21, 21), (3, 21)])),
            fill(v.rect(7, 3, 9, 6), ACCENT), outline(v.rect(7, 13, 10, 8))]


def printer():
    return [outline(v.rrect(2, 9, 20, 9, 2)), outline(v.rect(6, 3, 12, 6)),
            fill(v.rect(6, 14, 12, 8), ACCENT), fill(v.circle(18.5, 12, 1), INK)]


def magnifier(cx=10, cy=10, r=6):
    return [outline(v.circle(cx, cy, r)), line([(cx + r * 0.7, cy + r * 0.7), (21, 21)], ACCENT, 3)]


def scissors():
    return [outline(v.circle(7, 18, 3)), outline(v.circle(17, 18, 3)),
            line([(9, 16), (17, 3)], ACCENT), line([(15, 16), (7, 3)], ACCENT)]


def copy_pages():
    return [outline(v.rrect(3, 3, 12, 14, 2)), fill(v.rrect(9, 8, 12, 14, 2), ACCENT)]


def clipboard():
    return [outline(v.rrect(4, 4, 16, 18, 2)), fill(v.rrect(8, 2, 8, 4, 1), ACCENT),
            line([(8, 11), (16, 11)], ACCENT), line([(8, 15), (16, 15)], ACCENT)]


def scanner():
    return [outline(v.rrect(2, 10, 20, 9, 2)), fill(v.rect(4, 13, 16, 2), ACCENT),
            line([(4, 10), (12, 4), (20, 10)])]


def staff_lines(x0, x1, y0, gap, colour=INK, width=1):
    return [line([(x0, y0 + i * gap), (x1, y0 + i * gap)], colour, width) for i in range(5)]


def page_with_note():
    return [page(), quarter(12, 14, 10, ACCENT)]


def sliders():
    shapes = []
    for i, y in enumerate((14, 8, 16)):
        x = 6 + i * 6
        shapes += [line([(x, 3), (x, 21)]), fill(v.rrect(x - 2.5, y - 1.5, 5, 3, 1), ACCENT)]
    return shapes


def keys():
    shapes = [outline(v.rrect(2, 5, 20, 15, 1))]
    for x in (6, 10, 14, 18):
        shapes.append(line([(x, 12), (x, 20)], INK, 1))
    for x in (6, 14, 18):
        shapes.append(fill(v.rect(x - 1.2, 5, 2.4, 7), ACCENT))
    return shapes


def bars(heights, colour=ACCENT):
    return [fill(v.rect(3 + i * 4.5, 21 - h, 3, h), colour) for i, h in enumerate(heights)]


def play_triangle(colour=ACCENT):
    return [fill(v.poly([(7, 4), (20, 12), (7, 20)]), colour)]


def stop_square(colour=ACCENT):
    return [fill(v.rrect(5, 5, 14, 14, 2), colour)]


def rewind_shape(colour=ACCENT):
    return [fill(v.rect(4, 5, 3, 14), colour), fill(v.poly([(20, 5), (20, 19), (8, 12)]), colour)]


def record_dot(cx=12, cy=12, r=7):
    return [fill(v.circle(cx, cy, r), "#d9342b")]


def gear():
    shapes = [outline(v.circle(12, 12, 3))]
    pts = []
    import math
    for i in range(16):
        a = math.radians(i * 22.5)
        r = 9 if i % 2 == 0 else 6.5
        pts.append((12 + r * math.cos(a), 12 + r * math.sin(a)))
    return shapes + [outline(v.poly(pts), ACCENT)]


def eye(crossed):
    shapes = [outline([("M", 2, 12), ("Q", 12, 2, 22, 12), ("Q", 12, 22, 2, 12), ("Z",)]),
              fill(v.circle(12, 12, 3), ACCENT)]
    if crossed:
        shapes.append(line([(4, 20), (20, 4)], ACCENT))
    return shapes


def metronome():
    return [outline(v.poly([(8, 3), (16, 3), (20, 21), (4, 21)])), line([(12, 16), (17, 5)], ACCENT),
            line([(6, 16), (18, 16)])]


def tiles():
    return [outline(v.rrect(2, 3, 9, 8, 1)), outline(v.rrect(13, 3, 9, 8, 1)),
            fill(v.rrect(2, 13, 9, 8, 1), ACCENT), outline(v.rrect(13, 13, 9, 8, 1))]


def drum():
    return [outline(v.ellipse(12, 9, 8, 3)), line([(4, 9), (4, 17)]), line([(20, 9), (20, 17)]),
            outline([("M", 4, 17), ("Q", 12, 23, 20, 17)]), line([(9, 2), (13, 8)], ACCENT),
            line([(17, 2), (14, 8)], ACCENT)]


def microphone():
    return [fill(v.rrect(9, 2, 6, 11, 3), ACCENT), outline([("M", 6, 10), ("Q", 12, 20, 18, 10)]),
            line([(12, 16), (12, 21)]), line([(8, 21), (16, 21)])]


def list_lines():
    shapes = []
    for i in range(4):
        y = 5 + i * 5
        shapes += [fill(v.rect(3, y - 1, 3, 2), ACCENT), line([(9, y), (21, y)])]
    return shapes


def piano_roll():
    shapes = [line([(6, 2), (6, 22)])]
    for y in (4, 10, 16):
        shapes.append(fill(v.rect(2, y, 4, 3), INK))
    for x, y, w in ((8, 5, 6), (12, 11, 8), (9, 17, 5), (16, 17, 5)):
        shapes.append(fill(v.rrect(x, y, w, 3, 1), ACCENT))
    return shapes


def page_arrow(forward):
    shapes = [page(3, 2, 13, 20)]
    return shapes + (arrow((12, 12), (22, 12), ACCENT) if forward else arrow((22, 12), (12, 12), ACCENT))


def x_mark(cx, cy, r, colour=ACCENT, width=W):
    return [line([(cx - r, cy - r), (cx + r, cy + r)], colour, width),
            line([(cx + r, cy - r), (cx - r, cy + r)], colour, width)]


def plus_mark(cx, cy, r, colour=ACCENT):
    return [line([(cx - r, cy), (cx + r, cy)], colour), line([(cx, cy - r), (cx, cy + r)], colour)]


def hand():
    return [outline(v.poly([(7, 21), (4, 13), (6, 12), (8, 15), (8, 4), (10, 4), (10, 11), (10, 3), (12, 3),
                            (12, 11), (12, 4), (14, 4), (14, 11), (14, 6), (16, 6), (16, 16), (14, 21)]))]


def pointer(colour=INK):
    return [fill(v.poly([(6, 2), (6, 19), (10, 15), (13, 22), (15.5, 21), (12.5, 14), (18, 14)]), colour)]


def voice_badge(number, colour):
    return [fill(v.circle(12, 12, 9), colour)] + label(str(number), 12, 12, 12, "#ffffff")


VOICE_COLOURS = ["#0b74c3", "#2e9e44", "#d9342b", "#c77d0a"]


def ball(colour=ACCENT):
    return [fill(v.circle(12, 12, 8), colour), fill(v.circle(9.5, 9.5, 2.5), "#ffffff")]


def disc():
    return [outline(v.circle(12, 12, 9)), fill(v.circle(12, 12, 3), ACCENT), outline(v.arc(12, 12, 6, 100, 170), ACCENT)]


def page_label(text):
    return [page(3, 2, 18, 20)] + label(text, 12, 14, 7)


def chevron(direction, colour=INK):
    if direction == "down":
        return [line([(7, 10), (12, 15), (17, 10)], colour)]
    if direction == "up":
        return [line([(7, 14), (12, 9), (17, 14)], colour)]
    if direction == "left":
        return [line([(14, 7), (9, 12), (14, 17)], colour)]
    return [line([(10, 7), (15, 12), (10, 17)], colour)]


def page_layout(kind):
    if kind == "NewPage":
        return [page(6, 3, 12, 18, 3)] + plus_mark(12, 13, 3)
    if kind == "Horizontal":
        return [outline(v.rect(2, 6, 9, 12)), outline(v.rect(13, 6, 9, 12)), line([(3, 21), (21, 21)], ACCENT)]
    if kind == "Vertical":
        return [outline(v.rect(6, 1, 12, 10)), outline(v.rect(6, 13, 12, 10))]
    if kind == "FacingDouble":
        return [outline(v.rect(2, 5, 10, 14)), fill(v.rect(12, 5, 10, 14), ACCENT)]
    return [outline(v.rect(7, 1, 10, 22)), line([(9, 6), (15, 6)], ACCENT), line([(9, 12), (15, 12)], ACCENT),
            line([(9, 18), (15, 18)], ACCENT)]


def score():
    return staff_lines(2, 22, 6, 3) + [quarter(14, 11, 14, ACCENT)]


# Stem (without folder) -> drawing on the 24 grid.
DESIGNS = {
    # files and pages
    "New": lambda: [page()] + plus_mark(12, 14, 4),
    "Task_New": lambda: [page()] + plus_mark(12, 14, 4),
    "Open": folder, "Nav_Open": folder, "Task_BrowseFiles": folder,
    "Task_OpenRecent": lambda: folder()[:1] + [outline(v.circle(14, 15, 5), ACCENT), line([(14, 12), (14, 15), (16, 16)], ACCENT)],
    "Save": floppy,
    "XML_Save": lambda: floppy()[:1] + label("XML", 12, 15, 7),
    "Export to MP3": lambda: page_label("MP3"),
    "Send to Notation App": lambda: [page(2, 2, 13, 20)] + arrow((10, 14), (22, 14), ACCENT),
    "Send to Notation Program": lambda: [page(2, 2, 13, 20)] + arrow((10, 14), (22, 14), ACCENT),
    "Burn to CD": disc,
    "Print": printer, "pp_printer": printer,
    "Print Preview": lambda: [page(3, 2, 13, 18)] + magnifier(14, 14, 4),
    "ClosePrintPreview": lambda: [page(3, 2, 13, 18)] + x_mark(16, 16, 4),
    "Page Setup": lambda: [page(), line([(8, 9), (16, 9)], ACCENT), line([(8, 13), (16, 13)], ACCENT),
                           line([(8, 17), (13, 17)], ACCENT)],
    "pp_pagesetup": lambda: [page(), line([(8, 9), (16, 9)], ACCENT), line([(8, 13), (16, 13)], ACCENT)],
    "Next Page": lambda: page_arrow(True),
    "Back Page": lambda: page_arrow(False),
    "Scan": scanner, "Nav_Scan": scanner, "Task_Scan": scanner,
    "Recognize": page_with_note, "Nav_Recognize": page_with_note, "Task_Recog": page_with_note,
    "TIFF": lambda: page_label("TIFF"),
    "ZAV": lambda: page_label("ZAV"),
    # clipboard
    "Copy": copy_pages, "Cut": scissors, "Paste": clipboard,
    "guch_copy": copy_pages, "guch_paste": clipboard,
    "Undo": lambda: undo_arrow(False), "Redo": lambda: undo_arrow(True),
    # view
    "Zoom": magnifier, "pp_zoom": magnifier,
    "pp_hand": hand, "Reposition": lambda: [line([(12, 2), (12, 22)]), line([(2, 12), (22, 12)])]
    + [arrow_head(p, d, colour=ACCENT) for p, d in (((12, 2), (0, -1)), ((12, 22), (0, 1)), ((2, 12), (-1, 0)),
                                                     ((22, 12), (1, 0)))],
    "Tile Windows": tiles, "Nav_Tile": tiles,
    "Reset Workspace": lambda: tiles()[:2] + curved_arrow(True),
    "Hidden Objects": lambda: eye(True),
    "Show Voices": lambda: [quarter(7, 12, 16, VOICE_COLOURS[0]), quarter(12, 12, 16, VOICE_COLOURS[1]),
                            quarter(17, 12, 16, VOICE_COLOURS[2])],
    "All Voices Black": lambda: [quarter(7, 12, 16, INK), quarter(12, 12, 16, INK), quarter(17, 12, 16, INK)],
    "NarrowButton": lambda: chevron("down", ACCENT),
    "NarrowButtonLeft": lambda: chevron("left", ACCENT),
    "NarrowButtonRight": lambda: chevron("right", ACCENT),
    # notation editing
    "Selector": pointer,
    "Insert": lambda: [quarter(9, 12, 18)] + plus_mark(18, 17, 4),
    "Delete": lambda: [quarter(9, 12, 18)] + x_mark(18, 17, 3.5),
    "Properties": lambda: [outline(v.rrect(3, 3, 18, 18, 2))] + [line([(7, y), (17, y)], ACCENT) for y in (8, 12, 16)],
    "Transpose": lambda: [quarter(8, 13, 16)] + arrow((17, 20), (17, 4), ACCENT),
    "Text Edit": lambda: label("T", 12, 12, 20, INK) + [line([(4, 22), (20, 22)], ACCENT)],
    "Lyric Edit": lambda: label("La", 12, 11, 14, INK) + [line([(3, 21), (21, 21)], ACCENT)],
    "Chord Symbols": lambda: label("C7", 12, 12, 13, INK),
    "Auto Beam": lambda: [music(beamed_pair(), 12, 12, 18)],
    "Auto Space": lambda: [quarter(6, 12, 14), quarter(18, 12, 14), line([(8, 21), (16, 21)], ACCENT),
                           arrow_head((16, 21), (1, 0), 2.5, ACCENT), arrow_head((8, 21), (-1, 0), 2.5, ACCENT)],
    "Unify Key Time": lambda: [music(glyph(SHARP, 0, 0), 6, 12, 14)] + label("4", 16, 7, 9, ACCENT)
    + label("4", 16, 17, 9, ACCENT),
    "Score Structure": lambda: [line([(4, 3), (4, 21)], ACCENT)] + [line([(7, y), (21, y)]) for y in (5, 9, 15, 19)],
    "System Manager": lambda: staff_lines(3, 21, 3, 2) + staff_lines(3, 21, 13, 2, ACCENT),
    "Voice 1 Overide": lambda: voice_badge(1, VOICE_COLOURS[0]),
    "Voice 2 Overide": lambda: voice_badge(2, VOICE_COLOURS[1]),
    "Voice 3 Overide": lambda: voice_badge(3, VOICE_COLOURS[2]),
    "Voice 4 Overide": lambda: voice_badge(4, VOICE_COLOURS[3]),
    # image editor
    "Adjust Gray": lambda: [outline(v.circle(12, 12, 9)), fill([("M", 12, 3), ("L", 12, 21)] + v.arc(12, 12, 9, -90, 90)[1:] + [("Z",)], ACCENT)],
    "Crop Region": lambda: [line([(6, 2), (6, 18), (22, 18)]), line([(2, 6), (18, 6), (18, 22)], ACCENT)],
    "Delete Page": lambda: [page()] + x_mark(12, 14, 4),
    "Deskew": lambda: [outline(v.poly([(7, 3), (20, 5), (17, 22), (4, 20)]))] + curved_arrow(True)[1:],
    "Line Width": lambda: [line([(3, 5), (21, 5)], INK, 1), line([(3, 11), (21, 11)], INK, 2.5), line([(3, 18), (21, 18)], ACCENT, 4)],
    "Erase": lambda: [fill(v.poly([(3, 15), (13, 5), (21, 13), (11, 23)]), ACCENT), outline(v.poly([(3, 15), (13, 5), (21, 13), (11, 23)]))],
    "Free Draw": lambda: [outline([("M", 3, 18), ("C", 7, 8, 10, 24, 14, 14), ("C", 16, 8, 19, 10, 21, 6)], ACCENT)],
    "Invert Color": lambda: [outline(v.rect(3, 3, 18, 18)), fill(v.poly([(3, 21), (21, 3), (21, 21)]), ACCENT)],
    "Line Draw": lambda: [line([(5, 19), (19, 5)], ACCENT), fill(v.circle(5, 19, 2)), fill(v.circle(19, 5, 2))],
    "Select Region": lambda: [fill(v.rect(x, 3, 2.5, 2), INK) for x in (3, 8, 13, 18)] + [fill(v.rect(x, 19, 2.5, 2), INK) for x in (3, 8, 13, 18)]
    + [fill(v.rect(3, y, 2, 2.5), ACCENT) for y in (8, 13)] + [fill(v.rect(19, y, 2, 2.5), ACCENT) for y in (8, 13)],
    "Rotate Left": lambda: [outline(v.rect(8, 9, 10, 12))] + curved_arrow(False),
    "Rotate Right": lambda: [outline(v.rect(6, 9, 10, 12))] + curved_arrow(True),
    # playback
    "Console": sliders, "Playback Console": sliders, "MiniConsole": sliders,
    "Drum Pattern": drum,
    "Karaoke": microphone, "Nav_Karaoke": microphone,
    "Event_List": list_lines,
    "View MIDI": lambda: bars([8, 14, 10, 18]), "MIDIView": lambda: bars([8, 14, 10, 18]),
    "Nav_MIDI": keys,
    "Piano_Roll": piano_roll,
    "VST Sounds": lambda: [outline(v.rrect(3, 5, 18, 14, 2))] + label("VST", 12, 12, 7),
    "Instrument Change": lambda: keys()[:1] + label("PC", 12, 12.5, 8),
    "Nav_Record": lambda: record_dot(),
    "Nav_Score": score,
    "RecordDrumTrack": lambda: drum() + record_dot(19, 19, 4),
    "RecordNewZAV": lambda: [page(3, 2, 14, 20)] + record_dot(17, 17, 5),
    "RecordNewTrack": lambda: [line([(2, y), (22, y)]) for y in (5, 10)] + record_dot(16, 17, 5),
    "ShuttleToggle": lambda: [outline(v.circle(12, 12, 9)), fill(v.circle(12, 7, 2), ACCENT)]
    + [arrow_head((3, 12), (0, 1), 2.5, ACCENT), arrow_head((21, 12), (0, -1), 2.5, ACCENT)],
    "Tempo": metronome, "btnDefaultTempo": metronome,
    "Velocity": lambda: bars([4, 8, 12, 16]),
    "btnRestoreDefaults": lambda: curved_arrow(False, INK),
    "btnSettings": gear, "btnSettingsDM": gear,
    # task window
    "Task_ImageEdit": lambda: [outline(v.rrect(2, 4, 20, 16, 2)), fill(v.poly([(4, 18), (10, 10), (14, 15), (17, 12), (20, 18)]), ACCENT)],
    "Task_ImportMidiFile": lambda: [outline(v.rrect(2, 10, 20, 12, 1))]
    + [fill(v.rect(x - 1.2, 10, 2.4, 6), ACCENT) for x in (6, 14, 18)] + arrow((12, 1), (12, 8), ACCENT),
    "Task_MidiScore": lambda: staff_lines(2, 22, 3, 2.5) + [fill(v.rect(4 + i * 4, 17, 2.5, 5), ACCENT) for i in range(4)],
    "Task_Help": lambda: [outline(v.circle(12, 12, 9))] + label("?", 12, 12, 12),
    "Task_CloseWindow": lambda: x_mark(12, 12, 5, INK),
    # status bar: the page layouts
    "NewPage": lambda: page_layout("NewPage"), "Horizontal": lambda: page_layout("Horizontal"),
    "Vertical": lambda: page_layout("Vertical"), "FacingDouble": lambda: page_layout("FacingDouble"),
    "Long": lambda: page_layout("Long"),
    "DeleteTrack": lambda: [line([(2, y), (22, y)]) for y in (6, 12)] + x_mark(16, 18, 4),
    # guitar-chord editor
    "guch_dot": lambda: fret_grid() + [fill(v.circle(12, 13, 2.5), ACCENT)],
    "guch_x": lambda: fret_grid() + x_mark(12, 3, 2, ACCENT),
    "guch_arc": lambda: fret_grid() + [outline([("M", 4, 11), ("Q", 12, 5, 20, 11)], ACCENT)],
    "guch_fret": lambda: fret_grid() + label("3", 2, 12, 6),
    # other
    "kara_ball": ball, "kara_ball2": ball,
    "arrow": lambda: arrow((4, 12), (20, 12), ACCENT),
    "BRIGHTNS": lambda: [outline(v.circle(12, 12, 4), ACCENT)] + [line([(12 + 6 * dx, 12 + 6 * dy), (12 + 9 * dx, 12 + 9 * dy)], ACCENT)
                                                                  for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (.7, .7), (-.7, .7), (.7, -.7), (-.7, -.7))],
    "DARKNESS": lambda: [fill([("M", 14, 3), ("C", 4, 4, 4, 20, 14, 21), ("C", 8, 16, 8, 8, 14, 3), ("Z",)], ACCENT)],
    "StepRec": lambda: record_dot(8, 12, 5) + [line([(14, 19), (17, 19), (17, 14), (20, 14), (20, 9)])],
    "PBScVTh": lambda: [fill(v.rrect(8, 3, 8, 18, 3), ACCENT)],
    "PBScVTr": lambda: [fill(v.rrect(10, 1, 4, 22, 2), INK)],
    "macclose": lambda: [fill(v.circle(12, 12, 9), "#d9342b")] + x_mark(12, 12, 4, "#ffffff"),
    "MOUSE": lambda: [outline(v.rrect(6, 2, 12, 20, 6)), line([(12, 2), (12, 9)]), fill(v.rrect(13, 3, 4, 6, 2), ACCENT)],
    "PBComBtU": lambda: chevron("up"), "PBComBtM": lambda: [fill(v.circle(x, 12, 1.5), INK) for x in (7, 12, 17)],
    "PBComBtD": lambda: chevron("down"),
}


def fret_grid():
    return [line([(4, y), (20, y)], INK, 1) for y in (8, 13, 18)] + [line([(4 + 4 * i, 6), (4 + 4 * i, 20)], INK, 1)
                                                                   for i in range(5)] + [line([(4, 6), (20, 6)], INK, 2.5)]


def beamed_pair():
    from palette import beamed
    return beamed([0, 2 * S], 0)
