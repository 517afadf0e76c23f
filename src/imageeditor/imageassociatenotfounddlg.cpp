#include "imageeditor/imageassociatenotfounddlg.h"

#include "framework/core/globals.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qm {

CImageAssociateNotFoundDlg::CImageAssociateNotFoundDlg(QWidget* pParent)
    : m_pParent(pParent)
{
}

INT_PTR CImageAssociateNotFoundDlg::DoModal()
{
    const auto tr
        = [](const char* text) { return QCoreApplication::translate("CImageAssociateNotFoundDlg", text); };
    QDialog dialog(m_pParent);
    dialog.setObjectName("CImageAssociateNotFoundDlg");
    dialog.setWindowTitle(tr("Associated Image File"));
    dialog.resize(504, 290);
    auto* pLayout = new QVBoxLayout(&dialog);
    pLayout->setObjectName("verticalLayout");
    auto* pLabel
        = new QLabel(tr("The TIF image associated with this file was not found in its original location."));
    pLabel->setObjectName("label");
    pLabel->setWordWrap(true);
    pLabel->setAlignment(Qt::AlignCenter);
    pLayout->addWidget(pLabel);
    auto* pGroup = new QButtonGroup(&dialog);
    pGroup->setObjectName("buttonGroup");
    const char* const names[] = { "radioButtonSearch", "radioButtonOpen", "radioButtonIgnore" };
    const QString texts[] = { tr("Search my computer for missing .TIF file"),
        tr("Open \"View > Associate Image Files\""), tr("Ignore the .TIF image. Open just the ZAV file") };
    for (int i = 0; i < 3; ++i) {
        auto* pButton = new QRadioButton(texts[i]);
        pButton->setObjectName(names[i]);
        pGroup->addButton(pButton, i);
        pLayout->addWidget(pButton);
    }
    pGroup->button(CHOICE_IGNORE)->setChecked(true);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok);
    pButtons->setObjectName("buttonBox");
    pLayout->addWidget(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted)
        return IDCANCEL;
    if (pGroup->checkedId() >= 0)
        m_nChoice = pGroup->checkedId();
    return IDOK;
}

} // namespace qm
