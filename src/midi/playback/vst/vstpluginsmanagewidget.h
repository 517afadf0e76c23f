// CVstPluginsManageWidget: the VST page of the playback setup. It shows the known instruments
// (property 8374) and stores the one picked as the active list (property 1824); Add probes a
// library the user chooses, Reset restores the default lists.
#pragma once

#include "midi/playback/setup/nativepluginsmanagerwidget.h"
#include "midi/playback/vst/vstpluginsmodel.h"

namespace qm {

class CVstPluginsManageWidget : public CNativePluginsManagerWidget
{
    Q_OBJECT
public:
    explicit CVstPluginsManageWidget(QWidget* pParent = nullptr);

    // Probes the library and adds it to the known list; shows why when it is refused.
    bool AddPluginPath(const CString& strPath);
    CVstPluginsModel& GetKnownModel() { return m_known; }
    CVstPluginsModel& GetActivePluginModel() { return m_active; }

protected:
    void PrepareReload() override;
    // Asks for one library (the VST plug-in filter) and adds it.
    void OnAdd() override;
    void OnReset() override;

private:
    CVstPluginsModel m_known;
    CVstPluginsModel m_active;
};

} // namespace qm
