/*
 * Keeps a run of notes and rests together as a tuplet: a count ratio, a label and a bracket that
 * may cross measures. The data record lies between two end markers, and its segments, one to a
 * measure, draw their part of the bracket and take the dragging. RebuildSegments drives the
 * upkeep: it renews the segments, settles the voice, finds the members by walking from the start
 * marker to the end marker and shares out the lengths. Both markers must be in place first. The
 * Change methods run as operations when the transaction records and alter the object directly
 * otherwise.
 */
#include "score/symbols/tupletchunkdata.h"

#include "editing/beamtupletoperations.h"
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
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scoreobjectcast.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/palettemodes.h"
#include "score/symbols/rhythmcode.h"
#include "score/symbols/spannernotes.h"

#include <algorithm>
#include <array>
#include <memory>

namespace qm {

const DWORD CTupletChunkData::TAG = MakeZAVTag("tup-");
const DWORD CTupletChunkData::START_TAG = MakeZAVTag("tup[");
const DWORD CTupletChunkData::END_TAG = MakeZAVTag("tup]");
const DWORD CTupletChunk::TAG = MakeZAVTag("tup~");

QM_REGISTER_SCORE_CLASSES(CTupletChunkData)
{
    // A record created from its tag starts as 3 in the time of 2; Read then replaces counts and
    // label with the stored ones.
    registry.Register(
        CTupletChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CTupletChunkData>(3, 2, args.id);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
}

namespace {

constexpr UINT kTupletIdsDelete = 44082;
// The label encoding: the bytes as they are.
constexpr int kTupletTextEncoding = 3;

// False for a null transaction as well as for one that is not recording, so callers can use it as
// the single test before dereferencing the pointer.
bool TupletRecords(const CEditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Sums are formed in 64 bits and narrowed here, so an extreme coordinate from a file stops at the
// int limit instead of overflowing.
int TupletClamp(std::int64_t n)
{
    return int(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

// nActual notes are played in the time of nNormal; nToolId is the palette tool for that ratio.
struct TTupletRatio
{
    int nActual;
    int nNormal;
    int nToolId;
};

// The table decides two things: the tool shown for a ratio and whether its label is shortened to
// the actual count. A new row therefore changes labels too, and its tool id must also be let
// through in AcceptsTool, where 16561 is listed on its own because it lies outside the run of the
// others.
const TTupletRatio kTupletRatios[] = { { 2, 3, 16498 }, { 3, 2, 16499 }, { 4, 3, 16500 }, { 5, 4, 16501 },
    { 6, 4, 16502 }, { 7, 4, 16561 } };
constexpr int kTupletCustomTool = 16503;

// Matches both counts exactly and does not reduce the ratio: 6 to 4 has its own row, while 9 to 6
// finds nothing although it equals 3 to 2.
const TTupletRatio* FindTupletRatio(int nActual, int nNormal)
{
    for (const TTupletRatio& ratio : kTupletRatios) {
        if (ratio.nActual == nActual && ratio.nNormal == nNormal)
            return &ratio;
    }
    return nullptr;
}

} // namespace

// --- Anchor --------------------------------------------------------------------------------------

CTupletChunk::CTupletChunk(CTupletChunkData* pData, DWORD id)
    : TSpannerSegment(TAG, pData, id)
{
    SetPositionDirect(SEGMENT_POSITION);
}

CTupletChunkData* CTupletChunk::GetTuplet() const
{
    // The cast holds because the constructor takes a CTupletChunkData as the segment's data.
    return static_cast<CTupletChunkData*>(GetData());
}

void CTupletChunk::OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction)
{
    CTupletChunkData* pTuplet = GetTuplet();
    if (!pTuplet)
        return;
    // The flat and plain styles have one height, so dragging either end writes y to both
    // parameters and the bracket stays level. The other styles move the dragged end alone and can
    // slope.
    const int nStyle = pTuplet->GetStyle();
    if (nStyle == CTupletChunkData::STYLE_FLAT || nStyle == CTupletChunkData::STYLE_NONE) {
        if (drag.nKind & (DRAG_START | DRAG_END)) {
            pTuplet->ChangeParam(pTransaction, CTupletChunkData::PARAM_START_HEIGHT, y);
            pTuplet->ChangeParam(pTransaction, CTupletChunkData::PARAM_END_HEIGHT, y);
        }
    } else if (drag.nKind & DRAG_START) {
        // In the sloping styles the start wins if a drag carries both bits.
        pTuplet->ChangeParam(pTransaction, CTupletChunkData::PARAM_START_HEIGHT, y);
    } else if (drag.nKind & DRAG_END) {
        pTuplet->ChangeParam(pTransaction, CTupletChunkData::PARAM_END_HEIGHT, y);
    }
    // The base gets the drag in every style; x is used there and not here.
    CLongChunk::OnDrag(drag, x, y, pTransaction);
}

void CTupletChunk::GetHandles(std::vector<TDragHandle>& handles) const
{
    const CTupletChunkData* pTuplet = GetTuplet();
    const CDrawnObject* pObject = GetDrawObject();
    if (!pTuplet || !pObject)
        return;
    // A tuplet within one measure has a segment that is both first and last and so shows both
    // handles; a middle segment shows none.
    if (IsFirstSegment())
        handles.push_back({ DRAG_START, pObject->GetLeft(), pTuplet->GetStartHeight() });
    // The far height, not the stored end height, keeps the handle on the bracket in the level
    // styles, where the stored end height may differ.
    if (IsLastSegment())
        handles.push_back({ DRAG_END, pObject->GetRight(), pTuplet->GetFarHeight() });
}

void CTupletChunk::PlaceDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int /*nUnitWidth*/, std::vector<int>& indices)
{
    const CTupletChunkData* pTuplet = GetTuplet();
    const CMeasure* pMeasure = GetMeasure();
    if (!pTuplet || !pMeasure)
        return;
    const int nSpacing = pMeasure->GetLineDistanceInForce();
    // The overhang widens the box of the last segment, where the bracket ends; Draw relies on the
    // right edge already including it there.
    const std::int64_t nOverhang = IsLastSegment() ? pTuplet->GetEndOverhang(nSpacing) : 0;
    const int nStart = pTuplet->GetStartHeight();
    const int nFar = pTuplet->GetFarHeight();
    const int nIndex = pool.Allocate();
    // The box spans both heights, whichever is the higher, with 0x200 to spare above and below:
    // heights 0x1000 and 0x1400 give 0xE00 to 0x1600.
    pool.Get(nIndex)->Set(this, TupletClamp(std::int64_t(nXOffset) + GetFromX()),
        TupletClamp(std::int64_t(std::min(nStart, nFar)) - 0x200),
        TupletClamp(std::int64_t(nXOffset) + GetToX() + nOverhang),
        TupletClamp(std::int64_t(std::max(nStart, nFar)) + 0x200), nXOffset);
    indices.push_back(nIndex);
}

void CTupletChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    const CTupletChunkData* pTuplet = GetTuplet();
    const CStaff* pStaff = pTuplet ? pTuplet->GetStaff() : nullptr;
    if (!pTuplet || !pDrawnObject)
        return;
    const bool bTablature = pStaff && pStaff->IsTablature();
    int nColour = SymbolColourFlags(nFlags, pTuplet->IsSelected(), false);
    // On a tablature staff the tuplet is drawn only when flag 8 is set and the painter does not
    // suppress tablature. These returns must stay ahead of PushObjectColor, or its colour would be
    // left on the stack.
    if (bTablature) {
        if (!(nFlags & 8) || painter.IsSuppressingTablature())
            return;
        nColour |= 0x10;
    }
    if (IsHidden())
        nColour |= 0x10;
    painter.PushObjectColor(nColour, pTuplet->GetVoice(), 0);
    const std::int64_t nLeft = pDrawnObject->GetLeft();
    const std::int64_t nRight = pDrawnObject->GetRight();
    // The far end of the whole bracket, seen from this segment. The last segment's right edge has
    // the overhang from PlaceDrawnObject; the other segments must add it here so that they reach
    // the same end point.
    std::int64_t nFarX = nRight + GetRawLengthAfter();
    if (!IsLastSegment())
        nFarX += pTuplet->GetEndOverhang(pDrawnObject->GetStaffSpacing());
    const CScore* pScore = pTuplet->GetScore();
    const bool bInside = pScore && pScore->GetDocumentInt(CTupletChunkData::PROPERTY_INSIDE, 0) != 0;
    // The painter gets the ends of the whole bracket and, between them, the span of this segment,
    // so that a slope runs on across the barline. With 300 units before this segment, the bracket
    // starts at nLeft - 300.
    painter.DrawTuplet(TupletClamp(nLeft - GetRawLengthBefore()), pTuplet->GetStartHeight(), int(nLeft),
        int(nRight), TupletClamp(nFarX), pTuplet->GetFarHeight(), pTuplet->GetText().GetString(),
        pTuplet->GetStyle(), bTablature, bInside);
    painter.PopColors(1);
}

int CTupletChunk::GetToolId(int /*nPaletteState*/) const
{
    const CTupletChunkData* pTuplet = GetTuplet();
    return pTuplet ? CTupletChunkData::TupletToolId(pTuplet->GetActualCount(), pTuplet->GetNormalCount())
                   : kTupletCustomTool;
}

bool CTupletChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    // The additive (Control) click takes any symbol, as it does a chord's.
    if (nOptions & TOOL_FORCE)
        return true;
    // In this mode the tuplet answers to no tool (0), the consecutive ids 16498 to 16503, the last
    // being the custom tool, and 16561 for 7 to 4.
    if (modeFlags & 0x40) {
        if (nToolId == 0 || (nToolId >= 16498 && nToolId <= 16503) || nToolId == 16561)
            return true;
    }
    if (modeFlags & (0x100 | 0x400 | 0x100000))
        return true;
    // Both bits, 0x10000 and 0x10, must be set; one of them alone does not select the tuplet.
    return (modeFlags & 0x10010) == 0x10010 && nToolId == 0;
}

// --- Data ----------------------------------------------------------------------------------------

CTupletChunkData::CTupletChunkData(int nActualCount, int nNormalCount, DWORD id)
    : CLongChunkData(TAG, id)
    , m_nActualCount(nActualCount)
    , m_nNormalCount(nNormalCount)
    , m_strText(TupletLabel(nNormalCount, nActualCount))
{
}

CTupletChunkData::~CTupletChunkData()
{
    // The stems must let go of this tuplet first, since they would otherwise keep a pointer to a
    // destroyed object.
    ClearMembers();
    std::vector<CTupletChunk*> anchors;
    // The list is emptied before the loop, so a removal that reports back through OnSegmentRemoved
    // cannot disturb the vector being walked.
    anchors.swap(m_anchors);
    for (CTupletChunk* pAnchor : anchors) {
        // The link to the data is cut before the segment goes, so the segment does not reach back
        // into an object under destruction. A segment in a measure is taken out through it; one
        // without a measure is deleted here.
        pAnchor->ForgetData();
        if (CMeasure* pMeasure = pAnchor->GetMeasure())
            pAnchor->Detach(pMeasure, true, nullptr);
        else
            delete pAnchor;
    }
}

CTupletChunkData* CTupletChunkData::Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
    int nStartPosition, CMeasure* pEndMeasure, int nEndPosition)
{
    CStaff* pStaff = pStartMeasure ? pStartMeasure->GetStaff() : nullptr;
    CScore* pScore = pStaff ? pStaff->GetScore() : nullptr;
    DWORD* pCounter = pScore ? pScore->GetIdCounter() : nullptr;
    // Ids come from the transaction or, without one, from the score's counter; with neither,
    // nothing is created.
    if (!pStaff || !pEndMeasure || (!pTransaction && !pCounter))
        return nullptr;
    // A transaction that does not record still supplies the ids, although the objects are then
    // made directly.
    const auto newId = [&]() { return pTransaction ? pTransaction->NewObjectId() : NextObjectId(*pCounter); };
    const DWORD id = newId();
    if (TupletRecords(pTransaction)) {
        pTransaction->Execute(std::make_unique<COpLongChunkCreate>(pStaff, TAG, id, 0));
    } else if (!CreateLongChunkDataDirect(pStaff, TAG, id, 0)) {
        return nullptr;
    }
    // Both ways of creation end in the staff's list, so the new object is looked up by its id.
    auto* pTuplet = dynamic_cast<CTupletChunkData*>(pStaff->FindLongChunkData(id));
    if (!pTuplet)
        return nullptr;
    const DWORD startId = newId();
    const DWORD endId = newId();
    if (TupletRecords(pTransaction)) {
        pTransaction->Execute(std::make_unique<COpLongChunkEndCreate>(
            pTuplet, pStartMeasure, START_TAG, startId, nStartPosition));
        pTransaction->Execute(
            std::make_unique<COpLongChunkEndCreate>(pTuplet, pEndMeasure, END_TAG, endId, nEndPosition));
    } else {
        pTuplet->CreateEndDirect(pStartMeasure, START_TAG, startId, nStartPosition);
        pTuplet->CreateEndDirect(pEndMeasure, END_TAG, endId, nEndPosition);
    }
    // This comes after both ends are created, because without the two of them there is no measure
    // range and no member to find.
    pTuplet->RebuildSegments();
    return pTuplet;
}

