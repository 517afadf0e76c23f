/*
 * Holds the arcs, tuplets and endings found on a page and supplies the ink tracing that finds
 * them. SelectStave comes first, as the tracing takes its measures from the stave chosen there.
 * TraceEdge follows the edge of a stroke by alternating TraceEdgeOnce, which walks row by row
 * until the run widens, with a bridge or CrossStaffLine, which carries it past the obstacle.
 * TraceLinePiece follows thin, nearly level lines instead. The tracing sees the image as half-open
 * runs, with everything off the image answered as an empty white run.
 */
#include "recognition/detect/curvedetector.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace qm {

// Image and page are borrowed: the destructor frees only the three lists. Both must outlive the
// detector, and either may be null, which the methods here test for.
CCurveDetector::CCurveDetector(CRleImage* pImage, CLocPage* pLocPage)
    : m_pImage(pImage)
    , m_pLocPage(pLocPage)
{
}

CCurveDetector::~CCurveDetector()
{
    Clear();
}

// The lists own their elements, so each is deleted before its pointer is dropped. Anything
// obtained earlier from GetArc, GetTuplet or GetEnding dangles afterwards.
void CCurveDetector::Clear()
{
    for (int i = 0; i < m_arcs.GetSize(); ++i)
        delete m_arcs[i];
    m_arcs.RemoveAll();
    for (int i = 0; i < m_tuplets.GetSize(); ++i)
        delete m_tuplets[i];
    m_tuplets.RemoveAll();
    for (int i = 0; i < m_endings.GetSize(); ++i)
        delete m_endings[i];
    m_endings.RemoveAll();
}

// Makes stave n the one that tracing works on. The checks come before the first assignment, so
// after a false result the former stave is still selected in full.
bool CCurveDetector::SelectStave(int n)
{
    if (!m_pLocPage || n < 0 || n >= CLocPage::kMaxStaves)
        return false;
    const CLocStave* pStave = m_pLocPage->GetStave(n);
    if (!pStave)
        return false;
    // The parameters are copied, so later changes to the stave's own set are not seen until it is
    // selected again.
    m_params = pStave->Params();
    m_pTrace = m_params.trace;
    m_nStave = n;
    const TStaffParamTable* pTable = m_pLocPage->GetStaffParams();
    m_nStaves = pTable ? pTable->StaffCount() : m_pLocPage->GetStaveCount();
    // The larger count wins, so a table listing fewer staves than the page holds does not hide the
    // last ones from GetGapLimits.
    m_nStaves = std::max(m_nStaves, m_pLocPage->GetStaveCount());
    m_nMinArcGap = W() / 2;
    return true;
}

CArcheInfo& CCurveDetector::GetArc(int i)
{
    // The index is checked by assert alone, so a build without asserts relies on the caller to
    // stay in range.
    assert(i >= 0 && i < m_arcs.GetSize());
    return *m_arcs[i];
}

const CArcheInfo& CCurveDetector::GetArc(int i) const
{
    assert(i >= 0 && i < m_arcs.GetSize());
    return *m_arcs[i];
}

CTuplet* CCurveDetector::GetTuplet(int i) const
{
    assert(i >= 0 && i < m_tuplets.GetSize());
    return m_tuplets[i];
}

CEnding* CCurveDetector::GetEnding(int i) const
{
    assert(i >= 0 && i < m_endings.GetSize());
    return m_endings[i];
}

int CCurveDetector::T() const
{
    // The trace holds the thickness summed over the staff lines, hence the division by five: a sum
    // of 17 gives 3. Without a trace the result is 0.
    return m_pTrace ? m_pTrace->nLineThickness / 5 : 0;
}

// The selected stave is answered from the detector's own copy, even when it has no trace; any
// other stave must have one, or the result is null.
const TLocStaveParams* CCurveDetector::StaveParams(int k) const
{
    if (k == m_nStave)
        return &m_params;
    if (!m_pLocPage || k < 0 || k >= CLocPage::kMaxStaves)
        return nullptr;
    const CLocStave* pStave = m_pLocPage->GetStave(k);
    return pStave && pStave->Params().trace ? &pStave->Params() : nullptr;
}

