/*
 * Implements a pedal line that can run over several measures. The line lists its steps, which
 * stand in measures of their own, and keeps one drawn segment for each measure from the first step
 * to the last. Score order gives the steps their roles: the first presses, the last releases and
 * those between change the pedal. AddMember, RemoveMember and RebuildSegments therefore sort or
 * update the list and render the other steps' MIDI events again when roles may shift.
 * RebuildSegments fits the segments to the measures, then LayoutSegments gives them their extents,
 * lengths and steps. A step also owns visitors, chunks in other measures with control events of
 * their own.
 */
#include "score/symbols/longpedalchunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/spanneroperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/chunkanchor.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midichunkevents.h"
#include "midi/model/midimeasure.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/symbols/palettemodes.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qm {

const DWORD CLongPedalChunkData::TAG = MakeZAVTag("ped-");
const DWORD CLongPedalChunk::TAG = MakeZAVTag("ped~");
const DWORD CLongPedalStepChunk::TAG = MakeZAVTag("ped^");
const DWORD CLongPedalStepVisitingChunk::TAG = MakeZAVTag("lpv~");

QM_REGISTER_SCORE_CLASSES(CLongPedalChunkData)
{
    // Only the line and its steps are registered here. Segments are made by RebuildSegments and
    // visitors by their step, so both follow from what these two hold.
    registry.Register(
        CLongPedalChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            // The creation value becomes the style; Read replaces it when a record is loaded.
            return std::make_unique<CLongPedalChunkData>(args.id, args.nValue);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
    registry.Register(
        CLongPedalStepChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CLongPedalStepChunk>(args.id);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_MEASURE_CHUNK);
}

namespace {

constexpr UINT kDeletePedalGroup = 44132;

// Score order of a step: its bar column, then its position.
std::int64_t PedalStepOrder(const CLongPedalStepChunk* pStep)
{
    const CMeasure* pMeasure = pStep->GetMeasure();
    const CSystem* pColumn = pMeasure ? pMeasure->GetSystem() : nullptr;
    // The column fills the upper 32 bits, so the position decides only within one bar: column 2 at
    // position 100 sorts after column 1 at position 30000. A step without a measure or system
    // counts as column 0.
    return (std::int64_t(pColumn ? pColumn->GetIndex() : 0) << 32) + pStep->GetPosition();
}

DWORD* PedalIdCounter(const CStaff* pStaff)
{
    // Null without a staff or score; RebuildSegments then makes no new segments.
    CScore* pScore = pStaff ? pStaff->GetScore() : nullptr;
    return pScore ? pScore->GetIdCounter() : nullptr;
}

} // namespace

// --- Segment -------------------------------------------------------------------------------------

CLongPedalChunk::CLongPedalChunk(CLongPedalChunkData* pLine, DWORD id)
    : TSpannerSegment(TAG, pLine, id)
{
}

CLongPedalChunkData* CLongPedalChunk::GetLine() const
{
    // The constructor accepts nothing but a pedal line, so a static cast is enough. Callers still
    // test for null, because a line that is destroyed makes its segments forget it.
    return static_cast<CLongPedalChunkData*>(GetData());
}

void CLongPedalChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    const CLongPedalChunkData* pLine = GetLine();
    if (!pLine || !pDrawnObject)
        return;
    // Selection is kept on the line, so its segments in all measures take the selected color
    // together.
    painter.PushObjectColor(nFlags | (pLine->IsSelected() ? 1 : 0), -1, 0);
    const int nLeft = pDrawnObject->GetRefX();
    const int nRight = nLeft + GetToX() - GetFromX();
    // Start and end are those of the whole line as seen from this segment, so that a slope meets
    // its continuation in the next measure. With segments 30, 100 and 40 wide and the middle one
    // drawn at 200, the values are 170, 200, 300 and 340.
    const int nStart = nLeft - GetRawLengthBefore();
    const int nEnd = nRight + GetRawLengthAfter();
    if (pLine->IsStraight()) {
        painter.DrawPedalSlope(nStart, nLeft, nRight, nEnd, pLine->GetBasePitch(), pLine->GetHookEnd());
    } else {
        std::vector<int> notches;
        // A hidden re-pedalling still plays; the printed bracket shows no notch for it.
        for (const CLongPedalStepChunk* pStep : m_steps) {
            // Notches are counted from the segment's left edge: a step at x 75 in a segment that
            // starts at 20 gives 55. The first and last step are left out, as the bracket's ends
            // stand for them.
            if (pLine->IsInnerStep(pStep) && !pStep->IsHidden())
                notches.push_back(pStep->GetX() - GetFromX());
        }
        painter.DrawPedalBracket(nStart, nLeft, nRight, nEnd, pLine->GetBasePitch(), pLine->GetHookEnd(),
            notches.data(), int(notches.size()));
    }
    painter.PopColors(1);
}

