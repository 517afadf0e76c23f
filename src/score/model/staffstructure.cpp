// A staff's structure: its ossia staves, its deletion, clearing and detaching, and the measures it
// gets in every bar column.
#include "score/model/staff.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/io/zavformat.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "score/model/part.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/clefchunk.h"

#include <memory>

namespace qm {

namespace {

// Names the edit group that Delete opens around all its steps.
constexpr UINT kStaffDeleteGroup = 44004; // "Delete staff"
const DWORD kStaffOssiaAnchorTag = MakeZAVTag("oss~");

// Looks at the chunk tags alone and stops at the first match. UpdateOssiaVisibility shows or hides
// an ossia measure by this answer.
bool StaffHoldsOssiaAnchor(const CMeasure& measure)
{
    for (const CMeasureChunk* pChunk : measure.GetChunks()) {
        if (pChunk->GetTag() == kStaffOssiaAnchorTag)
            return true;
    }
    return false;
}

} // namespace

// The staff at an offset from this one in the manager's list, null outside it.
static CStaff* StaffNeighbour(const CStaff& staff, int nOffset)
{
    const CSystemManager* pManager = staff.GetSystemManager();
    const int nIndex = staff.GetListIndex();
    // INT_MAX is the index of a staff that is in no list. It has to be ruled out before the offset
    // is added, since INT_MAX + 1 would overflow.
    if (!pManager || nIndex == INT_MAX)
        return nullptr;
    return pManager->GetStaff(nIndex + nOffset);
}

// Steps up the list one staff at a time and stops at the first staff of another kind, so only an
// unbroken run directly above counts. In the order main, above, above, main the last staff gets 2.
// An ossia staff gets -1, which fails every range test made by the callers.
int CStaff::CountOssiaAbove() const
{
    if (IsOssia())
        return -1;
    int n = 0;
    for (CStaff* pStaff = StaffNeighbour(*this, -1); pStaff && pStaff->GetKind() == KIND_OSSIA_ABOVE;
         pStaff = StaffNeighbour(*pStaff, -1))
        ++n;
    return n;
}

// The same walk downwards, over the unbroken run of KIND_OSSIA_BELOW staves, with -1 again for an
// ossia staff.
int CStaff::CountOssiaBelow() const
{
    if (IsOssia())
        return -1;
    int n = 0;
    for (CStaff* pStaff = StaffNeighbour(*this, 1); pStaff && pStaff->GetKind() == KIND_OSSIA_BELOW;
         pStaff = StaffNeighbour(*pStaff, 1))
        ++n;
    return n;
}

// Numbers run outwards from this staff: 0 is the ossia directly above it at offset -1, 1 the one
// over that at offset -2. Numbers outside the run give null.
CStaff* CStaff::GetOssiaAbove(int n) const
{
    return n >= 0 && n < CountOssiaAbove() ? StaffNeighbour(*this, -(n + 1)) : nullptr;
}

// Numbers run downwards here, so 0 lies at offset 1.
CStaff* CStaff::GetOssiaBelow(int n) const
{
    return n >= 0 && n < CountOssiaBelow() ? StaffNeighbour(*this, n + 1) : nullptr;
}

// Creates an ossia staff of the kind at the list index, its measures shaped like the pattern's first.
static CStaff* StaffCreateOssia(
    CStaff& staff, CEditTransaction* pTransaction, int nKind, int nIndex, CStaff* pPattern)
{
    CSystemManager* pManager = staff.GetSystemManager();
    if (!pManager)
        return nullptr;
    CStaff* pOssia = pManager->InsertStaffUndoable(pTransaction, nKind, nIndex);
    // Only the pattern's measure 0 serves as the model. Without a pattern, or with that slot
    // empty, the new staff is returned with the measures it was inserted with.
    const CMeasure* pModel = pPattern ? pPattern->GetMeasure(0) : nullptr;
    if (!pOssia || !pModel)
        return pOssia;
    for (int nBar = 0; nBar < pOssia->GetMeasureCount(); ++nBar) {
        CMeasure* pMeasure = pOssia->GetMeasure(nBar);
        for (int nParam = 0; pMeasure && nParam < 3; ++nParam) {
            // The direct setter steps in when there is no transaction and also when the undoable
            // one reports failure, so the value is set either way.
            if (!pTransaction || !pMeasure->SetParamUndoable(pTransaction, nParam, pModel->GetParam(nParam)))
                pMeasure->SetParam(nParam, pModel->GetParam(nParam));
        }
    }
    return pOssia;
}

// Asking for the number just past the run creates a staff, and anything higher is refused, so the
// run grows by one at a time. With two ossia staves above, n = 1 returns an existing one, n = 2
// creates one and n = 3 gives null.
CStaff* CStaff::GetOrCreateOssiaAbove(CEditTransaction* pTransaction, int n, CStaff* pPattern)
{
    const int k = CountOssiaAbove();
    if (k < 0 || n < 0 || n > k)
        return nullptr;
    if (n < k)
        return GetOssiaAbove(n);
    // Under the existing ossia staves above, directly over this staff.
    return StaffCreateOssia(*this, pTransaction, KIND_OSSIA_ABOVE, GetListIndex(), pPattern);
}

CStaff* CStaff::GetOrCreateOssiaBelow(CEditTransaction* pTransaction, int n, CStaff* pPattern)
{
    const int k = CountOssiaBelow();
    if (k < 0 || n < 0 || n > k)
        return nullptr;
    if (n < k)
        return GetOssiaBelow(n);
    // One past the last ossia staff below: with this staff at index 4 and two below it, the new
    // one goes to 4 + 2 + 1 = 7, which keeps the run unbroken for CountOssiaBelow.
    return StaffCreateOssia(*this, pTransaction, KIND_OSSIA_BELOW, GetListIndex() + k + 1, pPattern);
}

// Brings each measure of an ossia staff in line with whether it holds an anchor, and returns
// whether any does. A staff that is not an ossia answers true and is left alone.
bool CStaff::UpdateOssiaVisibility(CEditTransaction* pTransaction)
{
    if (!IsOssia())
        return true;
    bool bAnyAnchor = false;
    const std::vector<CMeasure*> measures = m_measures;
    for (CMeasure* pMeasure : measures) {
        if (!pMeasure)
            continue;
        if (StaffHoldsOssiaAnchor(*pMeasure)) {
            bAnyAnchor = true;
            if (!pMeasure->IsVisible())
                pMeasure->ChangeVisibility(pTransaction, true);
        } else if (pMeasure->IsVisible()) {
            // The content goes, except for clefs, before the measure is hidden. A measure that is
            // hidden already is not touched.
            pMeasure->DeleteChunksExcept(pTransaction, { CClefChunk::TAG });
            pMeasure->ChangeVisibility(pTransaction, false);
        }
    }
    return bAnyAnchor;
}

// Takes the staff apart from the outside in: ossia staves, spanners, measures, settings, and last
// the staff itself. The settings operations need a staff that still exists, so they must stay
// ahead of COpStaffDel.
void CStaff::Delete(CEditTransaction* pTransaction)
{
    // The staff goes through its delete operation, which only a transaction runs.
    if (!pTransaction)
        return;
    CEditGroup group(pTransaction, kStaffDeleteGroup);
    // Fetched up front because the bracketing is normalized after the staff has been removed, when
    // GetPart can no longer be asked.
    CPart* pOwner = GetPart();
    // An ossia staff skips this block, so the recursion goes one level deep.
    if (!IsOssia()) {
        // Each deletion moves the next ossia staff next to this one.
        for (CStaff* pOssia = StaffNeighbour(*this, -1); pOssia && pOssia->GetKind() == KIND_OSSIA_ABOVE;
             pOssia = StaffNeighbour(*this, -1))
            pOssia->Delete(pTransaction);
        for (CStaff* pOssia = StaffNeighbour(*this, 1); pOssia && pOssia->GetKind() == KIND_OSSIA_BELOW;
             pOssia = StaffNeighbour(*this, 1))
            pOssia->Delete(pTransaction);
    }
    DeleteSpannerList(pTransaction);
    if (CPart* pPart = GetPart())
        pPart->Reformat();
    for (int nBar = GetMeasureCount() - 1; nBar >= 0; --nBar) {
        if (CMeasure* pMeasure = GetMeasure(nBar))
            pMeasure->Delete(pTransaction);
    }
    pTransaction->Execute(std::make_unique<COpStaffBracketing>(this, m_groupFlags));
    // Names, template and voice settings as they are, so that undo gives the staff them back.
    pTransaction->Execute(std::make_unique<COpStaffNameAbbr>(this, m_strName, m_strShortName));
    pTransaction->Execute(std::make_unique<COpStaffTemplate>(this, m_nTemplate));
    pTransaction->Execute(std::make_unique<COpStaffVoices>(this));
    ChangeDrumSet(pTransaction, m_drumSet);
    // The staff is gone after this; nothing of it is read afterwards.
    pTransaction->Execute(std::make_unique<COpStaffDel>(this));
    // The groups it belonged to close again around the staves that stay.
    if (pOwner)
        pOwner->NormalizeBracketing(pTransaction);
}

// Empties the staff and its ossia staves but keeps them in the list. That is why the walk steps on
// from each ossia staff, where Delete looks next to this staff again each time.
void CStaff::ClearContent(CEditTransaction* pTransaction)
{
    if (!IsOssia()) {
        for (CStaff* pOssia = StaffNeighbour(*this, -1); pOssia && pOssia->GetKind() == KIND_OSSIA_ABOVE;
             pOssia = StaffNeighbour(*pOssia, -1))
            pOssia->ClearContent(pTransaction);
        for (CStaff* pOssia = StaffNeighbour(*this, 1); pOssia && pOssia->GetKind() == KIND_OSSIA_BELOW;
             pOssia = StaffNeighbour(*pOssia, 1))
            pOssia->ClearContent(pTransaction);
    }
    DeleteSpannerList(pTransaction);
    if (CPart* pPart = GetPart())
        pPart->Reformat();
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->ClearContent(pTransaction, true);
    }
}

