// QMQtPropertiesPageNumPage, the "Page numbers" page: where page numbers are printed.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesPageNumPage;
}

namespace qm {

class QMQtPropertiesPageNumPage : public QWidget
{
    Q_OBJECT
public:
    explicit QMQtPropertiesPageNumPage(QWidget* pParent = nullptr);
    ~QMQtPropertiesPageNumPage() override;

private:
    Ui::PropertiesPageNumPage* m_pUi;
};

} // namespace qm
