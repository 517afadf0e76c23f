/*
 * Builds the autosave page and gives its controls the ids under which the dialog finds them; the
 * two radio buttons report their changes to the dialog, which applies the rules between controls.
 */
#include "settingsui/pages/autosavepage.h"

#include "framework/windows/eventguard.h"
#include "settingsui/dialogpropertiesmanager.h"
#include "settingsui/pages/pagesupport.h"
#include "ui_autosavepage.h"

#include <QLineEdit>

namespace qm {

QMQtPropertiesAutosavePage::QMQtPropertiesAutosavePage(CDialogPropertiesManager* pManager, QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesAutosavePage)
{
    m_pUi->setupUi(this);
    // Each count is an edit (the spin box's own hidden line edit) with its spin control one id higher.
    StampPageControlIds({
        { m_pUi->radioBtnEveryMins, 112 },
        { m_pUi->spinBoxSaveEveryMins->GetLineEdit(), 116 },
        { m_pUi->spinBoxSaveEveryMins, 117 },
        { m_pUi->radioBtnEveryActions, 113 },
        { m_pUi->spinBoxSaveEveryActions->GetLineEdit(), 118 },
        { m_pUi->spinBoxSaveEveryActions, 119 },
    });
    // Without a manager the page is built but reports nothing. The toggled signal fires on
    // checking and on unchecking, so a switch from minutes to actions can report both 112 and 113.
    if (pManager) {
        connect(m_pUi->radioBtnEveryMins, &QRadioButton::toggled, pManager,
            GuardedSlot("settings command", [pManager](bool) { pManager->OnControlCommandChecked(112); }),
            Qt::DirectConnection);
        connect(m_pUi->radioBtnEveryActions, &QRadioButton::toggled, pManager,
            GuardedSlot("settings command", [pManager](bool) { pManager->OnControlCommandChecked(113); }),
            Qt::DirectConnection);
    }
}

QMQtPropertiesAutosavePage::~QMQtPropertiesAutosavePage()
{
    delete m_pUi;
}

} // namespace qm
