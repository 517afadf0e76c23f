/*
 * Implements the MIDI channel messages of a track: channel and key pressure, controllers, pitch
 * bend and program changes, each with its packing for playback, file reading and writing, editable
 * parameters and copying. An edit of a value takes one of two routes: if a score object renders
 * the event, the event takes the value and the change is recorded on that object; otherwise
 * RunMidiEventEdit gets an operation and a direct setter. Copies split the same way, into a score
 * chunk for a measure that mirrors the score, or into a plain new event that is bound to its
 * instrument before its values are set. The static Insert methods build on that copy, using a
 * temporary prototype inside one undo group.
 */
#include "midi/model/midichannelevents.h"

#include "editing/edittransaction.h"
#include "editing/midieventoperations.h"
#include "midi/model/midi.h"
#include "midi/model/midichunkevents.h"
#include "midi/model/midifilebuffer.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midinote.h"
#include "midi/model/midiparams.h"
#include "midi/model/midipart.h"
#include "midi/model/midisysexevent.h"
#include "midi/model/miditrack.h"
#include "resources/instrumentnaming.h"
#include "score/symbols/controlchange.h"
#include "score/symbols/midieventchunks.h"

#include <algorithm>

namespace qm {

namespace {

// The three low bytes of a packed message.
bool WriteMessageBytes(CMidiFileBuffer& buffer, DWORD message)
{
    // A packed message holds the status in its lowest byte and the data bytes above it, so
    // 0x6407B0 is written as B0 07 64. Writing stops at the first byte that fails.
    return buffer.WriteByte(BYTE(message)) && buffer.WriteByte(BYTE(message >> 8))
        && buffer.WriteByte(BYTE(message >> 16));
}

// Reads one data byte and drops its top bit, so 0x85 becomes 5. When the buffer has no byte left,
// nValue keeps its former content and the result is false.
bool ReadDataByte(CMidiFileBuffer& buffer, int& nValue)
{
    BYTE value = 0;
    if (!buffer.ReadByte(value))
        return false;
    nValue = value & 0x7F;
    return true;
}

// The score chunk an event copied into a measure that mirrors the score is made as, played by the
// staff instrument of the copied event's voice slot.
TMidiChunkData ScoreChunkData(DWORD tag, const CMidiInstrument* pInstrument)
{
    // An instrument without a staff, or no instrument, gives voice 0. The parameters are left to
    // the caller, because each kind of chunk uses them differently.
    TMidiChunkData data;
    data.tag = tag;
    data.nVoice = pInstrument && pInstrument->GetStaff() ? pInstrument->GetVoiceSlot() : 0;
    return data;
}

// Records a new first parameter on the score chunk that renders an event.
void ChangeChunkParam1(CEditTransaction* pTransaction, CMidiChunk& chunk, DWORD nValue)
{
    // The complete data is read first and handed back with one field altered, so the tag, voice
    // and second parameter survive the change.
    TMidiChunkData data = chunk.GetEventData();
    data.param1 = nValue;
    chunk.ChangeData(pTransaction, data);
}

constexpr UINT kPressureName = 25006;
constexpr UINT kMsbName = 25007;
constexpr UINT kLsbName = 25008;
constexpr UINT kValueName = 25009;
constexpr UINT kInstrumentName = 25011;
constexpr UINT kPitchBendName = 25012;
// Base of a run of 128 string resources, one for each controller number from 0 to 127.
constexpr UINT kFirstControllerName = 20580;

} // namespace

// --- CMidiChannelPressure -------------------------------------------------------------------------

void CMidiChannelPressure::SetPressure(CEditTransaction* pTransaction, int nPressure)
{
    // The value is clamped before the comparison, so a request beyond the limit on an event
    // already at the limit counts as no change and records nothing.
    nPressure = ClampMidiValue(nPressure);
    if (nPressure == m_nPressure)
        return;
    // A score chunk keeps the value and renders the event again: the change is recorded there.
    if (auto* pChunk = dynamic_cast<CChanPressureChunk*>(GetScoreObject())) {
        SetPressure(nPressure);
        pChunk->SetPressure(pTransaction, nPressure);
        return;
    }
    // Both forms of the same edit are supplied: the factory builds the operation for a recorded
    // change, and the second function sets the value directly.
    RunMidiEventEdit(
        pTransaction, [&] { return std::make_unique<COpMidiChannelPressureChg>(*this, nPressure); },
        [&] { SetPressure(nPressure); });
}

CMidiTrackEvent* CMidiChannelPressure::Clone() const
{
    // The clone keeps the object id, both times and the instrument, but no link to a score object
    // is set on it.
    auto* pClone = new CMidiChannelPressure(GetObjectId(), m_nPressure);
    pClone->SetTimes(m_nTick, m_nTick2);
    pClone->SetInstrument(m_pInstrument);
    return pClone;
}

DWORD CMidiChannelPressure::GetMessage(int nIndex) const
{
    // Status in the low byte and pressure in the second; this message has a single data byte, so
    // the third stays 0.
    return GetStatus(nIndex) | DWORD(m_nPressure & 0x7F) << 8;
}

bool CMidiChannelPressure::WriteToFile(CMidiFileBuffer& buffer, int /*nTimeBase*/) const
{
    // Exactly two bytes are written, not the three of WriteMessageBytes: a surplus byte in a MIDI
    // file would be read as the start of the next event's delta time.
    return buffer.WriteByte(BYTE(GetStatus(1))) && buffer.WriteByte(BYTE(m_nPressure & 0x7F));
}

bool CMidiChannelPressure::ReadFromFile(CMidiFileBuffer& buffer)
{
    return ReadDataByte(buffer, m_nPressure);
}

// Parameter 5 is the event's own value here and in the other classes below; indexes a class does
// not handle go on to its base class.
CString CMidiChannelPressure::GetParamName(int nIndex) const
{
    return nIndex == 5 ? LoadText(kPressureName) : CMidiEvent::GetParamName(nIndex);
}

CString CMidiChannelPressure::FormatParam(int nIndex, int nTimeBase) const
{
    return nIndex == 5 ? FormatNumber(m_nPressure) : CMidiEvent::FormatParam(nIndex, nTimeBase);
}

CMidiTrackEvent* CMidiChannelPressure::InsertCopy(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick)
{
    // In a measure that mirrors the score the event must come from a chunk, so the chunk is
    // inserted and the event made from it is returned. Pressure travels in the second parameter,
    // since key pressure uses the first for its key.
    if (InsertsScoreChunks(pTransaction, pMeasure)) {
        TMidiChunkData data = ScoreChunkData(CChanPressureChunk::TAG, m_pInstrument);
        data.param2 = DWORD(m_nPressure);
        return InsertEventChunkIntoScore(pTransaction, *pMeasure, nTick, data);
    }
    // The result is null when no event of this class was inserted, and the caller gets that null.
    // The new event has only an id at first; instrument and pressure follow as changes under the
    // same transaction.
    auto* pNew = dynamic_cast<CMidiChannelPressure*>(
        InsertNewEvent(pTransaction, pMeasure, nTick, [](int nId) { return new CMidiChannelPressure(nId); }));
    if (pNew) {
        pNew->ChangeInstrument(pTransaction, m_pInstrument);
        pNew->SetPressure(pTransaction, m_nPressure);
    }
    return pNew;
}

CMidiParam* CMidiChannelPressure::CreateParam(int nIndex)
{
    if (nIndex == 5)
        return new CMidiNumericBoundParam(this, 5, m_nPressure, 0, 127);
    return CMidiEvent::CreateParam(nIndex);
}

bool CMidiChannelPressure::ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam)
{
    // pParam must not be null. A parameter with another index or of another type is left to the
    // base class, which handles the fields common to all events.
    auto* pValue = dynamic_cast<CMidiNumericParam*>(pParam);
    if (pParam->GetIndex() != 5 || !pValue)
        return CMidiEvent::ApplyParam(pTransaction, pParam);
    return InUndoGroup(pTransaction, 44145, [&] {
        SetPressure(pTransaction, pValue->GetValue());
        return true;
    });
}

