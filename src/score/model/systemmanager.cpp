/*
 * Keeps the grid of one part: staves are the rows, bar columns (CSystem) are the columns, and the
 * measure at a crossing is listed by both its staff and its column. Two neighbouring columns share
 * one barline object, the end of the left and the start of the right. Loading runs PrepareForRead,
 * SetStaffAt and SetSystemAt, then RepairGrid, which closes the gaps; CheckGrid tests the rules
 * the other methods rely on. Structural edits change both lists, then renumber rows or bars,
 * because index lookups try those cached numbers first. Where the part has a MIDI part, inserting
 * and removing staves and columns carries over to its tracks and systems.
 */
#include "score/model/systemmanager.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/core/rangeworkers.h"
#include "framework/io/zavwriter.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midipart.h"
#include "midi/model/midiscoresync.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scorelogging.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <unordered_set>
#include <utility>

namespace qm {

namespace {

// Deletes the barlines of a list that no bar column took back (each once).
void SystemManagerDeleteLooseBarlines(CScoreObjectList& loose)
{
    std::unordered_set<CScoreObject*> seen;
    for (CScoreObject* pObject : loose) {
        auto* pBarline = static_cast<CBarlineChunk*>(pObject);
        // The set is asked before HasSystem, so a second entry for a barline that this loop has
        // already deleted is skipped without touching the object.
        if (seen.insert(pObject).second && !pBarline->HasSystem())
            delete pBarline;
    }
    loose.clear();
}

// Appends the barlines of a list that no bar column took back to the owning list (each once).
void SystemManagerListLooseBarlines(const CScoreObjectList& loose, CScoreObjectList& toDelete)
{
    std::unordered_set<CScoreObject*> seen;
    for (CScoreObject* pObject : loose) {
        auto* pBarline = static_cast<CBarlineChunk*>(pObject);
        // HasSystem is asked at the end of the whole edit, not when the barline was let go: a
        // barline that one column released and another then took is still in the list but must
        // stay alive.
        if (seen.insert(pObject).second && !pBarline->HasSystem())
            toDelete.push_back(pBarline);
    }
}

// Two staves pair when they have the same kind and the same percussion and tablature tests.
bool SystemManagerStavesMatch(const CStaff& a, const CStaff& b)
{
    return a.GetKind() == b.GetKind() && a.IsPercussion() == b.IsPercussion()
        && a.IsTablature() == b.IsTablature();
}

} // namespace

// A passed counter is kept by pointer, so it must outlive the manager and is advanced for whoever
// else counts with it. With null the manager counts in its own m_ownCounter.
CSystemManager::CSystemManager(DWORD* pIdCounter)
    : m_pIdCounter(pIdCounter ? pIdCounter : &m_ownCounter)
{
}

CSystemManager::~CSystemManager()
{
    // Every spanner a staff destroys leaves its measures, and each leaving would re-time the whole
    // column: the columns go too, so none is timed again.
    CMeasure::CColumnTimesDeferral noRetiming;
    // The measures forget their staves first: the staves go before the columns that own them.
    for (CSystem* pSystem : m_systems) {
        // Null slots are possible here: PrepareForRead creates them and RepairGrid removes them,
        // so a manager destroyed between the two still has some.
        if (!pSystem)
            continue;
        for (int r = 0; r < pSystem->GetMeasureCount(); ++r) {
            if (CMeasure* pMeasure = pSystem->GetMeasure(r))
                pMeasure->SetStaff(nullptr);
        }
    }
    // The list is emptied before the first delete, so anything a staff's destruction asks of this
    // manager meets an empty row list instead of pointers to staves already gone. The columns
    // below are handled the same way.
    std::vector<CStaff*> staves;
    staves.swap(m_staves);
    for (CStaff* pStaff : staves)
        delete pStaff;
    std::vector<CSystem*> systems;
    systems.swap(m_systems);
    for (CSystem* pSystem : systems)
        delete pSystem;
}

CScore* CSystemManager::GetScore() const
{
    // The constructor sets no part; PrepareForRead and the InitNewPart methods do. Without a part
    // there is no score, document settings fall back to their defaults and bar numbering starts at
    // 0.
    return m_pPart ? m_pPart->GetScore() : nullptr;
}

DWORD CSystemManager::NewObjectId()
{
    // Methods here that take an id read 0 as a request for a new one, so 0 must not be used as the
    // id of a real object.
    return NextObjectId(*m_pIdCounter);
}

IScoreDocument* CSystemManager::GetDocumentProperties() const
{
    const CScore* pScore = GetScore();
    return pScore ? pScore->GetOwner() : nullptr;
}

int CSystemManager::GetDocumentInt(UINT nId, int nDefault) const
{
    const CScore* pScore = GetScore();
    return pScore ? pScore->GetDocumentInt(nId, nDefault) : nDefault;
}

void CSystemManager::SetMarked(bool bMarked)
{
    for (CSystem* pSystem : m_systems) {
        if (pSystem)
            pSystem->SetMarked(bMarked);
    }
    for (CStaff* pStaff : m_staves) {
        if (pStaff)
            pStaff->SetMarked(bMarked);
    }
}

namespace {

// The bar columns whose update reads or writes the flags of objects: each flagged object places
// the columns where it sits, or is known to be read by no column walk.
class CMarkedColumns
{
public:
    explicit CMarkedColumns(const CSystemManager& manager)
        : m_manager(manager)
    {
    }

    // False for an object of a kind this does not place: every column is updated then.
    bool Add(CScoreObject* pObject)
    {
        // The first test that fits decides, so an object that would also fit a later test is
        // placed by the earlier one. Keep the order when adding a kind.
        if (auto* pChunk = dynamic_cast<CMeasureChunk*>(pObject)) {
            // A chunk is in a measure's list exactly when it names that measure.
            AddMeasure(pChunk->GetMeasure());
        } else if (dynamic_cast<CNoteBaseChunk*>(pObject)) {
            // Read by no column walk: only spanners read notes, and all of them are updated.
        } else if (auto* pVoice = dynamic_cast<CDurationChunk*>(pObject)) {
            // A voice without a vertical event adds no column and still counts as placed, since no
            // column walk can reach it.
            if (const CVerticalEventChunk* pEvent = pVoice->GetVerticalEvent())
                AddMeasure(pEvent->GetMeasure());
        } else if (auto* pArpeggio = dynamic_cast<IEventArpeggio*>(pObject)) {
            if (const CVerticalEventChunk* pEvent = pArpeggio->GetEvent())
                AddMeasure(pEvent->GetMeasure());
        } else if (auto* pKey = dynamic_cast<CKeySignatureChunk*>(pObject)) {
            // A selected key signature marks every measure it is shared by.
            for (const CMeasure* pUser : pKey->GetUsers())
                AddMeasure(pUser);
        } else if (auto* pTime = dynamic_cast<CTimeSignatureChunk*>(pObject)) {
            for (CSystem* pSystem : pTime->GetSystems())
                AddColumn(pSystem);
        } else if (auto* pMeasure = dynamic_cast<CMeasure*>(pObject)) {
            // A measure in no column is read only by a staff that still lists it.
            if (!pMeasure->GetSystem())
                return !pMeasure->GetStaff();
            AddColumn(pMeasure->GetSystem());
        } else if (auto* pSystem = dynamic_cast<CSystem*>(pObject)) {
            AddColumn(pSystem);
        } else if (!dynamic_cast<CBarlineChunk*>(pObject) && !dynamic_cast<CLongChunkData*>(pObject)
            && !dynamic_cast<CStaff*>(pObject) && !dynamic_cast<CPart*>(pObject)
            && !dynamic_cast<CScore*>(pObject)) {
            // Barlines are read by no column, spanners and staves are all updated, and the part
            // and score are above the columns.
            return false;
        }
        // True means that the object is accounted for, not that a column was added: AddColumn
        // silently drops null columns and those of another manager.
        return true;
    }

