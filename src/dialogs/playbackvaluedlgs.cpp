/*
 * Builds and runs two dialogs that edit a playback value on a slider. Each constructor registers a
 * factory that makes the window from a form struct, stamps the control ids and connects the two
 * default buttons; the dialog methods then reach their widgets by id, not through the form. In the
 * trill dialog a level from the slider, the number box or the stored default passes through
 * OnLevelChanged, which clamps it and refreshes both controls and the example counts. The arpeggio
 * dialog leaves its slider to the data exchange. Program-wide defaults go through two small
 * helpers to the hidden settings.
 */
#include "dialogs/playbackvaluedlgs.h"

#include "framework/controls/scrollbar.h"
#include "framework/core/controlnotify.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/qmqtspinbox.h"
#include "settings/propertiesowner.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

// Both forms look their texts up under this one context, not under their own class names.
QString PlaybackValueTr(const char* lpszText)
{
    return QCoreApplication::translate("CPlaybackValueDlg", lpszText);
}

// The row of labels under a slider, spread from its left to its right end.
QHBoxLayout* PlaybackScaleRow(QWidget* pParent, const QStringList& labels)
{
    auto* pRow = new QHBoxLayout();
    for (int i = 0; i < labels.size(); ++i) {
        // Stretches stand only between neighbours, so six labels get five equal gaps and the outer
        // two reach the ends of the row.
        if (i > 0)
            pRow->addStretch(1);
        auto* pLabel = new QLabel(labels[i], pParent);
        pLabel->setAlignment(i == 0      ? Qt::AlignLeft
                : i + 1 == labels.size() ? Qt::AlignRight
                                         : Qt::AlignHCenter);
        pRow->addWidget(pLabel);
    }
    return pRow;
}

// Apply-to-all and future-files boxes, the two default buttons and OK/Cancel.
struct PlaybackValueButtons
{
    // The pointers are null until Build has run. The widgets are children of the dialog, which
    // deletes them; the form itself frees nothing.
    QCheckBox* applyToAllCheckBox = nullptr;
    QCheckBox* futureFilesCheckBox = nullptr;
    QPushButton* backToDefaultButton = nullptr;
    QPushButton* resetDefaultsButton = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    // Appends below whatever pLayout already holds, so setupUi calls it last. The wording of the
    // first box is a parameter because it names the kind of symbol.
    void Build(QDialog* pDialog, QVBoxLayout* pLayout, const char* lpszApplyToAll)
    {
        applyToAllCheckBox = new QCheckBox(PlaybackValueTr(lpszApplyToAll), pDialog);
        applyToAllCheckBox->setObjectName(QStringLiteral("applyToAllCheckBox"));
        pLayout->addWidget(applyToAllCheckBox);
        futureFilesCheckBox
            = new QCheckBox(PlaybackValueTr("Apply these settings for all future files?"), pDialog);
        futureFilesCheckBox->setObjectName(QStringLiteral("futureFilesCheckBox"));
        pLayout->addWidget(futureFilesCheckBox);
        auto* pRow = new QHBoxLayout();
        backToDefaultButton = new QPushButton(PlaybackValueTr("Back to default"), pDialog);
        backToDefaultButton->setObjectName(QStringLiteral("backToDefaultButton"));
        resetDefaultsButton = new QPushButton(PlaybackValueTr("Reset Defaults"), pDialog);
        resetDefaultsButton->setObjectName(QStringLiteral("resetDefaultsButton"));
        pRow->addWidget(backToDefaultButton);
        pRow->addWidget(resetDefaultsButton);
        pRow->addStretch(1);
        pLayout->addLayout(pRow);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setCenterButtons(true);
        pLayout->addWidget(buttonBox);
    }

