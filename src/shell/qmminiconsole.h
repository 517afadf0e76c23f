// CQMMiniConsole: the floating transport panel of the main window and the small transport widgets
// on the tab pages. The transport itself arrives with playback; the console already keeps its
// visibility, its enabled state and its geometry, which the main frame stores and restores.
#pragma once

#include <QByteArray>
#include <QWidget>

namespace qm {

class CCmdUI;

class CQMMiniConsole : public QWidget
{
public:
    CQMMiniConsole();

    void EnableConsole(bool bEnable);
    bool IsConsoleEnabled() const { return m_bEnabled; }
    // A transport widget for a tab page; the page owns it.
    QWidget* CreatePageWidget(QWidget* pParent);

    void PlayPause() { }
    void Stop() { }
    void ToBeginning() { }
    // Without playback the transport commands are disabled.
    void UpdatePlayback(CCmdUI* pCmdUI);

private:
    bool m_bEnabled = true;
};

} // namespace qm
