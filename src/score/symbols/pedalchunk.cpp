/*
 * Implements the pedal mark and the copies of it, called visitors, that stand in the other staves
 * of the same grand staff. The owner, CPedalChunk, lists its visitors and brings them into line
 * through SyncVisitors whenever it is attached or its position is set directly. A visitor points
 * back to its owner, hands time moves to it and leaves its list when destroyed. The helpers work
 * on plain measure chunks and callbacks, so they do not depend on the pedal classes.
 */
#include "score/symbols/pedalchunk.h"

#include "editing/edittransaction.h"
#include "framework/io/zavformat.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/palettemodes.h"

#include <algorithm>

namespace qm {

const DWORD CPedalChunk::TAG = MakeZAVTag("pedl");
const DWORD CVisitingPedalChunk::TAG = MakeZAVTag("pdv~");

QM_REGISTER_SCORE_CLASSES(CPedalChunk)
{
    // Only the owner's tag is registered here; visitors are made by AddVisitor, which can give
    // them their owner.
    registry.Register(
        CPedalChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CPedalChunk>(args.id, args.nValue);
        },
        SCORE_ROLE_SIMPLE_SYMBOL | SCORE_ROLE_RECORD);
}

// --- Events --------------------------------------------------------------------------------------

int TPedalEvents::Voice(Kind kind, int nIndex)
{
    // Events lie voice by voice, two per voice for a press and three for a change, and the index
    // wraps after four voices. Press index 5 gives 5 / 2 = 2, and change index 7 gives 7 / 3 = 2.
    switch (kind) {
    case PRESS:
        return (nIndex / 2) % 4;
    case CHANGE:
        return (nIndex / 3) % 4;
    default:
        return nIndex % 4;
    }
}

int TPedalEvents::Value(Kind kind, int nIndex)
{
    // The last event of each voice's run carries 127 and those before it 0: a press runs 0, 127
    // and a change 0, 0, 127. Other kinds have only zeros. This grouping must match the one in
    // Voice.
    switch (kind) {
    case PRESS:
        return nIndex % 2 == 1 ? 127 : 0;
    case CHANGE:
        return nIndex % 3 == 2 ? 127 : 0;
    default:
        return 0;
    }
}

void MovePedalToMidiTime(
    CMeasureChunk& chunk, CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime)
{
    CMeasure* pMeasure = chunk.GetMeasure();
    CMeasure* pTarget = MeasureInMidiColumn(pMeasure, pMidiMeasure);
    if (!pMeasure || !pTarget)
        return;
    // The measure changes first, because the position below is worked out in the target measure.
    // If the change is refused, the position stays as it was too.
    if (pTarget != pMeasure && !chunk.ChangeMeasure(pTransaction, pTarget))
        return;
    int nPosition = pTarget->TimeToPosition(DWORD(nTime));
    if (nPosition == chunk.GetPosition())
        return;
    // Starts as the wanted position, so it holds a usable value even if the check refuses without
    // writing one.
    int nAdjusted = nPosition;
    if (!chunk.ValidatePosition(nPosition, &nAdjusted))
        nPosition = nAdjusted;
    chunk.SetPosition(pTransaction, nPosition);
}

namespace {

// The staves of the owner's grand-staff group: upwards while grouped, ending with the group's
// first staff, then downwards, ending with its last.
std::vector<CStaff*> PedalGroupStaves(CStaff* pOwnStaff)
{
    std::vector<CStaff*> staves;
    CSystemManager* pManager = pOwnStaff ? pOwnStaff->GetSystemManager() : nullptr;
    if (!pManager)
        return staves;
    const int nOwn = pOwnStaff->GetRowIndex();
    // Both walks start at the own staff, so a staff outside a grand staff ends them at once and
    // the list stays empty. With a group on rows 2 to 4 and the owner on row 3, the result is rows
    // 2 and 4.
    for (int nStep : { -1, 1 }) {
        const DWORD closing = nStep < 0 ? CStaff::GROUP_GRAND_STAFF_START : CStaff::GROUP_GRAND_STAFF_END;
        for (int i = nOwn; i >= 0 && i < pManager->GetStaffCount(); i += nStep) {
            CStaff* pStaff = pManager->GetStaff(i);
            const DWORD flags = pStaff ? pStaff->GetGroupFlags() : 0;
            if (!(flags & CStaff::GROUP_GRAND_STAFF))
                break;
            if (pStaff != pOwnStaff)
                staves.push_back(pStaff);
            // Tested after the staff is added, so the group's outermost staff is included and a
            // neighbouring group is not entered.
            if (flags & closing)
                break;
        }
    }
    return staves;
}

} // namespace

