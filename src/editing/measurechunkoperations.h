// The operations that change measure chunks as whole objects: insertion and deletion (an inserted
// chunk takes the id the operation carries, so a deleted chunk comes back under its old id), moves
// within and between measures, the uncommon name, the vertical position, and the hidden state of
// chunks, stems and rests, key and time signatures and measures. Each finds its target by its path
// of ids and builds its own inverse.
#pragma once

#include "editing/operation.h"

namespace qm {

class CChunk;
class CDurationChunk;
class CJumpChunk;
class CKeySignatureChunk;
class CMeasure;
class CMeasureChunk;
class CMeasureSimplePosChunk;
class CSimpleMeasureChunk;
class CSystem;
class CTimeSignatureChunk;

// Makes the chunk of a tag that a measure-chunk insertion may create (the tag registry's
// measure-chunk role) with the id, places it at the position and puts it into the measure. False
// for a tag outside the table or an id the measure holds already.
bool CreateMeasureChunkDirect(DWORD tag, DWORD id, CMeasure* pMeasure, int nPosition, int nCreationValue);

// A new chunk in a measure. Path: levels 0-3 the measure, level 4 the new chunk's id. Depth 0.
class COpMeasureChunkIns : public CScoreAtomOperation
{
public:
    COpMeasureChunkIns(CMeasure* pMeasure, DWORD tag, int nPosition, DWORD id, int nCreationValue);
    COpMeasureChunkIns(const CScoreAtomOperation& path, DWORD tag, int nPosition, int nCreationValue);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int m_nPosition;
    DWORD m_tag;
    int m_nCreationValue;
};

// Takes a chunk out of its measure and destroys it. Depth 1.
class COpMeasureChunkDel : public CScoreAtomOperation
{
public:
    explicit COpMeasureChunkDel(CMeasureChunk* pChunk);
    COpMeasureChunkDel(const CScoreAtomOperation& path, DWORD tag, int nPosition, int nCreationValue);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int m_nPosition = 0;
    DWORD m_tag = 0;
    int m_nCreationValue = 0;
};

// A new simple symbol (tag, kind, position) in a measure. Depth 0.
class COpSimpleMeasureChunkIns : public CScoreAtomOperation
{
public:
    COpSimpleMeasureChunkIns(CMeasure* pMeasure, DWORD tag, int nKind, DWORD id, int nPosition);
    COpSimpleMeasureChunkIns(const CScoreAtomOperation& path, DWORD tag, int nKind, int nPosition);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    DWORD m_tag;
    int m_nKind;
    int m_nPosition;
};

// Deletes a simple symbol. Depth 1.
class COpSimpleMeasureChunkDel : public CScoreAtomOperation
{
public:
    explicit COpSimpleMeasureChunkDel(CSimpleMeasureChunk* pChunk);
    COpSimpleMeasureChunkDel(const CScoreAtomOperation& path, DWORD tag, int nKind, int nPosition);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    DWORD m_tag = 0;
    int m_nKind = 0;
    int m_nPosition = 0;
};

// Sets a chunk's position; the measure re-sorts, re-applies its context and re-times. Depth 1;
// a run of moves of one chunk in one group merges into one.
class COpMeasureChunkMove : public CScoreAtomOperation
{
public:
    COpMeasureChunkMove(CMeasureChunk* pChunk, int nPosition);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    bool CanMerge(const COperation& later) const override;
    bool Merge(std::unique_ptr<COperation> pLater) override;
    int GetOldPosition() const { return m_nOldPosition; }
    int GetNewPosition() const { return m_nNewPosition; }

private:
    COpMeasureChunkMove() = default;
    int m_nOldPosition = 0;
    int m_nNewPosition = 0;
};

// Moves the same chunk object into another measure; its position stays. The destination is a
// second path, resolved at every Do. Depth 1.
class COpMeasureChunkChangeMeasure : public CScoreAtomOperation
{
public:
    COpMeasureChunkChangeMeasure(CMeasureChunk* pChunk, CMeasure* pDestination);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    void ResetTarget() override;

private:
    COpMeasureChunkChangeMeasure() = default;
    TPathIds m_destinationIds {};
    TPathPointers m_destinationPointers {};
    // The destination pointer comes from the live measure the operation was built from; it is
    // used by the first run only.
    bool m_bDestinationLive = false;
};

// Gives a chunk a new uncommon name. Depth 1.
class COpMeasureChunkSetUncommonName : public CScoreAtomOperation
{
public:
    COpMeasureChunkSetUncommonName(CMeasureChunk* pChunk, const CString& strText);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpMeasureChunkSetUncommonName() = default;
    CString m_strNew;
    CString m_strOld;
};

// Stores the vertical position word of a positioned symbol, nothing else. Depth 1; merges.
class COpMeasureChunkSimplePosPitch : public CScoreAtomOperation
{
public:
    COpMeasureChunkSimplePosPitch(CMeasureSimplePosChunk* pChunk, int nPitch);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    bool CanMerge(const COperation& later) const override;
    bool Merge(std::unique_ptr<COperation> pLater) override;

private:
    COpMeasureChunkSimplePosPitch() = default;
    int m_nNewPitch = 0;
    int m_nOldPitch = 0;
};

// --- Hiding ---------------------------------------------------------------------------------------

// The hidden flag of a measure chunk. Depth 1.
class COpHideChunk : public CScoreAtomOperation
{
public:
    COpHideChunk(CChunk* pChunk, bool bHidden);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpHideChunk() = default;
    bool m_bOld = false;
    bool m_bNew = false;
};

// The hidden flag of a stem or rest: level 4 its vertical event, level 5 the chunk. Depth 2.
class COpHideDurationChunk : public CScoreAtomOperation
{
public:
    COpHideDurationChunk(CDurationChunk* pChunk, bool bHidden);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpHideDurationChunk() = default;
    bool m_bOld = false;
    bool m_bNew = false;
};

// The hidden flag of a jump symbol of a barline: level 0 the barline's part, 4 the barline, 5 the
// jump. Depth 0: the barline and the jump are found through the part.
class COpHideJumpSymbol : public CScoreAtomOperation
{
public:
    COpHideJumpSymbol(CJumpChunk* pJump, bool bHidden);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpHideJumpSymbol() = default;
    bool m_bOld = false;
    bool m_bNew = false;
};

// The hidden flag of a key signature: levels 0-3 its first user measure, level 4 the key
// signature, which the measure holds as its key. Depth 1.
class COpHideKeySignature : public CScoreAtomOperation
{
public:
    COpHideKeySignature(CKeySignatureChunk* pKeySignature, bool bHidden);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpHideKeySignature() = default;
    bool m_bNew = false;
    bool m_bOld = false;
};

// The hidden flag of the time signature of a bar column (level 1, level 0 its part). Depth 0.
class COpHideTimeSignature : public CScoreAtomOperation
{
public:
    COpHideTimeSignature(CSystem* pSystem, bool bHidden);
    // Addresses the first bar column using the time signature.
    COpHideTimeSignature(CTimeSignatureChunk* pTimeSignature, bool bHidden);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpHideTimeSignature() = default;
    bool m_bOld = false;
    bool m_bNew = false;
};

// Hides or shows a whole measure (the measure keeps a visible flag, the negation). Depth 0.
class COpHideMeasure : public CScoreAtomOperation
{
public:
    COpHideMeasure(CMeasure* pMeasure, bool bHidden);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpHideMeasure() = default;
    bool m_bOld = false;
    bool m_bNew = false;
};

} // namespace qm
