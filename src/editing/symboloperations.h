// The operations on the symbols that do not live in a measure's plain chunk list or need more
// than the generic chunk operations to come back: clefs, key signatures shared by runs of
// measures, time signatures shared by runs of bar columns, barline values and jump symbols.
// Insertions take their ids from the operation; a symbol's delete hook records the changes that
// bring its values to those of a fresh one before the deletion, so undo re-creates it under its
// old id and then restores its values.
#pragma once

#include "editing/operation.h"
#include "editing/structureoperations.h"
#include "score/symbols/guitarchordchunk.h"
#include "score/symbols/textdata.h"

#include <functional>
#include <vector>

namespace qm {

class CBarlineChunk;
class CChunk;
class CClefChunk;
class CDynaSymbolChunk;
class CEditTransaction;
class CGuitarChordChunk;
class CJumpChunk;
class CKeySignatureChunk;
class CMeasure;
class CSystem;
class CTempoMarkChunk;
class CTempoRubatoChunk;
class CTempoSymbolChunk;
class CTextChunk;
class CTimeSignatureChunk;

// The hide operation the factory makes, as its own undo group "Change chunk visibility", when the
// transaction records (nothing when the flag has the value already); otherwise the flag directly.
void SetHiddenInOwnGroup(CEditTransaction* pTransaction, CChunk& chunk, bool bHidden,
    const std::function<std::unique_ptr<CAtomOperation>()>& makeHide);

// --- Clefs (levels 0-3 the measure, 4 the clef) -----------------------------------------------

// A clef of the default kind with the id at the position; the staff's clefs are relinked.
class COpClefIns : public CScoreAtomOperation
{
public:
    COpClefIns(CMeasure* pMeasure, int nPosition, DWORD id);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpClefIns() = default;
    int m_nPosition = 0;
    friend class COpClefDel;
};

class COpClefDel : public CScoreAtomOperation
{
public:
    explicit COpClefDel(CClefChunk* pClef);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpClefDel() = default;
    int m_nPosition = 0;
    friend class COpClefIns;
};

class COpClefChg : public CScoreAtomOperation
{
public:
    COpClefChg(CClefChunk* pClef, int nKind);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpClefChg() = default;
    int m_nOld = 0;
    int m_nNew = 0;
};

// The own value of a measure symbol (GetSymbolValue / SetSymbolValue): the volume of a dynamic
// marking, the tempo of a tempo word. Levels 0-3 the measure, 4 the symbol.
template <class TSymbol, class TDerived> class CSymbolValueOperation : public CScoreAtomOperation
{
public:
    CSymbolValueOperation(TSymbol* pSymbol, int nValue);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    CSymbolValueOperation()
        : CScoreAtomOperation(1)
    {
    }
    int m_nOld = 0;
    int m_nNew = 0;
};

class COpDynamicsSymbolVolume : public CSymbolValueOperation<CDynaSymbolChunk, COpDynamicsSymbolVolume>
{
public:
    using CSymbolValueOperation::CSymbolValueOperation;
    COpDynamicsSymbolVolume() = default;
};

class COpChangeTempo : public CSymbolValueOperation<CTempoSymbolChunk, COpChangeTempo>
{
public:
    using CSymbolValueOperation::CSymbolValueOperation;
    COpChangeTempo() = default;
};

// The rubato (per mille) of a rubato mark.
class COpTempoRubatoData : public CSymbolValueOperation<CTempoRubatoChunk, COpTempoRubatoData>
{
public:
    using CSymbolValueOperation::CSymbolValueOperation;
    COpTempoRubatoData() = default;
};

// The beat unit, beats per minute and shown flag of a metronome mark.
class COpTempoMarkData : public CScoreAtomOperation
{
public:
    COpTempoMarkData(CTempoMarkChunk* pMark, int nNoteValue, int nDots, int nBpm, bool bShown);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

