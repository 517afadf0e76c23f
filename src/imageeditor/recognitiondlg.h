// CRecognitionDlg ("Begin Recognition"): the user assembles the pages of a recognition run (one
// row per page of every added file, or a part row that groups pages), previews a page, sets the
// recognition options and starts the run. On Begin Recognition the rows' entries move into the
// caller's page list, each part entry followed by its pages.
#pragma once

#include "imageeditor/previewwnd.h"

#include "framework/controls/listbox.h"
#include "framework/controls/static.h"
#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"

#include <functional>
#include <vector>

class QComboBox;

namespace qm {

class CRecogItem;
class CRecogList;

class CRecognitionDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 11007 };
    // Row kinds, or-ed over a set of rows.
    enum : int { kGroupRows = 1, kPageRows = 2 };

    explicit CRecognitionDlg(CWnd* pParentWnd = nullptr);
    ~CRecognitionDlg() override;

    // Lets tests answer the dialog without showing it: while an answer is set, DoModal hands it the
    // caller's page list to fill and returns what it returns. Answers the one set before.
    using TestAnswer = std::function<INT_PTR(CRecogList& list)>;
    static TestAnswer SetAnswerForTests(TestAnswer answer);
    INT_PTR DoModal() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Moves the rows' entries into the result list (pages only, or parts only) and closes.
    void OnOK() override;
    // Deletes every row's entry, keeps the options and closes.
    void OnCancel() override;
    BOOL DestroyWindow() override;

    // Adds a row per page of the file (a PDF is converted into a TIFF beside it first): the
    // number of pages, 0 when a conversion failed or was cancelled, or the image library's
    // negative status when the file cannot be read.
    int AddFile(const CString& strPath);
    // Writes the pages of every row, in row order, into one TIFF (kind 40 uncompressed,
    // 0x40028 Group 4) through a temporary file renamed over the target. False with a message
    // when a page cannot be loaded or the file cannot be written; the rows and any old file
    // stay as they were.
    bool SaveAllPages(const CString& strTarget, int nKind);

    void OnAddFiles();
    void OnRemoveFiles();
    void OnMoveUp();
    void OnMoveDown();
    void OnSaveAs();
    void OnGroup();
    void OnSelChange();
    void OnListDblClk();
    void OnTabChange();
    // The tab control's selection-change notification: OnTabChange.
    void OnTabSelChange(NMHDR* pNotify, LRESULT* pResult);
    void OnAbout();
    void UpdateControls();
    void LoadOptions();
    void SaveOptions();

    // The kinds of the rows (kGroupRows | kPageRows), of all rows when rows is empty.
    int KindsOfRows(const std::vector<int>& rows) const;
    int KindsOfAllRows() const;
    std::vector<int> GetSelectedRows() const;
    CRecogItem* GetRowItem(int nRow) const;
    // The text of a page row: the file name, with " p %2d" for files of more than one page.
    static CString PageRowText(const CString& strPath, int nPage, int nPageCount);

    CListBox m_listFiles;
    CPreviewWnd m_preview;
    CString m_strPreviewText;
    CRecogList* m_pRecogList = nullptr; // set by the caller before the dialog runs
    CStatic m_fretboardLabel;
    int m_nPressCount = 0;

    DECLARE_MESSAGE_MAP()

private:
    void InsertRow(int nRow, const CString& strText, CRecogItem* pItem);
    void DeleteAllRows();
    void SwapRows(int nFirst, int nSecond);
    void SelectOnly(int nRow);
    // Previews the page of the row, or clears the preview for a group row or no row.
    void PreviewRow(int nRow);
    bool IsPreviewTabShown() const;
    QComboBox* ComboBox(UINT nId);

    bool m_bEnded = false;
};

} // namespace qm
