/*
 * Edits the barline, brace and grand staff grouping of a part's staves on a copy. The constructor
 * reads one flag word per staff into m_entries; the editing methods change those words only, and
 * Apply compares them with the staves and writes the differing ones inside one transaction group.
 * The rules for joining and normalizing groups live in CStaff, which works on a plain vector of
 * words in entry order. RunCommand goes through the whole path at once: copy, clear, set, apply.
 */
#include "settingsui/bracketingflags.h"

#include "editing/edittransaction.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"

#include <algorithm>

namespace qm {

namespace {

struct BracketingKind
{
    DWORD nMember;
    DWORD nTop;
    DWORD nBottom;
};

// InsertStaff walks this table so that a new staff joins its neighbour separately for each kind.
constexpr BracketingKind kBracketingKinds[] = {
    { BRACKETING_BARLINE, BRACKETING_BARLINE_TOP, BRACKETING_BARLINE_BOTTOM },
    { BRACKETING_BRACE, BRACKETING_BRACE_TOP, BRACKETING_BRACE_BOTTOM },
    { BRACKETING_GRAND_STAFF, BRACKETING_GRAND_STAFF_TOP, BRACKETING_GRAND_STAFF_BOTTOM },
};

} // namespace

CBracketingFlags::CBracketingFlags(CPart* pPart)
    : m_pPart(pPart)
{
    CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr;
    if (!pManager)
        return;
    // A null staff still gets an entry, with no flags, so that entry indexes stay in step with the
    // manager's stave list.
    for (CStaff* pStaff : pManager->GetStaves())
        m_entries.push_back({ pStaff, pStaff ? pStaff->GetGroupFlags() : 0 });
}

DWORD CBracketingFlags::GetFlags(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_entries[size_t(nIndex)].nFlags : 0;
}

void CBracketingFlags::SetEntryFlags(int nIndex, DWORD nFlags)
{
    if (nIndex >= 0 && nIndex < GetCount())
        m_entries[size_t(nIndex)].nFlags = nFlags;
}

void CBracketingFlags::AddEntry(CStaff* pStaff, DWORD nFlags)
{
    m_entries.push_back({ pStaff, nFlags });
}

bool CBracketingFlags::IsOssiaEntry(int nIndex) const
{
    // The index is used unchecked here; JoinFlags tests the range before it calls.
    const CStaff* pStaff = m_entries[size_t(nIndex)].pStaff;
    return pStaff && pStaff->GetKind() != CStaff::KIND_MAIN;
}

void CBracketingFlags::Normalize()
{
    std::vector<DWORD> flags;
    for (const TEntry& entry : m_entries)
        flags.push_back(entry.nFlags);
    CStaff::NormalizeGroupFlags(flags);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].nFlags = flags[i];
}

void CBracketingFlags::SetFlags(int nIndex, DWORD nMember, DWORD nTop, DWORD nBottom)
{
    JoinFlags(nIndex, false, nMember, nTop, nBottom);
}

void CBracketingFlags::SetFlagsFromAbove(int nIndex, DWORD nMember, DWORD nTop, DWORD nBottom)
{
    JoinFlags(nIndex, true, nMember, nTop, nBottom);
}

void CBracketingFlags::JoinFlags(int nIndex, bool bFromAbove, DWORD nMember, DWORD nTop, DWORD nBottom)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    // CStaff works on bare flag words, so they are copied out and back by position; the order of
    // the vector must stay that of m_entries.
    std::vector<DWORD> flags;
    for (const TEntry& entry : m_entries)
        flags.push_back(entry.nFlags);
    CStaff::JoinGroupFlags(flags, nIndex, IsOssiaEntry(nIndex), bFromAbove, nMember, nTop, nBottom);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].nFlags = flags[i];
}

void CBracketingFlags::InsertStaff(int nIndex, CStaff* pStaff, CStaff* pReference)
{
    // With three entries, an index of 7 becomes 3 and appends, and -2 becomes 0.
    nIndex = std::max(0, std::min(nIndex, GetCount()));
    m_entries.insert(m_entries.begin() + nIndex, TEntry { pStaff, pStaff ? pStaff->GetGroupFlags() : 0 });
    if (!pReference || !pStaff)
        return;
    // The list indexes in the part decide the direction, not nIndex: a reference at 1 and a new
    // staff at 2 join upwards.
    const bool bReferenceAbove = pReference->GetListIndex() < pStaff->GetListIndex();
    for (const BracketingKind& kind : kBracketingKinds) {
        if (bReferenceAbove)
            SetFlagsFromAbove(nIndex, kind.nMember, kind.nTop, kind.nBottom);
        else
            SetFlags(nIndex, kind.nMember, kind.nTop, kind.nBottom);
    }
}

CString CBracketingFlags::GetStaffName(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount() || !m_entries[size_t(nIndex)].pStaff)
        return CString();
    return m_entries[size_t(nIndex)].pStaff->GetName();
}

void CBracketingFlags::ClearGroups(DWORD nMask)
{
    for (TEntry& entry : m_entries)
        entry.nFlags &= ~nMask;
}

void CBracketingFlags::SetGroup(DWORD nMember)
{
    // This relies on the bit layout of the enum: brace 0x10 gives top 0x20 and bottom 0x40. Three
    // staves without other flags end as 0x30, 0x10 and 0x50, and a single one as 0x70.
    const DWORD nTop = nMember << 1;
    const DWORD nBottom = nMember << 2;
    const int nLast = GetCount() - 1;
    for (int i = 0; i <= nLast; ++i) {
        DWORD& nFlags = m_entries[size_t(i)].nFlags;
        nFlags |= nMember;
        if (i == 0)
            nFlags |= nTop;
        else
            nFlags &= ~nTop;
        if (i == nLast)
            nFlags |= nBottom;
        else
            nFlags &= ~nBottom;
    }
}

bool CBracketingFlags::RunCommand(CPart* pPart, UINT nCommandId, CEditTransaction* pContext)
{
    // Covers the three brace bits (0x70) and the three grand staff bits (0x700), so barline groups
    // survive: 0x173 becomes 0x003.
    constexpr DWORD kBraceAndGrandStaff = 0x770;
    if (nCommandId != ID_BRACKETING_NONE && nCommandId != ID_BRACKETING_BRACE
        && nCommandId != ID_BRACKETING_GRAND_STAFF)
        return false;
    CBracketingFlags flags(pPart);
    flags.ClearGroups(kBraceAndGrandStaff);
    if (nCommandId == ID_BRACKETING_BRACE)
        flags.SetGroup(BRACKETING_BRACE);
    else if (nCommandId == ID_BRACKETING_GRAND_STAFF)
        flags.SetGroup(BRACKETING_GRAND_STAFF);
    flags.Apply(pContext);
    return true;
}

void CBracketingFlags::Apply(CEditTransaction* pContext)
{
    if (pContext)
        pContext->BeginGroup(IDS_CHANGE_BRACKETING);
    // Each changed word makes the part's pedal marks share themselves again over the new grand
    // staff (so undo and redo regroup them too); nothing is left to update here.
    for (const TEntry& entry : m_entries) {
        // The staff still holds its old word here, because edits touch the entries alone; equal
        // words are skipped so that the step holds real changes only.
        if (entry.pStaff && entry.pStaff->GetGroupFlags() != entry.nFlags)
            entry.pStaff->SetBracketing(pContext, entry.nFlags);
    }
    if (pContext)
        pContext->EndGroup();
    CScore::RefreshStaffList(m_pPart);
}

} // namespace qm
