#include "dialogs/custtabdlg.h"

#include "framework/core/controlnotify.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/qmqtspinbox.h"
#include "framework/windows/signalblocker.h"
#include "midi/model/midinote.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

constexpr int kTabStrings = TCustomTabTuning::MAX_STRINGS;
constexpr int kTabTopKey = 127;

QString CustTabTr(const char* lpszText)
{
    return QCoreApplication::translate("CCustTabDlg", lpszText);
}

struct CustTabForm
{
    QMQtSpinBox* numStringsUpdown = nullptr;
    QLabel* static0 = nullptr;
    QComboBox* cmbString[kTabStrings] = {};
    QLabel* stcString[kTabStrings] = {};
    QLabel* name = nullptr;
    QPushButton* loadTemplate = nullptr;
    QPushButton* saveAsTemplate = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CCustTabDlg"));
        pDialog->setWindowTitle(CustTabTr("Custom tabulature"));
        auto* pRow = new QHBoxLayout(pDialog);
        auto* pLeft = new QVBoxLayout();
        auto* pCount = new QHBoxLayout();
        static0 = new QLabel(CustTabTr("Number of Strings"), pDialog);
        static0->setObjectName(QStringLiteral("static0"));
        pCount->addWidget(static0);
        numStringsUpdown = new QMQtSpinBox(pDialog);
        numStringsUpdown->setObjectName(QStringLiteral("numStringsUpdown"));
        pCount->addWidget(numStringsUpdown);
        pCount->addStretch(1);
        pLeft->addLayout(pCount);
        auto* pStrings = new QGridLayout();
        for (int n = 0; n < kTabStrings; ++n) {
            stcString[n] = new QLabel(QString::number(n + 1), pDialog);
            stcString[n]->setObjectName(QStringLiteral("stcString%1").arg(n + 1));
            cmbString[n] = new QComboBox(pDialog);
            cmbString[n]->setObjectName(QStringLiteral("cmbString%1").arg(n + 1));
            for (QWidget* pCell :
                { static_cast<QWidget*>(stcString[n]), static_cast<QWidget*>(cmbString[n]) }) {
                QSizePolicy policy = pCell->sizePolicy();
                policy.setRetainSizeWhenHidden(true);
                pCell->setSizePolicy(policy);
            }
            const int nColumn = (n / 10) * 2;
            pStrings->addWidget(stcString[n], n % 10, nColumn);
            pStrings->addWidget(cmbString[n], n % 10, nColumn + 1);
        }
        pLeft->addLayout(pStrings);
        name = new QLabel(CustTabTr("Text"), pDialog);
        name->setObjectName(QStringLiteral("name"));
        pLeft->addWidget(name);
        auto* pTemplates = new QHBoxLayout();
        loadTemplate = new QPushButton(CustTabTr("Load template"), pDialog);
        loadTemplate->setObjectName(QStringLiteral("loadTemplate"));
        loadTemplate->setAutoDefault(false);
        saveAsTemplate = new QPushButton(CustTabTr("Save as template"), pDialog);
        saveAsTemplate->setObjectName(QStringLiteral("saveAsTemplate"));
        saveAsTemplate->setAutoDefault(false);
        pTemplates->addWidget(loadTemplate);
        pTemplates->addWidget(saveAsTemplate);
        pLeft->addLayout(pTemplates);
        pRow->addLayout(pLeft, 1);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Vertical);
        pRow->addWidget(buttonBox, 0, Qt::AlignTop);
    }
};

CustTabForm* CustTabFormOf(const CDialog& dialog)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<CustTabForm>() : nullptr;
}

} // namespace

