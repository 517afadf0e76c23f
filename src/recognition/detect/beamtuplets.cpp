// Tuplets over beams: a number on the far side of a beamed group's beam, or beyond its heads,
// makes a tuplet without a bracket spanning the group.
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/archeinfo.h"
#include "recognition/detect/curvedetector.h"
#include "recognition/detect/locbeam.h"
#include "recognition/detect/locbeamrun.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/tuplet.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace qm {

namespace {

// The beam levels tried, outermost bands first; the whole beam comes last.
constexpr int kBeamTupletLevels[] = { 5, 4, 3, 2, 1, -5, -4, -3, -2, -1 };

bool BeamTupletNumberTaken(int d)
{
    return d >= 2 && d <= 10;
}

// A group shows a number of 5 or more on as many notes, or one fewer where two of them are
// written as one longer note; 3 and 2 may stand over any group. A 4 or a number beyond a group's
// reach is a digit from elsewhere (a fingering, a chord name) caught in the window.
bool BeamTupletNumberFitsGroup(int number, int stems)
{
    if (number <= 3)
        return true;
    return number != 4 && number <= 7 && stems >= number - 1;
}

// Moves the segment's end points onto the line of m.
prodigy::TLocSegment BeamTupletOntoLine(prodigy::TLocSegment g, const prodigy::TLocSegment& m)
{
    if (g.thickness == 0)
        return g;
    const auto yAt = [&m](int x) {
        const long long product = (long long)(x - m.x0) * (m.y1 - m.y0);
        if (product == 0 || m.x1 == m.x0)
            return m.y0;
        const double y = double(product) / double(m.x1 - m.x0);
        return m.y0 + int(y < 0 ? -std::floor(-y + 0.5) : std::floor(y + 0.5));
    };
    g.y0 = yAt(g.x0);
    g.y1 = yAt(g.x1);
    return g;
}

CRect BeamTupletRect(int left, int top, int width, int height)
{
    return CRect(left, top, left + width, top + height);
}

} // namespace

void CCurveDetector::FindBeamTuplets()
{
    if (!m_pLocPage)
        return;
    const CLocMgrBeam& beams = m_pLocPage->m_mgrBeam;
    for (int i = 0; i < beams.GetCount(); ++i) {
        const TLocBeam& beam = beams.GetAt(i);
        if (beam.m_nStems < 2)
            continue;
        auto pTuplet = std::make_unique<CTuplet>(m_pImage, m_pLocPage);
        const prodigy::TLocSegment whole = TLocBeamRun(&beam, 0).GetSegment();
        bool found = false;
        for (int level : kBeamTupletLevels) {
            TLocBeamRun run(&beam, level);
            const TLocBeamRun end = TLocBeamRun::EndOf(run);
            for (; !found && run.Differs(end); run.Next())
                found = FindTupletAtBeamSegment(BeamTupletOntoLine(run.GetSegment(), whole), i, *pTuplet);
            if (found)
                break;
        }
        if (!found)
            found = FindTupletAtBeamSegment(whole, i, *pTuplet);
        if (found && !BeamTupletNumberFitsGroup(pTuplet->GetNumber(), beam.m_nStems))
            found = false;
        if (found) {
            pTuplet->SetBeam(i);
            pTuplet->SetBeamLine(CPoint(whole.x0, whole.y0), CPoint(whole.x1, whole.y1), whole.thickness);
        }
        if (found && pTuplet->IsComplete())
            AppendTuplet(pTuplet.release());
    }
}

