#include "score/symbols/barlinechunk.h"

#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/part.h"
#include "score/model/scorelogging.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/system.h"
#include "score/symbols/jumpchunk.h"

#include <algorithm>

namespace qm {

const DWORD CBarlineChunk::TAG = MakeZAVTag("brln");

QM_REGISTER_SCORE_CLASSES(CBarlineChunk)
{
    registry.Register(
        CBarlineChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CBarlineChunk>(args.id);
        },
        SCORE_ROLE_RECORD);
}

namespace {

// Rows of the pending link ids.
enum BarlineLinkRow { kBarlineRowSystems = 0, kBarlineRowPart = 1, kBarlineRowJumps = 2 };

} // namespace

CBarlineChunk::CBarlineChunk(DWORD id)
    : CChunk(TAG, id)
{
}

CBarlineChunk::CBarlineChunk(DWORD id, CPart* pPart, int nKind)
    : CChunk(TAG, id)
    , m_nKind(nKind)
    , m_pPart(pPart)
{
}

CBarlineChunk::~CBarlineChunk()
{
    if (m_pSystemBefore && m_pSystemBefore->GetEndBarline() == this)
        m_pSystemBefore->ForgetBarline(this);
    if (m_pSystemAfter && m_pSystemAfter->GetStartBarline() == this)
        m_pSystemAfter->ForgetBarline(this);
    std::vector<CJumpChunk*> jumps;
    jumps.swap(m_jumps);
    for (CJumpChunk* pJump : jumps) {
        if (pJump->m_pBarline == this) {
            pJump->m_pBarline = nullptr;
            delete pJump;
        }
    }
}

void CBarlineChunk::PrepareLinkRows()
{
    ShapeLinkRows(3);
    SizeLinkRow(kBarlineRowSystems, 2);
    SizeLinkRow(kBarlineRowPart, 1);
}

void CBarlineChunk::Read(CZAVReader& reader)
{
    CChunk::Read(reader);
    m_jumpPositions.Reset();
    PrepareLinkRows();
    ClearLinkRow(kBarlineRowJumps);
    m_nKind = int(reader.ReadU32());
    SetLinkId(kBarlineRowSystems, 0, reader.ReadU32());
    SetLinkId(kBarlineRowSystems, 1, reader.ReadU32());
    SetLinkId(kBarlineRowPart, 0, reader.ReadU32());
    std::vector<DWORD> jumpIds;
    reader.ReadIntVector(jumpIds);
    for (DWORD id : jumpIds)
        AddLinkId(kBarlineRowJumps, id);
    m_endingNumbers = reader.ReadU32();
    m_bEndingEnd = reader.ReadBool();
    if (reader.GetVersion() >= REPEAT_COUNT_VERSION)
        m_nRepeatCount = reader.ReadU8();
    m_nBreak = reader.ReadU8();
    SetHidden(reader.ReadBool());
}

void CBarlineChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_nKind), 4);
    writer.Write(m_pSystemBefore ? m_pSystemBefore->GetObjectId() : 0, 4);
    writer.Write(m_pSystemAfter ? m_pSystemAfter->GetObjectId() : 0, 4);
    writer.Write(m_pPart ? m_pPart->GetObjectId() : 0, 4);
    writer.Write(DWORD(m_jumps.size()), 2);
    for (const CJumpChunk* pJump : m_jumps)
        writer.Write(pJump->GetObjectId(), 4);
    writer.Write(m_endingNumbers, 4);
    writer.Write(m_bEndingEnd ? 1 : 0, 1);
    writer.Write(DWORD(m_nRepeatCount), 1);
    writer.Write(DWORD(m_nBreak), 1);
    writer.Write(IsHidden() ? 1 : 0, 1);
}

void CBarlineChunk::WriteTail(CZAVWriter& writer, bool bMarkedOnly)
{
    for (CJumpChunk* pJump : m_jumps)
        pJump->Write(writer, bMarkedOnly);
}

void CBarlineChunk::AttachChild(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const DWORD id = pObject->GetObjectId();
    if (pObject->GetTag() == CPart::TAG && id == GetLinkId(kBarlineRowPart, 0)) {
        if (auto* pPart = dynamic_cast<CPart*>(pObject))
            m_pPart = pPart;
        return;
    }
    if (pObject->GetTag() == CJumpChunk::TAG && m_jumpPositions.Find(*this, kBarlineRowJumps, id) >= 0) {
        auto* pJump = dynamic_cast<CJumpChunk*>(pObject);
        if (!pJump)
            return;
        if (pJump->m_pBarline && pJump->m_pBarline != this && pJump->m_pBarline->HoldsJump(pJump)) {
            qCWarning(lcScoreModel) << "barline" << GetObjectId() << ": jump" << id
                                    << "belongs to another barline";
            return;
        }
        AddJump(pJump);
    }
}

void CBarlineChunk::CollectObjects(CScoreObjectList& objects)
{
    for (CJumpChunk* pJump : m_jumps)
        pJump->CollectObjects(objects);
    objects.push_back(this);
}

bool CBarlineChunk::IsOwned() const
{
    return HasSystem();
}

void CBarlineChunk::Draw(
    CScorePainter& /*painter*/, CDrawnObject* /*pDrawnObject*/, int /*nFlags*/, int /*nExtra*/)
{
}

