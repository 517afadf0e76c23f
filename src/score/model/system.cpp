/*
 * Keeps a bar column consistent with its measures, its barlines, a time signature shared with
 * neighbouring columns and the MIDI bar that mirrors it. Loading runs in two steps: Read stores
 * object ids in link rows and sizes the measure slots, then AttachChild matches loaded objects
 * against those ids and sets the pointers. The index of a slot is the staff row and a slot may be
 * null, so loops over the slots test the pointer. Edits are either executed as operations of a
 * recording transaction or applied directly. Changes of meter, multi-rest count and full-length
 * flag are pushed on to the MIDI side, and a meter change also reaches later columns.
 */
#include "score/model/system.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midiscoresync.h"
#include "midi/model/midisystem.h"
#include "score/model/inlinevector.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scorelogging.h"
#include "score/model/scoreobjectcast.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace qm {

namespace {

// Stops at the first voice that belongs to a fermata group. PushMeterToMidi asks this once per
// column, so one fermata makes every measure of that column resync at once, not just the measure
// that holds it.
bool SystemHasFermatas(const CSystem& column)
{
    for (int nRow = 0; nRow < column.GetMeasureCount(); ++nRow) {
        const CMeasure* pMeasure = column.GetMeasure(nRow);
        for (CMeasureChunk* pChunk : pMeasure ? pMeasure->GetChunks() : std::vector<CMeasureChunk*>()) {
            // A chunk of another kind gives null here, and the test of pEvent in the loop
            // condition then skips it without a separate branch.
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            for (int nSlot = 0; pEvent && nSlot < CVerticalEventChunk::VOICE_COUNT; ++nSlot) {
                CDurationChunk* pVoice = pEvent->GetVoice(nSlot);
                if (pVoice && pVoice->GetFermataGroup())
                    return true;
            }
        }
    }
    return false;
}

// Spanners and ties read a bar's MIDI notes; anything but untied notes is resynced at once too.
bool SystemMeasureNeedsEagerResync(const CMeasure& measure, const CMidiMeasure& midiMeasure)
{
    const CStaff* pStaff = measure.GetStaff();
    // Without a staff the spanners cannot be looked up, so the cautious answer is given and the
    // bar is resynced now.
    if (!pStaff || !pStaff->GetSpanners().empty())
        return true;
    for (const CMidiTrackEvent* pEvent : midiMeasure.GetEvents()) {
        const auto* pNote = dynamic_cast<const CMidiNote*>(pEvent);
        if (!pNote) {
            // An event that is not a note counts as soon as it stands for a score object. Duration
            // ends are the exception, so a bar of plain notes and their ends can still wait.
            if (!dynamic_cast<const CMidiDurationEndEvent*>(pEvent) && pEvent->GetScoreObject())
                return true;
            continue;
        }
        if (pNote->GetTiePrevious() || pNote->GetTieNext())
            return true;
    }
    return false;
}

} // namespace

const DWORD CSystem::TAG = MakeZAVTag("syst");

QM_REGISTER_SCORE_CLASSES(CSystem)
{
    registry.Register(
        CSystem::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            // A column made for loading starts without slots, without a manager and with bar index
            // -1. Read sizes the slots, but the record holds no bar index, so that has to be set
            // by whoever places the column.
            return std::make_unique<CSystem>(args.id, 0, -1);
        },
        SCORE_ROLE_RECORD);
}

CSystem::CSystem(DWORD id, int nMeasureCount, int nBarIndex)
    : CSystem(id, nMeasureCount, nullptr, nBarIndex)
{
}

// A negative count gives a column without slots. Converted to size_t without the clamp, -1 would
// ask for an enormous vector.
CSystem::CSystem(DWORD id, int nMeasureCount, CSystemManager* pManager, int nBarIndex)
    : CScoreObject(TAG, id)
    , m_nBarIndex(nBarIndex)
    , m_pManager(pManager)
    , m_measures(std::size_t(std::max(nMeasureCount, 0)), nullptr)
{
}

CSystem::~CSystem()
{
    // A column going away leaves its MIDI bar as it is: the bar goes with its own part.
    Detach();
    if (m_pTimeSignature)
        CTimeSignatureChunk::RemoveSystem(m_pTimeSignature, this, true);
    if (m_pStartBarline)
        m_pStartBarline->DetachSystem(this, nullptr);
    if (m_pEndBarline)
        m_pEndBarline->DetachSystem(this, nullptr);
    std::vector<CMeasure*> measures;
    // The slots are emptied before the first measure is deleted, so nothing that runs during the
    // deletions can find a dying measure through this column.
    measures.swap(m_measures);
    for (CMeasure* pMeasure : measures) {
        if (pMeasure) {
            // The measure loses its pointer to the column first, because the column is itself
            // being torn down while the measure's destructor runs.
            pMeasure->SetBarColumn(nullptr);
            delete pMeasure;
        }
    }
}

void CSystem::SetMarked(bool bMarked)
{
    CScoreObject::SetMarked(bMarked);
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->SetMarked(bMarked);
    }
    if (m_pTimeSignature)
        m_pTimeSignature->SetMarked(bMarked);
}

