// The net symbol sorter: the candidates no location pass explained are cut out again without the
// staff lines, gated by size, classified by the musical-symbol net and handed to the location set
// (rests to the rest manager, accidentals to the note heads they stand before, pedal marks to the
// pedal managers); everything else is set aside.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"
#include "recognition/classify/learnednet.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qm {

class CLocPage;
class CLocStave;
class CStaffLineRuns;
namespace prodigy {
class Prodigy;
}

class CNetSymbolSorter
{
public:
    // An accidental waiting for its note head: x its right edge, y the row it is matched at.
    struct TAccidental
    {
        int x = 0;
        int y = 0;
        int nCode = 0;
        prodigy::SharedSymbolData result;
    };

    CNetSymbolSorter(prodigy::Prodigy* pNets, CLocPage* pPage);

    // The page run's last location step: the staff-line runs of the page, then the candidates
    // collected over the nets' page image and dispatched. Nothing without a page image.
    static void SortPageLeftovers(
        prodigy::Prodigy& nets, CLocPage& page, const std::vector<TRectXYWH>& candidates);

    // The 8-bit page image the nets read (0 ink, 255 paper), borrowed.
    void SetPageImage(const std::uint8_t* pPixels, int nStride, int nWidth, int nHeight);
    void SetStaffLineRuns(const CStaffLineRuns* pRuns) { m_pRuns = pRuns; }

    // Fills the sure and unsure lists from the candidates; pKnown (optional, two lists) answers
    // for rectangles it holds in place of the net.
    void CollectSymbols(const std::vector<TRectXYWH>& candidates,
        const std::vector<prodigy::SharedSymbolData>* pKnown = nullptr);
    // Hands the sure results to the location set.
    void Dispatch();

    void Resegment();
    // The rectangle re-cut from the page with the staff lines removed, grown back across the
    // lines it meets; {-1, -1, -1, -1} without ink.
    TRectXYWH ResegmentOne(const TRectXYWH& rect, std::vector<std::uint8_t>& image) const;
    void SortBySize();
    void Classify(const std::vector<prodigy::SharedSymbolData>* pKnown);
    void AttachAccidentals();
    // A whole (2) or half (3) rest between the second and third lines: false when it is neither.
    bool CheckWholeHalfRest(const prodigy::SymbolData& result, int& nKind) const;

    // The staves whose lines may cross the rectangle: from the first (top down) whose bottom line
    // has a run in the rectangle's columns reaching its top row or lower, to the last (bottom up)
    // whose top line has a run there starting at its bottom row or higher; {-1, -2} without both.
    // A line without a run in those columns leaves the test to the next line inwards.
    static std::pair<int, int> FindStavesInRange(const CStaffLineRuns& runs, const TRectXYWH& rect);
    // The index range of the runs (sorted by x) whose x lies in [x0, x1]; {0, -1} when none.
    static std::pair<int, int> FindRunsInRange(const std::vector<TRectXYWH>& runs, int x0, int x1);

    std::vector<TRectXYWH>& CutOut() { return m_cutOut; }
    const std::vector<TRectXYWH>& RightSize() const { return m_rightSize; }
    const std::vector<TRectXYWH>& WrongSize() const { return m_wrongSize; }
    std::vector<prodigy::SharedSymbolData>& Sure() { return m_sure; }
    const std::vector<prodigy::SharedSymbolData>& Unsure() const { return m_unsure; }
    const std::vector<prodigy::SharedSymbolData>& Accepted() const { return m_accepted; }
    const std::vector<prodigy::SharedSymbolData>& Rejected() const { return m_rejected; }
    const std::vector<TAccidental>& Accidentals() const { return m_accidentals; }

private:
    bool IsOnText(const TRectXYWH& rect) const;
    // The stave nearest the rectangle and its number; null when none.
    CLocStave* NearestStave(const TRectXYWH& rect, int* pIndex) const;
    bool IsInsideStaff(const CLocStave& stave, const TRectXYWH& rect, int nMargin) const;
    // The staff-line runs meeting the rectangle, each as it lies in the page.
    void CollectStaffLineRuns(const TRectXYWH& rect, std::vector<TRectXYWH>& out) const;
    bool Place(const prodigy::SharedSymbolData& result);

    prodigy::Prodigy* m_pNets;
    CLocPage* m_pPage;
    const CStaffLineRuns* m_pRuns = nullptr;
    const std::uint8_t* m_pPixels = nullptr;
    int m_nStride = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;

    std::vector<TRectXYWH> m_candidates;
    std::vector<TRectXYWH> m_inside;
    std::vector<TRectXYWH> m_notText;
    std::vector<TRectXYWH> m_textCandidates;
    std::vector<TRectXYWH> m_cutOut;
    std::vector<TRectXYWH> m_onText;
    std::vector<TRectXYWH> m_wrongSize;
    std::vector<TRectXYWH> m_rightSize;
    std::vector<prodigy::SharedSymbolData> m_unsure;
    std::vector<prodigy::SharedSymbolData> m_sure;
    std::vector<prodigy::SharedSymbolData> m_rejected;
    std::vector<prodigy::SharedSymbolData> m_accepted;
    std::vector<TAccidental> m_accidentals;
};

} // namespace qm
