/*
 * Handles a jump mark that hangs on a barline: its storage, drawing, hit box, dragging, pasting
 * and deletion. The horizontal place is an offset from the barline and the vertical place is a
 * position word, so the mark follows the barline when that moves. This code does not set
 * m_pBarline itself but binds and releases through the barline's AddJump and RemoveJump.
 * PlaceDrawnObject turns the offset into page coordinates, and OnDrag reverses that. Edits are
 * operations when the transaction is recording and direct changes otherwise.
 */
#include "score/symbols/jumpchunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/scoreobjectregistry.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/palettemodes.h"

#include <algorithm>
#include <cstdint>

namespace qm {

namespace {

// Undo group names.
constexpr UINT kStrInsertJumpSymbol = 44083;
constexpr UINT kStrDeleteJumpSymbol = 44084;

} // namespace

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

// The barline must drop its entry before the memory goes, or it would keep a pointer to a
// destroyed mark.
CJumpChunk::~CJumpChunk()
{
    if (m_pBarline)
        m_pBarline->RemoveJump(this);
}

void CJumpChunk::Read(CZAVReader& reader)
{
    CChunk::Read(reader);
    // The row needs its slot before SetLinkId can fill it. The barline is kept as an id here and
    // is not looked up during reading.
    SizeLinkRow(0, 1);
    // The kind is not range-checked; GetToolId and PlaceDrawnObject fall back to a default for
    // values outside 1 to 12.
    m_nKind = reader.ReadU8();
    SetLinkId(0, 0, reader.ReadU32());
    // Read as a signed 32-bit value so that marks left of the barline keep their sign: 0xFFFFFFEC
    // becomes -20.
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
    // A mark without a barline writes id 0, which keeps the field in place for Read.
    writer.WriteObjectId(m_pBarline ? m_pBarline->GetObjectId() : 0);
    writer.Write(DWORD(m_nXOffset), 4);
    writer.Write(m_position, 4);
    writer.Write(IsHidden() ? 1 : 0, 1);
}

void CJumpChunk::AttachChild(CScoreObject* /*pObject*/) { }

bool CJumpChunk::IsOwned() const
{
    // Both directions must agree: the mark points to a barline and that barline lists the mark.
    return m_pBarline && m_pBarline->HoldsJump(this);
}

void CJumpChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    if (pDrawnObject)
        DrawAt(painter, pDrawnObject->GetRefX(), nFlags);
}

void CJumpChunk::DrawAt(CScorePainter& painter, int x, int nFlags) const
{
    // A hidden mark adds 0x10 to the caller's flags for this push only, and the pop below balances
    // it.
    painter.PushObjectColor(IsHidden() ? nFlags | 0x10 : nFlags, -1, 0);
    painter.DrawJump(x, int(m_position), m_nKind);
    painter.PopColors(1);
}

int CJumpChunk::GetToolId(int /*nPaletteState*/) const
{
    static const int kTools[]
        = { 16467, 16462, 16464, 16463, 16465, 16466, 16467, 16470, 16471, 16472, 16473, 16559, 16560 };
    // Kind 7 maps to 16470 and kind 12 to 16560. Other values, including 0, get 16467 without
    // touching the table.
    return m_nKind >= 1 && m_nKind <= 12 ? kTools[m_nKind] : 16467;
}

bool CJumpChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    if (nOptions & TOOL_FORCE)
        return true;
    if ((modeFlags & PALETTE_DELETE)
        && (nToolId == 0 || (nToolId >= 16462 && nToolId <= 16467) || (nToolId >= 16470 && nToolId <= 16472)
            || nToolId == 16559 || nToolId == 16560))
        return true;
    // Both mode bits have to be set, hence the comparison with the full mask; insert mode alone
    // does not accept tool 0.
    return (modeFlags & (PALETTE_INSERT | PALETTE_HIDDEN_VIEW)) == (PALETTE_INSERT | PALETTE_HIDDEN_VIEW)
        && nToolId == 0;
}

void CJumpChunk::AttachToBarline(CBarlineChunk* pBarline)
{
    if (pBarline)
        pBarline->AddJump(this);
}

void CJumpChunk::DetachFromBarline(bool bDelete)
{
    if (m_pBarline)
        m_pBarline->RemoveJump(this);
    // The object is gone after this when bDelete is set, so a caller must not touch the mark
    // again. Delete returns right after the call for that reason.
    if (bDelete)
        delete this;
}

bool CJumpChunk::Delete(CEditTransaction* pTransaction)
{
    // A mark on no barline is left untouched and reported as not deleted.
    if (!m_pBarline)
        return false;
    if (!pTransaction || !pTransaction->IsRecording()) {
        DetachFromBarline(true);
        return true;
    }
    CEditGroup group(pTransaction, kStrDeleteJumpSymbol);
    // Passes the values the mark already has, so nothing moves; it puts them into the group ahead
    // of the deletion, which has to come last while the mark still exists.
    pTransaction->Execute(std::make_unique<COpJumpSymbolPos>(this, m_position, m_nXOffset));
    SetHiddenRecorded(this, pTransaction, false);
    return pTransaction->Execute(std::make_unique<COpJumpSymbolDel>(this));
}

