// The stem mark checks of the location set: marks that another located symbol explains better
// are dropped, a mark two neighbouring stems share stays with the nearer one, and dots are sorted
// out between rests, marks and note heads.
#include "recognition/locate/locpage.h"

#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/notemarkdetector.h"
#include "recognition/detect/resttracer.h"
#include "recognition/detect/stemlessnotes.h"
#include "recognition/detect/wholenotefinder.h"
#include "recognition/locate/freesymbollocator.h"
#include "score/symbols/barlinechunk.h"

#include "framework/progress/progressinterface.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qm {

namespace {

constexpr int kMarkDotSlot = 10;
constexpr int kMarkDotOtherSlot = 11;

// The stem's mark flags (-1 stands for none).
int MarkFlagsOf(const CLocStem& stem)
{
    return stem.m_nArticulationFlags == -1 ? 0 : stem.m_nArticulationFlags;
}

bool MarkPresent(const CLocStem& stem, int slot)
{
    return (MarkFlagsOf(stem) & (1 << slot)) != 0;
}

void ClearMark(CLocStem& stem, int slot)
{
    if (stem.m_nArticulationFlags == -1)
        return;
    stem.m_nArticulationFlags &= ~(1 << slot);
    stem.m_aArticulations[slot].SetRectEmpty();
}

// Edges included: rectangles that only touch meet.
bool MarkRectsTouch(const CRect& a, const CRect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool MarkRectsOverlap(const CRect& a, const CRect& b)
{
    return std::min(a.right, b.right) > std::max(a.left, b.left)
        && std::min(a.bottom, b.bottom) > std::max(a.top, b.top);
}

// The centre of a box as {x, y, w, h} with w and h its pixel counts.
CPoint MarkBoxCentre(const CRect& r)
{
    return CPoint((2 * r.left + r.Width() - 1) / 2, (2 * r.top + r.Height() - 1) / 2);
}

long long MarkSquaredDistance(const CPoint& a, const CPoint& b)
{
    const long long dx = a.x - b.x;
    const long long dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// How far a mark stands from its stem: above the outer box, or below it for the odd slots of
// marks under the notes.
int MarkDistance(const CLocStem& stem, int slot)
{
    const CRect& mark = stem.m_aArticulations[slot];
    const bool below = slot == 3 || slot == 5 || slot == 7 || slot == 9 || slot == 11;
    return below ? mark.bottom - stem.m_overall.bottom : stem.m_overall.top - mark.top;
}

// The rows between a rectangle and a stem's outer box; 0 when their rows overlap.
int MarkVerticalGap(const CRect& r, const CRect& outer)
{
    return std::max({ 0, outer.top - r.bottom, r.top - outer.bottom });
}

} // namespace

std::vector<CRect> CLocPage::CollectHiddenRects() const
{
    std::vector<CRect> hidden = CollectMaskRects();
    for (int n = 0; n < GetStaveCount(); ++n) {
        CLocStave& stave = *GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k)
            hidden.push_back(stave.GetStem(k).m_overall);
    }
    // Grace notes found beside the stems are no candidates for rests or marks.
    m_mgrGraceNotes.AddRectsTo(hidden);
    return hidden;
}

void CLocPage::LocateStemMarks(
    const TBilevelBitmapInfo* pBitmap, std::vector<TRectXYWH>* pCandidates, CProgressInterface* pProgress)
{
    if (pProgress)
        pProgress->BeginSteps(2);
    {
        CNoteMarkDetector detector(nullptr, this);
        CFreeSymbolLocator stage(m_pRle, pBitmap, GetStaffParams(), this);
        stage.SetFlags(CFreeSymbolLocator::FREE_ALL & ~(0x20 | CFreeSymbolLocator::FREE_MARKS));
        // Also under the mask: what the mask leaves of a located symbol (an edge past its box)
        // lies mostly inside the symbol's box and would be read as a symbol of its own.
        stage.SetHiddenRects(CollectHiddenRects());
        TLocStemlessNotes stemLists(m_pOwner, this);
        stage.SetStemLists(&stemLists);
        stage.Run(pProgress);
        // Only the locator's candidates come from the masked page: the whole-note search and the
        // stemless notes' commit measure heads and stems, which the mask has erased.
        detector.Finish();
        // Whole notes further out on ledger lines than the tracer's heads reach.
        try {
            std::vector<TWholeNote> found;
            CWholeNoteFinder(this).FindBeyondTracer(found);
            GroupWholeNoteChords(found, stemLists);
        } catch (const CLocExc&) {
        }
        try {
            stemLists.Commit();
        } catch (const CLocExc&) {
        }
        detector.Finish();
        if (pCandidates)
            stage.ExportCandidates(*pCandidates);
    }
    if (pProgress)
        pProgress->StepBy(1);
    m_mgrRest.Process();
    m_mgrKeySign.Process();
    m_mgrClef.Process();
    ClearOddSizedDots();
    ClearRepeatDots();
    ClearAttachedDots();
    ClearDotsUnderRests();
    ResolveDotMarks();
    m_mgrKeySign.RemoveStemsOnAccidentals();
    DropKeySignaturesOnNotes();
    ValidateStemMarks();
    MoveMarksToNextStaves();
    if (pProgress) {
        pProgress->StepBy(1);
        pProgress->EndSteps();
    }
}

void CLocPage::DropKeySignaturesOnNotes()
{
    try {
        for (int i = m_mgrKeySign.GetCount() - 1; i >= 0; --i) {
            const TLocKeySignItem& item = m_mgrKeySign.GetItem(i);
            CLocStave* pStave
                = item.nStaff >= 0 && item.nStaff < kMaxStaves ? GetStave(item.nStaff) : nullptr;
            if (!pStave)
                continue;
            const CRect rect = item.rect;
            const int boxes = item.BoxCount();
            const bool recognised = item.nRecognised != 0;
            for (int k = 0; k < pStave->GetStemCount(); ++k) {
                CLocStem& stem = pStave->GetStem(k);
                // Only stems whose box reaches over the signature's right edge.
                if (stem.m_overall.left > rect.right || stem.m_overall.right < rect.right)
                    continue;
                int isAccidental = 0;
                if (stem.CheckHeadsUnderSignature(rect, boxes, recognised, isAccidental) && isAccidental) {
                    m_mgrKeySign.RemoveAt(i);
                    break;
                }
            }
        }
    } catch (const CLocExc&) {
    }
}

void CLocPage::MoveMarksToNextStaves()
{
    // Marks below a stem (slots 5, 7, 13, 15) and the slots they take above a stem of the next
    // stave, as (slot, bit, slot).
    static constexpr int kMoves[][3] = { { 5, 16, 4 }, { 7, 1, 0 }, { 13, 4096, 12 }, { 15, 16384, 14 } };
    const int staves = GetStaveCount();
    for (int n = 0; n + 1 < staves; ++n) {
        CLocStave& stave = *GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            CLocStem& stem = stave.GetStem(k);
            if (stem.m_nArticulationFlags <= 0)
                continue;
            for (const auto& move : kMoves) {
                const int bit = 1 << move[0];
                try {
                    if ((stem.m_nArticulationFlags & bit)
                        && MoveMarkToNextStave(stem.m_aArticulations[move[0]], move[1], move[2], n + 1, stem))
                        stem.m_nArticulationFlags &= ~bit;
                } catch (const CLocExc&) {
                }
            }
        }
    }
}

