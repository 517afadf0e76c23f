// QMQtPropertiesSystemPage, the "Systems" page: part names, measure numbers, clefs, lyrics, editing aids.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesSystemPage;
}

namespace qm {

class QMQtPropertiesSystemPage : public QWidget
{
    Q_OBJECT
public:
    explicit QMQtPropertiesSystemPage(QWidget* pParent = nullptr);
    ~QMQtPropertiesSystemPage() override;

private:
    Ui::PropertiesSystemPage* m_pUi;
};

} // namespace qm
