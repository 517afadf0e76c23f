#!/usr/bin/python3
"""Regenerates the multi-engraver recognition corpus from its seed list.

  omrcorpus.py OUT [--jobs N]            every page of seeds.txt, clean and degraded, into OUT
  omrcorpus.py OUT --verify              regenerate into a scratch folder and compare every file's
                                         hash with OUT/MANIFEST.sha256 (same seeds -> same bytes)
  omrcorpus.py OUT --sample              the first page of one piece per look, clean only
  --looks a,b  --limit N  --without f1,f2  --clean-only   subsets

Each page is <name>.tif (1-bit Group 4) beside <name>.truth.json.
"""
import argparse
import glob
import hashlib
import json
import multiprocessing
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import abc_writer  # noqa: E402
import boxes  # noqa: E402
import degrade  # noqa: E402
import lilypond_writer  # noqa: E402
import music  # noqa: E402
import musicxml_writer  # noqa: E402
import raster  # noqa: E402
import truth  # noqa: E402

VEROVIO_FONTS = ["Leipzig", "Bravura", "Leland", "Petaluma", "Gootville"]
LOOKS = ["lilypond"] + ["verovio-" + f.lower() for f in VEROVIO_FONTS] + ["abcm2ps"]
PAGE_MM = {"a4": (210, 297), "letter": (216, 279)}
MARGIN_PX = 24  # 2 mm at 300 dpi: ink this close to an edge means the engraver ran out of paper


def unsupported(look):
    if look == "lilypond":
        return lilypond_writer.UNSUPPORTED
    if look == "abcm2ps":
        return abc_writer.UNSUPPORTED
    return musicxml_writer.UNSUPPORTED


def render_lilypond(piece, work, with_boxes=False):
    src = os.path.join(work, "piece.ly")
    with open(src, "w") as f:
        f.write(lilypond_writer.write(piece))
    run(["lilypond", "-s", "--pdf", "-o", os.path.join(work, "piece"), src], work)
    pngs = raster.gs_pages(os.path.join(work, "piece.pdf"), work, "page")
    if not with_boxes:
        return pngs, None
    # the same engraving with its grobs tagged, as SVG: the boxes come from there
    tagged = os.path.join(work, "tagged.ly")
    with open(tagged, "w") as f:
        f.write(lilypond_writer.write(piece, tagged=True))
    run(["lilypond", "-s", "-dbackend=svg", "-o", os.path.join(work, "tagged"), tagged], work)
    svgs = sorted((p for p in os.listdir(work) if p.startswith("tagged") and p.endswith(".svg")),
                  key=lambda p: int(re.sub(r"\D", "", p) or 0))
    size = raster.PAPER_PIXELS[piece.paper]
    return pngs, [lambda svg=os.path.join(work, p): boxes.lilypond_page(svg, size, work) for p in svgs]


def render_abcm2ps(piece, work, with_boxes=False):
    """abcm2ps breaks a source line that it cannot squeeze into the width, which draws more systems
    than the truth holds, or stops on a line far too long. Such a piece is engraved again a size
    smaller, and fails if it still does."""
    src = os.path.join(work, "piece.abc")
    for scale in (1.0, 0.9, 0.8):
        with open(src, "w") as f:
            f.write(abc_writer.write(piece, scale))
        for old in glob.glob(os.path.join(work, "page-*.png")):
            os.remove(old)
        try:
            run(["abcm2ps", "-q", "-O", os.path.join(work, "piece.ps"), src], work)
        except RuntimeError as e:
            failure = e
            continue
        failure = RuntimeError("abcm2ps broke a system that the plan keeps whole")
        pngs = raster.gs_pages(os.path.join(work, "piece.ps"), work, "page", paper=piece.paper)
        if not any(raster.staff_count(raster.binarise(png)) > len(systems) * piece.staves
                   for png, systems in zip(pngs, piece.pages)):
            return pngs, None
    raise failure


