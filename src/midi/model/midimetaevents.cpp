/*
 * Implements the meta events of a MIDI track: picking the class for a type, converting between
 * payload bytes and values, showing and editing values by parameter index, and keeping a mirrored
 * score in step. Payloads enter through ReadData, and GetData turns the current values back into
 * the bytes used for writing, cloning and score chunks. Edits with index 5 or higher reach
 * ApplyValueParam, which prefers a change through the score object and otherwise hands
 * RunMidiEventEdit an undo operation and a direct change. Inserting starts from a prototype
 * outside the track, and InsertCopy makes the real event, through the score where the measure
 * allows it. Some values live elsewhere: the meter in the bar, a name in the track or instrument.
 */
#include "midi/model/midimetaevents.h"

#include "editing/edittransaction.h"
#include "editing/midieventoperations.h"
#include "editing/structureoperations.h"

#include "midi/model/midi.h"
#include "midi/model/midichunkevents.h"
#include "midi/model/midifilebuffer.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midiparams.h"
#include "midi/model/midiscoresync.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scoresyncobject.h"
#include "score/model/system.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/tempochange.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>

namespace qm {

namespace {

// Tempo and time signature events live in the first measure of their bar.
CMidiMeasure* FirstMeasureOfBar(CMidiMeasure* pMeasure)
{
    // A missing system or an empty bar falls back to the measure passed in, so null comes back as
    // null.
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    CMidiMeasure* pFirst = pSystem ? pSystem->GetFirstMeasure() : nullptr;
    return pFirst ? pFirst : pMeasure;
}

// Text id of the general label for a value; CMidiTempo replaces it by overriding GetValueName.
constexpr UINT kMetaValueName = 25026;

} // namespace

// --- CMidiMetaEvent -------------------------------------------------------------------------------

CMidiMetaEvent* CMidiMetaEvent::Create(int nId, DWORD type)
{
    // The result is a new object of the class that understands the payload, not yet attached to a
    // measure, and never null.
    switch (type) {
    case META_SEQUENCE_NUMBER:
    case META_CHANNEL_PREFIX:
    case META_PORT:
        return new CMidiMetaNumber(nId, type);
    case META_TEXT:
    case META_MARKER:
    case META_CUE_POINT:
    case META_PROGRAM_NAME:
    case META_DEVICE_NAME:
        return new CMidiMetaText(nId, type);
    case META_COPYRIGHT:
        return new CMidiCopyrightText(nId);
    case META_TRACK_NAME:
        return new CMidiTrackNameText(nId);
    case META_INSTRUMENT_NAME:
        return new CMidiInstrumentNameText(nId);
    case META_LYRIC:
        return new CMidiLyricText(nId);
    case META_END_OF_TRACK:
        return new CMidiMetaEOT(nId);
    case META_TEMPO:
        return new CMidiTempo(nId);
    case META_SMPTE_OFFSET:
        return new CMidiMetaSMPTE(nId);
    case META_TIME_SIGNATURE:
        return new CMidiTimeSignature(nId);
    case META_KEY_SIGNATURE:
        return new CMidiMetaKeySignature(nId);
    default:
        // An unrecognised type keeps its number and its raw bytes, so it can be written back as it
        // was read.
        return new CMidiMetaData(nId, type);
    }
}

CString CMidiMetaEvent::GetMetaTypeName(DWORD type)
{
    switch (type) {
    case META_SEQUENCE_NUMBER:
    case META_TEXT:
    case META_COPYRIGHT:
    case META_TRACK_NAME:
    case META_INSTRUMENT_NAME:
    case META_LYRIC:
    case META_MARKER:
    case META_CUE_POINT:
        // These types are numbered 0 to 7 in standard MIDI files, so the ids run from 20506 to
        // 20513. A lyric, type 5, gives 20511.
        return LoadText(20506 + type);
    case META_PROGRAM_NAME:
        return LoadText(20542);
    case META_DEVICE_NAME:
        return LoadText(20541);
    case META_CHANNEL_PREFIX:
        return LoadText(20514);
    case META_PORT:
        return LoadText(20540);
    case META_END_OF_TRACK:
        return LoadText(20515);
    case META_TEMPO:
        return LoadText(20516);
    case META_SMPTE_OFFSET:
        return LoadText(20517);
    case META_TIME_SIGNATURE:
        return LoadText(20518);
    case META_KEY_SIGNATURE:
        return LoadText(20519);
    case META_SEQUENCER_SPECIFIC:
        return LoadText(20520);
    default:
        return LoadText(20521);
    }
}

// The base class has no value to fill, so it leaves the buffer untouched and refuses just a
// negative length.
bool CMidiMetaEvent::ReadData(long long nLength, CMidiFileBuffer& /*buffer*/)
{
    return nLength >= 0;
}

// The bytes take the same virtual ReadData path as a file, with the same length checks. The result
// isn't passed on: a tempo given two bytes simply keeps its old value.
void CMidiMetaEvent::SetData(const std::vector<BYTE>& data)
{
    CMidiFileBuffer buffer(data);
    ReadData((long long)data.size(), buffer);
}

// Clone and InsertCopy get their object here and then fill it through SetData. A class with its
// own payload format has to override this, or its copy becomes a raw data event.
CMidiMetaEvent* CMidiMetaEvent::NewOfSameKind(int nId) const
{
    return new CMidiMetaData(nId, m_type);
}

CMidiTrackEvent* CMidiMetaEvent::Clone() const
{
    // The clone carries the same object id and both ticks but isn't attached to a measure here.
    // Values travel as payload bytes, so anything GetData can't express, such as a link to an
    // instrument, must be copied by NewOfSameKind.
    CMidiMetaEvent* pClone = NewOfSameKind(GetObjectId());
    pClone->SetData(GetData());
    pClone->SetTimes(m_nTick, m_nTick2);
    return pClone;
}

bool CMidiMetaEvent::WriteToFile(CMidiFileBuffer& buffer, int /*nTimeBase*/) const
{
    // Writes status byte, type, variable-length size and payload, stopping at the first failed
    // write. A tempo of 500000 microseconds comes out as FF 51 03 07 A1 20.
    const std::vector<BYTE> data = GetData();
    return buffer.WriteByte(BYTE(MIDI_META)) && buffer.WriteByte(BYTE(m_type))
        && buffer.WriteVarLen((long long)data.size()) && buffer.WriteBytes(data.data(), data.size());
}

CString CMidiMetaEvent::GetValueName() const
{
    return LoadText(kMetaValueName);
}

CString CMidiMetaEvent::FormatValue() const
{
    return CString();
}

CString CMidiMetaEvent::GetParamName(int nIndex) const
{
    // Value parameters start at index 5; lower indices are handled by the general track event.
    // Classes with several values use 5 and the numbers after it.
    return nIndex == 5 ? GetValueName() : CMidiTrackEvent::GetParamName(nIndex);
}

CString CMidiMetaEvent::FormatParam(int nIndex, int nTimeBase) const
{
    if (nIndex == 0)
        return GetMetaTypeName(m_type);
    if (nIndex == 5)
        return FormatValue();
    return CMidiTrackEvent::FormatParam(nIndex, nTimeBase);
}

CMeasure* CMidiMetaEvent::GetMirroredScoreMeasure() const
{
    return GetMeasure() ? GetMeasure()->GetScoreMeasure() : nullptr;
}

CSystem* CMidiMetaEvent::GetMirroredScoreBar() const
{
    const CMidiSystem* pSystem = GetSystem();
    return pSystem ? pSystem->GetScoreSystem() : nullptr;
}

// Null unless the score object is a plain meta event chunk. CMidiTempo overrides this because a
// tempo is mirrored by a different kind of symbol.
CChunk* CMidiMetaEvent::GetScoreChunkToDelete() const
{
    return dynamic_cast<CMetaEvChunk*>(GetScoreObject());
}

// Returns false without calling apply when no meta event chunk stands behind the event, so the
// caller can go on to change the MIDI event itself.
bool CMidiMetaEvent::ChangeThroughScoreChunk(
    CEditTransaction* pTransaction, const std::function<void()>& apply)
{
    auto* pChunk = dynamic_cast<CMetaEvChunk*>(GetScoreObject());
    if (!pChunk)
        return false;
    // The new value must be in place first, because GetData on the next line builds the chunk's
    // bytes from it.
    apply();
    pChunk->SetBytes(pTransaction, GetData());
    return true;
}

// Serves GetMessage calls with a negative index: index -1 arrives here as n = 1 and asks the event
// found at the same time, with the same status and subtype, for its message 1. Since n is positive
// there, the call doesn't bounce back here. No such event gives 0.
DWORD CMidiMetaEvent::MessageOfEventAtSameTime(int n) const
{
    const CMidiTrack* pTrack = GetTrack();
    const CMidiTrackEvent* pTwin
        = pTrack && GetMeasure() ? pTrack->FindEventAt(GetAbsTime(), GetStatusByte(), GetSubtype()) : nullptr;
    return pTwin && n > 0 ? pTwin->GetMessage(n) : 0;
}

// The general route into the score wraps type and payload in a meta event chunk. Tempo, time
// signature and key signature override it because the score has its own notation for them.
CMidiTrackEvent* CMidiMetaEvent::InsertIntoScore(
    CEditTransaction* pTransaction, CMidiMeasure& measure, int nTick)
{
    TMidiChunkData data;
    data.tag = CMetaEvChunk::TAG;
    data.subtype = GetMetaType();
    data.bytes = GetData();
    return InsertEventChunkIntoScore(pTransaction, measure, nTick, data);
}

// This object serves as the pattern and stays where it is; the event returned is a different one.
// Callers must expect null, both for a null measure and when an insertion fails.
CMidiTrackEvent* CMidiMetaEvent::InsertCopy(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick)
{
    if (!pMeasure)
        return nullptr;
    // Without a transaction the score cannot take the event: it goes into the MIDI data only.
    if (InsertsScoreChunks(pTransaction, pMeasure))
        return InsertIntoScore(pTransaction, *pMeasure, nTick);
    auto* pNew = dynamic_cast<CMidiMetaEvent*>(
        InsertNewEvent(pTransaction, pMeasure, nTick, [this](int nId) { return NewOfSameKind(nId); }));
    // The payload is set after the insertion, so that a ReadData or SetText that acts on the bar
    // or the track can reach it through the new event.
    if (pNew)
        pNew->SetData(GetData());
    return pNew;
}

CMidiParam* CMidiMetaEvent::CreateParam(int nIndex)
{
    // Null means the parameter can't be edited: where the score dictates the time, parameter 2
    // isn't offered.
    if (nIndex == 2 && IsTimeFixedByScore())
        return nullptr;
    return nIndex >= 5 ? CreateValueParam(nIndex) : CMidiTrackEvent::CreateParam(nIndex);
}

bool CMidiMetaEvent::ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam)
{
    // The boundary at 5 has to match the one in CreateParam, since a parameter must come back to
    // the level that created it.
    if (pParam->GetIndex() < 5)
        return CMidiTrackEvent::ApplyParam(pTransaction, pParam);
    return ApplyValueParam(pTransaction, *pParam);
}

