// CTupletPropertiesDlg ("Tuplet Properties"): a tuplet's division and value (1-100 each), whether
// its label hides the value number, and whether the label goes to this tuplet only or to every
// tuplet of the same ratio. The hidden flag of the symbol is shown but cannot be changed here.
#pragma once

#include "framework/windows/dialog.h"

namespace qm {

class CTupletPropertiesDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 353,
        IDC_DIVISION_SPIN = 1168,
        IDC_DIVISION = 1185,
        IDC_VALUE_SPIN = 1170,
        IDC_VALUE = 1162,
        IDC_HIDE_VALUE_NUMBER = 1158,
        IDC_TEXT_SCOPE = 2036,
        IDC_HIDE_SYMBOL = 1182,
        IDC_SYMBOL_SCOPE = 2037,
    };
    enum : int { kScopeThisSymbol = 0, kScopeAllSymbols = 1 };
    static constexpr int kMinCount = 1;
    static constexpr int kMaxCount = 100;

    explicit CTupletPropertiesDlg(CWnd* pParentWnd = nullptr);
    ~CTupletPropertiesDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    int m_nDivision = 0;
    int m_nValue = 0;
    int m_bHideValueNumber = 0;
    int m_nTextScope = kScopeThisSymbol;
    int m_bHideSymbol = 0;
    int m_nSymbolScope = kScopeThisSymbol;
};

} // namespace qm
