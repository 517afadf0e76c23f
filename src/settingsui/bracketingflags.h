// CBracketingFlags: a working copy of how the staves of one part are grouped by barlines, braces
// and grand staves, which the bracketing dialog edits and which is written back as one undoable
// step. Each kind has three bits: member, top staff of the group, bottom staff of the group.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <vector>

namespace qm {

class CEditTransaction;
class CPart;
class CStaff;

enum : DWORD {
    BRACKETING_BARLINE = 0x1,
    BRACKETING_BARLINE_TOP = 0x2,
    BRACKETING_BARLINE_BOTTOM = 0x4,
    BRACKETING_BRACE = 0x10,
    BRACKETING_BRACE_TOP = 0x20,
    BRACKETING_BRACE_BOTTOM = 0x40,
    BRACKETING_GRAND_STAFF = 0x100,
    BRACKETING_GRAND_STAFF_TOP = 0x200,
    BRACKETING_GRAND_STAFF_BOTTOM = 0x400,
};

// The undo step's name (string id).
constexpr UINT IDS_CHANGE_BRACKETING = 44106;

// The score view's bracketing commands: no braces or grand staves, one brace over the part, one
// grand staff over the part.
enum : UINT { ID_BRACKETING_NONE = 32951, ID_BRACKETING_BRACE = 32952, ID_BRACKETING_GRAND_STAFF = 32953 };

class CBracketingFlags
{
public:
    struct TEntry
    {
        CStaff* pStaff = nullptr;
        DWORD nFlags = 0;
    };

    // Every staff of the part's system manager with its current flags; no entries without a part.
    explicit CBracketingFlags(CPart* pPart = nullptr);

    CPart* GetPart() const { return m_pPart; }
    int GetCount() const { return int(m_entries.size()); }
    const std::vector<TEntry>& GetEntries() const { return m_entries; }
    // 0 outside the entries.
    DWORD GetFlags(int nIndex) const;
    // Ignored outside the entries.
    void SetEntryFlags(int nIndex, DWORD nFlags);
    void AddEntry(CStaff* pStaff, DWORD nFlags);

    // Clears the mask's bits in every entry.
    void ClearGroups(DWORD nMask);
    // One group of the kind (its member bit: BRACKETING_BRACE or BRACKETING_GRAND_STAFF) over all
    // entries: top and member on the first, member between, bottom and member on the last; a
    // single staff gets all three bits.
    void SetGroup(DWORD nMember);
    // Recomputes the top and bottom bits of all three kinds from the member bits.
    void Normalize();
    // Joins the staff at the index to the staff below it in a group of the kind (member, top,
    // bottom bits); with no member below, the staff leaves groups of that kind.
    void SetFlags(int nIndex, DWORD nMember, DWORD nTop, DWORD nBottom);
    // The same towards the staff above.
    void SetFlagsFromAbove(int nIndex, DWORD nMember, DWORD nTop, DWORD nBottom);
    // Inserts an entry for a new staff (with its own flags) at the index (clamped); with a
    // reference staff the new one joins, for each kind, the staff above when the reference lies
    // above it in the part, else the staff below.
    void InsertStaff(int nIndex, CStaff* pStaff, CStaff* pReference);
    // Empty outside the entries.
    CString GetStaffName(int nIndex) const;
    // Writes the changed flags back as one step "Change bracketing".
    void Apply(CEditTransaction* pContext);

    // Runs a bracketing command on the part's staves as one step "Change bracketing" (none when
    // nothing changes); false for any other command.
    static bool RunCommand(CPart* pPart, UINT nCommandId, CEditTransaction* pContext);

private:
    bool IsOssiaEntry(int nIndex) const;
    void JoinFlags(int nIndex, bool bFromAbove, DWORD nMember, DWORD nTop, DWORD nBottom);

    CPart* m_pPart;
    std::vector<TEntry> m_entries;
};

} // namespace qm
