// The compiled-in menu templates: the menu bars of the main window and the document windows, and
// the popup templates that windows load by id.
#pragma once

#include "framework/core/wintypes.h"

#include <QString>

#include <functional>
#include <variant>
#include <vector>

namespace qm {

enum MenuTemplateItemKind : int {
    MenuItemCommand = 0,
    MenuItemSeparator = 1,
    MenuItemPopup = 2,
};

// One entry of a menu template. A command names its command by id (or holds a callback that its
// action calls instead); a separator holds id 0; a popup holds 0, when its submenu is made of its
// own children, or the id of the popup template its submenu is made of. Copies are deep.
struct MenuTemplateItem
{
    using Callback = std::function<void()>;

    int nKind = MenuItemCommand;
    std::variant<UINT, Callback> action { UINT(0) };
    // Translated display text: "&" before the mnemonic letter, "&&" for one ampersand, and a tab
    // before the key hint. The title of a popup's menu.
    QString text;
    std::vector<MenuTemplateItem> children;

    bool HasCallback() const { return std::holds_alternative<Callback>(action); }
    // The command id; 0 for an entry that holds a callback.
    UINT GetCommandId() const;
    // The callback, or null for an entry that holds a command id.
    const Callback* GetCallback() const;
};

// The entries of a menu bar in display order, each a popup whose children are the menu's entries;
// an empty list for an id without a template. Texts are translated once, when the table is built
// on the first call of either lookup here, so the user-interface language must be installed first.
const std::vector<MenuTemplateItem>& GetMenuBarTemplateEntries(int nMenuBarId);

struct PopupMenuTemplateResult
{
    MenuTemplateItem item; // the popup with the template's title and entries
    bool bFound = false;
};

// A copy of a popup template, or, for an id without one, a default entry (a command with id 0,
// empty text and no children) and the found flag false.
PopupMenuTemplateResult GetPopupMenuTemplate(int nPopupId);

// The command id of the About entry and its text: the translation of "&About ", the product's
// display name and " ...".
constexpr UINT kMenuAboutCommandId = 57664;
const QString& GetMenuAboutText();

} // namespace qm
