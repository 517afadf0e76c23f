#include "dialogs/checkedmessagebox.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/winapp.h"
#include "resources/resourcestrings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace qm {

namespace {

constexpr UINT kCheckBoxId = 1040;
constexpr UINT kThirdButtonId = 1024;
constexpr UINT kIconId = 1088;
constexpr UINT kMessageId = 1089;
constexpr UINT kAppTitleId = 0xE000;

// The form: icon and message, the check box under the message, then the buttons.
struct CheckedMessageBoxForm
{
    QLabel* label = nullptr;
    QLabel* label2 = nullptr;
    QCheckBox* checkBox1 = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    QPushButton* pushButton1 = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CCheckedMessageBox"));
        pDialog->setWindowTitle(QStringLiteral("[Message Box Title]"));
        auto* pGrid = new QGridLayout(pDialog);
        label = new QLabel(QStringLiteral("Icon"), pDialog);
        label->setObjectName(QStringLiteral("label"));
        label->setFixedSize(48, 48);
        pGrid->addWidget(label, 0, 0, Qt::AlignTop);
        label2 = new QLabel(QStringLiteral("[Message Text] [Message Text]"), pDialog);
        label2->setObjectName(QStringLiteral("label2"));
        label2->setWordWrap(true);
        pGrid->addWidget(label2, 0, 1);
        checkBox1 = new QCheckBox(QStringLiteral("[CheckBox Text]"), pDialog);
        checkBox1->setObjectName(QStringLiteral("checkBox1"));
        pGrid->addWidget(checkBox1, 1, 1);
        auto* pButtons = new QHBoxLayout();
        pButtons->addStretch(1);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pButtons->addWidget(buttonBox);
        pushButton1 = new QPushButton(QStringLiteral("[Button]"), pDialog);
        pushButton1->setObjectName(QStringLiteral("pushButton1"));
        pButtons->addWidget(pushButton1);
        pButtons->addStretch(1);
        pGrid->addLayout(pButtons, 2, 0, 1, 2);
    }
};

struct ButtonSetCaptions
{
    UINT first, second, third; // string ids, 0 hidden
};

// By the button set (low four bits of the type): OK, OK/Cancel, Abort/Retry/Ignore,
// Yes/No/Cancel, Yes/No, Retry/Cancel.
constexpr ButtonSetCaptions kButtonSets[] = {
    { 24604, 0, 0 },
    { 24604, 24603, 0 },
    { 24598, 24599, 24600 },
    { 24601, 24602, 24603 },
    { 24601, 24602, 0 },
    { 24599, 24603, 0 },
};

QString StandardCaption(UINT nId)
{
    // Standard captions are held in 16-byte buffers: at most 15 bytes show.
    return QString::fromUtf8(GetResourceString(nId).GetString()).left(15);
}

QStyle::StandardPixmap IconOfType(UINT nType)
{
    switch (nType & 0xF0) {
    case 0x10:
        return QStyle::SP_MessageBoxCritical;
    case 0x20:
        return QStyle::SP_MessageBoxQuestion;
    case 0x40:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_MessageBoxWarning;
    }
}

CString LoadTextId(UINT nId)
{
    if (nId == kAppTitleId) {
        CWinApp* pApp = AfxGetApp();
        return pApp ? pApp->GetAppName() : CString();
    }
    return GetResourceString(nId);
}

} // namespace

CCheckedMessageBox::CCheckedMessageBox(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<CheckedMessageBoxForm>(this);
        if (auto* pForm = pWindow->GetFormUi<CheckedMessageBoxForm>()) {
            SetControlId(pForm->pushButton1, kThirdButtonId);
            SetControlId(pForm->label, kIconId);
            SetControlId(pForm->label2, kMessageId);
            SetControlId(pForm->checkBox1, kCheckBoxId);
            QObject::connect(pForm->pushButton1, &QPushButton::clicked, this,
                GuardedSlot("OnButton3", [this] { OnButton3(); }));
        }
        return pWindow;
    });
}

CCheckedMessageBox::~CCheckedMessageBox()
{
    DestroyOnDelete();
}

int CCheckedMessageBox::DoMessageBox(
    const CString& strCaption, const CString& strText, const CString& strCheck, UINT nType, int nCheck)
{
    m_strCaption = strCaption;
    m_strText = strText;
    m_strCheck = strCheck;
    m_nType = nType;
    m_nCheck = nCheck;
    m_bPrepared = 1;
    return int(DoModal());
}

int CCheckedMessageBox::DoMessageBoxIds(UINT nCaptionId, UINT nTextId, UINT nCheckId, UINT nType, int nCheck)
{
    return DoMessageBox(LoadTextId(nCaptionId), LoadTextId(nTextId), LoadTextId(nCheckId), nType, nCheck);
}

INT_PTR CCheckedMessageBox::DoModal()
{
    if (!m_bPrepared)
        return -1;
    const INT_PTR result = CDialog::DoModal();
    m_bPrepared = 0;
    return result;
}

UINT CCheckedMessageBox::ButtonSet() const
{
    const UINT set = m_nType & 0xF;
    return set <= 5 ? set : 0;
}

BOOL CCheckedMessageBox::OnInitDialog()
{
    if (!m_bPrepared) {
        EndDialog(-1);
        return FALSE;
    }
    CDialog::OnInitDialog();
    QMQtDialog* pWindow = GetDialogWidget();
    auto* pForm = pWindow ? pWindow->GetFormUi<CheckedMessageBoxForm>() : nullptr;
    if (!pForm)
        return FALSE;
    pWindow->setWindowTitle(QString::fromUtf8(m_strCaption.GetString()));
    QStyle* pStyle = QApplication::style();
    const int size = pStyle->pixelMetric(QStyle::PM_MessageBoxIconSize);
    pForm->label->setPixmap(pStyle->standardIcon(IconOfType(m_nType)).pixmap(size, size));
    pForm->checkBox1->setVisible(m_bShowCheck != 0);
    pForm->label2->setText(QString::fromUtf8(m_strText.GetString()));
    pForm->checkBox1->setText(QString::fromUtf8(m_strCheck.GetString()));
    pForm->checkBox1->setChecked(m_nCheck != 0);
    const ButtonSetCaptions& captions = kButtonSets[ButtonSet()];
    QPushButton* buttons[] = { pForm->buttonBox->button(QDialogButtonBox::Ok),
        pForm->buttonBox->button(QDialogButtonBox::Cancel), pForm->pushButton1 };
    const UINT ids[] = { captions.first, captions.second, captions.third };
    for (int i = 0; i < 3; ++i) {
        if (!buttons[i])
            continue;
        buttons[i]->setVisible(ids[i] != 0);
        if (ids[i] != 0)
            buttons[i]->setText(StandardCaption(ids[i]));
    }
    return TRUE;
}

void CCheckedMessageBox::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, int(kCheckBoxId), m_nCheck);
}

void CCheckedMessageBox::EndWithResult(int nResult)
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(nResult);
}

void CCheckedMessageBox::OnOK()
{
    static const int kResults[] = { IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY };
    EndWithResult(kResults[ButtonSet()]);
}

void CCheckedMessageBox::OnCancel()
{
    static const int kResults[] = { 0, IDCANCEL, IDRETRY, IDNO, IDNO, IDCANCEL };
    if (const int nResult = kResults[ButtonSet()])
        EndWithResult(nResult);
}

void CCheckedMessageBox::OnButton3()
{
    static const int kResults[] = { 0, 0, IDIGNORE, IDCANCEL, 0, 0 };
    if (const int nResult = kResults[ButtonSet()])
        EndWithResult(nResult);
}

} // namespace qm