    struct TValues
    {
        int nNoteValue = 4;
        int nDots = 0;
        int nBpm = 120;
        bool bShown = true;
    };

private:
    COpTempoMarkData() = default;
    TValues m_new;
    TValues m_old;
};

// The lines and the style of a text or a rehearsal mark.
class COpTextChangeData : public CScoreAtomOperation
{
public:
    COpTextChangeData(CTextChunk* pText, const CTextData& text);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpTextChangeData() = default;
    CTextData m_new;
    CTextData m_old;
};

// The measured size of a text (what its box takes until the texts are measured again). Depth 1.
class COpTextMeasuredSize : public CScoreAtomOperation
{
public:
    COpTextMeasuredSize(CTextChunk* pText, int nWidth, int nHeight);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpTextMeasuredSize() = default;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nOldWidth = 0;
    int m_nOldHeight = 0;
};

// A chord symbol with the id at the position, empty. Depth 0.
class COpGuitarChordChunkIns : public CScoreAtomOperation
{
public:
    COpGuitarChordChunkIns(CMeasure* pMeasure, DWORD id, int nPosition);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpGuitarChordChunkIns() = default;
    int m_nPosition = 0;
    friend class COpGuitarChordChunkDel;
};

// Takes the chord symbol out of its measure and destroys it. Depth 1.
class COpGuitarChordChunkDel : public CScoreAtomOperation
{
public:
    explicit COpGuitarChordChunkDel(CGuitarChordChunk* pChord);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpGuitarChordChunkDel() = default;
    int m_nPosition = 0;
    friend class COpGuitarChordChunkIns;
};

// The whole chord record and the display mode of a chord symbol.
class COpGuitarChordChunkChange : public CScoreAtomOperation
{
public:
    COpGuitarChordChunkChange(CGuitarChordChunk* pChord, const TGuitarChordData& chord, int nDisplayMode);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpGuitarChordChunkChange() = default;
    TGuitarChordData m_new;
    TGuitarChordData m_old;
    int m_nNewMode = 0;
    int m_nOldMode = 0;
};

// The open-string pitch of one string of a tablature clef; the tuning grows to reach the string.
class COpClefTabStringPitch : public CScoreAtomOperation
{
public:
    COpClefTabStringPitch(CClefChunk* pClef, int nString, int nPitch);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpClefTabStringPitch() = default;
    int m_nString = 0;
    int m_nNew = 0;
    int m_nOld = 0;
};

// Records a clef's deletion: kind back to the default, shown, the tuning as it stands, the
// deletion last. Without a recording transaction the clef is deleted directly.
bool DeleteClefUndoable(CEditTransaction* pTransaction, CClefChunk* pClef);

// --- Key signatures (levels 0-3 the first measure using it, 4 the key signature) --------------

// A key signature with default values written at the measure; the staff's keys are relinked, so
// it takes over the measures up to the next key signature.
class COpKeySignatureIns : public CScoreAtomOperation
{
public:
    COpKeySignatureIns(CMeasure* pMeasure, DWORD id);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpKeySignatureIns() = default;
    friend class COpKeySignatureDel;
};

// Destroys the key signature; its measures take the one in force before them.
class COpKeySignatureDel : public CScoreAtomOperation
{
public:
    explicit COpKeySignatureDel(CKeySignatureChunk* pKeySignature);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpKeySignatureDel() = default;
    friend class COpKeySignatureIns;
};

struct TKeySignatureValues
{
    int nCount = 0;
    int nKind = 0;
    bool bShowCourtesy = false;
};

class COpKeySignatureChg : public CScoreAtomOperation
{
public:
    COpKeySignatureChg(CKeySignatureChunk* pKeySignature, int nCount, int nKind, bool bShowCourtesy);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpKeySignatureChg() = default;
    TKeySignatureValues m_new;
    TKeySignatureValues m_old;
};

// Records a key signature's deletion: shown, default values, the deletion last.
bool DeleteKeySignatureUndoable(CEditTransaction* pTransaction, CKeySignatureChunk* pKeySignature);

// --- Time signatures (level 0 the part, 1 the first bar column using it, 4 its id) ------------

// A time signature with default values from the bar column on: it takes over the column and the
// following columns that used the same time signature as it.
class COpTimeSignatureIns : public CScoreAtomOperation
{
public:
    COpTimeSignatureIns(CSystem* pSystem, DWORD id);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpTimeSignatureIns() = default;
    friend class COpTimeSignatureDel;
};

// Destroys the time signature of the bar column; its columns take the one of the column before.
class COpTimeSignatureDel : public CScoreAtomOperation
{
public:
    explicit COpTimeSignatureDel(CTimeSignatureChunk* pTimeSignature);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpTimeSignatureDel() = default;
    friend class COpTimeSignatureIns;
};

struct TTimeSignatureValues
{
    int nNumerator = 4;
    int nDenominator = 0;
    bool bShowCourtesy = true;
};

// The values of the time signature of the bar column.
class COpTimeSignatureChg : public CScoreAtomOperation
{
public:
    COpTimeSignatureChg(
        CTimeSignatureChunk* pTimeSignature, int nNumerator, int nDenominator, bool bShowCourtesy);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpTimeSignatureChg() = default;
    TTimeSignatureValues m_new;
    TTimeSignatureValues m_old;
};

// Records a time signature's deletion: shown, default values, the deletion last.
bool DeleteTimeSignatureUndoable(CEditTransaction* pTransaction, CTimeSignatureChunk* pTimeSignature);

// --- Barlines (level 0 the part, 4 the barline found through the part, 5 a jump) --------------

// One numbered value of a barline: 0 kind, 1 hidden flag, 2 break mode, 3 repeat count.
class COpBarlineParam : public CScoreValueOperation<CBarlineChunk, int, COpBarlineParam>
{
public:
    COpBarlineParam(CBarlineChunk* pBarline, int nIndex, int nValue);
    COpBarlineParam() = default;
    bool Apply(CBarlineChunk& barline, int nValue);
    CBarlineChunk* FindValueTarget();
};

class COpBarlineAltRepeatEnd : public CScoreValueOperation<CBarlineChunk, bool, COpBarlineAltRepeatEnd>
{
public:
    COpBarlineAltRepeatEnd(CBarlineChunk* pBarline, bool bEnd);
    COpBarlineAltRepeatEnd() = default;
    bool Apply(CBarlineChunk& barline, bool bEnd);
    CBarlineChunk* FindValueTarget();
};

class COpBarlineAltRepeatNum : public CScoreValueOperation<CBarlineChunk, DWORD, COpBarlineAltRepeatNum>
{
public:
    COpBarlineAltRepeatNum(CBarlineChunk* pBarline, DWORD mask);
    COpBarlineAltRepeatNum() = default;
    bool Apply(CBarlineChunk& barline, DWORD mask);
    CBarlineChunk* FindValueTarget();
};

class COpJumpSymbolIns : public CScoreAtomOperation
{
public:
    COpJumpSymbolIns(CBarlineChunk* pBarline, DWORD id, int nKind);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpJumpSymbolIns() = default;
    int m_nKind = 0;
    friend class COpJumpSymbolDel;
};

class COpJumpSymbolDel : public CScoreAtomOperation
{
public:
    explicit COpJumpSymbolDel(CJumpChunk* pJump);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpJumpSymbolDel() = default;
    int m_nKind = 0;
    friend class COpJumpSymbolIns;
};

// The vertical position and x offset of a jump symbol.
class COpJumpSymbolPos : public CScoreAtomOperation
{
public:
    COpJumpSymbolPos(CJumpChunk* pJump, DWORD position, int nXOffset);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    // A later step of the same drag: it starts where this one ends.
    bool CanMerge(const COperation& later) const override;
    bool Merge(std::unique_ptr<COperation> pLater) override;

private:
    COpJumpSymbolPos() = default;
    DWORD m_oldPosition = 0;
    DWORD m_newPosition = 0;
    int m_nOldXOffset = 0;
    int m_nNewXOffset = 0;
};

// Records the changes that bring the barline to the values of a new single barline (its jumps
// deleted, each shown and at its default place first), so that undo restores them after the
// barline is re-created.
void ResetBarlineUndoable(CEditTransaction& transaction, CBarlineChunk* pBarline);

} // namespace qm

