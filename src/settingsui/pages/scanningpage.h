// QMQtPropertiesScanningPage, the "Scanning" page: a button that runs the scanner selection.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesScanningPage;
}

namespace qm {

class CDialogPropertiesManager;

class QMQtPropertiesScanningPage : public QWidget
{
    Q_OBJECT
public:
    QMQtPropertiesScanningPage(CDialogPropertiesManager* pManager, QWidget* pParent = nullptr);
    ~QMQtPropertiesScanningPage() override;

private:
    Ui::PropertiesScanningPage* m_pUi;
};

} // namespace qm
