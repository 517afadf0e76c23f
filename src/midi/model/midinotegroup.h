// Note groups: the MIDI side of a score marking or a playing style. A group lists the notes it acts
// on (sorted in the group event order), links the measures they lie in both ways, and renders its
// effect into the played values of one measure at a time when that measure is rendered. The kind
// fixes the render order inside a measure and which ornament plays when several claim one note.
// The adding bases own the events they generate and re-use them from one rendering to the next.
#pragma once

#include "midi/model/midisyncobject.h"

#include <functional>
#include <vector>

namespace qm {

class CDurationChunk;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrackEvent;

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
    void Clear();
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

protected:
    // The note may be rendered by this group (ornaments give way to the first one on the note).
    bool IsActiveOn(const CMidiNote* pNote) const;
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
    // A note the group made was destroyed from outside.
    void Release(const CMidiTrackEvent* pEvent);
    void Sort();

private:
    CMidiNoteGroup& m_owner;
    std::vector<CMidiNote*> m_notes;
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

// Staccato shortens the notes by the stem's staccato percentage, tenuto lengthens them by its
// tenuto percentage; continuation notes a lengthening creates belong to the group.
class CMidiStaccatoTenuto : public CMidiArticulationGroup
{
public:
    explicit CMidiStaccatoTenuto(bool bStaccato, int nId = -1)
        : CMidiArticulationGroup(bStaccato ? KIND_STACCATO : KIND_TENUTO, nId)
        , m_added(*this)
    {
    }
    bool IsStaccato() const { return GetKind() == KIND_STACCATO; }
    void Render(CMidiMeasure* pMeasure) override;
    void ReleaseEvent(CMidiTrackEvent* pEvent) override { m_added.Release(pEvent); }
    const CMidiAddedNotes& GetAddedNotes() const { return m_added; }

private:
    CMidiAddedNotes m_added;
};

class CMidiMordent : public CMidiArticulationGroup
{
public:
    // nInverted 0 the mordent (upper neighbour), 1 the inverted mordent (lower neighbour).
    explicit CMidiMordent(int nInverted, int nId = -1)
        : CMidiArticulationGroup(nInverted ? KIND_INVERTED_MORDENT : KIND_MORDENT, nId)
    {
    }
};

class CMidiTremolo : public CMidiArticulationGroup
{
public:
    explicit CMidiTremolo(int nId = -1)
        : CMidiArticulationGroup(KIND_TREMOLO, nId)
    {
    }
};

class CMidiTurn : public CMidiArticulationGroup
{
public:
    explicit CMidiTurn(int nId = -1)
        : CMidiArticulationGroup(KIND_TURN, nId)
    {
    }
};

// Holds the tempo at a fermata: the tempo in force slowed by the fermata length at the chunk's
// start, the tempo in force at its end restored there; both events stand in the part's first
// track and belong to the group.
class CMidiFermata : public CMidiArticulationGroup
{
public:
    explicit CMidiFermata(int nId = -1)
        : CMidiArticulationGroup(KIND_FERMATA, nId)
    {
    }
    ~CMidiFermata() override;
    void CollectMeasures(std::vector<CMidiMeasure*>& measures) const override;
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
    // The first track's measure of the chunk's system; null without one.
    CMidiMeasure* GetFirstTrackMeasure() const;
    // The slowed tempo in beats per minute of this fermata.
    int GetSlowBpm() const;

    CMidiTrackEvent* m_pSlow = nullptr;
    CMidiTrackEvent* m_pRestore = nullptr;
    bool m_bBusy = false;
};

// Sends the chord's average velocity as a modulation controller.
class CMidiVelocityAsMod : public CMidiArticulationGroup
{
public:
    explicit CMidiVelocityAsMod(int nId = -1)
        : CMidiArticulationGroup(KIND_VELOCITY_AS_MOD, nId)
    {
    }
};

// The MIDI renderer of an arpeggio (created with -1).
class CMidiArpeggio : public CMidiNoteGroup
{
public:
    explicit CMidiArpeggio(int nId = -1)
        : CMidiNoteGroup(KIND_ARPEGGIO, nId)
    {
    }
    int GetId() const { return GetObjectId(); }
};

} // namespace qm

namespace qm {

// The note groups of the spanners: each holds the MIDI notes under its spanner, which keeps the
// membership; the MIDI renderers give them their sound (legato, velocity ramp, tempo ramp, trill,
// alternation, glissando run).
class CMidiSlur : public CMidiNoteGroup
{
public:
    CMidiSlur()
        : CMidiNoteGroup(KIND_SLUR)
    {
    }
};

class CMidiCrescendo : public CMidiNoteGroup
{
public:
    CMidiCrescendo()
        : CMidiNoteGroup(KIND_CRESCENDO)
    {
    }
};

// A ramp of tempo events over the accelerando's span in the part's first track: from the start
// percentage to the end percentage of the tempo in force at the start, in ten steps, back to that
// tempo at the end tick. The spanner gives the span (SetSpan) whenever it changes.
class CMidiAccelerando : public CMidiNoteGroup
{
public:
    CMidiAccelerando()
        : CMidiNoteGroup(KIND_ACCELERANDO)
    {
    }
    ~CMidiAccelerando() override;

    // Absolute ticks of the part and percentages of the tempo in force at the start.
    void SetSpan(CMidiPart* pPart, long long start, long long end, int nStartPercent, int nEndPercent);
    // No span: every added event goes at the next rendering.
    void ClearSpan();
    void CollectMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void Render(CMidiMeasure* pMeasure) override;
    void ReleaseEvent(CMidiTrackEvent* pEvent) override;
    const std::vector<CMidiTrackEvent*>& GetAddedEvents() const { return m_added; }

private:
    void DeleteEvent(CMidiTrackEvent* pEvent);

    CMidiPart* m_pPart = nullptr;
    long long m_start = 0;
    long long m_end = 0;
    int m_nStartPercent = 100;
    int m_nEndPercent = 100;
    std::vector<CMidiTrackEvent*> m_added;
    bool m_bBusy = false;
};

// Plays each of its notes as alternating main and upper notes, speed notes per quarter. The
// spanner gives the speed and the upper pitch of a note (by default a whole tone above).
class CMidiTrill : public CMidiNoteGroup
{
public:
    using UpperPitchOf = std::function<int(const CMidiNote& note)>;

    CMidiTrill()
        : CMidiNoteGroup(KIND_TRILL)
        , m_added(*this)
    {
    }
    void SetTrill(int nSpeed, UpperPitchOf upperPitchOf);
    void Render(CMidiMeasure* pMeasure) override;
    void ReleaseEvent(CMidiTrackEvent* pEvent) override { m_added.Release(pEvent); }
    const CMidiAddedNotes& GetAddedNotes() const { return m_added; }

private:
    int m_nSpeed = 8;
    UpperPitchOf m_upperPitchOf;
    CMidiAddedNotes m_added;
};

class CMidiAltTremolo : public CMidiNoteGroup
{
public:
    CMidiAltTremolo()
        : CMidiNoteGroup(KIND_ALT_TREMOLO)
    {
    }
};

class CMidiGlissando : public CMidiNoteGroup
{
public:
    CMidiGlissando()
        : CMidiNoteGroup(KIND_GLISSANDO)
    {
    }
};

} // namespace qm