    // Ids shared by both dialogs, and the default buttons' handlers.
    template <class Dialog> void Bind(Dialog* pDialog, QMQtDialog* pWindow, UINT nApplyToAllId)
    {
        // Needs a finished Build, since the buttons are connected below. The apply-to-all id is
        // passed in because the dialogs differ there: 1182 for the trill, 1158 for the arpeggio.
        CWnd::SetControlId(applyToAllCheckBox, nApplyToAllId);
        CWnd::SetControlId(futureFilesCheckBox, 1178);
        CWnd::SetControlId(backToDefaultButton, 1164);
        CWnd::SetControlId(resetDefaultsButton, 1165);
        // pWindow is the context object, so the connection ends when the window is destroyed. The
        // lambda keeps a bare pDialog pointer, which has to stay valid for as long as the window
        // can send clicks.
        QObject::connect(backToDefaultButton, &QPushButton::clicked, pWindow,
            GuardedSlot("OnBackToDefault", [pDialog] { pDialog->OnBackToDefault(); }));
        QObject::connect(resetDefaultsButton, &QPushButton::clicked, pWindow,
            GuardedSlot("OnResetDefaults", [pDialog] { pDialog->OnResetDefaults(); }));
    }
};

// The trill's form, from top to bottom: caption and number box, slider, scale, examples, then the
// shared boxes and buttons. The level range is not set here but in OnInitDialog.
struct TrillForm : PlaybackValueButtons
{
    QLabel* captionLabel = nullptr;
    QSlider* levelSlider = nullptr;
    QMQtSpinBox* levelSpinBox = nullptr;
    QLabel* exampleLabels[5] = {};

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CTrillPropDlg"));
        pDialog->setWindowTitle(PlaybackValueTr("Trill Properties"));
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pTop = new QHBoxLayout();
        captionLabel = new QLabel(PlaybackValueTr("Permutation Level"), pDialog);
        pTop->addWidget(captionLabel);
        levelSpinBox = new QMQtSpinBox(pDialog);
        levelSpinBox->setObjectName(QStringLiteral("levelSpinBox"));
        levelSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
        pTop->addWidget(levelSpinBox);
        pTop->addStretch(1);
        pLayout->addLayout(pTop);
        levelSlider = new QSlider(Qt::Horizontal, pDialog);
        levelSlider->setObjectName(QStringLiteral("levelSlider"));
        levelSlider->setTickPosition(QSlider::TicksBelow);
        levelSlider->setTickInterval(1);
        levelSlider->setSingleStep(1);
        pLayout->addWidget(levelSlider);
        pLayout->addLayout(PlaybackScaleRow(pDialog,
            { PlaybackValueTr("4th"), PlaybackValueTr("8th"), PlaybackValueTr("16th"),
                PlaybackValueTr("32nd"), PlaybackValueTr("64th"), PlaybackValueTr("128th") }));
        auto* pExamples = new QGroupBox(PlaybackValueTr("Examples:"), pDialog);
        auto* pGrid = new QGridLayout(pExamples);
        const char* names[5] = { "Whole note", "Half note", "Quarter note", "Eighth note", "16th" };
        // A row reads as one sentence, for instance "Whole note", "will create", "32",
        // "subnotes.". Only the third label is kept in the form, because ShowExamples rewrites it
        // with every level.
        for (int i = 0; i < 5; ++i) {
            pGrid->addWidget(new QLabel(PlaybackValueTr(names[i]), pExamples), i, 0);
            pGrid->addWidget(new QLabel(PlaybackValueTr("will create"), pExamples), i, 1);
            exampleLabels[i] = new QLabel(pExamples);
            exampleLabels[i]->setObjectName(QStringLiteral("exampleLabel%1").arg(i + 1));
            pGrid->addWidget(exampleLabels[i], i, 2);
            pGrid->addWidget(new QLabel(PlaybackValueTr("subnotes."), pExamples), i, 3);
        }
        pLayout->addWidget(pExamples);
        Build(pDialog, pLayout, "Apply this settings to all trills");
    }
};

