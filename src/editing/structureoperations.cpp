/*
 * Runs the undoable changes of the score's structure (measures, bar columns, staves, parts,
 * score-wide values) and builds the compound deletions from them. An operation holds ids and a
 * score root, resolves them to live objects when it runs, and makes an inverse carrying the same
 * ids. A creating operation brings back only a bare object. The delete functions therefore first
 * record the removal of the contents and the reset of changed values, and record the object's own
 * deletion last, so that undo meets the object before its values and contents. Without recording
 * they change the score directly.
 */
#include "editing/structureoperations.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/symboloperations.h"
#include "midi/model/midi.h"
#include "midi/model/midiscoresync.h"
#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/timesignaturechunk.h"

#include <climits>

namespace qm {

namespace {

// Passed to every edit group that the delete functions below open, the nested ones included.
constexpr UINT kStructureIdsDeleteSymbol = 44040;

// A null part gives a null manager, which the callers turn into a failed run.
CSystemManager* StructureOpsManager(CPart* pPart)
{
    return pPart ? pPart->GetSystemManager() : nullptr;
}

// A new first column that brings back an end barline: the manager put the new barline at its
// start and the former first barline at its end; the two change places, so that the former first
// barline stays first.
void StructureOpsMoveNewBarlineToEnd(CSystemManager& manager, CSystem& system, CSystem& next)
{
    // On entry the new barline N starts the column, and the former first barline F ends it and
    // starts the next column: N, system, F, next. On return the order is F, system, N, next.
    CBarlineChunk* pNew = system.GetStartBarline();
    CBarlineChunk* pFirst = system.GetEndBarline();
    // Without both barlines, or when the next column does not start with this column's end
    // barline, there is nothing to exchange and the columns stay as they are.
    if (!pNew || !pFirst || next.GetStartBarline() != pFirst)
        return;
    // Both sides of the column are emptied before anything is set, so that neither barline still
    // holds its old side when it is given the new one.
    CScoreObjectList loose;
    system.SetBarline(true, nullptr, &loose);
    system.SetBarline(false, nullptr, &loose);
    // The boundary between the two columns is held from both sides, so N has to be set as the next
    // column's start and as this column's end.
    next.SetBarline(true, pNew, &loose);
    system.SetBarline(false, pNew, &loose);
    system.SetBarline(true, pFirst, &loose);
    // Of the barlines gathered on the way only those that belong to no column are destroyed; N and
    // F are in use again and must survive.
    for (CScoreObject* pObject : loose) {
        auto* pBarline = static_cast<CBarlineChunk*>(pObject);
        if (pBarline != pNew && pBarline != pFirst && !pBarline->HasSystem())
            delete pBarline;
    }
    // The barlines have changed places, so the numbering follows once the final order stands.
    manager.RenumberBars();
}

} // namespace

// --- Measures ------------------------------------------------------------------------------------

bool CreateMeasureDirect(CStaff* pStaff, CSystem* pSystem, DWORD id)
{
    // The id must be nonzero and new to the column, since later runs find the measure by it. A
    // refusal leaves the grid untouched.
    if (!pStaff || !pSystem || id == 0 || pSystem->FindMeasure(id))
        return false;
    // One cell of column and staff row holds one measure; an occupied cell is refused and not
    // overwritten.
    if (pSystem->GetMeasure(pStaff->GetRowIndex()))
        return false;
    // From Attach on, the measure is reached through its column and staff; no pointer to it is
    // kept here.
    auto* pMeasure = new CMeasure(id);
    pMeasure->Attach(pSystem, pStaff);
    return true;
}

COpMeasureCreate::COpMeasureCreate(CStaff* pStaff, CSystem* pSystem, DWORD measureId)
    : m_measureId(measureId)
{
    SetStaffPath(pStaff);
    SetSystemPath(pSystem, true);
}

// Serves the undo of a deletion, when there is no live measure to take a path from. The measure
// level is left out of the path, because that measure does not exist until Do has run.
COpMeasureCreate::COpMeasureCreate(
    const TPathIds& ids, CScore* pScore, DWORD measureId, std::map<DWORD, DWORD> removedSuccessors)
    : m_measureId(measureId)
    , m_removedSuccessors(std::move(removedSuccessors))
{
    SetPathIdsOf(ids, { LEVEL_PART, LEVEL_SYSTEM, LEVEL_STAFF });
    SetScoreRoot(pScore);
}

bool COpMeasureCreate::Do()
{
    if (!EnsureResolved())
        return false;
    CSystem* pSystem = Target<CSystem>(LEVEL_SYSTEM);
    if (!CreateMeasureDirect(Target<CStaff>(LEVEL_STAFF), pSystem, m_measureId))
        return false;
    // Gives the re-created measure the list its predecessor held when it was deleted; after a
    // first creation the list is the one the operation was built with.
    if (CMeasure* pMeasure = pSystem->FindMeasure(m_measureId))
        pMeasure->SetRemovedSuccessors(m_removedSuccessors);
    return true;
}

// The own path ends at column and staff, so the new measure's id is filled in to give the deletion
// a complete path.
std::unique_ptr<COperation> COpMeasureCreate::CreateInverse() const
{
    TPathIds ids = m_ids;
    ids[LEVEL_MEASURE] = m_measureId;
    return std::make_unique<COpMeasureDel>(ids, GetScoreRoot());
}

COpMeasureDel::COpMeasureDel(CMeasure* pMeasure)
{
    SetMeasurePath(pMeasure);
}

COpMeasureDel::COpMeasureDel(const TPathIds& ids, CScore* pScore)
{
    SetPathIds(ids);
    SetScoreRoot(pScore);
}

// Reads what the inverse will need, then destroys the measure and forgets all pointers.
bool COpMeasureDel::Do()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = Target<CMeasure>(LEVEL_MEASURE);
    if (!pMeasure)
        return false;
    // This has to come before DeleteDirect, as the measure cannot be asked afterwards.
    m_removedSuccessors = pMeasure->GetRemovedSuccessors();
    pMeasure->DeleteDirect();
    // The pointers may lead to destroyed objects now. Clearing them and the resolved mark makes a
    // redo look everything up again by id, which finds the measure that undo created in the
    // meantime.
    m_pointers.fill(nullptr);
    m_bResolved = false;
    return true;
}

// The list of removed successors is filled by Do, so an inverse made before the run would carry an
// empty one.
std::unique_ptr<COperation> COpMeasureDel::CreateInverse() const
{
    return std::make_unique<COpMeasureCreate>(
        m_ids, GetScoreRoot(), m_ids[LEVEL_MEASURE], m_removedSuccessors);
}

COpMeasureMakeRepeatLast::COpMeasureMakeRepeatLast(CMeasure* pMeasure, bool bRepeatLast)
{
    SetMeasurePath(pMeasure);
    m_new = bRepeatLast;
    m_old = pMeasure && pMeasure->IsRepeatLast();
}

bool COpMeasureMakeRepeatLast::Apply(CMeasure& measure, bool bValue)
{
    measure.SetRepeatLast(bValue);
    return true;
}

// The old value is read at the same index the new one goes to; without a measure it is 0.
COpMeasureParam::COpMeasureParam(CMeasure* pMeasure, int nIndex, int nValue)
{
    SetMeasurePath(pMeasure);
    m_nIndex = nIndex;
    m_new = nValue;
    m_old = pMeasure ? pMeasure->GetParam(nIndex) : 0;
}

