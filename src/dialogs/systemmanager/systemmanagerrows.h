// The rows of the System Manager: one per main staff of every part, with the staff's names and the
// programs of its four voices, and the tables the dialog keeps beside them (which staves are shown
// in the part and in the current line, which voices stay visible and which have notes). Every
// table is sized to the part it was built from.
#pragma once

#include "framework/core/afxstr.h"

#include <array>
#include <vector>

namespace qm {

class CPart;
class CScore;
class CStaff;
class CZAVSystem;

struct SystemManagerRow
{
    CStaff* pStaff = nullptr;
    CString strName;
    CString strAbbreviation;
    int nTemplate = 0;
    std::array<int, 4> programs {};
    BYTE bInLine = 0;
    BYTE bOssia = 0;

    static SystemManagerRow FromStaff(CStaff* pStaff, bool bInLine);
    // The staff's index among the part's main staves.
    int GetStaffIndex() const;
};

class SystemManagerRowList
{
public:
    // Every main staff of the part in order.
    void BuildFromPart(CPart* pPart);
    // Every laid-out main staff of the line in line order, marked in line.
    void BuildFromLine(const CZAVSystem* pLine);
    // The part's rows, those of the line's staves marked in line.
    void BuildMerged(CPart* pPart, const SystemManagerRowList& line);
    // The position of the row of the staff index, inserted in staff order from the part's staff
    // when missing; -1 when the part has no such main staff.
    int InsertInOrder(int nStaffIndex);
    // The position of the row of the staff index, -1 when none.
    int Find(int nStaffIndex) const;

    CPart* GetPart() const { return m_pPart; }
    int GetCount() const { return int(m_rows.size()); }
    SystemManagerRow& operator[](int n) { return m_rows[std::size_t(n)]; }
    const SystemManagerRow& operator[](int n) const { return m_rows[std::size_t(n)]; }

private:
    CPart* m_pPart = nullptr;
    std::vector<SystemManagerRow> m_rows;
};

// Flag bits of a list row.
enum : BYTE {
    kSystemRowChecked = 0x01,
    kSystemRowOtherPart = 0x10,
    kSystemRowLocked = 0x20,
};

class CSystemManagerRows
{
public:
    using VoiceFlags = std::array<int, 4>;

    CSystemManagerRows();

    // The rows and tables of the part and its current line (the line may be null). The voice
    // visibility the user chose is kept when the part keeps its staff count.
    void Build(CPart* pPart, const CZAVSystem* pLine);
    // The list over every part of the score: the first row of the current part, the total and the
    // flag bytes (rows of other parts marked).
    void ComputeListValues(const CScore& score, int nCurrentPart);
    // "Active" (false): the merged rows and the shown-in-line table; "Super" (true): the part rows
    // and the shown-in-part table. Sets the checked bit of every list row.
    void SetSuperMode(bool bSuper);
    bool IsSuperMode() const { return m_bSuper; }
    // Sets or clears the locked bit of the current part's rows.
    void SetVisibilityLocked(bool bLocked);

    // The text of a row of the current part (the staff index's part row): empty column 0, name,
    // abbreviation and the four voices' instruments where the voice is used.
    CString FormatRow(int nStaffIndex) const;
    // The texts of every list row: the current part's by FormatRow, others names only.
    std::vector<CString> ListTexts(const CScore& score) const;

    // The user checked or cleared the row of the staff index: it joins or leaves the current line
    // as a pending change.
    void SetShownInLine(int nStaffIndex, bool bShown);

    const SystemManagerRowList& PartRows() const { return m_partRows; }
    SystemManagerRowList& PartRows() { return m_partRows; }
    const SystemManagerRowList& LineRows() const { return m_lineRows; }
    const SystemManagerRowList& MergedRows() const { return m_mergedRows; }
    int GetStaffCount() const { return int(m_shownInPart.size()); }
    bool IsShownInPart(int nStaffIndex) const { return At(m_shownInPart, nStaffIndex) != 0; }
    bool IsShownInLine(int nStaffIndex) const { return At(m_shownInLine, nStaffIndex) != 0; }
    int GetBuiltRow(int nStaffIndex) const
    {
        return nStaffIndex >= 0 && nStaffIndex < int(m_builtRow.size()) ? m_builtRow[std::size_t(nStaffIndex)]
                                                                        : -1;
    }
    bool IsVoiceUsed(int nStaffIndex, int nVoice) const;
    std::vector<VoiceFlags>& VoiceShown() { return m_voiceShown; }
    const std::vector<VoiceFlags>& VoiceShown() const { return m_voiceShown; }
    bool IsStaffHidden() const { return m_bStaffHidden; }
    void SetStaffHidden(bool bHidden) { m_bStaffHidden = bHidden; }

    int GetFirstRow() const { return m_nFirstRow; }
    int GetTotalRows() const { return m_nTotalRows; }
    BYTE GetRowFlags(int nListRow) const;
    void SetRowFlags(int nListRow, BYTE flags);
    bool IsCurrentPartRow(int nListRow) const;

    // The names of the 128 MIDI programs the voice cells show, under the naming scheme of the score
    // the rows were last built from.
    const std::vector<CString>& InstrumentNames() const { return m_instrumentNames; }

private:
    static int At(const std::vector<int>& table, int n)
    {
        return n >= 0 && n < int(table.size()) ? table[std::size_t(n)] : 0;
    }
    const std::vector<int>& ActiveShown() const { return m_bSuper ? m_shownInPart : m_shownInLine; }
    void FillInstrumentNames(int nScheme);

    SystemManagerRowList m_partRows;
    SystemManagerRowList m_lineRows;
    SystemManagerRowList m_mergedRows;
    std::vector<int> m_shownInPart;
    std::vector<int> m_shownInLine;
    std::vector<int> m_builtRow;
    std::vector<int> m_builtShown;
    std::vector<VoiceFlags> m_voiceShown;
    std::vector<VoiceFlags> m_voiceUsedInLine;
    std::vector<VoiceFlags> m_voiceUsedInPart;
    bool m_bStaffHidden = false;
    bool m_bSuper = false;
    int m_nFirstRow = 0;
    int m_nTotalRows = 0;
    std::vector<BYTE> m_rowFlags;
    std::vector<CString> m_instrumentNames;
    int m_nInstrumentScheme = -1;
};

} // namespace qm
