/*
 * Asks for a part's name in a one-line dialog and limits its length. The factory builds the form
 * and stamps the edit's id, by which DoDataExchange then moves the text between the edit and
 * m_strName.
 */
#include "dialogs/partnamedlg.h"

#include "framework/windows/dataexchange.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm {

namespace {

// Must be the id stamped on the edit by the factory, since the data exchange looks the control up
// by it.
constexpr UINT kNameEditId = 1152;

// The form's pointers own nothing; the widgets belong to the dialog through their Qt parents.
struct PartNameForm
{
    QLineEdit* lineEdit = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CPartNameDlg"));
        pDialog->setWindowTitle(QStringLiteral("Part Name"));
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pRow = new QHBoxLayout();
        pRow->addWidget(new QLabel(QStringLiteral("Part Name:"), pDialog));
        lineEdit = new QLineEdit(pDialog);
        lineEdit->setObjectName(QStringLiteral("lineEdit"));
        pRow->addWidget(lineEdit, 1);
        pLayout->addLayout(pRow);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox);
    }
};

} // namespace

template <> QMQtDialog* CPartNameDlgQtDialogFactory::operator()() const
{
    CPartNameDlg* pDialog = GetDialog();
    pDialog->SetHeightPolicy(kDialogSizeFixed);
    QMQtDialog* pWindow = MakeFormDialog<PartNameForm>(pDialog);
    // Without this id DDX_Text would have no control to match kNameEditId.
    if (auto* pForm = pWindow->GetFormUi<PartNameForm>())
        CWnd::SetControlId(pForm->lineEdit, kNameEditId);
    return pWindow;
}

CPartNameDlg::CPartNameDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, CPartNameDlgQtDialogFactory(this));
}

CPartNameDlg::~CPartNameDlg()
{
    // Called here, while the dialog's members still exist.
    DestroyOnDelete();
}

// Runs in both directions: it fills the edit from m_strName, and on saving reads it back. The cut
// applies to saving alone.
void CPartNameDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, int(kNameEditId), m_strName);
    // The edit is cut before the length message, not after it: the message fails the exchange,
    // and nothing of it runs after that.
    if (pDX->m_bSaveAndValidate && m_strName.ToQString().size() > kMaxNameLength) {
        // The last control is the edit that DDX_Text has just handled, so this must directly
        // follow it. The cut changes the edit's text and leaves m_strName at full length for the
        // check below.
        if (auto* pEdit = qobject_cast<QLineEdit*>(pDX->m_pLastControl.data()))
            pEdit->setText(pEdit->text().left(kMaxNameLength));
    }
    DDV_MaxChars(pDX, m_strName, kMaxNameLength);
}

} // namespace qm
