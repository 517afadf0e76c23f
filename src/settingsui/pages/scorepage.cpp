#include "settingsui/pages/scorepage.h"

#include "settingsui/pages/pagesupport.h"
#include "ui_scorepage.h"

#include <QLineEdit>

namespace qm {

QMQtPropertiesScorePage::QMQtPropertiesScorePage(QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesScorePage)
{
    m_pUi->setupUi(this);
    // The octava size is an edit (the spin box's own hidden line edit) with its spin control one id higher.
    StampPageControlIds({
        { m_pUi->cbTripletAngle, 8208 },
        { m_pUi->chBoxInsideBracket, 8209 },
        { m_pUi->cbFontName, 8213 },
        { m_pUi->spinBoxOctavasSize->GetLineEdit(), 8214 },
        { m_pUi->spinBoxOctavasSize, 8215 },
        { m_pUi->chBoxOverlapNotes, 8225 },
    });
    KeepFontComboUnselectedOnFill(m_pUi->cbFontName);
}

QMQtPropertiesScorePage::~QMQtPropertiesScorePage()
{
    delete m_pUi;
}

} // namespace qm
