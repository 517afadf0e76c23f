// "Associate Image Files": lists the pages of loaded image files (a PDF is converted to a TIFF
// beside it first) and assigns them to the pages of the score, so that the score view can show
// the scanned page beside each page of the score.
#pragma once

#include "framework/controls/listbox.h"
#include "framework/controls/listctrl.h"
#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"
#include "imageeditor/previewwnd.h"
#include "score/model/pageimagelist.h"

#include <memory>
#include <vector>

namespace qm {

class CEditTransaction;
class CScore;
class IPaintTarget;

class CAssociateDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 207 };

    explicit CAssociateDlg(CWnd* pParentWnd = nullptr);
    ~CAssociateDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnLoadImage();
    // Lists every page of the file (a PDF is converted to "<name>.tif" beside it first): the
    // number of pages added.
    int AddImageFile(const CString& strPath);
    void OnAssociate();
    void OnDisassociate();
    void UpdatePreview();

    // The TIFF a PDF converts to: the path with its extension replaced by "tif".
    static CString PdfTiffTarget(const CString& strPdf);
    // "name.tif" for a one-page file, "name.tif, p. 2" otherwise; empty without image.
    static CString ImageText(const CImgItem& item);

    // The score pages, filled by the caller.
    CImgList m_scorePages;
    int m_nParts = 1;

    const CPreviewWnd& GetPreview() const { return m_preview; }

private:
    CString RowText(const CImgItem& item) const;
    void FreeImageItems();

    CListCtrl m_table;
    CListBox m_images;
    CPreviewWnd m_preview;
    std::unique_ptr<IPaintTarget> m_pPreviewPainter;

    DECLARE_MESSAGE_MAP()
};

// "Associate Image Files": fills the dialog with every page of every part and its image, runs it,
// and on OK writes the associations into the parts as one step.
INT_PTR AssociateImagesWithDialog(CScore& score, CEditTransaction& transaction, CAssociateDlg& dialog);

} // namespace qm
