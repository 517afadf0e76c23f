"""Glyph samples for the character classifier: characters rendered with python3-pil in Debian's
fonts, upright and italic, regular and bold, at x-heights of about 8 to 40 pixels, degraded, and
measured by the run-time pipeline (ocr_glyphfeatures: blob extraction, the normalized picture,
the feature extractor). Every sample is drawn from its own seeded random generator, so a rerun
gives the same samples."""

import os
import random
import struct
import subprocess
import sys
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIRS = {
    "urw": Path("/usr/share/fonts/opentype/urw-base35"),
    "liberation": Path("/usr/share/fonts/truetype/liberation2"),
    "dejavu": Path("/usr/share/fonts/truetype/dejavu"),
    "free": Path("/usr/share/fonts/truetype/freefont"),
    "crosextra": Path("/usr/share/fonts/truetype/crosextra"),
    "libertine": Path("/usr/share/fonts/opentype/linux-libertine"),
    "garamond": Path("/usr/share/fonts/opentype/ebgaramond"),
    "opensans": Path("/usr/share/fonts/truetype/open-sans"),
    "lato": Path("/usr/share/fonts/truetype/lato"),
    "charis": Path("/usr/share/fonts/truetype/charis"),
    "gentium": Path("/usr/share/fonts/truetype/gentiumplus"),
    "roboto": Path("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF"),
    "go": Path("/usr/share/fonts/fonts-go"),
    "cantarell": Path("/usr/share/fonts/opentype/cantarell"),
    "noto": Path("/usr/share/fonts/truetype/noto"),
    "stix": Path("/usr/share/fonts/opentype/stix"),
    "adf": Path("/usr/share/fonts/truetype/adf"),
    "lm": Path("/usr/share/texmf/fonts/opentype/public/lm"),
    "paratype": Path("/usr/share/fonts/truetype/paratype"),
}

