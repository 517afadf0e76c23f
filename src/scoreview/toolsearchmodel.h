// CToolSearchModel: the rows the status bar's tool search completes against, one per search
// phrase of a palette tool, in a fixed order. Each row (CToolSearchItem) shows the tool's prompt
// and icon (read when first shown), keeps the phrase (Qt::UserRole) and the command id (Qt::UserRole + 1),
// and follows the enabled state of the tool's action.
#pragma once

#include <QIcon>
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

    QVariant data(int nRole = Qt::UserRole + 1) const override;

private:
    // The icon is read from its image files when a row is first drawn: reading the images of every
    // tool would hold up the first score window's opening.
    mutable QIcon m_icon;
    mutable bool m_bIconRead = false;
    QMetaObject::Connection m_actionChanged;
};

class CToolSearchModel : public QStandardItemModel
{
public:
    explicit CToolSearchModel(QObject* pParent = nullptr);

    // The phrases and their command ids, translated when first asked for.
    static const std::vector<std::pair<QString, int>>& GetPhrases();
};

// The main window's model (CMainFrame::GetToolSearchModel), given to the status bars; null without
// a main window.
CToolSearchModel* GetToolSearchModel();

} // namespace qm
