/*
 * Stores, edits, copies and renders the MIDI events that measures keep as chunks. An edit takes
 * the whole record from GetEventData, alters a field and hands it to ChangeData, which refuses an
 * overlong payload and then either records the change or applies it through SetEventData, which
 * ends in RenderMidi. Insert creates a bare chunk first and then fills it by the same ChangeData;
 * CopyTo and InsertText build on Insert. The base class reads and writes the common fields, and
 * each member's ReadOwnFields must follow the order of its WriteOwnFields.
 */
#include "score/symbols/midieventchunks.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/midichunkoperations.h"
#include "editing/pasteassociationsmap.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/symbolcolourflags.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "score/model/measure.h"
#include "score/model/scorelogging.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/symbols/palettemodes.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qm {

const DWORD CChanPressureChunk::TAG = MakeZAVTag("chpr");
const DWORD CKeyPressureChunk::TAG = MakeZAVTag("kepr");
const DWORD CControlEvChunk::TAG = MakeZAVTag("ctrl");
const DWORD CPitchBendChunk::TAG = MakeZAVTag("bend");
const DWORD CProgramChangeChunk::TAG = MakeZAVTag("pchg");
const DWORD CMetaEvChunk::TAG = MakeZAVTag("meta");
const DWORD CSysExEvChunk::TAG = MakeZAVTag("sysx");

namespace {

template <class T> std::unique_ptr<CScoreObject> MakeMidiChunk(const CScoreObjectCreateArgs& args)
{
    return std::make_unique<T>(args.id);
}

// The creation value becomes the subtype, so a meta event or system message has its type from
// construction on.
template <class T> std::unique_ptr<CScoreObject> MakeTypedMidiChunk(const CScoreObjectCreateArgs& args)
{
    return std::make_unique<T>(args.id, DWORD(args.nValue));
}

constexpr unsigned kMidiChunkRoles = SCORE_ROLE_RECORD | SCORE_ROLE_MEASURE_CHUNK;

} // namespace

QM_REGISTER_SCORE_CLASSES(CMidiChunk)
{
    registry.Register(CChanPressureChunk::TAG, &MakeMidiChunk<CChanPressureChunk>, kMidiChunkRoles);
    registry.Register(CKeyPressureChunk::TAG, &MakeMidiChunk<CKeyPressureChunk>, kMidiChunkRoles);
    registry.Register(CControlEvChunk::TAG, &MakeMidiChunk<CControlEvChunk>, kMidiChunkRoles);
    registry.Register(CPitchBendChunk::TAG, &MakeMidiChunk<CPitchBendChunk>, kMidiChunkRoles);
    registry.Register(CProgramChangeChunk::TAG, &MakeMidiChunk<CProgramChangeChunk>, kMidiChunkRoles);
    // The last two members need the typed factory: their constructors default the subtype to 0, so
    // the plain one would lose the creation value without an error.
    registry.Register(CMetaEvChunk::TAG, &MakeTypedMidiChunk<CMetaEvChunk>, kMidiChunkRoles);
    registry.Register(CSysExEvChunk::TAG, &MakeTypedMidiChunk<CSysExEvChunk>, kMidiChunkRoles);
}

// --- CMidiChunk ----------------------------------------------------------------------------------

CMidiChunk::CMidiChunk(DWORD tag, DWORD id, DWORD subtype)
    : CMeasureChunk(tag, id)
    , m_subtype(subtype)
{
}

void CMidiChunk::Read(CZAVReader& reader)
{
    CMeasureChunk::Read(reader);
    m_subtype = reader.ReadU32();
    m_time = reader.ReadU32();
    // The signed cast turns a stored 255 back into -1, the value for no voice; without it the
    // chunk would come back with voice 255.
    m_nVoice = static_cast<signed char>(reader.ReadU8());
    ReadOwnFields(reader);
}

void CMidiChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CMeasureChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(m_subtype, 4);
    writer.Write(m_time, 4);
    writer.Write(DWORD(BYTE(m_nVoice)), 1);
    WriteOwnFields(writer);
}

