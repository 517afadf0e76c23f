#include "recognition/locate/locmgrbeam.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/beamstacks.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/locstem.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace qm {

namespace {

int BeamThicknessOf(const TLocBeamLine& line)
{
    return std::abs(line.m_nThickness);
}

// The stem's beam end on the entry's side, at the beam's row over the stem's centre, when the stem
// has none there yet: false when it cannot take one.
bool BeamSetStemEnd(CLocStem& stem, const TLocBeam& beam, int nSide, const TLocStaveParams& params)
{
    const TStemEndBeams& end = stem.EndBeams(nSide);
    if (end.nLeft != 0 || end.nRight != 0)
        return true;
    const int centre = (stem.m_stem.left + stem.m_stem.right) / 2;
    const int t = (2 * params.beamThickness.nMean + BeamThicknessOf(beam) + 1) / 3;
    return stem.AttachBeam(
               beam.YAt(centre), beam.m_start.x, beam.m_end.x, std::max(t, 1), beam.m_dSlope, nSide)
        != 0;
}

// The quadrilateral between the edge at column x0 (rows top0 .. bottom0 - 1) and the edge at x1
// (top1 .. bottom1 - 1), columns x0 .. x1 - 1, as strips of columns sharing their rows.
void BeamBandStrips(std::vector<CRect>& mask, int x0, int top0, int bottom0, int x1, int top1, int bottom1)
{
    const int w = x1 - x0;
    if (w <= 0)
        return;
    const int span = std::max(w - 1, 1);
    const auto along = [span](int a, int b, int i) {
        const int d = (b - a) * i;
        return a + (d >= 0 ? (2 * d + span) / (2 * span) : -((-2 * d + span) / (2 * span)));
    };
    int start = x0;
    int top = along(top0, top1, 0);
    int bottom = along(bottom0, bottom1, 0);
    for (int i = 1; i <= w; ++i) {
        const int t = i < w ? along(top0, top1, i) : top;
        const int b = i < w ? along(bottom0, bottom1, i) : bottom;
        if (i < w && t == top && b == bottom)
            continue;
        if (bottom > top)
            mask.emplace_back(start, std::max(top, 0), x0 + i, bottom);
        start = x0 + i;
        top = t;
        bottom = b;
    }
}

// The heads a scratch copy of the stem finds over the rows of range, kept when they neither meet
// the box of a beam nor lie on a beam at least nMinBeam long.
std::vector<TLocNote> BeamHeadsBesideStem(const CLocPage& page, const CLocStem& stem, int nTop, int nBottom,
    const TLocStaveParams& params, int nMinBeam)
{
    std::vector<TLocNote> heads;
    CLocStem copy;
    copy.CopyFrom(stem);
    copy.m_stem.top = nTop;
    copy.m_stem.bottom = nBottom;
    if (copy.m_stem.IsRectEmpty())
        return heads;
    // The search feeds the stave's head-width means: it must not count these heads twice.
    TLocStaveParams scratch = params;
    copy.FindHeads(scratch);
    for (int k = 0; k < copy.GetNoteCount(); ++k) {
        const TLocNote& note = copy.GetNote(k);
        CRect box = note.head;
        if (!page.IsInBeamBox(box, nMinBeam) && !page.IsOnBeam(note.head, nMinBeam))
            heads.push_back(note);
    }
    return heads;
}

// The head sits where the stem, beamed at nSide, ends: its own heads are there.
bool BeamHeadAtFreeEnd(const TLocNote& note, const CRect& stem, int nSide, int nSpacing)
{
    const int reach = std::max(nSpacing / 2, 1);
    if (nSide == 0)
        return note.head.bottom >= stem.bottom - reach && note.head.top <= stem.bottom;
    return note.head.top <= stem.top + reach && note.head.bottom >= stem.top;
}

} // namespace

int CLocMgrBeam::GetBeamStart(int i, CPoint& point) const
{
    if (i < 0 || i >= GetCount())
        return -1;
    point = m_beams[std::size_t(i)].m_start;
    return 0;
}

int CLocMgrBeam::GetBeamEnd(int i, CPoint& point) const
{
    if (i < 0 || i >= GetCount())
        return -1;
    point = m_beams[std::size_t(i)].m_end;
    return 0;
}

const TLocStaveParams* CLocMgrBeam::GetBeamStaveParams(int i) const
{
    return i >= 0 && i < GetCount() ? StaveParamsOf(m_beams[std::size_t(i)]) : nullptr;
}

const TLocStaveParams* CLocMgrBeam::StaveParamsOf(const TLocBeam& beam) const
{
    const int n = beam.m_nStems > 0 ? beam.m_aStems[0].nStave : 0;
    const CLocStave* pStave = m_pPage ? m_pPage->GetStave(n) : nullptr;
    if (!pStave)
        throw CLocExc_BadNumStave(n);
    return &pStave->Params();
}

int CLocMgrBeam::StaffHeightOf(const TLocBeam& beam) const
{
    return StaveParamsOf(beam)->staffHeight;
}

void CLocMgrBeam::Resort(int i)
{
    const auto x1 = [this](int k) { return m_beams[std::size_t(k)].m_start.x; };
    if (i > 0 && x1(i - 1) > x1(i)) {
        while (i > 0 && x1(i - 1) > x1(i)) {
            std::swap(m_beams[std::size_t(i - 1)], m_beams[std::size_t(i)]);
            --i;
        }
        return;
    }
    while (i + 1 < GetCount() && x1(i + 1) < x1(i)) {
        std::swap(m_beams[std::size_t(i + 1)], m_beams[std::size_t(i)]);
        ++i;
    }
}

