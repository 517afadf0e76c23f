// The tablature chord: a tablature stem ("tstm") in a voice slot of a vertical event on a
// tablature staff, holding tablature notes ("tnot") in the order they were added, each a fret on
// a string. This build holds what the fret assignment needs: the notes with their strings, frets
// and pitches, their undoable parameters and deletion, and the records; drawing, tools, dragging
// and reading come with the tablature chord work.
#pragma once

#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"

#include <vector>

namespace qm {

class CTabulatureStemChunk;

class CTabulatureNoteChunk : public CNoteBaseChunk
{
public:
    static const DWORD TAG;
    enum Param { PARAM_VELOCITY = 3, PARAM_FRET = 5, PARAM_STRING = 6 };

    explicit CTabulatureNoteChunk(DWORD id);
    // Leaves its stem.
    ~CTabulatureNoteChunk() override;

    CTabulatureStemChunk* GetStem() const { return m_pStem; }
    CDurationChunk* GetHolder() const override;
    // 0 for the lowest string.
    int GetString() const { return m_nString; }
    int GetFret() const { return m_nFret; }
    // 3 velocity, 5 fret, 6 string; other indexes read 0 and set nothing.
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
    void Draw(
        CScorePainter& /*painter*/, CDrawnObject* /*pDrawnObject*/, int /*nFlags*/, int /*nExtra*/) override
    {
    }
    int GetToolId(int /*nPaletteState*/) const override { return 0; }
    // Stem id, string, fret, velocity and the refreshed MIDI pitch.
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;

private:
    friend class CTabulatureStemChunk;
    CTabulatureStemChunk* m_pStem = nullptr;
    int m_nString = 0;
    int m_nFret = 0;
};

class CTabulatureStemChunk : public CDurationChunk
{
public:
    static const DWORD TAG;

    CTabulatureStemChunk(DWORD id, int nCode, int nDots);
    // Deletes its notes.
    ~CTabulatureStemChunk() override;

    bool HasNoteHeads() const override { return true; }
    const std::vector<CTabulatureNoteChunk*>& GetNotes() const { return m_notes; }
    // A new note with the id joins the stem at the index (at the end for -1); null when the id is
    // 0 or held already.
    CTabulatureNoteChunk* CreateNote(DWORD id, int nIndex = -1);
    int IndexOfNote(const CTabulatureNoteChunk* pNote) const;
    void CollectTablatureNotes(std::vector<CNoteBaseChunk*>& notes) const override;
    // The smallest fret above 0 among the notes (the largest int when there is none): where the
    // hand stands after the chord.
    int GetTablatureValue() const override;
    CChunk* FindChild(DWORD id) override;
    void Draw(
        CScorePainter& /*painter*/, CDrawnObject* /*pDrawnObject*/, int /*nFlags*/, int /*nExtra*/) override
    {
    }
    int GetToolId(int /*nPaletteState*/) const override { return 0; }
    // The duration body, the note ids and the spanner count (0: never beamed in this build).
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // The notes' records.
    void WriteTail(CZAVWriter& writer, bool bMarkedOnly) override;

private:
    friend class CTabulatureNoteChunk;
    std::vector<CTabulatureNoteChunk*> m_notes;
};

} // namespace qm