// The index is a member and not part of the exchanged value, so undo and redo write the same
// parameter. The result of the setter decides whether the run succeeded.
bool COpMeasureParam::Apply(CMeasure& measure, int nValue)
{
    return measure.SetParamDirect(m_nIndex, nValue);
}

COpMeasureRecogRect::COpMeasureRecogRect(CMeasure* pMeasure, const TRecogRect& rect)
{
    SetMeasurePath(pMeasure);
    m_new = rect;
    if (pMeasure)
        m_old = pMeasure->GetRecogRect();
}

bool COpMeasureRecogRect::Apply(CMeasure& measure, const TRecogRect& rect)
{
    measure.SetRecogRect(rect);
    return true;
}

namespace {

// Exchanges two measures of one part's grid: each takes the other's bar-column slot and staff slot.
bool StructureOpsSwapMeasures(CStaff& staffA, CSystem& systemA, CStaff& staffB, CSystem& systemB)
{
    // Each staff must share its manager with the other measure's column, and that manager must
    // exist; otherwise nothing is exchanged.
    if (staffA.GetSystemManager() != systemB.GetSystemManager()
        || staffB.GetSystemManager() != systemA.GetSystemManager() || !staffA.GetSystemManager())
        return false;
    CMeasure* pA = systemA.GetMeasure(staffA.GetRowIndex());
    CMeasure* pB = systemB.GetMeasure(staffB.GetRowIndex());
    if (!pA || !pB)
        return false;
    // Exchanging a cell with itself is a success without any change, not a failure.
    if (pA == pB)
        return true;
    if (!staffA.GetSystemManager()->SwapMeasures(&staffA, systemA.GetIndex(), &staffB, systemB.GetIndex()))
        return false;
    // The exchange alters which measures follow one another, so the chains are rebuilt before the
    // columns' times are calculated. When both measures lie on one staff, that staff is simply
    // relinked twice.
    for (CStaff* pStaff : { &staffA, &staffB })
        pStaff->RelinkChains();
    systemA.RecalcMeasureTimes();
    systemB.RecalcMeasureTimes();
    return true;
}

} // namespace

// The first cell uses the path of the base class, the second a path of its own. The second
// pointers count as live only if both staff and column were given.
COpSwapMeasures::COpSwapMeasures(CStaff* pStaffA, CSystem* pSystemA, CStaff* pStaffB, CSystem* pSystemB)
{
    SetStaffPath(pStaffA);
    SetSystemPath(pSystemA, true);
    SetStaffPath(pStaffB, m_secondIds, m_secondPointers);
    SetSystemPath(pSystemB, m_secondIds, m_secondPointers, true);
    m_bSecondLive = pStaffB && pSystemB;
}

// The base class knows only the first path, so the second one has to be dropped here as well;
// otherwise the next run would use old pointers.
void COpSwapMeasures::ResetTarget()
{
    CScoreAtomOperation::ResetTarget();
    m_bSecondLive = false;
    m_secondPointers.fill(nullptr);
}

bool COpSwapMeasures::Do()
{
    if (!EnsureResolved())
        return false;
    // The pointers given to the constructor serve the first run; after that, or after a reset, the
    // second cell is looked up by its ids.
    if (!m_bSecondLive) {
        m_secondPointers.fill(nullptr);
        if (!Resolve(GetScoreRoot(), m_secondIds, m_secondPointers))
            return false;
    }
    // Cleared before the exchange, so even a run that fails further down makes the next one look
    // the second cell up again.
    m_bSecondLive = false;
    auto* pStaffA = Target<CStaff>(LEVEL_STAFF);
    auto* pSystemA = Target<CSystem>(LEVEL_SYSTEM);
    auto* pStaffB = dynamic_cast<CStaff*>(m_secondPointers[LEVEL_STAFF]);
    auto* pSystemB = dynamic_cast<CSystem*>(m_secondPointers[LEVEL_SYSTEM]);
    return pStaffA && pSystemA && pStaffB && pSystemB
        && StructureOpsSwapMeasures(*pStaffA, *pSystemA, *pStaffB, *pSystemB);
}

// Exchanging the same two cells once more restores them, so the inverse is another swap with the
// same ids. Only the ids of the second cell are handed on, not its pointers.
std::unique_ptr<COperation> COpSwapMeasures::CreateInverse() const
{
    std::unique_ptr<COpSwapMeasures> pInverse(new COpSwapMeasures());
    CopyPathTo(*pInverse);
    pInverse->m_secondIds = m_secondIds;
    pInverse->m_secondIds[LEVEL_PART] = m_ids[LEVEL_PART];
    return pInverse;
}

// --- Bar columns ---------------------------------------------------------------------------------

COpSystemIns::COpSystemIns(CPart* pPart, DWORD systemId, DWORD barlineId, int nIndex, bool bStartSide)
    : m_barlineId(barlineId)
    , m_nIndex(nIndex)
    , m_bStartSide(bStartSide)
{
    SetPartPath(pPart);
    SetPathId(LEVEL_SYSTEM, systemId);
}

// Serves the undo of a column deletion. The column's id is only stored in the path, because the
// column itself is yet to be created.
COpSystemIns::COpSystemIns(const TPathIds& ids, CScore* pScore, DWORD barlineId, int nIndex, bool bStartSide)
    : m_barlineId(barlineId)
    , m_nIndex(nIndex)
    , m_bStartSide(bStartSide)
{
    SetPathIdsOf(ids, { LEVEL_PART });
    SetPathId(LEVEL_SYSTEM, ids[LEVEL_SYSTEM]);
    SetScoreRoot(pScore);
}

bool COpSystemIns::Do()
{
    // The column is new: only the part is looked up.
    if (!m_bResolved) {
        // Resolving the full path would search for the very column that is about to be inserted,
        // so a path holding nothing but the part is used.
        TPathIds partPath {};
        partPath[LEVEL_PART] = m_ids[LEVEL_PART];
        m_bResolved = Resolve(GetScoreRoot(), partPath, m_pointers);
    }
    CPart* pPart = m_bResolved ? Target<CPart>(LEVEL_PART) : nullptr;
    return pPart && pPart->InsertSystemDirect(m_ids[LEVEL_SYSTEM], m_barlineId, m_nIndex, m_bStartSide);
}

// Refuses a zero or used column id and a used barline id before anything is inserted, as later
// operations find both objects by id. A barline id of 0 skips the barline check.
bool CPart::InsertSystemDirect(DWORD id, DWORD barlineId, int nIndex, bool bStartSide)
{
    CSystemManager* pManager = StructureOpsManager(this);
    if (!pManager || id == 0 || pManager->FindSystem(id))
        return false;
    if (barlineId != 0 && pManager->FindBarline(barlineId))
        return false;
    CSystem* pSystem = pManager->InsertSystem(id, barlineId, nIndex, bStartSide);
    CSystem* pNext = pManager->GetSystem(pManager->GetSystemIndex(pSystem) + 1);
    // Applies only to a column that became the first one, brings its end barline and has a
    // follower. Inserted at index 0 before column A, for example, it would otherwise begin with
    // the new barline and push the former first one between itself and A.
    if (!bStartSide && pSystem == pManager->GetFirstSystem() && pNext)
        StructureOpsMoveNewBarlineToEnd(*pManager, *pSystem, *pNext);
    return true;
}

std::unique_ptr<COperation> COpSystemIns::CreateInverse() const
{
    return std::make_unique<COpSystemDel>(m_ids, GetScoreRoot(), m_barlineId, m_nIndex, m_bStartSide);
}