void CLocMgrBeam::Process()
{
    if (!m_pPage)
        return;
    CollectCandidates();
    RepairSplitStems();
    MergeBeams();
    ExtendToStems();
    DropShortBeams();
    EqualizeBeamThickness();
    UpdateStemBeamCounts();
    VerifyBeamStems();
}

void CLocMgrBeam::CollectCandidates()
{
    const int staves = m_pPage->GetStaveCount();
    const int pageWidth = m_pPage->GetPageWidth();
    for (int s = 0; s < staves; ++s) {
        CLocStave& stave = *m_pPage->GetStave(s);
        const TLocStaveParams& params = stave.Params();
        const int H = params.staffHeight;
        for (int t = 0; t < stave.GetStemCount(); ++t) {
            CLocStem& stem = stave.GetStem(t);
            try {
                for (int k = 0; k < 2; ++k) {
                    TLocBeamLine piece = stem.EndSegmentAt(k);
                    if (!piece.m_nValid)
                        continue;
                    piece.Normalize();
                    piece.m_pPage = m_pPage;
                    const int limit
                        = std::min(H / 6 + std::max(piece.m_end.x, int(stem.m_stem.right)), pageWidth - 1);
                    bool placed = false;
                    for (int i = 0; i < GetCount(); ++i) {
                        TLocBeam& beam = m_beams[std::size_t(i)];
                        if (beam.m_start.x > limit || beam.HasStem(s, t))
                            break;
                        if (beam.MergeWith(piece, H / 6, params) && beam.AddStem(s, t, k) >= 0) {
                            Resort(i);
                            placed = true;
                            break;
                        }
                    }
                    if (placed)
                        continue;
                    TLocBeam beam(m_pPage);
                    static_cast<TLocBeamLine&>(beam) = piece;
                    beam.AddStem(s, t, k);
                    m_beams.push_back(beam);
                    Resort(GetCount() - 1);
                }
            } catch (const CLocExc&) {
            }
        }
    }
    for (TLocBeam& beam : m_beams)
        beam.m_nInitialStems = beam.m_nStems;

    // Every stem a beam reaches joins it.
    for (int s = 0; s < staves; ++s) {
        CLocStave& stave = *m_pPage->GetStave(s);
        const TLocStaveParams& params = stave.Params();
        const int g = params.staffHeight / 4;
        for (int t = 0; t < stave.GetStemCount(); ++t) {
            const CRect rect = stave.GetStem(t).m_stem;
            for (TLocBeam& beam : m_beams) {
                if (beam.m_start.x - g > rect.right)
                    break;
                if (beam.HasStem(s, t))
                    continue;
                try {
                    int side = 0;
                    if (beam.AcceptsStem(rect, g, side, params))
                        beam.AddStem(s, t, side);
                } catch (const CLocExc&) {
                }
            }
        }
    }
}

CRect CLocMgrBeam::FreeEndBand(int nStave, int nStem, int nSide) const
{
    CLocStave* pStave = m_pPage->GetStave(nStave);
    if (!pStave)
        throw CLocExc_BadNumStave(nStave);
    const CLocStem& stem = pStave->GetStem(nStem);
    const TLocStaveParams& params = pStave->Params();
    const int x = stem.m_stem.left;
    int top = 0;
    int bottom = 0;
    if (nSide == 0) {
        top = stem.m_stem.top;
        bottom = m_pPage->GetGapMiddleY(nStave, x);
    } else {
        if (nStave > 0) {
            top = m_pPage->GetGapMiddleY(nStave - 1, x);
        } else {
            if (!params.trace)
                throw CLocExc_BadStaveParamsCut();
            TStaffLineSample sample {};
            sample.nX = x;
            InterpolateStaffLines(sample, *params.trace);
            top = std::max(2 * TStaffTrace::TopLineY(sample) - TStaffTrace::BottomLineY(sample), 0);
        }
        bottom = stem.m_stem.bottom - 1;
    }
    if (bottom <= top)
        return CRect();
    const std::vector<TLocNote> heads = BeamHeadsBesideStem(*m_pPage, stem, top, bottom, params, 0);
    CRect band;
    bool found = false;
    for (const TLocNote& note : heads) {
        // Beamed at the top the stem's heads lie left of it; beamed at the bottom, right of it.
        if ((note.nLeftOfStem != 0) != (nSide == 0))
            continue;
        if (nSide == 0) {
            const int end = note.head.bottom - 1;
            if (!found || end < band.bottom)
                band = CRect(stem.m_stem.left, stem.m_stem.top, stem.m_stem.right, end);
        } else {
            if (!found || note.head.top > band.top)
                band = CRect(stem.m_stem.left, note.head.top, stem.m_stem.right, stem.m_stem.bottom);
        }
        found = true;
    }
    return found && !band.IsRectEmpty() ? band : CRect();
}

