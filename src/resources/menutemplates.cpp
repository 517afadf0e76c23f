/*
 * Turns flat rows of constant data, each with a nesting depth, into trees of menu entries. The
 * first lookup builds and translates all of them into one table object that stays unchanged
 * afterwards. Menu bars are handed out by reference to that object, popups as copies.
 */
#include "resources/menutemplates.h"

#include "resources/resourcetabledata.h"
#include "resources/stringtable.h"

#include <QCoreApplication>

#include <map>

namespace qm {

namespace {

// The context must match the one the texts were extracted under, "QObject"; -1 means that no
// plural form is chosen.
QString MenuTemplateTranslate(const char* pszSource)
{
    return QCoreApplication::translate("QObject", pszSource, nullptr, -1);
}

MenuTemplateItem MenuTemplateItemFromRow(const resdata::MenuTemplateRow& row)
{
    MenuTemplateItem item;
    switch (row.nKind) {
    case resdata::MenuRowSeparator:
        item.nKind = MenuItemSeparator;
        break;
    case resdata::MenuRowPopup:
        item.nKind = MenuItemPopup;
        break;
    default:
        item.nKind = MenuItemCommand;
        break;
    }
    item.action = row.nId;
    // An About row ignores its own text, as the product name has to be put in at run time.
    item.text = row.nKind == resdata::MenuRowAbout ? GetMenuAboutText() : MenuTemplateTranslate(row.pszText);
    return item;
}

// Builds the entries of the rows [*pIndex, nRows) whose depth is nDepth, with their children.
std::vector<MenuTemplateItem> MenuTemplateBuildLevel(
    const resdata::MenuTemplateRow* pRows, std::size_t nRows, std::size_t* pIndex, unsigned nDepth)
{
    // The index is shared with the recursive calls, so each level goes on where its children
    // stopped. Depths 0, 1, 1, 0 give two entries, the first with two children. Depths must rise
    // one at a time: after a step from 0 to 2 neither level accepts the row, and the build ends
    // there.
    std::vector<MenuTemplateItem> items;
    while (*pIndex < nRows && pRows[*pIndex].nDepth == nDepth) {
        items.push_back(MenuTemplateItemFromRow(pRows[*pIndex]));
        ++*pIndex;
        if (*pIndex < nRows && pRows[*pIndex].nDepth > nDepth)
            items.back().children = MenuTemplateBuildLevel(pRows, nRows, pIndex, nDepth + 1);
    }
    return items;
}

std::vector<MenuTemplateItem> MenuTemplateBuildBlock(const resdata::MenuTemplateBlock& block)
{
    std::size_t index = 0;
    return MenuTemplateBuildLevel(block.pRows, block.nRows, &index, 0);
}

struct MenuTemplateTables
{
    std::map<int, std::vector<MenuTemplateItem>> menuBars;
    std::map<int, MenuTemplateItem> popups;
};

const MenuTemplateTables& MenuTemplateGetTables()
{
    static const MenuTemplateTables tables = [] {
        // The About text is cached on its own; asking for it here has it translated no later than
        // the tables, even if no row uses it.
        GetMenuAboutText();
        MenuTemplateTables built;
        for (std::size_t i = 0; i < resdata::kMenuBarsSize; ++i)
            built.menuBars.emplace(resdata::kMenuBars[i].nId, MenuTemplateBuildBlock(resdata::kMenuBars[i]));
        for (std::size_t i = 0; i < resdata::kPopupTemplatesSize; ++i) {
            std::vector<MenuTemplateItem> popup = MenuTemplateBuildBlock(resdata::kPopupTemplates[i]);
            // A popup block counts only when its rows form exactly one top-level entry; for any
            // other block the id stays unknown. emplace keeps the first of two blocks with the
            // same id.
            if (popup.size() == 1)
                built.popups.emplace(resdata::kPopupTemplates[i].nId, std::move(popup.front()));
        }
        return built;
    }();
    return tables;
}

} // namespace

UINT MenuTemplateItem::GetCommandId() const
{
    // get_if gives null when the variant holds the callback.
    const UINT* id = std::get_if<UINT>(&action);
    return id ? *id : 0;
}

const MenuTemplateItem::Callback* MenuTemplateItem::GetCallback() const
{
    return std::get_if<Callback>(&action);
}

const QString& GetMenuAboutText()
{
    // QT_TRANSLATE_NOOP only marks the literal for extraction; the translation happens in the call
    // around it.
    static const QString text = MenuTemplateTranslate(QT_TRANSLATE_NOOP("QObject", "&About "))
        + QString::fromUtf8(GetProductDisplayName()) + QString::fromUtf8(" ...");
    return text;
}

const std::vector<MenuTemplateItem>& GetMenuBarTemplateEntries(int nMenuBarId)
{
    // Lets an unknown id return a reference that outlives the call.
    static const std::vector<MenuTemplateItem> none;
    const MenuTemplateTables& tables = MenuTemplateGetTables();
    const auto it = tables.menuBars.find(nMenuBarId);
    return it == tables.menuBars.end() ? none : it->second;
}

PopupMenuTemplateResult GetPopupMenuTemplate(int nPopupId)
{
    PopupMenuTemplateResult result;
    const MenuTemplateTables& tables = MenuTemplateGetTables();
    const auto it = tables.popups.find(nPopupId);
    if (it != tables.popups.end()) {
        result.item = it->second;
        result.bFound = true;
    }
    return result;
}

} // namespace qm