// The side says which barline goes with the column. Its id and the column's index are read here,
// since the inverse needs them when the column no longer exists; without such a barline the id is
// 0.
COpSystemDel::COpSystemDel(CSystem* pSystem, bool bStartSide)
    : m_bStartSide(bStartSide)
{
    SetSystemPath(pSystem, true);
    if (pSystem) {
        m_nIndex = pSystem->GetIndex();
        CBarlineChunk* pBarline = bStartSide ? pSystem->GetStartBarline() : pSystem->GetEndBarline();
        m_barlineId = pBarline ? pBarline->GetObjectId() : 0;
    }
}

COpSystemDel::COpSystemDel(const TPathIds& ids, CScore* pScore, DWORD barlineId, int nIndex, bool bStartSide)
    : m_barlineId(barlineId)
    , m_nIndex(nIndex)
    , m_bStartSide(bStartSide)
{
    SetPathIdsOf(ids, { LEVEL_PART, LEVEL_SYSTEM });
    SetScoreRoot(pScore);
}

bool COpSystemDel::Do()
{
    if (!EnsureResolved())
        return false;
    CSystem* pSystem = Target<CSystem>(LEVEL_SYSTEM);
    // A refused deletion leaves the path resolved; only a completed one drops the pointers below.
    if (!pSystem || !pSystem->DeleteDirect(m_bStartSide))
        return false;
    m_pointers.fill(nullptr);
    m_bResolved = false;
    return true;
}

std::unique_ptr<COperation> COpSystemDel::CreateInverse() const
{
    return std::make_unique<COpSystemIns>(m_ids, GetScoreRoot(), m_barlineId, m_nIndex, m_bStartSide);
}

COpSystemFavSysParam::COpSystemFavSysParam(CSystem* pSystem, int nIndex, int nValue)
    : CScoreValueOperation(LEVEL_SYSTEM)
{
    SetSystemPath(pSystem, true);
    m_nIndex = nIndex;
    m_new = nValue;
    m_old = pSystem ? pSystem->GetParam(nIndex) : 0;
}

// The parameter index stays in the operation, so the inverse changes the same parameter with the
// old value.
bool COpSystemFavSysParam::Apply(CSystem& system, int nValue)
{
    return system.SetParamDirect(m_nIndex, nValue);
}

// The merge kind lets the width changes of one drag or repeated resize become a single step, under
// the conditions of CanMerge.
COpSystemResize::COpSystemResize(CSystem* pSystem, int nWidth)
    : CScoreValueOperation(LEVEL_SYSTEM)
{
    SetMergeKind(MERGE_SYSTEM_RESIZE);
    SetSystemPath(pSystem, true);
    m_new = nWidth;
    m_old = pSystem ? pSystem->GetWidth() : 0;
}

bool COpSystemResize::Apply(CSystem& system, int nWidth)
{
    return system.SetWidthDirect(nWidth);
}

// The later change must start from the width this one set. 100 to 120 followed by 120 to 150
// merges; a later change that started from 130 does not.
bool COpSystemResize::CanMerge(const COperation& later) const
{
    const auto* pLater = dynamic_cast<const COpSystemResize*>(&later);
    return pLater && ContinuesFrom(later) && pLater->m_old == m_new;
}

// The own old width stays, so the merged example reads 100 to 150 and one undo returns to 100. An
// operation of another type is refused and leaves this one unchanged.
bool COpSystemResize::Merge(std::unique_ptr<COperation> pLater)
{
    const auto* pResize = dynamic_cast<const COpSystemResize*>(pLater.get());
    if (!pResize)
        return false;
    m_new = pResize->m_new;
    return true;
}

COpSystemSetMultiRest::COpSystemSetMultiRest(CSystem* pSystem, int nCount)
    : CScoreValueOperation(LEVEL_SYSTEM)
{
    SetSystemPath(pSystem, true);
    m_new = nCount;
    m_old = pSystem ? pSystem->GetMultiRestCount() : 0;
}

// The bars are renumbered after each change of the count. Undo passes through here too, so the
// numbers follow in both directions.
bool COpSystemSetMultiRest::Apply(CSystem& system, int nCount)
{
    system.SetMultiRestCount(nCount);
    if (CSystemManager* pManager = system.GetSystemManager())
        pManager->RenumberBars();
    return true;
}

// --- Staves --------------------------------------------------------------------------------------

COpStaffIns::COpStaffIns(CPart* pPart, int nIndex, DWORD staffId, int nKind)
    : m_nIndex(nIndex)
    , m_nKind(nKind)
{
    SetPartPath(pPart);
    SetPathId(LEVEL_STAFF, staffId);
}

COpStaffIns::COpStaffIns(const TPathIds& ids, CScore* pScore, int nIndex, int nKind)
    : m_nIndex(nIndex)
    , m_nKind(nKind)
{
    SetPathIdsOf(ids, { LEVEL_PART, LEVEL_STAFF });
    SetScoreRoot(pScore);
}

bool COpStaffIns::Do()
{
    if (!m_bResolved) {
        // As with a new column, only the part can be looked up; the staff id in the path belongs
        // to a staff that is still to come.
        TPathIds partPath {};
        partPath[LEVEL_PART] = m_ids[LEVEL_PART];
        m_bResolved = Resolve(GetScoreRoot(), partPath, m_pointers);
    }
    CSystemManager* pManager = StructureOpsManager(Target<CPart>(LEVEL_PART));
    // A zero id could not be addressed later, and a second staff with a used id would make its
    // path ambiguous, so both are refused before the insertion.
    if (!m_bResolved || !pManager || m_ids[LEVEL_STAFF] == 0 || pManager->FindStaff(m_ids[LEVEL_STAFF]))
        return false;
    pManager->InsertStaff(m_ids[LEVEL_STAFF], m_nKind, m_nIndex);
    return true;
}

std::unique_ptr<COperation> COpStaffIns::CreateInverse() const
{
    return std::make_unique<COpStaffDel>(m_ids, GetScoreRoot(), m_nIndex, m_nKind);
}

// Place and kind are noted while the staff exists; the inverse creates the staff from these and
// its id alone. Name, voices and the other values are therefore reset by operations of their own
// before the deletion.
COpStaffDel::COpStaffDel(CStaff* pStaff)
{
    SetStaffPath(pStaff);
    if (pStaff) {
        m_nIndex = pStaff->GetListIndex();
        m_nKind = pStaff->GetKind();
    }
}

COpStaffDel::COpStaffDel(const TPathIds& ids, CScore* pScore, int nIndex, int nKind)
    : m_nIndex(nIndex)
    , m_nKind(nKind)
{
    SetPathIdsOf(ids, { LEVEL_PART, LEVEL_STAFF });
    SetScoreRoot(pScore);
}

bool COpStaffDel::Do()
{
    if (!EnsureResolved())
        return false;
    CStaff* pStaff = Target<CStaff>(LEVEL_STAFF);
    CSystemManager* pManager = pStaff ? pStaff->GetSystemManager() : nullptr;
    // A part keeps at least one staff.
    if (!pManager || pManager->GetStaffCount() < 2)
        return false;
    pManager->RemoveStaff(pStaff);
    // The staff is gone; a redo must find its re-created successor by id.
    m_pointers.fill(nullptr);
    m_bResolved = false;
    return true;
}

std::unique_ptr<COperation> COpStaffDel::CreateInverse() const
{
    return std::make_unique<COpStaffIns>(m_ids, GetScoreRoot(), m_nIndex, m_nKind);
}