namespace {

// The normal count comes first in the arguments but second in the text: normal 2 and actual 3 is
// in the ratio table and gives "3", normal 8 and actual 9 is not and gives "9:8".
CString TupletLabelFormatted(int nNormalCount, int nActualCount)
{
    CString strLabel;
    if (FindTupletRatio(nActualCount, nNormalCount))
        strLabel.Format("%i", nActualCount);
    else
        strLabel.Format("%i:%i", nActualCount, nNormalCount);
    return strLabel;
}

} // namespace

CString CTupletChunkData::TupletLabel(int nNormalCount, int nActualCount)
{
    // Every tuplet a load creates formats its label; the common counts are formatted once and shared.
    constexpr int kLabelCounts = 16;
    using TLabelTable = std::array<CString, std::size_t(kLabelCounts * kLabelCounts)>;
    // Built on the first call, with the normal count choosing the row: normal 2 and actual 3 is
    // entry 2 * 16 + 3 = 35.
    static const TLabelTable labels = [] {
        TLabelTable table;
        for (int nNormal = 0; nNormal < kLabelCounts; ++nNormal) {
            for (int nActual = 0; nActual < kLabelCounts; ++nActual)
                table[std::size_t(nNormal * kLabelCounts + nActual)] = TupletLabelFormatted(nNormal, nActual);
        }
        return table;
    }();
    // Negative counts and counts from 16 up, which a file may contain, would index outside the
    // table and are formatted afresh.
    if (nNormalCount >= 0 && nNormalCount < kLabelCounts && nActualCount >= 0 && nActualCount < kLabelCounts)
        return labels[std::size_t(nNormalCount * kLabelCounts + nActualCount)];
    return TupletLabelFormatted(nNormalCount, nActualCount);
}

