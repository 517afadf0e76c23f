"""Degraded copies of a clean page, each reproducible from its seed."""
import numpy as np
from PIL import Image, ImageFilter
from scipy import ndimage

DEGRADATIONS = ["rotate", "noise", "blur", "dpi200", "dpi150", "thick", "thin", "warp"]


def degrade(ink, kind, seed):
    """(ink mask, dpi, params) of the degraded page; ink is the clean 300 dpi mask."""
    rng = np.random.default_rng(seed)
    if kind == "rotate":
        degrees = round(float(rng.uniform(0.3, 2.5)) * (1 if rng.random() < 0.5 else -1), 2)
        grey = Image.fromarray((ink * 255).astype(np.uint8))
        out = np.asarray(grey.rotate(degrees, resample=Image.Resampling.BILINEAR, fillcolor=0)) >= 128
        return out, 300, {"degrees": degrees}
    if kind == "noise":
        amount = round(float(rng.uniform(0.002, 0.01)), 4)
        flip = rng.random(ink.shape) < amount
        return ink ^ flip, 300, {"amount": amount, "seed": seed}
    if kind == "blur":
        sigma = round(float(rng.uniform(0.7, 1.4)), 2)
        threshold = round(float(rng.uniform(0.35, 0.5)), 2)
        grey = Image.fromarray((ink * 255).astype(np.uint8)).filter(ImageFilter.GaussianBlur(sigma))
        out = np.asarray(grey) > threshold * 255
        return out, 300, {"sigma": sigma, "threshold": threshold}
    if kind in ("dpi200", "dpi150"):
        dpi = int(kind[3:])
        h, w = ink.shape
        size = (round(w * dpi / 300), round(h * dpi / 300))
        grey = Image.fromarray((ink * 255).astype(np.uint8)).resize(size, Image.Resampling.BOX)
        return np.asarray(grey) >= 128, dpi, {}
    if kind == "thick":
        return ndimage.binary_dilation(ink, structure=np.ones((2, 2), bool)), 300, {"pixels": 1}
    if kind == "thin":
        return ndimage.binary_erosion(ink, structure=np.ones((2, 2), bool)), 300, {"pixels": 1}
    if kind == "warp":
        amplitude = round(float(rng.uniform(3.0, 9.0)), 2)
        waves = round(float(rng.uniform(0.5, 1.5)), 2)
        phase = round(float(rng.uniform(0, 2 * np.pi)), 3)
        h, w = ink.shape
        # rows bend with x and columns with y: a page that did not lie flat on the glass
        x, y = np.arange(w), np.arange(h)
        dy = np.rint(amplitude * np.sin(2 * np.pi * waves * x / w + phase)).astype(np.int64)
        dx = np.rint(amplitude * 0.5 * np.sin(2 * np.pi * waves * y / h + phase)).astype(np.int64)
        rows = np.clip(y[:, None] + dy[None, :], 0, h - 1)
        cols = np.clip(x[None, :] + dx[:, None], 0, w - 1)
        return ink[rows, cols], 300, {"amplitude_px": amplitude, "waves": waves, "phase": phase}
    raise ValueError(f"unknown degradation {kind}")
