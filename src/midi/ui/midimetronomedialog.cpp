/*
 * Edits the metronome's settings in a Qt dialog whose form is built in code. The constructor loads
 * the stored values into members, the window factory builds the form and ties its signals to
 * handlers, and OnInitDialog fills the port and pitch lists once the controls exist. While the
 * dialog is open, the handlers keep members and controls in step and keep two pairs apart:
 * metronome and step, and synchro start and lead-in measures. OnOK reads the controls once more
 * and writes the members to the settings; without it nothing is stored.
 */
#include "midi/ui/midimetronomedialog.h"

#include "dialogs/pitchlist.h"
#include "framework/windows/controlid.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/qmqtspinbox.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "midi/ui/trackplaystrip.h"
#include "settings/propertiesowner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace qm {

namespace {

// QAbstractSpinBox keeps lineEdit() protected. It is made public here because the form must give
// the inner edit field a control id of its own.
class CMetronomeSpinBox : public QMQtSpinBox
{
public:
    using QMQtSpinBox::lineEdit;
    using QMQtSpinBox::QMQtSpinBox;
};

// Builds the form by hand as a type with setupUi, the shape MakeFormDialog takes. Apart from the
// button box, the controls are kept in no member: the dialog finds them later by object name, so a
// name changed here must change in the dialog's lookups too.
struct CMidiMetronomeForm
{
    QDialogButtonBox* buttonBox;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CMidiMetronomeDialog"));
        pDialog->setWindowTitle(QStringLiteral("Metronome Settings"));
        pDialog->resize(434, 395);
        auto* pGrid = new QGridLayout(pDialog);
        const auto check = [](QWidget* pParent, const char* pName, const char* pText, UINT nId) {
            auto* pBox = new QCheckBox(QString::fromLatin1(pText), pParent);
            pBox->setObjectName(QString::fromLatin1(pName));
            CWnd::SetControlId(pBox, nId, kind::CheckBox);
            return pBox;
        };
        const auto combo = [](QWidget* pParent, const char* pName, UINT nId) {
            auto* pBox = new QComboBox(pParent);
            pBox->setObjectName(QString::fromLatin1(pName));
            CWnd::SetControlId(pBox, nId, kind::ComboBox);
            return pBox;
        };
        // A spin box gets two ids, one for itself and one for its edit field. DoDataExchange uses
        // the edit's, so for the lead-in it names 21036 and not 21037.
        const auto spin = [](QWidget* pParent, const char* pName, UINT nId, UINT nEditId) {
            auto* pSpin = new CMetronomeSpinBox(pParent);
            pSpin->setObjectName(QString::fromLatin1(pName));
            pSpin->setRange(0, 127);
            CWnd::SetControlId(pSpin, nId);
            CWnd::SetControlId(pSpin->lineEdit(), nEditId, kind::Edit);
            return pSpin;
        };
        const auto label = [](QWidget* pParent, const char* pName, const char* pText) {
            auto* pLabel = new QLabel(QString::fromLatin1(pText), pParent);
            pLabel->setObjectName(QString::fromLatin1(pName));
            return pLabel;
        };
        pGrid->addWidget(check(pDialog, "checkBoxMetronome", "Metronome On", 21032), 0, 1);
        pGrid->addWidget(check(pDialog, "checkBoxSynchro", "Synchro On", 21035), 1, 1);
        pGrid->addWidget(check(pDialog, "checkBoxStep", "Step On", 21033), 2, 1);
        buttonBox = new QDialogButtonBox(Qt::Vertical, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        pGrid->addWidget(buttonBox, 0, 3, 3, 1);
        pGrid->addWidget(label(pDialog, "label_5", "MIDI Port:"), 3, 1);
        pGrid->addWidget(combo(pDialog, "comboBoxMIDIPort", 21034), 4, 1);
        pGrid->addWidget(label(pDialog, "label_6", "MIDI Channel:"), 3, 2);
        QComboBox* pChannel = combo(pDialog, "comboBoxMIDIChannel", 20905);
        // The rows read 1 to 16 while m_nChannel holds the row index, 0 to 15, so the default 9
        // shows as 10.
        for (int c = 1; c <= 16; ++c)
            pChannel->addItem(QString::number(c));
        pGrid->addWidget(pChannel, 4, 2);
        pGrid->addWidget(label(pDialog, "label_7", "Lead-in meas:"), 3, 3);
        pGrid->addWidget(spin(pDialog, "spinBoxLeadInMeas", 21037, 21036), 4, 3);
        // Builds one beat's group across the three columns of the given grid row. Its controls are
        // children of the group box, not of the dialog; findChild still reaches them because it
        // searches the whole tree below the window.
        const auto beat
            = [&](const char* pGroup, const char* pTitle, const char* pCheck, UINT nCheck, const char* pPitch,
                  UINT nPitch, const char* pVolume, UINT nVolume, UINT nEdit, int row) {
                  auto* pBox = new QGroupBox(QString::fromLatin1(pTitle), pDialog);
                  pBox->setObjectName(QString::fromLatin1(pGroup));
                  auto* pInner = new QGridLayout(pBox);
                  pInner->addWidget(new QLabel(QStringLiteral("Pitch:"), pBox), 0, 1);
                  pInner->addWidget(new QLabel(QStringLiteral("Volume:"), pBox), 0, 2);
                  pInner->addWidget(check(pBox, pCheck, "On", nCheck), 1, 0);
                  pInner->addWidget(combo(pBox, pPitch, nPitch), 1, 1);
                  pInner->addWidget(spin(pBox, pVolume, nVolume, nEdit), 1, 2);
                  pGrid->addWidget(pBox, row, 1, 1, 3);
              };
        beat("groupBox", "Primary beat", "checkBoxPrimaryBeat", 21038, "comboBoxPrimaryPitch", 21039,
            "spinBoxPrimaryVolume", 21041, 21040, 5);
        beat("groupBox_2", "Secondary beat", "checkBoxSecondaryBeat", 21042, "comboBoxSecondaryPitch", 21043,
            "spinBoxSecondaryVolume", 21045, 21044, 6);
    }
};

} // namespace

