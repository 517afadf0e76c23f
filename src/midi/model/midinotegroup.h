// Note groups: the MIDI side of a score marking or a playing style. A group lists the notes it acts
// on (sorted in the group event order), links the measures they lie in both ways, and renders its
// effect into the played values of one measure at a time when that measure is rendered. The kind
// fixes the render order inside a measure and which ornament plays when several claim one note.
// The adding bases own the events they generate and re-use them from one rendering to the next.
#pragma once

#include "framework/core/wintypes.h"
#include "midi/model/midisyncobject.h"

#include <functional>
#include <vector>

namespace qm {

class CArpeggioChunk;
class CDurationChunk;
class CGlissChunkData;
class CLongTremoloChunkData;
class CMidiControlEvent;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrackEvent;
class CRelativeDynamicChunkData;
class CSlurChunkData;
class CTrillChunkData;

class CMidiNoteGroup : public CMidiObject
{
public:
    enum Kind {
        KIND_VELOCITY_AS_MOD = 0,
        KIND_ACCELERANDO = 1,
        KIND_FERMATA = 2,
        KIND_CRESCENDO = 3,
        KIND_SFORZATO = 4,
        KIND_SFORZANDO = 5,
        KIND_SOFT_ACCENT = 6,
        KIND_ACCENT = 7,
        KIND_STACCATO = 8,
        KIND_TENUTO = 9,
        KIND_SLUR = 10,
        KIND_ARPEGGIO = 11,
        KIND_GLISSANDO = 12,
        KIND_TRILL = 13,
        KIND_MORDENT = 14,
        KIND_INVERTED_MORDENT = 15,
        KIND_TREMOLO = 16,
        KIND_ALT_TREMOLO = 17,
        KIND_TURN = 18,
        KIND_STYLES = 19,
        KIND_SWING = 20,
        KIND_RANDOM = 21
    };

    explicit CMidiNoteGroup(int nKind, int nId = -1);
    CMidiNoteGroup(const CMidiNoteGroup&) = delete;
    CMidiNoteGroup& operator=(const CMidiNoteGroup&) = delete;
    // Leaves every note and every measure.
    ~CMidiNoteGroup() override;

    int GetKind() const { return m_nKind; }
    // 0 for kinds 0-2, 1 for 3-7, 2 for 8-10, 3 for 11, 4 for 12-19, 5 above.
    static int PrecedenceClassOf(int nKind);

    // Two-way membership: the note lists the group once; the group lists the note only while it
    // lies in a measure, and links that measure.
    virtual void AddNote(CMidiNote* pNote);
    virtual void RemoveNote(CMidiNote* pNote);
    // Leaves every note, the first one first.
    void RemoveAllNotes();
    const std::vector<CMidiNote*>& GetNotes() const { return m_notes; }
    bool HoldsNote(const CMidiNote* pNote) const;

    // The measures the group should be linked to: those of its notes.
    virtual void CollectMeasures(std::vector<CMidiMeasure*>& measures) const;
    // Unlinks measures CollectMeasures no longer gives, links the ones it gives.
    virtual void UpdateMeasureLinks();
    // The linked measures, in render order (system, then track number descending).
    const std::vector<CMidiMeasure*>& GetMeasures() const { return m_measures; }
    void LinkMeasure(CMidiMeasure* pMeasure);
    void UnlinkMeasure(CMidiMeasure* pMeasure);

    // Queues every distinct measure of the notes for re-rendering.
    virtual void InvalidateMeasures();
    // A linked measure changed: queues it (the groups that span notes queue all theirs).
    virtual void OnMeasureChanged(CMidiMeasure* pMeasure);
    // Renders the group's effect into one measure.
    virtual void Render(CMidiMeasure* /*pMeasure*/) { }
    // An event the group generated is being destroyed.
    virtual void ReleaseEvent(CMidiTrackEvent* /*pEvent*/) { }
    // The played absolute tick of the first note, 0 without notes.
    virtual long long GetStartTime() const;
    // Breaks ties in the render order of groups of one kind over the same notes: the score
    // object made later renders later (0 without one).
    virtual DWORD GetSourceOrder() const { return 0; }

protected:
    // The note may be rendered by this group (ornaments give way to the first one on the note).
    bool IsActiveOn(const CMidiNote* pNote) const;
    // Membership without the note's measure: groups bound to a duration chunk link the measures
    // the chunk gives them instead.
    void AddNoteUnlinked(CMidiNote* pNote);
    void RemoveNoteUnlinked(CMidiNote* pNote);
    // Every note removed, then the MIDI notes of the chunk's note heads that lie in a measure added.
    void TakeChunkNotes(const CDurationChunk* pChunk);
    // The chunk's MIDI measure and the first track's measure of that bar (once); null entries are
    // left out.
    static CMidiMeasure* ChunkMeasure(const CDurationChunk* pChunk);
    static CMidiMeasure* FirstTrackMeasure(const CDurationChunk* pChunk);
    static void CollectChunkMeasures(const CDurationChunk* pChunk, std::vector<CMidiMeasure*>& measures);
    // One side of the membership each: the note's group list, and this group's note list as is.
    void ListOnNote(CMidiNote* pNote);
    void UnlistFromNote(CMidiNote* pNote);
    void AppendNote(CMidiNote* pNote);
    void EraseNote(const CMidiNote* pNote) { ForgetNote(pNote); }

private:
    friend class CMidiNote;
    friend class CMidiMeasure;
    // The note being destroyed.
    void ForgetNote(const CMidiNote* pNote);