// Both ends are included, and a null pLast means up to the last bar. Voices are 0 to 3. A first
// measure that is null or not found on this staff ends the call with nothing deleted.
void CStaff::DeleteVoiceRange(CEditTransaction* pTransaction, CMeasure* pFirst, CMeasure* pLast, int nVoice)
{
    const int nFirst = pFirst ? IndexOfMeasure(pFirst) : -1;
    if (nFirst < 0 || nVoice < 0 || nVoice > 3)
        return;
    const int nLast = pLast ? IndexOfMeasure(pLast) : int(m_measures.size()) - 1;
    for (int i = nFirst; i <= nLast && i < int(m_measures.size()); ++i) {
        if (CMeasure* pMeasure = m_measures[std::size_t(i)])
            pMeasure->DeleteVoice(pTransaction, nVoice);
    }
}

// Hands spanners and chunks over bar by bar, by index and without a transaction, so nothing here
// is recorded for undo.
void CStaff::MoveContentTo(CStaff& other)
{
    if (&other == this)
        return;
    const std::vector<CLongChunkData*> spanners = m_spanners;
    for (CLongChunkData* pSpanner : spanners)
        pSpanner->SetStaff(&other);
    m_spanners.clear();
    ForgetSpannerLookup();
    for (int nBar = 0; nBar < GetMeasureCount(); ++nBar) {
        CMeasure* pMeasure = GetMeasure(nBar);
        if (!pMeasure)
            continue;
        CMeasure* pTarget = other.GetMeasure(nBar);
        // A copy, because attaching a chunk elsewhere or detaching it may change the list being
        // walked.
        const std::vector<CMeasureChunk*> chunks = pMeasure->GetChunks();
        for (CMeasureChunk* pChunk : chunks) {
            // A chunk that finds no measure at this index in the other staff, or that the measure
            // refuses, is detached, so it does not stay behind here.
            if (!pTarget || !pChunk->Attach(pTarget))
                pChunk->Detach(pMeasure, true, nullptr);
        }
    }
}

