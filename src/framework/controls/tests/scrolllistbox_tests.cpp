/*
 * Tests a list box that draws tab-separated columns over a QListWidget, and the check, menu and
 * voice colour lists related to it. The fixture installs its own theme before the list is bound,
 * so the colours taken by new items are known, and puts the old theme back last. Item data is the
 * thread through much of it: CScrollListBox finds its per-item record there, while the voice list
 * stores a plain colour in it. The tests that depend on item geometry show the form first and hide
 * it again before the local controls let go of their widgets.
 */
#include "framework/controls/scrolllistbox.h"

#include "controlstestform.h"
#include "framework/controls/menulistbox.h"
#include "framework/controls/scrollbar.h"
#include "framework/controls/voicecolorslistbox.h"
#include "resources/theme.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>

#include <memory>

namespace qm {

namespace {

// Binds one CScrollListBox to a fresh QListWidget for each test. Tests of the other list types
// reuse the form and theme and add their own widget under another id.
class ScrollListBoxTest : public test::ControlsFormTest
{
protected:
    // The order matters: the base class provides form and wnd, the theme has to be current before
    // items copy colours from it, and the widget must exist under its id before the list can
    // subclass it.
    void SetUp() override
    {
        ControlsFormTest::SetUp();
        pPreviousTheme = GetCurrentTheme();
        SetCurrentTheme(&theme);
        pWidget = Add(new QListWidget(&form), 600);
        ASSERT_TRUE(list.SubclassDlgItem(600, &wnd));
        list.InitOnce();
    }
    // Undoes the setup in reverse. The list goes while its parent still exists, and the theme is a
    // member of this fixture, so it must stop being current before the fixture dies. DestroyWindow
    // may be the second call, as one test already destroys the list itself.
    void TearDown() override
    {
        list.DestroyWindow();
        ControlsFormTest::TearDown();
        SetCurrentTheme(pPreviousTheme);
    }

