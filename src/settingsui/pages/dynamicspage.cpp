#include "settingsui/pages/dynamicspage.h"

#include "settingsui/pages/pagesupport.h"
#include "ui_dynamicspage.h"

namespace qm {

namespace {

// While the user edits, the lower spin box never exceeds the upper one: raising the lower one
// above the upper one raises the upper one, lowering the upper one below the lower one lowers it.
void DynamicsPageKeepOrdered(QWidget* pContext, QSpinBox* pLower, QSpinBox* pUpper)
{
    QObject::connect(pLower, QOverload<int>::of(&QSpinBox::valueChanged), pContext, [pUpper](int nValue) {
        if (nValue > pUpper->value())
            pUpper->setValue(nValue);
    });
    QObject::connect(pUpper, QOverload<int>::of(&QSpinBox::valueChanged), pContext, [pLower](int nValue) {
        if (nValue < pLower->value())
            pLower->setValue(nValue);
    });
}

} // namespace

QMQtPropertiesDynamicsPage::QMQtPropertiesDynamicsPage(QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesDynamicsPage)
{
    m_pUi->setupUi(this);
    StampPageControlIds({
        { m_pUi->spinBoxHidden, 1031 },
        { m_pUi->spinBoxCresc, 1032 },
        { m_pUi->spinBoxDecresc, 1033 },
        { m_pUi->spinBoxPPP, 1034 },
        { m_pUi->spinBoxPP, 1035 },
        { m_pUi->spinBoxP, 1036 },
        { m_pUi->spinBoxMP, 1037 },
        { m_pUi->spinBoxMF, 1038 },
        { m_pUi->spinBoxF, 1039 },
        { m_pUi->spinBoxFF, 1040 },
        { m_pUi->spinBoxFFF, 1041 },
        { m_pUi->spinBoxSFP, 1042 },
        { m_pUi->spinBoxSFZ, 1043 },
        { m_pUi->spinBoxPPPP, 1044 },
        { m_pUi->spinBoxFFFF, 1045 },
        { m_pUi->spinBoxFP, 1046 },
        { m_pUi->spinBoxCrescendoStart, 1028 },
        { m_pUi->spinBoxCrescendoEnd, 1029 },
        { m_pUi->spinBoxDecrescendoStart, 1024 },
        { m_pUi->spinBoxDecrescendoEnd, 1023 },
    });
    DynamicsPageKeepOrdered(this, m_pUi->spinBoxCrescendoStart, m_pUi->spinBoxCrescendoEnd);
    DynamicsPageKeepOrdered(this, m_pUi->spinBoxDecrescendoEnd, m_pUi->spinBoxDecrescendoStart);

    // The marks without a value of their own on the page keep their stored values hidden.
    for (QWidget* pWidget :
        { static_cast<QWidget*>(m_pUi->labelCresc), static_cast<QWidget*>(m_pUi->labelDecresc),
            static_cast<QWidget*>(m_pUi->labelHidden), static_cast<QWidget*>(m_pUi->spinBoxCresc),
            static_cast<QWidget*>(m_pUi->spinBoxDecresc), static_cast<QWidget*>(m_pUi->spinBoxHidden) })
        pWidget->hide();
}

QMQtPropertiesDynamicsPage::~QMQtPropertiesDynamicsPage()
{
    delete m_pUi;
}

} // namespace qm
