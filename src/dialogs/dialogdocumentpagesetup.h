// CDialogDocumentPageSetup ("Document Page Setup"): how the pages of a part are laid out - per
// recognised page, loose leaf or facing pages (with or without a front page), or the recognised
// pages centred on a paper size - with the paper type, the orientation and which of the user's
// available page layouts serves as front, centred, left and right page. It edits a working copy of
// a part's page-template list; the available layouts are the user's page-layouts file, re-read at
// every initialisation and written on OK and Apply.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"
#include "layout/pagetemplate.h"
#include "layout/pagetemplatelist.h"

#include <vector>

class QComboBox;

namespace qm {

class CDialogDocumentPageSetup : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 336 };
    // Modal results besides IDOK and IDCANCEL.
    enum : int { kResultApply = 20900, kResultFitToPage = 10 };
    // The command the Format Score button sends to the main window.
    enum : UINT { kFormatScoreCommand = 32947 };

    explicit CDialogDocumentPageSetup(CWnd* pParentWnd = nullptr);
    ~CDialogDocumentPageSetup() override;

    // 2 when the working list holds per-page templates, else 1.
    int HasRecognizedPages() const;
    // For a dialog created hidden and initialised: centres the recognised pages on the working
    // paper, portrait or landscape as page 0 is, and confirms as OK would. Returns 1.
    int CenterOnPage();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnApply();
    void OnFormatScore();
    void OnLayoutChanged();
    void OnPaperChanged();
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void UpdateEditButtons();

    // The available layouts: the file's, or the 24 defaults.
    void LoadAvailableLayouts();
    void SetDefaultLayouts();
    // Writes the available layouts; a failure is shown to the user. False when it failed.
    bool SavePresetsFile();
    // Index of the first available layout described by the text, -1 when there is none.
    int FindAvailableLayout(const CString& strText) const;

    CPageTemplateList m_pageList;
    std::vector<CPageTemplate> m_availableLayouts;
    int m_nPartCount = 1;
    int m_nAllParts = 0;
    // Where the available layouts are kept (the user's file unless a caller points elsewhere).
    CString m_strPresetsFile;

protected:
    // The "Page Margins" dialog on a layout; true with the edited layout (named as entered) on OK.
    virtual bool EditLayout(CPageTemplate& layout);

private:
    void FillLayoutCombo();
    void FillPageTypeCombo();
    void FillOrientationCombo();
    void SelectPaperKind(int nKind);
    void SelectOrientation(int nOrientation);
    void UpdateLayoutControls();
    void RefreshAvailableLayouts();
    void SelectCurrentLayouts();
    void ApplyChoices();
    // The available layout of the list's selected row (its text through pText), -1 for none.
    int FindSelectedLayout(CString* pText) const;
    CString LayoutText() const;
    QComboBox* Combo(const char* pszName) const;
};

// The form factory: stamps the ids and connects the preset lists and the buttons.
using CDialogDocumentPageSetupQtDialogFactory = CDialogFormFactory<CDialogDocumentPageSetup>;
template <> QMQtDialog* CDialogDocumentPageSetupQtDialogFactory::operator()() const;

} // namespace qm