    CLightTheme theme;
    CTheme* pPreviousTheme = nullptr;
    QListWidget* pWidget = nullptr;
    CScrollListBox list;
};

// Ten pixels per character.
int ScrollListTestWidth(const QString& text)
{
    // A fixed width per character keeps the elision results independent of the fonts on the
    // machine.
    return 10 * text.size();
}

} // namespace

TEST_F(ScrollListBoxTest, TabStopsMakeColumns)
{
    // Stops are the left edges of the columns after the first, so two stops give three columns,
    // and the last one runs to the item's right edge at 200.
    const int stops[] = { 40, 80 };
    EXPECT_TRUE(list.SetTabStops(2, stops));
    EXPECT_EQ(list.GetColumnCount(), 3);
    const CRect item(0, 16, 200, 32);
    EXPECT_EQ(list.GetColumnRect(item, 0), CRect(0, 16, 40, 32));
    EXPECT_EQ(list.GetColumnRect(item, 1), CRect(40, 16, 80, 32));
    EXPECT_EQ(list.GetColumnRect(item, 2), CRect(80, 16, 200, 32));
    // An index past the last column gives a null rectangle; SetColumnEnabled answers the same
    // mistake with -1.
    EXPECT_TRUE(list.GetColumnRect(item, 3).IsRectNull());
    EXPECT_EQ(list.SetColumnEnabled(2, 0), 0);
    EXPECT_EQ(list.SetColumnEnabled(3, 0), -1);

    // With no stops the whole item is one column, and the null array is not needed.
    EXPECT_TRUE(list.SetTabStops(0, nullptr));
    EXPECT_EQ(list.GetColumnCount(), 1);
    EXPECT_EQ(list.GetColumnRect(item, 0), item);
}

TEST_F(ScrollListBoxTest, LongTextsAreElided)
{
    // The gap comes off the width before the text is measured. At 60 with no gap six characters
    // fit, so three letters stay before the dots; a gap of 10 leaves 50 and two letters. At 35
    // only the dots fit, and when not even they do the result is empty. Text that fits exactly is
    // left alone.
    const struct
    {
        const char* lpszText;
        int nWidth;
        int nGap;
        const char* lpszShown;
    } cases[] = {
        { "AB", 60, 0, "AB" },
        { "ABCDEF", 60, 0, "ABCDEF" },
        { "ABCDEFGHIJ", 60, 0, "ABC..." },
        { "ABCDEFGHIJ", 60, 10, "AB..." },
        { "ABCDEFGHIJ", 35, 0, "..." },
        { "ABCDEFGHIJ", 10, 10, "" },
        { "ABCDEFGHIJ", 0, 0, "" },
    };
    for (const auto& c : cases) {
        list.SetColumnGap(c.nGap);
        EXPECT_EQ(list.ElideColumnText(c.lpszText, c.nWidth, &ScrollListTestWidth), QString(c.lpszShown))
            << c.lpszText << " " << c.nWidth << " " << c.nGap;
    }
    // A negative gap is refused and changes nothing: the next call still returns 0, the gap of the
    // last case. Otherwise each call returns the gap it replaces.
    EXPECT_EQ(list.SetColumnGap(-1), -1);
    EXPECT_EQ(list.SetColumnGap(3), 0);
    EXPECT_EQ(list.SetColumnGap(5), 3);
}

TEST_F(ScrollListBoxTest, RecordsFollowTheItems)
{
    for (const char* lpszText : { "Flute\t1", "Oboe\t2", "Horn\t3" })
        list.AddString(lpszText);
    EXPECT_EQ(list.GetRecordCount(), 3u);
    ASSERT_NE(list.GetItemRecord(1), nullptr);
    // A new record starts enabled and with the theme's text colour.
    EXPECT_EQ(list.GetItemRecord(1)->color, GetThemeColorRef(TextColor));
    EXPECT_EQ(list.GetItemEnabled(1), 1);

    int nUser = 0;
    EXPECT_EQ(list.SetItemUserData(2, &nUser), 0);
    EXPECT_EQ(list.SetItemEnabled(2, 0), 2);
    // DeleteString returns how many items are left. The record moves with its item, so the pointer
    // and the disabled state given to item 2 are found at index 1 afterwards.
    EXPECT_EQ(list.DeleteString(0), 2);
    EXPECT_EQ(list.GetRecordCount(), 2u);
    EXPECT_EQ(list.GetItemUserData(1), &nUser);
    EXPECT_EQ(list.GetItemEnabled(1), 0);

    EXPECT_EQ(list.InsertString(0, "Tuba"), 0);
    EXPECT_EQ(list.GetRecordCount(), 3u);
    EXPECT_EQ(list.SetItemText(0, "Tuba\t4"), 0);
    EXPECT_EQ(list.SetItemText(3, "x"), -1);
    EXPECT_NE(list.GetItemRecord(0), nullptr);

    // Item data set to something else is no record.
    list.SetItemData(0, 12345);
    EXPECT_EQ(list.GetItemEnabled(0), -1);
    // Failure is a pointer of -1, not null, because null is a value a caller may have stored.
    EXPECT_EQ(list.GetItemUserData(0), reinterpret_cast<void*>(INT_PTR(-1)));
    EXPECT_EQ(list.SetItemUserData(0, nullptr), -1);

    list.ResetContent();
    EXPECT_EQ(list.GetRecordCount(), 0u);
    EXPECT_EQ(list.GetItemUserData(0), reinterpret_cast<void*>(INT_PTR(-1)));
    EXPECT_EQ(list.GetItemEnabled(7), -1);

    // One item is added again so that destroying the window has a record to release.
    list.AddString("again");
    list.DestroyWindow();
    EXPECT_EQ(list.GetRecordCount(), 0u);
}

TEST_F(ScrollListBoxTest, TextColoursFollowTheStyleFlags)
{
    const int stops[] = { 50 };
    list.SetTabStops(1, stops);
    list.AddString("a\tb");
    // A COLORREF keeps red in its lowest byte, so this is pure red.
    const COLORREF red = 0x0000FF;
    ASSERT_EQ(list.SetItemColor(0, red), 0);
    const COLORREF text = GetThemeColorRef(TextColor);
    const COLORREF disabled = GetThemeColorRef(DisabledTextColor);
    const COLORREF selectedText = GetThemeColorRef(HighlightedTextColor);

    // Without a style flag the item's own colour is ignored, even though red has been set.
    EXPECT_EQ(list.GetColumnTextColor(0, 0, false), text);
    EXPECT_EQ(list.GetColumnTextColor(0, 0, true), selectedText);
    list.SetStyleFlags(SLB_ITEM_COLORS_WIN);
    EXPECT_EQ(list.GetColumnTextColor(0, 0, false), red);
    EXPECT_EQ(list.GetColumnTextColor(0, 0, true), red);
    // SetStyleFlags replaces the whole set. The item colour flag is gone, so the selected text is
    // back to the theme's colour and not red.
    list.SetStyleFlags(SLB_SELECTED_KEEP_TEXT_COLOR);
    EXPECT_EQ(list.GetColumnTextColor(0, 1, true), text);

    list.SetItemEnabled(0, 0);
    list.SetStyleFlags(0);
    EXPECT_EQ(list.GetColumnTextColor(0, 1, false), disabled);
    // With this flag either an enabled item or an enabled column is enough for normal text. The
    // item is already disabled, so the colour changes only once column 1 is disabled too.
    list.SetStyleFlags(SLB_TEXT_IF_ITEM_OR_COLUMN_ENABLED);
    EXPECT_EQ(list.GetColumnTextColor(0, 1, false), text);
    list.SetColumnEnabled(1, 0);
    EXPECT_EQ(list.GetColumnTextColor(0, 1, false), disabled);

    EXPECT_TRUE(list.IsDrawnSelected(0, ODS_SELECTED));
    list.SetStyleFlags(SLB_DISABLED_ITEMS_NOT_SELECTED);
    EXPECT_FALSE(list.IsDrawnSelected(0, ODS_SELECTED));
    EXPECT_EQ(list.GetItemBackground(true), GetThemeColorRef(HighlightColor));
    EXPECT_EQ(list.GetItemBackground(false), GetThemeColorRef(BaseColor));

    // Item and column 0 are enabled again, so the disabled text colour that follows can only come
    // from the window.
    list.SetItemEnabled(0, 1);
    list.EnableWindow(FALSE);
    EXPECT_EQ(list.GetColumnTextColor(0, 0, false), disabled);
    EXPECT_FALSE(list.IsDrawnSelected(0, ODS_SELECTED));
}

TEST_F(ScrollListBoxTest, ScrollBarAndKeysBelongToTheParent)
{
    EXPECT_EQ(list.GetScrollBarCtrl(SB_VERT), nullptr);
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_VERT, CRect(0, 0, 15, 100), &wnd, IDC_SCROLL_LIST_BAR));
    // The list was bound before this bar existed, so the bar is looked up among the parent's
    // children when asked for, by its id.
    EXPECT_EQ(list.GetScrollBarCtrl(SB_VERT), &bar);
    EXPECT_EQ(list.GetScrollBarCtrl(SB_HORZ), nullptr);

    // The codes are Windows virtual keys, from Page Up to the arrows. Any key without a case of
    // its own, like 'A', also gives SB_LINEUP, so a caller has to sort out the scrolling keys
    // before asking.
    const struct
    {
        UINT nChar;
        UINT nCode;
    } keys[] = { { 0x21, SB_PAGEUP }, { 0x22, SB_PAGEDOWN }, { 0x23, SB_BOTTOM }, { 0x24, SB_TOP },
        { 0x28, SB_LINEDOWN }, { 0x26, SB_LINEUP }, { 'A', SB_LINEUP } };
    for (const auto& k : keys)
        EXPECT_EQ(ScrollListKeyCode(k.nChar), k.nCode) << k.nChar;
}

