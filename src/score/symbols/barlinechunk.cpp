/*
 * Represents the boundary between two bar columns, together with its repeat kind, ending numbers,
 * line break value and the jumps that hang on it. Loading stores ids for the columns, the part and
 * the jumps; AttachChild resolves the part and the jumps, while columns are joined through
 * AttachSystem, which keeps the pointers on both sides in step. Edits run an operation on a
 * recording transaction or change the fields directly. Changes to the endings also adjust the
 * kind. The barline owns its jumps and lives as long as a column holds it: detaching the last one
 * deletes it or hands it to the caller.
 */
#include "score/symbols/barlinechunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/structureoperations.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scorelogging.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/system.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/palettemodes.h"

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

// The columns are told to forget this barline only if they still point to it, since another may
// have taken its place. The jumps are swapped out and their back pointers cleared before deletion,
// so that m_jumps is not walked while jumps are going away.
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

// The jump row gets no size here because the number of jumps varies; AddLinkId extends it one id
// at a time.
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
    // Empties the jump row, so that reading into a used object does not append to the old ids. The
    // cached positions were reset for the same reason.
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
    // Streams before this version have no repeat count byte. Reading it regardless would shift the
    // fields that follow; the member keeps its present value instead.
    if (reader.GetVersion() >= REPEAT_COUNT_VERSION)
        m_nRepeatCount = reader.ReadU8();
    m_nBreak = reader.ReadU8();
    SetHidden(reader.ReadBool());
}

void CBarlineChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_nKind), 4);
    writer.WriteObjectId(m_pSystemBefore ? m_pSystemBefore->GetObjectId() : 0);
    writer.WriteObjectId(m_pSystemAfter ? m_pSystemAfter->GetObjectId() : 0);
    writer.WriteObjectId(m_pPart ? m_pPart->GetObjectId() : 0);
    // The count takes two bytes and is followed by that many ids, the list that Read takes in with
    // ReadIntVector. The jumps themselves are written later by WriteTail.
    writer.Write(DWORD(m_jumps.size()), 2);
    for (const CJumpChunk* pJump : m_jumps)
        writer.WriteObjectId(pJump->GetObjectId());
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
    // The part is replaced whenever the id matches, even if one is set already. Jumps are
    // stricter, because a jump can belong to only one barline.
    if (pObject->GetTag() == CPart::TAG && id == GetLinkId(kBarlineRowPart, 0)) {
        if (auto* pPart = dynamic_cast<CPart*>(pObject))
            m_pPart = pPart;
        return;
    }
    if (pObject->GetTag() == CJumpChunk::TAG && m_jumpPositions.Find(*this, kBarlineRowJumps, id) >= 0) {
        auto* pJump = dynamic_cast<CJumpChunk*>(pObject);
        if (!pJump)
            return;
        // A jump that another barline already lists stays there. Calling AddJump would silently
        // take it away from that barline.
        if (pJump->m_pBarline && pJump->m_pBarline != this && pJump->m_pBarline->HoldsJump(pJump)) {
            qCWarning(lcScoreModel) << "barline" << GetObjectId() << ": jump" << id
                                    << "belongs to another barline";
            return;
        }
        AddJump(pJump);
    }
}

// The jumps are listed before the barline that owns them.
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

// A line start is tested first and wins if both flags are set. There the kinds from KIND_DOUBLE
// upwards shrink to a single line. At a line end the start-repeat half is dropped and what
// precedes it stays, so an end-and-start repeat is drawn as an end repeat.
int CBarlineChunk::ResolveDrawnKind(int nKind, bool bLineStart, bool bLineEnd)
{
    if (bLineStart)
        return nKind >= KIND_DOUBLE ? KIND_SINGLE : nKind;
    if (bLineEnd) {
        switch (nKind) {
        case KIND_START_REPEAT:
            return KIND_SINGLE;
        case KIND_END_START_REPEAT:
            return KIND_END_REPEAT;
        case KIND_START_REPEAT_AFTER_DOUBLE:
            return KIND_DOUBLE;
        case KIND_START_REPEAT_AFTER_FINAL:
            return KIND_FINAL;
        default:
            break;
        }
    }
    return nKind;
}

void CBarlineChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra)
{
    if (!pDrawnObject)
        return;
    const bool bDrawAll = nExtra != 0;
    CZAVStaff* pStaff = pDrawnObject->GetStaff() ? pDrawnObject->GetStaff() : painter.GetStaff();
    const CZAVSystem* pLine = pStaff ? pStaff->GetLine() : nullptr;
    // One barline serves every staff of the line: drawn with the first.
    if (!bDrawAll && pLine && pLine->GetFirstStaff() != pStaff)
        return;
    const bool bLineCopy = (pDrawnObject->GetFlags() & 0x40) != 0;
    bool bLineStart = false;
    bool bLineEnd = false;
    // The line copy keeps both flags false, so ResolveDrawnKind leaves its start repeat as it is
    // instead of reducing it to a single line.
    if (!bLineCopy && pLine && pLine->GetBarCount() > 0) {
        bLineStart = m_pSystemAfter && pLine->GetFirstBar() == m_pSystemAfter;
        bLineEnd = m_pSystemBefore && pLine->GetLastBar() == m_pSystemBefore;
    }
    const int x = pDrawnObject->GetRefX();
    painter.PushObjectColor(nFlags | 8, -1, 0);
    painter.DrawBarline(x, ResolveDrawnKind(bLineCopy ? KIND_START_REPEAT : m_nKind, bLineStart, bLineEnd),
        bLineStart, bLineEnd);

    const CScore* pScore = m_pPart ? m_pPart->GetScore() : nullptr;
    // A value of -1 suppresses the number. That applies to the line copy, and to a barline with no
    // column before it when document value 8241 is 0.
    int nNumber = bLineCopy ? -1 : m_nBarNumber;
    if (!m_pSystemBefore && pScore && pScore->GetDocumentInt(8241, 1) == 0)
        nNumber = -1;
    const int nAppearance = pScore ? pScore->GetDocumentInt(8243, 2) : 2;
    // An appearance of 0 shows no numbers, 1 shows them only at a line start, and other values
    // show them at each barline that is not a line end. A barline that carries ending numbers
    // shows none.
    if (nNumber > 0 && nAppearance != 0 && (nAppearance != 1 || bLineStart) && !bLineEnd
        && m_endingNumbers == 0)
        painter.DrawBarNumber(x, nNumber);

    // At a line start a start repeat leaves the ending bracket to its start-of-line copy.
    const bool bStartRepeat = m_nKind == KIND_START_REPEAT || m_nKind >= KIND_END_START_REPEAT;
    const DWORD mask = bLineStart && bStartRepeat ? 0 : m_endingNumbers;
    painter.DrawBarlineExtras(x, bLineStart, bLineEnd, mask, !bLineCopy && m_bEndingEnd);
    if (bDrawAll) {
        for (CJumpChunk* pJump : m_jumps)
            pJump->DrawAt(painter, x + pJump->GetXOffset(), nFlags);
    }
    painter.PopColors(1);
}

// The three kinds of start repeat share one tool, so the id cannot be turned back into the exact
// kind. A kind without its own case reports the tool of the single barline.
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

bool CBarlineChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    if (nOptions & TOOL_FORCE)
        return true;
    if (modeFlags & PALETTE_DELETE) {
        // Removing a barline merges its two columns, so it is offered only when both exist, the
        // same condition RemoveByMerging checks. The ending tools are accepted only if there is an
        // ending to remove.
        if (nToolId == 0 || (nToolId >= 16456 && nToolId <= 16461))
            return m_pSystemBefore && m_pSystemAfter;
        if (nToolId == 16468)
            return m_endingNumbers != 0;
        if (nToolId == 16469)
            return m_bEndingEnd;
    }
    if ((modeFlags & PALETTE_INSERT)
        && ((nToolId >= 16456 && nToolId <= 16472) || nToolId == 16559 || nToolId == 16560))
        return true;
    if (modeFlags & (PALETTE_PASTE | PALETTE_PASTE_REPLACE | PALETTE_PROPERTIES))
        return true;
    return (modeFlags & (PALETTE_INSERT | PALETTE_HIDDEN_VIEW)) == (PALETTE_INSERT | PALETTE_HIDDEN_VIEW)
        && nToolId == 0;
}

