// The layout commands of the score view that need no dialog of their own beyond a small one:
// appending empty pages and grouping the staves of the current part.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "framework/core/globals.h"
#include "layout/zavpage.h"
#include "layout/zavsystem.h"
#include "score/model/part.h"
#include "scoreview/scoreeditprompts.h"
#include "settingsui/bracketingflags.h"

namespace qm {

namespace {

constexpr UINT kAddEmptyPagesStep = 44165;

} // namespace

void CScoreContext::AddEmptyPages()
{
    EnsureSynced();
    if (!m_pPart)
        return;
    int nBars = m_pLine ? m_pLine->GetBarCount() : 1;
    int nLines = m_pPage ? m_pPage->GetLineCount() : 1;
    if (GetScoreEditPrompts().AskEmptyPages(nLines, nBars) != IDOK)
        return;
    {
        CEditGroup group(m_pTransaction, kAddEmptyPagesStep);
        m_pPart->AddEmptyPages(m_pTransaction, nLines, nBars);
    }
    RelayoutPart();
}

void CScoreContext::SetStaffGrouping(UINT nCommandId)
{
    EnsureSynced();
    if (!m_pPart || !CBracketingFlags::RunCommand(m_pPart, nCommandId, m_pTransaction))
        return;
    RelayoutPart();
}

} // namespace qm