void CLongPedalChunk::Layout(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject)
{
    const CLongPedalChunkData* pLine = GetLine();
    if (!pLine || !pDrawnObject)
        return;
    const auto add = [&](CLongPedalStepChunk* pStep, int y, int nKind, int nHandle) {
        // The drawn object starts at this segment's start x; the step's x is in its measure.
        const std::int64_t x = std::int64_t(pDrawnObject->GetRefX()) - GetFromX() + pStep->GetX();
        // The sum is made in 64 bits and clamped, so a far-off position cannot overflow the int
        // that is passed on.
        indices.push_back(RegisterChunkDrawing(pool, pDrawnObject->GetStaff(),
            int(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX)), y, nKind, pStep, nHandle));
    };
    using Step = CLongPedalStepChunk;
    for (CLongPedalStepChunk* pStep : m_steps) {
        if (pLine->IsInnerStep(pStep)) {
            // An inner step gets one handle, half way along the hook, that moves the step alone:
            // base pitch 100 and hook height 80 put it at 140.
            add(pStep, pLine->GetBasePitch() + pLine->GetProperty0() / 2, Step::INNER_HANDLE_KIND,
                Step::DRAG_STEP);
        } else {
            // An end step gets two handles at the same x, one on the line and one at the tip of
            // the hook. The added flag tells OnDrag which height to change along with the step.
            add(pStep, pLine->GetBasePitch(), Step::END_HANDLE_KIND, Step::DRAG_STEP | Step::DRAG_LINE);
            add(pStep, pLine->GetHookEnd(), Step::END_HANDLE_KIND, Step::DRAG_STEP | Step::DRAG_HOOK);
        }
    }
}

int CLongPedalChunk::GetToolId(int /*nPaletteState*/) const
{
    const CLongPedalChunkData* pLine = GetLine();
    return pLine && pLine->IsStraight() ? TOOL_STRAIGHT : TOOL_NOTCHED;
}

bool CLongPedalChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    // Either pedal tool deletes a line of either style.
    if ((nOptions & TOOL_FORCE)
        || ((modeFlags & PALETTE_DELETE) && (nToolId == TOOL_NOTCHED || nToolId == TOOL_STRAIGHT)))
        return true;
    // Returns at once, so a straight line refuses the notched tool in insert mode even if the
    // select flag is set as well.
    if ((modeFlags & PALETTE_INSERT) && nToolId == TOOL_NOTCHED)
        return GetLine() && GetLine()->GetStyle() == CLongPedalChunkData::STYLE_NOTCHED;
    // The hidden view counts only together with the insert flag and tool 0.
    return (modeFlags & PALETTE_SELECT)
        || ((modeFlags & (PALETTE_INSERT | PALETTE_HIDDEN_VIEW)) == (PALETTE_INSERT | PALETTE_HIDDEN_VIEW)
            && nToolId == 0);
}

void CLongPedalChunk::PlaceDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int /*nUnitWidth*/, std::vector<int>& indices)
{
    const CLongPedalChunkData* pLine = GetLine();
    if (!pLine)
        return;
    // The hook can point up or down from the line, so the two heights are put in order before they
    // become the box.
    const int nTop = std::max(pLine->GetBasePitch(), pLine->GetHookEnd());
    const int nBottom = std::min(pLine->GetBasePitch(), pLine->GetHookEnd());
    const int nIndex = pool.Allocate();
    // The segment's start is passed twice: as the left edge and as the reference x from which Draw
    // and Layout count.
    pool.Get(nIndex)->Set(
        this, nXOffset + GetFromX(), nBottom, nXOffset + GetToX(), nTop, nXOffset + GetFromX());
    indices.push_back(nIndex);
}

