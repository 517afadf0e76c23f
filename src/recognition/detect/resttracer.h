// The rest recogniser of the leftover candidates: for one candidate of a stave it decides whether
// it is a whole or half rest (a filled block hanging from or sitting on a line), and otherwise
// cleans the candidate of staff-line ink and tests it for the eighth, 16th, 32nd and quarter
// rest shapes, each scored by features against windows. The same object asks the rest net about
// a staff-height square around a candidate no shape test took.
#pragma once

#include "recognition/analysis/stafftables.h"

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

#include <cstdint>
#include <vector>

namespace qm {

class CLocPage;
class CLocStave;
class CRleImage;

// Rest kinds, and the rest codes of the located rests (112 whole .. 117 32nd).
enum ERestKind : int {
    REST_WHOLE = 2,
    REST_HALF = 3,
    REST_QUARTER = 4,
    REST_EIGHTH = 5,
    REST_SIXTEENTH = 6,
    REST_THIRTY_SECOND = 7,
    REST_NONE = 15,
};

// What the rest net found in a box: its rectangle and rest code; all zero when nothing.
struct TRestBoxResult
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int code = 0;
};

// A feature measured by a shape test, scored against its open window (lo, hi) and its target.
struct TRestFeature
{
    double lo;
    double hi;
    double target;
    bool windowed;
};
// The mean over the features of 1 - |value - target| for values strictly inside their window,
// 0 for the others.
double RestFeatureScore(const TRestFeature* pFeatures, const double* pValues, int n);

class CRestTracer
{
public:
    CRestTracer(CLocPage* pPage, const CRleImage* pRle, std::int16_t** ppWork,
        const TStaffParamTable* pStaffTable, void* pPageImage, std::int16_t* pProfile);

    // Copies staff n of the table and takes the candidate's size; false for n outside 0 .. 35.
    bool LoadStave(const CRect& candidate, int n);
    // The entry for one candidate: true with the rest kind and the winning score × 100; the
    // candidate becomes the cleaned rectangle for kinds 4 to 7.
    bool RecognizeRest(CRect& candidate, int nStave, int& nKind, int& nScore);
    // Whether a cleaned candidate (its stave loaded) lies within 4 S of the staff and has the size
    // of a flagged or quarter rest.
    bool PassesRestGates(const CRect& cleaned) const;

    // ---- Clean-up ----
    void FitRows(CRect& r, int a, int b);
    void WidenToInk(CRect& r, int y0, int y1);
    void RemoveStaffLines(CRect& r);
    void TrimStaffColumns(CRect& r);
    double MeasureColumnFill(const CRect& r);
    double MeasureRowFill(const CRect& r);

    // ---- Whole and half rests, and the rest net ----
    bool TestWholeHalfRest(CRect& r);
    bool HangsFromLine() const { return m_bHangs; }
    bool SitsOnLine() const { return m_bSits; }
    TRestBoxResult FindRestInBox(const TRectXYWH& candidate, CLocStave& stave, int& nKind);
    int ClassifyRestBox(const TRectXYWH& c, const TRectXYWH& square, TRestBoxResult& out, CLocStave& stave);
    TRectXYWH ExtendBoxRight(const TRectXYWH& box, CLocStave& stave, const TStaffLineSample& sample);
    int MeasureLineLink(const TRectXYWH& box, bool bUp, const TStaffLineSample& sample, CLocStave& stave);
    // The share of the box's rows, staff-line rows left out, whose ink is near the widest row's:
    // near 1 for a whole or half rest's block.
    double MeasureBlockRows(const TRectXYWH& c) const;

    // ---- Quarter rests ----
    bool TestQuarterRest(CRect& r, int& nScore);
    bool IsJagged(const CRect& r);
    double MeasureZigzag(const CRect& r);
    void MeasureQuarterParts(const CRect& r);
    // What a quarter score leads to: accepted, measured again on the received rectangle, or failed.
    enum EQuarterStep { QUARTER_ACCEPT, QUARTER_RETRY, QUARTER_FAIL };
    static EQuarterStep QuarterStep(double score, bool bSecondAttempt);
    // Whether a quarter rest candidate's empty rows are at most 5 % of its rows.
    static bool FewEmptyRows(int nEmpty, int nRows);
    // Whether a flagged rest candidate's empty rows are fewer than a tenth of its rows (rounded
    // down): below ten rows a single empty row is too many.
    static bool FewFlaggedEmptyRows(int nEmpty, int nRows);

    // ---- Flagged rests ----
    bool TestEighthRest(CRect& r, int& nScore);
    bool TestSixteenthRest(CRect& r, int& nScore);
    bool TestThirtySecondRest(CRect& r, int& nScore);
    // The second reading of a cleaned box the quarter test took: two hooks of a hook's size, one
    // above the other and the lower ending in a stem, make it a sixteenth rest even where the
    // font's hooks are taller and its stem shorter than the sixteenth test's windows take.
    bool ReadsAsSixteenthRest(CRect& r, int& nScore);
    void FindRestStem(const CRect& r);
    void FindEighthHead(const CRect& r);
    // The hook finders; b32 selects the 32nd rest's variant.
    void FindUpperHook(const CRect& r, bool b32);
    void FindMiddleHook(const CRect& r);
    void FindLowerHook(const CRect& r, bool b32);

