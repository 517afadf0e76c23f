// Read-only questions a measure answers: its neighbours on the staff and in the bar column, its
// chunks by tag, its vertical events by position and voice, its content and its tie chain.
#include "score/model/measure.h"

#include "framework/io/zavformat.h"
#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/measurechunk.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/midichunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/spannernotes.h"
#include "score/symbols/tiechunk.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace qm {

namespace {

// IsEmpty looks past chunks with this tag, so a measure holding nothing else still counts as
// empty.
const DWORD kMeasureQueryMetaTag = MakeZAVTag("meta");
const DWORD kMeasureQueryTieSegmentTag = MakeZAVTag("tie~");

// Tag 0 is the wildcard: it lets every chunk pass, so a query called with 0 searches the whole
// list.
bool MeasureQueryTagMatches(const CMeasureChunk* pChunk, DWORD tag)
{
    return tag == 0 || pChunk->GetTag() == tag;
}

// The tag is compared first, so the cast runs only on chunks that claim to be vertical events.
// Null means another kind of chunk, and callers use it to skip.
CVerticalEventChunk* MeasureQueryEventOf(CMeasureChunk* pChunk)
{
    return pChunk->GetTag() == CVerticalEventChunk::TAG ? dynamic_cast<CVerticalEventChunk*>(pChunk)
                                                        : nullptr;
}

// The row of the measure in its bar column: the staff's row, else its own slot in the column.
int MeasureQueryRow(const CMeasure& measure)
{
    // The staff's row wins because it leads to the same staff in another bar. A measure with
    // neither staff nor system gets -1, which MeasureQueryAtRow turns into null.
    if (measure.GetStaff())
        return measure.GetStaff()->GetRowIndex();
    return measure.GetSystem() ? measure.GetSystem()->IndexOfMeasure(&measure) : -1;
}

// A null system, as at either end of the score, and a negative row are filtered here. A row past
// the end of the column goes on to GetMeasure unchecked.
CMeasure* MeasureQueryAtRow(const CSystem* pSystem, int nRow)
{
    return pSystem && nRow >= 0 ? pSystem->GetMeasure(nRow) : nullptr;
}

// The bar index of the measure where the tie segment's tie starts (bEnd: ends), -1 when unknown.
int MeasureQueryTieBar(const CMeasureChunk* pSegment, bool bEnd)
{
    // A segment that is no long chunk, or one without data, leaves pData null. Both lookups below
    // then fall through and the result is -1.
    const auto* pLong = dynamic_cast<const CLongChunk*>(pSegment);
    const CLongChunkData* pData = pLong ? pLong->GetData() : nullptr;
    const CMeasure* pMeasure = nullptr;
    // A tie has no start or end chunks: it binds its two notes.
    if (const auto* pTie = dynamic_cast<const CTieChunkData*>(pData))
        pMeasure = CSpannerNotes::MeasureOf(bEnd ? pTie->GetEndNote() : pTie->GetStartNote());
    else if (const CMeasureChunk* pAnchor = pData ? (bEnd ? pData->GetEnd() : pData->GetStart()) : nullptr)
        pMeasure = pAnchor->GetMeasure();
    // The -1 acts differently on the two callers: GetPrevTiedMeasure takes a minimum, so one
    // unknown tie makes it give up, while GetNextTiedMeasure takes a maximum, so a known bar
    // outweighs it.
    return pMeasure && pMeasure->GetSystem() ? pMeasure->GetSystem()->GetBarIndex() : -1;
}

// The first event (main events only with bMainOnly) from it to end.
CVerticalEventChunk* MeasureQueryNextEvent(std::vector<CMeasureChunk*>::const_iterator it,
    std::vector<CMeasureChunk*>::const_iterator end, bool bMainOnly)
{
    // The event at the start iterator counts too, so a caller that wants the one after a chunk
    // must pass the position behind it.
    for (; it != end; ++it) {
        CVerticalEventChunk* pEvent = MeasureQueryEventOf(*it);
        if (pEvent && (!bMainOnly || !pEvent->IsGrace()))
            return pEvent;
    }
    return nullptr;
}

} // namespace

// Goes to the next bar and picks the same row there. Without a system there is no next bar and the
// result is null.
CMeasure* CMeasure::GetNext() const
{
    return MeasureQueryAtRow(m_pSystem ? m_pSystem->GetNext() : nullptr, MeasureQueryRow(*this));
}

