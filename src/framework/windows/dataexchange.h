// Dialog data exchange: UpdateData runs a window's DoDataExchange with a CDataExchange, whose DDX
// functions copy values between member variables and the dialog's Qt widgets (found by control
// id and kind) and whose DDV functions validate them with the framework's standard messages.
// A failed conversion or validation shows its message, puts the focus on the control and throws
// a CUserException, which ends the exchange; UpdateData then answers FALSE.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <QPointer>

#include <initializer_list>

class QWidget;

namespace qm {

class CWnd;

// Messages of the exchange (string ids).
enum : UINT {
    AFX_IDP_INTERNAL_FAILURE = 61704,
    AFX_IDP_PARSE_INT = 61712,
    AFX_IDP_PARSE_REAL = 61713,
    AFX_IDP_PARSE_INT_RANGE = 61714,
    AFX_IDP_PARSE_REAL_RANGE = 61715,
    AFX_IDP_PARSE_STRING_SIZE = 61716,
    AFX_IDP_PARSE_UINT = 61719,
};

class CDataExchange
{
public:
    // bSaveAndValidate TRUE: from the widgets into the variables, with validation.
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    // Focuses the control exchanged last (when saving) and throws a CUserException.
    [[noreturn]] void Fail();

    // Records the id as the last control and finds the dialog's descendant with that id, trying
    // the kinds in order; answers the widget (null when none) and, when asked, its kind.
    QWidget* PrepareCtrl(int nIDC, std::initializer_list<UINT> kinds, UINT* pFoundKind = nullptr);

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    UINT m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
    QPointer<QWidget> m_pLastControl;
};

// UpdateData of a window: runs its DoDataExchange. FALSE after a failed validation (which showed
// its message) or another framework exception (whose message, or message 61704, is shown).
BOOL AfxUpdateData(CWnd* pWnd, BOOL bSaveAndValidate);

// --- DDX -----------------------------------------------------------------------------------------

// Edit field, label, group box or button text (UTF-8).
void DDX_TextString(CDataExchange* pDX, int nIDC, CString& value);
// Integers: only digits and a leading '-' (none for the unsigned form); the empty text is 0.
void DDX_TextInt(CDataExchange* pDX, int nIDC, int& value);
void DDX_TextUInt(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_TextLong(CDataExchange* pDX, int nIDC, LONG& value);
// Reals: digits, '.' and ',' and a leading '-'; the number is read up to the first character
// that does not belong to it ("1,5" gives 1), independent of the locale. Loading shows two
// decimals; saving a text the user left unchanged keeps the exact value loaded.
// pData points to a float when nPrecision is 6, else to a double.
void DDX_TextFloatFormat(CDataExchange* pDX, int nIDC, void* pData, double value, int nPrecision);
void DDX_TextDouble(CDataExchange* pDX, int nIDC, double& value);
void DDX_TextFloat(CDataExchange* pDX, int nIDC, float& value);

inline void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    DDX_TextString(pDX, nIDC, value);
}
inline void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    DDX_TextInt(pDX, nIDC, value);
}
inline void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    DDX_TextUInt(pDX, nIDC, value);
}
inline void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    DDX_TextDouble(pDX, nIDC, value);
}
inline void DDX_Text(CDataExchange* pDX, int nIDC, float& value)
{
    DDX_TextFloat(pDX, nIDC, value);
}

// Check box (0 unchecked, 1 checked, 2 partially checked) or radio button; loading a value
// above 2 sets it to 0 first.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// Radio button (1 checked, 0 not) or grouped radio button (index of the checked button of its
// group, -1 none).
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// Combo box: the current index (-1 none) / its current text.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
void DDX_Scroll(CDataExchange* pDX, int nIDC, int& value);
// Binds the control wrapper to the dialog's widget with the id and the wrapper's kind, once.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// --- DDV (only when saving) ------------------------------------------------------------------------

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* pDX, LONG value, LONG minVal, LONG maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal);
void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minVal, float maxVal);
// Shows the range message with both bounds formatted by lpszFormat ("%d" for integers) and
// fails. Nothing happens when loading.
void DDV_FailMinMax(CDataExchange* pDX, int minVal, int maxVal, const char* lpszFormat, UINT nIDPrompt);
void DDV_FailMinMax(CDataExchange* pDX, double minVal, double maxVal, const char* lpszFormat, UINT nIDPrompt);
// Fails with message 61716 when the text has more than nChars characters.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);

} // namespace qm
