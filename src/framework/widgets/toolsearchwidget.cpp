/*
 * Connects a line edit to a Qt completer and turns the chosen row into a triggered action. The
 * first SetModel call creates the completer and makes the connections; until then typing offers
 * nothing. After that, a text change or a gain of focus runs UpdateCompletion, which filters and
 * opens the pop-up, and a choice runs OnCompleterActivated.
 */
#include "framework/widgets/toolsearchwidget.h"

#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "ui_toolsearchwidget.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QLineEdit>
#include <QListView>

namespace qm {

namespace {

// Shared by the delegate's row height and the pop-up's grid and icon sizes, which have to agree.
constexpr int kToolSearchRowSize = 40;

} // namespace

QSize QMQtActionItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kToolSearchRowSize);
    return size;
}

CToolSearchWidget::CToolSearchWidget(QWidget* pParent)
    : QWidget(pParent)
    , m_pForm(std::make_unique<Ui::CToolSearchWidget>())
{
    m_pForm->setupUi(this);
    m_pLineEdit = m_pForm->lineEdit;
    setFocusProxy(m_pLineEdit);
}

// Defined here because the unique_ptr needs the complete form type, which the header only
// declares.
CToolSearchWidget::~CToolSearchWidget() = default;

void CToolSearchWidget::SetModel(QAbstractItemModel* pModel)
{
    if (m_pCompleter) {
        m_pCompleter->setModel(pModel);
        // Qt's completer gives its pop-up its own item delegate again with a new model.
        SetUpPopup();
        // Returning here keeps the connections below from being made twice, which would run each
        // completion twice.
        return;
    }
    m_pCompleter = new QCompleter(pModel, this);
    m_pCompleter->setFilterMode(Qt::MatchContains);
    m_pCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_pCompleter->setCompletionRole(Qt::UserRole);
    // The line edit only anchors the pop-up. It is not given the completer itself, so
    // UpdateCompletion must set the prefix and open the list.
    m_pCompleter->setWidget(m_pLineEdit);
    SetUpPopup();
    connect(m_pLineEdit, &QLineEdit::textChanged, this, [this] { UpdateCompletion(); });
    connect(m_pCompleter, QOverload<const QModelIndex&>::of(&QCompleter::activated), this,
        [this](const QModelIndex& index) { OnCompleterActivated(index); });
    m_pLineEdit->installEventFilter(this);
}

void CToolSearchWidget::SetUpPopup()
{
    auto* pList = qobject_cast<QListView*>(m_pCompleter->popup());
    if (!pList)
        return;
    pList->setGridSize(QSize(kToolSearchRowSize, kToolSearchRowSize));
    pList->setIconSize(QSize(kToolSearchRowSize, kToolSearchRowSize));
    if (!dynamic_cast<QMQtActionItemDelegate*>(pList->itemDelegate())) {
        QAbstractItemDelegate* pOld = pList->itemDelegate();
        pList->setItemDelegate(new QMQtActionItemDelegate(pList));
        // setItemDelegate does not delete the delegate it replaces, so the old one is released
        // here, but only if the list owns it.
        if (pOld && pOld->parent() == pList)
            pOld->deleteLater();
    }
    pList->setUniformItemSizes(true);
}

QString CToolSearchWidget::GetText() const
{
    return m_pLineEdit->text();
}

void CToolSearchWidget::SetText(const QString& text)
{
    m_pLineEdit->setText(text);
}

void CToolSearchWidget::SelectAll()
{
    m_pLineEdit->selectAll();
}

void CToolSearchWidget::UpdateCompletion()
{
    if (!m_pCompleter)
        return;
    // The prefix follows the text even while the widget is hidden; only the pop-up waits for it to
    // be visible.
    m_pCompleter->setCompletionPrefix(m_pLineEdit->text());
    if (!isVisible())
        return;
    m_pCompleter->complete();
    QAbstractItemView* pPopup = m_pCompleter->popup();
    if (pPopup && m_pCompleter->completionCount() > 0)
        pPopup->setCurrentIndex(m_pCompleter->completionModel()->index(0, 0));
}

void CToolSearchWidget::OnCompleterActivated(const QModelIndex& index)
{
    const QVariant value = index.data(Qt::UserRole + 1);
    bool bOk = false;
    // A missing or non-numeric value leaves bOk false, so no action is looked up. Activated is
    // still emitted and the focus dropped.
    const int nCommandId = value.isValid() && !value.isNull() ? value.toInt(&bOk) : 0;
    if (bOk) {
        QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated();
        if (QMQtAction* pAction = pManager ? pManager->FindAction(nCommandId) : nullptr)
            pAction->trigger();
    }
    emit Activated();
    m_pLineEdit->clearFocus();
}

bool CToolSearchWidget::eventFilter(QObject*, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::FocusIn)
        UpdateCompletion();
    // False lets the line edit handle the event as usual; the filter only observes.
    return false;
}

} // namespace qm
