// Drawing laid-out pages: the page with its furniture, the lines with their brackets, braces and
// staff labels, every staff's lines, drawn objects, lyrics and overlays, and the editing aids of
// the current line and staff when a context is given.
#include "framework/io/zavformat.h"
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/pagedrawcontext.h"
#include "layout/palettemode.h"
#include "layout/scorepainter.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/chunk.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "settings/propertiesowner.h"

namespace qm {

namespace {

// Program settings.
constexpr DWORD kPageDrawShowMargins = 66;
constexpr DWORD kPageDrawPrintColours = 1539;
// Document properties.
constexpr UINT kPageDrawLabels = 8240;
constexpr UINT kPageDrawLyricsHidden = 8247;
// The page-template arrangement whose printout shows the margins.
constexpr int kPageDrawMarginsArrangement = 5;
// Palette mode bits.
constexpr unsigned kPageDrawAnchorMode = 0x8000;
constexpr unsigned kPageDrawMarkerMode = 0x100000;
constexpr unsigned kPageDrawHiddenMode = 0x10000;
// Group flags of a laid-out staff.
constexpr DWORD kPageDrawBracketInner = 0x10;
// The open and close bits mark the top and bottom staff of a bracket on this line.
// CZAVStaff::CompleteGroupFlags adds them to a neighbouring shown staff when the one that carries
// them is left out of the line.
constexpr DWORD kPageDrawBracketOpen = 0x20;
constexpr DWORD kPageDrawBracketClose = 0x40;
constexpr DWORD kPageDrawBraceOpen = 0x200;
constexpr DWORD kPageDrawBraceClose = 0x400;
// Colour flags.
constexpr int kPageDrawNormal = 0x8;
constexpr int kPageDrawBlack = 0x80;
constexpr int kPageDrawAnchorColour = 0x1000;
constexpr int kPageDrawHiddenColour = 0x2000;

// With no settings owner each switch reads as off, so the margins stay hidden and
// PageDrawColourFlags falls to black.
bool PageDrawSetting(DWORD nId)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings && pSettings->GetDialogBool(nId);
}

// The score is reached through the page's part. If a link is null the caller's default is the
// answer, so that default has to be a value the caller can draw with.
int PageDrawProperty(const CZAVPage* pPage, UINT nId, int nDefault)
{
    const CPart* pPart = pPage ? pPage->GetPart() : nullptr;
    const CScore* pScore = pPart ? pPart->GetScore() : nullptr;
    return pScore ? pScore->GetDocumentInt(nId, nDefault) : nDefault;
}

// Without a context, or for the printer or an off-screen image, the colour switch decides;
// on the screen active staves draw in their colours and the others faded.
int PageDrawColourFlags(IPageDrawContext* pContext, const CZAVStaff* pStaff)
{
    if (!pContext || pContext->IsPrinting() || pContext->IsOffscreen())
        return PageDrawSetting(kPageDrawPrintColours) ? kPageDrawNormal : kPageDrawBlack;
    const bool bActive = pContext->IsStaffActive(pStaff);
    const unsigned mode = GetPaletteModeBits();
    int nFlags;
    // In anchor mode an active staff gets 0x1008 and an inactive one 0x1000; outside it they get
    // 0x8 and 0.
    if (mode & kPageDrawAnchorMode)
        nFlags = bActive ? kPageDrawAnchorColour | kPageDrawNormal : kPageDrawAnchorColour;
    else
        nFlags = bActive ? kPageDrawNormal : 0;
    // The hidden bit is added to whatever was chosen above, so an active staff outside anchor mode
    // goes from 0x8 to 0x2008.
    if (mode & kPageDrawHiddenMode)
        nFlags |= kPageDrawHiddenColour;
    return nFlags;
}

std::vector<TStaffRange> PageDrawRanges(const CZAVStaff& staff)
{
    std::vector<TStaffRange> ranges;
    for (const CZAVStaff::TOssiaRange& range : staff.GetOssiaRanges())
        ranges.push_back({ range.nLeft, range.nRight, range.nValue });
    return ranges;
}

} // namespace

