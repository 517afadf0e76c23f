#include "recognition/locate/freesymbollocator.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/analysis/trillcheck.h"
#include "recognition/classify/prodigy.h"
#include "recognition/classify/symbolcodes.h"
#include "recognition/detect/fingeringfinder.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/notetracer.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/detect/resttracer.h"
#include "recognition/detect/stemlessnotes.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/markrecognizer.h"
#include "recognition/locate/measurerepeattest.h"
#include "recognition/locate/noteareacollector.h"
#include "recognition/run/recogpage.h"

#include "framework/progress/progressinterface.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qm {

namespace {

// The rest codes of the located rests start above this base (112 whole .. 117 32nd).
constexpr int kFreeRestCodeBase = 110;
// The page text is read: single digits left over become fingerings.
constexpr DWORD kFreePageTextSetting = 515;
// The columns of the strips along the page CutBands lists its candidates in.
constexpr int kStripColumns = 64;

CRect FreeBoxRect(const TCandidateBox& box)
{
    return CRect(box.Left(), box.top, box.right, box.bottom);
}

TCandidateBox FreeCandidate(int left, int top, int right, int bottom)
{
    return TCandidateBox { std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom) };
}

// Whether the point lies inside the box, bounds inclusive, left edge by its absolute value.
bool FreeHolds(const TCandidateBox& box, int x, int y)
{
    return x >= box.Left() && x <= box.right && y >= box.top && y <= box.bottom;
}

// A corner of either box inside the other.
bool FreeCornersMeet(const TCandidateBox& a, const TCandidateBox& b)
{
    const auto corners = [](const TCandidateBox& p, const TCandidateBox& q) {
        return FreeHolds(q, p.Left(), p.top) || FreeHolds(q, p.right, p.top)
            || FreeHolds(q, p.Left(), p.bottom) || FreeHolds(q, p.right, p.bottom);
    };
    return corners(a, b) || corners(b, a);
}

bool FreeContains(const CRect& outer, const CRect& inner)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top
        && inner.bottom <= outer.bottom;
}

// Whether a chord stands just right of the box (its heads or their accidentals beginning within a
// line spacing right of it, rows meeting): an arpeggio stands there, a time signature or a clef
// the test takes for wavy stands farther from the first note.
bool FreeChordBeside(const CLocPage& page, const CRect& box, int spacing)
{
    for (int n = 0; n < page.GetStaveCount(); ++n) {
        CLocStave& stave = *page.GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            const CLocStem& stem = stave.GetStem(k);
            if (stem.GetNoteCount() <= 0)
                continue;
            CRect chord = stem.GetNote(0).head;
            for (int h = 0; h < stem.GetNoteCount(); ++h) {
                const TLocNote& note = stem.GetNote(h);
                chord.UnionRect(&chord, &note.head);
                if (note.nAccidental >= 0)
                    chord.UnionRect(&chord, &note.accidental);
            }
            if (2 * (chord.left - box.right) >= -spacing && chord.left - box.right <= spacing
                && chord.top < box.bottom && box.top < chord.bottom)
                return true;
        }
    }
    return false;
}

int FreeMiddleLineY(const TStaffLineSample& s)
{
    return (TStaffTrace::TopLineY(s) + TStaffTrace::BottomLineY(s)) / 2;
}

} // namespace

CFreeSymbolLocator::CFreeSymbolLocator(const CRleImage* pImage, const TBilevelBitmapInfo* pBitmap,
    const TStaffParamTable* pStaffs, CLocPage* pPage)
    : m_pImage(pImage)
    , m_pBitmap(pBitmap)
    , m_pStaffs(pStaffs)
    , m_pPage(pPage)
    , m_nWidth(pImage ? pImage->GetWidth() : 0)
    , m_nHeight(pImage ? pImage->GetHeight() : 0)
    , m_profile(std::size_t(std::max(m_nWidth, m_nHeight)) + 16, 0)
{
    m_candidates.reserve(kInitialCapacity);
}

CFreeSymbolLocator::~CFreeSymbolLocator() = default;

int CFreeSymbolLocator::MeanSpacing() const
{
    const int n = m_pStaffs ? m_pStaffs->StaffCount() : 0;
    if (n == 0)
        return 1;
    long long sum = 0;
    for (int s = 0; s < n; ++s)
        sum += std::int16_t(m_pStaffs->aStaff[s].nSpacing);
    return std::max(1, int(sum / n));
}

