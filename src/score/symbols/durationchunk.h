// CDurationChunk: the common base of every symbol that occupies time in a voice: the chord stem
// ("stem"), the rest ("rest") and the tablature stem ("tstm"). It sits in a voice slot of a
// vertical event, which gives it its measure, time and place, and owns the notated value
// (duration code and dots), the voice, the fermata, the tuplets it belongs to, the layout order
// and the page-image rectangle it was recognised from.
#pragma once

#include "score/model/accidentalstate.h"
#include "score/model/chunk.h"
#include "score/model/inlinevector.h"
#include "score/model/recogrect.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qm {

class CBeamChunk;
class CBeamChunkData;
class CMeasure;
class CMeasureChunk;
class CMidiArticulationGroup;
class CMidiFermata;
class CMidiVelocityAsMod;
class CMidiMeasure;
class CMidiNote;
class CNoteBaseChunk;
class CNoteChunk;
class CStemChunk;
class CTupletChunkData;
class CVerticalEventChunk;

class CDurationChunk : public CChunk
{
public:
    static constexpr int QUARTER_TICKS = 43008;
    static constexpr int DOUBLE_WHOLE_TICKS = 344064;
    static constexpr int MIN_CODE = 1;
    static constexpr int MAX_CODE = 9;
    static constexpr int MAX_DOTS = 6;

    // Numbered parameters.
    enum Param {
        PARAM_DOTS = 0,
        PARAM_LAYOUT_ORDER = 1,
        PARAM_CODE = 2,
        PARAM_FERMATA = 3,
        PARAM_FERMATA_LENGTH = 4
    };

    // Ticks of a duration code before dots and tuplets: 344064 >> (code - 1); a code outside 1..9
    // counts as the nearest valid one.
    static int CodeToTicks(int nCode);

    // The playing amounts a new chord or rest starts with (percent; bit 7: not played), as the
    // stem properties dialog stores them as defaults; the factory amount without settings.
    static constexpr DWORD SETTING_FERMATA_LENGTH = 1066;
    static constexpr int DEFAULT_FERMATA_LENGTH = 50;
    static int NewChunkAmount(DWORD nSetting, int nFactory);

    CDurationChunk(DWORD tag, DWORD id, int nCode, int nDots);
    // Leaves its tuplets and deletes its MIDI articulation groups.
    ~CDurationChunk() override;

    // Record head: vertical event id (row 0), voice, permanent voice, code, dots, layout order,
    // fermata, fermata length, hidden byte, recognition rectangle.
    void Read(CZAVReader& reader) override;
    // Takes the "vert" its record names as its vertical event, into the slot of its voice.
    void AttachChild(CScoreObject* pObject) override;
    // Owned when its vertical event holds it in a slot.
    bool IsOwned() const override;
    // Highlighted also while its vertical event is (a tempo change marks the events it spans).
    bool IsHighlighted() const override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    int GetVoice() const override { return m_nVoice; }
    // Moves the chunk to the voice slot of its event (a chunk there takes its slot): recorded when
    // the transaction records, directly otherwise. Nothing when the voice is both the current and
    // the permanent one. The stems tied to it, back and forth along the ties, follow.
    void SetVoice(CEditTransaction* pTransaction, int nVoice) override;

