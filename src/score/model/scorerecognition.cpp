// Finishing a score after recognition: per part the staves get instruments or names, piano staves
// are grouped, stacked ossia staves are joined and tablature staves take a guitar or bass
// template; then the whole score gets its measure times, its layout and its clean-up passes. All of
// it runs in transactions that record nothing: the recognised score has no undo history yet.
#include "score/model/score.h"

#include "editing/edittransaction.h"
#include "framework/io/zavformat.h"
#include "framework/progress/progressinterface.h"
#include "layout/zavpage.h"
#include "resources/resourcestrings.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>

namespace qm {

namespace {

constexpr UINT kIdsRemoveUselessClefs = 44094;
constexpr UINT kIdsPartName = 63524; // "Part %i"
constexpr UINT kIdsPartAbbreviation = 63525; // "Prt%i"

// Instrument templates of the built-in table.
constexpr int kRecogPianoRightTemplate = 0;
constexpr int kRecogPianoLeftTemplate = 1;
constexpr int kRecogGuitarTemplate = 9;
constexpr int kRecogBassTemplate = 13;
constexpr int kRecogSixStringLines = 6;

// A program setting, its registered default without settings.
int RecognitionProgramSetting(DWORD nId, int nDefault)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings ? pSettings->GetDialogInt(nId) : nDefault;
}

// The instrument-template settings of a part of n main staves (1 to 4): first setting and defaults.
struct TStaffTemplateSettings
{
    // Main staff i reads the setting firstId + i, so the setting ids of one row must be
    // consecutive.
    DWORD firstId;
    // Entries past the row's own staff count are zero and are not read: the caller stops at the
    // number of main staves.
    int defaults[4];
};

const TStaffTemplateSettings* StaffTemplateSettings(int nMainStaves)
{
    static const TStaffTemplateSettings kSettings[] = {
        { CPart::SETTING_ONE_STAFF_TEMPLATE, { 9 } },
        { CPart::SETTING_TWO_STAVES_TEMPLATE, { 0, 1 } },
        { CPart::SETTING_THREE_STAVES_TEMPLATE, { 24, 0, 1 } },
        { CPart::SETTING_FOUR_STAVES_TEMPLATE, { 66, 67, 0, 1 } },
    };
    // Null tells CPart::FinishRecognition that no template row fits; it then numbers the staves by
    // name instead. The check also keeps the index below within the four rows: three staves take
    // row 2, with the defaults 24, 0 and 1.
    if (nMainStaves < 1 || nMainStaves > 4)
        return nullptr;
    return &kSettings[nMainStaves - 1];
}

const DWORD kRecogGuitarChordTag = MakeZAVTag("guch");

} // namespace

// --- System manager passes ------------------------------------------------------------------------

void CSystemManager::RemapTextStyles(CEditTransaction* pTransaction, const std::map<int, int>& styles)
{
    for (CSystem* pSystem : m_systems)
        pSystem->ReplaceTexts(pTransaction, styles);
}

void CSystemManager::RemapVoices(CEditTransaction* pTransaction, const std::map<int, int>& voices)
{
    if (voices.empty())
        return;
    for (CStaff* pStaff : m_staves) {
        // The keys are instrument templates. Each staff is looked up once, by the template it has
        // on arrival, so replacements do not chain: with 1 to 2 and 2 to 3 in the map, a staff of
        // template 1 ends with 2.
        const auto it = voices.find(pStaff->GetInstrumentTemplate());
        if (it != voices.end())
            pStaff->SetInstrumentTemplate(pTransaction, it->second);
    }
}

void CSystemManager::ReorderVoicesFromTop(CEditTransaction* pTransaction)
{
    CMeasure* pMeasure = GetTopMeasure(true);
    // Starts at the top measure and goes down until no measure is below; without a top measure
    // nothing happens.
    for (; pMeasure; pMeasure = pMeasure->GetMeasureBelow(false))
        CMeasure::ReorderVoices(pMeasure, pTransaction, false, false);
}

// --- Part -----------------------------------------------------------------------------------------

void CPart::SetUpPianoStaves(CEditTransaction* pTransaction)
{
    CSystemManager& manager = *m_pManager;
    const int nMain = manager.GetMainStaffCount();
    // Neighbouring pairs are tested, so the piano may sit below other staves. With templates 24,
    // 0, 1 the pair (24, 0) fails and (0, 1) gets its panning. The templates must already be set
    // when this runs.
    for (int i = 0; i + 1 < nMain; ++i) {
        CStaff* pUpper = manager.GetMainStaff(i);
        CStaff* pLower = manager.GetMainStaff(i + 1);
        if (pUpper->GetInstrumentTemplate() == kRecogPianoRightTemplate
            && pLower->GetInstrumentTemplate() == kRecogPianoLeftTemplate) {
            CSystemManager::SetPianoPanning(pTransaction, pUpper, pLower);
            // The grand staff grouping is set only when the two piano staves are the whole part; a
            // piano under a third staff gets the panning alone.
            if (nMain == 2)
                manager.SetGrandStaffGrouping(pTransaction);
        }
    }
}

void CPart::RemoveUselessClefs(CEditTransaction* pTransaction, CProgressInterface* pProgress)
{
    m_pManager->RemoveRedundantClefs(pTransaction, pProgress);
}