bool CSystem::UpdateMarked()
{
    bool bMarked = false;
    for (CMeasure* pMeasure : m_measures) {
        // Every measure is asked even after one has answered true, since the call also refreshes
        // the measure's own flag. Leaving the loop early would keep old flags in the rows below.
        if (pMeasure && pMeasure->UpdateMarked())
            bMarked = true;
    }
    if (m_pTimeSignature && m_pTimeSignature->UpdateMarked())
        bMarked = true;
    CScoreObject::SetMarked(bMarked);
    return IsMarked();
}

// Gives the id table its fixed shape: one part id, two barline ids (position 0 the start side, 1
// the end side) and one time signature id. The measures row is left to Read or
// AddPendingMeasureId, which know its length. The position index is reset because it is searched
// against these rows.
void CSystem::PrepareLinkRows()
{
    ShapeLinkRows(LINK_ROW_COUNT);
    SizeLinkRow(ROW_PART, 1);
    SizeLinkRow(ROW_BARLINES, 2);
    SizeLinkRow(ROW_TIME_SIGNATURE, 1);
    m_measurePositions.Reset();
}

// The fields come in the order and sizes WriteRecord uses, so a change to one method needs the
// same change in the other. Part, barlines, measures and time signature are kept only as ids here,
// since the objects they name may not be loaded yet.
void CSystem::Read(CZAVReader& reader)
{
    PrepareLinkRows();
    SetLinkId(ROW_PART, 0, reader.ReadU32());
    SetLinkId(ROW_BARLINES, 0, reader.ReadU32());
    SetLinkId(ROW_BARLINES, 1, reader.ReadU32());
    SetLinkId(ROW_TIME_SIGNATURE, 0, reader.ReadU32());
    std::int32_t nValue = 0;
    reader.Read(nValue, 4);
    // A damaged record must not make a bar stand for a negative number of bars, nor have a width
    // below the 1 every other way of setting it keeps (the layout divides by it).
    m_nMultiRestCount = std::max<std::int32_t>(nValue, 0);
    std::vector<DWORD> measureIds;
    reader.ReadIntVector(measureIds);
    ClearLinkRow(ROW_MEASURES);
    SizeLinkRow(ROW_MEASURES, int(measureIds.size()));
    for (std::size_t i = 0; i < measureIds.size(); ++i)
        SetLinkId(ROW_MEASURES, int(i), measureIds[i]);
    // One empty slot is made per id, in the same order, so the position of an id in the link row
    // is also the slot that AttachChild fills.
    m_measures.assign(measureIds.size(), nullptr);
    reader.Read(nValue, 4);
    m_nWidth = std::max<std::int32_t>(nValue, 1);
    // Parameter 0 takes two bytes in the record while the other four take four each. Reading it
    // through a signed 16-bit value keeps the sign: a stored -2 comes back as -2 and not as 65534.
    std::int16_t nParam0 = 0;
    reader.Read(nParam0, 2);
    m_params[0] = nParam0;
    for (int i = 1; i < 5; ++i) {
        reader.Read(nValue, 4);
        m_params[i] = nValue;
    }
    m_bFullLength = reader.ReadBool();
}

// Sorts the object by its tag and takes it only when its id stands in the matching link row. What
// is already attached is kept: a barline side, slot or time signature that is filled is passed
// over silently, and the barline warnings appear only when AttachSystem itself refuses.
void CSystem::AttachChild(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const DWORD tag = pObject->GetTag();
    const DWORD id = pObject->GetObjectId();
    if (tag == CBarlineChunk::TAG) {
        auto* pBarline = LinkCast<CBarlineChunk>(pObject);
        if (!pBarline)
            return;
        // Both tests are made: one barline may be named on both sides (and is refused on the second).
        if (id == GetLinkId(ROW_BARLINES, 0) && !m_pStartBarline && !pBarline->AttachSystem(this, true))
            qCWarning(lcScoreModel) << "bar column" << GetObjectId() << ": start barline" << id << "is taken";
        if (id == GetLinkId(ROW_BARLINES, 1) && !m_pEndBarline && !pBarline->AttachSystem(this, false))
            qCWarning(lcScoreModel) << "bar column" << GetObjectId() << ": end barline" << id << "is taken";
        return;
    }
    if (tag == CMeasure::TAG) {
        auto* pMeasure = LinkCast<CMeasure>(pObject);
        // The position of the id among the record's measure ids decides the staff row, so objects
        // may be attached in any order. A negative position means the record does not name this
        // measure.
        const int nRow = m_measurePositions.Find(*this, ROW_MEASURES, id);
        if (!pMeasure || nRow < 0 || GetMeasure(nRow))
            return;
        // A measure's column is set once, by the first column that takes it (or by its own record,
        // which then must name this column), so no measure ever has two owners.
        if (pMeasure->GetSystem() && pMeasure->GetSystem() != this) {
            qCWarning(lcScoreModel) << "bar column" << GetObjectId() << ": measure" << id
                                    << "belongs to another bar column";
            return;
        }
        SetMeasure(nRow, pMeasure);
        return;
    }
    if (tag == CTimeSignatureChunk::TAG && id == GetLinkId(ROW_TIME_SIGNATURE, 0)) {
        auto* pTimeSignature = LinkCast<CTimeSignatureChunk>(pObject);
        if (pTimeSignature && !m_pTimeSignature) {
            // The pointer is set directly instead of through SetTimeSignature, which would also
            // push the meter to MIDI and check the timing of measures that may not be attached
            // yet.
            m_pTimeSignature = pTimeSignature;
            pTimeSignature->AppendLinkedSystem(this);
        }
    }
    // The part places the column (CPart::AttachChild); the part id of the record is not needed.
}

