/*
 * Seeds each non-grace stem of an engraved truth page into the stave nearest its truth staff, runs
 * the stem analysis on it and counts how the result agrees with the truth. AnalyseSeededStems
 * drives this: it lends trace buffers to the valid staves, builds a stem box and a beam from the
 * truth, traces and finishes the stem, scores it, and adds a kept stem to its stave. StemOracle
 * stands in for the nets by looking up the centre of the region asked about in the same truth,
 * adding up its own CPU time as it answers. The truth items are passed around as pointers and
 * references, so the truth must outlive the oracle and the run.
 */
#include "seededstems.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/beamtrace.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/locstem.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace qm::test {

namespace {

constexpr int kOracleDotClass = 15;
constexpr int kOracleNoFlag = 171;
// The flag count is added to this base, so a stem with two flags is answered as class 203.
constexpr int kOracleFlagBase = 201;
constexpr int kOracleStemNote = 169;

// Integer halves round down: x 10 and width 5 give column 12.
CPoint CentreOf(const prodigy::TRect& rect)
{
    return CPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// The dot count engraved after a head (0 without dots).
int DotsOfHead(const TEngravedTruth& truth, const TTruthItem& head)
{
    // Dots belong to the head when their box starts between 2 columns inside its right edge and
    // three head widths beyond it, and overlaps the band one head height either side of its
    // centre. For a head spanning columns 100 to 112 the left edge may lie from 110 to 148. The
    // first match in truth order wins.
    const int cy = (head.box.top + head.box.bottom) / 2;
    const int reach = 3 * head.box.Width();
    for (const TTruthItem* pDots : truth.OfKind("dots")) {
        const CRect& d = pDots->box;
        if (d.left >= head.box.right - 2 && d.left <= head.box.right + reach
            && d.top <= cy + head.box.Height() && d.bottom >= cy - head.box.Height())
            return pDots->Int("count", 1);
    }
    return 0;
}

// The beam box met at the stem's beamed end, and the slope of the stem ends it joins.
const TTruthItem* BeamAtEnd(const TEngravedTruth& truth, const TTruthItem& stem, bool top, double& slope)
{
    // A rectangle's bottom is exclusive, so the last row of the stem is bottom - 1.
    const CPoint end(stem.box.CenterPoint().x, top ? stem.box.top : stem.box.bottom - 1);
    for (const TTruthItem* pBeam : truth.OfKind("beam")) {
        CRect grown = pBeam->box;
        // The margin of 3 pixels lets a stem that stops just short of the beam's box still meet
        // it.
        grown.InflateRect(3, 3);
        if (!grown.PtInRect(end))
            continue;
        // The ends of the stems the beam joins give its slope.
        double sx = 0;
        double sy = 0;
        double sxy = 0;
        double sxx = 0;
        int n = 0;
        for (const TTruthItem* pOther : truth.OfKind("stem")) {
            const bool otherTop = pOther->Int("dir") > 0;
            const CPoint e(pOther->box.CenterPoint().x, otherTop ? pOther->box.top : pOther->box.bottom - 1);
            // Stems beamed at their other end would pull the fitted line off this beam, so they
            // are left out.
            if (otherTop != top || !grown.PtInRect(e))
                continue;
            sx += e.x;
            sy += e.y;
            sxy += double(e.x) * e.y;
            sxx += double(e.x) * e.x;
            ++n;
        }
        // Least-squares line through the stem ends. Ends (0, 10) and (20, 14) give d = 2 * 400 -
        // 20 * 20 = 400 and slope (2 * 280 - 20 * 24) / 400 = 0.2. A single end, or ends all in
        // one column, leave d at zero and the slope is taken as level.
        const double d = n * sxx - sx * sx;
        slope = n >= 2 && std::fabs(d) > 1e-6 ? (n * sxy - sx * sy) / d : 0.0;
        return pBeam;
    }
    return nullptr;
}

// Adds the calling thread's CPU time in its scope to a total (microseconds), so that other work
// on a shared machine does not count.
class ScopedTimer
{
public:
    // Holds the total by reference and adds to it on destruction, so every return path of the
    // enclosing method is counted and the total must outlive the timer.
    explicit ScopedTimer(double& total)
        : m_total(total)
        , m_start(ThreadCpuMicros())
    {
    }
    ~ScopedTimer() { m_total += ThreadCpuMicros() - m_start; }

private:
    double& m_total;
    double m_start;
};

// The located stave whose top line lies nearest the truth staff's top line at its centre column.
CLocStave* StaveOfTruthStaff(CLocPage& located, const TEngravedTruth& truth, int nStaff)
{
    // The staff number is an index into the truth's staff items in their order; a stem without one
    // arrives as -1 and gets no stave.
    const std::vector<const TTruthItem*> staves = truth.OfKind("staff");
    if (nStaff < 0 || nStaff >= int(staves.size()))
        return nullptr;
    const TTruthItem& staff = *staves[std::size_t(nStaff)];
    const std::vector<double> rows = staff.Rows();
    if (rows.empty())
        return nullptr;
    CLocStave* pBest = nullptr;
    double best = 1e9;
    for (int s = 0; s < located.GetStaveCount(); ++s) {
        CLocStave* pStave = located.GetStave(s);
        if (!pStave || !pStave->Params().valid || !pStave->Params().trace)
            continue;
        // Both top lines are compared at the same column, so a sloping staff does not distort the
        // distance.
        TStaffLineSample lines {};
        lines.nX = staff.Centre().x;
        lines.nLines = 5;
        InterpolateStaffLines(lines, *pStave->Params().trace);
        const double d = std::fabs(lines.anY[0] - rows.front());
        // There is no upper limit in practice: the nearest usable stave is returned however far
        // off it lies, and the first one on a tie.
        if (d < best) {
            best = d;
            pBest = pStave;
        }
    }
    return pBest;
}

// The truth stem as the vertical bar finder sees it: the engraver starts a stem inside its head,
// and the stroke's centre column reads on through the head's ink, so the head end follows that
// column's ink run, though not past the centre of the stem's outermost head (a second voice's
// head and stem set against this one's end continue the run).
CRect SeededStemBox(CLocPage& located, const TEngravedTruth& truth, const TTruthItem& stem)
{
    CRect box = stem.box;
    const CRleImage* pRle = located.GetRleImage();
    if (!pRle || box.Height() <= 0)
        return box;
    const bool up = stem.Int("dir") > 0;
    // The limit starts at the box's own edge and moves only outwards, which keeps the bounds of
    // the clamps below in order. With an upward stem ending at 190 and a head centred on row 200
    // it becomes 201, one past the centre row because bottom is exclusive; a run reaching 206 is
    // then cut to 201.
    int limit = up ? box.bottom : box.top;
    for (const TTruthItem* pHead : HeadsOfStem(truth, stem))
        limit = up ? std::max(limit, pHead->Centre().y + 1) : std::min(limit, pHead->Centre().y);
    int y = up ? box.bottom - 1 : box.top;
    int end = y;
    // The call updates y and end to the ink run around the starting row; a non-zero result leaves
    // the truth box as it was.
    if (pRle->GetRunInColumn((box.left + box.right) / 2, y, end) != 0)
        return box;
    if (up)
        box.bottom = std::clamp(end, int(box.bottom), limit);
    else
        box.top = std::clamp(y, limit, int(box.top));
    return box;
}

} // namespace

std::vector<const TTruthItem*> HeadsOfStem(const TEngravedTruth& truth, const TTruthItem& stem)
{
    std::vector<const TTruthItem*> heads;
    for (const TTruthItem* pHead : truth.OfKind("head")) {
        const CRect& h = pHead->box;
        const int half = h.Height() / 2;
        // The boxes first: the fields are read only for the few heads beside the stem.
        if (h.right < stem.box.left - 2 || h.left > stem.box.right + 2)
            continue;
        // By the head's centre: the head of the other voice, set against the stem's end on a
        // shared line, lies just beyond it.
        const int cy = (h.top + h.bottom) / 2;
        if (cy < stem.box.top - half || cy > stem.box.bottom + half)
            continue;
        // The differing defaults keep a head and a stem that both lack a staff from matching each
        // other.
        if (pHead->Int("grace") || pHead->Int("staff", -1) != stem.Int("staff", -2))
            continue;
        heads.push_back(pHead);
    }
    return heads;
}

// Keeps a reference to the truth for its own lookups, so the truth must live as long as the
// oracle.
StemOracle::StemOracle(const TEngravedTruth& truth)
    : OracleProdigy(truth)
    , m_stemTruth(truth)
{
}

prodigy::SymbolData StemOracle::ClassifyDot(const prodigy::TRect& rect)
{
    ScopedTimer timer(m_dMicroseconds);
    const CPoint c = CentreOf(rect);
    for (const TTruthItem* pDots : m_stemTruth.OfKind("dots"))
        if (pDots->box.PtInRect(c))
            return Result(rect, kOracleDotClass);
    return Result(rect, kReject);
}

// Only a flagged stem can match, its box widened by 3 columns and by half the region's height
// above and below, since a flag hangs beside the stem. A miss is answered with the no-flag class,
// not a reject.
prodigy::SymbolData StemOracle::ClassifyFlag(const prodigy::TRect& rect)
{
    ScopedTimer timer(m_dMicroseconds);
    const CPoint c = CentreOf(rect);
    for (const TTruthItem* pStem : m_stemTruth.OfKind("stem")) {
        CRect grown = pStem->box;
        grown.InflateRect(3, rect.height / 2);
        if (grown.PtInRect(c) && pStem->Int("flags") > 0)
            return Result(rect, kOracleFlagBase + pStem->Int("flags"));
    }
    return Result(rect, kOracleNoFlag);
}

// A duration of 2 or more, also assumed when the truth gives none, is answered 170 and a shorter
// one 169; the fill score in AnalyseSeededStems splits heads at the same value.
prodigy::SymbolData StemOracle::ClassifyNotehead(const prodigy::TRect& rect)
{
    ScopedTimer timer(m_dMicroseconds);
    const CPoint c = CentreOf(rect);
    for (const TTruthItem* pHead : m_stemTruth.OfKind("head"))
        if (pHead->box.PtInRect(c))
            return Result(rect, pHead->Int("dur", 2) >= 2 ? 170 : 169);
    return Result(rect, kReject);
}

prodigy::SymbolData StemOracle::ClassifyStemNoteOnLine(const prodigy::TRect& rect)
{
    // No timer here: AnswerStemNote runs its own, and a second one would count the time twice.
    return AnswerStemNote(rect, true);
}

prodigy::SymbolData StemOracle::ClassifyStemNoteInSpace(const prodigy::TRect& rect)
{
    return AnswerStemNote(rect, false);
}

prodigy::SymbolData StemOracle::AnswerStemNote(const prodigy::TRect& rect, bool bOnLine)
{
    // Like the nets, one for heads on lines and one for heads in spaces, each answering only for a
    // head centred in the region: a region half a space off a head sees the head off centre.
    ScopedTimer timer(m_dMicroseconds);
    const CPoint c = CentreOf(rect);
    for (const TTruthItem* pHead : m_stemTruth.OfKind("head")) {
        CRect grown = pHead->box;
        grown.InflateRect(pHead->box.Width() / 2, 0);
        // Even positions are lines. The bit test also holds for negative positions, where a
        // remainder would be -1.
        const bool onLine = (pHead->Int("pos", 0) & 1) == 0;
        // The region's centre may be off by a quarter of the head's height: 5 rows for a head 20
        // rows high, so a region half a space away, about 10 rows, is refused.
        const bool centred = 4 * std::abs(c.y - pHead->Centre().y) <= pHead->box.Height();
        if (grown.PtInRect(c) && centred && onLine == bOnLine)
            return Result(rect, kOracleStemNote);
    }
    return Result(rect, kReject);
}

prodigy::SymbolData StemOracle::ClassifySolidNotehead(const prodigy::TRect& rect)
{
    ScopedTimer timer(m_dMicroseconds);
    return OracleProdigy::ClassifySolidNotehead(rect);
}

// Sums raw counts, so shares taken from a total weigh each page by its size. A new field must be
// added here too, or totals silently lose it.
void TStemFigures::Add(const TStemFigures& o)
{
    stems += o.stems;
    truthHeads += o.truthHeads;
    exactHeads += o.exactHeads;
    foundHeads += o.foundHeads;
    falseHeads += o.falseHeads;
    fillRight += o.fillRight;
    directionTotal += o.directionTotal;
    directionRight += o.directionRight;
    beamedEnds += o.beamedEnds;
    beamCountRight += o.beamCountRight;
    flagStems += o.flagStems;
    flagCountRight += o.flagCountRight;
    dotHeads += o.dotHeads;
    dotsRight += o.dotsRight;
    segmentEnds += o.segmentEnds;
    validSegments += o.validSegments;
    bandCounts += o.bandCounts;
    microseconds += o.microseconds;
}

// Shares are worked out here from the counts. A column whose denominator is 0 prints 100%, because
// Share answers 1 for an empty whole.
std::string TStemFigures::Row(const std::string& name) const
{
    char text[512];
    std::snprintf(text, sizeof text,
        "%-22s stems %4d  heads %5.1f%% (%d/%d)  false %4.1f%%  fill %5.1f%%  dir %5.1f%%  beams %5.1f%% "
        "(%d)  "
        "flags %5.1f%% (%d)  dots %5.1f%% (%d)  segments %5.1f%% (%d)",
        name.c_str(), stems, 100 * Share(exactHeads, truthHeads), exactHeads, truthHeads,
        100 * Share(falseHeads, foundHeads), 100 * Share(fillRight, exactHeads),
        100 * Share(directionRight, directionTotal), 100 * Share(beamCountRight, beamedEnds), beamedEnds,
        100 * Share(flagCountRight, flagStems), flagStems, 100 * Share(dotsRight, dotHeads), dotHeads,
        100 * Share(validSegments, segmentEnds), segmentEnds);
    return text;
}

TStemFigures AnalyseSeededStems(
    CRecogPage& /*page*/, CLocPage& located, const TEngravedTruth& truth, bool bRechoose)
{
    TStemFigures figures;
    // Work buffers for every stave, made once per page.
    std::vector<std::unique_ptr<std::vector<std::int16_t>>> storage;
    // Each stave gets an array of pointers into the vectors in storage. Every vector sits behind
    // its own unique_ptr, so growing storage moves the owners but not the buffers, and the
    // pointers stay valid.
    std::vector<std::unique_ptr<std::int16_t*[]>> pointers;
    for (int s = 0; s < located.GetStaveCount(); ++s) {
        CLocStave* pStave = located.GetStave(s);
        if (!pStave || !pStave->Params().valid)
            continue;
        pointers.push_back(std::make_unique<std::int16_t*[]>(TLocStaveParams::kTraceBuffers));
        for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k) {
            storage.push_back(
                std::make_unique<std::vector<std::int16_t>>(TLocStaveParams::kTraceBufferLength, 0));
            pointers.back()[k] = storage.back()->data();
        }
        pStave->Params().traceBuffers = pointers.back().get();
    }