# (family, folder, file stem per style: regular, bold, italic, bold italic; None where the family
# has no such face)
TRAIN_FAMILIES = [
    ("C059", "urw", ["C059-Roman", "C059-Bold", "C059-Italic", "C059-BdIta"]),
    ("Nimbus Roman", "urw", ["NimbusRoman-Regular", "NimbusRoman-Bold", "NimbusRoman-Italic", "NimbusRoman-BoldItalic"]),
    ("Nimbus Sans", "urw", ["NimbusSans-Regular", "NimbusSans-Bold", "NimbusSans-Italic", "NimbusSans-BoldItalic"]),
    ("Nimbus Sans Narrow", "urw", ["NimbusSansNarrow-Regular", "NimbusSansNarrow-Bold",
                                    "NimbusSansNarrow-Oblique", "NimbusSansNarrow-BoldOblique"]),
    ("Nimbus Mono PS", "urw", ["NimbusMonoPS-Regular", "NimbusMonoPS-Bold", "NimbusMonoPS-Italic",
                                "NimbusMonoPS-BoldItalic"]),
    ("P052", "urw", ["P052-Roman", "P052-Bold", "P052-Italic", "P052-BoldItalic"]),
    ("URW Bookman", "urw", ["URWBookman-Light", "URWBookman-Demi", "URWBookman-LightItalic", "URWBookman-DemiItalic"]),
    ("URW Gothic", "urw", ["URWGothic-Book", "URWGothic-Demi", "URWGothic-BookOblique", "URWGothic-DemiOblique"]),
    ("DejaVu Serif", "dejavu", ["DejaVuSerif", "DejaVuSerif-Bold", "DejaVuSerif-Italic", "DejaVuSerif-BoldItalic"]),
    ("DejaVu Sans", "dejavu", ["DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique", "DejaVuSans-BoldOblique"]),
    ("DejaVu Sans Mono", "dejavu", ["DejaVuSansMono", "DejaVuSansMono-Bold", "DejaVuSansMono-Oblique",
                                     "DejaVuSansMono-BoldOblique"]),
    ("FreeSerif", "free", ["FreeSerif", "FreeSerifBold", "FreeSerifItalic", "FreeSerifBoldItalic"]),
    ("FreeMono", "free", ["FreeMono", "FreeMonoBold", "FreeMonoOblique", "FreeMonoBoldOblique"]),
    ("Liberation Sans", "liberation", ["LiberationSans-Regular", "LiberationSans-Bold", "LiberationSans-Italic",
                                        "LiberationSans-BoldItalic"]),
    ("Liberation Mono", "liberation", ["LiberationMono-Regular", "LiberationMono-Bold", "LiberationMono-Italic",
                                        "LiberationMono-BoldItalic"]),
]
# More families, trained on unless QM_OCR_MORE_FAMILIES=0 (the committed data were made with them).
MORE_FAMILIES = [
    ("Caladea", "crosextra", ["Caladea-Regular", "Caladea-Bold", "Caladea-Italic", "Caladea-BoldItalic"]),
    ("Carlito", "crosextra", ["Carlito-Regular", "Carlito-Bold", "Carlito-Italic", "Carlito-BoldItalic"]),
    ("Linux Libertine", "libertine", ["LinLibertine_R", "LinLibertine_RB", "LinLibertine_RI", "LinLibertine_RBI"]),
    ("Linux Biolinum", "libertine", ["LinBiolinum_R", "LinBiolinum_RB", "LinBiolinum_RI", None]),
    ("EB Garamond", "garamond", ["EBGaramond12-Regular", "EBGaramond12-Bold", "EBGaramond12-Italic", None]),
    ("Charis SIL", "charis", ["CharisSIL-Regular", "CharisSIL-Bold", "CharisSIL-Italic", "CharisSIL-BoldItalic"]),
    ("Gentium Plus", "gentium", ["GentiumPlus-Regular", "GentiumPlus-Bold", "GentiumPlus-Italic",
                                 "GentiumPlus-BoldItalic"]),
    ("Open Sans", "opensans", ["OpenSans-Regular", "OpenSans-Bold", "OpenSans-Italic", "OpenSans-BoldItalic"]),
    ("Lato", "lato", ["Lato-Regular", "Lato-Bold", "Lato-Italic", "Lato-BoldItalic"]),
    ("Roboto", "roboto", ["Roboto-Regular", "Roboto-Bold", "Roboto-Italic", "Roboto-BoldItalic"]),
    ("Go", "go", ["Go-Regular", "Go-Bold", "Go-Italic", "Go-Bold-Italic"]),
    ("Cantarell", "cantarell", ["Cantarell-Regular", "Cantarell-Bold", None, None]),
]
# Further text faces of other designs, trained on unless QM_OCR_WIDER_FAMILIES=0. Left out on
# purpose: TeX Gyre Heros and Termes (redrawn from the same URW outlines as FreeSans and Nimbus
# Roman) and the Croscore fonts (Tinos is Liberation Serif's own design).
WIDER_FAMILIES = [
    ("Noto Serif", "noto", ["NotoSerif-Regular", "NotoSerif-Bold", "NotoSerif-Italic", "NotoSerif-BoldItalic"]),
    ("Noto Sans", "noto", ["NotoSans-Regular", "NotoSans-Bold", "NotoSans-Italic", "NotoSans-BoldItalic"]),
    ("STIX", "stix", ["STIXGeneral-Regular", "STIXGeneral-Bold", "STIXGeneral-Italic", "STIXGeneral-BoldItalic"]),
    ("Universalis ADF", "adf", ["UniversalisADFStd-Regular", "UniversalisADFStd-Bold", "UniversalisADFStd-Italic",
                                "UniversalisADFStd-BoldItalic"]),
    ("Gillius ADF", "adf", ["GilliusADF-Regular", "GilliusADF-Bold", "GilliusADF-Italic", "GilliusADF-BoldItalic"]),
    ("Accanthis ADF", "adf", ["AccanthisADFStd-Regular", "AccanthisADFStd-Bold", "AccanthisADFStd-Italic",
                              "AccanthisADFStd-BoldItalic"]),
    ("Baskervald ADF", "adf", ["BaskervaldADFStd", "BaskervaldADFStd-Bold", "BaskervaldADFStd-Italic",
                               "BaskervaldADFStd-BoldItalic"]),
    ("Latin Modern Roman", "lm", ["lmroman10-regular", "lmroman10-bold", "lmroman10-italic", "lmroman10-bolditalic"]),
    ("Latin Modern Sans", "lm", ["lmsans10-regular", "lmsans10-bold", "lmsans10-oblique", "lmsans10-boldoblique"]),
]
if os.environ.get("QM_OCR_MORE_FAMILIES", "1") != "0":
    TRAIN_FAMILIES += MORE_FAMILIES