// --- Page ----------------------------------------------------------------------------------------

void CZAVPage::Draw(CScorePainter& painter, IPageDrawContext* pContext, const CRect* pClip)
{
    // The layout has to be up to date before the lines are walked below.
    EnsureLaidOut();
    const bool bOffscreen = pContext && pContext->IsOffscreen();
    const bool bPrinting = pContext && pContext->IsPrinting();
    // Only a call with a context begins the page here; without one the painter is used in the
    // state the caller left it in.
    if (pContext)
        painter.BeginPage(this, false);
    // On the screen the setting decides about the margin frame, and on paper the page-template
    // arrangement does. An off-screen image has no frame. Without a context both flags are false,
    // so the setting decides there too.
    if (!bOffscreen
        && ((!bPrinting && PageDrawSetting(kPageDrawShowMargins))
            || (bPrinting && m_pPart
                && m_pPart->GetPageTemplates().GetLayout() == kPageDrawMarginsArrangement)))
        painter.DrawPageFrame(this, m_template.m_nTopMargin, m_template.m_nBottomMargin,
            m_template.m_nLeftMargin, m_template.m_nRightMargin);
    // The furniture comes before the origin moves, because it is handed the margins as arguments,
    // while the lines after it measure x from the left margin.
    DrawFurniture(painter);
    painter.SetOriginX(m_template.m_nLeftMargin);
    if (pContext && pContext->EnsureSynced() && pContext->GetCurrentPage() == this) {
        CZAVSystem* pLine = pContext->GetCurrentLine();
        // The context's current line is looked up among this page's lines before it is used, so a
        // line that is not on this page gets no marks.
        if (pLine && IndexOfLine(pLine) >= 0) {
            // The fill and the bars go down before the lines, so that the music is drawn over
            // them.
            if (pContext->HighlightCurrentLine())
                pLine->DrawSelectionFill(painter);
            if (pContext->ShowStaffDistanceMarks() && pContext->EnsureSynced())
                pLine->DrawSelectionBars(painter);
        }
    }
    for (const auto& pLine : m_lines)
        pLine->Draw(painter, pContext, pClip);
}

void CZAVPage::DrawBackground(
    CScorePainter& painter, CBitmap* pBitmap, const CRect& clip, const CString& textLines) const
{
    painter.BeginPage(this, true);
    if (pBitmap)
        painter.DrawPageImage(this, pBitmap, clip);
    else
        painter.DrawPageText(this, textLines, clip);
}

// --- Line ----------------------------------------------------------------------------------------

