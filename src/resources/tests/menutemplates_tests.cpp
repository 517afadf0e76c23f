// The menu templates: the structure of the menu bars and popup templates, the lookups and their
// copies, and the About entry.
#include "resources/menutemplates.h"

#include "testdata.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTranslator>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace qm {
namespace {

// A new menu bar also has to be added to the id list of the outline test and to the title table
// further down, which are kept separately.
const int kMenuBarIds[] = { 128, 129, 130, 271, 20483, 20752, 20753 };

QString MenuTestDataPath(const QString& name)
{
    return test::testDataPath("../resources/tests/data/" + name);
}

QString MenuOutlineText(const QString& text)
{
    // Backslashes are doubled first; done later, the step would also double the ones that the tab,
    // line feed and quote replacements put in. The escaping keeps each entry on one outline line.
    QString out = text;
    out.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('"', "\\\"");
    return out;
}

// One line per entry, two blanks of indentation per level:
//   popup <id> "<text>" | command <id> "<text>" | separator | about
void MenuOutline(const std::vector<MenuTemplateItem>& items, int depth, QStringList* pLines)
{
    // Entries are written depth first, so a popup's children follow it directly, one level deeper.
    for (const MenuTemplateItem& item : items) {
        const QString indent(depth * 2, ' ');
        switch (item.nKind) {
        case MenuItemSeparator:
            pLines->append(indent + "separator");
            break;
        case MenuItemPopup:
            // The text is filled in last, so a percent sign in it, as in the zoom steps, is not
            // taken for a place marker.
            pLines->append(
                indent + QString("popup %1 \"%2\"").arg(item.GetCommandId()).arg(MenuOutlineText(item.text)));
            MenuOutline(item.children, depth + 1, pLines);
            break;
        default:
            // Both the id and the text must match. An About entry with a different text is written
            // as an ordinary command and so differs from the outline. Unknown kinds also come
            // through this branch; MenuCheckEntries is what reports them.
            if (item.GetCommandId() == kMenuAboutCommandId && item.text == GetMenuAboutText())
                pLines->append(indent + "about");
            else
                pLines->append(indent
                    + QString("command %1 \"%2\"").arg(item.GetCommandId()).arg(MenuOutlineText(item.text)));
            break;
        }
    }
}

// Every menu bar entry by entry against its outline: the main window's, the score and page-image
// windows', and the MIDI windows' (overview, piano roll and event list; karaoke; the two no window
// asks for).
TEST(MenuTemplates, MenuBarsMatchTheirOutlines)
{
    for (const int id : { 128, 129, 130, 20753, 271, 20752, 20483 }) {
        QFile file(MenuTestDataPath(QString("menubar%1_outline.txt").arg(id)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        QStringList expected = QString::fromUtf8(file.readAll()).split('\n');
        // Line feeds at the end of the file leave empty strings after the split, which would
        // otherwise count as missing entries.
        while (!expected.isEmpty() && expected.last().isEmpty())
            expected.removeLast();

        QStringList actual;
        MenuOutline(GetMenuBarTemplateEntries(id), 0, &actual);
        EXPECT_EQ(actual.size(), expected.size()) << id;
        // The sizes may differ, so the loop stops at the shorter list. The first difference ends
        // the test, because one inserted or dropped entry shifts all lines after it.
        for (int i = 0; i < std::min(actual.size(), expected.size()); ++i) {
            ASSERT_EQ(actual[i].toStdString(), expected[i].toStdString()) << id << " line " << i + 1;
        }
    }
}

TEST(MenuTemplates, MenuBarsByIdAndTheirMenus)
{
    EXPECT_TRUE(GetMenuBarTemplateEntries(131).empty());
    EXPECT_TRUE(GetMenuBarTemplateEntries(0).empty());
    EXPECT_TRUE(GetMenuBarTemplateEntries(-1).empty());
    EXPECT_TRUE(GetMenuBarTemplateEntries(63577).empty()) << "popup templates are not menu bars";

    const struct
    {
        int nId;
        // Top-level titles in order, joined by "|". The ampersand marks the access key and is part
        // of the compared text, so "Playback" and "&Playback" are different titles.
        const char* pszTitles;
    } bars[] = {
        { 128, "&File|&Edit|Playback|&Help" },
        { 129, "&File|&Edit|&View|&Playback|&Window|&Help" },
        { 130, "&File|&Edit|&View|&Window|Playback|&Help" },
        { 20753, "&File|&Edit|&View|&Options|&Playback|&Window|&Help" },
        { 271, "&File|&View|&Options|Playback|&Window|&Help" },
        { 20752, "&File|&Edit|&View|&Options|&Window|&Help" },
        { 20483, "&File|&Edit|&View|&Options|Playback|&Window|&Help" },
    };
    for (const auto& bar : bars) {
        QStringList titles;
        for (const MenuTemplateItem& menu : GetMenuBarTemplateEntries(bar.nId)) {
            titles.append(menu.text);
            EXPECT_EQ(menu.nKind, MenuItemPopup) << bar.nId;
            // Id 0 marks a popup that holds its own children, in contrast to one that refers to a
            // popup template by id.
            EXPECT_EQ(menu.GetCommandId(), 0u) << bar.nId;
            EXPECT_FALSE(menu.HasCallback());
            EXPECT_FALSE(menu.children.empty()) << bar.nId;
        }
        EXPECT_EQ(titles.join('|').toStdString(), bar.pszTitles) << bar.nId;
    }
}

// Checks the rules every entry keeps, and collects the entries of one command id.
void MenuCheckEntries(const std::vector<MenuTemplateItem>& items, UINT nCollect, QStringList* pCollected)
{
    // Works recursively, and only commands are collected, never popups. As commands must have a
    // non-zero id, passing 0 for nCollect checks the rules without collecting from valid entries.
    for (const MenuTemplateItem& item : items) {
        EXPECT_FALSE(item.HasCallback());
        switch (item.nKind) {
        case MenuItemSeparator:
            EXPECT_EQ(item.GetCommandId(), 0u);
            EXPECT_TRUE(item.text.isEmpty());
            EXPECT_TRUE(item.children.empty());
            break;
        case MenuItemPopup:
            EXPECT_FALSE(item.text.isEmpty());
            // A popup takes one of two forms. With an id it names a popup template, which must
            // exist, and has no children of its own; without one it must list its children.
            // "&Zoom" is 63577 in menu bar 129, but 0 with twelve children in menu bar 130.
            if (item.GetCommandId() != 0) {
                EXPECT_TRUE(GetPopupMenuTemplate(int(item.GetCommandId())).bFound) << item.GetCommandId();
                EXPECT_TRUE(item.children.empty());
            } else {
                EXPECT_FALSE(item.children.empty()) << item.text.toStdString();
            }
            // For a popup that names a template this call sees an empty list: the template's own
            // entries are neither checked nor collected from here.
            MenuCheckEntries(item.children, nCollect, pCollected);
            break;
        case MenuItemCommand:
            EXPECT_NE(item.GetCommandId(), 0u);
            EXPECT_FALSE(item.text.isEmpty());
            EXPECT_TRUE(item.children.empty());
            if (item.GetCommandId() == nCollect)
                pCollected->append(item.text);
            break;
        default:
            ADD_FAILURE() << "kind " << item.nKind;
        }
    }
}

TEST(MenuTemplates, EveryMenuBarKeepsTheEntryRules)
{
    EXPECT_EQ(GetMenuAboutText().toStdString(), "&About Quavermont ...");
    for (const int id : kMenuBarIds) {
        QStringList factorySettings;
        // Each pass collects a single id, so the bar is walked once for each of the two commands.
        MenuCheckEntries(GetMenuBarTemplateEntries(id), 64526, &factorySettings);
        QStringList about;
        MenuCheckEntries(GetMenuBarTemplateEntries(id), kMenuAboutCommandId, &about);
        // Comparing whole lists requires exactly one About entry in the bar, at whatever depth; a
        // missing or a second one fails.
        EXPECT_EQ(about, QStringList { GetMenuAboutText() }) << id;
        // The main window's own Help menu words the factory-settings command differently.
        EXPECT_EQ(factorySettings,
            QStringList { id == 128 ? "Reset to Factory Settings..." : "Revert to Factory Settings..." })
            << id;
    }
}

// Searches one level only and returns the first entry whose text matches exactly, ampersands
// included. The pointer leads into the given vector, so that vector must outlive it; callers that
// pass a lookup's result directly depend on the lookup returning a reference to lasting storage.
const MenuTemplateItem* MenuFind(const std::vector<MenuTemplateItem>& items, const QString& text)
{
    for (const MenuTemplateItem& item : items) {
        if (item.text == text)
            return &item;
    }
    return nullptr;
}

TEST(MenuTemplates, SubmenusMadeOfPopupTemplates)
{
    const auto& bar129 = GetMenuBarTemplateEntries(129);
    const MenuTemplateItem* view = MenuFind(bar129, "&View");
    ASSERT_NE(view, nullptr);
    const MenuTemplateItem* zoom = MenuFind(view->children, "&Zoom");
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->nKind, MenuItemPopup);
    EXPECT_EQ(zoom->GetCommandId(), 63577u);
    const MenuTemplateItem* window = MenuFind(bar129, "&Window");
    ASSERT_NE(window, nullptr);
    const MenuTemplateItem* scanView = MenuFind(window->children, "Scan View Window");
    ASSERT_NE(scanView, nullptr);
    // The same id is looked up as a popup template of this title in the test of popup templates
    // below.
    EXPECT_EQ(scanView->GetCommandId(), 380u);

    // Menu bar 130 lists its own twelve zoom steps.
    const MenuTemplateItem* view130 = MenuFind(GetMenuBarTemplateEntries(130), "&View");
    ASSERT_NE(view130, nullptr);
    const MenuTemplateItem* zoom130 = MenuFind(view130->children, "&Zoom");
    ASSERT_NE(zoom130, nullptr);
    EXPECT_EQ(zoom130->GetCommandId(), 0u);
    ASSERT_EQ(zoom130->children.size(), 12u);
    EXPECT_EQ(zoom130->children.front().text, "8%");
    EXPECT_EQ(zoom130->children.back().text, "400%");
    EXPECT_EQ(zoom130->children.back().GetCommandId(), 40281u);
}

TEST(MenuTemplates, ZoomPopupTemplate)
{
    const PopupMenuTemplateResult zoom = GetPopupMenuTemplate(63577);
    ASSERT_TRUE(zoom.bFound);
    EXPECT_EQ(zoom.item.nKind, MenuItemPopup);
    EXPECT_EQ(zoom.item.GetCommandId(), 0u);
    EXPECT_EQ(zoom.item.text, "&Zoom");
    ASSERT_EQ(zoom.item.children.size(), 16u);
    // Starting from 0 makes the first step prove itself positive. A text that is no number
    // converts to 0 and fails the rising check as well.
    int previousPercent = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        const MenuTemplateItem& entry = zoom.item.children[i];
        EXPECT_EQ(entry.nKind, MenuItemCommand);
        // Ids run without a gap from 40270 to 40285: fourteen percentages, then the two fitting
        // commands.
        EXPECT_EQ(entry.GetCommandId(), 40270u + i);
        if (i < 14) {
            ASSERT_TRUE(entry.text.endsWith('%')) << entry.text.toStdString();
            const int percent = entry.text.chopped(1).toInt();
            EXPECT_GT(percent, previousPercent);
            previousPercent = percent;
        }
    }
    EXPECT_EQ(previousPercent, 1600);
    EXPECT_EQ(zoom.item.children[14].text, "Fit page width");
    EXPECT_EQ(zoom.item.children[15].text, "Fit page height");
}

TEST(MenuTemplates, PopupTemplatesByIdWithTitlesAndEntries)
{
    const struct
    {
        int nId;
        const char* pszTitle;
        // Nested submenus appear just as "p"; their contents are not spelled out. Popup template
        // ids and command ids are separate uses of a number: 64754 is both the "&Set Voice"
        // template and its first command.
        const char* pszEntries; // command ids, "-" for a separator, "p" for a submenu
    } popups[] = {
        { 22502, "001", "35025 35027 p 32939 - 906 p p p - 32876" },
        { 63576, "&Palettes", "16384 16387 16386 16385 16389 16390 16388 - 32897 32898 32877 99" },
        { 64754, "&Set Voice", "64754 64755 64756 64757" },
        { 847, "&Line Width", "950 951 952 953 954 955 956 957 958 959 960" },
        { 64332, "Reset Palettes",
            "64313 64314 64315 64316 64317 64318 64319 64320 64321 64322 64323 - 64311 64312" },
        { 64758, "&Symbol Locator", "64268 64269 64270 - 64271 - p 64275" },
        { 380, "Scan View Window", "288 - 64776 64777 - 285 286 287" },
    };
    for (const auto& popup : popups) {
        const PopupMenuTemplateResult result = GetPopupMenuTemplate(popup.nId);
        ASSERT_TRUE(result.bFound) << popup.nId;
        EXPECT_EQ(result.item.text.toStdString(), popup.pszTitle);
        QStringList entries;
        for (const MenuTemplateItem& entry : result.item.children) {
            entries.append(entry.nKind == MenuItemSeparator ? QString("-")
                    : entry.nKind == MenuItemPopup          ? QString("p")
                                                            : QString::number(entry.GetCommandId()));
        }
        EXPECT_EQ(entries.join(' ').toStdString(), popup.pszEntries) << popup.nId;
        QStringList none;
        // The list only satisfies the signature. This call is made for the rule checks, which also
        // descend into the submenus shown as "p" above.
        MenuCheckEntries(result.item.children, 0, &none);
    }
    const PopupMenuTemplateResult palettes = GetPopupMenuTemplate(63576);
    ASSERT_TRUE(palettes.bFound);
    // A doubled ampersand stands for a literal one, and the tab separates the title from the
    // shortcut text.
    EXPECT_EQ(palettes.item.children[3].text, "&Barlines && Repeats\tF5");
    const PopupMenuTemplateResult locator = GetPopupMenuTemplate(64758);
    ASSERT_TRUE(locator.bFound);
    ASSERT_EQ(locator.item.children[6].children.size(), 2u);
    EXPECT_EQ(locator.item.children[6].text, "Local Database");
    EXPECT_EQ(locator.item.children[6].children[0].text, "Clean Up...\tCtrl+N");
}

TEST(MenuTemplates, MissingPopupTemplatesGiveTheDefaultEntry)
{
    // 128 and 129 exist as menu bars but not as popup templates, and 63578 is the number right
    // after the zoom template.
    for (const int id : { 0, 128, 129, -1, 63578 }) {
        const PopupMenuTemplateResult result = GetPopupMenuTemplate(id);
        EXPECT_FALSE(result.bFound) << id;
        // A miss looks like an empty command with id 0, so callers have to test bFound rather than
        // the item.
        EXPECT_EQ(result.item.nKind, MenuItemCommand);
        EXPECT_EQ(result.item.GetCommandId(), 0u);
        EXPECT_FALSE(result.item.HasCallback());
        EXPECT_TRUE(result.item.text.isEmpty());
        EXPECT_TRUE(result.item.children.empty());
    }
}

TEST(MenuTemplates, LookupsReturnIndependentCopies)
{
    PopupMenuTemplateResult first = GetPopupMenuTemplate(22502);
    ASSERT_TRUE(first.bFound);
    // Guards the access to child 2 below.
    ASSERT_GE(first.item.children.size(), 3u);
    // The changes reach three depths: the title, the list of children and the children of a child.
    // A copy that shared any of them with the table would show in the second lookup.
    first.item.text = "changed";
    first.item.children[2].children.clear();
    first.item.children.pop_back();

    const PopupMenuTemplateResult second = GetPopupMenuTemplate(22502);
    EXPECT_EQ(second.item.text, "001");
    // Eleven entries, as in the list for 22502 above, so the pop_back did not reach the table.
    EXPECT_EQ(second.item.children.size(), 11u);
    EXPECT_EQ(second.item.children[2].text, "&Bracketing");
    EXPECT_EQ(second.item.children[2].children.size(), 3u);
}

TEST(MenuTemplates, EntriesWithACallback)
{
    int calls = 0;
    MenuTemplateItem item;
    // The callback counts through a reference to the local variable, so a call made through a
    // copied entry is still seen here.
    item.action = MenuTemplateItem::Callback([&calls] { ++calls; });
    item.text = "Run";
    MenuTemplateItem popup;
    popup.nKind = MenuItemPopup;
    popup.children.push_back(item);

    // Copying the popup copies its children together with their callbacks.
    const MenuTemplateItem copy = popup;
    ASSERT_EQ(copy.children.size(), 1u);
    const MenuTemplateItem& entry = copy.children.front();
    EXPECT_TRUE(entry.HasCallback());
    // An entry with a callback reports command id 0, so code that handles entries has to ask for
    // the callback before it relies on the id.
    EXPECT_EQ(entry.GetCommandId(), 0u);
    ASSERT_NE(entry.GetCallback(), nullptr);
    (*entry.GetCallback())();
    EXPECT_EQ(calls, 1);
    // The popup's own action is not a callback, even though its child has one; the getter then
    // returns a null pointer.
    EXPECT_EQ(popup.GetCallback(), nullptr);
}

// Marks every text it translates, as a translation of the program would change it.
class CMarkingTranslator : public QTranslator
{
public:
    // The base class reports itself empty while no translation file is loaded. This translator
    // makes its texts in code, so it has to say otherwise.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // A null string tells Qt that there is no translation here, and the lookup falls back to
        // the source text. Only texts of the "QObject" context get the brackets.
        if (qstrcmp(context, "QObject") != 0 || !sourceText || !*sourceText)
            return QString();
        return QStringLiteral("[%1]").arg(QString::fromUtf8(sourceText));
    }
};

// The table is built once per process, so the test runs in a process of its own where nothing has
// looked a menu up yet.
TEST(MenuTemplatesTranslation, TextsFollowTheTranslationInstalledBeforeTheFirstLookup)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The threadsafe style starts the test program afresh for the child, so the table is not
    // inherited already built. The child needs an application object for installing the
    // translator. It looks the bar up once with the translator in place and again after removing
    // it; exit code 0 means that the texts were translated and stayed so. The brackets in the
    // About text close before the program's name, which is not translated.
    EXPECT_EXIT(
        {
            static CMarkingTranslator translator;
            QCoreApplication::installTranslator(&translator);
            const std::vector<MenuTemplateItem>& bar = GetMenuBarTemplateEntries(128);
            const bool bTranslated = !bar.empty() && bar.front().text == QStringLiteral("[&File]")
                && GetMenuAboutText() == QStringLiteral("[&About ]Quavermont ...");
            QCoreApplication::removeTranslator(&translator);
            const bool bKept = GetMenuBarTemplateEntries(128).front().text == QStringLiteral("[&File]");
            std::exit(bTranslated && bKept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace qm
