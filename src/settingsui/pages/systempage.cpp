/*
 * Builds the page for system layout and editing aids and stamps its eleven controls; no signals
 * are connected.
 */
#include "settingsui/pages/systempage.h"

#include "settingsui/pages/pagesupport.h"
#include "ui_systempage.h"

namespace qm {

QMQtPropertiesSystemPage::QMQtPropertiesSystemPage(QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesSystemPage)
{
    m_pUi->setupUi(this);
    // The ids are neither consecutive nor sorted: 8254 comes after 8243 and 8352 after 8251, so
    // none can be derived from its place in the list.
    StampPageControlIds({
        { m_pUi->cbPartNames, 8240 },
        { m_pUi->chBoxNumberFirstMeasure, 8241 },
        { m_pUi->lineEditStartNumber, 8242 },
        { m_pUi->cbMeasureAppearance, 8243 },
        { m_pUi->cbShowClefs, 8254 },
        { m_pUi->cbLyricAppearance, 8247 },
        { m_pUi->cbLineStyle, 8248 },
        { m_pUi->chBoxMinimizeReformating, 8251 },
        { m_pUi->checkBoxMeasureWidths, 8352 },
        { m_pUi->chBoxDisplayRhythmicErr, 8252 },
        { m_pUi->chBoxAutotuplets, 8253 },
    });
}

QMQtPropertiesSystemPage::~QMQtPropertiesSystemPage()
{
    delete m_pUi;
}

} // namespace qm
