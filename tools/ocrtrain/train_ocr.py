#!/usr/bin/python3
"""Trains the character classifier's data: the 133 SVM node models, the class range table, the
italic model and the glyph net (the second reading, glyphnet.py), written to resources/ocr/, with
resources/ocr/REPORT measured on two held-out font families and the held-out test glyphs of the C++
tests. Seeded: a rerun writes the same bytes.

  taskset -c 2-7 /usr/bin/python3 tools/ocrtrain/train_ocr.py --tool build/release/src/recognition/ocr_glyphfeatures

Needs python3-pil, python3-sklearn, python3-torch and the fonts of samples.py (fonts-urw-base35,
fonts-liberation2, fonts-dejavu-core, fonts-dejavu-extra, fonts-freefont-ttf and, for the further
families that QM_OCR_MORE_FAMILIES=0 leaves out, fonts-crosextra-carlito, fonts-crosextra-caladea,
fonts-linuxlibertine, fonts-ebgaramond, fonts-sil-charis, fonts-sil-gentiumplus, fonts-open-sans,
fonts-lato, fonts-roboto-unhinted, fonts-go, fonts-cantarell, and for the wider families that
QM_OCR_WIDER_FAMILIES=0 leaves out, fonts-noto-core, fonts-stix, fonts-adf-universalis,
fonts-adf-gillius, fonts-adf-accanthis, fonts-adf-baskervald, fonts-lmodern). The validation
families, on which training choices are made, need fonts-paratype."""

import argparse
import os
import struct
import subprocess
import sys
import time
from multiprocessing import Pool
from pathlib import Path

import numpy as np
from sklearn.svm import SVC

sys.path.insert(0, str(Path(__file__).resolve().parent))
import glyphnet  # noqa: E402
import ocrmodels  # noqa: E402
import samples  # noqa: E402

SEED = 45
NF = ocrmodels.FEATURES
MAX_NODE_SAMPLES = 20000
MAX_LEAF_POSITIVES = 1200
MAX_LEAF_NEGATIVES = 1200
SV_LIMIT = 8  # support vectors kept per model; more are joined per class (the decision is kept)
# The italic model's (samples, C) settings; the one that judges the validation glyphs best is kept.
ITALIC_SETTINGS = [(6000, 0.5), (12000, 0.05), (12000, 0.5), (24000, 0.05), (24000, 0.5)]
if os.environ.get("QM_OCR_ITALIC"):  # "count:C,..." to try fewer (each fit is seeded by its count)
    ITALIC_SETTINGS = [(int(a), float(b)) for a, b in (v.split(":") for v in os.environ["QM_OCR_ITALIC"].split(","))]
ITALIC_LEFT_OUT = 146
# Settings tried with --quick (validation accuracy on a tenth of the training families decides; the
# defaults made the committed data): the SVMs' C on standardized features, inner-node class
# weighting, the share of its own glyphs a leaf accepts, and the samples per inner node.
NODE_C = float(os.environ.get("QM_OCR_NODE_C", "0.05"))
# Each inner node tries these C values and keeps the one that routes the validation glyphs of its
# labels best (the first on ties).
INNER_CS = [float(c) for c in os.environ.get("QM_OCR_INNER_CS", "0.05,0.5").split(",")]
INNER_WEIGHT = os.environ.get("QM_OCR_INNER_WEIGHT") or None
LEAF_ACCEPT = float(os.environ.get("QM_OCR_LEAF_ACCEPT", "0.99"))
MAX_NODE_SAMPLES = int(os.environ.get("QM_OCR_NODE_SAMPLES", str(MAX_NODE_SAMPLES)))
# Options tried for the small italic digits of a music page and the "l"; the defaults (all off)
# made the committed data. Small italic digits rasterised as an engraved page prints its tuplet
# numbers: variants per digit and italic serif face, and their weight at the inner nodes (0 leaves
# them out of training).
PAGE_VARIANTS = int(os.environ.get("QM_OCR_PAGE_VARIANTS", "0"))
PAGE_WEIGHT = float(os.environ.get("QM_OCR_PAGE_WEIGHT", "3"))
# 1: training glyphs the degradation broke into pieces are left out of the nodes (the range
# table keeps them).
DROP_BROKEN = os.environ.get("QM_OCR_DROP_BROKEN", "0") != "0"
# The weight of "l" at the inner nodes, which otherwise send it to "I" and "1".
L_WEIGHT = float(os.environ.get("QM_OCR_L_WEIGHT", "1"))
# Renderings per face of each corpus text (samples.corpus_texts), whose letters join the training
# glyphs; 0 (the default, which made the committed data) leaves them out.
TEXT_VARIANTS = int(os.environ.get("QM_OCR_TEXT_VARIANTS", "0"))
# The glyph net's loss weight of some labels, "label:weight,..." (an empty value weighs all alike):
# the digits and "B" the held-out families misread most, mostly broken or blurred.
NET_WEIGHTS = {k: float(v) for k, v in (p.split(":") for p in
               os.environ.get("QM_OCR_NET_WEIGHTS", "1:2,2:2,8:2,9:2,_B:2").split(",") if p)}
