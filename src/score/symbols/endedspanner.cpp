/*
 * Carries the behaviour shared by spanners that run from a start mark to an end mark on one staff.
 * Once both ends are attached, rebuilding makes the segments for the measures crossed, gathers the
 * stems between the ends and then works out each segment's horizontal extent. The gathered stems
 * feed their notes into an optional MIDI group, which is kept in step as stems come and go.
 * Derived classes steer this through hooks for the segment type, the placement band, the end
 * extension and whether stems are collected. Creation, pasting and deletion go through edit
 * operations, with direct deletion when nothing is recording.
 */
#include "score/symbols/endedspanner.h"

#include "editing/edittransaction.h"
#include "editing/pasteassociationsmap.h"
#include "editing/spanneroperations.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinotegroup.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/arcchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/spannernotes.h"
#include "settings/propertiesowner.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kEndedBarEnd = 0x8000;

} // namespace

// Any negative value counts as "not set" and yields the default, while 0 is a real setting. The
// same path covers a missing settings object, which is treated as -1.
int SpannerSetting(DWORD nId, bool bHidden, int nDefault)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const int nValue = !pSettings ? -1
        : bHidden                 ? pSettings->GetHiddenInt(nId)
                                  : pSettings->GetDialogInt(nId);
    return nValue < 0 ? nDefault : nValue;
}

// Cuts a segment's link to its data, for use when the data goes first; segments that do not
// implement the interface are left alone.
void ForgetSpannerSegmentData(CLongChunk* pSegment)
{
    if (auto* pEnded = dynamic_cast<IEndedSegment*>(pSegment))
        pEnded->ForgetKind();
}

CLongChunkData* CreateEndedSpanner(CEditTransaction* pTransaction, const TSpannerTags& tags, int nValue,
    CMeasure* pStartMeasure, int nStartPosition, CMeasure* pEndMeasure, int nEndPosition)
{
    CStaff* pStaff = pStartMeasure ? pStartMeasure->GetStaff() : nullptr;
    if (!pTransaction || !pStaff || !pEndMeasure)
        return nullptr;
    const DWORD id = pTransaction->NewObjectId();
    // The data has to exist before its ends, since both end operations take it. It is looked up by
    // the id reserved above because the operation itself does not hand back the object.
    pTransaction->Execute(std::make_unique<COpLongChunkCreate>(pStaff, tags.data, id, nValue));
    CLongChunkData* pData = pStaff->FindLongChunkData(id);
    if (!pData)
        return nullptr;
    pTransaction->Execute(std::make_unique<COpLongChunkEndCreate>(
        pData, pStartMeasure, tags.start, pTransaction->NewObjectId(), nStartPosition));
    pTransaction->Execute(std::make_unique<COpLongChunkEndCreate>(
        pData, pEndMeasure, tags.end, pTransaction->NewObjectId(), nEndPosition));
    return pData;
}

template <class TBase>
TEndedSpannerData<TBase>::TEndedSpannerData(const TSpannerTags& tags, DWORD id)
    : TBase(tags.data, id)
    , m_tags(tags)
{
}

// Stems go first, while the MIDI group still exists to give up their notes. The segments are not
// deleted here, only told to forget this object, so that they keep no pointer to it.
template <class TBase> TEndedSpannerData<TBase>::~TEndedSpannerData()
{
    ClearStems();
    for (CLongChunk* pSegment : m_segments)
        ForgetSpannerSegmentData(pSegment);
}

// Intercepts only the two linked ends; other children go to the base class.
template <class TBase> void TEndedSpannerData<TBase>::AttachChild(CScoreObject* pObject)
{
    if (this->IsLinkedEnd(pObject, 0, m_tags.start) || this->IsLinkedEnd(pObject, 1, m_tags.end)) {
        AttachEnd(dynamic_cast<CLongChunkEnd*>(pObject));
        return;
    }
    TBase::AttachChild(pObject);
}

