// Edits of a laid-out line and its staves. They change bar columns and measures of the score
// through the transaction; the layout follows when the part is broken into lines again.
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"

#include "editing/edittransaction.h"
#include "framework/core/globals.h"
#include "framework/core/wintypes.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/systemrelink.h"
#include "score/symbols/barlinechunk.h"

#include <algorithm>
#include <cstdint>

namespace qm {

namespace {

// The two numbers of 44004 and 61471 are passed on as they are: the first names the edit group in
// DeleteFromLine, the second the message in CanMergeWith.
constexpr UINT kLineEditDeleteStaffGroup = 44004;
constexpr UINT kLineEditBarCountsDiffer = 61471;
// Added to the indent on both sides of a split, so the opening in the line is twice this, 3600;
// each bar beside it gives up 1800 of its width.
constexpr int kLineEditSplitGap = 1800;
// A voice table must have this many rows of four entries: GetVoiceTable writes all of them, and
// staves with an index of 100 or more are left out.
constexpr int kLineEditVoiceRows = 100;
constexpr int kLineEditFollowingColumns = 8;

// Parameter numbers of a bar column for GetParam and ChangeParam. The extra space has to stay
// last, because CSystem::CopyLayoutTo leaves it out by ending its loop one number earlier.
enum : int {
    kLineParamMargin = 0,
    kLineParamLeft = 1,
    kLineParamRight = 2,
    kLineParamLabel = 3,
    kLineParamExtra = 4
};

CSystemManager* LineEditManager(const CSystem* pBar)
{
    return pBar ? pBar->GetSystemManager() : nullptr;
}

// The measure of the staff in the bar column, null when the column has no row for it.
CMeasure* LineEditMeasureOf(const CSystem* pBar, const CStaff* pStaff)
{
    // A null bar gives a null manager, so the return below can use pBar without a test of its own.
    CSystemManager* pManager = LineEditManager(pBar);
    if (!pManager || !pStaff)
        return nullptr;
    const int nRow = pManager->GetStaffIndex(pStaff);
    return nRow >= 0 && nRow < pBar->GetMeasureCount() ? pBar->GetMeasure(nRow) : nullptr;
}

} // namespace

// --- Line parameters --------------------------------------------------------------------------------

std::vector<CSystem*> CZAVSystem::BarsToEdit(bool bToEnd) const
{
    // Callers get a list of their own. For a line holding columns 5 to 8 of a part with 20 columns
    // it is 5 to 8, or 5 to 19 with bToEnd. An empty line gives an empty list, so the setters
    // built on this do nothing.
    std::vector<CSystem*> bars;
    if (m_bars.empty())
        return bars;
    if (!bToEnd) {
        for (const CZAVBarSlot& slot : m_bars)
            bars.push_back(slot.pBar);
        return bars;
    }
    // Without a manager the columns behind the line cannot be reached, and the edit is limited to
    // the line's own bars.
    CSystemManager* pManager = LineEditManager(GetFirstBar());
    if (!pManager)
        return BarsToEdit(false);
    for (int i = GetFirstBar()->GetIndex(); i < pManager->GetSystemCount(); ++i)
        bars.push_back(pManager->GetSystem(i));
    return bars;
}

// Formats are paired by row, so rows that only one of the two columns has are passed over. Copying
// a column to itself is refused at the start.
void CSystem::CopyLayoutTo(CSystem* pTarget, CEditTransaction* pTransaction, bool bKeepExtraSpace)
{
    if (!pTarget || pTarget == this)
        return;
    for (int nRow = 0; nRow < GetMeasureCount(); ++nRow) {
        CMeasure* pMeasure = GetMeasure(nRow);
        if (pMeasure && nRow < pTarget->GetMeasureCount())
            pMeasure->CopyFormatTo(pTarget->GetMeasure(nRow), pTransaction, false, true);
    }
    // With bKeepExtraSpace the loop ends at 3: margin, indents and label offset are copied, and
    // the target keeps its own extra space.
    for (int nIndex = 0; nIndex < (bKeepExtraSpace ? 4 : 5); ++nIndex)
        pTarget->ChangeParam(pTransaction, nIndex, GetParam(nIndex));
}

void CZAVSystem::CopyLayoutToBars(CEditTransaction* pTransaction, CSystem* pSource)
{
    // Starts at 1 because the first bar holds the line's own settings, which must survive.
    for (std::size_t i = 1; i < m_bars.size(); ++i)
        if (pSource)
            pSource->CopyLayoutTo(m_bars[i].pBar, pTransaction, false);
}

void CZAVSystem::RefreshInnerBars(CEditTransaction* pTransaction)
{
    if (m_bars.empty())
        return;
    // The column after the line is the preferred model; at the end of the part there is none, and
    // the line's first bar serves instead.
    CSystem* pSource = GetLastBar()->GetNext();
    CopyLayoutToBars(pTransaction, pSource ? pSource : GetFirstBar());
}

void CZAVSystem::SetLeftIndent(CEditTransaction* pTransaction, int nValue)
{
    if (m_bars.empty())
        return;
    // Has to run before the change below: when the first bar is the model, the inner bars would
    // otherwise receive the new indent too.
    RefreshInnerBars(pTransaction);
    GetFirstBar()->ChangeParam(pTransaction, kLineParamLeft, nValue);
}

void CZAVSystem::SetRightIndent(CEditTransaction* pTransaction, int nValue)
{
    if (m_bars.empty())
        return;
    // Same order as for the left indent, so the new value stays in the first bar alone.
    RefreshInnerBars(pTransaction);
    GetFirstBar()->ChangeParam(pTransaction, kLineParamRight, nValue);
}

void CZAVSystem::SetLabelOffset(CEditTransaction* pTransaction, int nValue)
{
    // Unlike the indents, the label offset is written to every bar of the line.
    for (CSystem* pBar : BarsToEdit(false))
        pBar->ChangeParam(pTransaction, kLineParamLabel, nValue);
}

void CZAVSystem::SetLineMargin(CEditTransaction* pTransaction, int nValue, bool bToEnd)
{
    for (CSystem* pBar : BarsToEdit(bToEnd))
        pBar->ChangeParam(pTransaction, kLineParamMargin, nValue);
}

void CZAVSystem::SetExtraSpaceAbove(CEditTransaction* pTransaction, int nValue)
{
    // Only the first bar is changed here; SetExtraSpaceAboveAll gives the value to the inner bars
    // as well.
    if (!m_bars.empty())
        GetFirstBar()->ChangeParam(pTransaction, kLineParamExtra, nValue);
}

void CZAVSystem::SetExtraSpaceAboveAll(CEditTransaction* pTransaction, int nValue)
{
    for (CSystem* pBar : BarsToEdit(false))
        pBar->ChangeParam(pTransaction, kLineParamExtra, nValue);
}

// --- Bar widths -----------------------------------------------------------------------------------------

void CZAVSystem::Stretch(CEditTransaction* pTransaction, int nAmount)
{
    // Keeps the division below from meeting a width of zero.
    if (m_nBarAreaWidth <= 0)
        return;
    // The sum is made in 64 bits so that it cannot overflow. An area of 10000 stretched by 5000
    // gives the factor 1.5, and a bar now 2001 wide gets 3001, the fraction being cut off.
    const double dFactor = double(std::int64_t(nAmount) + m_nBarAreaWidth) / double(m_nBarAreaWidth);
    for (CSystem* pBar : BarsToEdit(false))
        pBar->SetNaturalWidth(pTransaction, int(dFactor * pBar->GetCurrentWidth()));
}

void CZAVSystem::FreezeWidths(CEditTransaction* pTransaction)
{
    // The width each bar has now becomes its natural width, which is Stretch with an amount of
    // zero but without the need for a positive bar area.
    for (CSystem* pBar : BarsToEdit(false))
        pBar->SetNaturalWidth(pTransaction, pBar->GetCurrentWidth());
}

void CZAVSystem::SplitAtBarline(CEditTransaction* pTransaction, CBarlineChunk* pBarline, int x)
{
    if (!pBarline || m_bars.empty())
        return;
    // A barline with a bar on one side only cannot be split. The opening is made purely from
    // indents and widths: the first bar ends the left part early, and the bar after the barline
    // starts the right part late.
    CSystem* pLeft = pBarline->GetSystemBefore();
    CSystem* pRight = pBarline->GetSystemAfter();
    if (!pLeft || !pRight)
        return;
    CSystem* pFirst = GetFirstBar();
    const int nFirstLeft = pFirst->GetParam(kLineParamLeft);
    const int nFirstRight = pFirst->GetParam(kLineParamRight);
    // With an area of 20000, x at 12000 and no indents so far, the right part starts at 13800 and
    // the left part gets a right indent of 9800, ending at 10200. The opening of 3600 is centred
    // on x.
    pRight->ChangeParam(pTransaction, kLineParamLeft, x + nFirstLeft + kLineEditSplitGap);
    pFirst->ChangeParam(pTransaction, kLineParamRight, m_nBarAreaWidth + nFirstRight - x + kLineEditSplitGap);
    // Both bars at the opening give up the width that their side of it takes.
    pLeft->SetNaturalWidth(pTransaction, pLeft->GetWidth() - kLineEditSplitGap);
    pRight->SetNaturalWidth(pTransaction, pRight->GetWidth() - kLineEditSplitGap);
    pRight->ChangeParam(pTransaction, kLineParamExtra, m_nExtraSpaceAbove - GetHeight());
    // The right part takes the staff distances of the line's first bar, so that staves on both
    // sides of the opening can stand level. Rows missing on either side are skipped.
    for (int nRow = 0; nRow < pFirst->GetMeasureCount(); ++nRow) {
        const CMeasure* pSource = pFirst->GetMeasure(nRow);
        CMeasure* pTarget = nRow < pRight->GetMeasureCount() ? pRight->GetMeasure(nRow) : nullptr;
        if (!pSource || !pTarget)
            continue;
        for (int nParam : { CMeasure::PARAM_SPACE_ABOVE, CMeasure::PARAM_LINE_DISTANCE,
                 CMeasure::PARAM_SPACE_BELOW, CMeasure::PARAM_3 })
            pTarget->SetParamUndoable(pTransaction, nParam, pSource->GetParam(nParam));
    }
}

// --- Staves ----------------------------------------------------------------------------------------------

CStaff* CZAVSystem::InsertStaff(
    CEditTransaction* pTransaction, CZAVStaff* pLaidOut, bool bBelow, int nKind, int x)
{
    // The branches below settle on one of two results: nIndex, the place for a new staff, or
    // pExisting, a staff that is already there and is returned instead. A laid-out staff of
    // another line is refused.
    if (!pLaidOut || FindStaff(pLaidOut) < 0 || m_bars.empty())
        return nullptr;
    CSystemManager* pManager = LineEditManager(GetFirstBar());
    CStaff* pShown = pLaidOut->GetStaff();
    if (!pManager || !pShown)
        return nullptr;
    // All indices from here on count the staves of the score, including those this line does not
    // show, and not positions in the line.
    const std::vector<CStaff*> staves = pManager->GetStaves();
    const int n = int(staves.size());
    const int d = pManager->GetStaffIndex(pShown);
    if (d < 0 || d >= n)
        return nullptr;
    // An existing ossia next to the shown staff takes the new ossia only where a spanner of it
    // lies under the pointer; elsewhere that staff is the answer.
    auto ossiaNeighbour = [&](int nNeighbour, int nNewIndex, int& nIndex, CStaff*& pExisting) {
        // A neighbour that this line does not show cannot have a spanner here, so it is returned
        // as the existing staff.
        const CZAVStaff* pNeighbour = FindStaffOf(staves[std::size_t(nNeighbour)]);
        if (pNeighbour && pNeighbour->GetOssiaValueAt(x) != 0)
            nIndex = nNewIndex;
        else
            pExisting = staves[std::size_t(nNeighbour)];
    };
    int nIndex = -1;
    CStaff* pExisting = nullptr;
    if (nKind == CStaff::KIND_OSSIA_ABOVE && !bBelow) {
        // The new ossia always lands next to the shown staff: at d it pushes that staff down and
        // comes after an ossia already at d - 1.
        if (d > 0 && staves[std::size_t(d - 1)]->GetKind() == CStaff::KIND_OSSIA_ABOVE)
            ossiaNeighbour(d - 1, d, nIndex, pExisting);
        else
            nIndex = d;
    } else if (nKind == CStaff::KIND_OSSIA_BELOW && bBelow) {
        // Mirror case: at d + 1 the new ossia comes directly under the shown staff, and an ossia
        // already there moves down.
        if (d < n - 1 && staves[std::size_t(d + 1)]->GetKind() == CStaff::KIND_OSSIA_BELOW)
            ossiaNeighbour(d + 1, d + 1, nIndex, pExisting);
        else
            nIndex = d + 1;
    } else if (nKind == CStaff::KIND_OSSIA_BELOW) {
        // An ossia of the lower kind asked for above the shown staff goes at d, and so falls to
        // the staff before it. In the next branch the upper kind goes to d + 1, ahead of the
        // following staff.
        nIndex = d;
    } else if (nKind == CStaff::KIND_OSSIA_ABOVE) {
        nIndex = d + 1;
    } else if (nKind != CStaff::KIND_MAIN) {
        // Other kinds do not depend on the shown staff; they go to the very end or the very start.
        nIndex = bBelow ? n : 0;
    } else if (bBelow) {
        // Ossia staves below belong to the shown staff; those above belong to the next one.
        int i = d + 1;
        // First ossia that belongs to the next staff. With the shown staff at 2, a lower ossia at
        // 3, an upper one at 4 and a main staff at 5, it is 4: the new staff goes between the
        // ossias, and each stays with its owner.
        int nBefore = -1;
        for (; i < n && staves[std::size_t(i)]->IsOssia(); ++i) {
            if (staves[std::size_t(i)]->GetKind() == CStaff::KIND_OSSIA_ABOVE && nBefore < 0)
                nBefore = i;
        }
        // No main staff follows, so the new one goes last. If one follows but is hidden in this
        // line, it becomes pExisting and is made visible further down instead of a new staff being
        // added.
        if (i >= n)
            nIndex = n;
        else if (ShowsStaff(staves[std::size_t(i)]))
            nIndex = nBefore >= 0 ? nBefore : i;
        else
            pExisting = staves[std::size_t(i)];
    } else {
        int i = d - 1;
        // Walking upwards, the first lower ossia met is the one nearest the shown staff, and the
        // new staff goes right behind it. With a main staff at 0, a lower ossia at 1, an upper one
        // at 2 and the shown staff at 3, that is index 2.
        int nAfter = -1;
        for (; i >= 0 && staves[std::size_t(i)]->IsOssia(); --i) {
            if (staves[std::size_t(i)]->GetKind() == CStaff::KIND_OSSIA_BELOW && nAfter < 0)
                nAfter = i + 1;
        }
        if (i < 0)
            nIndex = 0;
        else if (ShowsStaff(staves[std::size_t(i)]))
            nIndex = nAfter >= 0 ? nAfter : i + 1;
        else
            pExisting = staves[std::size_t(i)];
    }
    // A new staff takes the shown staff's measure formats, start clef and groups.
    CPart* pPart = pManager->GetPart();
    // Only the part is given the shown staff as a model; without a part the manager inserts the
    // staff from its kind and index alone.
    CStaff* pStaff = pExisting ? pExisting
        : pPart                ? pPart->InsertStaff(pTransaction, nIndex, nKind, pShown)
                               : pManager->InsertStaffUndoable(pTransaction, nKind, nIndex);
    if (!pStaff)
        return nullptr;
    if (pStaff->GetKind() == CStaff::KIND_MAIN) {
        // This is what brings a hidden existing staff into the line. Only the line's own bars are
        // touched, and measures already visible cause no change.
        for (const CZAVBarSlot& slot : m_bars) {
            CMeasure* pMeasure = LineEditMeasureOf(slot.pBar, pStaff);
            if (pMeasure && !pMeasure->IsVisible())
                pMeasure->ChangeVisibility(pTransaction, true);
        }
    }
    // Measures before the first visible one take its distances.
    int nFirstVisible = -1;
    // The search covers the whole staff from bar 0, not only this line.
    for (int nBar = 0; nBar < pStaff->GetMeasureCount() && nFirstVisible < 0; ++nBar) {
        const CMeasure* pMeasure = pStaff->GetMeasure(nBar);
        if (pMeasure && pMeasure->IsVisible())
            nFirstVisible = nBar;
    }
    // Zero means that nothing precedes the visible measure, and -1 that none is visible. If bar 12
    // is the first visible one, bars 0 to 11 take its three distances.
    if (nFirstVisible > 0) {
        const CMeasure* pModel = pStaff->GetMeasure(nFirstVisible);
        for (int nBar = 0; nBar < nFirstVisible; ++nBar) {
            if (CMeasure* pMeasure = pStaff->GetMeasure(nBar))
                pMeasure->SetParams(pTransaction, pModel->GetSpaceAbove(), pModel->GetSpaceBelow(),
                    pModel->GetLineDistance());
        }
    }
    return pStaff;
}

void CZAVSystem::SetStaffMeasureParams(
    CEditTransaction* pTransaction, int nPosition, int nAbove, int nBelow, int nSpacing, bool bToEnd)
{
    // nPosition counts the staves shown in this line. It is turned into a score staff, whose row
    // is then looked up in each column, so later columns are changed for the same staff even where
    // their lines show others.
    const CZAVStaff* pLaidOut = GetStaff(nPosition);
    if (!pLaidOut)
        return;
    for (CSystem* pBar : BarsToEdit(bToEnd)) {
        if (CMeasure* pMeasure = LineEditMeasureOf(pBar, pLaidOut->GetStaff()))
            pMeasure->SetParams(pTransaction, nAbove, nBelow, nSpacing);
    }
}

void CZAVSystem::ClearStaffGroup(CEditTransaction* pTransaction, int nStaff, bool bToEnd)
{
    // nStaff is an index in the score here, not a position in the line, so the group can be
    // cleared even where this line hides it.
    CSystemManager* pManager = m_bars.empty() ? nullptr : LineEditManager(GetFirstBar());
    if (!pManager || nStaff < 0 || nStaff >= pManager->GetStaffCount())
        return;
    // Widens the range over the ossias attached to the staff: with an upper ossia at 3, the staff
    // at 4 and a lower ossia at 5, rows 3 to 5 are cleared. The first staff of another kind ends
    // the range.
    int nTop = nStaff;
    while (nTop > 0 && pManager->GetStaff(nTop - 1)->GetKind() == CStaff::KIND_OSSIA_ABOVE)
        --nTop;
    int nBottom = nStaff;
    while (nBottom + 1 < pManager->GetStaffCount()
        && pManager->GetStaff(nBottom + 1)->GetKind() == CStaff::KIND_OSSIA_BELOW)
        ++nBottom;
    for (CSystem* pBar : BarsToEdit(bToEnd)) {
        for (int nRow = nTop; nRow <= nBottom; ++nRow) {
            if (CMeasure* pMeasure = nRow < pBar->GetMeasureCount() ? pBar->GetMeasure(nRow) : nullptr)
                pMeasure->Clear(pTransaction, true);
        }
    }
}

void CZAVSystem::ShowStaff(CEditTransaction* pTransaction, int nStaff, bool bToEnd)
{
    for (CSystem* pBar : BarsToEdit(bToEnd)) {
        // nStaff is used directly as the row of each column; columns with fewer rows are skipped.
        CMeasure* pMeasure
            = nStaff >= 0 && nStaff < pBar->GetMeasureCount() ? pBar->GetMeasure(nStaff) : nullptr;
        if (pMeasure && !pMeasure->IsVisible())
            pMeasure->ChangeVisibility(pTransaction, true);
    }
}

void CZAVSystem::GetVoiceTable(int (*pTable)[4]) const
{
    // Rows of staves this line does not show stay zero. DeleteVoices reads zero as an order to
    // delete, but it looks only at rows of staves in its own line.
    for (int nRow = 0; nRow < kLineEditVoiceRows; ++nRow)
        std::fill(pTable[nRow], pTable[nRow] + 4, 0);
    for (const auto& pLaidOut : m_staves) {
        const int nRow = pLaidOut->GetStaffIndex();
        if (nRow < 0 || nRow >= kLineEditVoiceRows)
            continue;
        for (int nVoice = 0; nVoice < 4; ++nVoice)
            pTable[nRow][nVoice] = pLaidOut->HasVoice(nVoice) ? 1 : 0;
    }
}

void CZAVSystem::DeleteVoices(CEditTransaction* pTransaction, const int (*pTable)[4], bool bToEnd)
{
    if (m_bars.empty())
        return;
    // A zero entry deletes the voice. With bToEnd this also reaches later bars, so a voice that is
    // merely absent from this line goes there too unless its entry is set.
    for (const auto& pLaidOut : m_staves) {
        const int nRow = pLaidOut->GetStaffIndex();
        CStaff* pStaff = pLaidOut->GetStaff();
        if (nRow < 0 || nRow >= kLineEditVoiceRows || !pStaff)
            continue;
        // From the line's first measure to its last, or on to the end of the part.
        CMeasure* pFirst = LineEditMeasureOf(GetFirstBar(), pStaff);
        // Null stands for an open end. That is why a last measure that was not found must be
        // skipped without bToEnd: passed on, it would delete to the end of the part.
        CMeasure* pLast = bToEnd ? nullptr : LineEditMeasureOf(GetLastBar(), pStaff);
        if (!pFirst || (!bToEnd && !pLast))
            continue;
        for (int nVoice = 0; nVoice < 4; ++nVoice) {
            if (pTable[nRow][nVoice] == 0)
                pStaff->DeleteVoiceRange(pTransaction, pFirst, pLast, nVoice);
        }
    }
}

// --- Merging lines ---------------------------------------------------------------------------------------

CZAVSystem* CZAVSystem::NeighbourLine(bool bNext) const
{
    if (!m_pPage)
        return nullptr;
    // The search crosses pages, so the last line of a page has the first line of the next one as
    // its neighbour.
    return bNext ? m_pPage->NextLine(this, true) : m_pPage->PrevLine(this, true);
}

bool CZAVSystem::CanMergeWith(bool bNext) const
{
    const CZAVSystem* pOther = NeighbourLine(bNext);
    // One message answers a missing neighbour, an empty line and unequal counts alike. MergeWith
    // tests again, silently, because it can be called without this check.
    if (pOther && GetBarCount() > 0 && pOther->GetBarCount() == GetBarCount())
        return true;
    AfxMessageBox(kLineEditBarCountsDiffer, MB_ICONSTOP);
    return false;
}

bool CZAVSystem::CanMergeWithNext() const
{
    return CanMergeWith(true);
}

bool CZAVSystem::CanMergeWithPrev() const
{
    return CanMergeWith(false);
}

bool CZAVSystem::MergeWith(CEditTransaction* pTransaction, bool bNext)
{
    const CZAVSystem* pOther = NeighbourLine(bNext);
    if (!pOther || pOther->GetBarCount() != GetBarCount())
        return false;
    // The pairs first: merging removes the lower line's bars.
    std::vector<std::pair<CSystem*, CSystem*>> pairs;
    // Bars are paired by position, with the lower line's bar first, since that is the one merged
    // away. With bNext the neighbour is the lower line, otherwise this one is.
    for (int i = 0; i < GetBarCount(); ++i) {
        CSystem* pOwn = GetBar(i);
        CSystem* pTheirs = pOther->GetBar(i);
        pairs.emplace_back(bNext ? pTheirs : pOwn, bNext ? pOwn : pTheirs);
    }
    // If the third pair fails, the first two are already merged within the transaction; the caller
    // learns of it only through the false result.
    for (const auto& [pLower, pUpper] : pairs) {
        if (!MergeBarInto(*pLower, *pUpper, pTransaction))
            return false;
    }
    return true;
}

bool CZAVSystem::MergeWithNext(CEditTransaction* pTransaction)
{
    return MergeWith(pTransaction, true);
}

bool CZAVSystem::MergeWithPrev(CEditTransaction* pTransaction)
{
    return MergeWith(pTransaction, false);
}

void CZAVSystem::ApplyStaffMap(
    const std::vector<int>& table, int nCount, CEditTransaction* pTransaction, int nOption)
{
    if (m_bars.empty())
        return;
    // The line's own bars get option 0 whatever nOption says. The option itself is handed only to
    // the column behind the line, and only when it is kLineEditFollowingColumns.
    for (const CZAVBarSlot& slot : m_bars)
        slot.pBar->ApplyStaffMap(table, nCount, pTransaction, 0);
    if (nOption == kLineEditFollowingColumns)
        if (CSystem* pNext = GetLastBar()->GetNext())
            pNext->ApplyStaffMap(table, nCount, pTransaction, nOption);
}

// --- Laid-out staves -----------------------------------------------------------------------------------

void CZAVStaff::MoveTextsTo(CEditTransaction* pTransaction, CZAVStaff* pOther)
{
    // Measures are paired by index, which needs equal counts. Null is accepted because
    // DeleteFromLine may find no staff to take the texts.
    if (!pOther || pOther == this || pOther->GetMeasureCount() != GetMeasureCount())
        return;
    for (int i = 0; i < GetMeasureCount(); ++i) {
        CMeasure* pMeasure = GetMeasure(i);
        CMeasure* pTarget = pOther->GetMeasure(i);
        if (pMeasure && pTarget)
            pMeasure->MoveTextChunksTo(pTransaction, pTarget);
    }
}

void CZAVStaff::DeleteFromLine(CEditTransaction* pTransaction)
{
    CZAVSystem* pLine = GetLine();
    const int nPosition = pLine ? pLine->FindStaff(this) : -1;
    if (nPosition < 0)
        return;
    // The group lives until the function returns, so every change below falls within it.
    CEditGroup group(pTransaction, kLineEditDeleteStaffGroup);
    const bool bLast = nPosition == pLine->GetStaffCount() - 1;
    CZAVStaff* pKeeper = nullptr;
    // The texts go to the nearest staff below that is not an ossia, or above when this is the
    // bottom staff. Ossias are passed over because those next to this staff are cleared further
    // down.
    if (!bLast) {
        for (int i = nPosition + 1; i < pLine->GetStaffCount() && !pKeeper; ++i)
            if (!pLine->GetStaff(i)->IsOssia())
                pKeeper = pLine->GetStaff(i);
    } else {
        for (int i = nPosition - 1; i >= 0 && !pKeeper; --i)
            if (!pLine->GetStaff(i)->IsOssia())
                pKeeper = pLine->GetStaff(i);
    }
    // Must come before clearStaff(this), while the texts are still in the measures.
    MoveTextsTo(pTransaction, pKeeper);
    auto clearStaff = [pTransaction](CZAVStaff* pStaff) {
        // Walks a copy, so the loop holds even if clearing changes the staff's own list.
        for (CMeasure* pMeasure : std::vector<CMeasure*>(pStaff->GetMeasures()))
            pMeasure->Clear(pTransaction, true);
    };
    // Upwards only upper ossias are taken and downwards only lower ones, so the ossias of the
    // neighbouring staves are kept.
    for (int i = nPosition - 1;
         i >= 0 && pLine->GetStaff(i)->GetStaff()->GetKind() == CStaff::KIND_OSSIA_ABOVE; --i)
        clearStaff(pLine->GetStaff(i));
    for (int i = nPosition + 1;
         i < pLine->GetStaffCount() && pLine->GetStaff(i)->GetStaff()->GetKind() == CStaff::KIND_OSSIA_BELOW;
         ++i)
        clearStaff(pLine->GetStaff(i));
    // Clef and key are handed to the following measure before this staff is cleared; afterwards
    // there would be nothing left to carry on to the music behind the line.
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (CMeasure* pNext = m_pStaff ? m_pStaff->GetNextMeasure(pMeasure) : nullptr)
            pMeasure->CarryClefAndKeyTo(pTransaction, pNext);
    }
    clearStaff(this);
    // The voices are put in order last, once all measures are cleared, and from the first column
    // of the score rather than of this line, one call for each row.
    CSystemManager* pManager = pLine->GetBarCount() > 0 ? LineEditManager(pLine->GetFirstBar()) : nullptr;
    if (CSystem* pFirst = pManager ? pManager->GetFirstSystem() : nullptr) {
        for (int nRow = 0; nRow < pFirst->GetMeasureCount(); ++nRow)
            if (CMeasure* pMeasure = pFirst->GetMeasure(nRow))
                CMeasure::ReorderVoices(pMeasure, pTransaction, false, true);
    }
}