void CZAVSystem::Draw(CScorePainter& painter, IPageDrawContext* pContext, const CRect* pClip)
{
    // Returning before the colour is pushed keeps the push and the pop at the end paired.
    if (m_staves.empty())
        return;
    painter.PushObjectColor(kPageDrawNormal, -1, 0);

    // Brackets and braces; a brace makes room for a bracket inside it.
    CZAVStaff* pBracketOpen = nullptr;
    // An index rather than a pointer, because the closing staff scans the whole span between the
    // two.
    int nBraceOpen = -1;
    // One pass from top to bottom pairs each close with the latest open. Open is tested before
    // close, so a staff with both flags gets a bracket of its own. A close without an open draws
    // nothing, and neither does an open that is never closed.
    for (int i = 0; i < int(m_staves.size()); ++i) {
        CZAVStaff* pStaff = m_staves[std::size_t(i)].get();
        const DWORD flags = pStaff->GetGroupFlags();
        if (flags & kPageDrawBracketOpen)
            pBracketOpen = pStaff;
        if ((flags & kPageDrawBracketClose) && pBracketOpen) {
            painter.DrawStaffBracket(pBracketOpen, pStaff);
            pBracketOpen = nullptr;
        }
        if (flags & kPageDrawBraceOpen)
            nBraceOpen = i;
        if ((flags & kPageDrawBraceClose) && nBraceOpen >= 0) {
            // The scan includes both end staves. With a brace over staves 0 to 2 and only staff 1
            // carrying 0x10, the mask 0x70 matches at staff 1 and the brace is drawn with room for
            // the bracket.
            bool bBracketInside = false;
            for (int j = nBraceOpen; j <= i; ++j)
                bBracketInside = bBracketInside
                    || (m_staves[std::size_t(j)]->GetGroupFlags()
                        & (kPageDrawBracketInner | kPageDrawBracketOpen | kPageDrawBracketClose));
            painter.DrawStaffBrace(m_staves[std::size_t(nBraceOpen)].get(), pStaff, bBracketInside);
            nBraceOpen = -1;
        }
    }

    // Staff labels.
    const bool bFirstOfPart = m_pPage && m_pPage->IsFirstPage() && m_pPage->IsFirstLine(this);
    const int nLabels = PageDrawProperty(m_pPage, kPageDrawLabels, 0);
    // The label's x includes the left margin and leaves out the line's indent, which is applied
    // only after the labels.
    const int nLabelX = m_nLabelOffset + (m_pPage ? m_pPage->GetTemplate().m_nLeftMargin : 0);
    // Ossia staves and staves without a model staff go unlabelled.
    for (const auto& pStaff : m_staves) {
        if (pStaff->IsOssia() || !pStaff->GetStaff())
            continue;
        const CStaff& staff = *pStaff->GetStaff();
        switch (nLabels) {
        // Full names on the first line of the part and short names on the lines after it. This is
        // also what a missing property gives.
        case 0:
            if (bFirstOfPart)
                painter.DrawStaffLabel(pStaff.get(), staff.GetName(), nLabelX, false);
            else
                painter.DrawStaffLabel(pStaff.get(), staff.GetShortName(), nLabelX, true);
            break;
        // Full names on the first line only.
        case 1:
            if (bFirstOfPart)
                painter.DrawStaffLabel(pStaff.get(), staff.GetName(), nLabelX, false);
            break;
        // Short names on each line, the first included.
        case 2:
            painter.DrawStaffLabel(pStaff.get(), staff.GetShortName(), nLabelX, true);
            break;
        // Short names on the first line only.
        case 3:
            if (bFirstOfPart)
                painter.DrawStaffLabel(pStaff.get(), staff.GetShortName(), nLabelX, true);
            break;
        // The display index counts from 0, so the top staff with index 0 is labelled "1.".
        case 4: {
            CString number;
            number.Format("%i.", pStaff->GetDisplayIndex() + 1);
            painter.DrawStaffLabel(pStaff.get(), number, nLabelX, true);
            break;
        }
        // Other values leave the line without labels.
        default:
            break;
        }
    }

    painter.PushOrigin();
    // The indent moves the staves but not the labels above. With the origin at 100 and an indent
    // of 40 the staves start at 140.
    painter.SetOriginX(painter.GetOriginX() + m_nLeftIndent);
    // The staves go first in a pass of their own. Their Draw also lays out a staff that is not
    // laid out yet, which fills the object lists that the next loop walks. It also keeps the lines
    // of a lower staff from covering objects that reach down from the staff above.
    for (const auto& pStaff : m_staves)
        pStaff->Draw(painter, pContext, m_bars);

    // The tempo curve goes on from the level the previous line ended at.
    CZAVSystem* pPrevLine
        = m_pPage && pContext && pContext->IsTempoEditing() ? m_pPage->PrevLine(this, true) : nullptr;
    // Null on a line without a predecessor and whenever the tempo is not being edited.
    CZAVStaff* pPrevStaff = pPrevLine ? pPrevLine->GetFirstMainStaff() : nullptr;
    CZAVStaff* pTempoStaff = GetFirstMainStaff();
    const bool bLyrics = PageDrawProperty(m_pPage, kPageDrawLyricsHidden, 0) == 0;
    for (const auto& pStaff : m_staves) {
        pStaff->DrawObjects(painter, pContext, pClip);
        if (bLyrics)
            pStaff->DrawLyrics(painter);
        if (pContext && pContext->IsVelocityEditing())
            pStaff->DrawVelocityOverlay(painter);
        // The tempo belongs to the whole line, so its curve is drawn once, on the first main
        // staff.
        if (pContext && pContext->IsTempoEditing() && pStaff.get() == pTempoStaff)
            pStaff->DrawTempoOverlay(painter, m_bars, pPrevStaff);
    }
    // The barlines of the whole line are drawn once, from the first staff: a barline draws only
    // from the first staff of its line, and its strokes run down from there through the staves.
    m_staves.front()->DrawWideObjects(painter, pClip);

    if (pContext) {
        // The editing aids come last, so that they lie on top of the music.
        const unsigned mode = GetPaletteModeBits();
        const bool bCurrent = pContext->GetCurrentLine() == this;
        if (bCurrent && (mode & kPageDrawAnchorMode)) {
            // The current staff is checked against this line, since the context hands out the line
            // and the staff separately.
            if (CZAVStaff* pStaff = pContext->GetCurrentStaff(); pStaff && FindStaff(pStaff) >= 0)
                pStaff->DrawAnchors(painter);
        }
        if (bCurrent && (mode & kPageDrawMarkerMode)) {
            // The triangles are placed from the first staff's origin, so the painter has to be set
            // back to it after the loops above.
            painter.SetStaff(GetFirstStaff());
            painter.SyncStaffOrigin();
            for (int nIndex : m_staffSlots)
                if (CZAVStaffSlot* pSlot = GetStaffSlot(nIndex))
                    pSlot->m_marker = painter.DrawMarkerTriangle(0, pSlot->m_nY);
        }
    }
    // Origin and colour are restored here, so the next line of the page starts from the same
    // origin as this one did.
    painter.PopOrigin();
    painter.PopColors(1);
}

