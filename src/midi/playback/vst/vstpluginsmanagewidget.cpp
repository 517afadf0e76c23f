/*
 * Connects the VST page to its two plug-in models, which are members handed to the base by address
 * and changed in place by Add and Reset.
 */
#include "midi/playback/vst/vstpluginsmanagewidget.h"

#include "framework/core/globals.h"
#include "framework/windows/widgethelpers.h"

#include <QApplication>
#include <QCoreApplication>

namespace qm {

CVstPluginsManageWidget::CVstPluginsManageWidget(QWidget* pParent)
    : CNativePluginsManagerWidget(pParent)
    , m_known(8374)
    , m_active(1824)
{
}

void CVstPluginsManageWidget::PrepareReload()
{
    SetLibraryModel(&m_known);
    SetActiveModel(&m_active);
}

bool CVstPluginsManageWidget::AddPluginPath(const CString& strPath)
{
    // Probing loads the library and runs its entry before returning, hence the wait cursor. It is
    // restored before the message box opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool bAdded = AddPluginFile(m_known, strPath);
    QApplication::restoreOverrideCursor();
    if (!bAdded) {
        const QString text = QCoreApplication::translate("CVstPluginsManageWidget",
            "Your selection wasn\u2019t added. Only valid VST instrument plug-ins are accepted.");
        AfxMessageBox(text.toUtf8().constData(), MB_OK | MB_ICONEXCLAMATION);
    }
    return bAdded;
}

void CVstPluginsManageWidget::OnAdd()
{
    const QString path = GetOpenFileNameDlg(kFileTypeVstPlugin, kFileTypeVstPlugin, QString());
    if (!path.isEmpty())
        AddPluginPath(CString(path.toUtf8().constData()));
}

void CVstPluginsManageWidget::OnReset()
{
    // Both texts are ready before either model changes. Parse clears its model first, so an empty
    // result leaves that list empty.
    const std::pair<CString, CString> lists = ComputeDefaultPluginLists();
    m_known.Parse(lists.first);
    m_active.Parse(lists.second);
}

} // namespace qm
