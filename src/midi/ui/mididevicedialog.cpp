/*
 * Lets the user choose which MIDI output devices play and edit the settings behind them. The
 * device list and port mask are loaded on construction, turned into checkable rows when the window
 * opens, and turned back into a mask and a list of names on Apply. A row is tied to its device by
 * an id in the item data, which also decides the settings page shown beside the list. The rows
 * depend on m_devices, so the two are replaced together. A new mask is kept and saved only after
 * the device manager accepts it.
 */
#include "midi/ui/mididevicedialog.h"

#include "framework/core/globals.h"
#include "framework/windows/controlid.h"
#include "framework/windows/lambdaeventfilter.h"
#include "framework/windows/winapp.h"
#include "midi/playback/setup/fluidsynthplaybacksetupwidget.h"
#include "midi/playback/vst/vstpluginsmanagewidget.h"
#include "midi/ui/midiconsole.h"
#include "midi/ui/trackplaystrip.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

// Index 0 of the device vector is not listed, so this bound gives at most 31 rows: with 40
// devices, indexes 1 to 31 appear.
constexpr int kMaxListedPorts = 32;
// A hex escape runs on for as long as hex digits follow. The t ends the last one here; a letter
// from a to f in its place would change the byte.
const char kPluginFailed[]
    = "The plug-in you selected didn\xE2\x80\x99t work for some reason. Pleased try another "
      "plug-in. There are lots of them out there.";
const char kDevicesFailed[] = "The MIDI output devices could not be opened.";

// SoundFont devices A to D: their settings and SoundFont list ids.
const std::pair<DWORD, DWORD> kSoundFontSettings[4]
    = { { 8364, 8363 }, { 8380, 8379 }, { 8382, 8381 }, { 8384, 8383 } };

// The pointers are set by setupUi and not before. The widgets belong to their Qt parents, so
// nothing here deletes them.
struct CMidiDeviceForm
{
    QPushButton* btnRefresh;
    QDialogButtonBox* buttonBox;
    QLabel* labelSettings;
    QListWidget* listOutput;
    QStackedWidget* settingsWidget;
    CFluidSynthPlaybackSetupWidget* soundFontPage;
    CVstPluginsManageWidget* vstPage;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CMidiDeviceDlg"));
        pDialog->setWindowTitle(QStringLiteral("Playback Setup"));
        pDialog->resize(651, 473);
        pDialog->setMinimumWidth(352);
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pTop = new QHBoxLayout;
        btnRefresh = new QPushButton(QStringLiteral("Refresh Midi Devices"), pDialog);
        btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
        buttonBox = new QDialogButtonBox(
            QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pTop->addWidget(btnRefresh);
        pTop->addStretch();
        pTop->addWidget(buttonBox);
        pLayout->addLayout(pTop);
        auto* pGrid = new QGridLayout;
        const auto label = [pDialog](const char* pName, const char* pText) {
            auto* pLabel = new QLabel(QString::fromUtf8(pText), pDialog);
            pLabel->setObjectName(QString::fromLatin1(pName));
            return pLabel;
        };
        pGrid->addWidget(label("labelPort", "MIDI Port"), 0, 1);
        // UpdateNameTabStop finds this label by its object name, so the two strings must match.
        pGrid->addWidget(label("labelName", "Sound Source"), 0, 3);
        labelSettings = label("labelSettings", "Settings:");
        labelSettings->setStyleSheet(QStringLiteral(
            "QLabel { background-color : rgb(0,0,168); color: rgb(255,255,255); padding-top: 8px; "
            "padding-bottom: 8px; padding-left: 9px;}"));
        pGrid->addWidget(labelSettings, 0, 5);
        listOutput = new QListWidget(pDialog);
        listOutput->setObjectName(QStringLiteral("listOutput"));
        // OnInitDialog attaches m_list through this id, so it has to be set while the form is
        // built.
        CWnd::SetControlId(listOutput, CMidiDeviceDialog::kListId);
        pGrid->addWidget(listOutput, 1, 0, 1, 5);
        settingsWidget = new QStackedWidget(pDialog);
        settingsWidget->setObjectName(QStringLiteral("settingsWidget"));
        soundFontPage = new CFluidSynthPlaybackSetupWidget(settingsWidget);
        vstPage = new CVstPluginsManageWidget(settingsWidget);
        settingsWidget->addWidget(soundFontPage);
        settingsWidget->addWidget(vstPage);
        // The empty page at index 2, which OnSelectionChanged picks by number for devices without
        // settings. A page inserted before it would shift that index.
        settingsWidget->addWidget(new QWidget(settingsWidget));
        pGrid->addWidget(settingsWidget, 1, 5);
        pLayout->addLayout(pGrid);
        // The minimum width set above would otherwise stand in for the layout's: narrower than
        // its buttons and the settings page need, their texts are cut short.
        pLayout->setSizeConstraint(QLayout::SetMinimumSize);
    }
};

// The list's own item data carries the row's drawing record.
constexpr int kDeviceIdRole = Qt::UserRole + 1;

