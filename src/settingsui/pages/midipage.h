// QMQtPropertiesMidiPage, the "Midi" page: instrument defaults per system size and the channel colours.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesMidiPage;
}

namespace qm {

class CDialogPropertiesManager;

class QMQtPropertiesMidiPage : public QWidget
{
    Q_OBJECT
public:
    QMQtPropertiesMidiPage(CDialogPropertiesManager* pManager, QWidget* pParent = nullptr);
    ~QMQtPropertiesMidiPage() override;

private:
    Ui::PropertiesMidiPage* m_pUi;
};

} // namespace qm