// The mode chooses how appended pages pair their staves; the staves' own finishing takes none.
void CPart::FinishRecognition(int /*nMode*/, CProgressInterface* pProgress)
{
    CSystemManager& manager = *m_pManager;
    // A part without a score has no document; the transaction then works with a null one and still
    // takes new ids from the manager's counter.
    IScoreDocument* pDocument = m_pScore ? m_pScore->GetOwner() : nullptr;
    CEditTransaction transaction(pDocument, manager.GetIdCounter());
    transaction.SetScoreRootOverride(m_pScore);
    // Declared after the transaction, so it is destroyed first and the group closes while the
    // transaction still exists.
    CEditGroup group(&transaction, 0);

    // Runs before the main staves are counted, so the choice of template row below sees the staves
    // as this step leaves them.
    manager.FinishRecognizedStaves(&transaction, pProgress);

    const int nMain = manager.GetMainStaffCount();
    if (const TStaffTemplateSettings* pSettings = StaffTemplateSettings(nMain)) {
        for (int i = 0; i < nMain; ++i) {
            // Without settings a part of two staves gets templates 0 and 1, just the pair
            // SetUpPianoStaves looks for; other values chosen in the settings leave the part
            // without piano panning and grouping.
            const int nTemplate
                = RecognitionProgramSetting(pSettings->firstId + DWORD(i), pSettings->defaults[i]);
            manager.GetMainStaff(i)->SetInstrumentTemplate(&transaction, nTemplate);
        }
        if (nMain >= 2)
            SetUpPianoStaves(&transaction);
    } else {
        // Reached with five or more main staves, or with none, when the loop does nothing. Names
        // count from 1, so staff 0 becomes "Part 1".
        for (int i = 0; i < nMain; ++i) {
            CString strName;
            CString strAbbreviation;
            strName.Format(GetResourceString(kIdsPartName), i + 1);
            strAbbreviation.Format(GetResourceString(kIdsPartAbbreviation), i + 1);
            manager.GetMainStaff(i)->ChangeNames(&transaction, strName, strAbbreviation);
        }
    }

    manager.MergeAdjacentOssiaStaves();

    // Comes after the general templates because it overrides them: a tablature staff that was just
    // given a template or a numbered name loses both here.
    for (int i = 0; i < nMain; ++i) {
        CStaff* pStaff = manager.GetMainStaff(i);
        if (!pStaff->IsTablature())
            continue;
        const CMeasure* pFirst = pStaff->GetMeasure(0);
        // The first measure decides for the whole staff. Six lines give template 9; any other
        // count, or a staff without a first measure, gives template 13.
        const bool bSixLines = pFirst && pFirst->GetLineCount() == kRecogSixStringLines;
        pStaff->ChangeNames(&transaction, CString(), CString());
        pStaff->SetInstrumentTemplate(&transaction, bSixLines ? kRecogGuitarTemplate : kRecogBassTemplate);
    }

    manager.ReorderVoicesFromTop(&transaction);
}

// --- Score ----------------------------------------------------------------------------------------

void CScore::MapPageTextStyles(const CScore& pageScore, CPart& part)
{
    const CETextStyleMgr& pageStyles = pageScore.GetTextStyles();
    std::map<int, int> mapped;
    // Only added styles are mapped; indexes below FIRST_ADDED_STYLE keep their meaning and stay
    // out of the map.
    for (int i = CETextStyleMgr::FIRST_ADDED_STYLE; i < pageStyles.GetCount(); ++i) {
        // A font height is negative when it gives the character height, so -24 becomes size 24.
        const int nSize = -pageStyles.GetAt(i).lf.lfHeight;
        const bool bItalic = pageStyles.GetAt(i).lf.lfItalic != 0;
        // Size and italic alone decide the match, so page styles that differ in other ways can end
        // in one style of this score. A style is added only when none matches.
        int nTarget = m_textStyles.FindRecognitionStyle(nSize, bItalic);
        if (nTarget < 0)
            nTarget = m_textStyles.AddRecognitionStyle(nSize, bItalic);
        mapped[i] = nTarget;
    }
    if (!mapped.empty())
        part.GetSystemManager()->RemapTextStyles(nullptr, mapped);
}

void CScore::FinishRecognition(int nMode, CProgressInterface* pProgress)
{
    // One step for each part, taken after the part is finished; the score-wide passes below run
    // after the steps have ended.
    if (pProgress)
        pProgress->BeginSteps(GetPartCount());
    for (CPart* pPart : m_parts) {
        pPart->FinishRecognition(nMode, pProgress);
        if (pProgress)
            pProgress->StepBy(1);
    }
    if (pProgress)
        pProgress->EndSteps();

    // Opened only after the part loop: each part uses a transaction of its own, which has ended by
    // the time its FinishRecognition returns.
    CEditTransaction transaction(m_pOwner, GetIdCounter());
    transaction.SetScoreRootOverride(this);
    CEditGroup outer(&transaction, 0);

    // Each pass has its own loop, so it is complete for all parts before the next begins; the
    // layout below needs the measure times of every part, not just the first.
    for (CPart* pPart : m_parts)
        pPart->GetSystemManager()->CopyDynamicsToPartnerStaves(&transaction);
    for (CPart* pPart : m_parts)
        pPart->GetSystemManager()->RecalcMeasureTimes();
    Reformat(nullptr);
    RelayoutAllLines();

    // This pass goes through RunEditGroup with its own text id while the outer group is still
    // open; the passes around it use the transaction directly.
    RunEditGroup(transaction, kIdsRemoveUselessClefs, [&] {
        for (CPart* pPart : m_parts)
            pPart->RemoveUselessClefs(&transaction);
        return true;
    });
    for (CPart* pPart : m_parts)
        pPart->GetSystemManager()->CopyFirstVisibleLayout(&transaction);

    SetCutTimeTempo(&transaction);

    // Comes last, once the clefs are removed and the layout is copied, and names the "guch" tag as
    // the chunks to align.
    for (CPart* pPart : m_parts)
        pPart->GetSystemManager()->AlignChunkPositions(&transaction, kRecogGuitarChordTag, false);
}

} // namespace qm
