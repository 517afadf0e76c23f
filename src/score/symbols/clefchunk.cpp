/*
 * Holds a clef's kind and string tuning and turns them into a drawn sign, key signature positions
 * and the middle C position that pitches are counted from. With a recording transaction, edits run
 * as operation objects; the Direct methods change the clef itself and, for a new kind or a
 * deletion, have the staff relink its clefs. Measures and events that use the clef are listed here
 * and hold links back, so both sides must be undone before the clef changes measure or is
 * destroyed. Copying goes through the same insertion and change calls as editing.
 */
#include "score/symbols/clefchunk.h"

#include "editing/edittransaction.h"
#include "editing/pasteassociationsmap.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/palettemodes.h"

#include <algorithm>

namespace qm {

const DWORD CClefChunk::TAG = MakeZAVTag("clef");

QM_REGISTER_SCORE_CLASSES(CClefChunk)
{
    registry.Register(
        CClefChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            // Only the id is passed on, so the clef starts as treble until Read or a later change
            // sets its kind.
            return std::make_unique<CClefChunk>(args.id);
        },
        SCORE_ROLE_RECORD);
}

CClefChunk::CClefChunk(DWORD id, int nKind)
    : CMeasureChunk(TAG, id)
    , m_nKind(nKind)
{
    // Every marking pass marks the clef; kept among the flagged objects, it is reached by a pass
    // over the flagged columns as by one over the whole part.
    SetMarkingFlag(true);
}

CClefChunk::~CClefChunk()
{
    ForgetAll();
}

const CClefChunk& CClefChunk::GetDefaultClef()
{
    // Built on the first call and shared by all callers from then on, which is why it is handed
    // out as const.
    static const CClefChunk defaultClef(0, KIND_TREBLE);
    return defaultClef;
}

void CClefChunk::ForgetAll()
{
    // The users are copied and both lists emptied before anyone is told, so a ForgetClef that
    // calls back into RemoveUser cannot disturb the loop. A measure that both starts and ends in
    // this clef is told twice.
    std::vector<CMeasure*> users(m_startUsers.begin(), m_startUsers.end());
    users.insert(users.end(), m_endUsers.begin(), m_endUsers.end());
    m_startUsers.clear();
    m_endUsers.clear();
    for (CMeasure* pMeasure : users)
        pMeasure->ForgetClef(this);
    std::vector<CVeBaseChunk*> events;
    events.swap(m_events);
    for (CVeBaseChunk* pEvent : events)
        pEvent->ForgetClef(this);
}

void CClefChunk::Read(CZAVReader& reader)
{
    CMeasureChunk::Read(reader);
    m_nKind = reader.ReadU8();
    SetHidden(reader.ReadBool());
    // Cleared before the version test, so that reading an older record leaves no previous tuning
    // behind.
    m_stringPitches.clear();
    if (reader.GetVersion() < TUNING_VERSION)
        return;
    const int nCount = reader.ReadU8();
    // Each string takes one byte. If the count is refused, no notes are read and the tuning stays
    // empty.
    if (!reader.RequireCount(nCount, 1))
        return;
    for (int i = 0; i < nCount; ++i)
        m_stringPitches.push_back(reader.ReadU8());
}

void CClefChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CMeasureChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_nKind), 1);
    writer.Write(IsHidden() ? 1 : 0, 1);
    // The count is stored in one byte, so a longer tuning is cut at 255. The loop uses the same
    // cut count, which keeps the reader in step with the record.
    const std::size_t nCount = std::min<std::size_t>(m_stringPitches.size(), 255);
    writer.Write(DWORD(nCount), 1);
    for (std::size_t i = 0; i < nCount; ++i)
        writer.Write(DWORD(m_stringPitches[i]), 1);
}

int CClefChunk::GetStringPitch(int nString) const
{
    // A short tuning is completed from the defaults: with two notes stored, string 2 on a six-line
    // staff gives 62.
    if (nString >= 0 && nString < int(m_stringPitches.size()))
        return m_stringPitches[std::size_t(nString)];
    const CMeasure* pMeasure = GetMeasure();
    return DefaultStringPitch(pMeasure ? pMeasure->GetLineCount() : 6, nString);
}

