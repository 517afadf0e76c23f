/*
 * Models a tie between two notes and draws it in pieces. The data object holds the notes, the side
 * and four curve points, and its segments are the pieces placed on the staff. A change of notes
 * rebuilds the segments and then lays them out, which sets the insets and points that placing and
 * drawing read. Each piece works out the whole arc for its staff line from the widths of its
 * neighbours there, so the pieces meet as one curve.
 */
#include "score/symbols/tiechunk.h"

#include "editing/edittransaction.h"
#include "editing/pasteassociationsmap.h"
#include "editing/spanneroperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "score/model/scoreobjectregistry.h"
#include "score/symbols/notechunk.h"

#include <algorithm>
#include <memory>

namespace qm {

const DWORD CTieChunkData::TAG = MakeZAVTag("tie-");
const DWORD CTieChunk::TAG = MakeZAVTag("tie~");

// Just the data object is registered here. A segment needs its data object at construction, so an
// id alone could not create one.
QM_REGISTER_SCORE_CLASSES(CTieChunkData)
{
    registry.Register(
        CTieChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CTieChunkData>(args.id);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
}

namespace {

constexpr UINT kTieIdsDelete = 44052;
// The widths of a tie's other pieces on a laid-out staff are computed when first drawn.
constexpr int kTieWidthUnknown = -1;

} // namespace

// --- Segment -------------------------------------------------------------------------------------

CTieChunk::CTieChunk(CTieChunkData* pData, DWORD id)
    : TSpannerSegment(TAG, pData, id)
{
}

void CTieChunk::PlaceDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int /*nUnitWidth*/, std::vector<int>& indices)
{
    const auto* pData = dynamic_cast<const CTieChunkData*>(GetData());
    if (!pData)
        return;
    // Points 0 and 3 hold absolute heights, while the y of points 1 and 2 is an offset from the
    // nearer end. With both ends at 1000 and offsets of 256 the box runs from 1000 to 1256; with
    // offsets of -256 it runs from 744 to 1000.
    const int a = pData->GetPoint(0).y;
    const int b = pData->GetPoint(3).y;
    const int nLow = std::min({ a, a + pData->GetPoint(1).y, b, b + pData->GetPoint(2).y });
    const int nHigh = std::max({ a, a + pData->GetPoint(1).y, b, b + pData->GetPoint(2).y });
    const int nIndex = pool.Allocate();
    CDrawnObject* pObject = pool.Get(nIndex);
    pObject->Set(this, nXOffset + GetFromX(), nLow, nXOffset + GetToX(), nHigh, nXOffset + GetFromX());
    // DrawSegment takes a negative width as not yet computed, so each newly placed object has its
    // neighbours measured again.
    pObject->SetPrecedingWidth(kTieWidthUnknown);
    pObject->SetFollowingWidth(kTieWidthUnknown);
    indices.push_back(nIndex);
}

void CTieChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    // The data object does the drawing because a piece needs the widths of the other segments,
    // which it does not know itself.
    if (auto* pData = dynamic_cast<CTieChunkData*>(GetData()); pData && pDrawnObject)
        pData->DrawSegment(painter, this, pDrawnObject, nFlags);
}

// --- Data ----------------------------------------------------------------------------------------

CTieChunkData::CTieChunkData(DWORD id)
    : CArcChunkData(TAG, id)
{
}

// The segments are not deleted here. Each is told to forget its data, so one that outlives the tie
// does not keep a dangling pointer.
CTieChunkData::~CTieChunkData()
{
    for (CTieChunk* pSegment : m_segments)
        pSegment->ForgetData();
}

void CTieChunkData::PrepareLinks()
{
    CArcChunkData::PrepareLinks();
    // The row has two places, 0 for the start note and 1 for the end note, as SetPendingNoteId
    // uses them.
    SizeLinkRow(ROW_BOUND, 2);
}

