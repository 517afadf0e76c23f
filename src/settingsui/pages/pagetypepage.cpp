#include "settingsui/pages/pagetypepage.h"

#include "settingsui/pages/pagesupport.h"
#include "ui_pagetypepage.h"

namespace qm {

QMQtPropertiesPageTypePage::QMQtPropertiesPageTypePage(QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesPageTypePage)
{
    m_pUi->setupUi(this);
    StampPageControlIds({
        { m_pUi->cbPageType, 50 },
        { m_pUi->cbPageOrientation, 51 },
    });
    // Not offered: it has no property, so it carries no id and never takes part in the exchange.
    m_pUi->chBoxCenterMusic->hide();
}

QMQtPropertiesPageTypePage::~QMQtPropertiesPageTypePage()
{
    delete m_pUi;
}

} // namespace qm
