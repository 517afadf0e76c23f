/*
 * Builds and serves the rows of a MIDI mixer strip, one row for each pairing of a track with an
 * instrument it uses. CTrPlDlg::CreateRows constructs a row, fills it through Init and only then
 * calls ConnectSignals, so that filling the lists is not taken for a user's edit. A user's change
 * arrives in OnControl, which alters the instrument, track or score and then asks the static
 * refresh functions to make the matching rows read the model again. Those functions walk one
 * linked list shared by the rows of all strips. Refresh blocks the signals of the controls it
 * writes, which keeps this circle from feeding itself.
 */
#include "midi/ui/trackplaystrip.h"

#include "dialogs/qmcolordlg.h"
#include "editing/edittransaction.h"
#include "editing/midistructureoperations.h"
#include "framework/controls/scrollbar.h"
#include "framework/core/globals.h"
#include "framework/docview/document.h"
#include "framework/widgets/qmqtstyledcombobox.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/windowfunctions.h"
#include "midi/model/midi.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midipart.h"
#include "midi/model/miditrack.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "resources/instrumentnaming.h"
#include "resources/theme.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "settings/propertiesowner.h"
#include "shell/midiconsolechannelswidget.h"

#include "ui_trplayctrls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace qm {

namespace {

constexpr int kCheckBoxImage = 647968;
constexpr UINT kSliderImage = 647969;
constexpr UINT kVoiceColorMessage = 126;
// Hidden setting: the colour mode in its low two bits, 2 colouring by part.
constexpr DWORD kColorModeProperty = 160;
constexpr UINT kChangeStaffNameGroup = 44133;
// Volume and pan have these controller numbers in the MIDI standard.
constexpr int kVolumeController = 7;
constexpr int kPanController = 10;

// The format has to take exactly one int, since asprintf cannot check it against the argument.
QString Text(const char* pFormat, int n)
{
    return QString::asprintf(pFormat, n);
}

// The first staff of the score, part by part, with a name of its own whose shown name is the
// name in any letter case.
const CStaff* FindNamedStaff(const CScore& score, const CString& strName)
{
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* pManager = score.GetPart(p)->GetSystemManager();
        for (int s = 0; pManager && s < pManager->GetStaffCount(); ++s) {
            const CStaff* pStaff = pManager->GetStaff(s);
            if (!pStaff->GetOwnName().IsEmpty() && pStaff->GetName().CompareNoCase(strName.GetString()) == 0)
                return pStaff;
        }
    }
    return nullptr;
}

// Selects the first entry whose data matches, with signals blocked so that the row does not take
// it for a user's choice. If nothing matches, the selection stays as it was.
void SelectByData(QComboBox* pBox, int nValue, bool bSignedByte)
{
    const QSignalBlocker blocker(pBox);
    for (int i = 0; i < pBox->count(); ++i) {
        int v = pBox->itemData(i).toInt();
        // As signed bytes only the low eight bits count, so a stored 244 matches the entry for
        // -12.
        if (bSignedByte ? static_cast<signed char>(v) == static_cast<signed char>(nValue) : v == nValue) {
            pBox->setCurrentIndex(i);
            return;
        }
    }
}

// Qt's standard item model keeps an item's flags under the role just below UserRole. A 0 there
// clears every flag, so the entry can't be chosen; an invalid variant brings the default flags
// back.
void SetItemEnabled(QComboBox* pBox, int nIndex, bool bEnabled)
{
    pBox->setItemData(nIndex, bEnabled ? QVariant() : QVariant(0), Qt::UserRole - 1);
}

// The counterpart of SetItemEnabled: an entry whose flags were never set, or were reset, counts as
// enabled.
bool IsItemEnabled(const QComboBox* pBox, int nIndex)
{
    const QVariant flags = pBox->itemData(nIndex, Qt::UserRole - 1);
    return !flags.isValid() || flags.toInt() != 0;
}

// Staff-bound instruments first (by part, staff, voice), then the others by port and channel.
bool InstrumentBefore(const CMidiInstrument* a, const CMidiInstrument* b)
{
    CStaff* pStaffA = a->GetStaff();
    CStaff* pStaffB = b->GetStaff();
    // The negations compare only whether each has a staff; when just one has, that one goes first.
    if (!pStaffA != !pStaffB)
        return pStaffA != nullptr;
    if (pStaffA) {
        if (pStaffA == pStaffB)
            return a->GetVoiceSlot() < b->GetVoiceSlot();
        CPart* pPartA = pStaffA->GetPart();
        CPart* pPartB = pStaffB->GetPart();
        if (pPartA == pPartB)
            return pStaffA->GetIndex() < pStaffB->GetIndex();
        // A staff without a part is ordered as if it belonged to part 0.
        return (pPartA ? pPartA->GetIndex() : 0) < (pPartB ? pPartB->GetIndex() : 0);
    }
    if (a->GetPort() != b->GetPort())
        return a->GetPort() < b->GetPort();
    return a->GetChannel() < b->GetChannel();
}

// Callers get a reference, so the empty list is static and stays valid when there is no device
// manager.
const std::vector<CMidiDeviceInfo>& Devices()
{
    static const std::vector<CMidiDeviceInfo> none;
    CMidiDeviceManager* pManager = CMidiDeviceManager::GetInstance();
    return pManager ? pManager->GetDevices() : none;
}

// Bit n stands for port n. Without a device manager the mask is 0, which disables each port in the
// list.
DWORD PortMask()
{
    CMidiDeviceManager* pManager = CMidiDeviceManager::GetInstance();
    return pManager ? pManager->GetPortMask() : 0;
}

} // namespace

