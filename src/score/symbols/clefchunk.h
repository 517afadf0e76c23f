// CClefChunk: a clef in a measure ("clef"). A clef at position 0 is the clef in force from the
// start of its measure; a later one is a clef change inside it. It keeps the lists of the measures
// that use it at their start or end and of the vertical events it governs, and, for tablature,
// the open-string tuning.
#pragma once

#include "score/model/inlinevector.h"
#include "score/model/measurechunk.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace qm {

class CPasteAssociationsMap;
struct TPasteOptions;
class CVeBaseChunk;
struct TDragHandle;
class CDrawnObject;

class CClefChunk : public CMeasureChunk
{
public:
    static const DWORD TAG;
    // From this format version on the record carries the string tuning.
    static constexpr int TUNING_VERSION = 585;
    enum Kind { KIND_TREBLE = 1, KIND_BASS = 2, KIND_PERCUSSION = 10, KIND_TABLATURE = 11 };

    explicit CClefChunk(DWORD id, int nKind = KIND_TREBLE);
    // Every measure and vertical event that uses the clef forgets it.
    ~CClefChunk() override;

    // The treble clef, id 0, in no measure: the clef of an event whose measure has none.
    static const CClefChunk& GetDefaultClef();
    CClefChunk* AsClef() override { return this; }

    // The measure-chunk body, then kind, hidden flag, string count (from version 585) and the
    // strings' MIDI notes.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // Empties the back-reference lists, then attaches as every measure chunk does.
    bool Attach(CMeasure* pMeasure) override;
    // Recorded: kind back to the default, shown, the tuning as it stands, then the deletion, so
    // that undo brings the clef back with its values (directly without a recording transaction).
    bool Delete(CEditTransaction* pTransaction) override;
    // A tablature clef with a tuning writes each line's open-string name; any other clef its
    // glyph (kinds outside 1..11 the treble's), small for a change inside the measure.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    // The staff position of the line the clef's glyph sits on.
    int GetLinePosition() const;
    // The letter of the pitch class, with "#" for the five raised classes.
    static const char* PitchClassName(int nPitch);
    // Never for the percussion and tablature clefs, even forced; otherwise the clef tools
    // (16447..16455) in insert and delete mode, tool 0 in delete mode, select mode, tool 0 in
    // the hidden-symbols view.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // The staff positions (with the 0x8000 line flag) of the seven sharps (flats with bFlats) of a
    // key signature under the clef, in writing order.
    const int* GetKeyAccidentalPositions(bool bFlats) const;
    // Recorded through COpClefChg when the transaction records; otherwise only stores the kind.
    static void ChangeType(CClefChunk* pClef, CEditTransaction* pTransaction, int nKind);
    // A new clef of the default kind with the id at the position (recorded through COpClefIns when
    // the transaction records); the clef, or null when none could be made.
    static CClefChunk* Insert(CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, DWORD id);
    // Recorded through COpClefTabStringPitch when the transaction records, directly otherwise.
    void SetStringPitch(CEditTransaction* pTransaction, int nString, int nPitch);

    // The direct forms the clef operations run: each changes the clef and relinks the staff's
    // clefs where the change reaches them.
    bool SetKindDirect(int nKind);
    // Grows the tuning to reach the string (new strings 0); false for an index no tuning has.
    bool SetStringPitchDirect(int nString, int nPitch);
    // Takes the clef out of its measure, destroys it and relinks the staff's clefs.
    bool DeleteDirect();

