/*
 * Builds and runs a frame's status bar: a row of pane buttons addressed by index, plus a
 * tool-search field. Create has to run first, since it makes the buttons, the layout and the
 * connections; until then GetPane finds nothing, and the methods that go through it do nothing or
 * return an empty text. A click on pane 1 or 2 leaves a flag with the application and triggers one
 * shared command, while choosing a tool sends the focus back to the active view. The completion
 * model is kept at file level and is read when a bar is created.
 */
#include "framework/docview/statusbarmac.h"
#include "framework/widgets/toolsearchwidget.h"

#include "framework/controls/qmtoolbtn.h"
#include "framework/core/globals.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/view.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/controlid.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/menu.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/winapp.h"
#include "framework/windows/windowfunctions.h"
#include "resources/iconresources.h"
#include "resources/menutemplates.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace qm {

namespace {

constexpr char kStatusBarPaneStyle[] = "QToolButton { border: none; }";
constexpr char kStatusBarDropDownStyle[]
    = "QToolButton { border: none; padding-right: 5px;}QToolButton::menu-indicator {image: "
      "url(:icons/midiconsole/arrow_up.svg);width: 6px; height: 5px;subcontrol-origin: padding;right: "
      "1px}QToolButton::menu-indicator:hover {image: "
      "url(:icons/midiconsole/arrow_over.svg);}QToolButton::menu-indicator:pressed, "
      "QToolButton::menu-indicator:open {image: url(:icons/midiconsole/arrow_down.svg);}QToolButton::menu-"
      "indicator:disabled {image: url(:icons/midiconsole/arrow_grey.svg);}";
// Indexed by pane number minus 4, so pane 4 gets 906 and pane 8 gets 902.
constexpr int kStatusBarButtonIds[] = { 906, 904, 905, 903, 902 };
constexpr int kStatusBarSearchMaxWidth = 250;
constexpr int kStatusBarPane0MinWidth = 50;

// A QPointer turns null when the model is destroyed, so a bar created after that goes without a
// model instead of using a dangling one.
QPointer<QAbstractItemModel> g_statusBarToolModel;

// The popup of a menu template as a CMenu whose items are the command actions; null for an id
// without a template.
QMenu* StatusBarBuildPopupMenu(int nMenuId, QWidget* pParent)
{
    auto* pMenu = new CMenu(pParent);
    if (!pMenu->LoadMenu(UINT(nMenuId))) {
        delete pMenu;
        return nullptr;
    }
    return pMenu;
}

} // namespace

void SetStatusBarToolListModel(QAbstractItemModel* pModel)
{
    // A bar takes the model in its Create, so this has to be called before that; bars that already
    // exist keep what they have.
    g_statusBarToolModel = pModel;
}

IMPLEMENT_DYNAMIC(CStatusBarMac, CWnd)

CStatusBarMac::CStatusBarMac()
    : QWidget(nullptr)
{
}

CStatusBarMac::~CStatusBarMac()
{
    // The widget is this object: the window part must not schedule it for deletion again.
    m_bOwnsWidget = FALSE;
    Detach();
}

BOOL CStatusBarMac::Create(CFrameWnd* pFrame, int nPaneCount)
{
    // This object is both the QWidget and the CWnd, so the window part is bound to the object
    // itself.
    BindWidget(this);
    m_pContainerWidget = this;
    m_pFrame = pFrame;
    qm::SetDlgCtrlID(this, ControlID { 0xE801, kind::GroupBox });
    // A negative count becomes 0, which gives a bar with only the search field.
    m_nCount = std::max(0, nPaneCount);
    setObjectName(QStringLiteral("CStatusBarMac"));
    EnsureIconResources();

    for (int i = 0; i < m_nCount; ++i) {
        QToolButton* pPane = nullptr;
        // These bounds match the five entries of kStatusBarButtonIds; a wider range needs a longer
        // table, or the index i - 4 runs past its end.
        if (i >= 4 && i <= 8) {
            pPane = new CQMToolBtn(QSize(30, 20), kStatusBarButtonIds[i - 4], this, 0, true);
        } else {
            pPane = new QToolButton(this);
            if (i == 9) {
                pPane->setPopupMode(QToolButton::InstantPopup);
                pPane->setStyleSheet(QString::fromLatin1(kStatusBarDropDownStyle));
            } else {
                pPane->setStyleSheet(QString::fromLatin1(kStatusBarPaneStyle));
            }
        }
        m_panes.push_back(pPane);
    }

    m_pToolSearch = new CToolSearchWidget(this);
    m_pToolSearch->setMaximumWidth(kStatusBarSearchMaxWidth);
    m_pSearch = m_pToolSearch->GetLineEdit();
    if (g_statusBarToolModel)
        m_pToolSearch->SetModel(g_statusBarToolModel);
    // The chosen tool is used in the view: its keys (Escape, the note names) must reach it at once,
    // not a window with no focus widget.
    QObject::connect(m_pToolSearch, &CToolSearchWidget::Activated, this,
        GuardedSlot("tool search", [this] { FocusActiveView(); }));

    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pToolSearch);
    if (m_nCount > 0) {
        m_panes[0]->setMinimumWidth(kStatusBarPane0MinWidth);
        pLayout->addWidget(m_panes[0]);
    }
    // The stretch takes up the spare width, which keeps the search field and pane 0 at one end and
    // the other panes at the opposite end.
    pLayout->addStretch(1);
    for (int i = 1; i < m_nCount; ++i)
        pLayout->addWidget(m_panes[size_t(i)]);

    if (m_nCount > 1)
        QObject::connect(m_panes[1], &QToolButton::clicked, this,
            GuardedSlot("status pane", [this] { OnPaneClicked(kStatusBarPane1Flag); }));
    if (m_nCount > 2)
        QObject::connect(m_panes[2], &QToolButton::clicked, this,
            GuardedSlot("status pane", [this] { OnPaneClicked(kStatusBarPane2Flag); }));
    // Pane 9 exists only from a count of 10 upwards. If the template can't be loaded, the button
    // stays without a menu.
    if (m_nCount >= 10) {
        if (QMenu* pMenu = StatusBarBuildPopupMenu(int(kStatusBarMenuId), m_panes[9]))
            m_panes[9]->setMenu(pMenu);
    }
    return TRUE;
}

