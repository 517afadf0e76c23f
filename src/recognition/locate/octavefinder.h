// The octave-line finder of a location set: small ink components in the white space above and
// below each staff are chained from left to right; a chain that starts at an engraved figure 8 or
// whose first word reads as an octave text ("8va", "8vb", "gva" …) becomes a mark, put above or
// below its staff by where the line leaves the figure or by the hook at the chain's end.
// Contradictory marks are dropped before the marks go to the page score.
#pragma once

#include "framework/core/rect.h"

#include <cstdint>
#include <vector>

namespace qm {

class CLocPage;
class CPageScoreBuilder;
class CProgressInterface;
class CRleImage;
struct TStaffTrace;

struct TOctaveMark
{
    std::vector<CRect> components;
    CRect rect;
    int nStave = -1; // -1: dropped
    int nSide = 0; // +1 above its staff, -1 below, 0 undecided
};

class CLocOctaveFinder
{
public:
    CLocOctaveFinder(CRleImage* pRle, CLocPage* pOwner);
    CLocOctaveFinder(const CLocOctaveFinder&) = delete;
    CLocOctaveFinder& operator=(const CLocOctaveFinder&) = delete;

    // Scans the regions above and below staves 0 .. n - 1 and resolves the marks; a cancel through
    // the progress object ends the scan early, keeping the marks found so far.
    void Run(int nStaves, CProgressInterface* pProgress = nullptr);
    // The steps, on the staff being scanned.
    void ScanRegion(const CRect& region);
    // One byte per pixel of the region, 1 for ink.
    void MaskInk(std::vector<std::uint8_t>& mask, const CRect& region) const;
    void FloodComponent(const CRect& region, int x, int y, std::vector<std::uint8_t>& mask, bool bRejectTop,
        bool bRejectBottom);
    void ChainComponents();
    void RecogniseChains();
    // The first word the text engine reads in the chain's opening that begins with 8 or g makes
    // a mark of the chain: true then.
    bool ReadOctaveText(const std::vector<CRect>& chain, const CRect& read);
    // The engraved figure "8" (two holes one above the other, about one to two spaces tall) just
    // left of the chain's first dash, in page coordinates; false without one. The chain leaving
    // it at its top puts the mark above its staff, at its bottom below, at its middle (the
    // figure of a text "8va") the hook decides.
    bool FindOctaveFigure(const std::vector<CRect>& chain, CRect& figure);
    // +1 when the chain's end hooks downwards (a mark above a staff), -1 upwards, 0 neither.
    int FindHookSide(const std::vector<CRect>& chain);
    // The side of the chain's mark: from the row where the chain leaves its engraved figure
    // (when there is one) if that is the figure's top or bottom, else from the hook.
    int FindSide(const std::vector<CRect>& chain, const CRect* pFigure);
    void ResolveMarks();

    // Each mark becomes an octave line of its staff.
    void TransferToScore(CPageScoreBuilder& builder, int nPart) const;
    // Whether some mark's rectangle and the rectangle share a positive area.
    bool Overlaps(const CRect& rect) const;
    void Clear();
    // Work buffer k (0 or 1) of at least n values.
    std::int16_t* GetWorkBuffer(int k, int n);

    // Selects the staff to scan (its trace must exist); false without one.
    bool SelectStave(int nStave);
    const std::vector<CRect>& GetComponents() const { return m_components; }
    const std::vector<std::vector<CRect>>& GetChains() const { return m_chains; }
    const std::vector<TOctaveMark>& GetMarks() const { return m_marks; }

private:
    int Spacing() const;
    // Rows of the top and bottom line of stave n at column x.
    int TopLineAt(int nStave, int x) const;
    int BottomLineAt(int nStave, int x) const;
    const TStaffTrace* TraceOf(int nStave) const;
    void DropMarked();

    CRleImage* m_pRle;
    CLocPage* m_pOwner;
    int m_nStaves = 0;
    int m_nCurrent = -1;
    std::vector<CRect> m_components;
    std::vector<std::vector<CRect>> m_chains;
    std::vector<TOctaveMark> m_marks;
    std::vector<std::int16_t> m_workBuffers[2];
    // While Run scans: the words already read per rectangle. The region under one staff is the
    // region over the next, so its chains ask for the same rectangles again.
    struct TReadWords;
    TReadWords* m_pReadWords = nullptr;
};

} // namespace qm