// --- CMidiMetaData --------------------------------------------------------------------------------

bool CMidiMetaData::ReadData(long long nLength, CMidiFileBuffer& buffer)
{
    // The check comes before the cast, because a negative length would turn into a huge unsigned
    // size.
    if (nLength < 0)
        return false;
    return buffer.ReadBytes(std::size_t(nLength), m_data);
}

CString CMidiMetaData::FormatValue() const
{
    return FormatHexBytes(m_data);
}

CMidiParam* CMidiMetaData::CreateValueParam(int nIndex)
{
    return nIndex == 5 ? new CMidiHexDataParam(this, 5, m_data) : nullptr;
}

bool CMidiMetaData::ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param)
{
    auto* pData = dynamic_cast<CMidiHexDataParam*>(&param);
    // A parameter of another kind or index is refused before an undo group is opened.
    if (!pData || param.GetIndex() != 5)
        return false;
    return InUndoGroup(pTransaction, kChangeMidiEventGroup, [&] {
        const std::vector<BYTE> bytes = pData->GetBytes();
        // The order of the tests matters. Equal bytes end the edit as a success without recording
        // a change; next the score chunk is tried, and just when there is none does the edit fall
        // to an operation on the MIDI event. The number and SMPTE events follow the same pattern.
        if (bytes == m_data || ChangeThroughScoreChunk(pTransaction, [&] { m_data = bytes; }))
            return true;
        return RunMidiEventEdit(
            pTransaction, [&] { return std::make_unique<COpMidiMetaDataChg>(*this, bytes); },
            [&] { m_data = bytes; });
    });
}

// --- CMidiMetaEOT ---------------------------------------------------------------------------------

CMidiMetaEOT::~CMidiMetaEOT()
{
    // The owner keeps a pointer to this event, which would dangle if it weren't told to forget it.
    if (m_pOwner)
        m_pOwner->ForgetEndOfTrack(this);
}

// --- CMidiMetaNumber ------------------------------------------------------------------------------

