#include "dialogs/aboutdlg.h"

#include "shell/shellversion.h"

#include <QApplication>
#include <QMessageBox>

namespace qm {

CAboutDlg::CAboutDlg(int nMode, QWidget* pParent)
    : m_nMode(nMode)
    , m_pParent(pParent)
{
}

INT_PTR CAboutDlg::DoModal()
{
    const QString name = QString::fromUtf8(ShellProgramName());
    QMessageBox box(QMessageBox::Information, QObject::tr("About %1").arg(name),
        QStringLiteral("%1 %2").arg(name, QApplication::applicationVersion()), QMessageBox::Ok, m_pParent);
    box.setObjectName(QStringLiteral("CAboutDlg"));
    box.exec();
    return 1; // IDOK
}

} // namespace qm
