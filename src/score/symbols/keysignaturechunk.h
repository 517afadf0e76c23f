// CKeySignatureChunk: a key signature ("kysg"), one object shared by the consecutive measures of a
// staff that use it. Its first user (in bar order) is the measure where it is written, which
// stores it in the file; the users list owns it together: it is deleted when its last user leaves.
#pragma once

#include "score/model/accidentalstate.h"
#include "score/model/chunk.h"

#include <vector>

namespace qm {

class CMeasure;
class CPasteAssociationsMap;

class CKeySignatureChunk : public CChunk
{
public:
    static const DWORD TAG;
    static constexpr int KIND_SHARPS = 128;
    static constexpr int KIND_FLATS = 32;

    explicit CKeySignatureChunk(DWORD id);
    // Every user forgets it.
    ~CKeySignatureChunk() override;

    // Accidental kind, count, courtesy flag, hidden flag (one byte each).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // Sorts the users into bar order.
    void AfterLoad() override;
    bool IsOwned() const override { return !m_users.empty(); }
    // Recorded: shown and default values first, so that undo restores them; the measures take
    // the key signature in force before them.
    bool Delete(CEditTransaction* pTransaction) override;
    // Nothing under a clef that maps no pitches. Away from a line start (placement flag 1) the
    // naturals first, at the previous key's places after the ones this key keeps.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    // The key tools (16482..16496) in insert and delete mode, tool 0 in delete mode, select and
    // properties mode, tool 0 in the hidden-symbols view.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;

    int GetAccidentalKind() const { return m_nKind; }
    int GetCount() const { return m_nCount; }
    bool GetShowCourtesy() const { return m_bShowCourtesy; }
    // Stores the values and gives the key to the users' MIDI measures.
    void Set(int nCount, int nKind, bool bShowCourtesy);
    // The direct forms the key-signature operations run: the values (or the deletion) and the
    // staff's key signatures relinked.
    bool SetDirect(int nCount, int nKind, bool bShowCourtesy);
    bool DeleteDirect();
    // A key signature with default values written at the measure (recorded through
    // COpKeySignatureIns when the transaction records); the measure's key signature.
    static CKeySignatureChunk* Insert(CEditTransaction* pTransaction, DWORD id, CMeasure* pMeasure);
    // Recorded through COpKeySignatureChg when the transaction records, directly otherwise.
    static void Change(CKeySignatureChunk* pKeySignature, CEditTransaction* pTransaction, int nCount,
        int nKind, bool bShowCourtesy);
    // Its own undo group "Change chunk visibility" (the score view's ChangeVisibility).
    static void SetHiddenRecorded(
        CKeySignatureChunk* pKeySignature, CEditTransaction* pTransaction, bool bHidden);
    // The target measure writes a key signature with these values (a new one unless it writes one
    // already); the map learns it.
    void PasteCopy(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap) const;
    // The key signature in force before the first user, null when none.
    CKeySignatureChunk* GetPrevious() const;
    // The naturals that cancel the previous key: none without one, all of its accidentals when it
    // is of the other kind, the ones it has beyond this key's count when of the same kind.
    int GetNaturalCount() const;
    // The drawn width: unit × (naturals + count) + unit / 2; with bCompare the naturals are
    // counted, and a key equal to the previous one takes no room.
    int CountAccidentalChanges(int nUnit, bool bCompare) const;
    // The same under the name the measure's layout asks it by.
    int GetWidth(int nUnit, bool bWithNaturals) const { return CountAccidentalChanges(nUnit, bWithNaturals); }
    // +count for sharps, -count for flats, 0 for any other kind.
    int GetMidiKey() const;
    // Sets the entry of every altered step in all 11 octaves to +1 (kind 128) or -1 (any other
    // kind); other entries are left as they are.
    void GetAccidentalTable(CAccidentalState& state) const;
    // The measure's name for the same filling of its accidental state.
    void FillKeyState(CAccidentalState& state) const { GetAccidentalTable(state); }

    // The measure uses this key signature: stored in the measure, appended to the users and given
    // the key in its MIDI measure.
    void AddMeasure(CMeasure* pMeasure);
    // Appends to the users only (while linking a file).
    void AddUserDirect(CMeasure* pMeasure);
    // The measure stops using it; with bDeleteWhenUnused a key signature left without users is
    // appended to the removed list (when given) and deleted.
    static void RemoveMeasure(CKeySignatureChunk* pKeySignature, CMeasure* pMeasure, bool bDeleteWhenUnused,
        CScoreObjectList* pRemoved);
    const std::vector<CMeasure*>& GetUsers() const { return m_users; }
    CMeasure* GetFirstUser() const { return m_users.empty() ? nullptr : m_users.front(); }

private:
    void SortUsers();

    int m_nKind = 0;
    int m_nCount = 0;
    bool m_bShowCourtesy = false;
    std::vector<CMeasure*> m_users;
};

} // namespace qm