CMidiMetaNumber::CMidiMetaNumber(int nId, DWORD type, int nByteCount)
    : CMidiMetaEvent(nId, type)
    , m_nByteCount(nByteCount)
{
    // A negative count asks for the width that belongs to the type: two bytes for a sequence
    // number, one for a channel prefix or port, four for other types.
    if (m_nByteCount < 0)
        m_nByteCount = type == META_SEQUENCE_NUMBER            ? 2
            : type == META_CHANNEL_PREFIX || type == META_PORT ? 1
                                                               : 4;
    // Four is the limit because ReadData uses a four-byte buffer and the value is put together in
    // a DWORD.
    m_nByteCount = std::min(m_nByteCount, 4);
}

bool CMidiMetaNumber::ReadData(long long nLength, CMidiFileBuffer& buffer)
{
    BYTE bytes[4];
    // A payload longer than the width is accepted, but just the first m_nByteCount bytes are
    // consumed. A shorter one is refused before the buffer is touched.
    if (nLength < m_nByteCount || !buffer.ReadBytes(std::size_t(m_nByteCount), bytes))
        return false;
    DWORD value = 0;
    // The most significant byte comes first: the bytes 01 2C give 1 * 256 + 44 = 300.
    for (int i = 0; i < m_nByteCount; ++i)
        value = value << 8 | bytes[i];
    m_nValue = int(value);
    return true;
}

std::vector<BYTE> CMidiMetaNumber::GetData() const
{
    std::vector<BYTE> data;
    // Runs from the highest byte down, the reverse of ReadData: 300 in two bytes is written as 01
    // 2C.
    for (int i = m_nByteCount - 1; i >= 0; --i)
        data.push_back(BYTE(DWORD(m_nValue) >> (8 * i)));
    return data;
}

CString CMidiMetaNumber::FormatValue() const
{
    return FormatNumber(m_nValue);
}

CMidiMetaEvent* CMidiMetaNumber::NewOfSameKind(int nId) const
{
    // The width is passed on explicitly, because an event built with a width of its own would
    // otherwise fall back to the one for its type.
    return new CMidiMetaNumber(nId, GetMetaType(), m_nByteCount);
}

CMidiParam* CMidiMetaNumber::CreateValueParam(int nIndex)
{
    return nIndex == 5 ? new CMidiNumericParam(this, 5, m_nValue) : nullptr;
}

bool CMidiMetaNumber::ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param)
{
    auto* pValue = dynamic_cast<CMidiNumericParam*>(&param);
    if (!pValue || param.GetIndex() != 5)
        return false;
    return InUndoGroup(pTransaction, kChangeMidiEventGroup, [&] {
        const int nValue = pValue->GetValue();
        if (nValue == m_nValue || ChangeThroughScoreChunk(pTransaction, [&] { m_nValue = nValue; }))
            return true;
        return RunMidiEventEdit(
            pTransaction, [&] { return std::make_unique<COpMidiMetaNumberChg>(*this, nValue); },
            [&] { m_nValue = nValue; });
    });
}

// --- CMidiMetaSMPTE -------------------------------------------------------------------------------

bool CMidiMetaSMPTE::ReadData(long long nLength, CMidiFileBuffer& buffer)
{
    // The length is tested first, so a payload that is too short leaves the five fields alone.
    // Bytes beyond the fifth stay unread in the buffer.
    return nLength >= 5 && buffer.ReadBytes(5, m_fields);
}

CString CMidiMetaSMPTE::GetParamName(int nIndex) const
{
    if (nIndex >= 5 && nIndex <= 9)
        return LoadText(25015 + UINT(nIndex - 5));
    // Indices 5 to 9 stand for the five payload bytes in order, so index 7 is m_fields[2]. The
    // other methods of this class use the same mapping.
    return CMidiMetaEvent::GetParamName(nIndex);
}

CString CMidiMetaSMPTE::FormatParam(int nIndex, int nTimeBase) const
{
    if (nIndex >= 5 && nIndex <= 9)
        return FormatNumber(m_fields[nIndex - 5]);
    return CMidiMetaEvent::FormatParam(nIndex, nTimeBase);
}

CMidiParam* CMidiMetaSMPTE::CreateValueParam(int nIndex)
{
    // Upper limits in payload order: hours, minutes, seconds, frames, hundredths of a frame. In a
    // standard SMPTE offset the hour byte also carries the frame rate in its upper bits, which is
    // why it may go beyond 23.
    static const int kMaxima[5] = { 127, 59, 59, 29, 99 };
    if (nIndex < 5 || nIndex > 9)
        return nullptr;
    return new CMidiNumericBoundParam(this, nIndex, m_fields[nIndex - 5], 0, kMaxima[nIndex - 5]);
}

bool CMidiMetaSMPTE::ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param)
{
    auto* pValue = dynamic_cast<CMidiNumericParam*>(&param);
    if (!pValue || param.GetIndex() < 5 || param.GetIndex() > 9)
        return false;
    return InUndoGroup(pTransaction, 44150, [&] {
        TMidiSmpteFields fields {};
        // The undo operation takes the five fields together, so the current ones are copied and
        // just the edited one is replaced.
        std::copy(m_fields, m_fields + 5, fields.begin());
        fields[size_t(param.GetIndex() - 5)] = BYTE(pValue->GetValue());
        const auto apply = [&] { std::copy(fields.begin(), fields.end(), m_fields); };
        // Here apply writes the new fields into the event before the score chunk takes its bytes
        // from GetData.
        if (std::equal(fields.begin(), fields.end(), m_fields)
            || ChangeThroughScoreChunk(pTransaction, apply))
            return true;
        return RunMidiEventEdit(
            pTransaction, [&] { return std::make_unique<COpMidiSMPTEChg>(*this, fields); },
            [&] { std::copy(fields.begin(), fields.end(), m_fields); });
    });
}

// --- Texts ----------------------------------------------------------------------------------------

void CMidiMetaText::ChangeText(CEditTransaction* pTransaction, const CString& text)
{
    // The score chunk has priority where there is one; the operation on the MIDI event is the
    // fallback. CMidiTrackNameText puts a step of its own in front of this.
    if (ChangeThroughScoreChunk(pTransaction, [&] { SetText(text); }))
        return;
    RunMidiEventEdit(
        pTransaction, [&] { return std::make_unique<COpMidiTextChg>(*this, text); }, [&] { SetText(text); });
}

bool CMidiMetaText::ReadData(long long nLength, CMidiFileBuffer& buffer)
{
    if (nLength < 0)
        return false;
    // SetText is called rather than filling m_text directly, so that derived classes can pass a
    // name they read on to their track or instrument.
    SetText(buffer.ReadString(nLength));
    return true;
}

