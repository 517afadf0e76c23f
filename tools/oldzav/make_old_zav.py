#!/usr/bin/env python3
"""Writes small ZAV files of the layout before the record stream (versions below 512).

No such file exists any more, so the importer's tests read files written here from the layout
tables: the score header, parts, pages, lines, staff blocks, the old symbol records and the text
block. Every file is small and shows one feature or one version threshold. The output is committed
under src/scorefile/oldzav/tests/data; a test runs this script and compares.

    make_old_zav.py OUTPUT_FOLDER
"""

import os
import struct
import sys

# The versions at which the layout changes, and the last version of the layout.
THRESHOLDS = [264, 265, 266, 267, 271, 273, 274, 275, 276, 278, 279, 280, 282, 283, 284, 285,
              286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 511]


# A small instrument table: name, short name, program. The staves' own names differ from it.
STRINGS_AND_PICCOLO = (('Violin', 'Vl.', 40), ('Viola', 'Va.', 41), ('Cello', 'Vc.', 42), ('Piccolo', 'Picc.', 72))


class Out:
    """Big-endian byte writer."""

    def __init__(self):
        self.data = bytearray()

    def u8(self, v):
        self.data += struct.pack('>B', v & 0xFF)

    def u16(self, v):
        self.data += struct.pack('>H', v & 0xFFFF)

    def s16(self, v):
        self.data += struct.pack('>h', v)

    def u32(self, v):
        self.data += struct.pack('>I', v & 0xFFFFFFFF)

    def zeros(self, n):
        self.data += bytes(n)

    def raw(self, b):
        self.data += b

    def string(self, text):
        """A string of the old files: a 16-bit count and ISO 8859-1 bytes, no encoding byte."""
        b = text.encode('latin-1')
        self.u16(len(b))
        self.raw(b)


def tag_bytes(tag):
    assert len(tag) == 4
    return tag.encode('ascii')