int CTupletChunkData::TupletToolId(int nActualCount, int nNormalCount)
{
    const TTupletRatio* pRatio = FindTupletRatio(nActualCount, nNormalCount);
    return pRatio ? pRatio->nToolId : kTupletCustomTool;
}

// The pairs hold the normal count first, the reverse of kTupletRatios: { 2, 3 } is the triplet, 3
// in the time of 2. ChangeRatio and ScaleByTupletRatio read them in this order.
const std::vector<std::pair<int, int>>& CTupletChunkData::StandardTupletRatios()
{
    static const std::vector<std::pair<int, int>> ratios
        = { { 2, 3 }, { 3, 4 }, { 4, 5 }, { 4, 6 }, { 4, 7 } };
    return ratios;
}

// Multiplies by actual over normal: with { 2, 3 } a value of 240 becomes 360. The product is
// formed in 64 bits, the division drops the fraction, and a first count of zero leaves the value
// as it is.
int CTupletChunkData::ScaleByTupletRatio(const std::pair<int, int>& ratio, int nValue)
{
    return ratio.first != 0 ? TupletClamp(std::int64_t(nValue) * ratio.second / ratio.first) : nValue;
}

// The text is stored as given and need not agree with the counts.
void CTupletChunkData::SetData(int nActualCount, int nNormalCount, const CString& strText)
{
    m_nActualCount = nActualCount;
    m_nNormalCount = nNormalCount;
    m_strText = strText;
}

void CTupletChunkData::ChangeData(
    CEditTransaction* pTransaction, int nActualCount, int nNormalCount, const CString& strText)
{
    if (TupletRecords(pTransaction))
        pTransaction->Execute(std::make_unique<COpTupletSetData>(this, nActualCount, nNormalCount, strText));
    else
        SetData(nActualCount, nNormalCount, strText);
}

void CTupletChunkData::ChangeRatio(CEditTransaction* pTransaction, const std::pair<int, int>& ratio)
{
    // The pair is normal count first and ChangeData wants the actual count first, hence the swap:
    // { 2, 3 } gives 3 in the time of 2 with the label "3".
    ChangeData(pTransaction, ratio.second, ratio.first, TupletLabel(ratio.first, ratio.second));
}

