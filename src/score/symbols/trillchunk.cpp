/*
 * Holds what is particular to a trill, its value and accidental, on top of the shared machinery
 * for spanners with a start and an end. The data object owns these values and its segments forward
 * to it for edits. The Change methods open an edit group and call the Record methods, which run an
 * operation when the transaction records and otherwise call the direct setters. The direct setters
 * invalidate the MIDI group that the constructor attaches. Voice, base pitch and the ends are
 * handled through the base classes.
 */
#include "score/symbols/trillchunk.h"

#include "editing/edittransaction.h"
#include "editing/spannervalueoperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midinotegroup.h"
#include "score/model/longchunkend.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/octavelinechunk.h"

#include <cstdint>
#include <cstdlib>

namespace qm {

const DWORD CTrillChunkData::TAG = MakeZAVTag("tri-");
const DWORD CTrillChunk::TAG = MakeZAVTag("tri~");
const TSpannerTags CTrillChunkData::TAGS
    = { MakeZAVTag("tri-"), MakeZAVTag("tri["), MakeZAVTag("tri]"), MakeZAVTag("tri~") };

QM_REGISTER_SCORE_CLASSES(CTrillChunkData)
{
    registry.Register(
        CTrillChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CTrillChunkData>(args.id);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
}

namespace {

// The first three identify the edit groups opened by Delete, ChangeAccidental and ChangeValue; the
// last is the key under which the constructor looks up a new trill's value.
constexpr UINT kTrillIdsDelete = 44077;
constexpr UINT kTrillIdsAccidental = 44078;
constexpr UINT kTrillIdsProperties = 44107;
constexpr DWORD kTrillValueSetting = 1030;

} // namespace

CTrillChunk::CTrillChunk(CLongChunkData* pData, IEndedSpanner* pKind, DWORD id)
    : TEndedSpannerSegment(TAG, pData, pKind, id)
{
}

bool CTrillChunk::ChangeAccidental(CEditTransaction* pTransaction, int nAccidental)
{
    // Returns false without touching the transaction when the segment's data is not a trill.
    auto* pData = dynamic_cast<CTrillChunkData*>(GetData());
    return pData && pData->ChangeAccidental(pTransaction, nAccidental);
}

CTrillChunkData::CTrillChunkData(DWORD id, int /*nValue*/)
    : TEndedSpannerData(TAGS, id)
    , m_nValue(SpannerSetting(kTrillValueSetting, true, DEFAULT_VALUE))
{
    SetVoiceDirect(0);
    SetBasePitchDirect(DEFAULT_BASE_PITCH);
    // The MIDI trill gets its link back to this data before ownership passes to the base; after
    // the move pTrill is empty and GetMidiTrill is the way to reach it.
    auto pTrill = std::make_unique<CMidiTrill>();
    pTrill->SetData(this);
    SetMidiGroup(std::move(pTrill));
}

CTrillChunkData* CTrillChunkData::Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
    int nStartPosition, CMeasure* pEndMeasure, int nEndPosition)
{
    // The shared factory picks the class by the tags, so the cast yields null if it returned
    // nothing or no trill.
    return dynamic_cast<CTrillChunkData*>(
        CreateEndedSpanner(pTransaction, TAGS, 0, pStartMeasure, nStartPosition, pEndMeasure, nEndPosition));
}

CLongChunk* CTrillChunkData::CreateAnchor()
{
    // The data is passed twice, once as the long chunk data and once as the ended spanner, and the
    // segment takes the data's own id.
    return new CTrillChunk(this, this, GetObjectId());
}

CMidiTrill* CTrillChunkData::GetMidiTrill() const
{
    return dynamic_cast<CMidiTrill*>(GetMidiGroup());
}

void CTrillChunkData::Read(CZAVReader& reader)
{
    CLongChunkData::Read(reader);
    const int nVersion = reader.GetVersion();
    // Each field is read only from the version that introduced it, and an older file leaves what
    // construction set. Voice and base pitch share a version but do not lie together, so this test
    // is repeated below. The signed cast turns a stored 255 back into voice -1.
    if (nVersion >= VOICE_VERSION)
        SetVoiceDirect(int(std::int8_t(reader.ReadU8())));
    m_nValue = reader.ReadU16();
    if (nVersion >= ACCIDENTAL_VERSION)
        m_nAccidental = reader.ReadU8();
    if (nVersion >= VOICE_VERSION)
        SetBasePitchDirect(int(reader.ReadU32()));
}

void CTrillChunkData::WriteBody(CZAVWriter& writer)
{
    CLongChunkData::WriteBody(writer);
    // Written without version tests, in the order Read expects: voice, value, accidental, base
    // pitch. The value has two bytes and is read unsigned, so only 0 to 65535 survives a save.
    writer.Write(DWORD(BYTE(GetVoice())), 1);
    writer.Write(DWORD(m_nValue), 2);
    writer.Write(DWORD(m_nAccidental), 1);
    writer.Write(DWORD(GetBasePitch()), 4);
}

void CTrillChunkData::SetValue(int nValue)
{
    m_nValue = nValue;
    InvalidateMidiGroup();
}

void CTrillChunkData::SetAccidentalDirect(int nAccidental)
{
    // Cut to the single byte the file stores, so memory and a reloaded file agree: 256 becomes 0
    // and -1 becomes 255.
    m_nAccidental = nAccidental & 0xFF;
    InvalidateMidiGroup();
}

void CTrillChunkData::RecordAccidental(CEditTransaction* pTransaction, int nAccidental)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpTrillChangeAccdt>(this, nAccidental));
    else
        SetAccidentalDirect(nAccidental);
}

