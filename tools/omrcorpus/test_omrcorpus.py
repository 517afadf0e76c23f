"""Checks of the generator, its truth and its writers that need no engraver:
  /usr/bin/python3 -m unittest test_omrcorpus   (in tools/omrcorpus)"""
import os
import shutil
import tempfile
import unittest
import xml.etree.ElementTree as ET
from fractions import Fraction as F

import numpy as np

import degrade
import music
import musicxml_writer
import raster
import truth

SEEDS = range(40)
FEATURE_SETS = {
    "all": set(music.FEATURES),
    "plain": {"rests", "beams"},
    "no beams": set(music.FEATURES) - {"beams"},
}


def pieces():
    for label, feats in FEATURE_SETS.items():
        for seed in SEEDS:
            yield label, seed, music.generate(seed, feats)


class GeneratorTest(unittest.TestCase):
    def test_every_voice_fills_its_bar_and_the_truth_adds_up(self):
        for label, seed, p in pieces():
            with self.subTest(features=label, seed=seed):
                for i, m in enumerate(p.measures):
                    for staff in m.voices:
                        for events in staff:
                            if not events or events[0].kind in ("mrest", "multirest"):
                                continue
                            self.assertEqual(sum(e.duration for e in events), m.length, f"bar {i}")
                            opened = sum(e.tuplet_start for e in events) - sum(e.tuplet_stop for e in events)
                            self.assertEqual(opened, 0)
                truths = truth.page_truths(p, "test", lambda n: f"p{n}", [])
                self.assertEqual(len(truths), len(p.pages))
                for t in truths:
                    self.assertEqual(sum(s["measures"] for s in t["systems"]), len(t["measures"]))
                    self.assertEqual(len(t["clefs"]) >= len(t["systems"]) * p.staves, True)
                    for n in t["notes"] + t["rests"]:
                        onset, dur = F(n["onset"]), F(n["duration"])
                        length = F(t["measures"][n["measure"]]["length"]) * n.get("multi", 1)
                        self.assertLessEqual(onset + dur, length)
                        self.assertEqual(t["measures"][n["measure"]]["system"], n["system"])
                        for key in ("onset", "duration", "written"):
                            x = F(n[key])
                            self.assertEqual(f"{x.numerator}/{x.denominator}" if x else "0", n[key])

    def test_a_tie_leads_into_the_next_event_of_its_voice_at_the_same_pitches(self):
        for label, seed, p in pieces():
            for s in range(p.staves):
                for v in range(2):
                    events = [e for m in p.measures if v < len(m.voices[s]) for e in m.voices[s][v]]
                    for a, b in zip(events, events[1:]):
                        if a.kind == "note" and a.tie:
                            with self.subTest(features=label, seed=seed, staff=s, voice=v):
                                self.assertEqual(b.kind, "note")
                                self.assertEqual([x.midi for x in a.pitches], [x.midi for x in b.pitches])

    def test_features_switched_off_do_not_appear(self):
        for seed in SEEDS:
            p = music.generate(seed, set(music.FEATURES) - {"tuplets", "grace", "multirests", "chords"})
            for m in p.measures:
                self.assertEqual(m.multirest_start, 0)
                for staff in m.voices:
                    for events in staff:
                        for e in events:
                            self.assertIsNone(e.tuplet)
                            self.assertEqual(e.graces, [])
                            self.assertLessEqual(len(e.pitches), 1)

    def test_same_seed_same_piece(self):
        a = truth.page_truths(music.generate(11), "x", str, [])
        b = truth.page_truths(music.generate(11), "x", str, [])
        self.assertEqual(a, b)


class MusicXmlTest(unittest.TestCase):
    def test_voices_fill_bars_and_heads_match_the_truth(self):
        for label, seed, p in pieces():
            with self.subTest(features=label, seed=seed):
                root = ET.fromstring(musicxml_writer.write(p).split("\n", 2)[2])
                div = int(root.find(".//divisions").text)
                heads = 0
                for part in root.findall("part"):
                    for i, measure in enumerate(part.findall("measure")):
                        length = p.measures[i].length * 4 * div
                        pos = 0
                        for el in measure:
                            if el.tag == "backup":
                                pos -= int(el.find("duration").text)
                            elif el.tag == "note" and el.find("grace") is None:
                                if el.find("pitch") is not None:
                                    heads += 1
                                if el.find("chord") is None:
                                    pos += int(el.find("duration").text)
                            self.assertGreaterEqual(pos, 0)
                            self.assertLessEqual(pos, length, f"bar {i}")
                        self.assertEqual(pos, length, f"bar {i}")
                expected = sum(1 for t in truth.page_truths(p, "x", str, []) for n in t["notes"] if not n["grace"])
                self.assertEqual(heads, expected)

    def test_beam_levels(self):
        def group(denominators, break_at=None):
            events = [music.Event("note", base=F(1, d)) for d in denominators]
            if break_at is not None:
                events[break_at].beam_break = True
            return events
        cases = [
            (group([16, 16, 16, 16], break_at=2),
             [[(1, "begin"), (2, "begin")], [(1, "continue"), (2, "end")],
              [(1, "continue"), (2, "begin")], [(1, "end"), (2, "end")]]),
            (group([8, 16]), [[(1, "begin")], [(1, "end"), (2, "backward hook")]]),
            (group([16, 8]), [[(1, "begin"), (2, "forward hook")], [(1, "end")]]),
            (group([16, 32, 32, 16]),
             [[(1, "begin"), (2, "begin")], [(1, "continue"), (2, "continue"), (3, "begin")],
              [(1, "continue"), (2, "continue"), (3, "end")], [(1, "end"), (2, "end")]]),
        ]
        for events, expected in cases:
            self.assertEqual(musicxml_writer.beam_levels(events), expected)


