#include "settingsui/pages/displaypage.h"

#include "framework/windows/eventguard.h"
#include "settingsui/dialogpropertiesmanager.h"
#include "settingsui/pages/pagesupport.h"
#include "ui_displaypage.h"

namespace qm {

namespace {
// The user measures this line on screen; its length must not follow the page's width.
constexpr int kDisplayPageCalibrationWidth = 440;
} // namespace

QMQtPropertiesDisplayPage::QMQtPropertiesDisplayPage(CDialogPropertiesManager* pManager, QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesDisplayPage)
{
    m_pUi->setupUi(this);
    StampPageControlIds({
        { m_pUi->cbPageUnits, 48 },
        { m_pUi->lineEditLength, 49 },
    });
    m_pUi->lineCalibration->setFixedWidth(kDisplayPageCalibrationWidth);
    m_pUi->verticalLayout_2->setAlignment(m_pUi->lineCalibration, Qt::AlignHCenter | Qt::AlignVCenter);
    // The dialog converts the length when the unit changes.
    if (pManager) {
        connect(m_pUi->cbPageUnits, QOverload<int>::of(&QComboBox::currentIndexChanged), pManager,
            GuardedSlot("settings selection", [pManager](int) { pManager->OnSelectionChanged(); }));
    }
}

QMQtPropertiesDisplayPage::~QMQtPropertiesDisplayPage()
{
    delete m_pUi;
}

} // namespace qm
