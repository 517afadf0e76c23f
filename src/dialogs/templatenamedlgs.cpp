/*
 * Builds the two template name forms in code and ties them to their dialog classes. Each form
 * factory lays out the widgets and gives the name box a numeric control id; DoDataExchange later
 * finds the box by that same id, binds the control member to it and carries its text to or from
 * the string member. The save dialog adds a check on OK that refuses a blank name. An id therefore
 * has to agree between the factory and DoDataExchange.
 */
#include "dialogs/templatenamedlgs.h"

#include "framework/controls/editcombobox.h"
#include "framework/windows/dataexchange.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {

namespace {

constexpr UINT kTemplateListId = 2177;
constexpr UINT kTemplateNameId = 2176;

// The pointers do not own the widgets: each one is created with the dialog as its Qt parent, which
// deletes it.
struct LoadTemplateForm
{
    QComboBox* templateCombo = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CLoadTemplateDlg"));
        pDialog->setWindowTitle(QStringLiteral("Select template to load"));
        auto* pLayout = new QVBoxLayout(pDialog);
        // A plain QComboBox is not editable by default, so the user can only pick an entry of the
        // list.
        templateCombo = new QComboBox(pDialog);
        templateCombo->setObjectName(QStringLiteral("templateCombo"));
        pLayout->addWidget(templateCombo);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox);
    }
};

struct SaveTemplateForm
{
    QLabel* static0 = nullptr;
    QMQtEditComboBox* newTemplateName = nullptr;
    QLabel* static1 = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CSaveTemplateDlg"));
        pDialog->setWindowTitle(QStringLiteral("Save as template"));
        auto* pGrid = new QGridLayout(pDialog);
        static0 = new QLabel(QStringLiteral("New template name:"), pDialog);
        static0->setObjectName(QStringLiteral("static0"));
        pGrid->addWidget(static0, 0, 0);
        newTemplateName = new QMQtEditComboBox(pDialog);
        newTemplateName->setObjectName(QStringLiteral("newTemplateName"));
        pGrid->addWidget(newTemplateName, 0, 1);
        static1 = new QLabel(
            QStringLiteral(
                "NOTE: Saving a template will overwrite any existing template with the same name."),
            pDialog);
        static1->setObjectName(QStringLiteral("static1"));
        static1->setWordWrap(true);
        // Row 1, column 0, one row high and two columns wide, so the note runs below both the
        // label and the name box.
        pGrid->addWidget(static1, 1, 0, 1, 2);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pGrid->addWidget(buttonBox, 2, 0, 1, 2);
    }
};

} // namespace

template <> QMQtDialog* CLoadTemplateDlgQtDialogFactory::operator()() const
{
    CLoadTemplateDlg* pDialog = GetDialog();
    QMQtDialog* pWindow = MakeFormDialog<LoadTemplateForm>(pDialog);
    if (auto* pForm = pWindow->GetFormUi<LoadTemplateForm>())
        CWnd::SetControlId(pForm->templateCombo, kTemplateListId);
    return pWindow;
}

CLoadTemplateDlg::CLoadTemplateDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, CLoadTemplateDlgQtDialogFactory(this));
}

CLoadTemplateDlg::~CLoadTemplateDlg()
{
    // Called from the destructor body, while the control members still exist; the part of any
    // subclass is already gone by then.
    DestroyOnDelete();
}

void CLoadTemplateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The control is bound before its text is exchanged, both through the id the factory stamped.
    DDX_Control(pDX, int(kTemplateListId), m_comboTemplates);
    DDX_CBString(pDX, int(kTemplateListId), m_strTemplate);
}

template <> QMQtDialog* CSaveTemplateDlgQtDialogFactory::operator()() const
{
    CSaveTemplateDlg* pDialog = GetDialog();
    QMQtDialog* pWindow = MakeFormDialog<SaveTemplateForm>(pDialog);
    if (auto* pForm = pWindow->GetFormUi<SaveTemplateForm>())
        CWnd::SetControlId(pForm->newTemplateName, kTemplateNameId);
    return pWindow;
}

CSaveTemplateDlg::CSaveTemplateDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    // A setting of the control object itself, made before DoDataExchange binds it to the combo
    // box.
    m_comboName.SetEditable(true);
    RegisterUiFactory(this, CSaveTemplateDlgQtDialogFactory(this));
}

CSaveTemplateDlg::~CSaveTemplateDlg()
{
    DestroyOnDelete();
}

void CSaveTemplateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_buttonOK);
    DDX_Control(pDX, int(kTemplateNameId), m_comboName);
    DDX_CBString(pDX, int(kTemplateNameId), m_strTemplateName);
}

void CSaveTemplateDlg::OnOK()
{
    // Runs DoDataExchange in the saving direction; when that fails, the dialog stays open.
    if (!UpdateData(TRUE))
        return;
    // Only the copy is trimmed: three blanks become empty and are refused, while " Duo " passes
    // and the member keeps all five characters.
    CString strTrimmed = m_strTemplateName;
    strTrimmed.TrimLeft();
    strTrimmed.TrimRight();
    if (strTrimmed.IsEmpty())
        return;
    CDialog::OnOK();
}

} // namespace qm