// --- Line ----------------------------------------------------------------------------------------

CLongPedalChunkData::CLongPedalChunkData(DWORD id, int nStyle)
    : CLongChunkData(TAG, id)
    , m_nStyle(nStyle)
{
}

CLongPedalChunkData::~CLongPedalChunkData()
{
    // Neither segments nor steps are deleted here; they just lose their pointer to the line. A
    // step that has meanwhile been given another partner keeps it.
    for (CLongPedalChunk* pSegment : m_segments)
        pSegment->ForgetData();
    for (CLongPedalStepChunk* pStep : m_steps)
        if (pStep->GetPartner() == this)
            pStep->SetPartner(nullptr);
}

void CLongPedalChunkData::Read(CZAVReader& reader)
{
    CLongChunkData::Read(reader);
    m_nStyle = reader.ReadU16();
    m_nLinePosition = int(reader.ReadU32());
    m_nHookHeight = int(reader.ReadU32());
    const WORD nCount = reader.ReadU16();
    // The count comes from the file, so it is checked against four bytes for each id before the
    // loop trusts it.
    if (!reader.RequireCount(nCount, 4))
        return;
    // Only ids are known at this point; AttachChild takes in the steps themselves when they turn
    // up.
    for (WORD i = 0; i < nCount; ++i)
        AddBoundId(reader.ReadU32());
}

void CLongPedalChunkData::WriteBody(CZAVWriter& writer)
{
    CLongChunkData::WriteBody(writer);
    // Must mirror Read: 2 bytes of style, 4 for each height, 2 for the count, then the ids.
    writer.Write(DWORD(m_nStyle), 2);
    writer.Write(DWORD(m_nLinePosition), 4);
    writer.Write(DWORD(m_nHookHeight), 4);
    writer.Write(DWORD(m_steps.size()), 2);
    for (const CLongPedalStepChunk* pStep : m_steps)
        writer.WriteObjectId(pStep->GetObjectId());
}

void CLongPedalChunkData::AttachChild(CScoreObject* pObject)
{
    auto* pStep = dynamic_cast<CLongPedalStepChunk*>(pObject);
    if (!pStep) {
        CLongChunkData::AttachChild(pObject);
        return;
    }
    // Without a row of bound ids the line has not named any step, so there is nothing to match.
    if (GetLinkRowCount() <= ROW_BOUND)
        return;
    const auto& ids = GetLinkRow(ROW_BOUND);
    // A step joins only if the line's record names its id and it is not listed yet. Unlike
    // AddMember, this path sets the partner directly and renders no MIDI events.
    if (std::find(ids.begin(), ids.end(), pStep->GetObjectId()) == ids.end()
        || std::find(m_steps.begin(), m_steps.end(), pStep) != m_steps.end())
        return;
    m_steps.push_back(pStep);
    pStep->SetPartner(this);
    SortSteps();
}

CLongPedalChunkData* CLongPedalChunkData::Create(CEditTransaction* pTransaction, int nStyle, CMeasure* pFirst,
    int nFirstPosition, CMeasure* pLast, int nLastPosition)
{
    CStaff* pStaff = pFirst ? pFirst->GetStaff() : nullptr;
    if (!pTransaction || !pStaff || !pLast)
        return nullptr;
    const DWORD id = pTransaction->NewObjectId();
    // The line has to exist on the staff before its steps, since Insert associates each step with
    // it. The operation creates the object, so it is fetched back by its id.
    if (!pTransaction->Execute(std::make_unique<COpLongChunkCreate>(pStaff, TAG, id, nStyle)))
        return nullptr;
    auto* pLine = dynamic_cast<CLongPedalChunkData*>(pStaff->FindLongChunkData(id));
    if (!pLine)
        return nullptr;
    CLongPedalStepChunk::Insert(pTransaction, pFirst, nFirstPosition, pLine);
    CLongPedalStepChunk::Insert(pTransaction, pLast, nLastPosition, pLine);
    return pLine;
}