bool CLocPage::MoveMarkToNextStave(
    const CRect& mark, int nBit, int nSlot, int nNextStave, const CLocStem& stem)
{
    CLocStave* pNext = GetStave(nNextStave);
    if (!pNext)
        throw CLocExc_BadNumStave(nNextStave);
    const int own = mark.top - stem.m_overall.bottom;
    if (own < 0 || nSlot < 0 || nSlot >= CLocStem::kArticulationSlots)
        return false;
    CLocStem* pNearest = nullptr;
    int nearest = own;
    for (int k = 0; k < pNext->GetStemCount(); ++k) {
        CLocStem& other = pNext->GetStem(k);
        if (other.m_overall.left >= mark.right || mark.left >= other.m_overall.right)
            continue;
        if (other.m_nArticulationFlags == -1 || (other.m_nArticulationFlags & nBit))
            continue;
        const int distance = other.m_overall.top - mark.bottom;
        if (distance >= 0 && distance < nearest) {
            nearest = distance;
            pNearest = &other;
        }
    }
    if (!pNearest)
        return false;
    pNearest->m_nArticulationFlags |= nBit;
    pNearest->m_aArticulations[nSlot] = mark;
    return true;
}

void CLocPage::ResolveSharedMarks(int n, int k, int b, int c)
{
    CLocStave* pStave = GetStave(n);
    if (!pStave)
        throw CLocExc_BadNumStave(n);
    CLocStem& a = pStave->GetStem(k);
    if (!(MarkFlagsOf(a) & b))
        return;
    for (int j = k + 1; j < pStave->GetStemCount(); ++j) {
        CLocStem& other = pStave->GetStem(j);
        if (std::min(a.m_overall.right, other.m_overall.right)
            <= std::max(a.m_overall.left, other.m_overall.left))
            break;
        if (!(MarkFlagsOf(other) & b) || !MarkRectsOverlap(a.m_aArticulations[c], other.m_aArticulations[c]))
            continue;
        if (MarkDistance(other, c) < MarkDistance(a, c)) {
            ClearMark(a, c);
            return;
        }
        ClearMark(other, c);
    }
}