void CTieChunkData::Read(CZAVReader& reader)
{
    // The arc body, the notes and the side byte must be read in the order in which WriteBody
    // writes them.
    CArcChunkData::Read(reader);
    m_notes.Read(reader, *this);
    m_bBelow = reader.ReadU8() != 0;
}

void CTieChunkData::WriteBody(CZAVWriter& writer)
{
    CArcChunkData::WriteBody(writer);
    m_notes.Write(writer);
    writer.Write(m_bBelow ? 1 : 0, 1);
}

void CTieChunkData::AttachChild(CScoreObject* pObject)
{
    // The note pair gets the first chance to take the object; what it refuses goes to the arc's
    // own handling.
    if (!m_notes.Attach(pObject, *this))
        CArcChunkData::AttachChild(pObject);
}

bool CTieChunkData::DropIfIncomplete(CScoreObjectList* pRemoved)
{
    if (IsComplete())
        return false;
    // True tells the caller that Destroy has run on this tie.
    Destroy(pRemoved);
    return true;
}

bool CTieChunkData::IsComplete() const
{
    return GetStartNote() && GetEndNote();
}

bool CTieChunkData::IsHidden() const
{
    const CNoteChunk* pStart = GetStartNote();
    const CNoteChunk* pEnd = GetEndNote();
    // A tie counts as hidden as soon as either end is missing or hidden, whatever its own flag
    // says.
    return CArcChunkData::IsHidden() || !pStart || !pEnd || pStart->IsHidden() || pEnd->IsHidden();
}

bool CTieChunkData::AddNote(CNoteChunk* pNote)
{
    // Segments are rebuilt only when the note pair accepted the change, because their range
    // depends on the notes.
    if (!m_notes.Add(pNote))
        return false;
    RebuildSegments();
    return true;
}

bool CTieChunkData::RemoveNote(const CNoteChunk* pNote)
{
    if (!m_notes.Remove(pNote))
        return false;
    RebuildSegments();
    return true;
}

void CTieChunkData::SetNote(int nIndex, CNoteChunk* pNote)
{
    m_notes.Set(nIndex, pNote);
    RebuildSegments();
}

void CTieChunkData::SetPendingNoteId(bool bStart, DWORD id)
{
    // Stores an id in place of a note pointer, so the link rows must exist first. The row is grown
    // to at least two entries but not cut: a row of 3 stays 3. No segments are built here.
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        PrepareLinks();
    SizeLinkRow(ROW_BOUND, std::max(int(GetLinkRow(ROW_BOUND).size()), 2));
    SetLinkId(ROW_BOUND, bStart ? 0 : 1, id);
}

bool CTieChunkData::AddMember(CChunk* pMember)
{
    return AddNote(dynamic_cast<CNoteChunk*>(pMember));
}

bool CTieChunkData::RemoveMember(CChunk* pMember)
{
    return RemoveNote(dynamic_cast<CNoteChunk*>(pMember));
}

void CTieChunkData::RebuildSegments()
{
    const CNoteChunk* pStart = GetStartNote();
    const CNoteChunk* pEnd = GetEndNote();
    // Both measures are null unless both notes are present, so a tie with one end is not given
    // half a range.
    CMeasure* pFirst = pStart && pEnd ? CSpannerNotes::MeasureOf(pStart) : nullptr;
    CMeasure* pLast = pStart && pEnd ? CSpannerNotes::MeasureOf(pEnd) : nullptr;
    RebuildNoteSpannerSegments(this, m_segments, pFirst, pLast);
    // Must follow the rebuild, since the layout works on the new segment list.
    LayoutSegments();
}

int CTieChunkData::GetCurveHeight(int nSpacing, int nLength) const
{
    // The height grows in steps with the length. With a spacing of 10, a length of 9 gives 48, 39
    // gives 128, 80 gives 256, 160 gives 512 and 161 gives 768. The 16-fold test has to come
    // before the 8-fold one, which would also accept the longest ties. The sign carries the side.
    int nHeight = 256;
    if (nLength < nSpacing)
        nHeight = 48;
    else if (nLength < 4 * nSpacing)
        nHeight = 128;
    else if (nLength > 16 * nSpacing)
        nHeight = 768;
    else if (nLength > 8 * nSpacing)
        nHeight = 512;
    return m_bBelow ? -nHeight : nHeight;
}

