/*
 * Reports the outcome of a recognition run and lets the user choose what to open next. The
 * constructor loads the explanatory text and registers a factory that builds the form and wires
 * its buttons. OnInitDialog turns m_summary into the report text, so the caller has to fill
 * m_summary before the dialog starts. DoDataExchange then links the texts and the check box to the
 * controls.
 */
#include "shell/summaryafterrecogdlg.h"

#include "framework/windows/dataexchange.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {

constexpr UINT kDontShowCheckId = 1187;
constexpr UINT kSummaryLabelId = 1190;
constexpr UINT kInfoLabelId = 1191;
constexpr UINT kInfoTextString = 61489;
// The first format takes the systems and the pages. The OnPage formats take a part count and a
// page number, the InSystems formats a part count and a number of systems. The resource texts must
// keep this order and expect int values.
constexpr UINT kSystemsFoundString = 63032;
constexpr UINT kLargestOnPageString = 63033;
constexpr UINT kLargestInSystemsString = 63034;
constexpr UINT kSmallestOnPageString = 63035;
constexpr UINT kSmallestInSystemsString = 63036;

struct SummaryAfterRecogForm
{
    QLabel* summaryLabel = nullptr;
    QLabel* infoLabel = nullptr;
    QCheckBox* checkBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    QPushButton* openImageEditor = nullptr;
    QPushButton* openScore = nullptr;
    QPushButton* openSuperSystem = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CSummaryAfterRecogDlg"));
        pDialog->resize(545, 303);
        pDialog->setWindowTitle(QStringLiteral("System Report"));
        auto* pLayout = new QVBoxLayout(pDialog);
        pLayout->setObjectName(QStringLiteral("verticalLayout"));
        pLayout->setSpacing(15);
        pLayout->setContentsMargins(20, 20, 20, 20);
        summaryLabel = new QLabel(pDialog);
        summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
        pLayout->addWidget(summaryLabel);
        infoLabel = new QLabel(pDialog);
        infoLabel->setObjectName(QStringLiteral("infoLabel"));
        infoLabel->setWordWrap(true);
        QFont font = infoLabel->font();
        // The explanation is set at nine tenths of the report's size: 10 points above give 9
        // points here.
        font.setPointSizeF(summaryLabel->font().pointSizeF() * 0.9);
        infoLabel->setFont(font);
        pLayout->addWidget(infoLabel);
        checkBox = new QCheckBox(QStringLiteral("Do no show System Reports anymore"), pDialog);
        checkBox->setObjectName(QStringLiteral("checkBox"));
        pLayout->addWidget(checkBox);
        buttonBox = new QDialogButtonBox(Qt::Horizontal, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setCenterButtons(true);
        pLayout->addWidget(buttonBox);
        openImageEditor
            = buttonBox->addButton(QStringLiteral("Open Image Editor"), QDialogButtonBox::ActionRole);
        openScore
            = buttonBox->addButton(QStringLiteral("Open Quavermont file"), QDialogButtonBox::AcceptRole);
        openScore->setDefault(true);
        openSuperSystem
            = buttonBox->addButton(QStringLiteral("Open Super System"), QDialogButtonBox::ActionRole);
    }
};

// One line of the report for the largest or the smallest part count.
CString PartCountLine(UINT nOnPageString, UINT nInSystemsString, DWORD nParts, DWORD nSystems, DWORD nPage)
{
    // A single system can be named by its page, while several may lie on different pages, so their
    // number is given instead. With 12 parts, 1 system and page 3 the line receives 12 and 3; with
    // 4 such systems it receives 12 and 4 and the page is ignored.
    CString line;
    if (nSystems == 1)
        line.Format(nOnPageString, int(nParts), int(nPage));
    else
        line.Format(nInSystemsString, int(nParts), int(nSystems));
    return line;
}

} // namespace

CSummaryAfterRecogDlg::CSummaryAfterRecogDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
{
    m_strInfo.LoadString(kInfoTextString);
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<SummaryAfterRecogForm>(this);
        if (auto* pForm = pWindow->GetFormUi<SummaryAfterRecogForm>()) {
            // Qt widgets have no numeric ids of their own. GetDlgItem and the DDX calls look
            // controls up by number, so the ids set here must match those used in OnInitDialog and
            // DoDataExchange.
            SetControlId(pForm->summaryLabel, kSummaryLabelId);
            SetControlId(pForm->infoLabel, kInfoLabelId);
            SetControlId(pForm->checkBox, kDontShowCheckId);
            SetControlId(pForm->openScore, IDOK);
            SetControlId(pForm->openSuperSystem, UINT(kOpenSuperSystem));
            // Only OK reads the controls back: leaving by another button keeps the report on.
            QObject::connect(pForm->openImageEditor, &QPushButton::clicked, pWindow,
                [this] { EndDialog(kOpenImageEditor); });
            QObject::connect(pForm->openSuperSystem, &QPushButton::clicked, pWindow,
                [this] { EndDialog(kOpenSuperSystem); });
        }
        return pWindow;
    });
}

CSummaryAfterRecogDlg::~CSummaryAfterRecogDlg()
{
    // Done in this destructor's body, while the members that the factory's lambda reaches through
    // this still exist.
    DestroyOnDelete();
}

// Needs no window, as it is static and reads only its argument. The three parts are joined without
// a separator, so line breaks have to come from the resource strings.
CString CSummaryAfterRecogDlg::BuildSummaryText(const TRecogSummary& summary)
{
    CString text;
    text.Format(kSystemsFoundString, int(summary.nSystems), int(summary.nPages));
    text += PartCountLine(kLargestOnPageString, kLargestInSystemsString, summary.nMostParts,
        summary.nSystemsWithMost, summary.nPageOfMost);
    text += PartCountLine(kSmallestOnPageString, kSmallestInSystemsString, summary.nFewestParts,
        summary.nSystemsWithFewest, summary.nPageOfFewest);
    return text;
}

BOOL CSummaryAfterRecogDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_strSummary = BuildSummaryText(m_summary);
    // The button stays in the row but is disabled, so a click on it cannot end the dialog with
    // kOpenSuperSystem.
    if (CWnd* pSuperSystem = GetDlgItem(kOpenSuperSystem))
        pSuperSystem->EnableWindow(FALSE);
    // The report text was set after the base class's initialisation, so the members are sent to
    // the controls here; otherwise the label could miss it.
    UpdateData(FALSE);
    return TRUE;
}

void CSummaryAfterRecogDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, int(kDontShowCheckId), m_bDontShowAgain);
    DDX_Text(pDX, int(kSummaryLabelId), m_strSummary);
    DDX_Text(pDX, int(kInfoLabelId), m_strInfo);
}

} // namespace qm
