/*
 * Shows a modal message box with an icon, a text, up to three buttons and an optional check box,
 * and returns the id of the chosen button. The free functions at the end move to the GUI thread,
 * build a box there and write the check state back through the caller's pointer. Each way of
 * showing it first fills the texts, type and check state and sets m_bPrepared; DoModal refuses to
 * run without that, and OnDestroy clears it again. The low four bits of m_nType pick the button
 * set, which decides both the buttons shown and the result each one gives.
 */
#include "framework/windows/checkedmessagebox.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/winapp.h"
#include "resources/resourcestrings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QThread>

#include <functional>
#include <memory>

namespace qm {

namespace {

constexpr UINT kCheckBoxId = 1040;
constexpr UINT kThirdButtonId = 1024;
constexpr UINT kIconId = 1088;
constexpr UINT kMessageId = 1089;
// LoadTextId answers this id with the application's name instead of a string resource.
constexpr UINT kAppTitleId = 0xE000;

// The form: icon and message, the check box under the message, then the buttons.
struct CheckedMessageBoxForm
{
    QLabel* label = nullptr;
    QLabel* label2 = nullptr;
    QCheckBox* checkBox1 = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    QPushButton* pushButton1 = nullptr;

    // Row 0 holds the icon and the message, row 1 the check box under the message, row 2 the
    // buttons across both columns. The bracketed texts are placeholders that OnInitDialog
    // replaces.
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

// An id serves twice: as the standard caption, and, by being nonzero, as the sign that the button
// is shown. The second use holds for custom captions too.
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
    // Standard captions are held in 16-byte buffers: at most 15 bytes show, cut back to a
    // whole character.
    constexpr int kMaxBytes = 15;
    QByteArray bytes(GetResourceString(nId).GetString());
    if (bytes.size() > kMaxBytes) {
        int nCut = kMaxBytes;
        // bytes[nCut] is the first byte to be dropped. While it is a UTF-8 continuation byte
        // (10xxxxxx), the cut would split a character, so it moves back. With 14 ASCII letters and
        // a two-byte character, byte 15 is a continuation byte, the cut moves to 14 and the
        // character goes as a whole.
        while (nCut > 0 && (uchar(bytes[nCut]) & 0xC0) == 0x80)
            --nCut;
        bytes.truncate(nCut);
    }
    return QString::fromUtf8(bytes);
}

// Empty for the application title when there is no application object.
CString LoadTextId(UINT nId)
{
    if (nId == kAppTitleId) {
        CWinApp* pApp = AfxGetApp();
        return pApp ? pApp->GetAppName() : CString();
    }
    return GetResourceString(nId);
}

} // namespace

BEGIN_MESSAGE_MAP(CCheckedMessageBox, CDialog)
ON_WM_DESTROY()
ON_COMMAND(kThirdButtonId, OnButton3)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CCheckedMessageBox::CCheckedMessageBox(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<CheckedMessageBoxForm>(this);
        if (auto* pForm = pWindow->GetFormUi<CheckedMessageBoxForm>()) {
            SetControlId(pForm->pushButton1, kThirdButtonId);
            SetControlId(pForm->label, kIconId);
            SetControlId(pForm->label2, kMessageId);
            // DoDataExchange finds the check box by this id.
            SetControlId(pForm->checkBox1, kCheckBoxId);
            // This button stands outside the button box, so its click needs a connection of its
            // own.
            QObject::connect(pForm->pushButton1, &QPushButton::clicked, this,
                GuardedSlot("OnButton3", [this] { OnButton3(); }));
        }
        return pWindow;
    });
}

CCheckedMessageBox::~CCheckedMessageBox()
{
    // Called while this class's members and overrides still exist; once the base destructor runs,
    // virtual calls no longer reach this class.
    DestroyOnDelete();
}

// Clears the custom captions, so a box used before with its own captions shows the standard ones.
// m_nDefButton and m_bShowCheck keep their values.
int CCheckedMessageBox::DoMessageBox(
    const CString& strCaption, const CString& strText, const CString& strCheck, UINT nType, int nCheck)
{
    m_strCaption = strCaption;
    m_strText = strText;
    m_strCheck = strCheck;
    m_nType = nType;
    m_nCheck = nCheck;
    m_bCustomCaptions = 0;
    m_strCaption1.Empty();
    m_strCaption2.Empty();
    m_strCaption3.Empty();
    m_bPrepared = 1;
    return int(DoModal());
}