    std::vector<CMidiNote*> m_notes;
    std::vector<CMidiMeasure*> m_measures;
    int m_nKind;
};

// The notes a group generated (ornament notes, tied continuations); owned, deleted with their tied
// continuations, re-used measure by measure.
class CMidiAddedNotes
{
public:
    explicit CMidiAddedNotes(CMidiNoteGroup& owner)
        : m_owner(owner)
    {
    }
    ~CMidiAddedNotes();
    CMidiAddedNotes(const CMidiAddedNotes&) = delete;
    CMidiAddedNotes& operator=(const CMidiAddedNotes&) = delete;

    void Add(CMidiNote* pNote);
    const std::vector<CMidiNote*>& GetNotes() const { return m_notes; }
    // Deletes one added note (and the continuation notes tied on from it).
    void Delete(CMidiNote* pNote);
    void DeleteAll();
    // Deletes the notes of a range taken before rendering from the first one not re-used on.
    void DeleteUnused(const std::vector<CMidiNote*>& range, size_t nUsed);
    // The added notes lying in the measure, in list order.
    std::vector<CMidiNote*> NotesOf(const CMidiMeasure* pMeasure) const;
    // Deletes the added notes whose measure the group is no longer linked to.
    void Prune();
    // Deletes the added continuations no note leads to any more (the ornament note that held one
    // was removed with its ornament).
    void DeleteOrphans();
    // A note the group made was destroyed from outside.
    void Release(const CMidiTrackEvent* pEvent);
    void Sort();

private:
    CMidiNoteGroup& m_owner;
    std::vector<CMidiNote*> m_notes;
    bool m_bBusy = false;
};

// A group that generates notes of its own (ornament notes, tied continuations).
class CMidiNoteAddingGroup
{
public:
    virtual ~CMidiNoteAddingGroup() = default;
    virtual const CMidiAddedNotes& GetAddedNotes() const = 0;
};

// A group that generates track events of its own (tempo ramps).
class CMidiEventAddingGroup
{
public:
    virtual ~CMidiEventAddingGroup() = default;
    virtual const std::vector<CMidiTrackEvent*>& GetAddedEvents() const = 0;
};

// A note group that owns the notes it generates.
class CMidiNormalNoteAddingGroup : public CMidiNoteGroup, public CMidiNoteAddingGroup
{
public:
    explicit CMidiNormalNoteAddingGroup(int nKind, int nId = -1)
        : CMidiNoteGroup(nKind, nId)
        , m_added(*this)
    {
    }
    void ReleaseEvent(CMidiTrackEvent* pEvent) override { m_added.Release(pEvent); }
    const CMidiAddedNotes& GetAddedNotes() const override { return m_added; }

protected:
    CMidiAddedNotes m_added;
};

// A note group that owns the track events it generates; they go with it.
class CMidiNormalEventAddingGroup : public CMidiNoteGroup, public CMidiEventAddingGroup
{
public:
    explicit CMidiNormalEventAddingGroup(int nKind, int nId = -1)
        : CMidiNoteGroup(nKind, nId)
    {
    }
    ~CMidiNormalEventAddingGroup() override;
    // An event the group made was destroyed from outside; the group's own deletions pass by.
    void ReleaseEvent(CMidiTrackEvent* pEvent) override;
    const std::vector<CMidiTrackEvent*>& GetAddedEvents() const override { return m_addedEvents; }

protected:
    void AddEvent(CMidiTrackEvent* pEvent) { m_addedEvents.push_back(pEvent); }
    // Takes the event out of its measure and deletes it.
    void DeleteAddedEvent(CMidiTrackEvent* pEvent);

private:
    std::vector<CMidiTrackEvent*> m_addedEvents;
    bool m_bBusy = false;
};

// A group bound to a duration chunk (a stem, or a rest for the fermata); its linked measure is the
// chunk's MIDI measure.
class CMidiArticulationGroup : public CMidiNoteGroup
{
public:
    explicit CMidiArticulationGroup(int nKind, int nId = -1);
    ~CMidiArticulationGroup() override;