std::vector<BYTE> CMidiMetaText::GetData() const
{
    // GetText may be answered by a derived class, so the bytes hold the name currently in force
    // and not necessarily m_text. The local copy must live until the vector is built, since pBytes
    // points into it. No terminating zero is included.
    const CString text = GetText();
    const auto* pBytes = reinterpret_cast<const BYTE*>(text.GetString());
    return std::vector<BYTE>(pBytes, pBytes + text.GetLength());
}

CMidiParam* CMidiMetaText::CreateValueParam(int nIndex)
{
    return nIndex == 5 ? new CMidiStringParam(this, 5, GetText()) : nullptr;
}

bool CMidiMetaText::ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param)
{
    auto* pText = dynamic_cast<CMidiStringParam*>(&param);
    if (!pText || param.GetIndex() != 5)
        return false;
    return InUndoGroup(pTransaction, 44126, [&] {
        // Compared with the name in force, as GetData does; an unchanged text records nothing but
        // still counts as handled.
        if (pText->GetText() != GetText())
            ChangeText(pTransaction, pText->GetText());
        return true;
    });
}

CString CMidiTrackNameText::GetText() const
{
    // Where the track mirrors a staff, the track's name is the one in force. Without a staff, or
    // outside a track, the event's own text counts.
    const CMidiTrack* pTrack = GetTrack();
    if (pTrack && pTrack->GetStaff())
        return pTrack->GetName();
    return m_text;
}

void CMidiTrackNameText::SetText(const CString& text)
{
    // Stored before the early returns, so the event keeps its text even when it has no track or a
    // later event decides the name.
    m_text = text;
    CMidiTrack* pTrack = GetTrack();
    if (!pTrack)
        return;
    // The last track name of a track that mirrors no staff names it.
    if (!pTrack->GetStaff()) {
        // Searches forward for another track name event. With "A" followed by "B", changing "A"
        // leaves the track's name alone, while changing "B" renames the track.
        for (const CMidiTrackEvent* pNext = pTrack->GetNextEvent(this); pNext;
             pNext = pTrack->GetNextEvent(pNext)) {
            if (pNext->GetStatusByte() == MIDI_META && pNext->GetSubtype() == META_TRACK_NAME)
                return;
        }
    }
    pTrack->SetName(text);
}

void CMidiTrackNameText::ChangeText(CEditTransaction* pTransaction, const CString& text)
{
    // The staff's names first: undoing the text then leaves the staff as it was.
    CMidiTrack* pTrack = GetTrack();
    if (CStaff* pStaff = pTrack ? pTrack->GetStaff() : nullptr)
        pStaff->ChangeNames(pTransaction, text, text);
    CMidiMetaText::ChangeText(pTransaction, text);
}

namespace {

// False while a track or measure is being torn down: its measure is no longer in the track's chain.
bool IsInTrackChain(const CMidiMeasure* pMeasure, const CMidiTrack* pTrack)
{
    if (!pMeasure || !pTrack || pMeasure->GetTrack() != pTrack)
        return false;
    // A measure can still point to its neighbour after being unlinked, so the test goes the other
    // way: the previous measure, or the track's start if there is none, must lead to this one.
    return pMeasure->GetPrev() ? pMeasure->GetPrev()->GetNext() == pMeasure
                               : pTrack->GetFirstMeasure() == pMeasure;
}

} // namespace

bool CMidiTrackNameText::AttachToMeasure(CMidiMeasure* pMeasure)
{
    // The base class attaches first, because GetTrack depends on it. A new name event can change
    // which name counts, so the track then works out its name again.
    if (!CMidiMetaText::AttachToMeasure(pMeasure))
        return false;
    if (CMidiTrack* pTrack = GetTrack(); IsInTrackChain(pMeasure, pTrack))
        pTrack->SyncNameFromEvents();
    return true;
}

bool CMidiTrackNameText::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete)
{
    // Track and chain state are read before detaching, because afterwards the event can't be
    // relied on to lead to its track. The sync itself has to wait until the event is gone, or its
    // name would still count.
    CMidiTrack* pTrack = pMeasure && pMeasure == GetMeasure() ? pMeasure->GetTrack() : nullptr;
    const bool bSync = IsInTrackChain(pMeasure, pTrack);
    if (!CMidiMetaText::DetachFromMeasure(pMeasure, bDelete))
        return false;
    if (bSync)
        pTrack->SyncNameFromEvents();
    return true;
}

CString CMidiInstrumentNameText::GetText() const
{
    // A linked instrument supplies the name, so renaming the instrument shows up here at once.
    return m_pInstrument ? m_pInstrument->GetName() : m_text;
}

void CMidiInstrumentNameText::SetText(const CString& text)
{
    // Changing the text renames a linked instrument. The copy in m_text is what GetText falls back
    // on once the link is released.
    if (m_pInstrument)
        m_pInstrument->SetName(text);
    m_text = text;
}

bool CMidiInstrumentNameText::WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const
{
    // A linked name is preceded by a channel prefix event that tells which channel it belongs to.
    // The zero length written after the prefix is the delta time of the name event, which puts
    // both on the same tick; for channel value 9 the bytes are FF 20 01 09 00, then the name
    // event.
    if (m_pInstrument) {
        const BYTE prefix[4]
            = { BYTE(MIDI_META), BYTE(META_CHANNEL_PREFIX), 1, BYTE(m_pInstrument->GetChannel()) };
        if (!buffer.WriteBytes(prefix, 4) || !buffer.WriteVarLen(0))
            return false;
    }
    return CMidiMetaText::WriteToFile(buffer, nTimeBase);
}

bool CMidiInstrumentNameText::Delete(CEditTransaction* pTransaction)
{
    // A recorded deletion records the instrument's release, so that undo links it again.
    if (!pTransaction || !pTransaction->IsRecording())
        m_pInstrument = nullptr;
    return CMidiMetaText::Delete(pTransaction);
}

CMidiMetaEvent* CMidiInstrumentNameText::NewOfSameKind(int nId) const
{
    auto* pNew = new CMidiInstrumentNameText(nId);
    // Copies the link as well, which the payload bytes can't carry, so both events refer to the
    // same instrument.
    pNew->m_pInstrument = m_pInstrument;
    return pNew;
}

// --- CMidiTempo -----------------------------------------------------------------------------------

CMidiTempo::~CMidiTempo()
{
    // The song may have taken another tempo event since, so its pointer is released just when it
    // still refers to this one.
    if (m_pBaseOf && m_pBaseOf->GetTempoEvent() == this)
        m_pBaseOf->ReleaseTempoEvent();
}

