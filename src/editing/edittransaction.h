// CEditTransaction: the edit context of one command, passed to every editing operation of the score
// model. It hands out persistent ids from the document's object-id counter and runs operations
// inside nested groups. This build never records: it has no undo stack, so every operation changes
// the model directly; the undo stack and the recording form come with the undo subsystem.
#pragma once

#include "framework/core/wintypes.h"

#include <memory>

namespace qm {

class CChunk;
class CDocument;
class CMeasure;
class COperation;
class CSimpleMeasureChunk;

class CEditTransaction
{
public:
    // The counter is the document's object-id counter; null gives the transaction a counter of its
    // own starting at 0.
    CEditTransaction(CDocument* pDocument, DWORD* pObjectIdCounter);
    ~CEditTransaction();
    CEditTransaction(const CEditTransaction&) = delete;
    CEditTransaction& operator=(const CEditTransaction&) = delete;

    // Whether operations are recorded as undoable steps. Without an undo stack: never.
    bool IsRecording() const { return false; }
    CDocument* GetDocument() const { return m_pDocument; }

    // Opens one nesting level; the outermost level opens the group named by the string id.
    void BeginGroup(UINT nNameId);
    // Closes one level. A close without an open level is ignored, so an unbalanced caller cannot
    // drive the depth below zero and block every later group.
    void EndGroup();
    int GetGroupDepth() const { return m_nDepth; }
    UINT GetGroupNameId() const { return m_nGroupNameId; }

    // Runs one operation inside the open group. False, and the operation is discarded, when no
    // group is open or its action fails.
    bool Execute(std::unique_ptr<COperation> pOperation);

    // The next persistent id: the counter plus one, stored back in the counter.
    DWORD NewObjectId();
    DWORD GetObjectIdCounter() const { return *m_pCounter; }

    // Takes a new id and inserts a simple measure symbol of the tag with that id into the measure
    // at the position (recorded when recording, directly otherwise); the symbol found in the
    // measure under that id, null when the tag makes no simple symbol.
    CSimpleMeasureChunk* InsertSimpleMeasureChunk(CMeasure* pMeasure, DWORD tag, int nKind, int nPosition);

private:
    CDocument* m_pDocument;
    DWORD m_ownCounter = 0;
    DWORD* m_pCounter;
    int m_nDepth = 0;
    UINT m_nGroupNameId = 0;
};

// Runs an edit as one group: opened on construction, closed on destruction, so begin and end
// cannot be unbalanced. A null transaction opens nothing.
class CEditGroup
{
public:
    CEditGroup(CEditTransaction* pTransaction, UINT nNameId);
    ~CEditGroup();
    CEditGroup(const CEditGroup&) = delete;
    CEditGroup& operator=(const CEditGroup&) = delete;

private:
    CEditTransaction* m_pTransaction;
};

} // namespace qm