void CFreeSymbolLocator::DropHiddenCandidates()
{
    if (m_hidden.empty())
        return;
    // Only hidden rectangles with area can cover: sorted by their left edge, those a candidate
    // meets start within the widest one's width left of it and before its right edge.
    std::vector<TRectXYWH> hidden;
    hidden.reserve(m_hidden.size());
    int widest = 0;
    for (const CRect& rect : m_hidden) {
        const TRectXYWH r = CRectToXYWH(rect);
        if (r.width > 0 && r.height > 0) {
            hidden.push_back(r);
            widest = std::max(widest, r.width);
        }
    }
    std::sort(hidden.begin(), hidden.end(), [](const TRectXYWH& a, const TRectXYWH& b) { return a.x < b.x; });
    for (std::size_t k = 0; k < m_candidates.size();) {
        const TRectXYWH c = CRectToXYWH(FreeBoxRect(m_candidates[k]));
        const long long area = (long long)c.width * c.height;
        long long covered = 0;
        auto it = std::lower_bound(
            hidden.begin(), hidden.end(), c.x - widest, [](const TRectXYWH& r, int x) { return r.x <= x; });
        for (; it != hidden.end() && it->x < c.x + c.width; ++it)
            covered += RectOverlapArea(c, *it);
        if (area > 0 && 2 * covered > area)
            RemoveAt(k);
        else
            ++k;
    }
}

void CFreeSymbolLocator::DropMaskRemnants()
{
    if (!m_pPage || !m_pImage || !m_pPage->IsMaskShown() || m_candidates.empty())
        return;
    const int width = m_pImage->GetWidth();
    const int height = m_pImage->GetHeight();
    // The ink of the one-pixel ring around each candidate, masked page first.
    const auto ring = [&](const CRect& box) {
        std::int32_t ink = 0;
        const int l = std::max(box.left - 1, 0);
        const int r = std::min<int>(box.right + 1, width);
        const int t = std::max(box.top - 1, 0);
        const int b = std::min<int>(box.bottom + 1, height);
        if (l >= r || t >= b)
            return ink;
        if (box.top - 1 >= 0)
            ink += m_pImage->ColumnBlackCount(TRectXYWH { l, box.top - 1, r - l, 1 }, nullptr);
        if (box.bottom < height)
            ink += m_pImage->ColumnBlackCount(TRectXYWH { l, box.bottom, r - l, 1 }, nullptr);
        if (box.left - 1 >= 0)
            ink += m_pImage->ColumnBlackCount(TRectXYWH { box.left - 1, t, 1, b - t }, nullptr);
        if (box.right < width)
            ink += m_pImage->ColumnBlackCount(TRectXYWH { box.right, t, 1, b - t }, nullptr);
        return ink;
    };
    std::vector<std::int32_t> masked;
    masked.reserve(m_candidates.size());
    for (const TCandidateBox& c : m_candidates)
        masked.push_back(ring(FreeBoxRect(c)));
    m_pPage->StoreMaskImage();
    std::vector<bool> remnant(m_candidates.size(), false);
    for (std::size_t k = 0; k < m_candidates.size(); ++k)
        remnant[k] = ring(FreeBoxRect(m_candidates[k])) > masked[k] + 2;
    m_pPage->StoreMaskImage();
    for (std::size_t k = m_candidates.size(); k-- > 0;)
        if (remnant[k])
            RemoveAt(k);
}

void CFreeSymbolLocator::Run(CProgressInterface* pProgress)
{
    if (!pProgress) {
        CutBands();
        DropHiddenCandidates();
        DropMaskRemnants();
        RecognizeCandidates(nullptr);
        return;
    }
    pProgress->BeginSteps(2);
    CutBands();
    DropHiddenCandidates();
    DropMaskRemnants();
    pProgress->StepBy(1);
    if (!pProgress->IsCancelled()) {
        RecognizeCandidates(pProgress);
        pProgress->StepBy(1);
    }
    pProgress->EndSteps();
}

bool CFreeSymbolLocator::ClipToPage(TShortRect& rect) const
{
    rect.Set(std::max<int>(rect.left, 0), std::max<int>(rect.top, 0), std::min<int>(rect.right, m_nWidth),
        std::min<int>(rect.bottom, m_nHeight));
    return !rect.IsEmpty();
}