    // A layout order of 0 becomes voice + 1.
    virtual void SetVoiceDirect(int nVoice);
    // Unrecorded: in its event the chunk changes slots (a chunk in the new slot takes its old
    // one), outside an event it only takes the voice. False when the event refuses the slot.
    bool ChangeVoiceDirect(int nVoice);
    int GetPermanentVoice() const { return m_nPermanentVoice; }
    void SetPermanentVoice(int nVoice) { m_nPermanentVoice = nVoice; }
    // Pins the chunk to a voice (-1: none); a beamed chunk's beam pins all its stems with it.
    // Nothing when the voice is the pinned one already.
    void ChangePermanentVoice(CEditTransaction* pTransaction, int nVoice);
    // Unpins the chunk unless it is unpinned.
    void ResetPermanentVoice(CEditTransaction* pTransaction);
    // Hides or shows the chunk as one "Change chunk visibility" step (COpHideDurationChunk);
    // directly without a recording transaction. The score view's hidden-symbols click toggles it
    // (its ChangeHidden).
    bool ChangeVisibility(CEditTransaction* pTransaction, bool bHidden);
    virtual bool HasNoteHeads() const = 0;
    // 0 none, 1 acciaccatura, 2 appoggiatura (stems: their vertical event's grace kind).
    virtual int GraceKind() const { return 0; }
    // A cheaper kind test than a dynamic_cast for the per-event voice walks.
    virtual CStemChunk* AsStem() { return nullptr; }
    virtual const CStemChunk* AsStem() const { return nullptr; }
    virtual bool IsInLongTremolo() const { return false; }
    // Moves a stem's notes, or a rest, by the half-space steps and the staff shift (+1 one staff
    // down). False when nothing moved.
    virtual bool MoveBy(CEditTransaction* /*pTransaction*/, int /*nSteps*/, int /*nStaffShift*/)
    {
        return false;
    }
    // The chunk whose dots and code follow this one's, or null.
    virtual CDurationChunk* LinkedChunk() const { return nullptr; }
    // Stems: the stem all incoming ties (0) come from or all outgoing ties (1) lead to; null
    // when there is none or the tied notes disagree.
    virtual CDurationChunk* GetTiedStem(int /*nDirection*/) const { return nullptr; }
    // Stems: fits the beam the chunk belongs to to its stems again and re-arranges the vertical
    // event; nothing for rests.
    virtual void RefreshBeam() { }
    // When the chunk belongs to a grace group that reaches the target event: the vertical events of
    // the group's members in order, and true.
    virtual bool GetGraceGroupEvents(
        const CVerticalEventChunk* /*pTarget*/, std::vector<CVerticalEventChunk*>& /*events*/) const
    {
        return false;
    }
    virtual int GetParam(int nIndex) const;
    virtual void SetParam(int nIndex, int nValue);
    // The dots parameter (a linked chunk follows).
    void SetDots(int nDots) { SetParam(PARAM_DOTS, nDots); }