    CDurationChunk* GetChunk() const { return m_pChunk; }
    void Bind(CDurationChunk* pChunk);
    void Unbind();
    // Takes the MIDI notes of the chunk's note heads again and queues their measures.
    void Reapply(const std::vector<CMidiNote*>& notes);

    void AddNote(CMidiNote* pNote) override;
    void RemoveNote(CMidiNote* pNote) override;
    void CollectMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void InvalidateMeasures() override;
    long long GetStartTime() const override;

    // The order of a chunk's groups: by kind.
    static bool Less(const CMidiArticulationGroup* a, const CMidiArticulationGroup* b);

protected:
    // The chunk's MIDI measure; null without one.
    CMidiMeasure* GetChunkMeasure() const;

private:
    CDurationChunk* m_pChunk = nullptr;
};

// Kinds 4 and 5 (sforzato, sforzando) add 30 percent velocity; 6 and 7 (soft accent, accent) the
// stem's accent percentage.
class CMidiAccent : public CMidiArticulationGroup
{
public:
    explicit CMidiAccent(int nKind, int nId = -1)
        : CMidiArticulationGroup(nKind, nId)
    {
    }
    void Render(CMidiMeasure* pMeasure) override;
};

// An articulation group that owns the notes it generates: the continuations a tenuto makes, the
// notes of the mordent (main, upper neighbour, main), the inverted mordent (lower neighbour), the
// turn (main, lower, main, upper, main) and the one-note tremolo (the main note repeated).
class CMidiArticulationNoteAddingGroup : public CMidiArticulationGroup, public CMidiNoteAddingGroup
{
public:
    CMidiArticulationNoteAddingGroup(int nKind, int nId)
        : CMidiArticulationGroup(nKind, nId)
        , m_added(*this)
    {
    }
    void ReleaseEvent(CMidiTrackEvent* pEvent) override { m_added.Release(pEvent); }
    const CMidiAddedNotes& GetAddedNotes() const override { return m_added; }

protected:
    CMidiAddedNotes m_added;
};

// Staccato shortens the notes by the stem's staccato percentage, tenuto lengthens them by its
// tenuto percentage; continuation notes a lengthening creates belong to the group.
class CMidiStaccatoTenuto : public CMidiArticulationNoteAddingGroup
{
public:
    explicit CMidiStaccatoTenuto(bool bStaccato, int nId = -1)
        : CMidiArticulationNoteAddingGroup(bStaccato ? KIND_STACCATO : KIND_TENUTO, nId)
    {
    }
    bool IsStaccato() const { return GetKind() == KIND_STACCATO; }
    void Render(CMidiMeasure* pMeasure) override;
};

class CMidiMordent : public CMidiArticulationNoteAddingGroup
{
public:
    // nInverted 0 the mordent (upper neighbour), 1 the inverted mordent (lower neighbour).
    explicit CMidiMordent(int nInverted, int nId = -1)
        : CMidiArticulationNoteAddingGroup(nInverted ? KIND_INVERTED_MORDENT : KIND_MORDENT, nId)
    {
    }
    void Render(CMidiMeasure* pMeasure) override;
};

class CMidiTremolo : public CMidiArticulationNoteAddingGroup
{
public:
    explicit CMidiTremolo(int nId = -1)
        : CMidiArticulationNoteAddingGroup(KIND_TREMOLO, nId)
    {
    }
    void Render(CMidiMeasure* pMeasure) override;
};

class CMidiTurn : public CMidiArticulationNoteAddingGroup
{
public:
    explicit CMidiTurn(int nId = -1)
        : CMidiArticulationNoteAddingGroup(KIND_TURN, nId)
    {
    }
    void Render(CMidiMeasure* pMeasure) override;
};

// Holds the tempo at a fermata: the tempo in force slowed by the fermata length at the chunk's
// start, the tempo in force at its end restored there; both events stand in the part's first
// track and belong to the group. The chunk is the stem, tablature stem or rest with the fermata.
class CMidiFermata : public CMidiNoteGroup
{
public:
    explicit CMidiFermata(int nId = -1)
        : CMidiNoteGroup(KIND_FERMATA, nId)
    {
    }
    // Deletes both events and leaves the chunk and its measures.
    ~CMidiFermata() override;
    CDurationChunk* GetChunk() const { return m_pChunk; }
    // A new chunk: both events go, the old chunk's measures are unlinked and the new one's
    // linked, then the notes of its heads are taken.
    void SetChunk(CDurationChunk* pChunk);
    void AddNote(CMidiNote* pNote) override { AddNoteUnlinked(pNote); }
    void RemoveNote(CMidiNote* pNote) override { RemoveNoteUnlinked(pNote); }
    void CollectMeasures(std::vector<CMidiMeasure*>& measures) const override;
    // The base's relinking, then the chunk's head notes taken again.
    void UpdateMeasureLinks() override;
    void InvalidateMeasures() override;
    void OnMeasureChanged(CMidiMeasure* pMeasure) override;
    void Render(CMidiMeasure* pMeasure) override;
    void ReleaseEvent(CMidiTrackEvent* pEvent) override;
    // The chunk's start as an absolute tick; its end adds the played duration.
    long long GetStartTime() const override;
    long long GetEndTime() const;
    CMidiTrackEvent* GetSlowingEvent() const { return m_pSlow; }
    CMidiTrackEvent* GetRestoringEvent() const { return m_pRestore; }

private:
    void DeleteEvents();
    // The slowed tempo in beats per minute of this fermata.
    int GetSlowBpm() const;