char PortLetter(int nPort)
{
    // The device table holds at most 32 ports, so the letter stays below DEL.
    return char(std::clamp(64 + nPort, int('A'), 64 + 32));
}

// Port 1 gives A and port 26 gives Z. Higher ports also give Z here, while PortLetter goes on to
// the characters after it, so 27 becomes '['.
char DeviceListLetter(int nPort)
{
    return char(std::clamp(64 + nPort, int('A'), int('Z')));
}

// --- CTrPlRow --------------------------------------------------------------------------------------

CTrPlRow* CTrPlRow::s_pFirst = nullptr;

// A new row goes in at the head of the shared list, so a walk from s_pFirst meets the newest row
// first. The constructor only builds and wraps the widgets; the lists stay empty until Init.
CTrPlRow::CTrPlRow(int nGridRow, QMQtMidiConsoleChannelsWidget* pParent)
    : m_pGrid(pParent)
    , m_nGridRow(nGridRow)
{
    m_pNext = s_pFirst;
    if (s_pFirst)
        s_pFirst->m_pPrev = this;
    s_pFirst = this;

    // The widgets come from the row's form; the grid takes over the ones it places.
    m_pForm = std::make_unique<QWidget>();
    // m_pUi holds the pointers to the controls, which setupUi creates as children of m_pForm.
    m_pUi = std::make_unique<Ui::CTrPlayCtrls>();
    m_pUi->setupUi(m_pForm.get());
    Ui::CTrPlayCtrls& ui = *m_pUi;
    MakeLineEditTransparent(ui.cbPartName);
    // The row's value lists show their value alone, which keeps the columns narrow.
    for (QMQtStyledComboBox* pBox : { ui.cbChan, ui.cbPort, ui.cbInstrument, ui.cbTransp })
        pBox->SetFrame(false);
    m_pVolumeGroup = ui.widgetVolume;
    m_pPanGroup = ui.widgetPanorama;

    // The order has to match the control constants, which serve as indices into m_widgets and as
    // offsets for the control ids. Each slider must also be followed directly by its label,
    // because SetSlider writes the text to the next index.
    QWidget* widgets[kControlCount] = { ui.labelTrack, ui.btnVoice, ui.labelPartName, ui.lineEditPartName,
        ui.cbPartName, ui.cbChan, ui.cbPort, ui.checkBoxLock, ui.cbInstrument, ui.checkBoxMute,
        ui.checkBoxSolo, ui.sliderVolume, ui.labelVolume, ui.sliderPan, ui.labelPan, ui.cbTransp };
    for (int i = 0; i < kControlCount; ++i) {
        m_widgets[i] = widgets[i];
        CWnd::SetControlId(widgets[i], kFirstControlId + UINT(i));
    }
    m_voice.Attach(ui.btnVoice);
    m_lock.Attach(ui.checkBoxLock);
    m_mute.Attach(ui.checkBoxMute);
    m_solo.Attach(ui.checkBoxSolo);
    // The row owns both scroll bars through raw pointers and deletes them in its destructor. The
    // adapters attach to these bars, not to the sliders themselves.
    m_pVolumeBar = new CScrollBar;
    m_pVolumeBar->Attach(ui.sliderVolume);
    m_pPanBar = new CScrollBar;
    m_pPanBar->Attach(ui.sliderPan);
    m_volumeAdapter.Attach(m_pVolumeBar);
    m_panAdapter.Attach(m_pPanBar);
}

// Takes the row out of the shared list first, so that no later refresh reaches it. The head
// pointer moves on only if this row was the first one.
CTrPlRow::~CTrPlRow()
{
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else if (s_pFirst == this)
        s_pFirst = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
    // Each wrapper that still has a window lets go of it before the two scroll bars are deleted;
    // those without one are skipped.
    for (CWnd* pWnd :
        std::initializer_list<CWnd*> { &m_voice, &m_lock, &m_mute, &m_solo, m_pVolumeBar, m_pPanBar })
        if (pWnd->GetSafeHwnd())
            pWnd->Detach();
    delete m_pVolumeBar;
    delete m_pPanBar;
}