// The arpeggio's form. Its three scale labels belong to slider positions 0, 2 and 4; positions 1
// and 3 are ticks without a text.
struct ArpeggioForm : PlaybackValueButtons
{
    QSlider* positionSlider = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CArpeggioPropDlg"));
        pDialog->setWindowTitle(PlaybackValueTr("Arpeggio properties"));
        auto* pLayout = new QVBoxLayout(pDialog);
        positionSlider = new QSlider(Qt::Horizontal, pDialog);
        positionSlider->setObjectName(QStringLiteral("positionSlider"));
        positionSlider->setTickPosition(QSlider::TicksBelow);
        positionSlider->setTickInterval(1);
        pLayout->addWidget(positionSlider);
        pLayout->addLayout(PlaybackScaleRow(pDialog,
            { PlaybackValueTr("Don't play\narpeggio"), PlaybackValueTr("Half duration\narpeggio"),
                PlaybackValueTr("Full duration\narpeggio") }));
        Build(pDialog, pLayout, "Apply these settings to all arpeggios");
    }
};

// A negative setting, or no settings object at all, counts as "nothing stored" and gives the
// factory value. 0 is a real value and is returned as it is; the arpeggio needs it for position 0.
int PlaybackDefault(UINT nId, int nFactory)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const int nValue = pSettings ? pSettings->GetHiddenInt(nId) : -1;
    return nValue < 0 ? nFactory : nValue;
}

void SetPlaybackDefault(UINT nId, int nValue)
{
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetHiddenInt(nId, nValue);
}

// Gives null when the dialog has no item of that id or the widget is of another class, so callers
// test the result before using it.
template <class Widget> Widget* PlaybackControl(CWnd& dialog, UINT nId)
{
    CWnd* pItem = dialog.GetDlgItem(int(nId));
    return pItem ? qobject_cast<Widget*>(pItem->GetSafeHwnd()) : nullptr;
}

} // namespace

// --- CTrillPropDlg ---------------------------------------------------------------------------

CTrillPropDlg::CTrillPropDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    SetSizePolicy(kDialogSizeFixed, kDialogSizeFixed);
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<TrillForm>(this);
        auto* pForm = pWindow->GetFormUi<TrillForm>();
        // Without the form there is nothing to stamp or connect, but the window is still handed
        // back.
        if (!pForm)
            return pWindow;
        SetControlId(pForm->levelSlider, IDC_LEVEL_SLIDER);
        SetControlId(pForm->levelSpinBox, IDC_LEVEL);
        SetControlId(pForm->captionLabel, IDC_CAPTION);
        // Ids 2101 to 2105 follow the order in which ExampleCounts fills its array, from whole to
        // 16th note; ShowExamples relies on the two matching.
        for (int i = 0; i < 5; ++i)
            SetControlId(pForm->exampleLabels[i], IDC_EXAMPLE_FIRST + UINT(i));
        pForm->Bind(this, pWindow, IDC_APPLY_TO_ALL);
        // The number box reports its changes to the message map, as an edit's EN_CHANGE.
        QObject::connect(pForm->levelSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), pWindow,
            GuardedSlot("CTrillPropDlg::OnChangeLevel",
                [this](int) { OnCmdMsg(IDC_LEVEL, int(EN_CHANGE), nullptr, nullptr); }));
        return pWindow;
    });
}

CTrillPropDlg::~CTrillPropDlg()
{
    DestroyOnDelete();
}

BOOL CTrillPropDlg::OnInitDialog()
{
    // The caller may have set any level. It is clamped, and the controls get their ranges, before
    // the base class call that brings the members into the controls, because a Qt slider cuts a
    // value to the range it has at that moment.
    m_nLevel = std::clamp(m_nLevel, kMinLevel, kMaxLevel);
    if (auto* pSlider = PlaybackControl<QSlider>(*this, IDC_LEVEL_SLIDER)) {
        const QSignalBlocker blocker(pSlider);
        pSlider->setRange(kMinLevel, kMaxLevel);
    }
    if (auto* pBox = PlaybackControl<QSpinBox>(*this, IDC_LEVEL)) {
        // Raising the minimum to 1 moves a box that stands at 0. Unblocked, that change would
        // travel as EN_CHANGE to OnChangeLevel and replace the caller's m_nLevel, say 4, with 1.
        const QSignalBlocker blocker(pBox);
        pBox->setRange(kMinLevel, kMaxLevel);
    }
    CDialog::OnInitDialog();
    // Bound as the scroll bar its scroll messages name (a slider control has no wrapper of that
    // kind on its own).
    if (!m_levelSlider.GetSafeHwnd())
        m_levelSlider.SubclassDlgItem(IDC_LEVEL_SLIDER, this);
    ShowExamples();
    return TRUE;
}

void CTrillPropDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The level is exchanged with the slider alone. The number box has no entry here;
    // OnLevelChanged sets it.
    DDX_Slider(pDX, int(IDC_LEVEL_SLIDER), m_nLevel);
    DDX_Check(pDX, int(IDC_APPLY_TO_ALL), m_bApplyToAll);
    DDX_Check(pDX, int(IDC_FUTURE_FILES), m_bFutureFiles);
}

void CTrillPropDlg::OnOK()
{
    // A failed exchange keeps the dialog open and stores nothing.
    if (!UpdateData(TRUE))
        return;
    // The mask keeps the low six bits, 0 to 63, so levels 1 to 32 pass unchanged. The apply-to-all
    // choice is not acted on here; it only stays in its member.
    if (m_bFutureFiles)
        SetPlaybackDefault(kDefaultProperty, m_nLevel & 0x3F);
    EndDialog(IDOK);
}

// From the quarter note down the counts are made of pairs and rounded up, so for levels of 1 and
// more none falls below 2. Level 8 gives 32, 16, 8, 4 and 2. Level 5 gives 20, 10, 6, 4 and 2, the
// 6 coming from (5 + 1) / 2 * 2.
void CTrillPropDlg::ExampleCounts(int nLevel, int counts[5])
{
    counts[0] = nLevel * 4;
    counts[1] = nLevel * 2;
    counts[2] = (nLevel + 1) / 2 * 2;
    counts[3] = (nLevel + 3) / 4 * 2;
    counts[4] = (nLevel + 7) / 8 * 2;
}

// Accepts any number: 0 becomes 1 and 40 becomes 32. Since the clamped level is written back to
// both controls, the one that was the source is corrected too.
void CTrillPropDlg::OnLevelChanged(int nLevel)
{
    // Slider and number box carry the same level; the one not moved follows quietly.
    m_nLevel = std::clamp(nLevel, kMinLevel, kMaxLevel);
    if (auto* pSlider = PlaybackControl<QSlider>(*this, IDC_LEVEL_SLIDER)) {
        const QSignalBlocker blocker(pSlider);
        pSlider->setValue(m_nLevel);
    }
    if (auto* pBox = PlaybackControl<QSpinBox>(*this, IDC_LEVEL)) {
        // Without the blocker the box would report this value as a change of its own, and
        // OnChangeLevel would call this method again from inside itself.
        const QSignalBlocker blocker(pBox);
        pBox->setValue(m_nLevel);
    }
    ShowExamples();
}

void CTrillPropDlg::OnHScroll(UINT /*nSBCode*/, UINT nPos, CScrollBar* pScrollBar)
{
    // The position comes from the slider that scrolled: nPos holds it only while the thumb is
    // dragged. Without a control the message is the dialog's own, and nPos is all there is.
    if (!pScrollBar) {
        OnLevelChanged(int(nPos));
        return;
    }
    // Scrolling that names any other control is ignored.
    if (pScrollBar->GetDlgCtrlID() == int(IDC_LEVEL_SLIDER))
        OnLevelChanged(pScrollBar->GetScrollPos());
}

void CTrillPropDlg::OnChangeLevel()
{
    // The number is read from the box because the factory's connection drops the signal's argument
    // and passes on only the id and EN_CHANGE.
    if (const auto* pBox = PlaybackControl<QSpinBox>(*this, IDC_LEVEL))
        OnLevelChanged(pBox->value());
}

void CTrillPropDlg::ShowExamples()
{
    int counts[5];
    ExampleCounts(m_nLevel, counts);
    for (int i = 0; i < 5; ++i) {
        if (auto* pLabel = PlaybackControl<QLabel>(*this, IDC_EXAMPLE_FIRST + UINT(i)))
            pLabel->setText(QString::number(counts[i]));
    }
}