// Gives the run holding (x, y) as [start, end), with 0 for ink and 1 for white. Off the image the
// run is empty, so callers test end <= start to tell the edge from a real gap.
int CCurveDetector::RowRunAt(int x, int y, int& start, int& end) const
{
    if (!m_pImage || y < 0 || y >= m_pImage->GetHeight() || x < 0 || x >= m_pImage->GetWidth()) {
        start = end = x;
        return 1;
    }
    start = x;
    return m_pImage->GetRunInRow(start, end, y);
}

int CCurveDetector::ColumnRunAt(int x, int y, int& start, int& end) const
{
    if (!m_pImage || y < 0 || y >= m_pImage->GetHeight() || x < 0 || x >= m_pImage->GetWidth()) {
        start = end = y;
        return 1;
    }
    start = y;
    return m_pImage->GetRunInColumn(x, start, end);
}

namespace {

// The run (0, ink) or gap (1) of a line record holding position v, as a full lookup gives it,
// found from run k of the record within two steps (runs of neighbouring lines keep their order);
// -1 when it lies further. The answer is the first run ending beyond v: ink from its start on, the
// gap before it otherwise. Record ends increase strictly.
int LookupNear(const std::int16_t* pRecord, int& k, int v, int limit, int& start, int& end)
{
    if (!pRecord)
        return -1;
    const std::int16_t* p = RunPairs(pRecord);
    const int n = RunPairCount(pRecord);
    if (n <= 0)
        return -1;
    // The index may come from a longer record or from past the last run, so it is brought into
    // range first.
    int i = std::clamp(k, 0, n - 1);
    // With runs [5, 9) and [20, 25), k = 0 and v = 12, the first step moves to the second run and
    // the next one stays; 12 lies before 20, so the answer is the gap [9, 20).
    for (int step = 0; step < 2; ++step) {
        if (v >= p[2 * i + 1] && i + 1 < n)
            ++i;
        else if (i > 0 && v < p[2 * i - 1])
            --i;
        else
            break;
    }
    // A position past the last run also ends here, which leaves the trailing gap to the full
    // lookup.
    if (v >= p[2 * i + 1] || (i > 0 && v < p[2 * i - 1]))
        return -1;
    k = i;
    if (v >= p[2 * i]) {
        start = p[2 * i];
        end = std::min<int>(p[2 * i + 1], limit);
        return 0;
    }
    start = i == 0 ? 0 : std::min<int>(p[2 * i - 1], limit);
    end = std::min<int>(p[2 * i], limit);
    return 1;
}

// After a full lookup: the first run ending beyond v, for the next lookup to start from.
int RunIndexOf(const std::int16_t* pRecord, int v)
{
    return pRecord ? FirstRunEndingAfter(RunPairs(pRecord), 0, RunPairCount(pRecord), v) : 0;
}

} // namespace

// Same answers as ColumnRunAt, but remembers the last record and run, so scanning neighbouring
// columns near one row avoids most searches. The state belongs to one image and changes with each
// call inside it.
int CCurveDetector::TColumnScan::RunAt(int x, int y, int& start, int& end)
{
    if (!m_pImage || y < 0 || y >= m_pImage->GetHeight() || x < 0 || x >= m_pImage->GetWidth()) {
        start = end = y;
        return 1;
    }
    // Records follow one another in column order, so the next column is one record length further
    // on. Any other jump, also one to the left, needs a search. The range check above guarantees
    // that the next record exists.
    if (m_pRecord && x == m_nX + 1)
        m_pRecord += m_pRecord[RLE_REC_LENGTH];
    else if (!m_pRecord || x != m_nX)
        m_pRecord = m_pImage->FindColumnRecord(x, m_pImage->m_pColumns);
    m_nX = x;
    const int near = LookupNear(m_pRecord, m_nRun, y, m_pImage->GetHeight(), start, end);
    if (near >= 0)
        return near;
    // The near lookup gave up: the full one answers, and its run index is kept as the starting
    // point for the next call.
    start = y;
    m_nRun = RunIndexOf(m_pRecord, y);
    return m_pImage->GetRunInColumnRecord(x, start, end, m_pRecord);
}