template <> QMQtDialog* CCustTabDlgQtDialogFactory::operator()() const
{
    CCustTabDlg* pDialog = GetDialog();
    QMQtDialog* pWindow = MakeFormDialog<CustTabForm>(pDialog);
    CustTabForm* f = pWindow->GetFormUi<CustTabForm>();
    if (!f)
        return pWindow;
    CWnd::SetControlId(f->numStringsUpdown, CCustTabDlg::IDC_STRING_SPIN);
    CWnd::SetControlId(f->numStringsUpdown->GetLineEdit(), CCustTabDlg::IDC_STRING_COUNT);
    CWnd::SetControlId(f->name, CCustTabDlg::IDC_NAME);
    CWnd::SetControlId(f->loadTemplate, CCustTabDlg::IDC_LOAD_TEMPLATE);
    CWnd::SetControlId(f->saveAsTemplate, CCustTabDlg::IDC_SAVE_TEMPLATE);
    for (int n = 0; n < kTabStrings; ++n) {
        CWnd::SetControlId(f->cmbString[n], CCustTabDlg::IDC_FIRST_STRING_COMBO + UINT(n));
        CWnd::SetControlId(f->stcString[n], CCustTabDlg::IDC_FIRST_STRING_LABEL + UINT(n));
        QObject::connect(f->cmbString[n], QOverload<int>::of(&QComboBox::currentIndexChanged), pDialog,
            GuardedSlot("OnPitchChanged", [pDialog](int) { pDialog->OnPitchChanged(); }));
    }
    QObject::connect(f->numStringsUpdown, QOverload<int>::of(&QSpinBox::valueChanged), pDialog,
        GuardedSlot("OnStringCountChanged", [pDialog](int) { pDialog->OnStringCountChanged(); }));
    QObject::connect(f->loadTemplate, &QPushButton::clicked, pDialog,
        GuardedSlot("OnLoadTemplate", [pDialog](bool) { pDialog->OnLoadTemplate(); }));
    QObject::connect(f->saveAsTemplate, &QPushButton::clicked, pDialog,
        GuardedSlot("OnSaveAsTemplate", [pDialog](bool) { pDialog->OnSaveAsTemplate(); }));
    return pWindow;
}

CCustTabDlg::CCustTabDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    m_pitchTimer.setSingleShot(true);
    m_pitchTimer.setInterval(int(kPitchTimerMs));
    QObject::connect(
        &m_pitchTimer, &QTimer::timeout, this, GuardedSlot("OnTimer", [this] { OnTimer(kPitchTimer); }));
    RegisterUiFactory(this, CCustTabDlgQtDialogFactory(this));
}

CCustTabDlg::~CCustTabDlg()
{
    DestroyOnDelete();
}

void CCustTabDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    for (int n = 0; n < kTabStrings; ++n) {
        int nItem = kTabTopKey - std::clamp(m_tuning.pitches[n], 0, kTabTopKey);
        DDX_CBIndex(pDX, int(IDC_FIRST_STRING_COMBO) + n, nItem);
        if (nItem >= 0)
            m_tuning.pitches[n] = kTabTopKey - nItem;
    }
    DDX_Text(pDX, int(IDC_STRING_COUNT), m_tuning.stringCount);
    m_tuning.stringCount = std::clamp(m_tuning.stringCount, 1, kTabStrings);
}

BOOL CCustTabDlg::OnInitDialog()
{
    CustTabForm* f = CustTabFormOf(*this);
    if (f) {
        for (QComboBox* pCombo : f->cmbString) {
            CSignalBlocker blocker(pCombo);
            pCombo->clear();
            for (int nKey = kTabTopKey; nKey >= 0; --nKey)
                pCombo->addItem(QString::fromUtf8(CMidiNote::GetNoteName(nKey).GetString()));
        }
        CSignalBlocker blocker(f->numStringsUpdown);
        f->numStringsUpdown->setRange(1, kTabStrings);
    }
    // The combo boxes are filled first so that the exchange can select each string's key.
    CDialog::OnInitDialog();
    LoadTabTemplates(m_templates);
    UpdateStringRows();
    ShowMatchingTemplateName();
    m_bInitialised = true;
    return TRUE;
}

void CCustTabDlg::UpdateStringRows()
{
    CustTabForm* f = CustTabFormOf(*this);
    if (!f)
        return;
    for (int n = 0; n < kTabStrings; ++n) {
        const bool bShown = n < m_tuning.stringCount;
        f->cmbString[n]->setVisible(bShown);
        f->stcString[n]->setVisible(bShown);
    }
    const bool bInitialised = m_bInitialised;
    m_bInitialised = false;
    for (QComboBox* pCombo : f->cmbString)
        pCombo->blockSignals(true);
    f->numStringsUpdown->blockSignals(true);
    UpdateData(FALSE);
    f->numStringsUpdown->blockSignals(false);
    for (QComboBox* pCombo : f->cmbString)
        pCombo->blockSignals(false);
    m_bInitialised = bInitialised;
}