// Removes the staff directly, without a transaction. The measures leave the grid first, then the
// spanners go, then the staff leaves its manager and is added to the caller's list last.
void CStaff::Detach(CScoreObjectList* pRemoved)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (!pMeasure)
            continue;
        pMeasure->ClearContentDirect(pRemoved, false);
        pMeasure->SetRepeatLast(false);
        pMeasure->DetachFromGrid(pRemoved);
    }
    // Takes the front element each time rather than iterating, since RemoveSpanner shortens the
    // list. The loop ends only because that call removes the spanner.
    while (!m_spanners.empty()) {
        CLongChunkData* pSpanner = m_spanners.front();
        pSpanner->Destroy(pRemoved);
        RemoveSpanner(pSpanner);
    }
    if (m_pManager)
        m_pManager->TakeStaff(this);
    if (pRemoved)
        pRemoved->push_back(this);
}

// Looks at every measure before changing anything, so a false result leaves the staff as it was.
// Empty slots do not count as content.
bool CStaff::DetachIfEmpty(CScoreObjectList* pRemoved)
{
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure && !pMeasure->IsEmpty())
            return false;
    }
    Detach(pRemoved);
    return true;
}

void CStaff::CreateMissingMeasuresInColumns(CEditTransaction* pTransaction)
{
    if (m_pManager && GetListIndex() != INT_MAX)
        m_pManager->CreateMissingMeasures(GetListIndex(), pTransaction);
}

void CStaff::CreateMissingMeasures()
{
    if (!m_pManager)
        return;
    // The slots must match the column count before the loop, which runs over the slots. With two
    // measures and five columns, slots 2 to 4 are then empty and get new measures.
    ResizeMeasureSlots(m_pManager->GetSystemCount());
    for (int nBar = 0; nBar < GetMeasureCount(); ++nBar) {
        if (GetMeasure(nBar))
            continue;
        auto* pMeasure = new CMeasure(m_pManager->NewObjectId());
        pMeasure->Attach(m_pManager->GetSystem(nBar), this);
    }
}

} // namespace qm
