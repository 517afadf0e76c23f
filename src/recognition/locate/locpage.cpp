#include "recognition/locate/locpage.h"

#include "recognition/analysis/accidentals.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/curvedetector.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/ocr/textocr.h"
#include "recognition/run/recogpage.h"
#include "score/symbols/barlinechunk.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <vector>

namespace qm {

CLocPage::CLocPage(CRleImage* pRle, TStaffParamTable* const* ppStaffParams, CRecogPage* pOwner)
    : m_stemFinder(pRle, this)
    , m_slotFinder(pRle, this)
    , m_octaveFinder(pRle, this)
    , m_pRle(pRle)
    , m_ppStaffParams(ppStaffParams)
    , m_pOwner(pOwner)
    , m_pCurveDetector(std::make_unique<CCurveDetector>(pRle, this))
    , m_eraser(pRle)
{
    ClearStaves();
}

CLocPage::~CLocPage()
{
    SetSnapshot(nullptr);
}

void CLocPage::SetSnapshot(BITMAPINFOHEADER* pSnapshot)
{
    if (m_pSnapshot != pSnapshot)
        std::free(m_pSnapshot);
    m_pSnapshot = pSnapshot;
}

bool CLocPage::FindTimeSignatureAt(CRect& rect) const
{
    const int i = m_mgrTimeSign.FindMeeting(rect);
    if (i < 0)
        return false;
    rect = m_mgrTimeSign.GetAt(i).rect;
    return true;
}

void CLocPage::ResolveOverlappingStems()
{
    for (int n = 0; n < kMaxStaves; ++n) {
        CLocStave* pStave = m_apStaves[n].get();
        if (!pStave)
            continue;
        const TLocStaveParams& params = pStave->Params();
        for (int q = 0; q < pStave->GetStemCount(); ++q) {
            try {
                CLocStem& a = pStave->GetStem(q);
                for (int r = q + 1; r < pStave->GetStemCount(); ++r) {
                    CLocStem& b = pStave->GetStem(r);
                    if (b.m_overall.right < a.m_overall.left - params.staffHeight)
                        break;
                    CRect both;
                    if (!both.IntersectRect(&a.m_overall, &b.m_overall))
                        continue;
                    int nOut = 0;
                    a.ResolveSharedHeads(b, nOut, params);
                }
            } catch (const CLocExc&) {
            }
        }
    }
}

std::vector<TDigitCandidate> CLocPage::GetDigitCandidates() const
{
    std::vector<TDigitCandidate> digits = m_digitCandidates;
    for (const CFingeringFinder::THit& hit : m_fingeringFinder.GetHits())
        digits.push_back(TDigitCandidate { hit.rect, hit.nFinger });
    return digits;
}

CTextOcr* CLocPage::GetTextOcr()
{
    if (!m_pOwner)
        return nullptr;
    if (!m_pOwner->m_pOcr)
        m_pOwner->m_pOcr = CreateTextOcr(GetNets(), GetScoreBuilder()).release();
    return m_pOwner->m_pOcr;
}

int CLocPage::GetPageWidth() const
{
    return m_pRle ? m_pRle->GetWidth() : 0;
}

int CLocPage::GetPageHeight() const
{
    return m_pRle ? m_pRle->GetHeight() : 0;
}

int CLocPage::GetStaveCount() const
{
    int n = 0;
    while (n < kMaxStaves && m_apStaves[n])
        ++n;
    return n;
}

CLocStave* CLocPage::GetOrCreateStave(int n)
{
    if (unsigned(n) >= unsigned(kMaxStaves))
        throw CLocExc_BadNumStave(n);
    if (!m_apStaves[n]) {
        try {
            m_apStaves[n] = std::make_unique<CLocStave>(this, n);
        } catch (const std::bad_alloc&) {
            throw CLocExc_NoMemory();
        }
    }
    return m_apStaves[n].get();
}

CLocStave* CLocPage::GetStave(int n) const
{
    if (unsigned(n) >= unsigned(kMaxStaves))
        throw CLocExc_BadNumStave(n);
    return m_apStaves[n].get();
}

CLocStem* CLocPage::GetStaveStem(int n, int k) const
{
    CLocStave* pStave = GetStave(n);
    if (!pStave)
        throw CLocExc_BadNumStave(n);
    return &pStave->GetStem(k);
}

std::int32_t* CLocPage::GetStaveBeamPair(int n)
{
    if (unsigned(n) >= unsigned(kMaxStaves))
        throw CLocExc_BadNumStave(n);
    return m_aBeamPairs[n];
}

CLocStave* CLocPage::FindStaveByParams(const TLocStaveParams* pParams) const
{
    for (int i = 0; i < kMaxStaves && m_apStaves[i]; ++i) {
        if (&m_apStaves[i]->Params() == pParams)
            return m_apStaves[i].get();
    }
    return nullptr;
}

CLocStave* CLocPage::NearestStave(const CRect& rect, int* pIndex, bool bCreate)
{
    const int count = GetStaveCount();
    if (count == 0)
        return nullptr;
    const int centre = (rect.top + rect.bottom) / 2;
    int best = count - 1;
    int previous = -1;
    for (int i = 0; i < count; ++i) {
        const TLocStaveParams& params = m_apStaves[i]->Params();
        const int d = std::abs(params.GetStartPoint().y + params.staffHeight / 2 - centre);
        if (i > 0 && d > previous) {
            best = i - 1;
            break;
        }
        previous = d;
    }
    if (pIndex)
        *pIndex = best;
    return bCreate ? GetOrCreateStave(best) : GetStave(best);
}

CLocStave* CLocPage::FindNearestStave(const CRect& rect, int* pIndex)
{
    return NearestStave(rect, pIndex, true);
}

CLocStave* CLocPage::GetNearestStave(const CRect& rect, int* pIndex) const
{
    return const_cast<CLocPage*>(this)->NearestStave(rect, pIndex, false);
}

int CLocPage::FindStavesAtRect(const TRectXYWH& rect, int* pIndices) const
{
    int found = 0;
    for (int i = 0; i < kMaxStaves && m_apStaves[i]; ++i) {
        if (m_apStaves[i]->IntersectsRect(rect))
            pIndices[found++] = i;
    }
    return found;
}

bool CLocPage::IsInBeamBox(CRect& rect, int nMinWidth) const
{
    for (int i = 0; i < m_mgrBeam.GetCount(); ++i) {
        const TLocBeam& beam = m_mgrBeam.GetAt(i);
        const int left = std::min(beam.m_start.x, beam.m_end.x);
        const int right = std::max(beam.m_start.x, beam.m_end.x);
        if (right - left + 1 < nMinWidth)
            continue;
        const int lineTop = std::min(beam.m_start.y, beam.m_end.y);
        const int lineBottom = std::max(beam.m_start.y, beam.m_end.y);
        const int top = beam.m_nThickness < 0 ? lineTop + beam.m_nThickness : lineTop;
        const int bottom = beam.m_nThickness > 0 ? lineBottom + beam.m_nThickness : lineBottom;
        if (rect.left <= right && left <= rect.right && rect.top <= bottom && top <= rect.bottom) {
            rect = CRect(left, top, right, bottom);
            return true;
        }
    }
    return false;
}

int CLocPage::BeamStave(const TLocBeam& beam) const
{
    int n = beam.ChooseStave();
    if (n < 0 && beam.m_nStems > 0) {
        int side = 0;
        beam.GetMainStave(n, side);
    }
    return n;
}

bool CLocPage::IsOnBeam(const CRect& rect, int nMinLength) const
{
    for (int i = 0; i < m_mgrBeam.GetCount(); ++i) {
        const TLocBeam& beam = m_mgrBeam.GetAt(i);
        // A beam beside the rectangle's columns covers it on no stave: its stave is not sought.
        if (std::abs(beam.m_end.x - beam.m_start.x) + 1 < nMinLength || !beam.SharesColumnsWith(rect))
            continue;
        const int n = BeamStave(beam);
        const CLocStave* pStave = GetStave(n < 0 ? 0 : n);
        if (pStave && beam.CoversRect(rect, pStave->Params()))
            return true;
    }
    return false;
}

int CLocPage::GetGapMiddleY(int n, int x) const
{
    if (GetStaveCount() == n + 1)
        return GetPageHeight() - 1;
    if (unsigned(n) >= unsigned(kMaxStaves - 1))
        throw CLocExc_BadNumStave(n);
    const CLocStave* pUpper = GetStave(n);
    if (!pUpper)
        throw CLocExc_BadNumStave(n);
    const CLocStave* pLower = GetStave(n + 1);
    if (!pLower)
        throw CLocExc_BadNumStave(n + 1);
    if (!pUpper->Params().trace || !pLower->Params().trace)
        throw CLocExc_BadStaveParamsCut();
    TStaffLineSample upper {};
    upper.nX = x;
    InterpolateStaffLines(upper, *pUpper->Params().trace);
    TStaffLineSample lower {};
    lower.nX = x;
    InterpolateStaffLines(lower, *pLower->Params().trace);
    int upperLimit = TStaffTrace::BottomLineY(upper);
    if (upper.nLines < 4)
        upperLimit += upper.nTag;
    int lowerLimit = TStaffTrace::TopLineY(lower);
    if (lower.nLines < 4)
        lowerLimit -= lower.nTag;
    return (upperLimit + lowerLimit) / 2;
}

void CLocPage::ClearStaves()
{
    for (int i = 0; i < kMaxStaves; ++i) {
        m_apStaves[i].reset();
        m_aBeamPairs[i][0] = 1;
        m_aBeamPairs[i][1] = 1;
    }
}

void CLocPage::ClipRect(TRectXYWH& rect) const
{
    const int width = GetPageWidth();
    const int height = GetPageHeight();
    if (rect.x < 0)
        rect.x = 0;
    if (rect.x + rect.width > width)
        rect.width = width - rect.x;
    if (rect.y < 0)
        rect.y = 0;
    if (rect.y + rect.height > height)
        rect.height = height - rect.y;
    if (rect.width <= 0 || rect.height <= 0)
        rect = TRectXYWH { 0, 0, 0, 0 };
}

void CLocPage::ClipCRect(CRect& rect) const
{
    const int width = GetPageWidth();
    const int height = GetPageHeight();
    rect.left = std::max(int(rect.left), 0);
    rect.right = std::min(int(rect.right), width);
    rect.top = std::max(int(rect.top), 0);
    rect.bottom = std::min(int(rect.bottom), height);
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        rect.SetRectEmpty();
}

bool CLocPage::IsRectInPage(const TRectXYWH& rect) const
{
    return rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.x + rect.width - 1 < GetPageWidth()
        && rect.y >= 0 && rect.y + rect.height - 1 < GetPageHeight();
}

bool CLocPage::HeaderSharesColumns(int n, int nLeft, int nRight) const
{
    for (const CLocMgr* pMgr : { static_cast<const CLocMgr*>(&m_mgrClef),
             static_cast<const CLocMgr*>(&m_mgrKeySign), static_cast<const CLocMgr*>(&m_mgrTimeSign) }) {
        for (int i = 0; i < pMgr->GetCount(); ++i) {
            const TLocMgrData& item = pMgr->GetAt(i);
            if (item.nStaff == n && nLeft < item.rect.right && item.rect.left < nRight)
                return true;
        }
    }
    return false;
}

bool CLocPage::OverlapsOcrWord(const TRectXYWH& rect)
{
    CTextOcr* pOcr = m_pOwner ? m_pOwner->m_pOcr : nullptr;
    if (!pOcr || pOcr->GetWords().empty())
        return false;
    const CRect r(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
    const long long rectArea = (long long)rect.width * rect.height;
    for (const TOcrSymbol& word : pOcr->GetWords()) {
        int index = -1;
        const CLocStave* pStave = GetNearestStave(r, &index);
        if (pStave && pStave->Params().trace && rect.height > 0) {
            TStaffLineSample sample {};
            sample.nX = (2 * rect.x + rect.width - 1) / 2;
            InterpolateStaffLines(sample, *pStave->Params().trace);
            const int inside = std::min(rect.y + rect.height, TStaffTrace::BottomLineY(sample) + 1)
                - std::max(rect.y, TStaffTrace::TopLineY(sample));
            if (inside * 10 >= rect.height * 6)
                return false;
        }
        CRect common;
        if (!common.IntersectRect(&word.Rect, &r))
            continue;
        const long long a = (long long)common.Width() * common.Height();
        const long long wordArea = (long long)word.Rect.Width() * word.Rect.Height();
        if (a > 0 && (a * 10 >= wordArea * 4 || a * 10 >= rectArea * 4))
            return true;
    }
    return false;
}

bool CLocPage::FindBeamAtRect(CRect& rect, int nMinWidth) const
{
    for (int i = 0; i < m_mgrBeam.GetCount(); ++i) {
        const TLocBeam& beam = m_mgrBeam.GetAt(i);
        const CRect span(std::min(beam.m_start.x, beam.m_end.x), std::min(beam.m_start.y, beam.m_end.y),
            std::max(beam.m_start.x, beam.m_end.x), std::max(beam.m_start.y, beam.m_end.y));
        if (nMinWidth > 0 && span.Width() < nMinWidth)
            continue;
        if (RectsMeet(rect, span)) {
            rect = span;
            return true;
        }
    }
    return false;
}

bool CLocPage::SnapTo(const CLocMgr& mgr, CRect& rect)
{
    const int i = mgr.FindMeeting(rect);
    if (i < 0)
        return false;
    rect = mgr.GetAt(i).rect;
    return true;
}

bool CLocPage::SnapToGuitarItem(CRect& rect) const
{
    for (int i = 0; i < m_mgrGuitar.GetCount(); ++i) {
        const CRect& item = m_mgrGuitar.GetAt(i).rect;
        if (item.bottom < rect.top)
            continue;
        const int h = item.Height();
        if (rect.bottom >= item.top - h / 6 && item.right >= rect.left && rect.right >= item.left) {
            rect = item;
            return true;
        }
    }
    return false;
}

bool CLocPage::OverlapsLongPedal(const CRect& rect) const
{
    for (int i = 0; i < m_mgrLongPedal.GetCount(); ++i) {
        CRect common;
        if (common.IntersectRect(&m_mgrLongPedal.GetAt(i).rect, &rect))
            return true;
    }
    return false;
}

bool CLocPage::OverlapsPedalOrDynamic(const CRect& rect) const
{
    CRect box;
    return FindPedalOrDynamic(rect, box);
}

bool CLocPage::FindPedalOrDynamic(const CRect& rect, CRect& box) const
{
    const auto meets = [&](const CLocMgr& mgr) {
        const int i = mgr.FindMeeting(rect);
        if (i >= 0)
            box = mgr.GetAt(i).rect;
        return i >= 0;
    };
    if (meets(m_mgrPedalPed) || meets(m_mgrPedalStar))
        return true;
    // The fp manager is not asked: an fp there does not keep another mark away.
    for (const CLocMgr& mgr : m_aDynamics) {
        if (mgr.GetKind() != LOCMGR_DYN_FP && meets(mgr))
            return true;
    }
    return false;
}

void CLocPage::LocateText(int nStaves, CProgressInterface* pProgress)
{
    m_octaveFinder.Run(nStaves, pProgress);
}

namespace {

// The median of the values (reordered), or the fallback when there are fewer than nFewest.
int MedianOr(std::vector<int>& values, std::size_t nFewest, int nFallback)
{
    if (values.size() < nFewest)
        return nFallback;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace

int CLocPage::FilledHeadWidth(int n) const
{
    // Fewer filled heads than this give no width to trust.
    constexpr std::size_t kFewestMeasuredHeads = 5;
    CLocStave* pStave = GetStave(n);
    if (!pStave)
        return 0;
    std::vector<int> widths;
    for (int k = 0; k < pStave->GetStemCount(); ++k) {
        const CLocStem& stem = pStave->GetStem(k);
        for (int h = 0; h < std::min(stem.GetNoteCount(), CLocStem::kMaxNotes); ++h) {
            if (stem.GetNote(h).nFilled)
                widths.push_back(stem.GetNote(h).head.Width());
        }
    }
    return MedianOr(widths, kFewestMeasuredHeads, pStave->Params().nSolidHeadWidth.nMean);
}

int CLocPage::FilledStemWidth(int n) const
{
    constexpr std::size_t kFewestMeasuredStems = 5;
    CLocStave* pStave = GetStave(n);
    if (!pStave)
        return 0;
    std::vector<int> widths;
    for (int k = 0; k < pStave->GetStemCount(); ++k) {
        const CLocStem& stem = pStave->GetStem(k);
        if (stem.m_nFilled && stem.GetNoteCount() > 0)
            widths.push_back(stem.m_stem.Width());
    }
    return MedianOr(widths, kFewestMeasuredStems, 0);
}

namespace {

// Whether each head of the stave's stem k has a head of another stem just right of it and at
// about its row, as an accidental stands before its note.
bool HasHeadBeside(CLocStave& stave, int k, int nReach, int nSpacing)
{
    const CLocStem& stem = stave.GetStem(k);
    for (int h = 0; h < std::min(stem.GetNoteCount(), CLocStem::kMaxNotes); ++h) {
        const CRect& head = stem.GetNote(h).head;
        const int row = head.top + head.bottom;
        bool beside = false;
        for (int j = 0; j < stave.GetStemCount() && !beside; ++j) {
            const CLocStem& other = stave.GetStem(j);
            if (j == k || other.m_headUnion.left > head.right + nReach
                || other.m_headUnion.right <= head.right)
                continue;
            for (int g = 0; g < std::min(other.GetNoteCount(), CLocStem::kMaxNotes) && !beside; ++g) {
                const CRect& next = other.GetNote(g).head;
                beside = 2 * std::abs(next.top + next.bottom - row) <= 3 * nSpacing
                    && 2 * next.left >= 2 * head.left + head.Width() && next.left <= head.right + nReach;
            }
        }
        if (!beside)
            return false;
    }
    return true;
}

// Whether the stroke read as a stem has a twin upright a fifth to four fifths of a space beside it,
// past a white gap, running along most of its rows and not much longer, with a short run of ink
// joining the two in some row: a sharp's or a natural's two uprights and their bars. Two stems
// without a beam never stand that close along that length.
bool HasTwinUpright(const CRleImage& rle, const CRect& stem, int nSpacing)
{
    const int height = stem.Height();
    if (nSpacing < 6 || height <= 0 || stem.Width() <= 0)
        return false;
    const int nearest = std::max(2, (nSpacing + 4) / 5);
    const int furthest = (4 * nSpacing + 4) / 5;
    const int middle = (stem.left + stem.right - 1) / 2;
    for (const int side : { -1, 1 }) {
        const int edge = side < 0 ? stem.left - 1 : int(stem.right);
        bool gap = false;
        for (int d = 0; d < furthest; ++d) {
            const int x = edge + side * d;
            if (x < 0 || x >= rle.GetWidth())
                break;
            // The longest ink run of the column beside the stem's rows.
            int longest = 0;
            int along = 0;
            for (int y = std::max(0, int(stem.top) - nSpacing);
                 y < std::min(rle.GetHeight(), int(stem.bottom) + nSpacing);) {
                int start = y;
                int end = 0;
                const int colour = rle.GetRunInColumn(x, start, end);
                if (end <= y)
                    break;
                if (colour == 0 && end - start > longest) {
                    longest = end - start;
                    along = std::min(end, int(stem.bottom)) - std::max(start, int(stem.top));
                }
                y = end;
            }
            if (100 * along < 55 * height) {
                gap = true;
                continue;
            }
            // A bar line or a stem beside it is taller than any accidental.
            if (!gap || d + 1 < nearest || 2 * longest > 2 * height + 3 * nSpacing
                || 2 * longest > 7 * nSpacing)
                continue;
            // A bar joins the two and stops soon past them; a staff line joins anything.
            const int longestBar = std::abs(x - middle) + stem.Width() + 3 * nSpacing / 2;
            for (int y = stem.top; y < stem.bottom; ++y) {
                int start = middle;
                int end = 0;
                if (rle.GetRunInRow(start, end, y) == 0 && (side < 0 ? start <= x : end > x)
                    && end - start <= longestBar)
                    return true;
            }
            return false;
        }
    }
    return false;
}

// Whether the stave's stem k is the edge of another stem's heads read as a stem of its own: a
// stroke ending within a space past k's heads, on the columns of the other's stem or heads, the
// other pointing the same way and its heads covering each of k's. The other is one already sent
// to the score.
bool IsCopyOfAnotherStem(CLocStave& stave, int k)
{
    const CLocStem& stem = stave.GetStem(k);
    const int notes = std::min(stem.GetNoteCount(), CLocStem::kMaxNotes);
    if (notes == 0)
        return false;
    // The heads' own edge ends with them; a stem runs on past its heads.
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (int h = 0; h < notes; ++h) {
        top = std::min(top, int(stem.GetNote(h).head.top));
        bottom = std::max(bottom, int(stem.GetNote(h).head.bottom));
    }
    const int past = stem.m_nDirection == 0 ? top - stem.m_stem.top : stem.m_stem.bottom - bottom;
    if (past >= stave.Params().LineSpacing())
        return false;
    for (int j = 0; j < stave.GetStemCount(); ++j) {
        const CLocStem& other = stave.GetStem(j);
        const int left = std::min(other.m_stem.left, other.m_headUnion.left);
        const int right = std::max(other.m_stem.right, other.m_headUnion.right);
        if (j == k || other.m_nDirection != stem.m_nDirection || other.m_nTransferKind == 0
            || left >= stem.m_stem.right || stem.m_stem.left >= right)
            continue;
        bool covered = true;
        for (int h = 0; h < notes && covered; ++h) {
            const CRect& head = stem.GetNote(h).head;
            covered = false;
            for (int g = 0; g < std::min(other.GetNoteCount(), CLocStem::kMaxNotes) && !covered; ++g) {
                const CRect& theirs = other.GetNote(g).head;
                TShortRect a;
                TShortRect b;
                a.Set(head.left, head.top, head.right, head.bottom);
                b.Set(theirs.left, theirs.top, theirs.right, theirs.bottom);
                // Over half of the smaller head.
                covered = std::max(RectOverlapPermille(a, b), RectOverlapPermille(b, a)) > 500;
            }
        }
        if (covered)
            return true;
    }
    return false;
}

// Whether the stave's stem k is a lone hollow stroke inside another stem's flags: the stack's tip
// read as a stem with the white its curl closes off as a half note's head. Three quarters of the
// stroke's rows or more lie in the flagged stem's flag box, on its columns, and a third of each of
// its heads or more (the white beside the flagged note's own head reaches below the box). Flags leave
// their own heads clear; a box over its stem's heads is the outline of hollow heads read as
// flags, and the stroke beside them may be their stem.
bool LiesInAnotherStemsFlags(CLocStave& stave, int k)
{
    const CLocStem& stem = stave.GetStem(k);
    const int notes = std::min(stem.GetNoteCount(), CLocStem::kMaxNotes);
    if (notes == 0 || stem.m_nFilled != 0 || stem.m_nFlags != 0 || stem.m_aEndBeams[0].nThickness != 0
        || stem.m_aEndBeams[1].nThickness != 0)
        return false;
    for (int j = 0; j < stave.GetStemCount(); ++j) {
        const CLocStem& other = stave.GetStem(j);
        const CRect& flag = other.m_flag;
        if (j == k || other.m_nFlags <= 0 || flag.IsRectEmpty() || stem.m_stem.right <= flag.left
            || stem.m_stem.left >= flag.right)
            continue;
        bool overOwnHead = false;
        for (int g = 0; g < std::min(other.GetNoteCount(), CLocStem::kMaxNotes) && !overOwnHead; ++g) {
            CRect meet;
            overOwnHead = meet.IntersectRect(&other.GetNote(g).head, &flag) != 0;
        }
        const int strokeRows
            = std::min(stem.m_stem.bottom, flag.bottom) - std::max(stem.m_stem.top, flag.top);
        if (overOwnHead || 4 * strokeRows < 3 * stem.m_stem.Height())
            continue;
        bool inside = true;
        for (int h = 0; h < notes && inside; ++h) {
            const CRect& head = stem.GetNote(h).head;
            CRect meet;
            inside = meet.IntersectRect(&head, &flag)
                && 3 * meet.Width() * meet.Height() >= head.Width() * head.Height();
        }
        if (inside)
            return true;
    }
    return false;
}

} // namespace

bool CLocPage::IsAccidentalStem(int n, int k, int nFilledWidth, int nStemWidth) const
{
    CLocStave* pStave = GetStave(n);
    if (!pStave || k < 0 || k >= pStave->GetStemCount())
        return false;
    CLocStave& stave = *pStave;
    const CLocStem& stem = stave.GetStem(k);
    if (stem.m_nFlags != 0 || stem.GetNoteCount() == 0 || stem.m_aEndBeams[0].nThickness != 0
        || stem.m_aEndBeams[1].nThickness != 0)
        return false;
    const int spacing = stave.Params().LineSpacing();
    // An accidental's two uprights, read as a stem on one of them with its bars as one or two
    // heads; a stem runs on past them.
    const CRleImage* pRle = GetRleImage();
    if (pRle && stem.GetNoteCount() <= 2 && 2 * stem.m_stem.Height() <= 7 * spacing
        && HasTwinUpright(*pRle, stem.m_stem, spacing))
        return true;
    const int reach = std::max(int(stave.Params().nSolidHeadWidth.nMean), 1);
    // An accidental's hollow part need not sit on its note's row: a natural's or a sharp's box lies
    // up to half a staff space off it.
    if (stem.m_nFilled != 0) {
        // A sharp's or natural's upright, two and a half to three and a third spaces tall, read as
        // a stem with its crossing bars as a filled head: the bars are narrower than the stave's
        // heads, and the note they belong to stands right beside them.
        const int height = stem.m_stem.Height();
        const int headWidth = stem.GetNote(0).head.Width();
        if (stem.GetNoteCount() != 1 || nFilledWidth <= 0 || 10 * height <= 25 * spacing
            || 10 * height >= 33 * spacing || 10 * headWidth >= 9 * nFilledWidth)
            return false;
        return HasHeadBeside(stave, k, reach, spacing);
    }
    // A half note's head is about as wide as a filled one or a little wider, a ledger line through
    // it widens it more; an accidental's bowl or box is narrower, a sharp's or natural's whole width
    // or a clef's loop often wider still. Where the font draws both heads equally wide, the hollow
    // head's thin outline at its ends is read a pixel short, so that pixel is forgiven.
    const bool bOddWidth = nFilledWidth > 0
        && std::all_of(stem.m_aNotes, stem.m_aNotes + std::min(stem.GetNoteCount(), CLocStem::kMaxNotes),
            [&](const TLocNote& note) {
                const int width = note.head.Width();
                return 40 * (width + 1) < 39 * nFilledWidth || 4 * width > 5 * nFilledWidth;
            });
    // A sharp's or natural's upright is often drawn heavier than a stem; a bracket's is too.
    const int width = stem.m_stem.Width();
    if (bOddWidth || (nStemWidth > 0 && width >= 2 * nStemWidth && width >= nStemWidth + 2))
        return true;
    return HasHeadBeside(stave, k, reach, spacing);
}

int CLocPage::CountLooseBeams(const CLocStem& stem, const TLocStaveParams& params) const
{
    const CRleImage* pRle = GetRleImage();
    const int S = params.LineSpacing();
    if (!pRle || S < 6 || stem.m_stem.IsRectEmpty())
        return 0;
    // A beam is a third to four fifths of a staff space thick, its neighbour lies within three
    // fifths of a space; a staff line is thinner, a head taller.
    const int thinnest = std::max(2, (3 * S + 5) / 10);
    const int thickest = (4 * S + 2) / 5;
    const int widestGap = (3 * S + 4) / 5;
    const bool bUp = stem.m_nDirection == 0;
    const int width = pRle->GetWidth();
    const int height = pRle->GetHeight();
    int best = 0;
    for (const int side : { -1, 1 }) {
        const int edge = side < 0 ? stem.m_stem.left - 1 : int(stem.m_stem.right);
        int outer = bUp ? int(stem.m_stem.top) : int(stem.m_stem.bottom) - 1;
        std::vector<int> counts;
        for (int d = 0; d < 2 * S; ++d) {
            const int x = edge + side * d;
            if (x < 0 || x >= width)
                break;
            // The band's outer edge, followed a pixel or two a column along a slanted beam.
            int y = -1;
            int end = 0;
            for (const int dy : { 0, -1, 1, -2, 2 }) {
                int probe = outer + dy;
                if (probe < 0 || probe >= height || pRle->GetRunInColumn(x, probe, end) != 0)
                    continue;
                y = probe;
                break;
            }
            if (y < 0 || end - y < thinnest || end - y > thickest)
                break;
            outer = bUp ? y : end - 1;
            int count = 1;
            int next = bUp ? end : y - 1;
            while (count < 3 && next >= 0 && next < height) {
                int start = next;
                int stop = 0;
                if (pRle->GetRunInColumn(x, start, stop) == 0)
                    break;
                // The white gap, then the next band.
                const int gap = stop - start;
                if (gap > widestGap)
                    break;
                int band = bUp ? stop : start - 1;
                if (band < 0 || band >= height)
                    break;
                int bandEnd = 0;
                if (pRle->GetRunInColumn(x, band, bandEnd) != 0 || bandEnd - band < thinnest
                    || bandEnd - band > thickest)
                    break;
                ++count;
                next = bUp ? bandEnd : band - 1;
            }
            counts.push_back(count);
        }
        // A beam runs on for a space at least; a flag's or a slur's end does not keep a beam's
        // thickness that far.
        if (int(counts.size()) < S)
            continue;
        std::nth_element(counts.begin(), counts.begin() + std::ptrdiff_t(counts.size() / 2), counts.end());
        best = std::max(best, counts[counts.size() / 2]);
    }
    return best;
}

void CLocPage::TransferStems(CPageScoreBuilder& builder, int nCursor)
{
    // Every stem a stave holds is in its one stem list (stems split off later are inserted there), so
    // there is no second list to hand over.
    for (int i = 0; i < kMaxStaves && m_apStaves[i]; ++i) {
        if (!builder.SetCursorToStaff(nCursor, i))
            continue;
        CLocStave& stave = *m_apStaves[i];
        const int filledWidth = FilledHeadWidth(i);
        const int stemWidth = FilledStemWidth(i);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            try {
                CLocStem& stem = stave.GetStem(k);
                const TStemEndBeams& end = stem.m_aEndBeams[stem.m_nDirection == 0 ? 0 : 1];
                if (stem.m_nTransferKind == 0 && stem.m_nFilled && stem.m_nFlags == 0 && end.nLeft == 0
                    && end.nRight == 0 && stem.GetNoteCount() > 0) {
                    stem.m_nFlags = CountLooseBeams(stem, stave.Params());
                }
                // Beams the stem finder left unattached still give the note its flags; a stem
                // that is an accidental's stroke, a copy of another stem or the tip of another
                // stem's flags is not a note.
                if (stem.m_nTransferKind == 0 && stem.GetNoteCount() > 0
                    && !IsAccidentalStem(i, k, filledWidth, stemWidth) && !IsCopyOfAnotherStem(stave, k)
                    && !LiesInAnotherStemsFlags(stave, k))
                    stem.TransferToScore(builder, nCursor, 0, stem.m_nDirection == 0 ? 0 : 1, nullptr);
            } catch (const CLocExc&) {
            }
        }
    }
}

void CLocPage::AddBarlinesAlongStems(CPageScoreBuilder& builder, int nCursor)
{
    for (int i = 0; i < kMaxStaves && m_apStaves[i]; ++i) {
        // A system of more staves has its barlines from the columns the staves share.
        if (!builder.SetCursorToStaff(nCursor, i) || builder.GetCursorStaffCount(nCursor) != 1)
            continue;
        CLocStave& stave = *m_apStaves[i];
        const int spacing = stave.Params().LineSpacing();
        const int slack = std::max(2, spacing / 6);
        std::vector<CRect> barlines;
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            const CLocStem& stem = stave.GetStem(k);
            if (stem.GetNoteCount() == 0)
                continue;
            const TStaffLineSample lines = stave.LinesAt((stem.m_stem.left + stem.m_stem.right) / 2);
            if (lines.nLines < 2)
                continue;
            const int top = lines.GetLineY(0);
            const int bottom = lines.GetLineY(lines.nLines - 1);
            const CRect heads = stem.HeadsExtent();
            // The line runs on a space at least past its heads to the far line, across the stave
            // to the near line, and the note's own stem stands two spaces at least beyond its heads.
            const bool up = stem.m_nDirection == 0;
            const int far = up ? stem.m_stem.bottom - bottom : top - stem.m_stem.top;
            const int near = up ? top - stem.m_stem.top : stem.m_stem.bottom - bottom;
            const int pastHeads = up ? stem.m_stem.bottom - heads.bottom : heads.top - stem.m_stem.top;
            const int ownStem = up ? heads.top - stem.m_stem.top : stem.m_stem.bottom - heads.bottom;
            const bool hidden
                = std::abs(far) <= slack && near >= -slack && pastHeads >= spacing && ownStem >= 2 * spacing;
            // The note's own end carries its beams or flags, away from the barline.
            const TStemEndBeams& end = stem.m_aEndBeams[up ? 0 : 1];
            if (!hidden || !m_pRle || (end.nLeft == 0 && end.nRight == 0 && stem.m_nFlags == 0))
                continue;
            // The line is inked all the way between its heads and the far line, and stops there:
            // a barline does not reach out of the stave.
            const int x0 = stem.m_stem.left;
            const int x1 = stem.m_stem.right;
            const int from = up ? int(heads.bottom) : top;
            const int to = up ? bottom : int(heads.top);
            int gaps = 0;
            for (int y = from; y < to; ++y)
                gaps += m_pRle->HasInkInRow(y, x0, x1) ? 0 : 1;
            int past = 0;
            for (int d = 2; d <= spacing / 2; ++d)
                past += m_pRle->HasInkInRow(up ? bottom + d : top - d, x0, x1) ? 1 : 0;
            if (16 * gaps > to - from || 4 * past > spacing / 2)
                continue;
            bool known = false;
            for (int b = 0; b < m_mgrBarline.GetCount() && !known; ++b) {
                const TBarlineData& item = m_mgrBarline.GetBarline(b);
                known = item.nStaff == i && !item.nFlag
                    && std::abs(item.rect.left - stem.m_stem.left) < 2 * spacing;
            }
            for (const CRect& barline : barlines)
                known = known || std::abs(barline.left - stem.m_stem.left) < 2 * spacing;
            if (!known)
                barlines.emplace_back(stem.m_stem.left, top, stem.m_stem.right, bottom + 1);
        }
        for (const CRect& barline : barlines)
            m_mgrBarline.AddSorted(i, barline, 0, CBarlineChunk::KIND_SINGLE);
    }
}

void CLocPage::TransferToScore(CPageScoreBuilder& builder, int nCursor)
{
    AddBarlinesAlongStems(builder, nCursor);
    const auto transfer = [&](CLocMgr& mgr) {
        builder.TransferLocated(mgr.GetKind(), nCursor);
        mgr.TransferToScore(builder, nCursor);
    };
    builder.TransferLocated(LOCMGR_BARLINE, nCursor);
    m_mgrBarline.TransferToScore(builder, nCursor);
    transfer(m_mgrKeySign);
    transfer(m_mgrTimeSign);
    transfer(m_mgrClef);
    DropCrossedHeads();
    builder.TransferLocated(LOCMGR_BEAM, nCursor);
    m_mgrBeam.CountBeamsFromPage();
    m_mgrBeam.TransferToScore(builder, nCursor);
    builder.TransferLocated(LOCMGR_STEMS, nCursor);
    TransferStems(builder, nCursor);
    transfer(m_mgrRest);
    // The arpeggio lines join the chords right of them, which the stems have just made.
    m_arpeggios.TransferToScore(builder, nCursor);
    builder.TransferLocated(LOCMGR_STEM_BEAM_PART, nCursor);
    transfer(m_mgrPedalPed);
    transfer(m_mgrPedalStar);
    // pp, p, mp, fp, mf, f, ff, sf and sfz; the managers of pppp, ppp, fff and ffff recognise
    // nothing.
    for (int k = LOCMGR_DYN_PP; k <= LOCMGR_DYN_FF; ++k)
        transfer(Dynamic(k));
    // sf and sfz become dynamics of their own rather than only claiming their region: a mark
    // recognised and then dropped would be lost from the score a user corrects.
    transfer(Dynamic(LOCMGR_DYN_SF));
    transfer(Dynamic(LOCMGR_DYN_SFZ));
    builder.TransferLocated(LOCMGR_ARC_DETECTOR, nCursor);
    m_pCurveDetector->TransferToScore(builder, nCursor);
    for (CLocMgr* pMgr : std::initializer_list<CLocMgr*> {
             &m_mgrJumps, &m_mgrMultiRest, &m_mgrGraceNotes, &m_mgrMeasureRepeat, &m_mgrLongPedal })
        transfer(*pMgr);
    builder.TransferLocated(LOCMGR_OCTAVE_LINES, nCursor);
    m_octaveFinder.TransferToScore(builder, nCursor);
    transfer(m_mgrTrill);
    transfer(m_mgrFingering);
}

void CLocPage::Reset()
{
    m_mgrBarline.RemoveAll();
    for (CLocMgr* pMgr : std::initializer_list<CLocMgr*> { &m_mgrTrash, &m_mgrGuitar, &m_mgrText })
        pMgr->RemoveAll();
    m_naturalGroups.clear();
    m_mgrBeam.RemoveAll();
    for (CLocMgr* pMgr :
        std::initializer_list<CLocMgr*> { &m_mgrClef, &m_mgrGuitarChord, &m_mgrKeySign, &m_mgrTimeSign,
            &m_mgrRest, &m_mgrTrill, &m_mgrJumps, &m_mgrMultiRest, &m_mgrGraceNotes, &m_mgrOssia,
            &m_mgrMeasureRepeat, &m_mgrFingering, &m_mgrLongPedal, &m_mgrPedalPed, &m_mgrPedalStar })
        pMgr->RemoveAll();
    for (CLocMgr& mgr : m_aDynamics)
        mgr.RemoveAll();
    m_stemFinder.Clear();
    m_slotFinder.Clear();
    m_locatedObjects.clear();
    m_octaveFinder.Clear();
    m_pCurveDetector->Clear();
    m_digitCandidates.clear();
    m_arpeggios.Clear();
    m_fingeringFinder.Clear();
    ClearStaves();
    if (m_bMaskShown)
        StoreMaskImage();
    m_bMaskShown = false;
    m_eraser.Clear();
    SetSnapshot(nullptr);
    m_bThinStems = false;
}

} // namespace qm
