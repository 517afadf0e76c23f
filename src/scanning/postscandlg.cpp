/*
 * Shows a frameless dialog with three stacked buttons and ends it with a result that tells the
 * caller which one was chosen. The constructor registers a factory; when that runs, it builds the
 * form, gives the buttons their control ids and connects the middle one to OnOpenPages. The other
 * two carry the standard ids IDOK and IDCANCEL and get no connection here.
 */
#include "scanning/postscandlg.h"

#include "framework/windows/eventguard.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>

namespace qm {

namespace {

QString PostScanTr(const char* lpszText)
{
    return QCoreApplication::translate("CPostScanDlg", lpszText);
}

struct PostScanForm
{
    QDialogButtonBox* buttonBox = nullptr;
    QPushButton* btnSaveAs = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnCancel = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CPostScanDlg"));
        pDialog->resize(511, 427);
        pDialog->setWindowTitle(PostScanTr("Dialog"));
        pDialog->setWindowFlag(Qt::FramelessWindowHint);
        auto* pGrid = new QGridLayout(pDialog);
        pGrid->setObjectName(QStringLiteral("gridLayout"));
        buttonBox = new QDialogButtonBox(pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Vertical);
        buttonBox->setStandardButtons(QDialogButtonBox::NoButton);
        buttonBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        pGrid->addWidget(buttonBox, 0, 0);
        // The table holds the addresses of the button fields, so the loop below can create each
        // button and store it in its own field.
        const struct
        {
            QPushButton** ppButton;
            const char* lpszName;
            const char* lpszText;
            QDialogButtonBox::ButtonRole role;
        } buttons[] = {
            { &btnSaveAs, "btnSaveAs", "Save As and Begin Recognition", QDialogButtonBox::AcceptRole },
            { &btnOpen, "btnOpen", "Open Pages in Image Editor", QDialogButtonBox::DestructiveRole },
            { &btnCancel, "btnCancel", "Cancel", QDialogButtonBox::RejectRole },
        };
        for (const auto& button : buttons) {
            *button.ppButton = new QPushButton(PostScanTr(button.lpszText), pDialog);
            (*button.ppButton)->setObjectName(QString::fromLatin1(button.lpszName));
            buttonBox->addButton(*button.ppButton, button.role);
        }
    }
};

} // namespace

BEGIN_MESSAGE_MAP(CPostScanDlg, CDialog)
ON_COMMAND(CPostScanDlg::kOpenPages, OnOpenPages)
END_MESSAGE_MAP()

CPostScanDlg::CPostScanDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<PostScanForm>(this);
        // The button pointers are null until setupUi has run, so the ids are set on the finished
        // form.
        if (auto* pForm = pWindow->GetFormUi<PostScanForm>()) {
            SetControlId(pForm->btnSaveAs, IDOK);
            SetControlId(pForm->btnOpen, kOpenPages);
            SetControlId(pForm->btnCancel, IDCANCEL);
            QObject::connect(pForm->btnOpen, &QPushButton::clicked, this,
                GuardedSlot("OnOpenPages", [this] { OnOpenPages(); }));
        }
        return pWindow;
    });
}

CPostScanDlg::~CPostScanDlg() = default;

void CPostScanDlg::OnOpenPages()
{
    // 1024 differs from IDOK (1) and IDCANCEL (2), so the caller can tell the three outcomes
    // apart.
    EndDialog(int(kOpenPages));
}

} // namespace qm
