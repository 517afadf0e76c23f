"""Page images: PDF, PostScript or SVG rasterised to 1-bit CCITT Group 4 TIFF."""
import glob
import os
import struct
import subprocess

import numpy as np
from PIL import Image

DPI = 300
PAPER_PIXELS = {"a4": (2480, 3508), "letter": (2550, 3300)}


def gs_pages(source, workdir, stem, dpi=DPI, paper=None):
    """Every page of a PDF or PostScript file as an 8-bit grey PNG; the paths in page order.
    PostScript without a page size gets the paper given."""
    pattern = os.path.join(workdir, stem + "-%03d.png")
    media = [f"-sPAPERSIZE={paper}", "-dFIXEDMEDIA"] if paper else []
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", f"-r{dpi}", *media,
                    "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-dNOINTERPOLATE",
                    f"-sOutputFile={pattern}", source], check=True, stdout=subprocess.DEVNULL)
    return sorted(glob.glob(os.path.join(workdir, stem + "-*.png")))


def svg_page(svg, png, paper):
    width, height = PAPER_PIXELS[paper]
    subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-b", "white", "-f", "png",
                    "-o", png, svg], check=True)
    return png


def staff_count(ink):
    """Staves drawn on a page: groups of five evenly spaced rows inked across most of the music's
    width. A staff shorter than that (a last system left unstretched) is not counted. A wide beam
    adds rows of its own between the lines, or merges with a line and moves its centre by a few
    pixels, so each staff is chained at the page's own line spacing rather than from neighbours."""
    cols = np.flatnonzero(ink.any(0))
    if cols.size == 0:
        return 0
    rows = ink.sum(1) > 0.4 * (cols[-1] - cols[0] + 1)
    edges = np.flatnonzero(np.diff(np.r_[False, rows, False].astype(np.int8)))
    centres = (edges[0::2] + edges[1::2]) / 2
    gaps = np.diff(centres)
    gaps = gaps[gaps < 0.03 * ink.shape[0]]
    if gaps.size < 4:
        return 0
    values, counts = np.unique(np.round(gaps), return_counts=True)
    space = values[counts.argmax()]
    count, i = 0, 0
    while i + 4 < len(centres):
        chain = [i]
        while len(chain) < 5:
            want = centres[chain[-1]] + space
            near = [j for j in range(chain[-1] + 1, len(centres))
                    if abs(centres[j] - want) <= 0.25 * space]
            if not near:
                break
            chain.append(min(near, key=lambda j: abs(centres[j] - want)))
        if len(chain) == 5:
            count += 1
            i = chain[-1] + 1
        else:
            i += 1
    return count


def binarise(grey_png, threshold=128):
    """The page as a boolean ink mask."""
    with Image.open(grey_png) as im:
        a = np.asarray(im.convert("L"))
    return a < threshold


def save_g4(ink, path, dpi):
    """Stores an ink mask as a 1-bit min-is-white Group 4 TIFF, as scanners write bilevel pages.
    The packed bits go out as a plain TIFF and libtiff's tiffcp compresses them: Pillow's own
    bilevel TIFF path is seconds per page."""
    h, w = ink.shape
    bits = np.packbits(ink, axis=1).tobytes()  # min-is-white: 1 is ink
    entries = [(256, 4, w), (257, 4, h), (258, 3, 1), (259, 3, 1), (262, 3, 0), (273, 4, 0),
               (277, 3, 1), (278, 4, h), (279, 4, len(bits)), (282, 5, 0), (283, 5, 0), (296, 3, 2)]
    ifd_offset = 8
    ifd_size = 2 + 12 * len(entries) + 4
    rational_offset = ifd_offset + ifd_size
    data_offset = rational_offset + 8
    out = bytearray(b"II*\0" + struct.pack("<I", ifd_offset))
    out += struct.pack("<H", len(entries))
    for tag, typ, value in entries:
        if tag == 273:
            value = data_offset
        if tag in (282, 283):
            value = rational_offset
        if typ == 3:
            out += struct.pack("<HHIHH", tag, typ, 1, value, 0)
        else:
            out += struct.pack("<HHII", tag, typ, 1, value)
    out += struct.pack("<I", 0)
    out += struct.pack("<II", dpi, 1)
    out += bits
    raw = path + ".raw.tif"
    with open(raw, "wb") as f:
        f.write(out)
    try:
        subprocess.run(["tiffcp", "-c", "g4", raw, path], check=True)
    finally:
        os.remove(raw)


def load_ink(path):
    with Image.open(path) as im:
        return np.asarray(im.convert("L")) < 128
