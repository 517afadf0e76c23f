/*
 * Runs a dialog that edits a start and an end value, each through a slider paired with a spin box,
 * along with a "none" box, a name and some flags. The members hold the state and must be set
 * before OnInitDialog, which applies the limits, texts and hidden controls once. Moving a slider
 * or spin box leads to OnValueMoved, which reads the controls, corrects the pair of values and
 * writes both back. Only the sliders take part in the data exchange, so ShowValues has to follow
 * to bring the spin boxes in line.
 */
#include "dialogs/dynachunkpropdlg.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/qmqtspinbox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

QString DynaTr(const char* lpszText)
{
    return QCoreApplication::translate("CDynaChunkPropDlg", lpszText);
}

struct DynaChunkForm
{
    QCheckBox* none = nullptr;
    QPushButton* btnDefault = nullptr;
    QLabel* uncommonLabel = nullptr;
    QLineEdit* edit1 = nullptr;
    QLabel* uncommonLabel2 = nullptr;
    QCheckBox* check1 = nullptr;
    QCheckBox* applyToLib = nullptr;
    QPushButton* btnResetDefaults = nullptr;
    QLabel* slider1Name = nullptr;
    QSlider* slider1 = nullptr;
    QMQtSpinBox* spinBoxStart = nullptr;
    QLabel* labelStart = nullptr;
    QLabel* slider2Name = nullptr;
    QSlider* slider2 = nullptr;
    QMQtSpinBox* spinBoxEnd = nullptr;
    QLabel* labelEnd = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    // Hands the widget back so that it can be created, named and stored in one expression.
    // OnInitDialog looks up labelStart and labelEnd by these names, as they get no control id.
    template <class T> static T* Named(T* pWidget, const char* lpszName)
    {
        pWidget->setObjectName(QString::fromLatin1(lpszName));
        return pWidget;
    }

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CDynaChunkPropDlg"));
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pRows = new QGridLayout();
        // The pointer parameters are references to the struct's own fields, so one call both fills
        // the fields of a row and places its widgets in the grid.
        const auto row = [&](int nRow, QLabel*& pName, QSlider*& pSlider, QMQtSpinBox*& pSpin,
                             QLabel*& pPercent, const char* lpszName, const char* lpszSlider,
                             const char* lpszSpin, const char* lpszPercent) {
            pName = Named(new QLabel(pDialog), lpszName);
            pSlider = Named(new QSlider(Qt::Horizontal, pDialog), lpszSlider);
            pSpin = Named(new QMQtSpinBox(pDialog), lpszSpin);
            pSpin->setButtonSymbols(QAbstractSpinBox::NoButtons);
            pPercent = Named(new QLabel(QStringLiteral("%"), pDialog), lpszPercent);
            pRows->addWidget(pName, nRow, 0);
            pRows->addWidget(pSlider, nRow, 1);
            pRows->addWidget(pSpin, nRow, 2);
            pRows->addWidget(pPercent, nRow, 3);
        };
        row(0, slider1Name, slider1, spinBoxStart, labelStart, "slider1Name", "slider1", "spinBoxStart",
            "labelStart");
        row(1, slider2Name, slider2, spinBoxEnd, labelEnd, "slider2Name", "slider2", "spinBoxEnd",
            "labelEnd");
        pLayout->addLayout(pRows);
        auto* pNoneRow = new QHBoxLayout();
        // Created without text; OnInitDialog supplies it, as it does for check1 and the names of
        // both rows.
        none = Named(new QCheckBox(pDialog), "none");
        btnDefault = Named(new QPushButton(DynaTr("Back to default"), pDialog), "btnDefault");
        pNoneRow->addWidget(none);
        pNoneRow->addStretch(1);
        pNoneRow->addWidget(btnDefault);
        pLayout->addLayout(pNoneRow);
        auto* pNameRow = new QHBoxLayout();
        uncommonLabel = Named(new QLabel(DynaTr("Uncommon name:"), pDialog), "uncommonLabel");
        edit1 = Named(new QLineEdit(pDialog), "edit1");
        uncommonLabel2 = Named(new QLabel(DynaTr("(leave empty for default)"), pDialog), "uncommonLabel2");
        pNameRow->addWidget(uncommonLabel);
        pNameRow->addWidget(edit1, 1);
        pNameRow->addWidget(uncommonLabel2);
        pLayout->addLayout(pNameRow);
        check1 = Named(new QCheckBox(pDialog), "check1");
        pLayout->addWidget(check1);
        auto* pFutureRow = new QHBoxLayout();
        applyToLib = Named(
            new QCheckBox(DynaTr("Apply these settings for all future files?"), pDialog), "applyToLib");
        btnResetDefaults = Named(new QPushButton(DynaTr("Reset Defaults"), pDialog), "btnResetDefaults");
        pFutureRow->addWidget(applyToLib, 1);
        pFutureRow->addWidget(btnResetDefaults);
        pLayout->addLayout(pFutureRow);
        buttonBox = Named(
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog), "buttonBox");
        buttonBox->setCenterButtons(true);
        pLayout->addWidget(buttonBox);
    }
};

} // namespace

