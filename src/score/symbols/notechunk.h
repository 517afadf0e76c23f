// The note heads: CNoteBaseChunk, what every head of a chord has (velocity, the MIDI pitch it last
// sounded, the page-image rectangle), and CNoteChunk ("note"), the head of a stem (CStemChunk): its
// staff position code, printed accidental, head shape and side of the stem. Its sounding MIDI
// pitch follows from the clef, the key and the accidentals in force at its vertical event.
#pragma once

#include "score/model/accidentalstate.h"
#include "score/model/chunk.h"
#include "score/model/recogrect.h"

#include <array>
#include <cstdint>

namespace qm {

class CClefChunk;
class CGlissChunkData;
class CMidiNote;
class CPasteAssociationsMap;
struct TPasteOptions;
class CDurationChunk;
class CStemChunk;
class CTieChunkData;
class CTabulatureNoteChunk;
class CTabulatureStemChunk;
class CVerticalEventChunk;

class CNoteBaseChunk : public CChunk
{
public:
    static constexpr int DEFAULT_VELOCITY = 85;
    // The dynamic level at which the stored velocity plays unchanged.
    static constexpr int NEUTRAL_LEVEL = 85;

    CNoteBaseChunk(DWORD tag, DWORD id);

    // The stored velocity, as the record holds it.
    int GetVelocity() const { return m_nVelocity; }
    void SetVelocityDirect(int nVelocity) { m_nVelocity = nVelocity & 0xFF; }
    int GetCachedMidiPitch() const { return m_nCachedMidiPitch; }
    void SetCachedMidiPitch(int nPitch) { m_nCachedMidiPitch = nPitch; }
    const TRecogRect& GetRecogRect() const { return m_recogRect; }
    void SetRecogRect(const TRecogRect& rect) { m_recogRect = rect; }

    // The MIDI partner, null when none.
    CMidiNote* GetMidiNote() const;
    // The stem that holds the note, null when none.
    virtual CDurationChunk* GetHolder() const { return nullptr; }
    // A note shows its own highlight or its stem's (and so its vertical event's).
    bool IsHighlighted() const override;
    // Numbered parameters as the kind defines them; the base has none.
    virtual int GetParam(int /*nIndex*/) const { return 0; }
    virtual void SetParam(int /*nIndex*/, int /*nValue*/) { }
    // Moves the note, unrecorded, to a stem of its own kind (a tablature note keeps the order
    // given by nIndex, -1 the end): true when it is there afterwards, false for a stem of
    // another kind or one that already holds a head with the note's id.
    virtual bool ChangeStemDirect(CDurationChunk* /*pDestination*/, int /*nIndex*/ = -1) { return false; }

protected:
    // Takes the MIDI partner out of its measure and deletes it (a head that goes).
    void ReleaseMidiNote();

    TRecogRect m_recogRect;

private:
    int m_nVelocity = DEFAULT_VELOCITY;
    int m_nCachedMidiPitch = 0;
};

class CNoteChunk : public CNoteBaseChunk
{
public:
    static const DWORD TAG;
    // From this format version on the record carries the cached MIDI pitch.
    static constexpr int PITCH_VERSION = 579;
    // Rows of the pending link ids: 0 the stem, 1 incoming and outgoing tie, incoming and outgoing
    // glissando.
    static constexpr int LINK_COUNT = 4;
    // Drag handle of a note head.
    static constexpr int HANDLE_HEAD = 6;

    enum Param {
        PARAM_ACCIDENTAL = 0,
        PARAM_CODE = 1,
        PARAM_CODE_ONLY = 2,
        PARAM_VELOCITY = 3,
        PARAM_HEAD_SHAPE = 4,
        // The velocity as stored, before the dynamic level in force scales it: a pasted note keeps
        // it, whatever level the destination has while the paste runs.
        PARAM_STORED_VELOCITY = 5
    };
    // Accidental flags; 4 is added for a parenthesised (cautionary) one.
    enum Accidental {
        ACC_NONE = 0,
        ACC_PARENTHESES = 4,
        ACC_NATURAL = 8,
        ACC_FLAT = 32,
        ACC_DOUBLE_FLAT = 48,
        ACC_SHARP = 128,
        ACC_DOUBLE_SHARP = 192
    };
    struct TAccidentalExtents
    {
        int nAbove = 0; // steps
        int nBelow = 0;
        int nWidth = 0; // quarter head widths
    };

