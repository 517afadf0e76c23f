"""Checks of the corpus split and balance (no tool, no torch):
  /usr/bin/python3 -m unittest test_corpus   (in tools/nettrain)"""
import unittest

import numpy as np

import corpus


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


if __name__ == "__main__":
    unittest.main()
