// QMQtPropertiesDisplayPage, the "Units & zoom" page: page units and the zoom calibration.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesDisplayPage;
}

namespace qm {

class CDialogPropertiesManager;

class QMQtPropertiesDisplayPage : public QWidget
{
    Q_OBJECT
public:
    QMQtPropertiesDisplayPage(CDialogPropertiesManager* pManager, QWidget* pParent = nullptr);
    ~QMQtPropertiesDisplayPage() override;

private:
    Ui::PropertiesDisplayPage* m_pUi;
};

} // namespace qm
