// The layout of the current page and line as draggable ruler markers, and what a dropped marker
// changes: indents, label offset, the space above the line, the staves' spaces and line spacing,
// and the heading offsets of the part's first page.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "framework/controls/viewruler.h"
#include "framework/progress/progressinterface.h"
#include "layout/palettemode.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "scoreview/scorecontextview.h"

#include <algorithm>

namespace qm {

namespace {

constexpr UINT kRulerChangePositionStep = 44134;
// Which staff labels the document shows.
constexpr UINT kRulerStaffLabelsProperty = 8240;
// Any one of these palette mode bits is enough to keep both rulers empty.
constexpr unsigned kRulerHiddenModes = 0x200800;
// Lower limit for a dragged line spacing, and the value used when a staff's top and bottom
// positions leave no steps to divide by.
constexpr int kRulerMinimumSpacing = 2;

void RulerAddStaffMarker(CScoreRuler& ruler, int nPosition, int nCode, bool bOuterSide, bool bBottom)
{
    if (bBottom)
        ruler.AddColoredMarker(nPosition, nCode, bOuterSide, false, 0xFF0000, 0x330000, 0xFFCCCC);
    else
        ruler.AddColoredMarker(nPosition, nCode, bOuterSide, false, 0xFF, 0x33, 0xCCCCFF);
}

} // namespace

// Each marker's position is the sum that ApplyRulerMarker later takes apart, so a change to one
// formula must be made in the other as well.
void CScoreContext::FillRulerMarkers(CViewRuler& vertical, CViewRuler& horizontal)
{
    EnsureSynced();
    // Returns before the clearing, so the rulers keep the markers they had.
    if (m_pView && m_pView->ShowsPageImages())
        return;
    // Cleared before the next test, so a hidden mode or a missing line leaves the rulers empty
    // rather than out of date.
    vertical.ClearMarkers();
    horizontal.ClearMarkers();
    if (m_bOffscreen || (GetPaletteModeBits() & kRulerHiddenModes) != 0 || !m_pLine || !m_pPage || !m_pPart)
        return;
    const CPageTemplate& page = m_pPage->GetTemplate();
    horizontal.AddMarker(m_pLine->GetLeftIndent() + page.m_nLeftMargin, RULER_LEFT_INDENT, true, false);
    // Measured back from the right edge: a page 2100 wide with a margin of 100 and an indent of 50
    // puts the marker at 1950.
    horizontal.AddMarker(
        page.m_nWidth - m_pLine->GetRightIndent() - page.m_nRightMargin, RULER_RIGHT_INDENT, true, false);
    const int nLabels = m_pScore ? m_pScore->GetDocumentInt(kRulerStaffLabelsProperty, 0) : 0;
    // Settings 1 and 3 give the marker only on the part's first line, 0, 2 and 4 on every line,
    // and other values on none.
    const bool bLabels = ((nLabels == 1 || nLabels == 3) && m_pLine->IsFirstOfPart()) || nLabels == 0
        || nLabels == 2 || nLabels == 4;
    if (bLabels)
        horizontal.AddMarker(
            m_pLine->GetLabelOffset() + page.m_nLeftMargin, RULER_LABEL_OFFSET, false, false);

    if (m_pPage->GetTitleHeight() > 0)
        vertical.AddMarker(m_pPart->GetParam(2) + page.m_nTopMargin + m_pPage->GetTitleHeight(),
            RULER_FIRST_HEADING, false, true);
    if (m_pPage->GetCreditHeight() > 0)
        vertical.AddMarker(
            m_pPart->GetParam(3) + m_pPage->GetTitleHeight() + page.m_nTopMargin + m_pPage->GetCreditHeight(),
            RULER_SECOND_HEADING, false, true);
    vertical.AddMarker(m_pLine->GetContentTop(), RULER_LINE_TOP, true, true);
    // The staff index travels in the low byte of the marker code, so 255 is the highest that fits;
    // 256 would spill into the bits that hold the marker's kind.
    const int nStaves = std::min(m_pLine->GetStaffCount(), 0x100);
    for (int i = 0; i < nStaves; ++i) {
        const CZAVStaff* pStaff = m_pLine->GetStaff(i);
        const int nTop = m_pLine->GetStaffTop(pStaff);
        const int nBottom = nTop + pStaff->GetStaffHeight();
        RulerAddStaffMarker(vertical, nTop, RULER_STAFF_TOP + i, true, false);
        RulerAddStaffMarker(vertical, nBottom, RULER_STAFF_BOTTOM + i, false, true);
        // Only the last staff has a marker for the space below it. Between two staves, the lower
        // one's top marker sets the gap.
        if (i == nStaves - 1)
            RulerAddStaffMarker(
                vertical, nBottom + pStaff->GetSpaceBelow(), RULER_LAST_STAFF_BELOW + i, true, false);
    }
}

void CScoreContext::ApplyRulerMarker(int nCode, int nValue)
{
    EnsureSynced();
    if (!m_pLine || !m_pPage || !m_pPart)
        return;
    const CPageTemplate& page = m_pPage->GetTemplate();
    // The high byte holds the kind of marker and the low byte the staff index; for markers that
    // concern no staff the index is simply not used.
    const int nKind = nCode & 0xFF00;
    CZAVStaff* pStaff = m_pLine->GetStaff(nCode & 0xFF);
    {
        CEditGroup group(m_pTransaction, kRulerChangePositionStep);
        switch (nKind) {
        case RULER_LEFT_INDENT:
            // Both indent tasks get the marker's position as it is, without the page margins taken
            // off here.
            RunLayoutTask(
                [this, nValue](CProgressInterface& progress) { return SetLeftIndentTask(progress, nValue); });
            break;
        case RULER_RIGHT_INDENT:
            RunLayoutTask([this, nValue](
                              CProgressInterface& progress) { return SetRightIndentTask(progress, nValue); });
            break;
        case RULER_LABEL_OFFSET:
            m_pLine->SetLabelOffset(m_pTransaction, nValue - page.m_nLeftMargin);
            break;
        case RULER_LINE_TOP:
            m_pLine->SetExtraSpaceAboveAll(m_pTransaction, nValue - m_pLine->GetTop());
            break;
        case RULER_STAFF_TOP:
            SetStaffTopMarker(nCode & 0xFF, nValue);
            break;
        case RULER_STAFF_BOTTOM:
            if (pStaff) {
                // Two steps make one line space, hence the factor 2. A five-line staff spans 8
                // steps, so dropping its bottom 41 units below its top gives 82 / 8 = 10. A drop
                // above the top turns negative and is raised to the minimum.
                const int nSteps = pStaff->GetTopPosition() - pStaff->GetBottomPosition();
                const int nTop = m_pLine->GetStaffTop(pStaff);
                const int nSpacing = nSteps > 0 ? (nValue - nTop) * 2 / nSteps : kRulerMinimumSpacing;
                pStaff->SetLineSpacing(m_pTransaction, std::max(kRulerMinimumSpacing, nSpacing));
            }
            break;
        case RULER_LAST_STAFF_BELOW:
            if (pStaff) {
                const int nBelow = nValue - m_pLine->GetStaffTop(pStaff) - pStaff->GetStaffHeight();
                pStaff->SetSpaceBelow(m_pTransaction, nBelow < 1 ? 0 : nBelow);
            }
            break;
        case RULER_FIRST_HEADING:
            m_pPart->ChangeParam(m_pTransaction, 2, nValue - m_pPage->GetTitleHeight() - page.m_nTopMargin);
            break;
        case RULER_SECOND_HEADING:
            m_pPart->ChangeParam(m_pTransaction, 3,
                nValue - m_pPage->GetCreditHeight() - m_pPage->GetTitleHeight() - page.m_nTopMargin);
            break;
        default:
            break;
        }
        // This runs for every code, even an unknown one. The line layouts are refreshed after a
        // relayout and inside the group, so they belong to the same undo step; the relayout after
        // the block then shows the refreshed state.
        ClearScoreFlag();
        RelayoutPart();
        m_pPart->RefreshLineLayouts(m_pTransaction);
    }
    RelayoutPart();
}

// Opens no group of its own; ApplyRulerMarker calls it inside the one it has opened.
void CScoreContext::SetStaffTopMarker(int nStaff, int nValue)
{
    EnsureSynced();
    CZAVStaff* pStaff = m_pLine ? m_pLine->GetStaff(nStaff) : nullptr;
    if (!pStaff)
        return;
    // For the top staff this asks for index -1, and a null answer selects the branch without a
    // neighbour.
    CZAVStaff* pAbove = m_pLine->GetStaff(nStaff - 1);
    // The drag distance is added to the present space: a top at 100 dropped at 120 with 10 above
    // it gives 30.
    int nSpace = nValue - m_pLine->GetStaffTop(pStaff) + pStaff->GetSpaceAbove();
    if (pAbove) {
        // The gap is shared evenly with the staff above. If that staff has 10 below it, 30 + 10 =
        // 40 gives each 20, so the gap grows from 20 to 40, just the distance dragged. An odd
        // total loses one unit, and a negative one becomes zero.
        nSpace = std::max(0, nSpace + pAbove->GetSpaceBelow()) / 2;
        pStaff->SetSpaceAbove(m_pTransaction, nSpace);
        pAbove->SetSpaceBelow(m_pTransaction, nSpace);
    } else {
        pStaff->SetSpaceAbove(m_pTransaction, std::max(0, nSpace));
    }
    ClearScoreFlag();
}

} // namespace qm
