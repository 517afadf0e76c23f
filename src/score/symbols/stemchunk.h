// CStemChunk ("stem"): a chord, one stem with its note heads in one voice slot of a vertical event.
// It keeps its heads sorted by staff position code and arranges seconds on both sides of the stem,
// and holds the stem height, the articulation record and the spanners it belongs to.
#pragma once

#include "score/symbols/durationchunk.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace qm {

class CBeamChunkData;
class CLongChunkData;
class CNoteChunk;
class CPasteAssociationsMap;
class CStemChunk;
struct TPasteOptions;

// An octave line a stem belongs to: kind 5 sounds an octave higher, any other kind an octave lower.
class IOctaveLine
{
public:
    virtual ~IOctaveLine() = default;
    virtual int GetOctaveLineKind() const = 0;
    // The stem being destroyed.
    virtual void ForgetStem(CStemChunk* pStem) = 0;
};

// A spanner that collects the stems under it (slur, dynamics spanner, octave line, trill). The stem
// lists it while it holds the stem, and tells it when the stem goes.
class IStemSpanner
{
public:
    virtual ~IStemSpanner() = default;
    virtual CLongChunkData* GetSpannerData() = 0;
    // The stem being destroyed: only the spanner's side forgets it.
    virtual void ForgetStem(CStemChunk* pStem) = 0;
};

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
    // Factory values of the three playing amounts (percent) and the settings that replace them.
    static constexpr int DEFAULT_STACCATO_LENGTH = 50;
    static constexpr int DEFAULT_TENUTO_LENGTH = 30;
    static constexpr int DEFAULT_ACCENT_INCREASE = 15;
    static constexpr DWORD SETTING_STACCATO_LENGTH = 1068;
    static constexpr DWORD SETTING_TENUTO_LENGTH = 1064;
    static constexpr DWORD SETTING_ACCENT_INCREASE = 1065;

    // All zero but the playing amounts, which come from the settings.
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

    CStemChunk* AsStem() override { return this; }
    const CStemChunk* AsStem() const override { return this; }

    enum StemParam {
        PARAM_HALF_BEAM = 5,
        PARAM_STACCATO_LENGTH = 6,
        PARAM_TENUTO_LENGTH = 7,
        PARAM_ACCENT = 8
    };

    // Types of SetArticulationByType.
    enum ArticulationType {
        ART_STACCATO = 1,
        ART_TENUTO = 2,
        ART_ACCENT = 3,
        ART_SOFT_ACCENT = 4,
        ART_TREMOLO_1 = 5,
        ART_TREMOLO_4 = 8,
        ART_DOWN_BOW = 9,
        ART_UP_BOW = 10,
        ART_SFORZANDO = 11,
        ART_SFORZATO = 12,
        ART_TURN = 13,
        ART_MORDENT = 14,
        ART_INVERTED_MORDENT = 15
    };
    // Drag handle of the stem tip.
    static constexpr int HANDLE_STEM_TIP = 5;
    // Codes above this lie above the middle line of a five-line own staff.
    static constexpr int MIDDLE_LINE_LIMIT = 0x88003;

    CStemChunk(DWORD id, int nCode, int nDots);
    // Leaves its octave lines and deletes its notes.
    ~CStemChunk() override;

    // The duration body, the articulations by version, the stem height, the half-beam direction,
    // the note ids and the spanner ids.
    void Read(CZAVReader& reader) override;
    // Notes it lists, the beam or long tremolo it lists; anything else to the duration chunk.
    void AttachChild(CScoreObject* pObject) override;
    // Sorts and arranges the notes.
    void AfterLoad() override;
    // Notes, then the stem.
    void CollectObjects(CScoreObjectList& objects) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // Every note's record after the stem's.
    void WriteTail(CZAVWriter& writer, bool bMarkedOnly) override;
    CChunk* FindChild(DWORD id) override;
    // The three flag changes reach every note of the chord as well.
    void Select() override;
    void Deselect() override;
    void SetMarked(bool bMarked) override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    // Area flags of the hit drawn object: 0x200 articulations above, 0x400 below, else the note
    // tool of the duration code.
    int GetToolId(int nAreaFlags) const override;
    // The modifier tools a pick-up also selects: beam, grace, dots and the only note's head shape.
    int GetToolId2(int nAreaFlags) const override { return BeamToolId(nAreaFlags); }
    int GetToolId3(int /*nAreaFlags*/) const override { return GraceToolId(); }
    int GetToolId4(int nAreaFlags) const override { return DotsToolId(nAreaFlags); }
    int GetToolId5(int /*nAreaFlags*/) const override { return SingleNoteToolId(); }
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    bool HasNoteHeads() const override { return !m_notes.empty(); }
    int GraceKind() const override;
    int GetParam(int nIndex) const override;
    void SetParam(int nIndex, int nValue) override;
    int GetTop(bool bStemLength = false) const override;
    int GetBottom(bool bStemLength = false) const override;
    int GetWidth() const override;
    int GetAccidentalWidth() const override;
    int CountNotes() const override { return int(m_notes.size()); }
    int SumVelocities(bool bPlaying) const override;
    void ApplyAccidentals(CAccidentalState& state, int nStaffKind) override;
    void FinishAccidentals(int nStaffKind) override;
    void BuildVoiceDrawnObject(
        CDrawnObjectPool& pool, CDrawnObject* pEventObject, int nUnitWidth, int nExtra) override;

    // Notes, ascending by their whole staff position code.
    using TNoteList = CInlineVector<CNoteChunk*, 2>;
    const TNoteList& GetNotes() const { return m_notes; }
    CNoteChunk* GetFirstNote() const override { return m_notes.empty() ? nullptr : m_notes.front(); }
    CNoteChunk* GetLastNote() const override { return m_notes.empty() ? nullptr : m_notes.back(); }
    // The note after the given one (the first for null), null at the end.
    CNoteChunk* GetNextNote(const CNoteChunk* pAfter) const override;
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

    int GetHighestPitch() const override { return m_nHighestCode; }
    int GetLowestPitch() const override { return m_nLowestCode; }
    int GetLowestValue() const override
    {
        return HasNoteHeads() ? GetLowestPitch() : std::numeric_limits<int>::max();
    }
    int GetHighestPitch2() const override { return GetHighestPitch(); }
    int GetLowestPitch2() const override { return GetLowestPitch(); }
    int GetMiddlePitch() const { return int((std::int64_t(m_nHighestCode) + m_nLowestCode) / 2); }
    void ClearFlagBDeep() override;
    void CollectNoteMidiPitches(std::vector<int>& pitches) const override;
    void CacheNoteMidiPitches() override;
    bool IsFirstOfLongTremolo() const override;
    // Hands each note, in the chord's order, to the visitor.
    void VisitNoteHeads(const std::function<void(CNoteChunk&)>& visit) const;
    bool IsDisplaced() const { return m_bDisplaced; }
    // Side extremes: 0 left, 1 right; reference 0 above, 1 own or other, 2 below.
    int GetSideMaximum(int nSide, int nReference) const;
    int GetSideMinimum(int nSide, int nReference) const;
    bool HasHeadsLeft() const;
    bool HasHeadsRight() const;

    // Codes 1 and 2 have none; the beamed height while beamed and set, else the stem height.
    int GetEffectiveHeight() const
    {
        if (GetDurationCode() <= 2)
            return 0;
        return IsBeamed() && m_nBeamedHeight != UNSET_BEAMED_HEIGHT ? m_nBeamedHeight : m_nStemHeight;
    }
    int GetStemHeight() const { return m_nStemHeight; }
    void SetStemHeight(int nHeight);
    // The height stored, then the heads arranged for the direction it gives: what a recorded
    // height change does.
    void SetHeightDirect(int nHeight);
    int GetBeamedHeight() const { return m_nBeamedHeight; }
    void SetBeamedHeight(int nHeight) { m_nBeamedHeight = nHeight; }
    bool IsStemDown() const override { return GetDurationCode() <= 2 || GetEffectiveHeight() <= 0; }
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
    // Two stems of one event that may print shared heads (the overlap setting of the score's
    // document on).
    bool CanShareNoteHeads(const CStemChunk& other) const;

    // x of the stem: the event's x, plus a head width when heads are left of it, plus the shift.
    using CDurationChunk::GetX;
    int GetX(int nEventX, int nHeadWidth) const;
    // Head width of the chord: 9/8 of the line spacing, 9/16 for a grace chord.
    int GetHeadWidth() const;

    const TArticulations& GetArticulations() const { return m_articulations; }
    // Copies the record and rebuilds the MIDI articulation groups.
    void SetArticulations(const TArticulations& articulations);
    // Clears the groups and creates one per articulation that sounds, then re-renders the measure.
    void RebuildArticulationGroups();
    // Clears the groups and creates one per articulation that sounds, leaving the rendering to
    // the caller.
    void RenewArticulationGroups();

    // Editing hooks: directly unless the transaction records.
    bool ChangeArticulation(CEditTransaction* pTransaction, const TArticulations& articulations);
    // One undo group: the type's change (above when bAbove) on a copy of the record (what an
    // articulation tool's click calls SetArticulation).
    bool SetArticulationByType(CEditTransaction* pTransaction, int nType, bool bAbove);
    // Stores the height and re-arranges the heads (recorded when the transaction records).
    bool ChangeHeight(CEditTransaction* pTransaction, int nHeight);
    // Negates the stored height when forced or unbeamed; the first stem of a beam flips the beam;
    // any other beamed stem is left to its beam.
    bool FlipStem(CEditTransaction* pTransaction, bool bForce);
    // Beams the chord with its neighbours in the voice: a beamed previous chord's beam takes in the
    // next chord's beam and this chord (else the next chord's beam or a new beam takes it); the
    // ends are recomputed. Neighbours of another grace status do not count. The beam tools' click:
    // Middle Beam runs it (their BeamBetween), Left Beam BeamToNext (BeamWithNext), Right Beam
    // BeamToPrevious (BeamWithPrevious).
    void BeamToNeighbours(CEditTransaction* pTransaction);
    // Joins the next chord's beam (or a new one) as its first stem.
    void BeamToNext(CEditTransaction* pTransaction);
    // Joins the previous chord's beam (or a new one) as its last stem.
    void BeamToPrevious(CEditTransaction* pTransaction);
    // Handle kind 5 (stem tip): below the lowest note the stem points down to y, above the highest
    // note up to y; between them nothing.
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;
    // An unbeamed stem of code 3 or more: the tip (handle kind 5).
    void GetHandles(std::vector<TDragHandle>& handles) const override;
    // The stem and its notes, as DeleteAt with no area.
    bool Delete(CEditTransaction* pTransaction) override;
    // Area 0x200 (0x400) removes the articulations above (below) the chord; any other hit deletes
    // the chord, which the caller must not use afterwards.
    bool DeleteAt(CEditTransaction* pTransaction, int nAreaFlags);
    // Moves every note (only the selected ones with bSelectedOnly) by the steps and the staff shift
    // (+1 one staff down); a last moved note that crosses the middle line flips the stem. False
    // when no note moved.
    bool Transpose(CEditTransaction* pTransaction, int nSteps, int nStaffShift, bool bSelectedOnly = false);
    bool MoveBy(CEditTransaction* pTransaction, int nSteps, int nStaffShift) override
    {
        return Transpose(pTransaction, nSteps, nStaffShift);
    }
    // The slurs over the chord bend away from its stem.
    void RecalcSlurCurves(CEditTransaction* pTransaction);
    // The middle-line rule after the last note moved from nOldCode to nNewCode.
    void ApplyMiddleLineRule(CEditTransaction* pTransaction, int nOldCode, int nNewCode);

    // The stem in the voice slot of the event (a rest there is deleted first), else a new stem of
    // the code in that slot (-1: a free one); null when the slot holds another chunk or no stem
    // can be made.
    static CStemChunk* GetOrInsert(
        CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, int nCode);
    // Copies the chord into the voice of another event: the stem's values, its articulations and
    // every note; the map learns each copy. Nothing on a tablature staff.
    bool PasteCopy(CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice,
        CPasteAssociationsMap& map, const TPasteOptions* pOptions);

    // The next (previous) chunk of the stem's voice along the staff, or null.
    CDurationChunk* GetNextInVoice() const;
    CDurationChunk* GetPreviousInVoice() const;
    CDurationChunk* GetTiedStem(int nDirection) const override;
    void RefreshBeam() override;
    // The next chord of the voice when the two can form a two-chord tremolo: neither is a grace
    // chord or in such a tremolo already, both have the same code and dots, and below code 5 or
    // with neither beamed. Null otherwise.
    CStemChunk* GetTremoloPartner() const;
    // Ties every note of the chord that can start a tie to its next note, as one undo step; with
    // bFlip each new tie bends the other way from its automatic side. The number of ties made.
    int InsertMultipleTie(CEditTransaction* pTransaction, bool bFlip);
    // Every note is written on the staff above (below).
    bool IsOnStaffAbove() const;
    bool IsOnStaffBelow() const;
    // Gives the head shape to each of the chord's notes that matches the reference note (same
    // position code, accidental and pitch, on a stem of the same value, dots and beamed state),
    // or to every note without a reference. The number of notes changed.
    int ApplyHeadShapeToSimilar(CEditTransaction* pTransaction, const CNoteChunk* pReference, int nShape);
    // Ties that no longer join neighbouring chords are mended: an incoming tie starts again at the
    // note of the same position in the previous chord of the voice, an outgoing one ends at that
    // of the next chord, and a tie with no such note is deleted. The chords involved then tie
    // their other notes again ("Insert multiple tie").
    void RepairTies(CEditTransaction* pTransaction);
    // Deletes every note's outgoing tie as one undo step; the number deleted.
    int DeleteMultipleTie(CEditTransaction* pTransaction);
    // A chord of an even number of notes in an event with a free voice becomes two: the lower
    // half of the notes moves to a new stem of the same value in a free voice, pointing down,
    // while this stem points up. False, changing nothing, otherwise.
    bool SplitChordIntoVoices(CEditTransaction* pTransaction);

    // Octave lines the stem belongs to; the lines tell the stem themselves.
    void AddOctaveLine(IOctaveLine* pLine);
    void RemoveOctaveLine(IOctaveLine* pLine);
    // +1 per line of kind 5, -1 per other line.
    int GetOctaveShift() const;
    // The stem-collecting spanners that hold the stem; the spanners keep both sides.
    void AddStemSpanner(IStemSpanner* pSpanner);
    void RemoveStemSpanner(IStemSpanner* pSpanner);
    const std::vector<IStemSpanner*>& GetStemSpanners() const { return m_stemSpanners; }

    // The starts (ends) of the stem's slurs, dynamics spanners, octave lines and trills whose first
    // (last) stem lies in this stem's vertical event follow it to the position (bAnyMeasure: also
    // those in other measures). One already on the right side of the position stays when bKeep is
    // set or, except for trills, when the spanner holds fewer than two stems.
    void MoveSpannerStarts(
        CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep) override;
    void MoveSpannerEnds(
        CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep) override;

    // The height the beam imposes for its line through y at this stem; when the beam's first stem
    // points the other way the height is corrected for the flag side.
    void SetBeamedStemEnd(int y, const CStemChunk* pBeamFirstStem);

    void CollectMidiNotes(std::vector<CMidiNote*>& notes) const override;
    void CollectNotesWithPitches(std::vector<std::pair<CNoteChunk*, int>>& notes) const override;
    TRecogRect GetJoinedRecogRect() const override;
    void CollectRecogRects(std::vector<TRecogRect>& rects) const override;
    void SumNoteRecogWidths(int& nSum, int& nCount) const override;
    void DrawStaffPart(CScorePainter& painter, int nStaffOffset, int nExtra) override;
    void AttachMidiNotes(CMidiMeasure* pMidiMeasure) override;
    void DetachMidiNotes(CMidiMeasure* pMidiMeasure, bool bDestroy) override;
    // Recomputes the diatonic step and alteration of the notes of one staff reference.
    void RecomputeSteps(int nStaffKind);
    // The note whose page-image rectangle lies nearest to a curve end (x, y) of kind nKind (1:
    // curve below its ends) on the start or end side; its squared distance in *pnDistance
    // (0x7FFFFFFF when none qualifies).
    CNoteChunk* FindNoteNearPoint(int x, int y, int nKind, bool bStartSide, std::int64_t* pnDistance) const;
    // Ledger lines for the staff at the offset (-1 above, 0 own, +1 below).
    void DrawLedgerLines(CScorePainter& painter, int nStaffOffset);

    int BeamToolId(int nAreaFlags) const;
    int GraceToolId() const;
    int DotsToolId(int nAreaFlags) const;
    int SingleNoteToolId() const;

    // The long tremolo ('tre-') link that other chunk classes resolve.
    CScoreObject* GetLongTremolo() const { return m_pLongTremolo; }
    // The tremolo the stem belongs to (null: none); the tremolo keeps both sides.
    void SetLongTremoloLink(CScoreObject* pTremolo) { m_pLongTremolo = pTremolo; }