// Picks the standard set with as many buttons as there are captions and returns it for m_nType.
// Three captions give MB_YESNOCANCEL, two MB_YESNO, one MB_OK, so the results are Yes/No/Cancel,
// Yes/No or OK whatever the captions say.
UINT CCheckedMessageBox::SetCustomCaptions(
    const CString& strCaption1, const CString* pCaption2, const CString* pCaption3)
{
    UINT nSet = MB_YESNOCANCEL;
    if (!pCaption3)
        nSet = MB_YESNO;
    // Tested last so that it wins: without a second caption the box has one button, even if a
    // third caption was passed.
    if (!pCaption2)
        nSet = MB_OK;
    m_strCaption1 = strCaption1;
    m_strCaption2 = pCaption2 ? *pCaption2 : CString();
    m_strCaption3 = pCaption3 ? *pCaption3 : CString();
    m_bCustomCaptions = 1;
    return nSet;
}

// A zero nCaption2 or nCaption3 means no such button. It is the null pointer that tells
// SetCustomCaptions so; an empty text would still count as a button.
int CCheckedMessageBox::DoButtonsBox(UINT nCaptionId, UINT nTextId, UINT nCheckId, UINT nCaption1,
    UINT nCaption2, UINT nCaption3, UINT nIcon, int nCheck, int nDefButton)
{
    m_strCaption = LoadTextId(nCaptionId);
    m_strText = LoadTextId(nTextId);
    m_strCheck = LoadTextId(nCheckId);
    const CString caption2 = LoadTextId(nCaption2);
    const CString caption3 = LoadTextId(nCaption3);
    // The MB_ICON flags lie above the low four bits, so adding one keeps the button set: MB_YESNO
    // (4) with MB_ICONQUESTION (0x20) gives 0x24, and ButtonSet() still reads 4.
    m_nType = SetCustomCaptions(
                  LoadTextId(nCaption1), nCaption2 ? &caption2 : nullptr, nCaption3 ? &caption3 : nullptr)
        | nIcon;
    m_nCheck = nCheck;
    m_nDefButton = nDefButton;
    m_bPrepared = 1;
    return int(DoModal());
}

// The two buttons return IDYES and IDNO. The type carries no icon flag, and the check box is
// hidden.
int CCheckedMessageBox::DoTwoButtonQuestion(
    UINT nCaptionId, const CString& strText, UINT nCaption1, UINT nCaption2)
{
    m_strCaption = LoadTextId(nCaptionId);
    m_strText = strText;
    m_strCheck.Empty();
    m_nType = MB_YESNO;
    m_bCustomCaptions = 1;
    m_strCaption1 = LoadTextId(nCaption1);
    m_strCaption2 = LoadTextId(nCaption2);
    m_strCaption3.Empty();
    m_bShowCheck = 0;
    m_bPrepared = 1;
    return int(DoModal());
}

int CCheckedMessageBox::DoMessageBoxIds(UINT nCaptionId, UINT nTextId, UINT nCheckId, UINT nType, int nCheck)
{
    return DoMessageBox(LoadTextId(nCaptionId), LoadTextId(nTextId), LoadTextId(nCheckId), nType, nCheck);
}

// Each showing needs its own preparation, because OnDestroy clears the flag; a second DoModal on
// the same box returns -1.
INT_PTR CCheckedMessageBox::DoModal()
{
    if (!m_bPrepared)
        return -1;
    return CDialog::DoModal();
}

// Values 6 to 15 fall back to 0, the single OK button, which keeps the index inside the six-entry
// tables.
UINT CCheckedMessageBox::ButtonSet() const
{
    const UINT set = m_nType & 0xF;
    return set <= 5 ? set : 0;
}

