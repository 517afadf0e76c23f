/*
 * Reads, edits, shows and writes system-exclusive and other system messages. A value edit arrives
 * in ApplyParam and goes on to ChangeData, which hands the bytes to the score chunk when there is
 * one and otherwise runs an undoable operation on the event. CMidiSysCommon keeps its first byte
 * apart as the kind, so m_data alone is not the whole message there; its GetData and SetData join
 * and split the two.
 */
#include "midi/model/midisysexevent.h"

#include "editing/midieventoperations.h"
#include "midi/model/midichunkevents.h"
#include "midi/model/midifilebuffer.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midiparams.h"
#include "score/model/chunk.h"
#include "score/symbols/midieventchunks.h"

namespace qm {

bool CMidiSysExEvent::ReadData(long long nLength, CMidiFileBuffer& buffer)
{
    return nLength >= 0 && buffer.ReadBytes(std::size_t(nLength), m_data);
}

void CMidiSysExEvent::ChangeData(CEditTransaction* pTransaction, const std::vector<BYTE>& bytes)
{
    if (bytes == m_data)
        return;
    // The score chunk keeps the bytes and renders the event again: the change is recorded there.
    if (auto* pChunk = dynamic_cast<CSysExEvChunk*>(GetScoreObject())) {
        const std::vector<BYTE> former = m_data;
        // The new bytes go in before the call because GetData builds the chunk's bytes from
        // m_data, with the kind in front for a system-common event. If the chunk does not take
        // them, the former bytes come back.
        m_data = bytes;
        if (!pChunk->SetBytes(pTransaction, GetData()))
            m_data = former;
        return;
    }
    RunMidiEventEdit(
        pTransaction, [&] { return std::make_unique<COpMidiSysExChg>(*this, bytes); },
        [&] { m_data = bytes; });
}

void CMidiSysExEvent::RecordValueReset(CEditTransaction* pTransaction)
{
    ChangeData(pTransaction, {});
}

CMidiTrackEvent* CMidiSysExEvent::Clone() const
{
    // NewOfSameKind is virtual, so the copy has the type of the source; CMidiSysCommon::Clone
    // relies on this for its static_cast. The copy carries the same object id.
    CMidiSysExEvent* pClone = NewOfSameKind(GetObjectId());
    pClone->m_data = m_data;
    pClone->SetTimes(m_nTick, m_nTick2);
    return pClone;
}

bool CMidiSysExEvent::WriteToFile(CMidiFileBuffer& buffer, int /*nTimeBase*/) const
{
    // Three data bytes are written as 0xF0, 3 and the bytes. Each write runs only if the one
    // before it succeeded.
    return buffer.WriteByte(BYTE(MIDI_SYSEX)) && buffer.WriteVarLen((long long)m_data.size())
        && buffer.WriteBytes(m_data.data(), m_data.size());
}

CString CMidiSysExEvent::GetParamName(int nIndex) const
{
    if (nIndex != 5)
        return CMidiTrackEvent::GetParamName(nIndex);
    return LoadText(25021);
}

CString CMidiSysExEvent::FormatParam(int nIndex, int nTimeBase) const
{
    if (nIndex == 0)
        return GetKindName(m_kind);
    if (nIndex != 5)
        return CMidiTrackEvent::FormatParam(nIndex, nTimeBase);
    return FormatHexBytes(m_data);
}

CMidiParam* CMidiSysExEvent::CreateParam(int nIndex)
{
    return nIndex == 5 ? new CMidiHexDataParam(this, 5, m_data) : CMidiTrackEvent::CreateParam(nIndex);
}

bool CMidiSysExEvent::ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam)
{
    auto* pData = dynamic_cast<CMidiHexDataParam*>(pParam);
    if (!pData || pParam->GetIndex() != 5)
        return CMidiTrackEvent::ApplyParam(pTransaction, pParam);
    return InUndoGroup(pTransaction, 44149, [&] {
        ChangeData(pTransaction, pData->GetBytes());
        return true;
    });
}

