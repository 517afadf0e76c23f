// The two small dialogs of the PDF conversion: the question asked when the TIFF exists already,
// and the notice shown while the converter runs.
#pragma once

#include "framework/windows/dialog.h"

namespace qm {

class CPdfToTiffFileExistDlg : public CDialog
{
public:
    enum : UINT { IDD = 302 };
    enum Choice { CONVERT_AGAIN = 0, USE_FILE = 1 };

    explicit CPdfToTiffFileExistDlg(CWnd* pParent = nullptr);
    ~CPdfToTiffFileExistDlg() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // The existing TIFF file; the choice is read after IDOK.
    CString m_strPath;
    int m_nChoice = CONVERT_AGAIN;
};

class CPDFtoTIFFDlg : public CDialog
{
public:
    enum : UINT { IDD = 301 };

    CPDFtoTIFFDlg();
    ~CPDFtoTIFFDlg() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Creates the notice, shows both names and paints it at once.
    void Show(const CString& strPdf, const CString& strTiff);

    CString m_strPdf;
    CString m_strTiff;
};

} // namespace qm