class PageImageTest(unittest.TestCase):
    def setUp(self):
        self.ink = np.zeros((300, 420), bool)
        self.ink[100:104, 20:400] = True
        self.ink[50:250, 200:203] = True

    def test_degradations_are_reproducible_and_keep_the_page(self):
        for kind in degrade.DEGRADATIONS:
            with self.subTest(kind=kind):
                a, dpi, params = degrade.degrade(self.ink, kind, 7)
                b, _, params_b = degrade.degrade(self.ink, kind, 7)
                self.assertTrue(np.array_equal(a, b))
                self.assertEqual(params, params_b)
                self.assertEqual(a.shape, (round(300 * dpi / 300), round(420 * dpi / 300)))
                self.assertGreater(a.sum(), 0.3 * self.ink.sum() * (dpi / 300) ** 2)

    def test_staff_count_takes_full_width_staves_only(self):
        page = np.zeros((1000, 600), bool)
        for top in (100, 300):  # two full staves
            for line in range(5):
                page[top + 12 * line:top + 12 * line + 2, 50:550] = True
        for line in range(5):  # a last system left short
            page[500 + 12 * line:500 + 12 * line + 2, 50:200] = True
        page[700:706, 60:540] = True  # a long beam alone is no staff
        page[150:160, 300:302] = True
        self.assertEqual(raster.staff_count(page), 2)
        # long beams across a staff: one lies between two lines, one touches a line and moves its
        # centre; the staff still counts
        for line in range(5):
            page[800 + 12 * line:800 + 12 * line + 2, 50:550] = True
        page[805:808, 60:540] = True
        page[826:831, 60:540] = True
        self.assertEqual(raster.staff_count(page), 3)
        self.assertEqual(raster.staff_count(np.zeros((50, 50), bool)), 0)

    @unittest.skipUnless(shutil.which("abcm2ps") and shutil.which("gs"), "needs abcm2ps and ghostscript")
    def test_abcm2ps_draws_the_planned_systems(self):
        # seed 7001 overflows a line at its own size: abcm2ps would break it into an extra system
        import omrcorpus
        piece, _ = omrcorpus.make_piece("abcm2ps", 7001, [])
        work = tempfile.mkdtemp()
        try:
            pngs, _ = omrcorpus.render_abcm2ps(piece, work)
            self.assertEqual([raster.staff_count(raster.binarise(p)) for p in pngs],
                             [len(systems) * piece.staves for systems in piece.pages])
        finally:
            shutil.rmtree(work)

    @unittest.skipUnless(shutil.which("tiffcp"), "needs libtiff-tools")
    def test_group4_round_trip(self):
        folder = tempfile.mkdtemp()
        try:
            path = os.path.join(folder, "page.tif")
            raster.save_g4(self.ink, path, 200)
            self.assertTrue(np.array_equal(raster.load_ink(path), self.ink))
            from PIL import Image
            with Image.open(path) as im:
                self.assertEqual(im.info.get("compression"), "group4")
                self.assertEqual(tuple(round(x) for x in im.info["dpi"]), (200, 200))
        finally:
            shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()


# A Verovio-like page: a staff, a head drawn from a glyph definition, its stem, and a beam that must
# stay invisible to the boxes pass.
SMALL_SVG = """<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
 width="200px" height="100px">
 <defs><g id="E0A4-x"><path transform="scale(1,-1)" d="M0 -50 L100 -50 L100 50 L0 50 Z"/></g></defs>
 <style type="text/css">path {stroke:currentColor}</style>
 <svg class="definition-scale" color="black" viewBox="0 0 2000 1000">
  <g class="page-margin" transform="translate(100, 100)">
   <g class="staff">
    <path d="M0 200 L1800 200" stroke-width="10"/><path d="M0 300 L1800 300" stroke-width="10"/>
    <path d="M0 400 L1800 400" stroke-width="10"/><path d="M0 500 L1800 500" stroke-width="10"/>
    <path d="M0 600 L1800 600" stroke-width="10"/>
    <g class="note"><g class="notehead"><use xlink:href="#E0A4-x" transform="translate(500, 400) scale(1, 1)"/></g>
     <g class="stem"><path d="M595 390 L595 100" stroke-width="10"/></g></g>
    <g class="beam"><polygon points="595,100 900,100 900,130 595,130"/></g>
   </g>
  </g>
 </svg>
</svg>"""