    // Vertical extents in staff steps × 256 (position code × 256). With bStemLength a stem uses
    // its own length and gives its end note when the stem is not on that side.
    virtual int GetTop(bool /*bStemLength*/ = false) const { return 0; }
    virtual int GetBottom(bool /*bStemLength*/ = false) const { return 0; }
    // Staff position codes of the outer notes (a rest: its base pitch).
    virtual int GetHighestPitch() const { return 0; }
    virtual int GetLowestPitch() const { return 0; }
    // What a vertical event ranks its voices by: the bottom extent here; a stem its lowest note, and
    // the largest int without notes.
    virtual int GetLowestValue() const { return GetBottom(); }
    // The same for chords; 0 for every other kind.
    virtual int GetHighestPitch2() const { return 0; }
    virtual int GetLowestPitch2() const { return 0; }
    // Note iteration: the first, the last and the following note head (null for rests).
    virtual CNoteChunk* GetFirstNote() const { return nullptr; }
    virtual CNoteChunk* GetLastNote() const { return nullptr; }
    virtual CNoteChunk* GetNextNote(const CNoteChunk* /*pAfter*/) const { return nullptr; }
    // Whether the stem points down; true for a chunk without a stem.
    virtual bool IsStemDown() const { return true; }
    // The chunk's x in its measure: its vertical event's x, a chord's moved by its head offsets
    // (where beams and tremolos meet it); 0 when detached.
    int GetX() const;
    // Clears the highlight mark of the chunk and of its notes.
    virtual void ClearFlagBDeep() { Unhighlight(); }
    // Chords: appends each note's cached MIDI pitch; each note caches the key of its MIDI note, or
    // its own MIDI pitch without one.
    virtual void CollectNoteMidiPitches(std::vector<int>& /*pitches*/) const { }
    virtual void CacheNoteMidiPitches() { }
    // Chords: whether the chunk is the first of the two chords of its long tremolo.
    virtual bool IsFirstOfLongTremolo() const { return false; }
    // Horizontal extent in quarters of a head width.
    virtual int GetWidth() const { return GetHorizontalShift(); }
    virtual int GetAccidentalWidth() const { return 0; }
    bool IsBeamed() const { return m_pBeam != nullptr; }
    virtual int CountNotes() const { return 0; }
    // Sums of the stored and playing velocities of the note heads.
    virtual int SumVelocities(bool /*bPlaying*/) const { return 0; }
    // The notes of the staff kind set the entries of their written accidentals.
    virtual void ApplyAccidentals(CAccidentalState& /*state*/, int /*nStaffKind*/) { }
    // After the event's state is complete: the notes of the staff kind take their steps and
    // alterations from it.
    virtual void FinishAccidentals(int /*nStaffKind*/) { }
    // The vertical event moved or changed its content.
    virtual void RefreshFromEvent() { }
    // The clean-up of the chunk's notes after recognition; nothing for chunks without notes.
    virtual void CheckNotes(CEditTransaction* /*pTransaction*/) { }
    // Tablature stems: their note heads, and the value the fret assignment ranks them by (the
    // largest int for every other chunk).
    virtual void CollectTablatureNotes(std::vector<CNoteBaseChunk*>& /*notes*/) const { }
    virtual int GetTablatureValue() const { return INT_MAX; }
    // The starts (ends) of the tuplets that begin (finish) in the chunk's vertical event follow it
    // to the position in its measure (bAnyMeasure: also those in other measures); bKeep leaves
    // those already on the right side of it, and so does a tuplet of fewer than two members for
    // its start. Stems apply the rule to their other spanners too.
    virtual void MoveSpannerStarts(
        CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep);
    virtual void MoveSpannerEnds(CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep);
    // Builds the drawn objects of the chunk in its event's drawn object.
    virtual void BuildVoiceDrawnObject(
        CDrawnObjectPool& /*pool*/, CDrawnObject* /*pEventObject*/, int /*nUnitWidth*/, int /*nExtra*/)
    {
    }
    // Columns a rest (or tablature stem) of a duration code occupies: 8 for codes 2 and 3, 4 for
    // 4 to 6, 6 for 1 and 7 to 9, 2 otherwise.
    static int GetRestWidth(int nCode);

    // Ticks: the code's value, the dots, the tuplets (normal / actual each), halved in a two-chord
    // tremolo; an acciaccatura lasts 6/15 of that. Unless nominal, the vertical event's grace shift
    // and the chunk's grace share are taken off.
    int GetDuration(bool bNominal) const;
    // Ticks of the code and dots alone, before tuplets, tremolo and grace.
    std::int64_t GetWrittenTicks() const;

    int GetDurationCode() const { return m_nCode; }
    int GetDots() const { return m_nDots; }
    int GetLayoutOrder() const { return m_nLayoutOrder; }
    int GetFermata() const { return m_nFermata; }
    int GetFermataLength() const { return m_nFermataLength; }
    int GetGraceShare() const { return m_nGraceShare; }
    void SetGraceShare(int nShare) { m_nGraceShare = nShare; }
    // Parameter 5 of stems.
    int GetStemSwitch() const { return m_nStemSwitch; }
    void SetStemSwitch(int nValue) { m_nStemSwitch = nValue; }
    int GetHorizontalShift() const { return m_nHorizontalShift; }
    void SetHorizontalShift(int nShift) { m_nHorizontalShift = nShift; }
    const TRecogRect& GetRecogRect() const { return m_recogRect; }
    void SetRecogRect(const TRecogRect& rect) { m_recogRect = rect; }
    bool IsRest() const;
    // A rest of code 3 or less (the three longest values).
    bool IsLongRest() const { return IsRest() && m_nCode <= 3; }

