// CScrollBar: the scroll-bar control over a QScrollBar (or another QAbstractSlider). Positions
// and ranges set by the program are set with the widget's signals blocked.
#pragma once

#include "framework/windows/wnd.h"

#include <QObject>

class QAbstractSlider;

namespace qm {

class CScrollBar : public QObject, public CWnd
{
    DECLARE_DYNAMIC(CScrollBar)
public:
    CScrollBar();
    ~CScrollBar() override;

    int GetScrollPos() const;
    // Answers 1.
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
    // Writes the range to the pointers that are not null.
    void GetScrollRange(int* lpMinPos, int* lpMaxPos) const;
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    // Applies the masked parts of the record; answers TRUE.
    BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);

    int GetPageSize() const { return m_nPageSize; }

protected:
    QAbstractSlider* GetSlider() const;
    // Makes the scroll area that holds the bar lay its scroll bars out anew.
    void RefreshScrollArea() const;

    int m_nPageSize = 100;
};

} // namespace qm
