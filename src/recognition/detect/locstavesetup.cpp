// The stave-level passes that set up a located stave: the first pass's stems and stem candidates,
// candidates confirmed by the stem-middle net, the per-stem analyses, and the scan for stemless
// head candidates.
#include "recognition/detect/locstave.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/detect/verticalbarfinder.h"
#include "recognition/locate/locpage.h"

#include <QLoggingCategory>

#include <algorithm>
#include <memory>

namespace qm {

Q_LOGGING_CATEGORY(lcStaveStems, "qm.recognition.stems")

namespace {

// The stem-middle net's class for a stem middle.
constexpr int kStemMiddleCode = 191;

int Area(const TRectXYWH& r)
{
    return r.width * r.height;
}

// Right and bottom are exclusive here: x 10 with width 5 and x 12 with width 6 give left 10, right
// 18 and so width 8.
TRectXYWH Bounding(const TRectXYWH& a, const TRectXYWH& b)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return TRectXYWH { left, top, right - left, bottom - top };
}

// The later-starting one begins less than the earlier one's extent after it.
bool StartsWithin(int a, int aSize, int b, int bSize)
{
    return a <= b ? b - a < aSize : a - b < bSize;
}

// Both axes must overlap, and touching is not enough: heights of 10 rows from y 0 and from y 10
// give 10 < 10, which is false.
bool HeadCandidatesOverlap(const TRectXYWH& a, const TRectXYWH& b)
{
    return StartsWithin(a.y, a.height, b.y, b.height) && StartsWithin(a.x, a.width, b.x, b.width);
}

bool ByLeftThenTop(const TRectXYWH& a, const TRectXYWH& b)
{
    return a.x != b.x ? a.x < b.x : a.y < b.y;
}

} // namespace

// Lends the stave a memo of column ink counts for as long as this object lives. If a memo is
// already lent, or there is no image or trace sample, nothing new is lent and params.inkMemo stays
// as it was.
CStaveInkMemo::CStaveInkMemo(TLocStaveParams& params, const CRleImage* pRle)
    : m_params(params)
    , m_pPrevious(params.inkMemo)
{
    const TStaffTrace* pTrace = params.trace;
    if (m_pPrevious || !pRle || !pTrace || pTrace->SampleCount() <= 0)
        return;
    const int margin = 6 * params.LineSpacing();
    // Starting from the image height and 0 lets the first sample inside the image set both limits.
    // If top still is not above bottom after the loop, there are no staff rows to cover.
    int top = pRle->GetHeight();
    int bottom = 0;
    for (int s = 0; s < pTrace->SampleCount(); ++s) {
        top = std::min(top, TStaffTrace::TopLineY(pTrace->aSample[s]));
        bottom = std::max(bottom, TStaffTrace::BottomLineY(pTrace->aSample[s]) + 1);
    }
    if (top >= bottom)
        return;
    // One memo object per thread, given this stave's rows anew at each lending. m_pLent marks this
    // object as the lender, so a nested one does not make the memo forget.
    thread_local TColumnInkMemo t_memo;
    t_memo.SetWindow(*pRle, top - margin, bottom + margin);
    params.inkMemo = &t_memo;
    m_pLent = &t_memo;
}

CStaveInkMemo::~CStaveInkMemo()
{
    if (m_pLent)
        m_pLent->Forget();
    // Puts back what the constructor found, which is null unless an outer object had lent a memo.
    m_params.inkMemo = m_pPrevious;
}

void CLocStave::SetupFromFirstPass(std::int16_t** ppBuffers, const std::vector<TVerticalBar>& stems,
    const std::vector<TVerticalBar>& candidates)
{
    if (!m_params.valid)
        throw CLocExc_BadStaveParams();
    m_params.traceBuffers = ppBuffers;
    for (const TVerticalBar& c : candidates) {
        // The cast keeps 16 bits, so an extent of 40000 turns into -25536 and the candidate is
        // refused below. Candidates past kMaxStemCandidates are left out without a throw.
        const int w = std::int16_t(c.x1 - c.x0);
        const int h = std::int16_t(c.y1 - c.y0);
        if (w > 0 && h > 0 && m_nStemCandidates < kMaxStemCandidates)
            m_aStemCandidates[m_nStemCandidates++] = TRectXYWH { c.x0, c.y0, w, h };
    }
    // Stems are stored in the order given. The insertion in CheckStemCandidates needs that order
    // to be by falling left edge.
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const CRect r = stems[i].ToRect();
        if (r.IsRectEmpty())
            continue;
        // The first pass stops one record short of the capacity, which leaves room for a confirmed
        // candidate. The throw keeps the stems stored so far but skips the two calls at the end.
        if (m_nStems >= kMaxStems - 1) {
            qCWarning(lcStaveStems, "stave %d: %d first-pass stems dropped, the stave is full", m_nNumber,
                int(stems.size() - i));
            throw CLocExc_NoEmptyStem();
        }
        CLocStem& stem = m_pStems[m_nStems];
        stem.Reset();
        stem.m_stem = r;
        stem.m_overall = r;
        ++m_nStems;
    }
    // Confirmed candidates join first, so that the end analysis covers them along with the first
    // pass's stems.
    CheckStemCandidates();
    AnalyseStemEnds(false);
}