CMeasure* CMeasure::GetPrev() const
{
    return MeasureQueryAtRow(m_pSystem ? m_pSystem->GetPreviousBar() : nullptr, MeasureQueryRow(*this));
}

// Without bSkip this is simply the next row down, and an empty slot there gives null. With bSkip,
// empty slots and measures for which IsOnLine fails are passed over until one fits.
CMeasure* CMeasure::GetMeasureBelow(bool bSkip) const
{
    if (!m_pSystem)
        return nullptr;
    const int nRow = m_pSystem->IndexOfMeasure(this);
    // This test is needed: with -1 the loop would start at row 0 and return the top measure as if
    // it stood below this one.
    if (nRow < 0)
        return nullptr;
    for (int r = nRow + 1; r < m_pSystem->GetMeasureCount(); ++r) {
        CMeasure* pMeasure = m_pSystem->GetMeasure(r);
        if (!bSkip || (pMeasure && pMeasure->IsOnLine()))
            return pMeasure;
    }
    return nullptr;
}

CMeasure* CMeasure::GetMeasureAbove(bool bSkip) const
{
    if (!m_pSystem)
        return nullptr;
    const int nRow = m_pSystem->IndexOfMeasure(this);
    // An index of -1 needs no test of its own here, since the loop would start at -2 and not run.
    for (int r = nRow - 1; r >= 0; --r) {
        CMeasure* pMeasure = m_pSystem->GetMeasure(r);
        if (!bSkip || (pMeasure && pMeasure->IsOnLine()))
            return pMeasure;
    }
    return nullptr;
}

CScore* CMeasure::GetScore() const
{
    return m_pSystem ? m_pSystem->GetScore() : nullptr;
}

CSystemManager* CMeasure::GetSystemManager() const
{
    return m_pSystem ? m_pSystem->GetSystemManager() : nullptr;
}

CBarlineChunk* CMeasure::GetBarline(bool bStart) const
{
    if (!m_pSystem)
        return nullptr;
    return bStart ? m_pSystem->GetStartBarline() : m_pSystem->GetEndBarline();
}

// With a staff the result is the measure's place along that staff. Without one it is the row in
// the bar column, so the two cases count in different directions.
int CMeasure::GetSlotIndex() const
{
    if (!m_pStaff)
        return m_pSystem ? m_pSystem->IndexOfMeasure(this) : -1;
    // The bar index is tried first to spare a search. It holds only if the staff really has this
    // measure at that index; otherwise the staff is searched.
    if (m_pSystem && m_pStaff->GetMeasure(m_pSystem->GetBarIndex()) == this)
        return m_pSystem->GetBarIndex();
    return m_pStaff->IndexOfMeasure(this);
}

// Counts the unbroken run of ossia staves directly under this one: with two ossias below, then an
// ordinary staff, then another ossia, the answer is 2. A measure on an ossia staff gets -1, one
// without a staff 0.
int CMeasure::CountOssiaBelow() const
{
    if (!m_pStaff || m_pStaff->IsOssia())
        return m_pStaff ? -1 : 0;
    const CSystemManager* pManager = m_pStaff->GetSystemManager();
    int nCount = 0;
    for (int r = m_pStaff->GetRowIndex() + 1; pManager && r < pManager->GetStaffCount(); ++r) {
        if (pManager->GetStaff(r)->GetKind() != CStaff::KIND_OSSIA_BELOW)
            break;
        ++nCount;
    }
    return nCount;
}

// The mirror of CountOssiaBelow: it walks up from the row above and stops at the first staff that
// is not an ossia of the "above" kind. The special results -1 and 0 mean the same there and here.
int CMeasure::CountOssiaAbove() const
{
    if (!m_pStaff || m_pStaff->IsOssia())
        return m_pStaff ? -1 : 0;
    const CSystemManager* pManager = m_pStaff->GetSystemManager();
    int nCount = 0;
    for (int r = m_pStaff->GetRowIndex() - 1; pManager && r >= 0; --r) {
        if (pManager->GetStaff(r)->GetKind() != CStaff::KIND_OSSIA_ABOVE)
            break;
        ++nCount;
    }
    return nCount;
}

bool CMeasure::IsOnTablature() const
{
    return m_pStaff && m_pStaff->IsTablature();
}

CMeasureChunk* CMeasure::GetFirstChunk(DWORD tag) const
{
    for (CMeasureChunk* pChunk : m_chunks) {
        if (MeasureQueryTagMatches(pChunk, tag))
            return pChunk;
    }
    return nullptr;
}