// The counterpart for rows: stepping down one row at a time is the cheap order.
int CCurveDetector::TRowScan::RunAt(int x, int y, int& start, int& end)
{
    if (!m_pImage || y < 0 || y >= m_pImage->GetHeight() || x < 0 || x >= m_pImage->GetWidth()) {
        start = end = x;
        return 1;
    }
    if (m_pRecord && y == m_nY + 1)
        m_pRecord += m_pRecord[RLE_REC_LENGTH];
    else if (!m_pRecord || y != m_nY)
        m_pRecord = m_pImage->FindRowRecord(y, m_pImage->m_pRows);
    m_nY = y;
    const int near = LookupNear(m_pRecord, m_nRun, x, m_pImage->GetWidth(), start, end);
    if (near >= 0)
        return near;
    start = x;
    m_nRun = RunIndexOf(m_pRecord, x);
    return m_pImage->GetRunInRowRecord(start, end, y, m_pRecord);
}

bool CCurveDetector::IsBlack(int x, int y) const
{
    int s = 0, e = 0;
    return RowRunAt(x, y, s, e) == 0 && e > s;
}

bool CCurveDetector::FollowRuns(
    const std::vector<TRunRange>& from, int x, std::vector<TRunRange>& to, const TRectXYWH& clip) const
{
    // The target is emptied before the source is read, so from and to must be different vectors.
    to.clear();
    if (m_pImage)
        m_pImage->FollowColumnRuns(from, x, to, clip);
    return !to.empty();
}

// ---- Arc edge tracing ----

void CCurveDetector::GetGapLimits(CPoint p, int& ceiling, int& floor) const
{
    const int d = int(0.1 * S());
    const int top = TopAt(p.x);
    const int bottom = top + H();
    const int height = m_pImage ? m_pImage->GetHeight() : 0;
    if (bottom < p.y) {
        ceiling = bottom + d;
        const TLocStaveParams* pNext = m_nStave + 1 < m_nStaves ? StaveParams(m_nStave + 1) : nullptr;
        floor = pNext ? StaveTopAt(*pNext, p.x) - d : height;
    } else {
        floor = top - d;
        const TLocStaveParams* pPrev = m_nStave > 0 ? StaveParams(m_nStave - 1) : nullptr;
        ceiling = pPrev ? StaveTopAt(*pPrev, p.x) + pPrev->staffHeight + d : 0;
    }
}

