#!/usr/bin/env python3
"""Trains the 21 symbol nets and writes their weight files, parity fixtures and report.

  tools/nettrain/train.py --all                 every net of nets.json, into resources/nets
  tools/nettrain/train.py --net DotNet ...      only the named nets (the report keeps the others)
  tools/nettrain/train.py --evaluate            measure the committed weights again, rewrite the report
  tools/nettrain/train.py --smoke               a short run end to end, for the tests

Crops are drawn by scenes.py and cut by nettrain_tool (the recognition's own crop and scale
functions; built from this checkout's release preset when --tool is not given). Training runs on
Debian's python3-torch with 2 threads and fixed seeds, so a rerun on one machine writes the same
bytes. Run it with /usr/bin/python3 (Debian's interpreter).
"""
import argparse
import json
import multiprocessing
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)

# Training sets torch's thread count itself (two threads); an OpenMP limit under that in the
# caller's environment (the recognition tests are run with OMP_THREAD_LIMIT=1) leaves torch's pool
# waiting for a thread it may not start. OpenMP reads the limit when torch loads, after this.
TRAINING_THREADS = 2
_limit = os.environ.get("OMP_THREAD_LIMIT", "").strip()
if _limit and (not _limit.isdigit() or int(_limit) < TRAINING_THREADS):
    os.environ["OMP_THREAD_LIMIT"] = str(TRAINING_THREADS)
# Torch's two threads spin while they wait for each other; on a machine busy with other work that
# spinning took a training run ten times as long. Waiting asleep leaves the bytes as they are.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")

SKIPPED = 77
CHUNK = 500
# Seeds of a net's drawn crops, as offsets from its own: the held-out crops (for the text nets in
# faces never used in training) and the text nets' held-out crops in the training faces. Each chunk
# of a draw is seeded seed * 1000 + its number, so these never repeat a training chunk's seed.
HELD_OUT_SEED = 50
SEEN_FONTS_SEED = 51
SLICE_CHUNKS = 20  # chunks drawn and cut together (10,000 samples)


def log(text):
    print(text, flush=True)


def find_tool(path):
    """The given tool, or this checkout's, configured and brought up to date first: crops cut by a
    tool built from older sources would not be what the recognition sees."""
    if path:
        return path
    if not os.path.exists(os.path.join(ROOT, "build", "release", "CMakeCache.txt")):
        subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True)
    subprocess.run(["cmake", "--build", "--preset", "release", "--target", "nettrain_tool", "-j2"],
                   cwd=ROOT, check=True)
    return os.path.join(ROOT, "build", "release", "src", "recognition", "nettrain_tool")


def missing_fonts():
    """The fonts the scenes draw with that this machine lacks. Without one the scenes would quietly
    draw with the others, and the weights would differ from another machine's."""
    import scenes
    names = scenes.TEXT_TRAIN_FONTS + scenes.HELD_OUT_FONTS + [scenes.DYNAMICS_FONT]
    missing = [n for n in names if not scenes.font_files([n])]
    if not scenes.ENGRAVED_FONT:
        missing.append("lilypond/<version>/fonts/otf/emmentaler-20.otf")
    return missing


def _chunk(args):
    import scenes
    kind, classes, count, seed, held_out = args
    fonts = scenes.font_files(scenes.HELD_OUT_FONTS if held_out else scenes.train_fonts(kind))
    return scenes.generate(kind, classes, count, seed, fonts=fonts or None)