void CLongPedalChunkData::SortSteps()
{
    std::stable_sort(
        m_steps.begin(), m_steps.end(), [](const CLongPedalStepChunk* a, const CLongPedalStepChunk* b) {
            return PedalStepOrder(a) < PedalStepOrder(b);
        });
}

TPedalEvents::Kind CLongPedalChunkData::GetStepKind(const CLongPedalStepChunk* pStep) const
{
    auto it = std::find(m_steps.begin(), m_steps.end(), pStep);
    if (it == m_steps.end())
        return TPedalEvents::NONE;
    // The front is tested before the back, so a line with a single step presses and has no
    // release. Four steps give press, change, change, release. The answer holds only while the
    // list is sorted.
    if (it == m_steps.begin())
        return TPedalEvents::PRESS;
    return it + 1 == m_steps.end() ? TPedalEvents::RELEASE : TPedalEvents::CHANGE;
}

bool CLongPedalChunkData::IsInnerStep(const CLongPedalStepChunk* pStep) const
{
    return GetStepKind(pStep) == TPedalEvents::CHANGE;
}

bool CLongPedalChunkData::AddMember(CChunk* pMember)
{
    auto* pStep = dynamic_cast<CLongPedalStepChunk*>(pMember);
    if (!pStep || std::find(m_steps.begin(), m_steps.end(), pStep) != m_steps.end())
        return false;
    m_steps.push_back(pStep);
    // Sorted before SetLine, because SetLine renders the step's events and their kind depends on
    // the step's place in the list.
    SortSteps();
    pStep->SetLine(this);
    RenderOtherSteps(pStep);
    return true;
}

bool CLongPedalChunkData::RemoveMember(CChunk* pMember)
{
    auto* pStep = dynamic_cast<CLongPedalStepChunk*>(pMember);
    // A member of another class becomes null in the cast, is not found and ends in the same false.
    auto it = std::find(m_steps.begin(), m_steps.end(), pStep);
    if (it == m_steps.end())
        return false;
    // The step's own events go first, while it is still listed; after the erase its neighbours are
    // rendered with their new roles. If the last of three steps leaves, the middle one turns from
    // change to release.
    pStep->SetLine(nullptr);
    m_steps.erase(std::find(m_steps.begin(), m_steps.end(), pStep));
    RenderOtherSteps(pStep);
    return true;
}

void CLongPedalChunkData::RenderOtherSteps(const CLongPedalStepChunk* pChanged)
{
    // A step that comes or goes can make the first or last step an inner one, or the reverse.
    for (CLongPedalStepChunk* pStep : m_steps) {
        // SetLine has already dealt with the changed step. Null, as RebuildSegments passes it,
        // leaves no step out.
        if (pStep != pChanged)
            pStep->RenderControlEvents();
    }
}

void CLongPedalChunkData::CollectMembers(std::vector<CChunk*>& members) const
{
    members.insert(members.end(), m_steps.begin(), m_steps.end());
}

void CLongPedalChunkData::OnEndRemoved(CLongChunkEnd* pEnd)
{
    CLongChunkData::OnEndRemoved(pEnd);
    // The pointer is dropped here so that later sorting and layout do not meet a step that is
    // gone.
    m_steps.erase(std::remove(m_steps.begin(), m_steps.end(), pEnd), m_steps.end());
}

void CLongPedalChunkData::OnSegmentRemoved(CLongChunk* pSegment)
{
    m_segments.erase(std::remove(m_segments.begin(), m_segments.end(), pSegment), m_segments.end());
}

