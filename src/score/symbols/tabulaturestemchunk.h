// The tablature chord: a tablature stem ("tstm") in a voice slot of a vertical event on a
// tablature staff, holding tablature notes ("tnot") in the order they were added, each a fret on
// a string (0 the lowest) whose pitch is the string's open pitch plus the fret. Only voices 0 and
// 1 are used. Every path that sets a string or a fret checks it against the staff's strings and
// 0..99 and changes nothing otherwise.
#pragma once

#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"

#include <vector>

namespace qm {

class CPasteAssociationsMap;
class CTabulatureStemChunk;

class CTabulatureNoteChunk : public CNoteBaseChunk
{
public:
    static const DWORD TAG;
    enum Param { PARAM_VELOCITY = 3, PARAM_FRET = 5, PARAM_STRING = 6 };
    static constexpr int MAX_FRET = 99;
    // The reach searched when a pitch moves to another string.
    static constexpr int STRING_REACH = 24;
    // Files from this version on store velocity and pitch (notes) and the beam (stems).
    static constexpr int VELOCITY_VERSION = 579;
    // The drag handle at the note's string line.
    static constexpr int HANDLE_STRING = 6;
    // Fret entry from the keyboard: 1 the next digit starts a number, 2 digits are appended.
    enum EntryState { ENTRY_NONE = 0, ENTRY_START = 1, ENTRY_APPEND = 2 };

    explicit CTabulatureNoteChunk(DWORD id);
    // Leaves its stem and takes its MIDI note along.
    ~CTabulatureNoteChunk() override;

    CTabulatureStemChunk* GetStem() const { return m_pStem; }
    CDurationChunk* GetHolder() const override;
    bool ChangeStemDirect(CDurationChunk* pDestination, int nIndex = -1) override;
    // 0 for the lowest string.
    int GetString() const { return m_nString; }
    int GetFret() const { return m_nFret; }
    // 3 velocity, 5 fret, 6 string; other indexes read 0 and set nothing. A change re-renders the
    // MIDI note.
    int GetParam(int nIndex) const override;
    void SetParam(int nIndex, int nValue) override;
    // Recorded (COpNoteParam) when the transaction records, directly otherwise.
    bool ChangeParam(CEditTransaction* pTransaction, int nIndex, int nValue);
    // The open pitch of its string plus the fret.
    int GetMidiPitch() const;
    // The stem's voice.
    int GetVoice() const override;
    // Recorded: string and fret as 0, then the deletion; directly otherwise.
    bool Delete(CEditTransaction* pTransaction) override;
    // The eraser's hit on this note, one group "Delete notehead": the last note of its chord takes
    // the chord along, and the whole event when the chord is the event's only voice.
    bool DeleteHit(CEditTransaction* pTransaction);
    // The record: stem id, string, fret, and from version 579 velocity and cached pitch.
    void Read(CZAVReader& reader) override;
    void PrepareLinks() override;
    // Joins the "tstm" its record names.
    void AttachChild(CScoreObject* pObject) override;
    bool IsOwned() const override;

    // The strings of the staff (its line count); 0 without a measure.
    int GetStringCount() const;
    int GetOpenPitch(int nString) const;
    int GetEntryState() const { return m_nEntryState; }
    void SetEntryState(int nState) { m_nEntryState = nState; }
    // A typed digit: starts the fret anew in state 1 (the state then becomes 2), else appends it
    // (modulo 100). False for anything but 0..9.
    bool TypeFretDigit(CEditTransaction* pTransaction, int nDigit);
    // Drops the fret's last digit.
    bool EraseFretDigit(CEditTransaction* pTransaction);
    // The fret entry's Delete and Backspace keys.
    bool DropFretDigit(CEditTransaction* pTransaction) { return EraseFretDigit(pTransaction); }
    // The fret that sounds the pitch on this string, or on the nearest string downward (pitch
    // below the open string) or upward (more than 24 above it) that reaches it within 0..24.
    // False, changing nothing, when no string does.
    bool SetMidiPitchWithTies(int nMidiPitch, CEditTransaction* pTransaction);
    // Handle 6: two steps or more up or down move the note to the next string, keeping its pitch;
    // a note on that string takes this one's. Nothing when a fret would leave 0..99.
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;
    void GetHandles(std::vector<TDragHandle>& handles) const override;
    // Voice 0 or 1 (the rest of division by 2): the note moves to the stem in that slot, or its
    // single-note stem changes voice, under "Change voice". Nothing when the slot holds another
    // kind of chunk.
    void SetVoice(CEditTransaction* pTransaction, int nVoice) override;
    // A frame while the fret is typed, then the fret on its string.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int /*nPaletteState*/) const override { return 0; }
    // The note tools when adding (0x10) or erasing (0x40, also no tool); anything when selecting
    // (0x400), and no tool in mode 0x10010.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // The staff position code of its string's line.
    int GetStringCode() const;
    // Stem id, string, fret, velocity and the refreshed MIDI pitch.
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;

private:
    friend class CTabulatureStemChunk;
    // The string and fret, each in range, set as parameters 6 and 5.
    bool MoveTo(CEditTransaction* pTransaction, int nString, int nFret);
    // The cached pitch, and the MIDI note's key and velocity, follow string, fret and velocity.
    void RefreshMidiNote();
    CTabulatureStemChunk* m_pStem = nullptr;
    int m_nString = 0;
    int m_nFret = 0;
    int m_nEntryState = ENTRY_NONE;
};

class CTabulatureStemChunk : public CDurationChunk
{
public:
    static const DWORD TAG;

