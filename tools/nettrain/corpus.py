"""Crops from the engraved corpus (tools/omrcorpus run with --boxes): every page with a <name>.boxes
file beside its TIFF, cut with the same geometry as engraved.py cuts the engraved test pages.

The pages are split by piece: the training share of the seen looks, the held-out share of the seen
looks (every fifth piece), and the unseen look, never used in training, which measures how the nets
carry over to an engraver's drawing they never saw."""
import glob
import os
import re

import numpy as np
from PIL import Image

import engraved

UNSEEN_LOOK = "verovio-leland"
HELD_OUT_EVERY = 5  # every fifth piece of a seen look is held out

NAME = re.compile(r"^(?P<look>.+)-(?P<seed>\d+)-p\d+(-[a-z0-9]+)?$")


def split_of(name):
    """"train", "seen" (held-out piece of a seen look) or "unseen" for a page name."""
    m = NAME.match(name)
    if not m:
        return None
    if m.group("look") == UNSEEN_LOOK:
        return "unseen"
    return "seen" if int(m.group("seed")) % HELD_OUT_EVERY == 0 else "train"


def page_names(folder, split):
    names = []
    for path in sorted(glob.glob(os.path.join(folder, "*.boxes"))):
        name = os.path.basename(path)[:-len(".boxes")]
        if split_of(name) == split and os.path.exists(os.path.join(folder, name + ".tif")):
            names.append(name)
    return names


def load_page(folder, name):
    with open(os.path.join(folder, name + ".boxes")) as f:
        items = [engraved.Item(line) for line in f if line.strip() and not line.startswith("#")]
    with Image.open(os.path.join(folder, name + ".tif")) as im:
        image = np.asarray(im.convert("L"), dtype=np.uint8)
    return image, items


def crops(cut, folder, split, kind, classes, seed, batch=8):
    """The nets' inputs and labels of one split for a scene kind; cut is train.cut bound to the
    tool. Pages go to the tool a few at a time: the whole corpus would not fit in memory."""
    xs, ys = [], []
    names = page_names(folder, split)
    for start in range(0, len(names), batch):
        part = []
        for i, name in enumerate(names[start:start + batch]):
            part += engraved.samples(kind, classes, seed=seed + start + i, pages=[load_page(folder, name)])
        if part:
            x, y = cut(part)
            xs.append(x)
            ys.append(y)
    if not xs:
        return np.zeros((0, 841), np.uint8), np.zeros(0, np.int64)
    return np.concatenate(xs), np.concatenate(ys)


def balanced(x, y, classes, seed, per_class):
    """At most per_class crops of each class, picked at random (seeded): the corpus has a hundred
    solid heads for every whole note."""
    rng = np.random.RandomState(seed)
    keep = []
    for label in classes:
        spots = np.flatnonzero(y == label)
        if len(spots) > per_class:
            spots = np.sort(rng.choice(spots, per_class, replace=False))
        keep.append(spots)
    keep = np.sort(np.concatenate(keep)) if keep else np.zeros(0, np.int64)
    return x[keep], y[keep]