void CLongPedalChunkData::RebuildSegments()
{
    std::vector<CLongPedalChunk*> old;
    // The old segments are set aside and matched by measure, so a measure that stays covered keeps
    // its segment and id. If a line moves from bars 3 to 5 to bars 4 to 6, the segments of 4 and 5
    // stay, 6 gets a new one and that of 3 is removed.
    old.swap(m_segments);
    // The order before sorting is kept to tell at the end whether any step changed its role.
    const std::vector<CLongPedalStepChunk*> unsorted = m_steps;
    SortSteps();
    CStaff* pStaff = GetStaff();
    CMeasure* pFirst = m_steps.empty() ? nullptr : m_steps.front()->GetMeasure();
    CMeasure* pLast = m_steps.empty() ? nullptr : m_steps.back()->GetMeasure();
    DWORD* pCounter = PedalIdCounter(pStaff);
    // Runs from the first step's measure up to and including the last one's. Without steps or a
    // staff it does not run at all, and the old segments are all removed below.
    for (CMeasure* pMeasure = pFirst; pStaff && pMeasure && pLast;
         pMeasure = pStaff->GetNextMeasure(pMeasure)) {
        auto it = std::find_if(
            old.begin(), old.end(), [&](const CLongPedalChunk* p) { return p->GetMeasure() == pMeasure; });
        if (it != old.end()) {
            m_segments.push_back(*it);
            old.erase(it);
        } else if (pCounter) {
            auto* pSegment = new CLongPedalChunk(this, NextObjectId(*pCounter));
            pSegment->SetPositionDirect(CLongChunk::SEGMENT_POSITION);
            m_segments.push_back(pSegment);
            pSegment->Attach(pMeasure);
        }
        if (pMeasure == pLast)
            break;
    }
    for (CLongPedalChunk* pSegment : old) {
        // The link is cut before the segment goes, so its removal does not reach back into this
        // line. A segment that stands in a measure is taken out through DeleteDirect; a loose one
        // is simply deleted.
        pSegment->ForgetData();
        if (pSegment->GetMeasure())
            pSegment->DeleteDirect();
        else
            delete pSegment;
    }
    LayoutSegments();
    // A step moved past another changes which steps press, change and release.
    if (m_steps != unsorted)
        RenderOtherSteps(nullptr);
}

void CLongPedalChunkData::LayoutSegments()
{
    if (m_segments.empty())
        return;
    for (CLongPedalChunk* pSegment : m_segments) {
        const CMeasure* pMeasure = pSegment->GetMeasure();
        pSegment->SetExtent(0, pMeasure ? pMeasure->GetWidth() : 0);
    }
    // Each segment covers its whole measure at first; now the front one is cut at the first step
    // and the back one at the last. Each cut keeps the other edge, so it also works when both are
    // the same segment: steps at 40 and 150 in a measure 200 wide give 40 to 200, then 40 to 150.
    // While there are segments there must be a step, since front() and back() need one.
    m_segments.front()->SetExtent(m_steps.front()->GetX(), m_segments.front()->GetToX());
    m_segments.back()->SetExtent(m_segments.back()->GetFromX(), m_steps.back()->GetX());
    std::vector<int> widths;
    int nTotal = 0;
    for (const CLongPedalChunk* pSegment : m_segments) {
        widths.push_back(pSegment->GetToX() - pSegment->GetFromX());
        nTotal += widths.back();
    }
    // The stored length is at least 1, even if the steps stand at the same x. The lengths below
    // use nTotal itself, so they add up exactly.
    m_nLength = nTotal < 2 ? 1 : nTotal;
    int nBefore = 0;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        // Widths 30, 100 and 40 give the pairs (0, 140), (30, 40) and (130, 0).
        m_segments[i]->SetLengths(nBefore, nTotal - nBefore - widths[i]);
        nBefore += widths[i];
    }
    SortSteps();
    std::size_t nSegment = 0;
    for (CLongPedalChunk* pSegment : m_segments)
        pSegment->ClearSteps();
    for (CLongPedalStepChunk* pStep : m_steps) {
        // Steps and segments both run in score order, so the index only moves forward and several
        // steps can share a segment. A step whose measure has no segment uses up the index, and
        // the steps after it are not assigned either.
        while (nSegment < m_segments.size() && m_segments[nSegment]->GetMeasure() != pStep->GetMeasure())
            ++nSegment;
        if (nSegment == m_segments.size())
            break;
        m_segments[nSegment]->AddStep(pStep);
    }
}