    // Which end of a tie or glissando: the one ending here, the one starting here.
    enum LinkSide { LINK_INCOMING = 0, LINK_OUTGOING = 1 };
    // A tie's target lies at most this many bar columns after its start.
    static constexpr int TIE_BAR_COLUMN_LIMIT = 2;

    explicit CNoteChunk(DWORD id);
    // Leaves its stem, its ties and its glissandi.
    ~CNoteChunk() override;

    // The stem id, the code, flags, step, alteration, the MIDI pitch (from version 579), the four
    // association ids, velocity, head shape and recognition rectangle.
    void Read(CZAVReader& reader) override;
    // A "stem" under the stem id takes the note; a "tie-" or "gli-" under an association id binds
    // the note at that end.
    void AttachChild(CScoreObject* pObject) override;
    bool IsOwned() const override;
    // Without bMarkedOnly (a file save) the step and alteration are computed again first; the
    // MIDI pitch is always refreshed.
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    bool IsHidden() const override;
    int GetVoice() const override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    // In the accidental area (drawn-object flag 0x100) the accidental's tool; else the stem's.
    int GetToolId(int nAreaFlags) const override;
    // "Parenthesis" for a parenthesised accidental in the accidental area; else the stem's.
    int GetToolId2(int nAreaFlags) const override;
    int GetToolId3(int nAreaFlags) const override;
    int GetToolId4(int nAreaFlags) const override;
    // The note's own head-shape tool.
    int GetToolId5(int nAreaFlags) const override { return SingleNoteToolId(nAreaFlags); }
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // The note leaves its stem and is deleted (DeleteAt with no area).
    bool Delete(CEditTransaction* pTransaction) override;
    // A hit on the accidental area (0x100) removes the accidental; any other hit deletes the note,
    // which the caller must not use afterwards.
    bool DeleteAt(CEditTransaction* pTransaction, int nAreaFlags);
    // Handle kind 6 (the head): an unselected note moves to the code y / 256, its stem applies the
    // middle-line rule and, when the code changed, the note sounds.
    // A selected head moves every selected note of the drag's laid-out staff; another head alone.
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;
    // Selected heads move together through the laid-out staff, never as a handle group.
    bool MovesAnchorGroup(int /*x*/, int /*y*/, CEditTransaction* /*pTransaction*/) const override
    {
        return false;
    }
    // The head (handle kind 6) at the middle of its drawn object and 256 × code.
    void GetHandles(std::vector<TDragHandle>& handles) const override;
    // Moves the note to another stem (recorded when the transaction records); false when it is
    // already there or there is no stem.
    bool MoveToStem(CEditTransaction* pTransaction, CStemChunk* pStem);
    // A copy of the note on the target stem (written on its own staff unless the target has a
    // staff that way); the map learns it. Outside a bar paste the copy keeps the step, alteration
    // and sounding pitch. The copy, or null.
    CNoteChunk* PasteOntoStem(CEditTransaction* pTransaction, CStemChunk* pTarget, CPasteAssociationsMap& map,
        const TPasteOptions* pOptions) const;
    // A tablature note on the target's lowest string, re-pitched to this note's sounding pitch
    // (the note picks string and fret); the map learns it. Null when the pitch cannot be held.
    CTabulatureNoteChunk* PasteOntoTabStem(
        CEditTransaction* pTransaction, CTabulatureStemChunk* pTarget, CPasteAssociationsMap& map) const;
    // A new note on the stem with an id from the transaction, at the code; null without a stem.
    static CNoteChunk* Insert(CEditTransaction* pTransaction, CStemChunk* pStem, int nCode);
    // Where a recognised symbol may lie for MatchSymbol: anywhere, or with its centre above (below)
    // the head's centre in the page image.
    enum SymbolMatch { MATCH_ANY = 0, MATCH_ABOVE = 1, MATCH_BELOW = 2 };
    // Whether a recognised symbol (a page-image rectangle) can go with this head: the head has a
    // page-image rectangle and the symbol lies on the mode's side; *pnDistance gets the squared
    // distance of the centres.
    bool MatchSymbol(const CRect& symbol, int nMode, std::int64_t* pnDistance) const;