int CClefChunk::DefaultStringPitch(int nLineCount, int nString)
{
    static const int kOpenStrings[] = { 52, 57, 62, 67, 71, 76 };
    if (nString < 0 || nString >= 6)
        return 0;
    return kOpenStrings[nString] - (nLineCount == 6 ? 0 : 12);
}

bool CClefChunk::Attach(CMeasure* pMeasure)
{
    // The present measure is refused before ForgetAll runs, so a call that moves nothing does not
    // cost the clef its users.
    if (!pMeasure || GetMeasure() == pMeasure)
        return false;
    ForgetAll();
    return CMeasureChunk::Attach(pMeasure);
}

bool CClefChunk::Delete(CEditTransaction* pTransaction)
{
    return DeleteClefUndoable(pTransaction, this);
}

const char* CClefChunk::PitchClassName(int nPitch)
{
    static const char* const kNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The second modulo brings negative pitches into the table: -1 % 12 is -1, adding 12 gives 11,
    // which is "B".
    return kNames[((nPitch % 12) + 12) % 12];
}

int CClefChunk::GetLinePosition() const
{
    // Lines lie two steps apart from 0x8000 at the bottom, so 0x8002 is the second line, 0x8004
    // the third and 0x8006 the fourth.
    switch (m_nKind) {
    case 2:
    case 5:
    case 8:
    case 9:
    case KIND_TABLATURE:
        return 0x8006;
    case 4:
    case KIND_PERCUSSION:
        return 0x8004;
    default:
        return 0x8002;
    }
}

void CClefChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    if (!pDrawnObject)
        return;
    const int x = pDrawnObject->GetLeft();
    // Pushed only after the null test and popped once after both branches, so no path leaves the
    // colour on the stack.
    painter.PushObjectColor(IsHidden() ? nFlags | 0x10 : nFlags, -1, 0);
    if (m_nKind == KIND_TABLATURE && !m_stringPitches.empty()) {
        const CMeasure* pMeasure = GetMeasure();
        const int nLines = pMeasure ? pMeasure->GetLineCount() : 6;
        // Goes up from the bottom line. Lines past the stored tuning show the default note's name,
        // and a pitch of 52 gives "E" (52 % 12 = 4).
        for (int i = 0; i < nLines; ++i)
            painter.DrawClefTuning(x, 0x8000 + 2 * i, PitchClassName(GetStringPitch(i)));
    } else {
        const int nKind = m_nKind >= 1 && m_nKind <= KIND_TABLATURE ? m_nKind : KIND_TREBLE;
        painter.DrawClefSign(nKind, x, GetLinePosition(), IsDrawnSmall(*pDrawnObject));
    }
    painter.PopColors(1);
}

bool CClefChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    if (m_nKind == KIND_PERCUSSION || m_nKind == KIND_TABLATURE)
        return false;
    return AcceptsSignatureTool(modeFlags, nToolId, nOptions, nToolId >= 16447 && nToolId <= 16455, false);
}

const int* CClefChunk::GetKeyAccidentalPositions(bool bFlats) const
{
    // Rows: treble-like (1, 6, 7), bass-like (2, 8, 9), kinds 3, 4, 5, and no pitch mapping.
    static const int kPositions[6][2][7] = {
        { { 32776, 32773, 32777, 32774, 32771, 32775, 32772 },
            { 32772, 32775, 32771, 32774, 32770, 32773, 32769 } },
        { { 32774, 32771, 32775, 32772, 32769, 32773, 32770 },
            { 32770, 32773, 32769, 32772, 32768, 32771, 32767 } },
        { { 32773, 32770, 32774, 32771, 32775, 32772, 32776 },
            { 32776, 32772, 32775, 32771, 32774, 32770, 32773 } },
        { { 32775, 32772, 32776, 32773, 32777, 32774, 32771 },
            { 32771, 32774, 32770, 32773, 32769, 32772, 32768 } },
        { { 32770, 32774, 32771, 32775, 32772, 32776, 32773 },
            { 32773, 32776, 32772, 32775, 32771, 32774, 32770 } },
        { { 32768, 32768, 32768, 32768, 32768, 32768, 32768 },
            { 32768, 32768, 32768, 32768, 32768, 32768, 32768 } },
    };
    int nRow = 0;
    switch (m_nKind) {
    case 2:
    case 8:
    case 9:
        nRow = 1;
        break;
    case 3:
    case 4:
    case 5:
        nRow = m_nKind - 1;
        break;
    case KIND_PERCUSSION:
    case KIND_TABLATURE:
        // Kinds without pitches still get seven entries, all on the bottom line, so the result is
        // never null.
        nRow = 5;
        break;
    default:
        break;
    }
    // The table is static, so the pointer stays valid and must not be freed. For treble sharps the
    // first entry is 32776, eight steps above the bottom line at 32768: the top line, where F
    // stands.
    return kPositions[nRow][bFlats ? 1 : 0];
}

