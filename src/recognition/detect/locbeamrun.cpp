/*
 * Walks along a beam and yields stretches of neighbouring stems that share a band at a given
 * level. The constructor collects the stems on the level's side of the beam line and finds the
 * first run; Next continues from the end of the current one until the run equals EndOf. A run is
 * the half-open range m_nFirst to m_nEnd in the sorted stem list, and GetSegment turns it into a
 * line with a thickness.
 */
#include "recognition/detect/locbeamrun.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locbeam.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

TLocBeamRun::TLocBeamRun(const TLocBeam* pBeam, int nLevel)
    : m_pBeam(pBeam)
    , m_nLevel(nLevel)
{
    CollectStems();
    FindRun(0);
}

TLocBeamRun TLocBeamRun::EndOf(const TLocBeamRun& other)
{
    TLocBeamRun end;
    end.m_pBeam = other.m_pBeam;
    end.m_nLevel = other.m_nLevel;
    // The list is shared, not rebuilt, and a search from its end leaves both bounds at the stem
    // count, as Next does when nothing is left.
    end.m_pStems = other.m_pStems;
    end.FindRun(end.StemCount());
    return end;
}

void TLocBeamRun::Next()
{
    FindRun(m_nEnd);
}

bool TLocBeamRun::Differs(const TLocBeamRun& other) const
{
    return m_pBeam != other.m_pBeam || m_nLevel != other.m_nLevel || m_nFirst != other.m_nFirst
        || m_nEnd != other.m_nEnd;
}

void TLocBeamRun::CollectStems()
{
    m_pStems = std::make_shared<std::vector<const CLocStem*>>();
    if (!m_pBeam || m_pBeam->m_nStems < 2 || !m_pBeam->m_pPage)
        return;
    for (int k = 0; k < m_pBeam->m_nStems; ++k) {
        const TLocBeamStem& entry = m_pBeam->GetStemEntry(k);
        CLocStave* pStave = m_pBeam->m_pPage->GetStave(entry.nStave);
        if (!pStave)
            continue;
        const CLocStem& stem = pStave->GetStem(entry.nStem);
        const CPoint c = stem.m_stem.CenterPoint();
        const int a = m_pBeam->YAt(c.x);
        // Level 0 takes every stem found, negative levels those centred above the beam line,
        // positive ones those on or below it.
        if (m_nLevel == 0 || (m_nLevel < 0 && c.y < a) || (m_nLevel > 0 && c.y >= a))
            m_pStems->push_back(&stem);
    }
    std::stable_sort(m_pStems->begin(), m_pStems->end(),
        [](const CLocStem* a, const CLocStem* b) { return a->m_stem.left < b->m_stem.left; });
}

bool TLocBeamRun::HasBand(const CLocStem& stem, int nSide) const
{
    int x = 0;
    int top = 0;
    int bottom = 0;
    // Stems of negative levels stand above the beam and meet it with their lower end, hence end 1;
    // the magnitude of the level picks the band.
    return stem.GetBeamBand(m_nLevel < 0 ? 1 : 0, nSide, x, top, bottom, std::abs(m_nLevel)) != 0;
}

void TLocBeamRun::FindRun(int nStart)
{
    const int n = StemCount();
    if (m_nLevel == 0) {
        // Level 0 has a single run over all stems, so any later search goes straight to the end.
        m_nFirst = nStart == 0 ? 0 : n;
        m_nEnd = n;
        return;
    }
    m_nFirst = m_nEnd = n;
    bool open = false;
    for (int i = nStart; i < n; ++i) {
        const CLocStem& stem = *(*m_pStems)[std::size_t(i)];
        if (!open) {
            // Side 1 is the right and side 0 the left. A band on either side opens a run, but a
            // left one is needed to continue it. If stem 0 has a right band, 1 a left, 2 a right,
            // 3 a left and 4 none, the runs are [0,2) and [2,4): the stem that closes a run is
            // examined again by Next.
            if (HasBand(stem, 1) || HasBand(stem, 0)) {
                m_nFirst = i;
                m_nEnd = i + 1;
                open = true;
            }
        } else if (HasBand(stem, 0)) {
            m_nEnd = i + 1;
        } else {
            break;
        }
    }
}

prodigy::TLocSegment TLocBeamRun::GetSegment() const
{
    const prodigy::TLocSegment none;
    if (!m_pBeam || !m_pBeam->m_pPage || m_nFirst >= StemCount())
        return none;
    int stave = 0;
    int stemIndex = 0;
    int lowerEnd = 0;
    // The middle entry stands for the beam when choosing the stave whose spacing is used; a
    // non-empty stem list implies at least two entries, so the index is valid.
    m_pBeam->GetStem(m_pBeam->m_nStems / 2, stave, stemIndex, lowerEnd);
    const CLocStave* pStave = m_pBeam->m_pPage->GetStave(stave);
    if (!pStave || !pStave->Params().trace)
        return none;
    const int d = std::int16_t(pStave->Params().trace->nSpacing);
    const int k = std::abs(m_nLevel);
    // The band at one side of a stem, at the stem end facing the beam line.
    const auto band = [&](const CLocStem& stem, int side, int& x, int& top, int& bottom) {
        const CPoint c = stem.m_stem.CenterPoint();
        const int end = c.y < m_pBeam->YAt(c.x) ? 1 : 0;
        return stem.GetBeamBand(end, side, x, top, bottom, k) != 0;
    };
    // Moves a band one spacing outward along the beam line.
    const auto extend = [&](int& x, int& top, int& bottom, int dx) {
        const int shift = m_pBeam->YAt(x + dx) - m_pBeam->YAt(x);
        x += dx;
        top += shift;
        bottom += shift;
    };
    const CLocStem& S = *(*m_pStems)[std::size_t(m_nFirst)];
    const CLocStem& T = *(*m_pStems)[std::size_t(m_nEnd - 1)];
    int x0 = 0;
    int top0 = 0;
    int bottom0 = 0;
    // A band left of the first stem sticks out of the run, so it is prolonged by one spacing;
    // otherwise the line starts at the stem's right band. For a run of one stem with a right band
    // only, x0 stays at the band and x1 moves one spacing right, which gives a short stub.
    if (band(S, 0, x0, top0, bottom0))
        extend(x0, top0, bottom0, -d);
    else if (!band(S, 1, x0, top0, bottom0))
        return none;
    int x1 = 0;
    int top1 = 0;
    int bottom1 = 0;
    if (band(T, 1, x1, top1, bottom1))
        extend(x1, top1, bottom1, d);
    else if (!band(T, 0, x1, top1, bottom1))
        return none;
    // The line follows the upper edges, and the thickness is the mean of both band heights in
    // whole pixels: 7 and 8 give 7.
    const prodigy::TLocSegment segment(x0, top0, x1, top1, ((bottom0 - top0) + (bottom1 - top1)) / 2);
    const prodigy::TRect box = segment.GetBoundingRect();
    // A reversed line, a negative thickness or a box leaving the page yields the default segment,
    // which callers have to expect.
    if (x0 > x1 || segment.thickness < 0
        || !m_pBeam->m_pPage->IsRectInPage(TRectXYWH { box.x, box.y, box.width, box.height }))
        return none;
    return segment;
}

} // namespace qm