    CStemChunk* GetStem() const { return m_pStem; }
    CDurationChunk* GetHolder() const override;
    // Stores the stem link only.
    void SetStemDirect(CStemChunk* pStem) { m_pStem = pStem; }
    // Moves the note to another stem: false when it is already there.
    bool SetStem(CStemChunk* pStem);
    bool ChangeStemDirect(CDurationChunk* pDestination, int nIndex = -1) override;
    CVerticalEventChunk* GetVerticalEvent() const;

    int GetCode() const { return m_nCode; }
    // The code without its staff bits.
    int GetStep() const { return m_nCode & ~0x2F0000; }
    // 0x200000 above, 0x10000 below, else 0x80000 (own staff).
    int GetStaffKind() const;
    // 1 left of the stem, 0 right.
    int GetSide() const { return m_nSide; }
    void SetSide(int nSide) { m_nSide = nSide; }
    // The head sits on the side opposite to its stem's normal side.
    bool IsDisplaced() const;
    int GetAccidentalFlags() const { return m_nAccidental; }
    bool HasAccidental() const { return m_nAccidental != 0; }
    static TAccidentalExtents GetAccidentalExtents(int nFlags);
    TAccidentalExtents GetAccidentalExtents() const { return GetAccidentalExtents(m_nAccidental); }
    static int GetAccidentalToolId(int nFlags);
    // The head-shape tool (16568 "Default" to 16573 "X"); 0 in the accidental area.
    int SingleNoteToolId(int nAreaFlags) const;
    int GetAccidentalColumn() const { return m_nAccidentalColumn; }
    void SetAccidentalColumn(int nColumn) { m_nAccidentalColumn = nColumn; }
    // The stem's column, plus 4 when the stem has displaced heads and this head is not displaced.
    int GetHeadColumn() const;
    int GetHeadShape() const { return m_nHeadShape; }
    int GetDiatonicStep() const { return m_nDiatonicStep; }
    int GetAlteration() const { return m_nAlteration; }
    // Same step and head shape.
    bool Equals(const CNoteChunk& other) const
    {
        return m_nCode == other.m_nCode && m_nHeadShape == other.m_nHeadShape;
    }

    int GetParam(int nIndex) const override;
    // Code changes re-sort the stem; the velocity is the playing velocity (see SetPlayingVelocity).
    void SetParam(int nIndex, int nValue) override;

    // The sounding pitch: a tied note plays its tie start's unless bOwnPitch; otherwise from the
    // clef, the printed accidental or the one in force, and the code.
    int GetMidiPitch(bool bOwnPitch = false) const;
    // Caches the key of its MIDI note, or its own MIDI pitch without one.
    void CacheMidiPitch();
    // The pitch of the staff position some steps from the head's with an accidental code (0 as
    // the key and the measure's accidentals give, 32 flat, 48 double flat, 128 sharp, 192 double
    // sharp, anything else natural); the head's own pitch moved by whole tones off five-line
    // staves.
    int PitchOfPosition(int nStepOffset, int nAccidental) const;
    // The velocity it plays with: stored × level / 85 under a dynamic level, × 5/4 for an
    // acciaccatura; 0..127.
    int GetPlayingVelocity() const;
    // Stores the velocity that plays as close to the value as the level allows (exactly, for
    // levels of 85 and more) and gives it to the MIDI note.
    void SetPlayingVelocity(int nVelocity);
    // The alteration (-2..2) an accidental flag value stands for; 0 for none, parenthesised or
    // unknown values.
    static int AlterationOf(int nFlags);

    // Editing hooks: directly unless the transaction records.
    bool SetPitch(CEditTransaction* pTransaction, int nCode, bool bWithoutPropagation);
    bool ChangeAccidental(CEditTransaction* pTransaction, int nFlags);
    // The importers set a read note's accidental by this name.
    bool SetAccidental(CEditTransaction* pTransaction, int nFlags)
    {
        return ChangeAccidental(pTransaction, nFlags);
    }
    bool ChangeVelocity(CEditTransaction* pTransaction, int nPlayingVelocity);
    // The head shape (note parameter 4).
    bool ChangeParam4(CEditTransaction* pTransaction, int nShape);
    bool RecordNoteParam(CEditTransaction* pTransaction, int nIndex, int nValue);
    // Spells the pitch in the measure's key (a drum-map position on a percussion staff) and sets
    // code and printed accidental.
    bool SetMidiPitch(CEditTransaction* pTransaction, int nMidiPitch);