    // The columns in walk order. A key signature shared by several measures ends with the value
    // its last measure in that order gives it: a measure selected whole brings that one in too.
    std::vector<CSystem*> Ordered()
    {
        std::unordered_set<const CKeySignatureChunk*> keys;
        // The loop runs by index because AddColumn may append to m_columns inside it, which would
        // invalidate iterators. Columns added this way are examined in turn, so key signatures of
        // their own whole-selected measures are followed too.
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const CSystem* pSystem = m_columns[i];
            for (int nRow = 0; nRow < pSystem->GetMeasureCount(); ++nRow) {
                const CMeasure* pMeasure = pSystem->GetMeasure(nRow);
                const CKeySignatureChunk* pKey = pMeasure ? pMeasure->GetKeySignature() : nullptr;
                // The insert comes last in the test, so a key signature counts as handled only
                // once a whole-selected measure using it was met, and its users are then searched
                // a single time.
                if (!pKey || !pMeasure->IsWholeSelected() || !keys.insert(pKey).second)
                    continue;
                CSystem* pLast = nullptr;
                int nLast = -1;
                for (const CMeasure* pUser : pKey->GetUsers()) {
                    CSystem* pColumn = pUser ? pUser->GetSystem() : nullptr;
                    const int nIndex = m_manager.GetSystemIndex(pColumn);
                    // GetSystemIndex answers INT_MAX for a column that is not held here, which
                    // would otherwise win as the highest index. With users in columns 5, 9 and 2,
                    // nLast goes 5, 9, 9 and column 9 is added, whatever order the users are
                    // listed in. With no user in this part pLast stays null and AddColumn ignores
                    // it.
                    if (pColumn && nIndex != INT_MAX && nIndex > nLast) {
                        nLast = nIndex;
                        pLast = pColumn;
                    }
                }
                AddColumn(pLast);
            }
        }
        std::vector<std::pair<int, CSystem*>> indexed;
        indexed.reserve(m_columns.size());
        for (CSystem* pSystem : m_columns)
            indexed.emplace_back(m_manager.GetSystemIndex(pSystem), pSystem);
        // Sorting pairs compares the index first. Each column is in m_columns once and has its own
        // index, so the pointer never decides the order.
        std::sort(indexed.begin(), indexed.end());
        std::vector<CSystem*> ordered;
        ordered.reserve(indexed.size());
        for (const auto& entry : indexed)
            ordered.push_back(entry.second);
        return ordered;
    }

private:
    void AddMeasure(const CMeasure* pMeasure)
    {
        if (pMeasure)
            AddColumn(pMeasure->GetSystem());
    }
    void AddColumn(CSystem* pSystem)
    {
        // The manager is compared before the index is looked up, which spares a foreign column the
        // search through the whole list. The insert into m_seen stands last, so a column that was
        // refused is not recorded as seen.
        if (pSystem && pSystem->GetSystemManager() == &m_manager
            && m_manager.GetSystemIndex(pSystem) != INT_MAX && m_seen.insert(pSystem).second)
            m_columns.push_back(pSystem);
    }

    const CSystemManager& m_manager;
    std::vector<CSystem*> m_columns;
    std::unordered_set<const CSystem*> m_seen;
};

} // namespace

// Gives the answer of UpdateAllMarked while updating just the columns that flagged objects lead
// to. The columns go first, because a staff is told whether one of its measures came out marked;
// the staves are then all updated.
bool CSystemManager::UpdateMarked()
{
    CMarkedColumns marked(*this);
    bool bPlaced = true;
    CScoreObject::VisitFlaggedObjects([&](CScoreObject* pObject) {
        // The visit cannot be stopped from in here, so after the first object that cannot be
        // placed the remaining ones are passed over.
        if (bPlaced)
            bPlaced = marked.Add(pObject);
    });
    // No column or staff has been updated at this point, so the full walk starts from the same
    // flags as if it had been called directly.
    if (!bPlaced)
        return UpdateAllMarked();
    bool bMarked = false;
    std::unordered_set<const CStaff*> markedStaves;
    for (CSystem* pSystem : marked.Ordered()) {
        if (!pSystem->UpdateMarked())
            continue;
        bMarked = true;
        for (int nRow = 0; nRow < pSystem->GetMeasureCount(); ++nRow) {
            const CMeasure* pMeasure = pSystem->GetMeasure(nRow);
            // A measure without a staff puts null into the set, which does no harm: the staves
            // looked up below are non-null.
            if (pMeasure && pMeasure->IsMarked())
                markedStaves.insert(pMeasure->GetStaff());
        }
    }
    for (CStaff* pStaff : m_staves) {
        if (pStaff && pStaff->UpdateMarked(markedStaves.count(pStaff) != 0))
            bMarked = true;
    }
    return bMarked;
}

bool CSystemManager::UpdateAllMarked()
{
    // Neither loop stops at the first true, because each column and staff has to be updated even
    // when the result is already known.
    bool bMarked = false;
    for (CSystem* pSystem : m_systems) {
        if (pSystem && pSystem->UpdateMarked())
            bMarked = true;
    }
    for (CStaff* pStaff : m_staves) {
        if (pStaff && pStaff->UpdateMarked())
            bMarked = true;
    }
    return bMarked;
}

void CSystemManager::CollectObjects(CScoreObjectList& objects)
{
    for (CSystem* pSystem : m_systems) {
        if (!pSystem)
            continue;
        pSystem->CollectObjects(objects);
        // Each column adds its end barline, and the start barline of the first column alone
        // follows at the end. Since neighbours share barlines, three columns give four barlines
        // with no boundary listed twice.
        if (CBarlineChunk* pEnd = pSystem->GetEndBarline())
            pEnd->CollectObjects(objects);
    }
    for (CStaff* pStaff : m_staves) {
        if (pStaff)
            pStaff->CollectObjects(objects);
    }
    if (const CSystem* pFirst = GetFirstSystem()) {
        if (CBarlineChunk* pStart = pFirst->GetStartBarline())
            pStart->CollectObjects(objects);
    }
}

// --- Creation and reading ---------------------------------------------------------------------------

void CSystemManager::PrepareForRead(CPart* pPart, int nStaffCount, int nSystemCount)
{
    // Negative counts become 0. The resize fills new slots with null but leaves existing entries,
    // and shrinking would drop pointers without deleting their objects, so this belongs before the
    // first SetStaffAt or SetSystemAt.
    m_pPart = pPart;
    m_staves.resize(std::size_t(std::max(nStaffCount, 0)), nullptr);
    m_systems.resize(std::size_t(std::max(nSystemCount, 0)), nullptr);
}

bool CSystemManager::SetStaffAt(int nIndex, CStaff* pStaff)
{
    // False means that nothing was stored by this call, so a staff that had no manager is still
    // the caller's to delete. On success the manager owns it. The row index is not set here; until
    // RepairGrid numbers the rows, GetStaffIndex finds the staff by searching.
    if (nIndex < 0 || !pStaff)
        return false;
    if (pStaff->GetSystemManager()) {
        // Held already: here at this index it is nothing to do, anywhere else it is refused.
        return pStaff->GetSystemManager() == this && GetStaff(nIndex) == pStaff;
    }
    // An index beyond the announced count widens the list. With 2 slots and index 4 it grows to 5,
    // and slots 2 and 3 stay null unless they are read later; RepairGrid closes what is left.
    if (nIndex >= int(m_staves.size()))
        m_staves.resize(std::size_t(nIndex) + 1, nullptr);
    if (m_staves[std::size_t(nIndex)])
        return false;
    m_staves[std::size_t(nIndex)] = pStaff;
    pStaff->SetSystemManager(this);
    return true;
}

bool CSystemManager::SetSystemAt(int nIndex, CSystem* pSystem)
{
    // The rules are those of SetStaffAt, except that the bar index is stored at once. RepairGrid
    // assigns it again, since removing null columns can move the later ones forward.
    if (nIndex < 0 || !pSystem)
        return false;
    if (pSystem->GetSystemManager())
        return pSystem->GetSystemManager() == this && GetSystem(nIndex) == pSystem;
    if (nIndex >= int(m_systems.size()))
        m_systems.resize(std::size_t(nIndex) + 1, nullptr);
    if (m_systems[std::size_t(nIndex)])
        return false;
    m_systems[std::size_t(nIndex)] = pSystem;
    pSystem->SetSystemManager(this);
    pSystem->SetBarIndex(nIndex);
    return true;
}

void CSystemManager::InitNewPart(CPart* pPart)
{
    m_pPart = pPart;
    // The staff has to come before the column, because InsertSystemWithNewIds builds the column's
    // measures from the staves present. Clefs are relinked last, when there are measures to link
    // through.
    InsertStaff(0, CStaff::KIND_MAIN, 0);
    InsertSystemWithNewIds(0, NEW_PART_WIDTH, CBarlineChunk::KIND_SINGLE);
    RenumberBars();
    for (CStaff* pStaff : m_staves)
        pStaff->RelinkClefs();
}

void CSystemManager::InitNewPartWithIds(
    CPart* pPart, DWORD staffId, DWORD systemId, DWORD measureId, DWORD startBarlineId, DWORD endBarlineId)
{
    // Differs from InitNewPart in that the caller supplies the ids, so the same part can be built
    // again with the same ids. Any id given as 0 is replaced by a new one.
    m_pPart = pPart;
    InsertStaff(staffId, CStaff::KIND_MAIN, 0);
    CreateFirstSystem(systemId, measureId, startBarlineId, endBarlineId);
    RenumberBars();
    for (CStaff* pStaff : m_staves)
        pStaff->RelinkClefs();
}