CClefChunk* CClefChunk::Insert(CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, DWORD id)
{
    if (!pMeasure)
        return nullptr;
    if (pTransaction && pTransaction->IsRecording()) {
        pTransaction->Execute(std::make_unique<COpClefIns>(pMeasure, nPosition, id));
        // The operation does not hand back what it made, so the clef is looked up by its id. The
        // cast gives null if nothing, or something other than a clef, is found.
        return dynamic_cast<CClefChunk*>(pMeasure->FindChunk(id));
    }
    return pMeasure->InsertClefDirect(nPosition, id);
}

void CClefChunk::SetStringPitch(CEditTransaction* pTransaction, int nString, int nPitch)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpClefTabStringPitch>(this, nString, nPitch));
    else
        SetStringPitchDirect(nString, nPitch);
}

bool CClefChunk::SetKindDirect(int nKind)
{
    // Stored before the relinking, so that the staff works with the new kind. A clef without a
    // staff just keeps the value.
    m_nKind = nKind;
    if (CStaff* pStaff = GetStaff())
        pStaff->RelinkClefs();
    return true;
}

bool CClefChunk::SetStringPitchDirect(int nString, int nPitch)
{
    // Strings are few; an index far outside any tuning is refused rather than grown to.
    if (nString < 0 || nString >= MAX_STRINGS)
        return false;
    // Setting string 3 of an empty tuning makes four entries, the first three 0. These zeros then
    // count as the clef's own notes, so GetStringPitch returns them instead of the defaults.
    if (nString >= int(m_stringPitches.size()))
        m_stringPitches.resize(std::size_t(nString) + 1, 0);
    m_stringPitches[std::size_t(nString)] = nPitch;
    return true;
}

bool CClefChunk::DeleteDirect()
{
    CMeasure* pMeasure = GetMeasure();
    if (!pMeasure)
        return false;
    // Fetched before Detach, which destroys this clef; after that call only the local variables
    // may be used.
    CStaff* pStaff = GetStaff();
    Detach(pMeasure, true, nullptr);
    if (pStaff)
        pStaff->RelinkClefs();
    return true;
}

bool CClefChunk::SetPosition(CEditTransaction* pTransaction, int nPosition)
{
    // Only a clef already past the bar start is held at 1; one standing at 0 passes the new
    // position on unchanged.
    if (GetPosition() != 0 && nPosition <= 0)
        nPosition = 1;
    return CMeasureChunk::SetPosition(pTransaction, nPosition);
}