void CTupletChunkData::SetCount(int nCount)
{
    // Actual count to normal count; from 8 on in the time of 12.
    static const int kNormalOf[] = { 0, 0, 3, 2, 3, 4, 4, 4, 12, 12, 12 };
    // Counts outside 2 to 10 have no entry in the table and leave the tuplet unchanged.
    if (nCount < 2 || nCount > 10)
        return;
    // The label is the bare count even where TupletLabel would show the ratio: 8 gives "8" here
    // and "8:12" there. The change is direct and not recorded.
    CString strLabel;
    strLabel.Format("%d", nCount);
    SetData(nCount, kNormalOf[nCount], strLabel);
}

int CTupletChunkData::GetParam(int nIndex) const
{
    // An unknown index reads as 0, and SetParam ignores it.
    return nIndex == PARAM_START_HEIGHT ? m_nStartHeight : nIndex == PARAM_END_HEIGHT ? m_nEndHeight : 0;
}

void CTupletChunkData::SetParam(int nIndex, int nValue)
{
    if (nIndex == PARAM_START_HEIGHT)
        m_nStartHeight = nValue;
    else if (nIndex == PARAM_END_HEIGHT)
        m_nEndHeight = nValue;
}

// Returns the operation's own result when recorded; the direct change reports success whatever the
// index.
bool CTupletChunkData::ChangeParam(CEditTransaction* pTransaction, int nIndex, int nValue)
{
    if (TupletRecords(pTransaction))
        return pTransaction->Execute(std::make_unique<COpTupletParam>(this, nIndex, nValue));
    SetParam(nIndex, nValue);
    return true;
}

// The style belongs to the document, not to the single tuplet, so one setting changes the whole
// score. A tuplet without a score counts as flat.
int CTupletChunkData::GetStyle() const
{
    const CScore* pScore = GetScore();
    return pScore ? pScore->GetDocumentInt(PROPERTY_STYLE, STYLE_FLAT) : STYLE_FLAT;
}

// Only the beamed and round styles use the end height. The others repeat the start height, so an
// end height left over from a sloping style has no effect until that style returns.
int CTupletChunkData::GetFarHeight() const
{
    const int nStyle = GetStyle();
    return nStyle == STYLE_BEAMED || nStyle == STYLE_ROUND ? m_nEndHeight : m_nStartHeight;
}

// One and a half times 9/8 of the line spacing, halved on tablature, in whole numbers: a spacing
// of 64 gives 72 + 36 = 108, or 36 + 18 = 54 on tablature.
int CTupletChunkData::GetEndOverhang(int nSpacing) const
{
    int b = nSpacing * 9 / 8;
    const CStaff* pStaff = GetStaff();
    if (pStaff && pStaff->IsTablature())
        b /= 2;
    return b + b / 2;
}

namespace {

int TupletIndexInBeam(const CBeamChunkData* pBeam, const CDurationChunk* pStem)
{
    const std::vector<CDurationChunk*>& stems = pBeam->GetStems();
    const auto it = std::find(stems.begin(), stems.end(), pStem);
    return it == stems.end() ? -1 : int(it - stems.begin());
}

// Moves a sub-record to the position of the chunk's event plus the offset, within its own measure.
void TupletMoveSide(CMeasureChunk* pSide, const CDurationChunk* pChunk, int nOffset)
{
    // The marker stays where it is when the chunk lies in another measure: positions count within
    // a measure, so the number would mean a different place here.
    if (!pSide || !pChunk || pChunk->GetMeasure() != pSide->GetMeasure())
        return;
    pSide->SetPositionAndRefresh(pChunk->GetPosition() + nOffset);
}

// Whether the members' written values add up to three of one plain value (three eighths, a
// quarter and an eighth, two sixteenths and two eighths): what the members of a triplet make.
template <class It> bool FillsThreePlainValues(It first, It last)
{
    // Each dot adds half of the part before it, so a dotted quarter counts as a quarter and an
    // eighth.
    std::int64_t nSum = 0;
    for (It it = first; it != last; ++it) {
        std::int64_t nPart = CDurationChunk::CodeToTicks((*it)->GetDurationCode());
        for (int d = 0; d <= (*it)->GetDots(); ++d, nPart /= 2)
            nSum += nPart;
    }
    // A third of the sum must itself be an undotted value. A quarter and an eighth make three
    // eighths and pass; three dotted eighths leave a dotted eighth as the third and fail.
    if (nSum <= 0 || nSum % 3 != 0)
        return false;
    constexpr int kShortestCode = 9;
    for (int nCode = 1; nCode <= kShortestCode; ++nCode) {
        if (CDurationChunk::CodeToTicks(nCode) == nSum / 3)
            return true;
    }
    return false;
}

} // namespace