bool CLongPedalChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        while (!m_steps.empty()) {
            CLongPedalStepChunk* pStep = m_steps.front();
            // Taking the step off the line first shortens the list, which ends the loop, and
            // leaves the step without a line when it is deleted.
            RemoveMember(pStep);
            pStep->DeleteDirect();
        }
        return DeleteLongChunkDirect(this);
    }
    CEditGroup group(pTransaction, kDeletePedalGroup);
    // These two set the values the line already has. They come before the deletion so that undo,
    // which runs backwards, restores them once the line is there again.
    pTransaction->Execute(std::make_unique<COpLongChunkBasePitchEx>(this, m_nLinePosition));
    pTransaction->Execute(std::make_unique<COpLongChunkProperty>(this, 0, m_nHookHeight));
    while (!m_steps.empty()) {
        // A deletion that fails can leave the step at the front of the list; without the break the
        // loop would try it forever.
        if (!m_steps.front()->DeleteStep(pTransaction))
            break;
    }
    return pTransaction->Execute(std::make_unique<COpLongChunkDel>(this));
}

void CLongPedalChunkData::CollectSegments(std::vector<CLongChunk*>& segments) const
{
    segments.insert(segments.end(), m_segments.begin(), m_segments.end());
}

CLongChunk* CLongPedalChunkData::GetFirstSegment() const
{
    return m_segments.empty() ? nullptr : m_segments.front();
}

CLongChunk* CLongPedalChunkData::GetLastSegment() const
{
    return m_segments.empty() ? nullptr : m_segments.back();
}

void CLongPedalChunkData::CopyTo(CStaff* pStaff, CEditTransaction* pTransaction,
    CPasteAssociationsMap* /*pPasteMap*/, int nFirstBar, int nOffset)
{
    if (!pStaff || !pTransaction)
        return;
    // The copy keeps the source's style, so a straight line stays straight.
    const DWORD id = pTransaction->NewObjectId();
    if (!pTransaction->Execute(std::make_unique<COpLongChunkCreate>(pStaff, TAG, id, m_nStyle)))
        return;
    auto* pCopy = dynamic_cast<CLongPedalChunkData*>(pStaff->FindLongChunkData(id));
    if (!pCopy)
        return;
    // Line height and hook are set before the steps arrive; the steps then join the finished line
    // one by one.
    pCopy->CopyPropertiesFrom(pTransaction, this);
    // Runs over a copy of the list, since each Insert performs edits on a staff that may be the
    // source's own.
    for (const CLongPedalStepChunk* pStep : std::vector<CLongPedalStepChunk*>(m_steps)) {
        const CMeasure* pSource = pStep->GetMeasure();
        const CSystem* pColumn = pSource ? pSource->GetSystem() : nullptr;
        // nFirstBar works as a shift added to the source's bar: with 4, a step in column 2 goes to
        // bar 6. PasteTarget then applies nOffset and settles the final measure and position. A
        // step with no target is left out of the copy.
        CMeasure* pTarget = pColumn ? pStaff->GetMeasure(nFirstBar + pColumn->GetIndex()) : nullptr;
        int nPosition = 0;
        pTarget = pTarget ? CMeasureChunk::PasteTarget(pTarget, pStep->GetPosition(), nOffset, &nPosition)
                          : nullptr;
        if (pTarget)
            CLongPedalStepChunk::Insert(pTransaction, pTarget, nPosition, pCopy);
    }
}

bool CLongPedalChunkData::UpdateMarked()
{
    // The qualified call clears the mark of this object alone; the steps' marks are still needed
    // as input below.
    CScoreObject::SetMarked(false);
    bool bIncluded = IsSelected();
    for (const CLongPedalStepChunk* pStep : m_steps) {
        const CMeasure* pMeasure = pStep->GetMeasure();
        // One step that is marked, or whose measure is wholly selected, brings in the whole line.
        // All steps are then marked together, because WriteBody lists the ids of every one of
        // them.
        if ((pMeasure && pMeasure->IsWholeSelected()) || pStep->IsMarked())
            bIncluded = true;
    }
    // A line without steps is left out even when it is selected.
    if (!bIncluded || m_steps.empty())
        return false;
    for (CLongPedalStepChunk* pStep : m_steps)
        pStep->SetMarked(true);
    CScoreObject::SetMarked(true);
    return true;
}