void CFreeSymbolLocator::CutBands()
{
    m_nBands = 0;
    const int n = m_pStaffs ? m_pStaffs->StaffCount() : 0;
    if (n == 0 || !m_pImage)
        return;
    m_strips.assign(std::size_t(std::max(m_nWidth, 1) + kStripColumns - 1) / kStripColumns, {});
    for (std::size_t k = 0; k < m_candidates.size(); ++k)
        ListInStrips(k);
    // The strips serve this pass alone: later passes change the candidates without them.
    struct TStripsEnd
    {
        std::vector<std::vector<std::uint32_t>>& strips;
        ~TStripsEnd() { strips.clear(); }
    } stripsEnd { m_strips };
    const auto height = [](const TStaffTrace& t) {
        return TStaffTrace::BottomLineY(t.aSample[0]) - TStaffTrace::TopLineY(t.aSample[0]);
    };
    for (int k = 0; k <= 2 * n; ++k) {
        TShortRect band {};
        int d = 0;
        if (k % 2 == 1) {
            if (!(m_nFlags & FREE_STAFF_BANDS))
                continue;
            const TStaffTrace& t = m_pStaffs->aStaff[k / 2];
            const TStaffLineSample& F = t.aSample[0];
            const TStaffLineSample& L = t.LastSample();
            d = height(t);
            band.Set(F.nX, std::min(TStaffTrace::TopLineY(F), TStaffTrace::TopLineY(L)) - d / 2, L.nX,
                std::max(TStaffTrace::BottomLineY(F), TStaffTrace::BottomLineY(L)) + d / 2);
        } else {
            if (!(m_nFlags & FREE_GAP_BANDS))
                continue;
            if (k == 0) {
                const TStaffTrace& t = m_pStaffs->aStaff[0];
                const TStaffLineSample& F = t.aSample[0];
                const TStaffLineSample& L = t.LastSample();
                d = height(t);
                band.Set(F.nX, 0, L.nX, std::min(TStaffTrace::TopLineY(F), TStaffTrace::TopLineY(L)));
            } else if (k == 2 * n) {
                const TStaffTrace& t = m_pStaffs->aStaff[n - 1];
                const TStaffLineSample& F = t.aSample[0];
                const TStaffLineSample& L = t.LastSample();
                d = height(t);
                band.Set(F.nX, std::max(TStaffTrace::BottomLineY(F), TStaffTrace::BottomLineY(L)), L.nX,
                    m_nHeight);
            } else {
                const TStaffTrace& above = m_pStaffs->aStaff[k / 2 - 1];
                const TStaffTrace& below = m_pStaffs->aStaff[k / 2];
                d = (height(above) + height(below)) / 2;
                band.Set(std::min(above.aSample[0].nX, below.aSample[0].nX),
                    std::min(TStaffTrace::BottomLineY(above.aSample[0]),
                        TStaffTrace::BottomLineY(above.LastSample())),
                    std::max(above.LastSample().nX, below.LastSample().nX),
                    std::max(
                        TStaffTrace::TopLineY(below.aSample[0]), TStaffTrace::TopLineY(below.LastSample())));
            }
        }
        if (band.top < 0)
            band.top = 0;
        if (!ClipToPage(band))
            continue;
        ++m_nBands;
        SplitColumns(band, d / 2);
    }
}

void CFreeSymbolLocator::SplitColumns(const TShortRect& band, int nReach)
{
    const int w = band.Width();
    if (w <= 0 || band.Height() <= 0)
        return;
    if (m_segmentColumns.size() < std::size_t(w) + 1)
        m_segmentColumns.resize(std::size_t(w) + 1);
    std::int16_t* c = m_segmentColumns.data();
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    m_pImage->ColumnProfile(band, nMin, nMax, nMean, c, m_pImage->m_pColumns);
    for (int i = 0; i + 1 < w; ++i)
        c[i] = std::int16_t(c[i + 1] - c[i]);
    c[w - 1] = 0;
    // Rises fold into their first column, falls into their last.
    for (int i = 0; i < w;) {
        if (c[i] > 0) {
            int j = i + 1;
            while (j < w && c[j] > 0) {
                c[i] = std::int16_t(c[i] + c[j]);
                c[j] = 0;
                ++j;
            }
            i = j;
        } else if (c[i] < 0) {
            int j = i;
            while (j + 1 < w && c[j + 1] < 0) {
                c[j + 1] = std::int16_t(c[j + 1] + c[j]);
                c[j] = 0;
                ++j;
            }
            i = j + 1;
        } else {
            ++i;
        }
    }
    for (int i = 0; i < w;) {
        if (c[i] <= 3) {
            ++i;
            continue;
        }
        // The fall whose columns sum closest to the rise, in columns [from, to) past it.
        const auto fallBetween = [&](int from, int to) {
            int sum = c[i];
            int best = -1;
            int bestAbs = 0;
            for (int j = i + 1; j < w && j < i + to; ++j) {
                sum += c[j];
                if (j >= i + from && c[j] < 0 && (best < 0 || std::abs(sum) < bestAbs)) {
                    best = j;
                    bestAbs = std::abs(sum);
                }
            }
            return best;
        };
        int best = fallBetween(1, nReach);
        // Some fonts draw whole and half rests wider than the reach: a rise with no fall within
        // it may end a quarter further, where the columns between hold the same ink, as a block's
        // do (a slur's arc rises and falls a row here and there).
        if (best < 0) {
            best = fallBetween(nReach, nReach + nReach / 4);
            for (int j = i + 1; j < best; ++j)
                if (c[j] != 0)
                    best = -1;
        }
        if (best - i > 1) {
            TShortRect box;
            // The box reaches the last column before the fall.
            box.Set(band.left + i, band.top, band.left + best + 1, band.bottom);
            SplitRows(box);
            i = std::max(i + 1, (i + best) / 2 + 2);
        } else {
            ++i;
        }
    }
}

