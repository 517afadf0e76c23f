/*
 * Builds a page with a single button, stamped with command id 217 and, when there is a manager,
 * connected so that a click sends the same id to OnControlCommand.
 */
#include "settingsui/pages/scanningpage.h"

#include "framework/windows/eventguard.h"
#include "settingsui/dialogpropertiesmanager.h"
#include "settingsui/pages/pagesupport.h"
#include "ui_scanningpage.h"

namespace qm {

namespace {
// The command property that runs the scanner selection.
constexpr UINT kScanningPageSelectScannerId = 217;
} // namespace

QMQtPropertiesScanningPage::QMQtPropertiesScanningPage(CDialogPropertiesManager* pManager, QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesScanningPage)
{
    m_pUi->setupUi(this);
    StampPageControlIds({ { m_pUi->btnSelectScanner, kScanningPageSelectScannerId } });
    if (pManager) {
        // Qt ends this connection when the button or the manager is destroyed, so the captured
        // pointer is not used after that.
        connect(m_pUi->btnSelectScanner, &QPushButton::clicked, pManager,
            GuardedSlot("settings command",
                [pManager] { pManager->OnControlCommand(kScanningPageSelectScannerId); }));
    }
}

QMQtPropertiesScanningPage::~QMQtPropertiesScanningPage()
{
    delete m_pUi;
}

} // namespace qm