CSystem* CSystemManager::CreateFirstSystem(
    DWORD systemId, DWORD measureId, DWORD startBarlineId, DWORD endBarlineId)
{
    // Works on a part without columns only; otherwise it returns null and changes nothing.
    if (!m_systems.empty())
        return nullptr;
    auto* pSystem = new CSystem(systemId ? systemId : NewObjectId(), 0, this, 0);
    m_systems.push_back(pSystem);
    pSystem->InitFirst(this, m_staves, measureId ? measureId : NewObjectId(), CSystem::DEFAULT_WIDTH);
    // Further staves get their slot and a measure too, so the grid stays whole.
    pSystem->ResizeMeasureSlots(GetStaffCount());
    // Row 0 is left out because InitFirst was given the single measure id for it. For the other
    // rows the staff gets an empty slot first, then CreateMissingMeasures fills it; that method
    // walks m_systems, so the new column must already be in the list.
    for (int r = 1; r < GetStaffCount(); ++r) {
        m_staves[std::size_t(r)]->InsertMeasure(0, nullptr);
        CreateMissingMeasures(r, nullptr);
    }
    pSystem->SetBarline(true, NewBarline(startBarlineId, CBarlineChunk::KIND_SINGLE), nullptr);
    pSystem->SetBarline(false, NewBarline(endBarlineId, CBarlineChunk::KIND_SINGLE), nullptr);
    RenumberBars();
    return pSystem;
}

CBarlineChunk* CSystemManager::NewBarline(DWORD id, int nKind)
{
    // The barline stands in no column yet. The caller has to place it with SetBarline, since
    // nothing in this manager would otherwise reach or delete it.
    return new CBarlineChunk(id ? id : NewObjectId(), m_pPart, nKind);
}

void CSystemManager::RenumberRows()
{
    // GetStaffIndex tries this stored row before it searches, and CheckGrid demands that it match,
    // so it is renewed after each insertion or removal of a staff.
    for (std::size_t r = 0; r < m_staves.size(); ++r) {
        if (m_staves[r])
            m_staves[r]->SetRowIndex(int(r));
    }
}

long long CSystemManager::GetGridCellCount() const
{
    // Null slots are not counted, so this also works during loading: three staves, one of them
    // null, and 100 columns give 200 cells. The factors are widened before multiplying, so the
    // product cannot overflow an int.
    const auto nStaves = std::count_if(m_staves.begin(), m_staves.end(), [](const CStaff* p) { return p; });
    const auto nSystems
        = std::count_if(m_systems.begin(), m_systems.end(), [](const CSystem* p) { return p; });
    return static_cast<long long>(nStaves) * static_cast<long long>(nSystems);
}

void CSystemManager::RebuildColumnSlots(std::vector<CMeasure*>* pDropped)
{
    for (CSystem* pSystem : m_systems) {
        // ResizeMeasureSlots hands back the measures cut off when a column had more rows than
        // there are staves. They are unlinked from both sides but not deleted here; a caller that
        // wants to deal with them gets them through pDropped.
        for (CMeasure* pMeasure : pSystem->ResizeMeasureSlots(GetStaffCount())) {
            pMeasure->SetBarColumn(nullptr);
            pMeasure->SetStaff(nullptr);
            if (pDropped)
                pDropped->push_back(pMeasure);
        }
    }
}

void CSystemManager::RepairGrid()
{
    // Rows of staves that were named but never read leave every column, with their measures.
    std::vector<bool> missingRows(m_staves.size(), false);
    bool bMissing = false;
    for (std::size_t r = 0; r < m_staves.size(); ++r) {
        // Positions refer to the staff list as it was read, so the rows must leave the columns
        // before m_staves is compacted. With staves A, null, C the flags are false, true, false:
        // row 1 leaves every column, and C is then row 1 both in the list and in the columns.
        missingRows[r] = !m_staves[r];
        bMissing = bMissing || missingRows[r];
    }
    m_systems.erase(std::remove(m_systems.begin(), m_systems.end(), nullptr), m_systems.end());
    if (bMissing) {
        qCWarning(lcScoreModel) << "part: staves named without records";
        for (CSystem* pSystem : m_systems) {
            for (CMeasure* pMeasure : pSystem->RemoveMeasureRows(missingRows)) {
                pMeasure->SetBarColumn(nullptr);
                pMeasure->SetStaff(nullptr);
            }
        }
    }
    m_staves.erase(std::remove(m_staves.begin(), m_staves.end(), nullptr), m_staves.end());
    RenumberRows();
    for (std::size_t c = 0; c < m_systems.size(); ++c)
        m_systems[c]->SetBarIndex(int(c));
    // The staff count is final from here on. Columns get exactly that many slots before the staves
    // fill their missing measures, so every crossing has a place to fill.
    RebuildColumnSlots(nullptr);
    for (CStaff* pStaff : m_staves)
        pStaff->FillMissingMeasures();

    // Barlines: the first column has a start barline, every boundary one shared barline, the last
    // column an end barline. Barlines let go here stay with the loader, which deletes what nothing
    // owns.
    CScoreObjectList loose;
    for (std::size_t c = 0; c < m_systems.size(); ++c) {
        CSystem* pSystem = m_systems[c];
        // A start barline that still names a column before it is the end of some other column, so
        // the first column cannot keep it and gets a new one.
        if (c == 0 && (!pSystem->GetStartBarline() || pSystem->GetStartBarline()->GetSystemBefore()))
            pSystem->SetBarline(true, NewBarline(0, CBarlineChunk::KIND_SINGLE), &loose);
        CSystem* pNext = c + 1 < m_systems.size() ? m_systems[c + 1] : nullptr;
        CBarlineChunk* pEnd = pSystem->GetEndBarline();
        if (!pNext) {
            if (!pEnd || pEnd->GetSystemAfter())
                pSystem->SetBarline(false, NewBarline(0, CBarlineChunk::KIND_SINGLE), &loose);
            continue;
        }
        CBarlineChunk* pStart = pNext->GetStartBarline();
        if (pEnd && pEnd == pStart)
            continue;
        // The left column's end barline wins if no column follows it yet, then the right column's
        // start if none precedes it; a new one is made only when both are absent or taken. If E
        // and S are both free, E becomes the shared barline and S is let go into the loose list.
        CBarlineChunk* pShared = nullptr;
        if (pEnd && !pEnd->GetSystemAfter())
            pShared = pEnd;
        else if (pStart && !pStart->GetSystemBefore())
            pShared = pStart;
        else
            pShared = NewBarline(0, CBarlineChunk::KIND_SINGLE);
        pSystem->SetBarline(false, pShared, &loose);
        pNext->SetBarline(true, pShared, &loose);
    }
    for (CSystem* pSystem : m_systems) {
        if (CBarlineChunk* pStart = pSystem->GetStartBarline())
            pStart->SetPart(m_pPart);
        if (CBarlineChunk* pEnd = pSystem->GetEndBarline())
            pEnd->SetPart(m_pPart);
    }
}

bool CSystemManager::CheckGrid(std::string* pReason) const
{
    // The check stops at the first broken rule and describes that one alone. On success pReason is
    // left as it was, so the caller must go by the return value.
    auto fail = [pReason](std::string why) {
        if (pReason)
            *pReason = std::move(why);
        return false;
    };
    const int nStaves = GetStaffCount();
    const int nSystems = GetSystemCount();
    for (int r = 0; r < nStaves; ++r) {
        const CStaff* pStaff = m_staves[std::size_t(r)];
        const std::string at = "staff " + std::to_string(r);
        if (!pStaff)
            return fail(at + " is empty");
        if (pStaff->GetSystemManager() != this || pStaff->GetRowIndex() != r)
            return fail(at + " has a wrong manager or row index");
        // Staves are checked in full before the columns, because the column loop uses each staff
        // without testing it for null and compares its slots with the columns by index.
        if (pStaff->GetMeasureCount() != nSystems)
            return fail(at + " has " + std::to_string(pStaff->GetMeasureCount()) + " slots");
    }
    std::set<const CMeasure*> measures;
    std::set<const CBarlineChunk*> barlines;
    for (int c = 0; c < nSystems; ++c) {
        const CSystem* pSystem = m_systems[std::size_t(c)];
        const std::string at = "bar column " + std::to_string(c);
        if (!pSystem)
            return fail(at + " is empty");
        if (pSystem->GetSystemManager() != this || pSystem->GetBarIndex() != c)
            return fail(at + " has a wrong manager or bar index");
        if (pSystem->GetMeasureCount() != nStaves)
            return fail(at + " has " + std::to_string(pSystem->GetMeasureCount()) + " slots");
        for (int r = 0; r < nStaves; ++r) {
            const CMeasure* pMeasure = pSystem->GetMeasure(r);
            if (!pMeasure)
                return fail(at + " row " + std::to_string(r) + " is empty");
            if (!measures.insert(pMeasure).second)
                return fail(at + " row " + std::to_string(r) + " holds a measure twice");
            if (m_staves[std::size_t(r)]->GetMeasure(c) != pMeasure)
                return fail(at + " row " + std::to_string(r) + " differs from the staff's slot");
            if (pMeasure->GetSystem() != pSystem || pMeasure->GetStaff() != m_staves[std::size_t(r)])
                return fail(at + " row " + std::to_string(r) + " measure links back wrongly");
        }
        const CBarlineChunk* pStart = pSystem->GetStartBarline();
        const CBarlineChunk* pEnd = pSystem->GetEndBarline();
        // A column needs two different barlines: one object cannot be both its start and its end,
        // as it names one column before it and one after it.
        if (!pStart || !pEnd || pStart == pEnd)
            return fail(at + " lacks a barline");
        if (pStart->GetSystemAfter() != pSystem || pEnd->GetSystemBefore() != pSystem)
            return fail(at + " barlines do not know it");
        const CSystem* pPrevious = c > 0 ? m_systems[std::size_t(c) - 1] : nullptr;
        if (pPrevious && pPrevious->GetEndBarline() != pStart)
            return fail(at + " does not share its start barline");
        if (!pPrevious && pStart->GetSystemBefore())
            return fail(at + " first start barline has a column before it");
        if (c + 1 == nSystems && pEnd->GetSystemAfter())
            return fail(at + " last end barline has a column after it");
        // Only the first column adds its start barline, because the start of a later column is the
        // end of its neighbour and is in the set already. Three columns thus put four barlines in
        // the set, and any failed insert means one was used twice.
        if ((c == 0 && !barlines.insert(pStart).second) || !barlines.insert(pEnd).second)
            return fail(at + " barline used twice");
        // Columns at the beginning may have no time signature, but after the first one that has,
        // each later column must have one too, which is what PropagateTimeSignatures brings about.
        if (pPrevious && pPrevious->GetTimeSignature() && !pSystem->GetTimeSignature())
            return fail(at + " lost the time signature in force");
        const CTimeSignatureChunk* pTime = pSystem->GetTimeSignature();
        if (pTime
            && std::find(pTime->GetSystems().begin(), pTime->GetSystems().end(), pSystem)
                == pTime->GetSystems().end())
            return fail(at + " is not among its time signature's columns");
    }
    if (nSystems > 0) {
        // This repeats the count made by RenumberBars, so the two must be changed together. The
        // start barline is used without a test because the loop above has already returned if it
        // was missing.
        int n = GetScore() ? GetDocumentInt(PROP_FIRST_BAR_NUMBER, 1) : 0;
        if (m_systems.front()->GetStartBarline()->GetBarNumber() != n)
            return fail("first bar number");
        for (const CSystem* pSystem : m_systems) {
            n += std::max(pSystem->GetMultiRestCount(), 1);
            if (pSystem->GetEndBarline()->GetBarNumber() != n)
                return fail("bar number at column " + std::to_string(pSystem->GetBarIndex()));
        }
    }
    return true;
}

