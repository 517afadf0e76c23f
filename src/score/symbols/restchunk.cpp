/*
 * Keeps a rest as duration values plus a base pitch, and works out its box, handle, sign position
 * and drag result from that base. Steps and fine heights are both in use: 256 fine units make one
 * step. Edits pass through Change methods, which record an operation if the transaction records
 * and set the value at once otherwise. BuildVoiceDrawnObject marks a fermata's hit area with flag
 * 0x200 or 0x400; GetToolId and DeleteAt test the same bits, and Draw skips objects that carry
 * them.
 */
#include "score/symbols/restchunk.h"

#include "editing/durationchunkoperations.h"
#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/pasteassociationsmap.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/symbolcolourflags.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/verticaleventchunk.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace qm {

const DWORD CRestChunk::TAG = MakeZAVTag("rest");

QM_REGISTER_SCORE_CLASSES(CRestChunk)
{
    registry.Register(
        CRestChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            // The record reader passes no duration code; the record sets it.
            return std::make_unique<CRestChunk>(args.id, args.nValue != 0 ? args.nValue : 4, 0);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_VOICE_CHUNK);
}

namespace {

// The units differ by field: the top is in whole steps and the bottom in fine units, so GetTop
// multiplies its offset by 256 and GetBottom adds its offset as it stands.
struct TRestGeometry
{
    int nTopSteps; // above the base
    int nBottom; // below base × 256
    int nWidth;
};

// Code 4 gives 3 steps up and 512 / 256 = 2 steps down, a box five steps high. Codes outside 1 to
// 9 get the default row, so callers need no range check.
TRestGeometry RestGeometryOf(int nCode)
{
    switch (nCode) {
    case 1:
        return { 2, -512, 6 };
    case 2:
    case 3:
        return { 2, 0, 8 };
    case 4:
        return { 3, -512, 4 };
    case 5:
        return { 2, -512, 4 };
    case 6:
        return { 2, -768, 4 };
    case 7:
    case 8:
        return { 4, -768, 6 };
    case 9:
        return { 4, -1280, 6 };
    default:
        return { 2, -512, 2 };
    }
}

// Sums and products are formed in 64 bits and limited here, because a base pitch taken from a
// record can be large enough for the factor 256 to overflow an int.
int RestClampToInt(std::int64_t nValue)
{
    return int(std::clamp<std::int64_t>(nValue, INT_MIN, INT_MAX));
}

// Undo group "Delete articulation".
constexpr UINT kRestIdsDeleteArticulation = 44042;
// Undo group "Delete rest".
constexpr UINT kRestIdsDeleteRest = 44047;
constexpr int kRestToolFermata = 16439;
constexpr int kRestToolDot = 16432;
constexpr int kRestToolDoubleDot = 16433;
// The nine rest tools are consecutive, so tool = first - 1 + duration code; code 5 gives 16426.
// GetToolId and AcceptsTool rely on that order.
constexpr int kRestToolFirstRest = 16422;
constexpr int kRestToolLastRest = 16430;

} // namespace

CRestChunk::CRestChunk(DWORD id, int nCode, int nDots)
    : CDurationChunk(TAG, id, nCode, nDots)
{
}

void CRestChunk::Read(CZAVReader& reader)
{
    CDurationChunk::Read(reader);
    std::int32_t nBase = DEFAULT_BASE_PITCH;
    reader.Read(nBase, 4);
    // Stored directly and not through SetBasePitch, so reading a record does not rearrange an
    // event's voices.
    m_nBasePitch = nBase;
}

void CRestChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CDurationChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_nBasePitch), 4);
}

// For code 4 at the default base this is (0x88004 + 3) × 256 = 0x8800700. The stem option has no
// effect on a rest.
int CRestChunk::GetTop(bool /*bStemLength*/) const
{
    return RestClampToInt((std::int64_t(m_nBasePitch) + RestGeometryOf(GetDurationCode()).nTopSteps) * 256);
}

// For code 4 at the default base this is 0x8800400 - 0x200 = 0x8800200.
int CRestChunk::GetBottom(bool /*bStemLength*/) const
{
    return RestClampToInt(std::int64_t(m_nBasePitch) * 256 + RestGeometryOf(GetDurationCode()).nBottom);
}