bool CLocMgrBeam::MergeStemsInBand(int nStave, int nStem, CRect band)
{
    CLocStave* pStave = m_pPage->GetStave(nStave);
    if (!pStave)
        throw CLocExc_BadNumStave(nStave);
    CLocStem& stem = pStave->GetStem(nStem);
    const auto area
        = [](const CRect& r) { return std::int64_t(std::max(r.Width(), 0)) * std::max(r.Height(), 0); };
    std::vector<int> taken;
    for (int u = 0; u < pStave->GetStemCount() && taken.size() < 15; ++u) {
        if (u == nStem)
            continue;
        const CRect other = pStave->GetStem(u).m_stem;
        if (other.left - 2 >= band.right || band.left >= other.right + 2)
            continue;
        CRect both;
        if (!both.IntersectRect(&band, &other))
            continue;
        if (area(both) * 1000 < 400 * std::min(area(band), area(other)))
            continue;
        band.top = std::min(band.top, other.top);
        band.bottom = std::max(band.bottom, other.bottom);
        taken.push_back(u);
    }
    if (taken.empty())
        return false;
    stem.m_stem = band;
    // The pieces' heads stay with the stem that takes them over.
    for (int u : taken) {
        const CLocStem& piece = pStave->GetStem(u);
        for (int k = 0; k < piece.GetNoteCount() && stem.GetNoteCount() < CLocStem::kMaxNotes; ++k) {
            const TLocNote& note = piece.GetNote(k);
            if (!stem.HasNoteAt(note.nPosition))
                stem.m_aNotes[stem.m_nNotes++] = note;
        }
    }
    stem.SortNotes();
    stem.UpdateUnionRects();
    std::sort(taken.rbegin(), taken.rend());
    for (int u : taken)
        m_pPage->RemoveStem(nStave, u);
    return true;
}

void CLocMgrBeam::RepairSplitStems()
{
    for (int i = 0; i < GetCount(); ++i) {
        for (int k = 0; k < m_beams[std::size_t(i)].m_nStems; ++k) {
            const int before = GetCount();
            bool merged = false;
            try {
                const TLocBeam& beam = m_beams[std::size_t(i)];
                const TLocBeamStem e = beam.GetStemEntry(k);
                const CLocStem* pStem = beam.GetStemRecord(k);
                if (!pStem || (!pStem->m_aEndSegments[0].m_nValid && !pStem->m_aEndSegments[1].m_nValid))
                    continue;
                if (beam.ChooseStave() != e.nStave)
                    continue;
                const CLocStave* pStave = m_pPage->GetStave(e.nStave);
                if (!pStave)
                    continue;
                const TLocStaveParams& params = pStave->Params();
                const int spacing = params.LineSpacing();
                const int least = (5 * spacing + 1) / 2;
                if (beam.m_end.x - beam.m_start.x + 1 < least)
                    continue;
                CLocStem copy;
                copy.CopyFrom(*pStem);
                if (!BeamSetStemEnd(copy, beam, e.nLowerEnd, params) || copy.m_stem.IsRectEmpty())
                    continue;
                // A stem that already reaches its own heads was not split.
                bool whole = false;
                for (const TLocNote& note :
                    BeamHeadsBesideStem(*m_pPage, copy, copy.m_stem.top, copy.m_stem.bottom, params, least)) {
                    const bool ownSide = (note.nLeftOfStem != 0) == (e.nLowerEnd == 0);
                    whole = whole || (ownSide && BeamHeadAtFreeEnd(note, copy.m_stem, e.nLowerEnd, spacing));
                }
                if (whole)
                    continue;
                const CRect band = FreeEndBand(e.nStave, e.nStem, e.nLowerEnd);
                merged = !band.IsRectEmpty() && MergeStemsInBand(e.nStave, e.nStem, band);
            } catch (const CLocExc&) {
            }
            if (merged) {
                // Beams emptied by the removal may have gone from before this one.
                i = std::max(0, std::min(i - (before - GetCount()), GetCount() - 1));
                k = -1;
                if (GetCount() == 0)
                    return;
            }
        }
    }
}

bool CLocMgrBeam::BeamsTouch(const TLocBeam& q, const TLocBeam& p) const
{
    if (!(q.m_start.x <= p.m_start.x && p.m_end.x <= q.m_end.x))
        return false;
    const int g = BeamThicknessOf(q) + BeamThicknessOf(p);
    if (std::min(q.m_start.y, q.m_end.y) > std::max(p.m_start.y, p.m_end.y) + g
        || std::min(p.m_start.y, p.m_end.y) > std::max(q.m_start.y, q.m_end.y) + g)
        return false;
    if (std::abs(q.YAt(p.m_start.x) - p.m_start.y) > g || std::abs(q.YAt(p.m_end.x) - p.m_end.y) > g)
        return false;
    if (p.m_nStems < 1)
        return false;
    const int e = (StaffHeightOf(p) + 2) / 4;
    for (int k = 0; k < q.m_nStems; ++k) {
        const CLocStem* pStem = q.GetStemRecord(k);
        if (pStem && pStem->m_stem.left < p.m_end.x + e && pStem->m_stem.right > p.m_start.x - e)
            return true;
    }
    return false;
}

void CLocMgrBeam::MergeBeams()
{
    for (int i = 0; i < GetCount(); ++i) {
        bool again = true;
        while (again) {
            again = false;
            try {
                TLocBeam& beam = m_beams[std::size_t(i)];
                const int c = (3 * BeamThicknessOf(beam) + 1) / 2;
                const TLocStaveParams& params = *StaveParamsOf(beam);
                for (int j = i + 1; j < GetCount() && m_beams[std::size_t(j)].m_start.x < beam.m_end.x + c;
                     ++j) {
                    TLocBeam& other = m_beams[std::size_t(j)];
                    if (beam.MergeWith(other, c, params) || BeamsTouch(beam, other)) {
                        beam.AddStemsOf(other);
                        m_beams.erase(m_beams.begin() + j);
                        again = true;
                        break;
                    }
                }
            } catch (const CLocExc&) {
            }
        }
    }
}

