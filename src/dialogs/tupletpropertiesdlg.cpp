/*
 * Edits the ratio of a tuplet and the visibility of its number in a fixed-size dialog. The factory
 * registered in the constructor builds the form and gives its widgets the control ids, and from
 * then on the code reaches them only through these ids. OnInitDialog prepares the spin ranges,
 * lets the base class fill the controls and then locks the symbol options. DoDataExchange moves
 * the values between the public members and the controls in both directions, so the caller sets
 * the members before the dialog runs and reads them after it.
 */
#include "dialogs/tupletpropertiesdlg.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/qmqtspinbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm {

namespace {

// The context must stay equal to the one used in the translation files. Where no translation is
// found, Qt returns the English text passed in.
QString TupletTr(const char* lpszText)
{
    return QCoreApplication::translate("CTupletPropertiesDlg", lpszText);
}

struct TupletForm
{
    QMQtSpinBox* divisionSpinBox = nullptr;
    QMQtSpinBox* valueSpinBox = nullptr;
    QCheckBox* hideValueNumberCheckBox = nullptr;
    QComboBox* textScopeCombo = nullptr;
    QCheckBox* hideSymbolCheckBox = nullptr;
    QComboBox* symbolScopeCombo = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CTupletPropertiesDlg"));
        pDialog->setWindowTitle(TupletTr("Tuplet Properties"));
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pRatio = new QGridLayout();
        pRatio->addWidget(new QLabel(TupletTr("Division"), pDialog), 0, 0);
        pRatio->addWidget(new QLabel(TupletTr("Value"), pDialog), 0, 2);
        divisionSpinBox = new QMQtSpinBox(pDialog);
        divisionSpinBox->setObjectName(QStringLiteral("divisionSpinBox"));
        pRatio->addWidget(divisionSpinBox, 1, 0);
        pRatio->addWidget(new QLabel(QStringLiteral(":"), pDialog), 1, 1);
        valueSpinBox = new QMQtSpinBox(pDialog);
        valueSpinBox->setObjectName(QStringLiteral("valueSpinBox"));
        pRatio->addWidget(valueSpinBox, 1, 2);
        pLayout->addLayout(pRatio);
        auto* pHide = new QGroupBox(TupletTr("Hide"), pDialog);
        auto* pGrid = new QGridLayout(pHide);
        // The order of the items is part of the data exchange, which stores the row index: row 0
        // is kScopeThisSymbol and row 1 is kScopeAllSymbols. The symbol combo below keeps the same
        // order with its own wording for row 1.
        const QStringList scopes { TupletTr("Only this symbol"), TupletTr("All symbols") };
        hideValueNumberCheckBox = new QCheckBox(TupletTr("Value Number"), pHide);
        hideValueNumberCheckBox->setObjectName(QStringLiteral("hideValueNumberCheckBox"));
        pGrid->addWidget(hideValueNumberCheckBox, 0, 0);
        pGrid->addWidget(new QLabel(TupletTr("Apply to:"), pHide), 0, 1);
        textScopeCombo = new QComboBox(pHide);
        textScopeCombo->setObjectName(QStringLiteral("textScopeCombo"));
        textScopeCombo->addItems(scopes);
        pGrid->addWidget(textScopeCombo, 0, 2);
        hideSymbolCheckBox = new QCheckBox(TupletTr("Symbol"), pHide);
        hideSymbolCheckBox->setObjectName(QStringLiteral("hideSymbolCheckBox"));
        pGrid->addWidget(hideSymbolCheckBox, 1, 0);
        pGrid->addWidget(new QLabel(TupletTr("Apply to:"), pHide), 1, 1);
        symbolScopeCombo = new QComboBox(pHide);
        symbolScopeCombo->setObjectName(QStringLiteral("symbolScopeCombo"));
        symbolScopeCombo->addItems({ TupletTr("Only this symbol"), TupletTr("All subsequent symbols") });
        pGrid->addWidget(symbolScopeCombo, 1, 2);
        pLayout->addWidget(pHide);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox);
    }
};

} // namespace

CTupletPropertiesDlg::CTupletPropertiesDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    SetSizePolicy(kDialogSizeFixed, kDialogSizeFixed);
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<TupletForm>(this);
        if (auto* pForm = pWindow->GetFormUi<TupletForm>()) {
            // Each number box gets two ids: the spin box's own, through which OnInitDialog sets
            // the range, and that of its inner line edit, through which DoDataExchange moves the
            // text.
            SetControlId(pForm->divisionSpinBox, IDC_DIVISION_SPIN);
            SetControlId(pForm->divisionSpinBox->GetLineEdit(), IDC_DIVISION);
            SetControlId(pForm->valueSpinBox, IDC_VALUE_SPIN);
            SetControlId(pForm->valueSpinBox->GetLineEdit(), IDC_VALUE);
            SetControlId(pForm->hideValueNumberCheckBox, IDC_HIDE_VALUE_NUMBER);
            SetControlId(pForm->textScopeCombo, IDC_TEXT_SCOPE);
            SetControlId(pForm->hideSymbolCheckBox, IDC_HIDE_SYMBOL);
            SetControlId(pForm->symbolScopeCombo, IDC_SYMBOL_SCOPE);
        }
        return pWindow;
    });
}

CTupletPropertiesDlg::~CTupletPropertiesDlg()
{
    DestroyOnDelete();
}

BOOL CTupletPropertiesDlg::OnInitDialog()
{
    // The ranges must be set before the base call, which runs the first data exchange. A QSpinBox
    // starts with the range 0 to 99, so a count of 100 would lie outside it if the values came
    // first.
    for (UINT nId : { IDC_DIVISION_SPIN, IDC_VALUE_SPIN }) {
        CWnd* pItem = GetDlgItem(int(nId));
        if (auto* pBox = pItem ? qobject_cast<QSpinBox*>(pItem->GetSafeHwnd()) : nullptr)
            pBox->setRange(kMinCount, kMaxCount);
    }
    CDialog::OnInitDialog();
    // The symbol's own visibility is not changed here.
    m_nSymbolScope = kScopeThisSymbol;
    // The two symbol controls stay visible but the user cannot operate them. They still take part
    // in DoDataExchange, so their ids must remain valid.
    for (UINT nId : { IDC_HIDE_SYMBOL, IDC_SYMBOL_SCOPE }) {
        if (CWnd* pItem = GetDlgItem(int(nId)))
            pItem->EnableWindow(FALSE);
    }
    return TRUE;
}

void CTupletPropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, int(IDC_DIVISION), m_nDivision);
    DDX_Text(pDX, int(IDC_VALUE), m_nValue);
    DDX_Check(pDX, int(IDC_HIDE_VALUE_NUMBER), m_bHideValueNumber);
    DDX_CBIndex(pDX, int(IDC_TEXT_SCOPE), m_nTextScope);
    DDX_Check(pDX, int(IDC_HIDE_SYMBOL), m_bHideSymbol);
    DDX_CBIndex(pDX, int(IDC_SYMBOL_SCOPE), m_nSymbolScope);
}

} // namespace qm