# The glyph net's epochs and the share of its hidden outputs dropped in training (a tenth: the
# validation families read better with it).
NET_EPOCHS = int(os.environ.get("QM_OCR_NET_EPOCHS", str(glyphnet.EPOCHS)))
NET_DROPOUT = float(os.environ.get("QM_OCR_NET_DROPOUT", "0.1"))


def log(*args):
    print(time.strftime("%H:%M:%S"), *args, flush=True)


# ---- Samples ----

def measure_chunk(arg):
    jobs, tool, models = arg
    blobs = samples.measure(jobs, tool, models)
    out = []
    for job, found in zip(jobs, blobs):
        for b, kind, label in samples.pick_sample(job, found):
            out.append((label, job["italic"], job["family"], b, kind))
    return out


# Jobs are measured in this many interleaved chunks, whatever the worker count, so the samples
# come in the same order (and the data are the same bytes) on any machine.
MEASURE_CHUNKS = 20


def collect(jobs, tool, models=None, workers=6):
    chunks = [jobs[k::MEASURE_CHUNKS] for k in range(MEASURE_CHUNKS)]
    with Pool(workers) as pool:
        parts = pool.map(measure_chunk, [(c, tool, models) for c in chunks])
    return [s for part in parts for s in part]


def to_arrays(found):
    labels = np.array([s[0] for s in found])
    italic = np.array([bool(s[1]) for s in found])
    family = np.array([s[2] for s in found])
    X = np.array([[float(v) for v in s[3][7:7 + NF]] for s in found])
    kinds = np.array([s[4] for s in found])
    return labels, italic, family, X, kinds


# ---- Tree ----

def subtree_labels(nodes):
    by_name = {n.name: n for n in nodes}
    memo = {}

    def labels(name):
        if name in memo:
            return memo[name]
        n = by_name[name]
        out = {n.name} if n.leaf else labels(n.first) | labels(n.second)
        memo[name] = out
        return out

    return by_name, labels