if os.environ.get("QM_OCR_WIDER_FAMILIES", "1") != "0":
    TRAIN_FAMILIES += WIDER_FAMILIES
# Never trained on either: training choices are made on how these read, so that the held-out
# families are measured, not tuned to.
VALIDATION_FAMILIES = [
    ("PT Serif", "paratype", ["PTF55F", "PTF75F", "PTF56F", "PTF76F"]),
    ("PT Sans", "paratype", ["PTS55F", "PTS75F", "PTS56F", "PTS76F"]),
]
# Held out: never trained on, only measured.
TEST_FAMILIES = [
    ("Liberation Serif", "liberation", ["LiberationSerif-Regular", "LiberationSerif-Bold", "LiberationSerif-Italic",
                                         "LiberationSerif-BoldItalic"]),
    ("FreeSans", "free", ["FreeSans", "FreeSansBold", "FreeSansOblique", "FreeSansBoldOblique"]),
]

# The tree's labels and the characters trained into each. Capitals without a label of their own
# and the digit 0 are trained as their small look-alikes; the text rules restore them later.
SIGNS = {"'": "sa", ".": "sd", "!": "se", "%": "sf", "#": "sh", ":": "si", ";": "sj", "(": "sl", "-": "sm",
         "&": "sn", "?": "sq", ")": "sr", "/": "ss", "=": "st"}


def character_labels():
    pairs = [(c, c) for c in "123456789"] + [("0", "o")]
    pairs += [(c, c) for c in "abcdefghijklmnopqrstuvwxyz"]
    pairs += [(c, c.lower()) for c in "COPSUVWXZ"]
    pairs += [(c, "_" + c) for c in "ABDEFGHIJKLMNQRTY"]
    pairs += [("\u00df", "gs")]
    pairs += list(SIGNS.items())
    return pairs


# Characters of several components that are read as one glyph: their blobs are joined.
JOINED = set("%=;:!?ij\"")
# Characters that are cut to make broken-glyph junk.
BREAKABLE = "abdeghkmnpqswxyzBDEGHKMNQR3568&#"
JUNK = "*"
# Both on by default (they made the committed data). 1: training glyphs and junk are also drawn
# as degraded pages show them (lower resolution, strokes grown or eroded).
LOOKS = os.environ.get("QM_OCR_LOOKS", "1") != "0"
# 1: the junk also holds runs of three to eight letters printed into each other; without them the
# degraded looks teach the net to read a run of round letters as "%".
JUNK_RUNS = os.environ.get("QM_OCR_JUNK_RUNS", "1") != "0"
PAGE_DIGIT_FAMILIES = {"C059", "Nimbus Roman", "P052", "URW Bookman", "DejaVu Serif", "FreeSerif"}


def font_path(folder, stem):
    base = FONT_DIRS[folder]
    for ext in (".otf", ".ttf"):
        if (base / (stem + ext)).exists():
            return str(base / (stem + ext))
    raise FileNotFoundError(stem)


def faces(families):
    """(family, path, bold, italic) per face."""
    out = []
    for family, folder, stems in families:
        for k, stem in enumerate(stems):
            if stem is None:
                continue
            out.append((family, font_path(folder, stem), k in (1, 3), k >= 2))
    return out