// Settles the tuplet on one voice, moves its two markers to agree with the beams at its ends, and
// sets the height last. The markers decide who is a member, so each move is followed by
// RebuildStems before the members are read again. Nothing here is recorded for undo.
void CTupletChunkData::FitToBeams(bool bStretch)
{
    if (m_members.empty())
        return;
    // The sum of the two heights stands for twice the middle height, which tells the side without
    // dividing; AutoPlace uses the same test.
    const bool bAbove = std::int64_t(m_nStartHeight) + m_nEndHeight >= PLACE_ABOVE_SUM;
    const CDurationChunk* pNearest = m_members.front();
    for (const CDurationChunk* pMember : m_members) {
        // Larger values lie higher. A bracket above belongs to the member that reaches highest,
        // one below to the member that reaches lowest.
        if (bAbove ? pMember->GetTop() > pNearest->GetTop() : pMember->GetBottom() < pNearest->GetBottom())
            pNearest = pMember;
    }
    // From here on only this voice is collected, so a tuplet that held the notes of several voices
    // keeps those of the member nearest the bracket.
    m_nVoice = pNearest->GetVoice();
    RebuildStems();

    CDurationChunk* p = nullptr;
    CDurationChunk* q = nullptr;
    CBeamChunkData* pBeamP = nullptr;
    CBeamChunkData* pBeamQ = nullptr;
    // Must be called again after RebuildStems, because the old first and last members may have
    // left. It answers false when no member remains, and FitToBeams then stops.
    const auto takeEnds = [&]() {
        p = m_members.empty() ? nullptr : m_members.front();
        q = m_members.empty() ? nullptr : m_members.back();
        pBeamP = p ? p->GetBeamData() : nullptr;
        pBeamQ = q ? q->GetBeamData() : nullptr;
        return p != nullptr;
    };
    if (!takeEnds())
        return;
    // Without stretching, the markers stay and the height alone is set.
    if (!bStretch) {
        AutoPlace(nullptr);
        return;
    }
    // Three members under a "3" are already complete, so a longer beam around them must not draw
    // in further notes.
    const bool bPlainTriplet = m_members.size() == 3 && m_strText == CString("3");
    if (!bPlainTriplet && pBeamP && pBeamP == pBeamQ) {
        const int n = int(pBeamP->GetStems().size());
        const int ip = TupletIndexInBeam(pBeamP, p);
        const int iq = TupletIndexInBeam(pBeamP, q);
        // When the tuplet misses at most one stem at either end of a common beam, it takes the
        // whole beam. In a beam of five with members at 1 to 3, ip is 1 and iq is 3 = n - 2, so
        // the markers move to just outside stems 0 and 4.
        if ((iq == n - 1 || iq == n - 2) && (ip == 0 || ip == 1)) {
            TupletMoveSide(GetStart(), pBeamP->GetFirstStem(), -1);
            TupletMoveSide(GetEnd(), pBeamP->GetLastStem(), 1);
            RebuildStems();
            if (!takeEnds())
                return;
        }
    }
    // The last member opens another beam of two stems (index 0 equals size - 2). With fewer than
    // three members so far, the tuplet takes the second stem too instead of splitting the pair.
    if (pBeamQ && pBeamQ != pBeamP && m_members.size() < 3 && pBeamQ->GetFirstStem() == q
        && TupletIndexInBeam(pBeamQ, q) == int(pBeamQ->GetStems().size()) - 2) {
        TupletMoveSide(GetEnd(), pBeamQ->GetLastStem(), 1);
        RebuildStems();
        if (!takeEnds())
            return;
    }
    // Here the last member opens a beam of another length, such as four stems (0 is not 2), and is
    // taken to belong to the next group.
    if (pBeamQ && pBeamQ != pBeamP && pBeamQ->GetFirstStem() == q
        && TupletIndexInBeam(pBeamQ, q) != int(pBeamQ->GetStems().size()) - 2) {
        // The marker first steps before that stem to drop it. After the rebuild it moves up to
        // just behind the new last member, if there is one and it is in the marker's measure.
        TupletMoveSide(GetEnd(), q, -1);
        RebuildStems();
        if (!m_members.empty())
            TupletMoveSide(GetEnd(), m_members.back(), 1);
        RebuildStems();
        if (!takeEnds())
            return;
    }
    // The mirror case at the start: the first member closes a beam of two (index 1), so a short
    // tuplet takes the stem before it as well.
    if (pBeamP && pBeamP != pBeamQ && m_members.size() < 3 && pBeamP->GetLastStem() == p
        && TupletIndexInBeam(pBeamP, p) == 1) {
        TupletMoveSide(GetStart(), pBeamP->GetFirstStem(), -1);
        RebuildStems();
        if (!takeEnds())
            return;
    }
    // The first member closes a beam of another length and is dropped: the start marker steps past
    // it, then moves to just before the new first member.
    if (pBeamP && pBeamP != pBeamQ && pBeamP->GetLastStem() == p && TupletIndexInBeam(pBeamP, p) != 1) {
        TupletMoveSide(GetStart(), p, 1);
        RebuildStems();
        if (!m_members.empty())
            TupletMoveSide(GetStart(), m_members.front(), -1);
    }
    RebuildStems();
    // A triplet number read over a group of four takes in a member too many when only three of
    // them make a triplet's values (three sixteenths beamed with an eighth): those three keep it.
    if (m_nActualCount == 3 && m_nNormalCount == 2 && m_members.size() == 4
        && !FillsThreePlainValues(m_members.begin(), m_members.end())) {
        const bool bFirstThree = FillsThreePlainValues(m_members.begin(), m_members.end() - 1);
        const bool bLastThree = FillsThreePlainValues(m_members.begin() + 1, m_members.end());
        // The markers move only if exactly one choice of three fits. For three sixteenths and an
        // eighth, the first three fill three sixteenths while the last three make four, so the end
        // moves behind the third member. When both or neither fit, the four stay.
        if (bFirstThree != bLastThree) {
            if (bFirstThree)
                TupletMoveSide(GetEnd(), m_members[2], 1);
            else
                TupletMoveSide(GetStart(), m_members[1], -1);
            RebuildStems();
        }
    }
    AutoPlace(nullptr);
}