COpStaffBracketing::COpStaffBracketing(CStaff* pStaff, DWORD value)
    : CScoreValueOperation(LEVEL_STAFF)
{
    SetStaffPath(pStaff);
    m_new = value;
    m_old = pStaff ? pStaff->GetGroupFlags() : 0;
}

bool COpStaffBracketing::Apply(CStaff& staff, DWORD value)
{
    return staff.SetBracketingDirect(value);
}

// The drum set is kept as a whole, old and new, so undo restores all of it and not single entries.
COpStaffDrumSet::COpStaffDrumSet(CStaff* pStaff, const CDrumSet& drumSet)
    : CScoreValueOperation(LEVEL_STAFF)
{
    SetStaffPath(pStaff);
    m_new = drumSet;
    if (pStaff)
        m_old = pStaff->GetDrumSet();
}

bool COpStaffDrumSet::Apply(CStaff& staff, const CDrumSet& drumSet)
{
    staff.GetDrumSet() = drumSet;
    return true;
}

// The staff's own name and abbreviation are taken as the old pair, and both are always set
// together.
COpStaffNameAbbr::COpStaffNameAbbr(CStaff* pStaff, const CString& strName, const CString& strAbbreviation)
    : CScoreValueOperation(LEVEL_STAFF)
{
    SetStaffPath(pStaff);
    m_new.strName = strName;
    m_new.strAbbreviation = strAbbreviation;
    if (pStaff) {
        m_old.strName = pStaff->GetOwnName();
        m_old.strAbbreviation = pStaff->GetOwnShortName();
    }
}

bool COpStaffNameAbbr::Apply(CStaff& staff, const TStaffNames& names)
{
    return staff.SetNamesDirect(names.strName, names.strAbbreviation);
}

COpStaffTemplate::COpStaffTemplate(CStaff* pStaff, int nIndex)
    : CScoreValueOperation(LEVEL_STAFF)
{
    SetStaffPath(pStaff);
    m_new = nIndex;
    m_old = pStaff ? pStaff->GetInstrumentTemplate() : 0;
}

bool COpStaffTemplate::Apply(CStaff& staff, int nTemplate)
{
    return staff.SetTemplateDirect(nTemplate);
}

COpStaffVoiceInstr::COpStaffVoiceInstr(CStaff* pStaff, int nVoice, int nProgram)
    : CScoreValueOperation(LEVEL_STAFF)
{
    SetStaffPath(pStaff);
    m_nIndex = nVoice;
    // Only the low byte is kept, as a voice stores its program in a byte: 300 would become 44.
    m_new = nProgram & 0xFF;
    // The range is tested before the voice is asked, so an invalid voice number never reaches the
    // staff.
    const bool bOwnProgram
        = pStaff && nVoice >= 0 && nVoice < CStaff::VOICE_COUNT && !pStaff->HasDefaultVoiceInstrument(nVoice);
    // A voice without a program of its own stores the marker TEMPLATE_PROGRAM as its old value.
    // Undo then gives the voice back to the template and does not fix it to the program it
    // happened to sound with.
    m_old = bOwnProgram ? pStaff->GetVoice(nVoice).program : TStaffVoice::TEMPLATE_PROGRAM;
}

// Old and new both start as the staff's present voices, so this form changes no voice by itself
// until a new set is put in. A null staff ends the loop at once and leaves both sets at their
// defaults.
COpStaffVoices::COpStaffVoices(CStaff* pStaff)
    : CScoreValueOperation(LEVEL_STAFF)
{
    SetStaffPath(pStaff);
    for (int nVoice = 0; pStaff && nVoice < CStaff::VOICE_COUNT; ++nVoice)
        m_new[std::size_t(nVoice)] = m_old[std::size_t(nVoice)] = pStaff->GetLiveVoice(nVoice);
}

// The other constructor has to run first: it saves the present voices as the old set, and only the
// new set is replaced here.
COpStaffVoices::COpStaffVoices(CStaff* pStaff, const std::array<TStaffVoice, CStaff::VOICE_COUNT>& voices)
    : COpStaffVoices(pStaff)
{
    m_new = voices;
}

bool COpStaffVoices::Apply(CStaff& staff, const std::array<TStaffVoice, CStaff::VOICE_COUNT>& voices)
{
    for (int nVoice = 0; nVoice < CStaff::VOICE_COUNT; ++nVoice)
        staff.SetVoice(nVoice, voices[std::size_t(nVoice)]);
    return true;
}

// An invalid voice number is kept by the constructor and makes the run fail here, before the staff
// is touched.
bool COpStaffVoiceInstr::Apply(CStaff& staff, int nProgram)
{
    if (m_nIndex < 0 || m_nIndex >= CStaff::VOICE_COUNT)
        return false;
    // The voice is copied, changed in one field and written back, so its other settings stay as
    // they are at the time of the run.
    TStaffVoice voice = staff.GetVoice(m_nIndex);
    voice.program = BYTE(nProgram);
    staff.SetVoice(m_nIndex, voice);
    return true;
}

// --- Parts ---------------------------------------------------------------------------------------

namespace {

// Uses the six path slots as plain storage for a part's ids. Slots 4 and 5 hold the two barlines
// here, so this is not a path to be resolved; the part operations work from the score root alone.
CScoreAtomOperation::TPathIds StructureOpsPartPath(const TPartIds& ids)
{
    CScoreAtomOperation::TPathIds path {};
    path[0] = ids.partId;
    path[1] = ids.systemId;
    path[2] = ids.staffId;
    path[3] = ids.measureId;
    path[4] = ids.startBarlineId;
    path[5] = ids.endBarlineId;
    return path;
}

} // namespace

COpPartIns::COpPartIns(CScore* pScore, int nIndex, const TPartIds& ids)
    : m_nIndex(nIndex)
{
    SetPathIds(StructureOpsPartPath(ids));
    SetScoreRoot(pScore);
}

// Reads the slots in the order StructureOpsPartPath wrote them; the two must change together.
TPartIds COpPartIns::GetPartIds() const
{
    TPartIds ids;
    ids.partId = m_ids[0];
    ids.systemId = m_ids[1];
    ids.staffId = m_ids[2];
    ids.measureId = m_ids[3];
    ids.startBarlineId = m_ids[4];
    ids.endBarlineId = m_ids[5];
    return ids;
}

bool COpPartIns::Do()
{
    CScore* pScore = GetScoreRoot();
    if (!pScore)
        return false;
    // The argument order differs from the slot order: the staff id in slot 2 comes before the
    // column id in slot 1. Exchanging them would still compile, as both are DWORD.
    return pScore->InsertPartDirect(m_nIndex, m_ids[0], m_ids[2], m_ids[1], m_ids[3], m_ids[4], m_ids[5]);
}

// Only the part's id is tested here; the ids of staff, column, measure and barlines are passed on
// as given.
bool CScore::InsertPartDirect(int nIndex, DWORD partId, DWORD staffId, DWORD systemId, DWORD measureId,
    DWORD startBarlineId, DWORD endBarlineId)
{
    // Two parts of one id would make every path to them ambiguous.
    if (partId == 0 || FindPart(partId))
        return false;
    InsertPartAt(nIndex, partId, staffId, systemId, measureId, startBarlineId, endBarlineId);
    return true;
}

std::unique_ptr<COperation> COpPartIns::CreateInverse() const
{
    return std::make_unique<COpPartDel>(GetScoreRoot(), m_nIndex, GetPartIds());
}