CMidiTempo* CMidiTempo::Insert(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, int nMicroseconds)
{
    // The group keeps the insertion and the tempo change after it together as one undo step.
    CEditGroup group(pTransaction, kInsertMidiEventGroup);
    CMidiTempo prototype(-1, nMicroseconds);
    // A tempo belongs to its bar's first measure: inserted there, it is found there.
    auto* pNew
        = dynamic_cast<CMidiTempo*>(prototype.InsertCopy(pTransaction, FirstMeasureOfBar(pMeasure), nTick));
    // On the score route the tempo is handed over as GetBpm and not in microseconds, so the exact
    // value is requested once more. If it already matches, ChangeTempo returns at once.
    if (pNew)
        pNew->ChangeTempo(pTransaction, nMicroseconds);
    return pNew;
}

void CMidiTempo::ChangeTempo(CEditTransaction* pTransaction, int nMicroseconds)
{
    if (nMicroseconds == m_nMicroseconds)
        return;
    // There are three cases. A tempo symbol in the score takes the change and the event is
    // synchronised from it; the song's own tempo event changes the score's default tempo; any
    // other event is changed directly.
    if (auto* pSymbol = dynamic_cast<ITempoChange*>(GetScoreObject())) {
        pSymbol->SetTempo(pTransaction, ConvertTempo(nMicroseconds));
        ResyncTempoEvent(this);
        return;
    }
    // Just the event registered as the song's tempo event stands for the score's default. If the
    // score doesn't take the new tempo, the event keeps its old one, so the two stay in agreement.
    CMidi* pMidi = m_pBaseOf ? m_pBaseOf : GetMidi();
    CScore* pScore = pMidi && pMidi->GetTempoEvent() == this ? pMidi->GetScore() : nullptr;
    if (pScore && pTransaction) {
        // The score's default tempo keeps its beat unit; the event follows it.
        if (pScore->ChangeDefaultQuarterTempo(pTransaction, ConvertTempo(nMicroseconds)))
            SetBpm(pScore->GetDefaultQuarterTempo());
        return;
    }
    RunMidiEventEdit(
        pTransaction, [&] { return std::make_unique<COpMidiTempoChg>(*this, nMicroseconds); },
        [&] { SetMicroseconds(nMicroseconds); });
}

CChunk* CMidiTempo::GetScoreChunkToDelete() const
{
    // The score object must be both a tempo symbol and a chunk. One that changes the tempo without
    // being a chunk gives null.
    return dynamic_cast<ITempoChange*>(GetScoreObject()) ? dynamic_cast<CChunk*>(GetScoreObject()) : nullptr;
}

CMidiTrackEvent* CMidiTempo::InsertIntoScore(CEditTransaction* pTransaction, CMidiMeasure& measure, int nTick)
{
    CMeasure* pScoreMeasure = measure.GetScoreMeasure();
    CMidiSystem* pSystem = measure.GetSystem();
    if (!pTransaction || !pScoreMeasure || !pSystem)
        return nullptr;
    // The tick counts from the start of the bar; a position before it is moved to the bar's
    // beginning before it is turned into a place in the score measure.
    const long long time = std::max<long long>(0, pSystem->TicksToScore(nTick));
    CEditGroup group(pTransaction, kInsertMidiEventGroup);
    CTempoMarkChunk* pMark = CTempoMarkChunk::Insert(
        pTransaction, pScoreMeasure, pScoreMeasure->TimeToPosition(DWORD(time)), pTransaction->NewObjectId());
    if (!pMark)
        return nullptr;
    pMark->SetTempo(pTransaction, GetBpm());
    // Inserting the mark or setting its tempo may already have produced its MIDI event. The sync
    // runs just when it hasn't, so that the mark doesn't get a second one.
    if (!pMark->GetMidiObject())
        SyncChunkToMidi(pMark, &measure, nullptr);
    measure.FlushRendering(true);
    return dynamic_cast<CMidiTrackEvent*>(pMark->GetMidiObject());
}

int CMidiTempo::ChangeTime(CEditTransaction* pTransaction, int nAbsTick)
{
    auto* pSymbol = dynamic_cast<ITempoChange*>(GetScoreObject());
    CMidiTrack* pTrack = GetTrack();
    // Without a tempo symbol this is an ordinary move. With one, the symbol is moved and the event
    // follows it, and the return value is the time the event really ends up at, which may differ
    // from the one asked for.
    if (!pSymbol || !pTrack)
        return CMidiMetaEvent::ChangeTime(pTransaction, nAbsTick);
    CMidiMeasure* pTarget = pTrack->GetMeasureAt(nAbsTick < 0 ? 0 : nAbsTick, false);
    CMidiSystem* pSystem = pTarget ? pTarget->GetSystem() : nullptr;
    if (!pSystem)
        return GetAbsTime();
    // Turns a song tick into a tick within the target bar: with a bar starting at 1920, tick 2400
    // becomes 480, which is then converted to score time.
    const long long time = pSystem->TicksToScore(std::max<long long>(0, nAbsTick - pSystem->GetStartTime()));
    if (pSymbol->SyncFromMidi(pTransaction, pTarget, int(time)))
        ResyncTempoEvent(this);
    return GetAbsTime();
}

bool CMidiTempo::ReadData(long long nLength, CMidiFileBuffer& buffer)
{
    BYTE bytes[3];
    if (nLength < 3 || !buffer.ReadBytes(3, bytes))
        return false;
    // Three bytes, most significant first: 07 A1 20 gives 500000 microseconds per quarter note, or
    // 120 quarters per minute.
    SetMicroseconds(int(DWORD(bytes[0]) << 16 | DWORD(bytes[1]) << 8 | bytes[2]));
    return true;
}

std::vector<BYTE> CMidiTempo::GetData() const
{
    return { BYTE(m_nMicroseconds >> 16), BYTE(m_nMicroseconds >> 8), BYTE(m_nMicroseconds) };
}

DWORD CMidiTempo::GetMessage(int nIndex) const
{
    if (nIndex < 0)
        return MessageOfEventAtSameTime(-nIndex);
    // The low 24 bits carry the microseconds, so 500000 gives 0x8907A120.
    return 0x89000000u | (DWORD(m_nMicroseconds) & 0xFFFFFF);
}

bool CMidiTempo::AttachToMeasure(CMidiMeasure* pMeasure)
{
    // Whichever measure of the bar is passed, the event lands in the first one, where a search for
    // the bar's tempo looks.
    return CMidiMetaEvent::AttachToMeasure(FirstMeasureOfBar(pMeasure));
}

bool CMidiTempo::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete)
{
    // The caller may name another measure of the same bar, as it may when attaching. It is
    // exchanged for the measure that really holds the event; a measure of a different bar is
    // passed on unchanged.
    if (pMeasure != GetMeasure() && FirstMeasureOfBar(pMeasure) == GetMeasure())
        pMeasure = GetMeasure();
    return CMidiMetaEvent::DetachFromMeasure(pMeasure, bDelete);
}