bool CCurveDetector::FindTupletAtBeamSegment(const prodigy::TLocSegment& g, int a, CTuplet& tuplet)
{
    const CLocMgrBeam& beams = m_pLocPage->m_mgrBeam;
    if (g.x0 > g.x1 || g.thickness < 0 || beams.GetCount() == 0)
        return false;
    const TLocBeam& b = beams.GetAt(a >= 0 && a < beams.GetCount() ? a : 0);
    int S = 0;
    int F = 0;
    b.GetMainStave(S, F);
    const CLocStave* pStave = m_pLocPage->GetStave(S);
    if (!pStave || !pStave->Params().trace)
        return false;
    const TLocStaveParams& P = pStave->Params();
    const int s = std::max(1, int(P.trace->nSpacing & 0xFFFF));
    // One staff line's thickness: the trace holds the sum over its lines.
    const int t = P.trace->nLineThickness / std::max(int(P.trace->aSample[0].nLines), 1);
    // 3. The segment's box and the mean stem width.
    const prodigy::TRect box = g.GetBoundingRect();
    int widths = 0;
    for (int k = 0; k < b.m_nStems; ++k) {
        const TLocBeamStem& entry = b.GetStemEntry(k);
        widths += m_pLocPage->GetStaveStem(entry.nStave, entry.nStem)->m_stem.Width();
    }
    const int m = widths / b.m_nStems;
    // 4. At least two of the beam's stems under it.
    const CRect widened(box.x - m, box.y, box.x + box.width + m, box.y + box.height);
    int under = 0;
    for (int k = 0; k < b.m_nStems; ++k) {
        const TLocBeamStem& entry = b.GetStemEntry(k);
        const CRect& stem = m_pLocPage->GetStaveStem(entry.nStave, entry.nStem)->m_stem;
        if (std::min(stem.right, widened.right) > std::max(stem.left, widened.left)
            && std::min(stem.bottom, widened.bottom) > std::max(stem.top, widened.top))
            ++under;
    }
    if (under < 2)
        return false;
    // 5. The window on the far side of the beam, over its middle half.
    const int ym = (g.y0 + g.y1) / 2;
    // A slanted beam rises across the window's columns: the window clears the line where it
    // comes nearest, as it clears a level beam.
    const int left = box.x + box.width / 4;
    const int width = box.width / 2;
    const auto lineY
        = [&g](int x) { return g.x1 > g.x0 ? g.y0 + (x - g.x0) * (g.y1 - g.y0) / (g.x1 - g.x0) : g.y0; };
    const int nearLower = std::max({ ym, lineY(left), lineY(left + width - 1) });
    const int nearUpper = std::min({ ym, lineY(left), lineY(left + width - 1) });
    CRect window
        = BeamTupletRect(left, F == 1 ? nearLower + g.thickness + t : nearUpper - 2 * s - t, width, 2 * s);
    if (!m_pLocPage->IsRectInPage(CRectToXYWH(window)))
        return false;
    CRect numberRect;
    int d = -1;
    // 6. Reading 1.
    if (m_pImage) {
        d = ReadDigitsAt(numberRect, *this, P, window, false, nullptr);
        if (!BeamTupletNumberTaken(d))
            d = -1;
    }
    // 7. Reading 2, half a spacing outside the staff when the window reaches into it.
    if (d < 0 && m_pImage) {
        const int top = StaveTopAt(P, (window.left + window.right) / 2);
        CRect outside = window;
        bool reaches = false;
        if (F == 1 && window.top < top + P.staffHeight) {
            outside.top = top + P.staffHeight + s / 2;
            outside.bottom = outside.top + 2 * s;
            reaches = true;
        } else if (F == 0 && window.bottom > top) {
            outside.bottom = top - s / 2;
            outside.top = outside.bottom - 2 * s;
            reaches = true;
        }
        if (reaches) {
            d = ReadDigitsAt(numberRect, *this, P, outside, false, nullptr);
            if (!BeamTupletNumberTaken(d))
                d = -1;
        }
    }
    // 8. Reading 3, beyond the heads.
    if (d < 0 && m_pImage) {
        CRect beyond = window;
        const int narrow = int(1.25 * P.nSolidHeadWidth.nMean);
        beyond.left += narrow;
        beyond.right -= narrow;
        const int least = int(1.5 * s);
        if (beyond.Width() < least) {
            const int grow = (least - beyond.Width()) / 2;
            beyond.left -= grow;
            beyond.right += grow;
        }
        SetBandBeyondHeads(beyond, a);
        d = ReadDigitsAt(numberRect, *this, P, beyond, false, nullptr);
        if (BeamTupletNumberTaken(d))
            window = beyond;
        else
            d = -1;
    }
    // 9. The digit candidates beside the group.
    if (d < 0) {
        int top0 = INT_MAX;
        int bot0 = INT_MIN;
        for (int k = 0; k < b.m_nStems; ++k) {
            const TLocBeamStem& entry = b.GetStemEntry(k);
            const CRect& overall = m_pLocPage->GetStaveStem(entry.nStave, entry.nStem)->m_overall;
            top0 = std::min(top0, int(overall.top));
            bot0 = std::max(bot0, int(overall.bottom) - 1);
        }
        const int q = s / 3;
        const CRect side = F == 0
            ? BeamTupletRect(window.left - q, ym, window.Width() + q, bot0 + 2 * s - ym)
            : BeamTupletRect(window.left, top0 - 2 * s, window.Width() + q, ym - top0 + 2 * s);
        if (!m_pLocPage->IsRectInPage(CRectToXYWH(side)))
            return false;
        CRect candidate = side;
        d = FindDigitCandidate(*m_pLocPage, candidate);
        if (d < 0)
            return false;
        window = candidate;
        numberRect = candidate;
    }
    // 10. The parts either side of the number.
    const int h = P.nHollowHeadWidth.nMean / 2;
    const int right = window.left + window.Width() - 1;
    tuplet.SetLeftPart(BeamTupletRect(
        F == 0 ? g.x0 - h : g.x0, window.top, std::max(1, window.left - g.x0 + 1), window.Height()));
    tuplet.SetRightPart(
        BeamTupletRect(right, window.top, std::max(1, g.x1 - right + 1 + (F == 1 ? h : 0)), window.Height()));
    const int numberCentre = (2 * numberRect.top + numberRect.Height() - 1) / 2;
    tuplet.SetSide((g.y0 + g.y1) / 2 < numberCentre ? 1 : -1);
    tuplet.SetStave(S);
    tuplet.SetKind(CTuplet::KIND_BEAM);
    tuplet.SetNumberRect(numberRect);
    tuplet.SetNumber(d);
    return true;
}