COpPartDel::COpPartDel(CScore* pScore, int nIndex, const TPartIds& ids)
    : m_nIndex(nIndex)
{
    SetPathIds(StructureOpsPartPath(ids));
    SetScoreRoot(pScore);
}

// The part is found by its index and not by its id, so the parts must stand in the same order as
// when the index was taken. Undoing and redoing in sequence keeps that true.
bool COpPartDel::Do()
{
    CScore* pScore = GetScoreRoot();
    if (pScore)
        pScore->RemovePartAt(m_nIndex);
    return pScore != nullptr;
}

// Hands on all six ids, so the part that comes back has the same bare contents under the same ids
// and older operations can find them.
std::unique_ptr<COperation> COpPartDel::CreateInverse() const
{
    TPartIds ids;
    ids.partId = m_ids[0];
    ids.systemId = m_ids[1];
    ids.staffId = m_ids[2];
    ids.measureId = m_ids[3];
    ids.startBarlineId = m_ids[4];
    ids.endBarlineId = m_ids[5];
    return std::make_unique<COpPartIns>(GetScoreRoot(), m_nIndex, ids);
}

COpPartName::COpPartName(CPart* pPart, const CString& strName)
    : CScoreValueOperation(LEVEL_PART)
{
    SetPartPath(pPart);
    // The pointer is kept but looked up again before the first run.
    m_bResolved = false;
    m_new = strName;
    if (pPart)
        m_old = pPart->GetName();
}

bool COpPartName::Apply(CPart& part, const CString& strName)
{
    return part.SetNameDirect(strName);
}

COpPartReformat::COpPartReformat(CPart* pPart)
    : CScoreValueOperation(LEVEL_PART)
{
    SetPartPath(pPart);
    m_bResolved = false;
}

// The operation carries no value of its own; each run reformats the part as it is at that moment.
bool COpPartReformat::Apply(CPart& part, int /*nValue*/)
{
    part.Reformat();
    return true;
}

// The whole list is stored before and after, so an undo does not depend on which templates were
// changed.
COpPartPageTemplates::COpPartPageTemplates(CPart* pPart, const CPageTemplateList& list)
    : CScoreValueOperation(LEVEL_PART)
{
    SetPartPath(pPart);
    m_new = list;
    if (pPart)
        m_old = pPart->GetPageTemplates();
}

bool COpPartPageTemplates::Apply(CPart& part, const CPageTemplateList& list)
{
    part.GetPageTemplates() = list;
    return true;
}

COpPartPageImages::COpPartPageImages(CPart* pPart, const CPageImageList& list)
    : CScoreValueOperation(LEVEL_PART)
{
    SetPartPath(pPart);
    m_new = list;
    if (pPart)
        m_old = pPart->GetPageImages();
}

bool COpPartPageImages::Apply(CPart& part, const CPageImageList& list)
{
    part.GetPageImages() = list;
    return true;
}

// The old value is read through the same index the new one is written to; a missing part gives 0.
COpPartParam::COpPartParam(CPart* pPart, int nIndex, int nValue)
    : CScoreValueOperation(LEVEL_PART)
{
    SetPartPath(pPart);
    m_nIndex = nIndex;
    m_new = nValue;
    m_old = pPart ? pPart->GetParam(nIndex) : 0;
}

bool COpPartParam::Apply(CPart& part, int nValue)
{
    return part.SetParamDirect(m_nIndex, nValue);
}

// --- The score -----------------------------------------------------------------------------------

COpScoreDefaultTempo::COpScoreDefaultTempo(CScore* pScore, int nNoteValue, int nDots, int nBpm)
{
    // Note value, dots and beats per minute are one value, so undo cannot bring back one without
    // the others.
    CScore::TDefaultTempo tempo;
    tempo.nNoteValue = nNoteValue;
    tempo.nDots = nDots;
    tempo.nBpm = nBpm;
    Init(pScore, 0, tempo);
}

// The score has one default tempo, so the index is ignored and the constructor passes 0.
CScore::TDefaultTempo COpScoreDefaultTempo::Read(const CScore& score, int /*nIndex*/)
{
    return score.GetDefaultTempo();
}

bool COpScoreDefaultTempo::Apply(CScore& score, const CScore::TDefaultTempo& tempo)
{
    score.SetDefaultTempo(tempo.nNoteValue, tempo.nDots, tempo.nBpm);
    return true;
}

COpScoreParam::COpScoreParam(CScore* pScore, int nIndex, int nValue)
{
    Init(pScore, nIndex, nValue);
}

int COpScoreParam::Read(const CScore& score, int nIndex)
{
    return score.GetParam(nIndex);
}

// The index given to the constructor selects the parameter in Read and here alike.
bool COpScoreParam::Apply(CScore& score, int nValue)
{
    score.SetParam(m_nIndex, nValue);
    return true;
}

COpScoreTextStylesChange::COpScoreTextStylesChange(CScore* pScore, const CETextStyleMgr& styles)
{
    Init(pScore, 0, styles);
}

CETextStyleMgr COpScoreTextStylesChange::Read(const CScore& score, int /*nIndex*/)
{
    return score.GetTextStyles();
}

// The complete set of styles is replaced, so undo also brings back styles that the new set lacks.
bool COpScoreTextStylesChange::Apply(CScore& score, const CETextStyleMgr& styles)
{
    score.SetTextStyles(styles);
    return true;
}

COpScoreVoicesChange::COpScoreVoicesChange(CScore* pScore, const CInstrumentTemplates& voices)
{
    Init(pScore, 0, voices);
}

CInstrumentTemplates COpScoreVoicesChange::Read(const CScore& score, int /*nIndex*/)
{
    return score.GetInstrumentTemplates();
}

bool COpScoreVoicesChange::Apply(CScore& score, const CInstrumentTemplates& voices)
{
    score.SetInstrumentTemplates(voices);
    return true;
}

COpScoreDrumTrack::COpScoreDrumTrack(CScore* pScore, const CDrumTrack& settings, CPart* pDrumPart)
{
    TScoreDrumTrack value;
    value.settings = settings;
    // The drum part is kept as an id and not as a pointer, so the value stays usable after that
    // part has been deleted and re-created. 0 stands for no drum part.
    value.drumPartId = pDrumPart ? pDrumPart->GetObjectId() : 0;
    Init(pScore, 0, value);
}

TScoreDrumTrack COpScoreDrumTrack::Read(const CScore& score, int /*nIndex*/)
{
    TScoreDrumTrack value;
    value.settings = score.GetDrumTrack();
    value.drumPartId = score.GetDrumPart() ? score.GetDrumPart()->GetObjectId() : 0;
    return value;
}

// The id is turned into a part at each run. With 0 no search is made and the score gets a null
// drum part, as it does when no part of that id is found.
bool COpScoreDrumTrack::Apply(CScore& score, const TScoreDrumTrack& value)
{
    // The MIDI data bound to the score plays the new track.
    score.SetDrumAccompaniment(
        &value.settings, value.drumPartId ? score.FindPart(value.drumPartId) : nullptr);
    return true;
}

// Addresses the score itself, so a root without any path level is enough.
COpScoreTitleComposer::COpScoreTitleComposer(
    CScore* pScore, const CString& strTitle, const CString& strComposer)
{
    SetScoreRoot(pScore);
    m_new.strTitle = strTitle;
    m_new.strComposer = strComposer;
    if (pScore) {
        m_old.strTitle = pScore->GetTitle();
        m_old.strComposer = pScore->GetComposer();
    }
}