template <class TBase> bool TEndedSpannerData<TBase>::AttachEnd(CLongChunkEnd* pEnd)
{
    if (!pEnd)
        return false;
    // The tag alone decides the side. A null end or a foreign tag returns false and changes
    // nothing, and an accepted end is linked in both directions.
    if (pEnd->GetTag() == m_tags.start)
        this->SetStartDirect(pEnd);
    else if (pEnd->GetTag() == m_tags.end)
        this->SetEndDirect(pEnd);
    else
        return false;
    pEnd->SetPartner(this);
    return true;
}

// Run this after an end has been attached or moved to another measure. If either end is missing,
// both measures are passed on as null. Layout comes last because it works on the segments just
// built.
template <class TBase> void TEndedSpannerData<TBase>::RebuildSegments()
{
    CMeasure* pFirst = this->GetStart() && this->GetEnd() ? this->GetStart()->GetMeasure() : nullptr;
    CMeasure* pLast = pFirst ? this->GetEnd()->GetMeasure() : nullptr;
    RebuildSpannerSegments(
        m_segments, pFirst, pLast, [this](CMeasure* /*pMeasure*/) { return CreateAnchor(); });
    RebuildStems();
    LayoutSegments();
}

template <class TBase> void TEndedSpannerData<TBase>::LayoutSegments()
{
    if (m_segments.empty())
        return;
    const int nTotal = LayoutSpannerSegmentExtents(m_segments, [this](CLongChunk* pSegment) {
        const CMeasure* pMeasure = pSegment->GetMeasure();
        // A segment covers its whole measure unless it holds an end. With a start at x 300 in a
        // measure 1000 wide and an end at x 200 in the next, the extents are 300 to 1000 and 0 to
        // 200. A lone segment is both first and last, so it takes both limits.
        int nFrom = 0;
        int nTo = pMeasure ? pMeasure->GetWidth() : 0;
        if (pSegment == m_segments.front() && this->GetStart() && TakesStartX())
            nFrom = this->GetStart()->GetX();
        if (pSegment == m_segments.back() && this->GetEnd() && TakesEndX())
            nTo = this->GetEnd()->GetX();
        return std::make_pair(nFrom, nTo);
    });
    // The total stays at least 1 even when the extents collapse to nothing.
    m_nTotalLength = std::max(nTotal, 1);
}

template <class TBase> void TEndedSpannerData<TBase>::OnSegmentRemoved(CLongChunk* pSegment)
{
    // Drops only the pointer; the remaining segments are neither rebuilt nor laid out again.
    m_segments.erase(std::remove(m_segments.begin(), m_segments.end(), pSegment), m_segments.end());
}

template <class TBase>
void TEndedSpannerData<TBase>::CollectSegments(std::vector<CLongChunk*>& segments) const
{
    segments.insert(segments.end(), m_segments.begin(), m_segments.end());
}

template <class TBase> CLongChunk* TEndedSpannerData<TBase>::GetFirstSegment() const
{
    return m_segments.empty() ? nullptr : m_segments.front();
}

template <class TBase> CLongChunk* TEndedSpannerData<TBase>::GetLastSegment() const
{
    return m_segments.empty() ? nullptr : m_segments.back();
}

template <class TBase> void TEndedSpannerData<TBase>::RebuildStems()
{
    // Clearing comes before the test, so a spanner that no longer collects stems also lets go of
    // its old ones.
    ClearStems();
    if (!CollectsStems())
        return;
    const int nVoice = GetVoice();
    ForEachChunkBetweenEnds([&](CMeasureChunk* pChunk) {
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
        if (!pEvent)
            return;
        for (int nSlot = 0; nSlot < CVerticalEventChunk::VOICE_COUNT; ++nSlot) {
            // A negative voice means all voices; otherwise only the matching slot is examined.
            if (nVoice >= 0 && nSlot != nVoice)
                continue;
            auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(nSlot));
            // The cast would also admit classes derived from the stem, so the tag check restricts
            // the list to plain stems.
            if (pStem && pStem->GetTag() == CStemChunk::TAG)
                AddStem(pStem);
        }
    });
}

