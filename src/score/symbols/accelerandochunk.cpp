/*
 * Keeps a playback tempo ramp in step with the vertical events that a spanner covers.
 * RebuildVerticalEvents collects the events in order, the first and last of them give the start
 * and end tick, and UpdateRamp hands that span with the begin and end percentages to the
 * CMidiAccelerando group. Spanner and events refer to one another, so both sides must change
 * together. The accelerando class adds the kind, the stored record, undoable edits and drawing on
 * top of this.
 */
#include "score/symbols/accelerandochunk.h"

#include "editing/edittransaction.h"
#include "editing/spannervalueoperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/scorepainter.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midisystem.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"

#include <algorithm>

namespace qm {

const DWORD CAccelerandoChunkData::TAG = MakeZAVTag("acc-");
const DWORD CAccelerandoChunk::TAG = MakeZAVTag("acc~");
// The order matters: data, start, end, segment. The first and last entries must stay equal to the
// two TAG constants above.
const TSpannerTags CAccelerandoChunkData::TAGS
    = { MakeZAVTag("acc-"), MakeZAVTag("acc["), MakeZAVTag("acc]"), MakeZAVTag("acc~") };

QM_REGISTER_SCORE_CLASSES(CAccelerandoChunkData)
{
    registry.Register(
        CAccelerandoChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            // The creation value is the kind, which is also what GetCreationValue returns.
            return std::make_unique<CAccelerandoChunkData>(args.id, args.nValue);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
}

namespace {

constexpr UINT kAccelIdsProperties = 44108;
constexpr int kAccelToolRitenuto = 16526;
constexpr int kAccelToolAccelerando = 16527;
constexpr int kAccelToolDeceleration = 16552;

// Ties a kind to the name of its delete step and to the setting and percentage for each end of the
// ramp. A deceleration, for example, goes with 100 and 35, so it ends at 35 percent of the tempo
// it starts from.
struct TAccelKind
{
    int nKind;
    UINT nDeleteName;
    DWORD nBeginSetting;
    int nBegin;
    DWORD nEndSetting;
    int nEnd;
};

const TAccelKind kAccelKinds[] = {
    { CAccelerandoChunkData::KIND_ACCELERANDO, 44059, 1047, 100, 1048, 150 },
    { CAccelerandoChunkData::KIND_DECELERATION, 44061, 1049, 100, 1050, 35 },
    { CAccelerandoChunkData::KIND_RITENUTO, 44057, 1051, 100, 1052, 50 },
};

// Returns null for a kind outside the table, which a record can bring in because Read stores the
// number unchecked. Callers have to handle that.
const TAccelKind* FindAccelKind(int nKind)
{
    for (const TAccelKind& kind : kAccelKinds) {
        if (kind.nKind == nKind)
            return &kind;
    }
    return nullptr;
}

} // namespace

CAccelerandoChunk::CAccelerandoChunk(CLongChunkData* pData, IEndedSpanner* pKind, DWORD id)
    : TEndedSpannerSegment(TAG, pData, pKind, id)
{
}

// --- Tempo spanner -----------------------------------------------------------------------------

CTempoChunkData::CTempoChunkData(const TSpannerTags& tags, DWORD id)
    : TEndedSpannerData(tags, id)
{
    SetBasePitchDirect(DEFAULT_BASE_PITCH);
    SetMidiGroup(std::make_unique<CMidiAccelerando>());
}

void CTempoChunkData::SetBegin(int nValue)
{
    // The value is stored before UpdateRamp because the ramp is filled from the members. Calling
    // SetBegin and then SetEnd leaves the ramp for a moment with the new begin and the old end.
    m_nBegin = nValue;
    UpdateRamp();
    InvalidateMidiGroup();
}

void CTempoChunkData::SetEnd(int nValue)
{
    m_nEnd = nValue;
    UpdateRamp();
    InvalidateMidiGroup();
}

CTempoChunkData::~CTempoChunkData()
{
    // Only the events' side needs undoing, since the list goes with the object. The loop runs over
    // m_events itself, so RemoveTempoSpanner must not change that list.
    for (CVerticalEventChunk* pEvent : m_events)
        pEvent->RemoveTempoSpanner(this);
}

void CTempoChunkData::RebuildStems()
{
    TEndedSpannerData::RebuildStems();
    RebuildVerticalEvents();
}

void CTempoChunkData::RebuildVerticalEvents()
{
    // Clearing first drops events that no longer lie between the ends and makes the list follow
    // score order again, which GetStartTick and GetEndTick rely on. Nothing here calls UpdateRamp,
    // so the span is refreshed by a later UpdateMidi or setter.
    ClearVerticalEvents();
    ForEachChunkBetweenEnds([&](CMeasureChunk* pChunk) {
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
            AddVerticalEvent(pEvent);
    });
}

void CTempoChunkData::ClearVerticalEvents()
{
    // Iterates over a copy because RemoveVerticalEvent erases from m_events and would invalidate
    // the iterators of a loop over it.
    for (CVerticalEventChunk* pEvent : std::vector<CVerticalEventChunk*>(m_events)) {
        pEvent->RemoveTempoSpanner(this);
        RemoveVerticalEvent(pEvent);
    }
}

void CTempoChunkData::AddVerticalEvent(CVerticalEventChunk* pEvent)
{
    if (!pEvent || std::find(m_events.begin(), m_events.end(), pEvent) != m_events.end())
        return;
    // The event is listed before it is told, so a repeated call for the same event would stop at
    // the duplicate test above.
    m_events.push_back(pEvent);
    pEvent->AddTempoSpanner(this);
}

void CTempoChunkData::RemoveVerticalEvent(CVerticalEventChunk* pEvent)
{
    m_events.erase(std::remove(m_events.begin(), m_events.end(), pEvent), m_events.end());
}

void CTempoChunkData::MarkVerticalEvents(bool bSet)
{
    for (CVerticalEventChunk* pEvent : m_events) {
        if (bSet)
            pEvent->Highlight();
        else
            pEvent->Unhighlight();
    }
}

CMidiAccelerando* CTempoChunkData::GetMidiAccelerando() const
{
    // Null when there is no group or the group is of another type; UpdateRamp then does nothing.
    return dynamic_cast<CMidiAccelerando*>(GetMidiGroup());
}

namespace {

// The tick of a time in the event's bar column; false when the column has no MIDI system.
bool ColumnTick(const CVerticalEventChunk* pEvent, long long time, long long& tick)
{
    const CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    const CSystem* pColumn = pMeasure ? pMeasure->GetSystem() : nullptr;
    const CMidiSystem* pMidiSystem = pColumn ? pColumn->GetMidiSystem() : nullptr;
    if (!pMidiSystem)
        return false;
    // The column's own start tick plus the converted time within the bar, so ticks from different
    // bars can be compared.
    tick = pMidiSystem->GetStartTime() + pMidiSystem->ScoreToTicks(time);
    return true;
}

} // namespace

long long CTempoChunkData::GetStartTick() const
{
    long long tick = 0;
    if (m_events.empty() || !ColumnTick(m_events.front(), m_events.front()->GetStartTime(), tick))
        return 0;
    return tick;
}

long long CTempoChunkData::GetEndTick() const
{
    long long tick = 0;
    if (m_events.empty())
        return 0;
    // Takes the last event in the list, not the one that sounds longest. If it starts at 480 and
    // its longest voice lasts 240, the time converted is 720. The cast widens the start before the
    // addition.
    const CVerticalEventChunk* pLast = m_events.back();
    if (!ColumnTick(pLast, (long long)pLast->GetStartTime() + pLast->GetLongestDuration(false), tick))
        return 0;
    return tick;
}

void CTempoChunkData::UpdateMidi()
{
    // The base class runs first, so the ramp gets its span after the group has been updated.
    TEndedSpannerData::UpdateMidi();
    UpdateRamp();
}

void CTempoChunkData::UpdateRamp()
{
    CMidiAccelerando* pRamp = GetMidiAccelerando();
    if (!pRamp)
        return;
    // The MIDI part is found through the first event's bar column. If any link is missing, the
    // span is cleared, so the zeros that the tick getters return on failure at the start never
    // become a ramp position.
    const CMeasure* pMeasure = m_events.empty() ? nullptr : m_events.front()->GetMeasure();
    const CSystem* pColumn = pMeasure ? pMeasure->GetSystem() : nullptr;
    const CMidiSystem* pMidiSystem = pColumn ? pColumn->GetMidiSystem() : nullptr;
    CMidiPart* pMidiPart = pMidiSystem ? pMidiSystem->GetPart() : nullptr;
    if (!pMidiPart)
        pRamp->ClearSpan();
    else
        pRamp->SetSpan(pMidiPart, GetStartTick(), GetEndTick(), m_nBegin, m_nEnd);
}

// --- Accelerando ---------------------------------------------------------------------------------

CAccelerandoChunkData::CAccelerandoChunkData(DWORD id, int nKind)
    : CTempoChunkData(TAGS, id)
{
    // An unknown kind skips the block and keeps the member defaults. For kind 9 the settings 1051
    // and 1052 are asked, with 100 and 50 passed along.
    if (const TAccelKind* pKind = FindAccelKind(nKind)) {
        m_nKind = nKind;
        m_nBegin = SpannerSetting(pKind->nBeginSetting, true, pKind->nBegin);
        m_nEnd = SpannerSetting(pKind->nEndSetting, true, pKind->nEnd);
    }
}

CAccelerandoChunkData* CAccelerandoChunkData::Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
    int nStartPosition, CMeasure* pEndMeasure, int nEndPosition, int nKind)
{
    // The cast also passes a null result through, so callers must be ready for null.
    return dynamic_cast<CAccelerandoChunkData*>(CreateEndedSpanner(
        pTransaction, TAGS, nKind, pStartMeasure, nStartPosition, pEndMeasure, nEndPosition));
}

CLongChunk* CAccelerandoChunkData::CreateAnchor()
{
    // The segment gets this object both as its data and as its spanner interface, and carries the
    // same object id.
    return new CAccelerandoChunk(this, this, GetObjectId());
}

void CAccelerandoChunkData::Read(CZAVReader& reader)
{
    CLongChunkData::Read(reader);
    SetBasePitchDirect(int(reader.ReadU32()));
    // Fields must be read in the order and widths WriteBody uses. They are assigned directly, so
    // the ramp takes them only at the next UpdateRamp.
    m_nKind = reader.ReadU16();
    m_nBegin = reader.ReadU16();
    m_nEnd = reader.ReadU16();
    if (reader.GetVersion() >= UNCOMMON_NAME_VERSION)
        reader.ReadCString(m_strName, ZAV_ENCODING_NATIVE);
}

void CAccelerandoChunkData::WriteBody(CZAVWriter& writer)
{
    CLongChunkData::WriteBody(writer);
    writer.Write(DWORD(GetBasePitch()), 4);
    writer.Write(DWORD(m_nKind), 2);
    // Begin and end occupy two bytes each and are read back unsigned, so only values from 0 to
    // 65535 survive saving and loading.
    writer.Write(DWORD(m_nBegin), 2);
    writer.Write(DWORD(m_nEnd), 2);
    writer.WriteCString(m_strName, ZAV_ENCODING_NATIVE);
}

void CAccelerandoChunkData::RecordBeginEnd(CEditTransaction* pTransaction, int nBegin, int nEnd)
{
    // Without a recording transaction, null included, the values are set at once and cannot be
    // undone through it.
    if (pTransaction && pTransaction->IsRecording()) {
        pTransaction->Execute(std::make_unique<COpAccelBeginEndValues>(this, nBegin, nEnd));
    } else {
        SetBegin(nBegin);
        SetEnd(nEnd);
    }
}

bool CAccelerandoChunkData::ChangeBeginEnd(CEditTransaction* pTransaction, int nBegin, int nEnd)
{
    // The group stays open until the function returns, so the recorded change falls inside this
    // one named step.
    CEditGroup group(pTransaction, kAccelIdsProperties);
    RecordBeginEnd(pTransaction, nBegin, nEnd);
    return true;
}

bool CAccelerandoChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    const TAccelKind* pKind = FindAccelKind(m_nKind);
    // A kind missing from the table borrows the name of the first entry, so the step still has
    // one.
    CEditGroup group(pTransaction, pKind ? pKind->nDeleteName : kAccelKinds[0].nDeleteName);
    if (pTransaction && pTransaction->IsRecording()) {
        // Undo re-creates the data with the settings' values: these come back from here.
        RecordBeginEnd(pTransaction, m_nBegin, m_nEnd);
        ChangeBasePitch(pTransaction, GetBasePitch());
        ChangeVisibility(pTransaction, false);
        SetUncommonName(pTransaction, CString());
    }
    // The property steps above must be recorded before the ends and the data go: undo runs
    // backwards, so the data exists again by the time its values are restored.
    DeleteEnds(pTransaction);
    return DeleteData(pTransaction);
}

