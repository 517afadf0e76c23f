// QMQtPropertiesTextSymbolsPage, the "Text symbols" page: font, style and size of seven text kinds.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesTextSymbolsPage;
}

namespace qm {

class CDialogPropertiesManager;

class QMQtPropertiesTextSymbolsPage : public QWidget
{
    Q_OBJECT
public:
    QMQtPropertiesTextSymbolsPage(CDialogPropertiesManager* pManager, QWidget* pParent = nullptr);
    ~QMQtPropertiesTextSymbolsPage() override;

private:
    Ui::PropertiesTextSymbolsPage* m_pUi;
};

} // namespace qm
