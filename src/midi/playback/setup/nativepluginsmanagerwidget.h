// CNativePluginsManagerWidget: the setup page of a plug-in based sound device. It shows the
// plug-in library and stores the plug-in picked in it as the device's active one; the derived
// page supplies both models and the Add and Reset buttons' work.
#pragma once

#include "framework/windows/dialog.h"
#include "midi/playback/setup/playbacksetupwidget.h"

class QListView;

namespace Ui {
class CNativePluginsManagerWidget;
}

namespace qm {

class CNativePluginsModel;

class CNativePluginsManagerWidget : public QMQtFormWidget, public IPlaybackSetupWidget
{
    Q_OBJECT
public:
    explicit CNativePluginsManagerWidget(QWidget* pParent = nullptr);
    ~CNativePluginsManagerWidget() override;

    // Adds the current library plug-in to the active model (an instrument as the active one; an
    // effect is refused as active, with a warning), then saves both models.
    void Apply() override;
    // Loads both models and selects the library row of the active plug-in.
    void Reload() override;

    void SetLibraryModel(CNativePluginsModel* pModel);
    void SetActiveModel(CNativePluginsModel* pModel) { m_pActiveModel = pModel; }
    CNativePluginsModel* GetLibraryModel() const { return m_pLibraryModel; }
    CNativePluginsModel* GetActiveModel() const { return m_pActiveModel; }
    QListView* GetLibraryView() const;

protected:
    virtual void PrepareReload() = 0;
    virtual void OnAdd() = 0;
    virtual void OnReset() = 0;
    void SelectActivePlugin();

private:
    void OnRemove();
    void OnResetButton();

    Ui::CNativePluginsManagerWidget* m_pForm; // the form the base owns
    CNativePluginsModel* m_pLibraryModel = nullptr;
    CNativePluginsModel* m_pActiveModel = nullptr;
};

} // namespace qm