bool COpScoreTitleComposer::Do()
{
    CScore* pScore = GetScoreRoot();
    if (!pScore)
        return false;
    pScore->SetTitle(m_new.strTitle);
    pScore->SetComposer(m_new.strComposer);
    return true;
}

// Title and composer are exchanged as a pair, so one undo restores both.
std::unique_ptr<COperation> COpScoreTitleComposer::CreateInverse() const
{
    std::unique_ptr<COpScoreTitleComposer> pInverse(new COpScoreTitleComposer());
    CopyPathTo(*pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    return pInverse;
}

// --- Delete hooks --------------------------------------------------------------------------------

namespace {

// Records the deletion of the key signature written at the measure; a following measure that
// used it gets one of its own with the same values first.
void StructureOpsRecordKeySignature(CEditTransaction& transaction, CMeasure& measure)
{
    // A key signature can serve several measures. Only the first of them deletes it; a measure
    // that merely uses it leaves it alone.
    if (!measure.IsFirstUserOfKeySignature())
        return;
    CKeySignatureChunk* pKey = measure.GetKeySignature();
    CStaff* pStaff = measure.GetStaff();
    CMeasure* pNext = pStaff ? pStaff->GetNextMeasure(&measure) : nullptr;
    // If a key written at measure 5 also serves 6 and 7, measure 6 gets its own copy before the
    // one at 5 goes. A next measure with a different key needs nothing.
    if (pNext && pNext->GetKeySignature() == pKey) {
        const DWORD id = transaction.NewObjectId();
        transaction.Execute(std::make_unique<COpKeySignatureIns>(pNext, id));
        CKeySignatureChunk* pNew = pNext->GetKeySignature();
        // The id shows that the insertion really took place. Otherwise the measure would still
        // return the old signature, and the changes meant for the copy would hit the original.
        if (pNew && pNew->GetObjectId() == id) {
            transaction.Execute(std::make_unique<COpKeySignatureChg>(
                pNew, pKey->GetCount(), pKey->GetAccidentalKind(), pKey->GetShowCourtesy()));
            if (pKey->IsHidden())
                transaction.Execute(std::make_unique<COpHideKeySignature>(pNew, true));
        }
    }
    // Comes last, since the copy above is filled from the signature that goes here.
    DeleteKeySignatureUndoable(&transaction, pKey);
}

// Records the deletion of the time signature written at the bar column; a following column that
// used it gets one of its own with the same values first.
void StructureOpsRecordTimeSignature(CEditTransaction& transaction, CSystem& system)
{
    CSystem* pNext = system.GetNext();
    // The comparison does not tell whether this column owns the signature; MoveTimeSignatureTo
    // checks that itself and does nothing for a column that only uses an earlier one.
    const bool bNextUsesIt = pNext && pNext->GetTimeSignature() == system.GetTimeSignature();
    system.MoveTimeSignatureTo(transaction, bNextUsesIt ? pNext : nullptr);
}

// A clef written in the measure that the next measure goes on with (a clef change, or the clef
// at its start): the next measure gets a clef of that kind, tuning and visibility at its start, so
// that its notes keep their meaning.
void StructureOpsHandOverClef(CEditTransaction& transaction, CMeasure& measure)
{
    CClefChunk* pEnd = measure.GetEndClef();
    CStaff* pStaff = measure.GetStaff();
    CMeasure* pNext = pStaff ? pStaff->GetNextMeasure(&measure) : nullptr;
    // The clef must be written in this measure and be the same object the next measure starts
    // with. A next measure with a start clef of its own, or a missing one, needs no copy.
    if (!pEnd || pEnd->GetMeasure() != &measure || !pNext || pNext->GetStartClef() != pEnd)
        return;
    const DWORD id = transaction.NewObjectId();
    transaction.Execute(std::make_unique<COpClefIns>(pNext, 0, id));
    // The new clef is fetched by its id; if the insertion failed there is nothing to fill, and the
    // hand-over ends.
    auto* pNew = dynamic_cast<CClefChunk*>(pNext->FindChunk(id));
    if (!pNew)
        return;
    // One operation is recorded for each string, with its position as the index; a clef without
    // string pitches records none.
    const std::vector<int> pitches = pEnd->GetStringPitches();
    for (std::size_t i = 0; i < pitches.size(); ++i)
        transaction.Execute(std::make_unique<COpClefTabStringPitch>(pNew, int(i), pitches[i]));
    if (pEnd->IsHidden())
        transaction.Execute(std::make_unique<COpHideChunk>(pNew, true));
    transaction.Execute(std::make_unique<COpClefChg>(pNew, pEnd->GetKind()));
}

// Records the deletion of every chunk of the measure (each through its own delete hook) and of
// the key signature written there, after handing the key and a clef change on to the next measure.
void StructureOpsRecordChunkDeletions(CEditTransaction& transaction, CMeasure& measure)
{
    // Both hand-overs read the key and the clef while they still exist, so they come before the
    // deletion of the chunks.
    StructureOpsRecordKeySignature(transaction, measure);
    StructureOpsHandOverClef(transaction, measure);
    // Spanners that start or end here go first: their delete hooks record the release of their
    // members while those still exist, so that undo binds the members again.
    for (bool bEndsPass : { true, false }) {
        // The loop works on a copy, because every deletion changes the measure's own list. The
        // copy is taken anew for the second pass, after the spanner ends have gone, and is walked
        // from its last entry to its first.
        const std::vector<CMeasureChunk*> chunks = measure.GetChunks();
        for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
            // Deleting a spanner's end deletes the spanner with its other end and its segments,
            // which may be later entries of the copy: only chunks still listed are touched.
            // Segments go with their spanner.
            if (measure.HoldsChunk(*it) && !(*it)->IsSpannerSegment() && (*it)->IsLongChunkEnd() == bEndsPass)
                (*it)->Delete(&transaction);
        }
    }
}

// Records the values of the measure back to those of a new measure.
void StructureOpsResetMeasure(CEditTransaction& transaction, CMeasure& measure)
{
    // A temporary measure outside any staff supplies the default values, so they need not be
    // repeated here. Only differing values are recorded, which keeps the undo step small.
    const CMeasure fresh(0);
    for (int i = 0; i < CMeasure::PARAM_COUNT; ++i) {
        if (measure.GetParam(i) != fresh.GetParam(i))
            transaction.Execute(std::make_unique<COpMeasureParam>(&measure, i, fresh.GetParam(i)));
    }
    if (measure.IsRepeatLast())
        transaction.Execute(std::make_unique<COpMeasureMakeRepeatLast>(&measure, false));
    if (!(measure.GetRecogRect() == TRecogRect()))
        transaction.Execute(std::make_unique<COpMeasureRecogRect>(&measure, TRecogRect()));
    // A re-created measure starts hidden.
    if (measure.IsVisible())
        transaction.Execute(std::make_unique<COpHideMeasure>(&measure, true));
}

// Undo re-creates a column with default values, so each value that differs is recorded on its way
// to the default; the inverse of that record restores it. The loop includes PARAM_FULL_LENGTH
// itself.
void StructureOpsResetSystem(CEditTransaction& transaction, CSystem& system)
{
    const CSystem fresh(0, 0, 0);
    for (int i = 0; i <= CSystem::PARAM_FULL_LENGTH; ++i) {
        if (system.GetParam(i) != fresh.GetParam(i))
            transaction.Execute(std::make_unique<COpSystemFavSysParam>(&system, i, fresh.GetParam(i)));
    }
    if (system.GetWidth() != fresh.GetWidth())
        transaction.Execute(std::make_unique<COpSystemResize>(&system, fresh.GetWidth()));
    if (system.GetMultiRestCount() != fresh.GetMultiRestCount())
        transaction.Execute(std::make_unique<COpSystemSetMultiRest>(&system, fresh.GetMultiRestCount()));
}

// Brings name, template, voice programs, bracketing and drum set back to those of a new staff, so
// that their old values are in the record before the staff is deleted.
void StructureOpsResetStaff(CEditTransaction& transaction, CStaff& staff)
{
    const CStaff fresh(0);
    if (!staff.GetOwnName().IsEmpty() || !staff.GetOwnShortName().IsEmpty())
        transaction.Execute(std::make_unique<COpStaffNameAbbr>(&staff, CString(), CString()));
    if (staff.GetInstrumentTemplate() != fresh.GetInstrumentTemplate())
        transaction.Execute(std::make_unique<COpStaffTemplate>(&staff, fresh.GetInstrumentTemplate()));
    // Each voice is compared by itself, so only voices with a changed program are recorded.
    for (int v = 0; v < CStaff::VOICE_COUNT; ++v) {
        if (staff.GetVoice(v).program != fresh.GetVoice(v).program)
            transaction.Execute(std::make_unique<COpStaffVoiceInstr>(&staff, v, fresh.GetVoice(v).program));
    }
    // Bracketing and drum set are recorded without a comparison, even when they hold the defaults
    // already.
    transaction.Execute(std::make_unique<COpStaffBracketing>(&staff, fresh.GetGroupFlags()));
    transaction.Execute(std::make_unique<COpStaffDrumSet>(&staff, fresh.GetDrumSet()));
}

} // namespace

