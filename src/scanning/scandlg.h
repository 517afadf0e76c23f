// CScanDlg ("Scan"): connects the remembered scanner, previews the page at 100 dpi (measuring its
// staff spacing and skew, proposing a resolution and a crop), then scans page after page into its
// page list. It ends with OK once the batch is finished; the pages are then the caller's.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"
#include "framework/windows/dialog.h"
#include "imageeditor/previewwnd.h"
#include "imaging/image.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace qm {

class IPaintTarget;

// The resolution slider's value after a Windows scroll code (0 line left .. 7 right end), clamped
// to 150..600; the brightness slider's, clamped to -100..100.
int ScrollResolution(int nValue, UINT nCode, int nPos);
int ScrollBrightness(int nValue, UINT nCode, int nPos);
// "0" for 0, otherwise "%+d %".
CString BrightnessText(int nBrightness);

class CScanDlg;

// The scan dialog's window: the scan form, which fits the shown preview again whenever the preview
// frame is resized.
class QMQtScanDlg : public QMQtDialog
{
    Q_OBJECT
public:
    QMQtScanDlg(QMQtDialogUI* pUi, QWidget* pParent, CScanDlg* pDialog);
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QPointer<CScanDlg> m_pScanDlg;
};

class CScanDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 130,
        IDC_BRIGHTNESS_VALUE = 1097,
        IDC_BRIGHTNESS = 1170,
        IDC_RESET = 1026,
        IDC_DESKEW = 1040,
        IDC_AUTO_PREVIEW = 1041,
        IDC_AUTO_CROP = 1042,
        IDC_INVERT = 1043,
        IDC_AUTO_RESOLUTION = 1045,
        IDC_SELECT_SCANNER = 2122,
        IDC_FINAL_SCAN = 1024,
        IDC_PREVIEW_BUTTON = 1025,
        IDC_STATUS = 1094,
        IDC_PREVIEW = 1088,
        IDC_RESOLUTION_VALUE = 1089,
        IDC_RESOLUTION = 1169,
        kAnimationTimer = 8,
        kAnimationPeriodMs = 500,
        kReadyTimer = 21,
        kReadyPeriodMs = 250,
        kMaxPages = 128,
    };
    // Bits of the scan options setting (208).
    enum : DWORD {
        kOptionDeskew = 0x2,
        kOptionAutoPreview = 0x4,
        kOptionAutoCrop = 0x10,
        kOptionInvert = 0x20,
        kOptionAutoResolution = 0x80,
        kOptionMultiPage = 0x100,
    };

    explicit CScanDlg(CWnd* pParentWnd = nullptr);
    ~CScanDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnCancel() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    // Becoming active with the mouse over the preview shows the crop cursor for where it rests.
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    using CDialog::OnHScroll;
    // A slider moved: nSliderId is IDC_RESOLUTION or IDC_BRIGHTNESS.
    void OnHScroll(UINT nSBCode, int nPos, UINT nSliderId);

    // Controls.
    void OnResetToDefault();
    void OnDeskew();
    void OnInvert();
    void OnAutoResolution();
    void OnCropping();
    void OnSelectScanner();
    void OnDeviceChanged(const CString& id);
    // Scanning.
    void OnPreview();
    void ProcessPreview();
    void OnFinalScan();
    void AcquirePage();
    void FinishScan();

    bool SelectDevice();
    void SaveSettings();
    void ApplyScanSettings(bool bPreview);
    void EnableControls(bool bEnable);
    void ClearPreview();
    void ResizePages(size_t nPages);
    void DrawCropRect();
    // The crop rectangle's geometry, in the preview picture's coordinates (scancrop.cpp). A dialog
    // point clamped into the preview window's rectangle, made relative to it and to the picture's
    // top-left corner inside it; the same for this dialog's preview.
    static CPoint ToPreviewPoint(CPoint point, const CRect& previewRect, int nPosX, int nPosY);
    CPoint ToPreviewPoint(CPoint point) const;
    // The edges whose bands hold the point: bands reach 8 pixels to each side of an edge (a quarter
    // of the smaller side for rectangles under 32 pixels), clamped to the preview window's client
    // rectangle. An empty crop rectangle grabs nothing.
    static int HitTestCrop(const CRect& crop, const CRect& client, CPoint point);
    // The system cursor that shows which edges would move.
    static UINT CursorForHandle(int nHandle);
    // The pages of a finished batch, in scan order; the dialog keeps none.
    std::vector<CImage> TakePages() { return std::move(m_pages); }

    // The preview window's rectangle was resized: the shown picture is fitted again.
    void OnPreviewResized();

    std::vector<CImage> m_pages;
    int m_nCurrentResolution = 0;
    std::shared_ptr<CImage> m_acquired;
    std::shared_ptr<CImage> m_processed;
    std::shared_ptr<CImage> m_current;
    double m_dSkewAngle = 0.0;
    std::unique_ptr<CRect> m_pPreviewRect;
    int m_bMouseOverPreview = 0;
    int m_bPreviewPresent = 0;
    std::unique_ptr<CRect> m_pCropRect;
    int m_bDragging = 0;
    BYTE m_nDragHandle = 0;
    int m_bAutoPreviewPending = 0;
    int m_bBatchActive = 0;
    int m_nPagesTotal = 0;
    int m_nAutoResolution = -1;
    int m_nManualResolution = 0;
    int m_nResolutionQuestions = 0;
    CPreviewWnd m_wndPreview;
    int m_nPagesToScan = 0;
    int m_nResolution = 0;
    int m_bDeskew = 0;
    int m_bAutoResolution = 0;
    int m_nBrightness = -25;
    int m_bMultiPage = 1;
    UINT m_hCurrentCursor = 0;

private:
    // Starts the page count of a batch when none is running, and plans the next page.
    void PlanBatch();
    // Posts a call of the handler that runs only while the dialog exists.
    void PostDeferred(void (CScanDlg::*handler)());
    void SetStatus(const CString& text);
    void SetStatusById(UINT nId);
    void ShowResolution(int nResolution);
    void ShowBrightness();
    bool IsChecked(UINT nId) const;
    void SetChecked(UINT nId, bool bChecked);
    void EnableItem(UINT nId, bool bEnable);
    void UpdatePreviewRect();
    CRect PreviewClientRect() const;
    void ShowCursor(UINT nCursorId);
    void ShowPreviewImage();
    // "Scanner not ready." with Retry and Cancel: Retry scans again; Cancel discards the batch and
    // closes the dialog.
    void AskRetryOrCancel();
    void DiscardBatchAndCancel();

    std::weak_ptr<CScanDlg> m_self;
    std::shared_ptr<CScanDlg> m_selfOwner;
    std::unique_ptr<IPaintTarget> m_pPreviewPainter;
};

// The file the last scan was saved to; empty when the last scan was cancelled.
extern CString g_LastScannedFile;

// The application's commands: whether a scanner back end is there, and the scanner choice.
bool IsScannerAvailable();
bool SelectScannerSource();

} // namespace qm