void CSystemManager::WriteStaves(CZAVWriter& writer, bool bMarkedOnly, int nFirstColumn, int nLastColumn)
{
    for (CStaff* pStaff : m_staves) {
        if (pStaff)
            pStaff->Write(writer, bMarkedOnly, nFirstColumn, nLastColumn);
    }
}

void CSystemManager::WriteSystems(CZAVWriter& writer, bool bMarkedOnly, int nFirstColumn, int nLastColumn)
{
    // The part's first start barline goes out before the columns. Each column is then followed by
    // its end barline, which is also the start of the next one, so the loop does not write the
    // next column's start separately.
    CBarlineChunk* pStart = nullptr;
    if (const CSystem* pFirst = GetFirstSystem()) {
        pStart = pFirst->GetStartBarline();
        if (pStart)
            pStart->Write(writer, bMarkedOnly);
    }
    // The column range is inclusive and cut to the columns that exist, so a caller may pass
    // INT_MAX as the last column to mean up to the end.
    const int nEnd = std::min(nLastColumn, GetSystemCount() - 1);
    for (int c = std::max(nFirstColumn, 0); c <= nEnd; ++c) {
        CSystem* pSystem = m_systems[std::size_t(c)];
        if (!pSystem)
            continue;
        // A save writes every chunk of every column.
        if (!bMarkedOnly)
            PrefetchColumnsAfter(std::size_t(c));
        pSystem->Write(writer, bMarkedOnly, c == nFirstColumn ? pStart : nullptr);
        if (CBarlineChunk* pEnd = pSystem->GetEndBarline())
            pEnd->Write(writer, bMarkedOnly);
    }
}

void CSystemManager::WriteStaffIds(CZAVWriter& writer) const
{
    writer.Write(DWORD(m_staves.size()), 2);
    // A null staff is written as id 0 instead of being left out, so the number of ids agrees with
    // the count written before them.
    for (const CStaff* pStaff : m_staves)
        writer.WriteObjectId(pStaff ? pStaff->GetObjectId() : 0);
}

void CSystemManager::WriteSystemIds(CZAVWriter& writer, int nFirstColumn, int nLastColumn) const
{
    const int nFirst = std::max(nFirstColumn, 0);
    const int nEnd = std::min(nLastColumn, GetSystemCount() - 1);
    // The count uses the same cut bounds as the loop below, so both always agree. A range from 5
    // to 3 gives 3 - 5 + 1 = -1, which is written as 0, and the loop does not run.
    writer.Write(DWORD(std::max(nEnd - nFirst + 1, 0)), 2);
    for (int c = nFirst; c <= nEnd; ++c) {
        const CSystem* pSystem = m_systems[std::size_t(c)];
        writer.WriteObjectId(pSystem ? pSystem->GetObjectId() : 0);
    }
}

// --- Staves -------------------------------------------------------------------------------------------

CStaff* CSystemManager::GetStaff(int nIndex) const
{
    if (nIndex < 0 || nIndex >= int(m_staves.size()))
        return nullptr;
    return m_staves[std::size_t(nIndex)];
}

int CSystemManager::GetMainStaffCount() const
{
    return int(std::count_if(
        m_staves.begin(), m_staves.end(), [](const CStaff* pStaff) { return pStaff && !pStaff->IsOssia(); }));
}

CStaff* CSystemManager::GetMainStaff(int n) const
{
    int nSeen = 0;
    for (CStaff* pStaff : m_staves) {
        // The counter moves only for staves that pass both tests before it. With a main staff, an
        // ossia and a main staff, n = 1 skips the ossia and returns the third; a negative or too
        // large n returns null.
        if (pStaff && !pStaff->IsOssia() && nSeen++ == n)
            return pStaff;
    }
    return nullptr;
}

int CSystemManager::GetStaffIndex(const CStaff* pStaff) const
{
    if (!pStaff)
        return INT_MAX;
    // The staff's stored row is just a first guess, verified against the list, so an outdated or
    // unset row costs a search but gives no wrong answer. INT_MAX, not -1, means that the staff is
    // not held here, and callers have to test for it before using the result.
    const int nRow = pStaff->GetRowIndex();
    if (GetStaff(nRow) == pStaff)
        return nRow;
    const auto it = std::find(m_staves.begin(), m_staves.end(), pStaff);
    return it == m_staves.end() ? INT_MAX : int(it - m_staves.begin());
}

int CSystemManager::GetMainStaffIndex(const CStaff* pStaff) const
{
    int n = 0;
    for (const CStaff* pEach : m_staves) {
        // Ossia staves are passed over before the comparison, so asking for the index of an ossia
        // gives INT_MAX, just as for a staff that is not in the list.
        if (!pEach || pEach->IsOssia())
            continue;
        if (pEach == pStaff)
            return n;
        ++n;
    }
    return INT_MAX;
}

bool CSystemManager::HoldsStaff(const CStaff* pStaff) const
{
    // A staff's manager is set only by the manager that holds it.
    return pStaff && pStaff->GetSystemManager() == this;
}

CStaff* CSystemManager::FindStaff(DWORD id) const
{
    for (CStaff* pStaff : m_staves) {
        if (pStaff && pStaff->GetObjectId() == id)
            return pStaff;
    }
    return nullptr;
}

bool CSystemManager::HasPercussionStaff() const
{
    return std::any_of(m_staves.begin(), m_staves.end(),
        [](const CStaff* pStaff) { return pStaff && pStaff->IsPercussion(); });
}

CLongChunkData* CSystemManager::FindLongChunkData(DWORD id) const
{
    for (const CStaff* pStaff : m_staves) {
        if (CLongChunkData* pData = pStaff ? pStaff->FindLongChunkData(id) : nullptr)
            return pData;
    }
    return nullptr;
}

CMeasure* CSystemManager::GetTopMeasure(bool bVisibleOnly) const
{
    // Without the visibility condition the answer is the measure at row 0, column 0, hidden or
    // not. With it the first column picks its first visible measure, which can be on a lower row.
    if (!bVisibleOnly) {
        const CStaff* pFirst = GetStaff(0);
        return pFirst ? pFirst->GetMeasure(0) : nullptr;
    }
    const CSystem* pFirst = GetFirstSystem();
    return pFirst ? pFirst->GetFirstVisibleMeasure() : nullptr;
}

CStaff* CSystemManager::InsertStaff(DWORD id, int nKind, int nIndex)
{
    // The index is clamped, so with 2 staves an index of 7 appends at row 2. The staff list and
    // all columns receive a slot at the same row, but the slots stay empty: where there are
    // columns already, the caller has to follow with CreateMissingMeasures.
    const int nAt = std::clamp(nIndex, 0, GetStaffCount());
    auto* pStaff = new CStaff(id ? id : NewObjectId());
    pStaff->Init(this, nAt, GetSystemCount());
    pStaff->SetKind(nKind);
    m_staves.insert(m_staves.begin() + nAt, pStaff);
    RenumberRows();
    for (CSystem* pSystem : m_systems)
        pSystem->InsertMeasureSlot(nAt);
    // A main staff plays: its track is there at once, so its measures reach the MIDI side.
    if (auto* pMidiPart = m_pPart ? m_pPart->GetMidiPart() : nullptr; pMidiPart && !pStaff->IsOssia())
        AddMidiTrack(*pStaff, *pMidiPart);
    return pStaff;
}