// Places the bracket level, clear of the members, on the side where it already is. The side is
// read from both heights before either is changed. Without members the heights stay as they are.
void CTupletChunkData::AutoPlace(CEditTransaction* pTransaction)
{
    if (m_members.empty())
        return;
    std::int64_t nHeight = 0;
    if (std::int64_t(m_nStartHeight) + m_nEndHeight < PLACE_ABOVE_SUM) {
        std::int64_t m = INT32_MAX;
        for (const CDurationChunk* pMember : m_members)
            m = std::min<std::int64_t>(m, pMember->GetBottom());
        // Below, the bracket lies 0x600 under the lowest member but no higher than LOWEST_BELOW,
        // so that high notes do not pull it up into the staff area.
        nHeight = std::min<std::int64_t>(m - 0x600, LOWEST_BELOW);
    } else {
        std::int64_t m = INT32_MIN;
        for (const CDurationChunk* pMember : m_members)
            m = std::max<std::int64_t>(m, pMember->GetTop());
        // A highest top of exactly 0 leaves the present heights alone.
        if (m == 0)
            return;
        // Above, it lies 0x300 over the highest member but no lower than HIGHEST_ABOVE: a top of
        // 0x2000 gives 0x2300 unless that limit is greater.
        nHeight = std::max<std::int64_t>(m + 0x300, HIGHEST_ABOVE);
    }
    ChangeParam(pTransaction, PARAM_START_HEIGHT, TupletClamp(nHeight));
    ChangeParam(pTransaction, PARAM_END_HEIGHT, TupletClamp(nHeight));
}

CString CTupletChunkData::GetRhythmKey() const
{
    CString key;
    // The codes are joined in member order, so the same values in another order can give another
    // key; no members give an empty one.
    for (const CDurationChunk* pMember : m_members)
        AppendRhythmCode(key, *pMember);
    return key;
}

// --- Members -------------------------------------------------------------------------------------

void CTupletChunkData::AddMember(CDurationChunk* pChunk)
{
    // A stem is listed once, however often it is added. New members go to the end, so the order of
    // adding decides which are the first and last that FitToBeams works with.
    if (std::find(m_members.begin(), m_members.end(), pChunk) != m_members.end())
        return;
    // Room for a triplet's members at once.
    if (m_members.capacity() == 0)
        m_members.reserve(4);
    m_members.push_back(pChunk);
}

void CTupletChunkData::ForgetMember(CDurationChunk* pChunk)
{
    // Drops this side of the link; the stem's own list of tuplets is not touched.
    m_members.erase(std::remove(m_members.begin(), m_members.end(), pChunk), m_members.end());
}

void CTupletChunkData::ClearMembers()
{
    // The loop runs over a copy because RemoveTuplet may call back into ForgetMember and shrink
    // m_members meanwhile.
    std::vector<CDurationChunk*> members = m_members;
    for (CDurationChunk* pMember : members)
        pMember->RemoveTuplet(this);
    m_members.clear();
}

CDurationChunk* CTupletChunkData::GetNextMember(const CDurationChunk* pMember) const
{
    // Members are duration chunks only.
    return static_cast<CDurationChunk*>(GetNextMember(static_cast<const CChunk*>(pMember)));
}

namespace {

// Calls visit(chunk) for every stem and rest of the voice (all voices for -1) between the two ends,
// in order, while it answers true; false when a visit stopped the walk.
template <class FVisit>
bool TupletWalkMembers(const CMeasureChunk* pStart, const CMeasureChunk* pEnd, int nVoice, FVisit visit)
{
    CMeasure* pMeasure = pStart ? pStart->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    // A missing marker, measure or staff counts as a completed walk with no visits, so
    // RebuildStems then releases the members it had.
    if (!pStaff || !pEnd)
        return true;
    bool bInside = false;
    for (; pMeasure; pMeasure = pStaff->GetNextMeasure(pMeasure)) {
        // Indexed: adding a tuplet to a chunk does not change the list, but the walk stays safe.
        const std::vector<CMeasureChunk*>& chunks = pMeasure->GetChunks();
        for (std::size_t nChunk = 0; nChunk < chunks.size(); ++nChunk) {
            CMeasureChunk* pChunk = chunks[nChunk];
            // The markers are recognised by identity, not by position, so events sharing a
            // position with a marker are sorted by their place in the measure's list.
            if (pChunk == pStart) {
                bInside = true;
                continue;
            }
            // The end marker stops the walk even if the start has not been met, so markers in
            // reverse order within a measure yield no members.
            if (pChunk == pEnd)
                return true;
            auto* pEvent = bInside && pChunk->GetTag() == CVerticalEventChunk::TAG
                ? static_cast<CVerticalEventChunk*>(pChunk)
                : nullptr;
            // Notes at one event come in slot order before the next event is looked at; this gives
            // the member list its order when all voices are taken.
            for (int k = 0; pEvent && k < 4; ++k) {
                if (nVoice != -1 && k != nVoice)
                    continue;
                if (CDurationChunk* pMember = pEvent->GetVoice(k)) {
                    if (!visit(pMember))
                        return false;
                }
            }
        }
    }
    return true;
}

} // namespace

void CTupletChunkData::RebuildStems()
{
    // When the walk meets the members in their order, each holding this tuplet last, clearing them
    // and adding them again would give every list back as it is: nothing changes.
    std::size_t nHeld = 0;
    const bool bWalkedAll = TupletWalkMembers(GetStart(), GetEnd(), m_nVoice, [&](CDurationChunk* pChunk) {
        const CDurationChunk::TTupletList& tuplets = pChunk->GetTuplets();
        // The comparison stops at the first difference: a stem beyond the known members, another
        // stem in its place, or a stem whose latest tuplet is not this one.
        if (nHeld == m_members.size() || m_members[nHeld] != pChunk || tuplets.empty()
            || tuplets.back() != this)
            return false;
        ++nHeld;
        return true;
    });
    // The count is needed as well as the finished walk. If the end marker has moved before the
    // third of three members, the walk finishes with two matches, and the list must still be
    // rebuilt.
    if (bWalkedAll && nHeld == m_members.size())
        return;
    ClearMembers();
    TupletWalkMembers(GetStart(), GetEnd(), m_nVoice, [this](CDurationChunk* pChunk) {
        pChunk->AddTuplet(this);
        return true;
    });
}

// --- Record --------------------------------------------------------------------------------------