// The strip must not be null, since it is dereferenced at once. Call this once for each row: the
// channel, port and transposition entries are appended without clearing the boxes first.
void CTrPlRow::Init(CMidiTrack* pTrack, CMidiInstrument* pInstrument, CTrPlDlg* pStrip)
{
    m_pTrack = pTrack;
    m_pInstrument = pInstrument;
    m_pStrip = pStrip;
    CMidi* pMidi = pStrip->GetMidi();
    const bool bScore = pMidi && pMidi->GetScore();

    m_pGrid->InsertRow(m_nGridRow);
    const Qt::Alignment center = Qt::AlignHCenter;
    m_pGrid->AddCellWidget(m_widgets[kTrack], m_nGridRow, 0, center);
    m_pGrid->AddCellWidget(m_widgets[kVoice], m_nGridRow, 1, center);
    // With a score, the name is picked from a list and column 5 holds the lock box. Without one,
    // the name is a free text field and column 5 stays empty.
    if (bScore) {
        m_pGrid->AddCellWidget(m_widgets[kNameCombo], m_nGridRow, 2, center);
        m_widgets[kNameEdit]->hide();
        m_pGrid->AddCellWidget(m_widgets[kLock], m_nGridRow, 5, center);
    } else {
        m_pGrid->AddCellWidget(m_widgets[kNameEdit], m_nGridRow, 2, center);
        m_widgets[kNameCombo]->hide();
        m_widgets[kLock]->hide();
    }
    m_pGrid->AddCellWidget(m_widgets[kChannel], m_nGridRow, 3, center);
    m_pGrid->AddCellWidget(m_widgets[kPort], m_nGridRow, 4, center);
    m_pGrid->AddCellWidget(m_widgets[kProgram], m_nGridRow, 6, center);
    m_pGrid->AddCellWidget(m_widgets[kMute], m_nGridRow, 7, center);
    m_pGrid->AddCellWidget(m_widgets[kSolo], m_nGridRow, 8, center);
    m_pGrid->AddCellWidget(m_pVolumeGroup, m_nGridRow, 9);
    m_pGrid->AddCellWidget(m_pPanGroup, m_nGridRow, 10);
    m_pGrid->AddCellWidget(m_widgets[kTranspose], m_nGridRow, 11, center);
    // The name label gets no cell in the grid, yet it is kept up to date: OnControl compares it
    // with the entered name to see whether anything changed.
    for (QWidget* pWidget : m_widgets)
        pWidget->setFont(m_pGrid->font());

    auto* pChannel = static_cast<QComboBox*>(m_widgets[kChannel]);
    // The box shows 1 to 16, but the entry's index is the channel from 0 to 15. Refresh and
    // OnControl both rely on that match.
    for (int c = 1; c <= 16; ++c)
        pChannel->addItem(Text("%2d", c), c - 1);
    auto* pPort = static_cast<QComboBox*>(m_widgets[kPort]);
    const DWORD mask = PortMask();
    for (const CMidiDeviceInfo& device : Devices()) {
        // With port 0 left out, an entry's index is not its port, so the port is always read from
        // the item data.
        if (device.GetPort() == 0)
            continue;
        pPort->addItem(QString(QChar(PortLetter(device.GetPort()))), device.GetPort());
        SetItemEnabled(pPort, pPort->count() - 1, device.IsEnabled(mask));
    }
    FillInstrumentList();
    auto* pTranspose = static_cast<QComboBox*>(m_widgets[kTranspose]);
    // Runs from the highest down, 49 entries in all, so 24 is at index 0 and no transposition is
    // at index 24.
    for (int t = 24; t >= -24; --t)
        pTranspose->addItem(Text("%d", t), t);
    if (bScore)
        FillPartNameList();

    // Without a theme the image ids stay 0.
    UINT images[4] = {};
    if (CTheme* pTheme = GetCurrentTheme())
        for (int state = 0; state < 4; ++state)
            images[state] = pTheme->GetIconId(kCheckBoxImage, state, 0, false);
    // Normal, pressed, hover, disabled: the theme's states 0, 2, 1 and 3 (solo has no disabled look).
    for (CMCCheckBox* pBox : { &m_lock, &m_mute, &m_solo }) {
        pBox->SetImages(images[0], images[2], 0, 0, 0, 0);
        pBox->SetHoverImages(images[1], 0, 0);
        pBox->SetDisabledImages(pBox == &m_solo ? images[0] : images[3], 0, 0);
    }
    UINT slider[5] = {};
    const int sliderStates[5] = { 0, 2, 4, 3, 5 };
    if (CTheme* pTheme = GetCurrentTheme())
        for (int i = 0; i < 5; ++i)
            slider[i] = pTheme->GetImageId(kSliderImage, sliderStates[i]);
    for (CMCScrollBar* pAdapter : { &m_volumeAdapter, &m_panAdapter }) {
        pAdapter->SetImages(slider[0], slider[1], slider[2], slider[3], slider[4]);
        // The range of a seven-bit MIDI controller value.
        pAdapter->SetScrollRange(0, 127);
    }
    // Comes last because it selects among the entries added above.
    Refresh(0, kControlCount - 1);
}

// The track label is the context of each connection, so they all end when it is destroyed. That
// matters because the lambdas hold a bare pointer to the row.
void CTrPlRow::ConnectSignals()
{
    QObject* pContext = m_widgets[kTrack];
    QObject::connect(static_cast<QPushButton*>(m_widgets[kVoice]), &QPushButton::clicked, pContext,
        [this] { OnControl(kVoice); });
    QObject::connect(static_cast<QLineEdit*>(m_widgets[kNameEdit]), &QLineEdit::textChanged, pContext,
        [this] { OnControl(kNameEdit); });
    QObject::connect(static_cast<QComboBox*>(m_widgets[kNameCombo]), &QComboBox::currentTextChanged, pContext,
        [this](const QString& text) {
            // An empty text means that nothing is selected, which must not rename the track.
            if (text.isEmpty())
                return;
            auto* pEdit = static_cast<QLineEdit*>(m_widgets[kNameEdit]);
            {
                // The hidden edit follows the list, but blocked, or the same choice would also
                // arrive as kNameEdit.
                const QSignalBlocker blocker(pEdit);
                pEdit->setText(text);
            }
            OnControl(kNameCombo);
        });
    for (int control : { kChannel, kPort, kProgram, kTranspose })
        QObject::connect(static_cast<QComboBox*>(m_widgets[control]), &QComboBox::currentTextChanged,
            pContext, [this, control] { OnControl(control); });
    // Qt emits clicked for a user's action and not when code sets the check state, so these boxes
    // give no echo from a refresh.
    for (int control : { kLock, kMute, kSolo })
        QObject::connect(static_cast<QCheckBox*>(m_widgets[control]), &QCheckBox::clicked, pContext,
            [this, control] { OnControl(control); });
    for (int control : { kVolume, kPan })
        QObject::connect(static_cast<QSlider*>(m_widgets[control]), &QSlider::valueChanged, pContext,
            [this, control](int value) { OnControl(control, value); });
}