private:
    bool IsWhollyOnStaff(int nStaffBit) const;
    // An unbeamed chord drawn wholly on the staff above or below is joined to the previous and
    // next chunks of its voice drawn on their own staff, in the style of the document setting.
    void DrawVoicingLines(CScorePainter& painter, const CDrawnObject& own, int nHighlight);
    // The beam of the next (previous) chord of the voice when it is beamed and of this chord's
    // grace status.
    CBeamChunkData* NeighbourBeam(bool bNext) const;
    // Joins the neighbour's beam (or a new one) at that end of it.
    void JoinNeighbourBeam(CEditTransaction* pTransaction, bool bNext);
    void UpdateExtremes(CNoteChunk* pNote);
    // A stem of a two-chord tremolo takes the tremolo with it when it goes.
    void DeleteLongTremolo(CEditTransaction* pTransaction);
    void MoveSpannerSides(
        CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep, bool bStarts);
    // After a note came or went: the arpeggio, the MIDI groups and the MIDI measure follow.
    void NotesChanged(bool bFlush);
    void RefreshNotePitches();

    TNoteList m_notes;
    int m_nHighestCode = 0;
    int m_nLowestCode = 0;
    // Left then right: three maxima, three minima (above, own or other, below).
    std::array<int, 12> m_sideExtremes {};
    TArticulations m_articulations;
    bool m_bDisplaced = false;
    // The direction the heads were last arranged for: 1 down, 0 up, -1 not yet arranged.
    std::int8_t m_nArrangedDown = -1;
    int m_nStemHeight;
    int m_nBeamedHeight = UNSET_BEAMED_HEIGHT;
    CScoreObject* m_pLongTremolo = nullptr;
    std::vector<IOctaveLine*> m_octaveLines;
    std::vector<IStemSpanner*> m_stemSpanners;
};

} // namespace qm
