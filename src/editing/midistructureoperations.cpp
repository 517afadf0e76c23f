/*
 * Changes the structure around MIDI events and undoes it: division, systems, measures, tracks,
 * time signatures and instruments. Operations keep the document root with ids and plain values,
 * and Do looks the objects up again, so a step still finds an object that was removed and made
 * again under the same id. Insertions and deletions come in pairs that build each other from the
 * same data. That data describes the object itself and not what it contained, so the contents need
 * operations of their own.
 */
#include "editing/midistructureoperations.h"

#include "midi/model/midi.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midipart.h"
#include "midi/model/miditrack.h"

namespace qm {

// The root is held as an interface, and the cast gives null when it is missing or is not a CMidi.
// Callers have to test for that.
CMidi* CMidiStructureOperation::GetMidi() const
{
    return dynamic_cast<CMidi*>(GetMidiRoot());
}

// --- Division ---------------------------------------------------------------------------------

COpMidiDivisionChg::COpMidiDivisionChg(CMidi& midi, int nDivision)
    : COpMidiDivisionChg(&midi, nDivision, midi.GetDivision())
{
}

// Takes both values so that the inverse can pass them exchanged. Going from 480 to 960 stores 960
// as new and 480 as old; the inverse is built with 480 as new and 960 as old.
COpMidiDivisionChg::COpMidiDivisionChg(IMidiPathRoot* pRoot, int nNew, int nOld)
    : CMidiStructureOperation(0)
    , m_nNew(nNew)
    , m_nOld(nOld)
{
    SetMidiRoot(pRoot);
}

bool COpMidiDivisionChg::Do()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return false;
    pMidi->SetDivision(m_nNew);
    return true;
}

std::unique_ptr<COperation> COpMidiDivisionChg::CreateInverse() const
{
    return std::make_unique<COpMidiDivisionChg>(GetMidiRoot(), m_nOld, m_nNew);
}

// --- Systems ----------------------------------------------------------------------------------

COpMidiSystemIns::COpMidiSystemIns(IMidiPathRoot* pRoot, DWORD partId, DWORD systemId, int nIndex)
    : CMidiStructureOperation(0)
    , m_nIndex(nIndex)
{
    // The depth is 0 because just the part has to exist before the insertion. The system id is
    // stored in the path too, but it names the system that Do will make.
    SetMidiRoot(pRoot);
    SetPathId(LEVEL_PART, partId);
    SetPathId(LEVEL_SYSTEM, systemId);
}

bool COpMidiSystemIns::Do()
{
    if (!Resolve(GetMidiRoot(), m_ids, m_pointers))
        return false;
    auto* pPart = dynamic_cast<CMidiPart*>(m_pointers[LEVEL_PART]);
    // A system with this id in the part makes Do fail, so that an id keeps naming one system.
    if (!pPart || pPart->FindSystem(int(m_ids[LEVEL_SYSTEM])))
        return false;
    pPart->InsertSystem(int(m_ids[LEVEL_SYSTEM]), m_nIndex, false);
    return true;
}

std::unique_ptr<COperation> COpMidiSystemIns::CreateInverse() const
{
    return std::make_unique<COpMidiSystemDel>(
        GetMidiRoot(), m_ids[LEVEL_PART], m_ids[LEVEL_SYSTEM], m_nIndex);
}

// The depth is 1 here, one more than for the insertion, since the system itself must be found. The
// index plays no part in Do; it is kept for the inverse.
COpMidiSystemDel::COpMidiSystemDel(IMidiPathRoot* pRoot, DWORD partId, DWORD systemId, int nIndex)
    : CMidiStructureOperation(1)
    , m_nIndex(nIndex)
{
    SetMidiRoot(pRoot);
    SetPathId(LEVEL_PART, partId);
    SetPathId(LEVEL_SYSTEM, systemId);
}

// Part id and index are read while the system is still in its place; after the removal neither
// could be asked for. A system without a part is recorded with part id 0.
COpMidiSystemDel::COpMidiSystemDel(CMidiSystem& system)
    : COpMidiSystemDel(system.GetMidi(), system.GetPart() ? DWORD(system.GetPart()->GetObjectId()) : 0,
        DWORD(system.GetObjectId()), system.GetIndex())
{
}

