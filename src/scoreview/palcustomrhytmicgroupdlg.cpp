/*
 * Edits a pair of numbers, divisions and value, and passes them to the palette together. Both spin
 * boxes share one handler, OnGroupChanged, which reads the whole pair through DoDataExchange
 * before storing it, so a change of one never loses the other. Loading the members into the spin
 * boxes blocks signals and leaves the palette alone.
 */
#include "scoreview/palcustomrhytmicgroupdlg.h"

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

struct CustomRhytmicGroupForm
{
    QMQtSpinBox* scrollBar1 = nullptr;
    QMQtSpinBox* scrollBar2 = nullptr;

    void setupUi(QDialog* pDialog)
    {
        using D = CPalCustomRhytmicGroupDlg;
        pDialog->setObjectName(QStringLiteral("CPalCustomRhytmicGroupDlg"));
        pDialog->setWindowTitle(QCoreApplication::translate("CPalCustomRhytmicGroupDlg", "Rhythmic Groups"));
        pDialog->resize(184, 67);
        auto* pGrid = new QGridLayout(pDialog);
        pGrid->setObjectName(QStringLiteral("gridLayout"));
        // Returns the label so that the colon can be aligned; the grid then reads as two captions
        // above "divisions : value".
        const auto label = [pDialog, pGrid](const char* pName, const QString& text, int row, int column) {
            auto* pLabel = new QLabel(text, pDialog);
            pLabel->setObjectName(QString::fromLatin1(pName));
            pGrid->addWidget(pLabel, row, column);
            return pLabel;
        };
        label("static0", QCoreApplication::translate("CPalCustomRhytmicGroupDlg", "Divisions"), 0, 0);
        label("static1", QCoreApplication::translate("CPalCustomRhytmicGroupDlg", "Value"), 0, 2);
        scrollBar1 = MakePalCustomSpin(
            pDialog, "scrollBar1", D::kDivisionsSpin, D::kDivisionsEdit, D::kMinValue, D::kMaxValue);
        pGrid->addWidget(scrollBar1, 1, 0);
        label("static2", QStringLiteral(":"), 1, 1)->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        scrollBar2 = MakePalCustomSpin(
            pDialog, "scrollBar2", D::kValueSpin, D::kValueEdit, D::kMinValue, D::kMaxValue);
        pGrid->addWidget(scrollBar2, 1, 2);
    }
};

} // namespace

CPalCustomRhytmicGroupDlg::CPalCustomRhytmicGroupDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<CustomRhytmicGroupForm>(this);
        if (auto* pForm = pWindow->GetFormUi<CustomRhytmicGroupForm>()) {
            m_pDivisions = pForm->scrollBar1;
            m_pValue = pForm->scrollBar2;
            const auto changed = QOverload<int>::of(&QSpinBox::valueChanged);
            // One handler serves both boxes because the palette takes the two values in a single
            // call.
            for (QMQtSpinBox* pSpin : { pForm->scrollBar1, pForm->scrollBar2 })
                QObject::connect(
                    pSpin, changed, this, [this] { OnGroupChanged(); }, Qt::DirectConnection);
        }
        return pWindow;
    });
}

CPalCustomRhytmicGroupDlg::~CPalCustomRhytmicGroupDlg()
{
    DestroyOnDelete();
}

BOOL CPalCustomRhytmicGroupDlg::OnInitDialog()
{
    const BOOL bResult = CDialog::OnInitDialog();
    if (QWidget* pWindow = GetSafeHwnd())
        pWindow->setWindowFlag(Qt::Tool, true);
    return bResult;
}

void CPalCustomRhytmicGroupDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Either pointer is null before the form is built or after its window is gone; the members
    // then stay as they are and the range checks are skipped too.
    if (!m_pDivisions || !m_pValue)
        return;
    // Both boxes must be silent before either is set. With members 3 and 2 and boxes showing 1 and
    // 1, an unblocked setValue(3) would run OnGroupChanged, read back 3 and 1, and overwrite
    // m_nValue before it was loaded.
    const CSignalBlocker divisionsBlocker(m_pDivisions);
    const CSignalBlocker valueBlocker(m_pValue);
    if (pDX->m_bSaveAndValidate) {
        m_nDivisions = m_pDivisions->value();
        m_nValue = m_pValue->value();
    } else {
        m_pDivisions->setValue(std::clamp(m_nDivisions, int(kMinValue), int(kMaxValue)));
        m_pValue->setValue(std::clamp(m_nValue, int(kMinValue), int(kMaxValue)));
    }
    // When saving, the members have just come from boxes limited to the same 1 to 64, so these
    // checks find nothing to reject.
    DDV_MinMaxInt(pDX, m_nDivisions, kMinValue, kMaxValue);
    DDV_MinMaxInt(pDX, m_nValue, kMinValue, kMaxValue);
}

void CPalCustomRhytmicGroupDlg::OnGroupChanged()
{
    // Comes before the palette test, so the members follow the boxes even while the palette is
    // restoring.
    UpdateData(TRUE);
    if (PalCustomValuesReachThePalette())
        CPaletteManager::GetInstance().SetCustomValues(
            CPaletteManager::CUSTOM_RHYTHMIC_GROUP, WORD(m_nDivisions), WORD(m_nValue));
}

void CPalCustomRhytmicGroupDlg::GetCustomValues(WORD& nFirst, WORD& nSecond) const
{
    // Until the first change the members may still hold 0 although the boxes show 1; clamping
    // reports what is shown.
    nFirst = WORD(std::clamp(m_nDivisions, int(kMinValue), int(kMaxValue)));
    nSecond = WORD(std::clamp(m_nValue, int(kMinValue), int(kMaxValue)));
}

} // namespace qm
