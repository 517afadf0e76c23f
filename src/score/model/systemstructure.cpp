// A bar column's structure as a whole: splitting, merging, scaling, format copies, multi-measure
// rests, missing measures and the exchange of staff rows.
#include "score/model/system.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "editing/symboloperations.h"
#include "midi/model/midisystem.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qm {

namespace {

// Edits a bar column as a whole, mostly row by row over its measures, with a CEditTransaction
// passed down to every measure and chunk touched. The small helpers first decide whether a change
// becomes a recorded operation or is written straight to the column. Larger edits build on smaller
// ones: a split ends with a format copy, stacking ends with the deletion, and the deletion first
// hands key, clef and time signature to the next column. The undoable Delete is separate from
// Remove, which takes the column out directly and passes or frees the removed objects. Callers
// must not touch a column after either has succeeded, unless they took over the removed objects.
constexpr UINT kSystemMultiRestGroup = 44088; // "Insert multi-measure rest symbol"
constexpr UINT kSystemDeleteGroup = 44040;
// The one value of PermuteRows' nMode that goes on past the first column; any other value handles
// this column alone.
constexpr int kSystemModeFollowingColumns = 8;
constexpr int kSystemMaxStackedStaves = 4;

// The list indexes of the main staves, top to bottom.
std::vector<int> SystemMainRows(const CSystemManager& manager)
{
    // The position in the result is the main row number, the value is the staff's list index. With
    // staves main, ossia, main the result is {0, 2}, so main row 1 is staff 2.
    std::vector<int> rows;
    for (int i = 0; i < manager.GetStaffCount(); ++i) {
        if (!manager.GetStaff(i)->IsOssia())
            rows.push_back(i);
    }
    return rows;
}

void SystemResize(CSystem& system, CEditTransaction* pTransaction, int nWidth)
{
    // A transaction that is not recording is treated like none: the width is set directly.
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpSystemResize>(&system, nWidth));
    else
        system.SetWidth(nWidth);
}

void SystemSetMultiRestCount(CSystem& system, CEditTransaction* pTransaction, int nCount)
{
    if (pTransaction && pTransaction->IsRecording()) {
        pTransaction->Execute(std::make_unique<COpSystemSetMultiRest>(&system, nCount));
        return;
    }
    // Only the direct path renumbers the bars here, since the recorded path has already returned.
    // The count has to be set first, because the numbering is redone after it.
    system.SetMultiRestCount(nCount);
    if (CSystemManager* pManager = system.GetSystemManager())
        pManager->RenumberBars();
}

void SystemSwapMeasures(
    CEditTransaction* pTransaction, CStaff* pStaffA, CSystem* pColumnA, CStaff* pStaffB, CSystem* pColumnB)
{
    // Without a transaction nothing is swapped; there is no direct path as there is for the width
    // and the rest count.
    if (pTransaction)
        pTransaction->Execute(std::make_unique<COpSwapMeasures>(pStaffA, pColumnA, pStaffB, pColumnB));
}

} // namespace

// Cuts the column at x and returns the new right-hand column, or null when x is outside 1 to width
// - 1, there is no manager or the insertion fails. Each measure passes its part from x on to the
// measure of the same row in the new column.
CSystem* CSystem::Split(int x, CEditTransaction* pTransaction)
{
    // Read before the resizing below, since both new widths and the choice of side for the rest
    // count need the old width.
    const int w = GetWidth();
    // A split at or beyond an edge would leave a column of no width (at least 1 is kept).
    if (!m_pManager || x <= 0 || x >= w)
        return nullptr;
    CSystem* pNew = m_pManager->InsertSystemUndoable(pTransaction, GetIndex() + 1, true);
    if (!pNew)
        return nullptr;
    for (int nRow = 0; nRow < GetMeasureCount(); ++nRow) {
        CMeasure* pMeasure = GetMeasure(nRow);
        if (pMeasure && pNew->GetMeasure(nRow))
            pMeasure->Split(x, pNew->GetMeasure(nRow), pTransaction);
    }
    SystemResize(*this, pTransaction, x);
    SystemResize(*pNew, pTransaction, w - x);
    // The count goes to one side only, the wider one. With width 1000 and x = 300 the right column
    // (700) takes it and this one drops to 0; with x = 500 the test 500 < 500 fails and the count
    // stays here.
    const int nRest = m_nMultiRestCount;
    if (nRest > 0 && x < w / 2) {
        pNew->SetMultiRest(pTransaction, nRest);
        if (pTransaction) {
            CEditGroup group(pTransaction, kSystemMultiRestGroup);
            SystemSetMultiRestCount(*this, pTransaction, 0);
        } else {
            SystemSetMultiRestCount(*this, nullptr, 0);
        }
    }
    // Parameters 0 to 3 are copied; parameter 4 of the new column is left as it is.
    CopyFormatTo(pNew, pTransaction, true, false);
    return pNew;
}

