/*
 * Runs the colour and font pickers as Qt dialogs behind MFC-style DoModal calls, and keeps a print
 * dialog that only fills in its record. Both pickers ask the test hook first; when one is set it
 * replaces exec() and supplies the answer. The font picker also registers itself in a shared
 * pointer while it runs, which lets CloseOpenFontDialog close it and lets DoModal notice that this
 * happened.
 */
#include "framework/windows/commondialogs.h"

#include "framework/gdi/colorref.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"

#include <cstring>

namespace qm {

namespace {

// A function-local static is constructed on first use, so the hook can be set even during static
// initialisation.
CommonDialogTestHook& CommonDialogHook()
{
    static CommonDialogTestHook hook;
    return hook;
}

UINT_PTR CommonDialogEmptyHook(QWidget*, UINT, WPARAM, LPARAM)
{
    return 0;
}

// The Win32 sizes of the records, which callers read as the records' sizes.
constexpr DWORD kChooseFontRecordSize = 104;
constexpr DWORD kPrintDlgRecordSize = 120;

// Answers a reference, so callers both read and replace the pointer to the running font dialog
// through it.
CFontDialog*& CommonDialogOpenFontDialog()
{
    static CFontDialog* pOpen = nullptr;
    return pOpen;
}

} // namespace

CommonDialogTestHook SetCommonDialogTestHook(CommonDialogTestHook hook)
{
    // Moving leaves the stored function in an unspecified state, which the assignment that follows
    // replaces at once.
    CommonDialogTestHook previous = std::move(CommonDialogHook());
    CommonDialogHook() = std::move(hook);
    return previous;
}

// --- CColorDialog ---------------------------------------------------------------------------------------

CColorDialog::CColorDialog(COLORREF clrInit)
    : QColorDialog(nullptr)
{
    setCurrentColor(ColorRefToQColor(clrInit));
}

CColorDialog::~CColorDialog() = default;

INT_PTR CColorDialog::DoModal()
{
    bool bAccepted = false;
    // An empty std::function tests false, so without a hook the dialog runs modally.
    if (const CommonDialogTestHook& hook = CommonDialogHook())
        bAccepted = hook(*this);
    else
        bAccepted = exec() == QDialog::Accepted;
    return bAccepted ? IDOK : IDCANCEL;
}

COLORREF CColorDialog::GetColor() const
{
    return QColorToColorRef(currentColor());
}

// --- CFontDialog ----------------------------------------------------------------------------------------

CRuntimeClass CFontDialog::classCFontDialog
    = { "CFontDialog", int(sizeof(CFontDialog)), 0xFFFF, nullptr, RUNTIME_CLASS(CDialog), nullptr, nullptr };

const CRuntimeClass* CFontDialog::GetRuntimeClass() const
{
    return &classCFontDialog;
}

CFontDialog::CFontDialog(LPLOGFONT lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd)
    : QFontDialog(nullptr)
    , m_pParentWnd(pParentWnd)
{
    std::memset(&m_lf, 0, sizeof(m_lf));
    std::memset(m_szStyleName, 0, sizeof(m_szStyleName));
    m_cf.lStructSize = kChooseFontRecordSize;
    m_cf.Flags = dwFlags | CF_ENABLEHOOK;
    m_cf.lpfnHook = &CommonDialogEmptyHook;
    m_cf.lpszStyle = m_szStyleName;
    if (lplfInitial) {
        CFont font;
        font.CreateFontIndirect(lplfInitial);
        setCurrentFont(LogFontToQFont(font.GetLogFontRecord(), this));
        // The caller's record is source and destination: DoModal writes the chosen font into it,
        // so it must still exist when the dialog ends. In this case m_lf keeps the initial font
        // and does not receive the choice.
        m_cf.lpLogFont = lplfInitial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
        m_lf = *lplfInitial;
    } else {
        // With no record from the caller, the chosen font lands in m_lf.
        m_cf.lpLogFont = &m_lf;
    }
    if (pdcPrinter) {
        m_cf.hDC = pdcPrinter->GetAttribPainter();
        m_cf.Flags |= CF_PRINTERFONTS;
    }
}

CFontDialog::~CFontDialog()
{
    // A dialog destroyed while still registered would leave CloseOpenFontDialog a dangling
    // pointer.
    if (CommonDialogOpenFontDialog() == this)
        CommonDialogOpenFontDialog() = nullptr;
}

INT_PTR CFontDialog::DoModal()
{
    // Bound by reference, so the comparison after the run sees what CloseOpenFontDialog changed
    // while exec() was running.
    CFontDialog*& pOpen = CommonDialogOpenFontDialog();
    // A font dialog opened from a running one hands the pointer back to it when it ends, so
    // CloseOpenFontDialog can still reach the outer one.
    CFontDialog* const pOuter = pOpen;
    pOpen = this;
    bool bAccepted = false;
    if (const CommonDialogTestHook& hook = CommonDialogHook())
        bAccepted = hook(*this);
    else
        bAccepted = exec() == QDialog::Accepted;
    // CloseOpenFontDialog forgets the dialog it closed: that run counts as cancelled.
    const bool bClosedFromOutside = pOpen != this;
    if (!bClosedFromOutside)
        pOpen = pOuter;
    // Leaving before the copy keeps the record as it was when the dialog is cancelled.
    if (!bAccepted || bClosedFromOutside)
        return IDCANCEL;
    const LOGFONT chosen = QFontToLogFont(currentFont(), this);
    // m_cf is public, so its record pointer may have been set to null; the choice is then not
    // copied, but the answer is still IDOK.
    if (m_cf.lpLogFont)
        *m_cf.lpLogFont = chosen;
    return IDOK;
}

BOOL CloseOpenFontDialog()
{
    CFontDialog*& pOpen = CommonDialogOpenFontDialog();
    if (CFontDialog* pDialog = pOpen) {
        // The cleared pointer is what tells DoModal, once its loop has ended, that the dialog was
        // closed from outside.
        pOpen = nullptr;
        pDialog->close();
    }
    return TRUE;
}

// --- CCommonDialog ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CCommonDialog, CDialog)
ON_WM_HELPINFO()
ON_WM_PAINT()
END_MESSAGE_MAP()

CCommonDialog::CCommonDialog(CWnd* pParentWnd)
    : CDialog(0u, pParentWnd)
{
}

CCommonDialog::~CCommonDialog() = default;

void CCommonDialog::OnOK()
{
    // When the data exchange fails, the default handling is not reached.
    if (!UpdateData(TRUE))
        return;
    Default(FALSE);
}

void CCommonDialog::OnCancel()
{
    // No UpdateData here, so an invalid entry cannot hold up cancelling.
    Default(FALSE);
}

BOOL CCommonDialog::OnHelpInfo(HELPINFO*)
{
    Default(FALSE);
    return FALSE;
}

void CCommonDialog::OnPaint()
{
    Default(FALSE);
}

// --- CPrintDialog -------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

BEGIN_MESSAGE_MAP(CPrintDialog, CCommonDialog)
ON_COMMAND(ID_PRINT_SETUP_BUTTON, OnPrintSetup)
END_MESSAGE_MAP()

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd)
    , m_pPD(&m_pd)
{
    m_pd.lStructSize = kPrintDlgRecordSize;
    m_pd.Flags = dwFlags | PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK;
    m_pd.lpfnPrintHook = &CommonDialogEmptyHook;
    m_pd.lpfnSetupHook = &CommonDialogEmptyHook;
    if (bPrintSetupOnly) {
        m_nIDHelp = HID_PRINT_SETUP_DIALOG;
        m_pd.Flags |= PD_PRINTSETUP;
    } else {
        m_nIDHelp = HID_PRINT_DIALOG;
        m_pd.Flags |= PD_RETURNDC;
    }
    // Cleared last, so a PD_RETURNIC passed in dwFlags is dropped in both modes. For example,
    // dwFlags 0x200 without setup-only grows to 0x3300 and ends as 0x3100.
    m_pd.Flags &= ~DWORD(PD_RETURNIC);
}

// Works on another dialog's record through m_pPD, so that dialog must outlive this one. Changes
// made through GetPrintDlg show in both.
CPrintDialog::CPrintDialog(PRINTDLG* pShared, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd)
    , m_pPD(pShared)
{
    m_pd.lStructSize = kPrintDlgRecordSize;
    m_nIDHelp = HID_PRINT_SETUP_DIALOG;
}

CPrintDialog::~CPrintDialog() = default;

INT_PTR CPrintDialog::DoModal()
{
    return 0;
}

CPrintDialog* CPrintDialog::AttachOnSetup()
{
    // Passes m_pPD rather than the address of m_pd, so a dialog attached to an attached one still
    // shares the first dialog's record.
    return new CPrintDialog(m_pPD, GetParent());
}

void CPrintDialog::OnPrintSetup()
{
    // The unique_ptr takes over the dialog that AttachOnSetup hands out and destroys it when the
    // handler returns, after Default has run.
    std::unique_ptr<CPrintDialog> pSetup(AttachOnSetup());
    Default(FALSE);
}

} // namespace qm
