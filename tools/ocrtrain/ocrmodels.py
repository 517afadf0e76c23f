"""The character classifier's data files: the SVM tree table and the three little-endian files
read by recognition/ocr/ocrmodeldata.cpp."""

import re
import struct
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[2]
TREE_TABLE = ROOT / "src" / "recognition" / "ocr" / "svmtree.def"
FEATURES = 183
BOUNDS = [99] + [64, 64, 91, 91] * 17 + [100] * 48 + [2048, 2048] + [64] * 64
assert len(BOUNDS) == FEATURES

UPPER = "ABDEFGHIJKLMNQRTY"
SIGNS = "adefhijlmnqrst"
SIGN_TEXTS = "'.!%#:;(-&?)/="


class Node:
    def __init__(self, name, leaf, first, second, first_id, second_id, positive_side):
        self.name, self.leaf = name, leaf
        self.first, self.second = first, second
        self.first_id, self.second_id = first_id, second_id
        self.positive_side = positive_side

    @property
    def positive_id(self):
        return self.first_id if self.positive_side == 1 else self.second_id

    @property
    def negative_id(self):
        return self.second_id if self.positive_side == 1 else self.first_id


def read_tree():
    """The 133 nodes in model order."""
    nodes = []
    for line in TREE_TABLE.read_text().splitlines():
        m = re.match(r"QM_SVM_INNER\((\w+), (\w+), (\w+), (\d+), (\d+), (\d)\)", line)
        if m:
            n, a, b, i1, i2, s = m.groups()
            nodes.append(Node(n, False, a, b, int(i1), int(i2), int(s)))
            continue
        m = re.match(r"QM_SVM_LEAF\((\w+), (\d), (\d+), (\d+)\)", line)
        if m:
            n, s, i1, i2 = m.groups()
            s = int(s)
            nodes.append(Node(n, True, n if s == 1 else "*", "*" if s == 1 else n, int(i1), int(i2), s))
    assert len(nodes) == 133, len(nodes)
    return nodes


def range_row(label):
    """The lower row of a label's class range pair, or None ("gs")."""
    if len(label) == 1:
        if label in "123456789":
            return 2 * (ord(label) - ord("1"))
        return 18 + 2 * (ord(label) - ord("a"))
    if label[0] == "_":
        return 70 + 2 * UPPER.index(label[1])
    if label[0] == "s" and label[1] in SIGNS:
        return 104 + 2 * SIGNS.index(label[1])
    return None


def write_models(path, models):
    """models: per node (id0, id1, s0, s1, bias, coefficients, vectors as rows of 183)."""
    out = bytearray(b"QMSVM1\0\0")
    out += struct.pack("<ii", 133, FEATURES)
    for id0, id1, s0, s1, bias, coef, vectors in models:
        out += struct.pack("<iiiiid", len(coef), id0, id1, s0, s1, bias)
        out += struct.pack("<%dd" % len(coef), *coef)
        for row in vectors:
            assert len(row) == FEATURES
            out += struct.pack("<%dd" % FEATURES, *row)
    Path(path).write_bytes(bytes(out))


def write_ranges(path, rows):
    out = bytearray(b"QMRNG1\0\0")
    out += struct.pack("<ii", 133, FEATURES)
    for row in rows:
        out += struct.pack("<%di" % FEATURES, *[int(v) for v in row])
    Path(path).write_bytes(bytes(out))


def write_italic(path, scale, offset, weights, bias):
    out = bytearray(b"QMITL1\0\0")
    out += struct.pack("<i", FEATURES)
    for values in (scale, offset, weights):
        values = list(values) + [0.0] * (FEATURES - len(values))
        out += struct.pack("<%dd" % FEATURES, *values)
    out += struct.pack("<d", bias)
    Path(path).write_bytes(bytes(out))


def write_glyphnet(path, acceptance, labels, mean, inverse_deviation, layers):
    """layers: (weights as outputs x inputs, biases) per layer, the hidden ones first."""
    out = bytearray(b"QMGNET1\0")
    out += struct.pack("<iii", FEATURES, len(labels), len(layers) - 1)
    for w, _ in layers[:-1]:
        out += struct.pack("<i", len(w))
    out += struct.pack("<d", acceptance)
    for label in labels:
        out += label.encode().ljust(4, b"\0")
    out += struct.pack("<%dd" % FEATURES, *mean)
    out += struct.pack("<%dd" % FEATURES, *inverse_deviation)
    for w, b in layers:
        out += np.asarray(w, "<f4").tobytes() + np.asarray(b, "<f4").tobytes()
    Path(path).write_bytes(bytes(out))


def untrained(folder):
    """Files that load and reject nothing: every node without support vectors."""
    nodes = read_tree()
    write_models(folder / "svmmodels.bin",
                 [(n.positive_id, n.negative_id, 0, 0, 0.0, [], []) for n in nodes])
    rows = [[0] * FEATURES if r % 2 == 0 else BOUNDS for r in range(132)] + [BOUNDS]
    write_ranges(folder / "classranges.bin", rows)
    write_italic(folder / "italic.bin", [0.0] * FEATURES, [0.0] * FEATURES, [0.0] * FEATURES, 0.0)


if __name__ == "__main__":
    untrained(ROOT / "resources" / "ocr")