CTimeSignatureChunk* OwnTimeSignatureUndoable(CEditTransaction& transaction, CSystem& system)
{
    // A column that only uses an earlier signature gets one written at it first, so a change made
    // through the returned pointer does not reach the earlier columns.
    if (!system.HasOwnTimeSignature()) {
        const DWORD id = transaction.NewObjectId();
        transaction.Execute(std::make_unique<COpTimeSignatureIns>(&system, id));
        // If the column still returns a signature with another id, the insertion did not happen;
        // null keeps the caller from changing one that belongs elsewhere.
        if (!system.GetTimeSignature() || system.GetTimeSignature()->GetObjectId() != id)
            return nullptr;
    }
    return system.GetTimeSignature();
}

CTimeSignatureChunk* CopyTimeSignatureUndoable(
    CEditTransaction& transaction, const CTimeSignatureChunk& source, CSystem& target)
{
    CTimeSignatureChunk* pTime = OwnTimeSignatureUndoable(transaction, target);
    if (!pTime)
        return nullptr;
    // When source and target are the same signature there is nothing to copy, and the pointer is
    // returned without recording a change.
    if (pTime == &source)
        return pTime;
    transaction.Execute(std::make_unique<COpTimeSignatureChg>(
        pTime, source.GetNumerator(), source.GetDenominator(), source.GetShowCourtesy()));
    // Visibility is an operation of its own and is recorded only if it differs.
    if (pTime->IsHidden() != source.IsHidden())
        transaction.Execute(std::make_unique<COpHideTimeSignature>(&target, source.IsHidden()));
    return pTime;
}

bool CSystem::MoveTimeSignatureTo(CEditTransaction& transaction, CSystem* pTarget)
{
    if (!HasOwnTimeSignature())
        return false;
    CTimeSignatureChunk* pTime = GetTimeSignature();
    // A target that is this column or already has its own signature is left alone. The copy must
    // be made before the deletion below, as its values come from the signature that goes.
    if (pTarget && pTarget != this && !pTarget->HasOwnTimeSignature())
        CopyTimeSignatureUndoable(transaction, *pTime, *pTarget);
    return DeleteTimeSignatureUndoable(&transaction, pTime);
}

bool DeleteMeasureUndoable(CEditTransaction& transaction, CMeasure* pMeasure)
{
    if (!pMeasure)
        return false;
    // The staff's track name goes with this measure: the staff's new first measure takes it, as a
    // load of the saved file would give it.
    CStaff* pStaff = pMeasure->GetStaff();
    // Whether the measure holds the track name is found out now; after the chunks are deleted the
    // question can no longer be answered.
    const CMetaEvChunk* pTrackName = pStaff ? pStaff->FindTrackNameChunk() : nullptr;
    const bool bHeldTrackName = pTrackName && pTrackName->GetMeasure() == pMeasure;
    // Without recording the measure is just taken out of the grid; no contents are put on record,
    // and the track name is passed on directly.
    if (!transaction.IsRecording()) {
        pMeasure->DetachFromGrid(nullptr);
        if (bHeldTrackName)
            pStaff->SyncTrackName(nullptr);
        return true;
    }
    // Joins all that follows into one step for the user; called from a staff or column deletion it
    // nests in that one's group.
    CEditGroup group(&transaction, kStructureIdsDeleteSymbol);
    StructureOpsRecordChunkDeletions(transaction, *pMeasure);
    StructureOpsResetMeasure(transaction, *pMeasure);
    // The measure must be empty and reset by now, because its re-creation brings back only the id
    // and the list of removed successors.
    const bool bDeleted = transaction.Execute(std::make_unique<COpMeasureDel>(pMeasure));
    // Runs after the deletion, when the staff already has its new first measure to receive the
    // name.
    if (bHeldTrackName)
        pStaff->SyncTrackName(&transaction);
    return bDeleted;
}

bool DeleteSystemUndoable(CEditTransaction& transaction, CSystem* pSystem, bool bStartSide)
{
    CSystemManager* pManager = pSystem ? pSystem->GetSystemManager() : nullptr;
    // The last remaining column cannot be deleted, which also ends the loop of DeletePartUndoable
    // in time.
    if (!pManager || pManager->GetSystemCount() < 2)
        return false;
    if (!transaction.IsRecording())
        return pSystem->Remove(bStartSide, nullptr);
    CEditGroup group(&transaction, kStructureIdsDeleteSymbol);
    // The time signature goes to the next column while this one still stands and the two can be
    // compared.
    StructureOpsRecordTimeSignature(transaction, *pSystem);
    // Goes from the last row to the first and skips rows without a measure.
    for (int r = pSystem->GetMeasureCount() - 1; r >= 0; --r) {
        if (CMeasure* pMeasure = pSystem->GetMeasure(r))
            DeleteMeasureUndoable(transaction, pMeasure);
    }
    // Only the barline that goes with the column is reset; the one on the other side stays in the
    // score.
    ResetBarlineUndoable(transaction, bStartSide ? pSystem->GetStartBarline() : pSystem->GetEndBarline());
    StructureOpsResetSystem(transaction, *pSystem);
    return transaction.Execute(std::make_unique<COpSystemDel>(pSystem, bStartSide));
}