    // The part rectangles and the measured shapes, for the tests.
    struct THook
    {
        CRect rect;
        double height = 0.0;
        double width = 0.0;
        double fill = 0.0;
    };
    const CRect& GetStemRect() const { return m_stem; }
    double GetStemLength() const { return m_stemLength; }
    double GetStemWidth() const { return m_stemWidth; }
    const THook& GetLowerHook() const { return m_lower; }
    const THook& GetMiddleHook() const { return m_middle; }
    const THook& GetUpperHook() const { return m_upper; }
    int GetSpacing() const { return m_nS; }
    int GetLimit() const { return m_nL; }

private:
    struct TRun
    {
        int start;
        int end; // exclusive
        bool black;
        int Width() const { return end - start; }
    };
    TRun RowRun(int x, int y) const;
    TRun ColumnRun(int x, int y) const;
    // Whether a column of the block or beside it holds a stroke reaching half a space beyond it.
    bool TouchesStem(const CRect& r) const;
    int RowInk(int y, int x0, int x1) const;
    int ColumnInk(int x, int y0, int y1) const;
    // Per-row (per-column) ink of the rectangle.
    std::vector<int> RowProfile(const CRect& r) const;
    std::vector<int> ColumnProfile(const CRect& r) const;
    int BlackCount(const CRect& r) const;
    TStaffLineSample LinesAt(int x) const;
    bool NearLine(int y, const TStaffLineSample& lines) const;
    bool InPage(const CRect& r) const;
    bool IsUniform(int y, int x0, int x1, bool& bBlack) const;
    int WindowCount(const TRectXYWH& r, CLocStave& stave) const;
    // The features every flagged and quarter test shares.
    struct TShared
    {
        double width = 0.0;
        double columnFill = 0.0;
        double rowFill = 0.0;
    };
    TShared MeasureShared(const CRect& r);
    // The sixteenth test's score of the hooks and stem last found.
    double SixteenthScore(const TShared& shared) const;
    void ClearHook(THook& hook);
    void FindHook(const CRect& r, THook& hook, int nBandOffset, int nBandRows, const THook* pAbove,
        bool bColumnStart, const char* pRefinements, bool bExtendUp, bool bExtendDown);
    // The common start of the flagged tests: the bottom trim.
    void TrimFlaggedBottom(CRect& r);
    // The start the 16th and 32nd tests share: the bottom trim, the stem and the shared features.
    // Within one candidate the second call for the same box replays the first one's results.
    TShared StartTwoHookTest(CRect& r);

    CLocPage* m_pPage;
    const CRleImage* m_pRle;
    // The pass's work buffers, page image and profile buffer: kept for the pass; the tests take
    // their profiles into their own storage.
    [[maybe_unused]] std::int16_t** m_ppWork;
    const TStaffParamTable* m_pStaffTable;
    [[maybe_unused]] void* m_pPageImage;
    [[maybe_unused]] std::int16_t* m_pProfile;

    int m_nH = 0;
    int m_nW = 0;
    int m_nS = 1;
    int m_nT = 0;
    int m_nT5 = 0;
    int m_nL = 0;
    TStaffTrace m_stave {};

    bool m_bHangs = false;
    bool m_bSits = false;
    double m_dBlockScore = 0.0;

    CRect m_stem;
    double m_stemLength = 0.0;
    double m_stemWidth = 0.0;
    THook m_lower; // the eighth rest's head too
    THook m_middle;
    THook m_upper;
    // Lower widest row position and width, neck narrowest row position and width, upper widest
    // row position and width.
    double m_aQuarterParts[6] = {};
    // The first two entries of the last row profile the head and stem finders took.
    int m_anFinderProfile[2] = { 0, 0 };
    // Whether the stem finder took its own row profile after the head finder's.
    bool m_bStemProfileTaken = false;
    // Whether the stem finder's last answer depends on the lower hook: its second pass read the
    // hook, or no stem was found while there was no hook.
    bool m_bStemReadHook = false;

    // What StartTwoHookTest found for one box, kept while one candidate is tested. When the stem
    // finder's answer depended on the lower hook, a replay needs the same hook (or again none).
    struct TTwoHookStart
    {
        bool valid = false;
        CRect box;
        CRect trimmed;
        bool readHook = false;
        CRect hook;
        CRect stem;
        double stemLength = 0.0;
        double stemWidth = 0.0;
        bool profileTaken = false;
        int profile[2] = { 0, 0 };
        TShared shared;
    };
    TTwoHookStart m_twoHookStart;
    bool m_bKeepTwoHookStart = false;
};

} // namespace qm