CString CMidiTempo::GetValueName() const
{
    return LoadText(25020);
}

CString CMidiTempo::FormatValue() const
{
    return FormatNumber(GetBpm());
}

CMidiParam* CMidiTempo::CreateValueParam(int nIndex)
{
    return nIndex == 5 ? new CMidiNumericBoundParam(this, 5, GetBpm(), 1, 16777215) : nullptr;
}

bool CMidiTempo::ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param)
{
    auto* pValue = dynamic_cast<CMidiNumericParam*>(&param);
    if (!pValue || param.GetIndex() != 5)
        return false;
    const int nBpm = pValue->GetValue();
    return InUndoGroup(pTransaction, 44111, [&] {
        // A value that would leave less than one microsecond per quarter is dropped, yet the
        // parameter still counts as handled.
        if (nBpm >= 1 && ConvertTempo(nBpm) >= 1)
            ChangeTempo(pTransaction, ConvertTempo(nBpm));
        return true;
    });
}

// --- CMidiTimeSignature ---------------------------------------------------------------------------

TTimeSignature CMidiTimeSignature::GetMeter() const
{
    // The event stores no meter of its own but shows the bar's, so it can't disagree with it.
    // Outside a bar the result is a default TTimeSignature.
    const CMidiSystem* pSystem = GetSystem();
    return pSystem ? pSystem->GetTimeSignature() : TTimeSignature();
}

int CMidiTimeSignature::DenominatorPower(int nDenominator)
{
    int nPower = 0;
    // The file format stores the denominator as a power of two. For 8 the loop goes 8, 4, 2, 1 and
    // counts 3.
    for (; nDenominator > 1; nDenominator /= 2)
        ++nPower;
    return nPower;
}

bool CMidiTimeSignature::SetTime(int /*nTick*/)
{
    // A meter applies to the whole bar, so the event is pinned to tick 0 whatever time is asked
    // for.
    return CMidiMetaEvent::SetTime(0);
}

bool CMidiTimeSignature::SetTime2(int /*nTick*/)
{
    return CMidiMetaEvent::SetTime2(0);
}

bool CMidiTimeSignature::ReadData(long long nLength, CMidiFileBuffer& buffer)
{
    BYTE bytes[4];
    if (nLength < 4 || !buffer.ReadBytes(4, bytes))
        return false;
    // A zero numerator or a denominator finer than a 64th gives a bar without ticks.
    m_bReadUsable = bytes[0] > 0 && bytes[1] <= 6;
    // An unusable meter isn't treated as a read error: the bar keeps the meter it has, and
    // m_bReadUsable tells that the payload was passed over.
    if (!m_bReadUsable)
        return true;
    // The values go straight to the bar and are lost if the event isn't attached yet. The bytes 06
    // 03 mean 6/8, since 1 << 3 is 8; the limit of 6 above keeps the denominator at 64 or less.
    if (CMidiSystem* pSystem = GetSystem())
        pSystem->SetTimeSignature(bytes[0], 1 << bytes[1], bytes[2], bytes[3]);
    return true;
}

std::vector<BYTE> CMidiTimeSignature::GetData() const
{
    const TTimeSignature meter = GetMeter();
    return { BYTE(meter.nNumerator), BYTE(DenominatorPower(meter.nDenominator)), BYTE(meter.nMidiClocks),
        BYTE(meter.nNotated32nds) };
}

DWORD CMidiTimeSignature::GetMessage(int nIndex) const
{
    if (nIndex < 0)
        return MessageOfEventAtSameTime(-nIndex);
    const TTimeSignature meter = GetMeter();
    // Numerator and denominator power take the two middle bytes and the lowest stays zero: 6/8
    // gives 0x93060300. The two remaining meter values aren't part of the message.
    return 0x93000000u | DWORD(meter.nNumerator & 0xFF) << 16
        | DWORD(DenominatorPower(meter.nDenominator)) << 8;
}

bool CMidiTimeSignature::AttachToMeasure(CMidiMeasure* pMeasure)
{
    return CMidiMetaEvent::AttachToMeasure(FirstMeasureOfBar(pMeasure));
}

bool CMidiTimeSignature::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete)
{
    // Exchanges the measure for the one that holds the event, for the same reason as in
    // CMidiTempo.
    if (pMeasure != GetMeasure() && FirstMeasureOfBar(pMeasure) == GetMeasure())
        pMeasure = GetMeasure();
    return CMidiMetaEvent::DetachFromMeasure(pMeasure, bDelete);
}

CString CMidiTimeSignature::GetParamName(int nIndex) const
{
    if (nIndex >= 5 && nIndex <= 8)
        return LoadText(25022 + UINT(nIndex - 5));
    return CMidiMetaEvent::GetParamName(nIndex);
}

CString CMidiTimeSignature::FormatParam(int nIndex, int nTimeBase) const
{
    const TTimeSignature meter = GetMeter();
    switch (nIndex) {
    case 5:
        return FormatNumber(meter.nNumerator);
    case 6:
        return FormatNumber(meter.nDenominator);
    case 7:
        return FormatNumber(meter.nMidiClocks);
    case 8:
        return FormatNumber(meter.nNotated32nds);
    default:
        return CMidiMetaEvent::FormatParam(nIndex, nTimeBase);
    }
}

CMidiParam* CMidiTimeSignature::CreateValueParam(int nIndex)
{
    const TTimeSignature meter = GetMeter();
    switch (nIndex) {
    case 5:
        return new CMidiMetrumNumerator(this, 5, meter.nNumerator);
    case 6:
        return new CMidiMetrumDenominator(this, 6, meter.nDenominator);
    case 7:
        return new CMidiNumericBoundParam(this, 7, meter.nMidiClocks, 0, 255);
    case 8:
        return new CMidiNumericBoundParam(this, 8, meter.nNotated32nds, 0, 255);
    default:
        return nullptr;
    }
}

bool CMidiTimeSignature::ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param)
{
    auto* pValue = dynamic_cast<CMidiNumericParam*>(&param);
    CMidiSystem* pSystem = GetSystem();
    if (!pValue || param.GetIndex() < 5 || param.GetIndex() > 8)
        return false;
    return InUndoGroup(pTransaction, 44068, [&] {
        // Without a bar there is nothing to change, but the parameter still counts as handled.
        if (!pSystem)
            return true;
        TTimeSignature meter = GetMeter();
        // The order matches the parameter indices from 5, so index 6 writes the denominator. The
        // other three fields keep the bar's current values.
        int* pFields[4]
            = { &meter.nNumerator, &meter.nDenominator, &meter.nMidiClocks, &meter.nNotated32nds };
        *pFields[param.GetIndex() - 5] = pValue->GetValue();
        ChangeMeter(pTransaction, meter);
        return true;
    });
}

