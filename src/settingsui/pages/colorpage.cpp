/*
 * Builds the colour page, where each colour has a button and a swatch. The button carries the
 * property's id and the swatch that id plus 16384, which is how the dialog finds the swatch to
 * repaint. A click only passes the button's id to the dialog.
 */
#include "settingsui/pages/colorpage.h"

#include "framework/windows/eventguard.h"
#include "framework/windows/wnd.h"
#include "settingsui/dialogpropertiesmanager.h"

#include "ui_colorpage.h"

namespace qm {

QMQtPropertiesColorPage::QMQtPropertiesColorPage(CDialogPropertiesManager* pManager, QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesColorPage)
{
    m_pUi->setupUi(this);

    // The order of this table is free because every row names its id; note that 1561 belongs to
    // the image background and sits between the hidden voices.
    const struct
    {
        QPushButton* pButton;
        UINT nId;
    } buttons[] = {
        { m_pUi->btnDefColor, 1552 },
        { m_pUi->btnError, 1553 },
        { m_pUi->btn1Voice, 1554 },
        { m_pUi->btn2Voice, 1555 },
        { m_pUi->btn3Voice, 1556 },
        { m_pUi->btn4Voice, 1557 },
        { m_pUi->btnHiddenSymbol, 1558 },
        { m_pUi->btnMargins, 1569 },
        { m_pUi->btnSlurs, 1570 },
        { m_pUi->btn1HiddenVoice, 1559 },
        { m_pUi->btn2HiddenVoice, 1560 },
        { m_pUi->btn3HiddenVoice, 1562 },
        { m_pUi->btn4HiddenVoice, 1563 },
        { m_pUi->btnSelected, 1564 },
        { m_pUi->btnSelectedMeasure, 1568 },
        { m_pUi->btnHighlighted, 1565 },
        { m_pUi->btnHighlightedEvent, 1567 },
        { m_pUi->btnZavBackground, 1566 },
        { m_pUi->btnImageBackground, 1561 },
    };
    for (const auto& entry : buttons)
        CWnd::SetControlId(entry.pButton, entry.nId);
    CWnd::SetControlId(m_pUi->chBoxPrintColors, 1539);

    // The order matters here: ids are handed out by position, so the list must follow the button
    // ids from 1552 to 1570 without a gap.
    QMQtStaticColor* const swatches[] = {
        m_pUi->colorDefColor,
        m_pUi->colorError,
        m_pUi->color1Voice,
        m_pUi->color2Voice,
        m_pUi->color3Voice,
        m_pUi->color4Voice,
        m_pUi->colorHiddenSymbol,
        m_pUi->color1HiddenVoice,
        m_pUi->color2HiddenVoice,
        m_pUi->colorImageBackground,
        m_pUi->color3HiddenVoice,
        m_pUi->color4HiddenVoice,
        m_pUi->colorSelected,
        m_pUi->colorHighlighted,
        m_pUi->colorZavBackground,
        m_pUi->colorHighlightedEvent,
        m_pUi->colorSelectedMeasure,
        m_pUi->colorMargins,
        m_pUi->colorSlurs,
    };
    // 17936 is 1552 + 16384. The tenth swatch, for the image background, thus gets 17945, which is
    // 1561 + 16384.
    UINT nSwatchId = 17936;
    for (QMQtStaticColor* pSwatch : swatches)
        CWnd::SetControlId(pSwatch, nSwatchId++);

    for (const auto& entry : buttons) {
        // Copied so that the slot does not refer to the local table, which is gone once the
        // constructor returns.
        const UINT nId = entry.nId;
        connect(entry.pButton, &QPushButton::clicked, this, GuardedSlot("settings command", [pManager, nId] {
            if (pManager)
                pManager->OnControlCommand(nId);
        }));
    }
}

QMQtPropertiesColorPage::~QMQtPropertiesColorPage()
{
    delete m_pUi;
}

} // namespace qm
