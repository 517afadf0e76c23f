/*
 * Builds the notifications page and stamps its eight controls with ids; it connects no signals and
 * leaves the values to the dialog's exchange.
 */
#include "settingsui/pages/notificationspage.h"

#include "settingsui/pages/pagesupport.h"
#include "ui_notificationspage.h"

namespace qm {

QMQtPropertiesNotificationsPage::QMQtPropertiesNotificationsPage(QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesNotificationsPage)
{
    m_pUi->setupUi(this);
    // The ids do not follow the order of the list, so each is given explicitly.
    StampPageControlIds({
        { m_pUi->cbOnBtnSelected, 769 },
        { m_pUi->chBoxShowWarning, 770 },
        { m_pUi->chBoxShowPasteOptions, 80 },
        { m_pUi->chBoxShowNotification, 1061 },
        { m_pUi->chBoxNotifyOnChangingStaff, 1063 },
        { m_pUi->cbWriteMidi, 1442 },
        { m_pUi->chBoxAskAboutMidiFormat, 1443 },
        { m_pUi->chBoxWarnWhileMovingVoice, 81 },
    });
}

QMQtPropertiesNotificationsPage::~QMQtPropertiesNotificationsPage()
{
    delete m_pUi;
}

} // namespace qm