    // --- Ties and glissandi -------------------------------------------------------------------------
    // LINK_INCOMING: the one ending here; LINK_OUTGOING: the one starting here; null for none.
    CTieChunkData* GetTie(int nSide) const;
    CGlissChunkData* GetGlissando(int nSide) const;
    // The link alone, as the tie keeps its notes (a tie the note had on that side forgets it). An
    // incoming tie also puts the MIDI note after the tie start's in their tie chain; clearing it
    // takes the MIDI note off its predecessor.
    void SetTieLink(CTieChunkData* pTie, bool bIncoming);
    void SetGlissandoLink(CGlissChunkData* pGlissando, bool bIncoming);
    // The end note of the outgoing tie; the start note of the incoming tie.
    CNoteChunk* GetTieEndNote() const;
    CNoteChunk* GetTieStartNote() const;
    // The first note of the chain of incoming ties (this note when it has none).
    const CNoteChunk* GetTieChainStart() const;

    // The note of the same code in the next stem of the own voice, then of voices 0 to 3, the
    // earliest of them; none when that note has an incoming tie already or lies more than two bar
    // columns on.
    CNoteChunk* FindTieTarget() const;
    // The note of the same code in the immediately preceding vertical event (voices 0 to 3); none
    // when that note has an outgoing tie already.
    CNoteChunk* FindTiePredecessor() const;
    // The note at the same index in the next stem of the voice.
    CNoteChunk* FindGlissandoTarget() const;
    // No outgoing tie and a tie target.
    bool CanStartTie() const;
    // One group "Insert tie": a new tie on the stem's staff from this note to the target note,
    // hidden and below (property 1) as asked; the staff then rebuilds its spanners. Null, and
    // nothing done, for a target that is no note or when either end is tied already.
    CTieChunkData* InsertTie(CEditTransaction* pTransaction, CChunk* pTarget, bool bHidden, int nFlip);
    // InsertTie below when the note lies at or below the middle line of its staff.
    CTieChunkData* InsertTieAuto(CEditTransaction* pTransaction, CChunk* pTarget, bool bHidden);
    CTieChunkData* InsertTieToNext(CEditTransaction* pTransaction, bool bHidden);
    CTieChunkData* InsertTieToNextEx(CEditTransaction* pTransaction, bool bHidden, int nFlip);
    // One group "Insert glissando" to the glissando target; null without one.
    CGlissChunkData* InsertGlissando(CEditTransaction* pTransaction);
    // Gives the note (and the notes its ties join it to) the pitch while every other note of the
    // measures joined by ties keeps its sounding pitch (re-spelled where the accidentals moved).
    bool SetMidiPitchWithTies(int nMidiPitch, CEditTransaction* pTransaction);

    // The entry of the note's written accidental (when it has one, not parenthesised) in the state.
    void ApplyAccidental(CAccidentalState& state) const;
    // Step and alteration from the clef and the state in force (as a file save stores them).
    void RecomputeStepAndAlteration();
    // The MIDI note takes the computed pitch.
    void RefreshMidiPitch();

    // The head's drawn object at the stem's x (and the accidental area).
    void BuildHeadDrawnObject(CDrawnObjectPool& pool, int nStemX, int nHeadWidth, int nEventX);

protected:
    // Row 0: the stem id; row 1: the association ids.
    void DescribeLinkRows(TLinkRowShape& shape) const override;

private:
    const CClefChunk* FindClef() const;
    int StoredVelocityFor(int nPlayingVelocity) const;
    int PlayingVelocityOf(int nStored) const;

    CStemChunk* m_pStem = nullptr;
    int m_nCode = 0;
    int m_nSide = 1;
    int m_nAccidental = 0;
    int m_nAccidentalColumn = 0;
    int m_nDiatonicStep = 0;
    int m_nAlteration = 0;
    int m_nHeadShape = 0;
    std::array<CTieChunkData*, 2> m_ties {};
    std::array<CGlissChunkData*, 2> m_glissandi {};
};

} // namespace qm
