// The operations on a vertical event itself: its grace kind, its lyric syllables and the order of
// its four voice slots. Path: levels 0-3 the measure, 4 the vertical event. Depth 1.
#pragma once

#include "editing/operation.h"
#include "score/symbols/lyric.h"

#include <array>

namespace qm {

class CVerticalEventChunk;

// 0 none, 1 acciaccatura, 2 appoggiatura.
class COpVeGrace : public CScoreAtomOperation
{
public:
    COpVeGrace(CVerticalEventChunk* pEvent, int nGraceKind);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpVeGrace() = default;
    BYTE m_nNew = 0;
    BYTE m_nOld = 0;
};

// The syllable of one verse.
class COpVeLyric : public CScoreAtomOperation
{
public:
    COpVeLyric(CVerticalEventChunk* pEvent, int nVerse, const CLyric& syllable);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpVeLyric() = default;
    CLyric m_new;
    CLyric m_old;
    int m_nVerse = 0;
    // The number of verses before the latest Do; an inverse shrinks the list back to it, so
    // undoing a syllable that grew the list leaves no empty verse behind (-1: no shrinking).
    int m_nCountBefore = 0;
    int m_nShrinkTo = -1;
};

// Slot i receives the chunk of old slot p[i]. The inverse uses the inverse permutation.
class COpVeReorderVoices : public CScoreAtomOperation
{
public:
    using TPermutation = std::array<int, 4>;
    COpVeReorderVoices(CVerticalEventChunk* pEvent, const TPermutation& permutation);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    const TPermutation& GetPermutation() const { return m_permutation; }

private:
    COpVeReorderVoices() = default;
    TPermutation m_permutation {};
};

} // namespace qm