void CFreeSymbolLocator::RowRuns(const TShortRect& box, std::vector<std::pair<int, int>>& runs)
{
    runs.clear();
    const int h = box.Height();
    if (h <= 0 || box.Width() <= 0)
        return;
    if (m_segmentRows.size() < std::size_t(h))
        m_segmentRows.resize(std::size_t(h));
    std::int16_t* rows = m_segmentRows.data();
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    if (!m_pImage->RowProfile(box, nMin, nMax, nMean, rows, m_pImage->m_pRows) && nMax == 0)
        return;
    for (int y = 0; y < h;) {
        if (rows[y] <= 1) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < h && rows[end] != 0)
            ++end;
        runs.emplace_back(y, end);
        y = end;
    }
}

void CFreeSymbolLocator::SplitRows(const TShortRect& box)
{
    std::vector<std::pair<int, int>> runs;
    RowRuns(box, runs);
    for (const auto& run : runs) {
        TShortRect part;
        part.Set(box.left, box.top + run.first, box.right, box.top + run.second);
        SplitInkColumns(part);
    }
}

void CFreeSymbolLocator::SplitInkColumns(const TShortRect& box)
{
    const int w = box.Width();
    if (w <= 0 || box.Height() <= 0)
        return;
    std::int16_t* c = m_profile.data();
    int m = 0;
    int nMax = 0;
    int nMean = 0;
    m_pImage->ColumnProfile(box, m, nMax, nMean, c, m_pImage->m_pColumns);
    for (int x = 0; x < w;) {
        if (c[x] <= m + 2) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < w && c[end] >= m + 2)
            ++end;
        TShortRect part;
        part.Set(box.left + x, box.top, box.left + end, box.bottom);
        MakeCandidates(part);
        x = end;
    }
}

void CFreeSymbolLocator::MakeCandidates(const TShortRect& box)
{
    std::vector<std::pair<int, int>> runs;
    RowRuns(box, runs);
    for (const auto& run : runs)
        AddMerged(FreeCandidate(box.left, box.top + run.first, box.right, box.top + run.second));
}

namespace {

// The strips a box's columns reach (from its left corner to its right one, whichever comes first),
// the outer ones taking what lies beyond the page.
std::pair<std::size_t, std::size_t> FreeStripsOf(const TCandidateBox& box, std::size_t strips)
{
    const int a = std::min<int>(box.Left(), box.right);
    const int b = std::max<int>(box.Left(), box.right);
    const auto strip = [strips](int x) {
        return std::min<std::size_t>(std::size_t(std::max(x, 0) / kStripColumns), strips - 1);
    };
    return { strip(a), strip(b) };
}

} // namespace

std::size_t CFreeSymbolLocator::LastMeeting(const TCandidateBox& box) const
{
    const std::size_t none = m_candidates.size();
    if (m_strips.empty()) {
        for (std::size_t k = m_candidates.size(); k-- > 0;)
            if (FreeCornersMeet(m_candidates[k], box))
                return k;
        return none;
    }
    // Boxes that meet share a column (a corner of one lies in the other's columns), so share a
    // strip: the last of those in the box's strips is the last of all.
    std::size_t last = none;
    const auto range = FreeStripsOf(box, m_strips.size());
    for (std::size_t s = range.first; s <= range.second; ++s)
        for (const std::uint32_t k : m_strips[s])
            if ((last == none || k > last) && FreeCornersMeet(m_candidates[k], box))
                last = k;
    return last;
}

void CFreeSymbolLocator::ListInStrips(std::size_t k)
{
    const auto range = FreeStripsOf(m_candidates[k], m_strips.size());
    for (std::size_t s = range.first; s <= range.second; ++s)
        m_strips[s].push_back(std::uint32_t(k));
}

void CFreeSymbolLocator::RenumberInStrips(std::size_t from, std::size_t to)
{
    const auto range = FreeStripsOf(m_candidates[from], m_strips.size());
    for (std::size_t s = range.first; s <= range.second; ++s)
        for (std::uint32_t& k : m_strips[s])
            if (k == from)
                k = std::uint32_t(to);
}

void CFreeSymbolLocator::RemoveListed(std::size_t k)
{
    if (!m_strips.empty()) {
        const auto range = FreeStripsOf(m_candidates[k], m_strips.size());
        for (std::size_t s = range.first; s <= range.second; ++s) {
            std::vector<std::uint32_t>& strip = m_strips[s];
            const auto it = std::find(strip.begin(), strip.end(), std::uint32_t(k));
            if (it != strip.end()) {
                *it = strip.back();
                strip.pop_back();
            }
        }
        // RemoveAt moves the last candidate into the gap.
        if (k + 1 < m_candidates.size())
            RenumberInStrips(m_candidates.size() - 1, k);
    }
    RemoveAt(k);
}

