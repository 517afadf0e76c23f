"""Ground truth of an engraved test page, read from LilyPond's SVG drawing of it.

The page is engraved a second time to SVG with truth_attributes.ly included: every grob kind the
truth lists is drawn inside a group that carries its kind and values. A grob's box is the union
of its group's drawing (lines, rectangles, polygons and path points with their control points)
under the transforms around it, scaled from the SVG's view box to the pixels of the page image.

The SVG back end measures text a little differently from the PostScript one that draws the PNG,
so systems can sit a few rows lower or higher on the two drawings; columns agree. Each staff is
therefore registered on the page image: its drawn lines are looked up in the image near the rows
the SVG gives, and every item takes the vertical shift of its nearest staff.
"""
import re
import statistics
import subprocess
import xml.etree.ElementTree as ET

ATTRIBUTES = "truth_attributes.ly"
NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")
TRANSFORM = re.compile(r"(translate|scale)\(([^)]*)\)")
TAG = re.compile(r"\{.*\}")


def render_svg(source, base, attributes):
    subprocess.run(["lilypond", "--svg", "-dno-point-and-click", f"-dinclude-settings={attributes}",
                    "-o", base, source], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return base + ".svg"


class Affine:
    """x' = sx × x + tx, y' = sy × y + ty."""

    def __init__(self, sx=1.0, sy=1.0, tx=0.0, ty=0.0):
        self.sx, self.sy, self.tx, self.ty = sx, sy, tx, ty

    def then(self, text):
        """This transform followed (inside) by the element's transform attribute."""
        result = Affine(self.sx, self.sy, self.tx, self.ty)
        for kind, args in TRANSFORM.findall(text or ""):
            values = [float(v) for v in NUMBER.findall(args)]
            if kind == "translate":
                dx = values[0]
                dy = values[1] if len(values) > 1 else 0.0
                result.tx += result.sx * dx
                result.ty += result.sy * dy
            else:
                sx = values[0]
                sy = values[1] if len(values) > 1 else sx
                result.sx *= sx
                result.sy *= sy
        return result

    def apply(self, x, y):
        return self.sx * x + self.tx, self.sy * y + self.ty


def path_points(d):
    """Every end and control point of an SVG path, in its own coordinates."""
    tokens = re.findall(r"[MmLlHhVvCcSsQqTtZzAa]|" + NUMBER.pattern, d)
    points = []
    x = y = sx = sy = 0.0
    command = None
    i = 0
    arity = {"M": 2, "L": 2, "T": 2, "H": 1, "V": 1, "C": 6, "S": 4, "Q": 4, "A": 7, "Z": 0}
    while i < len(tokens):
        if re.fullmatch(r"[A-Za-z]", tokens[i]):
            command = tokens[i]
            i += 1
            if command in "Zz":
                x, y = sx, sy
                continue
        n = arity[command.upper()]
        args = [float(v) for v in tokens[i:i + n]]
        i += n
        relative = command.islower()
        upper = command.upper()
        if upper == "H":
            x = x + args[0] if relative else args[0]
            points.append((x, y))
        elif upper == "V":
            y = y + args[0] if relative else args[0]
            points.append((x, y))
        elif upper == "A":
            x = x + args[5] if relative else args[5]
            y = y + args[6] if relative else args[6]
            points.append((x, y))
        else:
            pairs = [(args[k], args[k + 1]) for k in range(0, n, 2)]
            for px, py in pairs:
                points.append((x + px, y + py) if relative else (px, py))
            x, y = points[-1]
            if upper == "M":
                sx, sy = x, y
                command = "l" if relative else "L"
    return points


def element_points(element):
    tag = TAG.sub("", element.tag)
    get = lambda name, default=0.0: float(element.get(name, default))
    if tag == "line":
        half = get("stroke-width") / 2
        x1, y1, x2, y2 = get("x1"), get("y1"), get("x2"), get("y2")
        return [(x1 - half, y1 - half), (x2 + half, y2 + half), (x1 + half, y1 + half), (x2 - half, y2 - half)]
    if tag == "rect":
        x, y, w, h = get("x"), get("y"), get("width"), get("height")
        return [(x, y), (x + w, y + h)]
    if tag == "polygon":
        values = [float(v) for v in NUMBER.findall(element.get("points", ""))]
        half = get("stroke-width") / 2
        pts = list(zip(values[0::2], values[1::2]))
        return [(px + dx, py + dy) for px, py in pts for dx, dy in ((-half, -half), (half, half))]
    if tag == "path":
        half = get("stroke-width") / 2
        pts = path_points(element.get("d", ""))
        return [(px + dx, py + dy) for px, py in pts for dx, dy in ((-half, -half), (half, half))]
    if tag == "text":
        # The text back end gives a baseline point and a font size: a box of the usual digit and
        # letter proportions from it.
        size = get("font-size", 1.0)
        text = "".join(element.itertext()).strip()
        width = 0.55 * size * max(len(text), 1)
        x = get("x")
        anchor = element.get("text-anchor", "start")
        if anchor == "middle":
            x -= width / 2
        elif anchor == "end":
            x -= width
        return [(x, get("y") - 0.72 * size), (x + width, get("y"))]
    return []


# Groups whose every child group is one glyph of its own, listed once more glyph by glyph (the
# accidentals of a key signature or of its cancellation, each with the group's alteration).
GLYPH_KINDS = {"key": "keyglyph", "keycancel": "keyglyph"}


def collect(element, transform, group, items, staff_lines, parent=None):
    transform = transform.then(element.get("transform"))
    if element.get("data-kind"):
        group = {"kind": element.get("data-kind"), "points": [], "lines": [],
                 "values": {k[5:]: v for k, v in element.attrib.items() if k.startswith("data-") and k != "data-kind"}}
        items.append(group)
    elif parent is not None and parent["kind"] in GLYPH_KINDS and TAG.sub("", element.tag) == "g":
        whole = parent
        group = {"kind": GLYPH_KINDS[whole["kind"]], "points": [], "lines": [],
                 "values": {"alter": whole["values"].get("alter", "")}, "whole": whole}
        items.append(group)
    if group is not None:
        tag = TAG.sub("", element.tag)
        points = [transform.apply(x, y) for x, y in element_points(element)]
        group["points"].extend(points)
        if "whole" in group:
            group["whole"]["points"].extend(points)
        if tag == "text" and "text" not in group["values"]:
            group["values"]["text"] = "".join(element.itertext()).strip()
        if tag == "line" and group["kind"] == "staff":
            _, y = transform.apply(0.0, float(element.get("y1", 0)))
            group["lines"].append(y)
    for child in element:
        collect(child, transform, group, items, staff_lines,
                group if element.get("data-kind") else None)


def read_items(svg_path, page_width):
    root = ET.parse(svg_path).getroot()
    view = [float(v) for v in root.get("viewBox").split()]
    scale = page_width / view[2]
    items = []
    collect(root, Affine(scale, scale, -view[0] * scale, -view[1] * scale), None, items, None)
    return items


def truth_lines(items):
    """One text line per truth item: kind, box in pixels (right and bottom exclusive), values."""
    staves = sorted((sorted(item["lines"]) for item in items if item["kind"] == "staff" and item["lines"]),
                    key=lambda rows: rows[0])

    def staff_of(item, centre):
        """Index of the staff (top first) the item was engraved on: for a head or rest the staff on
        which its staff position lies nearest its centre, else the staff whose middle is nearest."""
        pos = item["values"].get("pos", "")
        def distance(rows):
            middle = (rows[0] + rows[-1]) / 2
            if pos != "" and len(rows) > 1:
                return abs(middle - float(pos) * (rows[-1] - rows[0]) / (len(rows) - 1) / 2 - centre)
            return abs(middle - centre)
        return min(range(len(staves)), key=lambda i: distance(staves[i])) if staves else -1

    lines = []
    for item in items:
        if not item["points"]:
            continue
        xs = [p[0] for p in item["points"]]
        ys = [p[1] for p in item["points"]]
        box = (int(min(xs) + 0.5), int(min(ys) + 0.5), int(max(xs) + 0.5), int(max(ys) + 0.5))
        if box[2] <= box[0]:
            box = (box[0], box[1], box[0] + 1, box[3])
        if box[3] <= box[1]:
            box = (box[0], box[1], box[2], box[1] + 1)
        values = dict(item["values"])
        values["staff"] = str(staff_of(item, (min(ys) + max(ys)) / 2))
        if item["kind"] == "head" and values.get("pos", "") != "":
            values["code"] = str(132 + int(float(values["pos"])))
        if item["kind"] == "staff":
            values["rows"] = ",".join(f"{y:.2f}" for y in sorted(item["lines"]))
        fields = [item["kind"]] + [str(v) for v in box]
        fields += [f"{k}={v.replace(' ', '_')}" for k, v in sorted(values.items()) if v != ""]
        lines.append(" ".join(fields))
    # Reading order: top to bottom, then left to right, so reruns give the same bytes.
    def order(line):
        parts = line.split()
        return (int(parts[2]), int(parts[1]), line)
    return sorted(lines, key=order)


class PageImage:
    """The ink of a 1-bit page image, read through ImageMagick as a plain PBM."""

    def __init__(self, path):
        text = subprocess.run(["convert", path, "-compress", "none", "pbm:-"], check=True,
                              stdout=subprocess.PIPE).stdout.decode("ascii").split()
        if text[0] != "P1":
            raise RuntimeError(f"{path}: not read as a plain PBM")
        self.width, self.height = int(text[1]), int(text[2])
        self.bits = "".join(text[3:])

    def ink(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height and self.bits[y * self.width + x] == "1"

    def run_middle_near(self, x, row, reach):
        """The middle of the ink run in column x nearest the row, within reach rows; None without."""
        best = None
        for dy in sorted(range(-reach, reach + 1), key=abs):
            y = int(round(row)) + dy
            if self.ink(x, y):
                top = y
                while self.ink(x, top - 1):
                    top -= 1
                bottom = y
                while self.ink(x, bottom + 1):
                    bottom += 1
                best = (top + bottom) / 2
                break
        return best


def register(items, image):
    """Shifts every item vertically by the shift that lays its nearest staff on the image's lines."""
    staves = []
    for item in items:
        if item["kind"] != "staff" or not item["lines"]:
            continue
        xs = [p[0] for p in item["points"]]
        left, right = min(xs), max(xs)
        shifts = []
        for k in range(1, 12):
            x = int(left + (right - left) * k / 12)
            for row in item["lines"]:
                middle = image.run_middle_near(x, row, 6)
                if middle is not None:
                    shifts.append(middle - row)
        if shifts:
            lines = sorted(item["lines"])
            staves.append(((lines[0] + lines[-1]) / 2, statistics.median(shifts)))
    if not staves:
        return
    for item in items:
        if not item["points"]:
            continue
        ys = [p[1] for p in item["points"]]
        centre = (min(ys) + max(ys)) / 2
        shift = min(staves, key=lambda staff: abs(staff[0] - centre))[1]
        item["points"] = [(x, y + shift) for x, y in item["points"]]
        item["lines"] = [y + shift for y in item["lines"]]