void CLocMgrBeam::ExtendBeamToStems(TLocBeam& beam) const
{
    int left = beam.m_start.x;
    int right = beam.m_end.x;
    for (int k = 0; k < beam.m_nStems; ++k) {
        const CLocStem* pStem = beam.GetStemRecord(k);
        if (!pStem)
            continue;
        left = std::min(left, int(pStem->m_stem.left));
        right = std::max(right, int(pStem->m_stem.right) - 1);
    }
    beam.SetEnds(left, right);
}

void CLocMgrBeam::ExtendToStems()
{
    for (TLocBeam& beam : m_beams) {
        try {
            TLocBeam extended = beam;
            ExtendBeamToStems(extended);
            beam = extended;
        } catch (const CLocExc&) {
        }
    }
}

void CLocMgrBeam::DropShortBeams()
{
    for (int i = 0; i < GetCount();) {
        const TLocBeam& beam = m_beams[std::size_t(i)];
        bool keep = false;
        try {
            const int h = StaffHeightOf(beam);
            const int least = beam.m_nInitialStems < 2 ? (h + 1) / 2 : (h + 2) / 3;
            keep = beam.m_nStems > 1 && beam.m_end.x - beam.m_start.x > least;
        } catch (const CLocExc&) {
        }
        if (keep)
            ++i;
        else
            m_beams.erase(m_beams.begin() + i);
    }

    // Of two beams sharing stem entries one stays.
    for (int i = 0; i < GetCount();) {
        bool droppedFirst = false;
        for (int j = i + 1; j < GetCount();) {
            TLocBeam& a = m_beams[std::size_t(i)];
            TLocBeam& b = m_beams[std::size_t(j)];
            if (b.m_start.x - 2 * BeamThicknessOf(b) >= a.m_end.x)
                break;
            int shared = 0;
            int lowerEnds = 0;
            for (int k = 0; k < a.m_nStems; ++k) {
                const TLocBeamStem& e = a.m_aStems[k];
                if (b.FindStem(e.nStave, e.nStem, e.nLowerEnd) >= 0)
                    ++shared;
                lowerEnds += e.nLowerEnd == 1 ? 1 : 0;
            }
            if (shared == 0) {
                ++j;
                continue;
            }
            for (int k = 0; k < b.m_nStems; ++k)
                lowerEnds += b.m_aStems[k].nLowerEnd == 1 ? 1 : 0;
            const int yb = b.YAt(a.m_start.x);
            const bool dropFirst = lowerEnds != 0 ? a.m_start.y < yb : yb < a.m_start.y;
            const int drop = dropFirst ? i : j;
            TLocBeam& dropped = m_beams[std::size_t(drop)];
            TLocBeam& staying = m_beams[std::size_t(dropFirst ? j : i)];
            if (shared < dropped.m_nStems) {
                staying.BlendSlope(dropped);
                staying.AddStemsOf(dropped);
                if (staying.m_nStems > 1) {
                    try {
                        TLocBeam extended = staying;
                        ExtendBeamToStems(extended);
                        staying = extended;
                    } catch (const CLocExc&) {
                    }
                }
            }
            m_beams.erase(m_beams.begin() + drop);
            if (dropFirst) {
                droppedFirst = true;
                break;
            }
        }
        if (!droppedFirst)
            ++i;
    }
}

void CLocMgrBeam::EqualizeBeamThickness()
{
    const int staves = m_pPage->GetStaveCount();
    if (staves <= 0)
        return;
    const int a = m_pPage->GetStave(0)->Params().staffHeight;
    int sum = 0;
    int n = 0;
    for (int s = 0; s < staves; ++s) {
        const TLocStaveParams& params = m_pPage->GetStave(s)->Params();
        const int b = params.staffHeight;
        if (!((5 * a + 3) / 6 < b && b < (7 * a + 3) / 6 && (5 * b + 3) / 6 < a && a < (7 * b + 3) / 6))
            return;
        if (params.beamThickness.nCount >= 2) {
            sum += params.beamThickness.nMean;
            ++n;
        }
    }
    if (n == 0)
        return;
    const int mean = (sum + n / 2) / n;
    for (int s = 0; s < staves; ++s)
        m_pPage->GetStave(s)->Params().SetBeamThickness(mean);
}

void CLocMgrBeam::UpdateStemBeamCounts()
{
    for (const TLocBeam& beam : m_beams) {
        for (int k = 0; k < beam.m_nStems; ++k) {
            try {
                const TLocBeamStem& e = beam.GetStemEntry(k);
                CLocStem* pStem = beam.GetStemRecord(k);
                const CLocStave* pStave = m_pPage->GetStave(e.nStave);
                if (pStem && pStave)
                    pStem->RefitEndLineCount(pStave->Params(), e.nLowerEnd);
            } catch (const CLocExc&) {
            }
        }
    }
}