// Follows one side of a stroke row by row. Kinds 0 and 1 take the left side down and up, 2 and 3
// the right side down and up. White means the start has no ink, Done that the stroke ended, and
// Bridge that the run suddenly widened, with stop on the last row before that.
CCurveDetector::TraceEnd CCurveDetector::TraceEdgeOnce(int nKind, CPoint p0, CPoint& out, CPoint& stop) const
{
    const bool bLeft = nKind < 2;
    const bool bDown = nKind == 0 || nKind == 2;
    const int dy = bDown ? 1 : -1;
    int ceiling = 0, floor = 0;
    GetGapLimits(p0, ceiling, floor);
    const int limit = bDown ? floor : ceiling;
    int s = 0, e = 0;
    if (RowRunAt(p0.x, p0.y, s, e) != 0)
        return TraceEnd::White;
    if (e <= s)
        return TraceEnd::Done;
    const int w = W();
    const double shortLimit = bDown ? 1.5 * w : double(w);
    int ps = s, pe = e;
    int ks = -1, ke = -1;
    int j = 0;
    int r = p0.y;
    for (;;) {
        const int h = limit - r;
        const bool beyond = bDown ? floor < r : r < ceiling;
        // A sudden doubling shows that the stroke has run into something wide such as a staff
        // line. After a run of 6 columns, 13 count as doubled; for kind 3, 12 are enough.
        const bool doubled = nKind == 3 ? e - s >= 2 * (pe - ps) : e - s > 2 * (pe - ps);
        if ((e - s > 3 * w && (std::abs(h) < T() || beyond))
            || ((pe - ps < shortLimit || std::abs(h) < 2) && doubled)) {
            stop = CPoint(ps, r - dy);
            return TraceEnd::Bridge;
        }
        // A side that moves by less than two columns, both from the last row and from the
        // reference run, is counted as upright. More than B() / 2 such rows mean a straight
        // vertical, not a curve, and end the trace.
        if (std::abs(pe - e) < 2 || std::abs(ps - s) < 2) {
            if (std::abs(ke - e) < 2 || std::abs(ks - s) < 2) {
                if (++j > B() / 2) {
                    switch (nKind) {
                    case 0:
                    case 1:
                        out = CPoint(ks, r + j);
                        break;
                    case 2:
                        out = CPoint(ke - 1, r - j);
                        break;
                    default:
                        out = CPoint(ke - 1, r + j);
                        break;
                    }
                    return TraceEnd::Done;
                }
            } else {
                ks = ps;
                ke = pe;
                j = 1;
            }
        }
        out = CPoint(bLeft ? s : e - 1, r);
        ps = s;
        pe = e;
        r += dy;
        const int qx = bLeft ? ps : pe - 1;
        const int kind = RowRunAt(qx, r, s, e);
        if (e <= s)
            return TraceEnd::Done;
        if (kind != 0) {
            // A white gap [s, e): the stroke stepped sideways.
            if (bLeft) {
                // The edge may step inward by at most 3 columns per row: with ps = 100, ink
                // starting again at 103 is followed, at 104 the trace is done. The right side
                // mirrors this.
                if (e - ps > 3 || RowRunAt(e, r, s, e) != 0 || e <= s)
                    return TraceEnd::Done;
            } else {
                if (pe - s > 3 || RowRunAt(s - 1, r, s, e) != 0 || e <= s)
                    return TraceEnd::Done;
            }
        }
    }
}

// Traces an edge from p0 across obstacles and leaves the last point reached in out. The result is
// false only when p0 itself is white; white met after a bridge still counts as success, because
// out already holds a point.
bool CCurveDetector::TraceEdge(int nKind, CPoint p0, CPoint& out, int flag)
{
    // Tracing and bridging alternate in one loop: each bridge moves at least one row on, so the
    // walk ends at the page edge at the latest.
    bool bFirst = true;
    for (;;) {
        CPoint stop;
        const TraceEnd end = TraceEdgeOnce(nKind, p0, out, stop);
        if (end == TraceEnd::White)
            return !bFirst;
        if (end == TraceEnd::Done)
            return true;
        CPoint e;
        int s = 0, en = 0;
        using TBridge = bool (CCurveDetector::*)(CPoint, CPoint&, CPoint, int) const;
        // The order must match nKind: left down, left up, right down, right up.
        static constexpr TBridge kBridges[4] = { &CCurveDetector::BridgeLeftDown,
            &CCurveDetector::BridgeLeftUp, &CCurveDetector::BridgeRightDown, &CCurveDetector::BridgeRightUp };
        if (!(this->*kBridges[nKind & 3])(stop, e, p0, flag)) {
            // The stroke met a staff line without a straight continuation: it may go on beyond.
            const bool bLeft = nKind < 2;
            const bool bDown = nKind == 0 || nKind == 2;
            if (RowRunAt(stop.x, stop.y, s, en) != 0 || en <= s
                || !CrossStaffLine(nKind, CPoint(bLeft ? s : en - 1, stop.y + (bDown ? 1 : -1)), e))
                return true;
        } else {
            out = e;
            if (RowRunAt(e.x, e.y, s, en) != 0)
                return true;
            // The bridge landed on a run at least W() wide, probably another line, which has to be
            // crossed before tracing can go on. Passing e twice works because the start is taken
            // by value and e is written only on success.
            if (en - s >= W() && !CrossStaffLine(nKind, e, e))
                return true;
        }
        out = e;
        p0 = e;
        // The flag concerns the caller's starting point, so it holds for the first bridge only.
        flag = 0;
        bFirst = false;
    }
}

