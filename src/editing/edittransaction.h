// CEditTransaction: the edit context of one command, passed to every editing operation of the score
// model. Commands open a group, hand it one atom after another (each attached to the document,
// applied and collected) and close it; the outermost close pushes a group that holds changes onto
// the undo stack. Without an undo stack the changes are made but not recorded. It also hands out
// persistent ids from the document's object-id counter.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <functional>
#include <memory>

namespace qm {

class CArpeggioChunk;
class CAtomOperation;
class CExpressionChunk;
class CLongPedalChunkData;
class CLongPedalStepChunk;
class CLongTremoloChunkData;
class CMeasure;
class CMultiOperation;
class COperation;
class COssiaChunkData;
class CRehearsalChunk;
class CScore;
class CSimpleMeasureChunk;
class CStemChunk;
class CTabulatureNoteChunk;
class CTabulatureStemChunk;
class CTempoRubatoChunk;
class CTextChunk;
class CUndoStack;
class CVerticalEventChunk;
class IScoreDocument;

class CEditTransaction
{
public:
    // A null counter gives the transaction a counter of its own starting at 0.
    CEditTransaction(IScoreDocument* pDocument, CUndoStack* pUndoStack, DWORD* pObjectIdCounter);
    // A transaction without undo stack: changes are applied and not recorded.
    CEditTransaction(IScoreDocument* pDocument, DWORD* pObjectIdCounter)
        : CEditTransaction(pDocument, nullptr, pObjectIdCounter)
    {
    }
    // Destroys a group still open; its changes stay applied, unrecorded.
    ~CEditTransaction();
    CEditTransaction(const CEditTransaction&) = delete;
    CEditTransaction& operator=(const CEditTransaction&) = delete;

    // Whether operations are recorded as undoable steps: only with an undo stack.
    bool IsRecording() const { return m_pUndoStack != nullptr; }
    IScoreDocument* GetDocument() const { return m_pDocument; }
    CUndoStack* GetUndoStack() const { return m_pUndoStack; }
    // Every score atom executed works on this score instead of the document's (null: none).
    void SetScoreRootOverride(CScore* pScore) { m_pScoreOverride = pScore; }
    CScore* GetScoreRootOverride() const { return m_pScoreOverride; }

    // Opens one nesting level; only the outermost level creates the group, named by its string id.
    void BeginGroup(UINT nNameId);
    // Closes one level. At the outermost level a group with members goes onto the undo stack (and
    // the document is marked modified); otherwise it is destroyed with its changes applied. A close
    // without an open level is ignored, so an unbalanced caller never drives the depth below zero.
    // A recorded group that takes the score past what a score file holds is kept until the command
    // is over: the document hears of it (IScoreDocument::OnEditPastFormatLimit) and refuses it.
    void EndGroup();
    // The message of the format limit a recorded group passed (FindFormatLimitPassed), empty when
    // none is waiting to be refused.
    const CString& GetFormatLimitPassed() const { return m_strLimitPassed; }
    // Undoes the groups recorded since the first that passed a format limit and forgets them, so
    // that they cannot be redone; returns the limit's message, empty when nothing was waiting. The
    // caller has them undone between commands: what made them may still hold their objects.
    CString RefuseEditPastFormatLimit();
    // Undoes everything done in the open group and discards it. It takes the place of the caller's
    // own EndGroup; the levels its callers opened stay open (without a group, so their further
    // atoms are refused) until their EndGroup calls close them. Later commands work as before.
    void AbortGroup();
    int GetGroupDepth() const { return m_nDepth; }
    // The string id of the open group, 0 when none is open.
    UINT GetGroupNameId() const;
    const CMultiOperation* GetOpenGroup() const { return m_pGroup.get(); }

    // Attaches the atom to the document, applies it and adds it to the open group (where it may
    // merge). False, and the atom is destroyed, when no group is open or it fails.
    bool Execute(std::unique_ptr<CAtomOperation> pOperation);

    // The next persistent id: the counter plus one, stored back in the counter.
    DWORD NewObjectId();
    DWORD GetObjectIdCounter() const { return *m_pCounter; }

    // Takes a new id and inserts a simple measure symbol of the tag with that id into the measure
    // at the position (recorded when recording, directly otherwise); the symbol found in the
    // measure under that id, null when the tag makes no simple symbol.
    CSimpleMeasureChunk* InsertSimpleMeasureChunk(CMeasure* pMeasure, DWORD tag, int nKind, int nPosition);

    // The symbols the score view's tools create, each recorded when recording and made directly
    // otherwise; each returns what it made, null when nothing was made. Positions in a measure run
    // from 0 to 0x8000.
    // A two-stem tremolo between the stems.
    CLongTremoloChunkData* CreateLongTremolo(CStemChunk* pFirst, CStemChunk* pSecond);
    // An ossia spanner between the two measure positions, under three new ids.
    COssiaChunkData* CreateOssia(
        CMeasure* pStartMeasure, int nStartPosition, CMeasure* pEndMeasure, int nEndPosition);
    // A pedal line of the style between the two measure positions.
    CLongPedalChunkData* CreatePedalLine(
        int nStyle, CMeasure* pFirst, int nFirstPosition, CMeasure* pLast, int nLastPosition);
    // An arpeggio of the kind (1 downwards) with a new id on the vertical event.
    CArpeggioChunk* InsertArpeggio(CVerticalEventChunk* pEvent, int nKind);
    // An expression with a new id at the measure position.
    CExpressionChunk* InsertExpression(CMeasure* pMeasure, int nPosition);
    // A pedal change at the measure position, joined to the pedal line.
    CLongPedalStepChunk* InsertPedalChange(CMeasure* pMeasure, int nPosition, CLongPedalChunkData* pLine);
    // A rehearsal mark or a text with a new id at the measure position.
    CRehearsalChunk* InsertRehearsalMark(CMeasure* pMeasure, int nPosition);
    CTextChunk* InsertText(CMeasure* pMeasure, int nPosition);
    // A tablature note on the stem at the staff position code.
    CTabulatureNoteChunk* InsertTabNote(CTabulatureStemChunk* pStem, int nStaffPosition);
    // A tempo-rubato mark with the id at the measure position; the rubato is rounded to the
    // nearest whole value.
    CTempoRubatoChunk* InsertTempoRubato(CMeasure* pMeasure, int nPosition, DWORD id, double dRubato);

private:
    IScoreDocument* m_pDocument;
    CUndoStack* m_pUndoStack;
    CScore* m_pScoreOverride = nullptr;
    DWORD m_ownCounter = 0;
    DWORD* m_pCounter;
    int m_nDepth = 0;
    std::unique_ptr<CMultiOperation> m_pGroup;
    CString m_strLimitPassed;
    // The undo count before the first group that passed a format limit.
    int m_nUndoCountBeforeLimit = 0;
};

// Runs an edit as one group: opened on construction, closed on destruction, so begin and end
// cannot be unbalanced. Abort undoes the group instead of closing it. A null transaction opens
// nothing.
class CEditGroup
{
public:
    CEditGroup(CEditTransaction* pTransaction, UINT nNameId);
    ~CEditGroup();
    CEditGroup(const CEditGroup&) = delete;
    CEditGroup& operator=(const CEditGroup&) = delete;

    void Abort();

private:
    CEditTransaction* m_pTransaction;
    bool m_bClosed = false;
};

// Runs the edit inside one named group: closed when it returns true, aborted (undone) when it
// returns false or throws (the exception then goes on).
bool RunEditGroup(CEditTransaction& transaction, UINT nNameId, const std::function<bool()>& edit);

} // namespace qm