    CDurationChunk* m_pChunk = nullptr;
    CMidiTrackEvent* m_pSlow = nullptr;
    CMidiTrackEvent* m_pRestore = nullptr;
    bool m_bBusy = false;
};

// Sends the chord's average velocity as a modulation controller at the stem's tick. It handles
// its chunk as the fermata does.
class CMidiVelocityAsMod : public CMidiNoteGroup
{
public:
    explicit CMidiVelocityAsMod(int nId = -1)
        : CMidiNoteGroup(KIND_VELOCITY_AS_MOD, nId)
    {
    }
    ~CMidiVelocityAsMod() override;
    CDurationChunk* GetChunk() const { return m_pChunk; }
    // A new chunk: the controller goes, the old chunk's measures are unlinked and the new one's
    // linked, then the notes of its heads are taken.
    void SetChunk(CDurationChunk* pChunk);
    void AddNote(CMidiNote* pNote) override { AddNoteUnlinked(pNote); }
    void RemoveNote(CMidiNote* pNote) override { RemoveNoteUnlinked(pNote); }
    void CollectMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void UpdateMeasureLinks() override;
    void InvalidateMeasures() override;
    void Render(CMidiMeasure* pMeasure) override;
    void ReleaseEvent(CMidiTrackEvent* pEvent) override;
    CMidiControlEvent* GetController() const { return m_pController; }

private:
    void DeleteController();

    CDurationChunk* m_pChunk = nullptr;
    CMidiControlEvent* m_pController = nullptr;
    bool m_bBusy = false;
};

// Staggers the starts of a chord by the arpeggio's spread; a chain of connected arpeggios is
// rendered by its top one over the notes of all of them.
class CMidiArpeggio : public CMidiNoteGroup
{
public:
    explicit CMidiArpeggio(int nId = -1)
        : CMidiNoteGroup(KIND_ARPEGGIO, nId)
    {
    }
    int GetId() const { return GetObjectId(); }
    void SetChunk(const CArpeggioChunk* pChunk) { m_pChunk = pChunk; }
    void CollectMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void InvalidateMeasures() override;
    void OnMeasureChanged(CMidiMeasure* /*pMeasure*/) override { InvalidateMeasures(); }
    void Render(CMidiMeasure* pMeasure) override;

private:
    // The notes of the chain from its top arpeggio down (this group's alone without a chunk).
    std::vector<CMidiNote*> ChainNotes() const;

    const CArpeggioChunk* m_pChunk = nullptr;
};

} // namespace qm

