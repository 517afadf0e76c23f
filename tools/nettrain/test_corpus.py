"""Checks of the corpus split, balance and labels (no tool, no torch):
  /usr/bin/python3 -m unittest test_corpus   (in tools/nettrain)"""
import sys
import unittest

try:
    import numpy as np

    import corpus
    import engraved
    import scenes
except ImportError as missing:  # Debian's python3-numpy and python3-pil
    if __name__ == "__main__":
        print(f"skipped: {missing}")
        sys.exit(77)
    raise


class CorpusTest(unittest.TestCase):
    def test_pages_split_by_piece_and_look(self):
        cases = [
            ("lilypond-1001-p1", "train"),
            ("lilypond-1005-p2", "seen"),
            ("lilypond-1005-p2-rotate", "seen"),  # a degraded copy stays with its piece
            ("verovio-bravura-3001-p1-dpi150", "train"),
            ("verovio-leland-4001-p1", "unseen"),
            ("verovio-leland-4005-p1-warp", "unseen"),
            ("notes", None),
        ]
        for name, split in cases:
            with self.subTest(name=name):
                self.assertEqual(corpus.split_of(name), split)

    def test_balance_caps_each_class_and_keeps_rare_ones_whole(self):
        y = np.array([170] * 50 + [169] * 3 + [171] * 20)
        x = np.zeros((len(y), 841), np.uint8)
        x[:, 0] = np.arange(len(y))  # each input names its row
        bx, by = corpus.balanced(x, y, [169, 170, 171], 7, 10)
        self.assertEqual({c: int((by == c).sum()) for c in (169, 170, 171)}, {169: 3, 170: 10, 171: 10})
        self.assertTrue((y[bx[:, 0]] == by).all(), "an input lost its label")
        again_x, _ = corpus.balanced(x, y, [169, 170, 171], 7, 10)
        self.assertTrue((again_x == bx).all(), "one seed, one pick")

    def test_page_run_rectangles_are_labelled_from_the_head_boxes(self):
        staves = [[100.0, 110.0, 120.0, 130.0, 140.0]]  # a space of 10 pixels
        heads = [((44, 115, 56, 125), {"dur": "2"}),   # solid head centred at (50, 120)
                 ((144, 105, 156, 115), {"dur": "1"}),  # half note at (150, 110)
                 ((244, 135, 258, 145), {"dur": "0"})]  # whole note at (251, 140)
        cases = [
            ("stemNotesLinesNet", (35, 105, 30, 30), 169),    # centred on the solid head
            ("stemNotesLinesNet", (35, 102, 30, 30), None),   # 0.3 space off: left out
            ("stemNotesLinesNet", (35, 95, 30, 30), 171),     # a space off: nothing there
            ("stemNotesLinesNet", (236, 125, 30, 30), 171),   # a whole note has no stem
            ("solidNoteheadsNet", (135, 95, 30, 30), 169),    # hollow
            ("noteheadsNet", (35, 105, 30, 30), 170),         # solid
            ("wholeNotesNet", (236, 125, 30, 30), 97),
            ("wholeNotesNet", (35, 105, 30, 30), 171),
        ]
        for net, rect, label in cases:
            with self.subTest(net=net, rect=rect):
                self.assertEqual(corpus.label_call(net, rect, staves, heads), label)

    def test_time_reader_rectangles_are_labelled_from_the_time_boxes(self):
        times = [((100, 100, 120, 140), {"symbol": "C"}),         # common time centred at (110, 120)
                 ((300, 100, 320, 140), {"symbol": "cut"}),
                 ((500, 100, 520, 140), {"symbol": "numbers"})]  # 4/4 in numbers is no semicircle
        cases = [
            ((95, 90, 30, 60), 125),
            ((295, 90, 30, 60), 126),
            ((495, 90, 30, 60), 171),
            ((115, 90, 30, 60), None),  # the symbol reaches in from the left edge: left out
            ((700, 90, 30, 60), 171),   # a rest or a clef, where no time signature is
        ]
        for rect, label in cases:
            with self.subTest(rect=rect):
                self.assertEqual(corpus.label_time_call(rect, times), label)

    def test_time_reader_halves_are_labelled_with_the_numeral_of_their_half(self):
        times = [((100, 100, 120, 180), {"fraction": "6/8", "symbol": "numbers"}),  # halves at y 120, 160
                 ((300, 100, 320, 180), {"fraction": "4/4", "symbol": "C"})]
        cases = [
            ((95, 100, 30, 40), 177),   # the upper half: the 6
            ((95, 140, 30, 40), 179),   # the lower half: the 8
            ((95, 120, 30, 40), None),  # astride both numerals: left out
            ((115, 100, 30, 40), None),  # the numerals reach in from the left edge: left out
            ((295, 100, 30, 40), 171),  # a common time holds no numeral
            ((20, 100, 30, 40), 171),   # a clef's column, where no time signature is
        ]
        for rect, label in cases:
            with self.subTest(rect=rect):
                self.assertEqual(corpus.label_time_numeral_call(rect, times), label)

    def test_whole_heads_are_cut_as_stem_note_rejects_at_their_centre_and_sides(self):
        # a whole note is never a stemmed head, though a stroke beside it passes for a stem
        items = [engraved.Item(line) for line in (
            "staff 0 100 400 141 staff=0 rows=100,110,120,130,140",
            "head 44 115 56 125 dur=1 pos=0 grace=0 staff=0",    # half note, 12 wide, on the middle line
            "head 244 115 260 125 dur=0 pos=0 grace=0 staff=0",  # whole note, 16 wide: sides 13 off centre
            "head 300 115 316 125 dur=0 pos=0 grace=1 staff=0")]  # a grace head is left alone
        page = np.full((200, 400), 255, np.uint8)
        for kind in ("stemnoteslines", "stemnotesspaces"):
            with self.subTest(kind=kind):
                [(_, rects)] = engraved.samples(kind, [169, 171], pages=[(page, items)])
                wholes = sorted(r for r, label in rects if label == 171 and r[1] == 105)
                self.assertEqual(wholes, [(224, 105, 30, 30), (237, 105, 30, 30), (250, 105, 30, 30)])
                self.assertEqual([label for r, label in rects if r == (35, 105, 30, 30)],
                                 [169] if kind == "stemnoteslines" else [])

    def test_time_numerals_are_refused_over_the_columns_of_rests_heads_and_clefs(self):
        # a rest above a head reads as a numeral pair unless the net has seen such columns
        items = [engraved.Item(line) for line in (
            "staff 0 100 400 141 staff=0 rows=100,110,120,130,140",
            "time 20 100 36 141 fraction=6/8 staff=0 symbol=numbers",
            "rest 200 104 210 130 dur=2 staff=0",
            "head 300 125 312 135 dur=2 pos=-1 grace=0 staff=0",
            "clef 60 95 80 145 sign=C staff=0")]
        page = np.full((200, 400), 255, np.uint8)
        [(_, rects)] = engraved.samples("timenumbers", [173, 177, 179, 171], pages=[(page, items)])
        # half-staff rectangles (line 1 to 3, line 3 to 5) widened by a quarter space (2 pixels)
        self.assertEqual(sorted(rects), sorted([
            ((18, 98, 20, 25), 177), ((18, 118, 20, 25), 179),
            ((198, 98, 14, 25), 171), ((198, 118, 14, 25), 171),
            ((298, 98, 16, 25), 171), ((298, 118, 16, 25), 171),
            ((58, 98, 24, 25), 171), ((58, 118, 24, 25), 171),    # the clef, and its right half
            ((68, 98, 14, 25), 171), ((68, 118, 14, 25), 171)]))

    def test_look_copies_move_the_named_look_s_numerals_and_leave_its_rejects_and_other_looks(self):
        import os
        import tempfile
        boxes = ("staff 0 100 400 141 staff=0 rows=100,110,120,130,140\n"
                 "time 20 100 36 141 fraction=6/8 staff=0 symbol=numbers\n"
                 "clef 60 95 80 145 sign=C staff=0\n")
        # halves of the 6/8 as the reader cuts them (see the test above); the clef's are rejects
        halves = {((18, 98, 20, 25), 177), ((18, 118, 20, 25), 179)}

        def cut(part):
            rects = [(rect, label) for _, rs in part for rect, label in rs]
            return np.array([r for r, _ in rects]), np.array([label for _, label in rects])
        with tempfile.TemporaryDirectory() as folder:
            for name in ("verovio-petaluma-5001-p1", "verovio-leipzig-2001-p1", "verovio-petaluma-5005-p1"):
                scenes.Image.fromarray(np.full((200, 400), 255, np.uint8)).save(os.path.join(folder, name + ".tif"))
                with open(os.path.join(folder, name + ".boxes"), "w") as f:
                    f.write(boxes)
            classes = [173, 177, 179, 171]
            x, y = corpus.look_copies(cut, folder, "verovio-petaluma", "timenumbers", classes, 3, 5)
            again, _ = corpus.look_copies(cut, folder, "verovio-petaluma", "timenumbers", classes, 3, 5)
        # one training page of the look (5005 is a held-out piece), five copies of its two halves
        self.assertEqual(sorted(y.tolist()), [177] * 5 + [179] * 5)
        self.assertTrue((x == again).all(), "one seed, one set of copies")
        for (rx, ry, rw, rh), label in zip(x.tolist(), y.tolist()):
            (ox, oy, ow, oh), _ = next(h for h in halves if h[1] == label)
            self.assertTrue(max(abs(rx - ox), abs(ry - oy), abs(rw - ow), abs(rh - oh)) <= max(1, oh // 16))
        self.assertGreater(len({tuple(r) for r in x.tolist()}), 2, "the copies are not moved")

    def test_text_nets_never_train_on_the_held_out_faces_nor_on_the_faces_they_were_drawn_from(self):
        # FreeFont's faces were drawn from URW's Nimbus faces: trained on those, the held-out
        # figures would measure faces the nets have as good as seen
        sources = [("FreeSerif", "NimbusRoman"), ("FreeSans", "NimbusSans"), ("FreeMono", "NimbusMono"),
                   ("NimbusRoman", "NimbusRoman"), ("NimbusSans", "NimbusSans"), ("NimbusMono", "NimbusMono")]

        def family(path):
            name = path.rsplit("/", 1)[-1]
            return next((source for prefix, source in sources if name.startswith(prefix)), name)
        held_out = {family(f) for f in scenes.HELD_OUT_FONTS}
        for kind in ("printable", "digits"):
            with self.subTest(kind=kind):
                trained = scenes.train_fonts(kind)
                self.assertEqual(len(trained), len(set(trained)), "a face listed twice weighs double")
                self.assertFalse(held_out & {family(f) for f in trained})

    def test_characters_the_degradation_wiped_out_are_not_handed_on(self):
        page = np.full((40, 40), 255, np.uint8)
        page[10:20, 10:14] = 0  # a stroke of 40 pixels
        faded = page.copy()
        faded[10:20, 10:13] = 255  # a quarter of it left
        image = scenes.Image.fromarray(page)
        cases = [(page, (8, 8, 10, 14), 18, True), (faded, (8, 8, 10, 14), 18, False),
                 (faded, (8, 8, 10, 14), scenes.REJECT, True),  # a reject may be anything
                 (faded, (30, 30, 5, 5), 18, True)]             # no ink there to lose
        for degraded, rect, label, expected in cases:
            with self.subTest(rect=rect, label=label, expected=expected):
                self.assertEqual(scenes.legible(image, degraded, [(rect, label)]), expected)
        for page, rects in scenes.generate("digits", list(range(17, 27)), 300, 5,
                                           fonts=scenes.font_files(scenes.HELD_OUT_FONTS)):
            (x, y, w, h), _ = rects[0]
            self.assertGreater((page[max(0, y):y + h, max(0, x):x + w] < 128).sum(), 0)

    def test_characters_come_with_a_text_rectangle_around_their_whole_line(self):
        # The line inputs are measured from the objects inside the text rectangle: the character
        # and its neighbours must lie in it, clear of its edge, before the page is degraded.
        def scene_check(rng, s, label):
            page, rects = scene(rng, s, label)
            ink = np.argwhere(np.asarray(page.image) < 128)
            for rect, _ in rects:
                self.assertEqual(len(rect), 8)
                x, y, w, h, tx, ty, tw, th = rect
                self.assertTrue(tx <= x and ty <= y and x + w <= tx + tw and y + h <= ty + th, rect)
                if len(ink):
                    self.assertGreater(ink[:, 1].min(), tx)
                    self.assertGreater(ink[:, 0].min(), ty)
                    self.assertLess(ink[:, 1].max(), tx + tw - 1)
                    self.assertLess(ink[:, 0].max(), ty + th - 1)
            return page, rects
        fonts = scenes.font_files(scenes.HELD_OUT_FONTS)
        scene = scenes.text_scenes(fonts)["printable"]
        rng = np.random.RandomState(11)
        for label in list(scenes.printable_chars())[:40]:
            scene_check(rng, int(rng.randint(12, 41)), label)


if __name__ == "__main__":
    unittest.main()
