/*
 * Links one meter to the list of bar columns that use it, with a pointer on the column's side to
 * match. AddSystem and RemoveSystem maintain that link and refresh the column's MIDI bar; loading
 * appends columns unsorted and AfterLoad puts them in order. Edits enter through the static Insert
 * and Change, which run an operation when the transaction records and act directly otherwise. A
 * direct change ends in Set, which re-times the columns before it pushes the meter to MIDI. The
 * list has to be in bar order wherever its front is taken as the column that writes the signature.
 */
#include "score/symbols/timesignaturechunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/pasteassociationsmap.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "midi/model/midiscoresync.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/system.h"
#include "score/symbols/palettemodes.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace qm {

const DWORD CTimeSignatureChunk::TAG = MakeZAVTag("tmsg");

QM_REGISTER_SCORE_CLASSES(CTimeSignatureChunk)
{
    registry.Register(
        CTimeSignatureChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CTimeSignatureChunk>(args.id);
        },
        SCORE_ROLE_RECORD);
}

CTimeSignatureChunk::CTimeSignatureChunk(DWORD id)
    : CChunk(TAG, id)
{
}

CTimeSignatureChunk::~CTimeSignatureChunk()
{
    // The list is moved into a local first, so the loop stays valid whatever ForgetTimeSignature
    // does, and a column calling back meets an empty list.
    std::vector<CSystem*> systems;
    systems.swap(m_systems);
    for (CSystem* pSystem : systems)
        pSystem->ForgetTimeSignature(this);
}

void CTimeSignatureChunk::Read(CZAVReader& reader)
{
    CChunk::Read(reader);
    // The order must match WriteBody: after the base part come two 4-byte numbers, then the
    // courtesy and hidden flags. The signed local keeps negative numbers negative.
    std::int32_t nValue = 0;
    reader.Read(nValue, 4);
    m_nNumerator = nValue;
    reader.Read(nValue, 4);
    m_nDenominator = nValue;
    m_bShowCourtesy = reader.ReadBool();
    SetHidden(reader.ReadBool());
}

void CTimeSignatureChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_nNumerator), 4);
    writer.Write(DWORD(m_nDenominator), 4);
    writer.Write(m_bShowCourtesy ? 1 : 0, 1);
    writer.Write(IsHidden() ? 1 : 0, 1);
}

void CTimeSignatureChunk::AfterLoad()
{
    // Linking appends columns without sorting, so the front is not dependable until this has run.
    SortSystems();
}

void CTimeSignatureChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    if (!pDrawnObject)
        return;
    // Flags are added to the caller's: 1 for selected, 0x10 for hidden. Tablature uses the same
    // 0x10, so a hidden signature and one on tablature share that colour flag.
    int nColour = nFlags;
    if (IsSelected())
        nColour |= 1;
    if (IsHidden())
        nColour |= 0x10;
    const bool bTablature = pDrawnObject->GetStaff() && pDrawnObject->GetStaff()->IsTablature();
    if (bTablature) {
        // Shown on tablature only as an on-screen editing aid, never in printed or exported output.
        if (!(nFlags & 8) || painter.IsSuppressingTablature())
            return;
        nColour |= 0x10;
    }
    // Added in 64 bits because the sum of two large coordinates can exceed an int. A placement
    // from 1000 to 1600 gives 1300.
    const int x = int((std::int64_t(pDrawnObject->GetLeft()) + pDrawnObject->GetRight()) / 2);
    painter.PushObjectColor(nColour, -1, 0);
    painter.DrawTimeSignature(x, m_nNumerator, m_nDenominator, bTablature);
    painter.PopColors(1);
}