void CMidiTimeSignature::ChangeMeter(CEditTransaction* pTransaction, const TTimeSignature& meter)
{
    CMidiSystem* pSystem = GetSystem();
    // An unchanged meter stops here, before an undo record can be made. A real change is left to
    // the bar, which owns the meter.
    if (!pSystem || !GetMeasure() || meter == GetMeter())
        return;
    pSystem->ChangeTimeSignature(pTransaction, meter);
}

CMidiTrackEvent* CMidiTimeSignature::InsertIntoScore(
    CEditTransaction* pTransaction, CMidiMeasure& measure, int /*nTick*/)
{
    CMidiSystem* pSystem = measure.GetSystem();
    CSystem* pBar = pSystem ? pSystem->GetScoreSystem() : nullptr;
    if (!pTransaction || !pBar)
        return nullptr;
    const TTimeSignature meter = GetMeter();
    CEditGroup group(pTransaction, kInsertMidiEventGroup);
    // The bar must have a time signature of its own before its meter is changed; if that can't be
    // arranged, nothing is inserted.
    if (!OwnTimeSignatureUndoable(*pTransaction, *pBar))
        return nullptr;
    // Measure times depend on the bar's length, so they are worked out again once the meter has
    // really changed.
    if (pBar->ChangeTimeSignature(pTransaction, meter.nNumerator, meter.nDenominator))
        pBar->RecalcMeasureTimes();
    // This is the bar's time signature event, which may have existed before the call. The tick
    // plays no part, because a meter applies to the whole bar.
    return pSystem->GetTimeSignatureEvent();
}

// --- CMidiMetaKeySignature ------------------------------------------------------------------------

bool CMidiMetaKeySignature::ReadData(long long nLength, CMidiFileBuffer& buffer)
{
    BYTE bytes[2];
    if (nLength < 2 || !buffer.ReadBytes(2, bytes))
        return false;
    // The key byte is signed, with negative values for flats: FD is -3, three flats. Without the
    // cast it would be read as 253.
    SetValues(static_cast<signed char>(bytes[0]), bytes[1] >= 1);
    return true;
}

CString CMidiMetaKeySignature::GetParamName(int nIndex) const
{
    if (nIndex == 5 || nIndex == 6)
        return LoadText(25013 + UINT(nIndex - 5));
    return CMidiMetaEvent::GetParamName(nIndex);
}

CString CMidiMetaKeySignature::FormatParam(int nIndex, int nTimeBase) const
{
    if (nIndex == 5)
        return LoadText(UINT(20530 + m_nKey));
    if (nIndex == 6)
        return LoadText(m_bMinor ? 20539 : 20538);
    return CMidiMetaEvent::FormatParam(nIndex, nTimeBase);
}

CMidiMetaEvent* CMidiMetaKeySignature::NewOfSameKind(int nId) const
{
    auto* pNew = new CMidiMetaKeySignature(nId);
    pNew->SetValues(m_nKey, m_bMinor);
    return pNew;
}

CMidiParam* CMidiMetaKeySignature::CreateValueParam(int nIndex)
{
    if (nIndex == 5)
        return new CMidiKeySignatureParam(this, 5, m_nKey);
    if (nIndex == 6)
        return new CMidiTonalityParam(this, 6, m_bMinor ? 1 : 0);
    return nullptr;
}

bool CMidiMetaKeySignature::ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param)
{
    auto* pValue = dynamic_cast<CMidiNumericParam*>(&param);
    if (!pValue || (param.GetIndex() != 5 && param.GetIndex() != 6))
        return false;
    return InUndoGroup(pTransaction, 44069, [&] {
        // Key and mode are changed together, so the one not being edited is passed on as it
        // stands.
        if (param.GetIndex() == 5)
            ChangeKeySignature(pTransaction, pValue->GetValue(), m_bMinor);
        else
            ChangeKeySignature(pTransaction, m_nKey, pValue->GetValue() != 0);
        return true;
    });
}

void CMidiMetaKeySignature::ChangeKeySignature(CEditTransaction* pTransaction, int nKey, bool bMinor)
{
    CMidiMeasure* pMeasure = GetMeasure();
    nKey = std::clamp(nKey, -7, 7);
    if (!pMeasure || (nKey == m_nKey && bMinor == m_bMinor))
        return;
    CMidiMetaKeySignature* pEvent = this;
    // Just a new number of sharps or flats goes through the score; a change of mode alone skips
    // this block, since SetKey isn't told the mode.
    if (CMeasure* pScoreMeasure = pMeasure->GetScoreMeasure();
        pScoreMeasure && pTransaction && nKey != m_nKey) {
        // The score renders the key into the MIDI measure again, which may replace this event.
        const int nId = GetObjectId();
        // The score takes the count and the kind of accidental separately: -3 becomes 3 with 32,
        // and 2 becomes 2 with 128. Zero goes with the flats.
        pScoreMeasure->SetKey(pTransaction, std::abs(nKey), nKey <= 0 ? 32 : 128, false);
        // Looks for the event under its old id first and then takes whatever key signature the
        // measure has now.
        pEvent = dynamic_cast<CMidiMetaKeySignature*>(pMeasure->FindEvent(nId));
        if (!pEvent)
            pEvent = pMeasure->GetKeySignature(false);
        // The work is finished if the score has already delivered both values. Otherwise,
        // typically because the mode differs, the event found is corrected below.
        if (!pEvent || (pEvent->m_nKey == nKey && pEvent->m_bMinor == bMinor))
            return;
    }
    const TMidiValuePair values(nKey, bMinor ? 1 : 0);
    RunMidiEventEdit(
        pTransaction, [&] { return std::make_unique<COpMidiKeySignatureChg>(*pEvent, values); },
        [&] { pEvent->SetValues(values.first, values.second != 0); });
}

CMidiTrackEvent* CMidiMetaKeySignature::InsertIntoScore(
    CEditTransaction* pTransaction, CMidiMeasure& measure, int /*nTick*/)
{
    CMeasure* pScoreMeasure = measure.GetScoreMeasure();
    if (!pTransaction || !pScoreMeasure)
        return nullptr;
    CEditGroup group(pTransaction, kInsertMidiEventGroup);
    pScoreMeasure->SetKey(pTransaction, std::abs(m_nKey), m_nKey <= 0 ? 32 : 128, false);
    CMidiMetaKeySignature* pEvent = measure.GetKeySignature(false);
    // SetKey carries no mode, so a difference is fixed on the new event. As the key stays the same
    // there, this call doesn't go through the score again.
    if (pEvent && pEvent->m_bMinor != m_bMinor)
        pEvent->ChangeKeySignature(pTransaction, pEvent->m_nKey, m_bMinor);
    // Asks the measure again instead of using pEvent, so the caller gets the key signature that is
    // in place after both changes.
    return measure.GetKeySignature(false);
}