namespace {

// The ossia staves of a main staff: the run of ossia-above staves directly above it, nearest
// first, then the run of ossia-below staves directly below it; none for an ossia staff.
std::vector<CStaff*> StructureOpsOssiaStaves(const CSystemManager& manager, const CStaff& staff)
{
    std::vector<CStaff*> ossias;
    // An ossia staff has none of its own, so deleting it takes no neighbour along.
    if (staff.IsOssia())
        return ossias;
    const int nIndex = manager.GetStaffIndex(&staff);
    // The search stops at the first staff of another kind. With two ossia-above staves at 0 and 1,
    // the main staff at 2 and an ossia-below staff at 3, the result is 1, 0, 3.
    for (int i = nIndex - 1; i >= 0; --i) {
        CStaff* pAbove = manager.GetStaff(i);
        if (!pAbove || pAbove->GetKind() != CStaff::KIND_OSSIA_ABOVE)
            break;
        ossias.push_back(pAbove);
    }
    for (int i = nIndex + 1; i < manager.GetStaffCount(); ++i) {
        CStaff* pBelow = manager.GetStaff(i);
        if (!pBelow || pBelow->GetKind() != CStaff::KIND_OSSIA_BELOW)
            break;
        ossias.push_back(pBelow);
    }
    return ossias;
}

// Records the deletion of the one staff: its spanners and measures, its values back to those of a
// new staff, the deletion last.
bool StructureOpsDeleteOneStaff(CEditTransaction& transaction, CStaff& staff)
{
    CEditGroup group(&transaction, kStructureIdsDeleteSymbol);
    // The spanners go before the measures, as they can reach over several of them.
    staff.DeleteSpanners(&transaction);
    for (int b = staff.GetMeasureCount() - 1; b >= 0; --b) {
        if (CMeasure* pMeasure = staff.GetMeasure(b))
            DeleteMeasureUndoable(transaction, pMeasure);
    }
    // Follows the removal of the contents and precedes the deletion, so undo first re-creates the
    // staff, then its values, then its measures.
    StructureOpsResetStaff(transaction, staff);
    return transaction.Execute(std::make_unique<COpStaffDel>(&staff));
}

} // namespace

bool DeleteStaffUndoable(CEditTransaction& transaction, CStaff* pStaff)
{
    CSystemManager* pManager = pStaff ? pStaff->GetSystemManager() : nullptr;
    if (!pManager)
        return false;
    // A main staff takes its ossia staves with it; the part keeps at least one staff.
    const std::vector<CStaff*> ossias = StructureOpsOssiaStaves(*pManager, *pStaff);
    // Counts what would be left. A main staff with two ossia staves in a part of three gives 3 - 1
    // - 2 = 0 and is refused, although each staff alone could be deleted.
    if (pManager->GetStaffCount() - 1 - int(ossias.size()) < 1)
        return false;
    // The groups the staff belonged to are closed again around the staves that stay.
    CPart* pPart = pManager->GetPart();
    if (!transaction.IsRecording()) {
        for (CStaff* pOssia : ossias)
            pManager->RemoveStaff(pOssia);
        pManager->RemoveStaff(pStaff);
        if (pPart)
            pPart->NormalizeBracketing(&transaction);
        return true;
    }
    CEditGroup group(&transaction, kStructureIdsDeleteSymbol);
    // The ossia staves go before their main staff, so undo brings the main staff back first.
    for (CStaff* pOssia : ossias)
        StructureOpsDeleteOneStaff(transaction, *pOssia);
    const bool bDeleted = StructureOpsDeleteOneStaff(transaction, *pStaff);
    // The brackets are set right only once the staff has really gone, since the repair works on
    // the staves that are left.
    if (bDeleted && pPart)
        pPart->NormalizeBracketing(&transaction);
    return bDeleted;
}

bool DeletePartUndoable(CEditTransaction& transaction, CPart* pPart)
{
    CScore* pScore = pPart ? pPart->GetScore() : nullptr;
    CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr;
    // The steps below need at least one column and one staff to work down to, so a part without
    // them is refused at the start.
    if (!pScore || !pManager || !pManager->GetFirstSystem() || !pManager->GetStaff(0))
        return false;
    // Stays valid until the deletion at the end, because no part is added or removed in between.
    const int nIndex = pScore->IndexOfPart(pPart);
    if (!transaction.IsRecording()) {
        pScore->RemovePartAt(nIndex);
        return true;
    }
    CEditGroup group(&transaction, kStructureIdsDeleteSymbol);
    // Every staff but the first goes (ossia staves included, one by one), then every bar column
    // but the first; a deletion that does not happen ends its loop.
    while (pManager->GetStaffCount() > 1) {
        // The last staff is taken each time, so staff 0 is the one that stays. The single-staff
        // form is used because DeleteStaffUndoable would take ossia staves along.
        if (!StructureOpsDeleteOneStaff(transaction, *pManager->GetStaff(pManager->GetStaffCount() - 1)))
            break;
    }
    while (pManager->GetSystemCount() > 1) {
        // Taken from the end with the end barline, so the first column with its start barline is
        // left over.
        if (!DeleteSystemUndoable(transaction, pManager->GetLastSystem(), false))
            break;
    }
    CSystem* pSystem = pManager->GetFirstSystem();
    CStaff* pStaff = pManager->GetStaff(0);
    CMeasure* pMeasure = pSystem->GetMeasure(0);
    if (pMeasure) {
        // The last measure is emptied and reset but not deleted by itself; it goes with the part,
        // whose re-creation brings it back.
        StructureOpsRecordChunkDeletions(transaction, *pMeasure);
        StructureOpsResetMeasure(transaction, *pMeasure);
        // The bare part's measure is created shown.
        if (!pMeasure->IsVisible())
            transaction.Execute(std::make_unique<COpHideMeasure>(pMeasure, false));
    }
    StructureOpsRecordTimeSignature(transaction, *pSystem);
    // Both barlines of the remaining column are reset, since both vanish with the part and come
    // back bare.
    ResetBarlineUndoable(transaction, pSystem->GetStartBarline());
    ResetBarlineUndoable(transaction, pSystem->GetEndBarline());
    StructureOpsResetSystem(transaction, *pSystem);
    StructureOpsResetStaff(transaction, *pStaff);
    // The bare part has no page images either: without this their list would be lost on undo.
    if (!(pPart->GetPageImages() == CPageImageList()))
        transaction.Execute(std::make_unique<COpPartPageImages>(pPart, CPageImageList()));
    // Templates, name and the four parameters are recorded without a comparison, even if they are
    // at these values already.
    transaction.Execute(std::make_unique<COpPartPageTemplates>(pPart, CPageTemplateList()));
    transaction.Execute(std::make_unique<COpPartName>(pPart, CString()));
    transaction.Execute(std::make_unique<COpPartParam>(pPart, 3, 0));
    transaction.Execute(std::make_unique<COpPartParam>(pPart, 2, 0));
    transaction.Execute(std::make_unique<COpPartParam>(pPart, 1, 0));
    transaction.Execute(std::make_unique<COpPartParam>(pPart, 0, 0));
    // With these ids undo builds the bare part under the old identities, so the paths of the
    // operations recorded above lead to the new objects. A missing measure or barline is passed on
    // as 0.
    TPartIds ids;
    ids.partId = pPart->GetObjectId();
    ids.systemId = pSystem->GetObjectId();
    ids.staffId = pStaff->GetObjectId();
    ids.measureId = pMeasure ? pMeasure->GetObjectId() : 0;
    ids.startBarlineId = pSystem->GetStartBarline() ? pSystem->GetStartBarline()->GetObjectId() : 0;
    ids.endBarlineId = pSystem->GetEndBarline() ? pSystem->GetEndBarline()->GetObjectId() : 0;
    // Last in the group, so it is the first to be undone; the other records need the part to exist
    // again.
    return transaction.Execute(std::make_unique<COpPartDel>(pScore, nIndex, ids));
}

} // namespace qm