void CLocPage::ValidateStemMarks()
{
    static constexpr int kShared[][2] = { { 16, 4 }, { 32, 5 }, { 1, 0 }, { 2, 1 }, { 4, 2 }, { 8, 3 },
        { 64, 6 }, { 128, 7 }, { 256, 8 }, { 512, 9 }, { 1024, 10 }, { 2048, 11 } };
    const auto onEighthRest = [this](const CRect& mark) {
        for (int i = 0; i < m_mgrRest.GetCount(); ++i) {
            const TLocMgrData& rest = m_mgrRest.GetAt(i);
            if ((rest.nValue & 0xF) == REST_EIGHTH && MarkRectsTouch(mark, rest.rect))
                return true;
        }
        return false;
    };
    const auto onMark = [this](const CRect& mark) {
        std::vector<const CLocMgr*> managers { &m_mgrPedalPed, &m_mgrPedalStar };
        for (int kind = LOCMGR_DYN_PPPP; kind <= LOCMGR_DYN_SFZ; ++kind) {
            if (kind != LOCMGR_DYN_FP)
                managers.push_back(&Dynamic(kind));
        }
        for (const CLocMgr* pMgr : managers) {
            for (int i = 0; i < pMgr->GetCount(); ++i) {
                if (MarkRectsTouch(mark, pMgr->GetAt(i).rect))
                    return true;
            }
        }
        return false;
    };
    for (int n = 0; n < GetStaveCount(); ++n) {
        CLocStave& stave = *GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            try {
                CLocStem& stem = stave.GetStem(k);
                if (!MarkFlagsOf(stem))
                    continue;
                if (MarkPresent(stem, 1)) {
                    CRect snapped = stem.m_aArticulations[1];
                    bool explained = SnapToGuitarItem(snapped);
                    for (int i = 0; i < m_mgrBeam.GetCount() && !explained; ++i) {
                        CPoint start;
                        CPoint end;
                        m_mgrBeam.GetBeamStart(i, start);
                        m_mgrBeam.GetBeamEnd(i, end);
                        const CRect span(std::min(start.x, end.x), std::min(start.y, end.y),
                            std::max(start.x, end.x), std::max(start.y, end.y));
                        explained = MarkRectsTouch(stem.m_aArticulations[1], span);
                    }
                    if (explained)
                        ClearMark(stem, 1);
                }
                if (MarkPresent(stem, 2)) {
                    CRect snapped = stem.m_aArticulations[2];
                    if (SnapToGuitarItem(snapped))
                        ClearMark(stem, 2);
                }
                if (MarkPresent(stem, 0) && onEighthRest(stem.m_aArticulations[0]))
                    ClearMark(stem, 0);
                for (const auto& pair : kShared)
                    ResolveSharedMarks(n, k, pair[0], pair[1]);
                if (MarkPresent(stem, 7)
                    && (onEighthRest(stem.m_aArticulations[7]) || onMark(stem.m_aArticulations[7])))
                    ClearMark(stem, 7);
            } catch (const CLocExc&) {
            }
        }
    }
}

void CLocPage::ClearDotsUnderRests()
{
    try {
        std::vector<int> cursor(std::size_t(kMaxStaves), 0);
        for (int i = 0; i < m_mgrRest.GetCount(); ++i) {
            const TLocMgrData& rest = m_mgrRest.GetAt(i);
            const int kind = rest.nValue & 0xF;
            if (kind != REST_EIGHTH && kind != REST_SIXTEENTH)
                continue;
            CLocStave* pStave = GetStave(rest.nStaff);
            if (!pStave)
                throw CLocExc_BadNumStave(rest.nStaff);
            const int m = pStave->Params().staffHeight / 2;
            int& k = cursor[std::size_t(rest.nStaff)];
            for (; k < pStave->GetStemCount(); ++k) {
                CLocStem& stem = pStave->GetStem(k);
                if (stem.m_headUnion.right < rest.rect.left - m)
                    break;
                if (stem.m_headUnion.right < rest.rect.left)
                    stem.ClearDotsUnder(rest.rect);
            }
        }
    } catch (const CLocExc&) {
    }
}

