/*
 * Sets up the fixed vertical palette bar and gives free functions to fill it, look up its buttons
 * and wire their clicks. Buttons are found through the bar's action list, so alternatives and
 * click handlers reach only buttons already added; add first, then attach and connect.
 */
#include "scoreview/palettebar.h"

#include "framework/controls/qmtoolbtn.h"
#include "resources/theme.h"
#include "settings/propertiesowner.h"
#include "shell/mainframe.h"

#include <QMainWindow>

namespace qm {

namespace {

constexpr int kSymbolSelectionCommand = kCmdSymbolSelection;
constexpr int kLastUsedCommand = kCmdLastUsedTools;
constexpr DWORD kSuppressSelectorSetting = 8377;
constexpr int kPaletteIconVariant = 1;

} // namespace

CPaletteBar::CPaletteBar(QWidget* pMainWindow)
    : QToolBar(pMainWindow)
{
    setMovable(false);
    setFloatable(false);
    setAllowedAreas(Qt::LeftToolBarArea);
    setOrientation(Qt::Vertical);
    // Without a theme the bar keeps its default look; a theme that throws out_of_range for the
    // style sheet gets the plain grey one.
    if (CTheme* pTheme = GetCurrentTheme()) {
        try {
            setStyleSheet(pTheme->GetPaletteBarStyleSheet());
        } catch (const std::out_of_range&) {
            setStyleSheet(QStringLiteral("QToolBar { border: none; background: #ececec; }"));
        }
    }
}

CQMToolBtn* AddPaletteButton(CPaletteBar& bar, int nCommandId, const QSize& size)
{
    auto* pButton = new CQMToolBtn(size, nCommandId, &bar, kPaletteIconVariant, true);
    bar.addWidget(pButton);
    return pButton;
}

void AddPaletteButtons(CPaletteBar& bar, const std::vector<int>& commandIds, const QSize& size)
{
    for (int nId : commandIds)
        AddPaletteButton(bar, nId, size);
}

CQMToolBtn* GetPaletteButtonAt(CPaletteBar& bar, int nIndex)
{
    const QList<QAction*> actions = bar.actions();
    if (nIndex < 0 || nIndex >= actions.size())
        return nullptr;
    // Null also covers an action whose widget is not a palette button, so callers must test for
    // it.
    return dynamic_cast<CQMToolBtn*>(bar.widgetForAction(actions[nIndex]));
}

void AttachButtonAlternatives(CPaletteBar& bar, int nCommandId, const std::vector<int>& commandIds)
{
    for (int i = 0; i < bar.actions().size(); ++i) {
        // Only the first button with the command gets the menu; an unknown command changes
        // nothing.
        if (CQMToolBtn* pButton = GetPaletteButtonAt(bar, i);
            pButton && pButton->GetCommandId() == nCommandId) {
            pButton->AttachMenu(commandIds);
            return;
        }
    }
}

void ConnectPaletteButtons(CPaletteBar& bar)
{
    auto* pMain = dynamic_cast<CMainFrame*>(bar.parentWidget());
    for (int i = 0; i < bar.actions().size(); ++i) {
        CQMToolBtn* pButton = GetPaletteButtonAt(bar, i);
        // These two commands get no click handler here, so clicking them does not bring up the
        // symbol selector through this path.
        if (!pButton || pButton->GetCommandId() == kSymbolSelectionCommand
            || pButton->GetCommandId() == kLastUsedCommand)
            continue;
        // Settings are read at each click, so a change takes effect without reconnecting. Calling
        // this function twice would connect each button twice.
        QObject::connect(pButton, &QToolButton::clicked, pButton, [pMain] {
            const IPropertiesOwner* pSettings = GetSettingsApp();
            if (pMain && !(pSettings && pSettings->GetDialogBool(kSuppressSelectorSetting)))
                pMain->ShowSymbolSelector(true);
        });
    }
}

} // namespace qm
