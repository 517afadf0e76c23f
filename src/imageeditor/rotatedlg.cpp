/*
 * Asks for a rotation angle and a clip-or-expand mode, and copies both between the widgets and the
 * dialog object's members. The constructor registers a factory that builds a RotateForm and
 * numbers the angle field and the expand button. DoDataExchange uses those two numbers, so they
 * have to be set before data is exchanged. The clip button has no number and is reached through
 * the form instead.
 */
#include "imageeditor/rotatedlg.h"

#include "framework/windows/dataexchange.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// Looks every string up under the one context "CRotateDlg"; a string without a translation comes
// back unchanged.
QString RotateTr(const char* lpszText)
{
    return QCoreApplication::translate("CRotateDlg", lpszText);
}

// The pointers don't own their widgets: each widget has the dialog or the group box as parent and
// goes with it.
struct RotateForm
{
    QLineEdit* lineEdit = nullptr;
    QRadioButton* radioButtonClip = nullptr;
    QRadioButton* radioButtonExpand = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CRotateDlg"));
        pDialog->resize(249, 168);
        pDialog->setWindowTitle(RotateTr("Rotate"));
        auto* pGrid = new QGridLayout(pDialog);
        pGrid->setObjectName(QStringLiteral("gridLayout"));
        auto* pLabel = new QLabel(RotateTr("Angle in degress"), pDialog);
        pLabel->setObjectName(QStringLiteral("label"));
        pLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        pGrid->addWidget(pLabel, 0, 0);
        lineEdit = new QLineEdit(pDialog);
        lineEdit->setObjectName(QStringLiteral("lineEdit"));
        pGrid->addWidget(lineEdit, 1, 0);
        auto* pGroup = new QGroupBox(RotateTr("Mode"), pDialog);
        pGroup->setObjectName(QStringLiteral("groupBox"));
        auto* pModes = new QVBoxLayout(pGroup);
        pModes->setObjectName(QStringLiteral("verticalLayout"));
        radioButtonClip = new QRadioButton(RotateTr("Clip image"), pGroup);
        radioButtonClip->setObjectName(QStringLiteral("radioButtonClip"));
        pModes->addWidget(radioButtonClip);
        radioButtonExpand = new QRadioButton(RotateTr("Expand image"), pGroup);
        radioButtonExpand->setObjectName(QStringLiteral("radioButtonExpand"));
        pModes->addWidget(radioButtonExpand);
        pGrid->addWidget(pGroup, 2, 0);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Vertical);
        buttonBox->setCenterButtons(true);
        // Column 1, beside the label, the field and the group, which take rows 0 to 2 of column 0.
        pGrid->addWidget(buttonBox, 0, 1, 3, 1);
    }
};

} // namespace

CRotateDlg::CRotateDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    // The factory captures this, so it must not run after the dialog object is gone.
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<RotateForm>(this);
        if (auto* pForm = pWindow->GetFormUi<RotateForm>()) {
            SetControlId(pForm->lineEdit, IDC_ANGLE);
            SetControlId(pForm->radioButtonExpand, IDC_EXPAND);
        }
        return pWindow;
    });
}

CRotateDlg::~CRotateDlg()
{
    // Done here because the object is still a CRotateDlg; in a base destructor its overrides could
    // no longer be reached.
    DestroyOnDelete();
}

void CRotateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_TextDouble(pDX, int(IDC_ANGLE), m_dAngle);
    DDX_Radio(pDX, int(IDC_EXPAND), m_nMode);
    // A lone radio button cannot be unchecked: clip is shown by checking its partner.
    if (!pDX->m_bSaveAndValidate && m_nMode == kModeClip)
        if (auto* pForm = GetDialogWidget() ? GetDialogWidget()->GetFormUi<RotateForm>() : nullptr)
            pForm->radioButtonClip->setChecked(true);
}

} // namespace qm
