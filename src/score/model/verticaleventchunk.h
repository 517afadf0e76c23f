// The vertical events: CVerticalEventChunk ("vert"), one time position of one staff in a measure,
// where the notes and rests of up to four voices start together, and CVisitingVe ("vis~"), the
// part of an event whose notes are written on the staff above or below. Both carry the clef and
// the accidentals in force (CVeBaseChunk). The event owns its voice chunks and its arpeggio and
// holds the lyric syllables sung there.
#pragma once

#include "score/model/accidentalstate.h"
#include "score/model/measurechunk.h"
#include "score/model/recogrect.h"
#include "score/symbols/lyric.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qm {

class CClefChunk;
class CDC;
class CDurationChunk;
class CMidiLyricText;
class CNoteBaseChunk;
class CNoteChunk;
class CTempoChunkData;
class CVerticalEventChunk;
class CVoicesStruct;
class CVisitingVe;

// The dynamic marking in force at an event: the velocity level it sets (85 is neutral), the list
// of events it governs and the measures that have it in force at their start or end.
class IDynamicContext
{
public:
    virtual ~IDynamicContext() = default;
    virtual int GetDynamicLevel() const = 0;
    virtual void AddEvent(CVerticalEventChunk* /*pEvent*/) { }
    virtual void RemoveEvent(CVerticalEventChunk* /*pEvent*/) { }
    virtual void AddUser(CMeasure* /*pMeasure*/, bool /*bEndSide*/) { }
    virtual void RemoveUser(CMeasure* /*pMeasure*/, bool /*bEndSide*/) { }
};

// What an event asks of its arpeggio chunk: to rebuild the MIDI arpeggio from the event's notes,
// and the chain of arpeggios over several staves (one per event, each knowing its neighbours), whose
// events move together.
class IEventArpeggio
{
public:
    virtual ~IEventArpeggio() = default;
    virtual void UpdateMidi() = 0;
    virtual IEventArpeggio* GetLeftNeighbour() const { return nullptr; }
    virtual IEventArpeggio* GetRightNeighbour() const { return nullptr; }
    // The event the arpeggio belongs to.
    virtual CVerticalEventChunk* GetEvent() const = 0;
    // Records the change of its property (COpArpeggioProperty) through the transaction.
    virtual bool ChangeProperty(CEditTransaction* /*pTransaction*/, int /*nValue*/) { return false; }
    // Where the arpeggio is drawn left of the event's x for the unit: false when it is not drawn.
    virtual bool PlaceDrawnObject(int /*x*/, int /*nUnit*/, int& /*nLeft*/, int& /*nRight*/,
        int& /*nTopWord*/, int& /*nBottomWord*/) const
    {
        return false;
    }
};

// A note head with its sounding MIDI pitch.
using TNotePitchList = std::vector<std::pair<CNoteChunk*, int>>;

class CVeBaseChunk : public CMeasureChunk
{
public:
    // Which staff an event's note counts on.
    static constexpr int STAFF_OWN = 0x80000;
    static constexpr int STAFF_ABOVE = 0x200000;
    static constexpr int STAFF_BELOW = 0x10000;
    static constexpr int STAFF_MASK = 0x2F0000;

    CVeBaseChunk(DWORD tag, DWORD id);
    // Leaves its clef's list.
    ~CVeBaseChunk() override;

    // Takes the state in force before the event, lets the notes apply their accidentals and hands
    // the state in force after it back to the caller.
    virtual void UpdateAccidentalState(CAccidentalState& state) = 0;
    // Each voice chunk draws what belongs to the staff at the offset (-1 above, 0 own, +1 below).
    virtual void DrawStaffPart(CScorePainter& painter, int nStaffOffset, int nExtra) = 0;
    // Appends every note head of the voices with its MIDI pitch.
    virtual void CollectNotes(TNotePitchList& notes) const = 0;
    // 0x80000 for the event itself, the visitor's kind for a visitor.
    virtual int GetStaffKind() const { return STAFF_OWN; }
    CVeBaseChunk* AsVeBase() override { return this; }