namespace qm {

// The note groups of the spanners: each holds the MIDI notes under its spanner, which keeps the
// membership; the MIDI renderers give them their sound (legato, velocity ramp, tempo ramp, trill,
// alternation, glissando run).
class CMidiSlur : public CMidiNormalNoteAddingGroup
{
public:
    CMidiSlur()
        : CMidiNormalNoteAddingGroup(KIND_SLUR)
    {
    }
    // The slur whose legato percentage lengthens the notes; without one they keep their length.
    void SetData(const CSlurChunkData* pData) { m_pData = pData; }
    DWORD GetSourceOrder() const override;
    // The continuation notes made in the note's measure go with it.
    void RemoveNote(CMidiNote* pNote) override;
    void Render(CMidiMeasure* pMeasure) override;

private:
    const CSlurChunkData* m_pData = nullptr;
};

// Ramps the note-on velocities from the spanner's begin velocity at its first note to its end
// velocity at its last.
class CMidiCrescendo : public CMidiNoteGroup
{
public:
    CMidiCrescendo()
        : CMidiNoteGroup(KIND_CRESCENDO)
    {
    }
    void SetData(const CRelativeDynamicChunkData* pData) { m_pData = pData; }
    DWORD GetSourceOrder() const override;
    // The ramp runs from the first note to the last, wherever they lie: a change in one of its
    // measures re-renders them all.
    void OnMeasureChanged(CMidiMeasure* /*pMeasure*/) override { InvalidateMeasures(); }
    // Without data (tests): the velocities given here.
    void SetVelocities(int nBegin, int nEnd)
    {
        m_nBegin = nBegin;
        m_nEnd = nEnd;
    }
    void Render(CMidiMeasure* pMeasure) override;

private:
    const CRelativeDynamicChunkData* m_pData = nullptr;
    int m_nBegin = 0;
    int m_nEnd = 0;
};

// A ramp of tempo events over the accelerando's span in the part's first track: from the start
// percentage to the end percentage of the tempo in force at the start, in ten steps, back to that
// tempo at the end tick. The spanner gives the span (SetSpan) whenever it changes.
class CMidiAccelerando : public CMidiNormalEventAddingGroup
{
public:
    CMidiAccelerando()
        : CMidiNormalEventAddingGroup(KIND_ACCELERANDO)
    {
    }
    // Absolute ticks of the part and percentages of the tempo in force at the start.
    void SetSpan(CMidiPart* pPart, long long start, long long end, int nStartPercent, int nEndPercent);
    // No span: every added event goes at the next rendering.
    void ClearSpan();
    void CollectMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void Render(CMidiMeasure* pMeasure) override;

private:
    CMidiPart* m_pPart = nullptr;
    long long m_start = 0;
    long long m_end = 0;
    int m_nStartPercent = 100;
    int m_nEndPercent = 100;
};

// Plays each of its notes as alternating main and upper notes, speed notes per quarter. The
// spanner gives the speed and the upper pitch of a note (by default a whole tone above).
class CMidiTrill : public CMidiNormalNoteAddingGroup
{
public:
    using UpperPitchOf = std::function<int(const CMidiNote& note)>;

    CMidiTrill()
        : CMidiNormalNoteAddingGroup(KIND_TRILL)
    {
    }
    void SetTrill(int nSpeed, UpperPitchOf upperPitchOf);
    // The trill line gives the speed and the accidental of the upper note (a step above the head).
    void SetData(const CTrillChunkData* pData);
    void Render(CMidiMeasure* pMeasure) override;

private:
    const CTrillChunkData* m_pData = nullptr;
    int m_nSpeed = 8;
    UpperPitchOf m_upperPitchOf;
};

// Alternates the two notes of a two-note tremolo at the speed of its strokes, the second note
// itself last.
class CMidiAltTremolo : public CMidiNormalNoteAddingGroup
{
public:
    CMidiAltTremolo()
        : CMidiNormalNoteAddingGroup(KIND_ALT_TREMOLO)
    {
    }
    void SetData(const CLongTremoloChunkData* pData) { m_pData = pData; }
    // Without data (tests): the stroke count.
    void SetStrokes(int nStrokes) { m_nStrokes = nStrokes; }
    void RemoveNote(CMidiNote* pNote) override;
    void OnMeasureChanged(CMidiMeasure* /*pMeasure*/) override { InvalidateMeasures(); }
    void Render(CMidiMeasure* pMeasure) override;

private:
    const CLongTremoloChunkData* m_pData = nullptr;
    int m_nStrokes = 0;
};

// Fills the interval between its two notes with one note per semitone.
class CMidiGlissando : public CMidiNormalNoteAddingGroup
{
public:
    CMidiGlissando()
        : CMidiNormalNoteAddingGroup(KIND_GLISSANDO)
    {
    }
    void SetData(const CGlissChunkData* pData) { m_pData = pData; }
    void RemoveNote(CMidiNote* pNote) override;
    void OnMeasureChanged(CMidiMeasure* /*pMeasure*/) override { InvalidateMeasures(); }
    void Render(CMidiMeasure* pMeasure) override;

private:
    const CGlissChunkData* m_pData = nullptr;
};

} // namespace qm
