/*
 * Asks the user how to go on when the image belonging to a file is missing. The constructor
 * registers a factory that builds the Qt window from AssociateNotFoundForm, and OnOK reads the
 * checked radio button back through that same form type. Button ids double as Choice values, so
 * the form's button order and the enum have to change together.
 */
#include "imageeditor/imageassociatenotfounddlg.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// The form is no QObject with a tr() of its own, so the translation context is named here by hand;
// it has to match the context used in the translation files.
QString AssociateTr(const char* lpszText)
{
    return QCoreApplication::translate("CImageAssociateNotFoundDlg", lpszText);
}

struct AssociateNotFoundForm
{
    // Both are children of the dialog given to setupUi, which deletes them; the form only points
    // at them.
    QButtonGroup* buttonGroup = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CImageAssociateNotFoundDlg"));
        pDialog->resize(504, 290);
        pDialog->setWindowTitle(AssociateTr("Associated Image File"));
        auto* pLayout = new QVBoxLayout(pDialog);
        pLayout->setObjectName(QStringLiteral("verticalLayout"));
        auto* pLabel = new QLabel(
            AssociateTr("The TIF image associated with this file was not found in its original location."),
            pDialog);
        pLabel->setObjectName(QStringLiteral("label"));
        pLabel->setWordWrap(true);
        pLabel->setAlignment(Qt::Alignment(0x84));
        pLayout->addWidget(pLabel);
        buttonGroup = new QButtonGroup(pDialog);
        buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
        const char* const names[] = { "radioButtonSearch", "radioButtonOpen", "radioButtonIgnore" };
        const char* const texts[] = { "Search my computer for missing .TIF file",
            "Open \"View > Associate Image Files\"", "Ignore the .TIF image. Open just the ZAV file" };
        // The loop index becomes the button id that OnOK stores, so names and texts must stay in
        // Choice order: index 1 is CHOICE_ASSOCIATE.
        for (int i = 0; i < 3; ++i) {
            auto* pButton = new QRadioButton(AssociateTr(texts[i]), pDialog);
            pButton->setObjectName(QString::fromLatin1(names[i]));
            buttonGroup->addButton(pButton, i);
            pLayout->addWidget(pButton);
        }
        // Id 2 is CHOICE_IGNORE, the same value m_nChoice starts with, so a dialog left without OK
        // gives the preselected answer.
        buttonGroup->button(2)->setChecked(true);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox);
    }
};

} // namespace

CImageAssociateNotFoundDlg::CImageAssociateNotFoundDlg(CWnd* pParentWnd)
    : CDialog(pParentWnd)
{
    RegisterUiFactory(this, [this] { return MakeFormDialog<AssociateNotFoundForm>(this); });
}

CImageAssociateNotFoundDlg::~CImageAssociateNotFoundDlg()
{
    DestroyOnDelete();
}

void CImageAssociateNotFoundDlg::OnOK()
{
    // The choice is copied before the base class ends the dialog. checkedId() is -1 when no button
    // is checked, hence the test.
    if (QMQtDialog* pWindow = GetDialogWidget())
        if (auto* pForm = pWindow->GetFormUi<AssociateNotFoundForm>())
            if (pForm->buttonGroup->checkedId() >= 0)
                m_nChoice = pForm->buttonGroup->checkedId();
    CDialog::OnOK();
}

} // namespace qm
