/*
 * Builds the playback page and keeps two slider labels in step with their sliders. The constructor
 * stamps the ids, and on each value change the manager looks the slider up by its id and rewrites
 * the label. The id given to PlaybackPageFollowSlider must therefore be the one stamped on the
 * same slider.
 */
#include "settingsui/pages/playbackpage.h"

#include "framework/controls/sliderctrl.h"
#include "framework/windows/eventguard.h"
#include "settingsui/dialogpropertiesmanager.h"
#include "settingsui/pages/pagesupport.h"
#include "ui_playbackpage.h"

namespace qm {

namespace {

// The next id up belongs to the label: 8324 is the slider and 8325 its label, 8326 and 8327 the
// velocity pair.
constexpr UINT kPlaybackPageStartTimeId = 8324;
constexpr UINT kPlaybackPageVelocityId = 8326;

// Every move of the slider refreshes its value label (the static control one id higher) through
// the dialog, whether it moved by mouse, keyboard or data exchange.
void PlaybackPageFollowSlider(QSlider* pSlider, CDialogPropertiesManager* pManager, UINT nId)
{
    QObject::connect(
        pSlider, &QSlider::valueChanged, pManager, GuardedSlot("slider text", [pManager, nId](int) {
            // The lookup is repeated at each change; if it finds nothing or no CSliderCtrl, the
            // cast gives null and the label is left alone.
            if (auto* pSliderCtrl = dynamic_cast<CSliderCtrl*>(pManager->GetDlgItem(int(nId))))
                pManager->UpdateSliderText(pSliderCtrl);
        }));
}

} // namespace

QMQtPropertiesPlaybackPage::QMQtPropertiesPlaybackPage(CDialogPropertiesManager* pManager, QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesPlaybackPage)
{
    m_pUi->setupUi(this);
    StampPageControlIds({
        { m_pUi->comboBoxTimeSignature, 8321 },
        { m_pUi->checkBoxSwingPairs, 8322 },
        { m_pUi->checkBoxModifyRandomly, 8323 },
        { m_pUi->sliderStartTime, kPlaybackPageStartTimeId },
        { m_pUi->labelStartTime, kPlaybackPageStartTimeId + 1 },
    });
    if (pManager)
        PlaybackPageFollowSlider(m_pUi->sliderStartTime, pManager, kPlaybackPageStartTimeId);
    StampPageControlIds({
        { m_pUi->sliderVelocity, kPlaybackPageVelocityId },
        { m_pUi->labelVelocity, kPlaybackPageVelocityId + 1 },
    });
    if (pManager)
        PlaybackPageFollowSlider(m_pUi->sliderVelocity, pManager, kPlaybackPageVelocityId);
    StampPageControlIds({ { m_pUi->checkApplyDynamics, 8388 } });
}

QMQtPropertiesPlaybackPage::~QMQtPropertiesPlaybackPage()
{
    delete m_pUi;
}

} // namespace qm
