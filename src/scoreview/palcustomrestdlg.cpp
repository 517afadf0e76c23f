#include "scoreview/palcustomrestdlg.h"

#include "framework/windows/dataexchange.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

struct CustomRestForm
{
    QSpinBox* scrollBar1 = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CPalCustomRestDlg"));
        pDialog->setWindowTitle(QStringLiteral("Multiple-measure Rest"));
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pGrid = new QGridLayout();
        pGrid->setObjectName(QStringLiteral("gridLayout"));
        auto* pLabel = new QLabel(QStringLiteral("Measure Count:"), pDialog);
        pLabel->setObjectName(QStringLiteral("static0"));
        pGrid->addWidget(pLabel, 0, 0);
        scrollBar1 = new QSpinBox(pDialog);
        scrollBar1->setObjectName(QStringLiteral("scrollBar1"));
        scrollBar1->setRange(CPalCustomRestDlg::kMinCount, CPalCustomRestDlg::kMaxCount);
        pGrid->addWidget(scrollBar1, 0, 1);
        pLayout->addLayout(pGrid);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox);
    }
};

} // namespace

CPalCustomRestDlg::CPalCustomRestDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    SetHeightPolicy(kDialogSizeFixed);
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<CustomRestForm>(this);
        if (auto* pForm = pWindow->GetFormUi<CustomRestForm>())
            m_pSpin = pForm->scrollBar1;
        return pWindow;
    });
}

CPalCustomRestDlg::~CPalCustomRestDlg()
{
    DestroyOnDelete();
}

void CPalCustomRestDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    if (!m_pSpin)
        return;
    if (pDX->m_bSaveAndValidate)
        m_nCount = m_pSpin->value();
    else
        m_pSpin->setValue(std::clamp(m_nCount, int(kMinCount), int(kMaxCount)));
}

} // namespace qm