namespace {

// A dot's area in hundredths of a squared staff space.
int DotArea(const CRect& dot, int nSpacing)
{
    return int(std::int64_t(dot.Width()) * dot.Height() * 100 / (std::int64_t(nSpacing) * nSpacing));
}

// Calls visit(stave index, stave, stem, note) for every note with a single dot, on staves with a
// measured line spacing; the visitor may trim the stem's dots.
template <class Visit> void ForEachSingleDot(const CLocPage& page, Visit visit)
{
    for (int s = 0; s < page.GetStaveCount(); ++s) {
        CLocStave& stave = *page.GetStave(s);
        if (stave.Params().LineSpacing() <= 0)
            continue;
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            CLocStem& stem = stave.GetStem(k);
            for (int h = 0; h < std::min(stem.GetNoteCount(), CLocStem::kMaxNotes); ++h) {
                const TLocNote& note = stem.GetNote(h);
                if (note.nDots == 1 && !note.dots.IsRectEmpty())
                    visit(s, stave, stem, note);
            }
        }
    }
}

} // namespace

void CLocPage::ClearOddSizedDots()
{
    // Fewer dots than this give no size to trust.
    constexpr std::size_t kFewestMeasuredDots = 5;
    std::vector<int> areas;
    ForEachSingleDot(*this, [&](int, CLocStave& stave, CLocStem&, const TLocNote& note) {
        areas.push_back(DotArea(note.dots, stave.Params().LineSpacing()));
    });
    if (areas.size() < kFewestMeasuredDots)
        return;
    std::nth_element(areas.begin(), areas.begin() + std::ptrdiff_t(areas.size() / 2), areas.end());
    const int usual = areas[areas.size() / 2];
    ForEachSingleDot(*this, [&](int, CLocStave& stave, CLocStem& stem, const TLocNote& note) {
        // Within about half again or a little over half of the usual area: the dots of one
        // engraving differ by a pixel or two a side, other marks by much more.
        const int area = DotArea(note.dots, stave.Params().LineSpacing());
        if (20 * area < 11 * usual || 10 * area > 18 * usual) {
            const CRect dot = note.dots;
            stem.TrimDots(dot);
        }
    });
}

void CLocPage::ClearAttachedDots()
{
    // A speck of noise may touch a dot; a stroke crosses the ring with more.
    constexpr int kMostRingInk = 1;
    const CRleImage* pRle = GetRleImage();
    if (!pRle)
        return;
    const auto inkInRow = [pRle](int y, int x0, int x1) {
        int ink = 0;
        for (int x = x0; x < x1;) {
            int start = x;
            int end = 0;
            const int kind = pRle->GetRunInRow(start, end, y);
            if (end <= x)
                break;
            if (kind == 0)
                ink += std::min(end, x1) - x;
            x = end;
        }
        return ink;
    };
    ForEachSingleDot(*this, [&](int, CLocStave&, CLocStem& stem, const TLocNote& note) {
        // The ring lies a pixel clear of the dot's box, which may miss the dot's last row or column.
        const CRect dot = note.dots;
        const CRect ring(dot.left - 2, dot.top - 2, dot.right + 2, dot.bottom + 2);
        if (ring.left < 0 || ring.top < 0 || ring.right > pRle->GetWidth() || ring.bottom > pRle->GetHeight())
            return;
        int ink
            = inkInRow(ring.top, ring.left, ring.right) + inkInRow(ring.bottom - 1, ring.left, ring.right);
        for (int y = ring.top + 1; y < ring.bottom - 1 && ink <= kMostRingInk; ++y)
            ink += inkInRow(y, ring.left, ring.left + 1) + inkInRow(y, ring.right - 1, ring.right);
        if (ink > kMostRingInk)
            stem.TrimDots(dot);
    });
}