void CFreeSymbolLocator::AddMerged(TCandidateBox box)
{
    for (;;) {
        const std::size_t hit = LastMeeting(box);
        if (hit == m_candidates.size()) {
            if (m_candidates.size() == m_candidates.capacity())
                m_candidates.reserve(m_candidates.capacity() + kCapacityStep);
            m_candidates.push_back(box);
            if (!m_strips.empty())
                ListInStrips(m_candidates.size() - 1);
            return;
        }
        const TCandidateBox found = m_candidates[hit];
        RemoveListed(hit);
        box = FreeCandidate(std::min(found.Left(), box.Left()), std::min(found.top, box.top),
            std::max(found.right, box.right), std::max(found.bottom, box.bottom));
    }
}

void CFreeSymbolLocator::RemoveAt(std::size_t k)
{
    m_candidates[k] = m_candidates.back();
    m_candidates.pop_back();
}

void CFreeSymbolLocator::RemoveClaimed()
{
    for (std::size_t k = 0; k < m_candidates.size();) {
        if (m_candidates[k].IsClaimed())
            RemoveAt(k);
        else
            ++k;
    }
}

int CFreeSymbolLocator::NearestStaff(const CRect& box) const
{
    const int n = m_pStaffs ? m_pStaffs->StaffCount() : 0;
    const long long cx = (box.left + box.right) / 2;
    const long long cy = (box.top + box.bottom) / 2;
    int best = -1;
    long long bestCost = 0;
    for (int s = 0; s < n; ++s) {
        const TStaffTrace& t = m_pStaffs->aStaff[s];
        const long long x1 = t.aSample[0].nX;
        const long long y1 = FreeMiddleLineY(t.aSample[0]);
        const long long x2 = t.LastSample().nX;
        const long long y2 = FreeMiddleLineY(t.LastSample());
        long long cost = 0;
        if (cx < x1)
            cost = (cx - x1) * (cx - x1) + (cy - y1) * (cy - y1);
        else if (cx > x2)
            cost = (cx - x2) * (cx - x2) + (cy - y2) * (cy - y2);
        else
            cost = (cy - (y1 + y2) / 2) * (cy - (y1 + y2) / 2);
        if (best < 0 || cost < bestCost) {
            best = s;
            bestCost = cost;
        }
    }
    return best;
}

bool CFreeSymbolLocator::RecognizeRest(CRect& box, int nStaff)
{
    CRect q = box;
    int kind = 0;
    int score = 0;
    if (!m_pRests->RecognizeRest(q, nStaff, kind, score))
        return false;
    // A flagged rest cut apart: the piece just above joins it while the whole is still a rest.
    while (kind >= REST_EIGHTH && kind <= REST_THIRTY_SECOND) {
        const int w = q.Width();
        const int h = q.Height();
        std::size_t above = m_candidates.size();
        for (std::size_t k = 0; k < m_candidates.size(); ++k) {
            const TCandidateBox& c = m_candidates[k];
            if (!c.IsClaimed() && c.bottom <= q.top && q.top - c.bottom < h / 2 && c.Left() >= q.left - w / 2
                && c.right <= q.right + w / 2) {
                above = k;
                break;
            }
        }
        if (above == m_candidates.size())
            break;
        const CRect piece = FreeBoxRect(m_candidates[above]);
        CRect joined;
        joined.UnionRect(&q, &piece);
        int joinedKind = 0;
        if (!m_pRests->RecognizeRest(joined, nStaff, joinedKind, score))
            break;
        Claim(above);
        q = joined;
        kind = joinedKind;
    }
    try {
        // With the rest's symbol code, not none: the rest manager joins the pieces of one rest
        // by their codes (a whole or half rest's bar, the quarter and eighth groups), and a rest
        // found here must join them as the detectors' rests do.
        m_pPage->m_mgrRest.AddRest(nStaff, q, kind, kFreeRestCodeBase + kind);
    } catch (const CLocExc&) {
    }
    box = q;
    return true;
}

bool CFreeSymbolLocator::RecognizeMeasureRepeat(const CRect& box, int nStaff)
{
    if (!m_pRepeat->Test(nStaff, box))
        return false;
    const CRect r = m_pRepeat->GetBox();
    const TStaffTrace& trace = m_pStaffs->aStaff[nStaff];
    TStaffLineSample lines {};
    lines.nX = (r.left + r.right) / 2;
    InterpolateStaffLines(lines, trace);
    if (lines.nLines <= 0)
        return false;
    int h = lines.anY[lines.nLines - 1] - lines.anY[0] + 1;
    if (lines.nLines <= 3)
        h += 2 * lines.nTag;
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    const TRectXYWH square { cx - h / 2, cy - h / 2, h, h };
    prodigy::Prodigy* pNets = m_pPage->GetNets();
    if (!pNets || !m_pPage->IsRectInPage(square))
        return false;
    const prodigy::SymbolData answer
        = pNets->ClassifySimileMark(prodigy::TRect { square.x, square.y, square.width, square.height });
    if (answer.code != kSimileCode)
        return false;
    m_pPage->m_mgrMeasureRepeat.AddWithCode(nStaff, r, BYTE(m_pRepeat->IsUncertain() ? 1 : 0));
    return true;
}