int CRestChunk::GetTableWidth() const
{
    return RestGeometryOf(GetDurationCode()).nWidth;
}

int CRestChunk::GetWidth() const
{
    return GetTableWidth() + GetHorizontalShift();
}

void CRestChunk::SetBasePitch(int nBasePitch)
{
    m_nBasePitch = nBasePitch;
    // The base is stored first, so the rearrangement sees the new extents, which GetTop and
    // GetBottom take from it. A rest outside an event only keeps the value.
    if (CVerticalEventChunk* pEvent = GetVerticalEvent())
        pEvent->RearrangeVoices();
}

// Without a recording transaction the change is immediate and cannot fail; otherwise the result is
// that of the executed operation.
bool CRestChunk::ChangeBasePitch(CEditTransaction* pTransaction, int nBasePitch)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetBasePitch(nBasePitch);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpRestBasePitch>(this, nBasePitch));
}

bool CRestChunk::Transpose(CEditTransaction* pTransaction, int nSteps, int /*nStaffShift*/)
{
    return ChangeBasePitch(pTransaction, RestClampToInt(std::int64_t(m_nBasePitch) + nSteps));
}

void CRestChunk::OnDrag(const TDragInfo& drag, int /*x*/, int y, CEditTransaction* pTransaction)
{
    if (drag.nKind == HANDLE_BASE)
        ChangeBasePitch(pTransaction, y >> 8);
}

// The handle needs a drawn object for its x. On tablature there is none, because the box there
// follows the staff lines and not the base pitch.
void CRestChunk::GetHandles(std::vector<TDragHandle>& handles) const
{
    const CDrawnObject* pObject = GetDrawObject();
    const CVerticalEventChunk* pEvent = GetVerticalEvent();
    if (!pObject || (pEvent && pEvent->IsOnTablature()))
        return;
    const int x = RestClampToInt((std::int64_t(pObject->GetLeft()) + pObject->GetRight()) / 2);
    handles.push_back({ HANDLE_BASE, x, RestClampToInt(std::int64_t(m_nBasePitch) * 256) });
}

int CRestChunk::GetToolId(int nAreaFlags) const
{
    // An area answers with the fermata tool only while the fermata still has the sign that belongs
    // to it: negative for 0x200 above the rest, positive for 0x400 below. Otherwise the area
    // yields no tool.
    if (nAreaFlags & 0x200)
        return GetFermata() < 0 ? kRestToolFermata : 0;
    if (nAreaFlags & 0x400)
        return GetFermata() > 0 ? kRestToolFermata : 0;
    const int nCode = GetDurationCode();
    return nCode >= 1 && nCode <= 9 ? kRestToolFirstRest - 1 + nCode : 16403;
}

int CRestChunk::BeamToolId() const
{
    if (GetDots() == 0)
        return 0;
    return GetDots() == 2 ? kRestToolDoubleDot : kRestToolDot;
}

bool CRestChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    if (nOptions & 1)
        return true;
    const bool bRestTool = nToolId >= kRestToolFirstRest && nToolId <= kRestToolLastRest;
    const bool bDotTool = nToolId == kRestToolDot || nToolId == kRestToolDoubleDot;
    // In this mode a tool must be able to change something: a rest tool is refused when it names
    // the present duration, and a dot tool once MAX_DOTS is reached. Both are decided here even if
    // 0x40 is set as well.
    if (modeFlags & 0x10) {
        if (bRestTool)
            return nToolId != kRestToolFirstRest - 1 + GetDurationCode();
        if (bDotTool)
            return GetDots() < MAX_DOTS;
        if (nToolId == kRestToolFermata || (nToolId >= 16498 && nToolId <= 16503) || nToolId == 16561)
            return true;
    }
    // Here a dot or fermata tool is accepted only if the rest has dots or a fermata, while no tool
    // or any rest tool fits.
    if (modeFlags & 0x40) {
        if (nToolId == 0 || bRestTool)
            return true;
        if (bDotTool)
            return GetDots() > 0;
        if (nToolId == kRestToolFermata)
            return GetFermata() != 0;
    }
    // Tools not settled above arrive here. One of the first three bits is enough, but 0x10010
    // needs both of its bits and no tool.
    return (modeFlags & (0x100 | 0x400 | 0x100000)) != 0
        || ((modeFlags & 0x10010) == 0x10010 && nToolId == 0);
}

