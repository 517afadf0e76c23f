"""Degraded copies of a clean page, each reproducible from its seed."""
import numpy as np
from PIL import Image
from scipy import ndimage

DEGRADATIONS = ["rotate", "noise", "blur", "dpi200", "dpi150", "thick", "thin", "warp"]


def degrade(ink, kind, seed):
    """(ink mask, dpi, params) of the degraded page; ink is the clean 300 dpi mask."""
    rng = np.random.default_rng(seed)
    if kind == "rotate":
        degrees = round(float(rng.uniform(0.3, 2.5)) * (1 if rng.random() < 0.5 else -1), 2)
        out = ndimage.rotate(ink.astype(np.float32), degrees, reshape=False, order=1, cval=0.0) > 0.5
        return out, 300, {"degrees": degrees}
    if kind == "noise":
        amount = round(float(rng.uniform(0.002, 0.01)), 4)
        flip = rng.random(ink.shape) < amount
        return ink ^ flip, 300, {"amount": amount, "seed": seed}
    if kind == "blur":
        sigma = round(float(rng.uniform(1.0, 2.2)), 2)
        threshold = round(float(rng.uniform(0.4, 0.6)), 2)
        out = ndimage.gaussian_filter(ink.astype(np.float32), sigma) > threshold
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
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        dy = amplitude * np.sin(2 * np.pi * waves * xx / w + phase)
        dx = amplitude * 0.5 * np.sin(2 * np.pi * waves * yy / h + phase)
        out = ndimage.map_coordinates(ink, [yy + dy, xx + dx], order=0, cval=0)
        return out.astype(bool), 300, {"amplitude_px": amplitude, "waves": waves, "phase": phase}
    raise ValueError(f"unknown degradation {kind}")