CStaff* CSystemManager::InsertStaffUndoable(
    CEditTransaction* pTransaction, int nKind, int nIndex, const CStaff* pModel)
{
    CStaff* pStaff = nullptr;
    if (pTransaction && pTransaction->IsRecording()) {
        // The id is chosen before the operation runs because Execute does not hand the new staff
        // back; FindStaff looks it up by this id afterwards. If nothing is being recorded, or the
        // operation left no such staff, the staff is inserted directly.
        const DWORD staffId = NewObjectId();
        pTransaction->Execute(std::make_unique<COpStaffIns>(m_pPart, nIndex, staffId, nKind));
        pStaff = FindStaff(staffId);
    }
    if (!pStaff)
        pStaff = InsertStaff(0, nKind, nIndex);
    return CreateStaffMeasures(pTransaction, pStaff->GetObjectId(), pModel);
}

CStaff* CSystemManager::CreateStaffMeasures(
    CEditTransaction* pTransaction, DWORD staffId, const CStaff* pModel)
{
    CStaff* pStaff = FindStaff(staffId);
    if (!pStaff)
        return nullptr;
    const int nRow = pStaff->GetRowIndex();
    std::vector<bool> bNew;
    // Which columns lack a measure is noted before the gaps are filled. Afterwards old and new
    // measures could not be told apart, and the model's format would be copied over measures that
    // existed before.
    for (const CSystem* pSystem : m_systems)
        bNew.push_back(pSystem && !pSystem->GetMeasure(nRow));
    CreateMissingMeasures(nRow, pTransaction);
    // The model must belong to this manager, because its row number is used in this manager's own
    // columns. Without a usable model the new measures simply stay as created.
    if (!pModel || pModel == pStaff || pModel->GetSystemManager() != this)
        return pStaff;
    const int nModelRow = pModel->GetRowIndex();
    for (std::size_t i = 0; i < m_systems.size(); ++i) {
        CSystem* pSystem = m_systems[i];
        // bNew is false for a null column, so the column is used only where it exists.
        CMeasure* pSource = bNew[i] ? pSystem->GetMeasure(nModelRow) : nullptr;
        if (CMeasure* pTarget = pSource ? pSystem->GetMeasure(nRow) : nullptr)
            pSource->CopyFormatTo(pTarget, pTransaction, false, false);
    }
    const CMeasure* pModelFirst = pModel->GetMeasure(0);
    const CClefChunk* pModelClef = pModelFirst ? pModelFirst->GetStartClef() : nullptr;
    CMeasure* pFirst = pStaff->GetMeasure(0);
    // The model's clef is taken over only if the new staff has none at its start. The clef is
    // inserted first and then changed if the kinds differ: through the transaction while one is
    // recording, so that undo covers it, and directly otherwise.
    if (pModelClef && pFirst && !pFirst->GetStartClef()) {
        CClefChunk* pClef = CClefChunk::Insert(pTransaction, pFirst, 0, NewObjectId());
        if (pClef && pClef->GetKind() != pModelClef->GetKind()) {
            if (pTransaction && pTransaction->IsRecording())
                CClefChunk::ChangeType(pClef, pTransaction, pModelClef->GetKind());
            else
                pClef->SetKindDirect(pModelClef->GetKind());
        }
    }
    return pStaff;
}

void CSystemManager::CreateMissingMeasures(int nRow, CEditTransaction* pTransaction, DWORD* pIdCounter)
{
    // With a counter passed in, ids are drawn from it and the manager's own counter stays
    // untouched.
    const auto newId = [this, pIdCounter] { return pIdCounter ? NextObjectId(*pIdCounter) : NewObjectId(); };
    CStaff* pStaff = GetStaff(nRow);
    if (!pStaff)
        return;
    const bool bRecording = pTransaction && pTransaction->IsRecording();
    for (CSystem* pSystem : m_systems) {
        // Columns that already have a measure in this row are skipped, so the method can be
        // repeated and run over a partly filled row.
        if (!pSystem || pSystem->GetMeasure(nRow))
            continue;
        if (bRecording) {
            // While recording, each measure is created by an operation of its own, so undo can
            // take it away again; otherwise the measure is attached directly.
            pTransaction->Execute(std::make_unique<COpMeasureCreate>(pStaff, pSystem, newId()));
            continue;
        }
        auto* pMeasure = new CMeasure(newId());
        pMeasure->Attach(pSystem, pStaff);
    }
}

void CSystemManager::RemoveStaff(CStaff* pStaff)
{
    const int nRow = GetStaffIndex(pStaff);
    if (nRow == INT_MAX)
        return;
    for (CSystem* pSystem : m_systems) {
        // The measure is out of the column and knows neither staff nor column by the time it is
        // deleted, so its destruction has no link back into the grid. Unlike TakeStaff, this
        // destroys the staff and its measures for good.
        if (CMeasure* pMeasure = pSystem->RemoveMeasureSlot(nRow)) {
            pMeasure->SetStaff(nullptr);
            pMeasure->SetBarColumn(nullptr);
            delete pMeasure;
        }
    }
    m_staves.erase(m_staves.begin() + nRow);
    pStaff->SetSystemManager(nullptr);
    // Its track goes with it, so that the MIDI side never plays a staff the score has lost.
    if (CMidiTrack* pTrack = pStaff->GetMidiTrack(); pTrack && pTrack->GetPart())
        pTrack->GetPart()->RemoveTrack(pTrack, true);
    delete pStaff;
    RenumberRows();
}

void CSystemManager::TakeStaff(CStaff* pStaff)
{
    const int nRow = GetStaffIndex(pStaff);
    if (nRow == INT_MAX)
        return;
    // Nothing is deleted here. The measures lose their column but keep their staff, and the caller
    // becomes the owner of the staff, which no longer knows this manager. Its MIDI track is left
    // as it is.
    for (CSystem* pSystem : m_systems) {
        if (CMeasure* pMeasure = pSystem->RemoveMeasureSlot(nRow))
            pMeasure->SetBarColumn(nullptr);
    }
    m_staves.erase(m_staves.begin() + nRow);
    pStaff->SetSystemManager(nullptr);
    RenumberRows();
}

void CSystemManager::SetPianoPanning(CEditTransaction* pTransaction, CStaff* pUpper, CStaff* pLower)
{
    // Both values lie 50 away from 64, the middle of the MIDI pan range: 64 + 50 = 114 for the
    // upper staff, 64 - 50 = 14 for the lower. Either staff may be null and is then skipped.
    constexpr int kRightHandPan = 114;
    constexpr int kLeftHandPan = 14;
    if (pUpper)
        pUpper->SetVoicesPan(pTransaction, kRightHandPan);
    if (pLower)
        pLower->SetVoicesPan(pTransaction, kLeftHandPan);
}

bool CSystemManager::SwapMeasures(CStaff* pStaffA, int nBarA, CStaff* pStaffB, int nBarB)
{
    // All tests come before the first change, so false means that the grid is as it was. Swapping
    // a place with itself counts as success.
    CSystem* pColumnA = GetSystem(nBarA);
    CSystem* pColumnB = GetSystem(nBarB);
    if (!pStaffA || !pStaffB || !pColumnA || !pColumnB || pStaffA->GetSystemManager() != this
        || pStaffB->GetSystemManager() != this)
        return false;
    CMeasure* pX = pStaffA->GetMeasure(nBarA);
    CMeasure* pY = pStaffB->GetMeasure(nBarB);
    if (!pX || !pY)
        return false;
    if (pX == pY)
        return true;

    // The MIDI measures belong to the tracks of the old places: they go, and the moved measures
    // get new ones below.
    const bool bMidi = pStaffA->GetKind() == 0 && pStaffB->GetKind() == 0;
    if (bMidi) {
        for (CMeasure* pMeasure : { pX, pY }) {
            CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure();
            if (CMidiTrack* pTrack = pMidiMeasure ? pMidiMeasure->GetTrack() : nullptr)
                pTrack->UnlinkMeasure(pMidiMeasure, false, true);
        }
    }

    const auto takeTrackName = [](CMeasure* pMeasure) {
        auto* pName = dynamic_cast<CMetaEvChunk*>(
            pMeasure->GetFirstMidiChunk(CMetaEvChunk::TAG, int(CMidiChunk::META_TRACK_NAME)));
        if (pName)
            pMeasure->RemoveChunk(pName, false, nullptr);
        return pName;
    };
    // A track name belongs to the place, not to the music: the name found in X goes into Y, which
    // takes over X's place, and the other way round. Without this the swap would move the names
    // between tracks as well.
    CMetaEvChunk* pNameX = takeTrackName(pX);
    CMetaEvChunk* pNameY = takeTrackName(pY);

    const int nRowA = pStaffA->GetRowIndex();
    const int nRowB = pStaffB->GetRowIndex();
    // Both measures leave their columns before either is set again, so no slot still holds one
    // while the other comes in. Columns and staves are then both updated, as each keeps its own
    // list of the same measures.
    pColumnA->TakeMeasure(nRowA);
    pColumnB->TakeMeasure(nRowB);
    pColumnA->SetMeasure(nRowA, pY);
    pColumnB->SetMeasure(nRowB, pX);
    pStaffA->SetMeasure(nBarA, pY);
    pStaffB->SetMeasure(nBarB, pX);

    if (pNameX)
        pY->AddChunk(pNameX);
    if (pNameY)
        pX->AddChunk(pNameY);

    if (bMidi) {
        // A track takes its measures in bar order, so the earlier bar goes in first.
        std::pair<CMeasure*, CSystem*> moved[2] = { { pY, pColumnA }, { pX, pColumnB } };
        // With nBarA = 5 and nBarB = 2 the array starts with Y for bar 5, so the entries are
        // exchanged and X for bar 2 goes in first.
        if (nBarB < nBarA)
            std::swap(moved[0], moved[1]);
        for (const auto& [pMeasure, pColumn] : moved) {
            CMidiSystem* pMidiSystem = pColumn->GetMidiSystem();
            if (CMidiMeasure* pMidiMeasure
                = pMidiSystem ? AddMidiMeasure(*pMeasure, *pMidiSystem) : nullptr) {
                pMidiMeasure->Invalidate(false);
                pMidiMeasure->FlushRendering(true);
            }
        }
    }
    return true;
}