// Takes kVolume or kPan and updates the slider together with the label at the next index. Pan is
// shown relative to its centre: 64 reads 0, 0 reads -64 and 127 reads 63.
void CTrPlRow::SetSlider(int nControl, int nValue)
{
    auto* pSlider = static_cast<QSlider*>(m_widgets[nControl]);
    {
        // Without the blocker, setValue would come back through valueChanged into OnControl as a
        // new edit.
        const QSignalBlocker blocker(pSlider);
        pSlider->setValue(nValue);
    }
    static_cast<QLabel*>(m_widgets[nControl + 1])
        ->setText(Text("%d", nControl == kPan ? nValue - 64 : nValue));
}

// Makes the controls from nFirst to nLast, both included, show the model's present state. Bounds
// outside the table are cut to it, and a row without a track or an instrument is left alone.
void CTrPlRow::Refresh(int nFirst, int nLast)
{
    if (!m_pInstrument || !m_pTrack)
        return;
    nFirst = std::max(nFirst, 0);
    nLast = std::min(nLast, int(kControlCount) - 1);
    CMidi* pMidi = m_pStrip ? m_pStrip->GetMidi() : nullptr;
    const bool bScore = pMidi && pMidi->GetScore();
    CMidiPart* pPart = m_pTrack->GetPart();
    for (int control = nFirst; control <= nLast; ++control) {
        QWidget* pWidget = m_widgets[control];
        // Lives for one pass of the loop, so each control is blocked only while it is being
        // written.
        const QSignalBlocker blocker(pWidget);
        switch (control) {
        case kTrack: {
            const int nTrack = pPart ? pPart->GetTrackIndex(m_pTrack) : 0;
            // The part number is put in front only when there are more than two parts: track 3 of
            // the part with index 1 reads 2:3, otherwise just 3.
            static_cast<QLabel*>(pWidget)->setText(pMidi && pMidi->GetPartCount() > 2
                    ? QString::asprintf("%d:%d", (pPart ? pPart->GetIndex() : 0) + 1, nTrack)
                    : Text("%d", nTrack));
            break;
        }
        case kVoice:
            m_voice.SetChannelAndColor(m_pInstrument->GetVoiceOrChannel(), m_pInstrument->GetColor());
            break;
        case kNameLabel:
            static_cast<QLabel*>(pWidget)->setText(QString::fromUtf8(m_pTrack->GetName()));
            break;
        case kNameEdit:
            if (!bScore)
                static_cast<QLineEdit*>(pWidget)->setText(QString::fromUtf8(m_pTrack->GetName()));
            break;
        case kNameCombo:
            if (bScore) {
                // Staff names may have changed since the last time, so the list is built anew
                // before the track's name is looked up. A name that isn't found gives -1 and
                // leaves nothing selected.
                FillPartNameList();
                auto* pBox = static_cast<QComboBox*>(pWidget);
                pBox->setCurrentIndex(
                    pBox->findText(QString::fromUtf8(m_pTrack->GetName()), Qt::MatchExactly));
            }
            break;
        case kChannel:
            static_cast<QComboBox*>(pWidget)->setCurrentIndex(m_pInstrument->GetChannel());
            break;
        case kPort: {
            auto* pBox = static_cast<QComboBox*>(pWidget);
            const DWORD mask = PortMask();
            // Stays -1 if the instrument's port is not in the list, and the box then shows no
            // port.
            int nSelect = -1;
            for (int i = 0; i < pBox->count(); ++i) {
                const int nPort = pBox->itemData(i).toInt();
                // The test against 32 comes first because shifting a 32-bit value by its full
                // width or more is undefined.
                SetItemEnabled(pBox, i, nPort < 32 && (mask & (DWORD(1) << nPort)) != 0);
                if (nPort == m_pInstrument->GetPort())
                    nSelect = i;
            }
            // A disabled port shows the first enabled one listed before it.
            if (nSelect > 0 && !IsItemEnabled(pBox, nSelect))
                for (int i = 0; i < nSelect; ++i)
                    if (IsItemEnabled(pBox, i)) {
                        // Only the display moves to this entry; the instrument keeps its own port.
                        nSelect = i;
                        break;
                    }
            pBox->setCurrentIndex(nSelect);
            break;
        }
        case kLock:
            m_lock.SetCheck(m_pInstrument->IsFixedChannel() ? 1 : 0);
            break;
        case kProgram:
            static_cast<QComboBox*>(pWidget)->setCurrentIndex(m_pInstrument->GetCurrentProgram());
            break;
        case kMute:
            m_mute.SetCheck(m_pInstrument->IsMuted() ? 1 : 0);
            break;
        case kSolo:
            m_solo.SetCheck(m_pInstrument->IsSolo() ? 1 : 0);
            break;
        case kVolume:
        case kVolumeLabel:
            // SetSlider writes both slider and label, so either of the two indices brings both up
            // to date.
            SetSlider(kVolume, m_pInstrument->GetVolume());
            break;
        case kPan:
        case kPanLabel:
            SetSlider(kPan, m_pInstrument->GetPan());
            break;
        case kTranspose:
            // Compared as a signed byte, so a negative transposition is found even if it is stored
            // as an unsigned one.
            SelectByData(static_cast<QComboBox*>(pWidget), m_pInstrument->GetTranspose(), true);
            break;
        default:
            break;
        }
    }
}

