/*
 * Gathers a part's main staves, the staves of one laid-out line and a merge of both into rows of
 * names, abbreviations and voice programs, and turns them into tab-separated list texts. Build
 * must run first: it fills the three row lists and the visibility tables that the later calls
 * read. ComputeListValues then places the current part's rows among those of the whole score and
 * resets the row flags, so the checked and locked flags are set after it. Two kinds of number are
 * in use: a list row counts through all parts, while a staff index counts within one part. Ossia
 * staves get no row.
 */
#include "dialogs/systemmanager/systemmanagerrows.h"

#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "midi/model/midiinstrument.h"
#include "resources/instrumentnaming.h"
#include "score/model/instrumenttemplates.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "scoreview/scorecontext.h"

#include <QString>

namespace qm {

namespace {

constexpr int kProgramCount = 128;

// The program a voice plays: the drum instrument's on a percussion staff, the live instrument's
// own one (set by the mixer or a MIDI edit), else the stored one or its instrument template's.
int VoiceProgram(const CStaff& staff, int nVoice)
{
    // On a percussion staff the live instrument wins even when it has no program of its own.
    if (const CMidiInstrument* pLive = staff.GetMidiInstrument(nVoice)) {
        if (staff.IsPercussion() || pLive->HasOwnProgram())
            return pLive->GetProgram() & 0xFF;
    }
    // Choosing the template's own program stores the voice as "template"; a live instrument
    // without an own program answers such a voice with 0, which would name a piano for the
    // instrument the user chose, so the template is asked.
    const int nProgram = staff.GetVoice(nVoice).program;
    // The template marker is compared with the unmasked value; only a real program is cut to its
    // low byte.
    if (nProgram != TStaffVoice::TEMPLATE_PROGRAM)
        return nProgram & 0xFF;
    // A staff outside a score has no templates to ask and falls back to program 0.
    const CScore* pScore = staff.GetScore();
    return pScore ? pScore->GetInstrumentTemplates().GetProgram(staff.GetInstrumentTemplate()) & 0xFF : 0;
}

CString RowText(const CString& strName, const CString& strAbbreviation, const std::array<CString, 4>& voices)
{
    QString text;
    // A tab goes before each cell, the first included, so the text starts with an empty column and
    // the name stands in the second. Unused voices still give their tab, which keeps the columns
    // aligned.
    for (const CString* pCell :
        { &strName, &strAbbreviation, &voices[0], &voices[1], &voices[2], &voices[3] })
        text += QLatin1Char('\t') + pCell->ToQString();
    return CString(text);
}

} // namespace

// --- Rows -------------------------------------------------------------------------------------------

SystemManagerRow SystemManagerRow::FromStaff(CStaff* pStaff, bool bInLine)
{
    SystemManagerRow row;
    row.pStaff = pStaff;
    // Without a staff the row keeps its default values, and GetStaffIndex answers -1 for it.
    if (!pStaff)
        return row;
    row.strName = pStaff->GetName();
    row.strAbbreviation = pStaff->GetShortName();
    row.nTemplate = pStaff->GetInstrumentTemplate();
    for (int v = 0; v < 4; ++v)
        row.programs[std::size_t(v)] = VoiceProgram(*pStaff, v);
    row.bInLine = bInLine ? 1 : 0;
    row.bOssia = pStaff->IsOssia() ? 1 : 0;
    return row;
}

int SystemManagerRow::GetStaffIndex() const
{
    return pStaff ? pStaff->GetIndex() : -1;
}

// Rows follow the order of the part's system manager. A null part, or one without a manager,
// leaves the list empty.
void SystemManagerRowList::BuildFromPart(CPart* pPart)
{
    m_pPart = pPart;
    m_rows.clear();
    const CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr;
    if (!pManager)
        return;
    for (CStaff* pStaff : pManager->GetStaves())
        if (!pStaff->IsOssia())
            m_rows.push_back(SystemManagerRow::FromStaff(pStaff, false));
}

void SystemManagerRowList::BuildFromLine(const CZAVSystem* pLine)
{
    m_pPart = nullptr;
    m_rows.clear();
    if (!pLine)
        return;
    // The line can have places without a staff, so both pointers are tested before the row is
    // made.
    for (int i = 0; i < pLine->GetStaffCount(); ++i) {
        CStaff* pStaff = pLine->GetStaff(i) ? pLine->GetStaff(i)->GetStaff() : nullptr;
        if (pStaff && !pStaff->IsOssia())
            m_rows.push_back(SystemManagerRow::FromStaff(pStaff, true));
    }
    // The line does not name its part here; the first row's staff supplies it, and an empty line
    // leaves it null.
    if (!m_rows.empty())
        m_pPart = m_rows.front().pStaff->GetPart();
}

void SystemManagerRowList::BuildMerged(CPart* pPart, const SystemManagerRowList& line)
{
    BuildFromPart(pPart);
    for (int i = 0; i < line.GetCount(); ++i) {
        // Rows are matched by staff index, not by position, because the line may lack some of the
        // part's staves.
        const int nRow = Find(line[i].GetStaffIndex());
        if (nRow >= 0)
            m_rows[std::size_t(nRow)].bInLine = 1;
    }
}

// Returns the position in this list, which differs from the staff index when staves are missing:
// in a list holding staves 0 and 2, Find(2) gives 1.
int SystemManagerRowList::Find(int nStaffIndex) const
{
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].GetStaffIndex() == nStaffIndex)
            return int(r);
    return -1;
}