void CSystem::CollectObjects(CScoreObjectList& objects)
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure) {
            pMeasure->CollectObjects(objects);
            objects.push_back(pMeasure);
        }
    }
    // A time signature shared by a run of columns is collected only by the column where it begins.
    // Without this test, three columns with the same one would list it three times.
    if (HasOwnTimeSignature())
        m_pTimeSignature->CollectObjects(objects);
    objects.push_back(this);
}

bool CSystem::IsOwned() const
{
    // A manager pointer alone is not enough: the column can point to a manager that does not hold
    // it, and then it counts as not owned.
    return m_pManager && m_pManager->HoldsSystem(this);
}

// The column's own record is written whether it is marked or not. The marked-only switch is handed
// to the measures and filters only the time signature here.
void CSystem::Write(CZAVWriter& writer, bool bMarkedOnly, const CBarlineChunk* pStartBarline)
{
    WriteRecord(writer, pStartBarline);
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->Write(writer, bMarkedOnly);
    }
    if (HasOwnTimeSignature() && (!bMarkedOnly || m_pTimeSignature->IsMarked()))
        m_pTimeSignature->Write(writer, bMarkedOnly);
}

void CSystem::WriteRecord(CZAVWriter& writer, const CBarlineChunk* pStartBarline) const
{
    // The given barline replaces only the id in the record; the column's own pointer stays as it
    // is.
    if (!pStartBarline)
        pStartBarline = m_pStartBarline;
    writer.BeginRecord(GetTag(), GetObjectId());
    const CPart* pPart = GetPart();
    writer.WriteObjectId(pPart ? pPart->GetObjectId() : 0);
    writer.WriteObjectId(pStartBarline ? pStartBarline->GetObjectId() : 0);
    writer.WriteObjectId(m_pEndBarline ? m_pEndBarline->GetObjectId() : 0);
    writer.WriteObjectId(m_pTimeSignature ? m_pTimeSignature->GetObjectId() : 0);
    writer.Write(DWORD(m_nMultiRestCount), 4);
    writer.Write(DWORD(m_measures.size()), 2);
    // An empty slot is written as id 0 and not left out, so the ids after it keep their rows. With
    // slots A, empty, C the third id still belongs to row 2 when the record is read.
    for (const CMeasure* pMeasure : m_measures)
        writer.WriteObjectId(pMeasure ? pMeasure->GetObjectId() : 0);
    writer.Write(DWORD(m_nWidth), 4);
    // Two bytes, to match Read, so parameter 0 comes back unchanged only while it fits a signed
    // 16-bit number.
    writer.Write(DWORD(m_params[0]), 2);
    for (int i = 1; i < 5; ++i)
        writer.Write(DWORD(m_params[i]), 4);
    writer.Write(m_bFullLength ? 1 : 0, 1);
    writer.EndRecord();
}

CPart* CSystem::GetPart() const
{
    return m_pManager ? m_pManager->GetPart() : nullptr;
}

CScore* CSystem::GetScore() const
{
    const CPart* pPart = GetPart();
    return pPart ? pPart->GetScore() : nullptr;
}

int CSystem::GetIndex() const
{
    // INT_MAX stands for having no position. Callers must test for it before adding 1, which would
    // overflow.
    if (!m_pManager)
        return INT_MAX;
    return m_pManager->GetSystemIndex(this);
}

IScoreDocument* CSystem::GetDocumentProperties() const
{
    const CScore* pScore = GetScore();
    return pScore ? pScore->GetOwner() : nullptr;
}

int CSystem::GetDocumentInt(UINT nId, int nDefault) const
{
    const CScore* pScore = GetScore();
    return pScore ? pScore->GetDocumentInt(nId, nDefault) : nDefault;
}

// Meant for a new column, since clearing the slots drops their pointers without deleting any
// measure. A null entry in the staff list still gets a measure and a slot, so that slot r keeps
// matching entry r of the list; that measure just enters no staff.
void CSystem::InitForStaves(
    CSystemManager* pManager, const std::vector<CStaff*>& staves, int nBarIndex, int nWidth)
{
    m_pManager = pManager;
    m_nBarIndex = nBarIndex;
    SetWidth(nWidth);
    m_measures.clear();
    for (CStaff* pStaff : staves) {
        auto* pMeasure = new CMeasure(pManager ? pManager->NewObjectId() : 0);
        // The measure learns its column before it is inserted, so the staff receives one that
        // already knows where it belongs.
        pMeasure->SetBarColumn(this);
        m_measures.push_back(pMeasure);
        if (pStaff)
            pStaff->InsertMeasure(nBarIndex, pMeasure);
    }
}