void CTieChunkData::LayoutSegments()
{
    if (m_segments.empty())
        return;
    const CNoteChunk* pStart = GetStartNote();
    const CNoteChunk* pEnd = GetEndNote();
    const int nTotal = LayoutNoteSpannerExtents(m_segments, pStart, pEnd);
    // At least 1, so that the curve's length is never zero or negative.
    const int nLength = std::max(nTotal, 1);
    // The insets are in staff spacings and mirror each other: side 1 gives 0.2 at the start but
    // 1.2 at the end. At a spacing of 10 that is 2 and 12 units.
    m_dStartInset = pStart && pStart->GetSide() == 1 ? 0.2 : 1.2;
    m_dEndInset = pEnd && pEnd->GetSide() == 1 ? 1.2 : 0.2;
    const int nOffset = m_bBelow ? -END_OFFSET : END_OFFSET;
    const CMeasure* pStartMeasure = CSpannerNotes::MeasureOf(pStart);
    const CMeasure* pEndMeasure = CSpannerNotes::MeasureOf(pEnd);
    // The notes may lie in measures with different line distances, so the average of the two is
    // used; a missing measure counts with the default.
    const int nStartSpacing = pStartMeasure ? pStartMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE)
                                            : CMeasure::DEFAULT_LINE_DISTANCE;
    const int nEndSpacing = pEndMeasure ? pEndMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE)
                                        : CMeasure::DEFAULT_LINE_DISTANCE;
    const int nHeight = GetCurveHeight((nStartSpacing + nEndSpacing) / 2, nLength);
    // A note's code becomes a height of 256 units per step, moved by END_OFFSET to the tie's side:
    // code 3 gives 768 plus or minus the offset. A missing note counts as code 0. Points 1 and 2
    // receive offsets, here a third of the length and the curve height.
    SetPointDirect(0, { GetPoint(0).x, (pStart ? pStart->GetCode() : 0) * 256 + nOffset });
    SetPointDirect(1, { nLength / 3, nHeight });
    SetPointDirect(2, { nLength / 3, nHeight });
    SetPointDirect(3, { nLength, (pEnd ? pEnd->GetCode() : 0) * 256 + nOffset });
}

void CTieChunkData::OnSegmentRemoved(CLongChunk* pSegment)
{
    // Drops the pointer from the list, so later layouts and draws do not reach the removed
    // segment.
    m_segments.erase(std::remove(m_segments.begin(), m_segments.end(), pSegment), m_segments.end());
}

bool CTieChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        // Clears the notes on the pair itself and not through SetNote, which would rebuild the
        // segments of a tie that is about to go.
        m_notes.Set(NOTE_END, nullptr);
        m_notes.Set(NOTE_START, nullptr);
        return DeleteLongChunkDirect(this);
    }
    // The recorded order matters: side, visibility and points are saved while the tie still
    // exists, then the notes are released, end before start, and the tie is deleted last. Undone
    // in reverse, the tie is back before its notes and values are restored to it.
    CEditGroup group(pTransaction, kTieIdsDelete);
    // The values a re-created tie lacks come back on undo.
    ChangeProperty(pTransaction, PROPERTY_BELOW, m_bBelow ? 1 : 0);
    ChangeVisibility(pTransaction, false);
    RecordPointsForDelete(pTransaction);
    for (CNoteChunk* pNote : { GetEndNote(), GetStartNote() }) {
        if (pNote)
            pTransaction->Execute(std::make_unique<COpLongChunkDeassociate>(this, pNote));
    }
    return pTransaction->Execute(std::make_unique<COpLongChunkDel>(this));
}

void CTieChunkData::CollectSegments(std::vector<CLongChunk*>& segments) const
{
    segments.insert(segments.end(), m_segments.begin(), m_segments.end());
}