// Takes over the content of pOther row by row. pOther itself is not removed here and no width
// changes; both are left to the caller.
void CSystem::MergeFrom(CSystem* pOther, CEditTransaction* pTransaction, int nMode)
{
    if (!pOther || pOther == this)
        return;
    // Taken before the measures merge. Counts are not added up: 4 and 6 give 6.
    const int nRest = std::max(m_nMultiRestCount, pOther->GetMultiRestCount());
    for (int nRow = 0; nRow < GetMeasureCount(); ++nRow) {
        CMeasure* pMeasure = GetMeasure(nRow);
        CMeasure* pOtherMeasure = pOther->GetMeasure(nRow);
        if (pMeasure && pOtherMeasure)
            pMeasure->MergeFrom(pOtherMeasure, pTransaction, nMode != 0);
    }
    if (nRest <= 0)
        return;
    // One chunk in any row is enough to give up the rest, because SetMultiRest would empty the
    // measures and lose the merged music.
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure && !pMeasure->GetChunks().empty())
            return;
    }
    SetMultiRest(pTransaction, nRest);
}

void CSystem::ScaleBy(CEditTransaction* pTransaction, int nPercent)
{
    // The product is formed in 64 bits so that a large value times the percentage cannot overflow;
    // the division then cuts towards zero, so 333 at 50 percent becomes 166.
    for (int nIndex = 0; nIndex < 5; ++nIndex)
        ChangeParam(pTransaction, nIndex, int(std::int64_t(GetParam(nIndex)) * nPercent / 100));
    SystemResize(*this, pTransaction, int(std::int64_t(GetWidth()) * nPercent / 100));
    // Walks a copy, so the loop stays valid even if a call changes m_measures.
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->Resize(pTransaction, nPercent);
    }
}

// Copies the measures' formats and the column's parameters to pOther. With bKeepParam4 the loop
// stops at index 3 and the target keeps its own parameter 4; bSkipLines is only passed on to the
// measures.
void CSystem::CopyFormatTo(CSystem* pOther, CEditTransaction* pTransaction, bool bKeepParam4, bool bSkipLines)
{
    if (!pOther || pOther == this)
        return;
    for (int nRow = 0; nRow < GetMeasureCount(); ++nRow) {
        CMeasure* pMeasure = GetMeasure(nRow);
        CMeasure* pTarget = pOther->GetMeasure(nRow);
        if (pMeasure && pTarget)
            pMeasure->CopyFormatTo(pTarget, pTransaction, true, bSkipLines);
    }
    for (int nIndex = 0; nIndex < (bKeepParam4 ? 4 : 5); ++nIndex)
        pOther->ChangeParam(pTransaction, nIndex, GetParam(nIndex));
}

void CSystem::SetMultiRest(CEditTransaction* pTransaction, int nCount)
{
    if (!pTransaction) {
        // Without a transaction the measures are emptied all the same, through a direct one over
        // the score: a bar standing for several holds no music.
        CScore* pScore = GetScore();
        // The second call gets a non-null transaction, so this recurses exactly once. The id
        // counter comes from the score, if there is one.
        CEditTransaction direct(nullptr, pScore ? pScore->GetIdCounter() : nullptr);
        direct.SetScoreRootOverride(pScore);
        SetMultiRest(&direct, nCount);
        return;
    }
    CEditGroup group(pTransaction, kSystemMultiRestGroup);
    // A count of 0 only ends the multi-measure rest and clears nothing; Split relies on this to
    // keep the music of its left half.
    if (nCount != 0) {
        for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
            if (pMeasure)
                pMeasure->ClearContent(pTransaction, false);
        }
    }
    SystemSetMultiRestCount(*this, pTransaction, nCount);
}

