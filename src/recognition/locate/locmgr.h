// A location manager: the symbols of one kind located on a page, each with its stave, rectangle and
// value, in the order they were added. This is the least form the page queries and passes need:
// adding, reading, removing, the match test and the hand-over to the page score builder, which
// for now only tells the builder which manager hands over; sorting and making score chunks come
// with symbol location.
#pragma once

#include "recognition/detect/locbeam.h"

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

#include <vector>

namespace qm {

class CPageScoreBuilder;

struct TLocMgrData
{
    int nStaff = 0;
    CRect rect;
    int nValue = 0;
};

// The managers of a location set; the builder is told these when a manager hands over.
enum ELocMgrKind : int {
    LOCMGR_BARLINE,
    LOCMGR_KEYSIGN,
    LOCMGR_TIMESIGN,
    LOCMGR_CLEF,
    LOCMGR_BEAM,
    LOCMGR_STEMS,
    LOCMGR_REST,
    LOCMGR_STEM_BEAM_PART,
    LOCMGR_PEDAL_PED,
    LOCMGR_PEDAL_STAR,
    LOCMGR_DYN_PPPP,
    LOCMGR_DYN_PPP,
    LOCMGR_DYN_PP,
    LOCMGR_DYN_P,
    LOCMGR_DYN_MP,
    LOCMGR_DYN_FP,
    LOCMGR_DYN_MF,
    LOCMGR_DYN_F,
    LOCMGR_DYN_FF,
    LOCMGR_DYN_FFF,
    LOCMGR_DYN_FFFF,
    LOCMGR_DYN_SF,
    LOCMGR_DYN_SFZ,
    LOCMGR_ARC_DETECTOR,
    LOCMGR_JUMPS,
    LOCMGR_MULTIREST,
    LOCMGR_GRACE_NOTES,
    LOCMGR_MEASURE_REPEAT,
    LOCMGR_LONG_PEDAL,
    LOCMGR_OCTAVE_LINES,
    LOCMGR_TRILL,
    LOCMGR_FINGERING,
    LOCMGR_RUBBISH,
    LOCMGR_GUITAR,
    LOCMGR_GUITAR_CHORD,
    LOCMGR_TEXT,
    LOCMGR_OSSIA,
};

// Whether two rectangles meet, touching edges included.
inline bool RectsMeet(const CRect& a, const CRect& b)
{
    return a.bottom >= b.top && b.bottom >= a.top && b.right >= a.left && a.right >= b.left;
}

class CLocMgr
{
public:
    explicit CLocMgr(int nKind)
        : m_nKind(nKind)
    {
    }
    virtual ~CLocMgr() = default;

    int GetKind() const { return m_nKind; }
    void Add(int nStaff, const CRect& rect, int nValue) { m_items.push_back({ nStaff, rect, nValue }); }
    int GetCount() const { return int(m_items.size()); }
    // Item i: CLocExc_BadNum(i) outside 0 .. count - 1.
    const TLocMgrData& GetAt(int i) const;
    void RemoveAt(int i);
    virtual void RemoveAll() { m_items.clear(); }
    // The first item whose rectangle meets the rectangle; -1 when none.
    int FindMeeting(const CRect& rect) const;
    // The largest overlap area between the rectangle and an item's rectangle; 0 without items.
    int MaxOverlap(const TRectXYWH& rect) const;
    // Whether the manager holds an item matching the rectangle.
    virtual bool Matches(const CRect& rect) const { return FindMeeting(rect) >= 0; }
    // Hands the items to the builder.
    virtual void TransferToScore(CPageScoreBuilder& builder, int nPart);

private:
    int m_nKind;
    std::vector<TLocMgrData> m_items;
};

// The beam manager: the beams located on the page, in the order they were found.
class CLocMgrBeam
{
public:
    void Add(const TLocBeam& beam) { m_beams.push_back(beam); }
    int GetCount() const { return int(m_beams.size()); }
    const TLocBeam& GetAt(int i) const { return m_beams[std::size_t(i)]; }
    void RemoveAll() { m_beams.clear(); }
    // A stem was inserted at index nStem of stave nStave: entries of that stave at or above the
    // index move up by one; with bLowerOnly an entry at the index itself moves only when it meets
    // the stem's lower end.
    void OnStemInserted(int nStave, int nStem, bool bLowerOnly);

private:
    std::vector<TLocBeam> m_beams;
};

} // namespace qm