void CStatusBarMac::FocusActiveView()
{
    // Either step can give null, for instance when no view is active; the focus then stays where
    // it is.
    CFrameWnd* pActive = m_pFrame ? m_pFrame->GetActiveFrame() : nullptr;
    if (CView* pView = pActive ? pActive->GetActiveView() : nullptr)
        pView->SetFocus();
}

void CStatusBarMac::OnPaneClicked(UINT nFlag)
{
    // The flag is added before the trigger, so that the command's handler already finds it.
    if (CWinApp* pApp = AfxGetApp())
        pApp->AddFlags(nFlag);
    if (QMQtAction* action = QMQtActionManager::Instance()->FindAction(int(kStatusBarPaneCommand)))
        action->trigger();
}

QToolButton* CStatusBarMac::GetPane(int nIndex) const
{
    // The other methods rely on this range check and test for null instead of checking the index
    // themselves.
    return (nIndex >= 0 && nIndex < m_nCount) ? m_panes[size_t(nIndex)] : nullptr;
}

void CStatusBarMac::SetPaneText(int nIndex, const char* lpszText, BOOL bUpdate)
{
    QToolButton* pPane = GetPane(nIndex);
    if (!pPane)
        return;
    // The same text again needs no painting, least of all the synchronous kind.
    const QString text = QString::fromUtf8(lpszText ? lpszText : "");
    if (text == pPane->text())
        return;
    pPane->setText(text);
    // Without bUpdate the new text appears when Qt next paints the button; with it the bar is
    // redrawn at once.
    if (bUpdate) {
        InvalidateRect(nullptr, TRUE);
        RedrawWindow();
    }
}

CString CStatusBarMac::GetPaneText(int nIndex) const
{
    QToolButton* pPane = GetPane(nIndex);
    return pPane ? CString(pPane->text().toUtf8().constData()) : CString();
}

void CStatusBarMac::SetPaneWidth(int nIndex, int nWidth)
{
    QToolButton* pPane = GetPane(nIndex);
    if (!pPane)
        return;
    pPane->setMinimumWidth(std::max(0, nWidth));
    // Hiding is one-way here: a later positive width sets the minimum but does not show the pane
    // again.
    if (nWidth <= 0)
        pPane->hide();
}

void CStatusBarMac::EnablePanes(BOOL a, BOOL b, BOOL c, BOOL d, BOOL e)
{
    const BOOL flags[] = { a, b, c, d, e };
    for (int i = 0; i < 5; ++i) {
        // The flags a to e belong to panes 4 to 8; a bar with fewer panes skips those it lacks.
        if (QToolButton* pPane = GetPane(4 + i))
            pPane->setEnabled(flags[i] != FALSE);
    }
}

CString CStatusBarMac::GetEditText() const
{
    return m_pToolSearch ? CString(m_pToolSearch->GetText().toUtf8().constData()) : CString();
}

void CStatusBarMac::SetEditText(const char* lpszText)
{
    if (m_pToolSearch)
        m_pToolSearch->SetText(QString::fromUtf8(lpszText ? lpszText : ""));
}

void CStatusBarMac::FocusEdit()
{
    if (!m_pToolSearch)
        return;
    m_pToolSearch->setFocus();
    // With the old text selected, the next typed character replaces it.
    m_pToolSearch->SelectAll();
}

} // namespace qm
