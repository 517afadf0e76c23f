"""Drawings as lists of filled and stroked paths, written as SVG text or rasterised with PIL.

A path is a list of commands in absolute coordinates: ("M", x, y), ("L", x, y),
("Q", cx, cy, x, y), ("C", c1x, c1y, c2x, c2y, x, y) and ("Z",). Fills use the even-odd rule, so
the holes of font glyphs stay open in both outputs. The rasteriser draws at four times the size
and averages down, which gives the same bytes on every run.
"""

import math

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont
from PIL import Image, ImageChops, ImageDraw

SUPERSAMPLE = 4


class Fill:
    def __init__(self, path, colour):
        self.path = path
        self.colour = colour


class Stroke:
    """A stroked path; square ends ("butt") keep thin window-button glyphs inside their pixels."""

    def __init__(self, path, colour, width, cap="round"):
        self.path = path
        self.colour = colour
        self.width = width
        self.cap = cap


def number(v):
    text = "%.2f" % v
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def path_data(path):
    parts = []
    for cmd in path:
        parts.append(cmd[0] + " ".join(number(v) for v in cmd[1:]))
    return "".join(parts)


def bounds(shapes):
    xs, ys = [], []
    for shape in shapes:
        pad = shape.width / 2 if isinstance(shape, Stroke) else 0
        for poly in flatten(shape.path):
            for x, y in poly:
                xs += [x - pad, x + pad]
                ys += [y - pad, y + pad]
    if not xs:
        return (0, 0, 0, 0)
    return (min(xs), min(ys), max(xs), max(ys))


def transform_path(path, scale, dx, dy):
    out = []
    for cmd in path:
        vals = [v * scale + (dx if i % 2 == 0 else dy) for i, v in enumerate(cmd[1:])]
        out.append((cmd[0],) + tuple(vals))
    return out


def transform(shapes, scale, dx, dy):
    out = []
    for s in shapes:
        if isinstance(s, Stroke):
            out.append(Stroke(transform_path(s.path, scale, dx, dy), s.colour, s.width * scale, s.cap))
        else:
            out.append(Fill(transform_path(s.path, scale, dx, dy), s.colour))
    return out


def fit(shapes, box, max_scale=None):
    """Scales and centres the shapes into box (x0, y0, x1, y1), keeping their aspect."""
    x0, y0, x1, y1 = bounds(shapes)
    w, h = max(x1 - x0, 1e-6), max(y1 - y0, 1e-6)
    bw, bh = box[2] - box[0], box[3] - box[1]
    scale = min(bw / w, bh / h)
    if max_scale is not None:
        scale = min(scale, max_scale)
    dx = box[0] + (bw - w * scale) / 2 - x0 * scale
    dy = box[1] + (bh - h * scale) / 2 - y0 * scale
    return transform(shapes, scale, dx, dy)


def recolour(shapes, mapping):
    out = []
    for s in shapes:
        c = mapping.get(s.colour, s.colour)
        out.append(Stroke(s.path, c, s.width, s.cap) if isinstance(s, Stroke) else Fill(s.path, c))
    return out


def svg(width, height, shapes):
    body = []
    for s in shapes:
        d = path_data(s.path)
        if isinstance(s, Stroke):
            joins = ' stroke-linecap="round" stroke-linejoin="round"' if s.cap == "round" else ""
            body.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s"%s/>'
                        % (d, s.colour, number(s.width), joins))
        else:
            body.append('<path d="%s" fill="%s" fill-rule="evenodd"/>' % (d, s.colour))
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">%s</svg>\n'
            % (width, height, width, height, "".join(body))).encode("ascii")


# ---- geometry helpers -------------------------------------------------------------------------

def rect(x, y, w, h):
    return [("M", x, y), ("L", x + w, y), ("L", x + w, y + h), ("L", x, y + h), ("Z",)]


def rrect(x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    k = r * 0.5523
    return [("M", x + r, y), ("L", x + w - r, y), ("C", x + w - r + k, y, x + w, y + r - k, x + w, y + r),
            ("L", x + w, y + h - r), ("C", x + w, y + h - r + k, x + w - r + k, y + h, x + w - r, y + h),
            ("L", x + r, y + h), ("C", x + r - k, y + h, x, y + h - r + k, x, y + h - r),
            ("L", x, y + r), ("C", x, y + r - k, x + r - k, y, x + r, y), ("Z",)]


def ellipse(cx, cy, rx, ry):
    k = 0.5523
    return [("M", cx + rx, cy), ("C", cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry),
            ("C", cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy),
            ("C", cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry),
            ("C", cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy), ("Z",)]


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r)


def poly(points, closed=True):
    path = [("M",) + tuple(points[0])] + [("L",) + tuple(p) for p in points[1:]]
    return path + [("Z",)] if closed else path


def arc(cx, cy, r, a0, a1, steps=None):
    """An open polyline along a circle from angle a0 to a1 (degrees, counter-clockwise on screen)."""
    steps = steps or max(4, int(abs(a1 - a0) / 15))
    pts = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        pts.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    return poly(pts, closed=False)


# ---- fonts ------------------------------------------------------------------------------------