// Works in two steps: candidates that an existing stem already covers are dropped, then each
// remaining one becomes a stem only if the net names its middle a stem middle. Without nets no
// candidate is added.
void CLocStave::CheckStemCandidates()
{
    std::vector<TRectXYWH> kept;
    for (int i = 0; i < m_nStemCandidates; ++i) {
        const TRectXYWH& c = m_aStemCandidates[i];
        bool covered = false;
        for (int s = 0; s < m_nStems && !covered; ++s) {
            const TRectXYWH stem = CRectToXYWH(m_pStems[s].m_stem);
            const int smaller = std::min(Area(c), Area(stem));
            // Covered means at least half of the smaller area is shared. With a smaller area of
            // 60, an overlap of 30 gives 500 and counts, while 29 gives 483 and does not. An empty
            // rectangle never counts as covered.
            covered = smaller > 0 && RectOverlapArea(c, stem) * 1000 / smaller >= 500;
        }
        if (!covered)
            kept.push_back(c);
    }
    prodigy::Prodigy* pNets = m_pPage ? m_pPage->GetNets() : nullptr;
    if (!pNets)
        return;
    const int S = m_params.LineSpacing();
    const int d = 3 * S;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const TRectXYWH& c = kept[i];
        // The middle column of the candidate: x 10 with width 3 gives (20 + 3 - 1) / 2 = 11. The
        // net then sees a square three staff spaces wide around the middle, whatever the
        // candidate's own size.
        const int cx = (2 * c.x + c.width - 1) / 2;
        const int cy = (2 * c.y + c.height - 1) / 2;
        prodigy::TRect box;
        box.x = cx - d / 2;
        box.y = cy - d / 2;
        box.width = d;
        box.height = d;
        if (pNets->ClassifyStemMiddle(box).code != kStemMiddleCode)
            continue;
        if (m_nStems >= kMaxStems) {
            qCWarning(
                lcStaveStems, "stave %d: confirmed stem candidates dropped, the stave is full", m_nNumber);
            // A full stave is a record condition, not a caller's bad index: raised as one so that
            // the stave's handler ends its set-up instead of the index exception failing the page.
            throw CLocExc_NoEmptyStem();
        }
        // Insertion from the end into a list held right to left. With left edges 90, 50, 20 and a
        // candidate at 60, the records of 20 and 50 move up one place and the candidate takes
        // index 1. Going from the last record down keeps each record from being overwritten before
        // it is copied.
        int j = m_nStems - 1;
        while (j >= 0 && m_pStems[j].m_stem.left < c.x) {
            m_pStems[j + 1].CopyFrom(m_pStems[j]);
            --j;
        }
        CLocStem& stem = m_pStems[j + 1];
        stem.SetOwner(m_pPage);
        // The record may still hold the stem just moved up from it, so it is emptied before its
        // rectangles are set.
        stem.Reset();
        stem.m_stem = XYWHToCRect(c);
        stem.m_overall = stem.m_stem;
        ++m_nStems;
    }
}

void CLocStave::AnalyseStemEnds(bool bRechoose)
{
    for (int k = 0; k < m_nStems; ++k) {
        try {
            m_pStems[k].FindEndSegments(m_params, bRechoose);
        } catch (const CLocExc&) {
            // This stem keeps no end segments; the others go on.
        }
    }
}

void CLocStave::AnalyseStems()
{
    const CStaveInkMemo memo(m_params, m_pPage ? m_pPage->GetRleImage() : nullptr);
    // A loop of its own, finished before the first Recognize: that call takes the parameters as
    // changeable, so candidates collected in between could rest on different size estimates from
    // stem to stem.
    for (int k = 0; k < m_nStems; ++k)
        m_pStems[k].CollectSearchCandidates(m_params);
    for (int k = 0; k < m_nStems; ++k) {
        try {
            m_pStems[k].Recognize(m_params);
        } catch (const CLocExc&) {
            // An unrecognised stem stays as it is.
        }
    }
}