// The measure always takes slot 0, even when the list is empty or its first staff is null; it is
// then held by the column alone. As in InitForStaves, earlier slots are dropped without deleting
// their measures.
void CSystem::InitFirst(
    CSystemManager* pManager, const std::vector<CStaff*>& staves, DWORD measureId, int nWidth)
{
    m_pManager = pManager;
    m_nBarIndex = 0;
    SetWidth(nWidth);
    m_measures.clear();
    auto* pMeasure = new CMeasure(measureId);
    pMeasure->SetBarColumn(this);
    m_measures.push_back(pMeasure);
    if (!staves.empty() && staves.front())
        staves.front()->InsertMeasure(0, pMeasure);
}

CMeasure* CSystem::GetMeasure(int nRow) const
{
    if (nRow < 0 || nRow >= int(m_measures.size()))
        return nullptr;
    return m_measures[std::size_t(nRow)];
}

// Writing beyond the last slot fills the gap with empty ones: row 3 in a column of two slots
// leaves row 2 null. A measure that was in the slot is neither deleted nor told, so a caller who
// still needs it must take it out first.
void CSystem::SetMeasure(int nRow, CMeasure* pMeasure)
{
    if (nRow < 0)
        return;
    if (nRow >= int(m_measures.size()))
        m_measures.resize(std::size_t(nRow) + 1, nullptr);
    m_measures[std::size_t(nRow)] = pMeasure;
    if (pMeasure)
        pMeasure->SetBarColumn(this);
}

// The slot stays, so the rows below keep their numbers; RemoveMeasureSlot is the one that closes
// the gap. The caller now holds the measure, whose pointer to this column has not been cleared.
CMeasure* CSystem::TakeMeasure(int nRow)
{
    if (nRow < 0 || nRow >= int(m_measures.size()))
        return nullptr;
    CMeasure* pMeasure = m_measures[std::size_t(nRow)];
    m_measures[std::size_t(nRow)] = nullptr;
    return pMeasure;
}

CMeasure* CSystem::FindMeasure(DWORD id) const
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->GetObjectId() == id)
            return pMeasure;
    }
    return nullptr;
}

int CSystem::IndexOfMeasure(const CMeasure* pMeasure) const
{
    if (!pMeasure)
        return -1;
    // The row of the measure's staff first (right whenever the grid is), then a search.
    if (const CStaff* pStaff = pMeasure->GetStaff()) {
        const int nRow = pStaff->GetRowIndex();
        if (GetMeasure(nRow) == pMeasure)
            return nRow;
    }
    const auto it = std::find(m_measures.begin(), m_measures.end(), pMeasure);
    return it == m_measures.end() ? -1 : int(it - m_measures.begin());
}

// The measures beyond the new end are gathered before the vector shrinks, as their pointers would
// be lost otherwise. Going from four slots to two returns the measures of rows 2 and 3, leaving
// out empty slots, and a negative count is taken as 0.
std::vector<CMeasure*> CSystem::ResizeMeasureSlots(int nCount)
{
    std::vector<CMeasure*> dropped;
    const std::size_t nNew = std::size_t(std::max(nCount, 0));
    for (std::size_t i = nNew; i < m_measures.size(); ++i) {
        if (m_measures[i])
            dropped.push_back(m_measures[i]);
    }
    m_measures.resize(nNew, nullptr);
    return dropped;
}

// Rows that stay close up, empty ones included. With slots A, B, C and the mask false, true, B is
// returned and C moves from row 2 to row 1, kept because the mask does not reach it.
std::vector<CMeasure*> CSystem::RemoveMeasureRows(const std::vector<bool>& rowMask)
{
    std::vector<CMeasure*> removed;
    std::vector<CMeasure*> kept;
    kept.reserve(m_measures.size());
    for (std::size_t r = 0; r < m_measures.size(); ++r) {
        if (r < rowMask.size() && rowMask[r]) {
            if (m_measures[r])
                removed.push_back(m_measures[r]);
        } else {
            kept.push_back(m_measures[r]);
        }
    }
    m_measures.swap(kept);
    return removed;
}

// The rows from the insertion point on move down by one, and the new slot stays null until the
// caller fills it with SetMeasure.
void CSystem::InsertMeasureSlot(int nRow)
{
    const int nAt = std::clamp(nRow, 0, int(m_measures.size()));
    m_measures.insert(m_measures.begin() + nAt, nullptr);
}

CMeasure* CSystem::RemoveMeasureSlot(int nRow)
{
    if (nRow < 0 || nRow >= int(m_measures.size()))
        return nullptr;
    CMeasure* pMeasure = m_measures[std::size_t(nRow)];
    m_measures.erase(m_measures.begin() + nRow);
    return pMeasure;
}