CLongChunk* CTieChunkData::GetFirstSegment() const
{
    return m_segments.empty() ? nullptr : m_segments.front();
}

CLongChunk* CTieChunkData::GetLastSegment() const
{
    return m_segments.empty() ? nullptr : m_segments.back();
}

int CTieChunkData::GetProperty(int nIndex) const
{
    return nIndex == PROPERTY_BELOW ? (m_bBelow ? 1 : 0) : CArcChunkData::GetProperty(nIndex);
}

void CTieChunkData::SetPropertyDirect(int nIndex, int nValue)
{
    if (nIndex != PROPERTY_BELOW) {
        CArcChunkData::SetPropertyDirect(nIndex, nValue);
        return;
    }
    m_bBelow = nValue != 0;
    // The curve follows the side.
    LayoutSegments();
}

int CTieChunkData::GetVoice() const
{
    const CNoteChunk* pStart = GetStartNote();
    // Without a start note the voice is -1, and DrawSegment passes that on to the painter.
    return pStart ? pStart->GetVoice() : -1;
}

void CTieChunkData::Recreate(CEditTransaction* pTransaction)
{
    RecreateNoteSpanner(*this, GetStartNote(), GetEndNote(), pTransaction);
}

// Looks for a note along a chain of ties: a negative direction searches backwards, a positive one
// forwards and zero both ways. The tie's own two notes match in any direction. In a chain A-B,
// B-C, C-D, the tie B-C finds D with direction 1 but not with -1.
bool CTieChunkData::ChainContains(const CNoteChunk* pNote, int nDirection) const
{
    if (!pNote)
        return false;
    if (GetStartNote() == pNote || GetEndNote() == pNote)
        return true;
    // Each walk stops where it meets a tie it has seen, so a damaged loop ends.
    const auto walk = [pNote](const CTieChunkData* pTie, bool bBackwards) {
        std::vector<const CTieChunkData*> seen;
        while (pTie && std::find(seen.begin(), seen.end(), pTie) == seen.end()) {
            seen.push_back(pTie);
            const CNoteChunk* pFar = bBackwards ? pTie->GetStartNote() : pTie->GetEndNote();
            if (!pFar)
                return false;
            if (pFar == pNote)
                return true;
            // GetTie(0) leads to the tie before the note and GetTie(1) to the one after it; a null
            // tie ends the walk.
            pTie = pFar->GetTie(bBackwards ? 0 : 1);
        }
        return false;
    };
    const CNoteChunk* pStart = GetStartNote();
    const CNoteChunk* pEnd = GetEndNote();
    if (nDirection <= 0 && pStart && walk(pStart->GetTie(0), true))
        return true;
    return nDirection >= 0 && pEnd && walk(pEnd->GetTie(1), false);
}

bool CTieChunkData::UpdateMarked()
{
    // The old mark is cleared first, so a tie whose notes are no longer both selected loses it.
    CArcChunkData::SetMarked(false);
    CNoteChunk* pStart = GetStartNote();
    CNoteChunk* pEnd = GetEndNote();
    if (pStart && pEnd && pStart->IsSelected() && pEnd->IsSelected()) {
        pStart->SetMarked(true);
        pEnd->SetMarked(true);
        CArcChunkData::SetMarked(true);
    }
    // The answer comes from the marks on the notes, not from the flag set above, so notes that
    // were marked already count too.
    return IsMarked();
}

bool CTieChunkData::IsMarked() const
{
    const CNoteChunk* pStart = GetStartNote();
    const CNoteChunk* pEnd = GetEndNote();
    return pStart && pEnd && pStart->IsMarked() && pEnd->IsMarked();
}

void CTieChunkData::CopyTo(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap,
    int /*nExtra*/, int /*nOffset*/)
{
    // A tablature staff gets no copy, and neither does a call without a staff, transaction or map.
    // The notes are handed on by id, not by pointer.
    if (!pStaff || !pTransaction || !pPasteMap || pStaff->IsTablature())
        return;
    PasteNoteSpannerCopy(*this, pStaff, pTransaction, *pPasteMap, GetNoteId(NOTE_START), GetNoteId(NOTE_END));
}