    // The beam ("bea-") the chunk belongs to and the beam's anchor in the chunk's measure that lists
    // it. The link is the object as linked from a file; GetBeamData answers it as a beam.
    CScoreObject* GetBeam() const { return m_pBeam; }
    CBeamChunkData* GetBeamData() const;
    // Takes the beam (null: none) and enters the chunk into its stem list, leaving the beam it had;
    // false when it is the chunk's beam already.
    bool SetBeam(CBeamChunkData* pBeam);
    // The link alone (loading, and a beam that lets the chunk go).
    void SetBeamLink(CScoreObject* pBeam) { m_pBeam = pBeam; }
    CBeamChunk* GetBeamAnchor() const { return m_pBeamAnchor; }
    void SetBeamAnchor(CBeamChunk* pAnchor) { m_pBeamAnchor = pAnchor; }
    // The first stem of its beam.
    bool IsFirstOfBeam() const;
    // The beam tool of the chunk's place in its beam: "Right Beam" first, "Left Beam" last,
    // "Middle Beam" between; 0 unbeamed.
    int BeamPlaceToolId() const;

    // Tuplets, innermost first as added; the tuplet lists the chunk as a member.
    void AddTuplet(CTupletChunkData* pTuplet);
    void RemoveTuplet(CTupletChunkData* pTuplet);
    using TTupletList = CInlineVector<CTupletChunkData*, 2>;
    const TTupletList& GetTuplets() const { return m_tuplets; }

    CVerticalEventChunk* GetVerticalEvent() const { return m_pVerticalEvent; }
    // True at once when already there; false when the event refuses the slot or the chunk is in
    // another event.
    bool AttachToVerticalEvent(CVerticalEventChunk* pEvent);
    // Leaves the event (voice -1); bDelete destroys the chunk.
    void DetachFromVerticalEvent(bool bDelete);
    // The event being destroyed.
    void ForgetVerticalEvent(const CVerticalEventChunk* pEvent);
    CMeasure* GetMeasure() const;
    int GetPosition() const;
    int GetStartTime() const;
    // Re-renders the MIDI fermata group over the chunk's MIDI notes (nothing without one).
    void UpdateFermata();
    CMidiFermata* GetFermataGroup() const { return m_pFermataGroup.get(); }
    // The group that sends the chord's average velocity as modulation (program setting 1825).
    CMidiVelocityAsMod* GetVelocityModGroup() const { return m_pVelocityModGroup.get(); }

    // MIDI articulation renderers, owned, kept in the MIDI model's order and bound to the chunk.
    // Null is ignored.
    void AddArticulationGroup(std::unique_ptr<CMidiArticulationGroup> pGroup);
    // Unlinks and unbinds the group and hands it back; null when it is not listed.
    std::unique_ptr<CMidiArticulationGroup> RemoveArticulationGroup(CMidiArticulationGroup* pGroup);
    void ClearArticulationGroups();
    const std::vector<CMidiArticulationGroup*>& GetArticulationGroups() const { return m_articulationGroups; }
    // The MIDI notes of the chunk's note heads.
    virtual void CollectMidiNotes(std::vector<CMidiNote*>& /*notes*/) const { }
    // Every articulation group takes the chunk's MIDI notes again.
    void UpdateMidiGroups();
    // The fermata and velocity-as-modulation groups come or go with their settings, then every
    // group takes the chunk's MIDI notes again (the chunk's MIDI measure was just built).
    void SyncMidiGroups();
    // Queues the chunk's MIDI measure for re-rendering (at once with bFlushNow).
    void InvalidateMidi(bool bFlushNow);
    // A head just added to the chunk gets its MIDI note when the measure has a MIDI measure (synchronised
    // when the score sync is on, else of the pitch and velocity given), and the measure re-renders.
    void AddHeadToMidi(CNoteBaseChunk* pHead, int nPitch, int nVelocity);

    // The note heads with their sounding MIDI pitches, appended in list order.
    virtual void CollectNotesWithPitches(std::vector<std::pair<CNoteChunk*, int>>& /*notes*/) const { }
    // The page-image rectangle of the chunk (a stem joins its notes' rectangles to its own); empty
    // (no image) when there is none.
    virtual TRecogRect GetJoinedRecogRect() const { return m_recogRect; }
    // The rectangles the vertical event's recognition bounds take from the chunk: a stem's note
    // heads' that have one, another chunk's own when it has one.
    virtual void CollectRecogRects(std::vector<TRecogRect>& rects) const
    {
        if (m_recogRect.IsSet())
            rects.push_back(m_recogRect);
    }
    // Adds the width of each note head's rectangle that has an image and counts it.
    virtual void SumNoteRecogWidths(int& /*nSum*/, int& /*nCount*/) const { }
    // Draws what belongs to the staff at the offset (-1 above, 0 own, +1 below).
    virtual void DrawStaffPart(CScorePainter& /*painter*/, int /*nStaffOffset*/, int /*nExtra*/) { }
    // The MIDI notes of the note heads enter (or leave) the MIDI measure.
    virtual void AttachMidiNotes(CMidiMeasure* /*pMidiMeasure*/) { }
    virtual void DetachMidiNotes(CMidiMeasure* /*pMidiMeasure*/, bool /*bDestroy*/) { }

