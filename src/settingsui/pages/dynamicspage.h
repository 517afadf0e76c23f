// QMQtPropertiesDynamicsPage, the "Dynamics" page: values of new dynamic marks and hairpins.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesDynamicsPage;
}

namespace qm {

class QMQtPropertiesDynamicsPage : public QWidget
{
    Q_OBJECT
public:
    explicit QMQtPropertiesDynamicsPage(QWidget* pParent = nullptr);
    ~QMQtPropertiesDynamicsPage() override;

private:
    Ui::PropertiesDynamicsPage* m_pUi;
};

} // namespace qm
