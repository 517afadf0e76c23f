/*
 * Holds one tuplet mark while a page is being read, joins two half brackets into a whole one and
 * passes the result to the score. Storing a left or right part also updates the overall rectangle,
 * which in turn places the area where MergeWith has the curve detector read the number. A tuplet
 * standing over a beam can carry that beam's line, from which the gap to the number is measured.
 * TransferToScore belongs at the end, because it uses the stave, side, number and rectangles set
 * before.
 */
#include "recognition/detect/tuplet.h"

#include "recognition/detect/curvedetector.h"
#include "recognition/detect/locbeam.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"
#include "score/symbols/beamchunk.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qm {

CTuplet::CTuplet(CRleImage* pImage, CLocPage* pLocPage)
    : m_pImage(pImage)
    , m_pLocPage(pLocPage)
{
}

void CTuplet::Assign(const CTuplet& source)
{
    m_nSide = source.m_nSide;
    m_nStave = source.m_nStave;
    m_rect = source.m_rect;
    m_left = source.m_left;
    m_right = source.m_right;
    m_pDetector = source.m_pDetector;
    m_pLocPage = source.m_pLocPage;
    SetNumber(source.m_nNumber);
    m_numberRect = source.m_numberRect;
    m_nKind = source.m_nKind;
}

bool CTuplet::Intersects(const CRect& r) const
{
    return !(
        r.right < m_rect.left || m_rect.right < r.left || m_rect.bottom < r.top || r.bottom < m_rect.top);
}

bool CTuplet::ContainsRect(const CRect& r) const
{
    if (!IsComplete())
        return false;
    return r.left >= m_rect.left - 10 && r.right <= m_rect.right + 10 && r.top >= m_rect.top - 10
        && r.bottom <= m_rect.bottom + 10;
}

bool CTuplet::NumberCovers(const CRect& r) const
{
    // The areas are 64 bit because the common area is multiplied by 1000 below, which could
    // overflow an int for large rectangles.
    const long long aR = (long long)r.Width() * r.Height();
    const long long aN = (long long)m_numberRect.Width() * m_numberRect.Height();
    if (r.Width() <= 0 || r.Height() <= 0 || m_numberRect.Width() <= 0 || m_numberRect.Height() <= 0
        || aR <= 0 || aN <= 0)
        return false;
    CRect common;
    if (!common.IntersectRect(&m_numberRect, &r))
        return false;
    // The share is taken of r, not of the number: for r of 20 by 30 and a common part of 20 by 20,
    // 400 * 1000 / 600 gives 666, which passes.
    return (long long)common.Width() * common.Height() * 1000 / aR >= 650;
}

void CTuplet::WidenLeft(const CRect& r)
{
    // An empty rectangle is replaced outright, since taking the minimum with its zero top would
    // stretch the result to the page's upper edge.
    if (m_rect.IsRectEmpty()) {
        m_rect = r;
        return;
    }
    // The left edge is set, not minimised, so a new left part can also move it inwards, while top
    // and bottom only grow.
    m_rect.left = r.left;
    m_rect.top = std::min(m_rect.top, r.top);
    m_rect.bottom = std::max(m_rect.bottom, r.bottom);
}

void CTuplet::WidenRight(const CRect& r)
{
    if (m_rect.IsRectEmpty()) {
        m_rect = r;
        return;
    }
    m_rect.right = r.right;
    m_rect.top = std::min(m_rect.top, r.top);
    m_rect.bottom = std::max(m_rect.bottom, r.bottom);
}

void CTuplet::SetLeftPart(const CRect& r)
{
    m_left = r;
    WidenLeft(r);
}

void CTuplet::SetRightPart(const CRect& r)
{
    m_right = r;
    WidenRight(r);
}

void CTuplet::SetStave(int n)
{
    const int count = m_pLocPage ? m_pLocPage->GetStaveCount() : 0;
    // The lower clamp has to come last: without staves count - 1 is -1, and the outer max turns
    // that into 0.
    m_nStave = std::max(std::min(n, count - 1), 0);
}

CRect CTuplet::GetNumberSearchRect(int w) const
{
    const int h = m_rect.Height();
    // The band is centred on the outer edge, the one away from the notes, and reaches one bracket
    // height to each side. A rectangle from row 100 to 120 above the notes gives rows 80 to 120.
    const int y0 = m_nSide > 0 ? m_rect.bottom : m_rect.top;
    CRect r(0, y0 - h, 0, y0 + h);
    const bool bLeft = !m_left.IsRectEmpty();
    const bool bRight = !m_right.IsRectEmpty();
    if (bLeft && bRight) {
        r.left = m_left.right + 1;
        r.right = m_right.left;
    } else if (bRight && w > 0) {
        r.right = m_right.left;
        r.left = r.right - w;
    } else if (bLeft && w > 0) {
        r.left = m_left.right + 1;
        r.right = r.left + w;
    } else {
        // With one part and no width, or with no part at all, there is no gap to search, and the
        // result is empty.
        r.SetRectEmpty();
    }
    return r;
}