bool COpMidiSystemDel::Do()
{
    if (!Resolve(GetMidiRoot(), m_ids, m_pointers))
        return false;
    auto* pPart = dynamic_cast<CMidiPart*>(m_pointers[LEVEL_PART]);
    auto* pSystem = dynamic_cast<CMidiSystem*>(m_pointers[LEVEL_SYSTEM]);
    if (!pPart || !pSystem)
        return false;
    // Measures still in its slots go with it rather than stay behind without a system.
    pPart->RemoveSystem(pSystem, true);
    return true;
}

// The system returns with its former id and index. Its measures are not part of the data passed
// on.
std::unique_ptr<COperation> COpMidiSystemDel::CreateInverse() const
{
    return std::make_unique<COpMidiSystemIns>(
        GetMidiRoot(), m_ids[LEVEL_PART], m_ids[LEVEL_SYSTEM], m_nIndex);
}

// --- Measures ---------------------------------------------------------------------------------

COpMidiMeasureIns::COpMidiMeasureIns(CMidiTrack& track, CMidiSystem& system, DWORD measureId)
    : CMidiStructureOperation(2)
{
    // A measure lies where a track and a system meet, so its path takes ids from both objects.
    SetMidiRoot(track.GetMidi());
    SetTrackPath(track);
    SetSystemPath(system, false);
    SetPathId(LEVEL_MEASURE, measureId);
}

COpMidiMeasureIns::COpMidiMeasureIns(IMidiPathRoot* pRoot, const TPathIds& ids)
    : CMidiStructureOperation(2)
{
    SetMidiRoot(pRoot);
    m_ids = ids;
    // A path to a measure ends at the measure level, so an event id that came along in the copied
    // ids is dropped.
    m_ids[LEVEL_EVENT] = 0;
}

bool COpMidiMeasureIns::Do()
{
    if (!Resolve(GetMidiRoot(), m_ids, m_pointers))
        return false;
    auto* pPart = dynamic_cast<CMidiPart*>(m_pointers[LEVEL_PART]);
    auto* pSystem = dynamic_cast<CMidiSystem*>(m_pointers[LEVEL_SYSTEM]);
    auto* pTrack = dynamic_cast<CMidiTrack*>(m_pointers[LEVEL_TRACK]);
    // A system holds at most one measure for a track; when that place is taken, Do stops before it
    // creates anything.
    if (!pPart || !pSystem || !pTrack || pSystem->GetTrackMeasure(pTrack))
        return false;
    // The measure takes the system's place in the track's chain.
    int nIndex = 0;
    // Counts just the earlier systems that have a measure of this track, since a system without
    // one adds nothing to the track's chain. Inserting into the fourth system when the first and
    // third have a measure and the second has none gives index 2, not 3.
    for (CMidiSystem* p = pPart->GetFirstSystem(); p && p != pSystem; p = p->GetNext()) {
        if (p->GetTrackMeasure(pTrack))
            ++nIndex;
    }
    // The measure is made with the id from the path, so later steps that name this id find it
    // again.
    return pTrack->InsertMeasure(nIndex, new CMidiMeasure(int(m_ids[LEVEL_MEASURE])), pSystem);
}

std::unique_ptr<COperation> COpMidiMeasureIns::CreateInverse() const
{
    return std::make_unique<COpMidiMeasureDel>(GetMidiRoot(), m_ids);
}

// All parent ids are recorded now, because unlinking cuts the measure off from them. A missing
// parent is recorded as 0.
COpMidiMeasureDel::COpMidiMeasureDel(CMidiMeasure& measure)
    : CMidiStructureOperation(3)
{
    SetMidiRoot(measure.GetMidi());
    SetPathId(LEVEL_PART, measure.GetPart() ? DWORD(measure.GetPart()->GetObjectId()) : 0);
    SetPathId(LEVEL_SYSTEM, measure.GetSystem() ? DWORD(measure.GetSystem()->GetObjectId()) : 0);
    SetPathId(LEVEL_TRACK, measure.GetTrack() ? DWORD(measure.GetTrack()->GetObjectId()) : 0);
    SetPathId(LEVEL_MEASURE, DWORD(measure.GetObjectId()));
}