// Takes a full snapshot, including parameters the member does not store, because a data change
// replaces all the values and not just the altered one.
TMidiChunkData CMidiChunk::GetEventData() const
{
    TMidiChunkData data;
    data.tag = GetTag();
    data.time = m_time;
    data.nVoice = m_nVoice;
    data.subtype = m_subtype;
    data.param1 = m_param1;
    data.param2 = m_param2;
    data.bytes = m_bytes;
    return data;
}

void CMidiChunk::SetEventData(const TMidiChunkData& data)
{
    m_time = data.time;
    m_nVoice = data.nVoice;
    m_subtype = data.subtype;
    m_param1 = data.param1;
    m_param2 = data.param2;
    m_bytes = data.bytes;
    // Rendering comes last since an override such as CControlEvChunk's reads the new values from
    // the fields.
    RenderMidi();
}

// Null both when no MIDI object is linked and when the linked one is not a track event.
CMidiTrackEvent* CMidiChunk::GetEvent() const
{
    return dynamic_cast<CMidiTrackEvent*>(GetMidiObject());
}

void CMidiChunk::RenderMidi()
{
    // The event itself is not touched here; its measure is only marked as out of date.
    // CControlEvChunk overrides this to write into its event.
    InvalidateMidiMeasure();
}

bool CMidiChunk::IsPayloadAllowed(const std::vector<BYTE>& bytes)
{
    return int(bytes.size()) <= MAX_PAYLOAD;
}

bool CMidiChunk::ChangeData(CEditTransaction* pTransaction, const TMidiChunkData& data)
{
    // The size is checked before either path, so a refused change leaves neither an altered field
    // nor a recorded operation.
    if (!IsPayloadAllowed(data.bytes)) {
        qCWarning(lcScoreModel) << "MIDI event data of" << data.bytes.size()
                                << "bytes is too long to be saved;"
                                << "the change is refused";
        return false;
    }
    // A missing transaction counts as one that does not record: the change applies at once and
    // cannot be undone.
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetEventData(data);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpMidiChunkChg>(this, data));
}

void CMidiChunk::SetVoice(CEditTransaction* pTransaction, int nVoice)
{
    // An unchanged voice returns early so that no operation without effect is recorded.
    if (nVoice == m_nVoice)
        return;
    TMidiChunkData data = GetEventData();
    data.nVoice = nVoice;
    ChangeData(pTransaction, data);
}

bool CMidiChunk::SetBytes(CEditTransaction* pTransaction, const std::vector<BYTE>& bytes)
{
    TMidiChunkData data = GetEventData();
    data.bytes = bytes;
    return ChangeData(pTransaction, data);
}

void CMidiChunk::SetTimeDirect(int nTime)
{
    m_time = DWORD(nTime);
    const CMeasure* pMeasure = GetMeasure();
    const int nBarLength = pMeasure ? pMeasure->GetBarLength() : 0;
    // Scales the time to 32768 units per bar: time 480 in a bar of 1920 gives position 8192. The
    // product needs 64 bits, as it passes the 32-bit signed range from time 65536 on. A bar length
    // of 0 would divide by zero, hence the test.
    SetPositionDirect(nBarLength > 0 ? int(std::int64_t(nTime) * 32768 / nBarLength) : 0);
    RenderMidi();
}

// Changes the measure first and the time second, because the time counts from the start of the
// measure that holds the chunk.
void CMidiChunk::MoveToMidiTime(CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime)
{
    CMeasure* pMeasure = GetMeasure();
    if (!pMeasure)
        return;
    CMeasure* pTarget = MeasureInMidiColumn(pMeasure, pMidiMeasure);
    if (!pTarget)
        return;
    // When the move to the other measure fails, the time is left alone too; otherwise the chunk
    // would take a time meant for another bar.
    if (pTarget != pMeasure && !ChangeMeasure(pTransaction, pTarget))
        return;
    if (DWORD(nTime) != m_time) {
        TMidiChunkData data = GetEventData();
        data.time = DWORD(nTime);
        ChangeData(pTransaction, data);
    }
}

bool CMidiChunk::Delete(CEditTransaction* pTransaction)
{
    // This has to come before the base deletion: undo runs backwards, so the chunk is re-created
    // first and then receives its values from this operation.
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpMidiChunkChg>(this, GetEventData()));
    return CMeasureChunk::Delete(pTransaction);
}