// Follows each staff position across the trace, tests a head-sized box at every pixel with a
// plausible vertical run, and joins neighbouring hits as they come. The sort and
// MergeHeadCandidates then combine hits from different rows.
void CLocStave::ScanHeadCandidates()
{
    m_nHeadScanTests = 0;
    const TStaffTrace* pTrace = m_params.trace;
    const CRleImage* pRle = m_pPage ? m_pPage->GetRleImage() : nullptr;
    if (!pTrace || !pRle)
        return;
    const int S = m_params.LineSpacing();
    const int N = pTrace->aSample[0].nLines;
    const int samples = pTrace->SampleCount();
    TLocNote note(m_pPage);
    CStaveInkMemo lent(m_params, pRle);
    TColumnInkMemo& memo = lent.Memo();
    // The run lookup answers a pixel past a column's last run with a run of length 1, which the
    // length test below refuses as it refuses white.
    const bool memoSkipsWhite = int(0.5 * S) > 1;
    // For five lines i runs from -8 to 15. One position is followed through all samples before the
    // next begins, so hits that are neighbours along a row also follow each other in the list.
    for (int i = -(2 * N - 2); i < 4 * N - 4; ++i) {
        for (int k = 0; k + 1 < samples; ++k) {
            const TStaffLineSample& a = pTrace->aSample[k];
            const TStaffLineSample& b = pTrace->aSample[k + 1];
            const int span = b.nX - a.nX + 1;
            const int ya = a.GetPositionY(i);
            const int dy = b.GetPositionY(i) - ya;
            const CSize box = m_params.GetHeadBox(a);
            const int u = (box.cx + 1) / 2;
            const int t = S / 2;
            // The loop's own step advances the column record with the old x before x grows, so
            // each continue below keeps the record level with x.
            const std::int16_t* pColumn = pRle->FindColumnRecord(a.nX, pRle->m_pColumns);
            for (int x = a.nX; x <= b.nX - 2; pColumn = pRle->NextColumnRecord(pColumn, x), ++x) {
                // Interpolates the row between two samples. With a.nX 100, b.nX 109 and dy 5 the
                // span is 10, so x 100 adds 0 and x 107, the last column visited, adds 8 * 5 / 10
                // = 4.
                const int y = ya + (x - a.nX + 1) * dy / span;
                // A white pixel is passed on the memo's counts, without the run lookup.
                if (memoSkipsWhite && y >= 0 && x >= 0 && x < pRle->GetWidth() && memo.Covers(*pRle, y, y + 1)
                    && memo.Count(x, y, y + 1) == 0)
                    continue;
                int start = y;
                int end = 0;
                if (y < 0 || pRle->GetRunInColumnRecord(x, start, end, pColumn) != 0)
                    continue;
                const int L = end - start + 1;
                // Both ends of the run count. For S = 10 runs of 5 to 100 rows pass, which spares
                // the head search thin strokes such as staff lines.
                if (L < int(0.5 * S) || L > 10 * S)
                    continue;
                // With u 7 and t 5 a pixel at (100, 50) gives the corners (93, 46) and (107, 54).
                // The box is const, so what is recorded is this probe box and not a fitted one.
                const CRect test(x - u, y - t + 1, x + u, y + t - 1);
                ++m_nHeadScanTests;
                note.Reset();
                if (!note.FindFilledHeadBesideStem(1, 0, test, m_params, &memo))
                    continue;
                const TRectXYWH r = CRectToXYWH(test);
                if (!m_headCandidates.empty()) {
                    TRectXYWH& last = m_headCandidates.back();
                    const int smaller = std::min(Area(r), Area(last));
                    // Only the latest candidate is compared, and only on identical rows. For boxes
                    // 15 wide, a hit 4 columns further on shares 11/15 = 0.73 and widens it, while
                    // one 5 further shares 0.67 and starts a new candidate. Hits on a row shifted
                    // by the slope are left to the later merge.
                    if (last.y == r.y && last.y + last.height == r.y + r.height && smaller > 0
                        && float(RectOverlapArea(r, last)) / float(smaller) > 0.7f) {
                        last = Bounding(last, r);
                        continue;
                    }
                }
                m_headCandidates.push_back(r);
            }
        }
    }
    std::sort(m_headCandidates.begin(), m_headCandidates.end(), ByLeftThenTop);
    MergeHeadCandidates();
}

