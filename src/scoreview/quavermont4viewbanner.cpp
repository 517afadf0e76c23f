// The drum-pattern banner of a score view whose part is a single percussion staff.
#include "scoreview/quavermont4view.h"

#include "framework/windows/widgethelpers.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "scoreview/drumpatternbanner.h"

#include <QAbstractButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace qm {

// Recognises a part made of a single percussion staff, and puts the drum-pattern banner into the
// score's viewport. The test gives false for a null part or system manager. The banner method
// returns null when there is no viewport or when it already has a layout.
bool IsDrumPatternPart(const CPart* pPart)
{
    const CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr;
    return pManager && pManager->GetStaffCount() == 1 && pManager->GetStaff(0)
        && pManager->GetStaff(0)->IsPercussion();
}

CDrumPatternBanner* CQuavermont4View::ShowDrumPatternBanner()
{
    QWidget* pViewport = GetScrollArea() ? GetScrollArea()->viewport() : nullptr;
    // A widget holds one layout, so a second call finds the one set below and adds no second
    // banner.
    if (!pViewport || pViewport->layout())
        return nullptr;
    auto* pLayout = new QVBoxLayout(pViewport);
    pLayout->setContentsMargins(0, 0, 0, 0);
    auto* pBanner = new CDrumPatternBanner(pViewport);
    BindButtonToCommand(pBanner->GetButton("btnSavePattern"), CDrumPatternBanner::kSavePatternCommand);
    BindButtonToCommand(pBanner->GetButton("btnOpenMap"), CDrumPatternBanner::kOpenMapCommand);
    QObject::connect(pBanner->GetButton("btnCancel"), &QAbstractButton::clicked, pBanner, &QWidget::hide);
    pLayout->addWidget(pBanner);
    // The expanding spacer takes the height left over and keeps the banner at the top.
    pLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));
    return pBanner;
}

} // namespace qm