void CLocMgrBeam::AddRectsTo(std::vector<CRect>& mask) const
{
    for (const TLocBeam& beam : m_beams) {
        if (beam.m_nStems < 2 || !m_pPage)
            continue;
        try {
            // Left to right on a copy: the beam's own entry order is the one its stems transfer in.
            std::vector<TLocBeamStem> entries(beam.m_aStems, beam.m_aStems + beam.m_nStems);
            std::vector<const CLocStem*> stems;
            for (int k = 0; k < beam.m_nStems; ++k) {
                const CLocStem* pStem = beam.GetStemRecord(k);
                if (!pStem)
                    throw CLocExc_BadNumStem(beam.m_aStems[k].nStem);
                stems.push_back(pStem);
            }
            const std::size_t n = stems.size();
            for (std::size_t i = 0; i + 1 < n; ++i) {
                std::size_t least = i;
                for (std::size_t j = i + 1; j < n; ++j)
                    if (stems[j]->m_stem.left < stems[least]->m_stem.left)
                        least = j;
                std::swap(stems[i], stems[least]);
                std::swap(entries[i], entries[least]);
            }
            const CLocStave* pStave = m_pPage->GetStave(entries[n - 2].nStave);
            if (!pStave)
                throw CLocExc_BadNumStave(entries[n - 2].nStave);
            const int h = pStave->Params().beamThickness.nMean / 3;
            for (std::size_t i = 0; i + 1 < n; ++i) {
                int xu = 0;
                int topU = 0;
                int bottomU = 0;
                int xv = 0;
                int topV = 0;
                int bottomV = 0;
                if (stems[i]->GetBeamSpan(entries[i].nLowerEnd, 1, xu, topU, bottomU)
                    && stems[i + 1]->GetBeamSpan(entries[i + 1].nLowerEnd, 0, xv, topV, bottomV))
                    BeamBandStrips(mask, xu, topU - h, bottomU + h, xv, topV - h, bottomV + h);
            }
        } catch (const CLocExc&) {
        }
    }
}

void CLocMgrBeam::VerifyBeamStems()
{
    for (int i = 0; i < GetCount();) {
        TLocBeam& beam = m_beams[std::size_t(i)];
        beam.SortStems();
        beam.UpdateSlope();
        for (int k = 0; k < beam.m_nStems;) {
            bool ok = false;
            try {
                const TLocBeamStem& e = beam.m_aStems[k];
                CLocStem* pStem = beam.GetStemRecord(k);
                const CLocStave* pStave = m_pPage->GetStave(e.nStave);
                ok = pStem && pStave && BeamSetStemEnd(*pStem, beam, e.nLowerEnd, pStave->Params());
            } catch (const CLocExc&) {
            }
            if (ok)
                ++k;
            else
                beam.RemoveStem(k);
        }
        if (beam.m_nStems == 0)
            m_beams.erase(m_beams.begin() + i);
        else
            ++i;
    }
}

namespace {

// A beamed stem end with the sides its beams leave the stem on.
struct TBeamedEnd
{
    CLocStem* pStem = nullptr;
    int nEnd = 0;
    TBeamSide sides[2]; // left, right; nReach 0 where the side has no beam
    TBeamGap gap; // to the next stem of the beam
    CLocStem* pNext = nullptr; // that stem, when its end follows in the list of ends
    std::size_t nGroup = 0; // the beam's index among the beams counted
};

// The row, inward from the beam end, where the stem's heads begin: no beam lies beyond it. The
// heads are the chord at the free end (each within a staff space of the next) and any head past
// the deepest stack of beams; a "head" found in the stack itself is a piece of beam between two
// stems, and would stop the count at the first beam.
int HeadLimitRow(const CLocStem& stem, int nEnd, int nAttachRow, int nSpacing)
{
    std::vector<CRect> heads;
    for (int k = 0; k < stem.GetNoteCount(); ++k) {
        if (!stem.GetNote(k).head.IsRectEmpty())
            heads.push_back(stem.GetNote(k).head);
    }
    // Rows inward from the beams' outer edge to a head's near and far edges.
    const int outerRow = nEnd == 0 ? nAttachRow : nAttachRow - 1;
    const auto depth = [&](int y) { return nEnd == 0 ? y - outerRow : outerRow - y; };
    const auto inner = [&](const CRect& r) { return depth(nEnd == 0 ? r.top : r.bottom - 1); };
    const auto outer = [&](const CRect& r) { return depth(nEnd == 0 ? r.bottom - 1 : r.top); };
    std::sort(
        heads.begin(), heads.end(), [&](const CRect& a, const CRect& b) { return outer(a) > outer(b); });
    const int stackDepth = 3 * nSpacing;
    // No engraver seats a chord's head within two staff spaces of its beams' outer edge, however
    // short it draws the stem: a "head" there is a beam stub the head search took in.
    const int seatDepth = 2 * nSpacing;
    int chainInner = 0;
    int limit = depth(nEnd == 0 ? stem.m_stem.bottom : stem.m_stem.top - 1);
    for (std::size_t k = 0; k < heads.size(); ++k) {
        const bool chained = k == 0 || outer(heads[k]) + nSpacing >= chainInner;
        if (chained)
            chainInner = k == 0 ? inner(heads[k]) : std::min(chainInner, inner(heads[k]));
        if (k > 0 && inner(heads[k]) < seatDepth)
            continue;
        if (chained || inner(heads[k]) >= stackDepth)
            limit = std::min(limit, inner(heads[k]));
    }
    return nEnd == 0 ? outerRow + limit : outerRow - limit;
}

// Beams stacked beyond the one the stem was attached to, on its far side from the heads: the beam
// line met may be an inner beam of the stack when the outer one was not traced. A beam a pitch
// further out counts where the stem's column runs unbroken out to it and the columns beside the
// stem count more beams from there. How many pitches the beams' outer edge moves out.
int OuterBeamsBeyond(const CRleImage& rle, const CLocStem& stem, const TBeamSide (&sides)[2],
    const TBeamStackGeometry& geometry)
{
    const int p = geometry.nPitch;
    if (p <= 0 || geometry.nSamples == 0)
        return 0;
    const int centre = (stem.m_stem.left + stem.m_stem.right) / 2;
    int moved = 0;
    while (moved < 3) {
        bool more = false;
        for (const TBeamSide& side : sides) {
            if (side.nReach == 0)
                continue;
            TBeamSide here = side;
            here.nOuterRow += here.nInward > 0 ? -moved * p : moved * p;
            TBeamSide beyond = here;
            beyond.nOuterRow += beyond.nInward > 0 ? -p : p;
            if (beyond.nOuterRow < 0 || beyond.nOuterRow >= rle.GetHeight())
                continue;
            // The stem reaches the outer beam: its column is ink from there to the stack's edge.
            int top = std::min(beyond.nOuterRow, here.nOuterRow);
            int end = 0;
            if (rle.GetRunInColumn(centre, top, end) != 0
                || end <= std::max(beyond.nOuterRow, here.nOuterRow))
                continue;
            const int before = CountBeamsAtSide(rle, here, geometry);
            if (before > 0 && CountBeamsAtSide(rle, beyond, geometry) > before)
                more = true;
        }
        if (!more)
            break;
        ++moved;
    }
    return moved;
}

// How many columns out from the stem, up to nWidth, the side's columns count at least nDepth
// beams: the length of the stem's beam at that depth on that side.
int PartialBeamLength(
    const CRleImage& rle, const TBeamSide& side, int nDepth, int nWidth, const TBeamStackGeometry& geometry)
{
    int length = 0;
    for (int d = 1; d <= nWidth; ++d) {
        const int outer = side.nOuterRow + int(std::lround(side.dSlope * side.nStep * d));
        if (CountBeamsInColumn(
                rle, side.nEdge + side.nStep * d, outer, side.nInward, side.nLimitRow, geometry)
            < nDepth)
            break;
        ++length;
    }
    return length;
}

} // namespace

