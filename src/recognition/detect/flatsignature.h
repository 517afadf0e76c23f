// Key signatures of flats, found among a stave's stem candidates (the stem of a flat is one): a
// candidate passes the k-th flat's vertical tests against line positions, and a box built around
// it must be confirmed by the symbol net. One recogniser serves one signature clef; the treble one
// walks a fixed chain of tests over the candidates instead.
#pragma once

#include "recognition/detect/keysignature.h"

namespace qm {

// One vertical test of a candidate box: whether it contains the y of a position (kind 1) or covers
// the band one position either side of it (kind 0), against the expected answer.
struct TFlatTest
{
    int position = 0;
    int kind = 0;
    int expected = 0;
};

enum : int {
    FLATTEST_COVERS = 0,
    FLATTEST_CONTAINS = 1,
};

struct TFlatPattern
{
    static constexpr int kMaxAlways = 10;
    static constexpr int kMaxClear = 11;

    TFlatTest always[kMaxAlways];
    int nAlways = 0;
    // Applied only to a candidate standing clear of the previous flat.
    TFlatTest clear[kMaxClear];
    int nClear = 0;

    void Clear()
    {
        nAlways = 0;
        nClear = 0;
    }
    void AddAlways(const TFlatTest& test);
    void AddClear(const TFlatTest& test);
};

class FlatSignatureRecognizer : public KeySignatureRecognizer
{
public:
    FlatSignatureRecognizer(CLocPage* pPage, int nSignatureClef, CKeySignatureInk* pInk = nullptr);

    void SetupFlatPatterns(int nSignatureClef);
    void InitResult(TLocKeySign& record) override;
    int FindNext(CLocStave& stave, int nStart, TLocKeySign& record) override;
    void Accept(CLocStave& stave, TLocKeySign& record) override;

    // The first stem candidate (walking left to right) right of the window's first column and
    // starting inside it that passes the pattern; the empty box when none does.
    TRectXYWH MatchCandidate(const CLocStave& stave, int x0, int w, const TFlatPattern& pattern,
        const TRectXYWH& previous, const TRectXYWH& band);
    bool CoversBand(const CLocStave& stave, const TRectXYWH& box, int p);
    bool ContainsPosition(const CLocStave& stave, const TRectXYWH& box, int p);
    bool PassesTest(const CLocStave& stave, const TRectXYWH& box, const TFlatTest& test);
    // The flat's box at position p around the candidate when the net confirms it; with the check, a
    // box that a lower-reaching candidate right of it overlaps is refused.
    // pNext: the candidate already taken as the following flat; the neighbour check passes over it.
    TRectXYWH MakeFlatBox(
        CLocStave& stave, int p, const TRectXYWH& candidate, bool bCheck, const TRectXYWH* pNext = nullptr);
    // A flat on a line shows its bowl's ink just above the line; one in a space passes.
    bool HasBowlAboveLine(const CLocStave& stave, int p, const TRectXYWH& box, const TRectXYWH& candidate);

    int SignatureClef() const { return m_nSignatureClef; }
    const TFlatPattern& Pattern(int k) const { return m_aPatterns[k]; }
    const int* Positions() const { return m_aPositions; }

protected:
    int m_nSignatureClef;
    TFlatPattern m_aPatterns[7];
    int m_aPositions[7] = { -1, -1, -1, -1, -1, -1, -1 };
};

class TrebleFlatSignatureRecognizer : public FlatSignatureRecognizer
{
public:
    explicit TrebleFlatSignatureRecognizer(CLocPage* pPage, CKeySignatureInk* pInk = nullptr);

    int RecognizeInStave(CLocStave& stave, TLocKeySign* pBlock, int nIndex) override;
};

} // namespace qm