def render(text, path, size, rng, spacing=0, looks=False):
    """A thresholded rendering of the text, degraded by the generator: ink as a uint8 0/1 array.
    With looks, now and then also as a degraded page shows it: box-filtered to a lower resolution,
    or its strokes grown or eroded by a pixel."""
    font = ImageFont.truetype(path, size)
    pad = 8 + size // 4
    widths = [font.getbbox(ch) for ch in text]
    total = sum(max(1, b[2]) for b in widths) + spacing * (len(text) - 1) + 2 * pad
    height = size * 2 + 2 * pad
    img = Image.new("L", (max(8, total), height), 255)
    draw = ImageDraw.Draw(img)
    x = pad
    for ch, box in zip(text, widths):
        draw.text((x, pad), ch, font=font, fill=0)
        x += max(1, box[2]) + spacing
    angle = rng.uniform(-1.5, 1.5) if rng.random() < 0.5 else 0.0
    if angle:
        img = img.rotate(angle, resample=Image.BILINEAR, fillcolor=255)
    blur = rng.choice([0.0, 0.0, 0.4, 0.7, 1.0])
    if blur:
        img = img.filter(ImageFilter.GaussianBlur(blur * size / 40.0 + 0.2))
    look = rng.random() if looks else 1.0
    if look < 0.15 and size >= 24:
        factor = rng.choice([0.5, 0.667])
        img = img.resize((max(1, round(img.width * factor)), max(1, round(img.height * factor))), Image.BOX)
    threshold = rng.randint(90, 170)
    ink = (np.asarray(img) < threshold).astype(np.uint8)
    if 0.15 <= look < 0.27:
        ink = grown(ink)
    elif 0.27 <= look < 0.39 and size >= 24:
        ink = 1 - grown(1 - ink)
    if rng.random() < 0.3:
        noise = np.random.default_rng(rng.randrange(1 << 30)).random(ink.shape) < rng.uniform(0.0005, 0.003)
        ink ^= noise.astype(np.uint8)
    return crop_to_ink(ink)


def grown(ink):
    """The ink grown by a pixel into its four neighbours."""
    out = ink.copy()
    out[1:, :] |= ink[:-1, :]
    out[:-1, :] |= ink[1:, :]
    out[:, 1:] |= ink[:, :-1]
    out[:, :-1] |= ink[:, 1:]
    return out


def crop_to_ink(ink):
    """The ink cropped with a margin, so the blob extractor sees a region of text; None without
    ink."""
    ys, xs = np.nonzero(ink)
    if len(xs) == 0:
        return None
    m = 6
    y0, y1 = max(0, ys.min() - m), min(ink.shape[0], ys.max() + m + 3)
    x0, x1 = max(0, xs.min() - m), min(ink.shape[1], xs.max() + m + 1)
    return ink[y0:y1, x0:x1]


def render_page(text, path, size, rng):
    """The text as an engraved page rasterises it: drawn at four times the size, each 4 x 4 block
    averaged, then thresholded near half grey. Ink as a uint8 0/1 array."""
    font = ImageFont.truetype(path, 4 * size)
    box = font.getbbox(text)
    pad = 4 * (6 + size // 4)
    w = box[2] - min(0, box[0]) + 2 * pad
    h = box[3] - min(0, box[1]) + 2 * pad
    img = Image.new("L", (w + (-w) % 4, h + (-h) % 4), 255)
    ImageDraw.Draw(img).text((pad + rng.randrange(4), pad + rng.randrange(4)), text, font=font, fill=0)
    grey = img.reduce(4)
    ink = (np.asarray(grey) < rng.randint(112, 144)).astype(np.uint8)
    return crop_to_ink(ink)


def page_digit_jobs(face_list, variants, seed):
    """Small italic digits as a music page prints its tuplet numbers (digits about 18 x 26 pixels),
    in the italic faces of the serif families."""
    jobs = []
    for family, path, bold, italic in face_list:
        if not italic or family not in PAGE_DIGIT_FAMILIES:
            continue
        for ch in "123456789":
            for v in range(variants):
                jobs.append(dict(kind="page", text=ch, path=path, label=ch, italic=True, family=family,
                                 seed=f"{seed}/page/{family}/{path}/{ch}/{v}", flags=0))
    return jobs


def corpus_texts():
    """The words the corpus pages print (tools/omrcorpus/music.py): tempo marks and their
    metronome figures, expression words, lyric syllables, chord names and the D.S. mark."""
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "omrcorpus"))
    import music
    texts = [name for name, _, _ in music.TEMPOS] + [str(bpm) for _, _, bpm in music.TEMPOS]
    texts += music.WORDS + music.SYLLABLES + music.CHORD_NAMES + ["D.S. al Coda"]
    return sorted(set(texts))