void CZAVSystem::DrawSelectionBars(CScorePainter& painter)
{
    if (!m_staves.empty())
        painter.DrawLineSelectionBars(GetFirstStaff(), GetLastStaff());
}

void CZAVSystem::DrawSelectionFill(CScorePainter& painter)
{
    if (!m_staves.empty())
        painter.DrawLineSelectionFill(GetFirstStaff(), GetLastStaff());
}

// --- Staff ---------------------------------------------------------------------------------------

void CZAVStaff::Draw(
    CScorePainter& painter, IPageDrawContext* pContext, const std::vector<CZAVBarSlot>& barSlots)
{
    painter.PushOrigin();
    painter.SetStaff(this);
    painter.SyncStaffOrigin();
    // The layout is put off until the staff is first drawn. LayoutMeasures sets m_bLaidOut, and
    // ClearDrawnObjects resets it to have the staff laid out again. For an ossia it also finds the
    // ranges, so they are read only after it.
    if (!m_bLaidOut) {
        LayoutMeasures(barSlots, false);
        painter.SetOssiaRanges(PageDrawRanges(*this));
    }
    RefreshBounds(painter);
    const bool bOssia = IsOssia();
    // The clip limits the staff lines and event marks to the ossia's ranges and is lifted at the
    // end. The drawn objects come later without it, because the layout has already dropped those
    // outside the ranges.
    if (bOssia)
        painter.ClipToOssiaRanges(PageDrawRanges(*this));
    // Anchors are built only when the current staff is drawn in anchor mode. That has to follow
    // the layout, since they are made from the drawn objects. A link of -1 means the anchor has
    // none.
    if (pContext && (GetPaletteModeBits() & kPageDrawAnchorMode) && pContext->GetCurrentStaff() == this) {
        if (!m_bAnchorsBuilt)
            BuildAnchors();
        for (int nIndex : m_anchors)
            if (CChunkAnchor* pAnchor = m_pAnchorPool ? m_pAnchorPool->Get(nIndex) : nullptr)
                if (pAnchor->GetLink() != -1)
                    painter.DrawAnchorLink(*pAnchor);
    }
    const int nFlags = PageDrawColourFlags(pContext, this);
    painter.PushObjectColor(nFlags, -1, 0);
    painter.PushOrigin();
    // Each measure draws from the origin, which then moves right by its width. Widths of 300 and
    // 200 put the first three measures at 0, 300 and 500.
    for (const CMeasure* pMeasure : m_measures) {
        painter.SetStaff(this);
        pMeasure->DrawStaffLines(painter, nFlags, 0);
        painter.SetOriginX(painter.GetOriginX() + pMeasure->GetWidth());
    }
    // This takes the origin back to the staff's left edge, undoing the steps from measure to
    // measure.
    painter.PopOrigin();
    // The events' records hold x from the staff's left edge.
    for (const CMeasure* pMeasure : m_measures)
        pMeasure->DrawVerticalEventMarks(painter);
    painter.PopOrigin();
    painter.PopColors(1);
    if (bOssia)
        painter.ClearClip();
}

