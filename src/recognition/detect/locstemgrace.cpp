#include "recognition/detect/locstem.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/linearglyphclassifier.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/pageeraser.h"
#include "recognition/locate/locmgrgracenotes.h"
#include "recognition/locate/locpage.h"

#include "imaging/image.h"
#include "imaging/imageops.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qm {

namespace {

// How far left of its main note the grace-note search reaches, in head widths.
constexpr double kGraceReachHeads = 2.5;
// A head narrower than this share (per cent) of the filled-head mean is cue-sized.
constexpr int kGraceHeadShare = 85;

TStaffLineSample GraceLinesAt(const TLocStaveParams& params, int x)
{
    TStaffLineSample lines {};
    lines.nX = x;
    if (params.trace)
        InterpolateStaffLines(lines, *params.trace);
    return lines;
}

// The parts of the box above the top line and below the bottom line at its centre column,
// clipped to the page; empty parts are left out.
int GracePartsOutsideStaff(
    const CLocPage& page, const TLocStaveParams& params, const CRect& box, CRect* pParts)
{
    const TStaffLineSample lines = GraceLinesAt(params, (box.left + box.right) / 2);
    int n = 0;
    CRect above(box.left, box.top, box.right, std::min(int(box.bottom), lines.anY[0]));
    CRect below(box.left, std::max(int(box.top), TStaffTrace::BottomLineY(lines)), box.right, box.bottom);
    for (CRect part : { above, below }) {
        page.ClipToPage(part);
        if (!part.IsRectEmpty())
            pParts[n++] = part;
    }
    return n;
}

// A head rectangle grown by a quarter of its height up and down, its edges snapped onto a staff
// line less than s/4 inside them.
CRect GraceSnappedHead(const CRect& head, const TLocStaveParams& params)
{
    const int s = params.LineSpacing();
    CRect r = head;
    const int q = head.Height() / 4;
    r.top -= q;
    r.bottom += q;
    const TStaffLineSample lines = GraceLinesAt(params, (r.left + r.right) / 2);
    for (int k = 0; k < lines.nLines && k < kMaxStaffLines; ++k) {
        const int y = lines.anY[k];
        if (y < r.bottom && r.bottom - y < s / 4)
            r.bottom = y;
        if (y > r.top && y - r.top < s / 4)
            r.top = y;
    }
    return r;
}

CRect GraceGrownStem(const CRect& stem, const TLocStaveParams& params)
{
    const int dx = std::max(int(stem.Width()), 2);
    const int dy = params.LineSpacing() / 4;
    return CRect(stem.left - dx, stem.top - dy, stem.right + dx, stem.bottom + dy);
}

// Every head of the stem is narrower than the share kGraceHeadShare (per cent) of the stave's
// filled-head mean: the cue-sized heads of a grace note the stem search took as a regular note.
bool HasOnlySmallHeads(const CLocStem& stem, const TLocStaveParams& params)
{
    const int filled = params.nSolidHeadWidth.nMean;
    if (filled <= 0 || stem.GetNoteCount() <= 0)
        return false;
    for (int h = 0; h < stem.GetNoteCount(); ++h)
        if (100 * stem.GetNote(h).head.Width() >= kGraceHeadShare * filled)
            return false;
    return true;
}

} // namespace

