/*
 * Builds Qt menus from template trees and gives their actions an MFC-style interface by position
 * or command id. BuildFromTemplate recurses into popups and inserts the action manager's own
 * actions, not copies, so a change of text, check mark or enabled state shows wherever the same
 * action is used. The calls that read or change an item go through FindMenuItem, which answers
 * only QMQtAction items. Printable keys are offered to the owner window before QMenu handles them.
 */
#include "framework/windows/menu.h"

#include "framework/core/globals.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/wnd.h"
#include "resources/menutemplates.h"
#include "resources/theme.h"

#include <QKeyEvent>
#include <QLabel>

#include <stdexcept>

namespace qm {

namespace {

constexpr UINT kMenuItemNotFound = UINT(-1);
constexpr char kMenuNotImplementedText[] = "NotImpl";

QMQtAction* MenuNewSeparator(QMenu* pMenu)
{
    auto* pSeparator = new QMQtAction(pMenu);
    pSeparator->setSeparator(true);
    return pSeparator;
}

bool MenuActionCarriesId(const QMQtAction* pAction, UINT nId)
{
    return !pAction->isSeparator() && pAction->data().isValid() && UINT(pAction->GetCommandId()) == nId;
}

} // namespace

CMenu::CMenu(QWidget* pParent)
    : QMenu(pParent)
    , m_hMenu(this)
{
}

CMenu::~CMenu()
{
    // A menu that owns itself would schedule its deletion here; the object is already going
    // away, so only the handle is forgotten.
    m_hMenu = nullptr;
}

int CMenu::LoadMenu(UINT nIDResource)
{
    const PopupMenuTemplateResult found = GetPopupMenuTemplate(int(nIDResource));
    if (!found.bFound)
        return 0;
    BuildFromTemplate(found.item);
    m_hMenu = this;
    return 1;
}

bool CMenu::BuildFromTemplate(const MenuTemplateItem& node)
{
    if (node.nKind != MenuItemPopup)
        return false;
    setTitle(node.text);
    for (const MenuTemplateItem& child : node.children) {
        switch (child.nKind) {
        case MenuItemCommand:
            if (const MenuTemplateItem::Callback* pCallback = child.GetCallback()) {
                auto* pAction = new QMQtAction(this);
                pAction->setText(child.text);
                // The slot keeps its own copy of the callback, so a later trigger does not depend
                // on the template node; LoadMenu's template result is only a local.
                const MenuTemplateItem::Callback callback = *pCallback;
                connect(pAction, &QAction::triggered, pAction, GuardedSlot("menu callback", [callback] {
                    if (callback)
                        callback();
                }));
                addAction(pAction);
            } else if (QMQtAction* pAction
                = QMQtActionManager::Instance()->FindAction(int(child.GetCommandId()))) {
                pAction->setText(child.text);
                addAction(pAction);
            } else {
                // The placeholder keeps later items at their template positions. As a plain
                // QAction it has no command id: GetMenuItemID answers -1 and FindMenuItem never
                // returns it.
                addAction(new QAction(QString::fromLatin1(kMenuNotImplementedText), this));
            }
            break;
        case MenuItemSeparator:
            addAction(MenuNewSeparator(this));
            break;
        case MenuItemPopup: {
            auto* pSubMenu = new CMenu(this);
            // A nonzero id refers to another template that fills the submenu; with 0 the children
            // stand in this node. An id without a template still adds an empty submenu, which
            // keeps the positions.
            if (const UINT nTemplateId = child.GetCommandId()) {
                const PopupMenuTemplateResult found = GetPopupMenuTemplate(int(nTemplateId));
                if (found.bFound)
                    pSubMenu->BuildFromTemplate(found.item);
            } else {
                pSubMenu->BuildFromTemplate(child);
            }
            addMenu(pSubMenu);
            break;
        }
        default:
            break;
        }
    }
    return true;
}

int CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return 0;
    // The menu lives on until the event loop deletes it; the cleared handle makes a second call
    // answer 0.
    deleteLater();
    m_hMenu = nullptr;
    return 1;
}

BOOL CMenu::TrackPopupMenu(UINT, int x, int y, CWnd* pWnd, LPCRECT)
{
    // A null window leaves an owner set earlier in place. exec then blocks until the menu closes,
    // and the choice arrives through the action's signal, not through the return value.
    if (pWnd)
        SetOwnerWnd(pWnd);
    exec(QPoint(x, y));
    return 1;
}

void CMenu::SetOwnerWnd(CWnd* pWnd)
{
    m_ownerWidget = pWnd ? pWnd->GetSafeHwnd() : nullptr;
}