// Each measure looks up its own staff in the new list: slots m1, m2 with the staves given as S2,
// S1 become m2, m1. A second measure of the same staff is returned along with those of missing
// staves, since a row holds only one and its pointer would otherwise be lost.
std::vector<CMeasure*> CSystem::ReorderRows(const std::vector<CStaff*>& staves)
{
    std::vector<CMeasure*> rebuilt(staves.size(), nullptr);
    std::vector<CMeasure*> dropped;
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure)
            continue;
        const auto it = std::find(staves.begin(), staves.end(), pMeasure->GetStaff());
        // For a staff that is not in the list this equals the list's size. The test against end
        // must therefore stay first in the condition below, before the row is used as an index.
        const std::size_t nRow = std::size_t(it - staves.begin());
        if (it == staves.end() || rebuilt[nRow])
            dropped.push_back(pMeasure);
        else
            rebuilt[nRow] = pMeasure;
    }
    m_measures.swap(rebuilt);
    return dropped;
}

CStaff* CSystem::GetMeasureStaff(int nRow) const
{
    const CMeasure* pMeasure = GetMeasure(nRow);
    return pMeasure ? pMeasure->GetStaff() : nullptr;
}

CMeasure* CSystem::GetNextMeasureInColumn(const CMeasure* pMeasure, bool bVisibleOnly) const
{
    const int nRow = IndexOfMeasure(pMeasure);
    // Without this test an unknown measure, whose row is -1, would start the search at row 0 and
    // get the top measure as its neighbour.
    if (nRow < 0)
        return nullptr;
    for (int r = nRow + 1; r < int(m_measures.size()); ++r) {
        CMeasure* pNext = m_measures[std::size_t(r)];
        if (pNext && (!bVisibleOnly || pNext->IsVisible()))
            return pNext;
    }
    return nullptr;
}

CMeasure* CSystem::GetPrevMeasureInColumn(const CMeasure* pMeasure, bool bVisibleOnly) const
{
    const int nRow = IndexOfMeasure(pMeasure);
    // An unknown measure gives row -1, so the loop starts at -2 and does not run; the result is
    // null without a test of its own.
    for (int r = nRow - 1; r >= 0; --r) {
        CMeasure* pPrevious = m_measures[std::size_t(r)];
        if (pPrevious && (!bVisibleOnly || pPrevious->IsVisible()))
            return pPrevious;
    }
    return nullptr;
}

CMeasure* CSystem::GetFirstVisibleMeasure() const
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->IsVisible())
            return pMeasure;
    }
    return nullptr;
}

CMeasure* CSystem::GetLastVisibleMeasure() const
{
    for (auto it = m_measures.rbegin(); it != m_measures.rend(); ++it) {
        if (*it && (*it)->IsVisible())
            return *it;
    }
    return nullptr;
}

// Measures on ossia staves are passed over without being counted. With the rows main, ossia, main,
// n = 1 gives the measure of row 2. A negative or too large n gives null.
CMeasure* CSystem::GetMainStaffMeasure(int n) const
{
    int nSeen = 0;
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure || pMeasure->IsOnOssiaStaff())
            continue;
        if (nSeen++ == n)
            return pMeasure;
    }
    return nullptr;
}

// An end barline alone decides: when no column stands after it the answer is null, and the
// manager's order is not consulted.
CSystem* CSystem::GetNext() const
{
    if (m_pEndBarline)
        return m_pEndBarline->GetSystemAfter();
    const int nIndex = GetIndex();
    return m_pManager && nIndex != INT_MAX ? m_pManager->GetSystem(nIndex + 1) : nullptr;
}

CMidiSystem* CSystem::GetMidiSystem() const
{
    return dynamic_cast<CMidiSystem*>(GetMidiObject());
}

CSystem* CSystem::GetPreviousBar() const
{
    if (m_pStartBarline)
        return m_pStartBarline->GetSystemBefore();
    const int nIndex = GetIndex();
    return m_pManager && nIndex != INT_MAX ? m_pManager->GetSystem(nIndex - 1) : nullptr;
}

bool CSystem::SetBarline(bool bStartSide, CBarlineChunk* pBarline, CScoreObjectList* pOrphans)
{
    CBarlineChunk* pOld = bStartSide ? m_pStartBarline : m_pEndBarline;
    if (pOld == pBarline)
        return true;
    if (pOld) {
        // Only this side is let go: the barline may stand on the other side of the column too.
        (bStartSide ? m_pStartBarline : m_pEndBarline) = nullptr;
        // The barline is told only about this one side, so a barline that also belongs to the
        // neighbouring column still has a system and is neither listed as an orphan nor deleted.
        pOld->SetSide(bStartSide, nullptr);
        if (!pOld->HasSystem()) {
            if (pOrphans)
                pOrphans->push_back(pOld);
            else
                delete pOld;
        }
    }
    // Nothing is assigned here because the barline sets this column's pointer itself when it
    // accepts, through SetBarlinePointer. If it refuses, the side stays null from the step above.
    return !pBarline || pBarline->AttachSystem(this, bStartSide);
}