class Rec:
    """One old object record: tag, box in pixels and the tag part's fields."""

    def __init__(self, tag, box=(0, 0, 0, 0), offset=0, size=1, flags=0, **fields):
        self.tag = tag
        self.box = box
        self.offset = offset
        self.size = size
        self.flags = flags
        self.f = fields

    def write(self, o, v):
        o.raw(tag_bytes(self.tag))
        o.u8(self.size)
        if v >= 285:
            o.u8(self.flags)
            o.u16(self.offset)
        else:
            o.u8(self.offset)
        if self.tag[3] not in '^~':
            for value in self.box:
                o.u16(value)
        self.write_part(o, v)

    def g(self, name, default=0):
        return self.f.get(name, default)

    def write_part(self, o, v):
        t = self.tag
        g = self.g
        if t in ('acct', 'all8', 'cres', 'ritt'):
            o.u16(g('link'))
            o.u16(0)
            if v >= 278:
                o.u16(g('kind'))
            else:
                o.u8(g('kind'))
            if t in ('cres', 'acct') and v >= 290:
                o.u16(0)
            if t == 'ritt' and v >= 297:
                o.u16(0)
            if t in ('cres', 'all8') and v >= 291:
                o.s16(g('voice', -1))
        elif t == 'arpg':
            o.u16(g('link'))
            o.zeros(2)
            o.u8(g('construction'))
            if v >= 299:
                o.u8(g('style'))
        elif t == 'barl':
            o.u16(0)
            o.u16(0)
            o.u8(g('code'))
            o.u8(0)
            o.u8(g('ending'))
            o.u8(g('count'))
        elif t == 'beam':
            o.u16(g('link'))
            o.zeros(2)
            if v >= 280:
                o.u16(g('left'))
                o.u16(g('right'))
        elif t == 'bea~':
            o.u16(g('link'))
            o.zeros(2)
        elif t in ('bowg', 'brth', 'fing', 'pedl'):
            o.u8(g('kind'))
        elif t in ('clef', 'dyns', 'repe'):
            o.u8(g('kind'))
            o.u8(0)
        elif t == 'dyna':
            o.u16(g('link'))
            o.u8(g('kind'))
            if v >= 290:
                o.u8(0)
            if v >= 291:
                o.s16(g('voice', -1))
        elif t in ('grcn', 'vrte'):
            o.u32(0)
            o.zeros(2)
            if v >= 266:
                o.u16(g('lyric'))
        elif t == 'kysg':
            o.u16(0)
            o.zeros(2)
            o.u8(g('kind'))
            o.u8(g('count'))
            o.u8(0)
        elif t == 'not~':
            o.u8(0)
            o.u8(g('step'))
            o.zeros(2)
            o.u8(g('accidental'))
            if v >= 290:
                o.u16(0)
            else:
                o.u8(0)
            if v >= 274:
                o.zeros(2)
        elif t in ('ped^', 'ped~'):
            if v >= 275:
                o.s16(g('stepx'))
                o.u16(g('link'))
                o.u16(g('index'))
                o.u8(g('kind'))
            else:
                o.u16(g('link'))
                o.u8(g('index'))
                o.u8(g('kind'))
                o.s16(g('stepx'))
        elif t == 'pedd':
            o.u16(g('link'))
            if v >= 275:
                o.u16(g('start'))
            else:
                o.u8(g('start'))
            o.u8(g('kind'))
        elif t in ('slu-', 'slur', 'tie-', 'tieb'):
            o.u16(g('link'))
            o.u8(0)
            for (x, y) in g('points', [(0, 0)] * 4):
                o.s16(x)
                o.s16(y)
            o.u16(0)
            o.u16(0)
            if t in ('slur', 'slu-') and v >= 291:
                o.s16(g('voice', -1))
            if t in ('tieb', 'tie-') and v >= 294:
                o.s16(g('voice', -1))
            if t in ('slur', 'slu-') and v >= 295:
                o.u8(0)
        elif t == 'stem':
            art = g('art', [0] * 6)
            o.u8(g('code'))
            o.u8(g('dots'))
            o.u8(g('stemflags'))
            o.u8(g('voice', 0))
            o.u8(0)
            o.u8(art[0])
            if v < 273:
                o.zeros(2)
            else:
                for b in art[1:]:
                    o.u8(b)
                if v >= 289:
                    o.zeros(3)
            o.u8(0)
            if v >= 293:
                o.u8(0)
            if v >= 296:
                o.zeros(4)
        elif t == 'guch':
            # Root, bass, quality, two extensions, strings and rows, first fret, a word per string.
            chord = g('chord', {})
            o.u8(chord.get('root', 0))
            o.u8(chord.get('bass', 0))
            for field in ('quality', 'extension1', 'extension2'):
                o.string(chord.get(field, ''))
            strings_frets = chord.get('strings_frets', 0x65)
            o.u8(strings_frets)
            o.u8(chord.get('first_fret', 0))
            words = chord.get('words', [])
            for i in range(strings_frets >> 4):
                o.u16(words[i] if i < len(words) else 0)
        elif t == 'temk':
            o.u16(g('tempo'))
            o.u16(g('bpm'))
        elif t == 'temp':
            o.u8(g('kind'))
            o.u8(0)
            if v >= 290:
                o.u32(0)
        elif t == 'text':
            o.u16(g('text'))
            o.u16(0)
        elif t == 'tmsg':
            o.u16(0)
            o.u8(g('first'))
            o.u8(g('second'))
        elif t == 'tril':
            o.u16(g('link'))
            o.u8(g('kind'))
            if v >= 292:
                o.u8(0)
            if v >= 291:
                o.s16(g('voice', -1))
        elif t == 'tupl':
            o.u16(g('link'))
            o.zeros(2)
            if v >= 280:
                o.u16(0)
                o.u16(0)
            o.u8(g('count'))
            o.u8(g('base'))
            o.zeros(4)
        elif t == 'tup~':
            o.u16(g('link'))
            o.zeros(6)


class TextBlock:
    """Texts and lyric entries, addressed by offsets counted back from the block's end. Numbers
    inside the block are little-endian."""

    def __init__(self):
        self.body = bytearray()
        self.heads = []  # (name, head bytes builder)

    def add_text(self, name, text, style):
        start = len(self.body)
        self.body += text.encode('latin-1') + b'\0'
        self.heads.append((name, 'text', start, style))

    def add_lyrics(self, name, syllables, end=True):
        """syllables: (kind byte, text) per verse; without end, the closing 0 is left out."""
        start = len(self.body)
        entry = bytearray(5)
        for i, (kind, text) in enumerate(syllables):
            if i:
                entry.append(4)
            entry.append(kind)
            entry += text.encode('latin-1')
        if end:
            entry.append(0)
        self.body += entry
        self.heads.append((name, 'lyric', start, 0))

    def build(self):
        """The block's bytes and the offset of each named entry."""
        data = bytearray(self.body)
        positions = {}
        for (name, kind, start, style) in self.heads:
            head = len(data)
            if kind == 'text':
                data += struct.pack('<HH', head - start + 6, style)
            else:
                data += struct.pack('<H', head - start)
            positions[name] = head
        return bytes(data), {name: len(data) - head for name, head in positions.items()}


