/*
 * Implements crescendos and decrescendos that span stretches of music, in two notations: a hairpin
 * with two legs, and a word with an optional line. A data object holds the kind, base pitch, voice
 * and the begin and end loudness in permill of the notes' velocity, while its segments, made by
 * CreateAnchor, are the pieces that are laid out, drawn and dragged. Edits run as operations when
 * the transaction records and act directly otherwise. Setting a begin or end value invalidates the
 * MIDI group the data owns, so playback follows the notation. Each Read and WriteBody handles its
 * base class first, so the two must keep the same field order.
 */
#include "score/symbols/dynamicsspanners.h"

#include "editing/edittransaction.h"
#include "editing/spanneroperations.h"
#include "editing/spannervalueoperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midinotegroup.h"
#include "score/model/scoreobjectregistry.h"
#include "score/symbols/notechunk.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace qm {

const DWORD CHairpinChunkData::TAG = MakeZAVTag("dyn-");
const DWORD CHarpinChunk::TAG = MakeZAVTag("dyn~");
const DWORD CCrescendoChunkData::TAG = MakeZAVTag("cre-");
const DWORD CCrescendoChunk::TAG = MakeZAVTag("cre~");

// The value in the creation arguments becomes the kind. That matters for a new symbol, because the
// constructor chooses begin and end by it; for one loaded from a file, Read replaces the kind,
// begin and end afterwards.
QM_REGISTER_SCORE_CLASSES(CDynamicsSpanners)
{
    registry.Register(
        CHairpinChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CHairpinChunkData>(args.id, args.nValue);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
    registry.Register(
        CCrescendoChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CCrescendoChunkData>(args.id, args.nValue);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
}

namespace {

constexpr UINT kDynamicsIdsProperties = 44104;
constexpr UINT kDynamicsIdsDeleteCrescendo = 44063;
constexpr UINT kDynamicsIdsDeleteDecrescendo = 44065;
// Old files store begin and end as a byte in 85ths of the notes' own velocity.
constexpr int kDynamicsOldUnit = 85;

// Names the undo step of a deletion; a kind other than crescendo gets the decrescendo name.
UINT DynamicsDeleteName(int nKind)
{
    return nKind == CDynamicCommonChunkData::KIND_CRESCENDO ? kDynamicsIdsDeleteCrescendo
                                                            : kDynamicsIdsDeleteDecrescendo;
}

} // namespace

// --- Common --------------------------------------------------------------------------------------

const CCrescendoTypes& CCrescendoTypes::Instance()
{
    // Built on the first call, so it is ready whatever the order in which other statics are
    // initialised, and each later call gives the same object.
    static const CCrescendoTypes types;
    return types;
}

const CHairpinTypes& CHairpinTypes::Instance()
{
    static const CHairpinTypes types;
    return types;
}

CDynamicCommonChunkData::CDynamicCommonChunkData(const ChunkTypes& types, DWORD id, int nKind, int nBasePitch)
    : TEndedSpannerData(types.GetTags(), id)
    , m_nKind(nKind)
    , m_types(types)
{
    SetBasePitchDirect(nBasePitch);
    // The group exists from here on but is not yet tied to the data; the relative constructor does
    // that with SetData.
    SetMidiGroup(std::make_unique<CMidiCrescendo>());
}

// The tests run from the broadest permission to the narrowest, and the first match accepts.
bool CDynamicCommonChunkData::SegmentAcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    if (nOptions & 1)
        return true;
    if ((modeFlags & 0x40) && (nToolId == 0 || (nToolId >= 16504 && nToolId <= 16507)))
        return true;
    // One of these three mode bits is enough, whatever the tool.
    if (modeFlags & (0x100 | 0x400 | 0x100000))
        return true;
    // Both bits must be set, hence the comparison with the whole mask: flags of 0x10 alone give
    // 0x10, not 0x10010, and are refused even with tool 0.
    return (modeFlags & 0x10010) == 0x10010 && nToolId == 0;
}

// --- Relative ------------------------------------------------------------------------------------

CRelativeDynamicChunkData::CRelativeDynamicChunkData(
    const ChunkTypes& types, DWORD id, int nKind, int nBasePitch)
    : CDynamicCommonChunkData(types, id, nKind, nBasePitch)
{
    if (CMidiCrescendo* pCrescendo = GetMidiCrescendo())
        pCrescendo->SetData(this);
    // Settings are in percent and the members in permill, hence the factor 10: a crescendo with 70
    // and 130 runs from 700 to 1300. A decrescendo reads its own pair of settings, and a kind that
    // is neither sets nothing here.
    if (nKind == KIND_CRESCENDO) {
        m_nBegin = SpannerSetting(1028, false, 70) * 10;
        m_nEnd = SpannerSetting(1029, false, 130) * 10;
    } else if (nKind == KIND_DECRESCENDO) {
        m_nBegin = SpannerSetting(1024, false, 130) * 10;
        m_nEnd = SpannerSetting(1023, false, 70) * 10;
    }
}

// Null when the group is not a CMidiCrescendo, so callers must check the result.
CMidiCrescendo* CRelativeDynamicChunkData::GetMidiCrescendo() const
{
    return dynamic_cast<CMidiCrescendo*>(GetMidiGroup());
}

void CRelativeDynamicChunkData::Read(CZAVReader& reader)
{
    CLongChunkData::Read(reader);
    const int nVersion = reader.GetVersion();
    // The voice is stored as one byte and must be sign-extended: 0xFF has to come back as -1, not
    // 255. Files before VOICE_VERSION have no such byte, and reading one would shift every later
    // field.
    if (nVersion >= VOICE_VERSION)
        SetVoiceDirect(int(std::int8_t(reader.ReadU8())));
    m_nKind = int(reader.ReadU32());
    SetBasePitchDirect(int(reader.ReadU32()));
    if (nVersion >= PERMILL_VERSION) {
        m_nBegin = reader.ReadU16();
        m_nEnd = reader.ReadU16();
    } else {
        // Converts 85ths to permill, rounding down: a byte of 85 gives 1000, the notes' own
        // velocity, 60 gives 705 and the highest byte, 255, gives 3000.
        m_nBegin = reader.ReadU8() * 1000 / kDynamicsOldUnit;
        m_nEnd = reader.ReadU8() * 1000 / kDynamicsOldUnit;
    }
}

// Writes the newest layout only, with no version branches. Begin and end take two bytes each, so
// values from 0 to 65535 survive saving.
void CRelativeDynamicChunkData::WriteBody(CZAVWriter& writer)
{
    CLongChunkData::WriteBody(writer);
    writer.Write(DWORD(BYTE(GetVoice())), 1);
    writer.Write(DWORD(m_nKind), 4);
    writer.Write(DWORD(GetBasePitch()), 4);
    writer.Write(DWORD(m_nBegin), 2);
    writer.Write(DWORD(m_nEnd), 2);
}

// Stores the value without a range check; VelocityFor limits the result later.
void CRelativeDynamicChunkData::SetBeginPermill(int nValue)
{
    m_nBegin = nValue;
    InvalidateMidiGroup();
}

void CRelativeDynamicChunkData::SetEndPermill(int nValue)
{
    m_nEnd = nValue;
    InvalidateMidiGroup();
}

// Opens no undo group of its own, so Delete can call it inside the group it already holds. It
// records the operation even when both values are unchanged, and Delete relies on that.
void CRelativeDynamicChunkData::RecordBeginEnd(CEditTransaction* pTransaction, int nBegin, int nEnd)
{
    if (pTransaction && pTransaction->IsRecording()) {
        pTransaction->Execute(std::make_unique<COpDynamicsBeginEndPermill>(this, nBegin, nEnd));
    } else {
        SetBeginPermill(nBegin);
        SetEndPermill(nEnd);
    }
}

// The stand-alone edit: begin and end change together as one undo step. Without a recording
// transaction it always reports success.
bool CRelativeDynamicChunkData::ChangeBeginEnd(CEditTransaction* pTransaction, int nBegin, int nEnd)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        RecordBeginEnd(pTransaction, nBegin, nEnd);
        return true;
    }
    CEditGroup group(pTransaction, kDynamicsIdsProperties);
    return pTransaction->Execute(std::make_unique<COpDynamicsBeginEndPermill>(this, nBegin, nEnd));
}