bool CMidiChunk::CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
    const TPasteOptions* /*pOptions*/, int nOffset)
{
    // Track names are not copied, since a staff keeps just one; DropIfIncomplete removes extra
    // ones after loading.
    if (GetTag() == CMetaEvChunk::TAG && m_subtype == META_TRACK_NAME)
        return false;
    // The events sound at their time (most stay at position 0, a program change's position is only
    // drawn from it): the copy sounds at the source's time shifted by the offset, carried into the
    // measures it passes, so that a copy in place sounds exactly where the source did.
    if (!pTarget || !pTransaction)
        return false;
    // The offset is in position units, 32768 to the target's bar. With a bar of 1920 and an offset
    // of 16384, time 1440 becomes 1440 + 960 = 2400.
    std::int64_t nTime
        = std::int64_t(m_time) + std::int64_t(nOffset) * std::max(pTarget->GetBarLength(), 1) / 32768;
    // A time beyond the bar is carried on: 2400 in a bar of 1920 becomes 480 in the next measure.
    // A time equal to the bar length stays where it is. Each measure takes off its own length, so
    // bars of different lengths work.
    while (pTarget && nTime > pTarget->GetBarLength()) {
        nTime -= std::max(pTarget->GetBarLength(), 1);
        pTarget = pTarget->GetNext();
    }
    // The time ran past the last measure, so nothing is copied.
    if (!pTarget)
        return false;
    TMidiChunkData data = GetEventData();
    // A negative offset can push the time below 0; it is then held at the start of the target and
    // not carried back to an earlier measure. The cast to DWORD would otherwise make it huge.
    data.time = DWORD(std::max<std::int64_t>(nTime, 0));
    CMidiChunk* pCopy = Insert(pTransaction, pTarget, pTransaction->NewObjectId(), data);
    if (!pCopy)
        return false;
    // Keyed by the source's id, so that the copy can be found from the original; the copy itself
    // has a new id.
    pasteMap.AddPastedObject(GetObjectId(), pCopy);
    return true;
}

CMidiChunk* CMidiChunk::Insert(
    CEditTransaction* pTransaction, CMeasure* pMeasure, DWORD id, TMidiChunkData data)
{
    // A missing measure fails silently, an overlong payload with a warning. Both are caught before
    // anything is created, so no empty chunk stays behind.
    if (!pMeasure || !IsPayloadAllowed(data.bytes)) {
        if (pMeasure)
            qCWarning(lcScoreModel) << "MIDI event data of" << data.bytes.size()
                                    << "bytes is too long to be saved; the event is not inserted";
        return nullptr;
    }
    const bool bSystemMessage = data.tag == CMetaEvChunk::TAG || data.tag == CSysExEvChunk::TAG;
    // Overrides whatever voice the caller gave. The record was passed by value, so the caller's
    // own is unchanged.
    if (bSystemMessage)
        data.nVoice = -1;
    const int nCreationValue = bSystemMessage ? int(data.subtype) : 0;
    // Only the program change is drawn from its position, so only it needs one worked out from the
    // time; the others sit at 0.
    const int nPosition
        = data.tag == CProgramChangeChunk::TAG ? pMeasure->TimeToPositionSmooth(int(data.time)) : 0;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(
            std::make_unique<COpMeasureChunkIns>(pMeasure, data.tag, nPosition, id, nCreationValue));
    else
        CreateMeasureChunkDirect(data.tag, id, pMeasure, nPosition, nCreationValue);
    // The chunk is looked up by its id because the recorded path does not hand it back. The result
    // is null when the creation failed.
    auto* pChunk = dynamic_cast<CMidiChunk*>(pMeasure->FindChunk(id));
    if (!pChunk)
        return nullptr;
    // Up to here the chunk has only its tag, id, position and creation value; time, voice,
    // parameters and payload arrive with this change.
    pChunk->ChangeData(pTransaction, data);
    return pChunk;
}

// --- Members -------------------------------------------------------------------------------------

void CChanPressureChunk::SetPressure(CEditTransaction* pTransaction, int nPressure)
{
    if (DWORD(nPressure) == m_param2)
        return;
    TMidiChunkData data = GetEventData();
    data.param2 = DWORD(nPressure);
    ChangeData(pTransaction, data);
}