int CLocStem::FitGraceBox(CRect& box, const TLocStaveParams& params) const
{
    if (!m_pPage || !m_pPage->GetRleImage())
        return 0;
    const CRleImage& rle = *m_pPage->GetRleImage();
    const int w = params.nHollowHeadWidth.nMean;
    const int s = params.LineSpacing();
    if (s <= 0 || box.left > box.right || box.top >= box.bottom)
        return 0;
    // 1. The ink met going down each column; strokes starting above lift the top.
    long sum = 0;
    for (int x = box.left; x <= box.right; ++x) {
        for (int y = box.top; y < box.bottom;) {
            int start = y, end = y;
            const int kind = rle.GetRunInColumn(x, start, end);
            if (end <= y)
                break;
            if (kind == 0) {
                if (start < box.top && box.bottom - start < 8 * s)
                    box.top = start;
                sum += std::min(end, int(box.bottom)) - std::max(start, int(box.top));
            }
            y = end;
        }
    }
    // 2.
    if (sum < long(w) * w)
        return 0;
    // 3. The tallest column must be a stroke of 1.6 spacings at least.
    std::int16_t* pProfile = GetStaveTraceBuffer(params, 4);
    const int nColumns = box.right - box.left + 1;
    if (nColumns > params.traceBufferLength)
        return 0;
    int nMin = 0, nMax = 0, nMean = 0;
    TShortRect profileRect { std::int16_t(box.left), std::int16_t(box.top), std::int16_t(box.right + 1),
        std::int16_t(box.bottom) };
    rle.ClipShortRect(profileRect);
    if (profileRect.Width() <= 0 || profileRect.Height() <= 0)
        return 0;
    rle.ColumnProfile(profileRect, nMin, nMax, nMean, pProfile, rle.m_pColumns);
    int nTallest = 0, nColumn = -1;
    for (int i = 0; i < profileRect.Width(); ++i) {
        if (pProfile[i] > nTallest) {
            nTallest = pProfile[i];
            nColumn = profileRect.left + i;
        }
    }
    if (s * 1.6 > nTallest || nColumn < 0)
        return 0;
    // 4. The longest run of that column.
    int nRunStart = 0, nRunLength = 0;
    for (int y = box.top; y < box.bottom;) {
        int start = y, end = y;
        const int kind = rle.GetRunInColumn(nColumn, start, end);
        if (end <= y)
            break;
        if (kind == 0) {
            const int a = std::max(start, int(box.top));
            const int b = std::min(end, int(box.bottom));
            if (b - a > nRunLength) {
                nRunLength = b - a;
                nRunStart = a;
            }
        }
        y = end;
    }
    CRect fitted(nColumn - w / 2, nRunStart, nColumn + w / 2, nRunStart + nRunLength);
    // 5.
    if (fitted.Height() > 3.1 * s || fitted.Height() < 1.5 * s)
        return 0;
    // 6.
    rle.FitBox(fitted, int(0.2 * fitted.Width()));
    if (fitted.Height() > 3.5 * s)
        return 0;
    box = fitted;
    return 1;
}

int CLocStem::GraceHeadPosition(const TStaffLineSample& lines, int y, int nSpacing)
{
    const int n = std::max(1, std::min(int(lines.nLines), kMaxStaffLines));
    const float half = float(nSpacing) * 0.5f;
    int code = 132 - n;
    if (y >= lines.anY[0] - half && y <= lines.anY[n - 1] + half) {
        float ref = float(std::abs(y - lines.anY[n - 1]));
        for (int k = n - 1; k >= 0; --k) {
            const float dist = float(std::abs(y - lines.anY[k]));
            if (ref < dist)
                break;
            ++code;
            ref = std::fabs(float(y - lines.anY[k]) + half);
            if (dist < ref)
                break;
            ++code;
        }
    } else if (y < lines.anY[0] - half) {
        code = int((half + float(lines.anY[0] - y)) / half) + 130 + n;
    } else {
        code = 132 - n - int((half / 2 + (float(y - lines.anY[n - 1]) - half)) / half);
    }
    return code;
}

