// The two small dialogs of the PDF conversion: the question asked when the TIFF exists already,
// and the notice shown while the converter runs.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <memory>

class QDialog;
class QWidget;

namespace qm {

class CPdfToTiffFileExistDlg
{
public:
    enum : UINT { IDD = 302 };
    enum Choice { CONVERT_AGAIN = 0, USE_FILE = 1 };

    explicit CPdfToTiffFileExistDlg(QWidget* pParent = nullptr);
    // IDOK or IDCANCEL; the choice is read after IDOK.
    INT_PTR DoModal();
    // The dialog while it runs (null otherwise), for tests that answer it.
    QDialog* GetWindow() const { return m_pWindow; }

    CString m_strPath;
    int m_nChoice = CONVERT_AGAIN;

private:
    QWidget* m_pParent;
    QDialog* m_pWindow = nullptr;
};

class CPDFtoTIFFDlg
{
public:
    enum : UINT { IDD = 301 };

    CPDFtoTIFFDlg();
    ~CPDFtoTIFFDlg();
    // Shows the notice with both names and paints it at once.
    void Show(const CString& strPdf, const CString& strTiff);

private:
    std::unique_ptr<QDialog> m_pWindow;
};

} // namespace qm
