/*
 * Shows the device manager's cached scanner list in a small Qt form and refills it whenever the
 * manager signals that a refresh has ended. Opening the dialog connects that signal first, then
 * starts a refresh if the cache is stale, and fills the list at once from what is already known. A
 * timer advances the dots of the status line, so whether the line moves depends on its text alone.
 * OK stores the chosen scanner's id, name and description, which travel as data on the list items.
 */
#include "scanning/scanselectsourcedlg.h"

#include "scanning/scannerdevicemanager.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace qm {

namespace {

QString SelectSourceTr(const char* lpszText)
{
    return QCoreApplication::translate("CScanSelectSourceDlg", lpszText);
}

// The widgets are children of the dialog, so Qt deletes them with it and these pointers own
// nothing.
struct SelectSourceForm
{
    QListWidget* listWidget = nullptr;
    QLabel* status = nullptr;
    QPushButton* btnRefresh = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CScanSelectSourceDlg"));
        pDialog->resize(406, 258);
        pDialog->setWindowTitle(SelectSourceTr("Select Source"));
        auto* pGrid = new QGridLayout(pDialog);
        pGrid->setObjectName(QStringLiteral("gridLayout"));
        listWidget = new QListWidget(pDialog);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        pGrid->addWidget(listWidget, 0, 0, 1, 2);
        status = new QLabel(pDialog);
        status->setObjectName(QStringLiteral("status"));
        pGrid->addWidget(status, 1, 0, 1, 2);
        btnRefresh = new QPushButton(SelectSourceTr("Refresh"), pDialog);
        btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
        pGrid->addWidget(btnRefresh, 2, 0, 1, 1);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pGrid->addWidget(buttonBox, 2, 1, 1, 1);
    }
};

// Gives null while the dialog has no window, which is why the callers test the result before
// touching a widget.
SelectSourceForm* FormOf(const CDialog& dialog)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<SelectSourceForm>() : nullptr;
}

} // namespace

CString AnimateStatusDots(const CString& text)
{
    const QString current = text.ToQString();
    if (!current.endsWith(QLatin1Char('.')))
        return text;
    // Counts the trailing dots from the end; the size check stops the loop on a text made of dots
    // only.
    int nDots = 0;
    while (nDots < current.size() && current.at(current.size() - 1 - nDots) == QLatin1Char('.'))
        ++nDots;
    // One dot becomes two and so on up to five; at five, (5 + 1) % 6 is 0, which the maximum
    // raises to 1. Without that the dots would vanish and the text would no longer count as
    // animated.
    const int nNext = std::max(1, (nDots + 1) % 6);
    return CString(current.left(current.size() - nDots) + QString(nNext, QLatin1Char('.')));
}

CScanSelectSourceDlg::CScanSelectSourceDlg(CWnd* pParentWnd)
    : CDialog(pParentWnd)
{
    RegisterUiFactory(this, [this] { return MakeFormDialog<SelectSourceForm>(this); });
}

CScanSelectSourceDlg::~CScanSelectSourceDlg()
{
    DestroyOnDelete();
}

BOOL CScanSelectSourceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetTimer(kAnimationTimer, kAnimationPeriodMs);
    CScannerDeviceManager& manager = CScannerDeviceManager::Instance();
    SelectSourceForm* pForm = FormOf(*this);
    // Connected before any refresh starts, so that a quick one cannot end unheard. With the dialog
    // as context object, Qt drops the connection when the dialog is destroyed.
    if (CScannerSignals* pSignals = manager.GetSignals()) {
        connect(pSignals, &CScannerSignals::deviceListRefreshed, this, [this] {
            FillDeviceList();
            if (SelectSourceForm* pForm = FormOf(*this)) {
                pForm->status->setText(QStringLiteral("Device list refreshed"));
                pForm->btnRefresh->setEnabled(true);
            }
        });
    }
    if (pForm)
        connect(pForm->btnRefresh, &QPushButton::clicked, this, [this] { StartRefresh(); });
    if (manager.NeedsRefresh())
        StartRefresh();
    FillDeviceList();
    return TRUE;
}

void CScanSelectSourceDlg::StartRefresh()
{
    if (SelectSourceForm* pForm = FormOf(*this)) {
        // The final dot is what makes OnTimer animate this text; "Device list refreshed" has none
        // and stands still.
        pForm->status->setText(QCoreApplication::translate("CDialog", "Refreshing device list."));
        // Stays disabled until deviceListRefreshed arrives, so the button cannot start a second
        // refresh meanwhile.
        pForm->btnRefresh->setEnabled(false);
    }
    CScannerDeviceManager::Instance().RefreshDeviceList();
}

void CScanSelectSourceDlg::FillDeviceList()
{
    SelectSourceForm* pForm = FormOf(*this);
    if (!pForm)
        return;
    pForm->listWidget->clear();
    CScannerDeviceManager& manager = CScannerDeviceManager::Instance();
    const std::vector<TScannerDeviceInfo> devices = manager.GetDeviceList();
    const CString strConnected = manager.GetConnectedDeviceId();
    QListWidgetItem* pSelected = nullptr;
    for (const TScannerDeviceInfo& device : devices) {
        // Constructing the item with the list as parent also appends it.
        auto* pItem = new QListWidgetItem(device.strName.ToQString(), pForm->listWidget);
        pItem->setData(Qt::UserRole, device.strId.ToQString());
        pItem->setData(Qt::ToolTipRole, device.strDescription.ToQString());
        if (device.strId == strConnected)
            pSelected = pItem;
    }
    if (pSelected)
        pForm->listWidget->setCurrentItem(pSelected);
}

void CScanSelectSourceDlg::OnOK()
{
    if (SelectSourceForm* pForm = FormOf(*this)) {
        const QList<QListWidgetItem*> selected = pForm->listWidget->selectedItems();
        // With nothing selected the first scanner is taken. An empty list gives a null item:
        // nothing is saved, yet the dialog still closes with OK.
        QListWidgetItem* pItem = selected.isEmpty() ? pForm->listWidget->item(0) : selected.first();
        if (pItem) {
            TScannerDeviceInfo info;
            info.strId = CString(pItem->data(Qt::UserRole).toString());
            info.strName = CString(pItem->text());
            info.strDescription = CString(pItem->data(Qt::ToolTipRole).toString());
            SaveSelectedDevice(info);
        }
    }
    CDialog::OnOK();
}

void CScanSelectSourceDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kAnimationTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    if (SelectSourceForm* pForm = FormOf(*this))
        pForm->status->setText(AnimateStatusDots(CString(pForm->status->text())).ToQString());
}

void CScanSelectSourceDlg::OnDestroy()
{
    CDialog::OnDestroy();
    KillTimer(kAnimationTimer);
}

} // namespace qm
