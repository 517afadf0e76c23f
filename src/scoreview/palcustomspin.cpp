/*
 * Builds the spin boxes for the palette's custom value dialogs and decides whether their changes
 * are passed on.
 */
#include "scoreview/palcustomspin.h"

#include "framework/windows/controlid.h"
#include "framework/windows/qmqtspinbox.h"
#include "framework/windows/wnd.h"
#include "scoreview/palettemanager.h"

#include <QLineEdit>

namespace qm {

QMQtSpinBox* MakePalCustomSpin(
    QWidget* pParent, const char* pName, UINT nSpinId, UINT nEditId, int nMin, int nMax)
{
    auto* pSpin = new QMQtSpinBox(pParent);
    pSpin->setObjectName(QString::fromLatin1(pName));
    pSpin->setRange(nMin, nMax);
    CWnd::SetControlId(pSpin, nSpinId);
    CWnd::SetControlId(pSpin->GetLineEdit(), nEditId, kind::Edit);
    return pSpin;
}

bool PalCustomValuesReachThePalette()
{
    // While the restoring bit is set, a change updates the dialog's own members but not the
    // palette's stored values.
    return !(CPaletteManager::GetInstance().GetMode() & PALETTE_MODE_RESTORING);
}

} // namespace qm