// Rows match the staff list by index, ossia staves included. Rows that already have a measure are
// left alone, and each gap gets a new measure with a fresh id, attached to both the column and its
// staff.
void CSystem::CreateMissingMeasures()
{
    if (!m_pManager)
        return;
    for (int nRow = 0; nRow < m_pManager->GetStaffCount(); ++nRow) {
        if (GetMeasure(nRow))
            continue;
        auto* pMeasure = new CMeasure(m_pManager->NewObjectId());
        pMeasure->Attach(this, m_pManager->GetStaff(nRow));
    }
}

// A missing measure counts as empty, so a column without measures can be removed. A time signature
// of its own blocks removal even when every measure is empty.
bool CSystem::CanRemove() const
{
    if (HasOwnTimeSignature())
        return false;
    return std::all_of(m_measures.begin(), m_measures.end(),
        [](const CMeasure* pMeasure) { return !pMeasure || pMeasure->IsEmpty(); });
}

void CSystem::PermuteRows(
    const std::vector<int>& targets, int nCount, CEditTransaction* pTransaction, int nMode)
{
    // Mode 8 walks every following column; a loop, since parts may hold thousands of columns.
    for (CSystem* pColumn = this; pColumn;) {
        // Every column is judged by its own visible rows, so one that does not match nCount is
        // left unchanged while the walk still goes on to the next.
        pColumn->PermuteRowsHere(targets, nCount, pTransaction);
        pColumn = nMode == kSystemModeFollowingColumns && pColumn->m_pManager
            ? pColumn->m_pManager->GetSystem(pColumn->GetIndex() + 1)
            : nullptr;
    }
}

// targets[k] is the main row to which the k-th visible main row goes. Both sides count main staves
// only, so ossia staves shift no numbers; they follow their main staff through SwapOssiaMeasures.
void CSystem::PermuteRowsHere(const std::vector<int>& targets, int nCount, CEditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    const std::vector<int> mainRows = SystemMainRows(*m_pManager);
    const int nMain = int(mainRows.size());
    const auto isVisibleRow = [&](int nMainRow) {
        const CMeasure* pMeasure
            = nMainRow >= 0 && nMainRow < nMain ? GetMeasure(mainRows[std::size_t(nMainRow)]) : nullptr;
        return pMeasure && pMeasure->IsVisible();
    };
    std::vector<int> visible;
    for (int i = 0; i < nMain; ++i) {
        if (isVisibleRow(i))
            visible.push_back(i);
    }
    // The targets are meaningful only if there is one for each visible row, so a column with a
    // different number of visible rows is not touched.
    if (nCount != int(visible.size()) || int(targets.size()) < nCount)
        return;
    struct TMove
    {
        int a;
        int b;
    };
    std::vector<TMove> moves;
    // Ordered by a; a new move goes after the moves of equal a.
    const auto addMove = [&moves](int a, int b) {
        auto it = std::upper_bound(
            moves.begin(), moves.end(), a, [](int nValue, const TMove& move) { return nValue < move.a; });
        return std::size_t(moves.insert(it, { a, b }) - moves.begin());
    };
    // Rows that stay where they are produce no move.
    for (int k = 0; k < nCount; ++k) {
        if (targets[std::size_t(k)] != visible[std::size_t(k)])
            addMove(visible[std::size_t(k)], targets[std::size_t(k)]);
    }
    // Chaining: a measure moved onto a visible one sends that one on where it was going.
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const TMove move = moves[i];
        if (move.b == -1 || !isVisibleRow(move.b))
            continue;
        std::vector<int> onward;
        for (TMove& other : moves) {
            if (other.a == move.b && other.b != -1) {
                onward.push_back(other.b);
                other.b = -1;
            }
        }
        for (int c : onward) {
            if (addMove(move.a, c) <= i)
                ++i;
        }
    }
    // Swaps run in list order. With main rows 0 and 1 visible, row 2 hidden and targets {1, 2},
    // the list is 0 to 1, 0 to 2 and a cancelled 1 to -1. Swapping 0 with 1 and then 0 with 2
    // leaves the old row 0 in row 1 and the old row 1 in row 2. Targets beyond the last main staff
    // are skipped.
    for (const TMove& move : moves) {
        if (move.b == -1 || move.b >= nMain)
            continue;
        CStaff* pStaffA = m_pManager->GetStaff(mainRows[std::size_t(move.a)]);
        CStaff* pStaffB = m_pManager->GetStaff(mainRows[std::size_t(move.b)]);
        SystemSwapMeasures(pTransaction, pStaffA, this, pStaffB, this);
        SwapOssiaMeasures(pTransaction, pStaffA, this, pStaffB, this);
    }
}