void CLocMgrBeam::CountBeamsFromPage()
{
    if (!m_pPage || !m_pPage->GetRleImage())
        return;
    const CRleImage& rle = *m_pPage->GetRleImage();
    std::vector<TBeamedEnd> ends;
    std::size_t groups = 0;
    std::vector<TBeamSide> sides;
    int thickness = 0;
    int spacing = 0;
    for (const TLocBeam& beam : m_beams) {
        std::vector<std::pair<CLocStem*, int>> stems;
        const CLocStave* pStave = nullptr;
        for (int k = 0; k < beam.m_nStems; ++k) {
            try {
                CLocStem* pStem = beam.GetStemRecord(k);
                if (pStem)
                    stems.emplace_back(pStem, beam.GetStemEntry(k).nLowerEnd);
                if (!pStave)
                    pStave = m_pPage->GetStave(beam.GetStemEntry(k).nStave);
            } catch (const CLocExc&) {
            }
        }
        if (stems.size() < 2 || !pStave)
            continue;
        const TLocStaveParams& params = pStave->Params();
        thickness = std::max(thickness, int(params.beamThickness.nMean));
        spacing = std::max(spacing, params.LineSpacing());
        std::sort(stems.begin(), stems.end(),
            [](const auto& a, const auto& b) { return a.first->m_stem.left < b.first->m_stem.left; });
        const int headReach = std::max(3, int(params.nSolidHeadWidth.nMean) / 2 + 1);
        for (std::size_t i = 0; i < stems.size(); ++i) {
            CLocStem& stem = *stems[i].first;
            const int nEnd = stems[i].second;
            const TStemEndBeams& e = stem.EndBeams(nEnd);
            if (e.nThickness == 0)
                continue;
            TBeamedEnd end;
            end.pStem = &stem;
            end.nEnd = nEnd;
            for (int side = 0; side < 2; ++side) {
                if ((side == 0 ? e.nLeft : e.nRight) == 0)
                    continue;
                // Never as far as halfway to the neighbouring stem, whose line would read as beams.
                int reach = headReach;
                if (side == 0 && i > 0)
                    reach = std::min(reach, (stem.m_stem.left - stems[i - 1].first->m_stem.right) / 2);
                if (side == 1 && i + 1 < stems.size())
                    reach = std::min(reach, (stems[i + 1].first->m_stem.left - stem.m_stem.right) / 2);
                if (reach < 3)
                    continue;
                TBeamSide& s = end.sides[side];
                s.nEdge = side == 0 ? stem.m_stem.left - 1 : stem.m_stem.right;
                s.nStep = side == 0 ? -1 : 1;
                s.nReach = reach;
                s.nOuterRow = nEnd == 0 ? e.nAttachRow : e.nAttachRow - 1;
                s.nInward = nEnd == 0 ? 1 : -1;
                s.nLimitRow = HeadLimitRow(stem, nEnd, e.nAttachRow, params.LineSpacing());
                s.dSlope = e.dSlope;
                sides.push_back(s);
            }
            if (i + 1 < stems.size() && stems[i + 1].second == nEnd) {
                end.gap.nFirst = stem.m_stem.right;
                end.gap.nEnd = stems[i + 1].first->m_stem.left;
                end.gap.nOuterRow = nEnd == 0 ? e.nAttachRow : e.nAttachRow - 1;
                end.gap.nInward = nEnd == 0 ? 1 : -1;
                end.gap.nLimitRow = HeadLimitRow(stem, nEnd, e.nAttachRow, params.LineSpacing());
                end.gap.dSlope = e.dSlope;
                end.pNext = stems[i + 1].first;
            }
            end.nGroup = groups;
            ends.push_back(end);
        }
        ++groups;
    }
    if (ends.empty())
        return;
    // Without enough stacked beams to measure, the stave's mean beam and the usual pitch of
    // three quarters of a staff space.
    const TBeamStackGeometry fallback { std::max(thickness, 2),
        std::max(thickness + 2, (3 * spacing + 2) / 4), 0 };
    const TBeamStackGeometry geometry = MeasureBeamStacks(rle, sides, fallback);
    // The beam line of a group is the outer beam at all of its stems or at none: the stack's edge
    // moves out only as far as every stem of the group finds beams beyond it.
    const auto looked
        = [](const TBeamedEnd& end) { return end.sides[0].nReach != 0 || end.sides[1].nReach != 0; };
    std::vector<int> groupOutward(groups, 0);
    std::vector<bool> groupSeen(groups, false);
    for (const TBeamedEnd& end : ends) {
        if (!looked(end))
            continue;
        const int beyond = OuterBeamsBeyond(rle, *end.pStem, end.sides, geometry);
        groupOutward[end.nGroup]
            = groupSeen[end.nGroup] ? std::min(groupOutward[end.nGroup], beyond) : beyond;
        groupSeen[end.nGroup] = true;
    }
    // Rows outward from a stem end's old outer row to its new one (inward is positive).
    const auto outwardRows = [&](const TBeamedEnd& end, int nInward) {
        const int shift = looked(end) ? groupOutward[end.nGroup] * geometry.nPitch : 0;
        return nInward > 0 ? -shift : shift;
    };
    for (const TBeamedEnd& end : ends) {
        TStemEndBeams& e = end.pStem->EndBeams(end.nEnd);
        int* counts[2] = { &e.nLeft, &e.nRight };
        int* inner[2] = { &e.nInnerRowLeft, &e.nInnerRowRight };
        if (const int shift = outwardRows(end, e.nThickness > 0 ? 1 : -1); shift != 0) {
            e.nAttachRow += shift;
            if (end.nEnd == 0)
                end.pStem->m_stem.top = std::max(e.nAttachRow, 0);
            else
                end.pStem->m_stem.bottom = e.nAttachRow;
        }
        for (int side = 0; side < 2; ++side) {
            if (end.sides[side].nReach == 0)
                continue;
            TBeamSide moved = end.sides[side];
            moved.nOuterRow += outwardRows(end, moved.nInward);
            int count = std::min(CountBeamsAtSide(rle, moved, geometry), 4);
            // A stroke met at the stem's end (a tuplet bracket's hook, a slur) carries the traced end
            // past the beams, whose outer edge then lies further in: the first row inward, within a
            // beam and a gap, from which the columns beside the stem count beams seats the stack.
            int seat = 0;
            for (int d = 1; count == 0 && d <= geometry.nPitch; ++d) {
                TBeamSide inward = moved;
                inward.nOuterRow += moved.nInward * d;
                count = std::min(CountBeamsAtSide(rle, inward, geometry), 4);
                seat = count > 0 ? d : 0;
            }
            if (count == 0)
                continue;
            *counts[side] = count;
            const int depth = (count - 1) * geometry.nPitch + geometry.nThickness;
            *inner[side] = e.nAttachRow + (e.nThickness > 0 ? depth + seat : -depth - seat);
        }
    }
    // A beam that spans a gap meets both stems.
    for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
        const TBeamedEnd& end = ends[k];
        if (!end.pNext || ends[k + 1].pStem != end.pNext)
            continue;
        TStemEndBeams& a = end.pStem->EndBeams(end.nEnd);
        TStemEndBeams& b = end.pNext->EndBeams(end.nEnd);
        TBeamGap gap = end.gap;
        gap.nOuterRow += outwardRows(end, gap.nInward);
        const int most = AgreedGapBeams(rle, gap, a.nRight, b.nLeft, geometry);
        if (most == 0)
            continue;
        const int depth = (most - 1) * geometry.nPitch + geometry.nThickness;
        a.nRight = most;
        a.nInnerRowRight = a.nAttachRow + (a.nThickness > 0 ? depth : -depth);
        b.nLeft = most;
        b.nInnerRowLeft = b.nAttachRow + (b.nThickness > 0 ? depth : -depth);
    }
    // Where stems stand about a head apart, a neighbour's partial beam reaches the stem and reads
    // as one of its own beams: a stem whose deepest beam shows on one side only, between two
    // neighbours whose beams at that depth point at it alone, is the longer value of a figure like
    // sixteenth, eighth, sixteenth. Both partial beams are drawn alike, so the one that reaches the
    // stem spans the narrower gap, and the other is seen to stop short of the stem.
    for (std::size_t k = 1; k + 1 < ends.size(); ++k) {
        const TBeamedEnd& prev = ends[k - 1];
        const TBeamedEnd& end = ends[k];
        const TBeamedEnd& next = ends[k + 1];
        if (prev.pNext != end.pStem || end.pNext != next.pStem || end.sides[0].nReach == 0
            || end.sides[1].nReach == 0)
            continue;
        const TStemEndBeams& a = prev.pStem->EndBeams(prev.nEnd);
        TStemEndBeams& b = end.pStem->EndBeams(end.nEnd);
        const TStemEndBeams& c = next.pStem->EndBeams(next.nEnd);
        const int depth = std::max(b.nLeft, b.nRight);
        const auto partialToward
            = [depth](int nToward, int nAway) { return nToward >= depth && nAway < depth; };
        if (depth < 2 || b.nLeft == b.nRight || !partialToward(a.nRight, a.nLeft)
            || !partialToward(c.nLeft, c.nRight))
            continue;
        const bool leftDeep = b.nLeft == depth;
        const int gapLeft = end.pStem->m_stem.left - prev.pStem->m_stem.right;
        const int gapRight = next.pStem->m_stem.left - end.pStem->m_stem.right;
        const TBeamedEnd& far = leftDeep ? next : prev;
        TBeamSide farSide = far.sides[leftDeep ? 0 : 1];
        if (farSide.nReach == 0 || (leftDeep ? gapRight <= gapLeft : gapLeft <= gapRight))
            continue;
        farSide.nOuterRow += outwardRows(far, farSide.nInward);
        const int farGap = leftDeep ? gapRight : gapLeft;
        if (PartialBeamLength(rle, farSide, depth, farGap, geometry) + geometry.nThickness / 2 >= farGap)
            continue;
        const int inner = (depth - 2) * geometry.nPitch + geometry.nThickness;
        (leftDeep ? b.nLeft : b.nRight) = depth - 1;
        (leftDeep ? b.nInnerRowLeft : b.nInnerRowRight) = b.nAttachRow + (b.nThickness > 0 ? inner : -inner);
    }
}

