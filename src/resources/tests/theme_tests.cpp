// The colour themes: their roles in both themes, colour values, the style sheets they build and
// the application palette they fill.
#include "resources/theme.h"
#include "settings/propertiesowner.h"

#include "testdata.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QStringList>
#include <QTextStream>

#include <memory>
#include <stdexcept>
#include <utility>

namespace qm {
namespace {

// The tables sit with the resources tests, so the name is joined to a path that climbs one level
// before testDataPath() resolves it.
QString ThemeTestDataPath(const QString& name)
{
    return test::testDataPath("../resources/tests/data/" + name);
}

// Installs a theme as the current one for the life of the object.
class ScopedCurrentTheme
{
public:
    // The member initialiser reads the old theme before the body replaces it, so the destructor
    // can put it back. Neither theme is owned: pTheme must outlive this object, so the tests
    // declare the theme first and the guard after it.
    explicit ScopedCurrentTheme(CTheme* pTheme)
        : m_pPrevious(GetCurrentTheme())
    {
        SetCurrentTheme(pTheme);
    }
    // Guards in nested scopes end in reverse order, so each one restores what it found, including
    // nullptr when no theme was set.
    ~ScopedCurrentTheme() { SetCurrentTheme(m_pPrevious); }

private:
    CTheme* m_pPrevious;
};

// Sets the application palette for the life of the object.
class ScopedApplicationPalette
{
public:
    // Takes a copy of the palette in force before replacing it. The copy is held by value, so
    // later changes to the application palette do not reach it.
    explicit ScopedApplicationPalette(const QPalette& palette)
        : m_previous(QGuiApplication::palette())
    {
        QGuiApplication::setPalette(palette);
    }
    ~ScopedApplicationPalette() { QGuiApplication::setPalette(m_previous); }

private:
    QPalette m_previous;
};

// Compares both themes with a table of tab-separated rows: role number, name for failure messages,
// light value and dark value. Blank lines and lines that start with # are skipped and do not count
// as rows.
TEST(Theme, RolesOfBothThemes)
{
    QFile file(ThemeTestDataPath("theme_roles.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << file.fileName().toStdString();
    const CLightTheme light;
    const CDarkTheme dark;
    const QPalette palette = QGuiApplication::palette();
    int rows = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = line.split('\t');
        // This has to be an ASSERT: the code below indexes fields 0 to 3, which a shorter line
        // would not have.
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        const auto role = ThemeColorRole(fields[0].toInt());
        // The running row count is also the expected role number, so a missing, repeated or
        // swapped row fails here. Together with the total after the loop, the table has to cover 0
        // to kThemeColorRoleCount - 1.
        EXPECT_EQ(int(role), rows) << "roles in order";
        ++rows;
        // The first pair spells out its type because the element type of the list is deduced from
        // it; the braced second pair then converts to that type.
        for (const auto& [theme, expected] :
            { std::pair<const CTheme*, QString>(&light, fields[2]), { &dark, fields[3] } }) {
            const QColor color = theme->GetColor(role);
            // QColor::name() gives #rrggbb without alpha, so the comparison below would miss a
            // translucent colour.
            EXPECT_EQ(color.alpha(), 255) << fields[1].toStdString();
            // The word "kept" in place of a value marks a highlight role, which the theme tables
            // do not assign. The expected colour is then the one in the active group of the
            // application palette.
            if (expected == "kept") {
                const QPalette::ColorRole paletteRole
                    = role == HighlightColor ? QPalette::Highlight : QPalette::HighlightedText;
                EXPECT_EQ(color, palette.color(QPalette::Active, paletteRole)) << fields[1].toStdString();
            } else {
                EXPECT_EQ(color.name(), expected) << fields[1].toStdString();
            }
        }
    }
    EXPECT_EQ(rows, kThemeColorRoleCount);
}

// Shows that the highlight colours are captured while a theme is constructed. Two colours that
// differ from each other are used, so that swapping the background and text roles would fail.
TEST(Theme, HighlightRolesFollowThePlatformPaletteAtConstruction)
{
    QPalette platform = QGuiApplication::palette();
    platform.setColor(QPalette::Active, QPalette::Highlight, QColor("#123456"));
    platform.setColor(QPalette::Active, QPalette::HighlightedText, QColor("#fedcba"));
    std::unique_ptr<CLightTheme> light;
    std::unique_ptr<CDarkTheme> dark;
    {
        // The themes are built under the altered palette but live on the heap, so they outlast
        // this scope. The checks below run after the old palette is back, and a theme that read
        // the palette on each call would fail them.
        ScopedApplicationPalette scoped(platform);
        light = std::make_unique<CLightTheme>();
        dark = std::make_unique<CDarkTheme>();
    }
    // The two pointers have different types, so both are cast to the base to give the list one
    // element type.
    for (const CTheme* theme :
        { static_cast<const CTheme*>(light.get()), static_cast<const CTheme*>(dark.get()) }) {
        EXPECT_EQ(theme->GetColor(HighlightColor).name(), "#123456");
        EXPECT_EQ(theme->GetColor(HighlightedTextColor).name(), "#fedcba");
        QPalette filled;
        theme->ApplyToPalette(filled);
        // The theme stores a single highlight pair, read from the active group, and
        // ApplyToPalette() writes it to all three groups, the disabled one included.
        for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
            EXPECT_EQ(filled.color(group, QPalette::Highlight).name(), "#123456") << group;
            EXPECT_EQ(filled.color(group, QPalette::HighlightedText).name(), "#fedcba") << group;
        }
    }
}

// Covers the first number past the last role (the roles run from 0 to 27), a negative number and
// one far outside. GetColor() looks the role up with at(), which throws instead of returning a
// default colour.
TEST(Theme, UnknownRolesThrow)
{
    CLightTheme light;
    const CDarkTheme dark;
    for (const int role : { 28, -1, 1000 }) {
        EXPECT_THROW(light.GetColor(ThemeColorRole(role)), std::out_of_range) << role;
        EXPECT_THROW(dark.GetColor(ThemeColorRole(role)), std::out_of_range) << role;
    }
    // The theme is needed here: with no current theme GetThemeColorRef() returns 0 before it looks
    // at the role, and nothing would be thrown. It is also why light is not const, as the setter
    // takes a non-const pointer.
    ScopedCurrentTheme current(&light);
    EXPECT_THROW(GetThemeColorRef(ThemeColorRole(28)), std::out_of_range);
}

// A theme with one translucent colour, to see the alpha part of the colour value.
class TranslucentTestTheme : public CLightTheme
{
public:
    // Runs after the CLightTheme constructor has filled the roles, so this replaces the opaque
    // white row colour with one of alpha 55.
    TranslucentTestTheme() { SetColor(RowColor, QColor(0x12, 0x34, 0x56, 55)); }
};

// Each block installs another theme, and its guard restores the previous state before the next
// block starts. The first block pins the result without a theme, which is 0, the same value as
// opaque black.
TEST(Theme, ColourValuesOfTheCurrentTheme)
{
    {
        ScopedCurrentTheme none(nullptr);
        EXPECT_EQ(GetThemeColorRef(AccentColor), 0u);
    }
    CLightTheme light;
    CDarkTheme dark;
    TranslucentTestTheme translucent;
    {
        ScopedCurrentTheme current(&light);
        EXPECT_EQ(GetCurrentTheme(), &light);
        // The colour value holds red in the lowest byte and blue in the third, the reverse of the
        // #rrggbb text: #0b74c3 becomes 0x00C3740B.
        EXPECT_EQ(GetThemeColorRef(AccentColor), 0x00C3740Bu);
        EXPECT_EQ(GetThemeColorRef(BaseColor), 0x00FFFFFFu);
        EXPECT_EQ(GetThemeColorRef(TextColor), 0x003A393Au);
    }
    {
        ScopedCurrentTheme current(&dark);
        EXPECT_EQ(GetThemeColorRef(BaseColor), 0x001E1E1Eu);
        EXPECT_EQ(GetThemeColorRef(GroupMark1Color), 0x00009090u);
    }
    {
        ScopedCurrentTheme current(&translucent);
        // The top byte holds 255 minus alpha, so opaque colours have 0 there. For alpha 55 it is
        // 255 - 55 = 200 = 0xC8, followed by blue 0x56, green 0x34 and red 0x12.
        EXPECT_EQ(GetThemeColorRef(RowColor), 0xC8563412u);
    }
}

// Kinds 1 and 2 have property ids of their own in each theme. Kind 0 and numbers that match no
// case, here 5 and -1, share the default id.
TEST(Theme, UserColourSettingsOfEachTheme)
{
    const CLightTheme light;
    const CDarkTheme dark;
    const struct
    {
        int nKind;
        UINT nLight;
        UINT nDark;
    } kinds[]
        = { { 0, 1445, 8385 }, { 1, 1446, 8386 }, { 2, 1447, 8387 }, { 5, 1445, 8385 }, { -1, 1445, 8385 } };
    for (const auto& k : kinds) {
        EXPECT_EQ(light.GetColorPropertyId(k.nKind), k.nLight) << k.nKind;
        EXPECT_EQ(dark.GetColorPropertyId(k.nKind), k.nDark) << k.nKind;
    }
}

// Follows a user colour through the settings object: the theme turns the kind into a property id
// and the value is read and written there, which is why the methods can be const on a const theme.
TEST(Theme, UserColoursLiveInTheProgramSettings)
{
    const CLightTheme light;
    // GetUserColor() and SetUserColor() take the kind by non-const reference, so a named variable
    // is needed; the enumerator itself could not be passed.
    int nKind = UserColorCurrentLyric;
    EXPECT_EQ(light.GetUserColor(nKind), 0u); // no settings yet
    light.SetUserColor(nKind, 0x123456); // nothing to store it in

    IPropertiesOwner settings;
    settings.CreateDialogProperties(false);
    // 1446 is the light theme's id for the current lyric colour. It is registered with a start
    // value, so the read below must return 0x00FF00 and not the 0 that stands for a missing
    // setting.
    settings.AddDword(1446, false, 0x00FF00);
    SetSettingsApp(&settings);
    EXPECT_EQ(light.GetUserColor(nKind), 0x00FF00u);
    light.SetUserColor(nKind, 0x123456);
    EXPECT_EQ(settings.GetDialogDword(1446), 0x123456u);
    int nOther = UserColorLyricText; // not registered: reads as 0, writes nothing
    EXPECT_EQ(light.GetUserColor(nOther), 0u);
    // The settings object is a local variable, so it is detached before it goes out of scope;
    // later tests then start without settings again.
    SetSettingsApp(nullptr);
}

// One row of the style sheet test: a label for failure messages, a function that builds the sheet
// from a theme, and the full text expected from the light and the dark theme.
struct StyleSheetCase
{
    const char* pszWhat;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    QString (*build)(const CTheme&);
    const char* pszLight;
    const char* pszDark;
};

// Compares whole sheets character for character, so a change of spacing, tabs or line ends in a
// template fails as well as a wrong colour. Each builder runs on both themes, which exposes a
// colour left fixed in a template.
TEST(Theme, StyleSheetsOfBothThemes)
{
    const StyleSheetCase cases[] = {
        { "separator", [](const CTheme& t) { return t.GetSeparatorStyleSheet(2, 30); },
            "QFrame[frameShape=\"5\"] {    border: none;    background: #cccccc;    min-width: 2px;    "
            "max-width: 2px;    min-height: 30px;    max-height: 30px; }",
            "QFrame[frameShape=\"5\"] {    border: none;    background: #757575;    min-width: 2px;    "
            "max-width: 2px;    min-height: 30px;    max-height: 30px; }" },
        { "tab bar", [](const CTheme& t) { return t.GetTabBarStyleSheet(); },
            "QWidget {background: #0b74c3;}", "QWidget {background: #494949;}" },
        { "tab page", [](const CTheme& t) { return t.GetTabPageStyleSheet(); },
            "QWidget {background: #ececec;}", "QWidget {background: #3a3a3a;}" },
        { "tab widget", [](const CTheme& t) { return t.GetTabWidgetStyleSheet(); },
            "QTabWidget:pane { background: #0b74c3;}\n"
            "QTabWidget::tab-bar { height: 38px; left: 58px;}\n"
            "QTabBar::tab { background: #0b74c3; color: #ececec; border-top-left-radius: 5px; "
            "border-top-right-radius: 5px;\tmin-width: 144px; min-height: 38px;}\n"
            "QTabBar::tab:selected { background: #ececec; color: #0b74c3; }\n"
            "QTabBar::tab:hover:!selected { background: #1f5074;}\n"
            "QTabBar::tab:disabled { background: #0b74c3; color: #78a5d6;}",
            "QTabWidget:pane { background: #494949;}\n"
            "QTabWidget::tab-bar { height: 38px; left: 58px;}\n"
            "QTabBar::tab { background: #494949; color: #dddddd; border-top-left-radius: 5px; "
            "border-top-right-radius: 5px;\tmin-width: 144px; min-height: 38px;}\n"
            "QTabBar::tab:selected { background: #3a3a3a; color: #dddddd; }\n"
            "QTabBar::tab:hover:!selected { background: #424242;}\n"
            "QTabBar::tab:disabled { background: #494949; color: #777777;}" },
        { "menu title", [](const CTheme& t) { return t.GetMenuTitleStyleSheet(); },
            "QLabel { qproperty-alignment: AlignCenter; background: #0b74c3; center; font: bold; color: "
            "#ececec; }",
            "QLabel { qproperty-alignment: AlignCenter; background: #494949; center; font: bold; color: "
            "#dddddd; }" },
        { "tool buttons", [](const CTheme& t) { return t.GetToolButtonStyleSheet(); },
            "QToolButton { color: #3a393a; border: 1px solid #d3d3d3; background-color: #ececec;}\n"
            "QToolButton:hover { color: #3a393a; border: 1px solid #b3b3b3; background-color: #cccccc;}\n"
            "QToolButton:checked { color: #ffffff; border: 1px solid #0b74c3; background-color: #0b74c3;}\n"
            "QToolButton:pressed { color: #ffffff; border: 1px solid #0b74c3; background-color: #0b74c3;}\n"
            "QToolButton:disabled { color: #939393; border: 1px solid #d3d3d3; background-color: #ececec;}\n",
            "QToolButton { color: #dddddd; border: 1px solid #525252; background-color: #3a3a3a;}\n"
            "QToolButton:hover { color: #dddddd; border: 1px solid #525252; background-color: #2e2e2e;}\n"
            "QToolButton:checked { color: #dddddd; border: 1px solid #0b74c3; background-color: #212121;}\n"
            "QToolButton:pressed { color: #dddddd; border: 1px solid #0b74c3; background-color: #212121;}\n"
            "QToolButton:disabled { color: #777777; border: 1px solid #525252; background-color: "
            "#3a3a3a;}\n" },
        { "palette bar", [](const CTheme& t) { return t.GetPaletteBarStyleSheet(); },
            "QToolBar { border:none; background: #ececec; }",
            "QToolBar { border:none; background: #3a3a3a; }" },
        { "status bar", [](const CTheme& t) { return t.GetStatusBarStyleSheet(); },
            "QStatusBar { background-color: #ececec; }", "QStatusBar { background-color: #3a3a3a; }" },
    };
    const CLightTheme light;
    const CDarkTheme dark;
    for (const StyleSheetCase& c : cases) {
        EXPECT_EQ(c.build(light).toStdString(), c.pszLight) << c.pszWhat;
        EXPECT_EQ(c.build(dark).toStdString(), c.pszDark) << c.pszWhat;
    }
    // Width and height each fill a minimum and a maximum, hence two matches. The space before 0px
    // keeps a number that merely ends in 0, such as 30px, from matching.
    EXPECT_EQ(light.GetSeparatorStyleSheet(7, 0).count("7px"), 2);
    EXPECT_EQ(light.GetSeparatorStyleSheet(7, 0).count(" 0px"), 2);
}

// Checks which theme role ends up in which palette role, for the three colour groups. Highlight
// and tool tip rows name the same role twice because they have no separate disabled colour.
TEST(Theme, ApplicationPaletteOfBothThemes)
{
    using P = QPalette;
    const struct
    {
        P::ColorRole paletteRole;
        ThemeColorRole active;
        ThemeColorRole disabled;
    } mapping[] = {
        { P::WindowText, TextColor, DisabledTextColor },
        { P::Button, WindowColor, DisabledWindowColor },
        { P::Light, WindowColor, DisabledWindowColor },
        { P::Midlight, WindowColor, DisabledWindowColor },
        { P::Dark, DarkColor, DisabledDarkColor },
        { P::Mid, WindowColor, DisabledWindowColor },
        { P::Text, TextColor, DisabledTextColor },
        { P::ButtonText, TextColor, DisabledTextColor },
        { P::Base, BaseColor, DisabledBaseColor },
        { P::Window, WindowColor, DisabledWindowColor },
        { P::Shadow, DarkColor, DisabledDarkColor },
        { P::Highlight, HighlightColor, HighlightColor },
        { P::HighlightedText, HighlightedTextColor, HighlightedTextColor },
        { P::ToolTipBase, ToolTipBaseColor, ToolTipBaseColor },
        { P::ToolTipText, ToolTipTextColor, ToolTipTextColor },
        { P::PlaceholderText, TextColor, DisabledTextColor },
    };
    // ApplyToPalette() must leave these roles as the caller had them, so they are expected to keep
    // the marker colour.
    const P::ColorRole untouched[] = { P::BrightText, P::Link, P::LinkVisited, P::AlternateBase };
    const QColor sentinel("#010203");

    const CLightTheme light;
    const CDarkTheme dark;
    for (const CTheme* theme : { static_cast<const CTheme*>(&light), static_cast<const CTheme*>(&dark) }) {
        QPalette palette;
        // Fills the palette with a colour that neither theme uses. A role that ApplyToPalette()
        // skipped then shows up as a mismatch instead of matching a platform default by chance.
        for (int group = 0; group < P::NColorGroups; ++group) {
            for (int role = 0; role < P::NColorRoles; ++role)
                palette.setColor(P::ColorGroup(group), P::ColorRole(role), sentinel);
        }
        theme->ApplyToPalette(palette);
        for (const auto& m : mapping) {
            for (const auto group : { P::Active, P::Inactive, P::Disabled }) {
                const ThemeColorRole role = group == P::Disabled ? m.disabled : m.active;
                EXPECT_EQ(palette.color(group, m.paletteRole), theme->GetColor(role))
                    << "palette role " << m.paletteRole << " group " << group;
                // Comparing colours alone would not notice a patterned or empty brush, so the
                // style is checked as well.
                EXPECT_EQ(palette.brush(group, m.paletteRole).style(), Qt::SolidPattern);
            }
        }
        for (const auto role : untouched) {
            for (const auto group : { P::Active, P::Inactive, P::Disabled })
                EXPECT_EQ(palette.color(group, role), sentinel) << role;
        }
    }
    // The loop above compares the palette with GetColor(), so a wrong theme value would pass
    // there. These three literals tie one colour in each group to a fixed value.
    QPalette palette;
    light.ApplyToPalette(palette);
    EXPECT_EQ(palette.color(P::Active, P::Window).name(), "#ececec");
    EXPECT_EQ(palette.color(P::Disabled, P::Text).name(), "#939393");
    EXPECT_EQ(palette.color(P::Inactive, P::Dark).name(), "#cccccc");
}

} // namespace
} // namespace qm