def staff_block(o, v, records, width_px, budget=0, text=b'', fillers=()):
    o.u16(0)
    for value in (0, 0, width_px, 48):
        o.u16(value)
    if v >= 279:
        o.u16(0)
    o.zeros(4)
    o.u16(0)
    o.u16(0)
    o.u16(0)
    o.u16(budget)
    if v >= 266:
        o.u16(len(text))
    for r in records:
        r.write(o, v)
    for r in fillers:
        r.write(o, v)
    if v >= 266:
        o.raw(text)


def style_record(name, height=-40, face='Times New Roman', terminated=True):
    b = bytearray(132)
    raw = name.encode('latin-1')
    if not terminated:
        raw = (raw * 64)[:64]
    b[0:len(raw)] = raw
    struct.pack_into('<iiiii', b, 64, height, 7, 0, 0, 400)
    fb = face.encode('latin-1')[:32]
    b[92:92 + len(fb)] = fb
    struct.pack_into('<II', b, 124, 0x000000FF, 0)
    return bytes(b)


def write_file(v, lines, styles=None, staff_names=(('Violin', 'Vl.', -1),), staff_sizes=((0, 48),),
               page=None, part_name='Part 1', header_tail=b'', instruments=()):
    """A whole file of one part. lines: list of (entries, blocks): entries are (staff index, size
    index, y px); blocks are callables writing each entry's staff block."""
    o = Out()
    o.raw(b'ZAV ')
    o.u16(v)
    if v >= 267:
        styles = styles if styles is not None else []
        o.u16(len(styles))
        stored = styles if v >= 298 else (styles + [style_record('s')] * 2)[:max(len(styles), 2)]
        for s in stored:
            o.raw(s)
    o.s16(len(staff_sizes))
    for (a, h) in staff_sizes:
        o.s16(a)
        o.s16(h)
    o.u16(len(instruments))  # instrument table
    o.u16(0)  # naming scheme
    for number, (name, short, program) in enumerate(instruments):
        o.u16(number)
        o.string(name)
        o.string(short)
        o.u16(program)
        if v < 276:
            o.zeros(4)
        o.u16(0)  # transposition
        o.u32(0)  # colour
    if v >= 292:
        o.u16(0)  # drum patterns: none
    o.zeros(22)
    if v < 276:
        o.zeros(4)
        o.u16(0)
    o.u16(1)  # one part
    o.string('Title')
    o.string('Composer')
    if v >= 286:
        o.zeros(2)
    o.zeros(2)
    if v >= 265:
        o.zeros(2)
    if v >= 271:
        o.u16(3)
        o.zeros(3)
    if v >= 276:
        o.zeros(518)
    if v >= 287:
        o.zeros(33)
    # The part.
    o.zeros(26)
    if v < 276:
        o.zeros(4)
        o.u16(0)
    o.zeros(4)
    o.u16(len(staff_names))
    for i, _ in enumerate(staff_names):
        o.zeros(3)
        for voice in range(4):
            o.u8(40 + voice)
        if v < 273:
            o.zeros(4)
        o.zeros(2)
        o.u16(0)
    for (name, short, template) in staff_names:
        if v >= 276:
            o.s16(template)
        o.string(name)
        o.string(short)
    if v >= 276:
        o.zeros((36 if v >= 288 else 32) * 40)
    if v >= 282:
        o.zeros(3)
    if v >= 283:
        o.zeros(1)
    o.string(part_name)
    o.string('')
    page = page or {}
    o.u16(1)  # one page
    o.zeros(2)
    for value in (0, 0, 0, page.get('dpi', 300), 0, page.get('width', 2550), page.get('height', 3300),
                  150, 150, 150, 150):
        o.u16(value)
    o.string(page.get('path', ''))
    o.u16(0)
    o.u16(len(lines))
    for (entries, blocks) in lines:
        o.zeros(2)
        o.u16(0)
        o.u16(0)
        o.u16(len(entries))
        for (staff, size, y) in entries:
            o.u8(staff)
            o.u8(0)
            o.u8(size)
            o.zeros(8 if v < 273 else 4)
            o.u16(y)
            o.u16(0)
        o.zeros(8)
        o.u16(0)
        for block in blocks:
            block(o, v)
    return bytes(o.data)