// Does nothing until a group has been set, and skips notes that have no MIDI note yet. The stem's
// MIDI measure is reported to the group afterwards, once per stem rather than once per note.
template <class TBase> void TEndedSpannerData<TBase>::AddStemNotesToGroup(CStemChunk* pStem, bool bAdd)
{
    if (!m_pMidiGroup)
        return;
    for (CNoteChunk* pNote : pStem->GetNotes()) {
        if (CMidiNote* pMidiNote = pNote->GetMidiNote()) {
            if (bAdd)
                m_pMidiGroup->AddNote(pMidiNote);
            else
                m_pMidiGroup->RemoveNote(pMidiNote);
        }
    }
    const CMeasure* pMeasure = pStem->GetMeasure();
    if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr)
        m_pMidiGroup->OnMeasureChanged(pMidiMeasure);
}

template <class TBase> void TEndedSpannerData<TBase>::AddStem(CStemChunk* pStem)
{
    // Ignoring a repeated stem keeps its notes from entering the group twice and keeps the back
    // link from the stem single.
    if (!pStem || std::find(m_stems.begin(), m_stems.end(), pStem) != m_stems.end())
        return;
    m_stems.push_back(pStem);
    pStem->AddStemSpanner(this);
    AddStemNotesToGroup(pStem, true);
    OnStemMembership(pStem, true);
}

template <class TBase> void TEndedSpannerData<TBase>::RemoveStem(CStemChunk* pStem)
{
    const auto it = std::find(m_stems.begin(), m_stems.end(), pStem);
    if (it == m_stems.end())
        return;
    // The entry is erased before the stem is told, so a call back into RemoveStem or ForgetStem
    // for the same stem finds nothing and returns.
    m_stems.erase(it);
    pStem->RemoveStemSpanner(this);
    AddStemNotesToGroup(pStem, false);
    OnStemMembership(pStem, false);
}

template <class TBase> void TEndedSpannerData<TBase>::ClearStems()
{
    // Removal shortens the list, which would break an ordinary iteration; taking the last stem
    // until none is left avoids that.
    while (!m_stems.empty())
        RemoveStem(m_stems.back());
}

// The one-sided form of RemoveStem, for a stem that is dropping the link itself: neither the stem
// nor the membership hook is called. The stem's notes must still be reachable, because they are
// read here to leave the group.
template <class TBase> void TEndedSpannerData<TBase>::ForgetStem(CStemChunk* pStem)
{
    const auto it = std::find(m_stems.begin(), m_stems.end(), pStem);
    if (it == m_stems.end())
        return;
    m_stems.erase(it);
    AddStemNotesToGroup(pStem, false);
}

template <class TBase> void TEndedSpannerData<TBase>::MarkStems(bool bSet)
{
    for (CStemChunk* pStem : m_stems) {
        if (bSet)
            pStem->Highlight();
        else
            pStem->Unhighlight();
    }
}

template <class TBase> void TEndedSpannerData<TBase>::UpdateMidi()
{
    if (!m_pMidiGroup)
        return;
    // Refills the group from scratch, so it matches the current notes of the stems even if notes
    // changed while the stems stayed. The measures are invalidated once at the end.
    m_pMidiGroup->RemoveAllNotes();
    for (CStemChunk* pStem : m_stems) {
        for (CNoteChunk* pNote : pStem->GetNotes())
            m_pMidiGroup->AddNote(pNote->GetMidiNote());
    }
    m_pMidiGroup->InvalidateMeasures();
}

template <class TBase> void TEndedSpannerData<TBase>::InvalidateMidiGroup()
{
    if (m_pMidiGroup) {
        m_pMidiGroup->InvalidateMeasures();
        this->FlushMidi();
    }
}