CMeasureChunk* CMeasure::GetLastChunk(DWORD tag) const
{
    for (auto it = m_chunks.rbegin(); it != m_chunks.rend(); ++it) {
        if (MeasureQueryTagMatches(*it, tag))
            return *it;
    }
    return nullptr;
}

// Asking for the clef tag itself can give nothing but null; with tag 0 the result is the first
// chunk of any other kind.
CMeasureChunk* CMeasure::GetFirstNonClef(DWORD tag) const
{
    for (CMeasureChunk* pChunk : m_chunks) {
        if (MeasureQueryTagMatches(pChunk, tag) && pChunk->GetTag() != CClefChunk::TAG)
            return pChunk;
    }
    return nullptr;
}

bool CMeasure::HasChunkWithTag(DWORD tag) const
{
    return GetFirstChunk(tag) != nullptr;
}

namespace {

// A key of -1 accepts any MIDI chunk. Other keys are compared, as unsigned values, with the
// chunk's first event value. A chunk that does not implement IMidiChunk fails in both cases.
bool MeasureQueryIsMidiChunkWithKey(const CMeasureChunk* pChunk, int nKey)
{
    const auto* pMidi = dynamic_cast<const IMidiChunk*>(pChunk);
    return pMidi && (nKey == -1 || pMidi->GetFirstEventValue() == DWORD(nKey));
}

} // namespace

// Passing the previous result as pAfter steps through the matches one by one; null starts at the
// front.
CMeasureChunk* CMeasure::GetNextMidiChunk(const CMeasureChunk* pAfter, DWORD tag, int nKey) const
{
    auto it = m_chunks.begin();
    if (pAfter) {
        it = std::find(m_chunks.begin(), m_chunks.end(), pAfter);
        // A chunk that is not in this measure ends the search. Starting again from the front would
        // make a caller's loop repeat itself.
        if (it == m_chunks.end())
            return nullptr;
        ++it;
    }
    for (; it != m_chunks.end(); ++it) {
        if (MeasureQueryTagMatches(*it, tag) && MeasureQueryIsMidiChunkWithKey(*it, nKey))
            return *it;
    }
    return nullptr;
}

// Gives the same result as GetNextMidiChunk with a null pAfter.
CMeasureChunk* CMeasure::GetFirstMidiChunk(DWORD tag, int nKey) const
{
    for (CMeasureChunk* pChunk : m_chunks) {
        if (MeasureQueryTagMatches(pChunk, tag) && MeasureQueryIsMidiChunkWithKey(pChunk, nKey))
            return pChunk;
    }
    return nullptr;
}

int CMeasure::CountVerticalEvents() const
{
    int nCount = 0;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (MeasureQueryEventOf(pChunk))
            ++nCount;
    }
    return nCount;
}

int CMeasure::GetLowestPitch(DWORD tag, bool bSelectedOnly) const
{
    // INT_MAX also serves as the answer when no chunk qualifies, so callers must test for it
    // before using the pitch.
    int nLowest = INT_MAX;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (MeasureQueryTagMatches(pChunk, tag) && (!bSelectedOnly || pChunk->IsSelected()))
            nLowest = std::min(nLowest, pChunk->GetPitch());
    }
    return nLowest;
}

CClefChunk* CMeasure::GetClefAt(int nPosition) const
{
    // The start clef, which may be null, is the answer until a clef chunk in the list replaces it.
    CClefChunk* pClef = m_pStartClef;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (auto* pOther = dynamic_cast<CClefChunk*>(pChunk))
            pClef = pOther;
        if (pChunk->GetPosition() > nPosition)
            break;
    }
    return pClef;
}

bool CMeasure::StartsWithBassFamilyClef() const
{
    return m_pStartClef && m_pStartClef->IsBassFamily();
}

// Looks for a clef chunk in the list at position 0 exactly. The start clef is not consulted, so
// null does not mean that the measure has no clef.
CClefChunk* CMeasure::GetLeadingClef() const
{
    for (CMeasureChunk* pChunk : m_chunks) {
        auto* pClef = dynamic_cast<CClefChunk*>(pChunk);
        if (pClef && pClef->GetPosition() == 0)
            return pClef;
    }
    return nullptr;
}

// Grace events are included here; GetNextMainEvent is the same walk without them.
CVerticalEventChunk* CMeasure::GetNextVerticalEvent(const CMeasureChunk* pAfter) const
{
    return MeasureQueryNextEvent(ChunkAfter(pAfter), m_chunks.end(), false);
}