    // A clef change inside the measure never reaches the bar start: a move to 0 or before lands
    // at 1.
    bool SetPosition(CEditTransaction* pTransaction, int nPosition) override;
    // The neighbouring vertical event or clef in the direction of the move, less (more) a head
    // width and a quarter, bounds the move; the bound is the corrected position.
    bool ValidatePosition(int nPosition, int* pnAdjusted) const override;
    // A clef goes with every copy of its bar, selected or not (it marks itself), so that the
    // copied notes keep the clef they stand under; it marks its bar only when selected.
    bool UpdateMarked() override;
    // A copy (kind and tuning) at the own position plus the offset, carried into the following
    // measures; only where the paste also copies the measures' settings. Of the clefs before the
    // copy's first event only the one in force there is pasted, at the paste point.
    bool CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset) override;
    // A horizontal move handle on the middle line, except on the line-start clef.
    void GetHandles(std::vector<TDragHandle>& handles) const override;
    // From x to x + unit × 7/2 (7/4 for a change inside the measure), one step below the bottom
    // line to one above the top line.
    void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra) override;

    // Small for a clef change inside the measure, full size where it stands at a line start.
    bool IsDrawnSmall(const CDrawnObject& placement) const;

    int GetKind() const { return m_nKind; }
    // The bass clef and its two octave forms: a staff starting with one is a grand staff's lower hand.
    bool IsBassFamily() const { return m_nKind == KIND_BASS || m_nKind == 8 || m_nKind == 9; }
    void SetKind(int nKind) { m_nKind = nKind; }
    const std::vector<int>& GetStringPitches() const { return m_stringPitches; }
    void SetStringPitches(const std::vector<int>& pitches) { m_stringPitches = pitches; }
    // The clef's own tuning of the string, else the default tuning for its measure's line count.
    int GetStringPitch(int nString) const;
    // 52, 57, 62, 67, 71, 76 for strings 0 to 5, an octave lower unless there are six lines; 0
    // for any other string.
    static int DefaultStringPitch(int nLineCount, int nString);
    // unit × 7 / 2, or unit × 7 / 4 when small.
    static int GetWidth(int nUnit, bool bSmall) { return bSmall ? nUnit * 7 / 4 : nUnit * 7 / 2; }

    // Users: measures whose start (end) clef this is, kept in bar order.
    void AddUser(CMeasure* pMeasure, bool bEndSide);
    void RemoveUser(CMeasure* pMeasure, bool bEndSide);
    // The same by list number: 0 the measures starting in this clef, 1 those ending in it.
    void AddMeasure(CMeasure* pMeasure, int nList) { AddUser(pMeasure, nList == 1); }
    void RemoveMeasure(CMeasure* pMeasure, int nList) { RemoveUser(pMeasure, nList == 1); }
    using TUserList = CInlineVector<CMeasure*, 2>;
    const TUserList& GetUsers(bool bEndSide) const { return bEndSide ? m_endUsers : m_startUsers; }
    void AddEvent(CVeBaseChunk* pEvent);
    void RemoveEvent(CVeBaseChunk* pEvent);
    const std::vector<CVeBaseChunk*>& GetEvents() const { return m_events; }

    // The largest number of strings a tuning holds.
    static constexpr int MAX_STRINGS = 64;

    // The staff position (flag bits removed) of middle C, diatonic step 35; 0 for the percussion
    // and tablature clefs, which map no pitches. Kinds outside 1..11 count as treble.
    int GetMiddleCPosition() const;
    bool MapsPitches() const { return GetMiddleCPosition() != 0; }
    // Diatonic step of a staff position without flag bits: position - middle C + 35, kept inside
    // the int range for the positions a damaged file can store.
    int PositionToStep(int nPosition) const
    {
        const long long nStep = static_cast<long long>(nPosition) - GetMiddleCPosition() + 35;
        return static_cast<int>(std::clamp<long long>(nStep, INT_MIN, INT_MAX));
    }
    // middle C + step % 7 + 7 × octave - 35.
    int StepToPosition(int nStep, int nOctave) const
    {
        return GetMiddleCPosition() + nStep % 7 + 7 * nOctave - 35;
    }

private:
    void ForgetAll();

    int m_nKind;
    std::vector<int> m_stringPitches;
    TUserList m_startUsers;
    TUserList m_endUsers;
    std::vector<CVeBaseChunk*> m_events;
};

} // namespace qm
