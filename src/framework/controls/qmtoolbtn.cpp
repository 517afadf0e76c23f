/*
 * Draws a tool button with images from the current theme and gives it a popup column of
 * alternative buttons. SetCommand is the hub: the sized constructor, Setup and a click in the
 * popup all go through it to change the command id, the images and the default action together.
 * Holding the left button runs a timer whose tick opens the popup, an earlier release stops it,
 * and a right click opens the popup at once. The size has to be fixed before the command is set,
 * because the choice of images depends on it.
 */
#include "framework/controls/qmtoolbtn.h"

#include "framework/controls/qmqttoolbtnstyle.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/wndtimer.h"
#include "resources/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace qm {

namespace {

constexpr int kToolBtnMenuMargin = 3;
constexpr int kToolBtnMenuSpacing = 1;
constexpr int kToolBtnArrowInset = 2;
constexpr int kToolBtnIconStates = 4;

// Loaded once per process and kept to its end (a pixmap must not outlive the application).
const QPixmap& ToolBtnArrowImage(bool bDown)
{
    static const QPixmap* const pUp = new QPixmap(QStringLiteral(":/icons/palettes/expandArrow_up.svg"));
    static const QPixmap* const pDown = new QPixmap(QStringLiteral(":/icons/palettes/expandArrow_down.svg"));
    return bDown ? *pDown : *pUp;
}

} // namespace

// --- QMQtToolBtnMenu ------------------------------------------------------------------------------------

QMQtToolBtnMenu::QMQtToolBtnMenu(CQMToolBtn* pOwner)
    : QWidget(pOwner, Qt::Popup)
    , m_pOwner(pOwner)
    , m_pLayout(new QVBoxLayout(this))
{
    m_pLayout->setContentsMargins(
        kToolBtnMenuMargin, kToolBtnMenuMargin, kToolBtnMenuMargin, kToolBtnMenuMargin);
    m_pLayout->setSpacing(kToolBtnMenuSpacing);
}

QMQtToolBtnMenu::~QMQtToolBtnMenu() = default;

// The layout makes the popup the parent of the button, so the popup owns it and m_buttons holds
// plain pointers.
void QMQtToolBtnMenu::AddButton(CQMToolBtn* pButton)
{
    m_pLayout->addWidget(pButton);
    m_buttons.push_back(pButton);
}

// --- CQMToolBtn ---------------------------------------------------------------------------------------

CQMToolBtn::CQMToolBtn(const QSize& size, int nCommandId, QWidget* pParent, int nIconMode, bool bToolTip)
    : QToolButton(pParent)
    , m_bToolTip(bToolTip)
    , m_nIconMode(nIconMode)
{
    setFixedSize(size);
    SetCommand(nCommandId);
    BindWindow();
    if (!m_bToolTip)
        setToolTip(QString());
}

// Leaves the button without command, images and window binding until Setup runs.
CQMToolBtn::CQMToolBtn(QWidget* pParent)
    : QToolButton(pParent)
{
}

CQMToolBtn::~CQMToolBtn()
{
    // The connection goes first, so a changing action cannot call the lambda while the button is
    // being taken apart.
    QObject::disconnect(m_actionChanged);
    m_timers.clear();
    Detach();
    // The widget must not paint with the style once it is gone.
    if (m_pButtonStyle) {
        setStyle(nullptr);
        delete m_pButtonStyle;
    }
}

void CQMToolBtn::BindWindow()
{
    // Setup may run again on a bound button; the early return keeps the events from being hooked
    // twice.
    if (GetSafeHwnd() == this)
        return;
    Attach(this);
    HookWidgetEvents({ QEvent::MouseButtonPress, QEvent::MouseButtonRelease });
}

void CQMToolBtn::Setup(const QSize& size, int nCommandId, bool bToolTip)
{
    setFixedSize(size);
    m_bToolTip = bToolTip;
    SetCommand(nCommandId);
    BindWindow();
    if (!m_bToolTip)
        setToolTip(QString());
}

bool CQMToolBtn::IsStandardSize() const
{
    return size() == QSize(kStandardToolButtonSize, kStandardToolButtonSize);
}

