/*
 * Checks the tab bar by building a fresh one for each fixture test, driving it through its page,
 * button and layout calls, then reading back the Qt widgets underneath. Pages are named by
 * single-bit flags, and the tests also pass values that name no page, which must leave the bar
 * unchanged or give null. Page tests compare tab order, visibility and enabled state; content
 * tests look into a page's button layout and scroll area. The theme is process-wide state, so the
 * fixture swaps it in before the bar exists and puts the old one back after the bar is gone. The
 * last test needs neither and works on a bare tab bar.
 */
#include "framework/widgets/bluetabbar.h"

#include "framework/controls/qmqttoolbtnstyle.h"
#include "framework/controls/qmtoolbtn.h"
#include "framework/gdi/bitmap.h"
#include "framework/widgets/qmqtbluepagewidget.h"
#include "framework/widgets/qmqtbluetabwidget.h"
#include "resources/iconresources.h"
#include "resources/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include <memory>

namespace qm {

namespace {

// One bit for each page, in the order the tabs start in. Together they make 1 + 2 + 4 + 8 + 16 +
// 32 = 63, the 0x3F mask used below, so 64 is the first bit that names no page.
const int kBlueTabTestFlags[] = { 1, 2, 4, 8, 16, 32 };

// Owns the theme and the bar for one test. The current theme is a global pointer that refers to
// the member here while a test runs, so set-up and tear-down must mirror each other.
class BlueTabBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the switch, and the bar is built last, so that it is created under the
        // theme whose style sheets the tests compare with.
        pPreviousTheme = GetCurrentTheme();
        SetCurrentTheme(&theme);
        pBar = std::make_unique<CBlueTabBar>();
    }
    void TearDown() override
    {
        // The bar goes first, while its theme is still current. The pointer is then restored,
        // because the theme member dies with the fixture and must not stay current.
        pBar.reset();
        SetCurrentTheme(pPreviousTheme);
    }

    // Reads the titles left to right as they stand now, so one comparison checks both which pages
    // have a tab and where each tab sits. A hidden page has no tab and does not appear.
    QStringList TabTexts() const
    {
        QStringList texts;
        QTabWidget* pTabs = pBar->GetTabWidget();
        for (int i = 0; i < pTabs->count(); ++i)
            texts << pTabs->tabText(i);
        return texts;
    }

    // Declared before the bar, so it would outlive the bar even if tear-down had not already
    // released it.
    CLightTheme theme;
    CTheme* pPreviousTheme = nullptr;
    std::unique_ptr<CBlueTabBar> pBar;
};

// Exposes the tab size hint.
class BlueTabTestTabBar : public QMQtBlueTabBar
{
public:
    using QMQtBlueTabBar::tabSizeHint;
};

} // namespace