CMidiMetronomeDialog::CMidiMetronomeDialog(CWnd* pParent)
    : CDialog(IDD, pParent)
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    // The default applies only without a settings owner; with one, its answer is taken as it is.
    const auto flag = [pSettings](DWORD nId, bool bDefault) {
        return (pSettings ? pSettings->GetHiddenBool(nId) : bDefault) ? 1 : 0;
    };
    const auto number = [pSettings](DWORD nId, int nDefault) {
        return pSettings ? pSettings->GetHiddenInt(nId) : nDefault;
    };
    m_nMetronome = flag(kMetronomeOn, true);
    m_nPrimary = flag(kPrimaryOn, true);
    m_nSecondary = flag(kSecondaryOn, true);
    m_nPrimaryKey = number(kPrimaryKey, 42);
    m_nSecondaryKey = number(kSecondaryKey, 42);
    m_nPrimaryVolume = number(kPrimaryVolume, 120);
    m_nSecondaryVolume = number(kSecondaryVolume, 90);
    m_nPort = number(kPort, 0);
    m_nChannel = number(kChannel, 9);
    m_nSynchro = flag(kSynchroOn, false);
    // Synchro start and lead-in exclude each other, so a stored lead-in is ignored while synchro
    // is on. The line must therefore follow the one that loads m_nSynchro.
    m_nLeadIn = m_nSynchro ? 0 : number(kLeadIn, 2);
    // The connections are made inside the factory because the controls exist only once
    // MakeFormDialog has built the form. The two beat check boxes get no handler; DoDataExchange
    // reads them.
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<CMidiMetronomeForm>(this);
        const auto box = [pWindow](const char* pName) { return pWindow->findChild<QCheckBox*>(pName); };
        const auto combo = [pWindow](const char* pName) { return pWindow->findChild<QComboBox*>(pName); };
        const auto spin = [pWindow](const char* pName) { return pWindow->findChild<QSpinBox*>(pName); };
        // Qt emits clicked for the user's action and not for setChecked, so these handlers can set
        // boxes, their own included, without being called again.
        QObject::connect(
            box("checkBoxMetronome"), &QCheckBox::clicked, this, [this] { OnMetronomeClicked(); });
        QObject::connect(box("checkBoxSynchro"), &QCheckBox::clicked, this, [this] { OnSynchroClicked(); });
        QObject::connect(box("checkBoxStep"), &QCheckBox::clicked, this, [this] { OnStepClicked(); });
        const auto index = QOverload<int>::of(&QComboBox::currentIndexChanged);
        QObject::connect(combo("comboBoxMIDIPort"), index, this, [this] { OnPortChanged(); });
        QObject::connect(combo("comboBoxMIDIChannel"), index, this, [this] { OnChannelChanged(); });
        QObject::connect(combo("comboBoxPrimaryPitch"), index, this, [this] { OnPrimaryPitchChanged(); });
        QObject::connect(combo("comboBoxSecondaryPitch"), index, this, [this] { OnSecondaryPitchChanged(); });
        const auto value = QOverload<int>::of(&QSpinBox::valueChanged);
        QObject::connect(spin("spinBoxLeadInMeas"), value, this, [this](int v) { OnLeadInChanged(v); });
        QObject::connect(spin("spinBoxPrimaryVolume"), value, this, [this](int v) { m_nPrimaryVolume = v; });
        QObject::connect(
            spin("spinBoxSecondaryVolume"), value, this, [this](int v) { m_nSecondaryVolume = v; });
        return pWindow;
    });
}

