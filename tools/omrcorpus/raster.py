"""Page images: PDF, PostScript or SVG rasterised to 1-bit CCITT Group 4 TIFF."""
import glob
import os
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


def binarise(grey_png, threshold=128):
    """The page as a boolean ink mask."""
    with Image.open(grey_png) as im:
        a = np.asarray(im.convert("L"))
    return a < threshold


def save_g4(ink, path, dpi):
    """Stores an ink mask as a 1-bit Group 4 TIFF (white paper, black ink)."""
    im = Image.fromarray(np.where(ink, 0, 255).astype(np.uint8)).convert("1", dither=Image.Dither.NONE)
    # min-is-white, as scanners and ImageMagick write bilevel pages; Pillow packs the bits to match
    im.save(path, compression="group4", dpi=(dpi, dpi), tiffinfo={262: 0})


def load_ink(path):
    with Image.open(path) as im:
        return np.asarray(im.convert("L")) < 128
