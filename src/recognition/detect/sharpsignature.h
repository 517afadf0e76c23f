// Key signatures of sharps: the treble and bass recognisers trace the first sharp's strokes with
// fixed patterns, pair it with the second and collect the rest; the C-clef recogniser builds its
// patterns from each sharp's expected place and tries the tenor, alto, (no clef) and soprano rows.
#pragma once

#include "recognition/detect/keysignature.h"

namespace qm {

class SharpSignatureRecognizer : public KeySignatureRecognizer
{
public:
    using KeySignatureRecognizer::KeySignatureRecognizer;

    int RecognizeInStave(CLocStave& stave, TLocKeySign* pBlock, int nIndex) override;
    virtual void SetupPatterns(TStrokePattern* pPatterns);
    virtual void SetupExpectedPositions(int* pPositions);
    virtual bool CheckFirstAccidentals(
        CLocStave& stave, const TRectXYWH* pSharp1Strokes, const TRectXYWH* pSharp2Strokes);

    // The column of the densest strip a third to one spacing right of the left stroke; -1 when the
    // range is empty or wider than 300 columns.
    int FindRightStroke(const CLocStave& stave, int x, int p);
    // Both strokes of a sharp whose left stroke stands at x (false when the right one is missing).
    bool LocateSharpStrokes(const CLocStave& stave, int x, int p, TRectXYWH& left, TRectXYWH& right);
    // The sharp's box when the net confirms it, else the empty box.
    TRectXYWH MakeSharpBox(const CLocStave& stave, const TRectXYWH& left, const TRectXYWH& right, int p);
    void FindRemainingSharps(CLocStave& stave, const TRectXYWH* pSharp1Strokes,
        const TRectXYWH* pSharp2Strokes, TLocKeySign& record, const TStrokePattern* pPatterns,
        const int* pPositions);
};

class TrebleSharpSignatureRecognizer : public SharpSignatureRecognizer
{
public:
    using SharpSignatureRecognizer::SharpSignatureRecognizer;

    void InitResult(TLocKeySign& record) override;
    void SetupPatterns(TStrokePattern* pPatterns) override;
    void SetupExpectedPositions(int* pPositions) override;
    bool CheckFirstAccidentals(
        CLocStave& stave, const TRectXYWH* pSharp1Strokes, const TRectXYWH* pSharp2Strokes) override;
};

class BassSharpSignatureRecognizer : public SharpSignatureRecognizer
{
public:
    using SharpSignatureRecognizer::SharpSignatureRecognizer;

    void InitResult(TLocKeySign& record) override;
    void SetupPatterns(TStrokePattern* pPatterns) override;
    void SetupExpectedPositions(int* pPositions) override;
    bool CheckFirstAccidentals(
        CLocStave& stave, const TRectXYWH* pSharp1Strokes, const TRectXYWH* pSharp2Strokes) override;
};

class CClefSharpSignatureRecognizer : public SharpSignatureRecognizer
{
public:
    using SharpSignatureRecognizer::SharpSignatureRecognizer;

    int RecognizeInStave(CLocStave& stave, TLocKeySign* pBlock, int nIndex) override;
    int FindNext(CLocStave& stave, int nStart, TLocKeySign& record) override;
    void Accept(CLocStave& stave, TLocKeySign& record) override;
    bool CheckFirstAccidentals(
        CLocStave& stave, const TRectXYWH* pSharp1Strokes, const TRectXYWH* pSharp2Strokes) override;
    // The four strokes hold more ink at their expected places than one position higher or lower.
    bool IsPairCentred(
        const CLocStave& stave, const TRectXYWH* pSharp1Strokes, const TRectXYWH* pSharp2Strokes);

    // The row searched: its signature clef, and the positions it gives.
    void SetRow(int nSignatureClef);
    const int* Row() const { return m_pRow; }

private:
    int m_aRow[7] = { -1, -1, -1, -1, -1, -1, -1 };
    const int* m_pRow = nullptr;
};

} // namespace qm
