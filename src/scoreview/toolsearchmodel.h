// CToolSearchModel: the rows the status bar's tool search completes against, one per search
// phrase of a palette tool, in a fixed order. Each row (CToolSearchItem) shows the tool's prompt
// and icon, keeps the phrase (Qt::UserRole) and the command id (Qt::UserRole + 1), and follows the
// enabled state of the tool's action.
#pragma once

#include <QMetaObject>
#include <QStandardItem>
#include <QStandardItemModel>

#include <utility>
#include <vector>

namespace qm {

class CToolSearchItem : public QStandardItem
{
public:
    CToolSearchItem(const QString& phrase, int nCommandId);
    ~CToolSearchItem() override;

private:
    QMetaObject::Connection m_actionChanged;
};

class CToolSearchModel : public QStandardItemModel
{
public:
    explicit CToolSearchModel(QObject* pParent = nullptr);

    // The phrases and their command ids, translated when first asked for.
    static const std::vector<std::pair<QString, int>>& GetPhrases();
};

// The model of the main window (made under it on first request), given to the status bars.
CToolSearchModel* GetToolSearchModel();

} // namespace qm