// Exchanges the ossia measures that belong to two main staves, pairing them by their number above
// and below. It is called after the main measures have been swapped.
void CSystem::SwapOssiaMeasures(
    CEditTransaction* pTransaction, CStaff* pStaffA, CSystem* pColumnA, CStaff* pStaffB, CSystem* pColumnB)
{
    if (!pStaffA || !pStaffB)
        return;
    // The larger count is used so that an ossia existing on one side only still finds a partner.
    // If A has two above and B none, both rounds ask B for one, with A's ossia of the same number
    // passed along.
    const int nAbove = std::max(pStaffA->CountOssiaAbove(), pStaffB->CountOssiaAbove());
    for (int n = 0; n < nAbove; ++n) {
        CStaff* pOssiaA = pStaffA->GetOrCreateOssiaAbove(pTransaction, n, pStaffB->GetOssiaAbove(n));
        CStaff* pOssiaB = pStaffB->GetOrCreateOssiaAbove(pTransaction, n, pStaffA->GetOssiaAbove(n));
        if (pOssiaA && pOssiaB)
            SystemSwapMeasures(pTransaction, pOssiaA, pColumnA, pOssiaB, pColumnB);
    }
    const int nBelow = std::max(pStaffA->CountOssiaBelow(), pStaffB->CountOssiaBelow());
    for (int n = 0; n < nBelow; ++n) {
        CStaff* pOssiaA = pStaffA->GetOrCreateOssiaBelow(pTransaction, n, pStaffB->GetOssiaBelow(n));
        CStaff* pOssiaB = pStaffB->GetOrCreateOssiaBelow(pTransaction, n, pStaffA->GetOssiaBelow(n));
        if (pOssiaA && pOssiaB)
            SystemSwapMeasures(pTransaction, pOssiaA, pColumnA, pOssiaB, pColumnB);
    }
}

// Passes on what later bars still depend on before this column goes: the time signature, then each
// row's key and clef. A time signature that pOther already has of its own wins, and this column's
// is then not moved.
void CSystem::HandOverTo(CEditTransaction* pTransaction, CSystem* pOther)
{
    if (!pTransaction || !pOther || pOther == this)
        return;
    if (HasOwnTimeSignature() && !pOther->HasOwnTimeSignature())
        MoveTimeSignatureTo(*pTransaction, pOther);
    const int nRows = std::min(GetMeasureCount(), pOther->GetMeasureCount());
    for (int nRow = 0; nRow < nRows; ++nRow) {
        CMeasure* pMeasure = GetMeasure(nRow);
        if (pMeasure && pOther->GetMeasure(nRow))
            pMeasure->HandOverKeyAndClef(pTransaction, pOther->GetMeasure(nRow));
    }
}

bool CSystem::Delete(CEditTransaction* pTransaction)
{
    // A part keeps at least one bar column: the last one is refused.
    if (!pTransaction || !m_pManager || m_pManager->GetSystemCount() < 2)
        return false;
    CEditGroup group(pTransaction, kSystemDeleteGroup);
    // Must come before the deletion, while the measures still hold their signatures and clefs. The
    // last column has no next one and hands nothing over.
    if (CSystem* pNext = GetNext())
        HandOverTo(pTransaction, pNext);
    // The deletion hook records everything else a re-created column needs to come back as it was.
    return DeleteSystemUndoable(*pTransaction, this, true);
}

// Empties the measures but keeps the column, its barlines and its time signature.
void CSystem::Clear(CEditTransaction* pTransaction)
{
    // The operation carries the width the column already has, so its size stays the same; the
    // barline parameter below is likewise set to its own value.
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpSystemResize>(this, GetWidth()));
    if (m_pEndBarline)
        CBarlineChunk::ChangeParam(m_pEndBarline, pTransaction, 0, m_pEndBarline->GetParam(0));
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->ClearContent(pTransaction, false);
    }
}

