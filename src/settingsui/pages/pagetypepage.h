// QMQtPropertiesPageTypePage, the "Page Type & Printing" page: default paper size and orientation.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesPageTypePage;
}

namespace qm {

class QMQtPropertiesPageTypePage : public QWidget
{
    Q_OBJECT
public:
    explicit QMQtPropertiesPageTypePage(QWidget* pParent = nullptr);
    ~QMQtPropertiesPageTypePage() override;

private:
    Ui::PropertiesPageTypePage* m_pUi;
};

} // namespace qm