bool CRestChunk::Delete(CEditTransaction* pTransaction)
{
    return DeleteAt(pTransaction, 0);
}

bool CRestChunk::DeleteAt(CEditTransaction* pTransaction, int nAreaFlags)
{
    if (nAreaFlags & 0x600) {
        CEditGroup group(pTransaction, kRestIdsDeleteArticulation);
        return ChangeFermata(pTransaction, 0);
    }
    // Nothing is kept for undo on this path, so the values need no resetting before the rest goes.
    if (!pTransaction || !pTransaction->IsRecording()) {
        DetachFromVerticalEvent(true);
        return true;
    }
    // The values a new rest does not have are recorded first, so that undoing restores them
    // after the rest is made again under its id.
    CEditGroup group(pTransaction, kRestIdsDeleteRest);
    ChangeDots(pTransaction, 0, false);
    ChangeLayoutValue(pTransaction, 0);
    ChangeFermata(pTransaction, 0);
    RecordParamChange(pTransaction, PARAM_FERMATA_LENGTH, 50);
    pTransaction->Execute(std::make_unique<COpHideDurationChunk>(this, false));
    pTransaction->Execute(std::make_unique<COpDurationChunkPermanentVoice>(this, -1));
    ChangeBasePitch(pTransaction, DEFAULT_BASE_PITCH);
    // This must come last, since the operations before it work on the rest itself. Only its result
    // is returned; the results of the earlier steps are not looked at.
    return pTransaction->Execute(std::make_unique<COpStemDel>(this));
}

void CRestChunk::BuildVoiceDrawnObject(
    CDrawnObjectPool& pool, CDrawnObject* pEventObject, int nUnitWidth, int /*nExtra*/)
{
    if (!pEventObject)
        return;
    const int nEventX = pEventObject->GetRefX();
    const CVerticalEventChunk* pEvent = GetVerticalEvent();
    const int nIndex = pool.Allocate();
    CDrawnObject* pObject = pool.Get(nIndex);
    if (pEvent && pEvent->IsOnTablature()) {
        const int nHalf = nUnitWidth * 9 / 16;
        // The measure's own lines: six lines start a step below five.
        const CMeasure* pMeasure = pEvent->GetMeasure();
        // Without a measure the lines default to 0x8800000 and 0x8800800, eight steps apart, which
        // is a five-line staff.
        const int nBottomLine = pMeasure ? pMeasure->GetBottomLineFine() : 0x8800000;
        const int nTopLine = pMeasure ? pMeasure->GetTopLineFine() : 0x8800800;
        // Voice 0 gets a box that reaches five steps (1280) above the top line, the other voices
        // one that reaches five steps below the bottom line, so rests of both kinds can be hit
        // outside the staff.
        const int nTop = GetVoice() == 0 ? nTopLine + 1280 : nTopLine;
        const int nBottom = GetVoice() == 0 ? nBottomLine : nBottomLine - 1280;
        pObject->Set(this, nEventX - nHalf, nBottom, nEventX + nHalf, nTop, nEventX);
        pObject->SetStaff(pEventObject->GetStaff());
        return;
    }
    // Table width and shift count quarters of w. With a unit width of 16, w is 18: a width of 6
    // gives 27, and a shift of 2 moves the rest 9 to the right.
    const int w = nUnitWidth * 9 / 8;
    std::int64_t nLeft = std::int64_t(nEventX) + std::int64_t(w) * GetHorizontalShift() / 4;
    std::int64_t nRight = nLeft + std::int64_t(w) * GetTableWidth() / 4;
    // A code 2 rest is 8 quarters, or 2w, wide. When it is the event's only voice, moving it left
    // by w centres it on the event's x, provided it has no shift.
    if (GetDurationCode() == 2 && pEvent && pEvent->CountVoices(false) == 1) {
        nLeft -= w;
        nRight -= w;
    }
    pObject->Set(
        this, RestClampToInt(nLeft), GetBottom(), RestClampToInt(nRight), GetTop(), RestClampToInt(nLeft));
    pObject->SetStaff(pEventObject->GetStaff());
    // A fermata's area shares the rest's left and right edges but carries a flag, which lets a hit
    // on it be told from a hit on the rest.
    const auto addArea = [&](std::int64_t nAreaBottom, std::int64_t nAreaTop, int nFlags) {
        const int nArea = pool.Allocate();
        CDrawnObject* pArea = pool.Get(nArea);
        pArea->Set(this, RestClampToInt(nLeft), RestClampToInt(nAreaBottom), RestClampToInt(nRight),
            RestClampToInt(nAreaTop), RestClampToInt(nLeft));
        pArea->SetFlags(nFlags);
        pArea->SetStaff(pEventObject->GetStaff());
    };
    if (GetFermata() < 0)
        addArea(std::int64_t(GetTop()) + 512, std::int64_t(GetTop()) + 1536, 0x200);
    else if (GetFermata() > 0)
        addArea(std::int64_t(GetBottom()) - 1536, std::int64_t(GetBottom()) - 512, 0x400);
}

void CRestChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    // The fermata is painted with the rest's main object, so drawing for its flagged area too
    // would paint the rest twice.
    if (!pDrawnObject || (pDrawnObject->GetFlags() & 0x600))
        return;
    const int nColour = SymbolColourFlags(nFlags, false, IsHidden());
    const CVerticalEventChunk* pEvent = GetVerticalEvent();
    const int nLeft = pDrawnObject->GetLeft();
    if (pEvent && pEvent->IsOnTablature()) {
        if ((nFlags & 8) && !painter.IsSuppressingTablature()) {
            painter.PushObjectColor(nColour | 0x10, GetVoice(), 0);
            painter.DrawTabRest(nLeft, GetDurationCode(), GetDots(), GetVoice() == 0);
            painter.PopColors(1);
        }
        return;
    }
    painter.PushObjectColor(nColour, GetVoice(), 0);
    painter.DrawRestSign(nLeft, GetDurationCode(), m_nBasePitch);
    if (GetDots() > 0) {
        const int nCode = GetDurationCode();
        // The default base 0x88004 is a staff line, so an odd offset puts the dots in a space:
        // 0x88005 for codes below 7, 0x88007 from 7 on.
        const int nPosition = m_nBasePitch + (nCode < 7 ? 1 : 3);
        const int d = painter.GetDotUnit();
        // Dot offset: 3/4 for codes 1 to 3, 0 for 7, 1/4 for 8 and 9, 2/4 for 4 to 6.
        const int nQuarters = nCode <= 3 ? 3 : nCode == 7 ? 0 : nCode >= 8 ? 1 : 2;
        painter.DrawDots(pDrawnObject->GetRight() + d * nQuarters / 4, GetDots(), 1, &nPosition);
    }
    if (GetFermata() != 0) {
        const int nMiddle = int((std::int64_t(pDrawnObject->GetLeft()) + pDrawnObject->GetRight()) / 2);
        // Dividing by 256 turns the fine heights into steps. Code 4 at the default base gives
        // 0x88007 + 2 = 0x88009 above and 0x88002 - 4 = 0x87FFE below.
        painter.DrawArticulations(nMiddle, GetTop() / 256 + 2, GetBottom() / 256 - 4, nullptr, GetFermata());
    }
    painter.PopColors(1);
}

CRestChunk* CRestChunk::PasteCopy(
    CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, CPasteAssociationsMap& map) const
{
    // The rest is made with its duration only, and the other values follow as separate changes
    // under the same transaction. A refused slot ends the paste before the map learns anything.
    CRestChunk* pCopy = Insert(pTransaction, pEvent, nVoice, GetDurationCode());
    if (!pCopy)
        return nullptr;
    map.AddPastedObject(GetObjectId(), pCopy);
    pCopy->ChangeDots(pTransaction, GetDots(), false);
    pCopy->ChangeLayoutValue(pTransaction, GetLayoutOrder());
    pCopy->ChangeFermata(pTransaction, GetFermata());
    pCopy->RecordParamChange(pTransaction, PARAM_FERMATA_LENGTH, GetFermataLength());
    pCopy->ChangeBasePitch(pTransaction, m_nBasePitch);
    return pCopy;
}

CRestChunk* CRestChunk::Insert(
    CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, int nCode)
{
    if (!pEvent)
        return nullptr;
    // The cast also turns a refused insertion into null, so callers have one case to test.
    return dynamic_cast<CRestChunk*>(InsertIntoEvent(pTransaction, pEvent, nVoice, TAG, nCode));
}

} // namespace qm