    // The clef in force at the event, null while the measure's start clef applies.
    CClefChunk* GetClefContext() const { return m_pClefContext; }
    void SetClefContext(CClefChunk* pClef);
    // The clef context, else the measure's start clef, else the program's default clef.
    const CClefChunk* GetClef() const;
    // A clef being destroyed.
    void ForgetClef(const CClefChunk* pClef)
    {
        if (m_pClefContext == pClef)
            m_pClefContext = nullptr;
    }

    const CAccidentalState& GetAccidentalsBefore() const { return m_before; }
    const CAccidentalState& GetAccidentalsAfter() const { return m_after; }

protected:
    // The shared part of UpdateAccidentalState over the stems of an event for one staff kind.
    void ApplyAccidentalState(const CVerticalEventChunk& host, int nStaffKind, CAccidentalState& state);

private:
    CClefChunk* m_pClefContext = nullptr;
    CAccidentalState m_before {};
    CAccidentalState m_after {};
};

class CVerticalEventChunk : public CVeBaseChunk
{
public:
    static const DWORD TAG;
    static constexpr int VOICE_COUNT = 4;
    // Rows of the pending link ids: row 2 holds the four voice ids and the arpeggio id.
    static constexpr int LINK_ROW_MEMBERS = 2;
    static constexpr int LINK_ARPEGGIO = 4;

    explicit CVerticalEventChunk(DWORD id);
    // Deletes its voice chunks and arpeggio, clears its visitors' host and leaves its contexts.
    ~CVerticalEventChunk() override;