COpMidiMeasureDel::COpMidiMeasureDel(IMidiPathRoot* pRoot, const TPathIds& ids)
    : CMidiStructureOperation(3)
{
    SetMidiRoot(pRoot);
    m_ids = ids;
    m_ids[LEVEL_EVENT] = 0;
}

bool COpMidiMeasureDel::Do()
{
    if (!Resolve(GetMidiRoot(), m_ids, m_pointers))
        return false;
    auto* pTrack = dynamic_cast<CMidiTrack*>(m_pointers[LEVEL_TRACK]);
    auto* pMeasure = dynamic_cast<CMidiMeasure*>(m_pointers[LEVEL_MEASURE]);
    return pTrack && pMeasure && pTrack->UnlinkMeasure(pMeasure, false, true);
}

// No index is handed over: the insertion works out the position again from the systems as they
// stand at that time.
std::unique_ptr<COperation> COpMidiMeasureDel::CreateInverse() const
{
    return std::make_unique<COpMidiMeasureIns>(GetMidiRoot(), m_ids);
}

// --- Tracks -----------------------------------------------------------------------------------

COpMidiTrackIns::COpMidiTrackIns(
    IMidiPathRoot* pRoot, DWORD partId, DWORD trackId, int nIndex, const CString& strName)
    : CMidiStructureOperation(0)
    , m_nIndex(nIndex)
    , m_strName(strName)
{
    // The depth is 0, as the part alone has to exist. The system level is left unset because a
    // track runs through the systems and does not belong to one.
    SetMidiRoot(pRoot);
    SetPathId(LEVEL_PART, partId);
    SetPathId(LEVEL_TRACK, trackId);
}

bool COpMidiTrackIns::Do()
{
    if (!Resolve(GetMidiRoot(), m_ids, m_pointers))
        return false;
    auto* pPart = dynamic_cast<CMidiPart*>(m_pointers[LEVEL_PART]);
    if (!pPart || pPart->FindTrack(int(m_ids[LEVEL_TRACK])))
        return false;
    auto* pTrack = new CMidiTrack(int(m_ids[LEVEL_TRACK]), pPart, false);
    // The name is set before the track joins the part, so the part receives it already named.
    pTrack->SetName(m_strName);
    return pPart->InsertTrack(m_nIndex, pTrack);
}

std::unique_ptr<COperation> COpMidiTrackIns::CreateInverse() const
{
    return std::make_unique<COpMidiTrackDel>(
        GetMidiRoot(), m_ids[LEVEL_PART], m_ids[LEVEL_TRACK], m_nIndex, m_strName);
}

// Index and name are taken while the track is still in its part; the inverse needs both to put it
// back where it was.
COpMidiTrackDel::COpMidiTrackDel(CMidiTrack& track)
    : COpMidiTrackDel(track.GetMidi(), track.GetPart() ? DWORD(track.GetPart()->GetObjectId()) : 0,
        DWORD(track.GetObjectId()), track.GetIndex(), track.GetName())
{
}

// The deletion itself uses neither index nor name. They are carried along so that each inverse can
// build the next one, through any number of undo and redo steps.
COpMidiTrackDel::COpMidiTrackDel(
    IMidiPathRoot* pRoot, DWORD partId, DWORD trackId, int nIndex, const CString& strName)
    : CMidiStructureOperation(2)
    , m_nIndex(nIndex)
    , m_strName(strName)
{
    SetMidiRoot(pRoot);
    SetPathId(LEVEL_PART, partId);
    SetPathId(LEVEL_TRACK, trackId);
}

bool COpMidiTrackDel::Do()
{
    if (!Resolve(GetMidiRoot(), m_ids, m_pointers))
        return false;
    auto* pPart = dynamic_cast<CMidiPart*>(m_pointers[LEVEL_PART]);
    auto* pTrack = dynamic_cast<CMidiTrack*>(m_pointers[LEVEL_TRACK]);
    // Both lookups must succeed, since the part does the removing and the track is what it
    // removes.
    if (!pPart || !pTrack)
        return false;
    pPart->RemoveTrack(pTrack, true);
    return true;
}

