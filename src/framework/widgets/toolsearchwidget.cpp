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

constexpr int kToolSearchRowSize = 40;

// Matches on the phrase and the name but, on a chosen row, writes only the phrase into the field.
class CToolSearchCompleter : public QCompleter
{
public:
    using QCompleter::QCompleter;
    QString pathFromIndex(const QModelIndex& index) const override
    {
        return index.data(Qt::UserRole).toString();
    }
};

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

CToolSearchWidget::~CToolSearchWidget() = default;

void CToolSearchWidget::SetModel(QAbstractItemModel* pModel)
{
    if (m_pCompleter) {
        m_pCompleter->setModel(pModel);
        return;
    }
    m_pCompleter = new CToolSearchCompleter(pModel, this);
    m_pCompleter->setFilterMode(Qt::MatchContains);
    m_pCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_pCompleter->setCompletionRole(kToolSearchMatchRole);
    m_pCompleter->setWidget(m_pLineEdit);
    if (auto* pList = qobject_cast<QListView*>(m_pCompleter->popup())) {
        pList->setGridSize(QSize(kToolSearchRowSize, kToolSearchRowSize));
        pList->setIconSize(QSize(kToolSearchRowSize, kToolSearchRowSize));
        pList->setItemDelegate(new QMQtActionItemDelegate(pList));
        pList->setUniformItemSizes(true);
    }
    connect(m_pLineEdit, &QLineEdit::textChanged, this, [this] { UpdateCompletion(); });
    connect(m_pCompleter, QOverload<const QModelIndex&>::of(&QCompleter::activated), this,
        [this](const QModelIndex& index) { OnCompleterActivated(index); });
    m_pLineEdit->installEventFilter(this);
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
    return false;
}

} // namespace qm
