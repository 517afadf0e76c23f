// The key and time signature dialogs: one combo (id 2036) and one "don't show the courtesy change"
// box (id 1158) each. The key signature dialog carries the combo's index (0 "7b" .. 7 "-" .. 14
// "7#"); the time signature dialog carries numerator and denominator (denominator 0: "C" for 4,
// "C|" for 2) and refuses a text it cannot read.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"

namespace qm {

class CKeySignaturePropertiesDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 337, IDC_TYPE = 2036, IDC_HIDE_COURTESY = 1158 };

    explicit CKeySignaturePropertiesDlg(CWnd* pParentWnd = nullptr);
    ~CKeySignaturePropertiesDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;

    // Flats give 7 - count, anything else 7 + count.
    static int IndexFromKey(int nCount, int nKind);
    // Count |index - 7|, sharps from index 7 on (so "-" is no sharps).
    static void KeyFromIndex(int nIndex, int& nCount, int& nKind);

    int m_nIndex = 7;
    int m_bHideCourtesy = 0;
};

class CTimeSignaturePropertiesDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 339, IDC_TYPE = 2036, IDC_HIDE_COURTESY = 1158 };

    explicit CTimeSignaturePropertiesDlg(CWnd* pParentWnd = nullptr);
    ~CTimeSignaturePropertiesDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // A text that does not read as a signature shows which forms are accepted and keeps the dialog
    // open with the values unchanged.
    void OnOK() override;

    // "%i/%i", or "C" / "C|" for the symbols.
    static CString FormatSignature(int nNumerator, int nDenominator);
    // Trimmed "C"/"c" is 4/0, "C|"/"c|" 2/0; otherwise the leading integer over the integer after
    // the first "/" (without "/", the leading integer again), taken as absolute values when the
    // numerator is not 0, "/" is not first and the denominator is a power of two up to 128.
    static bool ParseSignature(const CString& text, int& nNumerator, int& nDenominator);

    int m_nNumerator = 4;
    int m_nDenominator = 4;
    CString m_strSignature;
    int m_bHideCourtesy = 0;
};

} // namespace qm