bool CClefChunk::ValidatePosition(int nPosition, int* pnAdjusted) const
{
    const CMeasure* pMeasure = GetMeasure();
    const int nCurrent = GetPosition();
    // An unchanged position is accepted at once, even if the clef already stands closer to a
    // neighbour than the gap allows.
    if (!pMeasure || nPosition == nCurrent)
        return true;
    const int nHead = pMeasure->GetHeadWidthPosition();
    const int nGap = nHead + nHead / 4;
    const bool bRight = nPosition > nCurrent;
    // The nearest vertical event or clef on the side of the move.
    const CMeasureChunk* pNeighbour = nullptr;
    for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (pChunk == this || (!dynamic_cast<const CVerticalEventChunk*>(pChunk) && pChunk->GetTag() != TAG))
            continue;
        const int p = pChunk->GetPosition();
        // Chunks on the far side are skipped, and so are those at the clef's own position, which
        // therefore bound no move.
        if (bRight ? p <= nCurrent : p >= nCurrent)
            continue;
        if (!pNeighbour || (bRight ? p < pNeighbour->GetPosition() : p > pNeighbour->GetPosition()))
            pNeighbour = pChunk;
    }
    if (!pNeighbour)
        return true;
    // With a head width of 100 the gap is 125. Moving right from 500 towards a neighbour at 1000,
    // the limit is 875, so a request for 900 is refused and corrected to 875.
    const int nLimit = bRight ? pNeighbour->GetPosition() - nGap : pNeighbour->GetPosition() + nGap;
    if (bRight ? nPosition <= nLimit : nPosition >= nLimit)
        return true;
    if (pnAdjusted)
        *pnAdjusted = nLimit;
    return false;
}

bool CClefChunk::UpdateMarked()
{
    SetMarked(true);
    return IsSelected();
}

namespace {

// Every bar counts as this many units whatever its real length, so position 100 in column 2 lies
// at 65636.
constexpr int kClefBarUnits = 32768;

// Where a chunk lies in its copy, counted from the start of the copy's first bar.
std::int64_t CopyPosition(const CMeasureChunk& chunk)
{
    const CMeasure* pMeasure = chunk.GetMeasure();
    const CSystem* pColumn = pMeasure ? pMeasure->GetSystem() : nullptr;
    // Widened before multiplying, because from column 65536 on the product no longer fits a 32-bit
    // int. A measure without a system counts as column 0.
    return std::int64_t(pColumn ? pColumn->GetIndex() : 0) * kClefBarUnits + chunk.GetPosition();
}

// Whether another clef of the staff lies after the clef and before the copy position: the clef is
// then no longer in force there.
bool ClefChangesBefore(const CClefChunk& clef, std::int64_t nBefore)
{
    const std::int64_t nOwn = CopyPosition(clef);
    for (const CMeasure* pMeasure = clef.GetMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            const std::int64_t nAt = CopyPosition(*pChunk);
            // Stopping at the first chunk at or past the limit relies on measures and their chunks
            // coming in rising position order.
            if (nAt >= nBefore)
                return false;
            // The walk begins with the clef's own measure, so clefs standing earlier in it must be
            // passed over.
            if (pChunk != &clef && pChunk->GetTag() == CClefChunk::TAG && nAt >= nOwn)
                return true;
        }
    }
    return false;
}

} // namespace

bool CClefChunk::CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
    const TPasteOptions* pOptions, int nOffset)
{
    // Without options the clef is copied as if the measure settings had been asked for.
    const bool bSettings = !pOptions || pOptions->IsSet(TPasteOptions::COPY_MEASURE_SETTINGS)
        || (pOptions->IsSet(TPasteOptions::BAR_PASTE) && pOptions->IsSet(1));
    // A clef before the copy's first event would land before the paste point and change the clef
    // of what is already there: the one in force at that event goes to the paste point instead.
    int nOwnPosition = GetPosition();
    if (pOptions && CopyPosition(*this) < pOptions->nCopyStart) {
        if (ClefChangesBefore(*this, pOptions->nCopyStart))
            return false;
        // The bracket is the start of this clef's bar, so the result is the paste point counted
        // from that bar. It may exceed one bar: a clef in column 0 with a copy start of 33000 gets
        // 33000, and PasteTarget finds the measure for it.
        nOwnPosition = int(pOptions->nCopyStart - (CopyPosition(*this) - GetPosition()));
    }
    int nPosition = 0;
    pTarget = PasteTarget(pTarget, nOwnPosition, nOffset, &nPosition);
    if (!bSettings || !pTarget || !pTransaction)
        return false;
    CClefChunk* pCopy = Insert(pTransaction, pTarget, nPosition, pTransaction->NewObjectId());
    if (!pCopy)
        return false;
    pasteMap.AddPastedObject(GetObjectId(), pCopy);
    // Insert makes a clef of the default kind, so kind and tuning follow as further steps in the
    // same transaction.
    ChangeType(pCopy, pTransaction, m_nKind);
    for (std::size_t i = 0; i < m_stringPitches.size(); ++i)
        pCopy->SetStringPitch(pTransaction, int(i), m_stringPitches[i]);
    return true;
}

