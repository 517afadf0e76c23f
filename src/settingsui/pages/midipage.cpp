/*
 * Builds the settings page for the default instruments by system size and the colours of the MIDI
 * channels. The constructor creates the form and stamps ids on its controls; the dialog exchanges
 * the values by those ids, so the page itself keeps none. A click on a channel button goes to the
 * manager as a command with that button's id.
 */
#include "settingsui/pages/midipage.h"

#include "framework/windows/eventguard.h"
#include "settingsui/dialogpropertiesmanager.h"
#include "settingsui/pages/pagesupport.h"
#include "ui_midipage.h"

#include <QtGlobal>

namespace qm {

namespace {
// Channel c (counted from 1) takes the colour property 1283 + c.
constexpr UINT kMidiPageFirstChannelColorId = 1284;
constexpr int kMidiPageChannels = 16;
} // namespace

QMQtPropertiesMidiPage::QMQtPropertiesMidiPage(CDialogPropertiesManager* pManager, QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesMidiPage)
{
    // This creates the widgets, so everything that uses a member of m_pUi has to come after it.
    m_pUi->setupUi(this);
    // The instrument of each staff, by the number of staves per system.
    StampPageControlIds({
        { m_pUi->cb1part1staff, 1872 },
        { m_pUi->cb2part1staff, 1873 },
        { m_pUi->cb2part2staff, 1874 },
        { m_pUi->cb3part1staff, 1875 },
        { m_pUi->cb3part2staff, 1876 },
        { m_pUi->cb3part3staff, 1877 },
        { m_pUi->cb4part1staff, 1878 },
        { m_pUi->cb4part2staff, 1879 },
        { m_pUi->cb4part3staff, 1880 },
        { m_pUi->cb4part4staff, 1881 },
    });
    // Each box is as wide as ten characters, whatever the template names. Qt deprecates the
    // policy in favour of ones that follow the contents, which is what it must not do here.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    for (QComboBox* pCombo : findChildren<QComboBox*>())
        pCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLength);
    QT_WARNING_POP

    QPushButton* const buttons[kMidiPageChannels] = {
        m_pUi->btnChannel1,
        m_pUi->btnChannel2,
        m_pUi->btnChannel3,
        m_pUi->btnChannel4,
        m_pUi->btnChannel5,
        m_pUi->btnChannel6,
        m_pUi->btnChannel7,
        m_pUi->btnChannel8,
        m_pUi->btnChannel9,
        m_pUi->btnChannel10,
        m_pUi->btnChannel11,
        m_pUi->btnChannel12,
        m_pUi->btnChannel13,
        m_pUi->btnChannel14,
        m_pUi->btnChannel15,
        m_pUi->btnChannel16,
    };
    QWidget* const swatches[kMidiPageChannels] = {
        m_pUi->colorChannel1,
        m_pUi->colorChannel2,
        m_pUi->colorChannel3,
        m_pUi->colorChannel4,
        m_pUi->colorChannel5,
        m_pUi->colorChannel6,
        m_pUi->colorChannel7,
        m_pUi->colorChannel8,
        m_pUi->colorChannel9,
        m_pUi->colorChannel10,
        m_pUi->colorChannel11,
        m_pUi->colorChannel12,
        m_pUi->colorChannel13,
        m_pUi->colorChannel14,
        m_pUi->colorChannel15,
        m_pUi->colorChannel16,
    };
    for (int i = 0; i < kMidiPageChannels; ++i) {
        // With i = 0 the button gets 1284 and its swatch 1284 + 16384 = 17668; with i = 15 they
        // get 1299 and 17683. Both arrays must therefore stay in channel order, or a button would
        // change another channel's colour.
        const UINT nId = kMidiPageFirstChannelColorId + UINT(i);
        StampPageControlIds({ { buttons[i], nId }, { swatches[i], nId + kPageCompanionIdBit } });
    }
    // Without a manager the page is still complete and stamped, but its colour buttons have no
    // effect.
    if (!pManager)
        return;
    for (int i = 0; i < kMidiPageChannels; ++i) {
        const UINT nId = kMidiPageFirstChannelColorId + UINT(i);
        // The manager is the context object, so Qt drops the connection when it is destroyed.
        connect(buttons[i], &QPushButton::clicked, pManager,
            GuardedSlot("settings command", [pManager, nId] { pManager->OnControlCommand(nId); }));
    }
}

QMQtPropertiesMidiPage::~QMQtPropertiesMidiPage()
{
    delete m_pUi;
}

} // namespace qm
