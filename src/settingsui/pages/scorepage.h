// QMQtPropertiesScorePage, the "Score symbols" page: tuplet brackets, octava text, voice overlap.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesScorePage;
}

namespace qm {

class QMQtPropertiesScorePage : public QWidget
{
    Q_OBJECT
public:
    explicit QMQtPropertiesScorePage(QWidget* pParent = nullptr);
    ~QMQtPropertiesScorePage() override;

private:
    Ui::PropertiesScorePage* m_pUi;
};

} // namespace qm