void CTieChunkData::DrawSegment(
    CScorePainter& painter, const CTieChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags)
{
    CZAVStaff* pLine = pDrawnObject->GetStaff();
    // The widths of the pieces before and after this one on the same laid-out staff, once.
    if (pDrawnObject->GetPrecedingWidth() < 0 || pDrawnObject->GetFollowingWidth() < 0) {
        int nBefore = 0;
        int nAfter = 0;
        bool bSeen = false;
        for (const CTieChunk* pOther : m_segments) {
            // Widths count as before until this piece turns up in the list and as after from then
            // on, so the segments must be in staff order. For pieces 100, 200 and 150 wide, the
            // middle one gets 100 and 150.
            if (pOther == pSegment) {
                bSeen = true;
                continue;
            }
            // Pieces drawn on another staff line are left out, so a broken tie is curved
            // separately on each line.
            const CDrawnObject* pObject = pOther->FindDrawObject(pLine);
            if (!pObject || pObject->GetStaff() != pLine)
                continue;
            (bSeen ? nAfter : nBefore) += pObject->GetRight() - pObject->GetLeft();
        }
        pDrawnObject->SetPrecedingWidth(nBefore);
        pDrawnObject->SetFollowingWidth(nAfter);
    }
    const int P = pDrawnObject->GetPrecedingWidth();
    const int F = pDrawnObject->GetFollowingWidth();
    const int L = pDrawnObject->GetLeft();
    const int R = pDrawnObject->GetRight();
    const int W = R - L;
    const int s = pDrawnObject->GetStaffSpacing();
    // Steps back over the preceding pieces to where the arc begins. For pieces at 50-150, 150-350
    // and 350-500 with spacing 10 and a start inset of 1.2, the middle one gets 12 + 150 - 100 =
    // 62 and the first one 12 + 50 = 62.
    int x0 = int(s * m_dStartInset) + L - P;
    if (P == 0 && L == 0) {
        // Continued from an earlier line: in from before the first measure's note area.
        const CMeasure* pMeasure = pSegment->GetMeasure();
        const int u
            = pMeasure ? pMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE) : CMeasure::DEFAULT_LINE_DISTANCE;
        const int c = pMeasure ? pMeasure->GetContentStart() : 0;
        // Replaces the note inset at the left edge of a line. With a line distance of 16 and
        // content starting at 20, the arc starts at 0 - (8 - 20) = 12.
        x0 = L - (u / 2 - c);
    }
    int x3 = R - int(s * m_dEndInset) + F;
    // A last piece that reaches the line's right edge runs up to it without the end inset. The
    // line pointer is tested because it may be null.
    if (F == 0 && pLine && R == pLine->GetWidth())
        x3 = R + F;
    const int dx = (P + W + F) / 3;
    // The height is computed anew from the length on this line. Of the stored points just the y
    // values of 0 and 3 are used here.
    const int h = GetCurveHeight(s, P + W + F);
    const int a = GetPoint(0).y;
    const int b = GetPoint(3).y;
    int x1 = x0 + dx;
    int x2 = x3 - dx;
    // On a short tie the insets can make the inner points cross: x0 = 62, x3 = 70 and dx = 10 give
    // 72 and 60. Both then move to the middle, 66.
    if (x2 < x1)
        x1 = x2 = int((std::int64_t(x0) + x3) / 2);
    const int points[8] = { x0, a, x1, a + h, x2, b + h, x3, b };
    painter.PushObjectColor(nFlags, GetVoice(), 0);
    // All pieces on a line pass the same arc when no edge rule applies; L and R tell the painter
    // which stretch belongs to this piece.
    painter.DrawArc(points, L, R);
    painter.PopColors(1);
}

} // namespace qm
