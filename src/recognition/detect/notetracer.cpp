/*
 * Turns a staff rectangle into a short list of hollow heads. Trace copies the staff's lines into
 * m_trace and walks down the slices; each goes through TryCandidate, which fits the box in place
 * and stores it once TestCandidate agrees, and a hit leads on to TryNeighbours. ConfirmWithNet
 * then thins the list. The spacing, the line lookup and GetStaffPosition read m_trace, so Trace or
 * SetTrace has to come first.
 */
#include "recognition/detect/notetracer.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/classify/prodigy.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cmath>

namespace qm {

CNoteTracer::CNoteTracer(CLocPage* pPage)
    : m_pPage(pPage)
    , m_pRle(pPage ? pPage->GetRleImage() : nullptr)
{
}

void CNoteTracer::AddCandidate(const CRect& rect, int nPosition)
{
    if (m_nCount >= kMaxCandidates)
        return;
    m_aCandidates[m_nCount] = rect;
    m_aPositions[m_nCount] = nPosition;
    ++m_nCount;
}

TStaffLineSample CNoteTracer::LinesAt(int x) const
{
    TStaffLineSample lines {};
    lines.nX = x;
    InterpolateStaffLines(lines, m_trace);
    return lines;
}

bool CNoteTracer::IsInk(int x, int y) const
{
    // GetRunInRow takes the column in both variables and writes back the bounds of its run; 0
    // means ink, 1 background.
    int start = x, end = x;
    return m_pRle && m_pRle->GetRunInRow(start, end, y) == 0;
}

bool CNoteTracer::IsRowCovered(int y, int left, int right) const
{
    int start = left, end = left;
    return m_pRle && m_pRle->GetRunInRow(start, end, y) == 0 && start <= left && end >= right;
}

int CNoteTracer::ColumnRunLength(int x, int y) const
{
    // A point outside the page counts as background. The run's end is exclusive, so end - start is
    // its length.
    if (!m_pRle || x < 0 || x >= m_pRle->GetWidth() || y < 0 || y >= m_pRle->GetHeight())
        return 0;
    int start = y, end = y;
    return m_pRle->GetRunInColumn(x, start, end) == 0 ? end - start : 0;
}

bool CNoteTracer::Trace(CRect R, int n, int& nFlag, const TLocStaveParams& params)
{
    nFlag = 0;
    TStaffParamTable* pTable = m_pPage ? m_pPage->GetStaffParams() : nullptr;
    if (n < 0 || n >= kMaxStaves || !pTable || !m_pRle)
        return false;
    // Works on a copy, so giving empty samples five lines below leaves the page's table as it was.
    m_trace = pTable->aStaff[n];
    for (TStaffLineSample& sample : m_trace.aSample) {
        if (sample.nLines <= 0) {
            sample.nLines = 5;
            sample.nTag = 0;
        }
    }
    const int s = Spacing();
    if (s <= 0)
        return false;
    // 2-3. Slices one head high, below the white rows at the top. The white rows go first and the
    // slices are counted on what is left, so no slice is spent on them and each slice stays at
    // least 0.9 spacing high.
    while (R.top <= R.bottom) {
        int start = R.left, end = R.left;
        if (m_pRle->GetRunInRow(start, end, R.top) != 1 || start > R.left || end < R.right)
            break;
        ++R.top;
    }
    // With spacing 20 a rectangle 50 rows high gives int(50 / 18) = 2 slices of 25 rows. One of 17
    // rows gives none, and Trace answers false.
    m_nSlices = int(R.Height() / (0.9 * s));
    // 4.
    const int e = m_nSlices > 0 ? R.Height() / m_nSlices : R.Height();
    m_nCount = 0;
    // 5.
    for (int i = 0; i < m_nSlices; ++i) {
        CRect slice(R.left, R.top + i * e, R.right, R.top + (i + 1) * e);
        if (TryCandidate(slice, params)) {
            TryNeighbours(slice, params);
            continue;
        }
        // TryCandidate has already reshaped the slice, so the second try starts from the fitted
        // box and not from the full width of R.
        if (R.Width() <= 2 || slice.Width() <= 0 || slice.Height() <= 0)
            continue;
        TShortRect rect { std::int16_t(slice.left), std::int16_t(slice.top), std::int16_t(slice.right),
            std::int16_t(slice.bottom) };
        m_pRle->ClipShortRect(rect);
        if (rect.Width() <= 0 || rect.Height() <= 0)
            continue;
        m_profile.assign(std::size_t(rect.Width()) + 1, 0);
        int nMin = 0, nMax = 0, nMean = 0;
        m_pRle->ColumnProfile(rect, nMin, nMax, nMean, m_profile.data(), m_pRle->m_pColumns);
        int nFirstMin = 0;
        // The first column with the least ink is taken as a break between signs; the retry begins
        // one column to its right. The index counts from rect.left, which clipping may have moved.
        for (int k = 0; k < rect.Width(); ++k) {
            if (m_profile[std::size_t(k)] == nMin) {
                nFirstMin = k;
                break;
            }
        }
        slice.left = rect.left + nFirstMin + 1;
        if (TryCandidate(slice, params))
            TryNeighbours(slice, params);
    }
    // 6.
    ConfirmWithNet();
    return m_nCount > 0;
}

void CNoteTracer::ConfirmWithNet()
{
    const int a = int(3.0 * Spacing() / 2);
    prodigy::Prodigy* pNets = m_pPage ? m_pPage->GetNets() : nullptr;
    // The index advances only past a kept head, because a removal moves the next one into the same
    // place. Heads whose window leaves the page are kept unasked; without nets the code is 0 and
    // the others are dropped.
    for (int i = 0; i < m_nCount;) {
        const CRect& c = m_aCandidates[i];
        // The middle pixel of the box: left 10 and width 21 cover columns 10 to 30 and give 20.
        // With spacing 20, a is 30 and the window 60 by 60.
        const int cx = (2 * c.left + c.Width() - 1) / 2;
        const int cy = (2 * c.top + c.Height() - 1) / 2;
        const TRectXYWH window { cx - a, cy - a, 2 * a, 2 * a };
        if (!m_pPage->IsRectInPage(window)) {
            ++i;
            continue;
        }
        const int code = pNets
            ? pNets->ClassifyWholeNote(prodigy::TRect { window.x, window.y, window.width, window.height })
                  .code
            : 0;
        if (code == kWholeNoteClass) {
            ++i;
            continue;
        }
        for (int k = i + 1; k < m_nCount; ++k) {
            m_aCandidates[k - 1] = m_aCandidates[k];
            m_aPositions[k - 1] = m_aPositions[k];
        }
        --m_nCount;
    }
}

bool CNoteTracer::TryCandidate(CRect& C, const TLocStaveParams& params)
{
    const int s = Spacing();
    if (s <= 0)
        return false;
    // A box too narrow for a head is widened first, to the mean width of the heads accepted so far
    // or, before there are any, to two spacings.
    if (double(C.Width()) / s < 1.3)
        C.right = C.left + (m_nAccepted > 0 ? int(m_dMeanWidth) : int(2.0 * s));
    // Rows and columns are fitted in turn because each fit changes the area the next one looks at.
    // The caller's rectangle keeps the result even when the candidate fails.
    TrimRows(C);
    FitColumns(C);
    TrimRows(C);
    ExtendThroughHole(C);
    FitColumns(C);
    if (C.Height() <= 0.5 * s || C.Width() <= 0.5 * s)
        return false;
    if (!TestCandidate(C, params))
        return false;
    AddCandidate(C, m_nCurrentPosition);
    return true;
}

bool CNoteTracer::TryNeighbours(const CRect& C, const TLocStaveParams& params)
{
    const int W = C.Width();
    const int half = C.Height() / 2;
    const int near = int(0.7 * W);
    // dx: -1 left, +1 right; dy: +1 down, -1 up.
    auto attempt = [&](int dx, int dy) {
        // Each corner is tried a full width away, then at 0.7 of it for heads that overlap. A head
        // 30 wide and 20 high is shifted by 30 and 10, then by 21 and 10.
        CRect first = C;
        first.OffsetRect(dx * W, dy * half);
        if (TryCandidate(first, params))
            return true;
        CRect second = C;
        second.OffsetRect(dx * near, dy * half);
        return TryCandidate(second, params);
    };
    bool bAny = attempt(-1, 1);
    // The attempt stands before the || so that it runs even when the lower left already succeeded.
    // The upper left is tried only after a hit at the upper right.
    bAny = attempt(1, 1) || bAny;
    if (!attempt(1, -1))
        return bAny;
    attempt(-1, -1);
    return true;
}

int CNoteTracer::GetStaffPosition(const CRect& C) const
{
    const int xc = (C.left + C.right) / 2;
    const TStaffLineSample lines = LinesAt(xc);
    const int n = std::max(1, std::min(int(lines.nLines), 5));
    const int yb = lines.anY[n - 1];
    const int yc = (C.top + C.bottom) / 2;
    const double h = Spacing() / 2.0;
    if (h <= 0)
        return 128;
    double d = (yb - yc) / h;
    // Rounds to the nearest half spacing above the bottom line; below that line the fraction is
    // negative and is simply cut off.
    if (d - std::trunc(d) > 0.5)
        d += 1;
    int p = int(std::trunc(d));
    const bool bEven = (p % 2) == 0;
    // Heads on a line have even codes, heads in a space odd ones. A code of the wrong parity is
    // settled from the lines themselves: with lines at 100 to 180 and spacing 20, a centre at 151
    // rounds to 3, but in line mode it lies within 10 of the line at 160 and becomes 2, code 130.
    if (m_bLineMode ? bEven : !bEven)
        return p + 128;
    if (!(yc > lines.anY[0] - h && yc < yb + h))
        return p - 1 + 128;
    if (m_bLineMode) {
        for (int i = 0; i < n; ++i) {
            if (std::abs(yc - lines.anY[i]) < h)
                return 8 - 2 * i + 128;
        }
    } else {
        for (int i = 0; i + 1 < n; ++i) {
            if (lines.anY[i] < yc && yc < lines.anY[i + 1])
                return 7 - 2 * i + 128;
        }
    }
    return p - 1 + 128;
}

} // namespace qm