// Checks the state straight after construction, before any call changes it.
TEST_F(BlueTabBarTest, SixTabsWithPlaybackCurrent)
{
    EXPECT_EQ(TabTexts(),
        QStringList({ "Input/Output", "Note Editor", "Tools", "Playback", "Image Editor", "Print Preview" }));
    // Compares the page widget as well as the flag, so the flag lookup and the tab widget must
    // agree on the current page.
    EXPECT_EQ(pBar->GetTabWidget()->currentWidget(), pBar->GetPage(8));
    EXPECT_EQ(pBar->GetCurrentPage(), 8);

    EXPECT_EQ(pBar->objectName(), QStringLiteral("CBlueTabBar"));
    EXPECT_FALSE(pBar->isMovable());
    EXPECT_FALSE(pBar->isFloatable());
    EXPECT_EQ(pBar->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(pBar->GetFormWidget()->parentWidget(), pBar.get());

    QTabBar* pTabBar = pBar->GetTabWidget()->tabBar();
    EXPECT_NE(dynamic_cast<QMQtBlueTabBar*>(pTabBar), nullptr);
    EXPECT_EQ(pTabBar->objectName(), QStringLiteral("qt_tabwidget_tabbar"));
    EXPECT_FALSE(pTabBar->drawBase());

    // The theme's sheets replace the form's defaults; the tab font is bold and 1.2 times larger.
    EXPECT_EQ(pBar->GetTabWidget()->styleSheet(), theme.GetTabWidgetStyleSheet());
    EXPECT_EQ(pBar->GetFormWidget()->styleSheet(), theme.GetTabBarStyleSheet());
    EXPECT_EQ(pBar->GetPage(4)->styleSheet(), theme.GetTabPageStyleSheet());
    EXPECT_TRUE(pBar->GetTabWidget()->font().bold());
    // Qt gives -1 here when the font was set in pixels, and then there is no point size to
    // compare.
    const int nBasePoints = QApplication::font().pointSize();
    if (nBasePoints > 0) {
        // The product is cut, not rounded: a base of 9 gives 10.8 and so 10 points.
        EXPECT_EQ(pBar->GetTabWidget()->font().pointSize(), int(nBasePoints * 1.2));
    }
}

// Looks up each flag, then values that are not exactly one known bit: none, two at once (3 = 1 +
// 2), one too high, and -1 with all bits set. Those must give null, not the first match.
TEST_F(BlueTabBarTest, PagesByFlag)
{
    const struct
    {
        int nFlag;
        const char* pszName;
    } cases[] = {
        { 1, "tabInputOutput" },
        { 2, "tabNoteEditor" },
        { 4, "tabTools" },
        { 8, "tabPlayback" },
        { 16, "tabImageEditor" },
        { 32, "tabPrintPreview" },
        { 0, nullptr },
        { 3, nullptr },
        { 64, nullptr },
        { -1, nullptr },
    };
    for (const auto& c : cases) {
        QWidget* pPage = pBar->GetPage(c.nFlag);
        if (!c.pszName) {
            EXPECT_EQ(pPage, nullptr) << c.nFlag;
            continue;
        }
        // Stops the test on null, because the next checks dereference the page.
        ASSERT_NE(pPage, nullptr) << c.nFlag;
        EXPECT_EQ(pPage->objectName(), QString::fromLatin1(c.pszName));
        EXPECT_NE(dynamic_cast<QMQtBluePageWidget*>(pPage), nullptr);
    }
}

TEST_F(BlueTabBarTest, HiddenPageComesBackLastWithItsText)
{
    pBar->ShowPage(4, false);
    EXPECT_EQ(TabTexts(),
        QStringList({ "Input/Output", "Note Editor", "Playback", "Image Editor", "Print Preview" }));
    // The bar is never shown in this test, so isVisible would be false for every page. isVisibleTo
    // asks whether the page would show if the tab widget did.
    EXPECT_FALSE(pBar->GetPage(4)->isVisibleTo(pBar->GetTabWidget()));
    // A hidden page cannot be selected.
    pBar->SelectPage(4);
    EXPECT_EQ(pBar->GetCurrentPage(), 8);

    // The tab is appended, not put back at its old place: Tools moves from index 2 to index 5.
    pBar->ShowPage(4, true);
    EXPECT_EQ(TabTexts(),
        QStringList({ "Input/Output", "Note Editor", "Playback", "Image Editor", "Print Preview", "Tools" }));
    // Getting its tab back does not make the page current; Playback still is, so this page must
    // stay hidden.
    EXPECT_FALSE(pBar->GetPage(4)->isVisibleTo(pBar->GetTabWidget()));
    // Showing a page that has its tab adds nothing; values that are no page change nothing.
    pBar->ShowPage(4, true);
    pBar->ShowPage(64, false);
    pBar->ShowPage(0, true);
    EXPECT_EQ(TabTexts().size(), 6);
    EXPECT_EQ(pBar->GetCurrentPage(), 8);

    pBar->SelectPage(4);
    EXPECT_EQ(pBar->GetCurrentPage(), 4);
    // Five tabs stayed in front of the returned one, so it sits at index 5 and the flag 4 no
    // longer matches the starting order.
    EXPECT_EQ(pBar->GetTabWidget()->currentIndex(), 5);
    // The page that came back shows through its tab only, never over another current page.
    EXPECT_TRUE(pBar->GetPage(4)->isVisibleTo(pBar->GetTabWidget()));
    EXPECT_FALSE(pBar->GetPage(8)->isVisibleTo(pBar->GetTabWidget()));
    pBar->SelectPage(64);
    EXPECT_EQ(pBar->GetCurrentPage(), 4);
}

// Removes all tabs in flag order, so Print Preview is the last one left. The answer 1 therefore
// comes neither from the page selected at the start nor from the last tab to go.
TEST_F(BlueTabBarTest, NoCurrentTabCountsAsFirstPage)
{
    pBar->SelectPage(4);
    for (int nFlag : kBlueTabTestFlags)
        pBar->ShowPage(nFlag, false);
    EXPECT_EQ(pBar->GetTabWidget()->count(), 0);
    EXPECT_EQ(pBar->GetCurrentPage(), 1);
}

TEST_F(BlueTabBarTest, EnablePagesByMask)
{
    QTabWidget* pTabs = pBar->GetTabWidget();
    // Gives one mark for each tab, left to right, and reads the tab widget anew on each call.
    auto enabledTabs = [&] {
        QString marks;
        for (int i = 0; i < pTabs->count(); ++i)
            marks += pTabs->isTabEnabled(i) ? QLatin1Char('1') : QLatin1Char('0');
        return marks;
    };
    pBar->EnablePages(64, false);
    pBar->EnablePages(0, false);
    EXPECT_EQ(enabledTabs(), QStringLiteral("111111"));

    // 0x3F holds all six page bits, so one call reaches every page.
    pBar->EnablePages(0x3F, false);
    EXPECT_EQ(enabledTabs(), QStringLiteral("000000"));
    for (int nFlag : kBlueTabTestFlags)
        EXPECT_FALSE(pBar->GetPage(nFlag)->isEnabled()) << nFlag;

    // Adds to the current state and leaves pages outside the mask as they are. Bits 4 and 16 are
    // the tabs at index 2 and 4, hence 001010; bit 64 has no page and is ignored.
    pBar->EnablePages(4 | 16 | 64, true);
    EXPECT_EQ(enabledTabs(), QStringLiteral("001010"));

    // A hidden page is disabled too and keeps that when its tab comes back.
    pBar->ShowPage(2, false);
    pBar->EnablePages(2, false);
    pBar->ShowPage(2, true);
    EXPECT_FALSE(pBar->GetPage(2)->isEnabled());
}

// Fills one page with each kind of item and reads the row back in the order added: button,
// separator, group, stretch.
TEST_F(BlueTabBarTest, ButtonsGroupsSeparatorsAndStretches)
{
    QWidget* pButton = pBar->AddButton(2, 33001, QSize(44, 44));
    ASSERT_NE(pButton, nullptr);
    auto* pToolButton = dynamic_cast<CQMToolBtn*>(pButton);
    ASSERT_NE(pToolButton, nullptr);
    EXPECT_EQ(pToolButton->GetCommandId(), 33001);
    EXPECT_EQ(pButton->size(), QSize(44, 44));
    EXPECT_EQ(pBar->AddButton(64, 33002, QSize(44, 44)), nullptr);

    pBar->AddSeparator(2);
    // The group enters the row as a single nested layout, so its two buttons count as one item
    // there.
    pBar->AddButtonGroup(2, { { 33010, QSize(20, 20) }, { 33011, QSize(20, 20) } });
    pBar->AddStretch(2);
    // Neither 64 nor 0 names a page, so these two calls must not add to the count of 4 checked
    // below.
    pBar->AddSeparator(64);
    pBar->AddStretch(0);

    auto* pPage = dynamic_cast<QMQtBluePageWidget*>(pBar->GetPage(2));
    ASSERT_NE(pPage, nullptr);
    QHBoxLayout* pLayout = pPage->GetButtonLayout();
    ASSERT_EQ(pLayout->count(), 4);
    EXPECT_EQ(pLayout->itemAt(0)->widget(), pButton);
    // The row lives inside the scrolled content, so buttons belong to that widget and not to the
    // page itself.
    EXPECT_EQ(pButton->parentWidget(), pPage->GetScrollContent());

    // The separator: 11 pixels free on either side of a 2 x 44 vertical line.
    QWidget* pSeparator = pLayout->itemAt(1)->widget();
    ASSERT_NE(pSeparator, nullptr);
    const QMargins margins = pSeparator->layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(11, 0, 11, 0));
    auto* pLine = pSeparator->findChild<QFrame*>();
    ASSERT_NE(pLine, nullptr);
    EXPECT_EQ(pLine->frameShape(), QFrame::VLine);
    EXPECT_EQ(pLine->frameShadow(), QFrame::Plain);
    EXPECT_EQ(pLine->styleSheet(), theme.GetSeparatorStyleSheet(2, 44));

    QLayout* pGroup = pLayout->itemAt(2)->layout();
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->count(), 2);
    EXPECT_EQ(pGroup->spacing(), 3);

    // spacerItem gives null for widgets and nested layouts, so a non-null result shows that the
    // item is a stretch.
    QSpacerItem* pStretch = pLayout->itemAt(3)->spacerItem();
    ASSERT_NE(pStretch, nullptr);
    EXPECT_EQ(pStretch->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    // Found on its page, inside the group too; not on another page.
    EXPECT_EQ(pBar->FindButton(2, 33001), pButton);
    CQMToolBtn* pInGroup = pBar->FindButton(2, 33011);
    ASSERT_NE(pInGroup, nullptr);
    EXPECT_EQ(pInGroup->GetCommandId(), 33011);
    EXPECT_EQ(pBar->FindButton(4, 33011), nullptr);
    EXPECT_EQ(pBar->FindButton(2, 39999), nullptr);
    EXPECT_EQ(pBar->FindButton(64, 33001), nullptr);
}