void CSystem::ForgetBarline(const CBarlineChunk* pBarline)
{
    if (m_pStartBarline == pBarline)
        m_pStartBarline = nullptr;
    if (m_pEndBarline == pBarline)
        m_pEndBarline = nullptr;
}

bool CSystem::BeginsPage() const
{
    return m_pStartBarline && m_pStartBarline->GetBreakCode() == CBarlineChunk::BREAK_PAGE;
}

bool CSystem::MustStayOnLine() const
{
    return m_pStartBarline && m_pStartBarline->GetBreakCode() == CBarlineChunk::BREAK_NEVER;
}

void CSystem::SetTimeSignature(CTimeSignatureChunk* pTimeSignature)
{
    // Clearing takes the column out of the old signature's users as replacing does, so that no
    // signature keeps a column that no longer uses it (or outlives its last user).
    if (m_pTimeSignature && pTimeSignature != m_pTimeSignature)
        CTimeSignatureChunk::RemoveSystem(m_pTimeSignature, this, true);
    m_pTimeSignature = pTimeSignature;
    if (pTimeSignature)
        pTimeSignature->AddSystem(this, true);
    // The MIDI side takes the meter after the pointer has changed, since it is read from the
    // columns' time signatures.
    PushMeterToMidi();
    bool bColumnAffected = false;
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure)
            continue;
        bool bAffected = false;
        if (pMeasure->CheckTiming(bAffected))
            pMeasure->SetTimingError(true);
        bColumnAffected = bColumnAffected || bAffected;
    }
    // One measure that reports the column as affected marks them all. A second loop is needed
    // because the measures above it have already been passed.
    if (bColumnAffected) {
        for (CMeasure* pMeasure : m_measures) {
            if (pMeasure)
                pMeasure->SetTimingError(true);
        }
    }
}

// Replaces a whole run, not just one column. With signatures A, A, B, a call on the first column
// gives N, N, B, while a call on the second leaves the first at A and gives A, N, B.
CTimeSignatureChunk* CSystem::InsertTimeSignatureDirect(DWORD id)
{
    if (id == 0)
        return nullptr;
    // The old signature may be deleted while the loop runs, so from here on this pointer serves
    // only as a value to compare with.
    CTimeSignatureChunk* pOld = m_pTimeSignature;
    auto* pNew = new CTimeSignatureChunk(id);
    // The run of columns that used the same one (or none) follows; decided before each change,
    // since the old one goes away with its last column.
    for (CSystem* pColumn = this; pColumn;) {
        CSystem* pNext = pColumn->GetNext();
        const bool bFollow = pNext && pNext->GetTimeSignature() == pOld;
        pColumn->SetTimeSignature(pNew);
        if (!bFollow)
            break;
        pColumn = pNext;
    }
    return pNew;
}

void CSystem::JoinTimeSignature(CTimeSignatureChunk* pTimeSignature)
{
    if (m_pTimeSignature || !pTimeSignature)
        return;
    m_pTimeSignature = pTimeSignature;
    pTimeSignature->AddSystem(this, false);
}

bool CSystem::HasOwnTimeSignature() const
{
    if (!m_pTimeSignature)
        return false;
    // The first column asks for index -1, and a column its manager does not hold asks for INT_MAX
    // - 1, so this relies on GetSystem giving null outside its range. No previous column means the
    // signature is the column's own.
    const CSystem* pPrevious = m_pManager ? m_pManager->GetSystem(GetIndex() - 1) : nullptr;
    return !pPrevious || pPrevious->GetTimeSignature() != m_pTimeSignature;
}

// The current width falls back to the unscaled width as well, so a layout at another zoom has to
// call ScaleWidth again afterwards.
void CSystem::SetWidth(int nWidth)
{
    m_nWidth = std::max(nWidth, 1);
    m_nCurrentWidth = m_nWidth;
}

// Scales from the stored width and not from the last result, so repeated calls do not add up:
// 10668 at 0.5 gives 5334 however often it is called. The clamp comes before the conversion
// because a double outside the int range has no defined int value.
void CSystem::ScaleWidth(double dZoom)
{
    const double dWidth = double(m_nWidth) * dZoom;
    m_nCurrentWidth = int(std::clamp(dWidth, double(INT_MIN), double(INT_MAX)));
}

void CSystem::Resize(CEditTransaction* pTransaction, int nWidth)
{
    if (!pTransaction || !pTransaction->IsRecording())
        SetWidthDirect(nWidth);
    else
        pTransaction->Execute(std::make_unique<COpSystemResize>(this, nWidth));
}

