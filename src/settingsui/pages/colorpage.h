// QMQtPropertiesColorPage: the "Color settings" page of the settings dialog: the colours of the
// score display, each with a "Change" button and a swatch, and whether printing keeps them.
// Like every settings page it holds no values: each button carries its colour property's id, each
// swatch that id + 16384, and the dialog moves the values.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesColorPage;
}

namespace qm {

class CDialogPropertiesManager;

class QMQtPropertiesColorPage : public QWidget
{
    Q_OBJECT
public:
    explicit QMQtPropertiesColorPage(CDialogPropertiesManager* pManager, QWidget* pParent = nullptr);
    ~QMQtPropertiesColorPage() override;

    Ui::PropertiesColorPage* GetForm() const { return m_pUi; }

private:
    Ui::PropertiesColorPage* m_pUi;
};

} // namespace qm
