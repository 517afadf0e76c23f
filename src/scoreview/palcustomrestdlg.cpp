/*
 * Keeps a spin box, m_nCount and the palette's stored count in step. The factory passed to
 * RegisterUiFactory builds the form and connects the spin box; a change there runs OnCountChanged,
 * which pulls the value into m_nCount through DoDataExchange and hands it to the palette unless
 * that is restoring. Loading goes the other way with signals blocked, so it does not pass for a
 * change by the user.
 */
#include "scoreview/palcustomrestdlg.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/qmqtspinbox.h"
#include "framework/windows/signalblocker.h"
#include "scoreview/palcustomspin.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace qm {

namespace {

struct CustomRestForm
{
    QMQtSpinBox* scrollBar1 = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CPalCustomRestDlg"));
        pDialog->setWindowTitle(QCoreApplication::translate("CPalCustomRestDlg", "Multiple-measure Rest"));
        pDialog->resize(184, 44);
        auto* pGrid = new QGridLayout(pDialog);
        pGrid->setObjectName(QStringLiteral("gridLayout"));
        auto* pLabel
            = new QLabel(QCoreApplication::translate("CPalCustomRestDlg", "Measure Count:"), pDialog);
        pLabel->setObjectName(QStringLiteral("static0"));
        pGrid->addWidget(pLabel, 0, 0);
        scrollBar1 = MakePalCustomSpin(pDialog, "scrollBar1", CPalCustomRestDlg::kCountSpin,
            CPalCustomRestDlg::kCountEdit, CPalCustomRestDlg::kMinCount, CPalCustomRestDlg::kMaxCount);
        pGrid->addWidget(scrollBar1, 0, 1);
    }
};

} // namespace

CPalCustomRestDlg::CPalCustomRestDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    SetHeightPolicy(kDialogSizeFixed);
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<CustomRestForm>(this);
        if (auto* pForm = pWindow->GetFormUi<CustomRestForm>()) {
            m_pSpin = pForm->scrollBar1;
            // The direct connection runs the handler inside the value change, so m_nCount is
            // already current when the spin box's call returns.
            QObject::connect(
                m_pSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { OnCountChanged(); },
                Qt::DirectConnection);
            // The form has no buttons: as in any dialog, Return is OK and Escape is Cancel. Only the
            // modal count of an existing rest ends so; the tool window stays while its tool does.
            if (auto* pEdit = m_pSpin->findChild<QLineEdit*>()) {
                QObject::connect(pEdit, &QLineEdit::returnPressed, pWindow, [this, pWindow] {
                    if (pWindow->isModal())
                        OnOK();
                });
            }
        }
        return pWindow;
    });
}

CPalCustomRestDlg::~CPalCustomRestDlg()
{
    DestroyOnDelete();
}

BOOL CPalCustomRestDlg::OnInitDialog()
{
    const BOOL bResult = CDialog::OnInitDialog();
    // Qt hides a visible window when its flags change, so setting this after the window is shown
    // would call for another show.
    if (QWidget* pWindow = GetSafeHwnd())
        pWindow->setWindowFlag(Qt::Tool, true);
    return bResult;
}

void CPalCustomRestDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The QPointer is null until the factory has run and again once the spin box is destroyed;
    // m_nCount then keeps its last value.
    if (!m_pSpin)
        return;
    // Unblocked, setValue would raise valueChanged and store a merely loaded count in the palette.
    // A start value of 0 shows as 1 while m_nCount itself stays 0.
    const CSignalBlocker blocker(m_pSpin);
    if (pDX->m_bSaveAndValidate)
        m_nCount = m_pSpin->value();
    else
        m_pSpin->setValue(std::clamp(m_nCount, int(kMinCount), int(kMaxCount)));
}

void CPalCustomRestDlg::OnCountChanged()
{
    UpdateData(TRUE);
    if (PalCustomValuesReachThePalette())
        CPaletteManager::GetInstance().SetCustomValues(CPaletteManager::CUSTOM_REST, WORD(m_nCount), 0);
}

// The second value is left as the caller set it, since a rest has only a count.
void CPalCustomRestDlg::GetCustomValues(WORD& nFirst, WORD&) const
{
    // The count the window shows: before the first change that is the clamped start value, never 0.
    nFirst = WORD(std::clamp(m_nCount, int(kMinCount), int(kMaxCount)));
}

} // namespace qm
