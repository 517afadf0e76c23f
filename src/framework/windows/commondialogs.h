// The common dialogs the program uses: the colour picker over QColorDialog, the font picker over
// QFontDialog, and the print dialog record of MFC, which shows nothing (printing uses Qt's printer
// dialog in the views).
#pragma once

#include "framework/windows/dialog.h"

#include "framework/gdi/logfont.h"

#include <QColorDialog>
#include <QFontDialog>

#include <functional>

class QPainter;

namespace qm {

// Lets tests answer a common dialog without a modal loop: while a hook is set, DoModal hands the
// dialog to it instead of running it, and the hook's answer says whether the user accepted.
// Answers the hook set before.
using CommonDialogTestHook = std::function<bool(QDialog& dialog)>;
CommonDialogTestHook SetCommonDialogTestHook(CommonDialogTestHook hook);

// The colour picker. Colours cross its interface as COLORREF values.
class CColorDialog : public QColorDialog
{
public:
    // Opens on the colour (red in the low byte, alpha 255 minus the top byte).
    explicit CColorDialog(COLORREF clrInit = 0);
    ~CColorDialog() override;

    // IDOK when the user accepted, IDCANCEL otherwise.
    virtual INT_PTR DoModal();
    COLORREF GetColor() const;
};

// Font-dialog flags.
enum : DWORD {
    CF_SCREENFONTS = 0x00000001,
    CF_PRINTERFONTS = 0x00000002,
    CF_ENABLEHOOK = 0x00000008,
    CF_INITTOLOGFONTSTRUCT = 0x00000040,
    CF_EFFECTS = 0x00000100,
};

class CDC;

using LPCFHOOKPROC = UINT_PTR (*)(QWidget*, UINT, WPARAM, LPARAM);

// The choose-font record as MFC keeps it.
struct CHOOSEFONT
{
    DWORD lStructSize = 0;
    QWidget* hwndOwner = nullptr;
    QPainter* hDC = nullptr;
    LPLOGFONT lpLogFont = nullptr;
    int iPointSize = 0;
    DWORD Flags = 0;
    COLORREF rgbColors = 0;
    LPARAM lCustData = 0;
    LPCFHOOKPROC lpfnHook = nullptr;
    LPCTSTR lpTemplateName = nullptr;
    void* hInstance = nullptr;
    char* lpszStyle = nullptr;
    WORD nFontType = 0;
    int nSizeMin = 0;
    int nSizeMax = 0;
};

// The font picker. Fonts cross its interface as logical-font records: the initial record, when
// one is given, receives the chosen font.
class CFontDialog : public QFontDialog
{
public:
    static CRuntimeClass classCFontDialog;
    virtual const CRuntimeClass* GetRuntimeClass() const;

    explicit CFontDialog(LPLOGFONT lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
        CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
    ~CFontDialog() override;

    // IDOK after copying the chosen font into the record the choose-font record points at;
    // IDCANCEL when the user cancelled or CloseOpenFontDialog ended the dialog.
    virtual INT_PTR DoModal();

    CWnd* GetParentWnd() const { return m_pParentWnd; }

    CHOOSEFONT m_cf;
    LOGFONT m_lf;
    char m_szStyleName[64];

private:
    CWnd* m_pParentWnd;
};

// Closes the font dialog that is running, if any: TRUE.
BOOL CloseOpenFontDialog();

// The base of MFC's common dialogs; abstract.
class CCommonDialog : public CDialog
{
public:
    explicit CCommonDialog(CWnd* pParentWnd);
    ~CCommonDialog() override = 0;

    void OnOK() override;
    void OnCancel() override;
    BOOL OnHelpInfo(HELPINFO* pHelpInfo) override;
    void OnPaint() override;

    DECLARE_MESSAGE_MAP()
};

// Print-dialog flags.
enum : DWORD {
    PD_PRINTSETUP = 0x00000040,
    PD_RETURNDC = 0x00000100,
    PD_RETURNIC = 0x00000200,
    PD_ENABLEPRINTHOOK = 0x00001000,
    PD_ENABLESETUPHOOK = 0x00002000,
};
enum : UINT { ID_PRINT_SETUP_BUTTON = 1024, HID_PRINT_DIALOG = 28680, HID_PRINT_SETUP_DIALOG = 28681 };

using LPPRINTHOOKPROC = UINT_PTR (*)(QWidget*, UINT, WPARAM, LPARAM);

// The print-dialog record as MFC keeps it.
struct PRINTDLG
{
    DWORD lStructSize = 0;
    QWidget* hwndOwner = nullptr;
    void* hDevMode = nullptr;
    void* hDevNames = nullptr;
    QPainter* hDC = nullptr;
    DWORD Flags = 0;
    WORD nFromPage = 0;
    WORD nToPage = 0;
    WORD nMinPage = 0;
    WORD nMaxPage = 0;
    WORD nCopies = 0;
    void* hInstance = nullptr;
    LPARAM lCustData = 0;
    LPPRINTHOOKPROC lpfnPrintHook = nullptr;
    LPPRINTHOOKPROC lpfnSetupHook = nullptr;
    LPCTSTR lpPrintTemplateName = nullptr;
    LPCTSTR lpSetupTemplateName = nullptr;
    void* hPrintTemplate = nullptr;
    void* hSetupTemplate = nullptr;
};

class CPrintDialog : public CCommonDialog
{
    DECLARE_DYNAMIC(CPrintDialog)
public:
    CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    ~CPrintDialog() override;

    // Shows nothing: 0.
    INT_PTR DoModal() override;
    // A dialog without window that shares this dialog's record; the caller owns it.
    virtual CPrintDialog* AttachOnSetup();
    virtual void OnPrintSetup();

    // The record in use: this dialog's own, or the one of the dialog it was attached to.
    PRINTDLG& GetPrintDlg() { return *m_pPD; }
    const PRINTDLG& GetPrintDlg() const { return *m_pPD; }

    DECLARE_MESSAGE_MAP()

private:
    CPrintDialog(PRINTDLG* pShared, CWnd* pParentWnd);

    PRINTDLG m_pd;
    PRINTDLG* m_pPD;
};

} // namespace qm
