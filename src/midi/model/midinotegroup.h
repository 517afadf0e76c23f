// The renderers that chunks own over the MIDI notes of their note heads: CMidiNoteGroup, a set of
// MIDI notes whose measures re-render together; CMidiArticulationGroup, bound to a duration chunk,
// with one class per articulation that sounds (accent, staccato or tenuto, mordent, tremolo,
// turn, fermata, velocity as modulation); CMidiArpeggio for an arpeggio. This build keeps the
// membership, the binding and the re-rendering requests; the MIDI model adds the rendering itself.
#pragma once

#include <vector>

namespace qm {

class CDurationChunk;
class CMidiMeasure;
class CMidiNote;
class CMidiTrackEvent;

class CMidiNoteGroup
{
public:
    CMidiNoteGroup() = default;
    CMidiNoteGroup(const CMidiNoteGroup&) = delete;
    CMidiNoteGroup& operator=(const CMidiNoteGroup&) = delete;
    // Leaves every note and every measure.
    virtual ~CMidiNoteGroup();

    // A note is listed once; the note learns the group, so that it leaves it when destroyed.
    void AddNote(CMidiNote* pNote);
    void RemoveNote(CMidiNote* pNote);
    void Clear();
    const std::vector<CMidiNote*>& GetNotes() const { return m_notes; }
    bool HoldsNote(const CMidiNote* pNote) const;

    // Queues the measures of the notes for re-rendering.
    virtual void InvalidateMeasures();
    virtual void OnMeasureChanged(CMidiMeasure* /*pMeasure*/) { }
    // Renders the group's effect into one measure.
    virtual void Render(CMidiMeasure* /*pMeasure*/) { }
    // An event the group generated is being destroyed.
    virtual void ReleaseEvent(CMidiTrackEvent* /*pEvent*/) { }

    // The measures the group renders over; linked both ways through CMidiMeasure::AddNoteGroup.
    const std::vector<CMidiMeasure*>& GetMeasures() const { return m_measures; }

private:
    friend class CMidiNote;
    friend class CMidiMeasure;
    // The note being destroyed.
    void ForgetNote(const CMidiNote* pNote);

    std::vector<CMidiNote*> m_notes;
    std::vector<CMidiMeasure*> m_measures;
};

class CMidiArticulationGroup : public CMidiNoteGroup
{
public:
    // Rank of each class in a chunk's sorted list.
    enum Family {
        FAMILY_ACCENT = 0,
        FAMILY_STACCATO_TENUTO = 1,
        FAMILY_MORDENT = 2,
        FAMILY_TREMOLO = 3,
        FAMILY_TURN = 4,
        FAMILY_FERMATA = 5,
        FAMILY_VELOCITY_AS_MOD = 6
    };

    CMidiArticulationGroup(int nFamily, int nKind);
    ~CMidiArticulationGroup() override;

    int GetFamily() const { return m_nFamily; }
    // The kind within the family (accent 4 to 7, mordent 0 or 1, staccato 0 / tenuto 1).
    int GetKind() const { return m_nKind; }
    CDurationChunk* GetChunk() const { return m_pChunk; }
    void Bind(CDurationChunk* pChunk) { m_pChunk = pChunk; }
    void Unbind() { m_pChunk = nullptr; }
    // Takes the MIDI notes of the chunk's note heads again and queues their measures.
    void Reapply(const std::vector<CMidiNote*>& notes);

    // The order of a chunk's groups: by family, then kind.
    static bool Less(const CMidiArticulationGroup* a, const CMidiArticulationGroup* b);

private:
    CDurationChunk* m_pChunk = nullptr;
    int m_nFamily;
    int m_nKind;
};

// Kinds 4 and 5 (sforzato, sforzando) add 30 percent velocity; 6 and 7 (soft accent, accent) the
// stem's accent percentage.
class CMidiAccent : public CMidiArticulationGroup
{
public:
    explicit CMidiAccent(int nKind)
        : CMidiArticulationGroup(FAMILY_ACCENT, nKind)
    {
    }
};

class CMidiStaccatoTenuto : public CMidiArticulationGroup
{
public:
    explicit CMidiStaccatoTenuto(bool bStaccato)
        : CMidiArticulationGroup(FAMILY_STACCATO_TENUTO, bStaccato ? 0 : 1)
    {
    }
    bool IsStaccato() const { return GetKind() == 0; }
};

class CMidiMordent : public CMidiArticulationGroup
{
public:
    explicit CMidiMordent(int nKind)
        : CMidiArticulationGroup(FAMILY_MORDENT, nKind)
    {
    }
};

class CMidiTremolo : public CMidiArticulationGroup
{
public:
    CMidiTremolo()
        : CMidiArticulationGroup(FAMILY_TREMOLO, 0)
    {
    }
};

class CMidiTurn : public CMidiArticulationGroup
{
public:
    CMidiTurn()
        : CMidiArticulationGroup(FAMILY_TURN, 0)
    {
    }
};

// Lengthens the chunk's notes while its fermata is set and its fermata length is positive.
class CMidiFermata : public CMidiArticulationGroup
{
public:
    CMidiFermata()
        : CMidiArticulationGroup(FAMILY_FERMATA, 0)
    {
    }
};

// Sends the chord's average velocity as a modulation controller.
class CMidiVelocityAsMod : public CMidiArticulationGroup
{
public:
    CMidiVelocityAsMod()
        : CMidiArticulationGroup(FAMILY_VELOCITY_AS_MOD, 0)
    {
    }
};

// The MIDI renderer of an arpeggio (created with -1). Rebuilding clears its notes, adds a fresh
// MIDI note and renders.
class CMidiArpeggio : public CMidiNoteGroup
{
public:
    explicit CMidiArpeggio(int nId = -1)
        : m_nId(nId)
    {
    }
    ~CMidiArpeggio() override;
    int GetId() const { return m_nId; }
    void Rebuild();
    int GetRebuildCount() const { return m_nRebuilds; }

private:
    CMidiNote* m_pOwnNote = nullptr;
    int m_nId;
    int m_nRebuilds = 0;
};

} // namespace qm

namespace qm {

// The note groups of the spanners: each holds the MIDI notes under its spanner, which keeps the
// membership; the MIDI renderers give them their sound (legato, velocity ramp, tempo ramp, trill,
// alternation, glissando run).
class CMidiSlur : public CMidiNoteGroup
{
};

class CMidiCrescendo : public CMidiNoteGroup
{
};

class CMidiAccelerando : public CMidiNoteGroup
{
};

class CMidiTrill : public CMidiNoteGroup
{
};

class CMidiAltTremolo : public CMidiNoteGroup
{
};

class CMidiGlissando : public CMidiNoteGroup
{
};

} // namespace qm