// Opens no group of its own, which lets Delete and CopyPropertiesFrom use it inside a larger edit.
void CTrillChunkData::RecordValue(CEditTransaction* pTransaction, int nValue)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpTrillChangeValue>(this, nValue));
    else
        SetValue(nValue);
}

bool CTrillChunkData::ChangeAccidental(CEditTransaction* pTransaction, int nAccidental)
{
    CEditGroup group(pTransaction, kTrillIdsAccidental);
    RecordAccidental(pTransaction, nAccidental);
    return true;
}

bool CTrillChunkData::ChangeValue(CEditTransaction* pTransaction, int nValue)
{
    CEditGroup group(pTransaction, kTrillIdsProperties);
    RecordValue(pTransaction, nValue);
    return true;
}

bool CTrillChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    CEditGroup group(pTransaction, kTrillIdsDelete);
    // These resets serve undo alone: each records the trill's present setting so that it can come
    // back, and a deletion that is not recorded skips them.
    if (pTransaction && pTransaction->IsRecording()) {
        ChangeAccidental(pTransaction, ACCIDENTAL_NONE);
        ChangeVoice(pTransaction, -1);
        ChangeVisibility(pTransaction, false);
        ChangeBasePitch(pTransaction, DEFAULT_BASE_PITCH);
    }
    DeleteEnds(pTransaction);
    // Undo re-creates the data with the setting's value: the stored one comes back from here.
    RecordValue(pTransaction, m_nValue);
    return DeleteData(pTransaction);
}

void CTrillChunkData::CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther)
{
    const auto* pSource = dynamic_cast<const CTrillChunkData*>(pOther);
    if (!pSource)
        return;
    // Voice and value are taken over; accidental and base pitch stay as they are.
    ChangeVoice(pTransaction, pSource->GetVoice());
    RecordValue(pTransaction, pSource->GetValue());
}

void CTrillChunkData::FitToNote()
{
    CMeasureChunk* pStart = GetStart();
    CMeasureChunk* pEnd = GetEnd();
    CMeasure* pMeasure = pStart ? pStart->GetMeasure() : nullptr;
    if (!pMeasure || !pEnd)
        return;
    const CVerticalEventChunk* pEvent = pMeasure->FindNearestVerticalEvent(pStart->GetPosition(), 0);
    // An event further away than a head's width is not taken as the trill's note, and the ends
    // stay put. The difference is formed in 64 bits so that it cannot overflow.
    if (!pEvent
        || std::llabs(std::int64_t(pEvent->GetPosition()) - pStart->GetPosition())
            > pMeasure->GetHeadWidthInBar())
        return;
    // The ends are set tightly round the event: with the event at 4000, the start goes to 3999 and
    // an end in the same measure to 4001. An end in another measure keeps its position.
    pStart->SetPositionDirect(pEvent->GetPosition() - 1);
    if (pEnd->GetMeasure() == pMeasure)
        pEnd->SetPositionDirect(pEvent->GetPosition() + 1);
    // The positions were written directly, so the measure's chunks have to be put back in order.
    pMeasure->SortChunks();
}

bool CTrillChunkData::SegmentAcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    static const int kAccidentalTools[] = { 16416, 16418, 16420 };
    static const int kTools[] = { 16416, 16418, 16420, TOOL_TRILL };
    // With mode flag 0x10 set, the three accidental tools are accepted outright; other cases go to
    // the shared rule for line spanners. The count passed there must match the length of kTools.
    if ((modeFlags & 0x10)
        && std::find(std::begin(kAccidentalTools), std::end(kAccidentalTools), nToolId)
            != std::end(kAccidentalTools))
        return true;
    return LineSpannerAcceptsTool(modeFlags, nToolId, nOptions, kTools, 4);
}

void CTrillChunkData::DrawSegment(
    CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags)
{
    const int L = pDrawnObject->GetLeft();
    const int R = pDrawnObject->GetRight();
    // Every segment but the last runs on past its right edge.
    const int nOverhang = pSegment == GetLastSegment() ? 0 : GetEndExtension(pDrawnObject->GetStaffSpacing());
    painter.PushObjectColor(GetSegmentColourFlags(nFlags), GetVoice(), 0);
    // The outer figures describe the trill beyond this piece. With L 1000, R 3000, lengths of 500
    // before and 700 after and an overhang of 50, the painter gets 500, 1000, 3000 and 3750.
    painter.DrawTrill(pSegment == GetFirstSegment(), L - pSegment->GetRawLengthBefore(), L, R,
        R + pSegment->GetRawLengthAfter() + nOverhang, GetBasePitch(), m_nAccidental);
    painter.PopColors(1);
}

} // namespace qm
