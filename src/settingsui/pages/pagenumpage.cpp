#include "settingsui/pages/pagenumpage.h"

#include "settingsui/pages/pagesupport.h"
#include "ui_pagenumpage.h"

#include <QLineEdit>

namespace qm {

QMQtPropertiesPageNumPage::QMQtPropertiesPageNumPage(QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesPageNumPage)
{
    m_pUi->setupUi(this);
    // The first number is an edit (the spin box's own hidden line edit) with its spin control one id higher.
    StampPageControlIds({
        { m_pUi->cbShow, 8244 },
        { m_pUi->cbHorizontalPos, 8245 },
        { m_pUi->cbVerticalPos, 8246 },
        { m_pUi->spinBoxBeginningPageNum->GetLineEdit(), 8300 },
        { m_pUi->spinBoxBeginningPageNum, 8301 },
    });
}

QMQtPropertiesPageNumPage::~QMQtPropertiesPageNumPage()
{
    delete m_pUi;
}

} // namespace qm