void CSystemManager::SetGrandStaffGrouping(CEditTransaction* pTransaction)
{
    // The grouping is defined for exactly two main staves; with any other number the flags stay
    // untouched.
    if (GetMainStaffCount() != 2)
        return;
    constexpr DWORD kGrandStaffBits = 0x770;
    int nMainPassed = 0;
    for (CStaff* pStaff : m_staves) {
        DWORD flags = pStaff->GetGroupFlags() & ~kGrandStaffBits;
        if (!pStaff->IsOssia()) {
            // Staves in the order ossia, main, ossia, main, ossia become: ungrouped, start, inner,
            // end, ungrouped. Only an ossia met after exactly one main staff lies within the
            // group; those outside just have the old bits cleared.
            flags |= nMainPassed == 0 ? (CStaff::GROUP_GRAND_STAFF | CStaff::GROUP_GRAND_STAFF_START)
                                      : (CStaff::GROUP_GRAND_STAFF | CStaff::GROUP_GRAND_STAFF_END);
            ++nMainPassed;
        } else if (nMainPassed == 1) {
            flags |= CStaff::GROUP_GRAND_STAFF;
        }
        // Staves whose flags are already right are not set again, so they add nothing to the
        // transaction.
        if (flags != pStaff->GetGroupFlags())
            pStaff->SetGroupFlags(pTransaction, flags);
    }
}

// --- Bar columns ------------------------------------------------------------------------------------

CSystem* CSystemManager::GetSystem(int nIndex) const
{
    if (nIndex < 0 || nIndex >= int(m_systems.size()))
        return nullptr;
    return m_systems[std::size_t(nIndex)];
}

int CSystemManager::GetSystemIndex(const CSystem* pSystem) const
{
    if (!pSystem)
        return INT_MAX;
    // The stored bar index is a guess checked against the list. Between inserting a column and
    // RenumberBars the columns behind it carry outdated numbers; for those the search below still
    // finds the right place. INT_MAX means not held here.
    const int nIndex = pSystem->GetBarIndex();
    if (GetSystem(nIndex) == pSystem)
        return nIndex;
    const auto it = std::find(m_systems.begin(), m_systems.end(), pSystem);
    return it == m_systems.end() ? INT_MAX : int(it - m_systems.begin());
}

bool CSystemManager::HoldsSystem(const CSystem* pSystem) const
{
    // A column's manager is set only by the manager that holds it.
    return pSystem && pSystem->GetSystemManager() == this;
}

CSystem* CSystemManager::FindSystem(DWORD id) const
{
    for (CSystem* pSystem : m_systems) {
        if (pSystem && pSystem->GetObjectId() == id)
            return pSystem;
    }
    return nullptr;
}

CBarlineChunk* CSystemManager::FindBarline(DWORD id) const
{
    for (const CSystem* pSystem : m_systems) {
        if (!pSystem)
            continue;
        if (pSystem->GetStartBarline() && pSystem->GetStartBarline()->GetObjectId() == id)
            return pSystem->GetStartBarline();
        if (pSystem->GetEndBarline() && pSystem->GetEndBarline()->GetObjectId() == id)
            return pSystem->GetEndBarline();
    }
    return nullptr;
}

int CSystemManager::GetFirstBarNumber() const
{
    const CSystem* pFirst = GetFirstSystem();
    return pFirst && pFirst->GetStartBarline() ? pFirst->GetStartBarline()->GetBarNumber() : 0;
}

int CSystemManager::GetLastBarNumber() const
{
    const CSystem* pLast = GetLastSystem();
    // The number is read from the start barline, because the end barline carries the number of the
    // bar that would follow. With three single bars starting at 1 the last column starts at 3 and
    // ends at 4, and the answer is 3.
    return pLast && pLast->GetStartBarline() ? pLast->GetStartBarline()->GetBarNumber() : 0;
}

CSystem* CSystemManager::InsertSystem(DWORD id, DWORD barlineId, int nIndex, bool bAttachBefore)
{
    // The new column has slots but no measures, so the caller has to create them, as
    // InsertSystemUndoable does. The index is clamped to the existing range. The branches below
    // decide on which side of the column the new barline stands.
    const bool bWasEmpty = m_systems.empty();
    const int i = std::clamp(nIndex, 0, GetSystemCount());
    auto* pSystem = new CSystem(id ? id : NewObjectId(), GetStaffCount(), this, i);
    m_systems.insert(m_systems.begin() + i, pSystem);
    for (CStaff* pStaff : m_staves)
        pStaff->InsertMeasure(i, nullptr);
    CBarlineChunk* pNew = NewBarline(barlineId, CBarlineChunk::KIND_SINGLE);
    CSystem* pPrevious = GetSystem(i - 1);
    CSystem* pNext = GetSystem(i + 1);
    CScoreObjectList loose;
    if (bWasEmpty) {
        // A part without columns: both barlines are new.
        pSystem->SetBarline(true, pNew, &loose);
        pSystem->SetBarline(false, NewBarline(0, CBarlineChunk::KIND_SINGLE), &loose);
    } else if (pPrevious && !bAttachBefore) {
        CBarlineChunk* pShared = pPrevious->GetEndBarline();
        // Between P and Q, the old barline stays P's end and becomes the new column's start, and
        // the new barline separates the new column from Q. Q is moved to the new barline first, so
        // that the old one has no column after it when the new column takes it.
        if (pNext)
            pNext->SetBarline(true, pNew, &loose);
        pSystem->SetBarline(true, pShared, &loose);
        pSystem->SetBarline(false, pNew, &loose);
    } else if (pNext) {
        CBarlineChunk* pShared = pNext->GetStartBarline();
        // The mirror case: the old barline stays Q's start and becomes the new column's end, and
        // the new one goes between P and the new column. An insertion at index 0 also lands here
        // without bAttachBefore, since there is no column before it.
        if (pPrevious)
            pPrevious->SetBarline(false, pNew, &loose);
        pSystem->SetBarline(false, pShared, &loose);
        pSystem->SetBarline(true, pNew, &loose);
    } else {
        // Last position, attach before set: the former last barline moves to the new column's end.
        CBarlineChunk* pLast = pPrevious->GetEndBarline();
        // A previous column is certain to exist here: the part was not empty and nothing follows
        // the insertion point. It is given the new barline first, which frees its former end for
        // the new column.
        pPrevious->SetBarline(false, pNew, &loose);
        pSystem->SetBarline(false, pLast, &loose);
        pSystem->SetBarline(true, pNew, &loose);
    }
    SystemManagerDeleteLooseBarlines(loose);
    // This covers a neighbour that had no barline to share: the null it passed on is replaced, so
    // the new column ends up with both barlines in every case.
    if (!pSystem->GetStartBarline())
        pSystem->SetBarline(true, NewBarline(0, CBarlineChunk::KIND_SINGLE), nullptr);
    if (!pSystem->GetEndBarline())
        pSystem->SetBarline(false, NewBarline(0, CBarlineChunk::KIND_SINGLE), nullptr);
    RenumberBars();
    // The time signature comes from the column before. A column inserted at the front gets none
    // here.
    if (pPrevious && pPrevious->GetTimeSignature())
        pSystem->SetTimeSignature(pPrevious->GetTimeSignature());
    if (auto* pMidiPart = m_pPart ? m_pPart->GetMidiPart() : nullptr)
        AddMidiSystem(*pSystem, *pMidiPart);
    return pSystem;
}

