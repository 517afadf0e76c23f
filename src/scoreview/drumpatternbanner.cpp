/*
 * Lays three buttons out in a single row and lets a button stand in for a menu command. The
 * constructor has the form create the buttons, which are afterwards found by object name through
 * GetButton. BindButtonToCommand then links a button to the action registered for a command id:
 * clicks go to the action, and changes of the action's enabled state come back to the button.
 */
#include "scoreview/drumpatternbanner.h"

#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"

#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

namespace qm {

namespace {

struct DrumPatternBannerForm
{
    QGridLayout* gridLayout = nullptr;
    QPushButton* btnOpenMap = nullptr;
    QPushButton* btnSavePattern = nullptr;
    QPushButton* btnCancel = nullptr;

    // The object name is the key that GetButton searches by, so renaming a button here breaks its
    // lookup.
    static QPushButton* NewBannerButton(QWidget* pParent, const char* pszName, const char* pszText)
    {
        auto* pButton = new QPushButton(QString::fromLatin1(pszText), pParent);
        pButton->setObjectName(QString::fromLatin1(pszName));
        return pButton;
    }

    void setupUi(QWidget* pWidget)
    {
        if (pWidget->objectName().isEmpty())
            pWidget->setObjectName(QStringLiteral("CDrumPatternBanner"));
        pWidget->setWindowTitle(QStringLiteral("Form"));
        pWidget->resize(459, 149);
        pWidget->setAutoFillBackground(true);
        gridLayout = new QGridLayout(pWidget);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        btnOpenMap = NewBannerButton(pWidget, "btnOpenMap", "Open Map");
        btnSavePattern = NewBannerButton(pWidget, "btnSavePattern", "Save Pattern");
        btnCancel = NewBannerButton(pWidget, "btnCancel", "Cancel");
        // The index is the grid column and a null entry becomes an expanding spacer. Spacers in
        // columns 0, 2, 4 and 6 keep the buttons in 1, 3 and 5 evenly spread as the bar widens.
        QWidget* const columns[]
            = { nullptr, btnOpenMap, nullptr, btnSavePattern, nullptr, btnCancel, nullptr };
        for (int nColumn = 0; nColumn < int(std::size(columns)); ++nColumn) {
            if (columns[nColumn])
                gridLayout->addWidget(columns[nColumn], 0, nColumn);
            else
                gridLayout->addItem(
                    new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Expanding), 0, nColumn);
        }
    }
};

} // namespace

CDrumPatternBanner::CDrumPatternBanner(QWidget* pParent)
    : QWidget(pParent)
    , QMQtFormWidgetBase(new QMQtUIImpl<DrumPatternBannerForm>)
{
    m_pUi->setupUi(this);
}

CDrumPatternBanner::~CDrumPatternBanner() = default;

QAbstractButton* CDrumPatternBanner::GetButton(const char* pszName) const
{
    // Gives null when no child button has this name.
    return findChild<QAbstractButton*>(QString::fromLatin1(pszName));
}

void BindButtonToCommand(QAbstractButton* pButton, int nCommandId)
{
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    QMQtAction* pAction = pManager && pButton ? pManager->FindAction(nCommandId) : nullptr;
    if (!pAction) {
        // A button for a command nobody serves would do nothing when pressed.
        if (pButton)
            pButton->setEnabled(false);
        return;
    }
    QObject::connect(pButton, &QAbstractButton::clicked, pAction, [pAction] { pAction->trigger(); });
    // The button is the context object, so Qt drops the connection when the button is destroyed.
    QObject::connect(pAction, &QAction::changed, pButton,
        [pButton, pAction] { pButton->setEnabled(pAction->isEnabled()); });
    // The signal reports later changes only, so the present state is copied once by hand.
    pButton->setEnabled(pAction->isEnabled());
}

} // namespace qm