bool CFreeSymbolLocator::RecognizeOne(CRect& box)
{
    const int a = NearestStaff(box);
    if (a < 0)
        return false;
    if (m_recognize)
        return m_recognize(box, a);
    if (m_pRests) {
        try {
            if (RecognizeRest(box, a))
                return true;
        } catch (const CLocExc&) {
        }
    }
    if (m_pNotes) {
        // A head far out on ledger lines may lie nearer the next stave than its own: when the
        // nearest stave traces no head, the stave across the gap is asked.
        const TStaffTrace& t = m_pStaffs->aStaff[a];
        const int across = (box.top + box.bottom) / 2 < FreeMiddleLineY(t.aSample[0]) ? a - 1 : a + 1;
        for (const int n : { a, across }) {
            if (n < 0 || n >= m_pStaffs->StaffCount())
                continue;
            try {
                if (CLocStave* pStave = m_pPage->GetStave(n)) {
                    int flag = 0;
                    if (m_pNotes->Trace(box, n, flag, pStave->Params())) {
                        if (m_pStemLists) {
                            try {
                                m_pStemLists->AddHeads(n, *m_pNotes);
                            } catch (const CLocExc&) {
                            }
                        }
                        return true;
                    }
                }
            } catch (const CLocExc&) {
            }
        }
    }
    if (m_nFlags & FREE_ARPEGGIOS) {
        CRecogPage* pOwner = m_pPage->GetOwner();
        CLocStave* pStave = m_pPage->GetStave(a);
        CRect q = box;
        // The clef at the start of a staff is no arpeggio, located or not.
        const TStaffTrace* pTrace = pStave ? pStave->Params().trace : nullptr;
        if (pOwner && pTrace
            && box.left >= pTrace->aSample[0].nX + 4 * (pTrace->nSpacing & 0xFFFF)
            // The curls of a clef and the bellies of flats pass the wavy-line test.
            && !m_pPage->HeaderSharesColumns(a, box.left, box.right)
            && TestArpeggio(
                *pOwner, q, m_profile.data(), int(m_profile.size()), pStave->Params().staffHeight / 4)
            && FreeChordBeside(*m_pPage, q, pTrace->nSpacing & 0xFFFF)) {
            m_pPage->m_arpeggios.AddSegment(q, a);
            return true;
        }
    }
    if (m_pMarks && m_pMarks->RecognizeCandidate(box, a))
        return true;
    if (m_pRepeat) {
        try {
            if (RecognizeMeasureRepeat(box, a))
                return true;
        } catch (const CLocExc&) {
        }
    }
    return false;
}

namespace {

// Whether two boxes' union is at most `limit` wide and high, and not empty.
bool FitsPair(const CRect& p, const CRect& q, int limit)
{
    CRect u;
    u.UnionRect(&p, &q);
    return u.Width() > 0 && u.Height() > 0 && u.Width() <= limit && u.Height() <= limit;
}

} // namespace