// Lists 128 names, of drums or of instruments depending on the row's instrument. The index is the
// program number, so it is kept across the rebuild and the same program appears under its name in
// the new list.
void CTrPlRow::FillInstrumentList()
{
    auto* pBox = static_cast<QComboBox*>(m_widgets[kProgram]);
    const QSignalBlocker blocker(pBox);
    const int nSelected = pBox->currentIndex();
    pBox->clear();
    const bool bDrum = m_pInstrument && m_pInstrument->IsDrum();
    for (int n = 0; n < 128; ++n)
        pBox->addItem(QString::fromUtf8(bDrum ? GetDrumName(n, 0) : GetInstrumentName(n, 0)));
    // On the first fill nothing was selected before; the Refresh at the end of Init then sets the
    // program.
    if (nSelected >= 0)
        pBox->setCurrentIndex(nSelected);
}

// Offers each distinct staff name once, then the template names. Clearing the box loses the
// selection, so the caller has to select again; without a score the list ends up empty.
void CTrPlRow::FillPartNameList()
{
    auto* pBox = static_cast<QComboBox*>(m_widgets[kNameCombo]);
    const QSignalBlocker blocker(pBox);
    pBox->clear();
    CMidi* pMidi = m_pStrip ? m_pStrip->GetMidi() : nullptr;
    CScore* pScore = pMidi ? pMidi->GetScore() : nullptr;
    if (!pScore)
        return;
    for (int p = 0; p < pScore->GetPartCount(); ++p) {
        CPart* pPart = pScore->GetPart(p);
        CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr;
        if (!pManager)
            continue;
        for (int s = 0; s < pManager->GetStaffCount(); ++s) {
            CStaff* pStaff = pManager->GetStaff(s);
            const QString name = pStaff ? QString::fromUtf8(pStaff->GetName()) : QString();
            // This match is case sensitive, so names that differ only in case are both listed.
            if (!name.isEmpty() && pBox->findText(name, Qt::MatchExactly) < 0)
                pBox->addItem(name);
        }
    }
    // Then every template, so that a staff can be named after one.
    const CInstrumentTemplates& templates = pScore->GetInstrumentTemplates();
    // Templates follow the staves, so when a template has the same name as a staff, findText meets
    // the staff's entry first.
    for (int i = 0; i < templates.GetCount(); ++i)
        pBox->addItem(QString::fromUtf8(templates.GetName(i, false).GetString()));
}

// A missing link between track, part and MIDI counts as not playing.
bool CTrPlRow::IsPlaying() const
{
    CMidi* pMidi = m_pTrack && m_pTrack->GetPart() ? m_pTrack->GetPart()->GetMidi() : nullptr;
    return pMidi && pMidi->IsPlaying();
}

