// CBlueTabBar: the ribbon-like bar at the top of the main window, a tool bar holding one tab
// widget whose pages carry rows of command buttons. Pages are addressed by one-bit flags; any
// other value addresses no page.
#pragma once

#include <QSize>
#include <QString>
#include <QToolBar>

#include <map>
#include <memory>
#include <vector>

class QHBoxLayout;

namespace Ui {
class CBlueTabBar;
}

namespace qm {

class CQMToolBtn;
class QMQtBluePageWidget;
class QMQtBlueTabWidget;

enum BlueTabPage : int {
    kBlueTabInputOutput = 1,
    kBlueTabNoteEditor = 2,
    kBlueTabTools = 4,
    kBlueTabPlayback = 8,
    kBlueTabImageEditor = 16,
    kBlueTabPrintPreview = 32,
};

// The standard size of a tab page's buttons.
constexpr int kBlueTabButtonSize = 44;

class CBlueTabBar : public QToolBar
{
public:
    struct ButtonEntry
    {
        int nCommandId;
        QSize size;
    };

    explicit CBlueTabBar(QWidget* pParent = nullptr);
    ~CBlueTabBar() override;

    // The page of a flag; null for another value.
    QWidget* GetPage(int nFlag) const;
    // A new tool button of that size bound to the command, appended to the page's buttons; null
    // (and no button) for a value that is no page.
    QWidget* AddButton(int nFlag, int nCommandId, const QSize& size);
    // One row of buttons, spaced by 3 pixels, appended to the page's buttons.
    void AddButtonGroup(int nFlag, const std::vector<ButtonEntry>& buttons);
    // A vertical line in the theme's separator colour, with a quarter of a button's width free on
    // either side.
    void AddSeparator(int nFlag);
    // A spacer that takes the free width.
    void AddStretch(int nFlag);
    // Inserts the widget among the page's buttons at the index; -1 or an index past the end
    // appends.
    void InsertWidget(int nFlag, QWidget* pWidget, int nIndex);
    // The first tool button bound to the command among the page's buttons, nested rows included
    // (depth first, in layout order); null when there is none.
    CQMToolBtn* FindButton(int nFlag, int nCommandId) const;

    // The flag of the current tab; 1 when the current tab has none or there is no current tab.
    int GetCurrentPage() const;
    // Makes the page the current tab; another value, or a page whose tab is hidden, leaves the
    // current tab.
    void SelectPage(int nFlag);
    // Showing puts a hidden page's tab back at the end, with its text; hiding takes the tab away.
    void ShowPage(int nFlag, bool bShow);
    // Enables or disables the pages and tabs of every flag set in the mask.
    void EnablePages(int nMask, bool bEnable);

    QMQtBlueTabWidget* GetTabWidget() const;
    // The widget the form is built on, the bar's only widget.
    QWidget* GetFormWidget() const { return m_pFormWidget; }

private:
    QMQtBluePageWidget* GetBluePage(int nFlag) const;
    QHBoxLayout* GetButtonLayout(int nFlag) const;

    std::unique_ptr<Ui::CBlueTabBar> m_pForm;
    QWidget* m_pFormWidget;
    std::map<int, QString> m_tabTexts;
};

} // namespace qm
