// CImageInfoDlg ("Image Info"): a page image with its file name, page number, file type, folder,
// bit depth, size and resolution in pixels, inches or millimetres (the unit is remembered when
// the dialog closes with OK).
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"
#include "imageeditor/previewwnd.h"

#include <memory>

namespace qm {

class CGear;
class IPaintTarget;
struct TImage;

// The program setting that keeps the unit of the figures.
enum : DWORD { kImageInfoUnitSetting = 193 };

class CImageInfoDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 136,
        IDC_PREVIEW = 1119,
        IDC_TITLE = 1088,
        IDC_PAGE = 1089,
        IDC_TYPE = 1090,
        IDC_FOLDER = 1091,
        IDC_BITS = 1093,
        IDC_WIDTH = 1094,
        IDC_WIDTH_UNIT = 1095,
        IDC_HEIGHT = 1096,
        IDC_HEIGHT_UNIT = 1097,
        IDC_XRES = 1098,
        IDC_XRES_UNIT = 1099,
        IDC_YRES = 1100,
        IDC_YRES_UNIT = 1101,
        IDC_UNIT = 1056,
    };
    enum : int { kUnitPixels = 0, kUnitInches = 1, kUnitMillimetres = 2 };

    explicit CImageInfoDlg(CWnd* pParentWnd = nullptr);
    ~CImageInfoDlg() override;

    // Splits the path into title, type (upper-cased extension) and folder; the page is shown as
    // given.
    void SetFile(const char* lpszPath, int nPage);
    void SetImage(TImage* pImage)
    {
        m_pImage = pImage;
        m_pGear = nullptr;
    }
    void SetGear(CGear* pGear) { m_pGear = pGear; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnUnit(UINT nId);
    // Fills the bit depth, size and resolution in the chosen unit.
    void UpdateValues();

    CPreviewWnd m_wndPreview;
    CString m_strTitle;
    int m_nPage = 0;
    CString m_strType;
    CString m_strFolder;
    int m_nUnit = kUnitPixels;
    CGear* m_pGear = nullptr;
    TImage* m_pImage = nullptr;
    UINT m_nBitsPerPixel = 0; // 0 shows the image's own bit count

private:
    std::unique_ptr<IPaintTarget> m_pPreviewPainter;
};

// Shows the information dialog for page nPage (from 0) of an image file; nothing when the path
// is empty, the file cannot be read or the page does not exist, and a message when the pages up
// to that one would take more memory than an opened image file may.
void ShowImageFileInfo(const char* lpszPath, int nPage);

} // namespace qm
