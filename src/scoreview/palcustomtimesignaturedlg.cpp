/*
 * Edits a numerator and a denominator and passes them to the palette as a pair. Numerator changes
 * are stored at once; denominator changes first go through OnDenominatorChanged, which replaces an
 * odd number other than 1 and lets the resulting second signal do the storing. Both paths end in
 * OnNumeratorChanged, which reads the two boxes through DoDataExchange. That rounding compares
 * with the previous m_nDenominator, so the member must not be refreshed before it.
 */
#include "scoreview/palcustomtimesignaturedlg.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/qmqtspinbox.h"
#include "framework/windows/signalblocker.h"
#include "scoreview/palcustomspin.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace qm {

namespace {

struct CustomTimeSignatureForm
{
    QMQtSpinBox* scrollBar1 = nullptr;
    QMQtSpinBox* scrollBar2 = nullptr;

    void setupUi(QDialog* pDialog)
    {
        using D = CPalCustomTimeSignatureDlg;
        pDialog->setObjectName(QStringLiteral("CPalCustomTimeSignatureDlg"));
        pDialog->setWindowTitle(QCoreApplication::translate("CPalCustomTimeSignatureDlg", "Time Signature"));
        pDialog->resize(184, 76);
        auto* pGrid = new QGridLayout(pDialog);
        pGrid->setObjectName(QStringLiteral("gridLayout"));
        auto* pNumerator
            = new QLabel(QCoreApplication::translate("CPalCustomTimeSignatureDlg", "Numerator:"), pDialog);
        pNumerator->setObjectName(QStringLiteral("static0"));
        pGrid->addWidget(pNumerator, 0, 0);
        scrollBar1 = MakePalCustomSpin(
            pDialog, "scrollBar1", D::kNumeratorSpin, D::kNumeratorEdit, D::kMinValue, D::kMaxValue);
        pGrid->addWidget(scrollBar1, 0, 1);
        auto* pDenominator
            = new QLabel(QCoreApplication::translate("CPalCustomTimeSignatureDlg", "Denominator:"), pDialog);
        pDenominator->setObjectName(QStringLiteral("static1"));
        pGrid->addWidget(pDenominator, 1, 0);
        scrollBar2 = MakePalCustomSpin(
            pDialog, "scrollBar2", D::kDenominatorSpin, D::kDenominatorEdit, D::kMinValue, D::kMaxValue);
        pGrid->addWidget(scrollBar2, 1, 1);
    }
};

} // namespace

CPalCustomTimeSignatureDlg::CPalCustomTimeSignatureDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<CustomTimeSignatureForm>(this);
        if (auto* pForm = pWindow->GetFormUi<CustomTimeSignatureForm>()) {
            m_pNumerator = pForm->scrollBar1;
            m_pDenominator = pForm->scrollBar2;
            const auto changed = QOverload<int>::of(&QSpinBox::valueChanged);
            QObject::connect(
                m_pNumerator, changed, this, [this] { OnNumeratorChanged(); }, Qt::DirectConnection);
            // The new value is passed along because m_nDenominator still holds the old one at this
            // point, and the handler needs both.
            QObject::connect(
                m_pDenominator, changed, this, [this](int nValue) { OnDenominatorChanged(nValue); },
                Qt::DirectConnection);
        }
        return pWindow;
    });
}

CPalCustomTimeSignatureDlg::~CPalCustomTimeSignatureDlg()
{
    DestroyOnDelete();
}

BOOL CPalCustomTimeSignatureDlg::OnInitDialog()
{
    const BOOL bResult = CDialog::OnInitDialog();
    if (QWidget* pWindow = GetSafeHwnd())
        pWindow->setWindowFlag(Qt::Tool, true);
    return bResult;
}

void CPalCustomTimeSignatureDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    if (!m_pNumerator || !m_pDenominator)
        return;
    // Setting one box unblocked would read both back and overwrite the member not loaded yet.
    // Blocking also keeps a loaded denominator from being rounded: it is only clamped, so whoever
    // sets m_nDenominator supplies 1 or an even number.
    const CSignalBlocker numeratorBlocker(m_pNumerator);
    const CSignalBlocker denominatorBlocker(m_pDenominator);
    if (pDX->m_bSaveAndValidate) {
        m_nNumerator = m_pNumerator->value();
        m_nDenominator = m_pDenominator->value();
    } else {
        m_pNumerator->setValue(std::clamp(m_nNumerator, int(kMinValue), int(kMaxValue)));
        m_pDenominator->setValue(std::clamp(m_nDenominator, int(kMinValue), int(kMaxValue)));
    }
}

void CPalCustomTimeSignatureDlg::OnNumeratorChanged()
{
    // Reads both boxes, so this serves a denominator change just as well.
    UpdateData(TRUE);
    if (PalCustomValuesReachThePalette())
        CPaletteManager::GetInstance().SetCustomValues(
            CPaletteManager::CUSTOM_TIME_SIGNATURE, WORD(m_nNumerator), WORD(m_nDenominator));
}

void CPalCustomTimeSignatureDlg::OnDenominatorChanged(int nValue)
{
    // From a stored 4, stepping up to 5 gives 6 and stepping down to 3 gives 2. The result stays
    // in range, as the odd values caught here run from 3 to 63 and so lead to 2 to 64. It also
    // differs from the value shown, so setValue does raise the signal again.
    if (nValue % 2 != 0 && nValue != 1 && m_pDenominator) {
        // Setting the even value raises this handler again, which then stores it.
        m_pDenominator->setValue(nValue < m_nDenominator ? nValue - 1 : nValue + 1);
        return;
    }
    OnNumeratorChanged();
}

void CPalCustomTimeSignatureDlg::GetCustomValues(WORD& nFirst, WORD& nSecond) const
{
    // Members still at 0 are reported as 1, matching the boxes.
    nFirst = WORD(std::clamp(m_nNumerator, int(kMinValue), int(kMaxValue)));
    nSecond = WORD(std::clamp(m_nDenominator, int(kMinValue), int(kMaxValue)));
}

} // namespace qm