// Turns a permill value into a MIDI velocity, taking the first note of the first stem that has one
// as the reference. Stems without notes are skipped, and DEFAULT_VELOCITY serves when no note is
// found.
int CRelativeDynamicChunkData::VelocityFor(int nPermill) const
{
    int nVelocity = DEFAULT_VELOCITY;
    for (const CStemChunk* pStem : GetStems()) {
        if (const CNoteChunk* pNote = pStem->GetFirstNote()) {
            nVelocity = pNote->GetVelocity();
            break;
        }
    }
    // Adding 500 rounds to the nearest step: 700 permill of velocity 80 gives 56500 / 1000 = 56.
    // The product is 64-bit so that a large permill cannot overflow, and 1300 permill of 100 gives
    // 130, which is cut to 127.
    const std::int64_t nScaled = (std::int64_t(nPermill) * nVelocity + 500) / 1000;
    return int(std::clamp<std::int64_t>(nScaled, 0, 127));
}

int CRelativeDynamicChunkData::GetBeginVelocity() const
{
    return VelocityFor(m_nBegin);
}

int CRelativeDynamicChunkData::GetEndVelocity() const
{
    return VelocityFor(m_nEnd);
}

// --- Segments ------------------------------------------------------------------------------------

CDynamicCommonChunk::CDynamicCommonChunk(DWORD tag, CLongChunkData* pData, IEndedSpanner* pKind, DWORD id)
    : TEndedSpannerSegment(tag, pData, pKind, id)
{
}