class _RecordingPen(BasePen):
    def __init__(self, glyph_set, scale, dx, dy):
        super().__init__(glyph_set)
        self.path = []
        self.scale, self.dx, self.dy = scale, dx, dy

    def _p(self, pt):
        return (pt[0] * self.scale + self.dx, -pt[1] * self.scale + self.dy)

    def _moveTo(self, pt):
        self.path.append(("M",) + self._p(pt))

    def _lineTo(self, pt):
        self.path.append(("L",) + self._p(pt))

    def _curveToOne(self, p1, p2, p3):
        self.path.append(("C",) + self._p(p1) + self._p(p2) + self._p(p3))

    def _qCurveToOne(self, p1, p2):
        self.path.append(("Q",) + self._p(p1) + self._p(p2))

    def _closePath(self):
        self.path.append(("Z",))

    def _endPath(self):
        pass


class OutlineFont:
    """A TrueType font whose glyphs become paths: size is the em in drawing units, (x, y) the
    origin of the baseline, y growing downwards."""

    def __init__(self, filename):
        self.font = TTFont(filename)
        self.cmap = self.font.getBestCmap()
        self.glyphs = self.font.getGlyphSet()
        self.upem = self.font["head"].unitsPerEm
        self.kern = {}

    def glyph(self, char, x, y, size):
        name = self.cmap[ord(char) if isinstance(char, str) else char]
        pen = _RecordingPen(self.glyphs, size / self.upem, x, y)
        self.glyphs[name].draw(pen)
        return pen.path, self.glyphs[name].width * size / self.upem

    def text(self, string, x, y, size, spacing=0.0):
        path = []
        for ch in string:
            if ch == " ":
                x += size * 0.28
                continue
            p, adv = self.glyph(ch, x, y, size)
            path += p
            x += adv + spacing * size
        return path, x


# ---- raster -----------------------------------------------------------------------------------

def _flatten_curve(p0, pts, steps=10):
    out = []
    for i in range(1, steps + 1):
        t = i / steps
        if len(pts) == 2:  # quadratic
            (cx, cy), (x, y) = pts
            u = 1 - t
            out.append((u * u * p0[0] + 2 * u * t * cx + t * t * x, u * u * p0[1] + 2 * u * t * cy + t * t * y))
        else:
            (c1x, c1y), (c2x, c2y), (x, y) = pts
            u = 1 - t
            out.append((u ** 3 * p0[0] + 3 * u * u * t * c1x + 3 * u * t * t * c2x + t ** 3 * x,
                        u ** 3 * p0[1] + 3 * u * u * t * c1y + 3 * u * t * t * c2y + t ** 3 * y))
    return out


def flatten(path):
    polys, cur = [], []
    for cmd in path:
        op = cmd[0]
        if op == "M":
            if cur:
                polys.append(cur)
            cur = [(cmd[1], cmd[2])]
        elif op == "L":
            cur.append((cmd[1], cmd[2]))
        elif op == "Q":
            cur += _flatten_curve(cur[-1], [(cmd[1], cmd[2]), (cmd[3], cmd[4])])
        elif op == "C":
            cur += _flatten_curve(cur[-1], [(cmd[1], cmd[2]), (cmd[3], cmd[4]), (cmd[5], cmd[6])])
        elif op == "Z":
            if cur:
                polys.append(cur + [cur[0]])
            cur = []
    if cur:
        polys.append(cur)
    return polys


def _rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def rasterise(width, height, shapes, background=None):
    """RGBA image of the shapes at their drawing size (one unit = one pixel)."""
    S = SUPERSAMPLE
    canvas = Image.new("RGBA", (width, height), background + (255,) if background else (0, 0, 0, 0))
    for shape in shapes:
        mask = Image.new("1", (width * S, height * S), 0)
        if isinstance(shape, Stroke):
            draw = ImageDraw.Draw(mask)
            w = max(1, int(round(shape.width * S)))
            for pts in flatten(shape.path):
                scaled = [(x * S, y * S) for x, y in pts]
                if len(scaled) > 1:
                    draw.line(scaled, fill=1, width=w, joint="curve")
                if shape.cap == "round":
                    r = w / 2.0
                    for x, y in (scaled[0], scaled[-1]):
                        draw.ellipse((x - r, y - r, x + r, y + r), fill=1)
        else:
            for pts in flatten(shape.path):
                if len(pts) < 3:
                    continue
                layer = Image.new("1", mask.size, 0)
                ImageDraw.Draw(layer).polygon([(x * S, y * S) for x, y in pts], fill=1)
                mask = ImageChops.logical_xor(mask, layer)
        alpha = mask.convert("L").resize((width, height), Image.BOX)
        solid = Image.new("RGBA", (width, height), _rgb(shape.colour) + (255,))
        layer = Image.new("RGBA", (width, height), (0, 0, 0, 0))
        layer.paste(solid, (0, 0), alpha)
        canvas = Image.alpha_composite(canvas, layer)
    return canvas


def png_bytes(image):
    import io
    buf = io.BytesIO()
    image.save(buf, format="PNG", optimize=True)
    return buf.getvalue()
