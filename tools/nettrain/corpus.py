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


def _cut_in_batches(cut, count, batch, scenes):
    """The crops and labels of scenes(start) for each batch of pages, joined: pages go to the tool a
    few at a time, as the whole corpus would not fit in memory."""
    xs, ys = [], []
    for start in range(0, count, batch):
        part = scenes(start)
        if part:
            x, y = cut(part)
            xs.append(x)
            ys.append(y)
    if not xs:
        return np.zeros((0, 841), np.uint8), np.zeros(0, np.int64)
    return np.concatenate(xs), np.concatenate(ys)


def crops(cut, folder, split, kind, classes, seed, batch=8):
    """The nets' inputs and labels of one split for a scene kind; cut is train.cut bound to the
    tool. Pages go to the tool a few at a time: the whole corpus would not fit in memory."""
    names = page_names(folder, split)

    def scenes(start):
        part = []
        for i, name in enumerate(names[start:start + batch]):
            part += engraved.samples(kind, classes, seed=seed + start + i, pages=[load_page(folder, name)])
        return part

    return _cut_in_batches(cut, len(names), batch, scenes)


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



def look_copies(cut, folder, look, kind, classes, seed, copies, batch=8):
    """The crops of one seen look's training pages that name a class (no rejects), copies times,
    each copy's rectangle moved and resized by up to a sixteenth of its height (seeded). It weights
    a look whose drawing of a symbol stands apart from the others' and is rare on the training
    pages (Petaluma's hand-drawn time numerals)."""
    names = [n for n in page_names(folder, "train") if NAME.match(n).group("look") == look]
    rng = np.random.RandomState(seed)

    def scenes(start):
        part = []
        for i, name in enumerate(names[start:start + batch]):
            for image, rects in engraved.samples(kind, classes, seed=seed + start + i,
                                                 pages=[load_page(folder, name)]):
                moved = []
                for _ in range(copies):
                    for (x, y, w, h), label in rects:
                        if label == 171:
                            continue
                        j = max(1, h // 16)
                        dx, dy, dw, dh = (int(v) for v in rng.randint(-j, j + 1, 4))
                        moved.append(((max(0, x + dx), max(0, y + dy), max(4, w + dw), max(4, h + dh)), label))
                if moved:
                    part.append((image, moved))
        return part

    return _cut_in_batches(cut, len(names), batch, scenes)

# ---- The page run's own rectangles ----
# Each net is asked about rectangles the page run chooses: along stems, beside beams, at text. The
# symbols' boxes alone never show it those; omreval --record-nets writes every question of a page's
# run, and the boxes label them.

SAME_GEOMETRY = ("", "noise", "blur", "thick", "thin")  # degradations that leave the symbols in place
HEAD_NETS = {"stemNotesLinesNet", "stemNotesSpacesNet", "noteheadsNet", "solidNoteheadsNet", "wholeNotesNet",
             "wholeNotesOnLinesNet", "wholeNotesOnSpacesNet"}
TIME_SYMBOLS = {"C": 125, "cut": 126}
# the nets whose page-run questions the boxes can label
RECORDED_NETS = HEAD_NETS | {"semicircleTimeSignNet", "timeSignNumbersNet"}


def record(folder, omreval, names, out):
    """Runs the page run on each page once, keeping its net questions in out/<name>.netcalls."""
    import subprocess
    os.makedirs(out, exist_ok=True)
    for name in names:
        path = os.path.join(out, name + ".netcalls")
        if os.path.exists(path):
            continue
        subprocess.run([omreval, "--quiet", "--record-nets", path + ".part", os.path.join(folder, name + ".tif")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if os.path.exists(path + ".part"):
            os.replace(path + ".part", path)


def recorded_pages(folder, split, calls_folder):
    names = []
    for name in page_names(folder, split):
        kind = name.rsplit("-", 1)[1] if not re.search(r"-p\d+$", name) else ""
        if kind in SAME_GEOMETRY and os.path.exists(os.path.join(calls_folder, name + ".netcalls")):
            names.append(name)
    return names


def label_call(net, rect, staves, heads):
    """The class a head net should answer for a rectangle of the page run, or None where the truth
    leaves it open (a head a quarter to half a space off the rectangle's centre)."""
    x, y, w, h = rect
    cx, cy = x + w / 2.0, y + h / 2.0
    if not staves:
        return None
    rows = min(staves, key=lambda r: abs((r[0] + r[-1]) / 2.0 - cy))
    s = (rows[-1] - rows[0]) / 4.0
    near = [v for b, v in heads if abs((b[0] + b[2]) / 2.0 - cx) <= 0.7 * s and abs((b[1] + b[3]) / 2.0 - cy) <= 0.5 * s]
    close = [v for b, v in heads if abs((b[0] + b[2]) / 2.0 - cx) <= 0.7 * s and abs((b[1] + b[3]) / 2.0 - cy) <= 0.25 * s]
    if not near:
        return 171
    if not close:
        return None
    dur = int(close[0].get("dur", "2"))
    if net.startswith("wholeNotes"):
        return 97 if dur == 0 else 171
    if dur == 0:
        return 171
    if net.startswith("stemNotes"):
        return 169
    return 169 if dur == 1 else 170


def _nearest_time(rect, times):
    """The rectangle's centre and the time signature reaching into it whose centre is nearest its
    own, (box, values), or None where none reaches in."""
    x, y, w, h = rect
    cx, cy = x + w / 2.0, y + h / 2.0
    reaching = [(b, v) for b, v in times if b[0] < x + w and b[2] > x and b[1] < y + h and b[3] > y]
    if not reaching:
        return cx, cy, None
    return cx, cy, min(reaching, key=lambda t: abs((t[0][0] + t[0][2]) / 2.0 - cx))


def label_time_call(rect, times):
    """The class the semicircle net should answer for a rectangle of the time-signature reader: the
    symbol of a time signature centred in it, a reject where none reaches into it, None where one
    only reaches in from beside it."""
    cx, cy, nearest = _nearest_time(rect, times)
    if nearest is None:
        return 171
    (b, v), w, h = nearest, rect[2], rect[3]
    if abs((b[0] + b[2]) / 2.0 - cx) > w / 4.0 or abs((b[1] + b[3]) / 2.0 - cy) > h / 4.0:
        return None
    return TIME_SYMBOLS.get(v.get("symbol"), 171)


def label_time_numeral_call(rect, times):
    """The class the time-numeral net should answer for one half the time-signature reader cuts: the
    numeral of that half of a numbered time signature centred in it, a reject where none reaches
    into it or a common or cut time is centred there, None where one only reaches in from beside
    it. The reader cuts its halves from whatever ink fills the staff's spaces, clefs and key
    signatures above all, which the symbols' boxes never show the net."""
    cx, cy, nearest = _nearest_time(rect, times)
    if nearest is None:
        return 171
    (b, v), w, h = nearest, rect[2], rect[3]
    middle = (b[1] + b[3]) / 2.0
    upper = cy < middle
    half = (b[1] + middle) / 2.0 if upper else (middle + b[3]) / 2.0
    if abs((b[0] + b[2]) / 2.0 - cx) > w / 4.0 or abs(half - cy) > h / 4.0:
        return None
    if v.get("symbol") != "numbers" or "/" not in v.get("fraction", ""):
        return 171
    value = v.get("fraction").split("/")[0 if upper else 1]
    return engraved.NUMERALS.get(int(value), 171)


def recorded_crops(cut, folder, split, calls_folder, net_file, classes, batch=8):
    """Inputs and labels of the page run's rectangles for one net, labelled from the boxes."""
    names = recorded_pages(folder, split, calls_folder)

    def scenes(start):
        part = []
        for name in names[start:start + batch]:
            image, items = load_page(folder, name)
            staves = [[float(r) for r in it.get("rows").split(",")] for it in items if it.kind == "staff"]
            heads = [(it.box, it.values) for it in items if it.kind == "head" and it.get("grace") == "0"]
            times = [(it.box, it.values) for it in items if it.kind == "time"]
            rects = []
            with open(os.path.join(calls_folder, name + ".netcalls")) as f:
                for line in f:
                    fields = line.split()
                    if len(fields) != 6 or fields[0] != net_file:
                        continue
                    rect = tuple(int(v) for v in fields[1:5])
                    if net_file == "semicircleTimeSignNet":
                        label = label_time_call(rect, times)
                    elif net_file == "timeSignNumbersNet":
                        label = label_time_numeral_call(rect, times)
                    else:
                        label = label_call(net_file, rect, staves, heads)
                    if label in classes:
                        rects.append((rect, label))
            if rects:
                part.append((image, rects))
        return part

    return _cut_in_batches(cut, len(names), batch, scenes)


if __name__ == "__main__":
    import argparse
    ap = argparse.ArgumentParser(description="records the page run's net questions on the corpus pages")
    ap.add_argument("folder")
    ap.add_argument("--omreval", required=True)
    ap.add_argument("--out", required=True, help="folder for the <page>.netcalls files")
    a = ap.parse_args()
    every = [n for split in ("train", "seen", "unseen") for n in page_names(a.folder, split)]
    same = [n for n in every if (n.rsplit("-", 1)[1] if not re.search(r"-p\d+$", n) else "") in SAME_GEOMETRY]
    record(a.folder, a.omreval, same, a.out)