template <class TBase> void TEndedSpannerData<TBase>::SetMidiGroup(std::unique_ptr<CMidiNoteGroup> pGroup)
{
    // Takes ownership and destroys a previous group. Stems collected earlier do not enter the new
    // group here; UpdateMidi puts them in.
    m_pMidiGroup = std::move(pGroup);
}

template <class TBase> void TEndedSpannerData<TBase>::DeleteEnds(CEditTransaction* pTransaction)
{
    // Both pointers are fetched before the loop starts, so deleting the start cannot affect which
    // end is handled second.
    for (CLongChunkEnd* pEnd : { this->GetStartEnd(), this->GetEndEnd() }) {
        if (!pEnd)
            continue;
        if (pTransaction && pTransaction->IsRecording())
            pTransaction->Execute(std::make_unique<COpLongChunkEndDel>(pEnd));
        else
            pEnd->DeleteDirect();
    }
}

template <class TBase> bool TEndedSpannerData<TBase>::DeleteData(CEditTransaction* pTransaction)
{
    // The recorded path returns the operation's result, while direct deletion returns false; a
    // caller cannot take false to mean that the data still exists.
    if (pTransaction && pTransaction->IsRecording())
        return pTransaction->Execute(std::make_unique<COpLongChunkDel>(this));
    DeleteLongChunkDirect(this);
    return false;
}

// Maps both ends into the target staff and creates a bare spanner there, with the same tags and
// creation value. It returns null if an end has no pasted position, lands on another staff, or if
// the end's measure would come before the start's. Further properties are left to CopyTo.
template <class TBase>
TEndedSpannerData<TBase>* TEndedSpannerData<TBase>::PasteEnds(
    CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap, int nOffset)
{
    const CMeasureChunk* pStart = this->GetStart();
    const CMeasureChunk* pEnd = this->GetEnd();
    if (!pStaff || !pTransaction || !pPasteMap || !pStart || !pEnd || !pStart->GetMeasure()
        || !pEnd->GetMeasure())
        return nullptr;
    // An end carried past the staff's last measure makes no copy.
    const auto map = [&](const CMeasureChunk* pChunk, CMeasure*& pMeasure, int& nPosition) {
        pMeasure = pPasteMap->FindPastedEnd(
            pChunk->GetMeasure()->GetObjectId(), pChunk->GetPosition(), nOffset, &nPosition);
        return pMeasure != nullptr && pMeasure->GetStaff() == pStaff;
    };
    CMeasure* pStartMeasure = nullptr;
    CMeasure* pEndMeasure = nullptr;
    int nStartPosition = 0;
    int nEndPosition = 0;
    if (!map(pStart, pStartMeasure, nStartPosition) || !map(pEnd, pEndMeasure, nEndPosition)
        || pStaff->IndexOfMeasure(pEndMeasure) < pStaff->IndexOfMeasure(pStartMeasure))
        return nullptr;
    // Within one measure the mapped end may fall before the start, for example start 600 and end
    // 200. The end is then moved to 0x8000 so that the copy still runs forwards.
    if (pStartMeasure == pEndMeasure && nEndPosition < nStartPosition)
        nEndPosition = kEndedBarEnd;
    return dynamic_cast<TEndedSpannerData*>(CreateEndedSpanner(pTransaction, m_tags, this->GetCreationValue(),
        pStartMeasure, nStartPosition, pEndMeasure, nEndPosition));
}

template <class TBase>
void TEndedSpannerData<TBase>::CopyTo(CStaff* pStaff, CEditTransaction* pTransaction,
    CPasteAssociationsMap* pPasteMap, int /*nExtra*/, int nOffset)
{
    // Properties are copied by the new object, so the derived class's override decides what is
    // carried over. When no copy could be made, nothing happens.
    if (TEndedSpannerData* pCopy = PasteEnds(pStaff, pTransaction, pPasteMap, nOffset))
        pCopy->CopyPropertiesFrom(pTransaction, this);
}

