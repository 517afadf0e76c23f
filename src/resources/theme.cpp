/*
 * Holds the colours of the light and the dark theme and turns them into style sheets, palette
 * entries and colour values. The base constructor first fills most roles from the application
 * palette and fixed defaults; the concrete theme then overwrites them from a shared table, leaving
 * the two highlight roles as the platform gave them. All output goes through GetColor(), so a role
 * changed with SetColor() shows in the next sheet or palette built, but not in those already
 * handed out. One global pointer names the current theme, and user colours are kept in the program
 * settings under ids that differ by theme.
 */
#include "resources/theme.h"

#include "framework/gdi/colorref.h"
#include "settings/propertiesowner.h"

#include "resources/commandicontable.h"

#include <QGuiApplication>
#include <QPalette>

#include <atomic>

namespace qm {

namespace {

// Not an owner: whoever sets a theme must keep it alive until another one, or nullptr, is set. The
// atomic covers the pointer and not the colours of the theme behind it.
std::atomic<CTheme*> g_themeCurrent { nullptr };

// The colours that the concrete themes assign, in the order they assign them.
struct ThemeRoleColors
{
    ThemeColorRole role;
    const char* pszLight;
    const char* pszDark;
};

// HighlightColor and HighlightedTextColor are left out on purpose of this table's users: both
// constructors walk it, so a row for either role would replace the platform's selection colours.
constexpr ThemeRoleColors kThemeRoleColors[] = {
    { BaseColor, "#ffffff", "#1e1e1e" },
    { TextColor, "#3a393a", "#dddddd" },
    { CheckedTextColor, "#ffffff", "#dddddd" },
    { WindowColor, "#ececec", "#3a3a3a" },
    { DarkColor, "#cccccc", "#757575" },
    { AccentColor, "#0b74c3", "#494949" },
    { AccentHoverColor, "#1f5074", "#424242" },
    { AccentTextColor, "#ececec", "#dddddd" },
    { SelectedTabTextColor, "#0b74c3", "#dddddd" },
    { DisabledTabTextColor, "#78a5d6", "#777777" },
    { RowColor, "#ffffff", "#494949" },
    { AlternateRowColor, "#ececec", "#3a3a3a" },
    { ButtonBorderColor, "#d3d3d3", "#525252" },
    { HoverBackgroundColor, "#cccccc", "#2e2e2e" },
    { HoverBorderColor, "#b3b3b3", "#525252" },
    { CheckedBackgroundColor, "#0b74c3", "#212121" },
    { CheckedBorderColor, "#0b74c3", "#0b74c3" },
    { DisabledTextColor, "#939393", "#777777" },
    { DisabledBaseColor, "#ececec", "#303030" },
    { DisabledWindowColor, "#ececec", "#303030" },
    { DisabledDarkColor, "#3a393a", "#4f4f4f" },
    { ToolTipBaseColor, "#ffffc0", "#ffffc0" },
    { ToolTipTextColor, "#3a3a3a", "#3a3a3a" },
    { GroupMark1Color, "#ffff00", "#909000" },
    { GroupMark2Color, "#00ff00", "#009900" },
    { GroupMark3Color, "#ffffff", "#999999" },
};

// The style-sheet templates. Colours are filled in as QColor::name() gives them.
const char kThemeSeparatorTemplate[] = "QFrame[frameShape=\"5\"] {    border: none;    background: %1;    "
                                       "min-width: %2px;    max-width: %2px;    min-height: %3px;    "
                                       "max-height: %3px; }";
const char kThemeBackgroundTemplate[] = "QWidget {background: %1;}";
// Has no numbered markers: the colours written here are themselves the search keys that
// GetTabWidgetStyleSheet() replaces. The two text colours use keys of their own, #00ff40 and
// #ff0505, so they can be told apart from the window and accent colours.
const char kThemeTabWidgetTemplate[]
    = "QTabWidget:pane { background: #0b74c3;}\n"
      "QTabWidget::tab-bar { height: 38px; left: 58px;}\n"
      "QTabBar::tab { background: #0b74c3; color: #00ff40; border-top-left-radius: 5px; "
      "border-top-right-radius: 5px;\tmin-width: 144px; min-height: 38px;}\n"
      "QTabBar::tab:selected { background: #ececec; color: #ff0505; }\n"
      "QTabBar::tab:hover:!selected { background: #1f5074;}\n"
      "QTabBar::tab:disabled { background: #0b74c3; color: #78a5d6;}";
const char kThemeMenuTitleTemplate[]
    = "QLabel { qproperty-alignment: AlignCenter; background: %1; center; font: bold; color: %2; }";
// %1 takes the pseudo-state with its colon, or nothing for the plain button. The line end
// separates the rules when they are joined.
const char kThemeToolButtonTemplate[]
    = "QToolButton%1 { color: %2; border: 1px solid %3; background-color: %4;}\n";
// Here and in the status bar template #ececec is a placeholder for the window colour, not a fixed
// value.
const char kThemePaletteBarTemplate[] = "QToolBar { border:none; background: #ececec; }";
const char kThemeStatusBarTemplate[] = "QStatusBar { background-color: #ececec; }";

} // namespace

// Order matters: the lines that read m_colors.at() copy a role set further up, and at() would
// throw if that role were not there yet. The three group mark roles get no value here; the
// concrete themes supply them.
CTheme::CTheme()
{
    const QPalette palette = QGuiApplication::palette();
    SetColor(BaseColor, palette.color(QPalette::Active, QPalette::Base));
    SetColor(TextColor, palette.color(QPalette::Active, QPalette::Text));
    SetColor(CheckedTextColor, m_colors.at(TextColor));
    SetColor(WindowColor, palette.color(QPalette::Active, QPalette::Window));
    SetColor(DarkColor, palette.color(QPalette::Active, QPalette::Dark));
    SetColor(AccentColor, QColor("#0b74c3"));
    SetColor(AccentHoverColor, QColor("#1f5074"));
    SetColor(AccentTextColor, m_colors.at(WindowColor));
    SetColor(SelectedTabTextColor, QColor("#0b74c3"));
    SetColor(DisabledTabTextColor, QColor("#78a5d6"));
    SetColor(RowColor, m_colors.at(BaseColor));
    SetColor(AlternateRowColor, m_colors.at(WindowColor));
    SetColor(ButtonBorderColor, QColor("#d3d3d3"));
    SetColor(HoverBackgroundColor, QColor("#cccccc"));
    SetColor(HoverBorderColor, QColor("#b3b3b3"));
    SetColor(CheckedBackgroundColor, QColor("#0b74c3"));
    SetColor(CheckedBorderColor, QColor("#0b74c3"));
    SetColor(DisabledTextColor, palette.color(QPalette::Disabled, QPalette::Text));
    SetColor(DisabledBaseColor, palette.color(QPalette::Disabled, QPalette::Base));
    SetColor(DisabledWindowColor, palette.color(QPalette::Disabled, QPalette::Window));
    SetColor(DisabledDarkColor, palette.color(QPalette::Disabled, QPalette::Dark));
    SetColor(ToolTipBaseColor, palette.color(QPalette::Active, QPalette::ToolTipBase));
    SetColor(ToolTipTextColor, palette.color(QPalette::Active, QPalette::ToolTipText));
    SetColor(HighlightColor, palette.color(QPalette::Active, QPalette::Highlight));
    SetColor(HighlightedTextColor, palette.color(QPalette::Active, QPalette::HighlightedText));
}

CTheme::~CTheme() = default;

// Adds the role or overwrites its colour, which lets a derived constructor replace what the base
// constructor set.
void CTheme::SetColor(ThemeColorRole role, const QColor& color)
{
    m_colors[role] = color;
}

// at() throws std::out_of_range for a role without a colour, whereas operator[] could not be used
// in a const method.
QColor CTheme::GetColor(ThemeColorRole role) const
{
    return m_colors.at(role);
}

// The state goes through the concrete theme's MapIconState() first, which replaces an unknown
// state by the normal one and, for the dark theme, moves it to the dark columns.
UINT CTheme::GetIconId(int nKey, int nState, int nSetIndex, bool bSquare) const
{
    return GetCommandImageId(nKey, MapIconState(nState), nSetIndex, bSquare);
}

// Each arg() call fills the lowest-numbered marker left, in all its places, so the order must be
// colour, width, height. With 2 and 30 both width limits become 2px and both height limits 30px,
// which fixes the size.
QString CTheme::GetSeparatorStyleSheet(int nWidth, int nHeight) const
{
    return QString::fromLatin1(kThemeSeparatorTemplate)
        .arg(GetColor(DarkColor).name())
        .arg(nWidth)
        .arg(nHeight);
}

QString CTheme::GetTabBarStyleSheet() const
{
    return QString::fromLatin1(kThemeBackgroundTemplate).arg(GetColor(AccentColor).name());
}

QString CTheme::GetTabPageStyleSheet() const
{
    return QString::fromLatin1(kThemeBackgroundTemplate).arg(GetColor(WindowColor).name());
}

// Swaps the placeholder colours of the template for those of the theme, one after the other over
// the whole text.
QString CTheme::GetTabWidgetStyleSheet() const
{
    static const struct
    {
        const char* pszPlaceholder;
        ThemeColorRole role;
    } kReplacements[] = {
        { "#ececec", WindowColor },
        { "#0b74c3", AccentColor },
        { "#1f5074", AccentHoverColor },
        { "#00ff40", AccentTextColor },
        { "#ff0505", SelectedTabTextColor },
        { "#78a5d6", DisabledTabTextColor },
    };
    QString sheet = QString::fromLatin1(kThemeTabWidgetTemplate);
    // Later passes also see what earlier ones wrote, so the order of the table counts. Accent text
    // may be #ececec, as in the light theme; since the #ececec pass is already over, it is not
    // taken for the window placeholder. A new colour equal to a later key would be replaced again.
    for (const auto& replacement : kReplacements)
        sheet.replace(QLatin1String(replacement.pszPlaceholder), GetColor(replacement.role).name());
    return sheet;
}

QString CTheme::GetMenuTitleStyleSheet() const
{
    return QString::fromLatin1(kThemeMenuTitleTemplate)
        .arg(GetColor(AccentColor).name())
        .arg(GetColor(AccentTextColor).name());
}

// Joins five rules, one for each button state. In a style sheet the later of two equally specific
// rules wins, so a button that is both hovered and checked looks checked, and a disabled one looks
// disabled whatever else applies.
QString CTheme::GetToolButtonStyleSheet() const
{
    static const struct
    {
        const char* pszPseudoState;
        ThemeColorRole text;
        ThemeColorRole border;
        ThemeColorRole background;
    } kRules[] = {
        { "", TextColor, ButtonBorderColor, WindowColor },
        { ":hover", TextColor, HoverBorderColor, HoverBackgroundColor },
        { ":checked", CheckedTextColor, CheckedBorderColor, CheckedBackgroundColor },
        { ":pressed", CheckedTextColor, CheckedBorderColor, CheckedBackgroundColor },
        { ":disabled", DisabledTextColor, ButtonBorderColor, WindowColor },
    };
    QString sheet;
    for (const auto& rule : kRules) {
        sheet += QString::fromLatin1(kThemeToolButtonTemplate)
                     .arg(QString::fromLatin1(rule.pszPseudoState))
                     .arg(GetColor(rule.text).name())
                     .arg(GetColor(rule.border).name())
                     .arg(GetColor(rule.background).name());
    }
    return sheet;
}

QString CTheme::GetPaletteBarStyleSheet() const
{
    return QString::fromLatin1(kThemePaletteBarTemplate)
        .replace(QLatin1String("#ececec"), GetColor(WindowColor).name());
}

QString CTheme::GetStatusBarStyleSheet() const
{
    return QString::fromLatin1(kThemeStatusBarTemplate)
        .replace(QLatin1String("#ececec"), GetColor(WindowColor).name());
}

// Overwrites the roles the theme defines and leaves the others, such as links and the alternate
// base, as the caller passed them. The palette is changed in place; making it the application
// palette is up to the caller.
void CTheme::ApplyToPalette(QPalette& palette) const
{
    // Active and inactive get the same colours, so widgets keep their look when their window loses
    // the focus.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Base, GetColor(BaseColor));
        palette.setColor(group, QPalette::Window, GetColor(WindowColor));
        palette.setColor(group, QPalette::Button, GetColor(WindowColor));
        palette.setColor(group, QPalette::WindowText, GetColor(TextColor));
        palette.setColor(group, QPalette::Text, GetColor(TextColor));
        palette.setColor(group, QPalette::ButtonText, GetColor(TextColor));
        palette.setColor(group, QPalette::PlaceholderText, GetColor(TextColor));
        palette.setColor(group, QPalette::Light, GetColor(WindowColor));
        palette.setColor(group, QPalette::Midlight, GetColor(WindowColor));
        palette.setColor(group, QPalette::Mid, GetColor(WindowColor));
        palette.setColor(group, QPalette::Dark, GetColor(DarkColor));
        palette.setColor(group, QPalette::Shadow, GetColor(DarkColor));
    }
    // The disabled group has colours of its own but follows the same grouping: three text roles
    // and the placeholder share one colour, the button and its lighter shades share the window
    // colour, and Dark and Shadow share another.
    const QPalette::ColorGroup disabled = QPalette::Disabled;
    palette.setColor(disabled, QPalette::WindowText, GetColor(DisabledTextColor));
    palette.setColor(disabled, QPalette::Text, GetColor(DisabledTextColor));
    palette.setColor(disabled, QPalette::ButtonText, GetColor(DisabledTextColor));
    palette.setColor(disabled, QPalette::PlaceholderText, GetColor(DisabledTextColor));
    palette.setColor(disabled, QPalette::Base, GetColor(DisabledBaseColor));
    palette.setColor(disabled, QPalette::Button, GetColor(DisabledWindowColor));
    palette.setColor(disabled, QPalette::Window, GetColor(DisabledWindowColor));
    palette.setColor(disabled, QPalette::Light, GetColor(DisabledWindowColor));
    palette.setColor(disabled, QPalette::Midlight, GetColor(DisabledWindowColor));
    palette.setColor(disabled, QPalette::Mid, GetColor(DisabledWindowColor));
    palette.setColor(disabled, QPalette::Dark, GetColor(DisabledDarkColor));
    palette.setColor(disabled, QPalette::Shadow, GetColor(DisabledDarkColor));

