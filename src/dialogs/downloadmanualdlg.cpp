/*
 * Builds a two-button prompt about downloading the manual. The class adds no handlers of its own,
 * so acting on the answer is up to the caller.
 */
#include "dialogs/downloadmanualdlg.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {

struct DownloadManualForm
{
    QLabel* label = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CDownloadManualDlg"));
        pDialog->setWindowTitle(QObject::tr("Download the Manual"));
        auto* pLayout = new QVBoxLayout(pDialog);
        label = new QLabel(QObject::tr("The Quavermont user manual can be downloaded from the Quavermont web "
                                       "site.\nOpen the download page in your web browser?"),
            pDialog);
        label->setObjectName(QStringLiteral("label"));
        label->setWordWrap(true);
        pLayout->addWidget(label);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        // Only the text changes: the button keeps its Ok identity and accept role, so pressing it
        // still counts as OK.
        buttonBox->button(QDialogButtonBox::Ok)->setText(QObject::tr("Download"));
        pLayout->addWidget(buttonBox);
    }
};

} // namespace

CDownloadManualDlg::CDownloadManualDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    SetHeightPolicy(kDialogSizeFixed);
    // The lambda holds this and makes the form when the window is built, not here, so the dialog
    // object has to outlive that call.
    RegisterUiFactory(this, [this] { return MakeFormDialog<DownloadManualForm>(this); });
}

CDownloadManualDlg::~CDownloadManualDlg()
{
    DestroyOnDelete();
}

} // namespace qm