// Steps over a wide run in the direction of travel and gives the stroke's outer edge on the first
// row behind it. It fails if p is not on such a run, if the run is too thick, or if no short run
// lies near enough beyond.
bool CCurveDetector::CrossStaffLine(int nKind, CPoint p, CPoint& beyond) const
{
    const bool bLeft = nKind < 2;
    const int dy = nKind == 0 || nKind == 2 ? 1 : -1;
    int s = 0, e = 0;
    // The line's rows: long runs through the column, no thicker than a staff line.
    int y = p.y;
    for (int rows = 0;; ++rows, y += dy) {
        if (RowRunAt(p.x, y, s, e) != 0 || e - s < W())
            break;
        // With T() = 3, up to six wide rows are accepted; a seventh means the band is too thick
        // for a staff line.
        if (rows > T() + 2)
            return false;
    }
    if (y == p.y)
        return false;
    // The nearest short black run of the row beyond, within half a head width: the stroke
    // leaves a slanted line beside the column it entered at.
    const int reach = W() / 2;
    for (int d = 0; d <= reach; ++d) {
        // At each distance the side being traced is tried first, so it wins over an equally near
        // run on the other side.
        for (const int x : { bLeft ? p.x - d : p.x + d, bLeft ? p.x + d : p.x - d }) {
            if (RowRunAt(x, y, s, e) == 0 && e > s && e - s < W()) {
                beyond = CPoint(bLeft ? s : e - 1, y);
                return true;
            }
        }
    }
    return false;
}

// Extends the stroke in a straight line past a thick run. The slope comes from a, the middle of
// the run at p, and b, a point on the ink the trace has already passed; the line is then followed
// onward from a while it stays on ink. False means there was no such ink or too little progress.
bool CCurveDetector::BridgeStep(int nKind, CPoint p, CPoint p0, int flag, CPoint& e) const
{
    const bool bLeft = nKind < 2;
    const bool bDown = nKind == 0 || nKind == 2;
    int s = 0, en = 0;
    if (RowRunAt(p.x, p.y, s, en) != 0 || en <= s)
        return false;
    const CPoint a((s + en) / 2, p.y);
    // A column where the stroke goes on beyond the thick run.
    int c = 0, cs = 0, ce = 0;
    bool bFound = false;
    if (bLeft) {
        for (c = en - 1; c >= a.x; --c) {
            // Going down, the column must have ink above p.y, going up, below it: that is the part
            // of the stroke behind the trace, from which the direction is taken.
            if (ColumnRunAt(c, p.y, cs, ce) == 0 && (bDown ? cs < p.y : ce - 1 > p.y)) {
                bFound = true;
                break;
            }
        }
    } else {
        for (c = s; c <= a.x; ++c) {
            if (ColumnRunAt(c, p.y, cs, ce) != 0)
                return false;
            if (bDown ? cs < p.y : ce - 1 > p.y) {
                bFound = true;
                break;
            }
        }
    }
    if (!bFound)
        return false;
    const int t = bDown ? cs : ce - 1;
    int bs = 0, be = 0;
    if (RowRunAt(c, t, bs, be) != 0)
        return false;
    CPoint b((bs + be) / 2, t);
    // With the flag set, a point b behind the start is moved to p0's column if row t is black
    // there. If it is white, a left trace keeps b and a right trace gives up.
    if (flag) {
        if (bLeft && b.x > p0.x && IsBlack(p0.x, t)) {
            b.x = p0.x;
        } else if (!bLeft && b.x < p0.x) {
            if (!IsBlack(p0.x, t))
                return false;
            b.x = p0.x;
        }
    }
    const int line[4] = { a.x, a.y, b.x, b.y };
    e = a;
    const int step = bLeft ? -1 : 1;
    const int width = m_pImage ? m_pImage->GetWidth() : 0;
    // With a = (100, 50) and b = (110, 45), a left trace reaches row 52 at column 96. The last
    // point still on ink becomes e.
    for (int x = a.x + step; x >= 0 && x < width; x += step) {
        const int y = CArcheInfo::LineY(line, x);
        int rs = 0, re = 0;
        if (nKind == 3) {
            if (ColumnRunAt(x, y, rs, re) != 0 || re <= rs || re <= e.y)
                break;
        } else if (RowRunAt(x, y, rs, re) != 0 || re <= rs) {
            break;
        }
        e = CPoint(x, y);
    }
    const int rise = bDown ? e.y - p.y : p.y - e.y;
    const int side = bLeft ? a.x - e.x : e.x - a.x;
    // Two rows and two columns of progress are required, which also keeps the loop in TraceEdge
    // moving forward.
    return rise >= 2 && side >= 2;
}