void CChanPressureChunk::ReadOwnFields(CZAVReader& reader)
{
    // Pressure sits in the second parameter for both pressure members, which lets
    // CKeyPressureChunk inherit GetPressure and SetPressure and keep its key in the first.
    m_param2 = reader.ReadU32();
}

void CChanPressureChunk::WriteOwnFields(CZAVWriter& writer) const
{
    writer.Write(m_param2, 4);
}

void CKeyPressureChunk::ReadOwnFields(CZAVReader& reader)
{
    m_param2 = reader.ReadU32();
    m_param1 = reader.ReadU32();
}

void CKeyPressureChunk::WriteOwnFields(CZAVWriter& writer) const
{
    writer.Write(m_param2, 4);
    writer.Write(m_param1, 4);
}

CControlEvChunk::~CControlEvChunk()
{
    DetachControlEvents(true);
}

void CControlEvChunk::SetValue(CEditTransaction* pTransaction, int nValue)
{
    if (DWORD(nValue) == m_param2)
        return;
    TMidiChunkData data = GetEventData();
    data.param2 = DWORD(nValue);
    ChangeData(pTransaction, data);
}

void CControlEvChunk::RenderMidi()
{
    // With no rendered event there is nothing to update, and front() on an empty list would be
    // undefined.
    if (GetControlEvents().empty())
        return;
    CMidiControlEvent* pEvent = GetControlEvents().front();
    // Writes the value straight into the event, then invalidates the measure that holds the event,
    // which is asked for through the event and may be null.
    pEvent->SetValue(int(m_param2));
    if (CMidiMeasure* pMeasure = pEvent->GetMeasure())
        pMeasure->Invalidate(false);
}

// The index can be ignored because GetEventCount reports a single event.
void CControlEvChunk::SetEventValue(CEditTransaction* pTransaction, int /*nIndex*/, int nValue)
{
    SetValue(pTransaction, nValue);
}

void CControlEvChunk::MoveToTime(CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime)
{
    MoveToMidiTime(pTransaction, pMidiMeasure, nTime);
}

void CControlEvChunk::ReadOwnFields(CZAVReader& reader)
{
    m_param1 = reader.ReadU32();
    m_param2 = reader.ReadU32();
}

void CControlEvChunk::WriteOwnFields(CZAVWriter& writer) const
{
    writer.Write(m_param1, 4);
    writer.Write(m_param2, 4);
}

// The bend is one 32-bit value in the first parameter; the second is not stored.
void CPitchBendChunk::ReadOwnFields(CZAVReader& reader)
{
    m_param1 = reader.ReadU32();
}

void CPitchBendChunk::WriteOwnFields(CZAVWriter& writer) const
{
    writer.Write(m_param1, 4);
}

void CProgramChangeChunk::SetProgram(CEditTransaction* pTransaction, int nProgram)
{
    // Compared as bytes because the record keeps one byte: 256 counts as program 0.
    if (BYTE(nProgram) == BYTE(m_param1))
        return;
    TMidiChunkData data = GetEventData();
    data.param1 = BYTE(nProgram);
    ChangeData(pTransaction, data);
}

void CProgramChangeChunk::ReadOwnFields(CZAVReader& reader)
{
    m_param1 = reader.ReadU8();
}

void CProgramChangeChunk::WriteOwnFields(CZAVWriter& writer) const
{
    // SetEventData can leave higher bits in the parameter, so only the low byte is written,
    // matching the single byte read above.
    writer.Write(m_param1 & 0xFF, 1);
}

void CProgramChangeChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    if (!pDrawnObject)
        return;
    painter.PushObjectColor(SymbolColourFlags(nFlags, IsSelected(), false), m_nVoice, 0);
    painter.DrawProgramChange(pDrawnObject->GetRefX(), GetGlyphPosition());
    // Takes off the one colour pushed above; the two calls must stay paired or the colour would
    // leak into later drawing.
    painter.PopColors(1);
}

// Deleting works with no tool chosen (id 0) or with the program change's own tool, whereas
// selecting and showing properties accept any tool.
bool CProgramChangeChunk::AcceptsTool(DWORD modeFlags, int nToolId, int /*nOptions*/) const
{
    return ((modeFlags & PALETTE_DELETE) && (nToolId == 0 || nToolId == TOOL_ID))
        || (modeFlags & (PALETTE_SELECT | PALETTE_PROPERTIES)) != 0;
}