CVerticalEventChunk* CMeasure::GetNextMainEvent(const CMeasureChunk* pAfter) const
{
    return MeasureQueryNextEvent(ChunkAfter(pAfter), m_chunks.end(), true);
}

CVerticalEventChunk* CMeasure::GetPrevMainEvent(const CMeasureChunk* pBefore) const
{
    // A null pBefore leaves the iterator at the end, so the walk yields the last main event. The
    // loop steps back before it looks, which keeps pBefore itself out of the result.
    auto it = m_chunks.end();
    if (pBefore) {
        it = std::find(m_chunks.begin(), m_chunks.end(), pBefore);
        if (it == m_chunks.end())
            return nullptr;
    }
    while (it != m_chunks.begin()) {
        --it;
        CVerticalEventChunk* pEvent = MeasureQueryEventOf(*it);
        if (pEvent && !pEvent->IsGrace())
            return pEvent;
    }
    return nullptr;
}

// A negative direction admits events at or before the position, a positive one those at or after
// it, and 0 both. Of two equally near events the earlier in the list wins: with events at 0, 8 and
// 20 and position 14, direction 0 gives the one at 8.
CVerticalEventChunk* CMeasure::FindNearestVerticalEvent(int nPosition, int nDirection) const
{
    CVerticalEventChunk* pNearest = nullptr;
    long long nBest = LLONG_MAX;
    for (CMeasureChunk* pChunk : m_chunks) {
        CVerticalEventChunk* pEvent = MeasureQueryEventOf(pChunk);
        if (!pEvent)
            continue;
        const int nAt = pEvent->GetPosition();
        if ((nDirection < 0 && nAt > nPosition) || (nDirection > 0 && nAt < nPosition))
            continue;
        // The difference is taken in 64 bits, so positions far apart cannot overflow int.
        const long long nDistance = std::llabs(static_cast<long long>(nAt) - nPosition);
        if (nDistance < nBest) {
            nBest = nDistance;
            pNearest = pEvent;
        } else if (nDistance > nBest) {
            // The chunks are taken to stand in order of position: once the distance grows, later
            // events can only be further away.
            break;
        }
    }
    return pNearest;
}

// Several events can share a position, for instance a grace event and its main event. The first
// match in the list is returned, or with bBackwards the last, for which the scan runs on to the
// end.
CVerticalEventChunk* CMeasure::FindVerticalEventAtPosition(
    int nPosition, bool bSkipGrace, bool bBackwards) const
{
    CVerticalEventChunk* pFound = nullptr;
    for (CMeasureChunk* pChunk : m_chunks) {
        CVerticalEventChunk* pEvent = MeasureQueryEventOf(pChunk);
        if (!pEvent || pEvent->GetPosition() != nPosition || (bSkipGrace && pEvent->IsGrace()))
            continue;
        pFound = pEvent;
        if (!bBackwards)
            break;
    }
    return pFound;
}

// A null chunk stands for the end of the bar: the neighbour before is then the voice's last chunk
// in the measure, and there is none after. Both output pointers must be valid.
void CMeasure::GetVoiceNeighbours(
    const CDurationChunk* pChunk, int nVoice, CDurationChunk** ppBefore, CDurationChunk** ppAfter) const
{
    *ppBefore = GetPrevInVoice(pChunk, nVoice);
    *ppAfter = pChunk ? GetNextInVoice(pChunk, nVoice) : nullptr;
}

// Events without the voice are passed over, so the result may lie several events on. A null chunk
// starts at the front, and nVoice need not be the chunk's own voice.
CDurationChunk* CMeasure::GetNextInVoice(const CDurationChunk* pChunk, int nVoice) const
{
    const CVerticalEventChunk* pFrom = pChunk ? pChunk->GetVerticalEvent() : nullptr;
    // A chunk without an event has no place in the bar. Going on with a null pFrom would wrongly
    // start from the first event.
    if (pChunk && !pFrom)
        return nullptr;
    for (CVerticalEventChunk* pEvent = GetNextVerticalEvent(pFrom); pEvent;
         pEvent = GetNextVerticalEvent(pEvent)) {
        if (CDurationChunk* pVoice = pEvent->GetVoice(nVoice))
            return pVoice;
    }
    return nullptr;
}