    // Measure-chunk body, grace kind, four voice ids, arpeggio id, lyric count and syllables.
    void Read(CZAVReader& reader) override;
    // A pending member id: the voice chunk of slot 0 to 3, or the arpeggio at LINK_ARPEGGIO.
    void SetVoiceId(DWORD id, int nIndex) { SetLinkId(LINK_ROW_MEMBERS, nIndex, id); }
    // "arpg" under the arpeggio id; "stem", "rest" and "tstm" into every slot naming them; the
    // rest to the measure-chunk link.
    void AttachChild(CScoreObject* pObject) override;
    // With bMarkedOnly a voice chunk that is not marked is written as id 0.
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // The voice chunks' records in slot order, then the arpeggio's (only the marked ones with
    // bMarkedOnly).
    void WriteTail(CZAVWriter& writer, bool bMarkedOnly) override;
    // Voices first, then the event.
    void CollectObjects(CScoreObjectList& objects) override;
    // An event without any voice takes itself out of its measure and is destroyed.
    bool DropIfIncomplete(CScoreObjectList* pRemoved) override;
    // The notes' MIDI notes enter the measure's MIDI measure, then the measure-chunk attach, then
    // the measure hands out its context again.
    bool Attach(CMeasure* pMeasure) override;
    using CMeasureChunk::Detach;
    // Detaches the notes' MIDI notes from the MIDI measure (deleting them with bDestroy), appends
    // the voice chunks and their notes to the removed list, deletes both visitors, then the
    // measure-chunk detach.
    bool Detach(CMeasure* pMeasure, bool bDestroy, CScoreObjectList* pRemoved) override;
    bool HasContent() const override { return HasVoices(); }
    CChunk* FindChild(DWORD id) override;
    void Deselect() override;
    void SetMarked(bool bMarked) override;
    bool UpdateMarked() override;
    void UnhighlightAll() override;
    bool IsAnySelected() const override { return IsAnySelectedWithTag(0); }
    bool IsAnySelectedWithTag(DWORD tag) const override;
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // The event's own rules, then every other event of its arpeggio's chain must agree.
    bool ValidatePosition(int nPosition, int* pnAdjusted) const override;
    // The event's own position rules: the neighbours' gaps, the clefs and the measure's width.
    bool ValidateOwnPosition(int nPosition, int* pnAdjusted) const;
    // The other events of the arpeggio's chain, left ones first, nearest first.
    std::vector<CVerticalEventChunk*> GetArpeggioChainEvents() const;
    // Sets the position and tells each voice chunk that its event moved.
    void SetPositionDirect(int nPosition) override;
    void RefreshChildren() override;
    void UpdateAccidentalState(CAccidentalState& state) override;
    void DrawStaffPart(CScorePainter& painter, int nStaffOffset, int nExtra) override;
    void CollectNotes(TNotePitchList& notes) const override;
    // The spanner starts the voice chunks carry go just before the new position and their ends
    // just after it; then the measure-chunk move of the event and of every event of its
    // arpeggio's chain, each followed by its visitors.
    bool SetPosition(CEditTransaction* pTransaction, int nPosition) override;
    // Each voice chunk moves the starts (ends) of the spanners anchored at it to the position.
    void MoveSpannerStarts(CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep);
    void MoveSpannerEnds(CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep);
    void Layout(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject) override;
    // On a tablature staff (the drawn object's laid-out staff), a placement of the chunk at x 0 with
    // the staff's tablature value, kind 1 and category 8, its index appended to the list; nothing
    // elsewhere.
    static void RegisterTablaturePlacement(
        CChunk* pChunk, CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject);
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra) override;

    using CChunk::GetVoice;
    // The chunk of a voice slot, null when empty or outside 0 to 3.
    CDurationChunk* GetVoice(int nIndex) const
    {
        return nIndex >= 0 && nIndex < VOICE_COUNT ? m_voices[std::size_t(nIndex)] : nullptr;
    }
    // Stores the chunk in a slot (the first free one for -1, reported back); false when there is
    // none or the slot is used. A chunk that is not yet this event's attaches itself through
    // CDurationChunk::AttachToVerticalEvent. The voices are arranged again and the bar column
    // re-timed.
    bool AttachVoiceChunk(CDurationChunk* pChunk, int& nIndex);
    // Clears the slot that holds the chunk, arranges the voices and re-times the bar column.
    void DetachVoiceChunk(CDurationChunk* pChunk);
    bool HoldsVoiceChunk(const CDurationChunk* pChunk) const;
    int FindFreeVoice() const;
    bool IsVoiceFree(int nIndex) const;
    int CountVoices(bool bStemsOnly) const;
    bool HasVoices() const { return CountVoices(false) > 0; }
    bool HasTablatureStem() const;
    // The first voice chunk in slot order after the given one (the first at all for null).
    CDurationChunk* NextVoiceChunk(const CDurationChunk* pAfter) const;
    // Puts the chunk into the slot; a chunk already there moves to the displaced slot. False for
    // slots outside 0 to 3 or a chunk that is not this event's. (A voice change's MoveToVoice.)
    bool PutIntoSlot(CDurationChunk* pChunk, int nIndex, int nDisplacedIndex);
    // Builds the line-slot arrangement of the voices again.
    void RearrangeVoices();
    // The strings and frets of the tablature notes chosen again from the previous event's hand
    // position (AssignTablatureStrings: notes beyond the string count are deleted), the notes
    // laid out on their strings, and the contexts refreshed.
    void RefreshTablature(CEditTransaction* pTransaction);
    // The tablature notes of the event's tablature stems.
    int CountTablatureNotes() const;
    // A new stem, tablature stem or rest (by tag, from the tag registry's voice-chunk role) with
    // the id and duration code and no dots, put into the voice slot (-1: the first free one); the
    // slot it took comes back in nVoice. False, and nothing is made, for an unknown tag, an id
    // the event holds already or a refused slot.
    bool InsertDurationChunkDirect(int& nVoice, DWORD tag, int nCode, DWORD id);
    // Slot i receives the chunk of old slot p[i] and learns its slot; the bar column is re-timed.
    // False, and nothing changes, when p is not a permutation of 0 to 3.
    bool ReorderVoiceSlots(const std::array<int, VOICE_COUNT>& permutation);
    // The direct form of a recorded reordering: the same steps.
    bool ReorderVoicesDirect(const std::array<int, VOICE_COUNT>& permutation)
    {
        return ReorderVoiceSlots(permutation);
    }
    // Editing (verticaleventediting.cpp).
    // Every selected voice chunk, the arpeggio when selected, and the event when no voice is left.
    void DeleteSelectedVoices(CEditTransaction* pTransaction);
    // Every stem without note heads.
    void DeleteEmptyVoices(CEditTransaction* pTransaction);
    void DeleteAllVoices(CEditTransaction* pTransaction);
    // The spanner starts hanging on the voices go just before the event, the ends just after it.
    void ReattachSpannerEnds(CEditTransaction* pTransaction);
    // Every note head takes the playing velocity.
    void SetVelocity(CEditTransaction* pTransaction, int nVelocity);
    // Pastes a copy of the event (voices, grace kind, lyrics) into the target measure at the own
    // position plus the offset; a copy closer than a head width to an event of the same kind
    // there gives its voices to that event and goes. Nothing between a tablature staff and
    // another, or beyond the end of the staff.
    bool CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset) override;
    // Selected voices only: each loses its selection and its layout value rises by 4.
    void MergeSelectedInto(CEditTransaction* pTransaction, CVerticalEventChunk* pTarget);
    // False when the two events need more than four slots or share a beam.
    bool CanMergeWith(const CVerticalEventChunk* pOther) const;
    // Each selected voice, in layout-value order, moves into a new event of its own between a
    // third of the way to the neighbours before and after.
    void SpreadVoices(CEditTransaction* pTransaction);
    // The first two selected voices exchange their layout values (or part equal ones by 4).
    void SwapVoiceLayers(CEditTransaction* pTransaction);
    // Layout value 9 + rank of the voice's lowest value (8 for a voice without one).
    void AssignLayoutValues();
    // The chunk in the slot takes it as its permanent voice; other fixed voices off their slot
    // are cleared.
    void SyncPermanentVoices(CEditTransaction* pTransaction, int nVoice);
    // The chunk of slot nFrom moves into the empty slot nTo and keeps it as its permanent voice.
    // False, and nothing changes, for a slot outside 0 to 3, an empty nFrom or a taken nTo.
    bool MoveVoiceToFreeSlot(CEditTransaction* pTransaction, int nFrom, int nTo);
    void MarkVoices(const int* pVoices, int nCount, bool bClearOthers);
    void ChangeGrace(CEditTransaction* pTransaction, int nKind);
    void CollectVoices(std::vector<CDurationChunk*>& voices) const;
    void CollectSelectedVoices(std::vector<CDurationChunk*>& voices) const;
    // Every note head records parameter 3.
    void SetNoteParameter3(CEditTransaction* pTransaction, int nValue);
    void ToggleStemParameter5(CEditTransaction* pTransaction);
    // Moves the voices into the first free slots of the target (until it holds four); a voice
    // beamed with a voice of the target stays. Equal layout values are parted by 4.
    void MergeVoicesInto(CEditTransaction* pTransaction, CVerticalEventChunk* pTarget);
    // Slot i receives the chunk of slot order[i]; the bar column is re-timed.
    bool ApplyVoiceOrder(const std::array<int, VOICE_COUNT>& order) { return ReorderVoicesDirect(order); }
    // Puts the voices into the order voice assignment gives (recorded when the transaction
    // records); with bMoveSpanners the ties a stem starts take its new voice. Then every beam
    // whose voice is not its stem's has all its members put into that voice.
    void ReorderVoices(CEditTransaction* pTransaction, bool bMoveSpanners);
    // Each selected voice moves by the steps (a stem its notes with the staff shift, +1 one staff
    // down; a rest its base pitch).
    void ShiftSelectedVoices(CEditTransaction* pTransaction, int nSteps, int nStaffShift);
    // Each selected stem takes the articulation of the type (above with bAbove), one group each.
    void ChangeSelectedStems(CEditTransaction* pTransaction, int nType, bool bAbove);
    // Each selected stem gets the default articulations and loses the ties of its notes.
    void ClearSelectedArticulations(CEditTransaction* pTransaction);
    // Every note of the stems takes the head shape; with a model note only the stems of the
    // model's voice, code, dots and beaming that hold a note of the model's position word.
    void ApplyToNotesOfStems(CEditTransaction* pTransaction, const CNoteChunk* pModel, int nShape);
    void ApplyToNotesOfSelectedStems(CEditTransaction* pTransaction, int nShape);
    // Each stem's clean-up of its notes; each voice chunk's refresh of its notes.
    void RefreshStems(CEditTransaction* pTransaction);
    void RefreshNotes();
    // The voices of the event as voice assignment sees them, ranked by end time.
    std::unique_ptr<CVoicesStruct> GetVoicesInfo() const;
    // The note head whose page-image rectangle centre lies nearest to the point, with the squared
    // distance; null (and the distance untouched) when no note head has a rectangle.
    CNoteChunk* FindNearestNote(int x, int y, std::int64_t* pnDistance) const;
    // The note heads of the tablature stems; the smallest tablature value among them (the largest
    // int when none).
    void CollectTablatureNotes(std::vector<CNoteBaseChunk*>& notes) const;
    int GetLowestTablatureValue() const;

    // 0 an ordinary (main) event; 1 and 2 grace events.
    int GetGraceKind() const { return m_nGraceKind; }
    void SetGraceKind(int nKind) { m_nGraceKind = nKind; }
    bool IsGrace() const { return m_nGraceKind != 0; }
    // In score ticks from the measure start; -1 for a grace event that has no time.
    int GetStartTime() const { return m_nStartTime; }
    void SetStartTime(int nTime) { m_nStartTime = nTime; }
    int GetGraceShift() const { return m_nGraceShift; }
    void SetGraceShift(int nShift) { m_nGraceShift = nShift; }
    // Grace shift and every voice chunk's grace share back to 0.
    void ResetTimingState();

    // The duration of a slot's chunk (0 when empty): nominal, or less grace shift and share.
    int GetVoiceDuration(int nIndex, bool bNominal) const;
    int GetLongestDuration(bool bNominal) const;
    // The smallest non-zero duration, 0 when none.
    int GetShortestDuration(bool bNominal) const;

    // Extents of the voice chunks (staff steps × 256): the highest top (0 when empty) and the
    // lowest bottom (the largest int when empty).
    int GetTop() const;
    int GetBottom() const;
    // The largest accidental width and horizontal extent of the voices (quarter head widths).
    int GetAccidentalWidth() const;
    int GetVoicesWidth() const;
    int CountNotes() const;
    // The average stored and playing velocity of all note heads, 0 without note heads.
    int GetAverageVelocity() const;
    int GetAveragePlayingVelocity() const;
    bool IsOnTablature() const;
    // The next or previous event within the measure, or along the staff across measures; main
    // events only with bSkipGrace; null when the event is in no measure.
    CVerticalEventChunk* GetNext(bool bSameMeasureOnly, bool bSkipGrace) const;
    CVerticalEventChunk* GetPrevious(bool bSameMeasureOnly, bool bSkipGrace) const;
    // The nearest chunks of the voice in the events before and after this one along the staff,
    // grace events included; null where there is none. Either pointer may be null when not wanted.
    void FindVoiceNeighbours(int nVoice, CDurationChunk** ppPrevious, CDurationChunk** ppNext) const;

    // The arpeggio chunk of the event (owned), or null.
    CChunk* GetArpeggio() const { return m_pArpeggio; }
    // The arpeggio rebuilds its MIDI arpeggio and the MIDI measure re-renders (without it, when
    // removed).
    void SetArpeggio(CChunk* pArpeggio);
    // Forgets the arpeggio as it is destroyed, touching nothing else.
    void DropArpeggio(const CChunk* pArpeggio)
    {
        if (m_pArpeggio == pArpeggio)
            m_pArpeggio = nullptr;
    }
    // The arpeggio (if any) rebuilds its MIDI arpeggio and the MIDI measure re-renders now.
    void RefreshArpeggio();
    // The measure hands out its context again, the arpeggio is refreshed, and the measures of both
    // visitors hand out theirs.
    void RefreshContexts();
    // The MIDI lyric event that mirrors the event, or null.
    CMidiLyricText* GetMidiLyric() const;

    // Bounds of the page-image rectangles of the voices (a stem's note heads that have one, a
    // rest's own): the largest int for left and top, 0 for right and bottom, when there is none.
    int GetRecogLeft() const;
    int GetRecogTop() const;
    int GetRecogRight() const;
    int GetRecogBottom() const;
    // Adds the width of every note head's rectangle that has an image, and counts them.
    void SumNoteRecogWidths(int* pnSum, int* pnCount) const;

    IDynamicContext* GetDynamicContext() const { return m_pDynamicContext; }
    void SetDynamicContext(IDynamicContext* pMarking);

    // The tempo spanners whose events include this one; an event that goes takes itself off
    // their lists, so a ramp never reads a deleted event.
    const std::vector<CTempoChunkData*>& GetTempoSpanners() const { return m_tempoSpanners; }
    void AddTempoSpanner(CTempoChunkData* pSpanner);
    void RemoveTempoSpanner(CTempoChunkData* pSpanner);
    // The velocity level in force: the marking's, 0 without one.
    int GetDynamicLevel() const;

    // Lyrics, one syllable per line (verse).
    const std::vector<CLyric>& GetLyrics() const { return m_lyrics; }
    // A copy of the syllable of a line, an empty syllable when there is none.
    CLyric GetLyric(int nLine) const;
    // Grows the list when needed; an empty syllable past the end is ignored.
    void SetLyric(const CLyric& lyric, int nLine);
    // The syllable stored as lyric storage keeps it: an empty one past the end changes nothing,
    // another grows the list; an empty one trims the list; the measure recounts its verses.
    void SetLyricDirect(const CLyric& lyric, int nLine);
    // Cuts the list after the last non-empty syllable.
    void TrimLyrics();
    int CountNonEmptyLyrics() const;
    // One group "Set lyric" with the recorded syllable.
    void ChangeLyric(CEditTransaction* pTransaction, int nLine, const CLyric& lyric);
    // The keyboard editing's name for the same recorded change.
    void SetLyricRecord(CEditTransaction* pTransaction, int nLine, const CLyric& lyric)
    {
        ChangeLyric(pTransaction, nLine, lyric);
    }
    void ChangeLyricText(CEditTransaction* pTransaction, int nLine, const CString& text, int nSeparator);
    // Moves the lines from the line on one down and empties the line. False, and nothing changes,
    // when the event would hold more lines than a record can (255).
    bool InsertLyricLine(CEditTransaction* pTransaction, int nLine);
    // Moves the lines after the line one up; the last line goes.
    void RemoveLyricLine(CEditTransaction* pTransaction, int nLine);
    // Drops the syllables from the line on when all of them are empty.
    void DropEmptyLyricsFrom(int nLine);
    // Each syllable measures its width with the device context's font.
    void MeasureLyrics(const CDC& dc);
    // The syllables of every line but the one edited in place, at the event's x on the laid-out
    // staff of its drawn object, with hyphens and extenders toward the syllables of the previous
    // and next records when those are vertical events (toward the staff's middle and end without).
    // The laid-out line draws them as what joins the event to its neighbours.
    virtual void DrawLyrics(CScorePainter& painter, const CDrawnObject* pObject,
        const CDrawnObject* pPrevious, const CDrawnObject* pNext) const;
    int GetEditedLyricLine() const { return m_nEditedLyricLine; }
    void SetEditedLyricLine(int nLine) { m_nEditedLyricLine = nLine; }

    // Visitors on the staff above (0x200000) or below (0x10000): the existing one, else a new one
    // in the measure of that row in the same bar column; null for the own staff, for an event in
    // no measure and when there is no staff that way.
    CVisitingVe* GetOrCreateVisitor(int nStaffKind);
    CVisitingVe* GetVisitor(int nStaffKind) const;
    // The measure of the row above (0x200000) or below (0x10000) in the event's bar column, null
    // when there is none.
    CMeasure* GetNeighbourMeasure(int nStaffKind) const;
    void ForgetVisitor(const CVisitingVe* pVisitor);
    // The clef of the visitor of that kind, else the event's own.
    const CClefChunk* GetClefForStaff(int nStaffKind);
    // The accidentals after the event for the staff kind (a visitor's for above and below).
    const CAccidentalState& GetAccidentalState(int nStaffKind);

    // Takes a new id and inserts an event at the position of the measure (recorded when the
    // transaction records, directly otherwise); the event found there under that id.
    static CVerticalEventChunk* Insert(CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition);
    // One group "Delete vertical event": every voice chunk through its own delete hook, then (when
    // recording) the grace kind back to none and every lyric syllable as it stands, so that undo
    // restores them on the re-created event; then the arpeggio and the measure-chunk deletion.
    bool Delete(CEditTransaction* pTransaction) override;

