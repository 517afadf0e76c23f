// CStemChunk ("stem"): a chord, one stem with its note heads in one voice slot of a vertical event.
// It keeps its heads sorted by staff position code and arranges seconds on both sides of the stem,
// and holds the stem height, the articulation record and the spanners it belongs to.
#pragma once

#include "score/symbols/durationchunk.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qm {

class CNoteChunk;

// The 15-byte articulation and ornament record of a stem. In bytes 0 to 6 (and 8) the sign gives
// the side: negative above the chord, positive below, 0 absent.
struct TArticulations
{
    enum Byte {
        STACCATO = 0,
        ACCENT = 1,
        SOFT_ACCENT = 2,
        TURN = 3,
        TENUTO = 4,
        MORDENT = 5,
        INVERTED_MORDENT = 6,
        TREMOLO = 7,
        BOWING = 8,
        SFORZATO = 9,
        STACCATO_LENGTH = 10,
        TENUTO_LENGTH = 11,
        ACCENT_INCREASE = 12,
        UPPER_ALTERATION = 13,
        LOWER_ALTERATION = 14,
        SIZE = 15
    };
    // Factory values of the three playing amounts (percent).
    static constexpr int DEFAULT_STACCATO_LENGTH = 50;
    static constexpr int DEFAULT_TENUTO_LENGTH = 30;
    static constexpr int DEFAULT_ACCENT_INCREASE = 15;

    // All zero but the playing amounts.
    TArticulations();
    std::array<std::int8_t, SIZE> bytes {};

    int Get(int nByte) const { return nByte >= 0 && nByte < SIZE ? bytes[std::size_t(nByte)] : 0; }
    // Turn, mordent and inverted mordent exclude each other: setting one clears the others and the
    // auxiliary alterations.
    void Set(int nByte, int nValue);
    // Any mark above the chord (bytes 0 to 6 or 8 negative, or byte 9 set).
    bool HasAbove() const;
    // Any of bytes 0 to 6 positive.
    bool HasBelow() const;
    bool operator==(const TArticulations& other) const { return bytes == other.bytes; }
    bool operator!=(const TArticulations& other) const { return !(*this == other); }
};

class CStemChunk : public CDurationChunk
{
public:
    static const DWORD TAG;
    // Format versions from which the record carries byte 9, bytes 13 and 14, and the half-beam
    // direction.
    static constexpr int SFORZATO_VERSION = 513;
    static constexpr int ALTERATIONS_VERSION = 517;
    static constexpr int HALF_BEAM_VERSION = 519;
    static constexpr int UNSET_BEAMED_HEIGHT = 0x7FFFFFFF;
    // Pending link rows: 1 the beam and long tremolo, 2 the notes.
    static constexpr int LINK_ROW_SPANNERS = 1;
    static constexpr int LINK_ROW_NOTES = 2;

    enum StemParam { PARAM_HALF_BEAM = 5, PARAM_STACCATO_LENGTH = 6, PARAM_TENUTO_LENGTH = 7, PARAM_ACCENT = 8 };

    CStemChunk(DWORD id, int nCode, int nDots);
    // Deletes its notes.
    ~CStemChunk() override;

    // The duration body, the articulations by version, the stem height, the half-beam direction,
    // the note ids and the spanner ids.
    void Read(CZAVReader& reader) override;
    // Notes it lists, the beam or long tremolo it lists; anything else to the duration chunk.
    void AttachChild(CScoreObject* pObject) override;
    void PrepareLinks() override;
    // Sorts and arranges the notes.
    void AfterLoad() override;
    // Notes, then the stem.
    void CollectObjects(CScoreObjectList& objects) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // Every note's record after the stem's.
    void WriteTail(CZAVWriter& writer, bool bMarkedOnly) override;
    CChunk* FindChild(DWORD id) override;
    void SetMarked(bool bMarked) override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    // Area flags of the hit drawn object: 0x200 articulations above, 0x400 below, else the note
    // tool of the duration code.
    int GetToolId(int nAreaFlags) const override;
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    bool HasNoteHeads() const override { return !m_notes.empty(); }
    int GraceKind() const override;
    int GetParam(int nIndex) const override;
    void SetParam(int nIndex, int nValue) override;
    int GetTop(bool bStemLength = false) const override;
    int GetBottom(bool bStemLength = false) const override;
    int GetWidth() const override;
    int GetAccidentalWidth() const override;
    bool IsBeamed() const override { return m_pBeam != nullptr; }
    int CountNotes() const override { return int(m_notes.size()); }
    int SumVelocities(bool bPlaying) const override;
    void ApplyAccidentals(CAccidentalState& state, int nStaffKind) override;
    void FinishAccidentals(int nStaffKind) override;
    void BuildVoiceDrawnObject(
        CDrawnObjectPool& pool, CDrawnObject* pEventObject, int nUnitWidth, int nExtra) override;