void CZAVStaff::SetSpaceAbove(CEditTransaction* pTransaction, int nValue)
{
    // This setter and the next two change one distance each, and only in this line's measures;
    // CZAVSystem::SetStaffMeasureParams sets all three and can go on to the end.
    for (CMeasure* pMeasure : m_measures)
        pMeasure->SetParamUndoable(pTransaction, CMeasure::PARAM_SPACE_ABOVE, nValue);
}

void CZAVStaff::SetSpaceBelow(CEditTransaction* pTransaction, int nValue)
{
    for (CMeasure* pMeasure : m_measures)
        pMeasure->SetParamUndoable(pTransaction, CMeasure::PARAM_SPACE_BELOW, nValue);
}

void CZAVStaff::SetLineSpacing(CEditTransaction* pTransaction, int nValue)
{
    for (CMeasure* pMeasure : m_measures)
        pMeasure->SetParamUndoable(pTransaction, CMeasure::PARAM_LINE_DISTANCE, nValue);
}

void CZAVStaff::InsertLyricVerse(CEditTransaction* pTransaction, int nVerse)
{
    // Only this line's measures are changed; the same staff on other lines keeps its verses as
    // they are.
    for (CMeasure* pMeasure : m_measures)
        pMeasure->InsertLyricLine(pTransaction, nVerse);
}

