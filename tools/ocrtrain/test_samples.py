"""The character trainer's word samples: a corpus word printed in a face and measured by the run-time
pipeline gives one sample per character, labelled left to right as the tree's labels; a word whose
blobs do not match its characters gives none.
  /usr/bin/python3 test_samples.py path/to/ocr_glyphfeatures   (in tools/ocrtrain)"""
import sys
import unittest

try:
    import numpy as np  # noqa: F401
    import PIL  # noqa: F401

    import samples
except ImportError as missing:  # Debian's python3-numpy and python3-pil
    if __name__ == "__main__":
        print(f"skipped: {missing}")
        sys.exit(77)
    raise

TOOL = None
FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def word_job(text, seed):
    return dict(kind="text", text=text, path=FACE, label=None, italic=False, family="DejaVu Sans",
                seed=f"test/{text}/{seed}", flags=0)


def blob_line(x, ink):
    """A measured blob's fields as the tool prints them (features left out)."""
    return [str(v) for v in (0, x, 10, 8, 12, ink, -1)]


class WordSampleTest(unittest.TestCase):
    def test_printed_words_give_their_characters_left_to_right(self):
        if TOOL is None:
            self.skipTest("no ocr_glyphfeatures given")
        for text, labels in (("Allegro", ["_A", "l", "l", "e", "g", "r", "o"]),
                             ("rit.", ["r", "i", "t", "sd"]),
                             ("Bb", ["_B", "b"]), ("132", ["1", "3", "2"])):
            with self.subTest(text=text):
                job = word_job(text, 1)
                found = samples.pick_sample(job, samples.measure([job], TOOL)[0])
                self.assertEqual([label for _, _, label in found], labels)
                self.assertEqual({kind for _, kind, _ in found}, {"text"})
                xs = [int(b[1]) for b, _, _ in found]
                self.assertEqual(xs, sorted(xs))

    def test_blobs_are_ordered_by_position_not_as_text(self):
        job = word_job("ab", 1)
        found = samples.pick_sample(job, [blob_line(100, 40), blob_line(9, 40)])
        self.assertEqual([(b[1], label) for b, _, label in found], [("9", "a"), ("100", "b")])

    def test_a_word_of_touching_or_broken_letters_gives_nothing(self):
        job = word_job("a tempo", 1)
        self.assertEqual(samples.pick_sample(job, [blob_line(10 * k, 40) for k in range(5)]), [])
        self.assertEqual(samples.pick_sample(job, [blob_line(10 * k, 40) for k in range(7)]), [])

    def test_the_corpus_texts_have_labels_for_every_character(self):
        labels = dict(samples.character_labels())
        for text in samples.corpus_texts():
            self.assertTrue(all(c == " " or c in labels for c in text), text)


class FamilySplitTest(unittest.TestCase):
    def test_validation_families_share_no_face_with_training_or_held_out(self):
        def files(families):
            return {(folder, stem) for _, folder, stems in families for stem in stems if stem}

        validation = files(samples.VALIDATION_FAMILIES)
        for other in (samples.TRAIN_FAMILIES, samples.TEST_FAMILIES):
            self.assertFalse(validation & files(other))
            self.assertFalse({f[0] for f in samples.VALIDATION_FAMILIES} & {f[0] for f in other})


if __name__ == "__main__":
    if len(sys.argv) > 1:
        TOOL = sys.argv.pop(1)
    unittest.main()