    // These roles have no disabled variant, so one colour goes to all three groups.
    static const struct
    {
        QPalette::ColorRole paletteRole;
        ThemeColorRole role;
    } kEveryGroup[] = {
        { QPalette::ToolTipBase, ToolTipBaseColor },
        { QPalette::ToolTipText, ToolTipTextColor },
        { QPalette::Highlight, HighlightColor },
        { QPalette::HighlightedText, HighlightedTextColor },
    };
    for (const auto& entry : kEveryGroup) {
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
            palette.setColor(group, entry.paletteRole, GetColor(entry.role));
    }
}

// The base constructor has already run, so the table overwrites its values; the highlight roles,
// which the table lacks, keep the platform colours read at that moment.
CLightTheme::CLightTheme()
{
    for (const ThemeRoleColors& entry : kThemeRoleColors)
        SetColor(entry.role, QColor(QLatin1String(entry.pszLight)));
}

UINT CLightTheme::GetImageId(UINT nSliderKey, int nIndex) const
{
    return GetLightThemeSliderImageId(nSliderKey, nIndex);
}

// A state outside the range from IconStateNormal to IconStateDisabled falls back to the normal
// icon.
int CLightTheme::MapIconState(int nState) const
{
    return nState >= IconStateNormal && nState <= IconStateDisabled ? nState : IconStateNormal;
}