    CLocStem stem(&located, true);
    using Clock = std::chrono::steady_clock;
    for (const TTruthItem* pTruth : truth.OfKind("stem")) {
        if (pTruth->Int("grace"))
            continue;
        CLocStave* pStave = StaveOfTruthStaff(located, truth, pTruth->Int("staff", -1));
        // A stem without a usable stave is passed over before anything is counted, so neither it
        // nor its heads lower the figures.
        if (!pStave || !pStave->Params().valid || !pStave->Params().traceBuffers)
            continue;
        TLocStaveParams& params = pStave->Params();
        const bool up = pTruth->Int("dir") > 0;
        // Index of the end away from the heads: 0 is the top, 1 the bottom. The same index is used
        // for the beam, the end segment and the direction score.
        const int end = up ? 0 : 1;
        const int left = pTruth->Int("left");
        const int right = pTruth->Int("right");
        const int flags = pTruth->Int("flags");

        // One stem object serves the whole page, so it must be cleared before each seeding.
        stem.Reset();
        stem.m_stem = SeededStemBox(located, truth, *pTruth);
        stem.m_overall = stem.m_stem;
        stem.m_headUnion = stem.m_stem;
        ++figures.stems;
        const std::int64_t bandsBefore = BandBlackCountCalls();
        const auto start = Clock::now();
        if (left > 0 || right > 0) {
            double slope = 0.0;
            if (const TTruthItem* pBeam = BeamAtEnd(truth, *pTruth, up, slope)) {
                // The beam is at least 2 rows thick, and y is its top row: for a downward stem
                // ending at 300 with thickness 8 it starts at 292.
                const int t = std::max(2, params.beamThickness.nMean);
                const int y = up ? pTruth->box.top : pTruth->box.bottom - t;
                // On a side without beams the limit is the stem's own edge, so a stem with beams
                // only on its left gets a stub from the beam box's left to the stem's right.
                const int leftLimit = left > 0 ? int(pBeam->box.left) : int(pTruth->box.left);
                const int rightLimit = right > 0 ? int(pBeam->box.right) : int(pTruth->box.right);
                stem.AttachBeam(y, leftLimit, rightLimit, t, slope, end);
            }
        }
        bool kept = false;
        // Each step builds on the one before, so the order is fixed. A refused stem or a CLocExc
        // leaves kept false: the stem then counts as having found no heads, and the run goes on
        // with the next.
        try {
            stem.FindEndSegments(params, bRechoose);
            stem.CollectSearchCandidates(params);
            if (stem.Recognize(params))
                kept = stem.FinishStem(params) == 0;
        } catch (const CLocExc&) {
        }
        // Elapsed time, with the truth's beam lookup and the nets' answers included.
        figures.microseconds += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        figures.bandCounts += BandBlackCountCalls() - bandsBefore;

        const std::vector<const TTruthItem*> heads = HeadsOfStem(truth, *pTruth);
        figures.truthHeads += int(heads.size());
        const int nFound = kept ? stem.GetNoteCount() : 0;
        figures.foundHeads += nFound;
        // Marks the found notes already paired, so one note cannot satisfy two truth heads; those
        // left unpaired are counted as false heads.
        std::vector<bool> used(std::size_t(std::max(nFound, 0)), false);
        for (const TTruthItem* pHead : heads) {
            const CPoint c = pHead->Centre();
            for (int k = 0; k < nFound; ++k) {
                const TLocNote& note = stem.GetNote(k);
                const CPoint n = note.head.CenterPoint();
                // A match needs the same position code and centres within half the head's box: 12
                // columns and 10 rows for a head of 24 by 20.
                if (used[std::size_t(k)] || note.nPosition != pHead->Int("code")
                    || std::abs(n.x - c.x) > pHead->box.Width() / 2
                    || std::abs(n.y - c.y) > pHead->box.Height() / 2)
                    continue;
                used[std::size_t(k)] = true;
                ++figures.exactHeads;
                figures.fillRight += (note.nFilled != 0) == (pHead->Int("dur", 2) >= 2) ? 1 : 0;
                const int dots = DotsOfHead(truth, *pHead);
                // Heads without dots on either side are not scored, so they cannot inflate the
                // share; a dot found where none is engraved counts as an error.
                if (dots > 0 || note.nDots > 0) {
                    ++figures.dotHeads;
                    figures.dotsRight += note.nDots == dots ? 1 : 0;
                }
                break;
            }
        }
        for (int k = 0; k < nFound; ++k)
            figures.falseHeads += used[std::size_t(k)] ? 0 : 1;
        if (kept && nFound > 0) {
            ++figures.directionTotal;
            figures.directionRight += stem.m_nDirection == end ? 1 : 0;
        }
        // Beams and flags are scored apart: both side counts must be right for a beamed end, and
        // flags found on a beamed stem are not counted.
        if (left > 0 || right > 0) {
            ++figures.beamedEnds;
            const TStemEndBeams& e = stem.EndBeams(end);
            figures.beamCountRight += e.nLeft == left && e.nRight == right ? 1 : 0;
        } else if (flags > 0 || stem.m_nFlags > 0) {
            ++figures.flagStems;
            figures.flagCountRight += stem.m_nFlags == flags ? 1 : 0;
        }
        if (left > 0 || right > 0 || flags > 0) {
            ++figures.segmentEnds;
            figures.validSegments += stem.EndSegmentAt(end).m_nValid ? 1 : 0;
        }
        if (kept) {
            stem.m_nSpare = 0;
            pStave->AddStemSorted(stem);
        }
    }
    // The buffers die with this function, so no stave may keep a pointer to them.
    for (int s = 0; s < located.GetStaveCount(); ++s)
        if (CLocStave* pStave = located.GetStave(s))
            pStave->Params().traceBuffers = nullptr;
    return figures;
}

// Only differences between two readings on the same thread are meaningful.
double ThreadCpuMicros()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

} // namespace qm::test
