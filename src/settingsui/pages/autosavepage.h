// QMQtPropertiesAutosavePage, the "Autosave" page: the rule for recovery copies.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesAutosavePage;
}

namespace qm {

class CDialogPropertiesManager;

class QMQtPropertiesAutosavePage : public QWidget
{
    Q_OBJECT
public:
    QMQtPropertiesAutosavePage(CDialogPropertiesManager* pManager, QWidget* pParent = nullptr);
    ~QMQtPropertiesAutosavePage() override;

private:
    Ui::PropertiesAutosavePage* m_pUi;
};

} // namespace qm