// Works in three passes: drop visitors that no longer belong, move the rest to the owner's
// position, then add one for each group staff still lacking it. Deleting a visitor changes the
// owner's list, so the caller must pass a copy of that list and not the list itself.
void SyncPedalVisitors(CMeasureChunk& owner, const std::vector<CMeasureChunk*>& visitors,
    const std::function<void(CMeasure* pTarget)>& addVisitor)
{
    CMeasure* pMeasure = owner.GetMeasure();
    CStaff* pOwnStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    std::vector<CMeasureChunk*> kept;
    for (CMeasureChunk* pVisitor : visitors) {
        CMeasure* pVisited = pVisitor->GetMeasure();
        // While the owner has no measure nothing counts as outside, so its visitors are kept and
        // only their positions follow.
        const bool bOutside = pMeasure
            && (!pVisited || pVisited->GetSystem() != pMeasure->GetSystem()
                || !pOwnStaff->IsInGrandStaffWith(pVisited->GetStaff()));
        if (bOutside)
            pVisitor->DeleteDirect(); // leaves the owner's list
        else
            kept.push_back(pVisitor);
    }
    for (CMeasureChunk* pVisitor : kept) {
        if (pVisitor->GetMeasure())
            pVisitor->SetPositionAndRefresh(owner.GetPosition());
        else
            pVisitor->CMeasureChunk::SetPositionDirect(owner.GetPosition());
    }
    CSystem* pColumn = pMeasure ? pMeasure->GetSystem() : nullptr;
    if (!pColumn)
        return;
    for (CStaff* pStaff : PedalGroupStaves(pOwnStaff)) {
        // The target is the measure in the owner's system on the other staff's row; a row without
        // a measure gets no visitor.
        CMeasure* pTarget = pColumn->GetMeasure(pStaff->GetRowIndex());
        const bool bVisited = std::any_of(
            kept.begin(), kept.end(), [&](const CMeasureChunk* p) { return p->GetMeasure() == pTarget; });
        if (!pTarget || bVisited)
            continue;
        addVisitor(pTarget);
    }
}

CMeasureChunk* AddPedalVisitor(
    const CMeasureChunk& owner, CMeasure* pTarget, const std::function<CMeasureChunk*(DWORD id)>& make)
{
    CScore* pScore = pTarget ? pTarget->GetScore() : nullptr;
    if (!pScore || !pScore->GetIdCounter())
        return nullptr;
    // An id is taken from the score's counter only once the target and counter are known to exist,
    // so a failed call uses none up.
    CMeasureChunk* pVisitor = make(NextObjectId(*pScore->GetIdCounter()));
    // The position is set before attaching, so the visitor enters its measure already at the
    // owner's place.
    pVisitor->CMeasureChunk::SetPositionDirect(owner.GetPosition());
    pVisitor->Attach(pTarget);
    return pVisitor;
}

// --- CPedalBaseChunk -----------------------------------------------------------------------------

CPedalBaseChunk::CPedalBaseChunk(DWORD tag, DWORD id, int nType)
    : CSimpleMeasureChunk(tag, id, DEFAULT_POSITION)
{
    SetType(nType);
}

CPedalBaseChunk::~CPedalBaseChunk()
{
    DetachControlEvents(true);
}

void CPedalBaseChunk::SetType(int nType)
{
    SetKind(nType);
    // The qualified call sets this object's width alone and bypasses the override in CPedalChunk.
    // That matters in the constructor, where the visitor list does not exist yet.
    CPedalBaseChunk::UpdateWidth();
}

void CPedalBaseChunk::UpdateWidth()
{
    // Any other type keeps the width it had.
    if (GetType() == TYPE_PRESS)
        SetWidth(3);
    else if (GetType() == TYPE_RELEASE)
        SetWidth(2);
}

// --- CPedalChunk ---------------------------------------------------------------------------------

CPedalChunk::CPedalChunk(DWORD id, int nType)
    : CPedalBaseChunk(TAG, id, nType)
{
}