std::unique_ptr<COperation> COpMidiTrackDel::CreateInverse() const
{
    return std::make_unique<COpMidiTrackIns>(
        GetMidiRoot(), m_ids[LEVEL_PART], m_ids[LEVEL_TRACK], m_nIndex, m_strName);
}

// --- Time signature ---------------------------------------------------------------------------

COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(CMidiSystem& system, const TTimeSignature& meter)
    : CMidiStructureOperation(1)
    , m_new(meter)
    , m_old(system.GetTimeSignature())
{
    // The old time signature was copied when the members were set up, so later changes to the
    // system do not alter what undo restores.
    SetMidiRoot(system.GetMidi());
    SetPathId(LEVEL_PART, system.GetPart() ? DWORD(system.GetPart()->GetObjectId()) : 0);
    SetPathId(LEVEL_SYSTEM, DWORD(system.GetObjectId()));
}

bool COpMidiTimeSignatureChg::Do()
{
    if (!Resolve(GetMidiRoot(), m_ids, m_pointers))
        return false;
    auto* pSystem = dynamic_cast<CMidiSystem*>(m_pointers[LEVEL_SYSTEM]);
    // The system may refuse the record, and its answer becomes the result of Do.
    return pSystem && pSystem->SetTimeSignatureRecord(m_new);
}

std::unique_ptr<COperation> COpMidiTimeSignatureChg::CreateInverse() const
{
    // Copies the operation and then exchanges the values: a change from 4/4 to 3/4 holds 3/4 as
    // new, and its inverse holds 4/4 as new.
    auto pInverse = std::unique_ptr<COpMidiTimeSignatureChg>(new COpMidiTimeSignatureChg(*this));
    std::swap(pInverse->m_new, pInverse->m_old);
    return pInverse;
}

// Written out so that the base starts fresh at depth 1 and receives its path through CopyPathTo.
// That call has to bring the document root as well, since SetMidiRoot is not called here. A member
// added to the class must be copied here too, or the inverse loses it.
COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(const COpMidiTimeSignatureChg& other)
    : CMidiStructureOperation(1)
    , m_new(other.m_new)
    , m_old(other.m_old)
{
    other.CopyPathTo(*this);
}

// --- Instruments ------------------------------------------------------------------------------

COpMidiInstrumentBase::COpMidiInstrumentBase(IMidiPathRoot* pRoot, DWORD instrumentId)
    : CMidiStructureOperation(0)
{
    // Instruments are kept in the document's list, outside the path from part to event, so they
    // are addressed by an id of their own.
    SetMidiRoot(pRoot);
    SetInstrumentId(instrumentId);
}

CMidiInstrumentList* COpMidiInstrumentBase::GetList() const
{
    CMidi* pMidi = GetMidi();
    return pMidi ? pMidi->GetInstrumentList() : nullptr;
}

// Hides the path lookup of the same name that the other operations use. Without a list the result
// is false; id 0 gives true with a null pointer; any other id must be in the list. True therefore
// does not promise an instrument, and callers have to test the pointer as well.
bool COpMidiInstrumentBase::Resolve(CMidiInstrument*& pInstrument) const
{
    pInstrument = nullptr;
    CMidiInstrumentList* pList = GetList();
    if (!pList)
        return false;
    if (GetInstrumentId() == 0)
        return true;
    pInstrument = pList->FindById(int(GetInstrumentId()));
    return pInstrument != nullptr;
}

COpMidiInstrumentChg::COpMidiInstrumentChg(CMidiInstrument& instrument, int nProgram)
    : COpMidiInstrumentChg(
        instrument.GetMidi(), DWORD(instrument.GetObjectId()), nProgram, instrument.GetProgram())
{
}

COpMidiInstrumentChg::COpMidiInstrumentChg(IMidiPathRoot* pRoot, DWORD instrumentId, int nNew, int nOld)
    : COpMidiInstrumentBase(pRoot, instrumentId)
    , m_nNew(nNew)
    , m_nOld(nOld)
{
}

bool COpMidiInstrumentChg::Do()
{
    CMidiInstrument* pInstrument = nullptr;
    if (!Resolve(pInstrument))
        return false;
    // For instrument id 0 there is nothing to set, yet Do still succeeds.
    if (pInstrument)
        pInstrument->SetProgram(m_nNew);
    return true;
}

