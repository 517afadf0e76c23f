// The location set's staff detectors: the stem finders over a window of a staff, the segno and
// coda search beside the measures, and the finishing pass over every stem.
#include "recognition/locate/locpage.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/linearglyphclassifier.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/stemstage.h"

#include "imaging/image.h"

#include <algorithm>
#include <vector>

namespace qm {

namespace {

// Grows the box (right and bottom exclusive) edge by edge until the row or column beyond each edge
// is blank, no edge moving more than nReach: false when some edge meets no blank line in reach.
bool JumpGrowToBlank(const CRleImage& rle, TShortRect& box, int nReach)
{
    const int width = rle.GetWidth();
    const int height = rle.GetHeight();
    int left = box.left;
    int top = box.top;
    int right = box.right;
    int bottom = box.bottom;
    for (bool grown = true; grown;) {
        grown = false;
        if (right < width && rle.HasInkInColumn(right, top, bottom)) {
            if (right - box.right >= nReach)
                return false;
            ++right;
            grown = true;
        }
        if (left > 0 && rle.HasInkInColumn(left - 1, top, bottom)) {
            if (box.left - left >= nReach)
                return false;
            --left;
            grown = true;
        }
        if (bottom < height && rle.HasInkInRow(bottom, left, right)) {
            if (bottom - box.bottom >= nReach)
                return false;
            ++bottom;
            grown = true;
        }
        if (top > 0 && rle.HasInkInRow(top - 1, left, right)) {
            if (box.top - top >= nReach)
                return false;
            --top;
            grown = true;
        }
    }
    box.Set(left, top, right, bottom);
    return true;
}

} // namespace

void CLocPage::SplitStaffWindow(
    const TStaffTrace& trace, const TShortRect& window, CRect (&regions)[CVerticalBarFinder::kRegions]) const
{
    int top = GetPageHeight();
    int bottom = 0;
    for (const int x : { int(window.left), int(window.right) }) {
        TStaffLineSample lines {};
        lines.nX = x;
        InterpolateStaffLines(lines, trace);
        if (lines.nLines <= 0)
            continue;
        top = std::min(top, TStaffTrace::TopLineY(lines));
        bottom = std::max(bottom, TStaffTrace::BottomLineY(lines));
    }
    const int left = std::max(0, int(window.left));
    const int right = std::min(GetPageWidth(), int(window.right));
    const int upper = std::max(0, int(window.top));
    const int lower = std::min(GetPageHeight(), int(window.bottom));
    top = std::clamp(top, upper, lower);
    bottom = std::clamp(bottom + 1, top, lower);
    regions[0] = CRect(left, upper, right, top);
    regions[1] = CRect(left, top, right, bottom);
    regions[2] = CRect(left, bottom, right, lower);
}

int CLocPage::RunStaffDetectors(int n, const TStaffTrace* pAbove, const TStaffTrace& trace,
    const TStaffTrace* pBelow, const CRect (&regions)[CVerticalBarFinder::kRegions])
{
    return FindVerticalBars(n, pAbove, trace, pBelow, regions);
}

int CLocPage::FindVerticalBars(int n, const TStaffTrace* pAbove, const TStaffTrace& trace,
    const TStaffTrace* pBelow, const CRect (&regions)[CVerticalBarFinder::kRegions])
{
    // Key 0 is a fresh finder's, so stave n is key n + 1.
    for (CVerticalBarFinder* pFinder : { &m_stemFinder, &m_slotFinder }) {
        pFinder->SetKey(n + 1);
        pFinder->SetManagers(&m_mgrClef, &m_mgrGuitar);
    }
    m_stemFinder.Run(pAbove, &trace, pBelow, regions, -1);
    return m_slotFinder.Run(
        pAbove, &trace, pBelow, regions, CVerticalBarFinder::DefaultWidthLimit(trace) + 2);
}

int CLocPage::FindJumpSigns(const TStaffTrace& trace, const TShortRect& window, int& nLimitX, int n)
{
    if (!m_pRle)
        return 0;
    const int sp = std::int16_t(trace.nSpacing);
    if (sp <= 0)
        return 0;
    // 1. The columns around the window's left edge not searched yet.
    const int left = std::max({ int(window.left) - 4 * sp, nLimitX + 1, 0 });
    const int right = std::min(int(window.left) + 4 * sp, GetPageWidth());
    nLimitX = std::max(nLimitX, right);
    const int top = std::max(0, int(window.top));
    const int bottom = std::min(GetPageHeight(), int(window.bottom) - sp / 2);
    if (right <= left || bottom <= top)
        return 0;
    TShortRect area;
    area.Set(left, top, right, bottom);
    // 2.
    std::vector<std::int16_t> columns(std::size_t(right - left) + 1, 0);
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    m_pRle->ColumnProfile(area, nMin, nMax, nMean, columns.data(), m_pRle->m_pColumns);
    if (nMax <= sp)
        return 0;
    // 3. Every run of strong columns ended by a weaker one; each of its row segments with ink.
    std::vector<std::int16_t> rows(std::size_t(bottom - top) + 1, 0);
    int found = 0;
    for (int c = 0; c < right - left;) {
        if (columns[std::size_t(c)] <= sp) {
            ++c;
            continue;
        }
        int e = c;
        while (e < right - left && columns[std::size_t(e)] > sp)
            ++e;
        if (e >= right - left)
            break; // not followed by a weaker column inside the window
        TShortRect strip;
        strip.Set(left + c, top, left + e, bottom);
        std::fill(rows.begin(), rows.end(), std::int16_t(0));
        m_pRle->RowProfile(strip, nMin, nMax, nMean, rows.data(), m_pRle->m_pRows);
        for (int r = 0; r < bottom - top;) {
            if (rows[std::size_t(r)] == 0) {
                ++r;
                continue;
            }
            int s = r;
            while (r < bottom - top && rows[std::size_t(r)] != 0)
                ++r;
            TShortRect segment;
            segment.Set(left + c, top + s, left + e, top + r);
            if (TryJumpSign(segment, trace, nLimitX, n))
                ++found;
        }
        c = e;
    }
    return found;
}

bool CLocPage::TryJumpSign(TShortRect segment, const TStaffTrace& trace, int& nLimitX, int n)
{
    if (!m_pRle)
        return false;
    const int sp = std::int16_t(trace.nSpacing);
    // 1. Tall enough, and standing free within six spaces.
    if (2 * (segment.bottom - segment.top) < 3 * sp || !JumpGrowToBlank(*m_pRle, segment, 6 * sp))
        return false;
    // 2.
    const int w = segment.right - segment.left;
    const int h = segment.bottom - segment.top;
    if (w < sp || h < sp)
        return false;
    // 3. A larger sign already found keeps its place; a smaller one gives way.
    const CRect box(segment.left, segment.top, segment.right, segment.bottom);
    for (int i = 0; i < m_mgrJumps.GetCount();) {
        const CRect& old = m_mgrJumps.GetAt(i).rect;
        if (!RectsMeet(old, box)) {
            ++i;
            continue;
        }
        if (w * h < old.Width() * old.Height()) {
            nLimitX = segment.right;
            return false;
        }
        m_mgrJumps.RemoveAt(i);
    }
    // 4. The run image holds the page's pixels with ink set, so the glyph is cut from it directly
    // instead of copying, cropping and inverting the page bitmap.
    nLimitX = segment.right;
    const CImage glyph
        = RleGlyphImage(*m_pRle, CRect(segment.left, segment.top, segment.right, segment.bottom));
    if (glyph.IsEmpty())
        return false;
    char letter = '0';
    if (m_jumpClassifier) {
        letter = m_jumpClassifier(glyph);
    } else {
        letter = CLinearGlyphClassifier::MakeTimeLetterClassifier()->ClassifyTimeLetter(glyph);
    }
    // 5. A coda's vertical stroke reaches beyond its ring.
    if (letter == 'C') {
        const int cx = (segment.left + segment.right) / 2;
        const int cy = (segment.top + segment.bottom) / 2;
        bool stroke = false;
        for (int x = cx - 3; x <= cx + 2 && !stroke; ++x) {
            int start = cy;
            int end = 0;
            if (m_pRle->GetRunInColumn(x, start, end) == 0)
                stroke = 10 * (end - start) > 8 * w;
        }
        if (stroke)
            m_mgrJumps.AddWithCode(n, box, BYTE(letter));
    } else if (letter != '0' && letter != ' ' && letter != 0) {
        m_mgrJumps.AddWithCode(n, box, BYTE(letter));
    }
    return true;
}

void CLocPage::RunStaveFinishers()
{
    for (int n = 0; n < kMaxStaves && m_apStaves[n]; ++n) {
        CLocStave& stave = *m_apStaves[n];
        for (int k = stave.GetStemCount() - 1; k >= 0; --k) {
            int remove = 1;
            try {
                remove = stave.GetStem(k).FinishStem(stave.Params());
            } catch (const CLocExc&) {
                // A stem that cannot be finished is not kept.
            }
            if (remove)
                RemoveStem(n, k);
        }
    }
}

void CLocPage::ResolveStems()
{
    // The stem clean-up's first passes; its pair, cross-stave and final passes come last.
    RemoveEmptyStems();
    ChooseSharedStems();
    ChooseStavesForNoteStems();
    SplitDoubleStems();
    KeepMajorityFlagKind();
    ResolveStemPairs();
    RemoveStrayStems();
    if (GetStaveCount() > 1)
        ResolveCrossStaffStems();
    m_mgrBeam.ApplyMajoritySide();
    RemoveRejectedStems();
    for (int n = 0; n < kMaxStaves && m_apStaves[n]; ++n)
        FindDotsBesideLowerVoice(*m_apStaves[n]);
}

void CLocPage::SplitDoubleStems()
{
    for (int n = 0; n < kMaxStaves && m_apStaves[n]; ++n)
        ::qm::SplitDoubleStems(
            *m_apStaves[n], [this, n](int k, const CLocStem& lower) { InsertStem(n, k, lower); });
}

void CLocPage::InsertStem(int n, int k, const CLocStem& record)
{
    GetOrCreateStave(n)->InsertStemAt(k + 1, record);
    m_mgrBeam.OnStemInserted(n, k, true);
}

} // namespace qm