CPedalChunk::~CPedalChunk()
{
    // Each visitor is taken off the list and told to forget its owner before it goes, so that its
    // destructor does not call back into a pedal being destroyed. One standing in a measure is
    // removed through DeleteDirect; one without a measure is deleted here.
    while (!m_visitors.empty()) {
        CVisitingPedalChunk* pVisitor = m_visitors.back();
        m_visitors.pop_back();
        pVisitor->ForgetOwner();
        if (pVisitor->GetMeasure())
            pVisitor->DeleteDirect();
        else
            delete pVisitor;
    }
}

CPedalChunk* CPedalChunk::Insert(CEditTransaction* pTransaction, CMeasure* pMeasure, int nType, int nPosition)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    return dynamic_cast<CPedalChunk*>(
        pTransaction->InsertSimpleMeasureChunk(pMeasure, TAG, nType, nPosition));
}

bool CPedalChunk::Attach(CMeasure* pMeasure)
{
    if (!CPedalBaseChunk::Attach(pMeasure))
        return false;
    // Must follow the base call, because the visitors are placed from the measure the pedal has
    // just joined.
    SyncVisitors();
    return true;
}

void CPedalChunk::SetPositionDirect(int nPosition)
{
    CPedalBaseChunk::SetPositionDirect(nPosition);
    SyncVisitors();
}

void CPedalChunk::UpdateWidth()
{
    CPedalBaseChunk::UpdateWidth();
    // Passes the owner's type on, so each visitor takes the matching width as well.
    for (CVisitingPedalChunk* pVisitor : m_visitors)
        pVisitor->SetType(GetType());
}

void CPedalChunk::SyncVisitors()
{
    // Hands over a copy of the list, since deleted visitors erase themselves from m_visitors
    // during the loop.
    SyncPedalVisitors(*this, std::vector<CMeasureChunk*>(m_visitors.begin(), m_visitors.end()),
        [this](CMeasure* pTarget) { AddVisitor(pTarget); });
}

CVisitingPedalChunk* CPedalChunk::AddVisitor(CMeasure* pTarget)
{
    return static_cast<CVisitingPedalChunk*>(AddPedalVisitor(*this, pTarget, [this](DWORD id) {
        auto* pVisitor = new CVisitingPedalChunk(id, this);
        // Listed before AddPedalVisitor attaches it, so the owner already knows the visitor by
        // then.
        m_visitors.push_back(pVisitor);
        return pVisitor;
    }));
}

void CPedalChunk::OnVisitorRemoved(CVisitingPedalChunk* pVisitor)
{
    // Does nothing for a visitor that is no longer listed.
    m_visitors.erase(std::remove(m_visitors.begin(), m_visitors.end(), pVisitor), m_visitors.end());
}

void CPedalChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    // On false nothing is drawn and no colour is popped, so the pop below pairs with a successful
    // push.
    if (!PushSymbolColour(painter, pDrawnObject, nFlags))
        return;
    painter.DrawPedal(pDrawnObject->GetRefX(), GetPitch(), GetType());
    painter.PopColors(1);
}

bool CPedalChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    const bool bHiddenView
        = (modeFlags & (PALETTE_INSERT | PALETTE_HIDDEN_VIEW)) == (PALETTE_INSERT | PALETTE_HIDDEN_VIEW);
    // Delete mode needs one of the two pedal tools; unlike in AcceptsPlacedSymbolTool, tool 0 is
    // not enough.
    return (bHiddenView && nToolId == 0) || (nOptions & TOOL_FORCE)
        || ((modeFlags & PALETTE_DELETE) && (nToolId == TOOL_PRESS || nToolId == TOOL_RELEASE))
        || (modeFlags & PALETTE_SELECT);
}

// --- CVisitingPedalChunk -------------------------------------------------------------------------

CVisitingPedalChunk::CVisitingPedalChunk(DWORD id, CPedalChunk* pOwner)
    : CPedalBaseChunk(TAG, id, pOwner ? pOwner->GetType() : TYPE_RELEASE)
    , m_pOwner(pOwner)
{
}

CVisitingPedalChunk::~CVisitingPedalChunk()
{
    // The owner may already have let go of this visitor, in which case there is no list to leave.
    if (m_pOwner)
        m_pOwner->OnVisitorRemoved(this);
}

void CVisitingPedalChunk::MoveToTime(CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime)
{
    // The move applies to the owner, whose visitors follow when it syncs them; a visitor without
    // an owner stays put.
    if (m_pOwner)
        m_pOwner->MoveToTime(pTransaction, pMidiMeasure, nTime);
}

} // namespace qm