int CBarlineChunk::GetToolId(int /*nPaletteState*/) const
{
    switch (m_nKind) {
    case KIND_DOUBLE:
        return 16457;
    case KIND_FINAL:
        return 16458;
    case KIND_START_REPEAT:
    case KIND_START_REPEAT_AFTER_DOUBLE:
    case KIND_START_REPEAT_AFTER_FINAL:
        return 16459;
    case KIND_END_REPEAT:
        return 16460;
    case KIND_END_START_REPEAT:
        return 16461;
    default:
        return 16456;
    }
}

int CBarlineChunk::GetParam(int nIndex) const
{
    switch (nIndex) {
    case PARAM_KIND:
        return m_nKind;
    case PARAM_HIDDEN:
        return IsHidden() ? 1 : 0;
    case PARAM_BREAK:
        return m_nBreak;
    case PARAM_REPEAT_COUNT:
        return m_nRepeatCount;
    default:
        return 0;
    }
}

void CBarlineChunk::SetParam(int nIndex, int nValue)
{
    switch (nIndex) {
    case PARAM_KIND:
        m_nKind = nValue;
        break;
    case PARAM_HIDDEN:
        SetHidden(nValue != 0);
        break;
    case PARAM_BREAK:
        m_nBreak = nValue;
        break;
    case PARAM_REPEAT_COUNT:
        m_nRepeatCount = nValue;
        break;
    default:
        break;
    }
}

bool CBarlineChunk::AttachSystem(CSystem* pSystem, bool bAfter)
{
    if (!pSystem)
        return false;
    CSystem*& pSide = bAfter ? m_pSystemAfter : m_pSystemBefore;
    if (pSide == pSystem)
        return true;
    if (pSide)
        return false;
    // A barline never stands on both sides of one column.
    if ((bAfter ? m_pSystemBefore : m_pSystemAfter) == pSystem)
        return false;
    pSide = pSystem;
    pSystem->SetBarlinePointer(bAfter, this);
    return true;
}

bool CBarlineChunk::DetachSystem(CSystem* pSystem, CScoreObjectList* pOrphans)
{
    if (!pSystem)
        return false;
    if (m_pSystemBefore == pSystem) {
        m_pSystemBefore = nullptr;
        if (pSystem->GetEndBarline() == this)
            pSystem->SetBarlinePointer(false, nullptr);
    }
    if (m_pSystemAfter == pSystem) {
        m_pSystemAfter = nullptr;
        if (pSystem->GetStartBarline() == this)
            pSystem->SetBarlinePointer(true, nullptr);
    }
    if (HasSystem())
        return false;
    if (pOrphans)
        pOrphans->push_back(this);
    else
        delete this;
    return true;
}

void CBarlineChunk::MergeFrom(CBarlineChunk& other)
{
    if (&other == this)
        return;
    m_endingNumbers |= other.m_endingNumbers;
    m_nRepeatCount = std::max(m_nRepeatCount, other.m_nRepeatCount);
    m_bEndingEnd = m_bEndingEnd || other.m_bEndingEnd;
    std::vector<CJumpChunk*> jumps;
    jumps.swap(other.m_jumps);
    for (CJumpChunk* pJump : jumps) {
        pJump->m_pBarline = nullptr;
        AddJump(pJump);
    }
}

void CBarlineChunk::AddJump(CJumpChunk* pJump)
{
    if (!pJump || HoldsJump(pJump))
        return;
    if (pJump->m_pBarline && pJump->m_pBarline != this)
        pJump->m_pBarline->RemoveJump(pJump);
    pJump->m_pBarline = this;
    m_jumps.push_back(pJump);
}

void CBarlineChunk::RemoveJump(CJumpChunk* pJump)
{
    m_jumps.erase(std::remove(m_jumps.begin(), m_jumps.end(), pJump), m_jumps.end());
    if (pJump && pJump->m_pBarline == this)
        pJump->m_pBarline = nullptr;
}

bool CBarlineChunk::HasJump(int nKind) const
{
    return std::any_of(m_jumps.begin(), m_jumps.end(),
        [nKind](const CJumpChunk* pJump) { return pJump->GetKind() == nKind; });
}

bool CBarlineChunk::HoldsJump(const CJumpChunk* pJump) const
{
    // A jump's barline is set exactly while the barline lists it.
    return pJump && pJump->m_pBarline == this;
}

CJumpChunk* CBarlineChunk::FindJump(DWORD id) const
{
    for (CJumpChunk* pJump : m_jumps) {
        if (pJump->GetObjectId() == id)
            return pJump;
    }
    return nullptr;
}

void CBarlineChunk::SetLinkIds(DWORD partId, DWORD beforeId, DWORD afterId)
{
    if (GetLinkRowCount() < 3)
        PrepareLinkRows();
    SetLinkId(kBarlineRowPart, 0, partId);
    if (beforeId)
        SetLinkId(kBarlineRowSystems, 0, beforeId);
    if (afterId)
        SetLinkId(kBarlineRowSystems, 1, afterId);
}

void CBarlineChunk::AddJumpLinkId(DWORD id)
{
    if (GetLinkRowCount() < 3)
        PrepareLinkRows();
    AddLinkId(kBarlineRowJumps, id);
}

} // namespace qm
