/*
 * Asks the user for the black and white threshold of a gray image, as a value from 0 to 255 that
 * is shown as a percentage. A factory registered in the constructor builds the Qt form and gives
 * its controls ids, through which the data exchange moves the threshold and the check box between
 * members and controls. Slider moves only refresh the percentage; the member changes when the data
 * is exchanged. Preview ends the dialog with a result of its own and keeps the window position for
 * another run. AskThreshold wraps one run as a plain function, which InstallAskThreshold hands to
 * the imaging code.
 */
#include "imageeditor/thresholddlg.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "imaging/tifffile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QThread>
#include <QVBoxLayout>

namespace qm {

IMPLEMENT_DYNCREATE(CThresholdDlg, CDialog)

namespace {

// Looks the text up under the dialog's class name as context. Qt returns the text unchanged when
// no translation is installed.
QString ThresholdTr(const char* lpszText)
{
    return QCoreApplication::translate("CThresholdDlg", lpszText);
}

// SB_ codes of a slider's scroll message that carry the position with them.
enum : UINT { kThresholdThumbPosition = 4, kThresholdThumbTrack = 5, kThresholdSliderMoved = 6 };

// Holds plain pointers to the widgets, which are null until setupUi runs. The widgets are children
// of the dialog, so Qt deletes them with it and nothing is freed here.
struct ThresholdForm
{
    QLabel* descriptionLabel = nullptr;
    QSlider* slider = nullptr;
    QLabel* percentLabel = nullptr;
    QCheckBox* applyToAllCheckBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CThresholdDlg"));
        pDialog->resize(450, 300);
        pDialog->setMinimumSize(450, 300);
        pDialog->setWindowTitle(ThresholdTr("Thresholding"));
        auto* pGrid = new QGridLayout(pDialog);
        pGrid->setObjectName(QStringLiteral("gridLayout_2"));
        descriptionLabel
            = new QLabel(ThresholdTr("This image was scanned and saved as a gray image and need to be "
                                     "converted to black and white."),
                pDialog);
        descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
        descriptionLabel->setWordWrap(true);
        descriptionLabel->setAlignment(Qt::AlignCenter);
        pGrid->addWidget(descriptionLabel, 0, 0, 1, 3);
        // This spacer and the one in row 6 share the spare height, which keeps the slider group in
        // the middle when the window is enlarged.
        pGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0, 1, 3);
        auto* pLabel = new QLabel(ThresholdTr("Please select threshold level:"), pDialog);
        pLabel->setObjectName(QStringLiteral("label"));
        pLabel->setAlignment(Qt::AlignCenter);
        pGrid->addWidget(pLabel, 2, 0, 1, 3);
        auto* pSliderBox = new QVBoxLayout();
        pSliderBox->setObjectName(QStringLiteral("verticalLayout"));
        pSliderBox->setContentsMargins(-1, 10, -1, 10);
        slider = new QSlider(Qt::Horizontal, pDialog);
        slider->setObjectName(QStringLiteral("slider"));
        pSliderBox->addWidget(slider);
        pGrid->addLayout(pSliderBox, 3, 0, 1, 3);
        auto* pLightest = new QLabel(ThresholdTr("Lightest"), pDialog);
        pLightest->setObjectName(QStringLiteral("label_2"));
        pGrid->addWidget(pLightest, 5, 0);
        percentLabel = new QLabel(ThresholdTr("0%"), pDialog);
        percentLabel->setObjectName(QStringLiteral("percentLabel"));
        percentLabel->setAlignment(Qt::AlignCenter);
        pGrid->addWidget(percentLabel, 5, 1);
        auto* pDarkest = new QLabel(ThresholdTr("Darkest"), pDialog);
        pDarkest->setObjectName(QStringLiteral("label_4"));
        pDarkest->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pGrid->addWidget(pDarkest, 5, 2);
        pGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 0, 1, 3);
        applyToAllCheckBox = new QCheckBox(ThresholdTr("Apply to all pages"), pDialog);
        applyToAllCheckBox->setObjectName(QStringLiteral("applyToAllCheckBox"));
        pGrid->addWidget(applyToAllCheckBox, 7, 0, 1, 3);
        buttonBox = new QDialogButtonBox(
            QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pGrid->addWidget(buttonBox, 8, 0, 1, 3);
    }
};

} // namespace