void CLocMgrBeam::ApplyMajoritySide()
{
    for (TLocBeam& beam : m_beams) {
        try {
            int main = 0;
            int side = 0;
            beam.GetMainStave(main, side);
            for (int k = 0; k < beam.m_nStems; ++k) {
                const TLocBeamStem& entry = beam.GetStemEntry(k);
                if (entry.nLowerEnd == side)
                    continue;
                CLocStem* pStem = beam.GetStemRecord(k);
                const CLocStave* pStave = m_pPage ? m_pPage->GetStave(entry.nStave) : nullptr;
                if (!pStem || !pStave)
                    continue;
                const int x = (pStem->m_stem.left + pStem->m_stem.right) / 2;
                // Without the neighbouring stave's lines the walk is not limited.
                int gapMiddle = entry.nLowerEnd != 0 ? m_pPage->GetPageHeight() : -1;
                try {
                    if (entry.nLowerEnd != 0)
                        gapMiddle = m_pPage->GetGapMiddleY(entry.nStave, x);
                    else if (entry.nStave > 0)
                        gapMiddle = m_pPage->GetGapMiddleY(entry.nStave - 1, x);
                } catch (const CLocExc&) {
                }
                pStem->ExtendBeamSide(entry.nLowerEnd, pStave->Params(), gapMiddle);
            }
        } catch (const CLocExc&) {
        }
    }
}