void CLocPage::ClearRepeatDots()
{
    // Staff positions of the second and third spaces from the bottom.
    constexpr int kLowerMiddleSpace = 131;
    constexpr int kUpperMiddleSpace = 133;
    ForEachSingleDot(*this, [&](int s, CLocStave& stave, CLocStem& stem, const TLocNote& note) {
        const int position = stave.Params().GetStaffPosition(note.dots);
        if (position != kLowerMiddleSpace && position != kUpperMiddleSpace)
            return;
        // An end repeat's lines begin less than a space and a half beyond its dots.
        const int spacing = stave.Params().LineSpacing();
        const int row = (note.dots.top + note.dots.bottom) / 2;
        bool bRepeat = false;
        for (int i = 0; i < m_mgrBarline.GetCount() && !bRepeat; ++i) {
            const TBarlineData& bar = m_mgrBarline.GetBarline(i);
            bRepeat = bar.nFlag == 0 && bar.nStaff == s
                && (bar.nValue == CBarlineChunk::KIND_END_REPEAT
                    || bar.nValue == CBarlineChunk::KIND_END_START_REPEAT)
                && bar.rect.left >= note.dots.right - 1
                && 2 * (bar.rect.left - note.dots.right) <= 3 * spacing && bar.rect.top <= row
                && row < bar.rect.bottom;
        }
        if (bRepeat) {
            const CRect dot = note.dots;
            stem.TrimDots(dot);
        }
    });
}

void CLocPage::ResolveDotMarks()
{
    const int staves = GetStaveCount();
    for (int s = 0; s < staves; ++s) {
        CLocStave& stave = *GetStave(s);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            CLocStem& q = stave.GetStem(k);
            const int slot = MarkPresent(q, kMarkDotSlot) ? kMarkDotSlot
                : MarkPresent(q, kMarkDotOtherSlot)       ? kMarkDotOtherSlot
                                                          : -1;
            if (slot < 0)
                continue;
            const CRect D = q.m_aArticulations[slot];
            const CPoint markCentre = MarkBoxCentre(D);
            long long g = LLONG_MAX;
            for (int h = 0; h < q.GetNoteCount(); ++h)
                g = std::min(g, MarkSquaredDistance(markCentre, MarkBoxCentre(q.GetNote(h).head)));
            bool markIsDot = false;
            for (int o = std::max(0, s - 1); o <= std::min(staves - 1, s + 1) && !markIsDot; ++o) {
                CLocStave& other = *GetStave(o);
                for (int t = 0; t < other.GetStemCount() && !markIsDot; ++t) {
                    CLocStem& p = other.GetStem(t);
                    for (int h = 0; h < p.GetNoteCount(); ++h) {
                        const TLocNote& note = p.GetNote(h);
                        if (note.nDots != 1 || !MarkRectsOverlap(note.dots, D))
                            continue;
                        const long long d
                            = MarkSquaredDistance(MarkBoxCentre(note.head), MarkBoxCentre(note.dots));
                        if (d < g) {
                            markIsDot = true;
                            break;
                        }
                        p.ClearDotsUnder(D);
                    }
                }
            }
            if (markIsDot) {
                ClearMark(q, kMarkDotSlot);
                ClearMark(q, kMarkDotOtherSlot);
            }
        }
    }
}

bool CLocPage::HasNearerStemRect(const CRect& rect, int a, int m, int s, const CLocStem& t)
{
    CLocStave* pStave = GetStave(s);
    if (!pStave)
        throw CLocExc_BadNumStave(s);
    const int width = pStave->Params().nHollowHeadWidth.nMean;
    const int cx = (rect.left + rect.right) / 2;
    const int ownGap = MarkVerticalGap(rect, t.m_overall);
    for (int k = 0; k < pStave->GetStemCount(); ++k) {
        CLocStem& stem = pStave->GetStem(k);
        const CRect& mark = stem.m_aArticulations[m];
        // The stems run right to left, so once a mark lies well left of the rectangle the rest do
        // too. Only a stem holding the bits has a mark to measure: an unmarked stem's rectangle is
        // empty and would end the walk at once.
        if (MarkFlagsOf(stem) & a) {
            if (cx - mark.right > 2 * width)
                break;
        }
        const int stemX = (stem.m_stem.left + stem.m_stem.right) / 2;
        if (std::abs(stemX - cx) >= width || !(MarkFlagsOf(stem) & a))
            continue;
        // A mark that does not meet the rectangle is other ink than the rectangle's: it keeps its
        // bits, since the comparison says nothing about it.
        if (!MarkRectsTouch(mark, rect))
            continue;
        if (ownGap >= MarkVerticalGap(mark, stem.m_overall))
            return true;
        stem.m_nArticulationFlags &= ~a;
    }
    return false;
}

int CLocPage::CountStemMarks() const
{
    int count = 0;
    for (int n = 0; n < GetStaveCount(); ++n) {
        CLocStave& stave = *GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            const int flags = MarkFlagsOf(stave.GetStem(k));
            for (int slot = 0; slot < CLocStem::kArticulationSlots; ++slot)
                count += (flags >> slot) & 1;
        }
    }
    return count;
}

} // namespace qm