// Null while the dialog has no window, so callers test the result before touching a widget.
CMidiDeviceForm* Form(const CDialog& dialog)
{
    auto* pWindow = static_cast<QMQtDialog*>(dialog.GetSafeHwnd());
    return pWindow ? pWindow->GetFormUi<CMidiDeviceForm>() : nullptr;
}

} // namespace

// The devices are read at once, but the widgets are built later, when the registered factory runs.
// Code that needs the form therefore belongs in OnInitDialog or after it.
CMidiDeviceDialog::CMidiDeviceDialog(CWnd* pParent)
    : CDialog(IDD, pParent)
{
    LoadDevices();
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<CMidiDeviceForm>(this);
        CMidiDeviceForm* pForm = pWindow->GetFormUi<CMidiDeviceForm>();
        QObject::connect(pForm->btnRefresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
        QObject::connect(
            pForm->listOutput, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
        QObject::connect(pForm->buttonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            [this] { Apply(); });
        auto* pResizeFilter = new LambdaEventFilter(pWindow);
        pResizeFilter->AddHandler(QEvent::Resize, [this](QObject*, QEvent*) {
            UpdateNameTabStop();
            return false;
        });
        pWindow->installEventFilter(pResizeFilter);
        return pWindow;
    });
}

CMidiDeviceDialog::~CMidiDeviceDialog()
{
    // Called in this destructor's body, while m_list and the other members still exist.
    DestroyOnDelete();
}

QListWidget* CMidiDeviceDialog::GetList() const
{
    CMidiDeviceForm* pForm = Form(*this);
    return pForm ? pForm->listOutput : nullptr;
}

// The mask is worked out from the fresh enumeration, so the devices must be read first.
void CMidiDeviceDialog::LoadDevices()
{
    m_devices = EnumerateOutputDevices();
    m_dwPortMask = ReadSavedOutputDeviceMask(m_devices);
}

// Row text is a letter, a tab and a name. The tab stop is moved so that the names start beneath
// the "Sound Source" heading, wherever the layout has put it.
void CMidiDeviceDialog::UpdateNameTabStop()
{
    CMidiDeviceForm* pForm = Form(*this);
    const QLabel* pName
        = pForm ? pForm->listOutput->window()->findChild<QLabel*>(QStringLiteral("labelName")) : nullptr;
    // A resize can arrive before OnInitDialog has attached m_list; it is ignored, and OnInitDialog
    // makes the call itself afterwards.
    if (!pName || !m_list.GetSafeHwnd())
        return;
    QWidget* pWindow = pForm->listOutput->window();
    // Both left edges are taken in window coordinates: a heading at 120 and a viewport at 10 give
    // a stop of 110. A negative distance becomes 0.
    const int nStop = std::max(0,
        pName->mapTo(pWindow, QPoint(0, 0)).x()
            - pForm->listOutput->viewport()->mapTo(pWindow, QPoint(0, 0)).x());
    m_list.SetTabStops(1, &nStop);
    pForm->listOutput->viewport()->update();
}

BOOL CMidiDeviceDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(kListId, this);
    m_list.InstallItemDelegate();
    UpdateNameTabStop();
    if (CMidiDeviceForm* pForm = Form(*this)) {
        pForm->soundFontPage->Reload();
        pForm->vstPage->Reload();
    }
    FillDeviceList();
    return TRUE;
}

void CMidiDeviceDialog::FillDeviceList()
{
    QListWidget* pList = GetList();
    if (!pList)
        return;
    m_list.ResetContent();
    const int nCount = std::min<int>(int(m_devices.size()), kMaxListedPorts);
    // Starts at 1, so an empty vector or one with a single entry leaves the list empty.
    for (int i = 1; i < nCount; ++i) {
        const CMidiDeviceInfo& device = m_devices[size_t(i)];
        QString name = QString::fromUtf8(device.m_caps.szPname);
        // Shortens only the displayed text; Apply saves the full name from m_devices.
        if (name.contains(QStringLiteral("Soundfont")))
            name = QStringLiteral("Soundfont");
        const int nRow = m_list.AddString(
            CString(QStringLiteral("%1\t%2").arg(QChar(DeviceListLetter(i)), name)).GetString());
        pList->item(nRow)->setData(kDeviceIdRole, device.m_nDeviceId);
        m_list.SetCheckable(nRow, true);
        m_list.SetCheck(nRow, device.IsEnabled(m_dwPortMask));
    }
    if (pList->count() > 0)
        pList->setCurrentRow(0);
    // Called directly as well as by the signal, so that an empty list also gets the blank page and
    // a hidden settings label.
    OnSelectionChanged();
}