CWnd* CMenu::GetOwnerWnd() const
{
    if (m_ownerWidget)
        if (CWnd* pOwner = CWnd::FromHandle(m_ownerWidget))
            return pOwner;
    // A submenu without an owner of its own asks its parent menu, so setting the owner on the top
    // menu serves the whole chain.
    for (QWidget* pParent = parentWidget(); pParent; pParent = pParent->parentWidget()) {
        if (auto* pParentMenu = dynamic_cast<CMenu*>(pParent))
            return pParentMenu->GetOwnerWnd();
        if (CWnd* pWnd = CWnd::FromHandle(pParent))
            return pWnd;
    }
    return AfxGetMainWnd();
}

void CMenu::keyPressEvent(QKeyEvent* pEvent)
{
    // Stays false when the owner's handler throws, so QMenu still gets the key.
    bool bHandled = false;
    RunGuarded("menu character", [&] { bHandled = SendMenuChar(pEvent); });
    if (!bHandled)
        QMenu::keyPressEvent(pEvent);
}

bool CMenu::SendMenuChar(QKeyEvent* pEvent)
{
    const QString text = pEvent->text();
    if (text.size() != 1 || !text[0].isPrint()
        || (pEvent->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    // A character that is some item's mnemonic is the menu's own business.
    const int nKey = int(text[0].toUpper().unicode());
    const QList<QAction*> items = actions();
    for (QAction* pAction : items) {
        if (!pAction->isVisible() || pAction->isSeparator())
            continue;
        // The mnemonic includes the Alt modifier, which is masked off before comparing. For
        // "&Open" that leaves 0x4F, and a typed "o" is upper-cased to 0x4F as well, so QMenu
        // handles it.
        const QKeySequence mnemonic = QKeySequence::mnemonic(pAction->text());
        if (!mnemonic.isEmpty() && (mnemonic[0] & ~int(Qt::KeyboardModifierMask)) == nKey)
            return false;
    }
    CWnd* pOwner = GetOwnerWnd();
    if (!pOwner)
        return false;
    const LRESULT result = pOwner->OnMenuChar(text[0].unicode(), MF_POPUP, this);
    // The high word is the answer and the low word a position: 0x00020003 gives answer 2 for item
    // 3. A position past the end gives a null item.
    const UINT nAnswer = (UINT(result) >> 16) & 0xFFFF;
    const int nPos = int(UINT(result) & 0xFFFF);
    QAction* pItem = nPos < items.size() ? items[nPos] : nullptr;
    switch (nAnswer) {
    case MNC_CLOSE:
        // Walks up through the parent menus, so the whole open chain closes and not just this
        // submenu.
        for (QWidget* pMenu = this; qobject_cast<QMenu*>(pMenu); pMenu = pMenu->parentWidget())
            pMenu->hide();
        return true;
    case MNC_EXECUTE:
        // An unusable item still counts as handled: the menu stays open and QMenu does not see the
        // key.
        if (!pItem || !pItem->isEnabled() || pItem->isSeparator())
            return true;
        if (pItem->menu()) {
            setActiveAction(pItem);
            // The item's rectangle is relative to the menu, so the menu's screen origin is added:
            // a corner at (149, 40) in a menu at (100, 200) opens the submenu at (249, 240).
            pItem->menu()->popup(actionGeometry(pItem).topRight() + mapToGlobal(QPoint()));
            return true;
        }
        // The chain is hidden first, so the command starts with these menus off the screen.
        for (QWidget* pMenu = this; qobject_cast<QMenu*>(pMenu); pMenu = pMenu->parentWidget())
            pMenu->hide();
        pItem->trigger();
        return true;
    case MNC_SELECT:
        if (pItem && !pItem->isSeparator())
            setActiveAction(pItem);
        return true;
    default:
        return false;
    }
}

int CMenu::GetMenuItemCount() const
{
    return actions().size();
}

int CMenu::GetMenuItemID(int nPos) const
{
    const QList<QAction*> items = actions();
    if (nPos < 0 || nPos >= items.size())
        return -1;
    // A submenu's entry is QMenu's own plain QAction, so it answers -1 here, while a separator
    // answers 0.
    const auto* pAction = dynamic_cast<const QMQtAction*>(items[nPos]);
    if (!pAction)
        return -1;
    if (pAction->isSeparator())
        return 0;
    if (!pAction->data().isValid())
        return -1;
    return pAction->GetCommandId();
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    const QList<QAction*> items = actions();
    if (nPos < 0 || nPos >= items.size())
        return nullptr;
    return dynamic_cast<CMenu*>(items[nPos]->menu());
}

QMQtAction* CMenu::FindMenuItem(UINT nItem, UINT nFlags) const
{
    const QList<QAction*> items = actions();
    // Positions count separators and submenus too, but a position holding a plain QAction gives
    // null. By id, the first match wins.
    if (nFlags & MF_BYPOSITION) {
        if (nItem >= UINT(items.size()))
            return nullptr;
        return dynamic_cast<QMQtAction*>(items[int(nItem)]);
    }
    for (QAction* pItem : items) {
        auto* pAction = dynamic_cast<QMQtAction*>(pItem);
        if (pAction && MenuActionCarriesId(pAction, nItem))
            return pAction;
    }
    return nullptr;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    const QMQtAction* pAction = FindMenuItem(nIDItem, nFlags);
    if (!pAction)
        return 0;
    rString = CString(pAction->text());
    return rString.GetLength();
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    // The same flags word carries both the lookup mode and the new state.
    QMQtAction* pAction = FindMenuItem(nIDCheckItem, nCheck);
    if (!pAction)
        return kMenuItemNotFound;
    const UINT nPrevious = pAction->isChecked() ? MF_CHECKED : MF_UNCHECKED;
    const bool bCheck = (nCheck & MF_CHECKED) != 0;
    // A check mark needs a checkable action; QAction ignores setChecked otherwise.
    if (bCheck && !pAction->isCheckable())
        pAction->setCheckable(true);
    pAction->setChecked(bCheck);
    return nPrevious;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    QMQtAction* pAction = FindMenuItem(nIDEnableItem, nEnable);
    if (!pAction)
        return kMenuItemNotFound;
    const UINT nPrevious = pAction->isEnabled() ? MF_ENABLED : (MF_GRAYED | MF_DISABLED);
    // QAction has a single disabled state, so either flag disables the item, and the previous
    // state is reported with both flags set.
    pAction->setEnabled((nEnable & (MF_GRAYED | MF_DISABLED)) == 0);
    return nPrevious;
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    QMQtAction* pAction = FindMenuItem(nPosition, nFlags);
    if (!pAction)
        return 0;
    // Only takes the action out of this menu; the object is not deleted and stays usable in other
    // menus.
    removeAction(pAction);
    return 1;
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    // The new item goes before an existing one; when that is not found, nothing is inserted.
    QMQtAction* pBefore = FindMenuItem(nPosition, nFlags);
    if (!pBefore)
        return 0;
    if (nFlags & MF_SEPARATOR) {
        insertAction(pBefore, MenuNewSeparator(this));
        return 1;
    }
    QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(int(nIDNewItem));
    if (!pAction)
        return 0;
    // Qt first removes an action the menu already holds, so inserting one before itself would lose
    // its place; only its text changes then.
    if (pAction != pBefore)
        insertAction(pBefore, pAction);
    // Texts are UTF-8 like every 8-bit text that meets Qt here, so accented item names survive.
    pAction->setText(QString::fromUtf8(lpszNewItem ? lpszNewItem : ""));
    return 1;
}

std::vector<CMenu*> GetMenuBarTemplate(int nMenuBarId)
{
    std::vector<CMenu*> menus;
    for (const MenuTemplateItem& entry : GetMenuBarTemplateEntries(nMenuBarId)) {
        // The menus have no parent, so the caller must take ownership. Each entry yields one menu,
        // even an empty one when its template is unknown, so the order matches the entries.
        auto* pMenu = new CMenu(nullptr);
        if (const UINT nTemplateId = entry.GetCommandId())
            pMenu->LoadMenu(nTemplateId);
        else
            pMenu->BuildFromTemplate(entry);
        menus.push_back(pMenu);
    }
    return menus;
}

// --- Title row -------------------------------------------------------------------------------------

QMQtContextMenuTitleAction::QMQtContextMenuTitleAction(const QString& title, QObject* pParent)
    : QWidgetAction(pParent)
    , m_title(title)
{
}

QWidget* QMQtContextMenuTitleAction::createWidget(QWidget* pParent)
{
    auto* pLabel = new QLabel(m_title, pParent);
    if (const CTheme* pTheme = GetCurrentTheme()) {
        try {
            pLabel->setStyleSheet(pTheme->GetMenuTitleStyleSheet());
        } catch (const std::out_of_range&) {
            // A theme without the title colours leaves the label in the menu's own style.
        }
    }
    return pLabel;
}

void QMQtContextMenuTitleAction::deleteWidget(QWidget* pWidget)
{
    if (pWidget)
        pWidget->deleteLater();
}

void AddMenuTitle(QMenu* pMenu, const CString& title)
{
    if (!pMenu)
        return;
    auto* pTitle = new QMQtContextMenuTitleAction(title.ToQString(), pMenu);
    const QList<QAction*> items = pMenu->actions();
    // A null anchor makes insertAction append, which puts the title first in an empty menu too.
    pMenu->insertAction(items.isEmpty() ? nullptr : items.first(), pTitle);
}

} // namespace qm
