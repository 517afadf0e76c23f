// The arpeggio lines of a page: the pieces the location passes accept are joined into candidates
// (vertical lines, possibly over two staves), each knowing the staves it touches; when the page's
// score is built every candidate is attached to the chord just right of it on each of its staves,
// the arpeggio of a lower staff linked to the one above.
#pragma once

#include "framework/core/rect.h"

#include <cstdint>
#include <vector>

namespace qm {

class CArpeggioChunk;
class CLocPage;
class CPageScoreBuilder;
class CVerticalEventChunk;

// A chord of a staff as the arpeggio transfer sees it: the event and its extent over its voices
// (page pixels).
struct TArpeggioEvent
{
    CVerticalEventChunk* pEvent = nullptr;
    CRect extent;
};

// What the transfer asks of the page score builder: the walk over systems and staves, the chords
// of a staff and making an arpeggio at a chord.
class IArpeggioTarget
{
public:
    virtual ~IArpeggioTarget() = default;
    virtual int GetSystemCount() const = 0;
    virtual bool SetSystemCursor(int c, int n) = 0;
    virtual int GetCursorStaffCount(int c) const = 0;
    virtual bool SetStaffCursor(int c, int n) = 0;
    virtual std::vector<TArpeggioEvent> GetStaffEvents(int c) = 0;
    virtual CArpeggioChunk* AddArpeggio(
        int c, CVerticalEventChunk* pEvent, const CRect& rect, CArpeggioChunk* pPrevious)
        = 0;
};

// The page score builder as an arpeggio target: a chord's extent is the union of its voices'
// recognised rectangles.
class CBuilderArpeggioTarget : public IArpeggioTarget
{
public:
    explicit CBuilderArpeggioTarget(CPageScoreBuilder& builder)
        : m_builder(builder)
    {
    }
    int GetSystemCount() const override;
    bool SetSystemCursor(int c, int n) override;
    int GetCursorStaffCount(int c) const override;
    bool SetStaffCursor(int c, int n) override;
    std::vector<TArpeggioEvent> GetStaffEvents(int c) override;
    CArpeggioChunk* AddArpeggio(
        int c, CVerticalEventChunk* pEvent, const CRect& rect, CArpeggioChunk* pPrevious) override;

private:
    CPageScoreBuilder& m_builder;
};

struct TLocArpeggioSet
{
    static constexpr int kMaxCandidates = 100;

    struct TCandidate
    {
        std::int16_t left = 0;
        std::int16_t top = 0;
        std::int16_t right = 0;
        std::int16_t bottom = 0;
    };

    explicit TLocArpeggioSet(CLocPage* pPage);

    // Joins the segment to a candidate it continues vertically, or makes it a new candidate: 1,
    // or 0 when it would be a new candidate and the set is full.
    int AddSegment(const CRect& rect, int nStave);
    // The staves holding candidate k's top and bottom, from stave s and its neighbours.
    void UpdateStaveRange(int nStave, int k);
    // Forgets the candidates and the join distance, so that a page's result does not depend on
    // the pages before it: 1.
    int Clear();
    // Attaches each candidate to the first chord right of it on every staff it touches: 1 when all
    // systems were walked (the set is emptied), 0 when a cursor move failed or there is no system.
    int TransferToScore(IArpeggioTarget& target, int c);
    int TransferToScore(CPageScoreBuilder& builder, int c);

    int GetCount() const { return count; }
    CRect GetRect(int k) const;

    std::int16_t count = 0;
    // Twice the mean width of the segments added so far.
    double joinDistance = 0.0;
    TCandidate candidates[kMaxCandidates];
    std::uint8_t used[kMaxCandidates] = {};
    CArpeggioChunk* arpeggios[kMaxCandidates] = {};
    std::int16_t topStaves[kMaxCandidates] = {};
    std::int16_t bottomStaves[kMaxCandidates] = {};
    CLocPage* page;
};

} // namespace qm