    // A new object id from the transaction, or without one from the score of the event's staff;
    // 0 when there is neither.
    static DWORD NewObjectIdFor(CEditTransaction* pTransaction, const CVerticalEventChunk* pEvent);
    // A new stem or rest (by tag) with the code in the voice of the event, recorded when the
    // transaction records; the chunk made, or null.
    static CChunk* InsertIntoEvent(
        CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, DWORD tag, int nCode);

    // Editing hooks: directly unless the transaction records.
    bool ChangeDots(CEditTransaction* pTransaction, int nDots, bool bRelative);
    bool ChangeLayoutValue(CEditTransaction* pTransaction, int nOrder);
    // Through the transaction: effective only inside an open group.
    bool ChangeDurationCode(CEditTransaction* pTransaction, int nCode);
    bool ChangeFermata(CEditTransaction* pTransaction, int nValue);
    // Parameter 3 directly: 0 deletes the fermata group, another value makes and renders one when
    // the measure has a MIDI measure.
    void SetFermata(int nValue) { SetParam(PARAM_FERMATA, nValue); }
    // Into the first free voice slot of the target event, inside the caller's open group; false
    // without a transaction or target.
    bool MoveToVerticalEvent(CEditTransaction* pTransaction, CVerticalEventChunk* pTarget);
    bool RecordParamChange(CEditTransaction* pTransaction, int nIndex, int nValue);

protected:
    // Row 0: the vertical event id.
    void DescribeLinkRows(TLinkRowShape& shape) const override;
    // Brings one start or end of a spanner anchored at the chunk to the position in the chunk's
    // measure. Left alone: a side in another measure unless bAnyMeasure, and a side in the measure
    // already on the right side of the position (at or before it for a start, at or after it for
    // an end) when bMayStay.
    void MoveSpannerSide(CEditTransaction* pTransaction, CMeasureChunk* pSide, int nPosition,
        bool bAnyMeasure, bool bStart, bool bMayStay);

private:
    friend class CTupletChunkData;
    void SetOwnParam(int nIndex, int nValue);
    // SetVoice without the tied stems.
    void ChangeOwnVoice(CEditTransaction* pTransaction, int nVoice);
    void RecordPermanentVoice(CEditTransaction* pTransaction, int nVoice);

    CVerticalEventChunk* m_pVerticalEvent = nullptr;
    int m_nCode;
    int m_nStemSwitch = 1;
    int m_nVoice = -1;
    int m_nPermanentVoice = -1;
    int m_nDots;
    int m_nHorizontalShift = 0;
    int m_nLayoutOrder = 0;
    TTupletList m_tuplets;
    CScoreObject* m_pBeam = nullptr;
    CBeamChunk* m_pBeamAnchor = nullptr;
    // Owned by the chunk; the fermata group exists while a fermata is set and the measure has MIDI.
    void RefreshFermataGroup();
    void RefreshVelocityModGroup();
    static void DeleteGroup(std::unique_ptr<CMidiFermata>& pGroup);
    static void DeleteGroup(std::unique_ptr<CMidiVelocityAsMod>& pGroup);

    std::vector<CMidiArticulationGroup*> m_articulationGroups;
    std::unique_ptr<CMidiFermata> m_pFermataGroup;
    std::unique_ptr<CMidiVelocityAsMod> m_pVelocityModGroup;
    int m_nFermata = 0;
    int m_nFermataLength = DEFAULT_FERMATA_LENGTH;
    int m_nGraceShare = 0;
    TRecogRect m_recogRect;
};

} // namespace qm
