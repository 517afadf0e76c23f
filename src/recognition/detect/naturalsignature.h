// Groups of naturals at the places of a cancelled key signature. The cancelled key may have been of
// sharps or flats in any of four clefs, so the search runs once for each of eight rows of places
// and keeps every group; of two groups on the stave whose boxes overlap, one is removed.
#pragma once

#include "recognition/detect/keysignature.h"

namespace qm {

class NaturalSignatureRecognizer : public KeySignatureRecognizer
{
public:
    static constexpr int kRows = 8;

    using KeySignatureRecognizer::Accept;
    using KeySignatureRecognizer::FindNext;
    using KeySignatureRecognizer::KeySignatureRecognizer;

    int RecognizeInStave(CLocStave& stave, TLocKeySign* pBlock, int nIndex) override;
    // Boxes 0 and 1 of the next group of the row; the column A2.x + A2.width - 1 (A2 the second
    // natural's left stroke), or -1.
    int FindNext(CLocStave& stave, int nStart, TLocKeySign& record, int nRow);
    void Accept(CLocStave& stave, int nColumn, int nRow, TLocKeySign& record);
    // At least three of the four strokes hold the most ink at their expected places.
    bool IsNaturalPairCentred(
        const CLocStave& stave, const TRectXYWH* pNatural1, const TRectXYWH* pNatural2, int p1, int p2);
    TRectXYWH MakeNaturalBox(const CLocStave& stave, const TRectXYWH& left, const TRectXYWH& right, int v);
    // Of two overlapping records between first and end, removes one (the block closes up); the new end.
    static int RemoveOverlappingNaturals(TLocKeySign* pBlock, int nFirst, int nEnd);

    // The places of naturals 1 to 7 of row 0 .. 7.
    static const int* RowPositions(int nRow);
};

} // namespace qm
