/*
 * Runs the popup that undoes or redoes several groups with one click. The factory builds a
 * frameless window and OnInitDialog binds the list and routes pointer events. The list marks rows
 * and reports back through the same OnMouseMove that receives real pointer moves, so that method
 * tells the two apart by coordinates. A click reaches OnSelChange, which runs as many steps as
 * there are marked rows, while a loss of activation reaches OnActivate. SetCommand needs the
 * window to exist, because it writes the label at once.
 */
#include "dialogs/dialogundoredo.h"

#include "editing/undostack.h"
#include "framework/docview/framewnd.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/widgethelpers.h"
#include "framework/windows/wndmessagemap.h"
#include "resources/resourcestrings.h"
#include "shell/quavermont4doc.h"
#include "shell/undosteps.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

// The popup's form, named as a Designer form's class would be.
namespace Ui {

class CDialogUndoRedo
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    qm::QMQtAutoSizeListWidget* listWidget = nullptr;
    QLabel* label = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CDialogUndoRedo"));
        verticalLayout = new QVBoxLayout(pDialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // A margin keeps the list off the window's edge, where the list's reports (-1, row) and
        // (0, 0) could not be told from a real point.
        verticalLayout->setContentsMargins(1, 1, 1, 1);
        listWidget = new qm::QMQtAutoSizeListWidget(pDialog);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        // Several rows are marked together, from the first down to the pointer; single selection
        // would keep just one.
        listWidget->setSelectionMode(QAbstractItemView::MultiSelection);
        verticalLayout->addWidget(listWidget, 1);
        label = new QLabel(QStringLiteral("Undo 1 action"), pDialog);
        label->setObjectName(QStringLiteral("label"));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        verticalLayout->addWidget(label);
    }
};

} // namespace Ui

namespace qm {

namespace {

// Lets every pointer move over the list through with its accepted flag cleared, so that it also
// reaches the popup.
class CMovePassOnFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::MouseMove)
            pEvent->setAccepted(false);
        // The base returns false, so the list still handles the move itself.
        return QObject::eventFilter(pWatched, pEvent);
    }
};

// The two plural texts carry a "%i" that OnMouseMove replaces with the count; the two texts for
// one action are shown as they are.
constexpr UINT kIdsUndoActions = 61600;
constexpr UINT kIdsRedoActions = 61601;
constexpr UINT kIdsUndoOneAction = 61602;
constexpr UINT kIdsRedoOneAction = 61603;
constexpr int kPopupWidth = 200;
constexpr int kLabelHeight = 19;

} // namespace

template <> QMQtDialog* CDialogUndoRedoQtDialogFactory::operator()() const
{
    QMQtDialog* pWindow = MakeFormDialog<Ui::CDialogUndoRedo>(GetDialog());
    // Qt::Dialog and Qt::Popup both contain the Qt::Window bit. Clearing Dialog first and then
    // setting Popup leaves that bit set; in the reverse order the clearing would take it away
    // again.
    pWindow->setWindowFlag(Qt::Dialog, false);
    pWindow->setWindowFlag(Qt::Popup, true);
    pWindow->setMouseTracking(true);
    if (auto* pUi = pWindow->GetFormUi<Ui::CDialogUndoRedo>()) {
        CWnd::SetControlId(pUi->listWidget, CDialogUndoRedo::IDC_LIST);
        CWnd::SetControlId(pUi->label, CDialogUndoRedo::IDC_LABEL);
        // The popup's height comes from the number of groups, down to a single row.
        pUi->listWidget->setMinimumHeight(1);
    }
    return pWindow;
}

BEGIN_MESSAGE_MAP(CDialogUndoRedo, CDialog)
ON_WM_ACTIVATE()
ON_CONTROL(LBN_SELCHANGE, CDialogUndoRedo::IDC_LIST, OnSelChange)
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CDialogUndoRedo::CDialogUndoRedo(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, CDialogUndoRedoQtDialogFactory(this));
}

CDialogUndoRedo::~CDialogUndoRedo()
{
    // The list wrapper lets go of its widget before the window is torn down.
    m_list.Detach();
    DestroyOnDelete();
}

void CDialogUndoRedo::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(IDC_LIST), m_list);
}

BOOL CDialogUndoRedo::OnInitDialog()
{
    CDialog::OnInitDialog();
    QWidget* pWindow = GetSafeHwnd();
    QListWidget* pList = m_list.GetListWidget();
    if (!pWindow || !pList)
        return FALSE;
    HookWidgetEvents({ QEvent::MouseMove, QEvent::WindowDeactivate });
    // Owned by the window as its Qt parent, so it needs no delete.
    auto* pPassOn = new CMovePassOnFilter(pWindow);
    // An item view receives pointer events on its viewport, so both widgets get the filter and
    // tracking; without tracking, moves arrive only while a button is held.
    for (QWidget* pWidget : { static_cast<QWidget*>(pList), pList->viewport() }) {
        pWidget->installEventFilter(pPassOn);
        pWidget->setMouseTracking(true);
    }
    m_list.HookViewportClicks();
    m_list.HookWidgetEvents({ QEvent::MouseMove }, pList->viewport());
    // Turns the list's callback into the LBN_SELCHANGE notification that the message map routes to
    // OnSelChange.
    m_list.SetOwnerDialog(this, [this] { OnCmdMsg(IDC_LIST, int(LBN_SELCHANGE), nullptr, nullptr); });
    return TRUE;
}