void CClefChunk::GetHandles(std::vector<TDragHandle>& handles) const
{
    const CDrawnObject* pObject = GetDrawObject();
    if (!pObject || (pObject->GetFlags() & CDrawnObject::FLAG_FULL_GLYPHS))
        return;
    // Kind 1: the measure chunk's horizontal move.
    handles.push_back({ 1, pObject->GetLeft(), 0x800400 });
}

void CClefChunk::ChangeType(CClefChunk* pClef, CEditTransaction* pTransaction, int nKind)
{
    if (!pClef)
        return;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpClefChg>(pClef, nKind));
    else
        pClef->m_nKind = nKind;
}

int CClefChunk::GetToolId(int /*nPaletteState*/) const
{
    // Tools 16447 to 16455 for kinds 1 to 9, the percussion clef 16553; anything else the treble.
    if (m_nKind >= 1 && m_nKind <= 9)
        return 16446 + m_nKind;
    if (m_nKind == KIND_PERCUSSION)
        return 16553;
    return 16447;
}

bool CClefChunk::IsDrawnSmall(const CDrawnObject& placement) const
{
    // A clef change carried to the start of the next line is that line's clef, full size.
    return GetPosition() != 0 && !(placement.GetFlags() & CDrawnObject::FLAG_FULL_GLYPHS);
}

void CClefChunk::BuildDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int /*nExtra*/)
{
    const CMeasure* pMeasure = GetMeasure();
    const int x = pMeasure ? pMeasure->GetXOfPosition(GetPosition(), nXOffset) : nXOffset;
    const int nIndex = pool.Allocate();
    // The width goes by the position alone: a unit of 8 gives 28 at the bar start and 14 for a
    // change inside the measure.
    pool.Get(nIndex)->Set(this, x, 0x87FFF00, x + GetWidth(nUnitWidth, GetPosition() != 0), 0x8800900, x);
    indices.push_back(nIndex);
}

int CClefChunk::GetMiddleCPosition() const
{
    // Kinds 6 and 7 lie seven steps, one octave, below and above kind 1 (32759 and 32773 around
    // 32766), as kinds 8 and 9 do around kind 2 (32771 and 32785 around 32778).
    static const int kMiddleC[] = { 32766, 32778, 32770, 32772, 32774, 32759, 32773, 32771, 32785, 0, 0 };
    if (m_nKind >= 1 && m_nKind <= 11)
        return kMiddleC[m_nKind - 1];
    return kMiddleC[0];
}

void CClefChunk::AddUser(CMeasure* pMeasure, bool bEndSide)
{
    if (!pMeasure)
        return;
    InsertMeasureInBarOrder(bEndSide ? m_endUsers : m_startUsers, pMeasure);
}

void CClefChunk::RemoveUser(CMeasure* pMeasure, bool bEndSide)
{
    TUserList& users = bEndSide ? m_endUsers : m_startUsers;
    // Removing a measure that is not listed changes nothing.
    users.erase(std::remove(users.begin(), users.end(), pMeasure), users.end());
}

void CClefChunk::AddEvent(CVeBaseChunk* pEvent)
{
    // Each event is listed once, so ForgetAll tells it once. The order is that of adding, not of
    // position.
    if (!pEvent || std::find(m_events.begin(), m_events.end(), pEvent) != m_events.end())
        return;
    // A clef governs the events after it in its measure: room for a bar's worth at once.
    if (m_events.empty())
        m_events.reserve(8);
    m_events.push_back(pEvent);
}

void CClefChunk::RemoveEvent(CVeBaseChunk* pEvent)
{
    // Only the list changes here; the event is not told, so its own link to the clef is left as it
    // was.
    m_events.erase(std::remove(m_events.begin(), m_events.end(), pEvent), m_events.end());
}

} // namespace qm