CMidiTrackEvent* CMidiSysExEvent::InsertCopy(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick)
{
    if (!pMeasure)
        return nullptr;
    // In a measure that mirrors the score the event is made as a score chunk, which a save keeps.
    if (InsertsScoreChunks(pTransaction, pMeasure)) {
        TMidiChunkData data;
        data.tag = CSysExEvChunk::TAG;
        data.subtype = m_kind;
        data.bytes = GetData();
        return InsertEventChunkIntoScore(pTransaction, *pMeasure, nTick, data);
    }
    // The event is inserted empty and gets its bytes through ChangeData, so that they pass through
    // the transaction as well.
    auto* pNew = dynamic_cast<CMidiSysExEvent*>(
        InsertNewEvent(pTransaction, pMeasure, nTick, [this](int nId) { return NewOfSameKind(nId); }));
    if (pNew)
        pNew->ChangeData(pTransaction, m_data);
    return pNew;
}

CString CMidiSysExEvent::GetKindName(DWORD kind)
{
    UINT nId = 20496;
    switch (kind) {
    case 0xF0:
        nId = 20491;
        break;
    case 0xF1:
        nId = 20493;
        break;
    case 0xF2:
        nId = 20494;
        break;
    case 0xF3:
        nId = 20495;
        break;
    case 0xF6:
        nId = 20481;
        break;
    case 0xF7:
        nId = 20482;
        break;
    case 0xF8:
        nId = 20498;
        break;
    case 0xFA:
    case 0xFB:
    case 0xFC:
        // The three kinds have consecutive text ids: 0xFB gives 20500 + 1 = 20501.
        nId = 20500 + (kind - 0xFA);
        break;
    case 0xFE:
    case 0xFF:
        nId = 20504 + (kind - 0xFE);
        break;
    default:
        break;
    }
    return LoadText(nId);
}

bool CMidiSysCommon::ReadData(long long nLength, CMidiFileBuffer& buffer)
{
    if (!CMidiSysExEvent::ReadData(nLength, buffer))
        return false;
    m_bWithoutKind = m_data.empty();
    // SetData gets a copy because it assigns to m_data while reading its argument. The bytes F3 05
    // become kind 0xF3 and data 05.
    SetData(std::vector<BYTE>(m_data));
    return true;
}

CMidiTrackEvent* CMidiSysCommon::Clone() const
{
    auto* pClone = static_cast<CMidiSysCommon*>(CMidiSysExEvent::Clone());
    pClone->m_bWithoutKind = m_bWithoutKind;
    return pClone;
}

std::vector<BYTE> CMidiSysCommon::GetData() const
{
    // Without a kind byte there is nothing to put in front, and an empty packet stays empty.
    if (m_bWithoutKind)
        return m_data;
    std::vector<BYTE> bytes;
    bytes.reserve(m_data.size() + 1);
    bytes.push_back(BYTE(m_kind));
    bytes.insert(bytes.end(), m_data.begin(), m_data.end());
    return bytes;
}

void CMidiSysCommon::SetData(const std::vector<BYTE>& bytes)
{
    // Without bytes there is no first one to take as the kind, so the kind and the flag stay as
    // they are.
    if (bytes.empty()) {
        m_data.clear();
        return;
    }
    m_bWithoutKind = false;
    m_kind = bytes[0];
    m_data.assign(bytes.begin() + 1, bytes.end());
}

bool CMidiSysCommon::WriteToFile(CMidiFileBuffer& buffer, int /*nTimeBase*/) const
{
    if (m_bWithoutKind)
        return buffer.WriteByte(BYTE(MIDI_SYSEX_ESCAPED)) && buffer.WriteVarLen((long long)m_data.size())
            && buffer.WriteBytes(m_data.data(), m_data.size());
    // The length counts the kind byte too: kind 0xF3 with the single data byte 05 is written as F7
    // 02 F3 05.
    return buffer.WriteByte(BYTE(MIDI_SYSEX_ESCAPED)) && buffer.WriteVarLen((long long)m_data.size() + 1)
        && buffer.WriteByte(BYTE(m_kind)) && buffer.WriteBytes(m_data.data(), m_data.size());
}

CChunk* CMidiSysExEvent::GetScoreChunkToDelete() const
{
    return dynamic_cast<CChunk*>(GetScoreObject());
}

} // namespace qm
