// The palette state of the main window (CPaletteManager) and the palette selector window
// (CPaletteSelectorDlg), as the main frame drives them: create, restore, rebuild, save, show.
// The palettes themselves belong to the score view; until they exist these keep the calls'
// order observable and create no windows.
#pragma once

class QWidget;

namespace qm {

class CPaletteManager
{
public:
    // The process's palette state.
    static CPaletteManager& Instance();

    void CreatePaletteBar(QWidget* pParent);
    void RestoreWindowStates(int nArgument);
    void RebuildPaletteBar(int nArgument);
    void SaveWindowStates(int nArgument);

    // The palette tool's mode bits (PALETTE_MODE_SHOW_HIDDEN and the rest), which layout reads.
    void SetMode(unsigned nBits);
    unsigned GetMode() const;

    // 0 nothing yet, 1 created, 2 restored, 3 rebuilt, 4 saved: the last step taken.
    int GetLastStep() const { return m_nLastStep; }

private:
    int m_nLastStep = 0;
};

class CPaletteSelectorDlg
{
public:
    explicit CPaletteSelectorDlg(QWidget* pParent)
        : m_pParent(pParent)
    {
    }
    bool Create() { return true; }
    void Show(bool bShow) { m_bShown = bShow; }
    bool IsShown() const { return m_bShown; }

private:
    QWidget* m_pParent;
    bool m_bShown = false;
};

} // namespace qm
