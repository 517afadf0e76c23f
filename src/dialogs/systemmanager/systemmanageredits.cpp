/*
 * Keeps the system manager's pending edits for the current part and writes them to the score. Load
 * fills the rows from the current part and line, the check and commit methods change only those
 * rows and the apply checks, and Apply writes names, voices and visibility as one group and loads
 * again. The controlling mode and the scope both pass through UpdateModeFlags, whose flags decide
 * what may be edited and which apply checks survive. List rows span more than the current part, so
 * the editing methods first turn them into part rows. Inserting and removing a staff do not wait
 * for Apply but change the part at once.
 */
#include "dialogs/systemmanager/systemmanageredits.h"

#include "editing/edittransaction.h"
#include "framework/core/globals.h"
#include "framework/windows/winapp.h"
#include "layout/linelayoutsnapshot.h"
#include "layout/zavsystem.h"
#include "midi/model/midiinstrument.h"
#include "score/model/instrumenttemplates.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "scoreview/scorecontext.h"
#include "shell/quavermont4app.h"

#include <QString>

namespace qm {

namespace {

// The permission rows of "Active" and "Super", flags 0 to 12.
constexpr bool kSysMgrPermissions[2][13] = {
    { true, true, false, true, true, false, false, false, true, true, false, true, true },
    { false, false, true, true, true, true, true, true, false, false, true, true, true },
};

// The longest abbreviation made from a name. A name of 15 characters is kept whole; one of 20 is
// cut to 14 and gets a full stop, which makes 15 again.
constexpr int kSysMgrAbbreviationLimit = 15;
constexpr char kSysMgrDrumName[] = "Drum";

CString SysMgrTrimmed(const CString& text)
{
    return CString(text.ToQString().trimmed());
}

// Ignores case, so "violin" finds "Violin" and then takes over that spelling.
bool SysMgrSameName(const CString& a, const CString& b)
{
    return a.ToQString().compare(b.ToQString(), Qt::CaseInsensitive) == 0;
}

} // namespace

// A flag outside 0 to 12 is refused, and any mode other than Super reads the "Active" row. Flag 2,
// used for names, is false in "Active" and true in "Super".
bool CSystemManagerEdits::Permission(int nControlling, int nFlag)
{
    if (nFlag < 0 || nFlag > 12)
        return false;
    return kSysMgrPermissions[nControlling == CONTROL_SUPER ? 1 : 0][nFlag];
}

// Starts over from the score, and the modified mark is cleared. The three apply checks are left as
// they are, so Apply has to clear them itself before it calls this.
void CSystemManagerEdits::Load(CScoreContext& context)
{
    // The sync comes before the part and the line are asked for, so the rows are built from an
    // up-to-date context.
    context.EnsureSynced();
    CScore* pScore = context.GetScore();
    m_rows.Build(context.GetCurrentPart(), context.GetCurrentLine());
    if (pScore)
        m_rows.ComputeListValues(*pScore, context.GetPartIndex());
    m_bModified = false;
    m_rows.SetStaffHidden(false);
    UpdateModeFlags();
}

void CSystemManagerEdits::SetControlling(int nControlling)
{
    m_nControlling = nControlling == CONTROL_SUPER ? CONTROL_SUPER : CONTROL_ACTIVE;
    UpdateModeFlags();
}

void CSystemManagerEdits::SetApplyTo(int nApplyTo)
{
    // A scope outside the known range falls back to APPLY_ALL.
    m_nApplyTo = nApplyTo >= APPLY_LINE && nApplyTo <= APPLY_ALL ? nApplyTo : APPLY_ALL;
    UpdateModeFlags();
}

// Takes the flags from the permission table and then adjusts them for the scope. In "Active" with
// the line scope, visibility is on and names are off; the part scope turns names on as well, and
// APPLY_SUPER leaves names on but visibility off. Whatever changes the mode or the scope must call
// this.
void CSystemManagerEdits::UpdateModeFlags()
{
    const int c = m_nControlling;
    m_flags.bVisibility = Permission(c, 0);
    m_flags.bNames = Permission(c, 2);
    m_flags.bVoices = Permission(c, 3);
    m_flags.bLastColumns = Permission(c, 4);
    m_flags.bInsertAbove = Permission(c, 5);
    m_flags.bInsertBelow = Permission(c, 6);
    m_flags.bRemove = Permission(c, 7);
    if (c == CONTROL_SUPER && m_nApplyTo == APPLY_SUPER)
        m_flags.bVisibility = false;
    if (c == CONTROL_ACTIVE
        && (m_nApplyTo == APPLY_PART || m_nApplyTo == APPLY_SUPER || m_nApplyTo == APPLY_ALL)) {
        m_flags.bNames = true;
        m_flags.bVisibility = m_nApplyTo != APPLY_SUPER;
    }
    // The rows are told last, because the lock depends on the visibility flag after the
    // adjustments above.
    m_rows.SetSuperMode(c == CONTROL_SUPER);
    m_rows.SetVisibilityLocked(!m_flags.bVisibility);
}

bool CSystemManagerEdits::CanTickVisibility() const
{
    return m_flags.bVisibility;
}

bool CSystemManagerEdits::CanTickNames() const
{
    return m_flags.bNames;
}

// Only takes checks away and never sets one, so callers set what they want first and then call
// this. Committing a name in "Active" with the line scope sets the names check, and it is dropped
// here because names are off in that mode.
void CSystemManagerEdits::ClampApplyChecks()
{
    m_bApplyVisibility = m_bApplyVisibility && Permission(m_nControlling, 9) && m_flags.bVisibility;
    m_bApplyNames = m_bApplyNames && m_flags.bNames;
    m_bApplyVoices = m_bApplyVoices && CanTickVoices();
}

bool CSystemManagerEdits::CanApplyToNew() const
{
    return IsPending() && (m_nApplyTo == APPLY_PART || m_nApplyTo == APPLY_ALL)
        && m_nControlling == CONTROL_ACTIVE;
}

// Turns a list row into an index of the current part's rows. With the first row at 4, list row 6
// gives 2; a row of another part gives -1, which callers must test before indexing.
int CSystemManagerEdits::PartRowOf(int nListRow) const
{
    return m_rows.IsCurrentPartRow(nListRow) ? nListRow - m_rows.GetFirstRow() : -1;
}

// An ossia row is not editable in either mode. In "Active" a row must also be checked, while
// "Super" takes unchecked ones too.
bool CSystemManagerEdits::IsRowEditable(int nListRow) const
{
    const int i = PartRowOf(nListRow);
    if (i < 0 || m_rows.PartRows()[i].bOssia)
        return false;
    return m_nControlling == CONTROL_SUPER || (m_rows.GetRowFlags(nListRow) & kSystemRowChecked);
}

bool CSystemManagerEdits::CanInsert(int nListRow) const
{
    const CPart* pPart = m_rows.PartRows().GetPart();
    if (PartRowOf(nListRow) < 0 || !pPart || !pPart->GetSystemManager())
        return false;
    return pPart->GetSystemManager()->GetStaffCount() < kMaxStavesForInsert;
}

// Besides having a second row, the part must keep at least one other row that is shown in it, so
// that removing this one does not leave the part without a visible staff.
bool CSystemManagerEdits::CanRemove(int nListRow) const
{
    const int i = PartRowOf(nListRow);
    if (i < 0 || !m_flags.bRemove || m_rows.PartRows().GetCount() <= 1)
        return false;
    for (int n = 0; n < m_rows.PartRows().GetCount(); ++n)
        if (n != i && m_rows.IsShownInPart(n))
            return true;
    return false;
}

// --- Pending changes -----------------------------------------------------------------------------

void CSystemManagerEdits::CheckRow(int nListRow, bool bChecked)
{
    const int i = PartRowOf(nListRow);
    // Setting the state a row already has returns early, so it does not count as a modification.
    if (i < 0 || !m_flags.bVisibility || m_rows.IsShownInLine(i) == bChecked)
        return;
    m_rows.SetShownInLine(i, bChecked);
    m_bModified = true;
    UpdateModeFlags();
}

void CSystemManagerEdits::SetVoiceShown(int nListRow, int nVoice, bool bShown)
{
    const int i = PartRowOf(nListRow);
    if (i < 0 || nVoice < 0 || nVoice > 3 || i >= int(m_rows.VoiceShown().size()))
        return;
    m_rows.VoiceShown()[std::size_t(i)][std::size_t(nVoice)] = bShown ? 1 : 0;
    // Showing the voice again does not take this mark back; it stays until the next Load.
    if (!bShown)
        m_rows.SetStaffHidden(true);
    m_bModified = true;
}

// The names of the part's own rows come first, each once regardless of case, followed by the full
// list of template names.
std::vector<CString> CSystemManagerEdits::NameChoices() const
{
    std::vector<CString> names;
    const SystemManagerRowList& rows = m_rows.PartRows();
    for (int r = 0; r < rows.GetCount(); ++r) {
        bool bSeen = false;
        for (const CString& name : names)
            bSeen = bSeen || SysMgrSameName(name, rows[r].strName);
        if (!bSeen)
            names.push_back(rows[r].strName);
    }
    const CPart* pPart = rows.GetPart();
    const CScore* pScore = pPart ? pPart->GetScore() : nullptr;
    if (pScore) {
        const CInstrumentTemplates& templates = pScore->GetInstrumentTemplates();
        for (int t = 0; t < templates.GetCount(); ++t)
            names.push_back(templates.GetName(t, false));
    }
    return names;
}

// Looks for the name among the part's rows first and then among the templates. A match brings its
// abbreviation, template and programs along; a new name changes only the name and the
// abbreviation.
void CSystemManagerEdits::CommitName(int nListRow, const CString& strText)
{
    const int i = PartRowOf(nListRow);
    if (i < 0)
        return;
    SystemManagerRowList& rows = m_rows.PartRows();
    SystemManagerRow& row = rows[i];
    const CString name = SysMgrTrimmed(strText);
    CString abbreviation = name;
    if (name.GetLength() > kSysMgrAbbreviationLimit)
        abbreviation = CString(name.Left(kSysMgrAbbreviationLimit - 1).ToQString() + QLatin1Char('.'));
    bool bKnown = false;
    for (const CString& choice : NameChoices())
        bKnown = bKnown || SysMgrSameName(choice, name);
    bool bDone = false;
    if (bKnown) {
        for (int r = 0; r < rows.GetCount() && !bDone; ++r) {
            if (!SysMgrSameName(rows[r].strName, name))
                continue;
            // The edited row can be the first match itself. The search then ends with nothing
            // copied, so retyping its own name keeps its abbreviation and programs.
            bDone = true;
            if (r != i) {
                const SystemManagerRow source = rows[r];
                row.strName = source.strName;
                row.strAbbreviation = source.strAbbreviation;
                row.nTemplate = source.nTemplate;
                row.programs = source.programs;
            }
        }
        const CScore* pScore = rows.GetPart() ? rows.GetPart()->GetScore() : nullptr;
        if (!bDone && pScore) {
            const CInstrumentTemplates& templates = pScore->GetInstrumentTemplates();
            for (int t = 0; t < templates.GetCount() && !bDone; ++t) {
                if (!SysMgrSameName(templates.GetName(t, false), name))
                    continue;
                bDone = true;
                row.strName = templates.GetName(t, false);
                row.strAbbreviation = templates.GetName(t, true);
                row.nTemplate = t;
                // A template has one program, and all voices of the row receive it.
                row.programs.fill(templates.GetProgram(t) & 0xFF);
            }
        }
    }
    // An unknown name leaves the template and the programs of the row as they were.
    if (!bDone) {
        row.strName = name;
        row.strAbbreviation = abbreviation;
    }
    m_bModified = true;
    // Both checks are set because a matched name may have brought new programs too; the clamp then
    // drops what the mode does not allow.
    m_bApplyNames = m_bApplyVoices = true;
    ClampApplyChecks();
}

void CSystemManagerEdits::CommitAbbreviation(int nListRow, const CString& strText)
{
    const int i = PartRowOf(nListRow);
    if (i < 0)
        return;
    // A typed abbreviation is stored at its full length; the limit of 15 applies only to one
    // derived from a name.
    m_rows.PartRows()[i].strAbbreviation = SysMgrTrimmed(strText);
    m_bModified = true;
    m_bApplyNames = true;
    ClampApplyChecks();
}

void CSystemManagerEdits::CommitVoiceProgram(int nListRow, int nVoice, int nProgram)
{
    const int i = PartRowOf(nListRow);
    if (i < 0 || nVoice < 0 || nVoice > 3)
        return;
    // Keeps the program within 0 to 127; 130 would become 2.
    m_rows.PartRows()[i].programs[std::size_t(nVoice)] = nProgram & 0x7F;
    m_bModified = true;
    m_bApplyVoices = true;
    ClampApplyChecks();
}

// --- Applying --------------------------------------------------------------------------------------

bool CSystemManagerEdits::HasCheckedRow() const
{
    // Rows of other parts always count as checked; only the current part's rows can leave the
    // part without a staff.
    for (int i = 0; i < m_rows.PartRows().GetCount(); ++i)
        if (m_rows.GetRowFlags(m_rows.GetFirstRow() + i) & kSystemRowChecked)
            return true;
    return false;
}

void CSystemManagerEdits::ApplyNamesAndVoices(CPart& part, CEditTransaction* pTransaction)
{
    CSystemManager* pManager = part.GetSystemManager();
    const SystemManagerRowList& rows = m_rows.PartRows();
    if (!pManager)
        return;
    // Rows and staves are paired by position. The part may be a different one from the part the
    // rows were built for, so the smaller count keeps both indexes in range.
    const int nCount = std::min(pManager->GetMainStaffCount(), rows.GetCount());
    if (m_bApplyNames)
        for (int i = 0; i < nCount; ++i) {
            CStaff* pStaff = pManager->GetMainStaff(i);
            const SystemManagerRow& row = rows[i];
            if (pStaff->GetInstrumentTemplate() != row.nTemplate)
                pStaff->SetInstrumentTemplate(pTransaction, row.nTemplate);
            // The voices play at the staff's transposition again.
            for (int v = 0; v < CStaff::VOICE_COUNT; ++v)
                if (CMidiInstrument* pInstrument = pStaff->GetMidiInstrument(v))
                    pInstrument->ResetTranspose();
            // This name makes the staff a percussion staff. Any other name turns a percussion or
            // tablature staff back into a standard one.
            if (row.strName == kSysMgrDrumName) {
                if (!pStaff->IsPercussion())
                    pStaff->ConvertToPercussion(pTransaction);
            } else if (pStaff->IsTablature() || pStaff->IsPercussion()) {
                // Must be read before the conversion, which ends the tablature state. Only a
                // former tablature needs its line spacing set back, over all its measures: 0 to 7
                // for eight of them, and 0 to 0 when there are none.
                const bool bWasTablature = pStaff->IsTablature();
                pStaff->ConvertToStandard(pTransaction);
                if (bWasTablature)
                    pStaff->SetLineDistanceRange(
                        pTransaction, kNormalLineSpacing, 0, std::max(pStaff->GetMeasureCount() - 1, 0));
            }
            if (pStaff->GetName() != row.strName || pStaff->GetShortName() != row.strAbbreviation)
                pStaff->ChangeNames(pTransaction, row.strName, row.strAbbreviation);
        }
    if (m_bApplyVoices)
        for (int i = 0; i < nCount; ++i) {
            CStaff* pStaff = pManager->GetMainStaff(i);
            // The staff is read afresh after the names pass, so the comparison sees whatever that
            // pass left. Only voices whose program differs are changed.
            const SystemManagerRow current = SystemManagerRow::FromStaff(pStaff, false);
            for (int v = 0; v < 4; ++v)
                if (current.programs[std::size_t(v)] != rows[i].programs[std::size_t(v)])
                    pStaff->ChangeVoiceInstrument(pTransaction, v, rows[i].programs[std::size_t(v)]);
        }
}

void CSystemManagerEdits::ApplyLineVisibility(CScoreContext& context, bool bFollowing)
{
    CZAVSystem* pLine = context.GetCurrentLine();
    CPart* pPart = context.GetCurrentPart();
    if (!pLine || !pPart)
        return;
    CSystemManager* pManager = pPart->GetSystemManager();
    for (int i = 0; i < pManager->GetMainStaffCount(); ++i) {
        // The line addresses a staff by its list index, whereas the rows go by position among the
        // main staves, so the two must not be mixed.
        const int nListIndex = pManager->GetMainStaff(i)->GetListIndex();
        if (m_rows.IsShownInLine(i))
            pLine->ShowStaff(context.GetTransaction(), nListIndex, bFollowing);
        else
            pLine->HideStaff(context.GetTransaction(), nListIndex, bFollowing);
    }
    context.RelayoutPart();
}

void CSystemManagerEdits::ApplyStaffSet(CPart& part, CEditTransaction* pTransaction)
{
    if (!m_bApplyVisibility)
        return;
    CSystemManager* pManager = part.GetSystemManager();
    // The pointers are collected before anything is deleted. Otherwise deleting staff 1 of three
    // would move staff 2 to position 1, and the row numbers would no longer fit.
    std::vector<CStaff*> staves;
    for (int i = 0; i < pManager->GetMainStaffCount(); ++i)
        staves.push_back(pManager->GetMainStaff(i));
    for (int i = 0; i < int(staves.size()); ++i) {
        // In this scope an unchecked staff is deleted from the part and not merely hidden.
        if (!m_rows.IsShownInLine(i))
            staves[std::size_t(i)]->Delete(pTransaction);
        else {
            staves[std::size_t(i)]->PrepareShow(pTransaction);
            staves[std::size_t(i)]->ShowAllMeasures(pTransaction);
        }
    }
}

bool CSystemManagerEdits::Apply(CScoreContext& context)
{
    CPart* pPart = context.GetCurrentPart();
    CEditTransaction* pTransaction = context.GetTransaction();
    if (!pPart)
        return false;
    // Refused before anything is touched, so a false answer means that the score is unchanged.
    if (m_bApplyVisibility && !HasCheckedRow())
        return false;
    const int nKind = m_nApplyTo;
    // The application's applying flag, cleared on every way out.
    struct TApplyingFlag
    {
        // The flag stays up until Apply returns, which includes the final Load, because the object
        // lives in the function's outer scope.
        TApplyingFlag()
        {
            if (CWinApp* pApp = AfxGetApp())
                pApp->AddFlags(kAppFlagSystemManagerApplying);
        }
        ~TApplyingFlag()
        {
            if (CWinApp* pApp = AfxGetApp())
                pApp->ClearFlags(kAppFlagSystemManagerApplying);
        }
    } const applying;
    if (pTransaction)
        pTransaction->BeginGroup(kApplyStep);
    // Names and voices go first because they find the staves by position, and the APPLY_ALL case
    // below may delete some of them.
    ApplyNamesAndVoices(*pPart, pTransaction);
    if (m_bApplyVisibility && nKind != APPLY_SUPER) {
        bool bVoiceHidden = false;
        for (const auto& voices : m_rows.VoiceShown())
            for (int v : voices)
                bVoiceHidden = bVoiceHidden || v == 0;
        // A single hidden voice is enough. The line scopes hide voices from the current line, the
        // other scopes in the whole part.
        if (bVoiceHidden) {
            if (nKind == APPLY_LINE || nKind == APPLY_FOLLOWING) {
                if (CZAVSystem* pLine = context.GetCurrentLine())
                    pLine->HideVoices(pTransaction, m_rows.VoiceShown(), nKind == APPLY_FOLLOWING);
            } else {
                pPart->HideVoices(pTransaction, m_rows.VoiceShown());
            }
            // Hiding voices may alter the layout, so it is rebuilt and synced before the staves
            // are handled. ApplyLineVisibility then asks the context for the current line again
            // and does not reuse the pointer from above.
            if (CScore* pScore = context.GetScore())
                pScore->Reformat(nullptr);
            context.ForceSync();
        }
        switch (nKind) {
        case APPLY_LINE:
        case APPLY_FOLLOWING:
            ApplyLineVisibility(context, nKind == APPLY_FOLLOWING);
            break;
        // Unchecked staves are hidden here but remain in the part, unlike in APPLY_ALL.
        case APPLY_PART: {
            CSystemManager* pManager = pPart->GetSystemManager();
            for (int i = 0; i < pManager->GetMainStaffCount(); ++i) {
                CStaff* pStaff = pManager->GetMainStaff(i);
                if (m_rows.IsShownInLine(i))
                    pStaff->ShowAllMeasures(pTransaction);
                else
                    pStaff->HideInPart(pTransaction);
            }
            context.RelayoutPart();
            break;
        }
        case APPLY_ALL:
            ApplyStaffSet(*pPart, pTransaction);
            context.RelayoutPart();
            break;
        default:
            break;
        }
    }
    if (pTransaction)
        pTransaction->EndGroup();
    // Cleared before Load, which does not reset them; they would otherwise stay set for the next
    // round of edits.
    m_bApplyVisibility = m_bApplyNames = m_bApplyVoices = false;
    context.ForceSync();
    Load(context);
    return true;
}

// Applies the pending rows to another part, matching by position. It does not reload the rows or
// clear the checks, so the pending state is still there afterwards.
void CSystemManagerEdits::ApplyToNewPart(CEditTransaction* pTransaction, CPart& part)
{
    CScore* pScore = part.GetScore();
    if (pScore)
        pScore->Reformat(nullptr);
    if (pTransaction)
        pTransaction->BeginGroup(kApplyStep);
    // The copy keeps the original's lines.
    CLineLayoutSnapshot lines(nullptr, &part);
    // Captured before the first edit and restored after the last one, while the group is still
    // open.
    lines.Capture(true);
    // Voices are hidden while each staff still stands at its row's position; ApplyStaffSet may
    // delete staves and shift the rest.
    if (m_bApplyVisibility)
        part.HideVoices(pTransaction, m_rows.VoiceShown());
    ApplyNamesAndVoices(part, pTransaction);
    if (m_bApplyVisibility) {
        ApplyStaffSet(part, pTransaction);
        part.SetDistances(pTransaction, 914, 2743, 2743);
        part.SetLineDistance(pTransaction, kNormalLineSpacing);
    }
    lines.Restore(pTransaction);
    if (pTransaction)
        pTransaction->EndGroup();
    if (pScore)
        pScore->Reformat(nullptr);
}

bool CSystemManagerEdits::InsertStaffAt(CScoreContext& context, int nIndex)
{
    CPart* pPart = context.GetCurrentPart();
    // An index equal to the row count is allowed and puts the new staff below the last one.
    if (!pPart || nIndex < 0 || nIndex > m_rows.PartRows().GetCount())
        return false;
    // The staff above the new one lends it its formats, clef and groups; at the top, none.
    const CStaff* pModel = nIndex > 0 ? m_rows.PartRows()[nIndex - 1].pStaff : nullptr;
    if (!pPart->InsertStaff(context.GetTransaction(), nIndex, CStaff::KIND_MAIN, pModel))
        return false;
    context.RelayoutPart();
    // The rows have to be rebuilt first, or there would be no row for the new staff to check.
    Load(context);
    // "Super" mode has visibility switched off, and CheckRow would then return without checking
    // the new row.
    SetControlling(CONTROL_ACTIVE);
    CheckRow(m_rows.GetFirstRow() + nIndex, true);
    // Leaves the visibility check on, if the mode allows it, so that the next Apply carries the
    // shown state of the new staff.
    m_bApplyVisibility = true;
    ClampApplyChecks();
    return true;
}

bool CSystemManagerEdits::RemoveStaff(CScoreContext& context, int nListRow)
{
    const int i = PartRowOf(nListRow);
    if (i < 0 || !context.GetCurrentPart())
        return false;
    CStaff* pStaff = m_rows.PartRows()[i].pStaff;
    if (!pStaff)
        return false;
    CEditTransaction* pTransaction = context.GetTransaction();
    if (pTransaction)
        pTransaction->BeginGroup(kRemoveStaffStep);
    // Delete takes the staff's ossia staves with it, those above before those below: the same
    // staves go, and undo brings them back together.
    pStaff->Delete(pTransaction);
    if (pTransaction)
        pTransaction->EndGroup();
    context.RelayoutPart();
    // Rebuilds the rows, which would otherwise still point to the staff that was just removed.
    Load(context);
    return true;
}

} // namespace qm
