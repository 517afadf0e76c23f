// The System Manager's edits without widgets: the controlling system ("Active": the current line,
// "Super": the whole part) and how far an apply reaches, the permissions they give, the pending
// changes of rows (checks, voice checks, names, abbreviations, voice programs) and their apply to
// the score as one "System manager changes" step; inserting and removing a staff as steps of their
// own.
#pragma once

#include "dialogs/systemmanager/systemmanagerrows.h"

namespace qm {

class CEditTransaction;
class CScoreContext;

class CSystemManagerEdits
{
public:
    enum Controlling { CONTROL_ACTIVE = 0, CONTROL_SUPER = 1 };
    // The "Apply To" choices.
    enum ApplyTo { APPLY_LINE = 0, APPLY_FOLLOWING = 1, APPLY_PART = 2, APPLY_SUPER = 3, APPLY_ALL = 4 };
    // The edit permissions of the controlling system as "Apply To" adjusts them.
    struct TModeFlags
    {
        bool bVisibility = false;
        bool bNames = false;
        bool bVoices = false;
        bool bLastColumns = false;
        bool bInsertAbove = false;
        bool bInsertBelow = false;
        bool bRemove = false;
    };
    enum : UINT { kApplyStep = 44113, kRemoveStaffStep = 44004 };
    // The measure parameter a tablature staff made normal takes.
    static constexpr int kNormalLineSpacing = 457;
    // A part of this many staves (ossia staves counted) takes no further staff.
    static constexpr int kMaxStavesForInsert = 4;

    // The fixed permission row of a controlling system (flags 0 to 12).
    static bool Permission(int nControlling, int nFlag);

    // Rebuilds the rows for the context's current part and line.
    void Load(CScoreContext& context);
    CSystemManagerRows& Rows() { return m_rows; }
    const CSystemManagerRows& Rows() const { return m_rows; }

    int GetControlling() const { return m_nControlling; }
    void SetControlling(int nControlling);
    int GetApplyTo() const { return m_nApplyTo; }
    void SetApplyTo(int nApplyTo);
    const TModeFlags& GetModeFlags() const { return m_flags; }

    bool m_bApplyVisibility = false;
    bool m_bApplyNames = false;
    bool m_bApplyVoices = false;
    bool m_bModified = false;

    // The apply checks as the permissions allow them; answers whether each may be ticked
    // (visibility, names, voices).
    void ClampApplyChecks();
    bool CanTickVisibility() const;
    bool CanTickNames() const;
    bool CanTickVoices() const { return Permission(m_nControlling, 11); }
    bool IsPending() const { return m_bApplyNames || m_bApplyVisibility || m_bApplyVoices || m_bModified; }
    bool CanApplyToNew() const;
    bool IsRowEditable(int nListRow) const;
    bool CanInsert(int nListRow) const;
    bool CanRemove(int nListRow) const;

    // --- Pending changes -------------------------------------------------------------------------
    // The row of the current part was checked or cleared.
    void CheckRow(int nListRow, bool bChecked);
    void SetVoiceShown(int nListRow, int nVoice, bool bShown);
    // A name typed into a row: a known name (ignoring case) takes that row's or that instrument
    // template's identity; another name takes an abbreviation of at most 15 characters.
    void CommitName(int nListRow, const CString& strText);
    void CommitAbbreviation(int nListRow, const CString& strText);
    void CommitVoiceProgram(int nListRow, int nVoice, int nProgram);
    // Names offered for a row: every part row's name once (ignoring case), then every instrument
    // template's name.
    std::vector<CString> NameChoices() const;

    // --- Applying --------------------------------------------------------------------------------
    // False when visibility is to be applied but no row is checked (nothing is applied).
    bool HasCheckedRow() const;
    // Applies the pending changes to the current part as one step; false when no row is checked
    // while visibility is applied. Reloads the rows.
    bool Apply(CScoreContext& context);
    // The changes on another document's copy of the part (its transaction, no undo needed).
    void ApplyToNewPart(CEditTransaction* pTransaction, CPart& part);
    // A new main staff at the staff index (0 to the part's row count) as a "Create staff" step,
    // put into the current line as a pending change; false when refused.
    bool InsertStaffAt(CScoreContext& context, int nIndex);
    // The row's staff with its ossia staves as one "Delete staff" step.
    bool RemoveStaff(CScoreContext& context, int nListRow);

    // The steps of Apply: names, templates, staff kinds and voice programs of the part's main
    // staves; the current line's (and following bars') staff visibility; the staff set of "All"
    // (unchecked staves deleted, the others shown everywhere).
    void ApplyNamesAndVoices(CPart& part, CEditTransaction* pTransaction);
    void ApplyLineVisibility(CScoreContext& context, bool bFollowing);
    void ApplyStaffSet(CPart& part, CEditTransaction* pTransaction);
    // The mode flags of the controlling system, adjusted by "Apply To".
    void UpdateModeFlags();

private:
    int PartRowOf(int nListRow) const;

    CSystemManagerRows m_rows;
    int m_nControlling = CONTROL_ACTIVE;
    int m_nApplyTo = APPLY_ALL;
    TModeFlags m_flags;
};

} // namespace qm
