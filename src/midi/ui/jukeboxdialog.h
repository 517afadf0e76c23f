// The "Jukebox" dialog: builds the jukebox's list of files, orders it and sets the pause between
// pieces. OK ("Play this list") hands over to the floating window; the list stays in the jukebox.
#pragma once

#include "framework/controls/button.h"
#include "framework/controls/listbox.h"
#include "framework/windows/dialog.h"
#include "midi/playback/sequencer/midiplayback.h"

#include <QStringList>

#include <functional>

namespace qm {

class CJukeboxDialog : public CDialog, public CMidiPlaybackListener
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 364,
        kList = 2039,
        kAddButton = 2012,
        kMoveUpButton = 2017,
        kMoveDownButton = 2018,
        kRemoveButton = 3,
        kPauseSlider = 2174,
    };
    static constexpr int kMaxPause = 5;

    explicit CJukeboxDialog(CWnd* pParent = nullptr);
    ~CJukeboxDialog() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    void OnPlaybackStarted(bool bStarted) override;
    void OnPlaybackStopped() override;

    void OnAddFile();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();

    // Tests answer the open-files question instead of the user.
    using FilesPrompt = std::function<QStringList()>;
    static void SetFilesPromptForTests(FilesPrompt prompt);

private:
    void RefillList(int nSelect);
    void UpdatePlayButton();

    CListBox m_list;
    CButton m_playButton;
    int m_nPause;
};

} // namespace qm