// --- CMidiKeyPressure -----------------------------------------------------------------------------

void CMidiKeyPressure::SetPressureKey(CEditTransaction* pTransaction, int nKey)
{
    nKey = ClampMidiValue(nKey);
    if (nKey == m_nKey)
        return;
    // The key is the chunk's first parameter, so only that one is rewritten and the pressure
    // stored beside it stays.
    if (auto* pChunk = dynamic_cast<CKeyPressureChunk*>(GetScoreObject())) {
        SetKeyValue(nKey);
        ChangeChunkParam1(pTransaction, *pChunk, DWORD(nKey));
        return;
    }
    // The operation takes pressure and key as a pair, so the unchanged pressure is passed along
    // with the new key.
    RunMidiEventEdit(
        pTransaction,
        [&] { return std::make_unique<COpMidiKeyPressureChg>(*this, TMidiValuePair(m_nPressure, nKey)); },
        [&] { SetKeyValue(nKey); });
}

CMidiTrackEvent* CMidiKeyPressure::Clone() const
{
    auto* pClone = new CMidiKeyPressure(GetObjectId(), m_nKey, m_nPressure);
    pClone->SetTimes(m_nTick, m_nTick2);
    pClone->SetInstrument(m_pInstrument);
    return pClone;
}

DWORD CMidiKeyPressure::GetMessage(int nIndex) const
{
    // The key comes before the pressure: key 60 with pressure 64 puts 0x3C in the second byte and
    // 0x40 in the third.
    return GetStatus(nIndex) | DWORD(m_nKey & 0x7F) << 8 | DWORD(m_nPressure & 0x7F) << 16;
}

