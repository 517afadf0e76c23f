/*
 * Builds two small dialogs from one shared layout and moves a key or time signature between plain
 * numbers and a combo's contents. Each dialog registers a factory for its window, which gives the
 * combo and the check box the ids that DoDataExchange uses. The key dialog carries the combo's
 * index, and two static helpers convert it to and from a count and a kind. The time dialog formats
 * its numbers as text before the controls are filled, then parses the text on OK and stores the
 * numbers only when that succeeds.
 */
#include "dialogs/signaturepropertiesdlgs.h"

#include "framework/windows/dataexchange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <climits>
#include <cstdlib>

namespace qm {

namespace {

// Position of "-" in the key list: seven flats stand before it (0-6) and seven sharps after it
// (8-14). An item inserted before "-" would shift this value and both conversions.
constexpr int kKeyWithoutAccidentals = 7;

// Both dialogs share this one translation context, so the key dialog's texts are also looked up
// under the time dialog's name.
QString SignatureTr(const char* lpszText)
{
    return QCoreApplication::translate("CSignaturePropertiesDlg", lpszText);
}

// Both forms: "Signature type:" and its combo above the check box, OK and Cancel centred.
struct SignatureForm
{
    QComboBox* typeCombo = nullptr;
    QCheckBox* hideCourtesyCheckBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    // The widgets get pDialog as their parent and Qt deletes them with it, so the three pointers
    // above are valid only as long as that window.
    void Build(QDialog* pDialog, const char* lpszObjectName, const char* lpszTitle, const QStringList& items,
        bool bEditable, const char* lpszCheckText)
    {
        pDialog->setObjectName(QString::fromLatin1(lpszObjectName));
        pDialog->setWindowTitle(SignatureTr(lpszTitle));
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pRow = new QHBoxLayout();
        pRow->addWidget(new QLabel(SignatureTr("Signature type:"), pDialog));
        typeCombo = new QComboBox(pDialog);
        typeCombo->setObjectName(QStringLiteral("typeCombo"));
        typeCombo->setEditable(bEditable);
        typeCombo->addItems(items);
        pRow->addWidget(typeCombo, 1);
        pLayout->addLayout(pRow);
        hideCourtesyCheckBox = new QCheckBox(SignatureTr(lpszCheckText), pDialog);
        hideCourtesyCheckBox->setObjectName(QStringLiteral("hideCourtesyCheckBox"));
        pLayout->addWidget(hideCourtesyCheckBox);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setCenterButtons(true);
        pLayout->addWidget(buttonBox);
    }
};

struct KeySignatureForm : SignatureForm
{
    void setupUi(QDialog* pDialog)
    {
        Build(pDialog, "CKeySignaturePropertiesDlg", "Key Signature properties",
            { "7b", "6b", "5b", "4b", "3b", "2b", "1b", "-", "1#", "2#", "3#", "4#", "5#", "6#", "7#" },
            false, "Don't show key change at the end of staff.");
    }
};

// The combo is editable, unlike the key form's, so a signature outside the list such as 5/4 can be
// typed. That is why OnOK has to parse the text instead of taking an index.
struct TimeSignatureForm : SignatureForm
{
    void setupUi(QDialog* pDialog)
    {
        Build(pDialog, "CTimeSignaturePropertiesDlg", "Time Signature properties",
            { "12/8", "2/2", "2/4", "3/4", "3/8", "4/4", "4/8", "6/4", "6/8", "8/8", "9/8", "C", "C|" }, true,
            "Don't show signature change at the end of system.");
    }
};

// The two literals repeat IDC_TYPE and IDC_HIDE_COURTESY, which have the same values in both
// dialog classes. They must change together, or the exchange would look for ids that no control
// carries.
template <class Form> QMQtDialog* MakeSignatureWindow(CDialog* pDialog)
{
    QMQtDialog* pWindow = MakeFormDialog<Form>(pDialog);
    if (auto* pForm = pWindow->GetFormUi<Form>()) {
        CWnd::SetControlId(pForm->typeCombo, 2036);
        CWnd::SetControlId(pForm->hideCourtesyCheckBox, 1158);
    }
    return pWindow;
}

// The leading integer of the text as strtol reads it; false when it does not fit an int.
bool SignatureLeadingInt(const char* psz, long long& nValue)
{
    // Reading stops at the first character that is not part of the number: "6/8" gives 6, and a
    // text without a leading number gives 0, which ParseSignature refuses. Huge numbers saturate
    // and fail the range test. The lower limit is -INT_MAX, not INT_MIN, so that the absolute
    // value still fits an int.
    nValue = std::strtoll(psz, nullptr, 10);
    return nValue >= -INT_MAX && nValue <= INT_MAX;
}

} // namespace

CKeySignaturePropertiesDlg::CKeySignaturePropertiesDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    SetSizePolicy(kDialogSizeFixed, kDialogSizeFixed);
    RegisterUiFactory(this, [this] { return MakeSignatureWindow<KeySignatureForm>(this); });
}

CKeySignaturePropertiesDlg::~CKeySignaturePropertiesDlg()
{
    DestroyOnDelete();
}

void CKeySignaturePropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_CBIndex(pDX, int(IDC_TYPE), m_nIndex);
    DDX_Check(pDX, int(IDC_HIDE_COURTESY), m_bHideCourtesy);
}

// Kind 32 stands for flats. Three flats give 7 - 3 = 4, the item "3b"; two sharps give 7 + 2 = 9,
// the item "2#". The count has to be 0-7 for the result to be a list index, as nothing is clamped
// here.
int CKeySignaturePropertiesDlg::IndexFromKey(int nCount, int nKind)
{
    return nKind == 32 ? kKeyWithoutAccidentals - nCount : kKeyWithoutAccidentals + nCount;
}

// Reverses IndexFromKey: index 4 gives count 3 with kind 32, index 9 gives count 2 with kind 128.
// Index 7 gives count 0 with kind 128, so a key without accidentals that came in with kind 32 goes
// out with 128.
void CKeySignaturePropertiesDlg::KeyFromIndex(int nIndex, int& nCount, int& nKind)
{
    nCount = std::abs(nIndex - kKeyWithoutAccidentals);
    nKind = nIndex >= kKeyWithoutAccidentals ? 128 : 32;
}

CTimeSignaturePropertiesDlg::CTimeSignaturePropertiesDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    SetSizePolicy(kDialogSizeFixed, kDialogSizeFixed);
    RegisterUiFactory(this, [this] { return MakeSignatureWindow<TimeSignatureForm>(this); });
}

CTimeSignaturePropertiesDlg::~CTimeSignaturePropertiesDlg()
{
    DestroyOnDelete();
}

BOOL CTimeSignaturePropertiesDlg::OnInitDialog()
{
    // Has to precede the base call, so that the text is ready when the members are copied into the
    // controls.
    m_strSignature = FormatSignature(m_nNumerator, m_nDenominator);
    CDialog::OnInitDialog();
    // A listed signature selects its item; any other stands in the edit field.
    if (CWnd* pCombo = GetDlgItem(int(IDC_TYPE))) {
        if (auto* pBox = qobject_cast<QComboBox*>(pCombo->GetSafeHwnd())) {
            const int nItem = pBox->findText(m_strSignature.ToQString());
            if (nItem >= 0)
                pBox->setCurrentIndex(nItem);
            pBox->setEditText(m_strSignature.ToQString());
        }
    }
    return TRUE;
}

void CTimeSignaturePropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_CBString(pDX, int(IDC_TYPE), m_strSignature);
    DDX_Check(pDX, int(IDC_HIDE_COURTESY), m_bHideCourtesy);
}

void CTimeSignaturePropertiesDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    int nNumerator = 0;
    int nDenominator = 0;
    // An unreadable signature is not dropped silently, which would leave the user believing it
    // was taken: the box says what a signature looks like and the dialog stays open to correct it.
    if (!ParseSignature(m_strSignature, nNumerator, nDenominator)) {
        AfxMessageBox(SignatureTr("A time signature is written as \"3/4\", \"6/8\", \"C\" or \"C|\".")
                          .toUtf8()
                          .constData(),
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_nNumerator = nNumerator;
    m_nDenominator = nDenominator;
    // UpdateData has already run above, so the dialog is closed directly and not through
    // CDialog::OnOK.
    EndDialog(IDOK);
}

// Denominator 0 marks a symbol, which keeps "C" (4 and 0) distinct from "4/4" (4 and 4). With it,
// numerator 2 gives "C|" and any other numerator gives "C".
CString CTimeSignaturePropertiesDlg::FormatSignature(int nNumerator, int nDenominator)
{
    if (nDenominator == 0)
        return nNumerator == 2 ? CString("C|") : CString("C");
    CString text;
    text.Format("%i/%i", nNumerator, nDenominator);
    return text;
}

bool CTimeSignaturePropertiesDlg::ParseSignature(const CString& text, int& nNumerator, int& nDenominator)
{
    const QByteArray trimmed = text.ToQString().trimmed().toUtf8();
    if (trimmed == "C" || trimmed == "c") {
        nNumerator = 4;
        nDenominator = 0;
        return true;
    }
    if (trimmed == "C|" || trimmed == "c|") {
        nNumerator = 2;
        nDenominator = 0;
        return true;
    }
    // The index is -1 without a "/" and 0 with nothing before it; both are refused. The outputs
    // are written only on success.
    const int nSlash = trimmed.indexOf('/');
    if (nSlash <= 0)
        return false;
    long long nTop = 0;
    long long nBottom = 0;
    if (!SignatureLeadingInt(trimmed.constData(), nTop)
        || !SignatureLeadingInt(trimmed.constData() + nSlash + 1, nBottom))
        return false;
    nTop = std::llabs(nTop);
    nBottom = std::llabs(nBottom);
    // A power of two has a single bit set, so 8 & 7 is 0 and passes, while 6 & 5 is 4 and fails.
    // The lower bound is needed as well, because 0 would pass the bit test although it is reserved
    // for the symbols.
    const bool bLegalBottom = nBottom >= 1 && nBottom <= 128 && (nBottom & (nBottom - 1)) == 0;
    if (nTop == 0 || !bLegalBottom)
        return false;
    nNumerator = int(nTop);
    nDenominator = int(nBottom);
    return true;
}

} // namespace qm
