// CGlissChunkData ("gli-"): a glissando, a straight line from one note head to a later one. It binds
// its start and end notes directly, which hold it back (no start or end chunks; CSpannerNotes), and
// has one segment (CGlissChunk, "gli~") in every measure from the start note's measure to the end
// note's. A glissando that lacks a note stays in the score without segments.
#pragma once

#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/spannersegment.h"
#include "score/symbols/spannernotes.h"

#include <memory>
#include <vector>

namespace qm {

class CGlissChunkData;
class CMidiGlissando;
class CNoteChunk;

class CGlissChunk : public TSpannerSegment<CLongChunk>
{
public:
    static const DWORD TAG;

    CGlissChunk(CGlissChunkData* pData, DWORD id);

    // A straight line from below the start note's head to below the end note's, clipped to this
    // piece.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int /*nPaletteState*/) const override { return 0; }
    bool AcceptsTool(DWORD /*modeFlags*/, int /*nToolId*/, int /*nOptions*/) const override { return false; }
    // The segment's extent at the measure's x over a nominal band above the staff.
    void PlaceDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices) override;
    // A glissando has no handles: nothing for the base layout.
    CLongChunkData* GetLayoutData() const override { return nullptr; }
};

class CGlissChunkData : public CLongChunkData
{
public:
    static const DWORD TAG;
    enum NoteIndex { NOTE_START = 0, NOTE_END = 1 };

    explicit CGlissChunkData(DWORD id);
    // The notes leave (and their MIDI notes the group); the segments forget their data.
    ~CGlissChunkData() override;

    // The base fields, then the start and end note ids (kept in row 2 until linking).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;
    // The staff, and the notes row 2 names.
    void AttachChild(CScoreObject* pObject) override;
    void PrepareLinks() override;

    void RebuildSegments() override;
    void LayoutSegments() override;
    // A glissando is kept also without its notes.
    bool IsComplete() const override { return true; }
    // Not bounded by start or end chunks.
    bool AttachEnd(CLongChunkEnd* /*pEnd*/) override { return false; }
    void OnSegmentRemoved(CLongChunk* pSegment) override;
    // One group "Delete glissando": the end note and the start note leave, then the data goes.
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;
    void CollectSegments(std::vector<CLongChunk*>& segments) const override;
    CLongChunk* GetFirstSegment() const override;
    CLongChunk* GetLastSegment() const override;
    // Deleted when the notes' stems lie on different staves; moved to the staff both lie on.
    void Recreate(CEditTransaction* pTransaction) override;
    int GetMemberLevel() const override { return MEMBER_NOTE; }
    bool AddMember(CChunk* pMember) override;
    bool RemoveMember(CChunk* pMember) override;
    // Marked with its notes when the start note is selected; marked when both notes are.
    bool UpdateMarked() override;
    bool IsMarked() const override;
    // A new glissando bound to the pasted counterparts of the notes (a note without one is skipped).
    void CopyTo(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap, int nExtra,
        int nOffset) override;
    // The group takes the MIDI notes of both notes again.
    void UpdateMidi() override;
    CMidiGlissando* GetMidiGlissando() const { return m_pMidi.get(); }

    // The end note when a start note exists, else the start note; its MIDI note joins the group.
    bool AddNote(CNoteChunk* pNote);
    // Clears whichever end the note is (its MIDI note leaves the group); false when it is neither.
    bool RemoveNote(const CNoteChunk* pNote);
    // A note dropping its link (destroyed, or taken by another glissando): only this side forgets.
    void ForgetNote(const CNoteChunk* pNote);
    // Binds the note at the start (0) or end (1) both ways, leaving the segments alone (linking a
    // file).
    bool LinkNote(int nIndex, CNoteChunk* pNote) { return m_notes.Set(nIndex, pNote); }
    CNoteChunk* GetNote(int nIndex) const;
    CNoteChunk* GetStartNote() const { return GetNote(NOTE_START); }
    CNoteChunk* GetEndNote() const { return GetNote(NOTE_END); }
    DWORD GetNoteId(int nIndex) const;

    // Layout caches, in line spacings and page units.
    double GetStartInset() const { return m_dStartInset; }
    double GetEndInset() const { return m_dEndInset; }
    int GetTotalLength() const { return m_nTotalLength; }
    const std::vector<CGlissChunk*>& GetSegments() const { return m_segments; }

private:
    std::unique_ptr<CMidiGlissando> m_pMidi;
    CSpannerNotes m_notes { this };
    std::vector<CGlissChunk*> m_segments;
    double m_dStartInset = 1.3;
    double m_dEndInset = 0.3;
    int m_nTotalLength = 1;
};

} // namespace qm
