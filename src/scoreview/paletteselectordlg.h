// CPaletteSelectorDlg ("Symbol Selection"): every palette tool on fourteen pages, a list of page
// names on the left. Its buttons run the tools' commands like the palette bars' buttons. The main
// window owns one, made hidden; its place and size persist in a hidden setting.
#pragma once

#include "framework/windows/dialog.h"

#include <vector>

class QSize;

namespace qm {

class CPaletteSelectorDlg : public CDialog
{
    Q_OBJECT
public:
    // The dialog has no template of its own: its form registers under the command that shows it.
    enum : UINT { IDD = 64349 };
    static constexpr int kPageCount = 14;
    static constexpr DWORD kGeometrySetting = 8378;

    explicit CPaletteSelectorDlg(CWnd* pParent = nullptr);
    ~CPaletteSelectorDlg() override;

    // Makes the window, modeless and hidden.
    bool CreateHidden();
    void Show(bool bShow);
    bool IsShown() const;

    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    // Lays the tools' buttons into the page's grid of eight columns (-1 leaves a cell empty).
    void AddPageButtons(int nPage, const std::vector<int>& toolIds, const QSize& cellSize);
    // The page widget of an index 0 to 13, else null.
    QWidget* GetPage(int nPage) const;
    int GetCurrentPage() const;
    void SetCurrentPage(int nPage);
    // Turns to the first page holding a button of the tool; nothing for a tool on no page.
    void ShowPageOfTool(int nToolId);

private:
    // Where the window shows before it has a place of its own: clear of the score's page.
    void PlaceInLowerRightOfScores();
};

// The form factory: lets the page list turn the pages.
using CPaletteSelectorDlgQtDialogFactory = CDialogFormFactory<CPaletteSelectorDlg>;
template <> QMQtDialog* CPaletteSelectorDlgQtDialogFactory::operator()() const;

} // namespace qm