CThresholdDlg::CThresholdDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<ThresholdForm>(this);
        auto* pForm = pWindow->GetFormUi<ThresholdForm>();
        if (!pForm)
            return pWindow;
        // The ids must be set before the data exchange or GetDlgItem runs, since both find the
        // controls by id.
        SetControlId(pForm->slider, IDC_SLIDER);
        SetControlId(pForm->percentLabel, IDC_PERCENT);
        SetControlId(pForm->descriptionLabel, IDC_DESCRIPTION);
        SetControlId(pForm->applyToAllCheckBox, IDC_APPLY_ALL);
        // The Apply button serves as Preview. QDialogButtonBox emits neither accepted nor rejected
        // for it, so its click is connected separately.
        if (QPushButton* pPreview = pForm->buttonBox->button(QDialogButtonBox::Apply)) {
            pPreview->setText(ThresholdTr("Preview"));
            QObject::connect(pPreview, &QAbstractButton::clicked, pWindow,
                GuardedSlot("CThresholdDlg::OnPreview", [this] { OnPreview(); }));
        }
        // The window is the connection's context object, so the slot is disconnected when the
        // window is destroyed. The code passed on is not one of the two that carry a position,
        // which makes OnHScroll read the slider itself.
        QObject::connect(pForm->slider, &QSlider::valueChanged, pWindow,
            GuardedSlot(
                "CThresholdDlg::OnHScroll", [this] { OnHScroll(kThresholdSliderMoved, 0, nullptr); }));
        return pWindow;
    });
}

CThresholdDlg::~CThresholdDlg()
{
    DestroyOnDelete();
}

void CThresholdDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The controls are bound to their members before values are exchanged; OnInitDialog relies on
    // m_slider being bound once the base class has run.
    DDX_Control(pDX, int(IDC_SLIDER), m_slider);
    DDX_Control(pDX, int(IDC_DESCRIPTION), m_description);
    DDX_Control(pDX, int(IDC_APPLY_ALL), m_applyAll);
    DDX_Check(pDX, int(IDC_APPLY_ALL), m_bApplyAll);
    DDX_Slider(pDX, int(IDC_SLIDER), m_nThreshold);
}

BOOL CThresholdDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // An empty width means that no position has been kept yet, and the window stays where it was
    // first placed.
    if (m_rcWindow.right != m_rcWindow.left)
        MoveWindow(&m_rcWindow);
    if (!m_bShowDescription)
        if (CWnd* pDescription = GetDlgItem(int(IDC_DESCRIPTION)))
            pDescription->ShowWindow(SW_HIDE);
    if (!m_bShowApplyAll)
        if (CWnd* pApplyAll = GetDlgItem(int(IDC_APPLY_ALL)))
            pApplyAll->ShowWindow(SW_HIDE);
    // The range is set before the value is written again: a QSlider starts with a range of 0 to
    // 99, which would hold a threshold of 128 at 99.
    m_slider.SetRange(0, 255);
    UpdateData(FALSE);
    // Called directly because the slider reports only changes: a value it already has would leave
    // the label as it was.
    UpdatePercent(m_nThreshold);
    return TRUE;
}

void CThresholdDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    // The two thumb codes bring the position in nPos; for other codes nPos is ignored and the
    // slider is asked.
    const int nValue = nSBCode == kThresholdThumbPosition || nSBCode == kThresholdThumbTrack
        ? int(nPos)
        : m_slider.GetPos();
    UpdatePercent(nValue);
}

void CThresholdDlg::UpdatePercent(int nValue)
{
    CString text;
    // The fraction is cut off, not rounded: 128 gives 50.19 and shows 50%, 254 gives 99.6 and
    // shows 99%, and only 255 shows 100%.
    text.Format("%d%%", int(nValue * 100.0 / 255.0));
    SetDlgItemText(int(IDC_PERCENT), text);
}

void CThresholdDlg::OnPreview()
{
    // Stores the threshold and the window rectangle before the dialog ends. If the same object is
    // run again, OnInitDialog restores both.
    UpdateData(TRUE);
    GetWindowRect(&m_rcWindow);
    EndDialog(int(IDC_PREVIEW));
}

int AskThreshold(int nThreshold)
{
    // Qt allows widgets only in the application's thread. Without an application, or on a worker
    // thread, the proposed value is returned and nobody is asked.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return nThreshold;
    CThresholdDlg dialog;
    dialog.m_bShowApplyAll = 0;
    dialog.m_nThreshold = nThreshold;
    // Only OK takes the chosen value; another result returns the one passed in.
    return dialog.DoModal() == IDOK ? dialog.m_nThreshold : nThreshold;
}

void InstallAskThreshold()
{
    ImgSetAskThreshold(&AskThreshold);
}

} // namespace qm