// Here 1 and 2 are command ids, and 16 is the page. The row grows from two buttons to first, 1, 2,
// last, far: index 0 goes in front, -1 appends, and 99 appends as well. The null widget adds
// nothing, which leaves 5 items.
TEST_F(BlueTabBarTest, InsertWidgetAtIndex)
{
    pBar->AddButton(16, 1, QSize(10, 10));
    pBar->AddButton(16, 2, QSize(10, 10));
    auto* pFirst = new QLabel(QStringLiteral("first"));
    auto* pLast = new QLabel(QStringLiteral("last"));
    auto* pFar = new QLabel(QStringLiteral("far"));
    pBar->InsertWidget(16, pFirst, 0);
    pBar->InsertWidget(16, pLast, -1);
    // An index past the end appends instead of failing.
    pBar->InsertWidget(16, pFar, 99);
    pBar->InsertWidget(16, nullptr, 0);

    QHBoxLayout* pLayout = dynamic_cast<QMQtBluePageWidget*>(pBar->GetPage(16))->GetButtonLayout();
    ASSERT_EQ(pLayout->count(), 5);
    EXPECT_EQ(pLayout->itemAt(0)->widget(), pFirst);
    EXPECT_EQ(pLayout->itemAt(3)->widget(), pLast);
    EXPECT_EQ(pLayout->itemAt(4)->widget(), pFar);

    // A widget for no page is left alone.
    QLabel orphan;
    pBar->InsertWidget(64, &orphan, 0);
    EXPECT_EQ(orphan.parentWidget(), nullptr);
}

