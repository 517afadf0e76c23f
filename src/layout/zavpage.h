// CZAVPage: one laid-out page of a part: its own copy of the page template, its number, the lines
// placed on it and the height they use, and the room kept above the first line for the headings.
#pragma once

#include "framework/core/rect.h"
#include "layout/pagetemplate.h"

#include <memory>
#include <vector>

namespace qm {

class CBitmap;
class CEditTransaction;
class CString;
class IPageDrawContext;
class CPart;
class CStaff;
class CScorePainter;
class CScoreSelection;
class CSystem;
class CZAVStaff;
class CZAVSystem;

class CZAVPage
{
public:
    // Height kept for the first and the second page heading on a part's first page.
    static constexpr int TITLE_HEIGHT = 4572;
    static constexpr int CREDIT_HEIGHT = 3048;

    CZAVPage(const CPageTemplate& pageTemplate, int nPageNumber, CPart* pPart);
    ~CZAVPage();
    CZAVPage(const CZAVPage&) = delete;
    CZAVPage& operator=(const CZAVPage&) = delete;

    const CPageTemplate& GetTemplate() const { return m_template; }
    CPart* GetPart() const { return m_pPart; }
    int GetPageNumber() const { return m_nPageNumber; }
    int GetScorePageIndex() const { return m_nScorePageIndex; }
    void SetScorePageIndex(int nIndex) { m_nScorePageIndex = nIndex; }
    int GetUsedHeight() const { return m_nUsedHeight; }
    int GetTitleHeight() const { return m_nTitleHeight; }
    void SetTitleHeight(int nHeight) { m_nTitleHeight = nHeight; }
    int GetCreditHeight() const { return m_nCreditHeight; }
    void SetCreditHeight(int nHeight) { m_nCreditHeight = nHeight; }

    // Width and height of the template.
    void GetSize(int& nWidth, int& nHeight) const;
    int GetPrintableWidth() const { return m_template.GetPrintableWidth(); }
    int GetPrintableHeight() const { return m_template.GetPrintableHeight(); }

    // --- Lines ---------------------------------------------------------------------------------
    // Fits the line to the page and places it below the others; false (the line stays with the
    // caller) when a later line does not fit or its first bar starts a new page. A first line is
    // always taken, squeezed when it is taller than the page.
    bool AddLine(std::unique_ptr<CZAVSystem>& pLine);
    // The page's height becomes what its first line needs (single-line mode).
    void FitHeightToFirstLine();
    int GetLineCount() const { return int(m_lines.size()); }
    // The line, laid out: a deferred layout pass of the page runs first (so do the finders below,
    // for the page where they find a line).
    CZAVSystem* GetLine(int nIndex) const;
    // The line as broken and placed, without running a deferred layout pass: for callers that read
    // only its bars and geometry.
    CZAVSystem* PeekLine(int nIndex) const;
    int IndexOfLine(const CZAVSystem* pLine) const;
    bool IsFirstLine(const CZAVSystem* pLine) const;
    bool IsLastLine(const CZAVSystem* pLine) const;
    CZAVSystem* NextLine(const CZAVSystem* pLine, bool bCrossPages) const;
    CZAVSystem* PrevLine(const CZAVSystem* pLine, bool bCrossPages) const;
    CZAVSystem* FindLineOfBar(const CSystem* pBar) const;
    CZAVSystem* FindLineOfBarIndex(int nIndex) const;
    CZAVSystem* FindLineOfBarNumber(int nNumber) const;
    // Title height + credit height + top margin + the heights of the lines above it.
    int GetLineTop(const CZAVSystem* pLine) const;

    // Every line whose first bar has at least the index and that shows the staff deletes it.
    void DeleteStaffFromLines(CEditTransaction* pTransaction, const CStaff* pStaff, int nFirstBar);

    // --- Pages ---------------------------------------------------------------------------------
    bool IsFirstPage() const;
    CZAVPage* GetNextPage() const;
    CZAVPage* GetPrevPage() const;
    // The layout pass of every line (LayoutStaves without keeping objects).
    void LayoutStaves();
    // The layout pass waits until the page's lines are first asked for, drawn or hit tested; the
    // result is the one LayoutStaves gives at once.
    void DeferLayout() { m_bLayoutPending = true; }
    bool IsLayoutPending() const { return m_bLayoutPending; }
    // Runs a deferred layout pass.
    void EnsureLaidOut() const;
    // The page image this page was recognised from: its file and the page inside it; false when
    // the part has none for the page.
    bool GetPageImageInfo(CString& strPath, int& nImagePage) const;
    // The size text of the template.
    CString DescribeTemplate() const { return m_template.DescribeSize(); }

    // --- Drawing (zavpagefurniture.cpp) -------------------------------------------------------
    // The page number (document properties 8244 which pages, 8245 alignment, 8246 top or bottom,
    // 8300 the first number) and, on a page with room for them, the title (with the part's name
    // when the score has several parts) and the composer line.
    void DrawFurniture(CScorePainter& painter) const;
    // The page with its frame and furniture, then its lines (zavpagedrawing.cpp). Without a
    // context the editing aids are left out; a clip (device units) skips objects outside it.
    void Draw(CScorePainter& painter, IPageDrawContext* pContext, const CRect* pClip);
    // The page image under the music, or the text in its place without one.
    void DrawBackground(
        CScorePainter& painter, CBitmap* pBitmap, const CRect& clip, const CString& textLines) const;

    // --- Painter metrics and hit testing --------------------------------------------------------
    // Registers the page, its lines and staves in the painter's layout cache.
    void PrepareMetrics(CScorePainter& painter);
    // Every staff's bounds from the painter's cache, without drawing.
    void RefreshStaffBounds(CScorePainter& painter);
    // Positions for hit tests hold a page x and a device y. The nearest staff of all lines (the
    // earlier line on ties); always true.
    bool FindNearestStaff(
        const CPoint& position, CScorePainter& painter, CZAVStaff** ppStaff, CZAVSystem** ppLine) const;
    // The first staff whose band holds the position.
    bool FindStaffAt(
        const CPoint& position, CScorePainter& painter, CZAVStaff** ppStaff, CZAVSystem** ppLine) const;
    // The staff operations for every staff of every line.
    void SelectMeasuresInRect(CScoreSelection& selection, CScorePainter& painter) const;
    void SelectObjectsInRect(
        CScoreSelection& selection, CScorePainter& painter, unsigned nMode, int nToolId, int nExtra) const;
    void SelectAllObjectsInRect(CScoreSelection& selection, CScorePainter& painter) const;

private:
    int IndexInPart() const;

    CPageTemplate m_template;
    std::vector<std::unique_ptr<CZAVSystem>> m_lines;
    int m_nUsedHeight = 0;
    int m_nPageNumber;
    int m_nScorePageIndex = -1;
    CPart* m_pPart;
    int m_nTitleHeight = 0;
    int m_nCreditHeight = 0;
    mutable bool m_bLayoutPending = false;
};

} // namespace qm