namespace qm {

class CArpeggioChunk;
class CVerticalEventChunk;

// --- Arpeggios (levels 0-3 the measure, 4 the vertical event, 5 the arpeggio) -------------------

class COpArpeggioIns : public CScoreAtomOperation
{
public:
    COpArpeggioIns(CVerticalEventChunk* pEvent, DWORD id, int nKind);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpArpeggioIns() = default;
    int m_nKind = 0;
    friend class COpArpeggioDel;
};

// Deletes an arpeggio without neighbours (its delete hook disconnects it first).
class COpArpeggioDel : public CScoreAtomOperation
{
public:
    explicit COpArpeggioDel(CArpeggioChunk* pArpeggio);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpArpeggioDel() = default;
    int m_nKind = 0;
    friend class COpArpeggioIns;
};

// The covered range (top and bottom staff steps).
class COpArpeggioChangePitches : public CScoreAtomOperation
{
public:
    COpArpeggioChangePitches(CArpeggioChunk* pArpeggio, int nTop, int nBottom);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpArpeggioChangePitches() = default;
    int m_nOldTop = 0;
    int m_nOldBottom = 0;
    int m_nNewTop = 0;
    int m_nNewBottom = 0;
};

// The roll value of the arpeggio's chain.
class COpArpeggioProperty : public CScoreAtomOperation
{
public:
    COpArpeggioProperty(CArpeggioChunk* pArpeggio, int nValue);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpArpeggioProperty() = default;
    int m_nOld = 0;
    int m_nNew = 0;
};

// Connects the upper arpeggio (own path) to the lower one, or parts them. Undoing a connection
// gives the upper arpeggio back the one below it had and the lower one the one above it had.
class COpArpeggioConnect : public CScoreAtomOperation
{
public:
    COpArpeggioConnect(CArpeggioChunk* pUpper, CArpeggioChunk* pLower, bool bConnect);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpArpeggioConnect() = default;
    TPathIds m_lower {};
    // The neighbours before a connection: the upper one's below, the lower one's above.
    TPathIds m_oldBelow {};
    TPathIds m_oldAbove {};
    bool m_bConnect = false;
};

} // namespace qm