// Ten buttons 44 wide need at least 440 pixels, so the row fits a bar of 1233 and not one of 300.
// Page 8 is used because it is current from the start; widgets on another page would not be
// visible at any width.
TEST_F(BlueTabBarTest, ArrowButtonsShowWhileTheRowDoesNotFit)
{
    for (int i = 0; i < 10; ++i)
        pBar->AddButton(8, 34000 + i, QSize(44, 44));
    auto* pPage = dynamic_cast<QMQtBluePageWidget*>(pBar->GetPage(8));
    ASSERT_NE(pPage, nullptr);

    pBar->resize(1233, 110);
    pBar->show();
    // Lets Qt deliver the pending show, resize and layout events; the arrows are checked after
    // each width change only once these have run.
    QApplication::processEvents();
    EXPECT_FALSE(pPage->GetLeftButton()->isVisible());
    EXPECT_FALSE(pPage->GetRightButton()->isVisible());

    pBar->resize(300, 110);
    QApplication::processEvents();
    EXPECT_TRUE(pPage->GetLeftButton()->isVisible());
    EXPECT_TRUE(pPage->GetRightButton()->isVisible());
    EXPECT_EQ(pPage->GetLeftButton()->size(), QSize(15, 45));

    QScrollBar* pScroll = pPage->GetScrollArea()->horizontalScrollBar();
    EXPECT_EQ(pScroll->value(), 0);
    // One click moves the row by one single step of the scroll bar. The exact match needs a scroll
    // range of at least one step, which the narrow width provides.
    pPage->GetRightButton()->click();
    EXPECT_EQ(pScroll->value(), pScroll->singleStep());
    pPage->GetLeftButton()->click();
    EXPECT_EQ(pScroll->value(), 0);

    // Widening again checks that the arrows also go away, not just that they appear.
    pBar->resize(1233, 110);
    QApplication::processEvents();
    EXPECT_FALSE(pPage->GetLeftButton()->isVisible());
    EXPECT_FALSE(pPage->GetRightButton()->isVisible());
}