def small_score_block(o, v, damage=None):
    """One staff line holding every kind of symbol the small score shows; damage names one field
    made wrong on purpose."""
    tb = TextBlock()
    tb.add_text('tempo', 'Allegro', 1)
    tb.add_lyrics('la', [(0x0E, 'la'), (0x01, 'lo')], end=damage != 'lyric-end')
    text, offsets = tb.build()
    if damage == 'text-offset':
        offsets['tempo'] = len(text) + 100
    box = lambda x1, y1, x2, y2: (x1, y1, x2, y2)
    recs = [
        Rec('sbeg', box(0, 0, 0, 48)),
        Rec('clef', box(10, 0, 40, 48), kind=1),
        Rec('kysg', box(45, 0, 70, 48), kind=16, count=2),
        Rec('tmsg', box(75, 0, 90, 48), first=3, second=4),
        Rec('text', box(100, 0, 160, 10), text=offsets['tempo']),
        Rec('vrte', box(120, 0, 130, 48), lyric=offsets['la']),
        Rec('stem', box(120, 10, 130, 40), code=4, stemflags=8, art=[0x80, 0, 0, 0, 0, 0]),
        Rec('not~', step=132),
        Rec('tieb', box(125, 30, 185, 30), link=1,
            points=[(125, 30), (140, 36), (170, 36), (185, 30)]),
        Rec('vrte', box(180, 0, 190, 48)),
        Rec('stem', box(180, 10, 190, 40), code=4, stemflags=8),
        Rec('not~', step=132),
        Rec('tie-', link=1),
        Rec('not~', step=136),
        Rec('vrte', box(220, 0, 230, 48)),
        Rec('stem', box(220, 5, 230, 40), code=5, stemflags=8),
        Rec('not~', step=134),
        Rec('beam', box(220, 5, 270, 8), link=2, left=5, right=8),
        Rec('vrte', box(260, 0, 270, 48)),
        Rec('stem', box(260, 8, 270, 40), code=5, stemflags=8),
        Rec('not~', step=133),
        Rec('bea~', link=2),
        Rec('slur', box(120, 0, 270, 10), link=4,
            points=[(120, 10), (150, 2), (240, 2), (270, 10)]),
        Rec('barl', box(300, 0, 302, 48), code=131),
        Rec('vrte', box(320, 0, 330, 48)),
        Rec('stem', box(320, 20, 330, 30), code=4, stemflags=0),
        Rec('vrte', box(350, 0, 360, 48)),
        Rec('stem', box(350, 10, 360, 40), code=5, stemflags=8),
        Rec('not~', step=131, accidental=1),
        Rec('tupl', box(350, 0, 420, 5), link=3, count=3, base=2),
        Rec('vrte', box(380, 0, 390, 48)),
        Rec('stem', box(380, 10, 390, 40), code=5, stemflags=8),
        Rec('not~', step=132),
        Rec('tup~', link=3),
        Rec('cres', box(330, 50, 420, 56), link=5, kind=1),
        Rec('dyns', box(320, 50, 330, 56), kind=3),
        Rec('pedl', box(320, 60, 330, 66), kind=1),
        Rec('send', box(0, 0, 0, 48)),
    ]
    staff_block(o, v, recs, 450, text=text, budget=60000 if damage == 'budget' else 0)


def bar_block(records):
    def block(o, v):
        staff_block(o, v, records, 450)
    return block


def notes(x):
    return [Rec('vrte', (x, 0, x + 10, 48)), Rec('stem', (x, 10, x + 10, 40), code=4, stemflags=8),
            Rec('not~', step=132)]


