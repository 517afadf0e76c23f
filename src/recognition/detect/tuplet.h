// One tuplet found on a page: a bracket in two parts with a gap for its number, or a number on a
// beam without a bracket. Coordinates are page pixels.
#pragma once

#include "framework/core/object.h"
#include "framework/core/rect.h"

namespace qm {

class CCurveDetector;
class CLocPage;
class CPageScoreBuilder;
class CRleImage;
struct TLocStaveParams;

class CTuplet : public CObject
{
public:
    enum : int {
        KIND_CURVE = 0, // marked by a curved line
        KIND_BRACKET = 1,
        KIND_BEAM = 2,
        KIND_UNKNOWN = 3,
    };

    CTuplet(CRleImage* pImage, CLocPage* pLocPage);
    ~CTuplet() override = default;
    CTuplet(const CTuplet&) = delete;
    CTuplet& operator=(const CTuplet&) = delete;

    // Everything but the page image; a number below 2 becomes 3.
    void Assign(const CTuplet& source);

    const CRect& GetRect() const { return m_rect; }
    const CRect& GetLeftPart() const { return m_left; }
    const CRect& GetRightPart() const { return m_right; }
    bool IsComplete() const { return !m_left.IsRectEmpty() && !m_right.IsRectEmpty(); }
    // Touching edges count as meeting.
    bool Intersects(const CRect& r) const;
    // Complete, and r lies within 10 pixels around the overall rectangle.
    bool ContainsRect(const CRect& r) const;
    // The number rectangle covers at least 650 per mille of r.
    bool NumberCovers(const CRect& r) const;

    void SetSide(int nSide) { m_nSide = nSide; }
    int GetSide() const { return m_nSide; }
    void SetDetector(CCurveDetector* pDetector) { m_pDetector = pDetector; }
    void SetLeftPart(const CRect& r);
    void SetRightPart(const CRect& r);
    // Clamped to the created staves of the page (0 without any).
    void SetStave(int n);
    int GetStave() const { return m_nStave; }
    // A number below 2 is stored as 3.
    void SetNumber(int n) { m_nNumber = n < 2 ? 3 : n; }
    int GetNumber() const { return m_nNumber; }
    void SetNumberRect(const CRect& r) { m_numberRect = r; }
    const CRect& GetNumberRect() const { return m_numberRect; }
    void SetKind(int nKind) { m_nKind = nKind; }
    int GetKind() const { return m_nKind; }
    // The page's beam (an index into its beams) a beam tuplet's number stands over; -1 for none.
    void SetBeam(int nBeam) { m_nBeam = nBeam; }
    // The line along the top of that beam and the beam's thickness below it.
    void SetBeamLine(const CPoint& start, const CPoint& end, int nThickness);
    // Rows between the beam and the number at the number's middle column; a large value for a
    // tuplet without a beam line or a number.
    int GetBeamGapToNumber() const;

    // Where the number is looked for: the gap between the parts, or w columns beside one part.
    CRect GetNumberSearchRect(int w) const;
    // Takes the missing half from the other tuplet when they face each other and reads the
    // number between them: true with the number and its rectangle.
    bool MergeWith(const CTuplet& other, const TLocStaveParams& params, int& nNumber, CRect& numberRect);
    void TransferToScore(CPageScoreBuilder& builder, int nCursor) const;
    // The one beam of the stave lying under a complete bracket and spanning most of it, with stems
    // enough for the number; -1 for none.
    int FindBeamUnderBracket() const;
    // A half bracket looks for its other line piece within 10 head widths on its open side and
    // the number between; the tuplet stays a half when none is found. Always true.
    bool CompleteHalfBracket(CCurveDetector& detector, const TLocStaveParams& params);

private:
    void WidenLeft(const CRect& r);
    void WidenRight(const CRect& r);

    CRleImage* m_pImage;
    int m_nSide = 0; // -1 above the notes, +1 below
    int m_nStave = 0;
    CRect m_rect;
    CRect m_left;
    CRect m_right;
    CCurveDetector* m_pDetector = nullptr;
    CLocPage* m_pLocPage;
    int m_nNumber = 3;
    CRect m_numberRect;
    int m_nKind = KIND_UNKNOWN;
    int m_nBeam = -1;
    CPoint m_beamStart;
    CPoint m_beamEnd;
    int m_nBeamThickness = -1; // -1: no beam line
};

} // namespace qm
