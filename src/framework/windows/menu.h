// CMenu: a popup menu (a QMenu) filled from the compiled-in menu templates and operated with
// MFC-style item functions that address an item by command id or by position. Command items are
// the one QMQtAction the action manager holds per command id, so a command shows the same
// enabled, checked and text state in every menu, tool bar and shortcut.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"
#include "framework/core/wintypes.h"

#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

#include <vector>

namespace qm {

class CWnd;
class QMQtAction;
struct MenuTemplateItem;

// Menu item flags.
enum : UINT {
    MF_BYCOMMAND = 0x0000,
    MF_ENABLED = 0x0000,
    MF_UNCHECKED = 0x0000,
    MF_STRING = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_BYPOSITION = 0x0400,
    MF_SEPARATOR = 0x0800,
};
// The high word of an OnMenuChar answer.
enum : UINT { MNC_IGNORE = 0, MNC_CLOSE = 1, MNC_EXECUTE = 2, MNC_SELECT = 3 };
constexpr LRESULT MakeMenuCharResult(UINT nAnswer, int nPos = 0)
{
    return LRESULT((nAnswer << 16) | (UINT(nPos) & 0xFFFF));
}

// TrackPopupMenu flags (the menu always opens at the point).
enum : UINT { TPM_LEFTALIGN = 0x0000, TPM_RIGHTBUTTON = 0x0002 };

class CMenu : public QMenu
{
public:
    explicit CMenu(QWidget* pParent = nullptr);
    ~CMenu() override;

    // The menu itself while it lives as a menu; null after DestroyMenu.
    CMenu* GetSafeHmenu() const { return m_hMenu; }
    bool OwnsMenu() const { return m_bOwnsMenu; }

    // Fills the menu from the popup template of the id: 1, or 0 (the menu unchanged) for an id
    // without template.
    int LoadMenu(UINT nIDResource);
    // Gives the menu the title of a popup entry and appends its children; false, with nothing
    // changed, for an entry that is not a popup.
    bool BuildFromTemplate(const MenuTemplateItem& node);
    // Schedules the menu's deletion and forgets the handle: 1, or 0 when already destroyed.
    int DestroyMenu();

    // Runs the menu modally at the screen point; the chosen command runs through its action.
    // The window becomes the menu's owner. Answers 1.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);

    // The window whose OnMenuChar hears the characters that match no item of the menu. Without
    // one set, a sub-menu asks its parent menu and a menu bar's menu the window holding the bar;
    // the main window answers last.
    void SetOwnerWnd(CWnd* pWnd);
    CWnd* GetOwnerWnd() const;

    int GetMenuItemCount() const;
    // The command id at the position: 0 for a separator, -1 for a sub-menu, a plain action or a
    // position outside the menu.
    int GetMenuItemID(int nPos) const;
    // The sub-menu at the position, or null.
    CMenu* GetSubMenu(int nPos) const;
    // Copies the item's text and answers its length; 0 when the item is not found.
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    // Previous state MF_CHECKED or MF_UNCHECKED; -1 when the item is not found.
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    // Previous state MF_ENABLED or MF_GRAYED | MF_DISABLED; -1 when the item is not found.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    // Takes the item's action out of the menu (the action survives): 1, or 0 when not found.
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    // Inserts a separator, or the action of the new command id with the text, before the item:
    // 1, or 0 when the item is not found or the command has no action. Nothing can be appended.
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);

    // The item an item function addresses: by command id (the first command action carrying the
    // id) or, with MF_BYPOSITION, by position (a command action or separator there); null when
    // not found.
    QMQtAction* FindMenuItem(UINT nItem, UINT nFlags) const;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    // True when the owner's answer dealt with the key.
    bool SendMenuChar(QKeyEvent* pEvent);

    CMenu* m_hMenu;
    bool m_bOwnsMenu = false;
    QPointer<QWidget> m_ownerWidget;
};

// The menus of a menu bar, one new parentless CMenu per top-level entry of its template, in order;
// the caller owns them. An id without a template gives an empty list.
std::vector<CMenu*> GetMenuBarTemplate(int nMenuBarId);

// The title row at the top of a context menu: a centred, bold label in the theme's colours.
class QMQtContextMenuTitleAction : public QWidgetAction
{
public:
    QMQtContextMenuTitleAction(const QString& title, QObject* pParent);

    const QString& GetTitle() const { return m_title; }

protected:
    QWidget* createWidget(QWidget* pParent) override;
    void deleteWidget(QWidget* pWidget) override;

private:
    QString m_title;
};

// Puts a title row (UTF-8 text) before the menu's first item.
void AddMenuTitle(QMenu* pMenu, const CString& title);

} // namespace qm