// Goes further than Clear: the start barline is treated like the end one, and a time signature of
// the column's own is deleted. The measures' content is cleared here as well.
void CSystem::ClearFormat(CEditTransaction* pTransaction)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpSystemResize>(this, GetWidth()));
    for (CBarlineChunk* pBarline : { m_pStartBarline, m_pEndBarline }) {
        if (pBarline)
            CBarlineChunk::ChangeParam(pBarline, pTransaction, 0, pBarline->GetParam(0));
    }
    if (HasOwnTimeSignature())
        DeleteTimeSignatureUndoable(pTransaction, m_pTimeSignature);
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->ClearContent(pTransaction, false);
    }
}

// Moves the visible measures of this column below the last visible one of pOther, adding staves
// where needed, and then deletes this column. Both columns must belong to the same manager.
bool CSystem::StackInto(CSystem* pOther, CEditTransaction* pTransaction)
{
    if (!pTransaction || !pOther || pOther == this || !m_pManager || pOther->GetSystemManager() != m_pManager)
        return false;
    // Gathered before any swap, because the swaps below exchange the measures of this column.
    std::vector<CMeasure*> moved;
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->IsVisible())
            moved.push_back(pMeasure);
    }
    const CMeasure* pLast = pOther->GetLastVisibleMeasure();
    const int nFirstRow = pLast ? pOther->IndexOfMeasure(pLast) + 1 : 0;
    // Checked before anything changes: staves are added only while the part has fewer than four.
    const int nNeeded = nFirstRow + int(moved.size());
    // With 2 staves, both filled in pOther, and 2 measures to move, 4 rows are needed and allowed.
    // With 3 to move, 5 exceeds max(2, 4) and is refused. A part of 6 staves may use all 6.
    if (nNeeded > std::max(m_pManager->GetStaffCount(), kSystemMaxStackedStaves))
        return false;
    CEditGroup group(pTransaction, kSystemDeleteGroup);
    int nRow = nFirstRow;
    for (CMeasure* pMeasure : moved) {
        CStaff* pFrom = pMeasure->GetStaff();
        CStaff* pTo = m_pManager->GetStaff(nRow);
        if (!pTo) {
            // Appended at the end of the list, so the new staff gets index nRow as rows are filled
            // without gaps. It takes over group flags and instrument template from the staff the
            // measure comes from.
            pTo = m_pManager->InsertStaffUndoable(
                pTransaction, CStaff::KIND_MAIN, m_pManager->GetStaffCount());
            if (!pTo || !pFrom)
                return false;
            // The group is open, so these apply also when nothing is recorded.
            pTransaction->Execute(std::make_unique<COpStaffBracketing>(pTo, pFrom->GetGroupFlags()));
            pTransaction->Execute(std::make_unique<COpStaffTemplate>(pTo, pFrom->GetInstrumentTemplate()));
            pTo->SyncTrackName(pTransaction);
        }
        // A swap, not a move: the measure that stood in pOther's row comes into this column and
        // goes away with it.
        if (!pFrom || !pTransaction->Execute(std::make_unique<COpSwapMeasures>(pTo, pOther, pFrom, this)))
            return false;
        ++nRow;
    }
    CMidiSystem* pMidi = GetMidiSystem();
    // Has to run before Delete, while this column's MIDI counterpart is still there to give up its
    // events.
    if (pMidi && pOther->GetMidiSystem())
        pMidi->MoveFirstMeasureEvents(pOther->GetMidiSystem());
    return Delete(pTransaction);
}