CSystem* CSystemManager::InsertSystemUndoable(CEditTransaction* pTransaction, int nIndex, bool bAttachBefore)
{
    // Both ids are fixed before the choice between operation and direct insertion, so either way
    // yields the same ids, and FindSystem can find the column after the operation has run.
    const DWORD systemId = NewObjectId();
    const DWORD barlineId = NewObjectId();
    CSystem* pSystem = nullptr;
    if (pTransaction && pTransaction->IsRecording()) {
        // A new first column takes the new barline at its start, as the direct insertion does.
        const bool bStartSide = bAttachBefore || (nIndex <= 0 && !m_systems.empty());
        pTransaction->Execute(
            std::make_unique<COpSystemIns>(m_pPart, systemId, barlineId, nIndex, bStartSide));
        pSystem = FindSystem(systemId);
    }
    if (!pSystem)
        pSystem = InsertSystem(systemId, barlineId, nIndex, bAttachBefore);
    for (int r = 0; r < GetStaffCount(); ++r)
        CreateMissingMeasures(r, pTransaction);
    // A spanner across the insertion point reaches over the new column too; at either end of the
    // part no spanner can cross it.
    const int nAt = GetSystemIndex(pSystem);
    if (pSystem && nAt > 0 && nAt < GetSystemCount() - 1)
        UpdateAllSpannerAnchors();
    if (CMidiSystem* pMidiSystem = pSystem ? pSystem->GetMidiSystem() : nullptr) {
        if (CMidiPart* pMidiPart = pMidiSystem->GetPart())
            RepairMeterEvents(*pMidiPart);
        // Fermatas keep their tempo events in the bar's first track, whose later bars moved on.
        for (int i = nAt + 1; i < GetSystemCount(); ++i)
            GetSystem(i)->UpdateFermataMidi();
    }
    return pSystem;
}

CSystem* CSystemManager::InsertSystemWithNewIds(int nIndex, int nWidth, int nBarlineType)
{
    const int i = std::clamp(nIndex, 0, GetSystemCount());
    auto* pSystem = new CSystem(NewObjectId(), 0, this, i);
    m_systems.insert(m_systems.begin() + i, pSystem);
    for (CStaff* pStaff : m_staves) {
        // The new column is already in m_systems, so GetSystemCount() - 1 is the former number of
        // columns. With 4 columns including the new one, a staff with 1 slot is widened to 3, and
        // index i is then a valid place to insert.
        if (pStaff->GetMeasureCount() < GetSystemCount() - 1)
            pStaff->ResizeMeasureSlots(GetSystemCount() - 1);
    }
    pSystem->InitForStaves(this, m_staves, i, nWidth);
    CSystem* pPrevious = GetSystem(i - 1);
    CSystem* pNext = GetSystem(i + 1);
    CScoreObjectList loose;
    CBarlineChunk* pEnd = NewBarline(0, nBarlineType);
    // The new end barline always goes behind the new column, whose start is the previous column's
    // end if there is one. At the front both are new, and the next column's former start is let go
    // into the loose list.
    CBarlineChunk* pStart = pPrevious ? pPrevious->GetEndBarline() : NewBarline(0, nBarlineType);
    if (pNext)
        pNext->SetBarline(true, pEnd, &loose);
    pSystem->SetBarline(true, pStart, &loose);
    pSystem->SetBarline(false, pEnd, &loose);
    SystemManagerDeleteLooseBarlines(loose);
    if (!pSystem->GetStartBarline())
        pSystem->SetBarline(true, NewBarline(0, nBarlineType), nullptr);
    if (pPrevious && pPrevious->GetTimeSignature())
        pSystem->SetTimeSignature(pPrevious->GetTimeSignature());
    RenumberBars();
    if (auto* pMidiPart = m_pPart ? m_pPart->GetMidiPart() : nullptr) {
        if (CMidiSystem* pMidiSystem = AddMidiSystem(*pSystem, *pMidiPart)) {
            for (int r = 0; r < pSystem->GetMeasureCount(); ++r) {
                CMeasure* pMeasure = pSystem->GetMeasure(r);
                // Measures that already have a MIDI object are left alone, so none is added to the
                // MIDI side twice.
                if (pMeasure && !pMeasure->GetMidiObject())
                    AddMidiMeasure(*pMeasure, *pMidiSystem);
            }
        }
    }
    return pSystem;
}

void CSystemManager::RemoveSystem(CSystem* pSystem, bool bDropStartBarline, CScoreObjectList& toDelete)
{
    // A column not held here is ignored and toDelete stays unchanged. Otherwise the column and the
    // barlines it leaves unused are handed over in toDelete, not deleted, so the caller owns them
    // from then on.
    const int nIndex = GetSystemIndex(pSystem);
    if (nIndex == INT_MAX)
        return;
    CSystem* pPrevious = GetSystem(nIndex - 1);
    CSystem* pNext = GetSystem(nIndex + 1);
    CBarlineChunk* pStart = pSystem->GetStartBarline();
    CBarlineChunk* pEnd = pSystem->GetEndBarline();
    CScoreObjectList loose;
    // For columns P, X, Q with barlines 1 between P and X and 2 between X and Q, dropping the
    // start of X lets go of 1 and makes 2 the end of P; otherwise 2 is let go and 1 becomes the
    // start of Q. Links are cleared before the surviving barline is set, so that its side is free.
    if (bDropStartBarline) {
        if (pPrevious)
            pPrevious->ClearBarline(false, &loose);
        pSystem->ClearBarline(true, &loose);
        if (pPrevious && pEnd) {
            pSystem->ClearBarline(false, &loose);
            pPrevious->SetBarline(false, pEnd, &loose);
        }
    } else {
        if (pNext)
            pNext->ClearBarline(true, &loose);
        pSystem->ClearBarline(false, &loose);
        if (pNext && pStart) {
            pSystem->ClearBarline(true, &loose);
            pNext->SetBarline(true, pStart, &loose);
        }
    }
    // At the ends of the part there may be no neighbour to take a barline over, so whatever X
    // still holds is released here. A barline that the neighbour on the other side keeps may be in
    // the loose list too, but it still has a system and is not listed for deletion.
    pSystem->ClearBarline(true, &loose);
    pSystem->ClearBarline(false, &loose);
    if (CMidiSystem* pMidiSystem = pSystem->GetMidiSystem()) {
        if (CMidiPart* pMidiPart = pMidiSystem->GetPart())
            pMidiPart->RemoveSystem(pMidiSystem, true);
    }
    m_systems.erase(m_systems.begin() + nIndex);
    for (CStaff* pStaff : m_staves)
        pStaff->EraseMeasureSlot(nIndex);
    // The measures stay with the column, which no longer stands in any staff.
    for (int r = 0; r < pSystem->GetMeasureCount(); ++r) {
        if (CMeasure* pMeasure = pSystem->GetMeasure(r))
            pMeasure->SetStaff(nullptr);
    }
    pSystem->SetSystemManager(nullptr);
    RenumberBars();
    toDelete.push_back(pSystem);
    // This has to follow all barline changes, because only then does HasSystem tell which barlines
    // are really unused.
    SystemManagerListLooseBarlines(loose, toDelete);
}

void CSystemManager::RenumberBars()
{
    if (m_systems.empty())
        return;
    // Without a score the count starts at 0 instead of the document's first bar number. The list
    // must be free of null columns here, which RepairGrid ensures after loading.
    int n = GetScore() ? GetDocumentInt(PROP_FIRST_BAR_NUMBER, 1) : 0;
    if (CBarlineChunk* pStart = m_systems.front()->GetStartBarline())
        pStart->SetBarNumber(n);
    for (std::size_t c = 0; c < m_systems.size(); ++c) {
        CSystem* pSystem = m_systems[c];
        // A column that stands for a multi-bar rest counts as that many bars, any other as one.
        // Starting at 1 with rest counts 0, 4, 0, the end barlines get 2, 6 and 7, so the column
        // after the rest begins with bar 6.
        n += std::max(pSystem->GetMultiRestCount(), 1);
        if (CBarlineChunk* pEnd = pSystem->GetEndBarline())
            pEnd->SetBarNumber(n);
        pSystem->SetBarIndex(int(c));
    }
}

void CSystemManager::ChangeSpacingAll(CEditTransaction* pTransaction, int nSpacing)
{
    for (CSystem* pBar : m_systems)
        pBar->SetParamUndoable(pTransaction, 0, nSpacing);
}

void CSystemManager::PropagateTimeSignatures()
{
    CTimeSignatureChunk* pCurrent = nullptr;
    std::vector<CTimeSignatureChunk*> joined;
    std::vector<CSystem*> firstJoiners;
    bool bPreviousJoined = false;
    for (CSystem* pSystem : m_systems) {
        // Noted before the column joins, because joining changes what GetTimeSignature would
        // answer. Columns before the first time signature do not join and stay without one.
        const bool bJoins = !pSystem->GetTimeSignature() && pCurrent;
        if (pSystem->GetTimeSignature()) {
            pCurrent = pSystem->GetTimeSignature();
        } else if (pCurrent) {
            pSystem->JoinTimeSignature(pCurrent);
            if (joined.empty() || joined.back() != pCurrent)
                joined.push_back(pCurrent);
            // With columns T1, none, none, T2, none, the second and third join T1 and the fifth
            // joins T2. Only the second and fifth are first joiners, as the third follows a column
            // that has just joined.
            if (!bPreviousJoined)
                firstJoiners.push_back(pSystem);
        }
        bPreviousJoined = bJoins;
    }
    // Sorting waits until all columns have joined, so each time signature is put in order once per
    // stretch instead of after each join.
    for (CTimeSignatureChunk* pTimeSignature : joined)
        pTimeSignature->SortSystems();
    // Bound MIDI bars still play the 4/4 of a bar without a meter; pushing from the first bar of
    // each joined stretch retimes it and every bar after it.
    for (CSystem* pSystem : firstJoiners)
        pSystem->PushMeterToMidi();
}