void CTimeSignatureChunk::Set(int nNumerator, int nDenominator, bool bShowCourtesy)
{
    m_nNumerator = nNumerator;
    m_nDenominator = nDenominator;
    m_bShowCourtesy = bShowCourtesy;
    // A copy is walked so that a column's update cannot upset the loops by changing the list. All
    // columns are re-timed before the first push.
    const std::vector<CSystem*> systems = m_systems;
    for (CSystem* pSystem : systems)
        pSystem->RecalcMeasureTimes();
    // Pushing the meter from a column covers every later column that follows it, so only the
    // column that starts each run of this signature pushes.
    for (CSystem* pSystem : systems) {
        if (pSystem->HasOwnTimeSignature())
            pSystem->PushMeterToMidi();
    }
}

CTimeSignatureChunk* CTimeSignatureChunk::Insert(CEditTransaction* pTransaction, CSystem* pSystem, DWORD id)
{
    if (!pSystem)
        return nullptr;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpTimeSignatureIns>(pSystem, id));
    else
        pSystem->InsertTimeSignatureDirect(id);
    // Read back from the column because neither branch hands over the new object.
    return pSystem->GetTimeSignature();
}

void CTimeSignatureChunk::Change(CTimeSignatureChunk* pTimeSignature, CEditTransaction* pTransaction,
    int nNumerator, int nDenominator, bool bShowCourtesy)
{
    if (!pTimeSignature)
        return;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(
            std::make_unique<COpTimeSignatureChg>(pTimeSignature, nNumerator, nDenominator, bShowCourtesy));
    else
        pTimeSignature->SetDirect(nNumerator, nDenominator, bShowCourtesy);
}

void CTimeSignatureChunk::SetHiddenRecorded(
    CTimeSignatureChunk* pTimeSignature, CEditTransaction* pTransaction, bool bHidden)
{
    if (!pTimeSignature || pTimeSignature->m_systems.empty())
        return;
    SetHiddenInOwnGroup(pTransaction, *pTimeSignature, bHidden,
        [&] { return std::make_unique<COpHideTimeSignature>(pTimeSignature, bHidden); });
}

void CTimeSignatureChunk::PasteCopy(
    CSystem* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap) const
{
    if (!pTarget || !pTransaction)
        return;
    // A column that already writes a signature keeps that object and only gets new values; an id
    // is drawn just for the insertion.
    CTimeSignatureChunk* pTime = pTarget->HasOwnTimeSignature()
        ? pTarget->GetTimeSignature()
        : Insert(pTransaction, pTarget, pTransaction->NewObjectId());
    // Unless the target is the first column of the signature, changing it would also alter the
    // meter of columns before the target.
    if (!pTime || pTime->m_systems.empty() || pTime->m_systems.front() != pTarget)
        return;
    pasteMap.AddPastedObject(GetObjectId(), pTime);
    Change(pTime, pTransaction, m_nNumerator, m_nDenominator, m_bShowCourtesy);
}

bool CTimeSignatureChunk::Delete(CEditTransaction* pTransaction)
{
    return DeleteTimeSignatureUndoable(pTransaction, this);
}

bool CTimeSignatureChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    // These are the ids GetToolId can return: eight from its table and 16497 for the rest.
    const bool bTimeTool = (nToolId >= 16474 && nToolId <= 16481) || nToolId == 16497;
    return AcceptsSignatureTool(modeFlags, nToolId, nOptions, bTimeTool, true);
}

int CTimeSignatureChunk::GetToolId(int /*nPaletteState*/) const
{
    struct TTool
    {
        int nNumerator;
        int nDenominator;
        int nTool;
    };
    // Both numbers must match exactly, so 4/0 gives 16474 while 4/4 gives 16479, although their
    // bars are equally long. 5/4 has no row and falls through to 16497.
    static const TTool kTools[] = { { 4, 0, 16474 }, { 2, 0, 16475 }, { 2, 2, 16476 }, { 2, 4, 16477 },
        { 3, 4, 16478 }, { 4, 4, 16479 }, { 3, 8, 16480 }, { 6, 8, 16481 } };
    for (const TTool& tool : kTools) {
        if (tool.nNumerator == m_nNumerator && tool.nDenominator == m_nDenominator)
            return tool.nTool;
    }
    return 16497;
}