bool CMidiKeyPressure::WriteToFile(CMidiFileBuffer& buffer, int /*nTimeBase*/) const
{
    // The file gets the key with the instrument's transposition added, clamped again because the
    // sum can leave the range of a data byte. The stored key is not touched.
    const int nTranspose = m_pInstrument ? m_pInstrument->GetTranspose() : 0;
    return buffer.WriteByte(BYTE(GetStatus(1))) && buffer.WriteByte(BYTE(ClampMidiValue(m_nKey + nTranspose)))
        && buffer.WriteByte(BYTE(m_nPressure & 0x7F));
}

bool CMidiKeyPressure::ReadFromFile(CMidiFileBuffer& buffer)
{
    // The key is stored before the pressure is read, so after a false result the key may already
    // be the new one while the pressure is still the old one.
    return ReadDataByte(buffer, m_nKey) && ReadDataByte(buffer, m_nPressure);
}

CString CMidiKeyPressure::FormatParam(int nIndex, int nTimeBase) const
{
    // Index 4 is the key, shown as a note name; the pressure at index 5 and the rest come from the
    // channel pressure class.
    return nIndex == 4 ? CMidiNote::GetNoteName(m_nKey)
                       : CMidiChannelPressure::FormatParam(nIndex, nTimeBase);
}

CMidiTrackEvent* CMidiKeyPressure::InsertCopy(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick)
{
    if (InsertsScoreChunks(pTransaction, pMeasure)) {
        TMidiChunkData data = ScoreChunkData(CKeyPressureChunk::TAG, m_pInstrument);
        data.param1 = DWORD(m_nKey);
        data.param2 = DWORD(m_nPressure);
        return InsertEventChunkIntoScore(pTransaction, *pMeasure, nTick, data);
    }
    // The instrument is bound first, then key and pressure are set through their recording
    // setters, each of which skips a value the new event already has.
    auto* pNew = dynamic_cast<CMidiKeyPressure*>(
        InsertNewEvent(pTransaction, pMeasure, nTick, [](int nId) { return new CMidiKeyPressure(nId); }));
    if (pNew) {
        pNew->ChangeInstrument(pTransaction, m_pInstrument);
        pNew->SetPressureKey(pTransaction, m_nKey);
        pNew->SetPressure(pTransaction, m_nPressure);
    }
    return pNew;
}

CMidiParam* CMidiKeyPressure::CreateParam(int nIndex)
{
    if (nIndex == 4)
        return new CMidiPitchParam(this, 4, m_nKey);
    return CMidiChannelPressure::CreateParam(nIndex);
}

bool CMidiKeyPressure::ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam)
{
    // The key is accepted only from a pitch parameter, the type CreateParam makes for index 4.
    // Everything else, pressure included, goes to the channel pressure class.
    auto* pKey = dynamic_cast<CMidiPitchParam*>(pParam);
    if (pParam->GetIndex() != 4 || !pKey)
        return CMidiChannelPressure::ApplyParam(pTransaction, pParam);
    return InUndoGroup(pTransaction, 44146, [&] {
        SetPressureKey(pTransaction, pKey->GetValue());
        return true;
    });
}

// --- CMidiControlEvent ----------------------------------------------------------------------------

CMidiControlEvent::CMidiControlEvent(int nId, int nController, int nFirstValue)
    : CMidiEvent(nId, MIDI_CONTROL_CHANGE)
    , m_nController(nController)
{
    // The first value is the high part for a controller with an LSB partner: 100 is then stored as
    // 100 x 128 = 12800, and as plain 100 otherwise.
    SetMsb(ClampMidiValue(nFirstValue));
}

CMidiControlEvent::~CMidiControlEvent()
{
    // Unlinking makes the score controller drop its pointer to this event before the event is
    // gone.
    LinkScoreControl(nullptr, -1);
}

void CMidiControlEvent::LinkScoreControl(IControlChange* pControl, int nIndex)
{
    // Without a controller the index is forced to -1, which keeps SetControl and GetChannel from
    // using it. Linking the same controller again only updates the index, so the event is not
    // listed twice.
    m_nScoreControlIndex = pControl ? nIndex : -1;
    if (pControl == m_pScoreControl)
        return;
    // The new link is stored before either controller is called, so a call back into this event
    // already sees it. The old controller forgets the event before the new one lists it.
    IControlChange* pOld = m_pScoreControl;
    m_pScoreControl = pControl;
    if (pOld)
        pOld->ForgetControlEvent(this);
    if (pControl)
        pControl->ListControlEvent(this);
}

void CMidiControlEvent::SetValue(int nValue)
{
    // Values are masked, not clamped: 14 bits with an LSB partner, 7 without. For a 7-bit
    // controller 200 becomes 72, so callers must pass values in range if they don't want them to
    // wrap.
    m_nValue = HasLsbPartner() ? nValue & 0x3FFF : nValue & 0x7F;
}

void CMidiControlEvent::SetLsb(int nLsb)
{
    // The mask 0x3F80 keeps the upper seven of the 14 bits. Without a partner there is no separate
    // low part, and the argument replaces the whole value.
    m_nValue = HasLsbPartner() ? (m_nValue & 0x3F80) | (nLsb & 0x7F) : nLsb & 0x7F;
}