void CBarlineChunk::GetHandles(std::vector<TDragHandle>& handles) const
{
    const CDrawnObject* pFirst = GetDrawObject();
    CDrawnObjectPool* pPool = pFirst ? pFirst->GetPool() : nullptr;
    if (!pPool)
        return;
    for (int nIndex : GetDrawnObjectIndices()) {
        const CDrawnObject* pObject = pPool->Get(nIndex);
        // One barline can be placed several times. Placements with either of these flags get no
        // handle, and a line-end placement gets HANDLE_LINE, which OnDrag leaves to the view.
        if (!pObject
            || (pObject->GetFlags()
                & (CDrawnObject::FLAG_LINE_END_BARLINE | CDrawnObject::FLAG_NEXT_LINE_BARLINE)))
            continue;
        const bool bLineEnd = (pObject->GetFlags() & CDrawnObject::FLAG_LINE_END_BARLINE_2) != 0;
        handles.push_back({ bLineEnd ? HANDLE_LINE : HANDLE_BOUNDARY, pObject->GetRefX(), 0x800800 });
    }
}

void CBarlineChunk::OnDrag(const TDragInfo& drag, int x, int /*y*/, CEditTransaction* pTransaction)
{
    // The line move belongs to the view; only the column widths are the barline's.
    if (drag.nKind != HANDLE_BOUNDARY && drag.nKind != HANDLE_COLUMN_AFTER)
        return;
    const CDrawnObject* pObject = FindDrawObject(drag.pStaff);
    if (!pObject)
        pObject = GetDrawObject();
    if (!pObject)
        return;
    // The movement is limited so that both columns keep a width of at least 1. With widths 1000
    // and 600, a drag of 700 becomes 599 and gives 1599 and 1; a drag of -1200 becomes -999 and
    // gives 1 and 1599. The limit applies only when both columns exist.
    std::int64_t d = std::int64_t(x) - pObject->GetRefX();
    if (m_pSystemBefore && m_pSystemAfter) {
        const int nBefore = m_pSystemBefore->GetWidth();
        const int nAfter = m_pSystemAfter->GetWidth();
        if (nAfter - d <= 0)
            d = nAfter - 1;
        else if (nBefore + d <= 0)
            d = 1 - nBefore;
    }
    // HANDLE_BOUNDARY shifts width from one column to the other and keeps their sum.
    // HANDLE_COLUMN_AFTER leaves the column before alone and changes only the one after.
    if (drag.nKind == HANDLE_BOUNDARY && m_pSystemBefore)
        m_pSystemBefore->Resize(pTransaction, int(m_pSystemBefore->GetWidth() + d));
    if (m_pSystemAfter)
        m_pSystemAfter->Resize(pTransaction, int(m_pSystemAfter->GetWidth() - d));
    CScore* pScore = m_pPart ? m_pPart->GetScore() : nullptr;
    if (pScore && pScore->GetParam(0) != 0)
        pScore->ChangeParam(pTransaction, 0, 0);
}

bool CBarlineChunk::RemoveByMerging(CEditTransaction* pTransaction, int nMergeMode)
{
    CSystem* pBefore = m_pSystemBefore;
    CSystem* pAfter = m_pSystemAfter;
    if (!pBefore || !pAfter)
        return false;
    // Works on a copy of the list because deleting a jump takes it out of m_jumps.
    for (CJumpChunk* pJump : std::vector<CJumpChunk*>(m_jumps))
        pJump->Delete(pTransaction);
    // The endings and the repeat count are cleared while the barline is still attached; after the
    // merge it is deleted together with the column after.
    SetAltRepeatEnd(this, pTransaction, false);
    SetAltRepeatNumbers(this, pTransaction, 0);
    ChangeParam(this, pTransaction, PARAM_REPEAT_COUNT, 2);
    pBefore->MergeFrom(pAfter, pTransaction, nMergeMode);
    // The sum has to be taken before the column after is deleted. Two columns of 1000 and 600
    // become one of 1600.
    pBefore->Resize(pTransaction, pBefore->GetWidth() + pAfter->GetWidth());
    // The column after goes with its start barline, this one; the column before takes its end
    // barline.
    if (pTransaction)
        return DeleteSystemUndoable(*pTransaction, pAfter, true);
    // DeleteSystemUndoable needs a transaction by reference, so without one a local, empty
    // transaction takes its place.
    CEditTransaction direct(nullptr, nullptr);
    return DeleteSystemUndoable(direct, pAfter, true);
}