void CSystemManager::ScaleWidths(int nPercent)
{
    for (CSystem* pSystem : m_systems) {
        // The product is formed in 64 bits because percent times width may exceed an int, and the
        // result is cut to the int range. The division truncates: 75 percent of 333 is 24975 / 100
        // = 249.
        const std::int64_t nWidth = std::int64_t(nPercent) * pSystem->GetWidth() / 100;
        pSystem->Resize(nullptr, int(std::clamp<std::int64_t>(nWidth, INT_MIN, INT_MAX)));
    }
}

void CSystemManager::PrefetchColumnsAfter(std::size_t nSystem) const
{
    // The columns ahead, their measures, their chunk lists and their chunks are asked from memory
    // in stages, so that each is there when the walk reaches it.
    const auto eachMeasureOf = [this](std::size_t nAhead, auto&& fetch) {
        if (nAhead < m_systems.size() && m_systems[nAhead]) {
            const CSystem* pSystem = m_systems[nAhead];
            for (int r = 0; r < pSystem->GetMeasureCount(); ++r) {
                if (const CMeasure* pMeasure = pSystem->GetMeasure(r))
                    fetch(pMeasure);
            }
        }
    };
    // For nSystem = 10 this asks for column 14 itself, the measures of 13, the chunk lists of 12
    // and the chunks of 11. Each stage follows pointers that an earlier step of the walk has
    // already asked for. Results do not depend on it, and near the end the stages without a column
    // are skipped.
    if (nSystem + 4 < m_systems.size())
        PrefetchScoreObject(m_systems[nSystem + 4]);
    eachMeasureOf(nSystem + 3, [](const CMeasure* pMeasure) { PrefetchScoreObject(pMeasure); });
    eachMeasureOf(nSystem + 2, [](const CMeasure* pMeasure) { pMeasure->PrefetchChunkList(); });
    eachMeasureOf(nSystem + 1, [](const CMeasure* pMeasure) { pMeasure->PrefetchChunks(); });
}

void CSystemManager::RecalcMeasureTimes()
{
    // Timing reads every chunk of every column.
    for (std::size_t s = 0; s < m_systems.size(); ++s) {
        PrefetchColumnsAfter(s);
        m_systems[s]->RecalcMeasureTimes();
    }
}

void CSystemManager::RecalcLoadedMeasureTimes()
{
    // Fewer columns are timed faster than a thread starts.
    constexpr std::size_t kColumnsPerWorker = 512;
    // Each worker times its own range of columns, so timing one column must not write anything
    // that the timing of another one reads or writes.
    RunOverRanges(m_systems.size(), RangeWorkerCount(m_systems.size(), kColumnsPerWorker),
        [this](std::size_t nFirst, std::size_t nEnd) {
            for (std::size_t s = nFirst; s < nEnd; ++s) {
                PrefetchColumnsAfter(s);
                m_systems[s]->RecalcMeasureTimes();
            }
        });
}

void CSystemManager::ShiftPageImageIndices(int nOffset)
{
    for (CSystem* pSystem : m_systems)
        pSystem->ShiftPageImageIndices(nOffset);
}

void CSystemManager::SetSystemParamAll(CEditTransaction* pTransaction, int nValue)
{
    for (CSystem* pSystem : m_systems)
        pSystem->ChangeParam(pTransaction, 0, nValue);
}

void CSystemManager::RelinkAllStaves()
{
    for (CStaff* pStaff : m_staves)
        pStaff->RelinkChains();
}

// --- Part level ---------------------------------------------------------------------------------------

void CSystemManager::AppendPart(CSystemManager& other, bool bAlignFromBottom)
{
    // Appending a part to itself would add to the very list being walked. Otherwise all columns of
    // the other part end up here, its staves are deleted, and its manager is left without rows or
    // columns.
    if (&other == this)
        return;
    // 1. Pairs, top to bottom.
    std::vector<std::pair<CStaff*, CStaff*>> pairs;
    {
        std::vector<CStaff*> mine = m_staves;
        std::vector<CStaff*> theirs = other.m_staves;
        // Pairing runs from the front of both lists, so reversing them makes the bottom staves
        // meet; the pairs are turned back afterwards. With 2 staves here and 3 matching ones
        // there, the unpaired staff is the other part's lowest when aligned from the top, and its
        // highest when aligned from the bottom.
        if (bAlignFromBottom) {
            std::reverse(mine.begin(), mine.end());
            std::reverse(theirs.begin(), theirs.end());
        }
        std::size_t i = 0;
        std::size_t j = 0;
        for (; i < mine.size() && j < theirs.size(); ++i, ++j) {
            if (SystemManagerStavesMatch(*mine[i], *theirs[j])) {
                pairs.emplace_back(mine[i], theirs[j]);
            } else {
                // Two staves that do not match are both kept, each with an empty partner, and both
                // lists move on. One melodic staff against one percussion staff therefore gives
                // two pairs, and two rows in each part.
                pairs.emplace_back(mine[i], nullptr);
                pairs.emplace_back(nullptr, theirs[j]);
            }
        }
        for (; i < mine.size(); ++i)
            pairs.emplace_back(mine[i], nullptr);
        for (; j < theirs.size(); ++j)
            pairs.emplace_back(nullptr, theirs[j]);
        if (bAlignFromBottom)
            std::reverse(pairs.begin(), pairs.end());
    }
    // 2. A staff with measures for every pair side that has none.
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        // When pair k is reached, rows 0 to k - 1 agree with the pairs in both parts, so k is the
        // row for the missing staff. After the loop both parts have equally many rows in the same
        // order, and the measures fill all their columns before these are joined.
        if (!pairs[k].first) {
            pairs[k].first = InsertStaff(0, pairs[k].second->GetKind(), int(k));
            CreateMissingMeasures(int(k), nullptr);
        }
        if (!pairs[k].second) {
            pairs[k].second = other.InsertStaff(0, pairs[k].first->GetKind(), int(k));
            other.CreateMissingMeasures(int(k), nullptr);
        }
    }
    // 3. The other part's bar columns move to the end.
    CSystem* pLast = GetLastSystem();
    // Both ends of the seam are noted before the columns move. Afterwards the last column here
    // would be one of the other part's, and the other part would have no first column.
    CBarlineChunk* pLastEnd = pLast ? pLast->GetEndBarline() : nullptr;
    CSystem* pOtherFirst = other.GetFirstSystem();
    CBarlineChunk* pOtherStart = pOtherFirst ? pOtherFirst->GetStartBarline() : nullptr;
    for (CSystem* pSystem : other.m_systems) {
        // Until step 6 the staves here lack slots for the columns that arrive, so nothing in
        // between may look up one of the new bars through a staff.
        pSystem->SetSystemManager(this);
        m_systems.push_back(pSystem);
    }
    other.m_systems.clear();
    // 4. The seam: this part's last barline takes over the other part's first one.
    if (pLastEnd && pOtherFirst) {
        if (pOtherStart)
            pLastEnd->MergeFrom(*pOtherStart);
        pOtherFirst->ClearBarline(true, nullptr);
        pOtherFirst->SetBarline(true, pLastEnd, nullptr);
    }
    // 5. Every barline belongs to this part; bars renumbered.
    for (CSystem* pSystem : m_systems) {
        if (CBarlineChunk* pStart = pSystem->GetStartBarline())
            pStart->SetPart(m_pPart);
        if (CBarlineChunk* pEnd = pSystem->GetEndBarline())
            pEnd->SetPart(m_pPart);
    }
    RenumberBars();
    // This has to run over the joined list: bars of the other part that begin without a time
    // signature then join the last one in force in this part.
    PropagateTimeSignatures();
    // 6. Every staff appends its partner's measure slots; the other part keeps no staves.
    for (auto& pair : pairs)
        pair.first->AppendMeasuresFrom(*pair.second);
    // The staves can go only now that their measure slots have been appended to their partners.
    // They are taken out of the other manager first and told that they have none, so their
    // deletion does not reach back into it.
    std::vector<CStaff*> emptied;
    emptied.swap(other.m_staves);
    for (CStaff* pStaff : emptied) {
        pStaff->SetSystemManager(nullptr);
        delete pStaff;
    }
    // Relinking comes last because the chains of a staff have to run across the seam, which needs
    // the appended measures in their slots.
    RelinkAllStaves();
}

} // namespace qm