void CTimeSignatureChunk::GetFraction(int& nNumerator, int& nDenominator) const
{
    nNumerator = m_nNumerator;
    // 4/0 comes out as 4/4 and 2/0 as 2/2, which agrees with the whole-note bar GetBarLength gives
    // them. The result is 0/0 only when both numbers are 0.
    nDenominator = m_nDenominator == 0 ? m_nNumerator : m_nDenominator;
}

int CTimeSignatureChunk::GetBarLength() const
{
    if (m_nDenominator == 0)
        return WHOLE_NOTE;
    // Multiplying before dividing keeps the fraction: 6/8 is 6 * 172032 / 8 = 129024, the same as
    // 3/4. The product needs 64 bits, since a numerator above 12483 would overflow an int.
    const std::int64_t nLength = std::int64_t(m_nNumerator) * WHOLE_NOTE / m_nDenominator;
    return int(std::clamp<std::int64_t>(nLength, INT_MIN, INT_MAX));
}

void CTimeSignatureChunk::PlaceDrawnObject(
    CDrawnObjectPool& pool, int x, int nUnit, std::vector<int>& indices)
{
    const int nIndex = pool.Allocate();
    const auto clamp = [](std::int64_t n) { return int(std::clamp<std::int64_t>(n, INT_MIN, INT_MAX)); };
    // With x 1000 and a unit of 300 the object spans 1000 to 1600, and Draw centres the signature
    // at 1300. The right edge is clamped rather than allowed to wrap.
    pool.Get(nIndex)->Set(
        this, x, DRAWN_BOTTOM, clamp(std::int64_t(x) + 2 * std::int64_t(nUnit)), DRAWN_TOP, x);
    indices.push_back(nIndex);
}

void CTimeSignatureChunk::AddSystem(CSystem* pSystem, bool bResort)
{
    if (!pSystem)
        return;
    // A column of another time signature leaves that one first; setting it comes back here.
    if (pSystem->GetTimeSignature() != this) {
        pSystem->SetTimeSignature(this);
        return;
    }
    // Adding a listed column again leaves one entry, but its MIDI bar is still refreshed below.
    if (std::find(m_systems.begin(), m_systems.end(), pSystem) == m_systems.end())
        m_systems.push_back(pSystem);
    if (bResort)
        SortSystems();
    ApplyBarToMidiSystem(pSystem, pSystem->GetMidiSystem());
}

// Static because the signature may be deleted here: with bDeleteWhenUnused set, the caller must
// not use the pointer afterwards unless it knows that columns remain.
void CTimeSignatureChunk::RemoveSystem(
    CTimeSignatureChunk* pTimeSignature, CSystem* pSystem, bool bDeleteWhenUnused)
{
    if (!pTimeSignature || !pSystem)
        return;
    // Measures store no length of their own (it follows from the column's
    // meter), so there is no saved length for them to take back here.
    std::vector<CSystem*>& systems = pTimeSignature->m_systems;
    // The column leaves the list and forgets the signature before its MIDI bar is worked out;
    // otherwise the bar could still take the old meter.
    systems.erase(std::remove(systems.begin(), systems.end(), pSystem), systems.end());
    pSystem->ForgetTimeSignature(pTimeSignature);
    // The column's MIDI bar falls back to the meter of a column without time signature.
    ApplyBarToMidiSystem(pSystem, pSystem->GetMidiSystem());
    // Must stay last, since systems refers to a member of the object being deleted.
    if (bDeleteWhenUnused && systems.empty())
        delete pTimeSignature;
}

void CTimeSignatureChunk::SortSystems()
{
    const auto byBar = [](const CSystem* a, const CSystem* b) { return a->GetBarIndex() < b->GetBarIndex(); };
    // Bars are mostly joined in order: the check spares the sort's buffer and merge passes.
    if (!std::is_sorted(m_systems.begin(), m_systems.end(), byBar))
        std::stable_sort(m_systems.begin(), m_systems.end(), byBar);
}

} // namespace qm