CDynaChunkPropDlg::CDynaChunkPropDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_strNoneText(DynaTr("None").toUtf8().constData())
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<DynaChunkForm>(this);
        auto* pForm = pWindow->GetFormUi<DynaChunkForm>();
        if (!pForm)
            return pWindow;
        SetControlId(pForm->none, IDC_NONE);
        SetControlId(pForm->btnDefault, IDC_BACK_TO_DEFAULT);
        SetControlId(pForm->uncommonLabel, IDC_UNCOMMON_LABEL);
        SetControlId(pForm->edit1, IDC_UNCOMMON_NAME);
        SetControlId(pForm->uncommonLabel2, IDC_UNCOMMON_LABEL2);
        SetControlId(pForm->check1, IDC_APPLY_ALL);
        SetControlId(pForm->applyToLib, IDC_FUTURE_FILES);
        SetControlId(pForm->btnResetDefaults, IDC_RESET_DEFAULTS);
        SetControlId(pForm->slider1Name, IDC_START_LABEL);
        SetControlId(pForm->slider1, IDC_START_SLIDER);
        SetControlId(pForm->spinBoxStart, IDC_START_SPIN);
        SetControlId(pForm->slider2Name, IDC_END_LABEL);
        SetControlId(pForm->slider2, IDC_END_SLIDER);
        SetControlId(pForm->spinBoxEnd, IDC_END_SPIN);
        QObject::connect(pForm->none, &QCheckBox::toggled, pWindow,
            GuardedSlot("CDynaChunkPropDlg::OnNone", [this] { OnNone(); }));
        QObject::connect(pForm->btnDefault, &QPushButton::clicked, pWindow,
            GuardedSlot("CDynaChunkPropDlg::OnBackToDefault", [this] { OnBackToDefault(); }));
        QObject::connect(pForm->btnResetDefaults, &QPushButton::clicked, pWindow,
            GuardedSlot("CDynaChunkPropDlg::OnResetDefaults", [this] { OnResetDefaults(); }));
        // The slider and spin box of a row share one handler. bEnd is captured by value and tells
        // it which row moved.
        for (const bool bEnd : { false, true }) {
            QSlider* pSlider = bEnd ? pForm->slider2 : pForm->slider1;
            QSpinBox* pSpin = bEnd ? pForm->spinBoxEnd : pForm->spinBoxStart;
            QObject::connect(pSlider, &QSlider::valueChanged, pWindow,
                GuardedSlot("CDynaChunkPropDlg::OnHScroll",
                    [this, bEnd](int nValue) { OnValueMoved(bEnd, nValue); }));
            QObject::connect(pSpin, QOverload<int>::of(&QSpinBox::valueChanged), pWindow,
                GuardedSlot("CDynaChunkPropDlg::OnSpinChanged",
                    [this, bEnd](int nValue) { OnValueMoved(bEnd, nValue); }));
        }
        return pWindow;
    });
}