CHarpinChunk::CHarpinChunk(CLongChunkData* pData, IEndedSpanner* pKind, DWORD id)
    : CDynamicCommonChunk(TAG, pData, pKind, id)
{
}

// Builds the handle list for both GetHandles and Layout, so the two agree on kinds and heights.
// Nothing is added when the data is not a hairpin.
void CHarpinChunk::CollectHandles(int nLeft, int nRight, std::vector<TDragHandle>& handles) const
{
    const auto* pHairpin = dynamic_cast<const CHairpinChunkData*>(GetData());
    if (!pHairpin)
        return;
    const int nBase = pHairpin->GetBasePitch();
    const int nOpening = pHairpin->GetOpening();
    const bool bOpensAtEnd = pHairpin->GetKind() == CDynamicCommonChunkData::KIND_CRESCENDO;
    const auto addEnd = [&](bool bAtStart) {
        const int nSide = bAtStart ? DRAG_START : DRAG_END;
        const int x = bAtStart ? nLeft : nRight;
        // True at the open end: the end of a crescendo, the start of a decrescendo. That side gets
        // a handle on each leg, at base plus and minus the opening; the closed tip gets a single
        // handle that moves the base pitch.
        if (bAtStart != bOpensAtEnd) {
            constexpr int kCorner = CHairpinChunkData::DRAG_OPENING;
            handles.push_back({ nSide | kCorner | CHairpinChunkData::DRAG_UPPER_LEG, x, nBase + nOpening });
            handles.push_back({ nSide | kCorner | CHairpinChunkData::DRAG_LOWER_LEG, x, nBase - nOpening });
        } else {
            handles.push_back({ nSide | DRAG_BASE_PITCH, x, nBase });
        }
    };
    // In a hairpin split into several segments only the outer ends can be dragged, so a middle
    // segment gets no handles, while an undivided hairpin gets all three.
    if (IsFirstSegment())
        addEnd(true);
    if (IsLastSegment())
        addEnd(false);
}

// Gives no handles while the segment has no drawn object, since their x positions come from it.
void CHarpinChunk::GetHandles(std::vector<TDragHandle>& handles) const
{
    if (const CDrawnObject* pObject = GetDrawObject())
        CollectHandles(pObject->GetLeft(), pObject->GetRight(), handles);
}

void CHarpinChunk::Layout(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject)
{
    if (!pDrawnObject)
        return;
    std::vector<TDragHandle> handles;
    CollectHandles(pDrawnObject->GetLeft(), pDrawnObject->GetRight(), handles);
    // The start bit in the handle's kind tells the pool which side of the drawn object the handle
    // belongs to.
    for (const TDragHandle& handle : handles)
        AddHandle(pool, indices, pDrawnObject, (handle.nKind & DRAG_START) != 0, handle.y, handle.nKind);
}

CCrescendoChunk::CCrescendoChunk(CLongChunkData* pData, IEndedSpanner* pKind, DWORD id)
    : CDynamicCommonChunk(TAG, pData, pKind, id)
{
}