void CMidiControlEvent::SetMsb(int nMsb)
{
    // Setting the high part clears the low one, so a caller that wants both must set the LSB
    // afterwards.
    m_nValue = HasLsbPartner() ? (nMsb & 0x7F) << 7 : nMsb & 0x7F;
}

void CMidiControlEvent::SetControl(CEditTransaction* pTransaction, int nController, int nValue)
{
    if (nController == m_nController && nValue == m_nValue)
        return;
    // The score controller that renders the event keeps its value (rendering itself sets the
    // value without a transaction).
    if (pTransaction && m_pScoreControl && nController == m_nController && m_nScoreControlIndex >= 0) {
        // The value is set first so that the score controller receives m_nValue, already masked to
        // the width of this controller. A change of controller number does not take this route.
        SetValue(nValue);
        m_pScoreControl->SetEventValue(pTransaction, m_nScoreControlIndex, m_nValue);
        return;
    }
    // Controller and value change together in one operation, because the controller decides
    // whether the value is read as 7 or 14 bits.
    RunMidiEventEdit(
        pTransaction,
        [&] { return std::make_unique<COpMidiControlChg>(*this, TMidiValuePair(nController, nValue)); },
        [&] { SetControlValues(nController, nValue); });
}

int CMidiControlEvent::GetChannel() const
{
    // An event rendered by a score controller reports that controller's voice, 0 to 3, as its
    // channel. Any other voice number falls back to the channel of the base class.
    if (m_pScoreControl && m_nScoreControlIndex >= 0) {
        const int nVoice = m_pScoreControl->GetEventVoice(m_nScoreControlIndex);
        if (nVoice >= 0 && nVoice <= 3)
            return nVoice;
    }
    return CMidiEvent::GetChannel();
}

CMidiTrackEvent* CMidiControlEvent::Clone() const
{
    auto* pClone = new CMidiControlEvent(GetObjectId(), m_nController);
    // The full value is copied directly, since the constructor would take it as a first value and
    // lose the low seven bits. The link to a score controller is not copied.
    pClone->m_nValue = m_nValue;
    pClone->SetTimes(m_nTick, m_nTick2);
    pClone->SetInstrument(m_pInstrument);
    return pClone;
}

DWORD CMidiControlEvent::GetMessage(int nIndex) const
{
    // A control change has no reverse message.
    if (nIndex < 0)
        return 0;
    // A partnered controller needs two messages: index 1 carries the high part, and from index 2
    // on the low part goes to the controller 32 numbers higher. Controller 7 with value 1000 (7 x
    // 128 + 104) sends 104 to controller 39 here.
    if (nIndex >= 2 && HasLsbPartner())
        return GetStatus(nIndex) | DWORD(m_nController + 32) << 8 | DWORD(GetLsb()) << 16;
    return GetStatus(nIndex) | DWORD(m_nController & 0x7F) << 8 | DWORD(GetFirstValue()) << 16;
}

bool CMidiControlEvent::WriteToFile(CMidiFileBuffer& buffer, int /*nTimeBase*/) const
{
    // Controller 7 is channel volume. For a muted instrument the mask keeps status and controller
    // but zeroes the value byte, so the file holds volume 0 while the event keeps its own value.
    if (m_nController == 7 && m_pInstrument && m_pInstrument->IsMuted())
        return WriteMessageBytes(buffer, GetMessage(1) & 0xFFFF);
    return CMidiEvent::WriteToFile(buffer, 0);
}

bool CMidiControlEvent::ReadFromFile(CMidiFileBuffer& buffer)
{
    // The value goes through a local variable because the file's byte is the high part for a
    // partnered controller, which SetMsb shifts into place. The low part is 0 after reading.
    int nValue = 0;
    if (!ReadDataByte(buffer, m_nController) || !ReadDataByte(buffer, nValue))
        return false;
    SetMsb(nValue);
    return true;
}

CString CMidiControlEvent::GetParamName(int nIndex) const
{
    if (nIndex == 5)
        return LoadText(HasLsbPartner() ? kMsbName : kValueName);
    if (nIndex == 6 && HasLsbPartner())
        return LoadText(kLsbName);
    return CMidiEvent::GetParamName(nIndex);
}

CString CMidiControlEvent::FormatParam(int nIndex, int nTimeBase) const
{
    if (nIndex == 0)
        return GetControllerName(m_nController);
    if (nIndex == 5)
        return FormatNumber(GetFirstValue());
    if (nIndex == 6 && HasLsbPartner())
        return FormatNumber(GetLsb());
    return CMidiEvent::FormatParam(nIndex, nTimeBase);
}

CMidiParam* CMidiControlEvent::CreateParam(int nIndex)
{
    if (nIndex == 5)
        return new CMidiNumericBoundParam(this, 5, GetFirstValue(), 0, 127);
    // The low part can be edited only for a partnered controller; otherwise index 6 is left to the
    // base class.
    if (nIndex == 6 && HasLsbPartner())
        return new CMidiNumericBoundParam(this, 6, GetLsb(), 0, 127);
    return CMidiEvent::CreateParam(nIndex);
}

