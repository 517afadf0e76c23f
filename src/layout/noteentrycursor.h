// CNoteEntryCursor: the grey ghost head (with the ledger lines it would need) that follows the
// pointer over the current staff while a note tool is active. It is drawn in exclusive-or, so
// drawing it again at the same place takes it away: the score context erases it at the previous
// point and draws it at the current one without repainting the page.
#pragma once

#include "framework/core/rect.h"

namespace qm {

class CDC;
class CScorePainter;
class CZAVStaff;

class CNoteEntryCursor
{
public:
    explicit CNoteEntryCursor(CScorePainter* pPainter = nullptr)
        : m_pPainter(pPainter)
    {
    }

    void SetPainter(CScorePainter* pPainter) { m_pPainter = pPainter; }
    // A pass of its own on the context: the ghost at the current point, or at the previous one
    // (which erases what was drawn there).
    void Show(CDC* pDC, int nStaffLeft, CZAVStaff* pStaff, bool bTablature);
    void Hide(CDC* pDC, int nStaffLeft, CZAVStaff* pStaff, bool bTablature);
    void DrawAtCurrent(int nStaffLeft, CZAVStaff* pStaff, bool bTablature);
    void DrawAtPrevious(int nStaffLeft, CZAVStaff* pStaff, bool bTablature);

    int GetPosition() const { return m_nPosition; }
    void SetShown(bool bShown) { m_bShown = bShown; }
    bool IsShown() const { return m_bShown; }
    // Device point and page point of the pointer.
    void SetCurrent(const CPoint& device, const CPoint& page)
    {
        m_currentDevice = device;
        m_currentPage = page;
    }
    const CPoint& GetCurrentDevice() const { return m_currentDevice; }
    const CPoint& GetCurrentPage() const { return m_currentPage; }
    // The current points become the previous ones.
    void CommitCurrent()
    {
        m_previousDevice = m_currentDevice;
        m_previousPage = m_currentPage;
    }
    int GetPreviousSkip() const { return m_nPreviousSkip; }
    int GetCurrentSkip() const { return m_nCurrentSkip; }
    void SetPreviousSkip(int n) { m_nPreviousSkip = n; }
    void SetCurrentSkip(int n) { m_nCurrentSkip = n; }

private:
    void DrawInPass(CDC* pDC, bool bCurrent, int nStaffLeft, CZAVStaff* pStaff, bool bTablature);
    void DrawAt(const CPoint& device, const CPoint& page, int& nSkip, bool bCurrent, int nStaffLeft,
        CZAVStaff* pStaff, bool bTablature);

    int m_nPosition = 0;
    CPoint m_previousDevice;
    CPoint m_previousPage;
    CPoint m_currentDevice;
    CPoint m_currentPage;
    CScorePainter* m_pPainter = nullptr;
    int m_nPreviousSkip = 1;
    int m_nCurrentSkip = 0;
    bool m_bShown = false;
};

} // namespace qm