void CFreeSymbolLocator::PairPass(int nSpacing, CProgressInterface* pProgress)
{
    const int limit = 4 * nSpacing;
    const std::size_t nCount = m_candidates.size();
    if (pProgress)
        pProgress->BeginSteps(std::max<int>(1, int(nCount) - 1));
    // A pair is tried only when its union is at most `limit` wide and high, so the two top-left
    // corners lie at most `limit` apart: with cells of that size, partners share a cell or touch
    // one. Each candidate then meets its neighbours only, in the same order as a scan of all.
    const int cell = std::max(1, limit);
    const auto cellOf = [cell](int v) { return v >= 0 ? v / cell : -((cell - 1 - v) / cell); };
    std::vector<CRect> rects(nCount);
    // The candidates sorted by cell, row by row: the three cells of a row side by side are one
    // run of the list.
    const auto cellKey = [](int x, int y) {
        return std::int64_t(y) * (std::int64_t(1) << 32) + std::int64_t(std::uint32_t(x) ^ 0x80000000u);
    };
    std::vector<std::pair<std::int64_t, std::size_t>> cells(nCount);
    for (std::size_t i = 0; i < nCount; ++i) {
        rects[i] = FreeBoxRect(m_candidates[i]);
        cells[i] = { cellKey(cellOf(rects[i].left), cellOf(rects[i].top)), i };
    }
    std::sort(cells.begin(), cells.end());
    std::vector<std::size_t> partners;
    for (std::size_t j = 0; j < nCount; ++j) {
        if (pProgress) {
            if (pProgress->IsCancelled())
                break;
            pProgress->StepBy(1);
        }
        if (m_candidates[j].IsClaimed() || limit <= 0)
            continue;
        partners.clear();
        const int cx = cellOf(rects[j].left);
        const int cy = cellOf(rects[j].top);
        for (int dy = -1; dy <= 1; ++dy) {
            const auto first = std::lower_bound(
                cells.begin(), cells.end(), std::make_pair(cellKey(cx - 1, cy + dy), std::size_t(0)));
            const std::int64_t last = cellKey(cx + 1, cy + dy);
            for (auto it = first; it != cells.end() && it->first <= last; ++it)
                if (it->second > j && FitsPair(rects[j], rects[it->second], limit))
                    partners.push_back(it->second);
        }
        std::sort(partners.begin(), partners.end());
        for (std::size_t k : partners) {
            if (m_candidates[j].IsClaimed())
                break;
            if (m_candidates[k].IsClaimed())
                continue;
            const CRect& p = rects[j];
            const CRect& q = rects[k];
            if (FreeContains(p, q) || FreeContains(q, p))
                continue;
            CRect u;
            u.UnionRect(&p, &q);
            CRect found = u;
            if (!RecognizeOne(found))
                continue;
            Claim(j);
            Claim(k);
            for (std::size_t i = 0; i < nCount; ++i) {
                if (m_candidates[i].IsClaimed())
                    continue;
                if (FreeContains(found, rects[i]) || FreeContains(u, rects[i]))
                    Claim(i);
            }
        }
    }
    if (pProgress)
        pProgress->EndSteps();
}

// The areas only explain candidates here: the stemless-note collector the heads go to measures
// its heads on the page itself and takes no areas.
void CFreeSymbolLocator::RemoveInsideNoteAreas()
{
    const CNoteAreaCollector areas(*m_pPage);
    for (std::size_t k = 0; k < m_candidates.size();) {
        if (areas.Explains(CRectToXYWH(FreeBoxRect(m_candidates[k]))))
            RemoveAt(k);
        else
            ++k;
    }
}

void CFreeSymbolLocator::RemoveTakenCandidates(const std::function<bool(const TCandidateBox&)>& take)
{
    for (std::size_t k = 0; k < m_candidates.size();) {
        bool taken = false;
        try {
            taken = take(m_candidates[k]);
        } catch (const CLocExc&) {
        }
        if (taken)
            RemoveAt(k);
        else
            ++k;
    }
}

void CFreeSymbolLocator::RunCleanUps()
{
    // The rests are searched on the untouched page when the mask is shown.
    const bool bSwap = m_pPage->IsMaskShown();
    if (bSwap)
        m_pPage->StoreMaskImage();
    RemoveTakenCandidates([&](const TCandidateBox& candidate) {
        const CRect box = FreeBoxRect(candidate);
        const int a = NearestStaff(box);
        CLocStave* pStave = a >= 0 ? m_pPage->GetStave(a) : nullptr;
        if (!pStave || !m_pRests)
            return false;
        int kind = REST_NONE;
        const TRestBoxResult hit = m_pRests->FindRestInBox(CRectToXYWH(box), *pStave, kind);
        if (hit.width <= 0 || hit.height <= 0 || kind < REST_WHOLE || kind > REST_THIRTY_SECOND)
            return false;
        m_pPage->m_mgrRest.AddRest(
            a, CRect(hit.x, hit.y, hit.x + hit.width, hit.y + hit.height), kind, hit.code);
        return true;
    });
    // Trill signs and single digits only when the page text is read: without the page's words the
    // trill check cannot tell the letters of a title or a lyric from a trill.
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const bool bReadsText = pSettings && pSettings->GetHiddenBool(kFreePageTextSetting);
    if (bReadsText) {
        RemoveTakenCandidates([&](const TCandidateBox& candidate) {
            TRectXYWH box = CRectToXYWH(FreeBoxRect(candidate));
            m_pPage->ClipRect(box);
            const prodigy::SymbolData trill = ScanForTrill(*m_pPage, box);
            const CRect r(trill.x, trill.y, trill.x + trill.width, trill.y + trill.height);
            int staff = -1;
            if (trill.code != prodigy::kCodeTrill || m_pPage->m_mgrTrill.OverlapsItem(r)
                || !m_pPage->FindNearestStave(r, &staff))
                return false;
            m_pPage->m_mgrTrill.AddRectOnly(staff, r);
            return true;
        });
        TakeFingerings();
    }
    if (bSwap)
        m_pPage->StoreMaskImage();
}