void CZAVStaff::DeleteLyricVerse(CEditTransaction* pTransaction, int nVerse)
{
    for (CMeasure* pMeasure : m_measures)
        pMeasure->RemoveLyricLine(pTransaction, nVerse);
}

bool CZAVStaff::IsLyricVerseEmpty(int nVerse) const
{
    // A staff without measures counts as empty, since all_of is true for an empty range.
    return std::all_of(m_measures.begin(), m_measures.end(),
        [nVerse](const CMeasure* pMeasure) { return pMeasure->HasNoLyrics(nVerse); });
}

// --- Pages
// ---------------------------------------------------------------------------------------------------

void CZAVPage::DeleteStaffFromLines(CEditTransaction* pTransaction, const CStaff* pStaff, int nFirstBar)
{
    // Deleting changes the score, not this page's lines: collect them first.
    std::vector<CZAVStaff*> targets;
    for (int i = 0; i < GetLineCount(); ++i) {
        CZAVSystem* pLine = GetLine(i);
        // The line's first bar decides. With nFirstBar 10, a line of bars 8 to 12 is left alone
        // although it holds bar 10, and the line starting at 13 is taken.
        if (pLine->GetBarCount() == 0 || pLine->GetFirstBar()->GetIndex() < nFirstBar)
            continue;
        if (CZAVStaff* pLaidOut = pLine->FindStaffOf(pStaff))
            targets.push_back(pLaidOut);
    }
    for (CZAVStaff* pLaidOut : targets)
        pLaidOut->DeleteFromLine(pTransaction);
}

} // namespace qm
