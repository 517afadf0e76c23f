"""Finds a score's staves, barlines and note heads in a screenshot of the score view.

The score is drawn black on white paper; the functions here read only that, so a session can aim
its clicks at what the user sees and check what the window shows.
"""

import numpy as np

DARK = 110  # grey level below which a pixel counts as ink
STAFF_LINE_RUN = 250  # a staff line is a horizontal run of ink at least this long


def ink(image):
    """A boolean array of the image's ink pixels (image: PIL RGB)."""
    grey = np.asarray(image.convert("L"), dtype=np.int16)
    return grey < DARK


def _longest_runs(mask):
    """Per row: (length, start) of its longest run of True."""
    runs = []
    for row in mask:
        best, best_start, length, start = 0, 0, 0, 0
        for x, value in enumerate(row):
            if value:
                if length == 0:
                    start = x
                length += 1
                if length > best:
                    best, best_start = length, start
            else:
                length = 0
        runs.append((best, best_start))
    return runs


def _groups(indices):
    """Consecutive integers grouped: [(first, last), ...]."""
    groups = []
    for i in indices:
        if groups and i == groups[-1][1] + 1:
            groups[-1][1] = i
        else:
            groups.append([i, i])
    return [tuple(g) for g in groups]


class Staff:
    def __init__(self, lines, left, right):
        self.lines = lines  # the five line centres, top first
        self.left = left
        self.right = right
        self.spacing = (lines[-1] - lines[0]) / 4.0

    @property
    def top(self):
        return self.lines[0]

    @property
    def bottom(self):
        return self.lines[-1]

    def position_of(self, y):
        """Staff position in steps above the bottom line (2 = second line), rounded."""
        return int(round((self.bottom - y) / (self.spacing / 2.0)))

    def __repr__(self):
        return "Staff(lines=%s, x=%d..%d)" % (self.lines, self.left, self.right)


def find_staves(mask):
    """The five-line staves in the ink mask, top to bottom."""
    # Only rows with a long horizontal run are candidate lines: cheap test on row sums first.
    rows = np.nonzero(mask.sum(axis=1) >= STAFF_LINE_RUN)[0]
    runs = _longest_runs(mask[rows]) if len(rows) else []
    line_rows = [(int(r), run) for r, run in zip(rows, runs) if run[0] >= STAFF_LINE_RUN]
    centres = []
    for first, last in _groups([r for r, _ in line_rows]):
        members = [run for r, run in line_rows if first <= r <= last]
        left = min(start for _, start in members)
        right = max(start + length - 1 for length, start in members)
        centres.append(((first + last) / 2.0, left, right))
    staves = []
    i = 0
    while i + 4 < len(centres):
        five = centres[i:i + 5]
        gaps = [five[k + 1][0] - five[k][0] for k in range(4)]
        if max(gaps) - min(gaps) <= 2 and min(gaps) >= 4:
            staves.append(Staff([c[0] for c in five], min(c[1] for c in five),
                                max(c[2] for c in five)))
            i += 5
        else:
            i += 1
    return staves


def find_barlines(mask, staff):
    """Centres of the vertical strokes that join the staff's top and bottom lines."""
    top, bottom = int(round(staff.top)), int(round(staff.bottom))
    band = mask[top:bottom + 1, staff.left:staff.right + 1]
    full = np.nonzero(band.sum(axis=0) >= (bottom - top + 1) - 1)[0]
    return [staff.left + (a + b) / 2.0 for a, b in _groups([int(x) for x in full])]


def find_heads(mask, staff, x_from, x_to):
    """Note-head-like blobs between x_from and x_to: [(x, y)], left to right.

    Staff lines are taken out first (a line pixel stays only where ink lies above or below it), then
    columns whose ink count reaches half a space are grouped; a group as wide as a head is a head,
    centred on its densest row.
    """
    s = staff.spacing
    y0 = max(0, int(staff.top - 3 * s))
    y1 = min(mask.shape[0], int(staff.bottom + 3 * s))
    x0, x1 = int(x_from), int(x_to)
    band = mask[y0:y1, x0:x1].copy()
    for line in staff.lines:
        for y in range(int(line) - 1, int(line) + 2):
            r = y - y0
            if 0 < r < band.shape[0] - 2:
                keep = band[r - 2] & band[r + 2]
                band[r] &= keep
    counts = band.sum(axis=0)
    heads = []
    for a, b in _groups([int(x) for x in np.nonzero(counts >= s * 0.5)[0]]):
        width = b - a + 1
        if width < s * 0.8 or width > s * 2.0:
            continue
        rows = band[:, a:b + 1].sum(axis=1)
        y = int(np.argmax(rows))
        # The head's middle: the centre of the rows that are nearly as full as the densest.
        full = np.nonzero(rows >= rows[y] * 0.6)[0]
        near = [r for r in full if abs(r - y) <= s]
        heads.append((x0 + (a + b) / 2.0, y0 + (min(near) + max(near)) / 2.0))
    return heads