int CSystem::GetJoinedWidth() const
{
    // At most one step per column: barlines that were wrongly joined into a ring cannot loop.
    std::int64_t nWidth = m_nWidth;
    // Without a manager the limit is 0, and the result is just this column's own width.
    const int nLimit = m_pManager ? m_pManager->GetSystemCount() : 0;
    const CSystem* pColumn = this;
    for (int n = 0; n < nLimit && pColumn->m_pEndBarline
         && pColumn->m_pEndBarline->GetBreakCode() == CBarlineChunk::BREAK_NEVER;
         ++n) {
        pColumn = pColumn->m_pEndBarline->GetSystemAfter();
        if (!pColumn)
            break;
        nWidth += pColumn->m_nWidth;
    }
    // The sum is kept in 64 bits and capped only here, so many wide columns cannot overflow on the
    // way. Widths 100, 200 and 300 with a never-break barline only after the first give 300.
    return int(std::min<std::int64_t>(nWidth, INT_MAX));
}

int CSystem::GetParam(int nIndex) const
{
    if (nIndex >= 0 && nIndex < 5)
        return m_params[nIndex];
    if (nIndex == PARAM_FULL_LENGTH)
        return m_bFullLength ? 1 : 0;
    return 0;
}

void CSystem::SetParam(int nIndex, int nValue)
{
    if (nIndex >= 0 && nIndex < 5)
        m_params[nIndex] = nValue;
    else if (nIndex == PARAM_FULL_LENGTH) {
        m_bFullLength = nValue != 0;
        // The MIDI bar follows however the switch is set: recorded, undone or set directly.
        PushFullLengthToMidi();
    }
}

CTimeSignatureChunk* CSystem::ChangeTimeSignature(
    CEditTransaction* pTransaction, int nNumerator, int nDenominator)
{
    if (!pTransaction)
        return nullptr;
    // A signature that already reads this way is returned as it is, even when it began at an
    // earlier column, and nothing is recorded.
    if (CTimeSignatureChunk* pInForce = GetTimeSignature();
        pInForce && pInForce->GetNumerator() == nNumerator && pInForce->GetDenominator() == nDenominator)
        return pInForce;
    // The column gets a signature of its own before the values change. Changing a shared one would
    // alter the earlier columns that use it too.
    CTimeSignatureChunk* pTime = OwnTimeSignatureUndoable(*pTransaction, *this);
    if (pTime)
        pTransaction->Execute(std::make_unique<COpTimeSignatureChg>(pTime, nNumerator, nDenominator, true));
    return pTime;
}

// Without a transaction the value is set directly, as an unrecorded transaction would set it.
void CSystem::ChangeParam(CEditTransaction* pTransaction, int nIndex, int nValue)
{
    if (!pTransaction || !pTransaction->IsRecording())
        SetParam(nIndex, nValue);
    else
        pTransaction->Execute(std::make_unique<COpSystemFavSysParam>(this, nIndex, nValue));
}

bool CSystem::IsFullLength() const
{
    // The document property overrides the flag without changing it, so the stored choice applies
    // again once the property is no longer 1.
    if (GetDocumentInt(PROP_PLAY_AS_WRITTEN, 0) == 1)
        return false;
    return m_bFullLength;
}

void CSystem::PushFullLengthToMidi()
{
    if (CMidiSystem* pMidiSystem = GetMidiSystem())
        pMidiSystem->SetLengthFromSignature(IsFullLength());
}

// Works in passes that build on each other: first the meters of this and all later columns, then
// the notes up to the next column with its own signature, then the spanners and finally the part's
// meter events. With a change at the first of four bars and a signature of its own at the third,
// all four take their meter again but only the first two have their notes cut anew.
void CSystem::PushMeterToMidi()
{
    CMidiSystem* pMidiSystem = GetMidiSystem();
    if (!pMidiSystem)
        return;
    // A MIDI system passes its meter on to the following systems without a time-signature event,
    // whatever their columns say, so every later system takes its own column's meter again.
    for (CSystem* pColumn = this; pColumn; pColumn = pColumn->GetNext())
        ApplyBarToMidiSystem(pColumn, pColumn->GetMidiSystem());
    // Later columns without a meter of their own follow it, so their notes are cut anew too.
    for (CSystem* pColumn = this; pColumn; pColumn = pColumn->GetNext()) {
        // The starting column is let through because it may well own its signature, and the loop
        // would otherwise end before doing any work.
        if (pColumn != this && pColumn->HasOwnTimeSignature())
            break;
        const bool bFermatas = SystemHasFermatas(*pColumn);
        for (CMeasure* pMeasure : pColumn->m_measures) {
            CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
            if (!pMidiMeasure)
                continue;
            pMidiMeasure->Invalidate(false);
            // A queued bar takes its notes from the score again when it renders; only what reads
            // the cut notes before that (fermatas, spanners, ties) needs them now.
            if (!pMidiMeasure->IsQueued() || bFermatas
                || SystemMeasureNeedsEagerResync(*pMeasure, *pMidiMeasure))
                pMidiMeasure->ResyncWrittenEvents();
        }
        // Comes after the column's measures have been resynced, since the fermatas read the notes
        // as cut at the new bar end.
        pColumn->UpdateFermataMidi();
    }
    // Notes now cut at the new bar end leave or join the spanners' groups, as a fresh build has them.
    for (CMeasure* pMeasure : m_measures) {
        if (CStaff* pStaff = pMeasure && pMeasure->GetMidiMeasure() ? pMeasure->GetStaff() : nullptr)
            pStaff->UpdateSpannerMidi();
    }
    if (CMidiPart* pMidiPart = pMidiSystem->GetPart())
        RepairMeterEvents(*pMidiPart);
}