TEST_F(ScrollListBoxTest, CheckListStartsUnchecked)
{
    auto* pCheckWidget = Add(new QListWidget(&form), 601);
    CCheckScrollListBox checks;
    ASSERT_TRUE(checks.SubclassDlgItem(601, &wnd));
    // Counting starts before the first item is added, so the zero at the end covers adding,
    // checking and flag changes alike.
    int* pChanges = test::CountSignal(pCheckWidget, &QListWidget::itemChanged);
    checks.AddString("Violin");
    checks.AddString("Cello");
    EXPECT_EQ(pCheckWidget->item(0)->checkState(), Qt::Unchecked);
    checks.SetCheckable(1, true);
    EXPECT_TRUE(pCheckWidget->item(1)->flags() & Qt::ItemIsUserCheckable);
    checks.SetCheck(1, true);
    EXPECT_TRUE(checks.GetCheck(1));
    EXPECT_FALSE(checks.GetCheck(0));
    EXPECT_FALSE(checks.GetCheck(5));
    // An index past the end is ignored, as the count of 1 shows, and reads as unchecked.
    checks.SetCheck(5, true);
    EXPECT_EQ(checks.GetCheckedCount(), 1);
    // The last argument says whether the flags are set or removed; here item 0 loses its enabled
    // flag.
    checks.SetItemFlags(Qt::ItemIsEnabled, 0, false);
    EXPECT_FALSE(pCheckWidget->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(*pChanges, 0);
    EXPECT_EQ(checks.GetRecordCount(), 2u);
    checks.DestroyWindow();
}

// --- The menu list and the voice colours ------------------------------------------------------------

namespace {

// Receives the mouse moves the menu list passes on and keeps the last one.
class CMenuListTestOwner : public CWnd
{
public:
    void OnMouseMove(UINT nFlags, CPoint point) override
    {
        nLastFlags = nFlags;
        lastPoint = point;
    }
    // Starts at a value the test never sends, so a move that was not passed on stands out from one
    // with flags 0.
    UINT nLastFlags = 99;
    CPoint lastPoint;
};

} // namespace

TEST_F(ScrollListBoxTest, MenuListSelectsDownToTheMouse)
{
    auto* pMenuWidget = Add(new QListWidget(&form), 602);
    pMenuWidget->setSelectionMode(QAbstractItemView::MultiSelection);
    pMenuWidget->setGeometry(0, 0, 100, 200);
    CMenuListBox menu;
    ASSERT_TRUE(menu.SubclassDlgItem(602, &wnd));
    CMenuListTestOwner owner;
    int nApplied = 0;
    menu.SetOwnerDialog(&owner, [&] { ++nApplied; });
    for (int i = 0; i < 5; ++i)
        menu.AddString("step");
    // Shown so that the items are laid out; the positions below are built from the real item
    // height.
    form.show();
    const int nHeight = menu.GetItemHeight(0);
    ASSERT_GT(nHeight, 0);

    // One pixel into the second item selects it and everything above it, hence 2. The owner gets a
    // point that is not the mouse position: -1, 1 here, and 0, 0 once the mouse is above the list.
    menu.OnMouseMove(0, CPoint(5, nHeight + 1));
    EXPECT_EQ(menu.GetSelCount(), 2);
    EXPECT_EQ(owner.lastPoint, CPoint(-1, 1));
    // Far below the last item still selects all five, and the button flags reach the owner
    // unchanged.
    menu.OnMouseMove(MK_LBUTTON, CPoint(5, 1000));
    EXPECT_EQ(menu.GetSelCount(), 5);
    EXPECT_EQ(owner.nLastFlags, UINT(MK_LBUTTON));
    menu.OnMouseMove(0, CPoint(5, -3));
    EXPECT_EQ(menu.GetSelCount(), 0);
    EXPECT_EQ(owner.lastPoint, CPoint(0, 0));
    // Only the release applies the choice. The three moves before it left nApplied at 0, and the
    // last index counts from zero, so one selected item gives 0.
    menu.OnLButtonUp(0, CPoint(5, 0));
    EXPECT_EQ(menu.GetSelCount(), 1);
    EXPECT_EQ(nApplied, 1);
    EXPECT_EQ(menu.GetLastIndex(), 0);
    form.hide();
    menu.Detach();
}

TEST_F(ScrollListBoxTest, VoiceColourBandsStopAtTheStripBottom)
{
    auto* pVoices = Add(new QListWidget(&form), IDC_VOICE_COLORS_LIST);
    pVoices->setGeometry(0, 0, 100, 200);
    auto* pStripWidget = Add(new QLabel(&form), IDC_VOICE_COLORS_STRIP);
    CVoiceColorsStatic strip;
    ASSERT_TRUE(strip.SubclassDlgItem(IDC_VOICE_COLORS_STRIP, &wnd));
    CVoiceColorsListBox voices;
    ASSERT_TRUE(voices.SubclassDlgItem(IDC_VOICE_COLORS_LIST, &wnd));
    form.show();
    // The strip is never handed the list; the two share a parent and fixed ids. Without voices
    // there is nothing to paint.
    EXPECT_TRUE(strip.GetColorBands().empty());

    // The item data is the colour itself, not a record, and AddString supplies the index it is
    // stored under.
    for (COLORREF color : { 0x0000FFu, 0x00FF00u, 0xFF0000u }) {
        voices.SetItemData(voices.AddString("voice"), color);
    }
    CRect second;
    ASSERT_EQ(voices.GetItemRect(1, &second), 0);
    // The strip reaches just below the second item.
    pStripWidget->setGeometry(100, 0, 30, second.bottom + 1);
    const auto bands = strip.GetColorBands();
    // The strip ends one pixel below the second item, too short for the third band. Strip and list
    // both start at 0, so item positions hold for both.
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[1].second, COLORREF(0x00FF00));
    // A band is inset by 4 on each side, giving 4 to 26 in a strip 30 wide, and starts 2 below the
    // top of its item.
    EXPECT_EQ(bands[1].first, CRect(4, second.top + 2, 26, second.bottom));
    form.hide();
    voices.Detach();
    strip.Detach();
}

} // namespace qm
