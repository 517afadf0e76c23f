// The colour themes: the colours of the user interface by role, the themed button images, the
// style sheets of the themed widgets and the application palette.
#pragma once

#include "framework/core/wintypes.h"

#include <QColor>
#include <QString>

#include <map>

class QPalette;

namespace qm {

enum ThemeColorRole : int {
    BaseColor = 0,
    TextColor = 1,
    CheckedTextColor = 2,
    DisabledTextColor = 3,
    WindowColor = 4,
    DarkColor = 5,
    AccentColor = 6,
    AccentTextColor = 7,
    AccentHoverColor = 8,
    SelectedTabTextColor = 9,
    DisabledTabTextColor = 10,
    RowColor = 11,
    AlternateRowColor = 12,
    ButtonBorderColor = 13,
    HoverBackgroundColor = 14,
    HoverBorderColor = 15,
    CheckedBackgroundColor = 16,
    CheckedBorderColor = 17,
    DisabledBaseColor = 18,
    DisabledWindowColor = 19,
    DisabledDarkColor = 20,
    ToolTipBaseColor = 21,
    ToolTipTextColor = 22,
    HighlightColor = 23,
    HighlightedTextColor = 24,
    GroupMark1Color = 25,
    GroupMark2Color = 26,
    GroupMark3Color = 27,
};
constexpr int kThemeColorRoleCount = 28;

// The user colours of the karaoke view.
enum ThemeUserColorKind : int {
    UserColorBackground = 0,
    UserColorCurrentLyric = 1,
    UserColorLyricText = 2,
};

class CTheme
{
public:
    virtual ~CTheme();
    CTheme(const CTheme&) = delete;
    CTheme& operator=(const CTheme&) = delete;

    // The image of a themed slider (see GetLightThemeSliderImageId); 0 for an unknown key or index.
    virtual UINT GetImageId(UINT nSliderKey, int nIndex) const = 0;
    // The icon column of a button state; a state outside 0 to 3 counts as normal.
    virtual int MapIconState(int nState) const = 0;
    // The id of the program-wide setting that holds a user colour of this theme; another kind
    // counts as the background.
    virtual UINT GetColorPropertyId(int nKind) const = 0;

    // The colour of a role. A role the theme does not hold throws std::out_of_range.
    QColor GetColor(ThemeColorRole role) const;

    // The user colour of a kind (ThemeUserColorKind), kept in the program's settings; 0 when the
    // settings do not exist or hold no such property. SetUserColor stores one.
    COLORREF GetUserColor(int& nKind) const;
    void SetUserColor(int& nKind, COLORREF color) const;

    // The image id of an icon key for a button state in this theme (see GetCommandImageId).
    UINT GetIconId(int nKey, int nState, int nSetIndex, bool bSquare) const;

    // Style sheets of the themed widgets; each throws std::out_of_range like GetColor.
    // A vertical separator line (a QFrame of shape 5) of a fixed size in pixels.
    QString GetSeparatorStyleSheet(int nWidth, int nHeight) const;
    // The container of the main tab bar's tab widget.
    QString GetTabBarStyleSheet() const;
    // The pages of the main tab bar.
    QString GetTabPageStyleSheet() const;
    // The main tab bar's tab widget.
    QString GetTabWidgetStyleSheet() const;
    // The title label at the top of a popup menu.
    QString GetMenuTitleStyleSheet() const;
    // Tool buttons in their normal, hover, checked, pressed and disabled looks.
    QString GetToolButtonStyleSheet() const;
    // The tool-palette tool bar.
    QString GetPaletteBarStyleSheet() const;
    // The main window's status bar.
    QString GetStatusBarStyleSheet() const;

    // Writes the theme's colours into a palette (the application palette at start-up). The
    // palette's other colour roles keep their values.
    void ApplyToPalette(QPalette& palette) const;

protected:
    // Takes the colours of the roles 0 to 24 from the application palette and fixed values.
    CTheme();
    void SetColor(ThemeColorRole role, const QColor& color);

private:
    std::map<int, QColor> m_colors;
};

class CLightTheme : public CTheme
{
public:
    CLightTheme();
    UINT GetImageId(UINT nSliderKey, int nIndex) const override;
    int MapIconState(int nState) const override;
    UINT GetColorPropertyId(int nKind) const override;
};

class CDarkTheme : public CTheme
{
public:
    CDarkTheme();
    UINT GetImageId(UINT nSliderKey, int nIndex) const override;
    int MapIconState(int nState) const override;
    UINT GetColorPropertyId(int nKind) const override;
};

// The current theme, which the application object owns: it registers the theme when it has
// created it and null before destroying it. Null while none is registered.
CTheme* GetCurrentTheme();
void SetCurrentTheme(CTheme* pTheme);

// The colour value (COLORREF: red in the low byte, 255 minus alpha in the top byte) of a role in
// the current theme; 0 while there is none. A role the theme does not hold throws
// std::out_of_range.
COLORREF GetThemeColorRef(ThemeColorRole role);

} // namespace qm
