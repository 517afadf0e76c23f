// CStatusBarMac: the status bar a frame shows under its view: four text panes, five command
// buttons, a drop-down button with the status-bar menu and the tool-search field.
#pragma once

#include "framework/windows/wnd.h"

#include <QWidget>

#include <vector>

class QAbstractItemModel;
class QLineEdit;
class QToolButton;

namespace qm {

class CFrameWnd;
class CToolSearchWidget;

enum : UINT {
    kStatusBarPaneCount = 10,
    kStatusBarMenuId = 63577,
    kStatusBarPaneCommand = 32876,
    kStatusBarPane1Flag = 0x200,
    kStatusBarPane2Flag = 0x300,
};

class CStatusBarMac : public QWidget, public CWnd
{
    DECLARE_DYNAMIC(CStatusBarMac)
public:
    CStatusBarMac();
    ~CStatusBarMac() override;

    using CWnd::Create;
    BOOL Create(CFrameWnd* pFrame, int nPaneCount);
    void SetPaneText(int nIndex, const char* lpszText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;
    // Minimum width; 0 or less also hides the pane.
    void SetPaneWidth(int nIndex, int nWidth);
    void EnablePanes(BOOL a, BOOL b, BOOL c, BOOL d, BOOL e);
    CString GetEditText() const;
    void SetEditText(const char* lpszText);
    void FocusEdit();

    int GetPaneCount() const { return m_nCount; }
    QToolButton* GetPane(int nIndex) const;
    QLineEdit* GetSearchField() const { return m_pSearch; }
    CToolSearchWidget* GetToolSearch() const { return m_pToolSearch; }
    CFrameWnd* GetFrame() const { return m_pFrame; }
    // The view mode of the score its frame shows (horizontal, vertical, facing or long view), as
    // the frame's view last stored it; -1 until then.
    void SetViewMode(int nMode) { m_nViewMode = nMode; }
    int GetViewMode() const { return m_nViewMode; }

private:
    // Adds the flag to the application's flags word, then triggers the pane command.
    void OnPaneClicked(UINT nFlag);
    // Gives the keyboard to the active document window's view.
    void FocusActiveView();

    int m_nCount = 0;
    std::vector<QToolButton*> m_panes;
    QLineEdit* m_pSearch = nullptr;
    CToolSearchWidget* m_pToolSearch = nullptr;
    CFrameWnd* m_pFrame = nullptr;
    int m_nViewMode = -1;
};

// The completion model of the status bar's search field (the main window's tool list).
void SetStatusBarToolListModel(QAbstractItemModel* pModel);

} // namespace qm
