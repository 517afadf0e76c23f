// The records the curve detector keeps: one arc (a slur, a tie or a hairpin) with the geometry
// the detector passes share, and one ending bracket. All geometry is in page pixels, y downward.
#pragma once

#include "framework/core/object.h"
#include "framework/core/rect.h"

#include <vector>

namespace qm {

class CLocPage;
class CPageScoreBuilder;
class CRleImage;
struct TLocStaveParams;

class CArcheInfo : public CObject
{
public:
    explicit CArcheInfo(CRleImage* pImage = nullptr, CLocPage* pLocPage = nullptr);
    CArcheInfo(const CArcheInfo& other) = default;
    CArcheInfo& operator=(const CArcheInfo& other) = default;
    ~CArcheInfo() override = default;

    void Assign(const CArcheInfo& other) { *this = other; }

    // The y of a guide line at column x (the line's second point when it is vertical).
    int FirstLineY(int x) const { return LineY(firstLine, x); }
    int SecondLineY(int x) const { return LineY(secondLine, x); }
    static int LineY(const int (&line)[4], int x);

    // The box of both tips and the core, reaching to the core's far edge.
    bool UpdateEndRect();
    // The arc is no slur or tie: flat, with a flat or far-off tail, or a dense stroke.
    bool IsFalseArc(const TLocStaveParams& params) const { return FalseArcRule(params) != 0; }
    // The rule (1 .. 8) that throws the arc out, 0 when it is kept.
    int FalseArcRule(const TLocStaveParams& params) const;
    // Places a hairpin in the gap above or below stave s of n: true when it touches a stave.
    bool AssignStave(const TLocStaveParams& params, int s, int n);
    // Absorbs this new arc into the kept arc (which may change): true when it must not be kept.
    bool MergeInto(CArcheInfo& kept) const;
    // The walk between the legs confirms a crescendo (legs meeting at the left) or a
    // decrescendo (legs meeting at the right).
    bool CheckCrescendoWedge(const TLocStaveParams& params) const;
    bool CheckDecrescendoWedge(const TLocStaveParams& params) const;
    // Hands the arc to the builder on its stave: a hairpin always, a tie or (when allowed) a
    // slur when the builder can make one; nTransferred holds the result. Returns 1.
    int TransferToScore(CPageScoreBuilder& builder, int nCursor, bool bSlurAllowed,
        const std::vector<const CArcheInfo*>& overlapping);
    // The boxes between each tip and the core are on average more than 90 % black.
    bool HasDenseTails() const;

    CRleImage* pImage = nullptr;
    CRect rect; // end rectangle: both tips and the core
    int nStaff = 0; // stave index on the page
    int nToolId = 0; // 16414 tie, 16436 slur, 16504 crescendo, 16505 decrescendo
    int firstLine[4] = { 0, 0, 0, 0 }; // x1, y1, x2, y2: a crescendo's upper or a decrescendo's lower leg
    double dFirstLength = 0.0;
    int secondLine[4] = { 0, 0, 0, 0 };
    double dSecondLength = 0.0;
    int nTransferred = 0;
    CPoint start; // left tip
    CPoint end; // right tip
    CRect inner; // the core: the crest (or trough) part, or the wedge's box
    bool bDown = false; // bows downward: the trough lies below the tips
    CLocPage* pLocPage = nullptr;

private:
    bool WedgeWalk(const TLocStaveParams& params, bool bCrescendo) const;
    double TailDensity(const CRect& box) const;
};

class CEnding : public CObject
{
public:
    CEnding() = default;
    ~CEnding() override = default;

    int nStave = 0;
    CRect rect;
    BYTE nNumbers = 0; // bit k - 1: the number k was read
    BYTE nLeftHook = 0;
    BYTE nRightHook = 0;
};

// The top staff line of the stave at column x, from its first sample along its slope.
int StaveTopAt(const TLocStaveParams& params, int x);

} // namespace qm