bool CTuplet::MergeWith(const CTuplet& o, const TLocStaveParams& params, int& nNumber, CRect& numberRect)
{
    if (o.m_nSide != m_nSide)
        return false;
    const CPoint ct = m_rect.CenterPoint();
    const CPoint co = o.m_rect.CenterPoint();
    if (std::abs(ct.y - co.y) >= 2 * params.beamThickness.nMean)
        return false;
    // The larger left edge minus the smaller right edge is the gap between the two, negative when
    // they overlap. Spans 100 to 150 and 180 to 230 give 30.
    if (std::max(m_rect.left, o.m_rect.left) - std::min(m_rect.right, o.m_rect.right)
        >= 3 * params.nHollowHeadWidth.nMean)
        return false;
    bool bTookLeft = false;
    // The halves must face each other: a tuplet lacking its left part accepts only a left half
    // whose centre lies further left, and the next branch mirrors this.
    if (m_left.IsRectEmpty() && o.m_right.IsRectEmpty() && ct.x > co.x) {
        m_left = o.m_left;
        WidenLeft(o.m_left);
        bTookLeft = true;
    } else if (m_right.IsRectEmpty() && o.m_left.IsRectEmpty() && ct.x < co.x) {
        m_right = o.m_right;
        WidenRight(o.m_right);
    } else {
        return false;
    }
    // Both parts are needed here, so the half is taken over before the search; width 0 then
    // suffices, as the gap itself bounds the columns.
    const CRect search = GetNumberSearchRect(0);
    if (!m_pDetector)
        return false;
    CRect read = search;
    const int number = m_pDetector->ReadTupletNumber(read, search, &params);
    if (number >= 0) {
        // The caller's number and rectangle are written only on success, which is why the reading
        // works on a local copy.
        nNumber = number < 2 ? 3 : number;
        numberRect = read;
        return true;
    }
    m_rect.SetRectEmpty();
    if (bTookLeft)
        m_left.SetRectEmpty();
    else
        m_right.SetRectEmpty();
    return false;
}

void CTuplet::SetBeamLine(const CPoint& start, const CPoint& end, int nThickness)
{
    m_beamStart = start;
    m_beamEnd = end;
    m_nBeamThickness = nThickness;
}

int CTuplet::GetBeamGapToNumber() const
{
    constexpr int kNoGap = INT_MAX / 2;
    if (m_nBeamThickness < 0 || m_numberRect.IsRectEmpty())
        return kNoGap;
    const int x = (m_numberRect.left + m_numberRect.right) / 2;
    const int dx = m_beamEnd.x - m_beamStart.x;
    // The beam's top is interpolated at the number's middle column; a line with no rightward
    // extent uses its start height and so avoids dividing by zero. From (100,50) to (200,70),
    // column 150 gives 60.
    const int y
        = dx > 0 ? m_beamStart.y + (x - m_beamStart.x) * (m_beamEnd.y - m_beamStart.y) / dx : m_beamStart.y;
    // At most one of the two distances is positive, and 0 means the number touches or overlaps the
    // beam. With the beam's top at 60, a number ending at row 40 gives 20.
    return std::max({ 0, int(m_numberRect.top) - (y + m_nBeamThickness), y - int(m_numberRect.bottom) });
}

int CTuplet::FindBeamUnderBracket() const
{
    if (!m_pLocPage || m_nKind != KIND_BRACKET || !IsComplete())
        return -1;
    const CLocStave* pStave = m_pLocPage->GetStave(m_nStave);
    const int nSlack = pStave ? int(pStave->Params().nSolidHeadWidth.nMean) : 0;
    const CLocMgrBeam& beams = m_pLocPage->m_mgrBeam;
    int nFound = -1;
    for (int i = 0; i < beams.GetCount(); ++i) {
        const TLocBeam& beam = beams.GetAt(i);
        int nStave = 0;
        int nLowerEnd = 0;
        beam.GetMainStave(nStave, nLowerEnd);
        // One stem fewer than the number is still accepted, so a 6 needs at least five stems.
        if (nStave != m_nStave || beam.m_nStems < m_nNumber - 1)
            continue;
        const int nLeft = std::min(beam.m_start.x, beam.m_end.x);
        const int nRight = std::max(beam.m_start.x, beam.m_end.x);
        // The beam may stick out of the bracket by one solid head width on each side but must span
        // at least half of it: 100 columns under a bracket of 200.
        if (nLeft < m_rect.left - nSlack || nRight > m_rect.right + nSlack
            || 2 * (nRight - nLeft) < m_rect.Width())
            continue;
        // Two groups under one bracket share its number: neither is the tuplet alone.
        if (nFound >= 0)
            return -1;
        nFound = i;
    }
    return nFound;
}

void CTuplet::TransferToScore(CPageScoreBuilder& builder, int nCursor) const
{
    if (m_nNumber == 8 && m_pLocPage && m_pLocPage->OverlapsText(m_numberRect))
        return;
    // The cursor is moved to the tuplet's stave before AddTuplet is called with that same cursor.
    builder.SetCursorToStaff(nCursor, m_nStave);
    CRect r = m_rect;
    const CLocStave* pStave = m_pLocPage ? m_pLocPage->GetStave(m_nStave) : nullptr;
    const int h = pStave ? pStave->Params().staffHeight : 0;
    if (m_nSide > 0) {
        if (r.top > r.bottom)
            std::swap(r.top, r.bottom);
        r.bottom -= h / 2;
    } else {
        r.bottom += h / 2;
    }
    // The hint below is reached only when AddTuplet returns false, the number is 5, 6 or 7 and the
    // triplets-only setting is on.
    if (builder.AddTuplet(nCursor, r, m_nNumber) || m_nNumber < 5 || m_nNumber > 7
        || !ReadTripletsOnlySetting())
        return;
    // The number is not made, but the rhythm check may still read its group so.
    const int nBeam = m_nBeam >= 0 ? m_nBeam : FindBeamUnderBracket();
    if (m_pLocPage && nBeam >= 0 && nBeam < m_pLocPage->m_mgrBeam.GetCount()) {
        if (CBeamChunkData* pBeam = m_pLocPage->m_mgrBeam.GetAt(nBeam).m_pScoreBeam) {
            pBeam->SetTupletHint(m_nNumber);
        }
    }
}

} // namespace qm