int CLocStem::FindGraceNote(CLocMgrGraceNotes& graces, const TLocStaveParams& params)
{
    if (!m_pPage)
        return 0;
    const int w = params.nHollowHeadWidth.nMean;
    const int s = params.LineSpacing();
    // 1. The search box left of the stem, reaching the outer lines.
    const auto searchBox = [&](int reach) {
        CRect box(
            std::max(int(m_overall.left) - reach, 0), m_overall.top, m_overall.left - 5, m_overall.bottom);
        if (box.left >= box.right)
            return CRect();
        const TStaffLineSample lines = GraceLinesAt(params, (box.left + box.right) / 2);
        box.top = std::min(int(box.top), lines.anY[0]);
        box.bottom = std::max(int(box.bottom), TStaffTrace::BottomLineY(lines));
        return box;
    };
    // 2-3. The box fitted to the stroke in it, and the classifier's letter for its glyph; '0'
    // when there is none.
    const auto classify = [&](CRect& box) {
        if (box.IsRectEmpty() || !FitGraceBox(box, params))
            return '0';
        // A stroke the stem search took, with its heads, is a regular note, however short its
        // stem: the classifier does not tell a beamed eighth from a beamed grace note by shape
        // alone. The stem searched from is tested through a copy and is no such stroke.
        if (CLocStave* pOwn = m_pPage->FindStaveByParams(&params)) {
            for (int k = 0; k < pOwn->GetStemCount(); ++k) {
                const CLocStem& other = pOwn->GetStem(k);
                const int x = (other.m_stem.left + other.m_stem.right) / 2;
                if (&other != this && other.m_stem != m_stem && other.GetNoteCount() > 0
                    && !other.m_nAddedByPosition && x >= box.left && x < box.right
                    && other.m_stem.top < box.bottom && other.m_stem.bottom > box.top
                    && !HasOnlySmallHeads(other, params))
                    return '0';
            }
        }
        // The glyph, ink set. Without a prepared eraser the page is read through its runs.
        CImage glyph;
        if (TImage* pPageImage = m_pPage->GetEraser().GetImage()) {
            glyph = CImage(ImgCopyRect(pPageImage, box.left, box.top, box.Width(), box.Height()));
            if (!glyph.IsEmpty())
                ImgInvert(glyph.GetImage());
        } else if (const CRleImage* pRle = m_pPage->GetRleImage()) {
            glyph = RleGlyphImage(*pRle, box);
        }
        if (glyph.IsEmpty())
            return '0';
        const char c = CLinearGlyphClassifier::MakeGraceNoteClassifier()->ClassifyGraceNote(glyph);
        return c == ' ' ? '0' : c;
    };
    // The box reaches one and a half hollow heads left. Engravers set a grace note up to two heads
    // from its main note, and the hollow-head mean runs short on staves with few hollow heads:
    // when the near box holds no grace note, a box reaching further, by the wider of the two head
    // means, is searched.
    const int nearReach = int(1.5 * w);
    const int farReach = int(kGraceReachHeads * std::max(w, int(params.nSolidHeadWidth.nMean)));
    CRect box = searchBox(nearReach);
    if (classify(box) == '0') {
        if (farReach <= nearReach)
            return 0;
        box = searchBox(farReach);
        if (classify(box) == '0')
            return 0;
    }
    // 4. The staff position of the head at the bottom of the box.
    const TStaffLineSample lines = GraceLinesAt(params, (box.left + box.right) / 2);
    const int code = GraceHeadPosition(lines, (box.bottom - w / 2 + box.bottom) / 2, s);
    // 5.
    const CLocStave* pStave = m_pPage->FindStaveByParams(&params);
    TLocGraceItem* pItem = graces.AddGraceItem(pStave ? pStave->GetNumber() : 0, box);
    if (!pItem)
        return 0;
    // 6. A one-note stem for the item.
    auto pStem = std::make_unique<CLocStem>(m_pPage, true);
    pStem->Reset();
    pStem->m_stem = box;
    pStem->m_overall = box;
    pStem->m_aNotes[0] = TLocNote(m_pPage, box, code, 255, 0);
    pStem->m_apOrdered[0] = &pStem->m_aNotes[0];
    pStem->m_nNotes = 1;
    pStem->UpdateUnionRects();
    pItem->stems.push_back(std::move(pStem));
    return 1;
}

void CLocStem::CopyOutsideStaff(
    CPageEraser& eraser, const BITMAPINFOHEADER* pSnapshot, const TLocStaveParams& params) const
{
    if (!m_pPage)
        return;
    CRect parts[2];
    const int n = GracePartsOutsideStaff(*m_pPage, params, GraceGrownStem(m_stem, params), parts);
    for (int i = 0; i < n; ++i)
        eraser.RestoreRect(parts[i], pSnapshot);
    for (int k = 0; k < m_nNotes && k < kMaxNotes; ++k) {
        const int m
            = GracePartsOutsideStaff(*m_pPage, params, GraceSnappedHead(m_aNotes[k].head, params), parts);
        for (int i = 0; i < m; ++i)
            eraser.RestoreRect(parts[i], pSnapshot);
    }
}

void CLocStem::EraseParts(CPageEraser& eraser, bool bAccidentalsOnly, const TLocStaveParams& params) const
{
    if (!bAccidentalsOnly) {
        eraser.EraseRect(GraceGrownStem(m_stem, params));
        if (m_nFlags > 0)
            eraser.EraseRect(m_flag);
    }
    if (m_nNotes < 0 || m_nNotes > kMaxNotes)
        throw CLocExc_BadNumNote(m_nNotes);
    for (int k = 0; k < m_nNotes; ++k) {
        const TLocNote& note = m_aNotes[k];
        if (!bAccidentalsOnly) {
            eraser.EraseRect(GraceSnappedHead(note.head, params));
            if (note.nAccidental != -1)
                eraser.EraseRect(note.accidental);
        } else if (note.nAccidental != -1 && note.nAccidentalDetail != 0) {
            eraser.EraseRect(note.accidental);
        }
    }
}

} // namespace qm