def text_jobs(face_list, variants, seed):
    """The corpus texts printed as words in every face; each blob of a word whose blobs are as many
    as its characters is a sample of its character."""
    jobs = []
    for family, path, bold, italic in face_list:
        for text in corpus_texts():
            for v in range(variants):
                jobs.append(dict(kind="text", text=text, path=path, label=None, italic=italic, family=family,
                                 seed=f"{seed}/text/{family}/{path}/{text}/{v}", flags=0))
    return jobs


def render_text(text, path, size, rng):
    """The text drawn in one run with the font's own spacing and kerning, degraded as render()
    degrades single characters."""
    font = ImageFont.truetype(path, size)
    box = font.getbbox(text)
    pad = 8 + size // 4
    img = Image.new("L", (box[2] - min(0, box[0]) + 2 * pad, size * 2 + 2 * pad), 255)
    ImageDraw.Draw(img).text((pad, pad), text, font=font, fill=0)
    blur = rng.choice([0.0, 0.0, 0.4, 0.7, 1.0])
    if blur:
        img = img.filter(ImageFilter.GaussianBlur(blur * size / 40.0 + 0.2))
    ink = (np.asarray(img) < rng.randint(90, 170)).astype(np.uint8)
    return crop_to_ink(ink)


def font_size(rng):
    # x-heights of about 8 to 40 pixels.
    return int(round(np.exp(rng.uniform(np.log(16), np.log(82)))))


def record(ink, flags):
    h, w = ink.shape
    return struct.pack("<iii", w, h, flags) + np.ascontiguousarray(ink, dtype=np.uint8).tobytes()


def glyph_jobs(face_list, variants, seed, split):
    """(key, text, path, size seed, flags, label, italic) for every character of every face."""
    jobs = []
    for f, (family, path, bold, italic) in enumerate(face_list):
        for ch, label in character_labels():
            for v in range(variants):
                jobs.append(dict(kind="glyph", text=ch, path=path, label=label, italic=italic, family=family,
                                 seed=f"{seed}/{split}/{family}/{path}/{ord(ch)}/{v}",
                                 flags=1 if ch in JOINED else 0, looks=LOOKS and split == "train"))
    return jobs


def junk_jobs(face_list, count, seed):
    jobs = []
    rng = random.Random(f"{seed}/junk")
    letters = "abcdefghijklmnopqrstuvwxyzABDEFGHKMNRT0123456789"
    for k in range(count):
        family, path, bold, italic = face_list[rng.randrange(len(face_list))]
        # A run is three to eight letters printed into each other, which the reader has to refuse
        # before it cuts them.
        kinds = ["pair", "pair", "run", "broken", "speck"] if JUNK_RUNS else ["pair", "pair", "broken", "speck"]
        kind = rng.choice(kinds)
        if kind == "pair":
            text = rng.choice(letters) + rng.choice(letters)
        elif kind == "run":
            text = "".join(rng.choice(letters) for _ in range(rng.randint(3, 8)))
        else:
            text = rng.choice(BREAKABLE)
        jobs.append(dict(kind=kind, text=text, path=path, label=JUNK, italic=italic, family=family,
                         seed=f"{seed}/junk/{k}", flags=0, looks=LOOKS))
    return jobs