void CFreeSymbolLocator::TakeFingerings()
{
    // A digit beside no note is no fingering: without the page's words, the letters of a title or
    // of words between the systems would be read as digits.
    std::vector<CRect> notes;
    for (int n = 0; n < m_pPage->GetStaveCount(); ++n) {
        CLocStave& stave = *m_pPage->GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            const CLocStem& stem = stave.GetStem(k);
            CRect box = stem.m_overall;
            for (int h = 0; h < stem.GetNoteCount(); ++h)
                box.UnionRect(&box, &stem.GetNote(h).head);
            notes.push_back(box);
        }
    }
    std::vector<TFingeringCandidate> candidates(m_candidates.size());
    std::vector<int> staves(m_candidates.size(), -1);
    for (std::size_t k = 0; k < m_candidates.size(); ++k) {
        candidates[k].rect = FreeBoxRect(m_candidates[k]);
        CLocStave* pStave = m_pPage->GetNearestStave(candidates[k].rect, &staves[k]);
        if (pStave && pStave->Params().trace)
            candidates[k].nSpacing = pStave->Params().trace->nSpacing & 0xFFFF;
    }
    std::vector<std::size_t> taken = TakeFingeringsBesideNotes(notes, candidates, [&](std::size_t k) {
        const std::size_t before = m_pPage->m_fingeringFinder.GetHits().size();
        try {
            if (!m_pPage->m_fingeringFinder.TestCandidate(
                    CRectToXYWH(candidates[k].rect), staves[k], m_pPage->GetStave(staves[k])->Params())
                || m_pPage->m_fingeringFinder.GetHits().size() <= before)
                return false;
        } catch (const CLocExc&) {
            return false;
        }
        // The digit is kept for the fingerings.
        const CFingeringFinder::THit& found = m_pPage->m_fingeringFinder.GetHits().back();
        m_pPage->m_locatedObjects.push_back(TLocatedObject { found.rect, found.nFinger });
        return true;
    });
    std::sort(taken.begin(), taken.end());
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        RemoveAt(*it);
}

void CFreeSymbolLocator::RecognizeCandidates(CProgressInterface* pProgress)
{
    if (!m_pPage)
        return;
    if (m_nFlags & FREE_RESTS)
        m_pRests
            = std::make_unique<CRestTracer>(m_pPage, m_pImage, nullptr, m_pStaffs, nullptr, m_profile.data());
    if (m_nFlags & FREE_NOTES)
        m_pNotes = std::make_unique<CNoteTracer>(m_pPage);
    if (m_nFlags & FREE_MARKS)
        m_pMarks = std::make_unique<CMarkRecognizer>(m_pImage, m_pStaffs, m_profile.data(), m_pPage);
    if (m_nFlags & FREE_MEASURE_REPEATS) {
        m_pRepeat = std::make_unique<CMeasureRepeatTest>();
        m_pRepeat->Setup(m_pImage, m_pStaffs, m_pBitmap);
    }
    const int spacing = MeanSpacing();
    if (pProgress)
        pProgress->BeginSteps(2);
    for (std::size_t k = 0; k < m_candidates.size(); ++k) {
        const TCandidateBox& c = m_candidates[k];
        if (c.IsClaimed() || c.right <= c.Left() || c.bottom <= c.top)
            continue;
        CRect box = FreeBoxRect(c);
        if (RecognizeOne(box))
            Claim(k);
    }
    if (pProgress)
        pProgress->StepBy(1);
    if ((m_nFlags & FREE_PAIRS) && !(pProgress && pProgress->IsCancelled())) {
        RemoveClaimed();
        PairPass(spacing, pProgress);
        RemoveClaimed();
        if (pProgress)
            pProgress->StepBy(1);
    }
    if (m_nFlags & FREE_NOTES)
        RemoveInsideNoteAreas();
    if (m_nFlags & FREE_RESTS)
        RunCleanUps();
    m_pRests.reset();
    m_pNotes.reset();
    m_pMarks.reset();
    m_pRepeat.reset();
    if (pProgress)
        pProgress->EndSteps();
}

// Claimed candidates are left out rather than written with their negated left edge: the caller
// offers each box to the symbol nets on the page, where a negative x is no box at all, and what a
// recogniser claimed is explained already.
void CFreeSymbolLocator::ExportCandidates(std::vector<TRectXYWH>& out) const
{
    out.clear();
    out.reserve(m_candidates.size());
    for (const TCandidateBox& c : m_candidates) {
        if (!c.IsClaimed())
            out.push_back(TRectXYWH { c.left, c.top, c.right - c.left + 1, c.bottom - c.top + 1 });
    }
}

void LocateDynamics(CLocPage& page, const TBilevelBitmapInfo* pBitmap, CProgressInterface* pProgress,
    std::vector<CRect> hidden)
{
    CFreeSymbolLocator locator(page.GetRleImage(), pBitmap, page.GetStaffParams(), &page);
    locator.SetFlags(CFreeSymbolLocator::FREE_DYNAMICS_RUN);
    locator.SetHiddenRects(std::move(hidden));
    locator.Run(pProgress);
    ReadDynamicsWords(page);
}

} // namespace qm