bool CMidiControlEvent::ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam)
{
    auto* pValue = dynamic_cast<CMidiNumericParam*>(pParam);
    const int nIndex = pParam->GetIndex();
    if ((nIndex != 5 && nIndex != 6) || !pValue)
        return CMidiEvent::ApplyParam(pTransaction, pParam);
    const int v = pValue->GetValue();
    int nNew = v;
    // Only the edited half is replaced. With 1000 (high 7, low 104), setting index 5 to 10 gives
    // 1280 + 104 = 1384, and setting index 6 to 5 gives 896 + 5 = 901.
    if (HasLsbPartner())
        nNew = nIndex == 5 ? ((v << 7) & 0x3FFF) | GetLsb() : (m_nValue & 0x3F80) | (v & 0x7F);
    return InUndoGroup(pTransaction, 44147, [&] {
        if (nNew != m_nValue)
            SetControl(pTransaction, m_nController, nNew);
        return true;
    });
}

CMidiTrackEvent* CMidiControlEvent::InsertCopy(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick)
{
    if (InsertsScoreChunks(pTransaction, pMeasure)) {
        // The chunk carries the controller in its first parameter and the whole value, both halves
        // in one number, in its second.
        TMidiChunkData data = ScoreChunkData(CControlEvChunk::TAG, m_pInstrument);
        data.param1 = DWORD(m_nController);
        data.param2 = DWORD(m_nValue);
        return InsertEventChunkIntoScore(pTransaction, *pMeasure, nTick, data);
    }
    auto* pNew = dynamic_cast<CMidiControlEvent*>(
        InsertNewEvent(pTransaction, pMeasure, nTick, [](int nId) { return new CMidiControlEvent(nId); }));
    if (pNew) {
        pNew->ChangeInstrument(pTransaction, m_pInstrument);
        pNew->SetControl(pTransaction, m_nController, m_nValue);
    }
    return pNew;
}

CString CMidiControlEvent::GetControllerName(int nController)
{
    // Controller 7 loads string 20587. A number outside 0 to 127, such as the -1 left by
    // RecordValueReset, falls back to the first string so that no unrelated resource is loaded.
    return LoadText(kFirstControllerName + UINT(nController < 0 || nController > 127 ? 0 : nController));
}

// --- CMidiPitchBend -------------------------------------------------------------------------------

void CMidiPitchBend::SetBend(CEditTransaction* pTransaction, int nBend)
{
    // Clamped, unlike controller values, so a bend beyond the range stops at the end instead of
    // jumping to the opposite side.
    nBend = std::clamp(nBend, kMinBend, kMaxBend);
    if (nBend == m_nBend)
        return;
    // The bend is signed while the chunk's parameter is an unsigned DWORD, so a negative bend is
    // stored as its two's complement pattern.
    if (auto* pChunk = dynamic_cast<CPitchBendChunk*>(GetScoreObject())) {
        SetBend(nBend);
        ChangeChunkParam1(pTransaction, *pChunk, DWORD(nBend));
        return;
    }
    RunMidiEventEdit(
        pTransaction, [&] { return std::make_unique<COpMidiPitchBendChg>(*this, nBend); },
        [&] { SetBend(nBend); });
}

CMidiTrackEvent* CMidiPitchBend::Clone() const
{
    auto* pClone = new CMidiPitchBend(GetObjectId(), m_nBend);
    pClone->SetTimes(m_nTick, m_nTick2);
    pClone->SetInstrument(m_pInstrument);
    return pClone;
}

DWORD CMidiPitchBend::GetMessage(int nIndex) const
{
    // MIDI sends bend as an unsigned 14-bit number with 8192 as the centre, low seven bits first.
    // A bend of 1000 becomes 9192, sent as 104 and then 71; a bend of 0 is sent as 0 and 64.
    const int nRaw = m_nBend + 8192;
    return GetStatus(nIndex) | DWORD(nRaw & 0x7F) << 8 | DWORD((nRaw >> 7) & 0x7F) << 16;
}

bool CMidiPitchBend::WriteToFile(CMidiFileBuffer& buffer, int /*nTimeBase*/) const
{
    return WriteMessageBytes(buffer, GetMessage(1));
}

bool CMidiPitchBend::ReadFromFile(CMidiFileBuffer& buffer)
{
    // Both bytes are read into locals, so a truncated message leaves the bend untouched. This
    // reverses GetMessage: 104 and 71 give 71 x 128 + 104 - 8192 = 1000, and the result lies
    // within -8192 to 8191.
    int nLsb = 0;
    int nMsb = 0;
    if (!ReadDataByte(buffer, nLsb) || !ReadDataByte(buffer, nMsb))
        return false;
    m_nBend = nMsb * 128 + nLsb - 8192;
    return true;
}