// Reserves one drawn object and gives it the rectangle around the base pitch. With base pitch
// 0x8801300 and a band of 512 on both sides, it reaches from 0x8801100 to 0x8801500. The reference
// x equals the left edge, and only the last segment is widened by the end extension.
template <class TBase>
void TEndedSpannerData<TBase>::PlaceSegment(
    CDrawnObjectPool& pool, CLongChunk* pSegment, int nMeasureX, int nUnitWidth, std::vector<int>& indices)
{
    int nBelow = 0;
    int nAbove = 0;
    GetPlacementBand(nBelow, nAbove);
    const int nExtension = pSegment == GetLastSegment() ? GetEndExtension(nUnitWidth) : 0;
    const int nIndex = pool.Allocate();
    pool.Get(nIndex)->Set(pSegment, nMeasureX + pSegment->GetFromX(), GetBasePitch() - nBelow,
        nMeasureX + pSegment->GetToX() + nExtension, GetBasePitch() + nAbove,
        nMeasureX + pSegment->GetFromX());
    indices.push_back(nIndex);
}

template <class TBase> int TEndedSpannerData<TBase>::GetSegmentColourFlags(int nFlags) const
{
    // Bit 1 marks the spanner as selected; the caller's other flags pass through unchanged.
    return nFlags | (this->IsSelected() ? 1 : 0);
}

// The member functions are defined in this source file, so each base class used elsewhere needs an
// explicit instantiation here, or its users will not link.
template class TEndedSpannerData<CLongChunkData>;

// Draws one measure's piece of a word spanner. The first piece always goes to the callback, which
// is told whether a line is wanted; later pieces hold only the dashed line and are skipped when no
// line flag is set. Nothing is pushed before that early return, so the colour push and pop stay
// paired.
void DrawWordSpannerPiece(CScorePainter& painter, TEndedSpannerData<CLongChunkData>& data,
    CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags,
    const std::function<void(
        int nStartX, int nClipStart, int nClipEnd, int nEndX, int nColourFlags, bool bLine)>& drawWord)
{
    constexpr int kWordLineFlags = 0x1000 | 0x2000;
    constexpr int kWordMiddleLine = 0x8800400;
    constexpr int kWordHook = 256;
    const int L = pDrawnObject->GetLeft();
    const int R = pDrawnObject->GetRight();
    const bool bLine = (nFlags & kWordLineFlags) != 0;
    const bool bFirstPiece = pSegment->GetRawLengthBefore() == 0;
    if (!bFirstPiece && !bLine)
        return;
    // The last piece's right edge includes the overhang already.
    const int nOverhang
        = pSegment == data.GetLastSegment() ? 0 : data.GetEndExtension(pDrawnObject->GetStaffSpacing());
    // Each piece works out where the whole spanner starts and ends in its own coordinates, so the
    // pieces describe one common line. A piece from 5000 to 5800 with 700 before it, 200 after it
    // and no overhang gives 4300 and 6000.
    const int nStartX = L - pSegment->GetRawLengthBefore();
    const int nEndX = R + pSegment->GetRawLengthAfter() + nOverhang;
    const int y = data.GetBasePitch();
    const int nColourFlags = data.GetSegmentColourFlags(nFlags);
    painter.PushObjectColor(nColourFlags, data.GetVoice(), 0);
    if (!bFirstPiece) {
        // The hook points towards the middle line: a base pitch of 0x8801000 lies above 0x8800400,
        // so the hook ends at 0x8800F00. A line exactly on the middle value takes the first branch
        // and hooks to the greater pitch.
        const int nHookY = y <= kWordMiddleLine ? y + kWordHook : y - kWordHook;
        painter.DrawDashedExtension(nStartX, L, R, nEndX, y, nHookY, 0);
    } else {
        drawWord(nStartX, L, R, nEndX, nColourFlags, bLine);
    }
    painter.PopColors(1);
}
template class TEndedSpannerData<CArcChunkData>;

} // namespace qm