CMidiMetronomeDialog::~CMidiMetronomeDialog()
{
    DestroyOnDelete();
}

// Null when there is no window or no child of that name. Callers pass the result through
// qobject_cast, which also gives null for a widget of another class, so one test covers these
// cases.
QWidget* CMidiMetronomeDialog::Find(const char* pName) const
{
    QWidget* pWindow = GetSafeHwnd();
    return pWindow ? pWindow->findChild<QWidget*>(QString::fromLatin1(pName)) : nullptr;
}

void CMidiMetronomeDialog::SetCheck(const char* pName, int nCheck)
{
    if (auto* pBox = qobject_cast<QCheckBox*>(Find(pName)))
        pBox->setChecked(nCheck != 0);
}

// Port and pitches are left out of the exchange: their members hold the data of the chosen row,
// not its index, so the change handlers and OnOK read them instead.
void CMidiMetronomeDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, 21032, m_nMetronome);
    DDX_Check(pDX, 21038, m_nPrimary);
    DDX_Check(pDX, 21042, m_nSecondary);
    DDX_Check(pDX, 21035, m_nSynchro);
    DDX_Check(pDX, 21033, m_nStep);
    DDX_Text(pDX, 21036, m_nLeadIn);
    DDX_Text(pDX, 21040, m_nPrimaryVolume);
    DDX_Text(pDX, 21044, m_nSecondaryVolume);
    DDX_CBIndex(pDX, 20905, m_nChannel);
}

BOOL CMidiMetronomeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* pPorts = qobject_cast<QComboBox*>(Find("comboBoxMIDIPort"));
    if (pPorts) {
        // Adding rows and choosing one would emit the change signal and run OnPortChanged. The
        // blocker holds that back, and m_nPort is set by hand below.
        const QSignalBlocker blocker(pPorts);
        CMidiDeviceManager* pManager = CMidiDeviceManager::GetInstance();
        if (pManager)
            for (const CMidiDeviceInfo& device : pManager->GetDevices())
                if (device.GetPort() > 0 && device.IsEnabled(pManager->GetPortMask()))
                    pPorts->addItem(QString(QChar(PortLetter(device.GetPort()))), device.GetPort());
        // A stored port that is not in the list falls back to the first row, and m_nPort takes
        // that row's port. The default 0 is such a case, as the rows hold ports above 0. With an
        // empty list the index stays -1 and m_nPort is kept.
        const int nIndex = pPorts->findData(m_nPort);
        pPorts->setCurrentIndex(nIndex >= 0 ? nIndex : 0);
        if (pPorts->currentIndex() >= 0)
            m_nPort = pPorts->currentData().toInt();
    }
    // Comes after the port is settled, since the pitch lists are filled for a port and channel.
    FillPitches();
    return TRUE;
}

void CMidiMetronomeDialog::FillPitches()
{
    for (const auto& pitch : { std::pair<const char*, int*>("comboBoxPrimaryPitch", &m_nPrimaryKey),
             std::pair<const char*, int*>("comboBoxSecondaryPitch", &m_nSecondaryKey) }) {
        auto* pBox = qobject_cast<QComboBox*>(Find(pitch.first));
        if (!pBox)
            continue;
        FillPitchList(pBox, m_nPort, m_nChannel);
        const QSignalBlocker blocker(pBox);
        // The index counts down from key 127, so key 42 is row 85. A stored key outside 0 to 127
        // selects the row of the nearest valid key. The blocker keeps this selection from running
        // the pitch handlers.
        pBox->setCurrentIndex(127 - std::clamp(*pitch.second, 0, 127));
    }
}

