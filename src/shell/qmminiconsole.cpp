#include "shell/qmminiconsole.h"

#include "framework/windows/cmdui.h"

#include <QFrame>

namespace qm {

CQMMiniConsole::CQMMiniConsole()
    : QWidget(nullptr, Qt::Tool)
{
    setObjectName(QStringLiteral("CQMMiniConsole"));
    resize(320, 48);
}

void CQMMiniConsole::EnableConsole(bool bEnable)
{
    m_bEnabled = bEnable;
    setEnabled(bEnable);
}

QWidget* CQMMiniConsole::CreatePageWidget(QWidget* pParent)
{
    auto* pWidget = new QFrame(pParent);
    pWidget->setObjectName(QStringLiteral("MiniConsolePageWidget"));
    pWidget->setFixedSize(160, 40);
    return pWidget;
}

void CQMMiniConsole::UpdatePlayback(CCmdUI* pCmdUI)
{
    if (pCmdUI)
        pCmdUI->Enable(FALSE);
}

} // namespace qm