void CTrillPropDlg::OnBackToDefault()
{
    // Fetches the check boxes into their members; the level fetched with them is replaced by the
    // next call. OnLevelChanged refreshes the controls itself, so no UpdateData(FALSE) follows.
    UpdateData(TRUE);
    // A stored 0, or a 64, whose low six bits are 0, ends as level 1 through the clamp in
    // OnLevelChanged.
    OnLevelChanged(PlaybackDefault(kDefaultProperty, kFactoryLevel) & 0x3F);
}

void CTrillPropDlg::OnResetDefaults()
{
    // Pressing OK later with the future-files box checked writes the dialog's level over this.
    SetPlaybackDefault(kDefaultProperty, kFactoryLevel);
}

// --- CArpeggioPropDlg ------------------------------------------------------------------------

CArpeggioPropDlg::CArpeggioPropDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    SetSizePolicy(kDialogSizeFixed, kDialogSizeFixed);
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<ArpeggioForm>(this);
        // Beyond the two default buttons nothing is connected: the slider's position reaches
        // m_nPosition only when UpdateData(TRUE) runs.
        if (auto* pForm = pWindow->GetFormUi<ArpeggioForm>()) {
            SetControlId(pForm->positionSlider, IDC_POSITION_SLIDER);
            pForm->Bind(this, pWindow, IDC_APPLY_TO_ALL);
        }
        return pWindow;
    });
}

CArpeggioPropDlg::~CArpeggioPropDlg()
{
    DestroyOnDelete();
}

BOOL CArpeggioPropDlg::OnInitDialog()
{
    // Positions 0 to 4 stand for 0, 32, 64, 96 and 128. As in the trill dialog, the range comes
    // before the base class call.
    if (auto* pSlider = PlaybackControl<QSlider>(*this, IDC_POSITION_SLIDER))
        pSlider->setRange(0, 4);
    return CDialog::OnInitDialog();
}

void CArpeggioPropDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Slider(pDX, int(IDC_POSITION_SLIDER), m_nPosition);
    DDX_Check(pDX, int(IDC_APPLY_TO_ALL), m_bApplyToAll);
    DDX_Check(pDX, int(IDC_FUTURE_FILES), m_bFutureFiles);
}

// Inverse of ValueFromPosition for the five steps: 96 gives 3, and 3 * 32 is 96 again. 64 has no
// case of its own because the default branch already gives its position, 2; a value between the
// steps, such as 50, lands there as well.
int CArpeggioPropDlg::PositionFromValue(int nValue)
{
    switch (nValue) {
    case 0:
        return 0;
    case 32:
        return 1;
    case 96:
        return 3;
    case 128:
        return 4;
    default:
        return 2;
    }
}

void CArpeggioPropDlg::OnBackToDefault()
{
    // This has to come first: the closing UpdateData(FALSE) writes all three members to the
    // controls, and without a fetch it would undo what the user has ticked since the last
    // exchange.
    UpdateData(TRUE);
    // With nothing stored, the factory value 32 puts the slider on position 1.
    m_nPosition = PositionFromValue(PlaybackDefault(kDefaultProperty, kFactoryValue));
    UpdateData(FALSE);
}

void CArpeggioPropDlg::OnResetDefaults()
{
    SetPlaybackDefault(kDefaultProperty, kFactoryValue);
}

// The EN_CHANGE entry is the receiving end of the OnCmdMsg call in the constructor's factory.
// Without it a typed number would not reach the slider or the examples.
BEGIN_MESSAGE_MAP(CTrillPropDlg, CDialog)
ON_WM_HSCROLL()
ON_CONTROL(EN_CHANGE, CTrillPropDlg::IDC_LEVEL, OnChangeLevel)
ON_COMMAND(1164, OnBackToDefault)
ON_COMMAND(1165, OnResetDefaults)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CArpeggioPropDlg, CDialog)
ON_COMMAND(1165, OnResetDefaults)
ON_COMMAND(1164, OnBackToDefault)
END_MESSAGE_MAP()

} // namespace qm