// The null sender means that no view is left out of the update. If the chain from the track to the
// document is broken, nothing happens.
void CTrPlRow::UpdateViews() const
{
    CMidi* pMidi = m_pTrack && m_pTrack->GetPart() ? m_pTrack->GetPart()->GetMidi() : nullptr;
    IScoreDocument* pDocument = pMidi ? pMidi->GetDocument() : nullptr;
    if (CDocument* pDoc = pDocument ? pDocument->GetDocument() : nullptr)
        pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

// Stores the instrument's present volume as a controller event at time 0. Callers open the edit
// group around it, and without an edit context it does nothing. The mask keeps the value within
// seven bits.
void CTrPlRow::WriteVolumeAt0(CMidiInstrument* pInstrument) const
{
    CMidi* pMidi = pInstrument->GetMidi();
    CEditTransaction* pEdit = pMidi ? pMidi->GetEditContext() : nullptr;
    if (pEdit)
        pInstrument->SetControllerAt(pEdit, 0, kVolumeController, pInstrument->GetVolume() & 0x7F);
}

// Shared by the channel and port boxes, each passing the other half unchanged. Should the move not
// take place, the refresh puts the instrument's real port and channel back into the boxes.
void CTrPlRow::MoveInstrument(int nPort, int nChannel)
{
    // Read before the move, because the new channel can turn a melodic instrument into a drum set
    // or back, and the program names then have to be replaced.
    const bool bDrum = m_pInstrument->IsDrum();
    if (CMidiDeviceManager* pManager = CMidiDeviceManager::GetInstance())
        pManager->MoveInstrument(m_pInstrument, nPort, nChannel);
    UpdateViews();
    // Rows are matched by the port and channel the instrument has now, after the move.
    CTrPlDlg::RefreshTrackRows(m_pTrack, m_pInstrument, kNameLabel, kTranspose);
    if (bDrum != m_pInstrument->IsDrum())
        FillInstrumentList();
    // A move of the solo instrument can change what other rows show for mute and solo, so all rows
    // are refreshed.
    if (m_pInstrument->IsSolo())
        CTrPlDlg::RefreshRows(nullptr, kMute, kSolo);
}

// Each user action on a row ends up here. nPosition counts only for volume and pan; the other
// cases read their widget. The edit context may be null, so cases that record an edit have to test
// for it.
void CTrPlRow::OnControl(int nControl, int nPosition)
{
    if (!m_pInstrument || !m_pTrack)
        return;
    CMidi* pMidi = m_pTrack->GetPart() ? m_pTrack->GetPart()->GetMidi() : nullptr;
    CEditTransaction* pEdit = pMidi ? pMidi->GetEditContext() : nullptr;
    CMidiInstrumentList* pList = m_pInstrument->GetList();
    switch (nControl) {
    case kVoice:
        ChangeVoiceColor();
        break;
    case kNameEdit: {
        const QString text = static_cast<QLineEdit*>(m_widgets[kNameEdit])->text();
        // The label holds the name as last refreshed, so an equal text is no change and leaves no
        // undo step.
        if (text == static_cast<QLabel*>(m_widgets[kNameLabel])->text() || !pEdit)
            break;
        {
            // The inner braces close the group before the rows and views are refreshed.
            CEditGroup group(pEdit, kChangeStaffNameGroup);
            m_pTrack->SetNameUndoable(pEdit, CString(text.toUtf8().constData()));
        }
        // One track can have several rows, one for each instrument, so the name is refreshed in
        // all of them.
        CTrPlDlg::RefreshRows(nullptr, kNameLabel, kNameCombo);
        UpdateViews();
        break;
    }
    case kNameCombo: {
        const QString text = static_cast<QComboBox*>(m_widgets[kNameCombo])->currentText();
        if (text == static_cast<QLabel*>(m_widgets[kNameLabel])->text())
            break;
        ApplyPartName(CString(text.toUtf8().constData()));
        // A template brings its program: the rows show the new name, routing and program.
        CTrPlDlg::RefreshRows(nullptr, kNameLabel, kProgram);
        UpdateViews();
        break;
    }
    case kChannel: {
        const int c = static_cast<QComboBox*>(m_widgets[kChannel])->currentIndex();
        // An index of -1 means no selection, and choosing the present channel again must not start
        // a move.
        if (c >= 0 && c != m_pInstrument->GetChannel())
            MoveInstrument(m_pInstrument->GetPort(), c);
        break;
    }
    case kPort: {
        auto* pBox = static_cast<QComboBox*>(m_widgets[kPort]);
        const int p = pBox->currentIndex() >= 0 ? pBox->currentData().toInt() : -1;
        if (p >= 0 && p != m_pInstrument->GetPort())
            MoveInstrument(p, m_pInstrument->GetChannel());
        break;
    }
    case kLock: {
        const bool bChecked = m_lock.GetCheck() == 1;
        m_pInstrument->SetFixedChannel(bChecked);
        // Releasing the lock also switches native sounds mode off and unlocks the console; setting
        // the lock needs neither.
        if (!bChecked) {
            if (pMidi)
                pMidi->SetNativeSoundsMode(false);
            UnlockMidiConsole();
        }
        break;
    }
    case kProgram: {
        const int n = static_cast<QComboBox*>(m_widgets[kProgram])->currentIndex();
        if (n < 0)
            break;
        m_pInstrument->ChangeProgram(pEdit, n);
        // During playback the new program has to be heard at once: sounding notes are stopped
        // first, then the setup goes out again. When stopped, nothing is sent from here and the
        // current program is updated with the track.
        if (IsPlaying()) {
            m_pInstrument->SetCurrentProgram(n);
            m_pInstrument->AllNotesOff();
            m_pInstrument->SendSetup();
        } else {
            m_pInstrument->UpdateCurrentProgram(m_pTrack, 0);
        }
        CTrPlDlg::RefreshRows(m_pInstrument, kChannel, kProgram);
        UpdateViews();
        break;
    }
    case kMute: {
        if (!pEdit)
            break;
        // Read first, because the box is rewritten by the refresh at the end of this case.
        const bool bMute = m_mute.GetCheck() == 1;
        {
            CEditGroup group(pEdit, kChangeInstrumentGroup);
            // The group holds only this volume event; the mute itself is set on the instrument
            // outside it.
            WriteVolumeAt0(m_pInstrument);
        }
        m_pInstrument->SetMute(bMute);
        // A mute while another instrument plays solo turns the solo into explicit mutes.
        if (CMidiInstrument* pSolo = pList ? pList->GetSolo() : nullptr) {
            // pSolo still points to the former solo instrument, which the loop below needs to
            // decide who stays audible.
            pList->SetSolo(nullptr);
            // With A on solo and B and C also in use, muting C leaves A audible and mutes B and C.
            // Unmuting C instead leaves B muted and makes C audible beside A.
            for (CMidiInstrument* pOther : pList->GetInstruments())
                if (pOther->GetUseCount() > 0 || pOther == m_pInstrument)
                    pOther->SetMute(!pOther->SamePortAndChannel(pSolo));
            // The loop has just overwritten this instrument's state as well, so the user's choice
            // is set once more.
            m_pInstrument->SetMute(bMute);
        }
        if (IsPlaying() && pList) {
            // The solo may have become several mutes, so each muted instrument in use is silenced,
            // not only the one clicked.
            for (CMidiInstrument* pOther : pList->GetInstruments())
                if (pOther->GetUseCount() > 0 && pOther->IsMuted()) {
                    pOther->AllNotesOff();
                    pOther->SendChannelState();
                }
            if (!m_pInstrument->IsMuted())
                m_pInstrument->SendSetup();
        }
        CTrPlDlg::RefreshRows(nullptr, kMute, kSolo);
        break;
    }
    case kSolo: {
        const bool bSolo = m_solo.GetCheck() == 1;
        // Has to be read before SetSolo, or the end of a solo could not be recognised below.
        const bool bWasSolo = m_pInstrument->IsSolo();
        m_pInstrument->SetSolo(bSolo);
        if (pEdit) {
            CEditGroup group(pEdit, kChangeInstrumentGroup);
            // Walks the shared list, so it also reaches rows of other strips. Instruments on the
            // solo's own port and channel are left out.
            for (CTrPlRow* pRow = s_pFirst; pRow; pRow = pRow->m_pNext)
                if (pRow->m_pInstrument && !pRow->m_pInstrument->SamePortAndChannel(m_pInstrument))
                    WriteVolumeAt0(pRow->m_pInstrument);
        }
        if (IsPlaying() && pList) {
            // True only when this click ended the solo. The instruments it had silenced are
            // audible again then and need their setup sent anew.
            const bool bCleared = bWasSolo && !bSolo;
            for (CMidiInstrument* pOther : pList->GetInstruments()) {
                if (pOther->GetUseCount() <= 0)
                    continue;
                if (pOther->IsMuted()) {
                    pOther->AllNotesOff();
                    pOther->SendChannelState();
                } else if (bCleared) {
                    pOther->SendSetup();
                }
            }
            if (!m_pInstrument->IsMuted())
                m_pInstrument->SendSetup();
        }
        CTrPlDlg::RefreshRows(nullptr, kMute, kSolo);
        break;
    }
    case kVolume:
    case kPan: {
        const int v = nPosition;
        // The slider already stands at this position; the call is needed for the text beside it.
        SetSlider(nControl, v);
        const bool bVolume = nControl == kVolume;
        // Changes the instrument, sends it out and brings all rows on the same port and channel to
        // the new position. Their sliders are written with signals blocked, so they don't report
        // back.
        const auto apply = [this, bVolume, v] {
            if (bVolume)
                m_pInstrument->SetVolume(v);
            else
                m_pInstrument->SetPan(v);
            m_pInstrument->SendSetup();
            CTrPlDlg::RefreshRows(
                m_pInstrument, bVolume ? kVolume : kPan, bVolume ? kVolumeLabel : kPanLabel);
        };
        // A change made while playing is heard but not written into the music. When stopped, it is
        // first recorded as a controller at time 0 in an edit group, then applied.
        if (IsPlaying()) {
            apply();
        } else if (pEdit) {
            {
                CEditGroup group(pEdit, kChangeInstrumentGroup);
                m_pInstrument->SetControllerAt(
                    pEdit, 0, bVolume ? kVolumeController : kPanController, v & 0x7F);
            }
            apply();
            UpdateViews();
        }
        break;
    }
    case kTranspose: {
        auto* pBox = static_cast<QComboBox*>(m_widgets[kTranspose]);
        if (pBox->currentIndex() < 0)
            break;
        // Set directly on the instrument, outside any edit group. During playback the notes are
        // stopped before the setup is sent again.
        m_pInstrument->SetTranspose(pBox->currentData().toInt());
        if (IsPlaying()) {
            m_pInstrument->AllNotesOff();
            m_pInstrument->SendSetup();
        }
        CTrPlDlg::RefreshRows(m_pInstrument, kTranspose, kTranspose);
        break;
    }
    default:
        break;
    }
}

// The colour belongs to the instrument template of the staff, not to the row, so a score, a staff
// and colouring by part are needed. If one is missing, the user gets a message instead of the
// dialog.
void CTrPlRow::ChangeVoiceColor()
{
    CMidi* pMidi = m_pTrack->GetPart() ? m_pTrack->GetPart()->GetMidi() : nullptr;
    CScore* pScore = pMidi ? pMidi->GetScore() : nullptr;
    CStaff* pStaff = m_pInstrument->GetStaff();
    const IPropertiesOwner* pSettings = GetSettingsApp();
    // Only the low two bits hold the mode, so a setting of 6 also counts as 2, while 3 does not.
    const bool bColoursByPart = pSettings && (pSettings->GetHiddenDword(kColorModeProperty) & 3) == 2;
    if (!pScore || !pStaff || !bColoursByPart) {
        AfxMessageBox(kVoiceColorMessage, MB_ICONSTOP);
        return;
    }
    const COLORREF current = m_pInstrument->GetColor();
    CQMColorDlg dialog(current);
    if (dialog.DoModal() != IDOK || dialog.GetColor() == current)
        return;
    const COLORREF chosen = dialog.GetColor();
    // A copy: the score keeps its old templates until the changed set is handed back as a whole.
    CInstrumentTemplates templates = pScore->GetInstrumentTemplates();
    const int nTemplate = pStaff->GetInstrumentTemplate();
    // The staff's template index can lie outside the list, and then there is no entry to colour.
    if (nTemplate < 0 || nTemplate >= templates.GetCount())
        return;
    TInstrumentTemplate entry = templates.GetEntry(nTemplate);
    entry.colour = chosen;
    templates.SetEntry(nTemplate, entry);
    pScore->SetInstrumentTemplates(templates);
    UpdateViews();
    // Other rows may show a staff with the same template, so the voice column is refreshed in all
    // of them.
    CTrPlDlg::RefreshRows(nullptr, kVoice, kVoice);
}

// Renames the track and gives its staff the matching sound. A template of that name comes first,
// then a staff of that name to copy from; if neither exists, only the name changes.
void CTrPlRow::ApplyPartName(const CString& strName)
{
    CStaff* pStaff = m_pTrack->GetStaff();
    CMidi* pMidi = m_pStrip ? m_pStrip->GetMidi() : nullptr;
    CEditTransaction* pEdit = pMidi ? pMidi->GetEditContext() : nullptr;
    CScore* pScore = pMidi ? pMidi->GetScore() : nullptr;
    if (!pStaff || !pEdit || !pScore)
        return;
    // Stays open to the end of the function, so the programs and the name fall into one edit
    // group.
    CEditGroup group(pEdit, kChangeStaffNameGroup);
    CString name = strName;
    const CInstrumentTemplates& templates = pScore->GetInstrumentTemplates();
    int nTemplate = -1;
    // Stops at the first match. Case is ignored and the template's spelling is taken over, so
    // entering "violin" with a template "Violin" names the track "Violin".
    for (int i = 0; i < templates.GetCount() && nTemplate < 0; ++i) {
        if (templates.GetName(i, false).CompareNoCase(strName.GetString()) == 0)
            nTemplate = i;
    }
    if (nTemplate >= 0) {
        // The template's program on every voice, each following the staff's transposition.
        name = templates.GetName(nTemplate, false);
        pStaff->SetInstrumentTemplate(pEdit, nTemplate);
        for (int v = 0; v < CStaff::VOICE_COUNT; ++v) {
            pStaff->ChangeVoiceInstrument(pEdit, v, templates.GetProgram(nTemplate));
            if (CMidiInstrument* pVoice = pStaff->GetMidiInstrument(v)) {
                pVoice->SetTranspose(TStaffVoice::STAFF_TRANSPOSITION);
                pVoice->UpdateCurrentProgram(m_pTrack, 0);
            }
        }
    } else if (const CStaff* pModel = FindNamedStaff(*pScore, strName)) {
        // The programs and transpositions of the staff of that name.
        for (int v = 0; v < CStaff::VOICE_COUNT; ++v) {
            const CMidiInstrument* pFrom = pModel->GetMidiInstrument(v);
            // The instrument's own program counts first; a voice without one falls back on the
            // program stored with the staff.
            const int nProgram = pFrom ? pFrom->GetProgram() : pModel->GetVoice(v).program;
            pStaff->ChangeVoiceInstrument(pEdit, v, nProgram);
            // Fetched only after the change above, which can give the voice another instrument.
            CMidiInstrument* pTo = pStaff->GetMidiInstrument(v);
            if (pFrom && pTo)
                pTo->SetTranspose(pFrom->GetTranspose());
        }
    }
    m_pTrack->SetNameUndoable(pEdit, name);
}

// --- CTrPlDlg --------------------------------------------------------------------------------------

CTrPlDlg::CTrPlDlg(CMidi* pMidi)
    : m_pMidi(pMidi)
{
}

// The rows are destroyed while the strip is still attached to its window.
CTrPlDlg::~CTrPlDlg()
{
    m_rows.clear();
    if (GetSafeHwnd())
        Detach();
}

// Null when there is no window or it is not a channels widget; CreateRows then does nothing.
QMQtMidiConsoleChannelsWidget* CTrPlDlg::GetChannels() const
{
    return dynamic_cast<QMQtMidiConsoleChannelsWidget*>(GetSafeHwnd());
}

// Builds all rows anew from the MIDI, so it can be called again after tracks or instruments have
// changed. Without a MIDI the grid is just left empty.
void CTrPlDlg::CreateRows()
{
    QMQtMidiConsoleChannelsWidget* pChannels = GetChannels();
    if (!pChannels)
        return;
    // The rows go first, so that their wrappers let go of the widgets before the grid removes its
    // rows.
    m_rows.clear();
    pChannels->RemoveAllRows();
    if (!m_pMidi)
        return;
    // Counts on across parts and tracks, since all of them share one grid.
    int nGridRow = 0;
    for (int p = 0; p < m_pMidi->GetPartCount(); ++p) {
        CMidiPart* pPart = m_pMidi->GetPart(p);
        for (int t = 0; t < pPart->GetTrackCount(); ++t) {
            CMidiTrack* pTrack = pPart->GetTrack(t);
            std::vector<CMidiInstrument*> instruments;
            // The key of each use is the instrument. A track without any use therefore gets no
            // row.
            for (const auto& use : pTrack->GetEventUses())
                instruments.push_back(use.first);
            std::sort(instruments.begin(), instruments.end(), InstrumentBefore);
            for (CMidiInstrument* pInstrument : instruments) {
                auto pRow = std::make_unique<CTrPlRow>(nGridRow++, pChannels);
                pRow->Init(pTrack, pInstrument, this);
                pRow->ConnectSignals();
                // m_rows owns the rows; the shared linked list only points to them.
                m_rows.push_back(std::move(pRow));
            }
        }
    }
}

// Once the rows are dropped here, the clear in the destructor finds nothing left to do.
void CTrPlDlg::OnDestroy()
{
    m_rows.clear();
}

// A repeated value is ignored. Going back to 0 makes the transposition boxes usable again.
void CTrPlDlg::SetRecordingLock(int nLocked)
{
    if (nLocked == m_nRecordingLock)
        return;
    m_nRecordingLock = nLocked;
    if (m_pMidi && nLocked == 0)
        for (const auto& pRow : m_rows)
            pRow->GetWidget(CTrPlRow::kTranspose)->setEnabled(true);
}

// Without an instrument, the rows of all strips are refreshed. With one, the match is by port and
// channel, so rows of other instruments that share its channel are updated too.
void CTrPlDlg::RefreshRows(const CMidiInstrument* pInstrument, int nFirst, int nLast)
{
    for (CTrPlRow* pRow = CTrPlRow::GetFirst(); pRow; pRow = pRow->GetNext())
        if (!pInstrument || (pRow->GetInstrument() && pRow->GetInstrument()->SamePortAndChannel(pInstrument)))
            pRow->Refresh(nFirst, nLast);
}

// Like RefreshRows, but limited to one track; a null instrument then means all rows of that track.
void CTrPlDlg::RefreshTrackRows(
    const CMidiTrack* pTrack, const CMidiInstrument* pInstrument, int nFirst, int nLast)
{
    for (CTrPlRow* pRow = CTrPlRow::GetFirst(); pRow; pRow = pRow->GetNext())
        if (pRow->GetTrack() == pTrack
            && (!pInstrument
                || (pRow->GetInstrument() && pRow->GetInstrument()->SamePortAndChannel(pInstrument))))
            pRow->Refresh(nFirst, nLast);
}

} // namespace qm