void CBarlineChunk::ClearSecondFlag()
{
    Unhighlight();
    for (CJumpChunk* pJump : m_jumps)
        pJump->Unhighlight();
}

void CBarlineChunk::LayoutJumps(CDrawnObjectPool& pool, int nBarlineX, int nUnit, std::vector<int>& indices,
    bool bMarksOnly, bool bSkipSegnoAndCoda)
{
    for (CJumpChunk* pJump : m_jumps)
        pJump->PlaceDrawnObject(pool, nBarlineX, nUnit, indices, bMarksOnly, bSkipSegnoAndCoda);
}

void CBarlineChunk::PasteCopy(CBarlineChunk* pTarget, CEditTransaction* pTransaction)
{
    if (!pTarget || pTarget == this)
        return;
    // The kind goes first because the two ending calls may correct it through
    // UpdateKindFromEndings. The hidden state, the break and the repeat count of the target are
    // left alone.
    ChangeParam(pTarget, pTransaction, PARAM_KIND, m_nKind);
    SetAltRepeatEnd(pTarget, pTransaction, m_bEndingEnd);
    SetAltRepeatNumbers(pTarget, pTransaction, m_endingNumbers);
    for (CJumpChunk* pJump : std::vector<CJumpChunk*>(m_jumps))
        pJump->PasteCopy(pTarget, pTransaction);
}

void CBarlineChunk::ChangeParam(
    CBarlineChunk* pBarline, CEditTransaction* pTransaction, int nIndex, int nValue)
{
    if (!pBarline)
        return;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpBarlineParam>(pBarline, nIndex, nValue));
    else
        pBarline->SetParam(nIndex, nValue);
}

void CBarlineChunk::SetAltRepeatEnd(CBarlineChunk* pBarline, CEditTransaction* pTransaction, bool bEnd)
{
    if (!pBarline)
        return;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpBarlineAltRepeatEnd>(pBarline, bEnd));
    else
        pBarline->m_bEndingEnd = bEnd;
    // The kind is worked out from the stored fields, so this has to follow the change. When
    // recording, it relies on Execute having applied the operation already.
    pBarline->UpdateKindFromEndings(pTransaction);
}

void CBarlineChunk::SetAltRepeatNumbers(CBarlineChunk* pBarline, CEditTransaction* pTransaction, DWORD mask)
{
    if (!pBarline)
        return;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpBarlineAltRepeatNum>(pBarline, mask));
    else
        pBarline->m_endingNumbers = mask;
    pBarline->UpdateKindFromEndings(pTransaction);
}

// Chooses a kind that fits the endings. Setting the ending end on a single barline makes it final;
// giving it a number as well makes it an end repeat; clearing the end while the number stays makes
// it single. With neither present the kind is left as it is, so an earlier kind does not come
// back.
void CBarlineChunk::UpdateKindFromEndings(CEditTransaction* pTransaction)
{
    int nKind = m_nKind;
    if (m_bEndingEnd && m_endingNumbers != 0)
        nKind = KIND_END_REPEAT;
    else if (m_bEndingEnd && (m_nKind == KIND_SINGLE || m_nKind == KIND_DOUBLE))
        nKind = KIND_FINAL;
    else if (!m_bEndingEnd && m_endingNumbers != 0)
        nKind = KIND_SINGLE;
    if (nKind != m_nKind)
        ChangeParam(this, pTransaction, PARAM_KIND, nKind);
}

