// CToolSearchWidget: the tool-search field of the status bar. Typed letters complete against the
// search phrase of each row of a tool model (Qt::UserRole); choosing a row triggers the action of
// the row's command id (Qt::UserRole + 1) as its palette button would. QMQtActionItemDelegate gives the
// pop-up's rows their height.
#pragma once

#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

class QAbstractItemModel;
class QCompleter;
class QLineEdit;

namespace Ui {
class CToolSearchWidget;
}

namespace qm {

class QMQtActionItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CToolSearchWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CToolSearchWidget(QWidget* pParent = nullptr);
    ~CToolSearchWidget() override;

    // The first model makes the completer; a later one only replaces its model, the pop-up keeping
    // its settings.
    void SetModel(QAbstractItemModel* pModel);
    QCompleter* GetCompleter() const { return m_pCompleter; }
    QLineEdit* GetLineEdit() const { return m_pLineEdit; }
    QString GetText() const;
    void SetText(const QString& text);
    void SelectAll();

    void UpdateCompletion();
    void OnCompleterActivated(const QModelIndex& index);
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

signals:
    void Activated();

private:
    // Row size, icon size and delegate of the pop-up.
    void SetUpPopup();

    std::unique_ptr<Ui::CToolSearchWidget> m_pForm;
    QLineEdit* m_pLineEdit = nullptr;
    QCompleter* m_pCompleter = nullptr;
};

} // namespace qm