// Returns the existing row when there is one, so a repeated call adds no duplicate. A new row
// starts as not in the line, and the caller sets that mark itself.
int SystemManagerRowList::InsertInOrder(int nStaffIndex)
{
    if (const int nFound = Find(nStaffIndex); nFound >= 0)
        return nFound;
    const CSystemManager* pManager = m_pPart ? m_pPart->GetSystemManager() : nullptr;
    CStaff* pStaff = pManager ? pManager->GetMainStaff(nStaffIndex) : nullptr;
    if (!pStaff)
        return -1;
    std::size_t nAt = 0;
    // Stops at the first row with a higher index, keeping the list ascending: staff 1 put into
    // rows 0 and 2 lands at position 1.
    while (nAt < m_rows.size() && m_rows[nAt].GetStaffIndex() < nStaffIndex)
        ++nAt;
    m_rows.insert(m_rows.begin() + std::ptrdiff_t(nAt), SystemManagerRow::FromStaff(pStaff, false));
    return int(nAt);
}

// --- Tables -------------------------------------------------------------------------------------------

CSystemManagerRows::CSystemManagerRows()
{
    FillInstrumentNames(0);
}

void CSystemManagerRows::FillInstrumentNames(int nScheme)
{
    if (nScheme == m_nInstrumentScheme)
        return;
    m_nInstrumentScheme = nScheme;
    m_instrumentNames.clear();
    m_instrumentNames.reserve(kProgramCount);
    for (int n = 0; n < kProgramCount; ++n)
        m_instrumentNames.push_back(GetInstrumentName(n, nScheme));
}