void CQMToolBtn::ApplyImages(int nIconId, bool bStandardSize)
{
    m_nIconId = nIconId;
    // Without a current theme the four ids stay 0, and the button still gets a style of its own.
    UINT images[kToolBtnIconStates] = {};
    if (CTheme* pTheme = GetCurrentTheme()) {
        for (int state = 0; state < kToolBtnIconStates; ++state)
            images[state] = pTheme->GetIconId(nIconId, state, m_nIconMode, bStandardSize);
    }
    auto* pStyle = new QMQtToolBtnStyle(images[0], images[1], images[2], images[3]);
    // setStyle takes no ownership. The new style is in place before the old one is deleted, so the
    // widget never refers to a freed style.
    setStyle(pStyle);
    delete m_pButtonStyle;
    m_pButtonStyle = pStyle;
}

void CQMToolBtn::SetCommand(int nCommandId)
{
    QObject::disconnect(m_actionChanged);
    if (QAction* pPrevious = defaultAction())
        removeAction(pPrevious);
    m_nCommandId = nCommandId;
    ApplyImages(nCommandId, IsStandardSize());
    QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated();
    QMQtAction* pAction = pManager ? pManager->FindAction(nCommandId) : nullptr;
    // An unknown command, or a manager not yet created, leaves the button with the new id and
    // images but no action.
    if (!pAction)
        return;
    setDefaultAction(pAction);
    setText(QString());
    // Qt copies the action's text and tooltip into the button again whenever the action changes,
    // so both have to be cleared again each time.
    m_actionChanged = connect(pAction, &QAction::changed, this, [this] {
        setText(QString());
        if (!m_bToolTip)
            setToolTip(QString());
    });
}

void CQMToolBtn::SetIconId(int nIconId, bool bStandardSize)
{
    ApplyImages(nIconId, bStandardSize);
}

void CQMToolBtn::SetDropDown(const std::vector<int>& commandIds)
{
    // A second call replaces the popup, and its buttons go with it as its children.
    delete m_pDropDown;
    m_pDropDown = new QMQtToolBtnMenu(this);
    for (int nId : commandIds) {
        auto* pItem = new CQMToolBtn(size(), nId, m_pDropDown, m_nIconMode, true);
        m_pDropDown->AddButton(pItem);
        // The popup is closed, not deleted, since the click being handled comes from one of its
        // children.
        connect(pItem, &QToolButton::clicked, this, GuardedSlot("drop-down button", [this, nId] {
            SetCommand(nId);
            if (m_pDropDown)
                m_pDropDown->close();
        }));
    }
}

void CQMToolBtn::ShowDropDown()
{
    if (!m_pDropDown || !isEnabled())
        return;
    QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
    // A button 30 wide at screen (100, 200) puts the popup at (130, 197); its top margin of 3 then
    // brings the first item level with the button at 200.
    screenRect.translate(width(), -m_pDropDown->GetLayout()->contentsMargins().top());
    m_pDropDown->move(screenRect.topLeft());
    m_pDropDown->show();
}

void CQMToolBtn::OnLButtonDown(UINT, CPoint)
{
    Default(FALSE);
    SetTimer(kToolBtnDropDownTimer, kToolBtnDropDownDelayMs);
}

void CQMToolBtn::OnLButtonUp(UINT, CPoint)
{
    Default(FALSE);
    KillTimer(kToolBtnDropDownTimer);
}

void CQMToolBtn::OnRButtonUp(UINT, CPoint)
{
    ShowDropDown();
}

void CQMToolBtn::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kToolBtnDropDownTimer) {
        Default(FALSE);
        return;
    }
    // The timer would go on ticking until killed; stopping it here opens the popup once for each
    // press.
    KillTimer(kToolBtnDropDownTimer);
    ShowDropDown();
}

void CQMToolBtn::paintEvent(QPaintEvent* pEvent)
{
    QToolButton::paintEvent(pEvent);
    if (!m_pDropDown)
        return;
    const bool bDown = !isEnabled() || isDown() || isChecked();
    const QPixmap& arrow = ToolBtnArrowImage(bDown);
    if (arrow.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(
        width() - arrow.width() - kToolBtnArrowInset, height() - arrow.height() - kToolBtnArrowInset, arrow);
}

} // namespace qm