def fixtures():
    files = {}
    for v in THRESHOLDS:
        files['score-%d.zav' % v] = write_file(v, [([(0, 0, 300)], [small_score_block])],
                                               styles=[style_record('Default'), style_record('Lyric')])
    three = [style_record('One'), style_record('Two'), style_record('Three')]
    for v in (266, 297, 298):
        files['styles-%d.zav' % v] = write_file(v, [], styles=three)
    files['style-unterminated.zav'] = write_file(
        298, [], styles=[style_record('Long', terminated=False, face='F' * 40)])
    for v in (275, 280):
        files['staff-names-%d.zav' % v] = write_file(v, [], staff_names=(('Flute', 'Fl.', 3),),
                                                     instruments=STRINGS_AND_PICCOLO)
    # An index past the file's instrument table: the staff keeps the template it has.
    files['staff-index-past-table.zav'] = write_file(280, [], staff_names=(('Flute', 'Fl.', 4),),
                                                     instruments=STRINGS_AND_PICCOLO)
    files['page-dpi400.zav'] = write_file(296, [], page={'dpi': 400, 'width': 3400, 'path': 'scans/page1.tif'})
    files['page-no-folder.zav'] = write_file(296, [], page={'path': 'page1.tif'})
    # Two lines: sbeg, notes, barl, notes, barl, send; the second line opens with the first's
    # last barline and ends at 'send' without a barline of its own.
    line1 = [Rec('sbeg', (0, 0, 0, 48))] + notes(50) + [Rec('barl', (200, 0, 202, 48), code=135)] \
        + notes(250) + [Rec('barl', (400, 0, 402, 48), code=141, ending=2, count=2),
                        Rec('send', (0, 0, 0, 48))]
    line2 = [Rec('sbeg', (0, 0, 0, 48))] + notes(50) + [Rec('send', (0, 0, 0, 48))]
    files['bars.zav'] = write_file(296, [([(0, 0, 300)], [bar_block(line1)]),
                                         ([(0, 0, 600)], [bar_block(line2)])])
    # The second bar repeats the treble clef in force at its start: a clef the loading removes.
    clefs = [Rec('sbeg', (0, 0, 0, 48)), Rec('clef', (10, 0, 40, 48), kind=1)] + notes(50) \
        + [Rec('barl', (200, 0, 202, 48), code=131), Rec('clef', (204, 0, 234, 48), kind=1)] + notes(250) \
        + [Rec('send', (0, 0, 0, 48))]
    files['clefs.zav'] = write_file(296, [([(0, 0, 300)], [bar_block(clefs)])])
    # A multi-measure rest, a dropped note and tie end, a key signature in a margin, a hidden
    # rehearsal mark and a chord symbol.
    misc = [Rec('sbeg', (0, 0, 0, 48)), Rec('not~', step=132), Rec('tie-', link=9),
            Rec('clef', (10, 0, 60, 48), kind=1), Rec('kysg', (20, 0, 90, 48), kind=2, count=3),
            Rec('vrte', (120, 0, 130, 48)), Rec('stem', (120, 20, 130, 30), code=12, stemflags=0),
            Rec('vrte', (200, 0, 210, 48)), Rec('stem', (200, 10, 210, 40), code=4, stemflags=8),
            Rec('not~', step=132), Rec('arpg', (190, 10, 198, 40), link=1, construction=1),
            Rec('pedd', (150, 60, 400, 70), link=7, start=3, kind=16),
            Rec('ped^', link=7, index=0, stepx=100, kind=16),
            Rec('ped^', link=7, index=2, stepx=150, kind=16),
            Rec('repe', (100, 0, 140, 10), kind=10), Rec('repe', (380, 0, 400, 10), kind=3),
            Rec('temk', (150, 0, 170, 10), tempo=0x0104, bpm=120), Rec('brth', (300, 0, 305, 5), kind=1),
            Rec('dyna', (200, 50, 300, 60), link=3, kind=1), Rec('tril', (200, 0, 300, 5), link=4, kind=2),
            Rec('acct', (200, 0, 300, 5), link=5, kind=4), Rec('text', (10, 0, 50, 10), text=3),
            Rec('fing', (250, 0, 260, 10), kind=3, flags=2),
            Rec('guch', (260, 0, 300, 20), chord={'root': 0x41, 'bass': 5, 'quality': 'ma', 'extension1': '7',
                                                  'strings_frets': 0x45, 'first_fret': 3,
                                                  'words': [0x10, 0x20, 0x3181, 0x12]}),
            Rec('send', (0, 0, 0, 48))]
    files['misc.zav'] = write_file(296, [([(0, 0, 300)], [bar_block(misc)])])
    # Filler records after 'send', read up to the block's budget.
    def filler_block(o, v):
        staff_block(o, v, [Rec('sbeg', (0, 0, 0, 48))] + notes(50) + [Rec('send', (0, 0, 0, 48))], 450,
                    budget=6, fillers=[Rec('brth', (0, 0, 1, 1), size=1, kind=1)] * 2)
    files['fillers.zav'] = write_file(296, [([(0, 0, 300)], [filler_block])])
    # Damaged files: each a field out of range or a length beyond what the file holds.
    def damaged(name, **kwargs):
        files['damaged-%s.zav' % name] = write_file(296, **kwargs)
    damaged('dpi0', lines=[([(0, 0, 300)], [small_score_block])], page={'dpi': 0})
    damaged('staff-height2', lines=[([(0, 0, 300)], [small_score_block])], staff_sizes=((0, 2),))
    damaged('staff-index200', lines=[([(200, 0, 300)], [small_score_block])])
    for what in ('text-offset', 'budget', 'lyric-end'):
        damaged(what, lines=[([(0, 0, 300)], [lambda o, v, what=what: small_score_block(o, v, what)])])
    return files


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(fixtures().items()):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
