// Fingering digits among the candidates no other pass claimed: a small upright box next to the
// notes, clear of the header symbols and of recognised text, that the single-digit net reads as
// 1 to 5. The hits are kept in the order they were found.
#pragma once

#include "framework/core/shortrect.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace qm {

class CLocPage;
struct TLocStaveParams;

class CFingeringFinder
{
public:
    struct THit
    {
        TRectXYWH rect;
        int nFinger = 0; // 1 .. 5
    };

    explicit CFingeringFinder(CLocPage* pPage)
        : m_pPage(pPage)
    {
    }

    void Clear() { m_hits.clear(); }
    // True when the candidate of stave n was taken as a fingering (and appended).
    bool TestCandidate(const TRectXYWH& r, int n, const TLocStaveParams& params);
    // True when a word of the page's text result covers the rectangle, or when the page has no
    // text recogniser.
    bool IsCoveredByText(const TRectXYWH& r) const;
    const std::vector<THit>& GetHits() const { return m_hits; }

private:
    CLocPage* m_pPage;
    std::vector<THit> m_hits;
};

// A candidate box and the line spacing of its stave (0: no stave).
struct TFingeringCandidate
{
    CRect rect;
    int nSpacing = 0;
};

// Offers take the candidates that stand beside a note (columns within a spacing of the note's box,
// rows within 2.5 spacings of it), nearest first; one farther than that, up to 4 spacings, only
// when it stands on a fingering taken before (within half a spacing, columns overlapping), as the
// fingerings of a chord are stacked. Returns the indices taken, in the order taken.
std::vector<std::size_t> TakeFingeringsBesideNotes(const std::vector<CRect>& notes,
    const std::vector<TFingeringCandidate>& candidates, const std::function<bool(std::size_t)>& take);

} // namespace qm