// Makes all rows follow the key signature of the first visible measure, or of row 0 when none is
// visible. Only a key signature that begins in that measure counts; one carried over from an
// earlier bar is treated as no change here.
void CSystem::UnifyKeySignatures(CEditTransaction* pTransaction)
{
    CMeasure* pReference = GetFirstVisibleMeasure();
    if (!pReference)
        pReference = GetMeasure(0);
    if (!pTransaction || !pReference)
        return;
    const CKeySignatureChunk* pKey
        = pReference->IsFirstUserOfKeySignature() ? pReference->GetKeySignature() : nullptr;
    // Copied out once, so the loop uses the same values whatever the operations do to the chunks.
    const int nCount = pKey ? pKey->GetCount() : 0;
    const int nKind = pKey ? pKey->GetAccidentalKind() : 0;
    const bool bShow = pKey && pKey->GetShowCourtesy();
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (!pMeasure || pMeasure == pReference)
            continue;
        // A row that starts its own key signature here has it changed to the reference's values,
        // or deleted when the reference starts none.
        if (pMeasure->IsFirstUserOfKeySignature()) {
            if (pKey)
                pTransaction->Execute(
                    std::make_unique<COpKeySignatureChg>(pMeasure->GetKeySignature(), nCount, nKind, bShow));
            else
                DeleteKeySignatureUndoable(pTransaction, pMeasure->GetKeySignature());
            continue;
        }
        if (!pKey)
            continue;
        const DWORD id = pTransaction->NewObjectId();
        pTransaction->Execute(std::make_unique<COpKeySignatureIns>(pMeasure, id));
        CKeySignatureChunk* pNew = pMeasure->GetKeySignature();
        // The id check makes sure the chunk is the one just inserted; otherwise the row may still
        // show a key signature shared with earlier bars, and changing that would alter them too.
        if (pNew && pNew->GetObjectId() == id)
            pTransaction->Execute(std::make_unique<COpKeySignatureChg>(pNew, nCount, nKind, bShow));
    }
}

// Hands the start clefs of a removable column to the next measure of each staff, without a
// transaction. It does nothing when the column still holds content.
void CSystem::CarryClefsForward(DWORD* pIdCounter)
{
    if (!pIdCounter || !CanRemove())
        return;
    for (CMeasure* pMeasure : m_measures) {
        CClefChunk* pClef = pMeasure ? pMeasure->GetStartClef() : nullptr;
        CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        if (!pClef || !pStaff)
            continue;
        CMeasure* pNext = pStaff->GetNextMeasure(pMeasure);
        const CMeasure* pPrevious = pStaff->GetPrevMeasure(pMeasure);
        // Compared by pointer: the previous measure holding the same clef object means that the
        // clef began earlier and need not be carried on.
        if (pNext && (!pPrevious || pPrevious->GetStartClef() != pClef))
            pNext->InsertStartClef(pClef, NextObjectId(*pIdCounter));
    }
}

// With bOnlyAtEnds an empty column is kept when content lies on both sides of it. In the order
// full, empty, full the middle one stays; in full, empty, empty both empty ones may go.
bool CSystem::RemoveIfEmpty(CScoreObjectList* pRemoved, bool bOnlyAtEnds)
{
    if (!CanRemove())
        return false;
    if (bOnlyAtEnds) {
        const auto holdsContent = [](const CSystem* pSystem) { return !pSystem->CanRemove(); };
        // Each walk is bounded by the column count, so a broken barline chain cannot loop.
        const int nLimit = m_pManager ? m_pManager->GetSystemCount() : 0;
        bool bContentAfter = false;
        int n = 0;
        for (const CSystem* p = GetNext(); p && n < nLimit && !bContentAfter; p = p->GetNext(), ++n)
            bContentAfter = holdsContent(p);
        bool bContentBefore = false;
        n = 0;
        for (const CSystem* p = this; p && n < nLimit && !bContentBefore; p = p->GetPreviousBar(), ++n)
            bContentBefore = holdsContent(p);
        if (bContentAfter && bContentBefore)
            return false;
    }
    return Remove(false, pRemoved);
}

// Takes the column out without a transaction. It refuses the only remaining column and one the
// manager does not hold.
bool CSystem::Remove(bool bKeepEndBarline, CScoreObjectList* pRemoved)
{
    CSystemManager* pManager = m_pManager;
    if (!pManager || pManager->GetSystemCount() < 2 || !pManager->HoldsSystem(this))
        return false;
    CScoreObjectList removed;
    pManager->RemoveSystem(this, bKeepEndBarline, removed);
    // With a list given, the removed objects are appended to it and the caller owns them from then
    // on. Without one they are deleted below, this object included, so no member may be used after
    // that loop.
    if (pRemoved) {
        pRemoved->insert(pRemoved->end(), removed.begin(), removed.end());
        return true;
    }
    // This column is among them.
    for (CScoreObject* pObject : removed)
        delete pObject;
    return true;
}

} // namespace qm