// Follows a thin line both ways from the rectangle's bottom row and writes the ends back into its
// left and right sides. The left point lies on the ink, while the right one is one column and one
// row past it. The pixels at the left column and at right - 1 should be ink; otherwise that end
// stays put.
void CCurveDetector::TraceLinePiece(CRect& rect, bool bHop, CPoint& left, CPoint& right) const
{
    const int sum = m_pTrace ? m_pTrace->nLineThickness : 0;
    // Columns with this many rows of ink or more stop the walk, as where a stem joins the line: a
    // thickness sum of 15 allows up to 7 rows.
    const int thin = int(2.0 * sum / 5) + 2;
    const int width = m_pImage ? m_pImage->GetWidth() : 0;
    // Left end.
    int x = rect.left;
    int c = rect.bottom;
    for (int guard = 0; guard <= width; ++guard) {
        int cs = 0, ce = 0;
        if (ColumnRunAt(x, c, cs, ce) != 0 || ce - cs >= thin)
            break;
        int g = x;
        // Each row of the column's run is tried and the one reaching furthest left is taken up,
        // which lets the walk climb or descend a slanted line in steps.
        for (int i = cs; i < ce; ++i) {
            int rs = 0, re = 0;
            const int kind = RowRunAt(x, i, rs, re);
            if (kind == 0 && rs < g) {
                g = rs;
                c = i;
            } else if (bHop) {
                int hs = 0, he = 0;
                RowRunAt(rs - 1, i, hs, he);
                // With bHop set, a white gap of at most 2 columns is jumped; the right end allows
                // up to 4.
                if (he - hs < 3 && hs - 1 < g) {
                    g = hs - 1;
                    c = i;
                }
            }
        }
        // No progress, or a landing on white, ends the walk.
        const bool stop = g == x || !IsBlack(g, c);
        x = g;
        if (stop)
            break;
    }
    left = CPoint(x, c);
    // Right end.
    x = rect.right;
    int d = rect.bottom;
    for (int guard = 0; guard <= width; ++guard) {
        int cs = 0, ce = 0;
        if (ColumnRunAt(x - 1, d, cs, ce) != 0 || ce - cs >= thin)
            break;
        int f = x;
        for (int i = cs; i < ce; ++i) {
            int rs = 0, re = 0;
            const int kind = RowRunAt(x - 1, i, rs, re);
            if (kind == 0 && re > f) {
                f = re;
                d = i;
            } else if (bHop) {
                int hs = 0, he = 0;
                RowRunAt(re, i, hs, he);
                if (he - hs < 5 && he + 1 > f) {
                    f = he + 1;
                    d = i;
                }
            }
        }
        const bool stop = f == x || !IsBlack(f - 1, d);
        x = f;
        if (stop)
            break;
    }
    right = CPoint(x, d + 1);
    rect.left = left.x;
    rect.right = right.x;
}

} // namespace qm