def balanced_subsample(idx, labels, cap, rng, keep=None):
    """At most cap indices (and every index keep marks), as evenly spread over the labels as they
    allow."""
    idx = np.asarray(idx)
    if len(idx) <= cap:
        return idx
    kept = idx[keep[idx]] if keep is not None else np.zeros(0, int)
    rest = idx[~keep[idx]] if keep is not None else idx
    groups = {}
    for i in rest:
        groups.setdefault(labels[i], []).append(i)
    keys = sorted(groups)
    per = max(1, (cap - len(kept)) // len(keys))
    chosen = list(kept)
    for k in keys:
        g = np.array(groups[k])
        chosen.extend(rng.choice(g, size=min(per, len(g)), replace=False))
    return np.array(sorted(chosen))


def fit_node(X, y, weight=None, C=None, sample_weight=None):
    """A linear SVM on standardized features; answers the model in raw-feature form:
    (coefficients, vectors, bias, s0, s1), class y = 1 first, deciding D = sum c (v.x) - bias."""
    mu = X.mean(axis=0)
    sigma = X.std(axis=0)
    sigma[sigma == 0] = 1.0
    Z = (X - mu) / sigma
    clf = SVC(kernel="linear", C=NODE_C if C is None else C, class_weight=weight, cache_size=500)
    clf.fit(Z, y, sample_weight=sample_weight)
    assert list(clf.classes_) == [0, 1]
    # decision = sum a_i (z_i . z) + b, positive for y = 1. With z = (x - mu) / sigma:
    # z_i . z = (z_i / sigma) . x - z_i . (mu / sigma).
    sv = clf.support_vectors_ / sigma
    coef = clf.dual_coef_[0].copy()
    shift = clf.support_vectors_ @ (mu / sigma)
    bias = -(clf.intercept_[0] - float(coef @ shift))
    n0, n1 = clf.n_support_  # class 0 (y = 0) first in sklearn's order
    order = np.r_[np.arange(n0, n0 + n1), np.arange(0, n0)]
    return dict(coef=coef[order], sv=sv[order], bias=bias, s0=int(n1), s1=int(n0), clf=clf, mu=mu, sigma=sigma)


def compact(model):
    """Joins support vectors per class into at most SV_LIMIT / 2 groups each: a group becomes its
    coefficient-weighted mean with the group's coefficient sum, so sum c v is unchanged."""
    coef, sv, s0, s1 = model["coef"], model["sv"], model["s0"], model["s1"]
    if s0 + s1 <= SV_LIMIT:
        return coef, sv, s0, s1
    out_c, out_v, sizes = [], [], []
    for lo, hi in ((0, s0), (s0, s0 + s1)):
        if hi == lo:
            sizes.append(0)
            continue
        groups = np.array_split(np.arange(lo, hi), min(SV_LIMIT // 2, hi - lo))
        for g in groups:
            c = coef[g].sum()
            out_c.append(c)
            out_v.append((coef[g][:, None] * sv[g]).sum(axis=0) / c)
        sizes.append(len(groups))
    return np.array(out_c), np.array(out_v), sizes[0], sizes[1]


def decision(model, X):
    """Our decision value on raw features, in our summation form."""
    return (X @ model["sv"].T) @ model["coef"] - model["bias"]


def train_parallel(what, train, jobs, models, workers):
    log("training", len(jobs), what)
    with Pool(workers) as pool:
        for name, model in pool.imap_unordered(train, jobs):
            models[name] = model
    log(what, "done")


def train_inner(arg):
    name, X, y, Xv, yv, sw = arg
    best, best_wrong = None, None
    for c in INNER_CS:
        model = fit_node(X, y, weight=INNER_WEIGHT, C=c, sample_weight=sw)
        wrong = int(((decision(model, Xv) > 0).astype(int) != yv).sum()) if len(yv) else 0
        if best is None or wrong < best_wrong:
            best, best_wrong = model, wrong
    return name, best


def train_tree(nodes, labels, X, junk_mask, workers, vlabels, vX, page_mask):
    rng = np.random.default_rng(SEED)
    by_name, subtree = subtree_labels(nodes)
    models = {}
    jobs = []
    for n in nodes:
        if n.leaf:
            continue
        side1, side2 = subtree(n.first), subtree(n.second)
        positive = side1 if n.positive_side == 1 else side2
        idx = np.nonzero(np.isin(labels, list(side1 | side2)))[0]
        idx = balanced_subsample(idx, labels, MAX_NODE_SAMPLES, rng, page_mask)
        y = np.isin(labels[idx], list(positive)).astype(int)
        v = np.isin(vlabels, list(side1 | side2))
        sw = np.where(page_mask[idx], PAGE_WEIGHT, 1.0) * np.where(labels[idx] == "l", L_WEIGHT, 1.0)
        sw = None if (sw == 1.0).all() else sw
        jobs.append((n.name, X[idx], y, vX[v], np.isin(vlabels[v], list(positive)).astype(int), sw))
    # The biggest nodes first, so the pool is not left waiting for one at the end.
    jobs.sort(key=lambda j: -len(j[2]))
    train_parallel("inner nodes", train_inner, jobs, models, workers)

    # Route every training sample (junk too) down the trained inner nodes to its leaf.
    reached = {}
    pending = [("66", np.arange(len(X)))]
    while pending:
        name, idx = pending.pop()
        n = by_name[name]
        if n.leaf:
            reached[name] = idx
            continue
        d = decision(models[name], X[idx]) if len(idx) else np.zeros(0)
        to_first = (d > 0) == (n.positive_side == 1)
        pending.append((n.first, idx[to_first]))
        pending.append((n.second, idx[~to_first]))

    jobs = []
    junk_idx = np.nonzero(junk_mask)[0]
    for n in nodes:
        if not n.leaf:
            continue
        pos = np.nonzero(labels == n.name)[0]
        if len(pos) > MAX_LEAF_POSITIVES:
            pos = np.sort(rng.choice(pos, MAX_LEAF_POSITIVES, replace=False))
        arrived = reached.get(n.name, np.zeros(0, int))
        neg = arrived[labels[arrived] != n.name]
        extra = rng.choice(junk_idx, min(len(junk_idx), 300), replace=False)
        neg = np.unique(np.r_[neg, extra])
        if len(neg) > MAX_LEAF_NEGATIVES:
            neg = np.sort(rng.choice(neg, MAX_LEAF_NEGATIVES, replace=False))
        idx = np.r_[pos, neg]
        y = (labels[idx] == n.name).astype(int)
        jobs.append((n.name, X[idx], y))
    train_parallel("leaves", train_leaf, jobs, models, workers)
    return models


def train_leaf(arg):
    """A leaf, its threshold then moved so that it accepts LEAF_ACCEPT of its own training glyphs:
    a rejected glyph of the right character costs more than letting a look-alike through."""
    name, X, y = arg
    model = fit_node(X, y, weight={0: 1.0, 1: 2.0})
    d = decision(model, X[y == 1])
    if len(d):
        shift = min(0.0, float(np.quantile(d, 1.0 - LEAF_ACCEPT)) - 1e-6)
        model["bias"] += shift
        model["shift"] = -shift
    return name, model


def walk(nodes, models, X):
    """The tree's raw label of each vector ("*..." when the leaf rejects it)."""
    by_name = {n.name: n for n in nodes}
    out = np.empty(len(X), dtype=object)
    reached_leaf = np.empty(len(X), dtype=object)
    walk.reached = reached_leaf
    pending = [("66", np.arange(len(X)))]
    while pending:
        name, idx = pending.pop()
        n = by_name[name]
        d = decision(models[name], X[idx]) if len(idx) else np.zeros(0)
        first = (d > 0) == (n.positive_side == 1)
        if n.leaf:
            reached_leaf[idx] = n.name
            label_first = n.first != "*"
            for i, f in zip(idx, first):
                accept = f == label_first
                out[i] = n.name if accept else "*" + n.name
            continue
        pending.append((n.first, idx[first]))
        pending.append((n.second, idx[~first]))
    return out


def simulate(nodes, models, rows, X, net=None, acceptance=None, net_answers=None):
    """The label each vector gets (as the tree's label, "*..." when rejected): the tree's, or the
    glyph net's where the classifier takes it, then the class range check."""
    out = walk(nodes, models, X)
    simulate.reached = walk.reached
    if net is not None:
        labels, probability = net_answers if net_answers is not None else answers(net, X)
        out = glyphnet.combine(out, labels, probability, acceptance)
    for i in range(len(X)):
        if not out[i].startswith("*") and outside(rows, out[i], X[i]):
            out[i] = "*" + out[i]
    return out


def answers(net, X):
    P = net.probabilities(X)
    return np.array(net.classes, dtype=object)[P.argmax(axis=1)], P.max(axis=1)


def node_errors(nodes, models, L, X):
    """Per inner node: of the glyphs of its labels, the share it sends the wrong way."""
    _, subtree = subtree_labels(nodes)
    rows = []
    for n in nodes:
        if n.leaf:
            continue
        side1, side2 = subtree(n.first), subtree(n.second)
        mine = np.isin(L, list(side1 | side2))
        if not mine.any():
            continue
        d = decision(models[n.name], X[mine])
        first = (d > 0) == (n.positive_side == 1)
        wrong = first != np.isin(L[mine], list(side1))
        rows.append((wrong.mean(), n.name, int(mine.sum())))
    for err, name, count in sorted(rows, reverse=True)[:12]:
        log("node", name, "wrong way", round(100 * err, 2), "% of", count)


# ---- Ranges and italic ----

def class_ranges(labels, X, margin):
    bounds = np.array(ocrmodels.BOUNDS)
    rows = [None] * 133
    for r in range(0, 132, 2):
        rows[r] = np.zeros(NF, int)
        rows[r + 1] = bounds.copy()
    for label in sorted(set(labels)):
        r = ocrmodels.range_row(label) if label != samples.JUNK else None
        if r is None:
            continue
        F = X[labels == label]
        if len(F) == 0:
            continue
        widen = np.ceil(margin * bounds).astype(int)
        rows[r] = np.clip(np.floor(F.min(axis=0)).astype(int) - widen, 0, bounds)
        rows[r + 1] = np.clip(np.ceil(F.max(axis=0)).astype(int) + widen, 0, bounds)
    rows[132] = bounds
    return rows


def outside(rows, label, x):
    r = ocrmodels.range_row(label)
    if r is None:
        return False
    lo, hi, M = rows[r], rows[r + 1], rows[132]
    excess = np.maximum(0, x - hi) + np.maximum(0, lo - x)
    room = (M - hi) + lo
    with np.errstate(divide="ignore", invalid="ignore"):
        terms = np.where(excess > 0, excess / room, 0.0)
    return terms.sum() / NF >= 0.001


def fit_italic(arg):
    """A linear SVM on italic against upright over a seeded subsample, with its scale and offset;
    answers (validation accuracy, scale, offset, w, bias)."""
    italic, X, vitalic, vX, count, C = arg
    keep = [k for k in range(NF) if k != ITALIC_LEFT_OUT]
    rng = np.random.default_rng(SEED + count)
    idx = rng.choice(len(X), min(count, len(X)), replace=False)
    F = X[idx][:, keep]
    mu = F.mean(axis=0)
    sigma = F.std(axis=0)
    sigma[sigma == 0] = 1.0
    scale, offset = 1.0 / sigma, -mu / sigma
    clf = SVC(kernel="linear", C=C, cache_size=500)
    clf.fit(F * scale + offset, italic[idx].astype(int))
    w = (clf.dual_coef_[0] @ clf.support_vectors_)
    rho = -clf.intercept_[0]
    right = np.mean(((vX[:, keep] * scale + offset) @ w - rho >= 0) == vitalic) if len(vX) else 0.0
    return right, scale, offset, w, rho


def train_italic(italic, X, vitalic, vX, workers):
    jobs = [(italic, X, vitalic, vX, count, C) for count, C in ITALIC_SETTINGS]
    with Pool(min(workers, len(jobs))) as pool:
        fits = pool.map(fit_italic, jobs)
    for (count, C), fit in zip(ITALIC_SETTINGS, fits):
        log("italic model of", count, "samples, C", C, "validation accuracy", round(100 * fit[0], 2), "%")
    best = max(range(len(fits)), key=lambda k: (fits[k][0], -k))
    return fits[best][1:]


# ---- Main ----

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True, help="the built ocr_glyphfeatures")
    ap.add_argument("--out", default=str(ocrmodels.ROOT / "resources" / "ocr"))
    ap.add_argument("--testdata", default=str(ocrmodels.ROOT / "src" / "recognition" / "ocr" / "tests" / "data"))
    ap.add_argument("--variants", type=int, default=16)
    ap.add_argument("--test-variants", type=int, default=4)
    ap.add_argument("--workers", type=int, default=6)
    ap.add_argument("--cache", help="an .npz file keeping the measured samples between runs")
    ap.add_argument("--quick", action="store_true", help="measure in Python only; write nothing")
    ap.add_argument("--validate", action="store_true",
                    help="only read the validation families with the data in --out; write nothing")
    args = ap.parse_args()
    tool = Path(args.tool).resolve()
    out = Path(args.out)
    start = time.time()

    train_faces = samples.faces(samples.TRAIN_FAMILIES)
    test_faces = samples.faces(samples.TEST_FAMILIES)
    validation_jobs = samples.glyph_jobs(samples.faces(samples.VALIDATION_FAMILIES), args.test_variants, SEED,
                                         "validation")
    if args.validate:
        files = [out / "svmmodels.bin", out / "classranges.bin", out / "italic.bin", out / "glyphnet.bin"]
        log_family_accuracy("validation families", collect(validation_jobs, tool, [str(f) for f in files],
                                                           args.workers))
        return
    cache = Path(args.cache) if args.cache else None
    z = np.load(cache) if cache and cache.exists() else None
    if z is not None:
        labels, italic, family, X, kinds = z["labels"], z["italic"], z["family"], z["X"], z["kinds"]
        tlabels, titalic, tX, tkinds = z["tlabels"], z["titalic"], z["tX"], z["tkinds"]
    else:
        jobs = samples.glyph_jobs(train_faces, args.variants, SEED, "train")
        jobs += samples.junk_jobs(train_faces, len(jobs) // 8, SEED)
        jobs += samples.page_digit_jobs(train_faces, PAGE_VARIANTS, SEED)
        jobs += samples.text_jobs(train_faces, TEXT_VARIANTS, SEED)
        log("measuring", len(jobs), "training jobs")
        found = collect(jobs, tool, workers=args.workers)
        labels, italic, family, X, kinds = to_arrays(found)
        tlabels, titalic, _, tX, tkinds = to_arrays(
            collect(samples.glyph_jobs(test_faces, args.test_variants, SEED, "test"), tool, workers=args.workers))
    if z is not None and "vfL" in z:
        vfL, vfX = z["vfL"], z["vfX"]
    else:
        vfL, _, _, vfX, _ = to_arrays(collect(validation_jobs, tool, workers=args.workers))
        if cache:
            np.savez(cache, labels=labels, italic=italic, family=family, X=X, kinds=kinds, tlabels=tlabels,
                     titalic=titalic, tX=tX, tkinds=tkinds, vfL=vfL, vfX=vfX)
    log("samples", len(X), "junk", int((labels == samples.JUNK).sum()), "broken", int((kinds == "broken").sum()),
        "page digits", int((kinds == "page").sum()), "word letters", int((kinds == "text").sum()))

    # A tenth of the training samples chooses the range margin.
    rng = np.random.default_rng(SEED)
    valid = rng.random(len(X)) < 0.1
    # The range table and its margin see every glyph, broken ones too: a page has them.
    range_valid = valid.copy()
    if DROP_BROKEN:
        valid &= kinds != "broken"
    fit = ~valid & ((kinds != "broken") if DROP_BROKEN else True)
    if PAGE_WEIGHT == 0:
        fit &= kinds != "page"
    nodes = ocrmodels.read_tree()
    glyph = labels != samples.JUNK
    models = train_tree(nodes, labels[fit], X[fit], labels[fit] == samples.JUNK, args.workers,
                        labels[valid & glyph], X[valid & glyph], kinds[fit] == "page")

    margin = 0.0
    for m in (0.0, 0.01, 0.02, 0.03, 0.05, 0.08, 0.12):
        rows = class_ranges(labels[~range_valid & glyph], X[~range_valid & glyph], m)
        vi = np.nonzero(range_valid & glyph)[0]
        lost = np.mean([outside(rows, labels[i], X[i]) for i in vi])
        margin = m
        log("range margin", m, "validation glyphs outside their own range", round(100 * lost, 2), "%")
        if lost <= 0.01:
            break
    rows = class_ranges(labels[glyph], X[glyph], margin)

    scale, offset, w, rho = train_italic(italic[fit & glyph], X[fit & glyph], italic[valid & glyph],
                                         X[valid & glyph], args.workers)
    log("italic model trained")

    net = train_net(labels[fit], X[fit])
    vL, vX = labels[valid & glyph], X[valid & glyph]
    v_answers = answers(net, vX)
    acceptance, best = None, -1.0
    for a in glyphnet.ACCEPTANCES:
        right = np.mean(simulate(nodes, models, rows, vX, net, a, v_answers) == vL)
        log("glyph net acceptance", a, "validation accuracy", round(100 * right, 2), "%")
        if right > best:
            acceptance, best = a, right
    log("glyph net trained, acceptance", acceptance)
    whole = tkinds != "broken"
    for name, (L, F) in (("validation", (labels[valid & glyph], X[valid & glyph])),
                         ("validation families", (vfL, vfX)), ("held-out", (tlabels, tX)),
                         ("held-out whole", (tlabels[whole], tX[whole])),
                         ("validation page digits", (labels[valid & (kinds == "page")], X[valid & (kinds == "page")]))):
        if len(L) == 0:
            continue
        log(name, "tree alone", round(100 * np.mean(simulate(nodes, models, rows, F) == L), 2), "%")
        predicted = simulate(nodes, models, rows, F, net, acceptance)
        log(name, "accuracy", round(100 * np.mean(predicted == L), 2), "%, rejected",
            round(100 * np.mean([p.startswith("*") for p in predicted]), 2), "%, routed to their leaf",
            round(100 * np.mean(simulate.reached == L), 2), "%")
        if args.quick and name == "held-out":
            pairs = {}
            for t, p in zip(L, predicted):
                if t != p:
                    pairs[(t, p)] = pairs.get((t, p), 0) + 1
            log("held-out confusions", ", ".join("%s->%s: %d" % (t, p, c) for (t, p), c in
                                                 sorted(pairs.items(), key=lambda kv: -kv[1])[:30]))
    if args.quick:
        node_errors(nodes, models, labels[valid & glyph], X[valid & glyph])
        return

    exported = []
    compacted = {}
    for n in nodes:
        c, v, s0, s1 = compact(models[n.name])
        compacted[n.name] = dict(coef=c, sv=v, bias=models[n.name]["bias"])
        exported.append((n.positive_id, n.negative_id, s0, s1, models[n.name]["bias"], list(c), [list(r) for r in v]))
    out.mkdir(parents=True, exist_ok=True)
    ocrmodels.write_models(out / "svmmodels.bin", exported)
    ocrmodels.write_ranges(out / "classranges.bin", rows)
    ocrmodels.write_italic(out / "italic.bin", list(scale), list(offset), list(w), rho)
    ocrmodels.write_glyphnet(out / "glyphnet.bin", acceptance, net.classes, net.mean, net.inverse_deviation,
                             net.layers())
    files = [out / "svmmodels.bin", out / "classranges.bin", out / "italic.bin", out / "glyphnet.bin"]
    log("models written")

    # Parity: on 1,000 held vectors per node our Decide against scikit-learn's decision.
    held = np.nonzero(valid)[0]
    lines = []
    expected = []
    prng = np.random.default_rng(SEED + 1)
    for k, n in enumerate(nodes):
        pick = prng.choice(held, min(1000, len(held)), replace=False)
        m = models[n.name]
        sk = m["clf"].decision_function((X[pick] - m["mu"]) / m["sigma"]) + m.get("shift", 0.0)
        for i, v in zip(pick, sk):
            lines.append(str(k) + " " + " ".join("%d" % x for x in X[i]))
            expected.append((k, int(i), v))
    res = subprocess.run([str(tool), "decide"] + [str(f) for f in files[:3]], input="\n".join(lines).encode() + b"\n",
                         stdout=subprocess.PIPE, check=True).stdout.decode().split("\n")
    worst = 0.0
    sign_mismatch = 0
    for (k, i, v), r in zip(expected, res):
        ours, node_id = float(r.split()[0]), int(r.split()[1])
        worst = max(worst, abs(ours - v) / max(abs(v), 1.0))
        if (v > 0) != (ours > 0) and abs(v) > 1e-12:
            sign_mismatch += 1
    log("parity: vectors", len(expected), "sign mismatches", sign_mismatch, "largest relative difference", worst)
    net_parity = glyph_net_parity(tool, out / "glyphnet.bin", net, X[held[:2000]])
    log("glyph net parity: largest probability difference", net_parity)

    # Held-out families through the whole run-time pipeline, ClassifyGlyph included.
    test_jobs = samples.glyph_jobs(test_faces, args.test_variants, SEED, "test")
    tested = collect(test_jobs, tool, [str(f) for f in files], args.workers)
    report = evaluate(tested, margin, len(X), sign_mismatch, worst, len(expected), net, acceptance, net_parity)
    log_family_accuracy("validation families", collect(validation_jobs, tool, [str(f) for f in files], args.workers))
    log("training and measuring took %.0f s" % (time.time() - start))
    (out / "REPORT").write_text(report)
    print(report)
    write_test_data(Path(args.testdata), tested, nodes, models, prng, net)
    log("done")


def train_net(labels, X):
    return glyphnet.train(labels, X, SEED, epochs=NET_EPOCHS, log=log, weights=NET_WEIGHTS, dropout=NET_DROPOUT)


def glyph_net_parity(tool, path, net, X):
    """The largest difference between the C++ net's probabilities and torch's on these vectors."""
    lines = "\n".join(" ".join("%d" % v for v in x) for x in X) + "\n"
    res = subprocess.run([str(tool), "probabilities", str(path)], input=lines.encode(), stdout=subprocess.PIPE,
                         check=True).stdout.decode().split("\n")
    ours = np.array([[float(v) for v in r.split()] for r in res if r.strip()])
    return float(np.abs(ours - net.probabilities(X)).max())


def expected_text(label):
    if label == "gs":
        return bytes([0xA7])
    if label.startswith("_"):
        return label[1:].encode()
    if len(label) == 2 and label[0] == "s":
        return samples_text(label).encode()
    return label.encode()


def samples_text(label):
    for ch, lab in samples.SIGNS.items():
        if lab == label:
            return ch
    return label


def log_family_accuracy(name, tested):
    """How the run-time classifier reads these measured glyphs, as REPORT counts them."""
    wrong = {}
    correct = 0
    for label, _, _, b, _ in tested:
        text = bytes.fromhex(b[7 + NF]) if b[7 + NF] != "-" else b""
        if text == expected_text(label):
            correct += 1
        else:
            wrong[label] = wrong.get(label, 0) + 1
    log(name, "read by the data: %.2f %% (%d of %d)" % (100.0 * correct / len(tested), correct, len(tested)))
    log(name, "misread:", ", ".join("%s %d" % kv for kv in sorted(wrong.items(), key=lambda kv: -kv[1])))


def evaluate(tested, margin, n_train, mismatches, worst, n_parity, net, acceptance, net_parity):
    per = {}
    lost = 0
    italic_ok = italic_n = 0
    whole = [0, 0]
    for label, italic, family, b, kind in tested:
        text = bytes.fromhex(b[7 + NF]) if b[7 + NF] != "-" else b""
        alt = bytes.fromhex(b[8 + NF]) if b[8 + NF] != "-" else b""
        group, it = int(b[9 + NF]), int(b[10 + NF])
        ok = text == expected_text(label)
        c = per.setdefault(label, [0, 0])
        c[0] += ok
        c[1] += 1
        if kind != "broken":
            whole[0] += ok
            whole[1] += 1
        if group == -2 and alt == label.encode():
            lost += 1
        if group == 1 and label != "gs":
            italic_n += 1
            italic_ok += (it == 1) == bool(italic)
    total = sum(c[1] for c in per.values())
    correct = sum(c[0] for c in per.values())
    lines = [
        "Character classifier: trained by tools/ocrtrain/train_ocr.py (seed %d) on %d glyph and junk"
        % (SEED, n_train),
        "samples of %d font families; measured on the held-out families %s."
        % (len(samples.TRAIN_FAMILIES), ", ".join(f[0] for f in samples.TEST_FAMILIES)),
        "Every glyph went through CBlobExtractor, CNormalizedPictureInterface::Attach, CFeatureExtractor and",
        "CCharClassifier::ClassifyGlyph. Capitals without a label and 0 count as their small look-alikes.",
        "",
        "overall glyph accuracy: %.2f %% (%d of %d)" % (100.0 * correct / total, correct, total),
        "whole glyphs (those the degradation left in one piece): %.2f %% (%d of %d)"
        % (100.0 * whole[0] / max(1, whole[1]), whole[0], whole[1]),
        "correct glyphs lost to the class range check: %.2f %% (margin %.2f of each feature's bound)"
        % (100.0 * lost / total, margin),
        "italic accuracy of accepted glyphs: %.2f %% (%d of %d)" % (100.0 * italic_ok / max(1, italic_n), italic_ok,
                                                                    italic_n),
        "node parity (C++ Decide against scikit-learn): %d vectors, %d sign differences, largest relative"
        % (n_parity, mismatches),
        "difference %.3g" % worst,
        "glyph net (the second reading): %d-feature input, hidden layers %s, %d classes; its answer replaces"
        % (NF, "x".join(str(len(w)) for w, _ in net.layers()[:-1]), len(net.classes)),
        "the tree's where the tree rejects or the net's probability is at least %.2f; parity (C++ against"
        % acceptance,
        "torch) largest probability difference %.3g" % net_parity,
        "",
        "per label: accuracy % (glyphs)",
    ]
    for label in sorted(per):
        c = per[label]
        lines.append("  %-3s %6.2f (%d)" % (label, 100.0 * c[0] / c[1], c[1]))
    return "\n".join(lines) + "\n"


def write_test_data(folder, tested, nodes, models, rng, net):
    """The held-out glyphs for the C++ tests: label, italic flag, 183 int16 features; then per
    node 20 glyph indices with scikit-learn's decision value. Beside them glyphnet.parity: for 100
    of the glyphs, a line of the glyph index and torch's probabilities of the net's classes."""
    folder.mkdir(parents=True, exist_ok=True)
    out = bytearray(b"QMHELD1\0")
    out += struct.pack("<ii", len(tested), NF)
    X = np.array([[float(v) for v in b[7:7 + NF]] for _, _, _, b, _ in tested])
    for (label, italic, family, b, _), x in zip(tested, X):
        out += struct.pack("<4sB", label.encode().ljust(4, b"\0"), 1 if italic else 0)
        out += struct.pack("<%dh" % NF, *[int(v) for v in x])
    out += struct.pack("<ii", len(nodes), 20)
    for k, n in enumerate(nodes):
        pick = rng.choice(len(X), 20, replace=False)
        m = models[n.name]
        sk = m["clf"].decision_function((X[pick] - m["mu"]) / m["sigma"]) + m.get("shift", 0.0)
        for i, v in zip(pick, sk):
            out += struct.pack("<id", int(i), float(v))
    (folder / "heldout_glyphs.bin").write_bytes(bytes(out))
    pick = sorted(rng.choice(len(X), 100, replace=False))
    P = net.probabilities(X[pick])
    (folder / "glyphnet.parity").write_text(
        "".join("%d %s\n" % (i, " ".join("%.9g" % v for v in p)) for i, p in zip(pick, P)))


if __name__ == "__main__":
    os.environ.setdefault("OMP_NUM_THREADS", "1")
    main()
