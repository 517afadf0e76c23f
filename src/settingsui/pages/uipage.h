// QMQtPropertiesUIPage, the "User Interface" page: language, console, view and start-up options.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesUIPage;
}

namespace qm {

class QMQtPropertiesUIPage : public QWidget
{
    Q_OBJECT
public:
    explicit QMQtPropertiesUIPage(QWidget* pParent = nullptr);
    ~QMQtPropertiesUIPage() override;

    // The language shown in the language box, and selecting one by its display name (no
    // change when the box does not offer it).
    QString GetLanguageText() const;
    void SetLanguageText(const QString& text);

private:
    Ui::PropertiesUIPage* m_pUi;
};

} // namespace qm