// Gathers overlapping candidates into groups and replaces each group by the heads that probe stems
// find in it. A candidate that overlaps no other stays unchanged, while a group whose probes find
// nothing disappears. The list must arrive sorted by left edge.
void CLocStave::MergeHeadCandidates()
{
    std::vector<TRectXYWH>& list = m_headCandidates;
    list.reserve(2 * list.size());
    std::vector<TRectXYWH> output;
    std::size_t j = 0;
    while (j < list.size()) {
        TRectXYWH group = list[j];
        bool joined = false;
        std::size_t k = j + 1;
        while (k < list.size()) {
            // By the sort order, everything after this entry also starts right of the group.
            if (list[k].x > group.x + group.width - 1)
                break;
            if (HeadCandidatesOverlap(list[k], group)) {
                group = Bounding(group, list[k]);
                list.erase(list.begin() + std::ptrdiff_t(k));
                joined = true;
                // The grown group may now reach an entry passed over before. A group on rows 0 to
                // 9 misses one starting at row 12, but after joining rows 8 to 15 it meets it.
                k = j + 1;
                continue;
            }
            ++k;
        }
        if (!joined) {
            ++j;
            continue;
        }
        // After the erase j already names the next candidate, so it is not advanced.
        list.erase(list.begin() + std::ptrdiff_t(j));
        SplitByProbeStems(group, output);
    }
    // The probes' heads are added only after the loop, so they are not grouped again. Appending
    // breaks the order, hence the second sort.
    list.insert(list.end(), output.begin(), output.end());
    std::sort(list.begin(), list.end(), ByLeftThenTop);
}

void CLocStave::SplitByProbeStems(const TRectXYWH& group, std::vector<TRectXYWH>& output)
{
    // A stem record is large: one probe, kept off the worker's stack, serves both edges.
    auto pStem = std::make_unique<CLocStem>(m_pPage, true);
    const auto probe = [&](int left) {
        pStem->Reset();
        // A probe three columns wide over the group's rows, with the last column and row included
        // in the rectangle.
        pStem->m_stem = CRect(left, group.y, left + 2, group.y + group.height - 1);
        pStem->m_overall = pStem->m_stem;
        try {
            pStem->RecognizeLight(m_params);
        } catch (const CLocExc&) {
            // A probe that fails finds no heads.
        }
        for (int n = 0; n < pStem->m_nNotes; ++n)
            output.push_back(CRectToXYWH(pStem->m_aNotes[n].head));
    };
    probe(group.x);
    // Only a group wider than 1.75 staff spaces gets a second probe: for S = 10 that starts at
    // width 18. From x 100 and width 20 it covers the last three columns, 117 to 119.
    if (group.width * 1000 > 1750 * m_params.LineSpacing())
        probe(group.x + group.width - 3);
}

void CLocStave::DropBeamedHeadCandidates()
{
    const int S = m_params.LineSpacing();
    for (int s = 0; s < m_nStems; ++s) {
        for (int e = 0; e < 2; ++e) {
            const TLocBeamLine& segment = m_pStems[s].EndSegmentAt(e);
            if (!segment.m_nValid)
                continue;
            const CPoint p = segment.m_start;
            const CPoint q = segment.m_end;
            const int t = segment.m_nThickness;
            // Short segments are not taken as beams here: for S = 10 one of 19 columns is passed
            // over.
            if (q.x - p.x + 1 < 2 * S)
                continue;
            // Counts down because erasing moves later entries forward. The test before the
            // decrement also ends the loop properly for an empty list with its unsigned index.
            for (std::size_t i = m_headCandidates.size(); i-- > 0;) {
                const TRectXYWH& c = m_headCandidates[i];
                // A candidate goes if it meets the segment's line, the same line shifted by the
                // thickness, or is joined to the segment by the solid test.
                if (SegmentCrossesRect(c, p, q)
                    || SegmentCrossesRect(c, CPoint(p.x, p.y + t), CPoint(q.x, q.y + t))
                    || segment.IsSolidTo(XYWHToCRect(c), m_params))
                    m_headCandidates.erase(m_headCandidates.begin() + std::ptrdiff_t(i));
            }
        }
    }
}

// Checks what the insertion in CheckStemCandidates relies on: left edges never rise from one stem
// to the next, though equal ones are allowed, and the records past the count are blank.
bool CLocStave::StemsInOrder() const
{
    for (int k = 0; k + 1 < m_nStems; ++k)
        if (m_pStems[k].m_stem.left < m_pStems[k + 1].m_stem.left)
            return false;
    for (int k = m_nStems; k < kMaxStems; ++k) {
        const CLocStem& stem = m_pStems[k];
        if (stem.m_nValid || stem.m_nNotes || !stem.m_stem.IsRectEmpty() || stem.m_aEndSegments[0].m_nValid
            || stem.m_aEndSegments[1].m_nValid)
            return false;
    }
    return true;
}

} // namespace qm