CDurationChunk* CMeasure::GetPrevInVoice(const CDurationChunk* pChunk, int nVoice) const
{
    const CVerticalEventChunk* pFrom = pChunk ? pChunk->GetVerticalEvent() : nullptr;
    if (pChunk && !pFrom)
        return nullptr;
    // Null starts at the end, so the voice's last chunk comes first. Grace events are not skipped,
    // unlike in GetPrevMainEvent.
    auto it = pFrom ? std::find(m_chunks.begin(), m_chunks.end(), pFrom) : m_chunks.end();
    if (pFrom && it == m_chunks.end())
        return nullptr;
    while (it != m_chunks.begin()) {
        --it;
        const CVerticalEventChunk* pEvent = MeasureQueryEventOf(*it);
        if (CDurationChunk* pVoice = pEvent ? pEvent->GetVoice(nVoice) : nullptr)
            return pVoice;
    }
    return nullptr;
}

// Steps through the voices inside an event before moving to the next event, so repeated calls
// visit chunks by event and then by voice. A null chunk gives the start of the walk.
CDurationChunk* CMeasure::GetNextVoiceChunk(const CDurationChunk* pChunk) const
{
    const CVerticalEventChunk* pEvent = pChunk ? pChunk->GetVerticalEvent() : nullptr;
    if (pEvent) {
        if (CDurationChunk* pNext = pEvent->NextVoiceChunk(pChunk))
            return pNext;
    } else if (pChunk) {
        return nullptr;
    }
    const CVerticalEventChunk* pFollowing = GetNextVerticalEvent(pEvent);
    return pFollowing ? pFollowing->NextVoiceChunk(nullptr) : nullptr;
}

// Finds a rest that fills the bar alone: exactly one event, one voice in it, and a rest of
// duration code 2. That is the code DecodeDurationMask gives for mask 512, which InsertWholeRest
// uses.
CDurationChunk* CMeasure::GetWholeMeasureRest() const
{
    if (CountVerticalEvents() != 1)
        return nullptr;
    // The count of exactly one event above is what allows this result to be used without a null
    // test.
    const CVerticalEventChunk* pEvent = GetNextVerticalEvent(nullptr);
    if (pEvent->CountVoices(false) != 1)
        return nullptr;
    CDurationChunk* pChunk = pEvent->NextVoiceChunk(nullptr);
    return pChunk && pChunk->IsRest() && pChunk->GetDurationCode() == 2 ? pChunk : nullptr;
}

// Clefs, the ends of long chunks and spanner segments do not count as content, since they can
// stand in a bar where nothing is played. The start clef and key signature are members outside the
// list and are not looked at.
bool CMeasure::IsEmpty() const
{
    for (const CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() != CClefChunk::TAG && pChunk->GetTag() != kMeasureQueryMetaTag
            && !pChunk->IsLongChunkEnd() && !pChunk->IsSpannerSegment())
            return false;
    }
    return true;
}

bool CMeasure::HasSelection(DWORD tag) const
{
    for (const CMeasureChunk* pChunk : m_chunks) {
        if (MeasureQueryTagMatches(pChunk, tag) && pChunk->IsSelected())
            return true;
        // An event may be unselected while something inside it is selected, so events are also
        // asked about their contents.
        if (pChunk->GetTag() == CVerticalEventChunk::TAG && pChunk->IsAnySelectedWithTag(tag))
            return true;
    }
    // The key signature is outside the chunk list and is checked whatever tag was asked for.
    return m_pKeySignature && m_pKeySignature->IsAnySelected();
}

// Also true for a measure without any events.
bool CMeasure::HasNoLyrics(int nVerse) const
{
    for (CMeasureChunk* pChunk : m_chunks) {
        const CVerticalEventChunk* pEvent = MeasureQueryEventOf(pChunk);
        if (pEvent && !pEvent->GetLyric(nVerse).IsEmpty())
            return false;
    }
    return true;
}

CMeasure* CMeasure::GetPrevTiedMeasure() const
{
    // The earliest start among the ties wins: in bar 5, with ties starting in bars 4 and 5, the
    // result is bar 4. INT_MAX left over means there is no tie segment, and a tie that starts in
    // this very bar leads nowhere.
    int nBar = INT_MAX;
    for (const CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() == kMeasureQueryTieSegmentTag)
            nBar = std::min(nBar, MeasureQueryTieBar(pChunk, false));
    }
    if (nBar == INT_MAX || nBar < 0 || !m_pSystem || !m_pStaff || nBar == m_pSystem->GetBarIndex())
        return nullptr;
    return m_pStaff->GetMeasure(nBar);
}

