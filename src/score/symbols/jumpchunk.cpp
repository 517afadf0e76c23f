#include "score/symbols/jumpchunk.h"

#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/scoreobjectregistry.h"
#include "score/symbols/barlinechunk.h"

#include <cstdint>

namespace qm {

const DWORD CJumpChunk::TAG = MakeZAVTag("repe");

QM_REGISTER_SCORE_CLASSES(CJumpChunk)
{
    registry.Register(
        CJumpChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CJumpChunk>(args.id, args.nValue);
        },
        SCORE_ROLE_RECORD);
}

CJumpChunk::CJumpChunk(DWORD id, int nKind)
    : CChunk(TAG, id)
    , m_nKind(nKind)
{
}

CJumpChunk::~CJumpChunk()
{
    if (m_pBarline)
        m_pBarline->RemoveJump(this);
}

void CJumpChunk::Read(CZAVReader& reader)
{
    CChunk::Read(reader);
    SizeLinkRow(0, 1);
    m_nKind = reader.ReadU8();
    SetLinkId(0, 0, reader.ReadU32());
    std::int32_t nOffset = 0;
    reader.Read(nOffset, 4);
    m_nXOffset = nOffset;
    m_position = reader.ReadU32();
    SetHidden(reader.ReadBool());
}

void CJumpChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_nKind), 1);
    writer.Write(m_pBarline ? m_pBarline->GetObjectId() : 0, 4);
    writer.Write(DWORD(m_nXOffset), 4);
    writer.Write(m_position, 4);
    writer.Write(IsHidden() ? 1 : 0, 1);
}

void CJumpChunk::AttachChild(CScoreObject* /*pObject*/) { }

bool CJumpChunk::IsOwned() const
{
    return m_pBarline && m_pBarline->HoldsJump(this);
}

void CJumpChunk::Draw(
    CScorePainter& /*painter*/, CDrawnObject* /*pDrawnObject*/, int /*nFlags*/, int /*nExtra*/)
{
}

int CJumpChunk::GetToolId(int /*nPaletteState*/) const
{
    static const int kTools[]
        = { 16467, 16462, 16464, 16463, 16465, 16466, 16467, 16470, 16471, 16472, 16473, 16559, 16560 };
    return m_nKind >= 1 && m_nKind <= 12 ? kTools[m_nKind] : 16467;
}

void CJumpChunk::SetOwnerLinkId(DWORD id)
{
    if (GetLinkRowCount() < 1)
        ShapeLinkRows(3);
    SizeLinkRow(0, 1);
    SetLinkId(0, 0, id);
}

} // namespace qm
