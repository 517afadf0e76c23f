#!/usr/bin/python3
"""Trains the two three-class linear glyph models of the symbol detection and writes their tables
into src/recognition/detect/linearglyphmodels.cpp, with the report tools/glyphmodels/REPORT.

  grace  "012": a small shape left of a stem, cut as the grace-note search cuts it (a strip one
         head wide around the shape's tallest stroke, from the stroke's top to its bottom), is a
         slashed grace note ('1'), another grace note ('2') or something else ('0').
  letter "CS0": a jump-sign candidate box shows a coda ('C'), a segno ('S') or something else ('0').

Crops are drawn with the music font Tavenu12 on a staff (tools/nettrain/scenes.py) and degraded at
page level; the 183 features are measured by the production classifier itself
(`ocr_glyphfeatures linear`). The model is a multinomial logistic regression whose fourth,
implicit class has the decision value 0, so that "no value above 0" is the no-class answer the
classifier gives. Scale and offset are min-max over the training features; the first pair stays as
fixed for each model. Seeded: a rerun writes the same file.

  cmake --build --preset release --target ocr_glyphfeatures
  /usr/bin/python3 tools/glyphmodels/train.py             # both models, about a minute
  /usr/bin/python3 tools/glyphmodels/train.py --evaluate  # held-out accuracy of the committed tables
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "nettrain"))
import scenes  # noqa: E402
from scenes import Page, degrade  # noqa: E402

TOOL = os.path.join(ROOT, "build", "release", "src", "recognition", "ocr_glyphfeatures")
TABLES = os.path.join(ROOT, "src", "recognition", "detect", "linearglyphmodels.cpp")
REPORT = os.path.join(HERE, "REPORT")
FEATURES = 183

GRACE_HEAD, GRACE_FLAG_SLASHED = 0x5B, 0x3A
CODA, SEGNO = 0x7D, 0x7E
# Shapes that stand left of stems and are not grace notes: accidentals (normal and small), digits,
# small clefs, rests, a dot, heads.
GRACE_OTHERS = [scenes.SHARP, scenes.FLAT, scenes.NATURAL, scenes.DOUBLE_FLAT, scenes.DOUBLE_SHARP, 0xA5, 0xA7,
                0xA9, 0xA8, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x6C, 0x6D, 0x6E,
                scenes.RESTS[8], scenes.RESTS[16], scenes.RESTS[4], scenes.HEAD_FILLED, scenes.HEAD_HOLLOW, 0x8A,
                scenes.TRILL]
# Shapes a jump-sign box may meet above or below a staff.
LETTER_OTHERS = [0x7C, 0x7A, 0x79, scenes.TRILL, 0xB1, 0xB2, 0x77, 0x78, scenes.SHARP, scenes.FLAT,
                 scenes.NATURAL, 0x6F, 0x70, 0x71, scenes.COMMON, scenes.CUT, scenes.PEDAL, scenes.PEDAL_STAR,
                 scenes.RESTS[4], scenes.RESTS[8], 0x33, 0x34, 0x36, 0x38, scenes.WHOLE, scenes.HEAD_FILLED,
                 scenes.STAFF_MARK, 0x50, 0x53]
TEXT_FONT = "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf"


def draw_grace(page, rng, label, x):
    """A grace note (label 1 slashed, 2 plain) or another shape (0); the drawn box."""
    s = page.s
    if label == 0:
        r = rng.rand()
        if r < 0.8:
            code = GRACE_OTHERS[rng.randint(len(GRACE_OTHERS))]
            return page.glyph(code, x, page.y(rng.randint(-4, 5)), scale=rng.choice([1.0, 1.0, 0.75]))
        if r < 0.9:  # a letter of a word or dynamic
            font = page.font(TEXT_FONT, max(6, int(s * rng.uniform(1.6, 2.6))))
            return page.text_centred("fpdbhkl"[rng.randint(7)], x, page.y(rng.randint(-3, 4)), font)
        # a stroke with a blob that is no grace note: a thick short bar, or a bar beside a dot
        top = int(page.y(rng.randint(0, 5)))
        length = int(s * rng.uniform(1.6, 3.0))
        w = max(2, int(s * rng.uniform(0.25, 0.45)))
        page.draw.rectangle([x, top, x + w - 1, top + length], fill=0)
        return (x, top, x + w, top + length + 1)
    pos = rng.randint(-5, 5)
    cy = page.y(pos)
    scale = rng.uniform(0.6, 0.75)
    head = page.glyph(GRACE_HEAD, x, cy, scale=scale / 0.65)
    stem_x = head[2] - max(1, int(round(s * 0.1)))
    length = s * rng.uniform(1.9, 2.6)
    stem = page.stem(stem_x, int(centre_y(head)), int(centre_y(head) - length))
    boxes = [head, stem]
    if label == 1:
        boxes.append(page.glyph(GRACE_FLAG_SLASHED, stem[0] + s * 0.4 * scale / 0.65, stem[1] + s * 0.8,
                                scale=scale / 0.65))
    elif rng.rand() < 0.5:
        boxes.append(page.glyph(scenes.FLAGS_UP[0], stem[0] + s * 0.35, stem[1] + s * 0.9, scale=scale))
    else:  # a beam stub towards the next grace note
        t = max(2, int(s * 0.3))
        page.draw.rectangle([stem[0], stem[1], stem[0] + int(s * 1.2), stem[1] + t - 1], fill=0)
        boxes.append((stem[0], stem[1], stem[0] + int(s * 1.2) + 1, stem[1] + t))
    return scenes.union(boxes)


def centre_y(box):
    return (box[1] + box[3]) / 2.0


def draw_letter(page, rng, label, x):
    """A coda (label 0), a segno (1) or another shape (2) above or below the staff."""
    s = page.s
    pos = rng.choice([rng.randint(6, 10), rng.randint(-10, -5)])
    if label in (0, 1):
        return page.glyph(CODA if label == 0 else SEGNO, x, page.y(pos), scale=576 / 440 * rng.uniform(0.85, 1.1))
    if rng.rand() < 0.8:
        return page.glyph(LETTER_OTHERS[rng.randint(len(LETTER_OTHERS))], x, page.y(pos))
    font = page.font(TEXT_FONT, max(6, int(s * rng.uniform(1.6, 2.6))))
    return page.text_centred("CSOGQ$8sfpmz"[rng.randint(12)], x, page.y(pos), font)


def grace_rect(ink, s, rng):
    """The grace-note search's strip: one head wide around the tallest column's longest run; None
    when the run is outside the search's 1.5 to 3.1 spaces."""
    counts = ink.sum(axis=0)
    column = int(np.argmax(counts))
    col = ink[:, column]
    best, start, y = (0, 0), None, 0
    for y, v in enumerate(list(col) + [False]):
        if v and start is None:
            start = y
        elif not v and start is not None:
            if y - start > best[0]:
                best = (y - start, start)
            start = None
    length, top = best
    if length < 1.5 * s or length > 3.1 * s:
        return None
    w = int(round(s * rng.uniform(1.1, 1.4)))
    return (column - w // 2, top, w, length)


def sample(kind, rng, label):
    """One crop (a 0/1 array, 1 ink) of a class, or None when the search would not cut it."""
    s = int(rng.randint(12, 41))
    page = Page(rng, s, width=8.0, height=14.0, staff=True)
    glyph_only = Page(rng, s, width=8.0, height=14.0, staff=False)
    glyph_only.mid = page.mid
    x = page.image.width // 2 + int(rng.uniform(-s / 2, s / 2))
    draw = draw_grace if kind == "grace" else draw_letter
    # The shape alone gives the geometry; the same drawing goes on the staff.
    state = rng.get_state()
    box = draw(glyph_only, rng, label, x)
    rng.set_state(state)
    draw(page, rng, label, x)
    ink_only = np.asarray(glyph_only.image) < 128
    if not ink_only.any():
        return None
    if kind == "grace":
        rect = grace_rect(ink_only, s, rng)
        if rect is None:
            return None
    else:
        ys, xs = np.nonzero(ink_only)
        j = lambda: int(rng.randint(-2, 3))  # noqa: E731
        rect = (xs.min() + j(), ys.min() + j(), xs.max() - xs.min() + 1 + j(), ys.max() - ys.min() + 1 + j())
    if rng.rand() < 0.3:
        scenes.neighbours(page, rng, box, count=1)
    pixels = degrade(rng, page.image, keep_grey=False)
    x0, y0, w, h = rect
    if w < 2 or h < 2:
        return None
    crop = np.zeros((h, w), dtype=np.uint8)
    ys0, xs0 = max(0, y0), max(0, x0)
    ys1, xs1 = min(pixels.shape[0], y0 + h), min(pixels.shape[1], x0 + w)
    crop[ys0 - y0:ys1 - y0, xs0 - x0:xs1 - x0] = pixels[ys0:ys1, xs0:xs1] < 128
    return crop


def crops(kind, per_class, seed):
    rng = np.random.RandomState(seed)
    out = []
    for label in range(3):
        n = 0
        while n < per_class:
            c = sample(kind, rng, label)
            if c is not None and c.any():
                out.append((c, label))
                n += 1
    return out


def features(kind, samples):
    data = bytearray()
    for crop, _ in samples:
        h, w = crop.shape
        data += struct.pack("<iii", w, h, 0) + crop.astype(np.uint8).tobytes()
    result = subprocess.run([TOOL, "linear", kind], input=bytes(data), stdout=subprocess.PIPE, check=True)
    rows = [line.split() for line in result.stdout.decode().splitlines()]
    x = np.array([[float(v) for v in r[:FEATURES]] for r in rows])
    answers = np.array([int(r[FEATURES]) for r in rows])
    return x, np.array([label for _, label in samples]), answers


def fit(x, y, first_pair, seed, steps=3000, l2=1e-3):
    """Min-max scaling and a multinomial logistic model with an implicit class of value 0."""
    lo, hi = x.min(axis=0), x.max(axis=0)
    span = hi - lo
    scale = np.where(span > 0, 1.0 / np.where(span > 0, span, 1.0), 0.0)
    offset = -lo * scale
    scale[0], offset[0] = first_pair
    z = x * scale + offset
    rng = np.random.RandomState(seed)
    w = rng.normal(0, 0.01, (FEATURES, 3))
    b = np.zeros(3)
    onehot = np.eye(4)[y + 1]
    lr, mw, mb = 0.5, np.zeros_like(w), np.zeros_like(b)
    for _ in range(steps):
        logits = np.hstack([np.zeros((len(z), 1)), z @ w + b])
        logits -= logits.max(axis=1, keepdims=True)
        p = np.exp(logits)
        p /= p.sum(axis=1, keepdims=True)
        g = (p - onehot)[:, 1:] / len(z)
        gw = z.T @ g + l2 * w
        gb = g.sum(axis=0)
        mw = 0.9 * mw + gw
        mb = 0.9 * mb + gb
        w -= lr * mw
        b -= lr * mb
    # The classifier computes -bias + sum(scaled * weight).
    return scale, offset, -b, w


def decide(x, model):
    scale, offset, bias, weight = model
    d = (x * scale + offset) @ weight - bias
    best = np.argmax(d, axis=1)
    return np.where(d.max(axis=1) > 0, best, -1)


def c_array(name, values, size):
    body = ",\n    ".join(", ".join(repr(float(v)) for v in values[i:i + 4]) for i in range(0, len(values), 4))
    return "const double %s[%s] = {\n    %s,\n};\n" % (name, size, body)


def write_tables(models):
    out = ["// Generated by tools/glyphmodels/train.py: do not edit. Min-max scales and offsets of the 183",
           "// features (the first pair fixed), biases and weights (feature by feature, three classes each).",
           '#include "recognition/detect/linearglyphmodels.h"', "", "namespace qm {", ""]
    for prefix, (scale, offset, bias, weight) in models:
        out.append(c_array("k%sScale" % prefix, list(scale), "183"))
        out.append(c_array("k%sOffset" % prefix, list(offset), "183"))
        out.append(c_array("k%sBias" % prefix, list(bias), "3"))
        out.append(c_array("k%sWeight" % prefix, list(weight.reshape(-1)), "183 * 3"))
    out += ["} // namespace qm", ""]
    with open(TABLES, "w") as f:
        f.write("\n".join(out))
    subprocess.run(["clang-format", "-i", TABLES], check=True)


def read_tables():
    text = open(TABLES).read()
    models = {}
    for prefix in ("GraceNote", "TimeLetter"):
        parts = []
        for name in ("Scale", "Offset", "Bias", "Weight"):
            m = re.search(r"k%s%s\[[^\]]*\] = \{([^}]*)\}" % (prefix, name), text)
            parts.append(np.array([float(v) for v in m.group(1).replace("\n", " ").split(",") if v.strip()]))
        parts[3] = parts[3].reshape(FEATURES, 3)
        models[prefix] = tuple(parts)
    return models


MODELS = [("grace", "GraceNote", "012", (0.043478, -0.47826), 1), ("letter", "TimeLetter", "CS0", (0.010417, -0.03125), 2)]
TRAIN_PER_CLASS, HELD_OUT_PER_CLASS = 2500, 500
TRAIN_SEED, HELD_OUT_SEED = 4711, 90210


def report_lines(kind, letters, truth, answer, tool_answer, count):
    names = {-1: "none"}
    names.update({i: letters[i] for i in range(3)})
    right = int((answer == truth).sum())
    lines = ["%s model \"%s\": %d training crops, %d held-out crops (synthetic, other seed)" % (kind, letters, count, len(truth)),
             "  held-out accuracy %.1f %% (%d/%d); the compiled classifier agrees on %d/%d"
             % (100.0 * right / len(truth), right, len(truth), int((tool_answer == answer).sum()), len(truth))]
    for c in range(3):
        sel = truth == c
        got = answer[sel]
        lines.append("  class '%s': %d/%d right, answered as %s" % (
            letters[c], int((got == c).sum()), int(sel.sum()),
            ", ".join("%s %d" % (names[v], int((got == v).sum())) for v in (-1, 0, 1, 2) if v != c and (got == v).any())
            or "nothing else"))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--evaluate", action="store_true", help="measure the committed tables only")
    args = parser.parse_args()
    if not os.path.exists(TOOL):
        sys.exit("build ocr_glyphfeatures first: cmake --build --preset release --target ocr_glyphfeatures")
    start = time.time()
    trained = []
    held = {}
    for kind, prefix, letters, first, seed in MODELS:
        test_x, test_y, _ = features(kind, crops(kind, HELD_OUT_PER_CLASS, HELD_OUT_SEED + seed))
        held[prefix] = (test_x, test_y)
        if not args.evaluate:
            x, y, _ = features(kind, crops(kind, TRAIN_PER_CLASS, TRAIN_SEED + seed))
            trained.append((prefix, fit(x, y, first, seed)))
    if not args.evaluate:
        write_tables(trained)
        subprocess.run(["cmake", "--build", "--preset", "release", "--target", "ocr_glyphfeatures"], cwd=ROOT,
                       check=True, stdout=subprocess.DEVNULL)
    models = read_tables()
    lines = []
    for kind, prefix, letters, _, _ in MODELS:
        test_x, test_y = held[prefix]
        samples = crops(kind, HELD_OUT_PER_CLASS, HELD_OUT_SEED + dict((m[0], m[4]) for m in MODELS)[kind])
        _, _, tool = features(kind, samples)
        tool_class = np.array([letters.index(chr(a)) if chr(a) in letters else -1 for a in tool])
        answer = decide(test_x, models[prefix])
        lines += report_lines(kind, letters, test_y, answer, tool_class, 3 * TRAIN_PER_CLASS)
    lines.append("time %.0f s" % (time.time() - start))
    text = "\n".join(lines) + "\n"
    print(text, end="")
    if not args.evaluate:
        with open(REPORT, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