void CSystemManagerRows::Build(CPart* pPart, const CZAVSystem* pLine)
{
    // The voice cells name the programs as the score names its instruments.
    if (const CScore* pScore = pPart ? pPart->GetScore() : nullptr)
        FillInstrumentNames(pScore->GetInstrumentTemplates().GetInstrumentScheme());
    // The merge reads the line rows, so they have to be built before it.
    m_partRows.BuildFromPart(pPart);
    m_lineRows.BuildFromLine(pLine);
    m_mergedRows.BuildMerged(pPart, m_lineRows);

    const int nStaves = m_partRows.GetCount();
    m_shownInPart.assign(std::size_t(nStaves), 0);
    m_shownInLine.assign(std::size_t(nStaves), 0);
    m_builtRow.assign(std::size_t(nStaves), -1);
    for (int i = 0; i < nStaves; ++i) {
        const CStaff* pStaff = m_partRows[i].pStaff;
        // One visible measure is enough for the staff to count as shown in the part; the scan
        // stops there.
        bool bLaidOut = false;
        for (int b = 0; b < pStaff->GetMeasureCount() && !bLaidOut; ++b)
            if (const CMeasure* pMeasure = pStaff->GetMeasure(b))
                bLaidOut = pMeasure->IsVisible();
        m_shownInPart[std::size_t(i)] = bLaidOut ? 1 : 0;
        m_builtRow[std::size_t(i)] = i;
    }
    // This copy is taken before the line's staves are added below, so SetShownInLine can later
    // return to what the measures alone said.
    m_builtShown = m_shownInPart;
    for (int i = 0; i < m_lineRows.GetCount(); ++i) {
        // The tables are filled by row position but addressed here by staff index, so the two
        // numberings have to agree for main staves.
        const int n = m_lineRows[i].GetStaffIndex();
        if (n >= 0 && n < nStaves)
            m_shownInLine[std::size_t(n)] = m_shownInPart[std::size_t(n)] = 1;
    }
    m_bStaffHidden = false;
    // The voice choices survive a rebuild while the number of staves stays the same; another
    // number sets all four voices of each staff to shown.
    if (int(m_voiceShown.size()) != nStaves)
        m_voiceShown.assign(std::size_t(nStaves), VoiceFlags { 1, 1, 1, 1 });

    // Read for the part and line passed in (the caller's current ones), so the rows need no score
    // context and can be built from a score alone.
    m_voiceUsedInPart = CScoreContext::VoicesInPart(pPart);
    m_voiceUsedInLine = CScoreContext::VoicesInLine(pPart, pLine);
    // Pads the usage tables with unused voices, so every staff of the part has an entry.
    m_voiceUsedInPart.resize(std::size_t(nStaves), VoiceFlags {});
    m_voiceUsedInLine.resize(std::size_t(nStaves), VoiceFlags {});
}

// The current part's first list row is the sum of the main staves before it. With parts of 2, 1
// and 3 staves and current part 1, the first row is 2 and the total is 6.
void CSystemManagerRows::ComputeListValues(const CScore& score, int nCurrentPart)
{
    m_nFirstRow = 0;
    m_nTotalRows = 0;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CPart* pPart = score.GetPart(p);
        const int nMain
            = pPart && pPart->GetSystemManager() ? pPart->GetSystemManager()->GetMainStaffCount() : 0;
        if (p < nCurrentPart)
            m_nFirstRow += nMain;
        m_nTotalRows += nMain;
    }
    m_rowFlags.assign(std::size_t(m_nTotalRows), 0);
    // The range test takes its length from the part rows, so Build has to have run for the same
    // part.
    for (int r = 0; r < m_nTotalRows; ++r)
        if (!IsCurrentPartRow(r))
            m_rowFlags[std::size_t(r)] = kSystemRowOtherPart;
}

bool CSystemManagerRows::IsCurrentPartRow(int nListRow) const
{
    return nListRow >= m_nFirstRow && nListRow < m_nFirstRow + m_partRows.GetCount();
}

BYTE CSystemManagerRows::GetRowFlags(int nListRow) const
{
    return nListRow >= 0 && nListRow < int(m_rowFlags.size()) ? m_rowFlags[std::size_t(nListRow)] : 0;
}

// Replaces the whole flag byte, so a caller changing one flag must pass the others along. A row
// out of range is ignored.
void CSystemManagerRows::SetRowFlags(int nListRow, BYTE flags)
{
    if (nListRow >= 0 && nListRow < int(m_rowFlags.size()))
        m_rowFlags[std::size_t(nListRow)] = flags;
}

// Sets the checks anew from the shown table; rows of other parts are always checked. The mode also
// decides whether IsVoiceUsed looks at the whole part or only the line, so the voice cells of the
// texts change with it.
void CSystemManagerRows::SetSuperMode(bool bSuper)
{
    m_bSuper = bSuper;
    const std::vector<int>& shown = ActiveShown();
    for (int r = 0; r < int(m_rowFlags.size()); ++r) {
        BYTE& flags = m_rowFlags[std::size_t(r)];
        flags &= BYTE(~kSystemRowChecked);
        if (!IsCurrentPartRow(r) || At(shown, r - m_nFirstRow))
            flags |= kSystemRowChecked;
    }
}

