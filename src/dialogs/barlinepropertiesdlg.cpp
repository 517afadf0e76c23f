#include "dialogs/barlinepropertiesdlg.h"

#include "framework/windows/dataexchange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

// The dialog's form, named as a Designer form's class would be.
namespace Ui {
namespace {

QString BarlineTr(const char* lpszText)
{
    return QCoreApplication::translate("CBarlinePropertiesDlg", lpszText);
}

} // namespace

struct CBarlinePropertiesDlg
{
    QLabel* playbackLabel = nullptr;
    QComboBox* playbackCombo = nullptr;
    QLabel* playbackNote = nullptr;
    QComboBox* pageLayoutCombo = nullptr;
    QCheckBox* invisibleCheckBox = nullptr;
    QLabel* repeatLabel = nullptr;
    QComboBox* repeatCombo = nullptr;
    QCheckBox* splitCheckBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CBarlinePropertiesDlg"));
        pDialog->setWindowTitle(BarlineTr("Measure Properties"));
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pProperties = new QGroupBox(BarlineTr("Properties:"), pDialog);
        auto* pGrid = new QGridLayout(pProperties);
        const auto combo = [&](const char* lpszName, const QStringList& items) {
            auto* pCombo = new QComboBox(pProperties);
            pCombo->setObjectName(QString::fromLatin1(lpszName));
            pCombo->addItems(items);
            return pCombo;
        };
        playbackLabel = new QLabel(BarlineTr("Playback:"), pProperties);
        playbackCombo
            = combo("playbackCombo", { BarlineTr("Current Time Signature"), BarlineTr("As written") });
        pGrid->addWidget(playbackLabel, 0, 0);
        pGrid->addWidget(playbackCombo, 0, 1);
        playbackNote = new QLabel(BarlineTr("(number of beats in measure)"), pProperties);
        pGrid->addWidget(playbackNote, 1, 1);
        pGrid->addWidget(new QLabel(BarlineTr("Page layout:"), pProperties), 2, 0);
        pageLayoutCombo = combo("pageLayoutCombo",
            { BarlineTr("Default"), BarlineTr("Break page at this barline"),
                BarlineTr("Never break system at this barline") });
        pGrid->addWidget(pageLayoutCombo, 2, 1);
        invisibleCheckBox = new QCheckBox(BarlineTr("Make invisible"), pProperties);
        invisibleCheckBox->setObjectName(QStringLiteral("invisibleCheckBox"));
        pGrid->addWidget(invisibleCheckBox, 3, 0, 1, 2);
        repeatLabel = new QLabel(BarlineTr("Repeat Section:"), pProperties);
        repeatLabel->setObjectName(QStringLiteral("repeatLabel"));
        repeatCombo = combo("repeatCombo", { BarlineTr("2 (Default)"), "3", "4", "5", "6", "7", "8" });
        pGrid->addWidget(repeatLabel, 4, 0);
        pGrid->addWidget(repeatCombo, 4, 1);
        pLayout->addWidget(pProperties);
        auto* pActions = new QGroupBox(BarlineTr("Actions:"), pDialog);
        auto* pActionsLayout = new QVBoxLayout(pActions);
        splitCheckBox = new QCheckBox(BarlineTr("Split Systems"), pActions);
        splitCheckBox->setObjectName(QStringLiteral("splitCheckBox"));
        pActionsLayout->addWidget(splitCheckBox);
        pLayout->addWidget(pActions);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox);
    }
};
} // namespace Ui

namespace qm {

CBarlinePropertiesDlg::CBarlinePropertiesDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    SetSizePolicy(kDialogSizeFixed, kDialogSizeFixed);
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CBarlinePropertiesDlg>(this);
        if (auto* pForm = pWindow->GetFormUi<Ui::CBarlinePropertiesDlg>()) {
            SetControlId(pForm->playbackCombo, IDC_PLAYBACK);
            SetControlId(pForm->pageLayoutCombo, IDC_PAGE_LAYOUT);
            SetControlId(pForm->invisibleCheckBox, IDC_INVISIBLE);
            SetControlId(pForm->repeatCombo, IDC_REPEAT);
            SetControlId(pForm->splitCheckBox, IDC_SPLIT);
            SetControlId(pForm->repeatLabel, IDC_REPEAT_LABEL);
            SetControlId(pForm->playbackLabel, IDC_PLAYBACK_LABEL);
            SetControlId(pForm->playbackNote, IDC_PLAYBACK_NOTE);
        }
        return pWindow;
    });
}

CBarlinePropertiesDlg::~CBarlinePropertiesDlg()
{
    DestroyOnDelete();
}

BOOL CBarlinePropertiesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_bSplitEnabled)
        if (CWnd* pSplit = GetDlgItem(int(IDC_SPLIT)))
            pSplit->EnableWindow(FALSE);
    if (!m_bRepeatEnabled) {
        m_repeat.EnableWindow(FALSE);
        m_repeatLabel.EnableWindow(FALSE);
    }
    if (!m_bPlaybackEnabled) {
        m_playback.EnableWindow(FALSE);
        m_playbackLabel.EnableWindow(FALSE);
        m_playbackNote.EnableWindow(FALSE);
    }
    return TRUE;
}

void CBarlinePropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(IDC_SPLIT), m_split);
    DDX_Control(pDX, int(IDC_REPEAT), m_repeat);
    DDX_Control(pDX, int(IDC_PLAYBACK), m_playback);
    DDX_Control(pDX, int(IDC_REPEAT_LABEL), m_repeatLabel);
    DDX_Control(pDX, int(IDC_PLAYBACK_LABEL), m_playbackLabel);
    DDX_Control(pDX, int(IDC_PLAYBACK_NOTE), m_playbackNote);
    DDX_CBIndex(pDX, int(IDC_PLAYBACK), m_nPlayback);
    DDX_CBIndex(pDX, int(IDC_PAGE_LAYOUT), m_nPageLayout);
    DDX_Check(pDX, int(IDC_INVISIBLE), m_bInvisible);
    DDX_CBIndex(pDX, int(IDC_REPEAT), m_nRepeat);
    DDX_Check(pDX, int(IDC_SPLIT), m_bSplitSystems);
}

} // namespace qm
