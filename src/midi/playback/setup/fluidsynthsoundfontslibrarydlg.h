// CFluidSynthSoundfontsLibraryDlg: edits the SoundFont library, the SoundFonts the setup page of
// the SoundFont devices offers. Add and Remove change only the list until OK stores it; Reset
// stores the three default SoundFonts at once.
#pragma once

#include "framework/windows/dialog.h"
#include "midi/playback/soundfont/fluidsynthsettingsmanager.h"

class QListWidget;

namespace qm {

// Loads the store and fills the list with an item per entry (see AddSoundfontItem).
void FillSoundfontList(CFluidSynthSoundfontsManager& store, QListWidget* pList);
// An item showing the file name, holding the path as its user data and, unless it is a default
// SoundFont, showing the path as its tool tip.
void AddSoundfontItem(QListWidget* pList, const CString& strPath, bool bDefault);
// The paths the list's items hold, in list order.
std::vector<CString> SoundfontListPaths(const QListWidget* pList);

class CFluidSynthSoundfontsLibraryDlg : public CDialog
{
    Q_OBJECT
public:
    CFluidSynthSoundfontsLibraryDlg();
    ~CFluidSynthSoundfontsLibraryDlg() override;

    BOOL OnInitDialog() override;
    // Stores the list as it stands, then ends with OK.
    void OnOK() override;
    void OnAddSoundfont();
    void OnRemoveSoundfont();
    void OnDefault();
    // The window's list, while the dialog runs.
    QListWidget* GetList() const;

private:
    CFluidSynthSoundfontsManager m_library;
};

} // namespace qm
