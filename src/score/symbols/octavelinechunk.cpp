/*
 * Implements the octave line, a spanner whose data object holds kind, voice and base pitch, while
 * its segments only give the drawing code their edges. Create hands the tag set and kind to the
 * shared spanner code, and CreateAnchor supplies the segment type for it. Stem membership is kept
 * on both sides: the line's own stem list, and each stem's list through OnStemMembership. Read and
 * WriteBody must keep the same field order and widths.
 */
#include "score/symbols/octavelinechunk.h"

#include "editing/edittransaction.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/scoreobjectregistry.h"

#include <algorithm>
#include <cstdint>

namespace qm {

const DWORD CAll8ChunkData::TAG = MakeZAVTag("al8-");
const DWORD CAll8Chunk::TAG = MakeZAVTag("al8~");
// The order is data, start, end, segment, so the first entry must equal CAll8ChunkData::TAG and
// the last CAll8Chunk::TAG.
const TSpannerTags CAll8ChunkData::TAGS
    = { MakeZAVTag("al8-"), MakeZAVTag("al8["), MakeZAVTag("al8]"), MakeZAVTag("al8~") };

QM_REGISTER_SCORE_CLASSES(CAll8ChunkData)
{
    registry.Register(
        CAll8ChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            // The creation value becomes the kind; for a stored line, Read then replaces it with
            // the saved kind.
            return std::make_unique<CAll8ChunkData>(args.id, args.nValue);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
}

namespace {

constexpr UINT kAll8IdsDeleteAlto = 44073;
constexpr UINT kAll8IdsDeleteBasso = 44075;

} // namespace

// The tests run from widest to narrowest, and the first match accepts. Mode 0x40 with tool 0 or a
// listed tool passes, but an unlisted tool there still needs one of the later tests. The last test
// wants both 0x10 and 0x10000: 0x10010 with tool 0 is accepted, 0x10 alone is not. pTools must
// hold at least nToolCount entries.
bool LineSpannerAcceptsTool(DWORD modeFlags, int nToolId, int nOptions, const int* pTools, int nToolCount)
{
    if (nOptions & 1)
        return true;
    if ((modeFlags & 0x40)
        && (nToolId == 0 || std::find(pTools, pTools + nToolCount, nToolId) != pTools + nToolCount))
        return true;
    if (modeFlags & (0x100 | 0x400 | 0x100000))
        return true;
    return (modeFlags & 0x10010) == 0x10010 && nToolId == 0;
}

CAll8Chunk::CAll8Chunk(CLongChunkData* pData, IEndedSpanner* pKind, DWORD id)
    : TEndedSpannerSegment(TAG, pData, pKind, id)
{
}

CAll8ChunkData::CAll8ChunkData(DWORD id, int nKind)
    : TEndedSpannerData(TAGS, id)
    , m_nKind(nKind)
{
    SetBasePitchDirect(nKind == KIND_BASSO ? BASSO_BASE_PITCH : ALTO_BASE_PITCH);
}

// Done here because a virtual call made from a base destructor would no longer reach this class's
// overrides.
CAll8ChunkData::~CAll8ChunkData()
{
    // The stems drop the line from both of their lists while it is still whole.
    ReleaseStems();
}

CAll8ChunkData* CAll8ChunkData::Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
    int nStartPosition, CMeasure* pEndMeasure, int nEndPosition, int nKind)
{
    // The cast turns a null result, or an object of another class, into null.
    return dynamic_cast<CAll8ChunkData*>(CreateEndedSpanner(
        pTransaction, TAGS, nKind, pStartMeasure, nStartPosition, pEndMeasure, nEndPosition));
}

CLongChunk* CAll8ChunkData::CreateAnchor()
{
    return new CAll8Chunk(this, this, GetObjectId());
}

void CAll8ChunkData::Read(CZAVReader& reader)
{
    CLongChunkData::Read(reader);
    m_nKind = reader.ReadU16();
    // The cast through int8_t restores the sign: byte 0xFF becomes -1, all voices, and not 255.
    SetVoiceDirect(int(std::int8_t(reader.ReadU8())));
    // Read last, so the stored height replaces the default that the constructor chose from the
    // kind.
    SetBasePitchDirect(int(reader.ReadU32()));
}

void CAll8ChunkData::WriteBody(CZAVWriter& writer)
{
    CLongChunkData::WriteBody(writer);
    writer.Write(DWORD(m_nKind), 2);
    writer.Write(DWORD(BYTE(GetVoice())), 1);
    writer.Write(DWORD(GetBasePitch()), 4);
}

void CAll8ChunkData::OnStemMembership(CStemChunk* pStem, bool bJoined)
{
    if (bJoined)
        pStem->AddOctaveLine(this);
    else
        pStem->RemoveOctaveLine(this);
}

void CAll8ChunkData::ForgetStem(CStemChunk* pStem)
{
    TEndedSpannerData::ForgetStem(pStem);
}

// Without a recording transaction the property changes are skipped, and just the ends and the data
// go. When recording, the group ties the property changes and the removals into one step, with the
// properties changed while the ends still exist.
bool CAll8ChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        DeleteEnds(pTransaction);
        return DeleteData(pTransaction);
    }
    CEditGroup group(pTransaction, m_nKind == KIND_ALTO ? kAll8IdsDeleteAlto : kAll8IdsDeleteBasso);
    ChangeVoice(pTransaction, -1);
    ChangeVisibility(pTransaction, false);
    ChangeBasePitch(pTransaction, ALTO_BASE_PITCH);
    DeleteEnds(pTransaction);
    return DeleteData(pTransaction);
}

void CAll8ChunkData::CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther)
{
    // A source of another spanner class, or a null one, fails the cast and leaves this line
    // unchanged.
    if (const auto* pSource = dynamic_cast<const CAll8ChunkData*>(pOther))
        ChangeVoice(pTransaction, pSource->GetVoice());
}

bool CAll8ChunkData::SegmentAcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    static const int kTools[] = { TOOL_ALTO, TOOL_BASSO };
    return LineSpannerAcceptsTool(modeFlags, nToolId, nOptions, kTools, 2);
}

void CAll8ChunkData::DrawSegment(
    CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags)
{
    const int L = pDrawnObject->GetLeft();
    // With R at 300, a raw length after of 20 and an overhang of 8, a middle piece passes 328 as
    // its far right edge and the last piece 320.
    const int R = pDrawnObject->GetRight();
    // The last piece's right edge includes the overhang already.
    const int nOverhang = pSegment == GetLastSegment() ? 0 : GetEndOverhang(pDrawnObject->GetStaffSpacing());
    painter.PushObjectColor(GetSegmentColourFlags(nFlags), GetVoice(), 0);
    painter.DrawOctavaLine(pSegment == GetFirstSegment(), L - pSegment->GetRawLengthBefore(), L, R,
        R + pSegment->GetRawLengthAfter() + nOverhang, m_nKind == KIND_ALTO, GetBasePitch());
    painter.PopColors(1);
}

} // namespace qm