std::unique_ptr<COperation> COpMidiInstrumentChg::CreateInverse() const
{
    return std::unique_ptr<COperation>(
        new COpMidiInstrumentChg(GetMidiRoot(), GetInstrumentId(), m_nOld, m_nNew));
}

namespace {

// Copies the settings by value, so the record outlives the instrument and can build an equal one.
TMidiInstrumentRecord RecordOf(const CMidiInstrument& instrument)
{
    TMidiInstrumentRecord record;
    record.nProgram = instrument.GetProgram();
    record.nPort = instrument.GetPort();
    record.nChannel = instrument.GetChannel();
    record.bDrum = instrument.IsDrum();
    record.bFixedChannel = instrument.IsFixedChannel();
    record.strName = instrument.GetName();
    // -1 marks a volume that was not set, which must stay distinct from a volume set to 0. Pan
    // follows the same rule.
    record.nVolume = instrument.IsVolumeSet() ? instrument.GetVolume() : -1;
    record.nPan = instrument.IsPanSet() ? instrument.GetPan() : -1;
    record.nTranspose = instrument.GetTranspose();
    return record;
}

} // namespace

COpMidiInstrumentIns::COpMidiInstrumentIns(
    IMidiPathRoot* pRoot, DWORD instrumentId, const TMidiInstrumentRecord& record)
    : COpMidiInstrumentBase(pRoot, instrumentId)
    , m_record(record)
{
}

bool COpMidiInstrumentIns::Do()
{
    CMidiInstrumentList* pList = GetList();
    // An id already in the list is refused before anything is created.
    if (!pList || pList->FindById(int(GetInstrumentId())))
        return false;
    auto* pInstrument = new CMidiInstrument(int(GetInstrumentId()), pList);
    pInstrument->SetProgram(m_record.nProgram);
    pInstrument->SetPort(m_record.nPort);
    pInstrument->SetChannel(m_record.nChannel);
    pInstrument->SetDrum(m_record.bDrum);
    pInstrument->SetFixedChannel(m_record.bFixedChannel);
    pInstrument->SetName(m_record.strName);
    // A recorded 0 is set, while -1 skips the call and leaves the new instrument's volume unset,
    // as it was on the old one.
    if (m_record.nVolume >= 0)
        pInstrument->SetVolume(m_record.nVolume);
    if (m_record.nPan >= 0)
        pInstrument->SetPan(m_record.nPan);
    if (m_record.nTranspose != 0)
        pInstrument->SetTranspose(m_record.nTranspose);
    // Added last, so the list receives the instrument with its settings complete.
    pList->Add(pInstrument);
    return true;
}

std::unique_ptr<COperation> COpMidiInstrumentIns::CreateInverse() const
{
    return std::make_unique<COpMidiInstrumentDel>(GetMidiRoot(), GetInstrumentId(), m_record);
}

// The whole record is taken before Do removes the instrument, because the inverse rebuilds it from
// this record alone.
COpMidiInstrumentDel::COpMidiInstrumentDel(CMidiInstrument& instrument)
    : COpMidiInstrumentDel(instrument.GetMidi(), DWORD(instrument.GetObjectId()), RecordOf(instrument))
{
}

COpMidiInstrumentDel::COpMidiInstrumentDel(
    IMidiPathRoot* pRoot, DWORD instrumentId, const TMidiInstrumentRecord& record)
    : COpMidiInstrumentBase(pRoot, instrumentId)
    , m_record(record)
{
}

bool COpMidiInstrumentDel::Do()
{
    CMidiInstrument* pInstrument = nullptr;
    // The second test catches id 0, for which Resolve succeeds without an instrument to remove.
    if (!Resolve(pInstrument) || !pInstrument)
        return false;
    // GetList cannot be null here, since Resolve has already returned true, which requires a list.
    GetList()->Remove(pInstrument);
    return true;
}

std::unique_ptr<COperation> COpMidiInstrumentDel::CreateInverse() const
{
    return std::make_unique<COpMidiInstrumentIns>(GetMidiRoot(), GetInstrumentId(), m_record);
}

} // namespace qm