BOOL CCheckedMessageBox::OnInitDialog()
{
    // Repeats the check of DoModal for a dialog that was created in another way.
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
    // The default button is chosen once the box is shown (after the button box picked its own).
    HookWidgetEvents({ QEvent::Show });
    QStyle* pStyle = QApplication::style();
    const int size = pStyle->pixelMetric(QStyle::PM_MessageBoxIconSize);
    // LoadMessageBoxIcon hands over ownership, so the icon is freed here; the label keeps its own
    // pixmap.
    const std::unique_ptr<QIcon> pIcon(LoadMessageBoxIcon(AfxGetApp(), m_nType));
    pForm->label->setPixmap(pIcon->pixmap(size, size));
    pForm->checkBox1->setVisible(m_bShowCheck != 0);
    pForm->label2->setText(QString::fromUtf8(m_strText.GetString()));
    pForm->checkBox1->setText(QString::fromUtf8(m_strCheck.GetString()));
    pForm->checkBox1->setChecked(m_nCheck != 0);
    const ButtonSetCaptions& captions = kButtonSets[ButtonSet()];
    // The three arrays below run parallel to this one: OK is the first button, Cancel the second,
    // the extra button the third. For set 4 the ids are 24601, 24602 and 0, so the third button is
    // hidden.
    QPushButton* buttons[] = { pForm->buttonBox->button(QDialogButtonBox::Ok),
        pForm->buttonBox->button(QDialogButtonBox::Cancel), pForm->pushButton1 };
    const UINT ids[] = { captions.first, captions.second, captions.third };
    const CString* custom[] = { &m_strCaption1, &m_strCaption2, &m_strCaption3 };
    // The first button has the highest bit: an m_nEnabledButtons of 6 (4 + 2) disables only the
    // third.
    const BYTE enabledBits[] = { 4, 2, 1 };
    for (int i = 0; i < 3; ++i) {
        if (!buttons[i])
            continue;
        // Custom captions follow the button count of the set; the standard ones its table.
        buttons[i]->setVisible(ids[i] != 0);
        if (ids[i] != 0)
            buttons[i]->setText(
                m_bCustomCaptions ? QString::fromUtf8(custom[i]->GetString()) : StandardCaption(ids[i]));
        buttons[i]->setEnabled((m_nEnabledButtons & enabledBits[i]) != 0);
    }
    return TRUE;
}

void CCheckedMessageBox::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    // Only 2 and 3 need work; any other value leaves the default that the button box chose.
    if (!bShow || (m_nDefButton != 2 && m_nDefButton != 3))
        return;
    QMQtDialog* pWindow = GetDialogWidget();
    auto* pForm = pWindow ? pWindow->GetFormUi<CheckedMessageBoxForm>() : nullptr;
    if (!pForm)
        return;
    QPushButton* pFirst = pForm->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton* pChosen
        = m_nDefButton == 2 ? pForm->buttonBox->button(QDialogButtonBox::Cancel) : pForm->pushButton1;
    // A disabled button cannot answer Enter, so the first one then stays the default.
    if (!pFirst || !pChosen || !pChosen->isEnabled())
        return;
    pFirst->setDefault(false);
    pChosen->setDefault(true);
    // Focus has to follow, because in a dialog a focused auto-default button takes over Enter from
    // the default one.
    pChosen->setFocus();
}

// Resets what belongs to one showing. m_nCheck is left alone, since ShowAndWriteBack reads it
// after the box has closed.
void CCheckedMessageBox::OnDestroy()
{
    CDialog::OnDestroy();
    m_bPrepared = 0;
    m_bCustomCaptions = 0;
    m_strCaption1.Empty();
    m_strCaption2.Empty();
    m_strCaption3.Empty();
}

void CCheckedMessageBox::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, int(kCheckBoxId), m_nCheck);
}

// Reads the check box into m_nCheck before closing. Every button ends here, so the check state is
// kept for a No or Cancel as well; if the transfer fails, the box stays open.
void CCheckedMessageBox::EndWithResult(int nResult)
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(nResult);
}

// The result of the first button, indexed by button set: for set 5 (Retry/Cancel) it is IDRETRY.
void CCheckedMessageBox::OnOK()
{
    static const int kResults[] = { IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY };
    EndWithResult(kResults[ButtonSet()]);
}

// The result of the second button, which is Retry in set 2 and No in sets 3 and 4. The 0 of set 0
// means that a box with only OK ignores a cancel and stays open.
void CCheckedMessageBox::OnCancel()
{
    static const int kResults[] = { 0, IDCANCEL, IDRETRY, IDNO, IDNO, IDCANCEL };
    if (const int nResult = kResults[ButtonSet()])
        EndWithResult(nResult);
}

