// The operations on the note heads of a stem: insertion and deletion (a note comes back under the
// id the operation carries), the numbered note parameters, and the move of a head to another
// stem. Path: levels 0-3 the measure, 4 the vertical event, 5 the stem, 6 the note.
#pragma once

#include "editing/operation.h"

namespace qm {

class CNoteBaseChunk;
class CNoteChunk;
class CStemChunk;
class CDurationChunk;
class CTabulatureNoteChunk;
class CTabulatureStemChunk;

// What the note operations need of the MIDI document a note sounds in: the document's MIDI data
// (or a score document that implements it itself) decides whether a new note takes a fixed
// channel: the note has a MIDI note of this MIDI document and the document is in native-sounds
// mode.
class IMidiFixedChannels
{
public:
    virtual ~IMidiFixedChannels() = default;
    // When the note qualifies: the first instrument of its MIDI note's track, in the track's order,
    // whose fixed-channel flag is clear gets the flag; its id, 0 when there was none.
    virtual DWORD ClaimFixedChannel(const CNoteChunk& note) = 0;
    // Clears the flag of the instrument of that id; nothing when it no longer exists.
    virtual void ReleaseFixedChannel(DWORD instrumentId) = 0;
};

// A new note head with the id of level 6 on the stem (code 0, no accidental). Depth 2.
class COpNoteIns : public CScoreAtomOperation
{
public:
    // On a stem or a tablature stem.
    COpNoteIns(CDurationChunk* pStem, DWORD id);
    // The inverse of a deletion; a tablature note comes back at the index it had in its stem.
    COpNoteIns(const CScoreAtomOperation& path, IScoreDocument* pDocument, int nIndex = -1);
    void Attach(IScoreDocument* pDocument) override;
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    // The instrument whose fixed-channel flag the insertion set (0 none).
    DWORD GetRememberedInstrument() const { return m_instrumentId; }

private:
    // The document, not its MIDI data: that is rebuilt, and undo runs long after the attach.
    IScoreDocument* m_pDocument = nullptr;
    DWORD m_instrumentId = 0;
    int m_nIndex = -1;
};

// Deletes a note head; a remembered instrument (handed over by the inverse of an insertion) gets
// its fixed-channel flag cleared. Depth 3.
class COpNoteDel : public CScoreAtomOperation
{
public:
    // A note head or a tablature note.
    explicit COpNoteDel(CNoteBaseChunk* pNote);
    COpNoteDel(const CScoreAtomOperation& path, IScoreDocument* pDocument, DWORD instrumentId);
    void Attach(IScoreDocument* pDocument) override;
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    // The document, not its MIDI data: that is rebuilt, and undo runs long after the attach.
    IScoreDocument* m_pDocument = nullptr;
    DWORD m_instrumentId = 0;
    int m_nIndex = -1;
};

// Sets a numbered parameter of a note (accidental, code, velocity, head shape). Depth 3; a run of
// changes of one parameter merges.
class COpNoteParam : public CScoreAtomOperation
{
public:
    // A note head or a tablature note.
    COpNoteParam(CNoteBaseChunk* pNote, int nIndex, int nValue);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    bool CanMerge(const COperation& later) const override;
    bool Merge(std::unique_ptr<COperation> pLater) override;

private:
    COpNoteParam() = default;
    int m_nNew = 0;
    int m_nOld = 0;
    int m_nIndex = 0;
};

// Moves the same note object to another stem, given by a second path (levels 0-5) resolved at
// every Do. Depth 3.
class COpNoteHeadChgStem : public CScoreAtomOperation
{
public:
    COpNoteHeadChgStem(CNoteChunk* pNote, CStemChunk* pDestination);
    // A tablature note to another tablature stem.
    COpNoteHeadChgStem(CTabulatureNoteChunk* pNote, CTabulatureStemChunk* pDestination);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpNoteHeadChgStem() = default;
    void SetPaths(CNoteBaseChunk* pNote, CDurationChunk* pDestination);
    TPathIds m_destinationIds {};
    // Tablature notes keep their order: where the note goes (-1 the end) and where it came from.
    int m_nTabIndex = -1;
    int m_nTabFromIndex = -1;
};

// Direct forms: the same steps as the operations' Do on live objects.
// A note with the id on the stem; the remembered instrument goes to pInstrumentId when given.
CNoteChunk* InsertNoteDirect(
    CStemChunk* pStem, DWORD id, IMidiFixedChannels* pChannels, DWORD* pInstrumentId);
void DeleteNoteDirect(CNoteChunk* pNote, IMidiFixedChannels* pChannels, DWORD instrumentId);

} // namespace qm