void CLongPedalChunkData::CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther)
{
    // A source of another class changes nothing. The style is not among the copied values; a line
    // gets it when it is created.
    const auto* pSource = dynamic_cast<const CLongPedalChunkData*>(pOther);
    if (!pSource)
        return;
    ChangeBasePitch(pTransaction, pSource->m_nLinePosition);
    ChangeProperty0(pTransaction, pSource->m_nHookHeight);
}

// --- Step ----------------------------------------------------------------------------------------

CLongPedalStepChunk::CLongPedalStepChunk(DWORD id)
    : CLongChunkEnd(TAG, id)
{
}

CLongPedalStepChunk::~CLongPedalStepChunk()
{
    DetachControlEvents(true);
    while (!m_visitors.empty()) {
        CLongPedalStepVisitingChunk* pVisitor = m_visitors.back();
        // The entry is removed and the owner forgotten before the visitor goes, so its destructor
        // does not call OnVisitorRemoved on a list that is being emptied.
        m_visitors.pop_back();
        pVisitor->ForgetOwner();
        if (pVisitor->GetMeasure())
            pVisitor->DeleteDirect();
        else
            delete pVisitor;
    }
}

CLongPedalStepChunk* CLongPedalStepChunk::Insert(
    CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, CLongPedalChunkData* pLine)
{
    if (!pTransaction || !pMeasure || !pLine)
        return nullptr;
    const DWORD id = pTransaction->NewObjectId();
    if (pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpMeasureChunkIns>(pMeasure, TAG, nPosition, id, 0));
    else
        CreateMeasureChunkDirect(TAG, id, pMeasure, nPosition, 0);
    // Both ways create the step under the given id, so finding it in the measure also tells
    // whether that worked.
    auto* pStep = dynamic_cast<CLongPedalStepChunk*>(pMeasure->FindChunk(id));
    if (!pStep)
        return nullptr;
    // Comes last, because the step has to stand in its measure before the line can sort it in and
    // work out its role.
    pLine->Associate(pTransaction, pStep);
    return pStep;
}

CLongPedalChunkData* CLongPedalStepChunk::GetLine() const
{
    return dynamic_cast<CLongPedalChunkData*>(GetPartner());
}

void CLongPedalStepChunk::SetLine(CLongPedalChunkData* pLine)
{
    // Events made under the old line are taken away from the step and its visitors before the
    // partner changes. Without a new line the step has no role, so nothing is rendered.
    DetachControlEvents(true);
    for (CLongPedalStepVisitingChunk* pVisitor : m_visitors)
        pVisitor->DetachControlEvents(true);
    SetPartner(pLine);
    if (pLine)
        RenderControlEvents();
}

void CLongPedalStepChunk::RenderControlEvents()
{
    auto render = [](CMeasureChunk* pChunk) {
        // The step and each visitor are rendered into the MIDI measure of the bar they stand in; a
        // chunk without one is skipped.
        if (CMidiMeasure* pMidiMeasure
            = pChunk->GetMeasure() ? pChunk->GetMeasure()->GetMidiMeasure() : nullptr)
            SyncChunkToMidi(pChunk, pMidiMeasure, nullptr);
    };
    render(this);
    for (CLongPedalStepVisitingChunk* pVisitor : m_visitors)
        render(pVisitor);
}

TPedalEvents::Kind CLongPedalStepChunk::GetEventKind() const
{
    const CLongPedalChunkData* pLine = GetLine();
    return pLine ? pLine->GetStepKind(this) : TPedalEvents::NONE;
}