void CSystem::SetParamUndoable(CEditTransaction* pTransaction, int nIndex, int nValue)
{
    // An unchanged value leaves no step in the undo history. ChangeParam makes no such test and
    // records the change in any case.
    if (GetParam(nIndex) == nValue)
        return;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpSystemFavSysParam>(this, nIndex, nValue));
    else
        SetParam(nIndex, nValue);
}

// The bars are renumbered by the callers: the recorded change and the direct multi-rest renumber
// at once, while loaders and recognition set many columns and renumber once at the end.
void CSystem::SetMultiRestCount(int nCount)
{
    if (nCount == m_nMultiRestCount)
        return;
    m_nMultiRestCount = nCount;
    CMidiSystem* pMidiSystem = GetMidiSystem();
    if (!pMidiSystem)
        return;
    // The new count has to reach this bar first, because that is what moves the later ones; the
    // loop below then finds them at their new places.
    ApplyBarToMidiSystem(this, pMidiSystem);
    // The later bars moved; fermatas keep their tempo events where their bars are now.
    for (CSystem* pColumn = GetNext(); pColumn; pColumn = pColumn->GetNext())
        pColumn->UpdateFermataMidi();
}

void CSystem::UpdateFermataMidi()
{
    for (CMeasure* pMeasure : m_measures) {
        // One branch of the conditional is a temporary vector, so the loop runs over a list of its
        // own that lives until the loop ends. An empty slot simply gives no chunks.
        for (CMeasureChunk* pChunk : pMeasure ? pMeasure->GetChunks() : std::vector<CMeasureChunk*>()) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            for (int nSlot = 0; pEvent && nSlot < CVerticalEventChunk::VOICE_COUNT; ++nSlot) {
                CDurationChunk* pVoice = pEvent->GetVoice(nSlot);
                if (pVoice && pVoice->GetFermataGroup())
                    pVoice->UpdateFermata();
            }
        }
    }
}

// Stores the largest length for GetContentLength, which does not compute anything itself, so this
// must run again after the measures' lengths change. A column without measures gets 0.
void CSystem::UpdateContentLength()
{
    DWORD length = 0;
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            length = std::max(length, pMeasure->GetActualLength());
    }
    m_contentLength = length;
}

void CSystem::RecalcMeasureTimes()
{
    // Copied: timing may not change the slots, but a measure must not be timed twice if it did.
    // A column of up to 16 staves copies without a heap block (a load times every column).
    CInlineVector<CMeasure*, 16> measures;
    measures.reserve(m_measures.size());
    for (CMeasure* pMeasure : m_measures)
        measures.push_back(pMeasure);
    // Every measure is timed before any is checked: a check compares with the column's longest
    // measure, which must not be a length left from before.
    for (CMeasure* pMeasure : measures) {
        if (pMeasure)
            pMeasure->RecalcEventTimes();
    }
    for (CMeasure* pMeasure : measures) {
        if (pMeasure)
            pMeasure->UpdateTimingError();
    }
}

// The pending setters fill the same link rows that Read does, so AttachChild resolves the ids
// alike for both ways of loading.
void CSystem::ResetPendingIds()
{
    PrepareLinkRows();
}

void CSystem::SetPendingPartId(DWORD id)
{
    // The rows are shaped on first use, so the setters can be called in any order and without
    // ResetPendingIds. The test keeps a later setter from shaping the rows again once ids have
    // been stored in them.
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        PrepareLinkRows();
    SetLinkId(ROW_PART, 0, id);
}

void CSystem::SetPendingStartBarlineId(DWORD id)
{
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        PrepareLinkRows();
    SetLinkId(ROW_BARLINES, 0, id);
}

void CSystem::SetPendingEndBarlineId(DWORD id)
{
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        PrepareLinkRows();
    SetLinkId(ROW_BARLINES, 1, id);
}

void CSystem::SetPendingTimeSignatureId(DWORD id)
{
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        PrepareLinkRows();
    SetLinkId(ROW_TIME_SIGNATURE, 0, id);
}

bool CSystem::HasPendingTimeSignature() const
{
    // Id 0 stands for no time signature, the same value WriteRecord puts in the record when there
    // is none.
    return GetLinkId(ROW_TIME_SIGNATURE, 0) != 0;
}

void CSystem::AddPendingMeasureId(DWORD id)
{
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        PrepareLinkRows();
    // The id and its empty slot are added together. If their counts drifted apart, the position
    // AttachChild finds for an id would no longer be the staff row of its measure.
    AddLinkId(ROW_MEASURES, id);
    m_measures.push_back(nullptr);
}

} // namespace qm