// --- Values before a recorded deletion -----------------------------------------------------------

void CMidiMetaData::RecordValueReset(CEditTransaction* pTransaction)
{
    // Records the way back from the current value to that of an empty event, so that undoing a
    // deletion can restore the value. A value that is already empty needs no record, and without
    // recording there is nothing to do, hence the empty direct change.
    if (!m_data.empty())
        RunMidiEventEdit(
            pTransaction, [&] { return std::make_unique<COpMidiMetaDataChg>(*this, TMidiBytes()); }, [] {});
}

void CMidiMetaNumber::RecordValueReset(CEditTransaction* pTransaction)
{
    if (m_nValue != 0)
        RunMidiEventEdit(
            pTransaction, [&] { return std::make_unique<COpMidiMetaNumberChg>(*this, 0); }, [] {});
}

void CMidiMetaSMPTE::RecordValueReset(CEditTransaction* pTransaction)
{
    // Recorded without comparing the fields first, unlike the neighbouring resets.
    RunMidiEventEdit(
        pTransaction, [&] { return std::make_unique<COpMidiSMPTEChg>(*this, TMidiSmpteFields {}); }, [] {});
}

void CMidiMetaText::RecordValueReset(CEditTransaction* pTransaction)
{
    // Tests the stored text and not GetText, which can return a name that belongs to the track or
    // instrument.
    if (!m_text.IsEmpty())
        RunMidiEventEdit(
            pTransaction, [&] { return std::make_unique<COpMidiTextChg>(*this, CString()); }, [] {});
}

void CMidiInstrumentNameText::RecordValueReset(CEditTransaction* pTransaction)
{
    // The link is released before the text is cleared. In the other order the empty text could
    // reach the instrument through SetText and wipe its name. Undo runs backwards and so restores
    // the text first and the link last.
    if (m_pInstrument)
        RunMidiEventEdit(
            pTransaction, [&] { return std::make_unique<COpMidiTextInstrChg>(*this, 0); }, [] {});
    CMidiMetaText::RecordValueReset(pTransaction);
}

void CMidiTempo::RecordValueReset(CEditTransaction* pTransaction)
{
    // 500000 microseconds per quarter, 120 quarters per minute, is the starting value the reset
    // returns to; an event already there needs no record.
    constexpr int kNewTempo = 500000;
    if (m_nMicroseconds != kNewTempo)
        RunMidiEventEdit(
            pTransaction, [&] { return std::make_unique<COpMidiTempoChg>(*this, kNewTempo); }, [] {});
}

void CMidiMetaKeySignature::RecordValueReset(CEditTransaction* pTransaction)
{
    if (m_nKey != 0 || m_bMinor)
        RunMidiEventEdit(
            pTransaction,
            [&] { return std::make_unique<COpMidiKeySignatureChg>(*this, TMidiValuePair(0, 0)); }, [] {});
}

// --- New events as one undoable step -------------------------------------------------------------

CMidiTrackEvent* CMidiMetaEvent::InsertCopyInGroup(
    CEditTransaction* pTransaction, CMidiMetaEvent& prototype, CMidiMeasure* pMeasure, int nTick)
{
    // Whatever the insertion records, in the score or in the MIDI data, is undone as one step.
    CEditGroup group(pTransaction, kInsertMidiEventGroup);
    return prototype.InsertCopy(pTransaction, pMeasure, nTick);
}

CMidiMetaData* CMidiMetaData::Insert(CEditTransaction* pTransaction, DWORD type, CMidiMeasure* pMeasure,
    int nTick, const std::vector<BYTE>& bytes)
{
    // The prototype lives just for this call and its id of -1 is a filler: the event that goes
    // into the track is a separate object with its own id.
    CMidiMetaData prototype(-1, type);
    prototype.SetData(bytes);
    return InsertInGroup(pTransaction, prototype, pMeasure, nTick);
}

CMidiMetaNumber* CMidiMetaNumber::Insert(
    CEditTransaction* pTransaction, DWORD type, CMidiMeasure* pMeasure, int nTick, int nValue)
{
    CMidiMetaNumber prototype(-1, type);
    prototype.SetValue(nValue);
    return InsertInGroup(pTransaction, prototype, pMeasure, nTick);
}

CMidiMetaSMPTE* CMidiMetaSMPTE::Insert(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, const std::vector<BYTE>& values)
{
    CMidiMetaSMPTE prototype(-1);
    // Fewer than five bytes are refused by ReadData, and the fields then keep their initial
    // values.
    prototype.SetData(values);
    return InsertInGroup(pTransaction, prototype, pMeasure, nTick);
}

CMidiMetaText* CMidiMetaText::Insert(
    CEditTransaction* pTransaction, DWORD type, CMidiMeasure* pMeasure, int nTick, const CString& text)
{
    CMidiMetaText prototype(-1, type);
    prototype.SetText(text);
    return InsertInGroup(pTransaction, prototype, pMeasure, nTick);
}

CMidiInstrumentNameText* CMidiInstrumentNameText::Insert(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, CMidiInstrument* pInstrument)
{
    CMidiInstrumentNameText prototype(-1);
    prototype.SetInstrument(pInstrument);
    CMidiInstrumentNameText* pNew = InsertInGroup(pTransaction, prototype, pMeasure, nTick);
    // An event made by way of the score comes from payload bytes, which hold the name but not the
    // link, so the instrument is set once more on the event that was returned.
    if (pNew && pInstrument)
        pNew->SetInstrument(pInstrument);
    return pNew;
}

CMidiTimeSignature* CMidiTimeSignature::Insert(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, const TTimeSignature& meter)
{
    CMidiTimeSignature prototype(-1);
    CMidiTimeSignature* pNew = InsertInGroup(pTransaction, prototype, pMeasure, nTick);
    // A prototype outside a bar has nowhere to keep a meter, so the wanted one can be applied only
    // now, through the bar of the inserted event.
    if (pNew)
        pNew->ChangeMeter(pTransaction, meter);
    return pNew;
}

CMidiMetaKeySignature* CMidiMetaKeySignature::Insert(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, int nKey, bool bMinor)
{
    CMidiMetaKeySignature prototype(-1);
    // The sign tells flats from sharps, so -3 with bMinor set is C minor. InsertIntoScore reads
    // both values from the prototype.
    prototype.SetValues(nKey, bMinor);
    return InsertInGroup(pTransaction, prototype, pMeasure, nTick);
}

} // namespace qm