// --- Hairpin -------------------------------------------------------------------------------------

CHairpinChunkData::CHairpinChunkData(DWORD id, int nKind)
    : CRelativeDynamicChunkData(CHairpinTypes::Instance(), id, nKind, DEFAULT_BASE_PITCH)
{
}

// The data passes itself twice, as the long chunk data and as the ended spanner interface. The
// caller receives a raw pointer to a new segment that carries the data's object id.
CLongChunk* CHairpinChunkData::CreateAnchor()
{
    return new CHarpinChunk(this, this, GetObjectId());
}

// Null when no spanner was created or the object created is not a hairpin.
CHairpinChunkData* CHairpinChunkData::Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
    int nStartPosition, CMeasure* pEndMeasure, int nEndPosition, int nKind)
{
    return dynamic_cast<CHairpinChunkData*>(
        CreateEndedSpanner(pTransaction, CHairpinTypes::Instance().GetTags(), nKind, pStartMeasure,
            nStartPosition, pEndMeasure, nEndPosition));
}

void CHairpinChunkData::Read(CZAVReader& reader)
{
    CRelativeDynamicChunkData::Read(reader);
    m_nOpening = int(reader.ReadU32());
}

void CHairpinChunkData::WriteBody(CZAVWriter& writer)
{
    CRelativeDynamicChunkData::WriteBody(writer);
    writer.Write(DWORD(m_nOpening), 4);
}

// Without recording, the ends and the data simply go. With recording, the property steps join the
// deletion in one group, so a single undo reverses them all.
bool CHairpinChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        DeleteEnds(pTransaction);
        return DeleteData(pTransaction);
    }
    CEditGroup group(pTransaction, DynamicsDeleteName(m_nKind));
    ChangeVoice(pTransaction, -1);
    ChangeVisibility(pTransaction, false);
    DeleteEnds(pTransaction);
    // Passes the present values, so nothing changes now; the recorded operation carries them for
    // undo, because re-created data starts with begin and end from the settings.
    RecordBeginEnd(pTransaction, GetBeginPermill(), GetEndPermill());
    ChangeBasePitch(pTransaction, GetBasePitch());
    ChangeProperty(pTransaction, 0, m_nOpening);
    ChangeVisibility(pTransaction, false);
    // Must stay last, as the steps above still work on this object.
    return DeleteData(pTransaction);
}

// Copies from another hairpin only; null or another class leaves everything as it is. The kind is
// not copied, so a decrescendo stays one.
void CHairpinChunkData::CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther)
{
    const auto* pSource = dynamic_cast<const CHairpinChunkData*>(pOther);
    if (!pSource)
        return;
    ChangeBasePitch(pTransaction, pSource->GetBasePitch());
    ChangeProperty(pTransaction, 0, pSource->GetOpening());
    ChangeVoice(pTransaction, pSource->GetVoice());
    RecordBeginEnd(pTransaction, pSource->GetBeginPermill(), pSource->GetEndPermill());
}

void CHairpinChunkData::DrawSegment(
    CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags)
{
    const int L = pDrawnObject->GetLeft();
    const int R = pDrawnObject->GetRight();
    // The last piece's right edge includes the overhang already.
    const int nOverhang = pSegment == GetLastSegment() ? 0 : GetEndOverhang(pDrawnObject->GetStaffSpacing());
    painter.PushObjectColor(GetSegmentColourFlags(nFlags), GetVoice(), 0);
    // The outer x values describe the whole hairpin and L and R this piece, so the legs keep one
    // slope across segments. A first piece from 100 to 400 with 200 still to follow passes 100,
    // 100, 400 and 600 plus the overhang.
    painter.DrawHairpin(L - pSegment->GetRawLengthBefore(), L, R,
        R + pSegment->GetRawLengthAfter() + nOverhang, m_nKind == KIND_CRESCENDO, GetBasePitch() + m_nOpening,
        GetBasePitch() - m_nOpening);
    painter.PopColors(1);
}

