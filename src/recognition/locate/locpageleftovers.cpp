// The leftover-candidate pass of the location set: the candidates no earlier pass explained are
// asked, one kind after another, whether they are rests, fingering digits or stemless note heads.
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/notetracer.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/detect/resttracer.h"
#include "recognition/detect/stemlessnotes.h"
#include "recognition/detect/wholenotefinder.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

namespace {

// The located rests carry the rest codes 112 (whole) to 117 (32nd).
constexpr int kLeftoverRestCodeBase = 110;
// A whole note covering this share (per mille of the smaller area) of a candidate explains it.
constexpr int kLeftoverWholeNoteCover = 400;

// Turns edges into a corner and a size: left 10, top 20, right 18, bottom 26 gives {10, 20, 8, 6}.
// The rest pass converts back by adding the size to the corner.
TRectXYWH LeftoverBox(const CRect& rect)
{
    return TRectXYWH { rect.left, rect.top, rect.Width(), rect.Height() };
}

} // namespace

// The order of the kinds decides who wins, since a candidate taken by one pass is skipped by the
// later ones. On return the vector holds just the candidates nothing claimed, in their old order.
// The collector is filled but not committed here.
void CLocPage::RunLeftoverCandidates(std::vector<TLeftoverCandidate>& candidates, int nOptions,
    std::int16_t** ppWork, void* pPageImage, TLocStemlessNotes* pCollector)
{
    const int staves = GetStaveCount();
    std::vector<bool> taken(candidates.size(), false);
    // The passes that look up a stave dereference it without a null check, so this range test has
    // to come first.
    const auto valid = [&](const TLeftoverCandidate& c) { return c.nStave >= 0 && c.nStave < staves; };
    // Rests by their shapes first, then the rest net for the candidates still open.
    std::vector<int> restless(candidates.size(), 0);
    if (nOptions & LEFTOVER_RESTS) {
        // Declared before the tracer that holds its pointer, so it outlives the tracer.
        std::vector<std::int16_t> profile(std::size_t(std::max(GetPageWidth(), GetPageHeight()) + 16), 0);
        auto pTracer = std::make_unique<CRestTracer>(
            this, m_pRle, ppWork, GetStaffParams(), pPageImage, profile.data());
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!valid(candidates[i]))
                continue;
            // A copy, so the candidate keeps its own box for the later passes whatever becomes of
            // this one.
            CRect r = candidates[i].rect;
            int kind = 0;
            int score = 0;
            try {
                if (pTracer->RecognizeRest(r, candidates[i].nStave, kind, score)) {
                    m_mgrRest.AddRest(candidates[i].nStave, r, kind, kLeftoverRestCodeBase + kind);
                    taken[i] = true;
                }
            } catch (const CLocExc&) {
                // This candidate stays a leftover.
            }
        }
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (taken[i] || !valid(candidates[i]))
                continue;
            int kind = REST_NONE;
            TRestBoxResult hit;
            try {
                hit = pTracer->FindRestInBox(
                    LeftoverBox(candidates[i].rect), *GetStave(candidates[i].nStave), kind);
            } catch (const CLocExc&) {
                // The call may have set the kind before it threw; resetting both makes the test
                // below fail and leaves the candidate open.
                kind = REST_NONE;
                hit = TRestBoxResult {};
            }
            // An empty box or a kind outside whole to 32nd counts as no rest. Here the code comes
            // with the hit, while the shape pass builds it from the kind.
            if (hit.width > 0 && hit.height > 0 && kind >= REST_WHOLE && kind <= REST_THIRTY_SECOND) {
                m_mgrRest.AddRest(candidates[i].nStave,
                    CRect(hit.x, hit.y, hit.x + hit.width, hit.y + hit.height), kind, hit.code);
                taken[i] = true;
            } else {
                restless[i] = 1;
            }
        }
    }
    if (nOptions & LEFTOVER_FINGERINGS) {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (taken[i] || !valid(candidates[i]))
                continue;
            const int n = candidates[i].nStave;
            try {
                taken[i] = m_fingeringFinder.TestCandidate(
                    LeftoverBox(candidates[i].rect), n, GetStave(n)->Params());
            } catch (const CLocExc&) {
                taken[i] = false;
            }
        }
    }
    // Without a collector there is nowhere to put heads, so both note searches are skipped even
    // when the option is set.
    if ((nOptions & LEFTOVER_NOTES) && pCollector) {
        // Heads traced in a candidate where no rest was found.
        auto pTracer = std::make_unique<CNoteTracer>(this);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            // With the rest option off the restless marks are all zero and say nothing, so they
            // are consulted only when it is on.
            if (taken[i] || !valid(candidates[i]) || ((nOptions & LEFTOVER_RESTS) && !restless[i]))
                continue;
            const int n = candidates[i].nStave;
            int flag = 0;
            try {
                // The heads are handed over before the next trace reuses the tracer, and the
                // candidate is taken only if the collector accepts them.
                if (pTracer->Trace(candidates[i].rect, n, flag, GetStave(n)->Params())
                    && pCollector->AddHeads(n, *pTracer))
                    taken[i] = true;
            } catch (const CLocExc&) {
                // This candidate stays a leftover.
            }
        }
        // Whole notes among the candidates still open.
        CWholeNoteFinder finder(this);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            // No stave is looked up here, so candidates with an index out of range take part too.
            if (!taken[i])
                finder.AddCandidate(LeftoverBox(candidates[i].rect));
        }
        std::vector<TWholeNote> found;
        finder.Run(found);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (taken[i])
                continue;
            const TRectXYWH box = LeftoverBox(candidates[i].rect);
            for (const TWholeNote& note : found) {
                const long long smaller = std::min(
                    (long long)box.width * box.height, (long long)note.rect.width * note.rect.height);
                // The test for zero keeps the division defined. A 20 by 20 candidate and a 30 by
                // 20 note overlapping in 160 pixels give 160 * 1000 / 400 = 400, just enough.
                if (smaller > 0
                    && (long long)RectOverlapArea(box, note.rect) * 1000 / smaller
                        >= kLeftoverWholeNoteCover) {
                    taken[i] = true;
                    break;
                }
            }
        }
        // Groups all the notes found, including those that explained no candidate.
        GroupWholeNoteChords(found, *pCollector);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The write index never passes the read index, so nothing unread is overwritten: with 0
        // and 2 of four taken, 1 moves to 0 and 3 to 1, and the size becomes 2.
        if (!taken[i])
            candidates[kept++] = candidates[i];
    }
    candidates.resize(kept);
}

} // namespace qm