protected:
    // The member row of the four voices and the arpeggio.
    void DescribeLinkRows(TLinkRowShape& shape) const override;

private:
    void RecalcOwnerTimes();
    std::vector<TRecogRect> CollectRecogRects() const;
    void VoicesChanged();

    std::array<CDurationChunk*, VOICE_COUNT> m_voices {};
    CChunk* m_pArpeggio = nullptr;
    IDynamicContext* m_pDynamicContext = nullptr;
    std::vector<CTempoChunkData*> m_tempoSpanners;
    CVisitingVe* m_pVisitorAbove = nullptr;
    CVisitingVe* m_pVisitorBelow = nullptr;
    std::vector<CLyric> m_lyrics;
    int m_nStartTime = 0;
    int m_nGraceShift = 0;
    int m_nGraceKind = 0;
    int m_nEditedLyricLine = -1;
    // Noted for an arrangement that a CLineSlotTable::CArrangementDeferral holds back.
    bool m_bArrangementPending = false;
    friend class CLineSlotTable;
};

class CVisitingVe : public CVeBaseChunk
{
public:
    static const DWORD TAG;

    CVisitingVe(DWORD id, CVerticalEventChunk* pHost, int nStaffKind);
    // Clears the host's pointer to it.
    ~CVisitingVe() override;

    CVerticalEventChunk* GetHost() const { return m_pHost; }
    void ForgetHost() { m_pHost = nullptr; }
    int GetStaffKind() const override { return m_nStaffKind; }
    // The host's stems with the visitor's staff kind.
    void UpdateAccidentalState(CAccidentalState& state) override;
    // The host's, with offset -1 for a visitor above and +1 below.
    void DrawStaffPart(CScorePainter& painter, int nStaffOffset, int nExtra) override;
    // The host's notes.
    void CollectNotes(TNotePitchList& notes) const override;
    // Directly, never recorded: the position, the measure's order, context and times.
    bool SetPosition(CEditTransaction* pTransaction, int nPosition) override;
    // Visitors are rebuilt from their notes, never stored.
    void Write(CZAVWriter& writer, bool bMarkedOnly) override;
    // Detaches and deletes itself.
    bool Delete(CEditTransaction* pTransaction) override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra) override;

private:
    CVerticalEventChunk* m_pHost;
    int m_nStaffKind;
};

} // namespace qm
