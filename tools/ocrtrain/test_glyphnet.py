"""The glyph net's training end to end on a small made-up set: two runs with one seed write the
same bytes, and the C++ net (ocr_glyphfeatures probabilities) reads the file as torch computes it.
  /usr/bin/python3 test_glyphnet.py path/to/ocr_glyphfeatures   (in tools/ocrtrain)"""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

try:
    import numpy as np
    import torch  # noqa: F401

    import glyphnet
    import ocrmodels
except ImportError as missing:  # Debian's python3-numpy and python3-torch
    if __name__ == "__main__":
        print(f"skipped: {missing}")
        sys.exit(77)
    raise

TOOL = None


def made_up_glyphs(seed):
    """Four classes around separate centres in the features' own ranges, junk among them."""
    rng = np.random.default_rng(seed)
    centres = rng.integers(0, 60, size=(4, ocrmodels.FEATURES))
    labels = np.array(["a", "b", "_Q", glyphnet.JUNK] * 150, dtype=object)
    X = np.array([centres[k % 4] + rng.integers(-3, 4, ocrmodels.FEATURES) for k in range(len(labels))], float)
    return labels, X


def write(net, path):
    ocrmodels.write_glyphnet(path, 0.5, net.classes, net.mean, net.inverse_deviation, net.layers())
    return Path(path).read_bytes()


class GlyphNetTrainingTest(unittest.TestCase):
    def test_reruns_write_the_same_bytes_and_the_program_reads_them(self):
        labels, X = made_up_glyphs(7)
        # Dropped hidden outputs, as the committed net is trained, must be seeded and left out of
        # the written net.
        for dropout in (0.0, 0.1):
            with self.subTest(dropout=dropout), tempfile.TemporaryDirectory() as folder:
                runs = []
                for k in range(2):
                    net = glyphnet.train(labels, X, 45, hidden=[16], epochs=3, log=lambda *a: None, dropout=dropout)
                    runs.append(write(net, Path(folder) / ("net%d.bin" % k)))
                self.assertEqual(runs[0], runs[1])
                read = np.array(net.classes)[net.probabilities(X).argmax(1)]
                self.assertEqual(float(np.mean(read == labels)), 1.0)
                if TOOL is None:
                    self.skipTest("no ocr_glyphfeatures given")
                lines = "".join(" ".join("%d" % v for v in x) + "\n" for x in X[:50])
                out = subprocess.run([TOOL, "probabilities", str(Path(folder) / "net0.bin")], input=lines.encode(),
                                     stdout=subprocess.PIPE, check=True).stdout.decode()
                ours = np.array([[float(v) for v in line.split()] for line in out.splitlines()])
                np.testing.assert_allclose(ours, net.probabilities(X[:50]), atol=1e-5)

    def test_a_weighted_label_wins_the_glyphs_it_shares_with_another(self):
        labels, X = made_up_glyphs(7)
        shared = np.isin(labels, ["a", "b"])
        X[labels == "b"] = X[labels == "a"]
        for weights, winner in (({"b": 4.0}, "b"), ({"a": 4.0}, "a")):
            net = glyphnet.train(labels, X, 45, hidden=[16], epochs=3, log=lambda *a: None, weights=weights)
            read = np.array(net.classes)[net.probabilities(X[shared]).argmax(1)]
            self.assertEqual(float(np.mean(read == winner)), 1.0, weights)

    def test_the_net_answers_where_the_tree_rejects_or_it_is_sure(self):
        tree = ["a", "a", "*o", "*o", "b"]
        net = np.array(["x", "x", "x", glyphnet.JUNK, glyphnet.JUNK], dtype=object)
        sure = np.array([0.9, 0.4, 0.2, 0.9, 0.99])
        self.assertEqual(list(glyphnet.combine(tree, net, sure, 0.8)), ["x", "a", "x", "*o", "b"])


if __name__ == "__main__":
    if len(sys.argv) > 1:
        TOOL = sys.argv.pop(1)
    unittest.main()
