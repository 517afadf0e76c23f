// QMQtPropertiesChordSymbolsPage, the "Chord symbols" page: appearance, font and colour of chord symbols.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesChordSymbolsPage;
}

namespace qm {

class CDialogPropertiesManager;

class QMQtPropertiesChordSymbolsPage : public QWidget
{
    Q_OBJECT
public:
    QMQtPropertiesChordSymbolsPage(CDialogPropertiesManager* pManager, QWidget* pParent = nullptr);
    ~QMQtPropertiesChordSymbolsPage() override;

private:
    Ui::PropertiesChordSymbolsPage* m_pUi;
};

} // namespace qm
