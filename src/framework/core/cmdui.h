// CCmdUI: one command as the user sees it (an action, possibly inside a menu) while its update
// handler decides whether it is enabled, checked and how it is labelled. The class lives below the
// windows, where the command routing reads it; what it changes on the action and the menu is the
// window layer's, which installs it as ICmdUIItems.
#pragma once

#include "framework/core/wintypes.h"

class QAction;
class QWidget;

namespace qm {

class CCmdTarget;

class CCmdUI
{
public:
    CCmdUI() = default;
    virtual ~CCmdUI();

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(const char* lpszText);

    // Runs the update handler of the command on the target; with bDisableIfNoHndler, a command
    // that no update handler took care of is enabled exactly when it has a command handler.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID = 0;
    UINT m_nIndex = 0; // position of the action in its menu
    QAction* m_pAction = nullptr;
    QWidget* m_pMenu = nullptr; // the widget of the menu that holds the action
    void* m_pSubMenu = nullptr; // set when the item opens a sub-menu
    void* m_pParentMenu = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
    UINT m_nIndexMax = 0; // number of actions in the menu
    void* m_pOther = nullptr;
};

// What an update state changes on the action or the menu item it names. Without an installed one
// (a program without widgets) the state keeps only its own flags.
class ICmdUIItems
{
public:
    // Called for a state that is not a sub-menu's item.
    virtual void Enable(CCmdUI& state, bool bOn) = 0;
    // Called for a state that names an action.
    virtual void SetCheck(CCmdUI& state, bool bChecked) = 0;
    virtual void SetText(CCmdUI& state, const char* lpszText) = 0;

protected:
    ~ICmdUIItems() = default;
};

// Installs the display of update states (null: none). The window layer installs its own when the
// program starts; tests may put a recording one in its place.
void SetCmdUIItems(ICmdUIItems* pItems);

} // namespace qm