CMeasure* CMeasure::GetNextTiedMeasure() const
{
    // The latest end among the ties wins, so a tie that ends in this bar does not hide one that
    // goes on into a later bar.
    int nBar = -1;
    for (const CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() == kMeasureQueryTieSegmentTag)
            nBar = std::max(nBar, MeasureQueryTieBar(pChunk, true));
    }
    if (nBar < 0 || !m_pSystem || !m_pStaff || nBar == m_pSystem->GetBarIndex())
        return nullptr;
    return m_pStaff->GetMeasure(nBar);
}

void CMeasure::GetTieChainEnds(CMeasure** ppFirst, CMeasure** ppLast) const
{
    // Each walk takes at most one step per measure of the staff: ties whose bars point back and
    // forth at each other cannot make it loop.
    const int nLimit = m_pStaff ? m_pStaff->GetMeasureCount() : 0;
    // The results are handed out as non-const pointers and may be this measure itself; nothing is
    // changed here. Without a staff the limit is 0 and both ends are this measure.
    auto* pSelf = const_cast<CMeasure*>(this);
    CMeasure* pFirst = pSelf;
    for (int n = 0; n < nLimit; ++n) {
        CMeasure* pPrev = pFirst->GetPrevTiedMeasure();
        if (!pPrev)
            break;
        pFirst = pPrev;
    }
    CMeasure* pLast = pSelf;
    for (int n = 0; n < nLimit; ++n) {
        CMeasure* pNext = pLast->GetNextTiedMeasure();
        if (!pNext)
            break;
        pLast = pNext;
    }
    *ppFirst = pFirst;
    *ppLast = pLast;
}

// Picks the note head nearest to one end of an arc, unless another arc end has a better claim to
// it. Heads come from this measure and, with bNeighbours, from the previous and next ones, since a
// tie may cross a barline.
CNoteChunk* CMeasure::FindTieNote(const CPoint& point, bool bStart, bool bNeighbours, int* pnDistance,
    const std::vector<CPoint>& competitors) const
{
    const CMeasure* measures[3]
        = { this, bNeighbours ? GetPrev() : nullptr, bNeighbours ? GetNext() : nullptr };
    // An arc starts right of its note and ends left of it: the near edge counts.
    std::vector<std::pair<CNoteChunk*, CPoint>> heads;
    for (const CMeasure* pMeasure : measures) {
        if (!pMeasure)
            continue;
        std::vector<std::pair<CNoteChunk*, int>> notes;
        pMeasure->CollectNotes(notes);
        for (const auto& entry : notes) {
            const TRecogRect& recog = entry.first->GetRecogRect();
            // Notes without a recognised rectangle have no place in the image to measure from.
            if (!recog.IsSet())
                continue;
            const CRect& r = recog.m_rect;
            heads.emplace_back(entry.first, CPoint(bStart ? r.right : r.left, (r.top + r.bottom) / 2));
        }
    }
    // The head nearest to p among those open(index, distance) admits: its index, or heads.size().
    auto nearestHead = [&heads](const CPoint& p, auto open, double& best) {
        size_t nearest = heads.size();
        for (size_t i = 0; i < heads.size(); ++i) {
            const CPoint& h = heads[i].second;
            const double d = std::hypot(double(p.x - h.x), double(p.y - h.y));
            // The comparison is strict, so of equally near heads the one collected first wins, and
            // this measure's heads are collected first.
            if (open(i, d) && (nearest == heads.size() || d < best)) {
                nearest = i;
                best = d;
            }
        }
        return nearest;
    };
    // The nearest distance of any competitor that has the head as its own nearest.
    std::vector<double> claimed(heads.size(), HUGE_VAL);
    for (const CPoint& other : competitors) {
        double d = 0;
        const size_t i = nearestHead(
            other, [](size_t, double) { return true; }, d);
        if (i < heads.size())
            claimed[i] = std::min(claimed[i], d);
    }
    double best = 0;
    // A head is open if no competitor claims it from nearer; an equal distance still goes to this
    // point. If the nearest head is 10 away but claimed at 6, and the next is 14 away and
    // unclaimed, the second is chosen. If every head is refused, the result is null.
    const size_t chosen = nearestHead(
        point, [&claimed](size_t i, double d) { return claimed[i] >= d; }, best);
    CNoteChunk* pBest = chosen < heads.size() ? heads[chosen].first : nullptr;
    if (pnDistance)
        *pnDistance = pBest ? int(std::min(best, double(INT_MAX))) : INT_MAX;
    return pBest;
}

} // namespace qm