CJumpChunk* CJumpChunk::PasteCopy(CBarlineChunk* pTarget, CEditTransaction* pTransaction) const
{
    if (!pTarget || !pTransaction)
        return nullptr;
    CEditGroup group(pTransaction, kStrInsertJumpSymbol);
    const DWORD id = pTransaction->NewObjectId();
    if (pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpJumpSymbolIns>(pTarget, id, m_nKind));
    else
        pTarget->AddJump(new CJumpChunk(id, m_nKind));
    // Found by id, which serves both paths and shows whether the insertion worked.
    CJumpChunk* pCopy = pTarget->FindJump(id);
    if (!pCopy)
        return nullptr;
    // The copy keeps its place (a fresh jump would sit at the default one).
    if (pTransaction->IsRecording()) {
        // The position operation is skipped when the copy already sits in the right place, which
        // avoids a step without effect in the undo group.
        if (m_position != pCopy->m_position || m_nXOffset != pCopy->m_nXOffset)
            pTransaction->Execute(std::make_unique<COpJumpSymbolPos>(pCopy, m_position, m_nXOffset));
    } else {
        pCopy->m_position = m_position;
        pCopy->m_nXOffset = m_nXOffset;
    }
    SetHiddenRecorded(pCopy, pTransaction, IsHidden());
    return pCopy;
}

void CJumpChunk::SetHiddenRecorded(CJumpChunk* pJump, CEditTransaction* pTransaction, bool bHidden)
{
    // The operation is passed as a factory, so building it is left to SetHiddenInOwnGroup. A null
    // mark is ignored.
    if (pJump)
        SetHiddenInOwnGroup(pTransaction, *pJump, bHidden,
            [&] { return std::make_unique<COpHideJumpSymbol>(pJump, bHidden); });
}

void CJumpChunk::GetHandles(std::vector<TDragHandle>& handles) const
{
    if (const CDrawnObject* pObject = GetDrawObject())
        handles.push_back({ HANDLE_PLACE, pObject->GetRefX(), int(m_position) });
}

void CJumpChunk::OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction)
{
    if (drag.nKind != HANDLE_PLACE || !m_pBarline)
        return;
    // The offset is measured from the barline; without a barline placement, from where the mark
    // was laid out.
    std::int64_t nBarlineX = 0;
    if (const CDrawnObject* pBarlineObject = m_pBarline->FindDrawObject(drag.pStaff)) {
        nBarlineX = pBarlineObject->GetRefX();
    } else if (const CDrawnObject* pObject = FindDrawObject(drag.pStaff)) {
        // Takes the offset back out of the laid-out x: a mark at 480 with offset -20 gives a
        // barline at 500, and a drop at x 530 then stores 30. With neither object on this staff
        // the drag changes nothing.
        nBarlineX = std::int64_t(pObject->GetRefX()) - m_nXOffset;
    } else {
        return;
    }
    // Subtracted in 64 bits and then clamped, because the difference of two extreme 32-bit values
    // would overflow an int.
    const std::int64_t nOffset = std::int64_t(x) - nBarlineX;
    const int nNewOffset = int(std::clamp<std::int64_t>(nOffset, INT32_MIN, INT32_MAX));
    if (pTransaction && pTransaction->IsRecording()) {
        pTransaction->Execute(std::make_unique<COpJumpSymbolPos>(this, DWORD(y), nNewOffset));
    } else {
        m_position = DWORD(y);
        m_nXOffset = nNewOffset;
    }
}

void CJumpChunk::PlaceDrawnObject(CDrawnObjectPool& pool, int nBarlineX, int nUnit, std::vector<int>& indices,
    bool bMarksOnly, bool bSkipSegnoAndCoda)
{
    // Kinds 6 and 8 form one group for the two filters. With both flags set, kind 10 is the only
    // one still placed.
    const bool bSegnoOrCoda = m_nKind == 6 || m_nKind == 8;
    if (bMarksOnly && !bSegnoOrCoda && m_nKind != 10)
        return;
    if (bSkipSegnoAndCoda && bSegnoOrCoda)
        return;
    // Left and right reach of the hit box in units, by kind (index 0: any other kind).
    static const int kReach[13][2] = { { 1, 1 }, { 9, 1 }, { 9, 1 }, { 9, 1 }, { 9, 1 }, { 2, 2 }, { 1, 1 },
        { 9, 1 }, { 1, 1 }, { 7, 3 }, { 1, 1 }, { 2, 2 }, { 2, 2 } };
    // Kind 1 reaches 9 units left and 1 right: with a barline at 500, offset -20 and unit 10, the
    // box runs from 390 to 490 around x 480.
    const int* pReach = kReach[m_nKind >= 1 && m_nKind <= 12 ? m_nKind : 0];
    const std::int64_t x = std::int64_t(nBarlineX) + m_nXOffset;
    const auto clampInt
        = [](std::int64_t n) { return int(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX)); };
    // The word is taken as signed, so values from 0x80000000 up count as negative. The box spans
    // 256 before to 1024 after it.
    const std::int64_t y = std::int64_t(std::int32_t(m_position));
    const int nIndex = pool.Allocate();
    pool.Get(nIndex)->Set(this, clampInt(x - std::int64_t(pReach[0]) * nUnit), clampInt(y - 256),
        clampInt(x + std::int64_t(pReach[1]) * nUnit), clampInt(y + 1024), clampInt(x));
    indices.push_back(nIndex);
}

void CJumpChunk::SetOwnerLinkId(DWORD id)
{
    // Rows are shaped only when there are none, which leaves existing links alone. The id goes
    // into the same slot that Read fills.
    if (GetLinkRowCount() < 1)
        ShapeLinkRows(3);
    SizeLinkRow(0, 1);
    SetLinkId(0, 0, id);
}

} // namespace qm