void CCustTabDlg::ShowMatchingTemplateName()
{
    CustTabForm* f = CustTabFormOf(*this);
    if (!f)
        return;
    QString text;
    for (const auto& [name, entry] : m_templates) {
        if (entry.stringCount == m_tuning.stringCount
            && std::equal(entry.pitches.begin(), entry.pitches.end(), m_tuning.pitches)) {
            text = QString::fromStdString(name);
            break;
        }
    }
    f->name->setText(text);
}

void CCustTabDlg::OnStringCountChanged()
{
    if (!m_bInitialised)
        return;
    UpdateData(TRUE);
    UpdateStringRows();
    ShowMatchingTemplateName();
}

void CCustTabDlg::OnPitchChanged()
{
    m_pitchTimer.start();
}

void CCustTabDlg::OnTimer(UINT nIDEvent)
{
    if (nIDEvent != kPitchTimer)
        return;
    m_pitchTimer.stop();
    if (!CustTabFormOf(*this))
        return;
    UpdateData(TRUE);
    ShowMatchingTemplateName();
}

void CCustTabDlg::OnLoadTemplate()
{
    CCustTabLoadTemplateDlg dialog;
    if (dialog.DoModal() != IDOK || dialog.m_strTemplate.IsEmpty())
        return;
    const auto it = dialog.m_templates.find(std::string(dialog.m_strTemplate.GetString()));
    if (it == dialog.m_templates.end())
        return;
    const TTabTemplate& entry = it->second;
    m_tuning.stringCount = std::clamp(entry.stringCount, 1, kTabStrings);
    const int nKeys = std::min<int>(int(entry.pitches.size()), kTabStrings);
    std::copy(entry.pitches.begin(), entry.pitches.begin() + nKeys, m_tuning.pitches);
    UpdateStringRows();
    ShowMatchingTemplateName();
}

void CCustTabDlg::OnSaveAsTemplate()
{
    UpdateData(TRUE);
    CCustTabSaveTemplateDlg dialog;
    if (dialog.DoModal() == IDOK) {
        CTabTemplateMap templates;
        LoadTabTemplates(templates);
        TTabTemplate entry;
        std::string fileName(dialog.m_strTemplateName.GetString());
        std::replace(fileName.begin(), fileName.end(), ' ', '_');
        entry.fileName = CString(fileName.c_str());
        entry.stringCount = m_tuning.stringCount;
        entry.pitches.assign(m_tuning.pitches, m_tuning.pitches + m_tuning.stringCount);
        templates[std::string(dialog.m_strTemplateName.GetString())] = entry;
        WriteTabTemplates(templates);
    }
    LoadTabTemplates(m_templates);
    ShowMatchingTemplateName();
}

void CCustTabDlg::OnOK()
{
    m_bInitialised = false;
    m_pitchTimer.stop();
    CDialog::OnOK();
}

void CCustTabDlg::OnCancel()
{
    m_bInitialised = false;
    m_pitchTimer.stop();
    CDialog::OnCancel();
}

CCustTabLoadTemplateDlg::CCustTabLoadTemplateDlg(CWnd* pParentWnd)
    : CLoadTemplateDlg(pParentWnd)
{
}

BOOL CCustTabLoadTemplateDlg::OnInitDialog()
{
    CLoadTemplateDlg::OnInitDialog();
    LoadTabTemplates(m_templates);
    m_comboTemplates.ResetContent();
    for (const auto& entry : m_templates)
        m_comboTemplates.AddString(entry.first.c_str());
    m_comboTemplates.SetCurSel(0);
    return TRUE;
}

CCustTabSaveTemplateDlg::CCustTabSaveTemplateDlg(CWnd* pParentWnd)
    : CSaveTemplateDlg(pParentWnd)
{
}

BOOL CCustTabSaveTemplateDlg::OnInitDialog()
{
    CSaveTemplateDlg::OnInitDialog();
    CTabTemplateMap templates;
    LoadTabTemplates(templates);
    m_comboName.ResetContent();
    for (const auto& entry : templates)
        m_comboName.AddString(entry.first.c_str());
    return TRUE;
}

BEGIN_MESSAGE_MAP(CCustTabDlg, CDialog)
ON_CONTROL(EN_CHANGE, 2172, OnStringCountChanged)
ON_COMMAND(2178, OnLoadTemplate)
ON_COMMAND(2174, OnSaveAsTemplate)
ON_CONTROL_SPAN(CBN_SELCHANGE, 12101, 12120, OnPitchChanged)
END_MESSAGE_MAP()

} // namespace qm