// These ids are the keys of stored settings, so changing one would cut the theme off from colours
// saved under it. An unknown kind shares the default id, and writing to it changes that colour.
UINT CLightTheme::GetColorPropertyId(int nKind) const
{
    switch (nKind) {
    case UserColorCurrentLyric:
        return 1446;
    case UserColorLyricText:
        return 1447;
    default:
        return 1445;
    }
}

CDarkTheme::CDarkTheme()
{
    for (const ThemeRoleColors& entry : kThemeRoleColors)
        SetColor(entry.role, QColor(QLatin1String(entry.pszDark)));
}

UINT CDarkTheme::GetImageId(UINT nSliderKey, int nIndex) const
{
    return GetDarkThemeSliderImageId(nSliderKey, nIndex);
}

// Checks the state before adding the offset: an unknown state becomes the normal one in the dark
// columns and cannot land on a light icon.
int CDarkTheme::MapIconState(int nState) const
{
    const int state = nState >= IconStateNormal && nState <= IconStateDisabled ? nState : IconStateNormal;
    return kDarkIconColumnBase + state;
}

// Separate ids let the user choose colours for each theme independently. Each lies 6940 above its
// light counterpart, for example 8386 for 1446.
UINT CDarkTheme::GetColorPropertyId(int nKind) const
{
    switch (nKind) {
    case UserColorCurrentLyric:
        return 8386;
    case UserColorLyricText:
        return 8387;
    default:
        return 8385;
    }
}

CTheme* GetCurrentTheme()
{
    return g_themeCurrent.load();
}

// Swaps the pointer and does nothing else: no palette is applied and no style sheet is rebuilt,
// and the previous theme is not deleted.
void SetCurrentTheme(CTheme* pTheme)
{
    g_themeCurrent.store(pTheme);
}

// Without a settings object the result is 0, which cannot be told apart from a stored black. The
// kind is taken by reference but not changed here.
COLORREF CTheme::GetUserColor(int& nKind) const
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings ? pSettings->GetDialogDword(GetColorPropertyId(nKind)) : 0;
}

// The method is const because the value goes to the settings and not into the theme. Without a
// settings object the colour is dropped silently.
void CTheme::SetUserColor(int& nKind, COLORREF color) const
{
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetDialogDword(GetColorPropertyId(nKind), color);
}

// The pointer is loaded once, so the test and the use refer to the same theme even if another is
// set in between. An unknown role throws if there is a theme; without one the role is not looked
// up and the result is 0.
COLORREF GetThemeColorRef(ThemeColorRole role)
{
    const CTheme* theme = GetCurrentTheme();
    return theme ? QColorToColorRef(theme->GetColor(role)) : 0;
}

} // namespace qm