// Only sets 2 and 3 have a third button; a 0 leaves the box open.
void CCheckedMessageBox::OnButton3()
{
    static const int kResults[] = { 0, 0, IDIGNORE, IDCANCEL, 0, 0 };
    if (const int nResult = kResults[ButtonSet()])
        EndWithResult(nResult);
}

namespace {

// Without a pointer the box starts checked and the final state is dropped. With one, the state is
// written back whatever the result.
int ShowAndWriteBack(CCheckedMessageBox& box, int* pCheck, const std::function<int(int)>& show)
{
    const int nResult = show(pCheck ? *pCheck : 1);
    if (pCheck)
        *pCheck = box.m_nCheck;
    return nResult;
}

// Widgets live on the GUI thread: a caller on another thread waits there while the GUI thread
// builds, shows and destroys the box. -1 when the box could not be shown.
int ShowOnGuiThread(const std::function<int()>& show)
{
    QCoreApplication* pApp = QCoreApplication::instance();
    // The direct call on the GUI thread is required: a blocking queued call to one's own thread
    // would deadlock. Without an application object the box is also tried right here.
    if (!pApp || QThread::currentThread() == pApp->thread())
        return show();
    int nResult = -1;
    // Capturing locals by reference works because the caller stays blocked until the GUI thread
    // has finished with them.
    QMetaObject::invokeMethod(
        pApp, [&] { RunTaskFunction([&] { nResult = show(); }); }, Qt::BlockingQueuedConnection);
    return nResult;
}

} // namespace

int CheckedMessageBox(UINT nCaptionId, UINT nTextId, UINT nCheckId, UINT nType, int* pCheck, CWnd* pParentWnd)
{
    return ShowOnGuiThread([&] {
        // Local to the lambda, so the box is built and destroyed on the GUI thread.
        CCheckedMessageBox box(pParentWnd);
        return ShowAndWriteBack(box, pCheck,
            [&](int nCheck) { return box.DoMessageBoxIds(nCaptionId, nTextId, nCheckId, nType, nCheck); });
    });
}

// The return value follows the number of captions, not their meaning: with two captions the first
// gives IDYES and the second IDNO.
int CheckedMessageBoxEx(UINT nCaptionId, UINT nTextId, UINT nCheckId, UINT nCaption1, UINT nCaption2,
    UINT nCaption3, UINT nIcon, int* pCheck, int nDefButton)
{
    return ShowOnGuiThread([&] {
        CCheckedMessageBox box(nullptr);
        return ShowAndWriteBack(box, pCheck, [&](int nCheck) {
            return box.DoButtonsBox(
                nCaptionId, nTextId, nCheckId, nCaption1, nCaption2, nCaption3, nIcon, nCheck, nDefButton);
        });
    });
}

int CheckedMessageBoxCaptions(UINT nCaptionId, UINT nTextId, UINT nCheckId, const char* pszCaption1,
    const char* pszCaption2, const char* pszCaption3, int* pCheck)
{
    return ShowOnGuiThread([&] {
        CCheckedMessageBox box(nullptr);
        return ShowAndWriteBack(box, pCheck, [&](int nCheck) {
            // Filled by hand instead of through DoButtonsBox, because the button captions come as
            // texts, not as string ids.
            box.m_strCaption = LoadTextId(nCaptionId);
            box.m_strText = LoadTextId(nTextId);
            box.m_strCheck = LoadTextId(nCheckId);
            const CString caption2 = pszCaption2 ? CString(pszCaption2) : CString();
            const CString caption3 = pszCaption3 ? CString(pszCaption3) : CString();
            // A null second or third caption leaves that button out, while a null first one only
            // gives an empty caption, since the first button is part of every set. No icon flag is
            // added.
            box.m_nType = box.SetCustomCaptions(CString(pszCaption1 ? pszCaption1 : ""),
                pszCaption2 ? &caption2 : nullptr, pszCaption3 ? &caption3 : nullptr);
            box.m_nCheck = nCheck;
            box.m_bPrepared = 1;
            return int(box.DoModal());
        });
    });
}

} // namespace qm