void CProgramChangeChunk::BuildDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int /*nExtra*/)
{
    const CMeasure* pMeasure = GetMeasure();
    // Without a measure the chunk is placed at the bare offset.
    const int x = pMeasure ? pMeasure->GetXOfPosition(GetPosition(), nXOffset) : nXOffset;
    const int nTop = GetGlyphPosition() + 0x100;
    const int nIndex = pool.Allocate();
    // The box reaches 0x100 to either side of the glyph word: for 0x08800C00 it runs from
    // 0x08800B00 to 0x08800D00. Halving an odd width rounds down on both sides, so 15 gives a box
    // 14 wide.
    pool.Get(nIndex)->Set(this, x - nUnitWidth / 2, nTop - 512, x + nUnitWidth / 2, nTop, x);
    indices.push_back(nIndex);
}

std::vector<BYTE> CMetaEvChunk::EncodeText(DWORD type, const CString& text)
{
    // A temporary event of the type does the encoding, so the bytes are the ones the MIDI model
    // itself would hold. A type that is not a text event falls back to the raw characters.
    std::unique_ptr<CMidiMetaEvent> pEvent(CMidiMetaEvent::Create(-1, type));
    auto* pText = dynamic_cast<CMidiMetaText*>(pEvent.get());
    if (!pText)
        return std::vector<BYTE>(text.GetString(), text.GetString() + text.GetLength());
    pText->SetText(text);
    return pText->GetData();
}

// The reverse of EncodeText, with the same fallback to raw bytes for types that are not text, so
// that text written by one is read back by the other.
CString CMetaEvChunk::GetText() const
{
    std::unique_ptr<CMidiMetaEvent> pEvent(CMidiMetaEvent::Create(-1, m_subtype));
    auto* pText = dynamic_cast<CMidiMetaText*>(pEvent.get());
    if (!pText)
        return CString(reinterpret_cast<const char*>(m_bytes.data()), int(m_bytes.size()));
    pText->SetData(m_bytes);
    return pText->GetText();
}

bool CMetaEvChunk::SetText(CEditTransaction* pTransaction, const CString& text)
{
    return SetBytes(pTransaction, EncodeText(m_subtype, text));
}

CMetaEvChunk* CMetaEvChunk::InsertText(
    CEditTransaction* pTransaction, CMeasure* pMeasure, DWORD id, DWORD type, int nTime, const CString& text)
{
    TMidiChunkData data;
    data.tag = TAG;
    data.time = DWORD(nTime);
    data.subtype = type;
    data.bytes = EncodeText(type, text);
    // Null when Insert refuses the payload or has no measure; the tag set above makes sure that a
    // created chunk is of this class.
    return dynamic_cast<CMetaEvChunk*>(Insert(pTransaction, pMeasure, id, data));
}

bool CMetaEvChunk::DropIfIncomplete(CScoreObjectList* pRemoved)
{
    CMeasure* pMeasure = GetMeasure();
    const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (m_subtype != META_TRACK_NAME || !pStaff)
        return false;
    // Only the chunk the staff itself finds as its track name stays, and on an ossia staff not
    // even that one.
    if (!pStaff->IsOssia() && pStaff->FindTrackNameChunk() == this)
        return false;
    Detach(pMeasure, true, pRemoved);
    return true;
}

void CMetaEvChunk::ReadOwnFields(CZAVReader& reader)
{
    reader.ReadBlob(m_bytes);
}

void CMetaEvChunk::WriteOwnFields(CZAVWriter& writer) const
{
    writer.WriteBlob(m_bytes.data(), int(m_bytes.size()));
}

void CSysExEvChunk::ReadOwnFields(CZAVReader& reader)
{
    // The status is already in the subtype, which CMidiChunk::Read fills before it calls this, so
    // just the payload is left to read.
    reader.ReadBlob(m_bytes);
}

void CSysExEvChunk::WriteOwnFields(CZAVWriter& writer) const
{
    writer.WriteBlob(m_bytes.data(), int(m_bytes.size()));
}

} // namespace qm