void CSystemManagerRows::SetVisibilityLocked(bool bLocked)
{
    // Touches only the current part's rows and leaves their other flags alone. The second bound
    // guards against a flag table shorter than the part's range.
    for (int r = m_nFirstRow; r < m_nFirstRow + m_partRows.GetCount() && r < int(m_rowFlags.size()); ++r) {
        BYTE& flags = m_rowFlags[std::size_t(r)];
        flags = bLocked ? BYTE(flags | kSystemRowLocked) : BYTE(flags & ~kSystemRowLocked);
    }
}

bool CSystemManagerRows::IsVoiceUsed(int nStaffIndex, int nVoice) const
{
    const std::vector<VoiceFlags>& used = m_bSuper ? m_voiceUsedInPart : m_voiceUsedInLine;
    if (nStaffIndex < 0 || nStaffIndex >= int(used.size()) || nVoice < 0 || nVoice > 3)
        return false;
    return used[std::size_t(nStaffIndex)][std::size_t(nVoice)] != 0;
}

CString CSystemManagerRows::FormatRow(int nStaffIndex) const
{
    const int nRow = m_partRows.Find(nStaffIndex);
    if (nRow < 0)
        return CString();
    const SystemManagerRow& row = m_partRows[nRow];
    std::array<CString, 4> voices;
    for (int v = 0; v < 4; ++v) {
        const int nProgram = row.programs[std::size_t(v)];
        // A voice without use in the current mode gets a blank cell. The bound matters because
        // programs are masked to 0 to 255 while the name table holds 128 entries.
        if (IsVoiceUsed(nStaffIndex, v) && nProgram >= 0 && nProgram < int(m_instrumentNames.size()))
            voices[std::size_t(v)] = m_instrumentNames[std::size_t(nProgram)];
    }
    return RowText(row.strName, row.strAbbreviation, voices);
}

// Walks the parts in the same order as ComputeListValues, so a text's position is its list row.
std::vector<CString> CSystemManagerRows::ListTexts(const CScore& score) const
{
    std::vector<CString> texts;
    texts.reserve(std::size_t(m_nTotalRows));
    for (int p = 0; p < score.GetPartCount(); ++p) {
        CPart* pPart = score.GetPart(p);
        // The current part is formatted from the rows held here, so changes made to them show
        // before they reach the score. Other parts are read from their staves, with blank voice
        // cells.
        if (pPart == m_partRows.GetPart()) {
            for (int i = 0; i < m_partRows.GetCount(); ++i)
                texts.push_back(FormatRow(m_partRows[i].GetStaffIndex()));
            continue;
        }
        SystemManagerRowList other;
        other.BuildFromPart(pPart);
        for (int i = 0; i < other.GetCount(); ++i)
            texts.push_back(RowText(other[i].strName, other[i].strAbbreviation, {}));
    }
    return texts;
}

void CSystemManagerRows::SetShownInLine(int nStaffIndex, bool bShown)
{
    if (nStaffIndex < 0 || nStaffIndex >= int(m_shownInLine.size()))
        return;
    const std::size_t n = std::size_t(nStaffIndex);
    if (!bShown) {
        // A staff already hidden changes nothing, so the hidden mark is set only by a real change.
        if (!m_shownInLine[n])
            return;
        if (const int nRow = m_mergedRows.Find(nStaffIndex); nRow >= 0)
            m_mergedRows[nRow].bInLine = 0;
        m_shownInLine[n] = 0;
        m_bStaffHidden = true;
        // Hiding in the line undoes only what showing it added. A staff with no visible measure at
        // build goes back to 0 in the part table, while one visible elsewhere stays at 1.
        m_shownInPart[n] = m_builtRow[n] != -1 ? m_builtShown[n] : 0;
        return;
    }
    if (const int nRow = m_mergedRows.InsertInOrder(nStaffIndex); nRow >= 0)
        m_mergedRows[nRow].bInLine = 1;
    m_shownInLine[n] = 1;
    // A staff shown in the line is thereby shown in the part as well.
    m_shownInPart[n] = 1;
}

} // namespace qm
