// QMQtPropertiesNotificationsPage, the "Notifications" page: which warnings and questions are shown.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesNotificationsPage;
}

namespace qm {

class QMQtPropertiesNotificationsPage : public QWidget
{
    Q_OBJECT
public:
    explicit QMQtPropertiesNotificationsPage(QWidget* pParent = nullptr);
    ~QMQtPropertiesNotificationsPage() override;

private:
    Ui::PropertiesNotificationsPage* m_pUi;
};

} // namespace qm