void CLocMgrBeam::TransferToScore(CPageScoreBuilder& builder, int nCursor)
{
    for (int i = 0; i < GetCount();) {
        TLocBeam& beam = m_beams[std::size_t(i)];
        try {
            int main = 0;
            int side = 0;
            beam.GetMainStave(main, side);
            // A beam whose staff the builder lacks is skipped alone: the later beams still go.
            if (!builder.SetCursorToStaff(nCursor, main)) {
                ++i;
                continue;
            }
            // A headless stem leaves the beam and loses its beam end.
            for (int k = 0; k < beam.m_nStems;) {
                CLocStem* pStem = beam.GetStemRecord(k);
                if (pStem && pStem->GetNoteCount() > 0) {
                    ++k;
                    continue;
                }
                if (pStem)
                    pStem->ClearBeamEnd(beam.m_aStems[k].nLowerEnd);
                beam.RemoveStem(k);
            }
            if (beam.m_nStems > 1) {
                beam.m_pScoreBeam = builder.AddBeam(nCursor, beam.m_start.y, beam.m_end.y);
                // Stems of another stave keep their plain transfer: the builder places a stem on
                // the cursor's staff only.
                for (int k = 0; k < beam.m_nStems; ++k) {
                    const TLocBeamStem& e = beam.m_aStems[k];
                    CLocStem* pStem = beam.GetStemRecord(k);
                    if (e.nStave == main && pStem && pStem->m_nTransferKind == 0)
                        pStem->TransferToScore(builder, nCursor, 0, e.nLowerEnd, &beam);
                }
                ++i;
            } else {
                for (int k = 0; k < beam.m_nStems; ++k) {
                    if (CLocStem* pStem = beam.GetStemRecord(k))
                        pStem->ClearBeamEnd(beam.m_aStems[k].nLowerEnd);
                }
                m_beams.erase(m_beams.begin() + i);
            }
        } catch (const CLocExc&) {
            ++i;
        }
    }
}

void CLocMgrBeam::OnStemRemoved(int nStave, int nStem)
{
    for (int i = 0; i < GetCount();) {
        TLocBeam& beam = m_beams[std::size_t(i)];
        bool lost = false;
        for (int k = 0; k < beam.m_nStems;) {
            TLocBeamStem& e = beam.m_aStems[k];
            if (e.nStave == nStave && e.nStem == nStem) {
                beam.RemoveStem(k);
                lost = true;
                continue;
            }
            if (e.nStave == nStave && e.nStem > nStem)
                --e.nStem;
            ++k;
        }
        if (lost && beam.m_nStems == 0)
            m_beams.erase(m_beams.begin() + i);
        else
            ++i;
    }
}

void CLocMgrBeam::OnStemInserted(int nStave, int nStem, bool bLowerOnly)
{
    for (TLocBeam& beam : m_beams) {
        for (int k = 0; k < beam.m_nStems; ++k) {
            TLocBeamStem& entry = beam.m_aStems[k];
            if (entry.nStave != nStave || entry.nStem < nStem)
                continue;
            if (entry.nStem == nStem && bLowerOnly && entry.nLowerEnd != 1)
                continue;
            ++entry.nStem;
        }
    }
}

} // namespace qm