CString CMidiPitchBend::GetParamName(int nIndex) const
{
    return nIndex == 5 ? LoadText(kPitchBendName) : CMidiEvent::GetParamName(nIndex);
}

CString CMidiPitchBend::FormatParam(int nIndex, int nTimeBase) const
{
    return nIndex == 5 ? FormatNumber(m_nBend) : CMidiEvent::FormatParam(nIndex, nTimeBase);
}

CMidiParam* CMidiPitchBend::CreateParam(int nIndex)
{
    if (nIndex == 5)
        return new CMidiNumericBoundParam(this, 5, m_nBend, kMinBend, kMaxBend);
    return CMidiEvent::CreateParam(nIndex);
}

bool CMidiPitchBend::ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam)
{
    auto* pValue = dynamic_cast<CMidiNumericParam*>(pParam);
    if (pParam->GetIndex() != 5 || !pValue)
        return CMidiEvent::ApplyParam(pTransaction, pParam);
    return InUndoGroup(pTransaction, 44148, [&] {
        SetBend(pTransaction, pValue->GetValue());
        return true;
    });
}

CMidiTrackEvent* CMidiPitchBend::InsertCopy(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick)
{
    if (InsertsScoreChunks(pTransaction, pMeasure)) {
        TMidiChunkData data = ScoreChunkData(CPitchBendChunk::TAG, m_pInstrument);
        data.param1 = DWORD(m_nBend);
        return InsertEventChunkIntoScore(pTransaction, *pMeasure, nTick, data);
    }
    auto* pNew = dynamic_cast<CMidiPitchBend*>(
        InsertNewEvent(pTransaction, pMeasure, nTick, [](int nId) { return new CMidiPitchBend(nId); }));
    if (pNew) {
        pNew->ChangeInstrument(pTransaction, m_pInstrument);
        pNew->SetBend(pTransaction, m_nBend);
    }
    return pNew;
}

// --- CMidiProgramChange ---------------------------------------------------------------------------

int CMidiProgramChange::GetProgram() const
{
    // A following event does not use its own number but asks the instrument each time, and reads 0
    // when it has none.
    if (m_bFollows)
        return m_pInstrument ? m_pInstrument->GetProgram() & 0x7F : 0;
    return m_nProgram;
}

void CMidiProgramChange::SetProgram(int nProgram)
{
    // While the event follows its instrument, the number is also written to the instrument, so
    // other events following that instrument change with it.
    m_nProgram = ClampMidiValue(nProgram);
    if (m_bFollows && m_pInstrument)
        m_pInstrument->SetProgram(m_nProgram);
}

void CMidiProgramChange::ChangeProgram(CEditTransaction* pTransaction, int nProgram, bool bFollows)
{
    RunMidiEventEdit(
        pTransaction,
        [&] { return std::make_unique<COpMidiPChChg>(*this, TMidiValuePair(nProgram, bFollows ? 1 : 0)); },
        [&] {
            // The flag must be set before the number, because SetProgram consults it. When an
            // event stops following, this order leaves the instrument's program alone.
            SetFollowsInstrument(bFollows);
            SetProgram(nProgram);
        });
}

CMidiTrackEvent* CMidiProgramChange::Clone() const
{
    // The clone is made with the program in effect, which for a following event is the
    // instrument's and not the number stored in the event.
    auto* pClone = new CMidiProgramChange(GetObjectId(), GetProgram());
    pClone->SetTimes(m_nTick, m_nTick2);
    pClone->SetInstrument(m_pInstrument);
    return pClone;
}

DWORD CMidiProgramChange::GetMessage(int nIndex) const
{
    return GetStatus(nIndex) | DWORD(GetProgram() & 0x7F) << 8;
}

bool CMidiProgramChange::WriteToFile(CMidiFileBuffer& buffer, int /*nTimeBase*/) const
{
    return buffer.WriteByte(BYTE(GetStatus(1))) && buffer.WriteByte(BYTE(GetProgram() & 0x7F));
}

bool CMidiProgramChange::ReadFromFile(CMidiFileBuffer& buffer)
{
    // Only the event's own number is set; the instrument is not touched here. UpdateInstrument is
    // the step that has the part apply its program changes.
    return ReadDataByte(buffer, m_nProgram);
}

CString CMidiProgramChange::GetParamName(int nIndex) const
{
    return nIndex == 5 ? LoadText(kInstrumentName) : CMidiEvent::GetParamName(nIndex);
}

CString CMidiProgramChange::FormatParam(int nIndex, int nTimeBase) const
{
    return nIndex == 5 ? GetInfoText() : CMidiEvent::FormatParam(nIndex, nTimeBase);
}

CMidiParam* CMidiProgramChange::CreateParam(int nIndex)
{
    if (nIndex == 5)
        return new CMidiInstrumentParam(this, 5, GetProgram());
    // Neither channel nor time of a program change that follows its instrument in a score.
    const CMidi* pMidi = GetMidi();
    // Callers must expect null here: it means the field cannot be edited. Without a score the same
    // event does offer both fields.
    if ((nIndex == 1 || nIndex == 2) && m_bFollows && pMidi && pMidi->GetScore())
        return nullptr;
    return CMidiEvent::CreateParam(nIndex);
}

