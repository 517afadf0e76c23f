/*
 * Builds the MP3 export page from its form and gives its four controls the consecutive ids 8368 to
 * 8371; it connects no signals and needs no manager.
 */
#include "settingsui/pages/mp3exportpage.h"

#include "settingsui/pages/pagesupport.h"
#include "ui_mp3exportpage.h"

namespace qm {

QMQtPropertiesMP3ExportPage::QMQtPropertiesMP3ExportPage(QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesMP3ExportPage)
{
    m_pUi->setupUi(this);
    StampPageControlIds({
        { m_pUi->comboBoxChanneling, 8368 },
        { m_pUi->comboBoxBitrate, 8369 },
        { m_pUi->comboBoxQuality, 8370 },
        { m_pUi->spinBoxGain, 8371 },
    });
}

QMQtPropertiesMP3ExportPage::~QMQtPropertiesMP3ExportPage()
{
    delete m_pUi;
}

} // namespace qm