// The lowest selected id picks the page. With ids 5 and 2 selected, 2 wins, and the SoundFont page
// is bound to 8382 and 8381.
void CMidiDeviceDialog::OnSelectionChanged()
{
    CMidiDeviceForm* pForm = Form(*this);
    if (!pForm)
        return;
    const QList<QListWidgetItem*> selected = pForm->listOutput->selectedItems();
    // -2 means no id has been seen yet, which keeps an id of -1 distinct from an empty selection.
    int nLowest = -2;
    for (QListWidgetItem* pItem : selected) {
        const int id = pItem->data(kDeviceIdRole).toInt();
        if (nLowest == -2 || id < nLowest)
            nLowest = id;
    }
    m_bound = {};
    if (nLowest >= 0 && nLowest < 4) {
        pForm->settingsWidget->setCurrentWidget(pForm->soundFontPage);
        // Apply has to come before SetDevice, while the page is still bound to its former device;
        // Reload follows once the new ids are set.
        pForm->soundFontPage->Apply();
        m_bound = kSoundFontSettings[nLowest];
        pForm->soundFontPage->SetDevice(m_bound.first, m_bound.second);
        pForm->soundFontPage->Reload();
    } else if (nLowest == kFirstVstDevice) {
        pForm->settingsWidget->setCurrentWidget(pForm->vstPage);
    } else {
        pForm->settingsWidget->setCurrentIndex(2);
    }
    if (selected.isEmpty()) {
        pForm->labelSettings->hide();
        return;
    }
    // "B", a tab and "Soundfont" become "Soundfont (Port B)". Text without a tab gives an empty
    // label.
    const QStringList pieces = selected.first()->text().split(QLatin1Char('\t'));
    pForm->labelSettings->setText(
        pieces.size() < 2 ? QString() : QStringLiteral("%1 (Port %2)").arg(pieces[1], pieces[0]));
    pForm->labelSettings->show();
}

// Checks not yet applied are lost, since the rows are refilled from the mask LoadDevices reads
// again.
void CMidiDeviceDialog::OnRefresh()
{
    m_list.ResetContent();
    LoadDevices();
    FillDeviceList();
}

bool CMidiDeviceDialog::ApplyDevices(const std::vector<CMidiDeviceInfo>& devices, DWORD dwPortMask)
{
    if (CMidiDeviceManager* pManager = CMidiDeviceManager::GetInstance())
        return pManager->SetDevices(devices, dwPortMask);
    // Static, so a manager created here outlives the dialog and keeps its devices until it is
    // replaced or the program ends.
    static std::unique_ptr<CMidiDeviceManager> s_pOwned;
    s_pOwned = std::make_unique<CMidiDeviceManager>(devices, dwPortMask);
    return s_pOwned->SetDevices(devices, dwPortMask);
}

// Both settings pages are applied before the manager receives the devices. Returns whether the
// manager took the set; a refusal leaves m_dwPortMask unchanged and shows a message.
bool CMidiDeviceDialog::Apply()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CMidiDeviceForm* pForm = Form(*this);
    if (pForm) {
        pForm->soundFontPage->Apply();
        pForm->vstPage->Apply();
    }
    QListWidget* pList = GetList();
    const int nCount = pList ? pList->count() : 0;
    bool bAnyChecked = false;
    for (int i = 0; i < nCount; ++i)
        bAnyChecked = bAnyChecked || pList->item(i)->checkState() == Qt::Checked;
    // With rows present but none checked, the first is checked, so the mask is built from at least
    // one device.
    if (!bAnyChecked && nCount > 0)
        pList->item(0)->setCheckState(Qt::Checked);
    DWORD dwMask = 0;
    CString names;
    for (int i = 0; i < nCount; ++i) {
        if (pList->item(i)->checkState() != Qt::Checked)
            continue;
        const int id = pList->item(i)->data(kDeviceIdRole).toInt();
        dwMask |= CMidiDeviceInfo::PortMaskBit(id);
        // Relies on a device's id being one less than its index in m_devices: id 0 is entry 1, the
        // first one listed.
        names += m_devices[size_t(id + 1)].m_caps.szPname;
        names += "\n";
    }
    // The names are stored only once the manager has taken them, so a refused set leaves the
    // devices that worked for the next start.
    const bool bApplied = ApplyDevices(m_devices, dwMask);
    // Restored before either outcome is handled, so the message box does not appear under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (bApplied) {
        m_dwPortMask = dwMask;
        m_bAppliedDevices = true;
        if (CWinApp* pApp = AfxGetApp())
            pApp->WriteProfileString("Midi Devs", "OutDevNames", names);
        RebuildMidiConsole();
        return true;
    }
    // The current row, not the checked ones, decides which message is shown.
    QListWidgetItem* pCurrent = pList ? pList->currentItem() : nullptr;
    const bool bVst = pCurrent && pCurrent->data(kDeviceIdRole).toInt() == kFirstVstDevice;
    AfxMessageBox(bVst ? kPluginFailed : kDevicesFailed, MB_OK);
    return false;
}

// IDOK does not tell the caller that the devices were accepted; m_bAppliedDevices, set in Apply,
// records a success.
void CMidiDeviceDialog::OnOK()
{
    Apply();
    EndDialog(IDOK);
}

} // namespace qm