def render_verovio(piece, work, font, with_boxes=False):
    src = os.path.join(work, "piece.musicxml")
    with open(src, "w") as f:
        f.write(musicxml_writer.write(piece))
    width, height = PAGE_MM[piece.paper]
    options = {"font": font, "unit": round(piece.staff_space_mm * 5, 2), "pageWidth": width * 10,
               "pageHeight": height * 10, "pageMarginLeft": 150, "pageMarginRight": 150,
               "pageMarginTop": 120, "pageMarginBottom": 120,
               "spacingLinear": round(0.25 * piece.spacing, 3), "spacingNonLinear": 0.6}
    opt_file = os.path.join(work, "options.json")
    with open(opt_file, "w") as f:
        json.dump(options, f)
    run(["node", os.path.join(HERE, "verovio_render.js"), src, os.path.join(work, "page"), opt_file], work)
    pages = sorted(p for p in os.listdir(work) if p.startswith("page-") and p.endswith(".svg"))
    pngs = [raster.svg_page(os.path.join(work, p), os.path.join(work, p[:-4] + ".png"), piece.paper)
            for p in pages]
    size = raster.PAPER_PIXELS[piece.paper]
    return pngs, ([lambda svg=os.path.join(work, p): boxes.verovio_page(svg, size, work) for p in pages]
                  if with_boxes else None)