    CTabulatureStemChunk(DWORD id, int nCode, int nDots);
    // Deletes its notes.
    ~CTabulatureStemChunk() override;

    // The chunk in the slot unless it is a rest (deleted first) or another kind of chunk (null);
    // otherwise a new tablature stem of the code.
    static CTabulatureStemChunk* GetOrInsert(
        CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, int nCode);

    bool HasNoteHeads() const override { return true; }
    bool IsStemDown() const override { return GetVoice() == 1; }
    // Duration body, note ids, and from version 579 the spanner count and beam id.
    void Read(CZAVReader& reader) override;
    void PrepareLinks() override;
    // Takes the "tnot"s its record lists; beams link themselves.
    void AttachChild(CScoreObject* pObject) override;
    void CollectObjects(CScoreObjectList& objects) override;
    int CountNotes() const override { return int(m_notes.size()); }
    // A new note on the string (recorded when the transaction records); null when the string is
    // not one of the staff's. (Note entry's InsertTabNote reaches it through InsertTabNoteAtCode.)
    CTabulatureNoteChunk* InsertTabNote(CEditTransaction* pTransaction, int nString);
    // The string whose line is at the staff position code.
    CTabulatureNoteChunk* InsertTabNoteAtCode(CEditTransaction* pTransaction, int nCode);
    CTabulatureNoteChunk* FindNoteOnString(int nString) const;
    // The other chord's notes on strings this one leaves free move here; this chord takes the
    // other's shorter value and, when unbeamed, its beam. False for no other chord.
    bool MergeTabStem(CEditTransaction* pTransaction, CTabulatureStemChunk* pOther);
    // "Delete note": leaves its beam, records its return to defaults (dots, layout order,
    // visibility), deletes its notes, then itself; directly without recording.
    bool Delete(CEditTransaction* pTransaction) override;
    // The eraser's hit on this chord: when it holds the event's only note (all voices counted)
    // the event goes instead, otherwise as Delete.
    bool DeleteHit(CEditTransaction* pTransaction);
    bool HitDeletesEvent() const;
    // Copies the chord into the voice of another event: onto tablature the same strings and
    // frets (voices 0 and 1 only), onto an ordinary staff notes of the same sounding pitches.
    bool PasteCopy(
        CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, CPasteAssociationsMap& map);
    // The note leaves its stem and joins this one at the index (the end for -1); null when
    // another note of its id is here already.
    CTabulatureNoteChunk* TakeNote(CTabulatureNoteChunk* pNote, int nIndex = -1);
    const std::vector<CTabulatureNoteChunk*>& GetNotes() const { return m_notes; }
    // A new note with the id joins the stem at the index (at the end for -1); null when the id is
    // 0 or held already. In a measure with a MIDI measure the note gets its MIDI note.
    CTabulatureNoteChunk* CreateNote(DWORD id, int nIndex = -1);
    int IndexOfNote(const CTabulatureNoteChunk* pNote) const;
    void CollectTablatureNotes(std::vector<CNoteBaseChunk*>& notes) const override;
    void CollectMidiNotes(std::vector<CMidiNote*>& notes) const override;
    void AttachMidiNotes(CMidiMeasure* pMidiMeasure) override;
    void DetachMidiNotes(CMidiMeasure* pMidiMeasure, bool bDestroy) override;
    // The smallest fret above 0 among the notes (the largest int when there is none): where the
    // hand stands after the chord.
    int GetTablatureValue() const override;
    CChunk* FindChild(DWORD id) override;
    // Each laid-out note moves onto its string's line (after a string change).
    void RefreshTablatureLayout();
    // The notes when asked (nExtra), then the stem of the value when the flags ask for
    // tablature stems (8) and the painter draws them.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    // The note tool of the duration code.
    int GetToolId(int nAreaFlags) const override;
    // The beam tool of its place in the beam, as for stems.
    int BeamToolId(int nAreaFlags) const;
    // The dots tool of its dots (none without dots).
    int GraceToolId() const;
    int GetToolId2(int nAreaFlags) const override { return BeamToolId(nAreaFlags); }
    int GetToolId3(int /*nAreaFlags*/) const override { return GraceToolId(); }
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // The staff's top line and bottom line (× 256): a tablature chord spans the staff.
    int GetTop(bool bStemLength = false) const override;
    int GetBottom(bool bStemLength = false) const override;
    // The stem four steps above the staff (voice 0) or below it, the notes on their strings.
    void BuildVoiceDrawnObject(
        CDrawnObjectPool& pool, CDrawnObject* pEventObject, int nUnitWidth, int nExtra) override;
    // The duration body, the note ids, the spanner count and the beam id when beamed.
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // The notes' records.
    void WriteTail(CZAVWriter& writer, bool bMarkedOnly) override;

    static constexpr int LINK_ROW_SPANNERS = 1;
    static constexpr int LINK_ROW_NOTES = 2;

private:
    friend class CTabulatureNoteChunk;
    std::vector<CTabulatureNoteChunk*> m_notes;
};

} // namespace qm