void CTupletChunkData::Read(CZAVReader& reader)
{
    CLongChunkData::Read(reader);
    // Read as a signed byte, so 0xFF becomes -1, meaning all voices. Records before this version
    // keep the voice the object was constructed with.
    if (reader.GetVersion() >= VOICE_VERSION)
        m_nVoice = std::int8_t(reader.ReadU8());
    // The normal count is stored before the actual count, opposite to the constructor's order. The
    // fields must be read in just the order WriteBody writes them.
    m_nNormalCount = std::int16_t(reader.ReadU16());
    m_nActualCount = std::int16_t(reader.ReadU16());
    reader.ReadCString(m_strText, kTupletTextEncoding);
    // Older records end after the text, so reading the heights would run into the next data.
    if (reader.GetVersion() >= HEIGHTS_VERSION) {
        m_nStartHeight = int(reader.ReadU32());
        m_nEndHeight = int(reader.ReadU32());
    }
}

void CTupletChunkData::WriteBody(CZAVWriter& writer)
{
    CLongChunkData::WriteBody(writer);
    // The voice and heights are written without a version test, so the record has the layout that
    // Read expects from the later versions. The voice goes out as one byte, -1 as 255.
    writer.Write(DWORD(std::uint8_t(m_nVoice)), 1);
    writer.Write(DWORD(std::uint16_t(m_nNormalCount)), 2);
    writer.Write(DWORD(std::uint16_t(m_nActualCount)), 2);
    writer.WriteCString(m_strText, kTupletTextEncoding);
    writer.Write(DWORD(m_nStartHeight), 4);
    writer.Write(DWORD(m_nEndHeight), 4);
}

void CTupletChunkData::AttachChild(CScoreObject* pObject)
{
    // Index 0 is the start and 1 the end, each with its own tag; an object that is neither goes to
    // the base.
    for (int i = 0; i < 2; ++i) {
        if (IsLinkedEnd(pObject, i, i == 0 ? START_TAG : END_TAG)) {
            AttachEnd(LinkCast<CLongChunkEnd>(pObject));
            return;
        }
    }
    CLongChunkData::AttachChild(pObject);
}

bool CTupletChunkData::AttachEnd(CLongChunkEnd* pEnd)
{
    if (!pEnd)
        return false;
    if (pEnd->GetTag() == START_TAG)
        SetStartDirect(pEnd);
    else if (pEnd->GetTag() == END_TAG)
        SetEndDirect(pEnd);
    else
        return false;
    // The back link is set only after the tag has been accepted, so a foreign end is refused
    // without being altered.
    pEnd->SetPartner(this);
    return true;
}

void CTupletChunkData::OnEndRemoved(CLongChunkEnd* pEnd)
{
    CLongChunkData::OnEndRemoved(pEnd);
    // With one marker gone the span has no limits, so the stems are released at once. The test
    // follows the base call in order to see the ends as that leaves them.
    if (!GetStart() || !GetEnd())
        ClearMembers();
}

// --- Anchors and layout --------------------------------------------------------------------------

void CTupletChunkData::RebuildSegments()
{
    // Both measures stay null unless both ends are present, so half a tuplet gives no range for
    // segments.
    CMeasure* pFirst = GetStart() && GetEnd() ? GetStart()->GetMeasure() : nullptr;
    CMeasure* pLast = GetStart() && GetEnd() ? GetEnd()->GetMeasure() : nullptr;
    RebuildNoteSpannerSegments(this, m_anchors, pFirst, pLast);
    // This must precede RebuildStems: it judges by the members found last time, and a rebuild with
    // the old voice would already have replaced them.
    FollowMembersSlot();
    RebuildStems();
    LayoutSegments();
}

void CTupletChunkData::FollowMembersSlot()
{
    // The members are found again by the slot they sit in; when a voice reordering has moved most
    // of them to another slot, the tuplet goes with them rather than lose them.
    if (m_nVoice < 0 || m_nVoice >= CVerticalEventChunk::VOICE_COUNT || m_members.empty())
        return;
    std::array<int, CVerticalEventChunk::VOICE_COUNT> inSlot {};
    for (const CDurationChunk* pMember : m_members) {
        const int nSlot = pMember->GetVoice();
        if (nSlot >= 0 && nSlot < CVerticalEventChunk::VOICE_COUNT)
            ++inSlot[std::size_t(nSlot)];
    }
    // On a tie the tuplet keeps its slot, as another must hold strictly more. From slot 0, counts
    // of 1 and 2 move it to slot 1, while 2 and 2 leave it.
    const auto most = std::max_element(inSlot.begin(), inSlot.end());
    if (*most > inSlot[std::size_t(m_nVoice)])
        m_nVoice = int(most - inSlot.begin());
}

void CTupletChunkData::OnSegmentRemoved(CLongChunk* pSegment)
{
    m_anchors.erase(std::remove(m_anchors.begin(), m_anchors.end(), pSegment), m_anchors.end());
}

void CTupletChunkData::CollectSegments(std::vector<CLongChunk*>& segments) const
{
    segments.insert(segments.end(), m_anchors.begin(), m_anchors.end());
}