def run(cmd, work):
    result = subprocess.run(cmd, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{cmd[0]} failed: {result.stderr.strip()[-800:]}")


def page_name(look, seed, page):
    return f"{look}-{seed}-p{page + 1}"


def make_piece(look, seed, without):
    left_out = (set(unsupported(look)) | set(without)) & set(music.FEATURES)
    features = set(music.FEATURES) - left_out
    return music.generate(seed, features), sorted(left_out)


def clean_job(args):
    """Renders one piece; returns (look, seed, [page names]) or raises with the reason."""
    look, seed, out, without, degraded, with_boxes = args
    piece, left_out = make_piece(look, seed, without)
    names = expected_names(look, seed, len(piece.pages), degraded)
    wanted = [n + ".truth.json" for n in names] + ([n + ".boxes" for n in names] if with_boxes else [])
    if all(os.path.exists(os.path.join(out, n)) for n in wanted):
        return look, seed, names, None  # made by an earlier, interrupted run
    work = tempfile.mkdtemp(prefix=f"omrcorpus-{look}-{seed}-")
    try:
        if look == "lilypond":
            pngs, box_pages = render_lilypond(piece, work, with_boxes)
        elif look == "abcm2ps":
            pngs, box_pages = render_abcm2ps(piece, work, with_boxes)
        else:
            font = VEROVIO_FONTS[[f.lower() for f in VEROVIO_FONTS].index(look.split("-", 1)[1])]
            pngs, box_pages = render_verovio(piece, work, font, with_boxes)
        if len(pngs) != len(piece.pages):
            return look, seed, [], f"{len(pngs)} pages engraved, {len(piece.pages)} planned"
        truths = truth.page_truths(piece, look, lambda p: page_name(look, seed, p), left_out)
        inks = [raster.binarise(png) for png in pngs]
        for p, ink in enumerate(inks):
            edge = MARGIN_PX
            if ink[-edge:].any() or ink[:, -edge:].any() or ink[:edge].any() or ink[:, :edge].any():
                return look, seed, [], f"page {p + 1}: the music runs into the page edge"
        page_boxes = [None] * len(inks)
        if box_pages is not None and len(box_pages) == len(inks):
            page_boxes = [boxes.with_ink(read(), ink)[0] for read, ink in zip(box_pages, inks)]
            # Boxes that miss the page's symbols would measure and train against symbols that are not
            # there: the page goes without.
            for p, (items, ink) in enumerate(zip(page_boxes, inks)):
                if not boxes.aligned(items, ink):
                    print(f"{page_name(look, seed, p)}: boxes left out, %.0f %% of its heads' boxes miss the ink"
                          % (100 * boxes.heads_off_ink(items, ink)[0]), file=sys.stderr)
                    page_boxes[p] = None
        names = []
        for p, (ink, t) in enumerate(zip(inks, truths)):
            name = t["name"]
            items = page_boxes[p]
            if degraded:
                for kind in degradations_of(seed, p, degraded):
                    dseed = seed * 1000 + p * 10 + degrade.DEGRADATIONS.index(kind)
                    dink, dpi, params = degrade.degrade(ink, kind, dseed)
                    dt = dict(t, name=f"{name}-{kind}", degradation=kind, degradation_params=params, dpi=dpi)
                    raster.save_g4(dink, os.path.join(out, dt["name"] + ".tif"), dpi)
                    if items is not None:
                        moved = boxes.transform(items, kind, params, ink.shape, dpi)
                        write_boxes(out, dt["name"], boxes.with_ink(moved, dink)[0])
                    write_truth(out, dt)
                    names.append(dt["name"])
            # the clean page's truth last: an interrupted run that finds it knows the page is whole
            raster.save_g4(ink, os.path.join(out, name + ".tif"), 300)
            if items is not None:
                write_boxes(out, name, items)
            write_truth(out, t)
            names.append(name)
        return look, seed, names, None
    except Exception as e:  # one failing piece must not stop the corpus
        return look, seed, [], f"{type(e).__name__}: {e}"
    finally:
        shutil.rmtree(work, ignore_errors=True)


def expected_names(look, seed, pages, degraded):
    names = []
    for p in range(pages):
        name = page_name(look, seed, p)
        names.append(name)
        if degraded:
            names.extend(f"{name}-{kind}" for kind in degradations_of(seed, p, degraded))
    return names


def degradations_of(seed, page, count):
    """The degradations a clean page gets copies of: count of them, spread evenly by seed."""
    if count >= len(degrade.DEGRADATIONS):
        return list(degrade.DEGRADATIONS)
    chosen = random.Random(seed * 10 + page).sample(degrade.DEGRADATIONS, count)
    return [k for k in degrade.DEGRADATIONS if k in chosen]


def write_boxes(out, name, items):
    with open(os.path.join(out, name + ".boxes"), "w") as f:
        f.write(boxes.dumps(items))


def write_truth(out, t):
    with open(os.path.join(out, t["name"] + ".truth.json"), "w") as f:
        f.write(truth.dumps(t))


def read_seeds(path):
    jobs = []
    with open(path) as f:
        for line in f:
            line = line.split("#")[0].strip()
            if line:
                look, seed = line.split()
                jobs.append((look, int(seed)))
    return jobs


def manifest(folder):
    lines = []
    for name in sorted(os.listdir(folder)):
        if name.endswith((".tif", ".truth.json", ".boxes")):
            with open(os.path.join(folder, name), "rb") as f:
                lines.append(f"{hashlib.sha256(f.read()).hexdigest()}  {name}")
    return "\n".join(lines) + "\n"


def generate(out, jobs, njobs, without, degraded, with_boxes=False):
    os.makedirs(out, exist_ok=True)
    start = time.time()
    tasks = [(look, seed, out, without, degraded, with_boxes) for look, seed in jobs]
    failures = []
    counts = {}
    with multiprocessing.Pool(njobs) as pool:
        for look, seed, names, error in pool.imap_unordered(clean_job, tasks):
            if error:
                failures.append(f"{look} {seed}: {error}")
                continue
            for n in names:
                kind = n.rsplit("-", 1)[1] if n.rsplit("-", 1)[1] in degrade.DEGRADATIONS else "clean"
                counts.setdefault(look, {}).setdefault(kind, 0)
                counts[look][kind] += 1
    made = set()
    for look, seed in jobs:
        piece, _ = make_piece(look, seed, without)
        made.update(expected_names(look, seed, len(piece.pages), degraded))
    for name in os.listdir(out):  # pages of an earlier run that this seed list does not make
        stem = next((name[:-len(x)] for x in (".truth.json", ".boxes", ".tif") if name.endswith(x)), name)
        if name.endswith((".tif", ".truth.json", ".boxes")) and stem not in made:
            os.remove(os.path.join(out, name))
    with open(os.path.join(out, "MANIFEST.sha256"), "w") as f:
        f.write(manifest(out))
    summary = {"seconds": round(time.time() - start, 1), "jobs": njobs, "pages": counts,
               "failed": failures}
    with open(os.path.join(out, "SUMMARY.json"), "w") as f:
        json.dump(summary, f, indent=1)
    return summary


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out")
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--seeds", default=os.path.join(HERE, "seeds.txt"))
    ap.add_argument("--looks", default=",".join(LOOKS))
    ap.add_argument("--limit", type=int, default=0, help="at most this many pieces per look")
    ap.add_argument("--without", default="", help="features to leave out, comma separated")
    ap.add_argument("--clean-only", action="store_true")
    ap.add_argument("--degradations", type=int, default=3,
                    help="degraded copies per clean page (8: every degradation)")
    ap.add_argument("--sample", action="store_true")
    ap.add_argument("--boxes", action="store_true",
                    help="also write <page>.boxes: pixel boxes of the symbols (LilyPond and Verovio looks)")
    ap.add_argument("--verify", action="store_true")
    a = ap.parse_args()
    looks = a.looks.split(",")
    without = [w for w in a.without.split(",") if w]
    unknown = set(without) - set(music.FEATURES)
    if unknown:
        ap.error(f"unknown features: {', '.join(sorted(unknown))}; known: {', '.join(music.FEATURES)}")
    jobs = [(lk, s) for lk, s in read_seeds(a.seeds) if lk in looks]
    if a.limit or a.sample:
        per, kept = {}, []
        for lk, s in jobs:
            per[lk] = per.get(lk, 0) + 1
            if per[lk] <= (3 if a.sample else a.limit):
                kept.append((lk, s))
        jobs = kept
    degraded = 0 if (a.clean_only or a.sample) else a.degradations
    if a.verify:
        with open(os.path.join(a.out, "MANIFEST.sha256")) as f:
            expected = f.read()
        scratch = tempfile.mkdtemp(prefix="omrcorpus-verify-")
        try:
            generate(scratch, jobs, a.jobs, without, degraded, a.boxes)
            if a.sample:
                keep_first_pages(scratch)
            got = manifest(scratch)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        want, have = set(expected.splitlines()), set(got.splitlines())
        if a.limit or a.sample or a.looks != ",".join(LOOKS):
            # a subset: compare the pages it made with the same pages of the full manifest
            names = {line.split("  ", 1)[1] for line in have}
            want = {line for line in want if line.split("  ", 1)[1] in names}
        differ = sorted(line.split("  ", 1)[1] for line in want ^ have)
        if differ:
            print(f"{len(set(differ))} files differ, e.g. {', '.join(sorted(set(differ))[:5])}")
            sys.exit(1)
        print(f"identical: {len(have)} files")
        return
    summary = generate(a.out, jobs, a.jobs, without, degraded, a.boxes)
    print(json.dumps(summary, indent=1))
    if a.sample:
        keep_first_pages(a.out)
        os.remove(os.path.join(a.out, "SUMMARY.json"))
        with open(os.path.join(a.out, "MANIFEST.sha256"), "w") as f:
            f.write(manifest(a.out))


def keep_first_pages(folder):
    """Keeps the first page of the first piece of each look that engraved as planned."""
    first = {}
    for name in os.listdir(folder):
        if name.endswith("-p1.tif"):
            look, seed = name[:-len("-p1.tif")].rsplit("-", 1)
            first[look] = min(first.get(look, int(seed)), int(seed))
    keep = {f"{look}-{seed}-p1" for look, seed in first.items()}
    for name in os.listdir(folder):
        if name.endswith(".tif") and name[:-4] not in keep:
            os.remove(os.path.join(folder, name))
            os.remove(os.path.join(folder, name[:-4] + ".truth.json"))


if __name__ == "__main__":
    main()
