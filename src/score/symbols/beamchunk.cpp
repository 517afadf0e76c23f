/*
 * Keeps a beam as one data object with its stems in time order and one anchor for each measure it
 * crosses, and draws it measure by measure. Stems enter and leave through Associate and
 * Deassociate; AddStem and RemoveStem then rebuild, which sorts the stems, matches anchors to
 * measures and hands each anchor its run. LayoutSegments next measures the anchors, fits the stem
 * ends to the line between the two stored heights and works out beam levels, which Draw turns into
 * runs. Edits go through recorded operations while a transaction records, and directly otherwise.
 */
#include "score/symbols/beamchunk.h"

#include "editing/beamtupletoperations.h"
#include "editing/durationchunkoperations.h"
#include "editing/edittransaction.h"
#include "editing/pasteassociationsmap.h"
#include "editing/spanneroperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/symbolcolourflags.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scoreobjectcast.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace qm {

const DWORD CBeamChunkData::TAG = MakeZAVTag("bea-");
const DWORD CBeamChunk::TAG = MakeZAVTag("bea~");

QM_REGISTER_SCORE_CLASSES(CBeamChunkData)
{
    // Registers the data class alone: it is the record that is read and written, while anchors are
    // made in RebuildAnchorRun from the measures of the stems.
    registry.Register(
        CBeamChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CBeamChunkData>(args.id);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
}

namespace {

// Bits a height keeps when it takes the other end's staff reference.
constexpr int kBeamKeepMask = int(0xD0FFFFFFu);

// A null transaction counts as not recording, so each caller needs just two paths, the recorded
// operation and the direct change.
bool BeamRecords(const CEditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Coordinates and heights are summed in 64 bits and saturated here, so an extreme value stops at
// the int limit instead of wrapping to the other sign.
int BeamClamp(std::int64_t n)
{
    return int(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

// Null for a missing chunk and for a stem of another class, such as a tablature stem. Callers take
// null to mean that there is no chord whose height could be read or fitted.
const CStemChunk* BeamChordStem(const CDurationChunk* pChunk)
{
    return pChunk && pChunk->GetTag() == CStemChunk::TAG ? static_cast<const CStemChunk*>(pChunk) : nullptr;
}

// Eighth 1, sixteenth 2 ...; a quarter or longer 0 or less.
int BeamOwnCount(const CDurationChunk* pChunk)
{
    return pChunk ? pChunk->GetDurationCode() - 4 : 0;
}

// The chord's end toward its direction.
int BeamStemEnd(const CStemChunk* pStem)
{
    return pStem->GetStemLength() < 0 ? pStem->GetBottom(true) : pStem->GetTop(true);
}

} // namespace

// --- Anchor --------------------------------------------------------------------------------------

CBeamChunk::CBeamChunk(CBeamChunkData* pData, DWORD id)
    : TSpannerSegment(TAG, pData, id)
{
    SetPositionDirect(SEGMENT_POSITION);
}

CBeamChunk::~CBeamChunk()
{
    // Stems can outlive the anchor, so their back pointers must be cleared before it goes.
    ClearStems();
}

CBeamChunkData* CBeamChunk::GetBeam() const
{
    return static_cast<CBeamChunkData*>(GetData());
}

// Sets both sides of the link, the list entry and the back pointer of the stem. It neither sorts
// nor looks for duplicates, so the caller appends in time order and each stem once.
void CBeamChunk::AppendStem(CDurationChunk* pStem)
{
    if (!pStem)
        return;
    m_stems.push_back(pStem);
    pStem->SetBeamAnchor(this);
}

void CBeamChunk::ReserveStems(std::size_t nCount)
{
    m_stems.reserve(nCount);
}

void CBeamChunk::RemoveStem(CDurationChunk* pStem)
{
    m_stems.erase(std::remove(m_stems.begin(), m_stems.end(), pStem), m_stems.end());
    // The stem may already belong to another anchor by now, and that newer link must survive.
    if (pStem && pStem->GetBeamAnchor() == this)
        pStem->SetBeamAnchor(nullptr);
}

void CBeamChunk::ClearStems()
{
    std::vector<CDurationChunk*> stems;
    // The list is emptied before the stems are touched, so the anchor holds none of them while
    // their back pointers change.
    stems.swap(m_stems);
    for (CDurationChunk* pStem : stems) {
        if (pStem->GetBeamAnchor() == this)
            pStem->SetBeamAnchor(nullptr);
    }
    // The storage stays for the stems distributed again.
    if (m_stems.empty()) {
        stems.clear();
        m_stems.swap(stems);
    }
}

// Puts each chord stem's end on the straight line between the two beam heights. With heights 1000
// and 1400, a total length of 200, and stems at x 10 and 60 in the first anchor, the second stem
// has a run of 50 and ends at 1000 + 50 * 400 / 200 = 1100. The lengths must be set beforehand, as
// LayoutSegments does.
void CBeamChunk::FitStems()
{
    const CBeamChunkData* pBeam = GetBeam();
    if (!pBeam || m_stems.empty())
        return;
    const double a = pBeam->GetStartPitch();
    const double c = pBeam->GetEndPitch();
    // At least 1, because the slope is divided by it.
    const double nLength = std::max(pBeam->GetTotalLength(), 1);
    const int nOffset = GetRawLengthBefore();
    // The beam's length counts from its first stem, so the first anchor subtracts that stem's x.
    // Later anchors begin at x 0 of their measure and need no correction beyond the length before
    // them.
    const int d = nOffset == 0 ? m_stems.front()->GetX() : 0;
    const auto* pFirst = BeamChordStem(pBeam->GetFirstStem());
    for (std::size_t i = 0; i < m_stems.size(); ++i) {
        CDurationChunk* pChunk = m_stems[i];
        // Stems that are not chord stems keep their own ends; the cast below relies on this test.
        if (pChunk->GetTag() != CStemChunk::TAG)
            continue;
        // The first stem's x is d while nothing has been fitted yet.
        const int x = i == 0 && nOffset == 0 ? d : pChunk->GetX();
        const double nRun = double(nOffset) + x - d;
        const double y = a + std::trunc(nRun * (c - a) / nLength);
        static_cast<CStemChunk*>(pChunk)->SetBeamedStemEnd(
            int(std::clamp<double>(y, INT32_MIN, INT32_MAX)), pFirst);
    }
}

// Works out how many beams reach each stem from the left and leave it to the right. The table has
// one slot more at each end, for the nearest stems in the neighbouring anchors, so stem i of the
// list sits at level i + 1 and the ends need no special case. A null neighbour leaves its slot at
// the default.
void CBeamChunk::ComputeBeamLevels(const CDurationChunk* pPrevious, const CDurationChunk* pNext)
{
    const std::size_t n = m_stems.size();
    m_levels.assign(n + 2, TLevel());
    if (pPrevious)
        m_levels[0].nRight = m_levels[0].nOwn = BeamOwnCount(pPrevious);
    if (pNext)
        m_levels[n + 1].nLeft = m_levels[n + 1].nOwn = BeamOwnCount(pNext);
    for (std::size_t i = 1; i <= n; ++i) {
        const CDurationChunk* pStem = m_stems[i - 1];
        TLevel& level = m_levels[i];
        level.x = pStem->GetX();
        level.nOwn = BeamOwnCount(pStem);
        level.bHalfBeam = pStem->GetStemSwitch() == 0;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        TLevel& level = m_levels[i];
        // Two neighbours share the smaller of their counts. An eighth before a sixteenth gives
        // min(1, 2) = 1 common beam; a count of 0 or less yields no beam at all in CollectRuns.
        level.nLeft = std::min(m_levels[i - 1].nOwn, level.nOwn);
        level.nRight = std::min(m_levels[i + 1].nOwn, level.nOwn);
    }
    // A partial beam goes where nothing continues, else where the half-beam switch points.
    for (std::size_t i = 1; i <= n; ++i) {
        TLevel& level = m_levels[i];
        // When one side already carries all the beams of the stem, nothing is left over for a
        // partial beam.
        if (level.nOwn == level.nLeft || level.nOwn == level.nRight)
            continue;
        // With an eighth and then a sixteenth as the last stem, the sixteenth has own count 2 but
        // left count 1. Nothing follows, so its left count is raised to 2, and CollectRuns sees
        // the difference as a hook to the left.
        if (i == n && m_levels[n + 1].nLeft == 0)
            level.nLeft = level.nOwn;
        else if (i == 1 && m_levels[0].nRight == 0)
            level.nRight = level.nOwn;
        else if (!level.bHalfBeam)
            level.nRight = level.nOwn;
        else
            level.nLeft = level.nOwn;
    }
}

// Turns the levels into horizontal stretches with a beam count each. Between two stems the common
// count spans the gap; where one side has more, a hook of length nHook is added with that side's
// full count, lying over the common beams. Counts 1 and 2 at x 100 and 200 with a hook of 18 give
// one beam from 100 to 200 and two beams from 182 to 200.
std::vector<TBeamRun> CBeamChunk::CollectRuns(int h, int x0, int x1, int nHook) const
{
    std::vector<TBeamRun> runs;
    // Before ComputeBeamLevels has run the table is empty, and the unsigned subtraction of 2 below
    // would wrap.
    if (m_levels.size() < 2)
        return runs;
    // Dropping counts of 0 or less here lets the code below add a stretch for every pair and both
    // measure edges without asking whether a neighbour exists.
    const auto add = [&runs](int nCount, std::int64_t xa, std::int64_t xb) {
        if (nCount > 0)
            runs.push_back({ nCount, BeamClamp(xa), BeamClamp(xb) });
    };
    const std::size_t n = m_levels.size() - 2;
    const auto xOf = [&](std::size_t i) { return std::int64_t(h) + m_levels[i].x; };
    for (std::size_t i = 1; i < n; ++i) {
        const TLevel& left = m_levels[i];
        const TLevel& right = m_levels[i + 1];
        add(std::min(left.nRight, right.nLeft), xOf(i), xOf(i + 1));
        if (right.nLeft < left.nRight)
            add(left.nRight, xOf(i), xOf(i) + nHook);
        if (left.nRight < right.nLeft)
            add(right.nLeft, xOf(i + 1) - nHook, xOf(i + 1));
    }
    // A measure the beam crosses without a stem of its own has just the two outer slots, and the
    // common beams run from edge to edge.
    if (n == 0) {
        add(std::min(m_levels[0].nRight, m_levels[1].nLeft), x0, x1);
        return runs;
    }
    // The outer slots join the beam to the neighbouring measures: from the left edge to the first
    // stem, and from the last stem to the right edge.
    add(std::min(m_levels[0].nRight, m_levels[1].nLeft), x0, xOf(1));
    add(std::min(m_levels[n].nRight, m_levels[n + 1].nLeft), xOf(n), x1);
    if (m_levels[n + 1].nLeft < m_levels[n].nRight)
        add(m_levels[n].nRight, xOf(n), xOf(n) + nHook);
    if (m_levels[0].nRight < m_levels[1].nLeft)
        add(m_levels[1].nLeft, xOf(1) - nHook, xOf(1));
    return runs;
}

// The horizontal extent is the one LayoutSegments stored, moved by the given offset, so the layout
// has to come first. The index of the new drawn object is handed back through the list.
void CBeamChunk::PlaceDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int /*nUnitWidth*/, std::vector<int>& indices)
{
    const int nIndex = pool.Allocate();
    pool.Get(nIndex)->Set(this, BeamClamp(std::int64_t(nXOffset) + GetFromX()), DRAWN_BOTTOM,
        BeamClamp(std::int64_t(nXOffset) + GetToX()), DRAWN_TOP, nXOffset);
    indices.push_back(nIndex);
}

void CBeamChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    const CBeamChunkData* pBeam = GetBeam();
    const CMeasure* pMeasure = GetMeasure();
    if (!pBeam || !pDrawnObject || !pMeasure)
        return;
    const bool bTablature = pBeam->IsOnTablature();
    int nColour = SymbolColourFlags(nFlags, false, false);
    if (bTablature) {
        // On a tablature staff the beam is drawn when flag 8 is set and the painter does not
        // suppress tablature.
        if (!(nFlags & 8) || painter.IsSuppressingTablature())
            return;
        nColour |= 0x10;
    }
    if (IsHidden())
        nColour |= 0x10;
    const int h = pDrawnObject->GetRefX();
    // An anchor that starts at 0 continues the beam from the measure before, so its stretch begins
    // where the measure's content starts and not at the measure edge.
    const int x0 = GetFromX() == 0 ? BeamClamp(std::int64_t(h) + pMeasure->GetContentStart())
                                   : pDrawnObject->GetLeft();
    const int x1 = pDrawnObject->GetRight();
    const int s = pDrawnObject->GetStaffSpacing();
    const bool bSmall = pBeam->IsGrace() || bTablature;
    // The hook length follows the staff spacing: a spacing of 16 gives 18, or 9 for grace and
    // tablature beams.
    const int nHook = bSmall ? s * 9 / 16 : s * 9 / 8;
    const bool bDown = pBeam->IsFirstStemDown();
    int nStart = pBeam->GetStartPitch();
    int nRise = BeamClamp(std::int64_t(pBeam->GetEndPitch()) - nStart);
    // Tablature beams ignore the stored heights and lie flat at a fixed distance from the staff
    // lines. With six lines and a bottom step of 0 the height is 15 * 256 for stems up and -5 *
    // 256 for stems down.
    if (bTablature) {
        const std::int64_t nBottom = pMeasure->GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP);
        const std::int64_t nLines = pMeasure->GetLineCount();
        nStart = BeamClamp((bDown ? nBottom - 5 : 2 * nLines + nBottom + 3) * 256);
        nRise = 0;
    }
    painter.PushObjectColor(nColour, pBeam->GetVoice(), 0);
    // The x where the whole beam would start if all its measures stood in one row. Each anchor
    // passes this origin and the total length, so the slope runs on across barlines: a left edge
    // at 500 with 120 before it gives 380.
    const int nOrigin = BeamClamp(std::int64_t(pDrawnObject->GetLeft()) - GetRawLengthBefore());
    const int nLength = std::max(pBeam->GetTotalLength(), 1);
    for (const TBeamRun& run : CollectRuns(h, x0, x1, nHook))
        painter.DrawBeam(run.nCount, nLength, nRise, nOrigin, run.x1, run.x2, nStart, bDown, bSmall);
    painter.PopColors(1);
}

// The dragged y replaces the height of that end outright; it is not added to it. Other drag kinds
// change nothing.
void CBeamChunk::OnDrag(const TDragInfo& drag, int /*x*/, int y, CEditTransaction* pTransaction)
{
    CBeamChunkData* pBeam = GetBeam();
    if (!pBeam)
        return;
    if (drag.nKind == DRAG_START)
        pBeam->ChangeStartPitch(pTransaction, y);
    else if (drag.nKind == DRAG_END)
        pBeam->ChangeEndPitch(pTransaction, y);
}

void CBeamChunk::GetHandles(std::vector<TDragHandle>& handles) const
{
    const CBeamChunkData* pBeam = GetBeam();
    const CDrawnObject* pObject = GetDrawObject();
    // Draw places tablature beams without the stored heights, so there is nothing for a handle to
    // move.
    if (!pBeam || !pObject || pBeam->IsOnTablature())
        return;
    // The first and last anchors carry one handle each, and a beam within one measure gets both.
    // The handle's height is the stored one, the same quantity that OnDrag sets.
    if (IsFirstSegment())
        handles.push_back({ DRAG_START, pObject->GetLeft(), pBeam->GetStartPitch() });
    if (IsLastSegment())
        handles.push_back({ DRAG_END, pObject->GetRight(), pBeam->GetEndPitch() });
}

// --- Data ----------------------------------------------------------------------------------------

CBeamChunkData::CBeamChunkData(DWORD id)
    : CLongChunkData(TAG, id)
{
}

CBeamChunkData::~CBeamChunkData()
{
    std::vector<CDurationChunk*> stems;
    // Both lists are swapped out before they are walked, so a call back into the beam during the
    // loops cannot change the vector being iterated.
    stems.swap(m_stems);
    for (CDurationChunk* pStem : stems) {
        if (pStem->GetBeam() == this)
            pStem->SetBeamLink(nullptr);
    }
    std::vector<CBeamChunk*> anchors;
    anchors.swap(m_anchors);
    for (CBeamChunk* pAnchor : anchors) {
        pAnchor->ClearStems();
        // The anchor forgets the beam before it leaves its measure, so detaching it cannot lead
        // back to an object that is being destroyed.
        pAnchor->ForgetData();
        if (CMeasure* pMeasure = pAnchor->GetMeasure())
            pAnchor->Detach(pMeasure, true, nullptr);
        else
            delete pAnchor;
    }
}

CBeamChunkData* CBeamChunkData::Create(CEditTransaction* pTransaction, CStaff* pStaff)
{
    CScore* pScore = pStaff ? pStaff->GetScore() : nullptr;
    DWORD* pCounter = pScore ? pScore->GetIdCounter() : nullptr;
    // An id is needed, from the transaction or from the score's counter. Without either, or
    // without a staff, no beam is made and the caller gets null.
    if (!pStaff || (!pTransaction && !pCounter))
        return nullptr;
    const DWORD id = pTransaction ? pTransaction->NewObjectId() : NextObjectId(*pCounter);
    if (BeamRecords(pTransaction))
        pTransaction->Execute(std::make_unique<COpLongChunkCreate>(pStaff, TAG, id, 0));
    else
        CreateLongChunkDataDirect(pStaff, TAG, id, 0);
    // Neither path hands the object over, so it is looked up by its id; the tag test guards the
    // cast.
    CLongChunkData* pData = pStaff->FindLongChunkData(id);
    return pData && pData->GetTag() == TAG ? static_cast<CBeamChunkData*>(pData) : nullptr;
}

CBeamChunkData* CBeamChunkData::CreateOver(
    CEditTransaction* pTransaction, CStaff* pStaff, const std::vector<CDurationChunk*>& stems)
{
    if (stems.size() < 2)
        return nullptr;
    CBeamChunkData* pBeam = Create(pTransaction, pStaff);
    if (!pBeam)
        return nullptr;
    // Associate takes each stem out of its former beam first. The heights come after the loop
    // because they depend on the first and last stem and on every chord between them.
    for (CDurationChunk* pStem : stems)
        pBeam->Associate(pTransaction, pStem);
    pBeam->RecalcEndPitches(pTransaction);
    return pBeam;
}

// A chord stem's x depends on the event's x and on the width of its heads, any other chunk stands
// at the event's x, and one without an event is at 0.
int CDurationChunk::GetX() const
{
    const CVerticalEventChunk* pEvent = GetVerticalEvent();
    if (!pEvent)
        return 0;
    if (const CStemChunk* pChord = BeamChordStem(this))
        return pChord->GetX(pEvent->GetX(), pChord->GetHeadWidth());
    return pEvent->GetX();
}

bool CBeamChunkData::AddStem(CDurationChunk* pStem)
{
    if (!pStem)
        return false;
    // The stem is appended here when SetBeam returns false and the list lacks it, so adding a stem
    // twice does not list it twice.
    if (!pStem->SetBeam(this) && std::find(m_stems.begin(), m_stems.end(), pStem) == m_stems.end())
        m_stems.push_back(pStem);
    // Runs after every addition, because the new stem may lie earlier than the others or in a
    // measure that has no anchor yet.
    RebuildSegments();
    return true;
}

// Undoes the three links in turn, the stem's beam, its anchor's list and the beam's list, and then
// rebuilds so that measures no longer reached lose their anchors. The result tells whether the
// beam's list held the stem.
bool CBeamChunkData::RemoveStem(CDurationChunk* pStem)
{
    if (!pStem)
        return false;
    if (pStem->GetBeam() == this)
        pStem->SetBeamLink(nullptr);
    if (CBeamChunk* pAnchor = pStem->GetBeamAnchor(); pAnchor && pAnchor->GetBeam() == this)
        pAnchor->RemoveStem(pStem);
    const auto it = std::remove(m_stems.begin(), m_stems.end(), pStem);
    // Has to be read before the erase, which invalidates the iterator.
    const bool bRemoved = it != m_stems.end();
    m_stems.erase(it, m_stems.end());
    RebuildSegments();
    return bRemoved;
}

// Drops the list entry alone. The stem's own links stay untouched and the anchors are not rebuilt.
void CBeamChunkData::ForgetStem(const CDurationChunk* pStem)
{
    m_stems.erase(std::remove(m_stems.begin(), m_stems.end(), pStem), m_stems.end());
}

void CBeamChunkData::Associate(CEditTransaction* pTransaction, CChunk* pMember)
{
    auto* pStem = dynamic_cast<CDurationChunk*>(pMember);
    // A stem belongs to one beam at a time, so it leaves the old one before it joins. Joining the
    // beam it is already in does nothing, which avoids a needless recorded operation.
    CBeamChunkData* pOld = pStem ? pStem->GetBeamData() : nullptr;
    if (pOld == this)
        return;
    if (pOld)
        pOld->Deassociate(pTransaction, pStem);
    CLongChunkData::Associate(pTransaction, pMember);
}

bool CBeamChunkData::AddMember(CChunk* pMember)
{
    return AddStem(dynamic_cast<CDurationChunk*>(pMember));
}

bool CBeamChunkData::RemoveMember(CChunk* pMember)
{
    return RemoveStem(dynamic_cast<CDurationChunk*>(pMember));
}

void CBeamChunkData::CollectMembers(std::vector<CChunk*>& members) const
{
    members.insert(members.end(), m_stems.begin(), m_stems.end());
}

bool CBeamChunkData::IsValid() const
{
    // A beam needs several stems, except that a single grace stem is enough.
    return HasSeveralStems() || (m_stems.size() == 1 && IsGrace());
}

// Returns the stem after the given one in time order, not an anchor. The last stem and a stem of
// another beam both give null.
CDurationChunk* CBeamChunkData::GetNextAnchor(const CDurationChunk* pStem) const
{
    const auto it = std::find(m_stems.begin(), m_stems.end(), pStem);
    return it != m_stems.end() && it + 1 != m_stems.end() ? *(it + 1) : nullptr;
}

CDurationChunk* CBeamChunkData::GetPreviousMember(const CDurationChunk* pStem) const
{
    const auto it = std::find(m_stems.begin(), m_stems.end(), pStem);
    return it != m_stems.end() && it != m_stems.begin() ? *(it - 1) : nullptr;
}

bool CBeamChunkData::IsOnTablature() const
{
    return GetStaff() && GetStaff()->IsTablature();
}

bool CBeamChunkData::IsGrace() const
{
    // The first stem speaks for the whole beam, here as well as for direction, voice and hidden
    // state.
    return !m_stems.empty() && m_stems.front()->GraceKind() != 0;
}

bool CBeamChunkData::IsFirstStemDown() const
{
    const CStemChunk* pFirst = BeamChordStem(GetFirstStem());
    return pFirst && pFirst->IsStemDown();
}

int CBeamChunkData::GetVoice() const
{
    // An empty beam has no voice, which is told by -1.
    return m_stems.empty() ? -1 : m_stems.front()->GetVoice();
}

bool CBeamChunkData::IsHidden() const
{
    // A beam without stems counts as hidden.
    return m_stems.empty() || m_stems.front()->IsHidden();
}

// --- Record --------------------------------------------------------------------------------------

void CBeamChunkData::PrepareLinks()
{
    CLongChunkData::PrepareLinks();
    ClearLinkRow(ROW_STEMS);
}

// The record holds a two-byte stem count, that many four-byte ids and the two heights. The ids
// wait in the link row until AttachChild meets the stems they name.
void CBeamChunkData::Read(CZAVReader& reader)
{
    CLongChunkData::Read(reader);
    ClearLinkRow(ROW_STEMS);
    const int nCount = reader.ReadU16();
    // A count the record cannot hold marks the stream damaged before any id is taken.
    if (!reader.RequireCount(nCount, 4))
        return;
    // Sized once: the row was emptied above.
    SizeLinkRow(ROW_STEMS, nCount);
    for (int i = 0; i < nCount; ++i)
        SetLinkId(ROW_STEMS, i, reader.ReadU32());
    m_nStartHeight = int(reader.ReadU32());
    m_nEndHeight = int(reader.ReadU32());
}

void CBeamChunkData::WriteBody(CZAVWriter& writer)
{
    CLongChunkData::WriteBody(writer);
    // The count field has two bytes, so the number of ids written is cut to the same 16 bits;
    // count and ids thus agree for the reader.
    const std::size_t nStems = m_stems.size() & 0xFFFF;
    // Ten bytes cover the count and both heights, and each stem adds four: three stems give 22.
    // The figure stops growing at 64 stems.
    CZAVFieldRun run(writer, 10 + 4 * int(std::min<std::size_t>(nStems, 64)));
    run.Write(DWORD(nStems), 2);
    for (std::size_t i = 0; i < nStems; ++i)
        run.WriteObjectId(m_stems[i]->GetObjectId());
    run.Write(DWORD(m_nStartHeight), 4);
    run.Write(DWORD(m_nEndHeight), 4);
}

void CBeamChunkData::AttachChild(CScoreObject* pObject)
{
    const DWORD tag = pObject ? pObject->GetTag() : 0;
    if ((tag == CStemChunk::TAG || tag == CTabulatureStemChunk::TAG)
        && HasLinkId(ROW_STEMS, pObject->GetObjectId())) {
        // A stem another beam holds already stays with that beam: a stem has one beam, which alone
        // it tells when it goes.
        auto* pStem = LinkCast<CDurationChunk>(pObject);
        if (pStem && (!pStem->GetBeam() || pStem->GetBeam() == this)
            && std::find(m_stems.begin(), m_stems.end(), pStem) == m_stems.end()) {
            // The link row tells how many stems may come, so the list is sized once at the first
            // of them.
            if (m_stems.empty())
                m_stems.reserve(GetLinkRow(ROW_STEMS).size());
            m_stems.push_back(pStem);
            pStem->SetBeamLink(this);
        }
        return;
    }
    CLongChunkData::AttachChild(pObject);
}

void CBeamChunkData::AfterLoad()
{
    // In a whole score, the staff that keeps the beam sorts its stems when it rebuilds its
    // spanners, before or after this; a beam that no kept staff rebuilds goes with the orphans.
    if (CStaff::CWholeScoreCompletion::IsActive())
        return;
    if (m_stems.size() > 1)
        SortStems();
}

// --- Anchors and layout --------------------------------------------------------------------------

void CBeamChunkData::SortStems()
{
    // Orders stems by the index of their column and then by their position in it. A stem without
    // an event or measure gets -1 for both and sorts to the front.
    const auto key = [](const CDurationChunk* pStem) {
        const CMeasure* pMeasure = pStem->GetVerticalEvent() ? pStem->GetMeasure() : nullptr;
        if (!pMeasure)
            return std::make_pair(-1, -1);
        const CSystem* pColumn = pMeasure->GetSystem();
        return std::make_pair(pColumn ? pColumn->GetIndex() : -1, pStem->GetPosition());
    };
    if (m_stems.empty())
        return;
    // A loaded or edited beam is mostly in order already, which one key per stem shows; a stable
    // sort would leave it as it is.
    auto previous = key(m_stems.front());
    for (std::size_t i = 1; i < m_stems.size(); ++i) {
        const auto next = key(m_stems[i]);
        // The first key smaller than its predecessor, such as column 1 after column 2, starts the
        // sort. It is stable, so stems with equal keys keep their list order.
        if (next < previous) {
            std::stable_sort(m_stems.begin(), m_stems.end(),
                [&key](const CDurationChunk* pA, const CDurationChunk* pB) { return key(pA) < key(pB); });
            return;
        }
        previous = next;
    }
}

void CBeamChunkData::RebuildSegments()
{
    // The sort must come first: the first and last measure and the runs of stems are all read from
    // the list order.
    if (m_stems.size() > 1)
        SortStems();
    CMeasure* pFirst = nullptr;
    CMeasure* pLast = nullptr;
    for (const CDurationChunk* pStem : m_stems) {
        // Stems outside any measure do not count for the range. If none has a measure, both ends
        // stay null and the anchors are all dropped below.
        if (CMeasure* pMeasure = pStem->GetMeasure()) {
            if (!pFirst)
                pFirst = pMeasure;
            pLast = pMeasure;
        }
    }
    // A damaged chain may not lead from the first to the last measure; it cannot be walked
    // further than the staff holds measures.
    const std::size_t nLimit
        = pFirst && pFirst->GetStaff() ? std::size_t(pFirst->GetStaff()->GetMeasureCount()) + 1 : 1;
    // Anchors that are already those of the walk, in its order, are what the rebuild would keep.
    std::size_t nKept = 0;
    bool bKept = true;
    // Walks the measures from first to last and compares them with the anchors one by one.
    // Measures without a stem in between count too, because the beam passes through them.
    for (CMeasure* pMeasure = pFirst; pMeasure && nKept < nLimit; pMeasure = pMeasure->GetNext()) {
        if (nKept == m_anchors.size() || m_anchors[nKept]->GetMeasure() != pMeasure) {
            bKept = false;
            break;
        }
        ++nKept;
        if (pMeasure == pLast)
            break;
    }
    // The second test catches surplus anchors beyond the last measure, which the walk itself does
    // not reach.
    if (!bKept || nKept != m_anchors.size())
        RebuildAnchorRun(pFirst, pLast, nLimit);
    DistributeStems();
}

void CBeamChunkData::RebuildAnchorRun(CMeasure* pFirst, CMeasure* pLast, std::size_t nLimit)
{
    CScore* pScore = GetScore();
    DWORD* pCounter = pScore ? pScore->GetIdCounter() : nullptr;
    std::vector<CBeamChunk*> spare;
    // The old anchors move to a spare list and are taken back by measure, so the new list comes
    // out in measure order and a measure that stays keeps its anchor and id.
    spare.swap(m_anchors);
    for (CMeasure* pMeasure = pFirst; pMeasure && m_anchors.size() < nLimit; pMeasure = pMeasure->GetNext()) {
        const auto it = std::find_if(spare.begin(), spare.end(),
            [pMeasure](const CBeamChunk* p) { return p->GetMeasure() == pMeasure; });
        CBeamChunk* pAnchor = nullptr;
        if (it != spare.end()) {
            pAnchor = *it;
            // Removed from the spare list at once, since whatever remains there is discarded at
            // the end.
            spare.erase(it);
        } else if (pCounter) {
            // A new anchor needs an id from the score's counter; without a counter the measure is
            // passed over.
            pAnchor = new CBeamChunk(this, NextObjectId(*pCounter));
            pAnchor->Attach(pMeasure);
        }
        if (pAnchor)
            m_anchors.push_back(pAnchor);
        if (pMeasure == pLast)
            break;
    }
    // Anchors left over stand in measures the beam no longer crosses. They release their stems and
    // the beam before they leave the measure.
    for (CBeamChunk* pAnchor : spare) {
        pAnchor->ClearStems();
        pAnchor->ForgetData();
        if (CMeasure* pMeasure = pAnchor->GetMeasure())
            pAnchor->Detach(pMeasure, true, nullptr);
        else
            delete pAnchor;
    }
}

void CBeamChunkData::DistributeStems()
{
    // Each anchor in turn takes the run of stems in its measure that starts at the next stem.
    const auto runEnd = [this](std::size_t nStem, const CMeasure* pMeasure) {
        // Stops at the first stem of another measure. With stems in measures A, A and B and
        // anchors for A, X and B, the runs are 2, 0 and 1 long; this works because both lists have
        // the same order.
        while (nStem < m_stems.size() && m_stems[nStem]->GetMeasure() == pMeasure)
            ++nStem;
        return nStem;
    };
    // Anchors that hold their runs already, each stem pointing back to its anchor, stay as they are.
    bool bHeld = true;
    std::size_t nStem = 0;
    for (const CBeamChunk* pAnchor : m_anchors) {
        const std::size_t nEnd = runEnd(nStem, pAnchor->GetMeasure());
        const std::vector<CDurationChunk*>& held = pAnchor->GetStems();
        // An anchor is up to date when the count, the stems in order and every back pointer match.
        // The first mismatch redistributes the whole beam.
        bHeld = held.size() == nEnd - nStem
            && std::equal(held.begin(), held.end(), m_stems.begin() + std::ptrdiff_t(nStem))
            && std::all_of(held.begin(), held.end(),
                [pAnchor](const CDurationChunk* pStem) { return pStem->GetBeamAnchor() == pAnchor; });
        if (!bHeld)
            break;
        nStem = nEnd;
    }
    if (bHeld)
        return;
    // All anchors are cleared before any is filled. Clearing them one at a time would leave a stem
    // listed in its old anchor while it already points to its new one.
    for (CBeamChunk* pAnchor : m_anchors)
        pAnchor->ClearStems();
    nStem = 0;
    for (CBeamChunk* pAnchor : m_anchors) {
        const std::size_t nEnd = runEnd(nStem, pAnchor->GetMeasure());
        pAnchor->ReserveStems(nEnd - nStem);
        for (; nStem < nEnd; ++nStem)
            pAnchor->AppendStem(m_stems[nStem]);
    }
}

void CBeamChunkData::OnSegmentRemoved(CLongChunk* pSegment)
{
    // Takes the anchor off the list only; the remaining anchors and the stems are left for the
    // next rebuild.
    m_anchors.erase(std::remove(m_anchors.begin(), m_anchors.end(), pSegment), m_anchors.end());
}

void CBeamChunkData::CollectSegments(std::vector<CLongChunk*>& segments) const
{
    segments.insert(segments.end(), m_anchors.begin(), m_anchors.end());
}

void CBeamChunkData::LayoutSegments()
{
    if (m_anchors.empty())
        return;
    // Every anchor first spans its whole measure. The two calls below then trim the outer ends to
    // the first and last stem; for a beam in one measure both apply to the same anchor, so each
    // keeps the end the other sets.
    for (CBeamChunk* pAnchor : m_anchors) {
        const CMeasure* pMeasure = pAnchor->GetMeasure();
        pAnchor->SetExtent(0, pMeasure ? pMeasure->GetWidth() : 0);
    }
    CBeamChunk* pFirstAnchor = m_anchors.front();
    CBeamChunk* pLastAnchor = m_anchors.back();
    pFirstAnchor->SetExtent(GetFirstStem() ? GetFirstStem()->GetX() : 0, pFirstAnchor->GetToX());
    pLastAnchor->SetExtent(pLastAnchor->GetFromX(), GetLastStem() ? GetLastStem()->GetX() : 0);
    // Each anchor's length is its extent (every anchor is in the list once).
    const auto lengthOf
        = [](const CBeamChunk* pAnchor) { return std::int64_t(pAnchor->GetToX()) - pAnchor->GetFromX(); };
    std::int64_t nTotal = 0;
    for (const CBeamChunk* pAnchor : m_anchors)
        nTotal += lengthOf(pAnchor);
    std::int64_t nBefore = 0;
    for (CBeamChunk* pAnchor : m_anchors) {
        const std::int64_t nLength = lengthOf(pAnchor);
        // Each anchor learns how much of the beam lies before and after it. Lengths of 100 and 80
        // give 0 and 80 for the first anchor, 100 and 0 for the second.
        pAnchor->SetLengths(BeamClamp(nBefore), BeamClamp(nTotal - nBefore - nLength));
        nBefore += nLength;
    }
    // Never below 1, since it serves as a divisor when stems are fitted.
    m_nTotalLength = nTotal < 2 ? 1 : BeamClamp(nTotal);
    const auto tipOf = [](const CDurationChunk* pStem) {
        const CStemChunk* pChord = BeamChordStem(pStem);
        // A stem that is not a chord stem counts with a tip of 0.
        return pChord ? pChord->GetStemTipY() : 0;
    };
    m_nFirstEnd = tipOf(GetFirstStem());
    m_nEndDifference = BeamClamp(std::int64_t(tipOf(GetLastStem())) - m_nFirstEnd);
    // Fitting needs the lengths before each anchor and the total, so it waits until they are
    // stored.
    for (CBeamChunk* pAnchor : m_anchors)
        pAnchor->FitStems();
    // The neighbours are searched beyond anchors without stems, so the beam count carries through
    // an empty measure between two stems.
    for (std::size_t i = 0; i < m_anchors.size(); ++i) {
        const CDurationChunk* pPrevious = nullptr;
        for (std::size_t j = i; j-- > 0 && !pPrevious;)
            pPrevious = m_anchors[j]->GetLastStem();
        const CDurationChunk* pNext = nullptr;
        for (std::size_t j = i + 1; j < m_anchors.size() && !pNext; ++j)
            pNext = m_anchors[j]->GetFirstStem();
        m_anchors[i]->ComputeBeamLevels(pPrevious, pNext);
    }
}

// --- Heights -------------------------------------------------------------------------------------

int CBeamChunkData::SetStartPitch(int nHeight)
{
    // Both ends share one staff reference. When the new start height brings another, the end
    // height takes it over and keeps its kept bits. The return value is the reference the other
    // end had before.
    const int nOld = m_nEndHeight & REFERENCE_MASK;
    m_nStartHeight = nHeight;
    if ((nHeight & REFERENCE_MASK) != nOld)
        m_nEndHeight = (m_nEndHeight & kBeamKeepMask) | (nHeight & REFERENCE_MASK);
    return nOld;
}

int CBeamChunkData::SetEndPitch(int nHeight)
{
    // The mirror of SetStartPitch: here the start height follows the reference of the new end
    // height.
    const int nOld = m_nStartHeight & REFERENCE_MASK;
    m_nEndHeight = nHeight;
    if ((nHeight & REFERENCE_MASK) != nOld)
        m_nStartHeight = (m_nStartHeight & kBeamKeepMask) | (nHeight & REFERENCE_MASK);
    return nOld;
}

void CBeamChunkData::SetPitchDirect(bool bStart, int nHeight)
{
    if (bStart)
        SetStartPitch(nHeight);
    else
        SetEndPitch(nHeight);
    // The stem ends depend on the heights, so they are refitted at once.
    LayoutSegments();
}

void CBeamChunkData::ChangePitch(CEditTransaction* pTransaction, bool bStart, int nHeight)
{
    if (BeamRecords(pTransaction))
        pTransaction->Execute(std::make_unique<COpBeamPitchEx>(this, bStart, nHeight));
    else
        SetPitchDirect(bStart, nHeight);
}

void CBeamChunkData::ChangeStartPitch(CEditTransaction* pTransaction, int nHeight)
{
    ChangePitch(pTransaction, true, nHeight);
}

void CBeamChunkData::ChangeEndPitch(CEditTransaction* pTransaction, int nHeight)
{
    ChangePitch(pTransaction, false, nHeight);
}

void CBeamChunkData::RecalcEndPitches(CEditTransaction* pTransaction)
{
    if (m_stems.empty())
        return;
    auto* pFirst = const_cast<CStemChunk*>(BeamChordStem(GetFirstStem()));
    auto* pLast = const_cast<CStemChunk*>(BeamChordStem(GetLastStem()));
    // Both outer stems must be chord stems; a tablature beam leaves here with its heights
    // unchanged.
    if (!pFirst || !pLast)
        return;
    std::int64_t nStart = BeamStemEnd(pFirst);
    // The first stem decides the direction and the last is flipped to match. Its end is read after
    // that, because flipping moves it.
    if ((pFirst->GetStemLength() < 0) != (pLast->GetStemLength() < 0))
        pLast->FlipStem(pTransaction, true);
    std::int64_t nEnd = BeamStemEnd(pLast);
    const bool bDown = pFirst->GetStemLength() <= 0;
    int nReference = 0;
    // Collects the reference bits of all stems. Just when the combined value is exactly the one
    // below or the one above does the beam use it; any mixture falls back to the beam's own staff.
    for (const CDurationChunk* pStem : m_stems)
        nReference |= (bDown ? pStem->GetBottom(true) : pStem->GetTop(true)) & REFERENCE_MASK;
    if (nReference != REFERENCE_BELOW && nReference != REFERENCE_ABOVE)
        nReference = REFERENCE_OWN;
    nStart = nReference | (nStart & kBeamKeepMask);
    nEnd = nReference | (nEnd & kBeamKeepMask);
    for (const CDurationChunk* pChunk : m_stems) {
        const CStemChunk* pStem = BeamChordStem(pChunk);
        if (!pStem)
            continue;
        // The nearest height the beam may have to this chord: five steps beyond its outermost
        // note, in units of 256 per step. A highest pitch of 10 with stems up gives 15 * 256 =
        // 3840.
        const std::int64_t f = bDown ? (std::int64_t(pStem->GetLowestPitch()) - 5) * 256
                                     : (std::int64_t(pStem->GetHighestPitch()) + 5) * 256;
        const std::int64_t nRef = f & REFERENCE_MASK;
        for (std::int64_t* pEnd : { &nStart, &nEnd }) {
            // Pushes both ends out to that limit when they fall short of it, comparing heights of
            // the same reference only. With stems up, an end at 3000 becomes 3840 and one at 4000
            // stays. Each chord is checked, so an inner chord can move the ends too.
            if ((*pEnd & REFERENCE_MASK) == nRef && (bDown ? *pEnd >= f : f >= *pEnd))
                *pEnd = f;
        }
    }
    ChangeStartPitch(pTransaction, BeamClamp(nStart));
    ChangeEndPitch(pTransaction, BeamClamp(nEnd));
    LayoutSegments();
}

void CBeamChunkData::Flip(CEditTransaction* pTransaction)
{
    const CStemChunk* pFirst = BeamChordStem(GetFirstStem());
    const CStemChunk* pLast = BeamChordStem(GetLastStem());
    if (!pFirst || !pLast)
        return;
    // Mirrors each end about the middle of its outer chord. For pitches 4 and 8 and a height of 17
    // * 256 the result is 12 * 256 - 17 * 256 = -5 * 256: nine steps above the top note become
    // nine below the bottom one.
    const std::int64_t nStart
        = (std::int64_t(pFirst->GetHighestPitch()) + pFirst->GetLowestPitch()) * 256 - m_nStartHeight;
    const std::int64_t nEnd
        = (std::int64_t(pLast->GetHighestPitch()) + pLast->GetLowestPitch()) * 256 - m_nEndHeight;
    // The directions as they were before the new heights refit the stems.
    const bool bBothUp = !pFirst->IsStemDown() && !pLast->IsStemDown();
    ChangeStartPitch(pTransaction, BeamClamp(nStart));
    ChangeEndPitch(pTransaction, BeamClamp(nEnd));
    // Negating lengths is meant for beams whose two outer stems both pointed up; other beams are
    // done once the heights have changed.
    if (!bBothUp)
        return;
    const std::vector<CDurationChunk*> stems = m_stems;
    for (CDurationChunk* pChunk : stems) {
        auto* pStem = const_cast<CStemChunk*>(BeamChordStem(pChunk));
        // Stems the new heights have already turned down have no positive length any more and are
        // left alone, so none is turned twice.
        if (pStem && pStem->GetStemLength() > 0)
            pStem->ChangeHeight(pTransaction, BeamClamp(-std::int64_t(pStem->GetStemLength())));
    }
}

// --- Splitting, merging, deleting ----------------------------------------------------------------

void CBeamChunkData::SplitAt(CEditTransaction* pTransaction, CDurationChunk* pStem, bool bAfter)
{
    if (m_stems.empty() || std::find(m_stems.begin(), m_stems.end(), pStem) == m_stems.end())
        return;
    // The given stem stays in this beam, so if it is already the outermost one on that side there
    // is nothing to split off.
    if ((bAfter ? m_stems.back() : m_stems.front()) == pStem)
        return;
    CBeamChunkData* pNew = Create(pTransaction, GetStaff());
    if (!pNew)
        return;
    // Moves stems one at a time from the outer end until the given stem is outermost. Splitting A
    // B C D after B moves D, then C, and leaves A B; the new beam sorts them as they arrive.
    while (!m_stems.empty() && (bAfter ? m_stems.back() : m_stems.front()) != pStem) {
        CDurationChunk* pMoved = bAfter ? m_stems.back() : m_stems.front();
        const std::size_t nBefore = m_stems.size();
        Deassociate(pTransaction, pMoved);
        pNew->Associate(pTransaction, pMoved);
        // A stem that would not leave must not hold the loop.
        if (m_stems.size() >= nBefore)
            break;
    }
    // Both beams have a new outer stem, so the heights of both are worked out again.
    pNew->RecalcEndPitches(pTransaction);
    RecalcEndPitches(pTransaction);
}

void CBeamChunkData::SplitAfter(CEditTransaction* pTransaction, CDurationChunk* pStem)
{
    SplitAt(pTransaction, pStem, true);
}

void CBeamChunkData::SplitBefore(CEditTransaction* pTransaction, CDurationChunk* pStem)
{
    SplitAt(pTransaction, pStem, false);
}

void CBeamChunkData::MergeFrom(CEditTransaction* pTransaction, CBeamChunkData* pOther)
{
    if (!pOther || pOther == this)
        return;
    // Takes the front stem each time, because leaving the other beam shortens the list being read.
    // The size test ends the loop if a stem does not leave.
    while (!pOther->m_stems.empty()) {
        CDurationChunk* pStem = pOther->m_stems.front();
        const std::size_t nBefore = pOther->m_stems.size();
        pOther->Deassociate(pTransaction, pStem);
        Associate(pTransaction, pStem);
        if (pOther->m_stems.size() >= nBefore)
            break;
    }
    // The other beam is deleted once its stems have been handed over. The heights of this beam are
    // not recalculated here.
    pOther->Delete(pTransaction, 0);
}

bool CBeamChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    if (BeamRecords(pTransaction)) {
        // Undoing the deletion brings both heights back.
        pTransaction->Execute(std::make_unique<COpBeamPitchEx>(this, true, m_nStartHeight));
        pTransaction->Execute(std::make_unique<COpBeamPitchEx>(this, false, m_nEndHeight));
    }
    // Deassociate removes entries from the member list, so the loop walks a copy.
    const std::vector<CDurationChunk*> stems = m_stems;
    for (CDurationChunk* pStem : stems)
        Deassociate(pTransaction, pStem);
    if (BeamRecords(pTransaction))
        return pTransaction->Execute(std::make_unique<COpLongChunkDel>(this));
    return DeleteLongChunkDirect(this);
}

