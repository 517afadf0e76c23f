#include "dialogs/dialogundoredo.h"

#include "resources/resourcestrings.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace qm {

namespace {

constexpr UINT kUndoRedoUndoCommand = 57643;

} // namespace

CDialogUndoRedo::CDialogUndoRedo(QWidget* pParent)
    : QFrame(pParent, Qt::Popup)
{
    setObjectName(QStringLiteral("CDialogUndoRedo"));
    setFrameShape(QFrame::StyledPanel);
    setMouseTracking(true);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(1, 1, 1, 1);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("listWidget"));
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    m_pList->setMouseTracking(true);
    // The popup's height comes from the number of groups, down to a single row; the list's own
    // minimum would otherwise keep a short history's popup tall.
    m_pList->setMinimumHeight(1);
    pLayout->addWidget(m_pList, 1);
    m_pLabel = new QLabel(QStringLiteral("Undo 1 action"), this);
    m_pLabel->setObjectName(QStringLiteral("label"));
    m_pLabel->setAlignment(Qt::AlignCenter);
    pLayout->addWidget(m_pLabel);
    m_pList->viewport()->setMouseTracking(true);
    m_menuList.Attach(m_pList);
    m_menuList.HookViewportClicks();
    m_menuList.HookWidgetEvents({ QEvent::MouseMove }, m_pList->viewport());
    m_menuList.SetOwnerDialog(&m_markingOwner, [this] { Apply(m_menuList.GetSelCount() - 1); });
    hide();
}

CDialogUndoRedo::~CDialogUndoRedo()
{
    m_menuList.Detach();
}

void CDialogUndoRedo::CMarkingOwner::OnMouseMove(UINT, CPoint point)
{
    // The menu list reports (-1, row) for a row under the pointer and (0, 0) above the list.
    m_popup.MarkUpTo(point.x == -1 ? point.y : -1);
}

void CDialogUndoRedo::Fill(const std::vector<CString>& names, UINT nCommandId)
{
    m_nCommandId = nCommandId;
    m_pList->clear();
    for (const CString& name : names)
        m_pList->addItem(QString::fromUtf8(name.GetString()));
    MarkUpTo(names.empty() ? -1 : 0);
}

void CDialogUndoRedo::PlaceUnder(const CRect& buttonRect, int nCount)
{
    const int nRowHeight = m_pList->count() > 0 ? std::max(1, m_pList->sizeHintForRow(0)) : 16;
    const int nRows = std::min(std::max(nCount, 0) + 1, kMaxRows);
    setGeometry(buttonRect.left, buttonRect.bottom, 200, nRowHeight * nRows + 19);
    show();
    raise();
}

void CDialogUndoRedo::MarkUpTo(int nIndex)
{
    nIndex = std::min(nIndex, m_pList->count() - 1);
    for (int i = 0; i < m_pList->count(); ++i)
        m_pList->item(i)->setSelected(i <= nIndex);
    m_nMarked = nIndex + 1;
    const bool bUndo = m_nCommandId == kUndoRedoUndoCommand;
    if (m_nMarked <= 0) {
        m_pLabel->clear();
    } else if (m_nMarked == 1) {
        m_pLabel->setText(QString::fromUtf8(GetResourceString(bUndo ? 61602 : 61603)));
    } else {
        QString text = QString::fromUtf8(GetResourceString(bUndo ? 61600 : 61601));
        text.replace(QStringLiteral("%i"), QString::number(m_nMarked));
        m_pLabel->setText(text);
    }
}

void CDialogUndoRedo::Apply(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_pList->count())
        return;
    hide();
    if (onApply)
        onApply(m_nCommandId, nIndex + 1);
}

bool CDialogUndoRedo::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::WindowDeactivate && isVisible())
        hide();
    return QFrame::event(pEvent);
}

void CDialogUndoRedo::mouseMoveEvent(QMouseEvent* pEvent)
{
    const QPoint point = m_pList->viewport()->mapFrom(this, pEvent->pos());
    m_menuList.OnMouseMove(0, CPoint(point.x(), point.y()));
    QFrame::mouseMoveEvent(pEvent);
}

QString CDialogUndoRedo::GetLabelText() const
{
    return m_pLabel->text();
}

} // namespace qm