def speck(rng):
    """An irregular small blob: a random walk of thick strokes, never a round dot."""
    size = rng.randint(6, 22)
    ink = np.zeros((size + 12, size + 12), np.uint8)
    x, y = 6 + rng.randrange(size), 6 + rng.randrange(size)
    for _ in range(rng.randint(size, 4 * size)):
        x = min(max(6, x + rng.choice((-1, 0, 1))), size + 5)
        y = min(max(6, y + rng.choice((-1, 0, 1, 1))), size + 5)
        ink[y, x] = 1
    return ink


def make_record(job):
    rng = random.Random(job["seed"])
    size = font_size(rng)
    if job["kind"] == "speck":
        return record(speck(rng), 0)
    if job["kind"] == "page":
        ink = render_page(job["text"], job["path"], rng.randint(30, 44), rng)
        return None if ink is None else record(ink, 0)
    if job["kind"] == "text":
        ink = render_text(job["text"], job["path"], size, rng)
        return None if ink is None else record(ink, 0)
    spacing = -rng.randint(1, max(2, size // 8)) if job["kind"] in ("pair", "run") else 0
    ink = render(job["text"], job["path"], size, rng, spacing, job.get("looks", False))
    if ink is None:
        return None
    if job["kind"] == "broken":
        ink = ink.copy()
        h, w = ink.shape
        cut = max(1, size // 25)
        if rng.random() < 0.5:
            y = int(h * rng.uniform(0.4, 0.6))
            ink[y:y + cut, :] = 0
        else:
            x = int(w * rng.uniform(0.4, 0.6))
            ink[:, x:x + cut] = 0
    return record(ink, job["flags"])


def measure(jobs, tool, models=None):
    """Runs the jobs through the tool: per job the list of blob lines (split fields)."""
    records = []
    index = []
    for k, job in enumerate(jobs):
        rec = make_record(job)
        if rec is not None:
            records.append(rec)
            index.append(k)
    args = [str(tool), "features"] + ([str(m) for m in models] if models else [])
    out = subprocess.run(args, input=b"".join(records), stdout=subprocess.PIPE, check=True).stdout
    blobs = [[] for _ in jobs]
    for line in out.decode().splitlines():
        fields = line.split()
        blobs[index[int(fields[0])]].append(fields)
    return blobs


def pick_sample(job, blobs):
    """The features of the job's glyphs (or junk pieces) with their kind and label, or nothing: for
    a character the blob with the most ink (others are noise; "broken" when another piece has a
    quarter of its ink), for a word its blobs left to right when they are as many as its characters,
    for a merged pair only a single blob, for a broken glyph the large pieces."""
    blobs = [b for b in blobs if int(b[6]) != 0]
    if not blobs:
        return []
    if job["kind"] == "text":
        characters = [c for c in job["text"] if c != " "]
        if len(blobs) != len(characters):
            return []
        label_of = dict(character_labels())
        ordered = sorted(blobs, key=lambda b: int(b[1]))
        return [(b, "text", label_of[c]) for b, c in zip(ordered, characters)]
    if job["kind"] in ("glyph", "page"):
        best = max(blobs, key=lambda b: int(b[5]))
        broken = any(b is not best and int(b[5]) * 4 >= int(best[5]) for b in blobs)
        return [(best, "broken" if broken else job["kind"], job["label"])]
    if job["kind"] in ("pair", "run"):
        return [(blobs[0], "junk", JUNK)] if len(blobs) == 1 else []
    if job["kind"] == "broken":
        total = sum(int(b[5]) for b in blobs)
        return [(b, "junk", JUNK) for b in blobs if len(blobs) > 1 and int(b[5]) >= 0.35 * total]
    return [(b, "junk", JUNK) for b in blobs]