void CAccelerandoChunkData::CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther)
{
    // A null source or one of another class changes nothing. The kind is not copied, so a ritenuto
    // given an accelerando's properties stays a ritenuto with other percentages.
    const auto* pSource = dynamic_cast<const CAccelerandoChunkData*>(pOther);
    if (!pSource)
        return;
    ChangeBasePitch(pTransaction, pSource->GetBasePitch());
    RecordBeginEnd(pTransaction, pSource->GetBegin(), pSource->GetEnd());
    SetUncommonName(pTransaction, pSource->GetUncommonName());
}

int CAccelerandoChunkData::GetSegmentToolId() const
{
    // Any kind other than deceleration and ritenuto, unknown ones included, maps to the
    // accelerando tool.
    return m_nKind == KIND_DECELERATION ? kAccelToolDeceleration
        : m_nKind == KIND_RITENUTO      ? kAccelToolRitenuto
                                        : kAccelToolAccelerando;
}

bool CAccelerandoChunkData::SegmentAcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    if (nOptions & 1)
        return true;
    if ((modeFlags & 0x40)
        && (nToolId == 0 || nToolId == kAccelToolRitenuto || nToolId == kAccelToolAccelerando
            || nToolId == kAccelToolDeceleration))
        return true;
    if (modeFlags & (0x100 | 0x100000))
        return true;
    // Both bits have to be set: 0x10000 alone or 0x10 alone fails the comparison, and a nonzero
    // tool id is refused here too.
    return (modeFlags & 0x10010) == 0x10010 && nToolId == 0;
}

void CAccelerandoChunkData::DrawSegment(
    CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags)
{
    const int y = GetBasePitch();
    // The helper works out the positions and calls back; the lambda only chooses between the
    // custom text and the word for the kind. It captures by reference, so it must not outlive this
    // call.
    DrawWordSpannerPiece(painter, *this, pSegment, pDrawnObject, nFlags,
        [&](int nStartX, int nClipStart, int nClipEnd, int nEndX, int nColourFlags, bool bLine) {
            if (HasUncommonName())
                painter.DrawAccelerandoText(nStartX, y, m_strName.GetString(), nColourFlags, bLine, nStartX,
                    nClipStart, nClipEnd, nEndX);
            else
                painter.DrawAccelerando(
                    nStartX, y, m_nKind, nColourFlags, bLine, nStartX, nClipStart, nClipEnd, nEndX);
        });
}

} // namespace qm
