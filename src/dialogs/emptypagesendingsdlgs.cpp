/*
 * Builds the two dialogs' windows in code and moves their values between controls and public
 * members. Each constructor only registers a factory; the factory creates the form and gives its
 * controls the numeric ids by which the data exchange later finds them. The caller presets the
 * public members before running a dialog and reads them afterwards. An id therefore has to agree
 * in the factory and in DoDataExchange.
 */
#include "dialogs/emptypagesendingsdlgs.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/qmqtspinbox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm {

namespace {

QString EmptyPagesTr(const char* lpszText)
{
    return QCoreApplication::translate("CAddEmptyPagesDlg", lpszText);
}

struct AddEmptyPagesForm
{
    QMQtSpinBox* systemsSpinBox = nullptr;
    QMQtSpinBox* measuresSpinBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CAddEmptyPagesDlg"));
        pDialog->setWindowTitle(EmptyPagesTr("Add empty pages"));
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pGrid = new QGridLayout();
        pGrid->addWidget(new QLabel(EmptyPagesTr("Number of systems"), pDialog), 0, 0);
        systemsSpinBox = new QMQtSpinBox(pDialog);
        systemsSpinBox->setObjectName(QStringLiteral("systemsSpinBox"));
        pGrid->addWidget(systemsSpinBox, 0, 1);
        pGrid->addWidget(new QLabel(EmptyPagesTr("Number of measures per system"), pDialog), 1, 0);
        measuresSpinBox = new QMQtSpinBox(pDialog);
        measuresSpinBox->setObjectName(QStringLiteral("measuresSpinBox"));
        pGrid->addWidget(measuresSpinBox, 1, 1);
        pLayout->addLayout(pGrid);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox);
    }
};

struct AltEndRepForm
{
    // Index k holds the box for ending k + 1: index 0 is labelled "1" and named endingCheckBox1.
    // The pointers are null until setupUi has run.
    QCheckBox* endingCheckBoxes[CAltEndRepDlg::kEndingCount] = {};
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CAltEndRepDlg"));
        pDialog->setWindowTitle(QCoreApplication::translate("CAltEndRepDlg", "Repeats"));
        auto* pLayout = new QVBoxLayout(pDialog);
        pLayout->addWidget(
            new QLabel(QCoreApplication::translate("CAltEndRepDlg", "Select Ending Sequence."), pDialog));
        auto* pRow = new QHBoxLayout();
        for (int k = 0; k < CAltEndRepDlg::kEndingCount; ++k) {
            endingCheckBoxes[k] = new QCheckBox(QString::number(k + 1), pDialog);
            endingCheckBoxes[k]->setObjectName(QStringLiteral("endingCheckBox%1").arg(k + 1));
            pRow->addWidget(endingCheckBoxes[k]);
        }
        pLayout->addLayout(pRow);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox);
    }
};

// Far wider than the accepted 1 to 100 systems and 1 to 10 measures, so a typed 500 stays in the
// box as it is and reaches the range check.
constexpr int kTypedLimit = 999999;

} // namespace

CAddEmptyPagesDlg::CAddEmptyPagesDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    SetSizePolicy(kDialogSizeFixed, kDialogSizeFixed);
    // The factory captures this, so the window it makes must not outlive the dialog object; the
    // destructor calls DestroyOnDelete for that reason.
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<AddEmptyPagesForm>(this);
        if (auto* pForm = pWindow->GetFormUi<AddEmptyPagesForm>()) {
            // The spin box and the line edit inside it get separate ids: OnInitDialog finds the
            // spin box by the first to set its range, while the text exchange reads and writes the
            // line edit by the second.
            SetControlId(pForm->systemsSpinBox, IDC_SYSTEMS_SPIN);
            SetControlId(pForm->systemsSpinBox->GetLineEdit(), IDC_SYSTEMS);
            SetControlId(pForm->measuresSpinBox, IDC_MEASURES_SPIN);
            SetControlId(pForm->measuresSpinBox->GetLineEdit(), IDC_MEASURES);
        }
        return pWindow;
    });
}

CAddEmptyPagesDlg::~CAddEmptyPagesDlg()
{
    DestroyOnDelete();
}

BOOL CAddEmptyPagesDlg::OnInitDialog()
{
    // The boxes step inside the limits but hold whatever is typed, so that the data exchange can
    // refuse it with a message that names the limits.
    for (UINT nId : { IDC_SYSTEMS_SPIN, IDC_MEASURES_SPIN }) {
        // An id without a control, or one whose widget is no QSpinBox, is passed over and keeps
        // its range.
        CWnd* pItem = GetDlgItem(int(nId));
        if (auto* pBox = pItem ? qobject_cast<QSpinBox*>(pItem->GetSafeHwnd()) : nullptr)
            pBox->setRange(-kTypedLimit, kTypedLimit);
    }
    // The ranges are widened before the base call, because a QSpinBox clamps a value set outside
    // its range: with Qt's default maximum of 99, a preset of 100 systems would show as 99.
    return CDialog::OnInitDialog();
}

void CAddEmptyPagesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, int(IDC_SYSTEMS), m_nSystems);
    // The check tests the member that the line before has just exchanged, so each DDX_Text stays
    // directly ahead of its own range check.
    DDV_MinMaxInt(pDX, m_nSystems, 1, kMaxSystems);
    DDX_Text(pDX, int(IDC_MEASURES), m_nMeasuresPerSystem);
    DDV_MinMaxInt(pDX, m_nMeasuresPerSystem, 1, kMaxMeasures);
}

CAltEndRepDlg::CAltEndRepDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    SetSizePolicy(kDialogSizeFixed, kDialogSizeFixed);
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<AltEndRepForm>(this);
        if (auto* pForm = pWindow->GetFormUi<AltEndRepForm>()) {
            // The boxes get consecutive ids, 1040 for ending 1 up to 1047 for ending 8;
            // DoDataExchange computes the same ids from k.
            for (int k = 0; k < kEndingCount; ++k)
                SetControlId(pForm->endingCheckBoxes[k], IDC_FIRST_ENDING + UINT(k));
        }
        return pWindow;
    });
}

CAltEndRepDlg::~CAltEndRepDlg()
{
    DestroyOnDelete();
}

void CAltEndRepDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    for (int k = 0; k < kEndingCount; ++k) {
        // Works in both directions. On loading, the bit sets the box and is then written back
        // unchanged; on saving, DDX_Check replaces bChecked with the state of the box. A mask of 5
        // (binary 101) ticks endings 1 and 3; ticking 2 as well gives 7. Bits above the lowest
        // eight are left as they were.
        int bChecked = (m_nMask >> k) & 1;
        DDX_Check(pDX, int(IDC_FIRST_ENDING) + k, bChecked);
        if (bChecked)
            m_nMask |= DWORD(1) << k;
        else
            m_nMask &= ~(DWORD(1) << k);
    }
}

} // namespace qm