void CMidiProgramChange::UpdateInstrument(CEditTransaction* pTransaction)
{
    if (CMidiTrack* pTrack = GetTrack(); pTrack && pTrack->GetPart())
        pTrack->GetPart()->ApplyProgramChanges(pTransaction);
}

bool CMidiProgramChange::ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam)
{
    auto* pValue = dynamic_cast<CMidiNumericParam*>(pParam);
    if (pParam->GetIndex() != 5 || !pValue)
        return CMidiEvent::ApplyParam(pTransaction, pParam);
    const int nProgram = pValue->GetValue();
    return InUndoGroup(pTransaction, 44144, [&] {
        if (nProgram == GetProgram())
            return true;
        // The change goes to whoever holds the program: the instrument if the event follows it,
        // then a program change chunk in the score, and the event itself last. Changing only the
        // event in the first two cases would leave the holder with the old program.
        if (m_bFollows && m_pInstrument) {
            m_pInstrument->ChangeProgram(pTransaction, nProgram);
        } else if (auto* pChunk = dynamic_cast<CProgramChangeChunk*>(GetScoreObject())) {
            SetProgram(nProgram);
            pChunk->SetProgram(pTransaction, nProgram);
        } else
            ChangeProgram(pTransaction, nProgram, m_bFollows);
        return true;
    });
}

CString CMidiProgramChange::GetInfoText() const
{
    // Drum instruments get an empty text, as do events without an instrument or whose instrument
    // is in no list; the list is needed for its naming scheme.
    if (!m_pInstrument || m_pInstrument->IsDrum() || !m_pInstrument->GetList())
        return CString();
    return GetInstrumentName(GetProgram(), m_pInstrument->GetList()->GetNameScheme());
}

int CMidiProgramChange::GetChannel() const
{
    // Gives -1 without an instrument. For an instrument with a staff the result is its voice slot,
    // not its MIDI channel.
    if (!m_pInstrument)
        return -1;
    if (m_pInstrument->GetStaff())
        return m_pInstrument->GetVoiceSlot();
    return m_pInstrument->GetChannel();
}

CMidiTrackEvent* CMidiProgramChange::InsertCopy(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick)
{
    if (InsertsScoreChunks(pTransaction, pMeasure)) {
        TMidiChunkData data = ScoreChunkData(CProgramChangeChunk::TAG, m_pInstrument);
        data.param1 = DWORD(GetProgram());
        return InsertEventChunkIntoScore(pTransaction, *pMeasure, nTick, data);
    }
    auto* pNew = dynamic_cast<CMidiProgramChange*>(
        InsertNewEvent(pTransaction, pMeasure, nTick, [](int nId) { return new CMidiProgramChange(nId); }));
    if (pNew) {
        pNew->ChangeInstrument(pTransaction, m_pInstrument);
        // An inserted copy follows its instrument.
        pNew->ChangeProgram(pTransaction, m_pInstrument ? m_pInstrument->GetProgram() : 0, true);
    }
    return pNew;
}

// --- New events as one undoable step -------------------------------------------------------------

namespace {

// Inserts a copy of the prototype in its own "Insert midi event" group, bound to the instrument, and
// gives it its values.
template <class T, class SetValues>
T* InsertChannelEvent(CEditTransaction* pTransaction, T& prototype, CMidiMeasure* pMeasure,
    CMidiInstrument* pInstrument, int nTick, SetValues setValues)
{
    // The group stays open until the function returns, so the insertion, the instrument and the
    // values are undone as one step. The prototype itself never enters the measure; only its copy
    // does.
    CEditGroup group(pTransaction, kInsertMidiEventGroup);
    auto* pNew = dynamic_cast<T*>(prototype.InsertCopy(pTransaction, pMeasure, nTick));
    if (pNew) {
        pNew->ChangeInstrument(pTransaction, pInstrument);
        setValues(*pNew);
    }
    return pNew;
}

} // namespace

CMidiChannelPressure* CMidiChannelPressure::Insert(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
    CMidiInstrument* pInstrument, int nTick, int nPressure)
{
    CMidiChannelPressure prototype(-1, 0);
    return InsertChannelEvent(pTransaction, prototype, pMeasure, pInstrument, nTick,
        [&](CMidiChannelPressure& event) { event.SetPressure(pTransaction, nPressure); });
}

CMidiKeyPressure* CMidiKeyPressure::Insert(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
    CMidiInstrument* pInstrument, int nTick, int nPressure, int nKey)
{
    CMidiKeyPressure prototype(-1, 60, 0);
    return InsertChannelEvent(
        pTransaction, prototype, pMeasure, pInstrument, nTick, [&](CMidiKeyPressure& event) {
            event.SetPressureKey(pTransaction, nKey);
            event.SetPressure(pTransaction, nPressure);
        });
}