void CCurveDetector::SetBandBeyondHeads(CRect& rect, int a)
{
    const CLocMgrBeam& beams = m_pLocPage->m_mgrBeam;
    if (beams.GetCount() == 0)
        return;
    const TLocBeam& b = beams.GetAt(a >= 0 && a < beams.GetCount() ? a : 0);
    int topIn = INT_MAX, botIn = INT_MIN, topAll = INT_MAX, botAll = INT_MIN;
    int stave = -1;
    int lowerEnd = 0;
    for (int k = 0; k < b.m_nStems; ++k) {
        int stem = 0;
        b.GetStem(k, stave, stem, lowerEnd);
        const CRect& o = m_pLocPage->GetStaveStem(stave, stem)->m_overall;
        if ((o.left >= rect.left && o.left < rect.right) || (o.right > rect.left && o.right <= rect.right)) {
            topIn = std::min(topIn, int(o.top));
            botIn = std::max(botIn, int(o.bottom));
        }
        topAll = std::min(topAll, int(o.top));
        botAll = std::max(botAll, int(o.bottom));
    }
    const CLocStave* pStave = stave >= 0 ? m_pLocPage->GetStave(stave) : nullptr;
    if (!pStave || !pStave->Params().trace)
        return;
    const int s = int(pStave->Params().trace->nSpacing & 0xFFFF);
    if (lowerEnd == 1) {
        const int top = topIn != INT_MAX ? topIn : topAll;
        rect.bottom = top;
        rect.top = top - 2 * s;
    } else {
        const int bottom = botIn != INT_MIN ? botIn : botAll;
        rect.top = bottom;
        rect.bottom = bottom + 2 * s;
    }
}

} // namespace qm