QLabel* CDialogUndoRedo::GetLabel() const
{
    QWidget* pWindow = GetSafeHwnd();
    // The search goes by the object name given in setupUi, so the two strings must stay the same.
    return pWindow ? pWindow->findChild<QLabel*>(QStringLiteral("label")) : nullptr;
}

QString CDialogUndoRedo::GetLabelText() const
{
    QLabel* pLabel = GetLabel();
    return pLabel ? pLabel->text() : QString();
}

void CDialogUndoRedo::OnMouseMove(UINT nFlags, CPoint point)
{
    QWidget* pWindow = GetSafeHwnd();
    QListWidget* pList = m_list.GetListWidget();
    if (!pWindow || !pList)
        return;
    // Both tests use window coordinates. A point outside this rectangle whose x is -1 or 0 is read
    // as a report of the list; the rest are real points and go on to the list in viewport
    // coordinates.
    const QRect listRect(pList->mapTo(pWindow, QPoint(0, 0)), pList->size());
    const bool bInList = listRect.contains(point.x, point.y);
    if (bInList || (point.x != -1 && point.x != 0)) {
        const QPoint inList = pList->viewport()->mapFrom(pWindow, QPoint(point.x, point.y));
        m_list.OnMouseMove(nFlags, CPoint(inList.x(), inList.y()));
        pWindow->update();
        return;
    }
    QLabel* pLabel = GetLabel();
    if (!pLabel)
        return;
    const bool bUndo = m_nCommandId == CUndoStack::ID_EDIT_UNDO;
    if (point.x == 0) {
        pLabel->clear();
    } else if (point.y >= 1) {
        QString text = QString::fromUtf8(GetResourceString(bUndo ? kIdsUndoActions : kIdsRedoActions));
        // Rows count from 0: the report (-1, 2) shows 3, while (-1, 0) takes the text for one
        // action below.
        text.replace(QStringLiteral("%i"), QString::number(point.y + 1));
        pLabel->setText(text);
    } else {
        pLabel->setText(QString::fromUtf8(GetResourceString(bUndo ? kIdsUndoOneAction : kIdsRedoOneAction)));
    }
}

void CDialogUndoRedo::OnSelChange()
{
    auto* pOwner = dynamic_cast<CFrameWnd*>(GetOwner());
    CFrameWnd* pFrame = pOwner ? pOwner->GetActiveFrame() : nullptr;
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(pFrame ? pFrame->GetActiveDocument() : nullptr);
    if (!pDoc)
        return;
    // The marked rows run from the first one down to the row under the pointer.
    const int nHovered = m_list.GetSelCount() - 1;
    // No marked row gives -1 and leaves the popup open. Three marked rows give 2, and so three
    // steps below.
    if (nHovered < 0)
        return;
    RunUndoSteps(*pDoc, m_nCommandId == CUndoStack::ID_EDIT_UNDO, nHovered + 1);
    ReleaseCapture();
    EndDialog(1);
}

void CDialogUndoRedo::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CDialog::OnActivate(nState, pWndOther, bMinimized);
    QWidget* pWindow = GetSafeHwnd();
    // State 0 is WA_INACTIVE. Activation, and a deactivation that comes while the window is
    // hidden, end nothing.
    if (nState != 0 || !pWindow || !pWindow->isVisible())
        return;
    ReleaseCapture();
    EndDialog(2);
}

void CDialogUndoRedo::SetCommand(UINT nCommandId)
{
    // Stored before the call below, which reads it to choose between the undo and redo texts.
    m_nCommandId = nCommandId;
    // Each opening starts by counting the first group, as the list does under the pointer.
    OnMouseMove(0, CPoint(-1, 0));
}

void CDialogUndoRedo::PlaceUnder(const CRect& buttonRect, int nCount)
{
    QWidget* pWindow = GetSafeHwnd();
    if (!pWindow)
        return;
    // The row's own height: the list lays its rows out only once it is shown.
    QListWidget* pList = m_list.GetListWidget();
    const int nItemHeight = pList && pList->count() > 0 ? std::max(1, pList->sizeHintForRow(0)) : 16;
    // One row more than the count, with a negative count taken as 0. At an item height of 16, a
    // count of 3 gives 4 rows and a height of 16 * 4 + 19 = 83; a count of 40 is held at 31 rows,
    // or 515.
    const int nRows = std::min(std::max(nCount, 0) + 1, kMaxRows);
    pWindow->setGeometry(buttonRect.left, buttonRect.bottom, kPopupWidth, nItemHeight * nRows + kLabelHeight);
    pWindow->show();
    pWindow->raise();
}

} // namespace qm