void CZAVStaff::DrawObjects(CScorePainter& painter, IPageDrawContext* pContext, const CRect* pClip)
{
    // Draw has restored its origin and other staves have been drawn since, so the painter is
    // pointed at this staff again.
    painter.SetStaff(this);
    painter.SyncStaffOrigin();
    const int nFlags = PageDrawColourFlags(pContext, this);
    for (int nIndex : m_drawnObjects)
        if (CDrawnObject* pObject = m_pDrawnPool ? m_pDrawnPool->Get(nIndex) : nullptr)
            pObject->Draw(painter, nFlags, pClip, 0);
}

void CZAVStaff::DrawLyrics(CScorePainter& painter)
{
    if (!m_pDrawnPool)
        return;
    painter.SetStaff(this);
    painter.SyncStaffOrigin();
    const DWORD verticalEvent = MakeZAVTag("vert");
    // Only vertical events among the staff objects draw links, but each is given its direct
    // neighbours in the list whatever their tag. A neighbour is null at either end of the list.
    for (std::size_t i = 0; i < m_staffObjects.size(); ++i) {
        CDrawnObject* pObject = m_pDrawnPool->Get(m_staffObjects[i]);
        if (!pObject || !pObject->GetChunk() || pObject->GetChunk()->GetTag() != verticalEvent)
            continue;
        const CDrawnObject* pPrevious = i > 0 ? m_pDrawnPool->Get(m_staffObjects[i - 1]) : nullptr;
        const CDrawnObject* pNext
            = i + 1 < m_staffObjects.size() ? m_pDrawnPool->Get(m_staffObjects[i + 1]) : nullptr;
        pObject->DrawVerticalLink(painter, pPrevious, pNext);
    }
}

void CZAVStaff::DrawWideObjects(CScorePainter& painter, const CRect* pClip)
{
    painter.SetStaff(this);
    painter.SyncStaffOrigin();
    // The clip rectangle picks the colour here: black when the whole page is drawn without one,
    // normal otherwise.
    const int nFlags = pClip ? kPageDrawNormal : kPageDrawBlack;
    for (int nIndex : m_wideObjects)
        if (CDrawnObject* pObject = m_pDrawnPool ? m_pDrawnPool->Get(nIndex) : nullptr)
            pObject->Draw(painter, nFlags, pClip, 0);
}

// Only handles that exist are drawn. Draw has built them by now, as it runs earlier in the same
// pass under the same mode.
void CZAVStaff::DrawAnchors(CScorePainter& painter)
{
    painter.SetStaff(this);
    painter.SyncStaffOrigin();
    for (int nIndex : m_anchors)
        if (CChunkAnchor* pAnchor = m_pAnchorPool ? m_pAnchorPool->Get(nIndex) : nullptr)
            painter.DrawAnchorHandle(*pAnchor);
}

} // namespace qm