class HeadBoxAlignmentTest(unittest.TestCase):
    def test_a_page_whose_head_boxes_miss_the_heads_is_not_aligned(self):
        import boxes
        ink = np.zeros((200, 400), bool)
        heads = [(20 + 40 * k, 60 + 5 * (k % 3), 38 + 40 * k, 75 + 5 * (k % 3)) for k in range(8)]
        for l, t, r, b in heads:
            ink[t:b, l:r] = True
        on = [("head", h, {"dur": 2, "grace": 0}) for h in heads]
        # a second layout: each box a head width to the right and half a space up
        off = [("head", (l + 18, t - 6, r + 18, b - 6), {"dur": 2, "grace": 0}) for l, t, r, b in heads]
        hollow = [("head", (l + 18, t - 6, r + 18, b - 6), {"dur": 1, "grace": 0}) for l, t, r, b in heads]
        grace = [("head", (l + 18, t - 6, r + 18, b - 6), {"dur": 2, "grace": 1}) for l, t, r, b in heads]
        staff = [("staff", (0, 50, 400, 100), {"rows": "50,60,70,80,90"})]
        cases = [("on the heads", on + staff, True, 0.0), ("shifted", off + staff, False, 1.0),
                 ("one shifted in eight", on[1:] + off[:1], True, 1 / 8),
                 ("three shifted in eight", on[3:] + off[:3], False, 3 / 8),
                 # hollow and grace heads cover less of their box: they are not judged
                 ("hollow and grace heads", on + hollow + grace, True, 0.0), ("no heads", staff, True, 0.0)]
        for what, items, aligned, share in cases:
            with self.subTest(what):
                self.assertEqual(boxes.aligned(items, ink), aligned)
                self.assertAlmostEqual(boxes.heads_off_ink(items, ink)[0], share)


@unittest.skipUnless(shutil.which("rsvg-convert"), "needs rsvg-convert (Debian librsvg2-bin)")
class BoxesTest(unittest.TestCase):
    def test_verovio_page_boxes_match_the_drawn_symbols(self):
        import boxes
        with tempfile.TemporaryDirectory() as work:
            svg = os.path.join(work, "page.svg")
            with open(svg, "w") as f:
                f.write(SMALL_SVG)
            items = boxes.verovio_page(svg, (200, 100), work)
        kinds = {k: (b, v) for k, b, v in items}
        self.assertEqual(sorted(kinds), ["head", "staff", "stem"])  # the beam is not a symbol
        staff_box, staff = kinds["staff"]
        self.assertEqual([float(r) for r in staff["rows"].split(",")], [30.0, 40.0, 50.0, 60.0, 70.0])
        head_box, head = kinds["head"]
        # the glyph spans x 500..600 and y 350..450 of the inner view: pixels 60..70, 45..55, its
        # right edge under the stem included (stems are drawn in a pass of their own)
        self.assertEqual(head_box, (60, 45, 70, 55))
        self.assertEqual((head["dur"], head["pos"], head["grace"], head["staff"]), (2, 0, 0, 0))
        stem_box, stem = kinds["stem"]
        self.assertEqual((stem_box[1], stem_box[3]), (20, 49))
        self.assertEqual(stem["dir"], 1)

    def test_boxes_follow_the_degradations(self):
        import boxes
        ink = np.zeros((600, 500), bool)
        cases = [(50, 60, 90, 80), (300, 400, 330, 470), (420, 100, 440, 180)]
        for l, t, r, b in cases:
            ink[t:b, l:r] = True
        items = [("head", c, {}) for c in cases]
        for kind in degrade.DEGRADATIONS:
            moved_ink, dpi, params = degrade.degrade(ink, kind, 5)
            moved = boxes.transform(items, kind, params, ink.shape, dpi)
            for (_, want, _), (_, box, _) in zip(items, moved):
                with self.subTest(kind=kind, box=want):
                    from scipy import ndimage
                    labels, _ = ndimage.label(moved_ink)
                    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
                    blob = labels[cy, cx]
                    if kind == "noise":  # specks may land anywhere: the box must still hold the symbol
                        self.assertTrue(moved_ink[box[1]:box[3], box[0]:box[2]].mean() > 0.9)
                        continue
                    self.assertNotEqual(blob, 0, "the moved box's centre is not on the moved symbol")
                    ys, xs = np.nonzero(labels == blob)
                    got = (xs.min(), ys.min(), xs.max() + 1, ys.max() + 1)
                    for a, g in zip(box, got):
                        self.assertLessEqual(abs(a - g), 3, f"box {box}, ink {got}")