CMidiControlEvent* CMidiControlEvent::Insert(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
    CMidiInstrument* pInstrument, int nTick, int nController, int nValue)
{
    // The prototype already has the right controller, so a copy made through the score is created
    // with it. The later SetControl then changes only the value, which is what lets it go through
    // a linked score controller.
    CMidiControlEvent prototype(-1, nController, 0);
    return InsertChannelEvent(pTransaction, prototype, pMeasure, pInstrument, nTick,
        [&](CMidiControlEvent& event) { event.SetControl(pTransaction, nController, nValue); });
}

CMidiPitchBend* CMidiPitchBend::Insert(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
    CMidiInstrument* pInstrument, int nTick, int nBend)
{
    CMidiPitchBend prototype(-1, 0);
    return InsertChannelEvent(pTransaction, prototype, pMeasure, pInstrument, nTick,
        [&](CMidiPitchBend& event) { event.SetBend(pTransaction, nBend); });
}

CMidiProgramChange* CMidiProgramChange::Insert(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
    CMidiInstrument* pInstrument, int nTick, bool bFollowsInstrument, int nProgram)
{
    CMidiProgramChange prototype(-1, nProgram);
    return InsertChannelEvent(
        pTransaction, prototype, pMeasure, pInstrument, nTick, [&](CMidiProgramChange& event) {
            // InsertCopy makes a plain copy follow the instrument, so a fixed program must be set
            // again with following switched off. Nothing more is recorded if the copy already
            // stands alone with that number.
            if (bFollowsInstrument)
                event.SetFollowsInstrument(true);
            else if (event.FollowsInstrument() || event.GetProgram() != nProgram)
                event.ChangeProgram(pTransaction, nProgram, false);
        });
}

// --- Values before a recorded deletion -----------------------------------------------------------

void CMidiChannelPressure::RecordValueReset(CEditTransaction* pTransaction)
{
    // The reset uses the recording setter, so it becomes part of the transaction ahead of the
    // deletion; a value that is already 0 adds nothing.
    if (m_nPressure != 0)
        SetPressure(pTransaction, 0);
}

void CMidiKeyPressure::RecordValueReset(CEditTransaction* pTransaction)
{
    // Key and pressure are separate changes, each skipped when already 0, so up to two edits are
    // recorded.
    if (m_nKey != 0)
        SetPressureKey(pTransaction, 0);
    CMidiChannelPressure::RecordValueReset(pTransaction);
}

void CMidiControlEvent::RecordValueReset(CEditTransaction* pTransaction)
{
    // The controller number -1 differs from every real one, so SetControl neither returns early
    // nor hands the change to a linked score controller; it records the controller and value on
    // the event itself.
    SetControl(pTransaction, -1, 0);
}

void CMidiPitchBend::RecordValueReset(CEditTransaction* pTransaction)
{
    if (m_nBend != 0)
        SetBend(pTransaction, 0);
}

void CMidiProgramChange::RecordValueReset(CEditTransaction* pTransaction)
{
    // The stored number is tested rather than GetProgram, which would give the instrument's
    // program for a following event. The following flag is part of the reset, so it is recorded
    // too.
    if (m_nProgram != 0 || m_bFollows)
        ChangeProgram(pTransaction, 0, false);
}

} // namespace qm

namespace qm {

// A score chunk of the event's own kind renders it; deleting the chunk deletes the event.
CChunk* CMidiChannelPressure::GetScoreChunkToDelete() const
{
    // Null when the event has no score object or when that object is not a chunk.
    return dynamic_cast<CChunk*>(GetScoreObject());
}

CChunk* CMidiPitchBend::GetScoreChunkToDelete() const
{
    return dynamic_cast<CChunk*>(GetScoreObject());
}

CChunk* CMidiProgramChange::GetScoreChunkToDelete() const
{
    return dynamic_cast<CChunk*>(GetScoreObject());
}

// Only a score MIDI chunk goes with its controller; other score controllers (pedals, dynamics)
// render several events and stay.
CChunk* CMidiControlEvent::GetScoreChunkToDelete() const
{
    // The linked controller is asked first, then the general score object. The cast to CMidiChunk
    // rather than CChunk is what excludes the other kinds; null means no chunk is to be deleted
    // with the event.
    if (auto* pChunk = dynamic_cast<CMidiChunk*>(GetScoreControl()))
        return pChunk;
    return dynamic_cast<CMidiChunk*>(GetScoreObject());
}

bool CMidiProgramChange::Delete(CEditTransaction* pTransaction)
{
    const CMidiTrack* pTrack = GetTrack();
    // On a track with a staff, a program change that follows its instrument cannot be deleted, and
    // false tells the caller that nothing happened. It has to stop following first, for example
    // through ChangeProgram.
    if (m_bFollows && pTrack && pTrack->GetStaff())
        return false;
    return CMidiEvent::Delete(pTransaction);
}

} // namespace qm