void CMidiMetronomeDialog::OnChannelChanged()
{
    if (auto* pBox = qobject_cast<QComboBox*>(Find("comboBoxMIDIChannel")))
        m_nChannel = pBox->currentIndex();
    FillPitches();
}

void CMidiMetronomeDialog::OnPortChanged()
{
    if (auto* pBox = qobject_cast<QComboBox*>(Find("comboBoxMIDIPort")))
        m_nPort = pBox->currentData().toInt();
    FillPitches();
}

void CMidiMetronomeDialog::OnPrimaryPitchChanged()
{
    if (auto* pBox = qobject_cast<QComboBox*>(Find("comboBoxPrimaryPitch")))
        m_nPrimaryKey = pBox->currentData().toInt();
}

void CMidiMetronomeDialog::OnSecondaryPitchChanged()
{
    if (auto* pBox = qobject_cast<QComboBox*>(Find("comboBoxSecondaryPitch")))
        m_nSecondaryKey = pBox->currentData().toInt();
}

// Flips the member, then sets the box to match it, so the member decides what is shown. Turning
// the metronome on turns step off, while turning it off leaves step alone: both can be off, but
// not both on.
void CMidiMetronomeDialog::OnMetronomeClicked()
{
    m_nMetronome = !m_nMetronome;
    SetCheck("checkBoxMetronome", m_nMetronome);
    if (m_nMetronome) {
        m_nStep = 0;
        SetCheck("checkBoxStep", 0);
    }
}

void CMidiMetronomeDialog::OnStepClicked()
{
    m_nStep = !m_nStep;
    SetCheck("checkBoxStep", m_nStep);
    if (m_nStep) {
        m_nMetronome = 0;
        SetCheck("checkBoxMetronome", 0);
    }
}

void CMidiMetronomeDialog::OnSynchroClicked()
{
    m_nSynchro = !m_nSynchro;
    SetCheck("checkBoxSynchro", m_nSynchro);
    if (m_nSynchro) {
        m_nLeadIn = 0;
        // If the spin box showed another value, setValue(0) runs OnLeadInChanged(0). As 0 is not
        // above 0, that call leaves synchro on.
        if (auto* pSpin = qobject_cast<QSpinBox*>(Find("spinBoxLeadInMeas")))
            pSpin->setValue(0);
    }
}

void CMidiMetronomeDialog::OnLeadInChanged(int nValue)
{
    m_nLeadIn = nValue;
    // One or more lead-in measures switch synchro off. A change to 0 must not, because
    // OnSynchroClicked sets 0 just after switching synchro on.
    if (nValue > 0) {
        m_nSynchro = 0;
        SetCheck("checkBoxSynchro", 0);
    }
}

void CMidiMetronomeDialog::OnOK()
{
    // When the controls cannot be read into the members, the dialog stays open and nothing is
    // stored.
    if (!UpdateData(TRUE))
        return;
    // Without a chosen row currentData() would convert to 0, so the index is tested first and the
    // old port kept. OnPortChanged is not used here, as it would refill the pitch lists as well.
    if (auto* pPorts = qobject_cast<QComboBox*>(Find("comboBoxMIDIPort"));
        pPorts && pPorts->currentIndex() >= 0)
        m_nPort = pPorts->currentData().toInt();
    OnPrimaryPitchChanged();
    OnSecondaryPitchChanged();
    // Without a settings owner nothing is stored, yet the dialog still ends with IDOK.
    if (IPropertiesOwner* pSettings = GetSettingsApp()) {
        pSettings->SetHiddenBool(kMetronomeOn, m_nMetronome != 0);
        pSettings->SetHiddenBool(kPrimaryOn, m_nPrimary != 0);
        pSettings->SetHiddenBool(kSecondaryOn, m_nSecondary != 0);
        pSettings->SetHiddenBool(kSynchroOn, m_nSynchro != 0);
        pSettings->SetHiddenInt(kLeadIn, m_nLeadIn);
        pSettings->SetHiddenInt(kPrimaryVolume, m_nPrimaryVolume);
        pSettings->SetHiddenInt(kSecondaryVolume, m_nSecondaryVolume);
        pSettings->SetHiddenInt(kPrimaryKey, m_nPrimaryKey);
        pSettings->SetHiddenInt(kSecondaryKey, m_nSecondaryKey);
        pSettings->SetHiddenInt(kChannel, m_nChannel);
        pSettings->SetHiddenInt(kPort, m_nPort);
    }
    EndDialog(IDOK);
}

} // namespace qm