bool CHairpinChunkData::DragSegment(
    CLongChunk* /*pSegment*/, const TDragInfo& drag, int /*x*/, int y, CEditTransaction* pTransaction)
{
    if (drag.nKind & DRAG_OPENING) {
        // The distance from the base ignores direction, so either leg sets the same symmetric
        // opening: with base 1000, y at 1300 or 700 both give 300. The subtraction is 64-bit to
        // avoid overflow, and MIN_OPENING keeps the legs from closing.
        const std::int64_t nDistance = std::llabs(std::int64_t(y) - GetBasePitch());
        ChangeProperty(pTransaction, 0, int(std::clamp<std::int64_t>(nDistance, MIN_OPENING, INT32_MAX)));
    }
    // The segment base moves the ends and the base pitch by the other bits.
    return false;
}

// --- Crescendo text ------------------------------------------------------------------------------

CCrescendoChunkData::CCrescendoChunkData(DWORD id, int nKind)
    : CRelativeDynamicChunkData(CCrescendoTypes::Instance(), id, nKind, DEFAULT_BASE_PITCH)
{
}

CLongChunk* CCrescendoChunkData::CreateAnchor()
{
    return new CCrescendoChunk(this, this, GetObjectId());
}

CCrescendoChunkData* CCrescendoChunkData::Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
    int nStartPosition, CMeasure* pEndMeasure, int nEndPosition, int nKind)
{
    return dynamic_cast<CCrescendoChunkData*>(
        CreateEndedSpanner(pTransaction, CCrescendoTypes::Instance().GetTags(), nKind, pStartMeasure,
            nStartPosition, pEndMeasure, nEndPosition));
}

void CCrescendoChunkData::Read(CZAVReader& reader)
{
    CRelativeDynamicChunkData::Read(reader);
    // Older files end before the text, so the string keeps its initial value for them.
    if (reader.GetVersion() >= TEXT_VERSION)
        reader.ReadCString(m_strText, ZAV_ENCODING_NATIVE);
}

void CCrescendoChunkData::WriteBody(CZAVWriter& writer)
{
    CRelativeDynamicChunkData::WriteBody(writer);
    // Written even when empty, because Read expects the string in every file of the current
    // version.
    writer.WriteCString(m_strText, ZAV_ENCODING_NATIVE);
}

bool CCrescendoChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        DeleteEnds(pTransaction);
        return DeleteData(pTransaction);
    }
    // The properties are reset and recorded while the data still exists; the ends and then the
    // data follow in the same group.
    CEditGroup group(pTransaction, DynamicsDeleteName(m_nKind));
    ChangeVoice(pTransaction, -1);
    ChangeVisibility(pTransaction, false);
    ChangeBasePitch(pTransaction, GetBasePitch());
    SetUncommonName(pTransaction, CString());
    // Undo re-creates the data with the settings' values: the begin and end come back from here.
    RecordBeginEnd(pTransaction, GetBeginPermill(), GetEndPermill());
    DeleteEnds(pTransaction);
    return DeleteData(pTransaction);
}

// Takes over a custom text too, but not the kind. Unlike the hairpin's version it sets begin and
// end through ChangeBeginEnd, which opens its own group when recording.
void CCrescendoChunkData::CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther)
{
    const auto* pSource = dynamic_cast<const CCrescendoChunkData*>(pOther);
    if (!pSource)
        return;
    ChangeBasePitch(pTransaction, pSource->GetBasePitch());
    ChangeVoice(pTransaction, pSource->GetVoice());
    SetUncommonName(pTransaction, pSource->GetUncommonName());
    ChangeBeginEnd(pTransaction, pSource->GetBeginPermill(), pSource->GetEndPermill());
}

void CCrescendoChunkData::DrawSegment(
    CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags)
{
    const int y = GetBasePitch();
    // The shared helper works out the positions of the piece and hands them to this callback,
    // which only chooses the wording: the custom text if there is one, otherwise the standard word
    // for the kind.
    DrawWordSpannerPiece(painter, *this, pSegment, pDrawnObject, nFlags,
        [&](int nStartX, int nClipStart, int nClipEnd, int nEndX, int nColourFlags, bool bLine) {
            if (HasUncommonName())
                painter.DrawCrescendoText(nStartX, y, GetUncommonName().GetString(), nColourFlags, bLine,
                    nStartX, nClipStart, nClipEnd, nEndX);
            else
                painter.DrawCrescendo(nStartX, y, m_nKind == KIND_CRESCENDO, nColourFlags, bLine, nStartX,
                    nClipStart, nClipEnd, nEndX);
        });
}

} // namespace qm