// Two passes are needed, because the length after a segment depends on the total. Example: the
// start at 700 in a measure 1000 wide and the end at 200 in the next give lengths 300 and 200, so
// the first segment has 0 before and 200 after, the second 300 before and 0 after.
void CTupletChunkData::LayoutSegments()
{
    if (m_anchors.empty())
        return;
    // Each anchor's length is its extent (every anchor is in the list once).
    const auto lengthOf
        = [](const CTupletChunk* pAnchor) { return std::int64_t(pAnchor->GetToX()) - pAnchor->GetFromX(); };
    std::int64_t nTotal = 0;
    for (CTupletChunk* pAnchor : m_anchors) {
        const CMeasure* pMeasure = pAnchor->GetMeasure();
        // The first segment begins at the start marker and the last stops at the end marker; in
        // between, a segment covers its full measure.
        const int nFrom = pAnchor == m_anchors.front() && GetStart() ? GetStart()->GetX() : 0;
        const int nTo = pAnchor == m_anchors.back() && GetEnd() ? GetEnd()->GetX()
                                                                : (pMeasure ? pMeasure->GetWidth() : 0);
        pAnchor->SetExtent(nFrom, nTo);
        nTotal += lengthOf(pAnchor);
    }
    std::int64_t nBefore = 0;
    for (CTupletChunk* pAnchor : m_anchors) {
        const std::int64_t nLength = lengthOf(pAnchor);
        pAnchor->SetLengths(TupletClamp(nBefore), TupletClamp(nTotal - nBefore - nLength));
        nBefore += nLength;
    }
    // Kept at 1 or more even when the ends coincide or lie in reverse.
    m_nTotalLength = nTotal < 1 ? 1 : TupletClamp(nTotal);
}

// --- Editing -------------------------------------------------------------------------------------

bool CTupletChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    // The group gathers the operations below into one step.
    CEditGroup group(pTransaction, kTupletIdsDelete);
    if (TupletRecords(pTransaction)) {
        // The values a re-created tuplet lacks come back on undo.
        ChangeVoice(pTransaction, -1);
        // Data and heights are set to the values they already have: nothing changes now, but undo
        // gets an operation that puts them back.
        ChangeData(pTransaction, m_nActualCount, m_nNormalCount, m_strText);
        ChangeParam(pTransaction, PARAM_START_HEIGHT, m_nStartHeight);
        ChangeParam(pTransaction, PARAM_END_HEIGHT, m_nEndHeight);
        ChangeVisibility(pTransaction, false);
        // The values are recorded before the ends and the data go. Undo runs backwards, so the
        // object and its ends exist again by the time the values are restored.
        for (CLongChunkEnd* pEnd : { GetStartEnd(), GetEndEnd() }) {
            if (pEnd)
                pTransaction->Execute(std::make_unique<COpLongChunkEndDel>(pEnd));
        }
        return pTransaction->Execute(std::make_unique<COpLongChunkDel>(this));
    }
    // Without recording, the ends leave their measures first, since they refer to this record as
    // their partner, and the record itself goes last.
    for (CLongChunkEnd* pEnd : { GetStartEnd(), GetEndEnd() }) {
        if (pEnd && pEnd->GetMeasure())
            pEnd->Detach(pEnd->GetMeasure(), true, nullptr);
    }
    return DeleteLongChunkDirect(this);
}

void CTupletChunkData::CopyTo(CStaff* pStaff, CEditTransaction* pTransaction,
    CPasteAssociationsMap* pPasteMap, int /*nExtra*/, int nOffset)
{
    const CMeasureChunk* pStart = GetStart();
    const CMeasureChunk* pEnd = GetEnd();
    if (!pStaff || !pTransaction || !pPasteMap || !pStart || !pEnd || !pStart->GetMeasure()
        || !pEnd->GetMeasure())
        return;
    int nStartPosition = 0;
    int nEndPosition = 0;
    // Each end is mapped by its own source measure and position. If either was not pasted, or
    // landed on another staff, no copy is made.
    CMeasure* pStartMeasure = pPasteMap->FindPastedEnd(
        pStart->GetMeasure()->GetObjectId(), pStart->GetPosition(), nOffset, &nStartPosition);
    CMeasure* pEndMeasure = pPasteMap->FindPastedEnd(
        pEnd->GetMeasure()->GetObjectId(), pEnd->GetPosition(), nOffset, &nEndPosition);
    if (!pStartMeasure || !pEndMeasure || pStartMeasure->GetStaff() != pStaff
        || pEndMeasure->GetStaff() != pStaff)
        return;
    // An end before its start would stop the member walk before it began, so the end gets position
    // 0x8000 instead.
    if (pStartMeasure == pEndMeasure && nEndPosition < nStartPosition)
        nEndPosition = 0x8000;
    const DWORD id = pTransaction->NewObjectId();
    pTransaction->Execute(std::make_unique<COpLongChunkCreate>(pStaff, TAG, id, 0));
    auto* pCopy = dynamic_cast<CTupletChunkData*>(pStaff->FindLongChunkData(id));
    if (!pCopy)
        return;
    pTransaction->Execute(std::make_unique<COpLongChunkEndCreate>(
        pCopy, pStartMeasure, START_TAG, pTransaction->NewObjectId(), nStartPosition));
    pTransaction->Execute(std::make_unique<COpLongChunkEndCreate>(
        pCopy, pEndMeasure, END_TAG, pTransaction->NewObjectId(), nEndPosition));
    // The voice must be copied before RebuildStems, which collects by it. The heights are not
    // among the copied properties, so AutoPlace works them out from the new members.
    pCopy->CopyPropertiesFrom(pTransaction, this);
    pCopy->RebuildStems();
    pCopy->AutoPlace(nullptr);
}

void CTupletChunkData::CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther)
{
    // A record of another kind is ignored without an error.
    const auto* pTuplet = dynamic_cast<const CTupletChunkData*>(pOther);
    if (!pTuplet)
        return;
    ChangeData(pTransaction, pTuplet->m_nActualCount, pTuplet->m_nNormalCount, pTuplet->m_strText);
    ChangeVoice(pTransaction, pTuplet->m_nVoice);
}

CChunk* CTupletChunkData::GetNextMember(const CChunk* pMember) const
{
    return SpannerMemberNeighbour(m_members, pMember, 1);
}

CChunk* CTupletChunkData::GetPreviousMember(const CChunk* pMember) const
{
    return SpannerMemberNeighbour(m_members, pMember, -1);
}

} // namespace qm