// Searches forward from the column after for the barline that closes this ending. The end flag is
// tested before the numbers, so a barline that closes one ending and opens the next is still
// found. If another ending starts first, or the columns run out, the result is null.
CBarlineChunk* CBarlineChunk::FindAltRepeatEnd() const
{
    if (m_endingNumbers == 0)
        return nullptr;
    CSystem* pSystem = m_pSystemAfter;
    // Each step moves one column on, so the walk ends with the part.
    while (pSystem) {
        CBarlineChunk* pEnd = pSystem->GetEndBarline();
        if (!pEnd || pEnd->m_bEndingEnd)
            return pEnd;
        if (pEnd->m_endingNumbers != 0)
            return nullptr;
        pSystem = pEnd->m_pSystemAfter;
    }
    return nullptr;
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

// Stores the raw value without adjusting the kind to the endings or recording anything; editing
// code goes through ChangeParam. An unknown index is ignored, and GetParam returns 0 for it.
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

// Sets both directions of the link. A column after the barline has it as its start barline, a
// column before as its end barline. A side held by another column is refused without any change,
// so that column must be detached first; attaching the same column again counts as success.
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

// Returns true when no column is left. The barline is then either in pOrphans, where the caller
// has to take care of it, or already deleted, so the caller must not use its pointer unless it
// passed a list. While the other column still holds it, the result is false and the barline lives
// on.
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
    // The ending numbers are united bit by bit, so masks 1 and 2 give 3, and the larger repeat
    // count wins. The kind is neither taken over nor recalculated.
    m_endingNumbers |= other.m_endingNumbers;
    m_nRepeatCount = std::max(m_nRepeatCount, other.m_nRepeatCount);
    m_bEndingEnd = m_bEndingEnd || other.m_bEndingEnd;
    std::vector<CJumpChunk*> jumps;
    jumps.swap(other.m_jumps);
    for (CJumpChunk* pJump : jumps) {
        // The other barline's list is already empty, so the back pointer is cleared to keep
        // AddJump from asking it to remove the jump.
        pJump->m_pBarline = nullptr;
        AddJump(pJump);
    }
}

// Moves the jump here, leaving its former barline first so that it is never listed twice. A null
// jump or one already held changes nothing.
void CBarlineChunk::AddJump(CJumpChunk* pJump)
{
    if (!pJump || HoldsJump(pJump))
        return;
    if (pJump->m_pBarline && pJump->m_pBarline != this)
        pJump->m_pBarline->RemoveJump(pJump);
    pJump->m_pBarline = this;
    m_jumps.push_back(pJump);
}

// Only unlinks the jump. It is not deleted, and from here on this barline's destructor no longer
// frees it.
void CBarlineChunk::RemoveJump(CJumpChunk* pJump)
{
    m_jumps.erase(std::remove(m_jumps.begin(), m_jumps.end(), pJump), m_jumps.end());
    if (pJump && pJump->m_pBarline == this)
        pJump->m_pBarline = nullptr;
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

// Several jumps may share a kind; the one added first is returned.
CJumpChunk* CBarlineChunk::FindJumpByKind(int nKind) const
{
    for (CJumpChunk* pJump : m_jumps) {
        if (pJump->GetKind() == nKind)
            return pJump;
    }
    return nullptr;
}

CJumpChunk* CBarlineChunk::GetJumpAt(int nIndex) const
{
    return nIndex >= 0 && std::size_t(nIndex) < m_jumps.size() ? m_jumps[std::size_t(nIndex)] : nullptr;
}

// Entries are only ever set to 1, so marks from several barlines can be gathered in one array,
// which the caller must clear beforehand. Kinds outside the array are skipped.
void CBarlineChunk::MarkJumpKinds(char* pFlags, int nFlagCount) const
{
    for (const CJumpChunk* pJump : m_jumps) {
        if (pFlags && pJump->GetKind() >= 0 && pJump->GetKind() < nFlagCount)
            pFlags[pJump->GetKind()] = 1;
    }
}

// An id of 0 for a column keeps the one stored before, so the two sides can be filled by separate
// calls. The part id is overwritten each time, even with 0.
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
    // The rows are shaped only if that has not happened yet, so this can be called before or after
    // SetLinkIds.
    if (GetLinkRowCount() < 3)
        PrepareLinkRows();
    AddLinkId(kBarlineRowJumps, id);
}

} // namespace qm