    // Notes, ascending by their whole staff position code.
    const std::vector<CNoteChunk*>& GetNotes() const { return m_notes; }
    CNoteChunk* GetFirstNote() const { return m_notes.empty() ? nullptr : m_notes.front(); }
    CNoteChunk* GetLastNote() const { return m_notes.empty() ? nullptr : m_notes.back(); }
    // The note after the given one (the first for null), null at the end.
    CNoteChunk* GetNextNote(const CNoteChunk* pAfter) const;
    CNoteChunk* FindNote(DWORD id) const;
    CNoteChunk* FindNoteByCode(int nCode) const;
    CNoteChunk* FindNoteByMidiPitch(int nPitch) const;
    int IndexOfNote(const CNoteChunk* pNote) const;
    // Adopts the note (it leaves any other stem), re-sorts and arranges. False when already here.
    bool AddNote(CNoteChunk* pNote);
    // Releases the note without deleting it.
    bool RemoveNote(CNoteChunk* pNote);
    // A new note with the id, code 0 and no accidental, adopted by the stem.
    CNoteChunk* CreateNote(DWORD id);
    // Stable sort by code, then the heads are arranged.
    void SortNoteHeads();
    // Gives every note its side of the stem, seconds alternating from the end opposite the tip.
    void ArrangeNoteHeads();

    int GetHighestCode() const { return m_nHighestCode; }
    int GetLowestCode() const { return m_nLowestCode; }
    int GetMiddleCode() const { return int((std::int64_t(m_nHighestCode) + m_nLowestCode) / 2); }
    bool IsDisplaced() const { return m_bDisplaced; }
    // Side extremes: 0 left, 1 right; reference 0 above, 1 own or other, 2 below.
    int GetSideMaximum(int nSide, int nReference) const;
    int GetSideMinimum(int nSide, int nReference) const;
    bool HasHeadsLeft() const;
    bool HasHeadsRight() const;

    // Codes 1 and 2 have none; the beamed height while beamed and set, else the stem height.
    int GetEffectiveHeight() const;
    int GetStemHeight() const { return m_nStemHeight; }
    void SetStemHeight(int nHeight);
    int GetBeamedHeight() const { return m_nBeamedHeight; }
    void SetBeamedHeight(int nHeight) { m_nBeamedHeight = nHeight; }
    bool IsStemDown() const;
    int GetStemLength() const;
    int GetStemTipY() const;
    // Codes 5 and above without a beam.
    bool HasFlag() const { return GetDurationCode() >= 5 && !IsBeamed(); }
    // The flag region along the stem from its tip (0, 0 below code 5).
    int GetFlagStart() const;
    int GetFlagEnd() const;
    // The lowest note's code (the flag region of a downward stem stays above it).
    int GetLowerLimit() const { return m_nLowestCode; }
    // Opposite directions and pairwise equal heads.
    bool SharesHeadsWith(const CStemChunk& other) const;
    // Two stems of one event that may print shared heads (the overlap setting on).
    bool CanShareNoteHeads(const CStemChunk& other) const;
    static void SetOverlapNotes(bool bOn);

    // x of the stem: the event's x, plus a head width when heads are left of it, plus the shift.
    int GetX(int nEventX, int nHeadWidth) const;
    // Head width of the chord: 9/8 of the line spacing, 9/16 for a grace chord.
    int GetHeadWidth() const;

    const TArticulations& GetArticulations() const { return m_articulations; }
    void SetArticulations(const TArticulations& articulations) { m_articulations = articulations; }

    int BeamToolId(int nAreaFlags) const;
    int GraceToolId() const;
    int DotsToolId(int nAreaFlags) const;
    int SingleNoteToolId() const;

    // Spanner links that other chunk classes resolve (the beam 'bea-', the long tremolo 'tre-').
    CScoreObject* GetBeam() const { return m_pBeam; }
    CScoreObject* GetLongTremolo() const { return m_pLongTremolo; }

private:
    void UpdateExtremes(CNoteChunk* pNote);

    std::vector<CNoteChunk*> m_notes;
    int m_nHighestCode = 0;
    int m_nLowestCode = 0;
    // Left then right: three maxima, three minima (above, own or other, below).
    std::array<int, 12> m_sideExtremes {};
    TArticulations m_articulations;
    bool m_bDisplaced = false;
    int m_nStemHeight;
    int m_nBeamedHeight = UNSET_BEAMED_HEIGHT;
    CScoreObject* m_pBeam = nullptr;
    CScoreObject* m_pLongTremolo = nullptr;
};

} // namespace qm