bool CLongPedalStepChunk::DeleteStep(CEditTransaction* pTransaction)
{
    CLongPedalChunkData* pLine = GetLine();
    // The step leaves its line before it is deleted, so the remaining steps get their new roles
    // while it still exists. If the recorded operation fails, the step is kept. A step without a
    // line goes straight to the deletion.
    if (pLine) {
        if (pTransaction && pTransaction->IsRecording()) {
            if (!pTransaction->Execute(std::make_unique<COpLongChunkDeassociate>(pLine, this)))
                return false;
        } else {
            pLine->DeassociateDirect(this);
        }
    }
    return CMeasureChunk::Delete(pTransaction);
}

bool CLongPedalStepChunk::Attach(CMeasure* pMeasure)
{
    if (!CLongChunkEnd::Attach(pMeasure))
        return false;
    // Visitors depend on where the step stands, so the base class has to take the new measure
    // first.
    SyncVisitors();
    return true;
}

void CLongPedalStepChunk::SetPositionDirect(int nPosition)
{
    CLongChunkEnd::SetPositionDirect(nPosition);
    SyncVisitors();
}

void CLongPedalStepChunk::SyncVisitors()
{
    // Handed over as a copy, because AddVisitor and OnVisitorRemoved change m_visitors during the
    // call.
    SyncPedalVisitors(*this, std::vector<CMeasureChunk*>(m_visitors.begin(), m_visitors.end()),
        [this](CMeasure* pTarget) { AddVisitor(pTarget); });
}

CLongPedalStepVisitingChunk* CLongPedalStepChunk::AddVisitor(CMeasure* pTarget)
{
    return static_cast<CLongPedalStepVisitingChunk*>(AddPedalVisitor(*this, pTarget, [this](DWORD id) {
        auto* pVisitor = new CLongPedalStepVisitingChunk(id, this);
        // Listed as soon as it is made, so that the step owns it from the start. The cast above
        // holds because this factory makes no other class.
        m_visitors.push_back(pVisitor);
        return pVisitor;
    }));
}

void CLongPedalStepChunk::OnVisitorRemoved(CLongPedalStepVisitingChunk* pVisitor)
{
    m_visitors.erase(std::remove(m_visitors.begin(), m_visitors.end(), pVisitor), m_visitors.end());
}

void CLongPedalStepChunk::OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction)
{
    CLongPedalChunkData* pLine = GetLine();
    if (!pLine)
        return;
    if (drag.nKind & DRAG_LINE)
        pLine->ChangeBasePitch(pTransaction, y);
    if (drag.nKind & DRAG_HOOK)
        pLine->ChangeProperty0(pTransaction, y - pLine->GetBasePitch());
    // A handle that also moves the line or the hook leaves the step where it is until the pointer
    // leaves the step's x.
    if ((drag.nKind & DRAG_STEP) && (drag.nKind == DRAG_STEP || x - drag.nXOffset != GetX())) {
        // With a staff, the position is handed on without a limit and the step can end up in
        // another measure; without one, it stays in its measure and is held within 0 to 32768.
        if (drag.pStaff)
            MoveToPosition(drag.pStaff, PositionFromX(x - drag.nXOffset), pTransaction);
        else
            SetPosition(pTransaction, std::clamp(PositionFromX(x - drag.nXOffset), 0, 32768));
        // The step may now stand in another measure or beyond another step, so segments and roles
        // are worked out again.
        pLine->RebuildSegments();
        // Asked after the move, so it is the step's present measure whose MIDI data is
        // invalidated.
        if (CMidiMeasure* pMidiMeasure = GetMeasure() ? GetMeasure()->GetMidiMeasure() : nullptr)
            pMidiMeasure->Invalidate(false);
    }
}

// --- Step visitor --------------------------------------------------------------------------------

CLongPedalStepVisitingChunk::CLongPedalStepVisitingChunk(DWORD id, CLongPedalStepChunk* pOwner)
    : CMeasureChunk(TAG, id)
    , m_pOwner(pOwner)
{
}

CLongPedalStepVisitingChunk::~CLongPedalStepVisitingChunk()
{
    DetachControlEvents(true);
    // The owner is still set only when the visitor goes by itself; a step that is destroyed has
    // cut this link beforehand.
    if (m_pOwner)
        m_pOwner->OnVisitorRemoved(this);
}

} // namespace qm