// Makes the beam follow its stems after they have moved. If they now stand on different staves the
// beam is deleted; if all moved to one other staff, the beam changes to that staff.
void CBeamChunkData::Recreate(CEditTransaction* pTransaction)
{
    if (m_stems.empty())
        return;
    CStaff* pStaff = nullptr;
    for (const CDurationChunk* pStem : m_stems) {
        const CMeasure* pMeasure = pStem->GetMeasure();
        CStaff* pStemStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        if (pStaff && pStemStaff != pStaff) {
            // Return at once: deleting the beam empties the list this loop is walking.
            Delete(pTransaction, 0);
            return;
        }
        pStaff = pStemStaff;
    }
    if (pStaff && pStaff != GetStaff()) {
        if (BeamRecords(pTransaction))
            pTransaction->Execute(std::make_unique<COpLongChunkChangeStaff>(this, pStaff));
        else
            SetStaff(pStaff);
    }
}

bool CBeamChunkData::IsMarked() const
{
    // One marked stem is not enough, since a beam needs two to join.
    return std::count_if(m_stems.begin(), m_stems.end(), [](const CDurationChunk* pStem) {
        return pStem->IsMarked();
    }) >= 2;
}

void CBeamChunkData::CopyTo(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap,
    int /*nExtra*/, int /*nOffset*/)
{
    CBeamChunkData* pNew = Create(pTransaction, pStaff);
    if (!pNew)
        return;
    // Looks up the pasted copy of each stem by the id of the original. Stems that were not pasted
    // are skipped, so the new beam may be shorter.
    for (const CDurationChunk* pStem : m_stems) {
        auto* pCopy = pPasteMap
            ? dynamic_cast<CDurationChunk*>(pPasteMap->FindPastedObject(pStem->GetObjectId()))
            : nullptr;
        if (pCopy)
            pNew->Associate(pTransaction, pCopy);
    }
    const CDurationChunk* pSource = GetFirstStem();
    const CDurationChunk* pTarget = pNew->GetFirstStem();
    if (!pSource || !pTarget || pTarget->GetTag() != CStemChunk::TAG)
        return;
    // A copy of part of the beam starts at another stem than this beam's heights were set for.
    const bool bWhole = pPasteMap && pNew->m_stems.size() == m_stems.size()
        && pPasteMap->FindPastedObject(pSource->GetObjectId()) == pTarget;
    // The stored heights fit the new beam only if every stem came along and the first one matches;
    // otherwise they are calculated afresh.
    if (!bWhole) {
        pNew->RecalcEndPitches(pTransaction);
        return;
    }
    if (pSource->GetTag() == CStemChunk::TAG) {
        const CNoteChunk* pSourceNote = static_cast<const CStemChunk*>(pSource)->GetFirstNote();
        const CNoteChunk* pTargetNote = static_cast<const CStemChunk*>(pTarget)->GetFirstNote();
        if (!pSourceNote || !pTargetNote)
            return;
        // The distance between the first notes, with the bits of 0x2F0000 masked out of both
        // codes, in units of 256 per step. Masked codes 5 and 8 give 768, which is added to both
        // heights, so the slope is kept.
        const std::int64_t nShift
            = (std::int64_t(pTargetNote->GetCode() & ~0x2F0000) - (pSourceNote->GetCode() & ~0x2F0000)) * 256;
        pNew->ChangeStartPitch(pTransaction, BeamClamp(m_nStartHeight + nShift));
        pNew->ChangeEndPitch(pTransaction, BeamClamp(m_nEndHeight + nShift));
    } else if (pSource->GetTag() == CTabulatureStemChunk::TAG) {
        // A tablature beam pasted onto chord stems has no heights that suit them, so they are
        // calculated from the new chords.
        pNew->RecalcEndPitches(pTransaction);
    }
}

// --- Voices --------------------------------------------------------------------------------------

void CBeamChunkData::ChangeStemsPermanentVoice(CEditTransaction* pTransaction, int nVoice)
{
    const std::vector<CDurationChunk*> stems = m_stems;
    for (CDurationChunk* pStem : stems) {
        // Stems that already have the voice are skipped, so no operation is recorded without a
        // change.
        if (pStem->GetPermanentVoice() == nVoice)
            continue;
        if (BeamRecords(pTransaction))
            pTransaction->Execute(std::make_unique<COpDurationChunkPermanentVoice>(pStem, nVoice));
        else
            pStem->SetPermanentVoice(nVoice);
    }
}

void CBeamChunkData::SetStemsVoice(CEditTransaction* pTransaction, int nVoice)
{
    // A copy is walked, so the loop does not depend on the member list staying the same while
    // voices change.
    const std::vector<CDurationChunk*> stems = m_stems;
    for (CDurationChunk* pStem : stems) {
        if (pStem->GetVoice() != nVoice)
            pStem->SetVoice(pTransaction, nVoice);
    }
}

} // namespace qm