CDynaChunkPropDlg::~CDynaChunkPropDlg()
{
    // Called here while the members used by the slots still exist; they are gone by the time the
    // base destructor runs.
    DestroyOnDelete();
}

BOOL CDynaChunkPropDlg::OnInitDialog()
{
    // The limits must be in place before any value is written: Qt's sliders and spin boxes start
    // with 0 to 99, so a start of 120 would be cut to 99. Signals are blocked because a new range
    // can shift the current value, and OnValueMoved would then read the controls over the members.
    // A null widget is fine for QSignalBlocker.
    for (UINT nId : { IDC_START_SLIDER, IDC_END_SLIDER, IDC_START_SPIN, IDC_END_SPIN }) {
        CWnd* pItem = GetDlgItem(int(nId));
        QWidget* pWidget = pItem ? pItem->GetSafeHwnd() : nullptr;
        const QSignalBlocker blocker(pWidget);
        if (auto* pSlider = qobject_cast<QSlider*>(pWidget))
            pSlider->setRange(m_nMin, m_nMax);
        else if (auto* pSpin = qobject_cast<QSpinBox*>(pWidget))
            pSpin->setRange(m_nMin, m_nMax);
    }
    CDialog::OnInitDialog();
    QWidget* pWindow = GetSafeHwnd();
    if (auto* pStartPercent = pWindow ? pWindow->findChild<QLabel*>(QStringLiteral("labelStart")) : nullptr)
        pStartPercent->setVisible(m_bShowPercent && !m_bHideStart);
    if (auto* pEndPercent = pWindow ? pWindow->findChild<QLabel*>(QStringLiteral("labelEnd")) : nullptr)
        pEndPercent->setVisible(m_bShowPercent);
    SetWindowText(m_strTitle);
    SetDlgItemText(int(IDC_APPLY_ALL), m_strApplyAllText);
    SetDlgItemText(int(IDC_START_LABEL), m_strStartLabel);
    SetDlgItemText(int(IDC_END_LABEL), m_strEndLabel);
    if (CWnd* pNone = GetDlgItem(int(IDC_NONE))) {
        if (m_bHideNone)
            pNone->ShowWindow(SW_HIDE);
        else
            pNone->SetWindowText(m_strNoneText);
    }
    if (m_bHideStart) {
        for (UINT nId : { IDC_START_SLIDER, IDC_START_SPIN })
            if (CWnd* pItem = GetDlgItem(int(nId)))
                pItem->ShowWindow(SW_HIDE);
    }
    if (!m_bShowUncommonName) {
        for (UINT nId : { IDC_UNCOMMON_NAME, IDC_UNCOMMON_LABEL, IDC_UNCOMMON_LABEL2 })
            if (CWnd* pItem = GetDlgItem(int(nId)))
                pItem->ShowWindow(SW_HIDE);
    }
    UpdateData(FALSE);
    ShowValues();
    // The toggled signal comes only when the box changes, so the end slider's enabled state is set
    // once by hand. With the box hidden, the slider is left as it is.
    if (!m_bHideNone)
        OnNone();
    return TRUE;
}

void CDynaChunkPropDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // DDX_Check works on int, so the flags pass through locals. Copying them back is right in both
    // directions: when the controls are being filled, the locals still hold the members' values.
    int bNone = m_bNone ? 1 : 0;
    int bApplyAll = m_bApplyAll ? 1 : 0;
    int bFutureFiles = m_bFutureFiles ? 1 : 0;
    DDX_Check(pDX, int(IDC_NONE), bNone);
    DDX_Text(pDX, int(IDC_UNCOMMON_NAME), m_strUncommonName);
    DDX_Check(pDX, int(IDC_APPLY_ALL), bApplyAll);
    DDX_Check(pDX, int(IDC_FUTURE_FILES), bFutureFiles);
    DDX_Slider(pDX, int(IDC_START_SLIDER), m_nStart);
    DDX_Slider(pDX, int(IDC_END_SLIDER), m_nEnd);
    m_bNone = bNone != 0;
    m_bApplyAll = bApplyAll != 0;
    m_bFutureFiles = bFutureFiles != 0;
}

void CDynaChunkPropDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // A name of blanks alone becomes empty, which the label beside it describes as the default.
    // The trimmed text goes back into the edit first, so that a further read of the controls
    // during the base OnOK finds it too.
    m_strUncommonName = CString(m_strUncommonName.ToQString().trimmed());
    UpdateData(FALSE);
    CDialog::OnOK();
}

void CDynaChunkPropDlg::OnNone()
{
    CWnd* pNone = GetDlgItem(int(IDC_NONE));
    auto* pBox = pNone ? qobject_cast<QCheckBox*>(pNone->GetSafeHwnd()) : nullptr;
    // A missing box counts as unticked and leaves the slider enabled.
    if (CWnd* pSlider = GetDlgItem(int(IDC_END_SLIDER)))
        pSlider->EnableWindow(pBox && pBox->isChecked() ? FALSE : TRUE);
}

void CDynaChunkPropDlg::OnBackToDefault()
{
    // Picks up the name and the other ticks first; otherwise the UpdateData(FALSE) below would
    // overwrite what the user has entered with older member values.
    UpdateData(TRUE);
    m_nStart = m_nDefaultStart;
    m_nEnd = m_nDefaultEnd;
    if (!m_bHideNone)
        m_bNone = m_bDefaultNone;
    UpdateData(FALSE);
    ShowValues();
    if (!m_bHideNone)
        OnNone();
}

void CDynaChunkPropDlg::OnResetDefaults()
{
    // Changes only the defaults, not the values on display; a later "Back to default" brings them
    // in. m_bResetPressed records that the button was used, and stays set even if the dialog is
    // then cancelled.
    m_nDefaultStart = m_nResetStart;
    m_nDefaultEnd = m_nResetEnd;
    m_bResetPressed = true;
    if (!m_bHideNone)
        m_bDefaultNone = m_bResetNone;
}

void CDynaChunkPropDlg::OnValueMoved(bool bEnd, int nValue)
{
    // Must come before nValue is stored. When a spin box moved, its slider still has the old
    // position, so reading the controls afterwards would undo the change.
    UpdateData(TRUE);
    (bEnd ? m_nEnd : m_nStart) = std::clamp(nValue, m_nMin, m_nMax);
    const bool bOutOfOrder
        = (m_bEndNotBelowStart && m_nEnd < m_nStart) || (m_bEndNotAboveStart && m_nStart < m_nEnd);
    // The value just moved wins and the other follows. With m_bEndNotBelowStart, start 50 and end
    // 60, moving start to 80 raises end to 80, while moving end to 30 lowers start to 30. If both
    // order flags are set, the two values stay equal.
    if (bOutOfOrder) {
        if (bEnd)
            m_nStart = m_nEnd;
        else
            m_nEnd = m_nStart;
    }
    UpdateData(FALSE);
    ShowValues();
}

void CDynaChunkPropDlg::ShowValues()
{
    for (const bool bEnd : { false, true }) {
        CWnd* pItem = GetDlgItem(int(bEnd ? IDC_END_SPIN : IDC_START_SPIN));
        if (auto* pSpin = pItem ? qobject_cast<QSpinBox*>(pItem->GetSafeHwnd()) : nullptr) {
            // Without the block, setValue would emit valueChanged and enter OnValueMoved again.
            const QSignalBlocker blocker(pSpin);
            pSpin->setValue(bEnd ? m_nEnd : m_nStart);
        }
    }
}

} // namespace qm