def _jobs(kind, classes, count, seed, held_out):
    return [(kind, classes, min(CHUNK, count - start), seed * 1000 + start // CHUNK, held_out)
            for start in range(0, count, CHUNK)]


def generate(kind, classes, count, seed, held_out, processes=2, jobs=None):
    """count samples in chunks of 500, each seeded on its own, so the result does not depend on
    how the chunks are spread over processes (or on which of them are drawn together)."""
    jobs = _jobs(kind, classes, count, seed, held_out) if jobs is None else jobs
    if processes > 1 and len(jobs) > 1:
        with multiprocessing.get_context("fork").Pool(processes) as pool:
            parts = pool.map(_chunk, jobs)
    else:
        parts = [_chunk(j) for j in jobs]
    return [s for part in parts for s in part]


def drawn_crops(tool, kind, classes, count, seed, held_out, slice_chunks=SLICE_CHUNKS):
    """The cut crops of generate's samples, drawn and cut a slice of chunks at a time: the pages of
    the character net's 100,000 crops held at once took about 10 GB, and at 140,000 a machine with
    23 GB shared by other work killed the run. The crops are the same as cut(generate(...))."""
    import numpy as np
    jobs = _jobs(kind, classes, count, seed, held_out)
    parts = [cut(tool, generate(kind, classes, count, seed, held_out, jobs=jobs[i:i + slice_chunks]))
             for i in range(0, len(jobs), slice_chunks)]
    return np.concatenate([x for x, _ in parts]), np.concatenate([y for _, y in parts])


def cut(tool, samples):
    """The nets' inputs for every rectangle of the samples (K x 841 bytes) and their labels. Where
    the rectangles carry a text rectangle after them, each row has the character net's line inputs
    after its bytes (netmodel.LINE_INPUTS float32, little-endian)."""
    import netmodel
    import numpy as np
    lines = any(len(rect) == 8 for _, rects in samples for rect, _ in rects)
    chunks, labels = [], []
    for page, rects in samples:
        h, w = page.shape
        chunks.append(np.array([w, h], "<i4").tobytes())
        chunks.append(np.ascontiguousarray(page, np.uint8).tobytes())
        chunks.append(np.array([len(rects)], "<i4").tobytes())
        for rect, label in rects:
            chunks.append(np.array(rect, "<i4").tobytes())
            labels.append(label)
    out = subprocess.run([tool, "linecrops" if lines else "crops"], input=b"".join(chunks),
                         stdout=subprocess.PIPE, check=True).stdout
    inputs = np.frombuffer(out, np.uint8).reshape(-1, 841 + (4 * netmodel.LINE_INPUTS if lines else 0))
    assert len(inputs) == len(labels)
    return inputs, np.array(labels)


def evaluate(model, classes, inputs, labels):
    """Accuracy, reject-class precision (None without a reject class) and the worst confusions."""
    import netmodel
    import numpy as np
    index = {c: i for i, c in enumerate(classes)}
    predicted = np.array(classes)[netmodel.predict(model, inputs).argmax(1)]
    correct = predicted == labels
    reject = None
    if 171 in index:
        said = predicted == 171
        reject = float((labels[said] == 171).mean()) if said.any() else 1.0
    confusions = {}
    for truth, guess in zip(labels[~correct], predicted[~correct]):
        confusions[(int(truth), int(guess))] = confusions.get((int(truth), int(guess)), 0) + 1
    worst = sorted(confusions.items(), key=lambda kv: (-kv[1], kv[0]))[:3]
    return float(correct.mean()) if len(labels) else 0.0, reject, worst


def engraved_kinds():
    import engraved
    return engraved.GEOMETRY


def train_net(entry, config, tool, out_folder, index, corpus_folder=None, calls_folder=None):
    import netmodel
    import numpy as np
    classes = entry["classes"]
    drawn = [c for c in classes if c not in entry.get("undrawn", [])]
    seed = config["seed"] + 101 * index
    started = time.time()
    train_x, train_y = drawn_crops(tool, entry["scene"], drawn, entry["train"], seed, False)
    test_x, test_y = drawn_crops(tool, entry["scene"], drawn, entry["heldout"], seed + HELD_OUT_SEED, True)
    corpus_count = 0
    look_copies = {}
    if corpus_folder and entry["scene"] in engraved_kinds():
        import corpus
        import numpy as np
        x, y = corpus.crops(lambda s: cut(tool, s), corpus_folder, "train", entry["scene"], classes, seed)
        # as many of each class as the drawn staves give it, at most: the corpus's classes are
        # far from even
        x, y = corpus.balanced(x, y, classes, seed, max(1, entry["train"] // len(drawn)))
        if calls_folder and entry["file"] in corpus.RECORDED_NETS:
            # the page run's own questions, hard rejects above all (text, bar lines, beams, clefs)
            rx, ry = corpus.recorded_crops(lambda s: cut(tool, s), corpus_folder, "train", calls_folder,
                                           entry["file"], classes)
            rx, ry = corpus.balanced(rx, ry, classes, seed + 1, max(1, entry["train"] // len(drawn)))
            x, y = np.concatenate([x, rx]), np.concatenate([y, ry])
        corpus_count = len(y)
        # A net whose corpus crops are few beside its drawn ones sees each of them several times:
        # the engravers' drawings differ more from the music font's than the drawn crops differ
        # among themselves.
        repeat = entry.get("corpus_repeat", 1)
        train_x = np.concatenate([train_x] + [x] * repeat)
        train_y = np.concatenate([train_y] + [y] * repeat)
        for look, copies in sorted(entry.get("corpus_look_copies", {}).items()):
            lx, ly = corpus.look_copies(lambda s: cut(tool, s), corpus_folder, look, entry["scene"], classes,
                                        seed + 3, copies)
            look_copies[look] = int(len(ly))
            train_x, train_y = np.concatenate([train_x, lx]), np.concatenate([train_y, ly])
    log(f"{entry['net']}: {len(train_y)} training ({corpus_count} from the corpus) and {len(test_y)} held-out "
        f"crops ({time.time() - started:.0f} s)")
    netmodel.seed_everything(seed)
    model = netmodel.SymbolNet(len(classes), entry.get("extra_inputs", 0), entry.get("hidden", netmodel.HIDDEN))
    index_of = {c: i for i, c in enumerate(classes)}
    netmodel.train(model, train_x, np.array([index_of[c] for c in train_y]), entry["epochs"], seed,
                   batch=entry.get("batch", config["batch"]), rate=entry.get("rate", config["rate"]), log=log,
                   schedule=entry.get("schedule", "halves"), ranking=entry.get("ranking", 0.0))
    netmodel.export(model, os.path.join(out_folder, entry["file"]), test_x, seed)
    took = time.time() - started
    result = measure(model, entry, tool, test_x, test_y, corpus_folder, seed, calls_folder)
    result.update({"train": int(len(train_y)), "corpus_train": corpus_count, "seconds": round(took)})
    if entry.get("corpus_repeat", 1) > 1 and corpus_count:
        result["corpus_repeat"] = entry["corpus_repeat"]
    if look_copies:
        result["look_copies"] = look_copies
    log(f"{entry['net']}: held-out accuracy {result['accuracy'] * 100:.2f} % ({took:.0f} s)")
    return result


def measure(model, entry, tool, test_x, test_y, corpus_folder=None, seed=0, calls_folder=None):
    """The held-out figures: on the engraved pages' crops when the net's classes occur there (the
    synthetic held-out figures beside them), otherwise on the synthetic held-out crops; with a
    corpus, also on the held-out pieces of the seen looks and on the unseen look. A text net is
    measured on its training faces as well (drawn with other seeds)."""
    import engraved
    import scenes
    classes = entry["classes"]
    accuracy, reject, worst = evaluate(model, classes, test_x, test_y)
    result = {"net": entry["net"], "file": entry["file"], "classes": classes, "heldout": int(len(test_y)),
              "accuracy": accuracy, "reject_precision": reject, "confusions": worst, "measured_on": "synthetic",
              "synthetic_accuracy": accuracy}
    if entry["scene"] == "printable":
        result["lookalike_accuracy"] = lookalike_accuracy(model, classes, test_x, test_y)
    if entry["scene"] in scenes.TRAIN_FONTS_OF:
        # the text nets on their training faces too, in crops drawn with other seeds
        drawn = [c for c in classes if c not in entry.get("undrawn", [])]
        x, y = drawn_crops(tool, entry["scene"], drawn, entry["heldout"], seed + SEEN_FONTS_SEED, False)
        accuracy, _, worst = evaluate(model, classes, x, y)
        result["seen_fonts"] = {"crops": int(len(y)), "accuracy": accuracy, "confusions": worst}
        if entry["scene"] == "printable":
            result["seen_fonts"]["lookalike_accuracy"] = lookalike_accuracy(model, classes, x, y)
    pages = engraved.samples(entry["scene"], classes)
    if any(label != 171 for _, rects in pages for _, label in rects):
        x, y = cut(tool, pages)
        accuracy, reject, worst = evaluate(model, classes, x, y)
        result.update({"heldout": int(len(y)), "accuracy": accuracy, "reject_precision": reject,
                       "confusions": worst, "measured_on": "engraved pages"})
    if corpus_folder and entry["scene"] in engraved_kinds():
        import corpus
        for split in ("seen", "unseen"):
            x, y = corpus.crops(lambda s: cut(tool, s), corpus_folder, split, entry["scene"], classes, seed + 77)
            if len(y):
                accuracy, _, worst = evaluate(model, classes, x, y)
                result[split] = {"crops": int(len(y)), "accuracy": accuracy, "confusions": worst}
            if calls_folder and entry["file"] in corpus.RECORDED_NETS:
                x, y = corpus.recorded_crops(lambda s: cut(tool, s), corpus_folder, split, calls_folder,
                                             entry["file"], classes)
                if len(y):
                    accuracy, _, worst = evaluate(model, classes, x, y)
                    result[split + "_run"] = {"crops": int(len(y)), "accuracy": accuracy, "confusions": worst}
    return result


def evaluate_committed(args, config):
    """Measures the committed weight files again and rewrites the report (training times kept)."""
    import netmodel
    tool = find_tool(args.tool)
    out = args.out or os.path.join(ROOT, "resources", "nets")
    old = {}
    if os.path.exists(os.path.join(out, "REPORT.json")):
        old = {r["net"]: r for r in json.load(open(os.path.join(out, "REPORT.json")))}
    results = []
    for i, entry in enumerate(config["nets"]):
        path = os.path.join(out, entry["file"])
        if not os.path.exists(path):
            continue
        if args.net and entry["net"] not in args.net:
            if entry["net"] in old:
                results.append(old[entry["net"]])
            continue
        seed = config["seed"] + 101 * i
        drawn = [c for c in entry["classes"] if c not in entry.get("undrawn", [])]
        test_x, test_y = drawn_crops(tool, entry["scene"], drawn, entry["heldout"], seed + HELD_OUT_SEED, True)
        result = measure(netmodel.load(path), entry, tool, test_x, test_y, args.corpus, seed, args.corpus_calls)
        result.update({k: old.get(entry["net"], {}).get(k, 0) for k in ("train", "seconds")})
        log(f"{entry['net']}: {result['accuracy'] * 100:.2f} % on {result['measured_on']}")
        results.append(result)
    write_report(out, results)


def write_report(out, ordered):
    with open(os.path.join(out, "REPORT.json"), "w") as f:
        json.dump(ordered, f, indent=0)
        f.write("\n")
    with open(os.path.join(out, "REPORT"), "w") as f:
        f.write(report_text(ordered))


# Characters that differ only in size or by a hair: on its own box, scaled onto 29 x 29, a glyph
# of one group looks like the others (the text recogniser tells them apart by their height).
LOOKALIKES = ["cC", "oO0", "sS", "uU", "vV", "wW", "xX", "zZ", "lI1|", "pP", "kK", ",.", "-_"]


def lookalike_accuracy(model, classes, inputs, labels):
    import netmodel
    import numpy as np
    group = {}
    for g in LOOKALIKES:
        for ch in g:
            group[ord(ch) - 31] = g
    predicted = np.array(classes)[netmodel.predict(model, inputs).argmax(1)]
    same = [p == t or (p in group and group.get(p) == group.get(t)) for p, t in zip(predicted, labels)]
    return float(np.mean(same)) if same else 0.0


def report_text(results):
    lines = ["Symbol nets: held-out results of tools/nettrain/train.py",
             "Held-out crops come from the engraved test pages (never used in training) where the net's",
             "classes occur there, otherwise from synthetic staves drawn with other seeds (for all and",
             "digitRecognitionNet in text fonts never used in training; their \"seen faces\" line: in the",
             "training fonts, drawn with other seeds). Confusions: true -> answered: count.",
             "Corpus lines: crops of the multi-engraver corpus (tools/omrcorpus --boxes) on the held-out",
             "pieces of the looks seen in training and on the look never seen (verovio-leland); \"run\":",
             "on the rectangles the page run itself asks the head and time-signature nets about, labelled",
             "from the boxes.", ""]
    total = 0
    for r in results:
        total += r["seconds"]
        reject = "-" if r["reject_precision"] is None else f"{r['reject_precision'] * 100:.2f} %"
        confusions = ", ".join(f"{t}->{g}: {n}" for (t, g), n in r["confusions"]) or "none"
        lines += [f"{r['net']} (\"{r['file']}\")",
                  f"  classes:          {' '.join(str(c) for c in r['classes'])}",
                  f"  crops:            {r['train']} training, {r['heldout']} held-out ({r['measured_on']})",
                  f"  held-out accuracy {r['accuracy'] * 100:.2f} %"
                  + (f" (synthetic held-out crops: {r['synthetic_accuracy'] * 100:.2f} %)"
                     if r["measured_on"] != "synthetic" else "")
                  + (" (faces never used in training)" if "seen_fonts" in r else ""),
                  *([f"  seen faces        {r['seen_fonts']['accuracy'] * 100:.2f} % of {r['seen_fonts']['crops']} crops"
                     " in the training faces, drawn with other seeds"
                     + (f", look-alikes equal {r['seen_fonts']['lookalike_accuracy'] * 100:.2f} %"
                        if "lookalike_accuracy" in r["seen_fonts"] else "")
                     + (f" (worst {', '.join(f'{t}->{g}: {n}' for (t, g), n in r['seen_fonts']['confusions'])})"
                        if r["seen_fonts"]["confusions"] else "")] if "seen_fonts" in r else []),
                  f"  reject precision  {reject}",
                  *([f"  look-alikes equal {r['lookalike_accuracy'] * 100:.2f} % (counting "
                     + " ".join(LOOKALIKES) + " as one)"] if "lookalike_accuracy" in r else []),
                  f"  worst confusions  {confusions}",
                  *[f"  corpus, {label:<11} {r[split]['accuracy'] * 100:.2f} % of {r[split]['crops']} crops"
                    + (f" (worst {', '.join(f'{t}->{g}: {n}' for (t, g), n in r[split]['confusions'])})"
                       if r[split]["confusions"] else "")
                    for split, label in (("seen", "seen looks"), ("unseen", "unseen look"),
                                         ("seen_run", "seen, run"), ("unseen_run", "unseen, run")) if split in r],
                  *([f"  corpus crops      {r['corpus_train']} of the training crops"
                     + (f", each seen {r['corpus_repeat']} times" if r.get("corpus_repeat") else "")]
                    if r.get("corpus_train") else []),
                  *[f"  look copies       {n} moved copies of the {look} crops that name a class"
                    for look, n in sorted(r.get("look_copies", {}).items())],
                  f"  time              {r['seconds']} s", ""]
    lines.append(f"Total training time: {total} s")
    return "\n".join(lines) + "\n"


def write_qrc(folder, files):
    entries = "".join(f"    <file>{f}</file>\n" for f in ["README.md"] + sorted(files))
    with open(os.path.join(folder, "nets.qrc"), "w") as f:
        f.write(f'<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/nets">\n{entries}</qresource>\n</RCC>\n')


def run_all(args, config):
    tool = find_tool(args.tool)
    out = args.out or os.path.join(ROOT, "resources", "nets")
    results_path = os.path.join(out, "REPORT.json")
    results = {}
    if os.path.exists(results_path):
        results = {r["net"]: r for r in json.load(open(results_path))}
    for i, entry in enumerate(config["nets"]):
        if args.all or entry["net"] in args.net:
            results[entry["net"]] = train_net(entry, config, tool, out, i, args.corpus, args.corpus_calls)
            write_report(out, [results[e["net"]] for e in config["nets"] if e["net"] in results])
    write_qrc(out, [e["file"] for e in config["nets"] if os.path.exists(os.path.join(out, e["file"]))])


def smoke(args):
    """Crops drawn and cut in slices against one draw of them. Two classes, 500 crops, 2 epochs; twice with one seed; checked by the C++ loader. Then the
    same for a character net with its line inputs and 40 hidden neurons (3 classes, 300 crops set in
    text lines)."""
    try:
        import torch  # noqa: F401
    except ImportError:
        log("skipped: this interpreter cannot import torch (Debian python3-torch)")
        return SKIPPED
    import netmodel
    import numpy as np
    tool = find_tool(args.tool)
    # three chunks drawn and cut in two slices: the crops of one draw and cut
    whole = cut(tool, generate("printable", [34, 66, 27], 3 * CHUNK, 7, False, processes=1))
    sliced = drawn_crops(tool, "printable", [34, 66, 27], 3 * CHUNK, 7, False, slice_chunks=2)
    if not all(np.array_equal(a, b) for a, b in zip(whole, sliced)):
        log("FAIL: crops drawn and cut in slices differ from those of one draw")
        return 1
    # (name, scene, classes, crops, extra inputs, hidden neurons, training options): the character
    # net's as nets.json trains it, with a hidden count of its own as the weight layout allows
    runs = [("dot", "dot", [15, 171], 500, 0, netmodel.HIDDEN, {}),
            ("character", "printable", [34, 66, 27], 300, netmodel.LINE_INPUTS, 40,
             {"schedule": "cosine", "ranking": 0.1})]
    for name, scene, classes, count, extras, hidden, options in runs:
        x, y = cut(tool, generate(scene, classes, count, 7, False, processes=1))
        labels = np.array([classes.index(c) for c in y], np.int64)
        with tempfile.TemporaryDirectory() as folder:
            files = []
            for run in range(2):
                netmodel.seed_everything(7)
                model = netmodel.train(netmodel.SymbolNet(len(classes), extras, hidden), x, labels, 2, 7,
                                       **options)
                path = os.path.join(folder, f"run{run}")
                netmodel.export(model, path, x, 7)
                files.append(open(path, "rb").read() + open(path + ".parity", "rb").read())
            if files[0] != files[1]:
                log(f"FAIL: {name}: two runs with one seed wrote different bytes")
                return 1
            if len(files[0]) < 4 * netmodel.weight_count(len(classes), extras, hidden):
                log(f"FAIL: {name}: short weight file")
                return 1
            check = subprocess.run([tool, "check", os.path.join(folder, "run0"), os.path.join(folder, "run0.parity")])
            if check.returncode != 0:
                log(f"FAIL: {name}: the C++ forward pass differs from the trainer's")
                return 1
            again = netmodel.load(os.path.join(folder, "run0"))
            if again.extras != extras or again.hidden.out_features != hidden:
                log(f"FAIL: {name}: the weight file reads back with other extra inputs or hidden neurons")
                return 1
    log("smoke run: sliced crops as one draw's, identical bytes twice, C++ parity within 1e-5, with and without line inputs, "
        "with 100 and 40 hidden neurons")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--all", action="store_true", help="train every net")
    parser.add_argument("--net", action="append", default=[], help="train this net (class name); repeatable")
    parser.add_argument("--smoke", action="store_true", help="a short run end to end, for the tests")
    parser.add_argument("--evaluate", action="store_true", help="measure the committed weights again")
    parser.add_argument("--tool", help="the nettrain_tool executable")
    parser.add_argument("--out", help="folder for weights and report (default resources/nets)")
    parser.add_argument("--config", default=os.path.join(HERE, "nets.json"))
    parser.add_argument("--corpus", help="a corpus made by tools/omrcorpus with --boxes: its pages join the "
                        "training crops and give the held-out figures of seen and unseen looks")
    parser.add_argument("--corpus-calls", help="the page run's net questions on the corpus pages (corpus.py "
                        "record): the head nets also learn and are measured on them")
    args = parser.parse_args()
    if args.smoke:
        return smoke(args)
    if not args.all and not args.net and not args.evaluate:
        parser.error("name --all, --net, --evaluate or --smoke")
    with open(args.config) as f:
        config = json.load(f)
    unknown = set(args.net) - {e["net"] for e in config["nets"]}
    if unknown:
        parser.error("unknown nets: " + ", ".join(sorted(unknown)))
    missing = missing_fonts()
    if missing:
        log("missing fonts (see tools/nettrain/README.md for the packages): " + ", ".join(missing))
        return 1
    started = time.time()
    if args.evaluate:
        evaluate_committed(args, config)
    else:
        run_all(args, config)
    log(f"done in {time.time() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
