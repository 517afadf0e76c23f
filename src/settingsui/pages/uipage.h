// QMQtPropertiesUIPage, the "User Interface" page: language, console, view and start-up options.
#pragma once

#include "framework/core/afxstr.h"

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
    // change when the box does not offer it); both in UTF-8, as the language manager keeps them.
    CString GetLanguageText() const;
    void SetLanguageText(const CString& text);

private:
    Ui::PropertiesUIPage* m_pUi;
};

} // namespace qm