// Each arrow uses the same image for normal and mouse over, so hovering does not change it. The
// ids are also loaded, since matching numbers alone would not show that the images exist.
TEST_F(BlueTabBarTest, PageArrowButtonsShowTheThemeImages)
{
    auto* pPage = dynamic_cast<QMQtBluePageWidget*>(pBar->GetPage(1));
    ASSERT_NE(pPage, nullptr);
    const struct
    {
        CQMToolBtn* pButton;
        UINT images[4]; // normal, mouse over, pressed, disabled
    } cases[] = {
        { pPage->GetLeftButton(), { 64334, 64334, 64333, 64335 } },
        { pPage->GetRightButton(), { 64338, 64338, 64337, 64339 } },
    };
    EnsureIconResources();
    for (const auto& c : cases) {
        ASSERT_NE(c.pButton->GetButtonStyle(), nullptr);
        EXPECT_EQ(c.pButton->GetButtonStyle()->GetNormalImage(), c.images[0]);
        EXPECT_EQ(c.pButton->GetButtonStyle()->GetHoverImage(), c.images[1]);
        EXPECT_EQ(c.pButton->GetButtonStyle()->GetPressedImage(), c.images[2]);
        EXPECT_EQ(c.pButton->GetButtonStyle()->GetDisabledImage(), c.images[3]);
        for (UINT nId : c.images) {
            CBitmap bitmap;
            EXPECT_TRUE(bitmap.LoadBitmap(nId)) << nId;
        }
        EXPECT_TRUE(c.pButton->text().isEmpty());
    }
}

// Uses no fixture, as the size hint is read from the tab bar directly. The order of the calls
// matters: the first hint is taken while "A" is the only tab, before a longer title can widen it.
TEST(QMQtBlueTabBarTest, EveryTabTakesTheWidestWidthSeenSoFar)
{
    BlueTabTestTabBar bar;
    // The first hint asked is the tab's own; from the widest on, every tab gets its width and
    // keeps its own height.
    bar.addTab(QStringLiteral("A"));
    const QSize first = bar.tabSizeHint(0);
    bar.addTab(QStringLiteral("A much longer tab title"));
    bar.addTab(QStringLiteral("B"));
    const QSize wide = bar.tabSizeHint(1);
    EXPECT_LT(first.width(), wide.width());
    // The same tab asked again now answers with the width of tab 1 but its own earlier height.
    EXPECT_EQ(bar.tabSizeHint(0), QSize(wide.width(), first.height()));
    EXPECT_EQ(bar.tabSizeHint(2).width(), wide.width());
    EXPECT_EQ(bar.GetWidestWidth(), wide.width());
    EXPECT_EQ(bar.GetWidestIndex(), 1);
}

} // namespace qm
