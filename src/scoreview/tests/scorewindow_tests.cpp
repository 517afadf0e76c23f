// The score window in the running application: the frame's split layouts and pane commands, the
// view's status panes, drawing and zoom, the command table's handlers and rules, and the rulers'
// scale and markers.
#include "dialogs/emfsystemdlg.h"
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/controls/qmtoolbtn.h"
#include "framework/controls/scrollbar.h"
#include "framework/controls/viewruler.h"
#include "framework/docview/doctemplate.h"
#include "framework/docview/statusbarmac.h"
#include "framework/gdi/colorref.h"
#include "framework/io/macpreferences.h"
#include "framework/widgets/bluetabbar.h"
#include "framework/widgets/toolsearchwidget.h"
#include "framework/winapi/keycodes.h"
#include "framework/winapi/sysinfo.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/cursor.h"
#include "framework/windows/menu.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/qmqtspinbox.h"
#include "framework/windows/widgethelpers.h"
#include "framework/windows/winapp.h"
#include "framework/windows/windowfunctions.h"
#include "layout/drawnobject.h"
#include "layout/pagetemplatelist.h"
#include "layout/scoreselection.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "midi/model/midi.h"
#include "midi/model/tests/midifixture.h"
#include "midi/playback/driver/timer16.h"
#include "midi/playback/sequencer/midisequencer.h"
#include "midi/ui/midiconsole.h"
#include "midi/ui/midiframe.h"
#include "modalcloser.h"
#include "score/model/measure.h"
#include "score/model/pageimagelist.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/drumpatternfolder.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/textchunk.h"
#include "scoreview/drumpatternbanner.h"
#include "scoreview/emfframe.h"
#include "scoreview/palettebar.h"
#include "scoreview/palettemanager.h"
#include "scoreview/paletteselectordlg.h"
#include "scoreview/quavermont4view.h"
#include "scoreview/scorecontext.h"
#include "scoreview/texteditor.h"
#include "scoreview/toolsearchmodel.h"
#include "settings/propertiesowner.h"
#include "shell/mainframe.h"
#include "shell/qmminiconsole.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"
#include "shell/tests/discardalldocuments.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QCompleter>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

std::string ScoreWinStoreName()
{
    return std::string("QuavermontScoreWinTest_")
        + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

CMacPreferences ScoreWinStore()
{
    return CMacPreferences(
        QCoreApplication::organizationName().toUtf8().constData(), ScoreWinStoreName().c_str());
}

void ScoreWinSettle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

class ScoreWinApp : public CQuavermont4App
{
public:
    ScoreWinApp(int& argc, char** argv)
        : CQuavermont4App(argc, argv, ScoreWinStoreName().c_str())
    {
    }
};

class ScoreWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMacPreferences store = ScoreWinStore();
        store.DeleteAllSettings();
        store.WriteProfileString("Language", "Language", "English");
        store.WriteProfileInt("Settings", "92", 3);
        store.WriteProfileInt("Settings", "43", 0);
        store.WriteProfileInt("Settings", "52", 0);
        store.WriteProfileInt("Settings", "20af", 0);
        ASSERT_TRUE(m_dir.isValid());
        m_app = std::make_unique<ScoreWinApp>(m_argc, m_argv);
        m_app->InitApplication();
        test::ModalCloser guard({}, 1000);
        ASSERT_TRUE(m_app->InitInstance());
        ScoreWinSettle();
        CPaletteManager::SetKeyStateFunction([](int) -> short { return 0; });
    }
    void TearDown() override
    {
        CPaletteManager::SetKeyStateFunction({});
        if (m_app) {
            test::DiscardAllDocuments(*m_app);
            ScoreWinSettle();
            m_app->ExitInstance();
            m_app.reset();
        }
        ScoreWinSettle();
        QFile::remove(ScoreWinStore().GetStorePath());
    }

    // Opens a score of one part laid out on several pages.
    CQuavermont4Doc* OpenScore(const char* lpszName = "score.zav", int nBars = 120)
    {
        const QString path = m_dir.filePath(QString::fromUtf8(lpszName));
        {
            CStandaloneScoreDocument owner;
            CScore score;
            score.SetOwner(&owner);
            owner.SetScore(&score);
            test::AddFixturePart(score, 4, nBars);
            score.Reformat(nullptr);
            if (!score.SaveToFile(CString(path.toUtf8().constData())))
                return nullptr;
        }
        auto* pDoc = dynamic_cast<CQuavermont4Doc*>(m_app->OpenDocumentFile(path.toUtf8().constData()));
        if (pDoc && pDoc->GetScore()) {
            pDoc->GetScore()->Reformat(nullptr);
            pDoc->UpdateAllViews(nullptr, 0, nullptr);
        }
        ScoreWinSettle();
        return pDoc;
    }
    CEMFFrame* ActiveFrame() const
    {
        CMainFrame* pMain = m_app->GetMainFrame();
        return pMain ? dynamic_cast<CEMFFrame*>(pMain->GetActiveFrame()) : nullptr;
    }
    CQuavermont4View* ScorePane() { return ActiveFrame()->GetSplitter().GetScorePane(); }
    // Shows both panes and answers the page-image pane beside the score pane.
    CQuavermont4View* ShowBothPanes()
    {
        Run(ID_VIEW_BOTH_PANES);
        return ActiveFrame()->GetSplitter().GetImagePane();
    }
    QMQtActionManager& Manager() { return *QMQtActionManager::Instance(); }
    // Runs the command as the menus do and refreshes every action.
    void Run(int nId)
    {
        QMQtAction* pAction = Manager().FindAction(nId);
        ASSERT_NE(pAction, nullptr) << nId;
        pAction->trigger();
        Manager().UpdateActions();
    }
    bool Checked(int nId)
    {
        Manager().UpdateActions();
        return Manager().FindAction(nId)->isChecked();
    }
    bool Enabled(int nId)
    {
        Manager().UpdateActions();
        return Manager().FindAction(nId)->isEnabled();
    }

    QTemporaryDir m_dir;
    int m_argc = 1;
    char m_name[16] = "quavermont";
    char* m_argv[2] = { m_name, nullptr };
    std::unique_ptr<ScoreWinApp> m_app;
};

TEST_F(ScoreWindowTest, SplitCommandsArrangeThePanesAndKeepTheirMarks)
{
    ASSERT_NE(OpenScore(), nullptr);
    CEMFFrame* pFrame = ActiveFrame();
    ASSERT_NE(pFrame, nullptr);
    CEMFSplitter& splitter = pFrame->GetSplitter();
    // The first window is maximised; it opens stacked with the image pane collapsed.
    EXPECT_TRUE(pFrame->GetFrameStyle() & 0x01000000);
    EXPECT_EQ(splitter.GetMode(), kEMFSplitStacked);
    EXPECT_TRUE(Checked(ID_SPLIT_HORIZONTAL));
    EXPECT_FALSE(Checked(ID_SPLIT_VERTICAL));
    EXPECT_EQ(splitter.GetVisiblePanes(), kEMFPanesScoreOnly);
    EXPECT_TRUE(Checked(ID_VIEW_SCORE_PANE_ONLY));
    ASSERT_EQ(splitter.GetPaneCount(), 2);
    EXPECT_EQ(splitter.GetPaneByIndex(0)->GetPaneIndex(), 0);
    EXPECT_EQ(splitter.GetPaneByIndex(1)->GetPaneIndex(), 1);
    EXPECT_EQ(splitter.GetPaneByIndex(1)->GetPaneCount(), 2);

    // Side by side: score left, image right, half each; asked again nothing changes.
    Run(ID_SPLIT_VERTICAL);
    EXPECT_EQ(splitter.GetMode(), kEMFSplitSideBySide);
    EXPECT_TRUE(Checked(ID_SPLIT_VERTICAL));
    EXPECT_EQ(splitter.GetPane(0, 0), splitter.GetScorePane());
    EXPECT_EQ(splitter.GetPane(0, 1), splitter.GetImagePane());
    EXPECT_NEAR(splitter.GetRatio(), 0.5f, 0.01f);
    EXPECT_TRUE(Checked(ID_VIEW_BOTH_PANES));
    Run(ID_SPLIT_VERTICAL);
    EXPECT_EQ(splitter.GetMode(), kEMFSplitSideBySide);
    EXPECT_NEAR(splitter.GetRatio(), 0.5f, 0.01f);

    // "View ZAV only" keeps its mark in both modes.
    Run(ID_VIEW_SCORE_PANE_ONLY);
    EXPECT_FLOAT_EQ(splitter.GetRatio(), 1.0f);
    EXPECT_TRUE(Checked(ID_VIEW_SCORE_PANE_ONLY));
    Run(ID_VIEW_BOTH_PANES);

    // Stacked again: the image pane on top, the ratio kept.
    const float fRatio = splitter.GetRatio();
    Run(ID_SPLIT_HORIZONTAL);
    EXPECT_EQ(splitter.GetMode(), kEMFSplitStacked);
    EXPECT_EQ(splitter.GetPane(0, 0), splitter.GetImagePane());
    EXPECT_EQ(splitter.GetPane(1, 0), splitter.GetScorePane());
    EXPECT_NEAR(splitter.GetRatio(), fRatio, 0.02f);
    Run(ID_VIEW_SCORE_PANE_ONLY);
    EXPECT_FLOAT_EQ(splitter.GetRatio(), 0.0f);
    EXPECT_TRUE(Checked(ID_VIEW_SCORE_PANE_ONLY));
    Run(ID_VIEW_IMAGE_PANE_ONLY);
    EXPECT_EQ(splitter.GetVisiblePanes(), kEMFPanesImageOnly);
    EXPECT_TRUE(Checked(ID_VIEW_IMAGE_PANE_ONLY));

    // More pixels than the extent give the image pane 95 %.
    splitter.SetImagePaneExtent(100000);
    EXPECT_NEAR(splitter.GetRatio(), 0.95f, 0.01f);
    splitter.OnSetImagePaneExtent(0, 0);
    EXPECT_FLOAT_EQ(splitter.GetRatio(), 0.0f);

    // A second window beside the active one is not maximised.
    ASSERT_NE(OpenScore("second.zav", 8), nullptr);
    EXPECT_FALSE(ActiveFrame()->GetFrameStyle() & 0x01000000);
    EXPECT_NE(ActiveFrame(), pFrame);

    // Deleting one of two panes leaves pane 0 of 1.
    CEMFSplitter& second = ActiveFrame()->GetSplitter();
    CQuavermont4View* pScore = second.GetScorePane();
    second.DeleteView(0, 0);
    EXPECT_EQ(pScore->GetPaneIndex(), 0);
    EXPECT_EQ(pScore->GetPaneCount(), 1);
}

TEST_F(ScoreWindowTest, StatusPanesShowThePageThePositionAndTheZoom)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CQuavermont4View* pView = ScorePane();
    ASSERT_NE(pView, nullptr);
    ASSERT_NE(pView->GetContext(), nullptr);
    CStatusBarMac* pBar = ActiveFrame()->GetStatusBarIfCreated();
    ASSERT_NE(pBar, nullptr);
    const int nPages = pView->GetContext()->GetPageCount();
    ASSERT_GT(nPages, 1);
    EXPECT_EQ(std::string(pBar->GetPaneText(1)), " Page 1 / " + std::to_string(nPages));
    EXPECT_EQ(std::string(pBar->GetPaneText(3)), " " + std::string(pView->GetContext()->GetPageName()));
    // The sibling had no zoom yet: both panes start at the 100 % command.
    EXPECT_GT(pView->GetZoom(), 0.0);
    EXPECT_DOUBLE_EQ(pView->GetSiblingPane()->GetZoom(), pView->GetZoom());
    char expected[16];
    std::snprintf(expected, sizeof expected, "%3d%%", int(std::ceil(pView->GetZoomPercent() - 1e-9)));
    EXPECT_STREQ(pBar->GetPaneText(9), expected);

    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);
    const CPoint origin = pView->GetPageOrigin(false);
    const struct
    {
        int nUnits;
        const char* pszText;
        double fRulerUnit; // per zoom
    } cases[] = {
        { 1, " 1.0,2.0 cm", 36.0 },
        { 0, " 0.39,0.79 inches", 91.44 },
        { 2, "", 0.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nUnits);
        pSettings->SetDialogInt(48, c.nUnits);
        pView->UpdateCursorPosition(CPoint(origin.x + 3600, origin.y - 7200));
        EXPECT_STREQ(pBar->GetPaneText(2), c.pszText);
        const double fUnit = c.fRulerUnit > 0.0 ? c.fRulerUnit * pView->GetZoom() : 1.0;
        EXPECT_DOUBLE_EQ(pView->GetRulerUnit(), fUnit);
    }
}

// The page indicator names the page the view shows however the view got there, and Page Up and
// Page Down step from that page.
TEST_F(ScoreWindowTest, ZoomingOnePaneZoomsItsSiblingOnlyWhenAskedTo)
{
    ASSERT_NE(OpenScore(), nullptr);
    CQuavermont4View* pImagePane = ShowBothPanes();
    CQuavermont4View* pView = ScorePane();
    ASSERT_NE(pImagePane, nullptr);
    ASSERT_NE(pImagePane, pView);
    const CPoint centre = pView->GetVisibleCentre(true);

    pView->ZoomTo(2.0, centre, kZoomCentre, true);
    EXPECT_DOUBLE_EQ(pView->GetZoom(), 2.0);
    EXPECT_DOUBLE_EQ(pImagePane->GetZoom(), 2.0);
    pView->ZoomTo(1.5, centre, kZoomCentre, false);
    EXPECT_DOUBLE_EQ(pView->GetZoom(), 1.5);
    EXPECT_DOUBLE_EQ(pImagePane->GetZoom(), 2.0) << "the sibling keeps its zoom";
    // The factor alone is clamped to the zoom limits and reaches the score context.
    pView->SetZoom(100.0);
    EXPECT_DOUBLE_EQ(pView->GetZoom(), kZoomMaximum);
    pView->SetZoom(0.01);
    EXPECT_DOUBLE_EQ(pView->GetZoom(), kZoomMinimum);
    ASSERT_NE(pView->GetContext(), nullptr);
    EXPECT_DOUBLE_EQ(pView->GetContext()->GetZoom(), kZoomMinimum);
}

TEST_F(ScoreWindowTest, ThePageInViewIsTheCurrentPageAndThePageKeysStepFromIt)
{
    ASSERT_NE(OpenScore(), nullptr);
    CQuavermont4View* pView = ScorePane();
    CScoreContext& context = *pView->GetContext();
    CStatusBarMac* pBar = ActiveFrame()->GetStatusBarIfCreated();
    ASSERT_NE(pBar, nullptr);
    const int nPages = context.GetPageCount();
    ASSERT_GT(nPages, 4);
    QWidget* pViewport = pView->GetScrollArea()->viewport();
    const auto shown = [&] { return std::string(pBar->GetPaneText(1)); };
    const auto named
        = [nPages](int nPage) { return " Page " + std::to_string(nPage) + " / " + std::to_string(nPages); };
    const auto key = [&](Qt::Key nKey) {
        QTest::keyClick(pView->GetScrollArea(), nKey);
        ScoreWinSettle();
    };
    // The vertical span of the view that a page covers, in view pixels.
    const auto coveredOf = [&](int nIndex) {
        const CRect page = context.GetPainter().GetPageRect(nIndex);
        const int nTop = pView->GetScrollPosition().y;
        const int nBottom = nTop + pViewport->height() - 20;
        return std::max(0, std::min(page.bottom, nBottom) - std::max(page.top, nTop));
    };

    key(Qt::Key_End);
    EXPECT_EQ(shown(), named(nPages));
    key(Qt::Key_PageUp);
    EXPECT_EQ(shown(), named(nPages - 1));
    EXPECT_EQ(pView->GetScrollPosition().y, context.GetPainter().GetPageRect(nPages - 2).top)
        << "the view shows the page before the last from its top";
    key(Qt::Key_End);
    key(Qt::Key_PageDown);
    EXPECT_EQ(shown(), named(nPages)) << "no page after the last";
    key(Qt::Key_Home);
    EXPECT_EQ(shown(), named(1));
    key(Qt::Key_PageUp);
    EXPECT_EQ(shown(), named(1));
    EXPECT_EQ(pView->GetScrollPosition().y, 0);

    // Dragging the scroll bar to the top of the third page, then Page Down: the fourth page.
    auto* pSlider = qobject_cast<QScrollBar*>(pView->GetScrollBarCtrl(SB_VERT)->GetSlider());
    ASSERT_NE(pSlider, nullptr);
    pSlider->setSliderPosition(context.GetPainter().GetPageRect(2).top / pView->GetBarUnit(SB_VERT));
    ScoreWinSettle();
    EXPECT_EQ(shown(), named(3));
    key(Qt::Key_PageDown);
    EXPECT_EQ(shown(), named(4));
    EXPECT_GT(coveredOf(3), coveredOf(2));

    // The wheel turned up until the fourth page has left the view: the third page is current.
    const int nLines = (pViewport->height() / pView->GetLineSize().cy) + 2;
    for (int i = 0; i < nLines; ++i) {
        const QPointF centre(pViewport->width() / 2.0, pViewport->height() / 2.0);
        QWheelEvent wheel(centre, pViewport->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pViewport, &wheel);
    }
    ScoreWinSettle();
    ASSERT_EQ(coveredOf(3), 0);
    EXPECT_EQ(shown(), named(3));
    key(Qt::Key_PageUp);
    EXPECT_EQ(shown(), named(2));
}

TEST_F(ScoreWindowTest, BusyDocumentShowsTheWaitTextAndBothPanesRepaintAfter)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CQuavermont4View* pView = ScorePane();
    ScoreWinSettle();
    const QImage idle = pView->GetBackBuffer();
    ASSERT_FALSE(idle.isNull());
    pDoc->SetBusy(true);
    pView->InvalidateView();
    ScoreWinSettle();
    const QImage busy = pView->GetBackBuffer();
    // Only the grey background and the wait text: the rulers are gone.
    EXPECT_NE(busy, idle);
    EXPECT_EQ(busy.pixel(busy.width() - 1, busy.height() - 1), qRgb(0xCC, 0xCC, 0xCC));
    EXPECT_EQ(busy.pixel(5, busy.height() - 1), qRgb(0xCC, 0xCC, 0xCC));

    pDoc->SetBusy(false);
    const int nRenders = pView->GetRenderCount();
    QElapsedTimer clock;
    clock.start();
    while (pView->GetRenderCount() == nRenders && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_NE(pView->GetRenderCount(), nRenders);
    EXPECT_EQ(pView->GetBackBuffer(), idle);
}

TEST_F(ScoreWindowTest, TheCommandTableRegistersEveryIdForTheView)
{
    ASSERT_NE(OpenScore(), nullptr);
    CQuavermont4View* pView = ScorePane();
    std::vector<int> ids;
    const std::vector<std::pair<int, int>> ranges = { { 57603, 57604 }, { 64719, 64719 }, { 63580, 63585 },
        { 64349, 64349 }, { 64703, 64703 }, { 64759, 64772 }, { 16400, 16577 }, { 32808, 32808 },
        { 32807, 32807 }, { 64776, 64777 }, { 285, 288 }, { 33159, 33159 }, { 32834, 32834 },
        { 32845, 32845 }, { 32848, 32850 }, { 32879, 32879 }, { 32836, 32836 }, { 32878, 32878 },
        { 32957, 32957 }, { 32855, 32855 }, { 33186, 33186 }, { 33207, 33207 }, { 32918, 32918 },
        { 64310, 64310 }, { 32960, 32960 }, { 63505, 63506 }, { 902, 906 }, { 32827, 32831 },
        { 32833, 32833 }, { 57642, 57642 }, { 32921, 32921 }, { 64774, 64775 }, { 33213, 33215 },
        { 57634, 57635 }, { 57637, 57637 }, { 57639, 57639 }, { 32815, 32815 }, { 32980, 32983 },
        { 32988, 32989 }, { 63545, 63546 }, { 32770, 32770 }, { 35024, 35025 }, { 35027, 35027 },
        { 33225, 33225 }, { 32939, 32939 }, { 32951, 32953 }, { 32776, 32776 }, { 32837, 32837 },
        { 32936, 32936 }, { 32900, 32901 }, { 63502, 63502 }, { 63547, 63547 }, { 32888, 32888 },
        { 22446, 22446 }, { 32876, 32876 }, { 32853, 32853 }, { 32947, 32947 }, { 33174, 33174 },
        { 57643, 57644 }, { 34110, 34111 }, { 375, 375 }, { 57632, 57632 }, { 149, 149 }, { 32892, 32892 },
        { 32839, 32839 }, { 33189, 33189 }, { 32933, 32933 }, { 64754, 64758 }, { 115, 117 },
        { 33212, 33212 }, { 32814, 32814 }, { 2, 2 }, { 32991, 32992 }, { 33140, 33147 }, { 63543, 63544 },
        { 32925, 32925 }, { 63591, 63591 }, { 32821, 32821 }, { 22464, 22464 }, { 32819, 32819 } };
    for (const auto& range : ranges)
        for (int nId = range.first; nId <= range.second; ++nId)
            ids.push_back(nId);
    for (int nId : ids) {
        SCOPED_TRACE(nId);
        QMQtAction* pAction = Manager().FindAction(nId);
        ASSERT_NE(pAction, nullptr);
        // One handler of the score view, ahead of the document's, the frames' and the application's.
        const auto& handlers = pAction->GetHandlers();
        const auto isScoreView = [pView](const TCommandHandler& handler) {
            return handler.level == kCommandLevelView && handler.isTarget(pView);
        };
        // A command another level already serves keeps that handler until the view's is built.
        const bool bServedDeeper = std::any_of(handlers.begin(), handlers.end(),
            [](const TCommandHandler& handler) { return handler.level > kCommandLevelView; });
        const auto nForView = std::count_if(handlers.begin(), handlers.end(), isScoreView);
        EXPECT_LE(nForView, 1);
        if (!bServedDeeper) {
            EXPECT_EQ(nForView, 1);
        }
        ASSERT_FALSE(handlers.empty());
        EXPECT_EQ(handlers.front().level, kCommandLevelView);
    }
    QMQtAction* pBeyond = Manager().FindAction(16578);
    EXPECT_TRUE(!pBeyond || pBeyond->GetHandlers().empty());
    // Undo and save keep their working handlers.
    EXPECT_TRUE(Manager().FindAction(57603)->GetHandlers().size() > 1);
}

// Opens the in-place editor for a new text a little into the first bar of the view's first line
// and types the text into it, leaving the editor open.
// The pointer at which these tests begin a new text: a little right of the staff's start.
TScorePointer NewTextPointer(CScoreContext& context, CZAVStaff& staff)
{
    context.GetPainter().SetStaff(&staff);
    TScorePointer pointer;
    pointer.view = CPoint(int((staff.GetLeft() + 300) * context.GetZoom() / 100.0),
        context.GetPainter().StaffPositionToY(0x8008));
    pointer.logical = context.ViewToLogical(pointer.view);
    return pointer;
}

void TypeNewText(CQuavermont4View& view, const std::string& text)
{
    CScoreContext* pContext = view.GetContext();
    ASSERT_NE(pContext, nullptr);
    pContext->SetPageIndex(0);
    pContext->SetLineIndex(0);
    ASSERT_TRUE(pContext->ForceSync());
    CZAVStaff* pStaff = pContext->GetCurrentLine()->GetStaff(0);
    pContext->GetPainter().SetStaff(pStaff);
    TScorePointer pointer;
    pointer.view = CPoint(pContext->LogicalToView(CPoint(pStaff->GetLeft() + 300, 0)).x,
        pContext->GetPainter().StaffPositionToY(0x8008));
    pointer.logical = pContext->ViewToLogical(pointer.view);
    pContext->StartNewText(pointer, CScoreContext::TEXT_EDIT_NEW);
    ASSERT_TRUE(view.IsEditingText());
    for (const char ch : text) {
        pContext->OnKeyDown(UINT(std::toupper(ch)), 1);
        pContext->OnChar(UINT(ch), 1);
    }
}

// The lines of every text of the first staff, bar by bar.
std::vector<std::u32string> TextLinesOf(CScore& score)
{
    std::vector<std::u32string> lines;
    CStaff* pStaff = score.GetPart(0)->GetSystemManager()->GetStaff(0);
    for (int nBar = 0; nBar < pStaff->GetMeasureCount(); ++nBar)
        for (CMeasureChunk* pChunk : pStaff->GetMeasure(nBar)->GetChunks())
            if (auto* pText = dynamic_cast<CTextChunk*>(pChunk))
                for (const std::u32string& line : pText->GetData().GetLines())
                    lines.push_back(line);
    return lines;
}

// Save and Save As with the in-place text editor open commit the typed text first, so the file
// holds it and the document is left unmodified.
TEST_F(ScoreWindowTest, SavingCommitsTheOpenTextEditFirst)
{
    for (const int nCommand : { 57603, 57604 }) {
        SCOPED_TRACE(nCommand);
        CQuavermont4Doc* pDoc = OpenScore(nCommand == 57603 ? "save.zav" : "saveas.zav", 4);
        ASSERT_NE(pDoc, nullptr);
        CQuavermont4View* pView = ScorePane();
        TypeNewText(*pView, "Dolce");
        const QString path = QString::fromUtf8(pDoc->GetPathName().GetString());
        const QString target = nCommand == 57603 ? path : m_dir.filePath(QStringLiteral("saved-as.zav"));
        {
            test::ModalCloser saveAs([&](QWidget* pModal) {
                if (auto* pFiles = qobject_cast<QFileDialog*>(pModal))
                    test::ModalCloser::acceptFile(pFiles, target);
                else
                    test::ModalCloser::closeWidget(pModal);
            });
            Run(nCommand);
            ScoreWinSettle();
            EXPECT_EQ(saveAs.acted(), nCommand == 57604);
        }
        EXPECT_FALSE(pView->IsEditingText());
        EXPECT_FALSE(pDoc->IsModified());

        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        CStandaloneScoreDocument owner;
        std::unique_ptr<CScore> pSaved
            = test::LoadScoreBytes(std::vector<BYTE>(bytes.begin(), bytes.end()), owner);
        ASSERT_NE(pSaved, nullptr);
        EXPECT_EQ(TextLinesOf(*pSaved), std::vector<std::u32string>({ U"Dolce" }));
        test::DiscardAllDocuments(*m_app);
        ScoreWinSettle();
    }
}

// Text still being typed reaches the score when its window hands over to another one, when a
// palette tool is chosen, and before closing asks whether to save: a close never drops it unasked.
TEST_F(ScoreWindowTest, TypedTextReachesTheScoreBeforeAnotherWindowOrAClose)
{
    CQuavermont4Doc* pFirst = OpenScore("first.zav", 4);
    ASSERT_NE(pFirst, nullptr);
    CQuavermont4View* pFirstView = ScorePane();
    TypeNewText(*pFirstView, "Dolce");
    ASSERT_FALSE(pFirst->IsModified());

    CQuavermont4Doc* pSecond = OpenScore("second.zav", 4);
    ASSERT_NE(pSecond, nullptr);
    ASSERT_NE(ScorePane(), pFirstView);
    EXPECT_FALSE(pFirstView->IsEditingText());
    EXPECT_TRUE(pFirst->IsModified());
    EXPECT_EQ(TextLinesOf(*pFirst->GetScore()), std::vector<std::u32string>({ U"Dolce" }));

    // Choosing a palette tool finishes the text first.
    CQuavermont4View* pSecondView = ScorePane();
    TypeNewText(*pSecondView, "poco");
    Run(16403);
    EXPECT_FALSE(pSecondView->IsEditingText());
    EXPECT_EQ(TextLinesOf(*pSecond->GetScore()), std::vector<std::u32string>({ U"poco" }));
    ASSERT_TRUE(pSecond->GetUndoStack().Undo());
    ScoreWinSettle();
    pSecond->SetModifiedFlag(FALSE);

    TypeNewText(*pSecondView, "ma");
    {
        // The save question comes; Cancel keeps the document open.
        QString strAsked;
        test::ModalCloser question([&](QWidget* pModal) {
            auto* pBox = qobject_cast<QMessageBox*>(pModal);
            ASSERT_NE(pBox, nullptr);
            strAsked = pBox->text();
            ASSERT_NE(pBox->button(QMessageBox::Cancel), nullptr);
            pBox->button(QMessageBox::Cancel)->click();
        });
        Run(ID_FILE_CLOSE);
        ScoreWinSettle();
        EXPECT_TRUE(question.acted()) << "closed without asking to save the typed text";
        EXPECT_TRUE(strAsked.contains(QStringLiteral("second"))) << strAsked.toStdString();
    }
    ASSERT_EQ(ScorePane(), pSecondView) << "the document was closed";
    EXPECT_FALSE(pSecondView->IsEditingText());
    EXPECT_TRUE(pSecond->IsModified());
    EXPECT_EQ(TextLinesOf(*pSecond->GetScore()), std::vector<std::u32string>({ U"ma" }));
}

// Closing the score pane itself also puts the typed text into the score first; deferred calls that
// hold the view's weak pointer find it gone afterwards.
TEST_F(ScoreWindowTest, ClosingTheScorePaneKeepsTypedTextAndLeavesDeferredCallsNothing)
{
    CQuavermont4Doc* pDoc = OpenScore("closing.zav", 4);
    ASSERT_NE(pDoc, nullptr);
    CQuavermont4View* pView = ScorePane();
    ASSERT_NE(pView, nullptr);
    const std::weak_ptr<CQuavermont4View> weak = pView->GetWeakSelf();
    EXPECT_EQ(weak.lock().get(), pView);
    TypeNewText(*pView, "rit.");
    pView->OnClose();
    ScoreWinSettle();
    EXPECT_EQ(TextLinesOf(*pDoc->GetScore()), std::vector<std::u32string>({ U"rit." }));
    EXPECT_TRUE(pDoc->IsModified());
    test::DiscardAllDocuments(*m_app);
    ScoreWinSettle();
    EXPECT_TRUE(weak.expired());
}

// Activation leaves the score's view mode with the frame's status bar.
TEST_F(ScoreWindowTest, ActivationStoresTheScoresViewModeInTheStatusBar)
{
    CQuavermont4Doc* pDoc = OpenScore("mode.zav", 4);
    ASSERT_NE(pDoc, nullptr);
    CQuavermont4View* pView = ScorePane();
    ASSERT_NE(pView, nullptr);
    CStatusBarMac* pBar = pView->GetParentFrame()->GetStatusBarIfCreated();
    ASSERT_NE(pBar, nullptr);
    for (int nMode : { 3, 0, 2 }) {
        SCOPED_TRACE(nMode);
        pDoc->GetScore()->SetLayoutMode(nMode);
        pView->OnActivateView(TRUE, pView, nullptr);
        EXPECT_EQ(pBar->GetViewMode(), pDoc->GetScore()->GetLayoutMode());
    }
}

// A retrieved file asks once whether to save it under a new name; No leaves it unsaved, and the
// question never comes again for that document.
TEST_F(ScoreWindowTest, ARetrievedFileAsksOnceToBeSaved)
{
    CQuavermont4Doc* pDoc = OpenScore("retrieved.zav", 4);
    ASSERT_NE(pDoc, nullptr);
    CQuavermont4View* pView = ScorePane();
    ASSERT_NE(pView, nullptr);
    pDoc->m_bRetrieved = true;
    pDoc->SetModifiedFlag(TRUE);
    QStringList asked;
    for (int nTick = 0; nTick < 2; ++nTick) {
        test::ModalCloser answer(
            [&](QWidget* pModal) {
                auto* pBox = qobject_cast<QMessageBox*>(pModal);
                ASSERT_NE(pBox, nullptr);
                asked << pBox->text();
                pBox->button(QMessageBox::No)->click();
            },
            nTick == 0 ? 30000 : 500);
        pView->OnTimer(kScoreViewStartTimer);
        ScoreWinSettle();
    }
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("This is a retrieved file."))) << asked[0].toStdString();
    EXPECT_FALSE(pDoc->m_bRetrieved);
    EXPECT_TRUE(pDoc->IsModified());
    test::DiscardAllDocuments(*m_app);
    ScoreWinSettle();
}

TEST_F(ScoreWindowTest, ResetVelocityAndRubatoResetTheWholeScoreAsOneUndoStep)
{
    CQuavermont4Doc* pDoc = OpenScore("velocities.zav", 8);
    ASSERT_NE(pDoc, nullptr);
    CEditTransaction direct(pDoc, &pDoc->GetObjectIdCounter());
    std::vector<CVerticalEventChunk*> events;
    for (int nBar : { 0, 5 }) {
        CMeasure* pMeasure = pDoc->GetScore()->GetPart(0)->GetSystemManager()->GetStaff(1)->GetMeasure(nBar);
        CVerticalEventChunk* pEvent = CVerticalEventChunk::Insert(&direct, pMeasure, 4000);
        ASSERT_NE(pEvent, nullptr);
        CStemChunk* pStem = CStemChunk::GetOrInsert(&direct, pEvent, -1, 4);
        ASSERT_NE(pStem, nullptr);
        CNoteChunk* pNote = CNoteChunk::Insert(&direct, pStem, 0x88002);
        ASSERT_NE(pNote, nullptr);
        pNote->ChangeVelocity(&direct, 30 + nBar);
        events.push_back(pEvent);
    }
    const int nNeutral = 85;
    ASSERT_NE(events[0]->GetAverageVelocity(), nNeutral);
    CUndoStack& stack = pDoc->GetUndoStack();
    const int nUndo = stack.GetUndoCount();

    const QMQtAction* pVelocity = Manager().FindAction(32991);
    ASSERT_NE(pVelocity, nullptr);
    EXPECT_TRUE(pVelocity->isEnabled());
    EXPECT_FALSE(pVelocity->text().contains("NotImpl"));
    Run(32991);
    for (CVerticalEventChunk* pEvent : events)
        EXPECT_EQ(pEvent->GetAverageVelocity(), nNeutral);
    ASSERT_EQ(stack.GetUndoCount(), nUndo + 1);
    EXPECT_EQ(stack.GetGroup(nUndo)->GetNameId(), 44130u);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(events[0]->GetAverageVelocity(), 30);
    EXPECT_EQ(events[1]->GetAverageVelocity(), 35);

    // Nothing to reset records nothing; Reset Rubato on a score without tempo changes neither.
    ASSERT_TRUE(stack.Redo());
    Run(32991);
    Run(32992);
    EXPECT_TRUE(Manager().FindAction(32992)->isEnabled());
    EXPECT_EQ(stack.GetUndoCount(), nUndo + 1);
}

TEST_F(ScoreWindowTest, ShortcutsAndModeCommandsFollowTheirRules)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CPaletteManager& palette = CPaletteManager::GetInstance();
    CQuavermont4View* pView = ScorePane();

    // D: the dot tool in Insert mode, then Insert and Delete swap, then swap back.
    palette.ClearToolSelection(true);
    Run(32848);
    EXPECT_TRUE(palette.IsToolActive(PALETTE_DOT));
    EXPECT_TRUE(palette.GetMode() & PALETTE_MODE_INSERT);
    Run(32848);
    EXPECT_TRUE(palette.GetMode() & PALETTE_MODE_DELETE);
    EXPECT_FALSE(palette.GetMode() & PALETTE_MODE_INSERT);
    Run(32848);
    EXPECT_TRUE(palette.GetMode() & PALETTE_MODE_INSERT);

    // A with a half-note tool does nothing; with an eighth it cycles the beams.
    Run(PALETTE_NOTE_HALF);
    Run(32850);
    EXPECT_FALSE(palette.IsToolActive(PALETTE_BEAM_RIGHT));
    Run(PALETTE_NOTE_EIGHTH);
    Run(32850);
    EXPECT_TRUE(palette.IsToolActive(PALETTE_BEAM_RIGHT));

    // Z toggles the cluster tool and back to the last duration tool.
    Run(PALETTE_NOTE_QUARTER);
    Run(32879);
    EXPECT_TRUE(palette.IsToolActive(16409));
    Run(32879);
    EXPECT_FALSE(palette.IsToolActive(16409));
    EXPECT_EQ(palette.GetSelectedToolInRange(PALETTE_NOTE_DOUBLE_WHOLE, 16409), PALETTE_NOTE_QUARTER);

    // Velocity controllers: shown in line view, then hidden again.
    CScoreContext* pContext = pView->GetContext();
    ASSERT_NE(pContext, nullptr);
    // The line view puts the tools aside; hiding it again brings them back.
    ASSERT_TRUE(palette.IsToolActive(PALETTE_NOTE_QUARTER));
    const auto modeBefore = palette.GetMode();
    Run(32988);
    EXPECT_TRUE(pContext->IsVelocityControllers());
    EXPECT_TRUE(pContext->IsLineView());
    EXPECT_TRUE(Checked(32988));
    EXPECT_FALSE(palette.IsToolActive(PALETTE_NOTE_QUARTER));
    Run(32988);
    EXPECT_TRUE(pContext->IsControllerInvisible());
    EXPECT_FALSE(Checked(32988));
    EXPECT_TRUE(palette.IsToolActive(PALETTE_NOTE_QUARTER));
    EXPECT_EQ(palette.GetMode(), modeBefore);

    // The lyric tool is unavailable while lyrics appear as property 8247 = 1.
    EXPECT_TRUE(pDoc->SetDialogInt(8247, 0));
    const bool bLyricEnabled = Enabled(16530);
    EXPECT_TRUE(pDoc->SetDialogInt(8247, 1));
    EXPECT_FALSE(Enabled(16530));
    pDoc->SetDialogInt(8247, 0);
    EXPECT_EQ(Enabled(16530), bLyricEnabled);

    // Voices 1 to 5 and the voice colouring radio.
    Run(64756);
    EXPECT_EQ(pContext->GetVoice(), 3);
    Run(117);
    EXPECT_TRUE(Checked(117));
    EXPECT_FALSE(Checked(115));

    // The function keys turn the Symbol Selection pages: the same key twice hides it.
    CPaletteSelectorDlg* pSelector = m_app->GetMainFrame()->GetPaletteSelector();
    ASSERT_NE(pSelector, nullptr);
    pSelector->Show(false);
    Run(64761);
    EXPECT_TRUE(pSelector->IsShown());
    EXPECT_EQ(pSelector->GetCurrentPage(), 2);
    Run(64762);
    EXPECT_TRUE(pSelector->IsShown());
    Run(64762);
    EXPECT_FALSE(pSelector->IsShown());
    Run(64349);
    EXPECT_TRUE(Checked(64349));
}

TEST_F(ScoreWindowTest, ModeTogglesDeleteAndEscapeKeysFollowTheirRules)
{
    ASSERT_NE(OpenScore(), nullptr);
    CPaletteManager& palette = CPaletteManager::GetInstance();

    // Select, Zoom and Nudge: on from Insert, off back to the mode they were turned on from.
    for (const auto& [nId, nBit] : { std::pair<int, unsigned> { 32855, PALETTE_MODE_SELECT },
             { 375, PALETTE_MODE_ZOOM }, { 32957, PALETTE_MODE_NUDGE } }) {
        SCOPED_TRACE(nId);
        Run(32834);
        Run(nId);
        EXPECT_TRUE(palette.GetMode() & nBit);
        EXPECT_FALSE(palette.GetMode() & PALETTE_MODE_INSERT);
        EXPECT_TRUE(Checked(nId));
        Run(nId);
        EXPECT_FALSE(palette.GetMode() & nBit);
        EXPECT_TRUE(palette.GetMode() & PALETTE_MODE_INSERT);
        EXPECT_FALSE(Checked(nId));
    }

    // X: Delete mode first; then it puts the selected tool away and brings it back.
    palette.ClearToolSelection(true);
    Run(PALETTE_NOTE_QUARTER);
    Run(32878);
    EXPECT_TRUE(palette.GetMode() & PALETTE_MODE_DELETE);
    EXPECT_TRUE(Checked(32836));
    EXPECT_TRUE(palette.IsToolActive(PALETTE_NOTE_QUARTER));
    Run(32878);
    EXPECT_EQ(palette.GetSelectedTool(), 0);
    Run(32878);
    EXPECT_TRUE(palette.IsToolActive(PALETTE_NOTE_QUARTER));

    // Escape: Properties mode with no tool selected.
    Run(2);
    EXPECT_TRUE(palette.GetMode() & PALETTE_MODE_PROPERTIES);
    EXPECT_FALSE(palette.GetMode() & PALETTE_MODE_DELETE);
    EXPECT_EQ(palette.GetSelectedTool(), 0);
    EXPECT_TRUE(Checked(33186));

    // A letter shortcut brings the Note Editor page to the front after its command.
    CBlueTabBar* pTabs = m_app->GetMainFrame()->GetTabBar();
    for (int nId : { 32848, 32855, 32878 }) {
        SCOPED_TRACE(nId);
        pTabs->SelectPage(kBlueTabPlayback);
        ASSERT_EQ(pTabs->GetCurrentPage(), kBlueTabPlayback);
        Run(nId);
        EXPECT_EQ(pTabs->GetCurrentPage(), kBlueTabNoteEditor);
    }
    pTabs->SelectPage(kBlueTabPlayback);
    Run(32834);
    EXPECT_EQ(pTabs->GetCurrentPage(), kBlueTabPlayback) << "the menu's Insert is no letter shortcut";
}

// Turning a mode on shows its hint while the setting asks for it; ticking the box stops it for good.
TEST_F(ScoreWindowTest, HiddenSymbolsAndLastUsedHintsShowUntilTicked)
{
    ASSERT_NE(OpenScore(), nullptr);
    CPaletteManager& palette = CPaletteManager::GetInstance();
    IPropertiesOwner* pSettings = GetSettingsApp();
    int nShown = 0;
    QString text;
    const auto tick = [&](QWidget* pModal) {
        ++nShown;
        if (auto* pLabel = pModal->findChild<QLabel*>("label2"))
            text = pLabel->text();
        pModal->findChild<QCheckBox*>("checkBox1")->setChecked(true);
        pModal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    };

    palette.SetMode(palette.GetMode() & ~PALETTE_MODE_HIDDEN_SYMBOLS);
    pSettings->SetDialogBool(1061, true);
    {
        test::ModalCloser closer(tick, 3000);
        Run(33159);
    }
    EXPECT_EQ(nShown, 1);
    EXPECT_TRUE(text.startsWith("HINTS")) << text.toStdString();
    EXPECT_TRUE(palette.GetMode() & PALETTE_MODE_HIDDEN_SYMBOLS);
    EXPECT_FALSE(pSettings->GetDialogBool(1061));
    {
        // Turning the mode off shows nothing, and with the hint ticked away turning it on neither.
        test::ModalCloser closer(tick, 300);
        Run(33159);
        EXPECT_FALSE(palette.GetMode() & PALETTE_MODE_HIDDEN_SYMBOLS);
        Run(33159);
        EXPECT_TRUE(palette.GetMode() & PALETTE_MODE_HIDDEN_SYMBOLS);
    }
    EXPECT_EQ(nShown, 1);
    Run(33159);

    nShown = 0;
    pSettings->SetHiddenBool(8348, true);
    const bool bCycling = pSettings->GetHiddenBool(8347);
    {
        test::ModalCloser closer(tick, 3000);
        Run(64703);
    }
    EXPECT_EQ(nShown, 1);
    EXPECT_TRUE(text.startsWith("When activated")) << text.toStdString();
    EXPECT_FALSE(pSettings->GetHiddenBool(8348));
    EXPECT_NE(pSettings->GetHiddenBool(8347), bCycling);
    {
        test::ModalCloser closer(tick, 300);
        Run(64703);
    }
    EXPECT_EQ(nShown, 1);
    EXPECT_EQ(pSettings->GetHiddenBool(8347), bCycling);
}

// A cancelled file dialog ends either export with nothing written and nothing said; a chosen
// MusicXML name is told that nothing can be written to it.
TEST_F(ScoreWindowTest, ExportCommandsEndQuietlyWhenTheFileDialogIsCancelled)
{
    ASSERT_NE(OpenScore(), nullptr);
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    for (int nId : { 64719, 32925 }) {
        SCOPED_TRACE(nId);
        QStringList seen;
        {
            test::ModalCloser closer([&](QWidget* pModal) {
                seen << pModal->metaObject()->className();
                test::ModalCloser::closeWidget(pModal);
            });
            Run(nId);
            ScoreWinSettle();
        }
        // The command's modal loops all run inside it: a message box would have been seen here.
        EXPECT_EQ(seen, QStringList { "QFileDialog" });
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), before);

    const QString target = m_dir.filePath(QStringLiteral("exported.xml"));
    QString message;
    {
        // The message box opens after the file dialog: its closer is made while the dialog is up.
        std::unique_ptr<test::ModalCloser> box;
        test::ModalCloser closer([&](QWidget* pModal) {
            box = std::make_unique<test::ModalCloser>(
                [&](QWidget* pBox) {
                    if (auto* pMessage = qobject_cast<QMessageBox*>(pBox))
                        message = pMessage->text();
                    test::ModalCloser::closeWidget(pBox);
                },
                5000);
            test::ModalCloser::acceptFile(pModal, target);
        });
        Run(32925);
        ScoreWinSettle();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->acted());
    }
    EXPECT_TRUE(message.contains("not available")) << message.toStdString();
    EXPECT_TRUE(message.contains(target)) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(ScoreWindowTest, GraphicalControllersAnswerInTheScorePaneWhicheverPaneIsActive)
{
    ASSERT_NE(OpenScore(), nullptr);
    CPaletteManager& palette = CPaletteManager::GetInstance();
    CQuavermont4View* pImagePane = ShowBothPanes();
    CQuavermont4View* pView = ScorePane();
    ASSERT_NE(pImagePane, nullptr);
    ASSERT_NE(pImagePane, pView);
    CScoreContext* pContext = pView->GetContext();
    ASSERT_NE(pContext, nullptr);

    // Tempo while Shift holds the Nudge mode over controllers in the background: the nudge ends
    // first and gives back the tools from before Shift, as the release of Shift would.
    ActiveFrame()->SetActiveView(pView);
    Run(32981);
    ASSERT_FALSE(pContext->IsControllerEditing());
    palette.ClearToolSelection(true);
    palette.SelectTool(16403);
    palette.SetMode(PALETTE_MODE_SELECT);
    pView->OnKeyDown(VK_SHIFT, 1, 0);
    ASSERT_TRUE(palette.GetMode() & PALETTE_MODE_SHIFT_NUDGE);
    Run(32989);
    EXPECT_TRUE(pContext->IsTempoEditing());
    EXPECT_EQ(pContext->GetControllerView(), 1);
    EXPECT_EQ(palette.GetMode() & (PALETTE_MODE_SELECT | PALETTE_MODE_NUDGE | PALETTE_MODE_SHIFT_NUDGE),
        unsigned(PALETTE_MODE_SELECT));
    EXPECT_EQ(palette.GetSelectedTool(), 16403);
    Run(32980);
    EXPECT_FALSE(pContext->IsTempoEditing());

    // From the page-image pane the commands and their check marks are the score pane's.
    ActiveFrame()->SetActiveView(pImagePane);
    Run(32988);
    EXPECT_TRUE(pContext->IsVelocityControllers());
    EXPECT_TRUE(pContext->IsLineView());
    EXPECT_TRUE(pContext->IsVelocityEditing());
    EXPECT_TRUE(Checked(32988));
    EXPECT_TRUE(Checked(32983));
    if (CScoreContext* pImageContext = pImagePane->GetContext()) {
        EXPECT_TRUE(pImageContext->IsControllerInvisible());
    }
    Run(32981);
    EXPECT_EQ(pContext->GetControllerView(), 1);
    EXPECT_TRUE(Checked(32981));
    Run(32980);
    EXPECT_TRUE(pContext->IsControllerInvisible());

    palette.ClearToolSelection(true);
}

TEST_F(ScoreWindowTest, TheScoreShowsThePalettesCursorAndTheArrowOverTheRulers)
{
    ASSERT_NE(OpenScore(), nullptr);
    CQuavermont4View* pView = ScorePane();
    QWidget* pViewport = pView->GetScrollArea()->viewport();
    CPaletteManager& palette = CPaletteManager::GetInstance();
    const auto shownImage = [pView] { return pView->GetSafeHwnd()->cursor().pixmap().toImage(); };
    const auto paletteImage = [&palette] { return palette.GetCursor()->GetQCursor().pixmap().toImage(); };

    // Over the page a tool shows its own cursor. Choosing a tool that is already chosen puts it
    // down, so start from none, whatever an earlier test left.
    palette.ClearToolSelection(true);
    QCursor::setPos(pViewport->mapToGlobal(QPoint(200, 200)));
    Run(16403);
    ASSERT_EQ(palette.GetCursorResourceId(), 16403u);
    EXPECT_FALSE(shownImage().isNull());
    EXPECT_EQ(shownImage(), paletteImage());

    // Over either ruler the arrow.
    for (const QPoint& ruler : { QPoint(8, 200), QPoint(200, 8) }) {
        QCursor::setPos(pViewport->mapToGlobal(ruler));
        EXPECT_TRUE(pView->OnSetCursor(pView, HTCLIENT, 0));
        EXPECT_EQ(pView->GetSafeHwnd()->cursor().shape(), Qt::ArrowCursor) << ruler.x() << "," << ruler.y();
    }

    // The Hand tool grabs the page while the button holds it.
    QCursor::setPos(pViewport->mapToGlobal(QPoint(200, 200)));
    Run(33207);
    EXPECT_EQ(palette.GetCursorResourceId(), 342u);
    pView->OnLButtonDown(MK_LBUTTON, CPoint(200, 200));
    EXPECT_EQ(palette.GetCursorResourceId(), 343u);
    EXPECT_EQ(shownImage(), paletteImage());
    pView->OnLButtonUp(0, CPoint(200, 200));
    EXPECT_EQ(palette.GetCursorResourceId(), 342u);
    palette.ClearToolSelection(true);
}

TEST_F(ScoreWindowTest, ScrollStepsAlongTheSharedAxisMoveBothPanesOnce)
{
    ASSERT_NE(OpenScore(), nullptr);
    CQuavermont4View* pImage = ShowBothPanes();
    CQuavermont4View* pScore = ScorePane();
    ASSERT_NE(pImage, nullptr);
    // Stacked panes share the horizontal position, panes side by side the vertical one.
    const struct
    {
        int nArrangement;
        bool bHorizontalShared;
    } cases[] = { { ID_SPLIT_HORIZONTAL, true }, { ID_SPLIT_VERTICAL, false } };
    for (const auto& c : cases) {
        Run(c.nArrangement);
        for (CQuavermont4View* pPane : { pScore, pImage }) {
            pPane->SetZoomFactor(4.0);
            pPane->OnUpdate(nullptr, 0, nullptr);
            pPane->ScrollToDevicePoint(CPoint(0, 0));
        }
        ScoreWinSettle();
        pScore->OnHScroll(SB_PAGEDOWN, 0, nullptr);
        pScore->OnVScroll(SB_PAGEDOWN, 0, nullptr);
        const CPoint scrolled = pScore->GetScrollPosition();
        ASSERT_GT(scrolled.x, 0) << c.nArrangement;
        ASSERT_GT(scrolled.y, 0) << c.nArrangement;
        const CPoint followed = pImage->GetScrollPosition();
        EXPECT_EQ(followed.x, c.bHorizontalShared ? scrolled.x : 0) << c.nArrangement;
        EXPECT_EQ(followed.y, c.bHorizontalShared ? 0 : scrolled.y) << c.nArrangement;
        // A step on the page-image pane comes back to the score pane once, not twice.
        pImage->OnHScroll(SB_LINEDOWN, 0, nullptr);
        pImage->OnVScroll(SB_LINEDOWN, 0, nullptr);
        const CPoint image = pImage->GetScrollPosition();
        EXPECT_EQ(c.bHorizontalShared ? pScore->GetScrollPosition().x : pScore->GetScrollPosition().y,
            c.bHorizontalShared ? image.x : image.y)
            << c.nArrangement;

        // The Hand tool's drag moves the score pane on both axes, the other pane on the shared one.
        Run(33207);
        const CPoint imageBefore = pImage->GetScrollPosition();
        const CPoint scoreBefore = pScore->GetScrollPosition();
        pScore->OnLButtonDown(MK_LBUTTON, CPoint(300, 300));
        pScore->OnMouseMove(MK_LBUTTON, CPoint(260, 250));
        pScore->OnLButtonUp(0, CPoint(260, 250));
        const CPoint dragged = pScore->GetScrollPosition();
        EXPECT_EQ(dragged, CPoint(scoreBefore.x + 40, scoreBefore.y + 50)) << c.nArrangement;
        const CPoint imageAfter = pImage->GetScrollPosition();
        EXPECT_EQ(imageAfter.x, c.bHorizontalShared ? dragged.x : imageBefore.x) << c.nArrangement;
        EXPECT_EQ(imageAfter.y, c.bHorizontalShared ? imageBefore.y : dragged.y) << c.nArrangement;
        Run(33186);
    }
}

// The user's page step on the score pane's own vertical bar moves the score pane, whichever row
// or column it stands in, and reaches the page-image pane only where the axis is shared.
TEST_F(ScoreWindowTest, TheScorePanesOwnVerticalBarMovesIt)
{
    ASSERT_NE(OpenScore(), nullptr);
    CQuavermont4View* pImage = ShowBothPanes();
    CQuavermont4View* pScore = ScorePane();
    ASSERT_NE(pImage, nullptr);
    const struct
    {
        int nArrangement;
        bool bVerticalShared;
    } cases[] = { { ID_SPLIT_HORIZONTAL, false }, { ID_SPLIT_VERTICAL, true } };
    for (const auto& c : cases) {
        Run(c.nArrangement);
        for (CQuavermont4View* pPane : { pScore, pImage }) {
            pPane->SetZoomFactor(4.0);
            pPane->OnUpdate(nullptr, 0, nullptr);
            pPane->ScrollToDevicePoint(CPoint(0, 0));
        }
        ScoreWinSettle();
        CScrollBar* pBar = pScore->GetScrollBarCtrl(SB_VERT);
        ASSERT_NE(pBar, nullptr) << c.nArrangement;
        ASSERT_NE(pBar->GetSlider(), nullptr) << c.nArrangement;
        const int nPage = pBar->GetSlider()->pageStep();
        pBar->GetSlider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        ScoreWinSettle();
        const int y = pScore->GetScrollPosition().y;
        EXPECT_GT(y, 0) << c.nArrangement;
        EXPECT_LE(y, nPage * std::max(1, pScore->GetBarUnit(SB_VERT))) << "one page, not two";
        EXPECT_EQ(pImage->GetScrollPosition().y, c.bVerticalShared ? y : 0) << c.nArrangement;
    }
}

TEST_F(ScoreWindowTest, VoiceColorOpensTheSetVoiceMenuInTheVoicesColours)
{
    ASSERT_NE(OpenScore(), nullptr);
    CScoreContext* pContext = ScorePane()->GetContext();
    ASSERT_NE(pContext, nullptr);
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);
    const COLORREF colours[] = { 0x102030, 0x0000CC, 0x00CC00, 0x7F00FF };
    for (DWORD i = 0; i < 4; ++i)
        ASSERT_TRUE(pSettings->SetDialogDword(1554 + i, colours[i]));
    // Voice Color is offered while the score is coloured by voice.
    Run(116);
    ASSERT_TRUE(Enabled(32839));
    const qint64 nIconBefore = Manager().FindAction(64756)->icon().cacheKey();
    const CRect button = m_app->GetMainFrame()->GetVoiceColorButtonRect();

    std::vector<int> ids;
    std::vector<QRgb> swatches;
    QPoint shownAt;
    QTimer chooser;
    chooser.setInterval(10);
    QObject::connect(&chooser, &QTimer::timeout, [&]() {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!pMenu)
            return;
        chooser.stop();
        shownAt = pMenu->pos();
        QAction* pVoice3 = nullptr;
        for (QAction* pAction : pMenu->actions()) {
            auto* pItem = dynamic_cast<QMQtAction*>(pAction);
            if (!pItem)
                continue;
            ids.push_back(pItem->GetCommandId());
            swatches.push_back(pItem->icon().pixmap(16, 16).toImage().pixel(8, 8));
            if (pItem->GetCommandId() == 64756)
                pVoice3 = pItem;
        }
        if (pVoice3) {
            pMenu->setActiveAction(pVoice3);
            QTest::keyClick(pMenu, Qt::Key_Return);
        } else {
            pMenu->close();
        }
    });
    chooser.start();
    Run(32839);
    chooser.stop();

    EXPECT_TRUE(CPaletteManager::GetInstance().GetMode() & PALETTE_MODE_VOICE);
    EXPECT_EQ(ids, (std::vector<int> { 64754, 64755, 64756, 64757 }));
    ASSERT_EQ(swatches.size(), std::size(colours));
    for (std::size_t i = 0; i < swatches.size(); ++i)
        EXPECT_EQ(QColor(swatches[i]), ColorRefToQColor(colours[i])) << i;
    if (!button.IsRectEmpty()) {
        EXPECT_EQ(shownAt, QPoint(button.left, button.bottom));
    }
    EXPECT_EQ(pContext->GetVoice(), 3);
    // The voices' actions keep their own icons outside the menu.
    EXPECT_EQ(Manager().FindAction(64756)->icon().cacheKey(), nIconBefore);
}

std::vector<int> HistoryBarIds()
{
    std::vector<int> ids;
    CPaletteBar* pBar = CPaletteManager::GetInstance().GetPaletteBar(PALETTE_BAR_HISTORY);
    for (int i = 2; pBar && i < pBar->actions().size(); ++i)
        ids.push_back(GetPaletteButtonAt(*pBar, i)->GetCommandId());
    return ids;
}

TEST_F(ScoreWindowTest, TheMiniConsoleFollowsTheActiveScoreAndLetsGoOfAClosedOne)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->GetMidi(), nullptr);
    CQMMiniConsole* pMini = m_app->GetMainFrame()->GetMiniConsole();
    ASSERT_NE(pMini, nullptr);
    ScorePane()->OnActivateView(TRUE, ScorePane(), nullptr);
    ASSERT_NE(pMini->GetPlaybackTransport(), nullptr);
    EXPECT_EQ(pMini->GetPlaybackTransport()->GetMidi(), pDoc->GetMidi());
    test::DiscardAllDocuments(*m_app);
    EXPECT_EQ(pMini->GetPlaybackTransport(), nullptr);
}

TEST_F(ScoreWindowTest, TheMiniConsoleOffersItsCommandsForTheActiveScoreAndOpensBesideIt)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CMainFrame* pFrame = m_app->GetMainFrame();
    CQMMiniConsole* pMini = pFrame->GetMiniConsole();
    ASSERT_NE(pMini, nullptr);
    ScorePane()->OnActivateView(TRUE, ScorePane(), nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), pDoc);

    // With a score active the transport follows the console's enabled state; the measure
    // slider's own command stays off.
    for (const bool bEnabled : { true, false }) {
        pMini->SetEnabled(bEnabled);
        for (UINT nId : { 1171u, 1172u, 1173u, 1174u }) {
            CTestCmdUI ui;
            ui.m_nID = nId;
            pMini->OnUpdatePlayback(&ui);
            EXPECT_EQ(bool(ui.m_bEnabled), bEnabled && nId != 1174u) << nId << " " << bEnabled;
        }
    }

    // Opened beside the score view: 950 right of the window area's left edge, 48 below the view.
    QMdiArea* pArea = pFrame->GetMdiAreaWidget();
    QWidget* pView = ScorePane()->GetSafeHwnd();
    ASSERT_TRUE(pArea && pView);
    pMini->ShowNearView();
    QDialog* pWindow = pMini->GetDialogWidget();
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(pWindow->pos(),
        QPoint(pArea->mapToGlobal(QPoint(0, 0)).x() + 950, pView->mapToGlobal(QPoint(0, 0)).y() + 48));
    pMini->SetVisible(false);

    // Without a score view: near the window area's corner.
    test::DiscardAllDocuments(*m_app);
    pMini->ShowNearView();
    EXPECT_EQ(pWindow->pos(), pArea->mapToGlobal(QPoint(0, 0)) + QPoint(30, 60));
    pMini->SetVisible(false);
}

TEST_F(ScoreWindowTest, AnOpenMidiConsoleFollowsTheActiveScore)
{
    CQuavermont4Doc* pFirst = OpenScore("first.zav", 8);
    ASSERT_NE(pFirst, nullptr);
    CQuavermont4View* pFirstPane = ScorePane();
    CQuavermont4Doc* pSecond = OpenScore("second.zav", 8);
    ASSERT_NE(pSecond, nullptr);
    CQuavermont4View* pSecondPane = ScorePane();
    ASSERT_NE(pFirstPane, pSecondPane);
    ASSERT_NE(pFirst->GetMidi(), pSecond->GetMidi());
    ASSERT_TRUE(ToggleMidiConsole(pFirst->GetMidi()));
    CMidiConsole* pConsole = CMidiConsole::GetConsole();
    ASSERT_NE(pConsole, nullptr);
    // The score windows coming forward carry the consoles along.
    auto* pFirstFrame = dynamic_cast<CEMFFrame*>(pFirstPane->GetParentFrame());
    auto* pSecondFrame = dynamic_cast<CEMFFrame*>(pSecondPane->GetParentFrame());
    ASSERT_TRUE(pFirstFrame && pSecondFrame);
    pSecondFrame->OnActivate(1, pFirstFrame, FALSE);
    EXPECT_EQ(pConsole->GetMidi(), pSecond->GetMidi());
    pFirstFrame->OnActivate(1, pSecondFrame, FALSE);
    EXPECT_EQ(pConsole->GetMidi(), pFirst->GetMidi());
    // Deactivation leaves them where they are.
    pSecondFrame->OnActivate(0, pFirstFrame, FALSE);
    EXPECT_EQ(pConsole->GetMidi(), pFirst->GetMidi());
    pConsole->CloseConsole();
    test::DiscardAllDocuments(*m_app);
}

TEST_F(ScoreWindowTest, TheVoiceButtonsShowTheVoiceOfTheWindowComingForward)
{
    ASSERT_NE(OpenScore("first.zav", 8), nullptr);
    CQuavermont4View* pFirstPane = ScorePane();
    ASSERT_NE(OpenScore("second.zav", 8), nullptr);
    CQuavermont4View* pSecondPane = ScorePane();
    ASSERT_NE(pFirstPane, pSecondPane);
    CQMToolBtn* pButton = m_app->GetMainFrame()->GetTabBar()->FindButton(kBlueTabNoteEditor, 32839);
    ASSERT_NE(pButton, nullptr);
    const auto shown = [pButton] { return pButton->grab().toImage(); };
    const QImage firstVoice = shown();
    // The first window works in voice 3, the second stays in voice 1.
    pFirstPane->GetContext()->SetVoice(3);
    pFirstPane->ShowVoice();
    const QImage thirdVoice = shown();
    ASSERT_NE(thirdVoice, firstVoice);
    pSecondPane->OnActivateView(TRUE, pSecondPane, pFirstPane);
    EXPECT_EQ(shown(), firstVoice);
    pFirstPane->OnActivateView(TRUE, pFirstPane, pSecondPane);
    EXPECT_EQ(shown(), thirdVoice);
    test::DiscardAllDocuments(*m_app);
}

TEST_F(ScoreWindowTest, AfterARecognitionTheReportCanOpenEachPageImageOnce)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage page(40, 30, QImage::Format_Mono);
    page.fill(0);
    const QString first = dir.filePath("first.tif"), second = dir.filePath("second.tif");
    ASSERT_TRUE(page.save(first, "TIFF") && page.save(second, "TIFF"));
    CPageImageList& images = pDoc->GetScore()->GetPart(0)->GetPageImages();
    images.AddImage(CString(first), 0);
    images.AddImage(CString(first), 1);
    images.AddImage(CString(second), 0);
    IPropertiesOwner* pSettings = GetSettingsApp();
    pSettings->SetDialogBool(8249, true);
    pSettings->SetDialogBool(8250, true);
    pSettings->SetDialogBool(530, false);
    pDoc->m_bFromRecognition = true;
    pDoc->m_bSummaryShown = false;
    const int nImagesBefore = m_app->CountDocuments(kTemplateMaskImage);
    {
        test::ModalCloser closer([](QWidget* pModal) {
            pModal->findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
            for (QPushButton* pButton : pModal->findChildren<QPushButton*>())
                if (pButton->text() == QStringLiteral("Open Image Editor"))
                    pButton->click();
        });
        ScorePane()->RunAfterRecognitionSteps(*pDoc);
        EXPECT_EQ(closer.seenTitle(), QStringLiteral("System Report"));
    }
    // Each file once; and no Save As question after the image editor was chosen.
    EXPECT_EQ(m_app->CountDocuments(kTemplateMaskImage), nImagesBefore + 2);
    EXPECT_TRUE(pDoc->m_bSummaryShown);
    EXPECT_TRUE(pSettings->GetDialogBool(8249)) << "the ticked box counts only when the report ends with OK";
    test::ModalCloser noSaveAs({}, 300);
    QCoreApplication::processEvents();
    EXPECT_FALSE(noSaveAs.acted());
}

TEST_F(ScoreWindowTest, SymbolSelectionLaysOutItsPagesAndTurnsToATool)
{
    ASSERT_NE(OpenScore(), nullptr);
    CPaletteSelectorDlg* pSelector = m_app->GetMainFrame()->GetPaletteSelector();
    ASSERT_NE(pSelector, nullptr);
    // Grid cell (row, column, spans) of every button of a page, in the order laid out.
    const auto cells = [pSelector](int nPage) {
        std::vector<std::array<int, 5>> found;
        auto* pGrid = pSelector->GetPage(nPage)->findChild<QGridLayout*>(QStringLiteral("gridLayout"));
        for (int i = 0; pGrid && i < pGrid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            pGrid->getItemPosition(i, &row, &column, &rows, &columns);
            found.push_back({ dynamic_cast<CQMToolBtn*>(pGrid->itemAt(i)->widget())->GetCommandId(), row,
                column, rows, columns });
        }
        return found;
    };
    const std::vector<std::array<int, 5>> barlines = cells(2);
    ASSERT_EQ(barlines.size(), 20u);
    EXPECT_EQ(barlines[7], (std::array<int, 5> { 16469, 0, 7, 2, 1 }))
        << "eight tall buttons fill a double row";
    EXPECT_EQ(barlines[8], (std::array<int, 5> { 16473, 2, 0, 1, 2 }));
    EXPECT_EQ(barlines[11], (std::array<int, 5> { 16470, 2, 6, 1, 2 })) << "four wide buttons to a row";
    EXPECT_EQ(barlines[12], (std::array<int, 5> { 16462, 3, 0, 1, 2 }));
    const std::vector<std::array<int, 5>> keys = cells(6);
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys[8], (std::array<int, 5> { 16490, 2, 1, 2, 1 })) << "the empty cell starts the flats' row";
    EXPECT_EQ(pSelector->GetPage(14), nullptr);

    pSelector->SetCurrentPage(5);
    pSelector->ShowPageOfTool(16416);
    EXPECT_EQ(pSelector->GetCurrentPage(), 0) << "Accidentals is searched before Notes";
    pSelector->ShowPageOfTool(16529);
    EXPECT_EQ(pSelector->GetCurrentPage(), 0);
    Run(16497);
    EXPECT_EQ(pSelector->GetCurrentPage(), 12) << "a tool command turns to its page";

    pSelector->Show(true);
    pSelector->GetSafeHwnd()->setGeometry(120, 90, pSelector->GetSafeHwnd()->width(), 400);
    const QRect placed = pSelector->GetSafeHwnd()->geometry();
    pSelector->Show(false);
    EXPECT_FALSE(GetSettingsApp()->GetHiddenBinary(CPaletteSelectorDlg::kGeometrySetting).isEmpty());
    pSelector->GetSafeHwnd()->setGeometry(10, 10, 300, 300);
    pSelector->Show(true);
    EXPECT_EQ(pSelector->GetSafeHwnd()->geometry(), placed);
    pSelector->Show(false);
}

TEST_F(ScoreWindowTest, CustomToolWindowsComeWithTheBarsAndFollowTheirTools)
{
    CPaletteManager& palette = CPaletteManager::GetInstance();
    auto* pRest = dynamic_cast<CDialog*>(palette.GetCustomDialog(CPaletteManager::CUSTOM_REST));
    auto* pTime = dynamic_cast<CDialog*>(palette.GetCustomDialog(CPaletteManager::CUSTOM_TIME_SIGNATURE));
    auto* pGroup = dynamic_cast<CDialog*>(palette.GetCustomDialog(CPaletteManager::CUSTOM_RHYTHMIC_GROUP));
    ASSERT_TRUE(pRest && pTime && pGroup);
    const auto spin = [](CDialog* pDialog, const char* pName) {
        return pDialog->GetSafeHwnd()->findChild<QMQtSpinBox*>(QString::fromLatin1(pName));
    };
    // Made hidden, the time signature and rhythmic group windows holding the stored values.
    for (CDialog* pDialog : { pRest, pTime, pGroup })
        EXPECT_FALSE(pDialog->GetSafeHwnd()->isVisible());
    EXPECT_EQ(spin(pTime, "scrollBar1")->value(), palette.GetCustomNumerator());
    EXPECT_EQ(spin(pTime, "scrollBar2")->value(), palette.GetCustomDenominator());
    EXPECT_EQ(spin(pGroup, "scrollBar1")->value(), palette.GetCustomDivisions());
    EXPECT_EQ(spin(pGroup, "scrollBar2")->value(), palette.GetCustomValue());

    palette.SelectTool(PALETTE_CUSTOM_REST);
    EXPECT_TRUE(pRest->GetSafeHwnd()->isVisible());
    spin(pRest, "scrollBar1")->setValue(9);
    palette.SelectTool(PALETTE_CUSTOM_REST);
    EXPECT_FALSE(pRest->GetSafeHwnd()->isVisible());
    EXPECT_EQ(palette.GetCustomRestCount(), 9);
}

TEST_F(ScoreWindowTest, PaletteBarsCarryTheirToolsAndTheHistoryBarFollowsTheLastUsed)
{
    CPaletteManager& palette = CPaletteManager::GetInstance();
    CPaletteBar* pRests = palette.GetPaletteBar(PALETTE_BAR_RESTS);
    CPaletteBar* pNotes = palette.GetPaletteBar(PALETTE_BAR_NOTES);
    ASSERT_NE(pRests, nullptr);
    ASSERT_NE(pNotes, nullptr);
    EXPECT_EQ(GetPaletteButtonAt(*pRests, 0)->GetCommandId(), 16422);
    EXPECT_EQ(GetPaletteButtonAt(*pRests, 10)->GetCommandId(), 64349);
    EXPECT_EQ(GetPaletteButtonAt(*pNotes, 15)->GetCommandId(), 16410);
    EXPECT_NE(GetPaletteButtonAt(*pNotes, 15)->GetDropDown(), nullptr);
    EXPECT_EQ(GetPaletteButtonAt(*pNotes, 18)->GetCommandId(), 64349);
    EXPECT_EQ(GetPaletteButtonAt(*pNotes, 19), nullptr);
    // The buttons run their tools' actions.
    EXPECT_EQ(GetPaletteButtonAt(*pNotes, 3)->defaultAction(), Manager().FindAction(16403));

    EXPECT_EQ(HistoryBarIds(), (std::vector<int> { 16528, 16436, 16574, 16575, 16504, 16505 }));
    palette.GetHistory().Push({ 0x10, 16405, 16410, 0, 0 });
    palette.GetHistory().Push({ 0x10, 16404, 16410, 16432, 0 });
    palette.RebuildHistoryBar(false);
    EXPECT_EQ(HistoryBarIds(), (std::vector<int> { 16404, 16410, 16432, 16405, 16528, 16436 }));

    // Switched off, the bar keeps its tools; switched on, it refills at once.
    IPropertiesOwner* pSettings = GetSettingsApp();
    pSettings->SetHiddenBool(8348, false);
    ASSERT_NE(OpenScore(), nullptr);
    Run(64703);
    EXPECT_FALSE(pSettings->GetHiddenBool(8347));
    Run(16425);
    EXPECT_EQ(HistoryBarIds().front(), 16404);
    Run(64703);
    EXPECT_EQ(HistoryBarIds().front(), 16425);

    // Every button but Symbol Selection and the last-used switch opens the Symbol Selection window.
    CPaletteSelectorDlg* pSelector = m_app->GetMainFrame()->GetPaletteSelector();
    const struct
    {
        CPaletteBar* pBar;
        int nIndex;
        bool bSuppressed;
        bool bOpens;
    } cases[] = { { pNotes, 3, false, true }, { pNotes, 3, true, false }, { pRests, 10, false, false },
        { palette.GetPaletteBar(PALETTE_BAR_HISTORY), 1, false, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nIndex);
        pSettings->SetDialogBool(8377, c.bSuppressed);
        pSelector->Show(false);
        // The selector's own command toggles it: only the automatic opening is looked at.
        const bool bToggles = GetPaletteButtonAt(*c.pBar, c.nIndex)->GetCommandId() == 64349;
        GetPaletteButtonAt(*c.pBar, c.nIndex)->click();
        EXPECT_EQ(pSelector->IsShown(), c.bOpens || bToggles);
    }
    pSettings->SetDialogBool(8377, false);
}

// The command ids of the rows the completer lists for the typed text, in order.
std::vector<int> ToolSearchMatches(CToolSearchWidget& widget, const QString& text)
{
    QCompleter* pCompleter = widget.GetCompleter();
    pCompleter->setCompletionPrefix(text);
    std::vector<int> ids;
    for (int i = 0; pCompleter->setCurrentRow(i); ++i)
        ids.push_back(pCompleter->currentIndex().data(Qt::UserRole + 1).toInt());
    return ids;
}

TEST_F(ScoreWindowTest, ToolSearchListsMatchingToolsAndActivatesTheChosenOne)
{
    ASSERT_NE(OpenScore(), nullptr);
    CStatusBarMac* pBar = ActiveFrame()->GetStatusBarIfCreated();
    ASSERT_NE(pBar, nullptr);
    CToolSearchWidget* pSearch = pBar->GetToolSearch();
    ASSERT_NE(pSearch, nullptr);
    QCompleter* pCompleter = pSearch->GetCompleter();
    ASSERT_NE(pCompleter, nullptr);
    EXPECT_EQ(pCompleter->model(), GetToolSearchModel());
    EXPECT_EQ(pSearch->GetLineEdit()->placeholderText(), "Tool Search");

    const std::vector<int> sharp
        = { 16416, 16417, 16483, 16484, 16485, 16486, 16487, 16488, 16489, 16416, 16417 };
    EXPECT_EQ(ToolSearchMatches(*pSearch, "SHARP"), sharp);
    const std::vector<int> flat
        = { 16418, 16419, 16490, 16491, 16492, 16493, 16494, 16495, 16496, 16418, 16419 };
    EXPECT_EQ(ToolSearchMatches(*pSearch, "flat"), flat);
    const std::vector<int> tremolo = { 16443, 16444, 16445, 16446, 16564, 16565, 16566, 16567 };
    EXPECT_EQ(ToolSearchMatches(*pSearch, "tremolo"), tremolo);
    // Only the phrase is searched, not the name a row shows.
    EXPECT_TRUE(ToolSearchMatches(*pSearch, "bass clef").empty());
    EXPECT_EQ(ToolSearchMatches(*pSearch, "clef bass").front(), 16448);

    // Focusing the empty field shows every row, the first one current.
    pSearch->SetText(QString());
    ASSERT_TRUE(pSearch->isVisible());
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(pSearch->GetLineEdit(), &focusIn);
    EXPECT_EQ(pCompleter->completionCount(), GetToolSearchModel()->rowCount());
    EXPECT_TRUE(pCompleter->popup()->isVisible());
    EXPECT_EQ(pCompleter->popup()->currentIndex().row(), 0);
    pCompleter->popup()->hide();

    // A row's prompt text, and choosing it selects its tool and hands the focus to the view.
    const QModelIndexList rows = GetToolSearchModel()->match(
        GetToolSearchModel()->index(0, 0), Qt::UserRole, "palette rest 1/4", 1, Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].data(Qt::DisplayRole).toString(), "Rest 1/4");
    EXPECT_EQ(pCompleter->pathFromIndex(rows[0]), "palette rest 1/4") << "the field takes the phrase alone";
    EXPECT_FALSE(rows[0].data(Qt::DecorationRole).value<QIcon>().isNull());
    CPaletteManager::GetInstance().ClearToolSelection(true);
    bool bActivated = false;
    QObject::connect(pSearch, &CToolSearchWidget::Activated, [&bActivated] { bActivated = true; });
    pSearch->GetLineEdit()->setFocus();
    pSearch->OnCompleterActivated(rows[0]);
    EXPECT_TRUE(bActivated);
    EXPECT_TRUE(CPaletteManager::GetInstance().IsToolActive(16425));
    EXPECT_FALSE(pSearch->GetLineEdit()->hasFocus());
    // The keys go to the view the tool is used in, not to a window without a focus widget.
    CView* pActiveView = ActiveFrame()->GetActiveView();
    ASSERT_NE(pActiveView, nullptr);
    EXPECT_EQ(pActiveView->GetWidget()->window()->focusWidget(), pActiveView->GetWidget());

    // A row follows the enabled state of its tool's action.
    QMQtAction* pRestAction = QMQtActionManager::Instance()->FindAction(16425);
    ASSERT_NE(pRestAction, nullptr);
    auto* pRestRow = GetToolSearchModel()->itemFromIndex(rows[0]);
    for (const bool bEnabled : { false, true }) {
        pRestAction->setEnabled(bEnabled);
        EXPECT_EQ(pRestRow->isEnabled(), bEnabled);
    }

    // A second model keeps the completer and its settings. A row of an id with neither string nor
    // action shows nothing and triggers nothing, and choosing it still ends the search.
    QStandardItemModel other;
    auto* pUnknown = new CToolSearchItem(QStringLiteral("no such tool"), 59999);
    other.appendRow(pUnknown);
    EXPECT_TRUE(pUnknown->text().isEmpty());
    EXPECT_TRUE(pUnknown->toolTip().isEmpty());
    pSearch->SetModel(&other);
    EXPECT_EQ(pSearch->GetCompleter(), pCompleter);
    EXPECT_EQ(pCompleter->model(), &other);
    EXPECT_EQ(pCompleter->filterMode(), Qt::MatchContains);
    EXPECT_EQ(pCompleter->caseSensitivity(), Qt::CaseInsensitive);
    EXPECT_EQ(pCompleter->completionRole(), int(Qt::UserRole));
    auto* pList = qobject_cast<QListView*>(pCompleter->popup());
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->gridSize(), QSize(40, 40));
    EXPECT_EQ(pList->iconSize(), QSize(40, 40));
    EXPECT_TRUE(pList->uniformItemSizes());
    ASSERT_NE(dynamic_cast<QMQtActionItemDelegate*>(pList->itemDelegate()), nullptr);
    EXPECT_EQ(pList->itemDelegate()->sizeHint(QStyleOptionViewItem(), other.index(0, 0)).height(), 40);
    bActivated = false;
    CPaletteManager::GetInstance().ClearToolSelection(true);
    pSearch->OnCompleterActivated(other.index(0, 0));
    EXPECT_TRUE(bActivated);
    EXPECT_FALSE(CPaletteManager::GetInstance().IsToolActive(16425));
    pSearch->SetModel(GetToolSearchModel());
}

// --- Rulers ----------------------------------------------------------------------------------------

class FakeRulerView : public IRulerView
{
public:
    CRect GetRulerClientRect() const override { return client; }
    CPoint GetRulerScrollPosition() const override { return scroll; }
    CPoint GetRulerPageOrigin() const override { return CPoint(0, 0); }
    CSize GetRulerPageSize() const override { return CSize(200, 300); }
    double GetRulerZoomPercent() const override { return 100.0; }
    double GetRulerUnit() const override { return unit; }
    void OnRulerMarkerDropped(int nId, int nPosition) override { drops.emplace_back(nId, nPosition); }

    CRect client = CRect(0, 0, 400, 300);
    CPoint scroll;
    double unit = 36.0;
    std::vector<std::pair<int, int>> drops;
};

TEST(ViewRulerTest, ScaleLabelsEveryStepOfThirtyPixelsAndNoScaleWithoutAUnit)
{
    const struct
    {
        double fUnit;
        int nFirstLabelStep;
        bool bTicks;
    } cases[] = { { 12.0, 36, false }, { 36.0, 36, true }, { 30.0, 30, true }, { 1.0, 30, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fUnit);
        const CViewRuler::TScale scale = CViewRuler::ComputeScale(0, 380, 0, c.fUnit);
        ASSERT_GE(scale.labels.size(), 2u);
        EXPECT_EQ(scale.labels[1] - scale.labels[0], c.nFirstLabelStep);
        EXPECT_EQ(!scale.halfTicks.empty(), c.bTicks);
        EXPECT_EQ(!scale.quarterTicks.empty(), c.bTicks);
    }
    // One unit a label: a long mark half-way and short marks at the quarters.
    const CViewRuler::TScale thirtySix = CViewRuler::ComputeScale(0, 380, 0, 36.0);
    EXPECT_EQ(thirtySix.halfTicks[0], -18);
    EXPECT_EQ(thirtySix.halfTicks[1], 18);
    EXPECT_EQ(thirtySix.quarterTicks[0], -9);
    EXPECT_EQ(thirtySix.quarterTicks[1], 9);
    // Every third unit is labelled at 12 pixels a unit.
    const CViewRuler::TScale twelve = CViewRuler::ComputeScale(0, 380, 0, 12.0);
    EXPECT_EQ(twelve.labelValues[1], 3);
    for (double fUnit : { 0.0, -5.0, std::nan("") })
        EXPECT_TRUE(CViewRuler::ComputeScale(0, 380, 0, fUnit).labels.empty());
}

TEST(ViewRulerTest, MarkersClampDragTogetherAndDropTheLastOne)
{
    FakeRulerView view;
    CViewRuler ruler(false);
    ruler.SetView(&view);
    ruler.AddMarker(-50, 256, false, false);
    EXPECT_EQ(ruler.GetMarkers()[0].nPosition, 0);
    ruler.AddMarker(100, 512, false, false);
    ruler.AddColoredMarker(100, 512, false, false, 255, 51, 0xCCCCFF);

    // Nothing dragged: the drop reports nothing.
    ruler.Drop();
    EXPECT_TRUE(view.drops.empty());
    // The outer half does not pick an inner marker.
    ruler.HitTest(20 + 100, 5);
    EXPECT_EQ(ruler.GetDraggedId(), 0);
    ruler.HitTest(20 + 101, 15);
    EXPECT_EQ(ruler.GetDraggedId(), 512);
    ruler.Drag(20 + 150);
    EXPECT_EQ(ruler.GetMarkers()[1].nPosition, 150);
    EXPECT_EQ(ruler.GetMarkers()[2].nPosition, 150);
    ruler.Drag(0);
    EXPECT_EQ(ruler.GetMarkers()[2].nPosition, 0);
    ruler.Drag(20 + 80);
    ruler.Drop();
    ASSERT_EQ(view.drops.size(), 1u);
    EXPECT_EQ(view.drops[0], std::make_pair(512, 80));
    EXPECT_EQ(ruler.GetDraggedId(), 0);

    // Of two markers with one id the later one is reported, where it is.
    CViewRuler apart(false);
    apart.SetView(&view);
    apart.AddMarker(100, 768, false, false);
    apart.AddMarker(103, 768, false, false);
    apart.HitTest(20 + 101, 15);
    ASSERT_EQ(apart.GetDraggedId(), 768);
    apart.Drop();
    ASSERT_EQ(view.drops.size(), 2u);
    EXPECT_EQ(view.drops[1], std::make_pair(768, 103));
}

// The left ruler on an image: the band in the face colour, the page as a white strip from 3 to
// 17, and a simple marker as a short bar at the outer or inner edge with a tick at its position.
TEST(ViewRulerTest, LeftRulerDrawsThePageStripAndSimpleMarkersAsShortBars)
{
    FakeRulerView view;
    view.unit = 0.0; // no scale marks across the markers
    CViewRuler ruler(true);
    ruler.SetView(&view);
    ruler.AddMarker(100, 256, true, true);
    ruler.AddMarker(200, 512, false, true);
    QImage image(20, 400, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        CDC dc(nullptr, new QPainter(&image));
        ruler.Draw(&dc);
    }
    const COLORREF crFace = GetSysColor(COLOR_BTNFACE);
    const QRgb face = qRgb(GetRValue(crFace), GetGValue(crFace), GetBValue(crFace));
    const QRgb white = qRgb(255, 255, 255);
    const QRgb black = qRgb(0, 0, 0);
    // Along the ruler everything sits beyond the 20-pixel corner.
    const int nCorner = 20;
    const struct
    {
        int x;
        int y;
        QRgb rgb;
        const char* pszWhat;
    } cases[] = {
        { 10, nCorner + 50, white, "page strip" },
        { 1, nCorner + 50, face, "band beside the page" },
        { 3, nCorner + 100 + 3, face, "outer bar below the position" },
        { 3, nCorner + 100 - 4, face, "outer bar above the position" },
        { 10, nCorner + 100 - 4, white, "the outer bar leaves the page strip" },
        { 5, nCorner + 100, black, "outer tick" },
        { 18, nCorner + 200 - 5, black, "inner bar's corner" },
        { 17, nCorner + 200 + 3, face, "inner bar below the position" },
        { 10, nCorner + 200 + 3, white, "the inner bar leaves the page strip" },
        { 14, nCorner + 200, black, "inner tick" },
        { 10, 10, face, "corner square" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(image.pixel(c.x, c.y), c.rgb) << c.pszWhat << " at " << c.x << ", " << c.y;
}

// Pentagon markers, on the top ruler for every marker and on the left one for the non-simple
// ones: a black outline with its base at the band's edge and its tip towards the middle, the fill
// colour inside, and the highlight and shadow colours one pixel inside the two short sides.
TEST(ViewRulerTest, PentagonMarkersPointTheirTipsToTheMiddleOfTheBand)
{
    FakeRulerView view;
    view.unit = 0.0; // no scale marks across the markers
    const COLORREF crFill = 0x0000FF;
    const COLORREF crShadow = 0x000033;
    const COLORREF crHighlight = 0xCCCCFF;
    const auto rgb = [](COLORREF cr) { return qRgb(GetRValue(cr), GetGValue(cr), GetBValue(cr)); };
    const QRgb face = rgb(GetSysColor(COLOR_BTNFACE));
    const QRgb white = qRgb(255, 255, 255);
    const QRgb black = qRgb(0, 0, 0);
    // Across the band (a) and along it (l, from the marker's position); the outer marker sits
    // at 100, the inner one (a simple marker: a pentagon all the same off the left ruler) at 150.
    const struct
    {
        int nPosition;
        int a;
        int l;
        QRgb rgb;
        const char* pszWhat;
    } cases[] = {
        { 100, 2, -5, black, "outer base, first corner" },
        { 100, 2, 0, black, "outer base" },
        { 100, 2, 5, black, "outer base, second corner" },
        { 100, 1, 0, face, "beyond the outer base" },
        { 100, 3, -5, black, "outer side" },
        { 100, 3, -4, rgb(crHighlight), "outer highlight" },
        { 100, 3, 4, rgb(crShadow), "outer shadow" },
        { 100, 5, 0, rgb(crFill), "outer fill" },
        { 100, 8, 0, rgb(crFill), "outer fill by the tip" },
        { 100, 9, 0, black, "outer tip" },
        { 100, 10, 0, white, "past the outer tip" },
        { 100, 7, -4, white, "outside the outer slope" },
        { 100, 7, 4, white, "outside the outer slope, other side" },
        { 150, 17, -5, black, "inner base, first corner" },
        { 150, 17, 0, black, "inner base" },
        { 150, 17, 5, black, "inner base, second corner" },
        { 150, 18, 0, face, "beyond the inner base" },
        { 150, 16, -4, rgb(0x00FF00), "inner default highlight" },
        { 150, 16, 4, rgb(0x008000), "inner default shadow" },
        { 150, 13, 0, rgb(0x00C400), "inner default fill" },
        { 150, 10, 0, black, "inner tip" },
        { 150, 9, 0, white, "past the inner tip" },
        { 150, 12, -4, white, "outside the inner slope" },
    };
    for (const bool bVertical : { false, true }) {
        SCOPED_TRACE(bVertical ? "left ruler" : "top ruler");
        CViewRuler ruler(bVertical);
        ruler.SetView(&view);
        ruler.AddColoredMarker(100, 256, true, false, crFill, crShadow, crHighlight);
        ruler.AddMarker(150, 512, false, !bVertical);
        QImage image(bVertical ? 20 : 400, bVertical ? 300 : 20, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        {
            CDC dc(nullptr, new QPainter(&image));
            ruler.Draw(&dc);
        }
        for (const auto& c : cases) {
            // Along the ruler everything sits beyond the 20-pixel corner.
            const int nAlong = 20 + c.nPosition + c.l;
            const QPoint at = bVertical ? QPoint(c.a, nAlong) : QPoint(nAlong, c.a);
            EXPECT_EQ(image.pixel(at), c.rgb) << c.pszWhat << " at " << at.x() << ", " << at.y();
        }
    }
}

// The scale's labels: each number centred on its mark and standing on the base line 13 pixels
// across the band (on the left ruler turned to run up the band), one unit a label at 36 pixels.
TEST(ViewRulerTest, ScaleLabelsStandCentredOnTheirMarks)
{
    FakeRulerView view;
    view.client = CRect(0, 0, 400, 400);
    view.unit = 36.0;
    for (const bool bVertical : { false, true }) {
        SCOPED_TRACE(bVertical ? "left ruler" : "top ruler");
        CViewRuler ruler(bVertical);
        ruler.SetView(&view);
        QImage image(bVertical ? 20 : 400, bVertical ? 400 : 20, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        {
            CDC dc(nullptr, new QPainter(&image));
            ruler.Draw(&dc);
        }
        // The ink of the label at a mark: its extent along the band and across it.
        struct TInk
        {
            int nAlongMin = INT_MAX;
            int nAlongMax = INT_MIN;
            int nAcrossMin = INT_MAX;
            int nAcrossMax = INT_MIN;
        };
        const auto inkAt = [&](int nMark) {
            TInk ink;
            for (int nAlong = nMark - 8; nAlong <= nMark + 8; ++nAlong)
                for (int nAcross = 4; nAcross < 16; ++nAcross) { // inside the page strip's outline
                    const int nPixel = 20 + nAlong;
                    const QRgb rgb = bVertical ? image.pixel(nAcross, nPixel) : image.pixel(nPixel, nAcross);
                    // Ticks are thin and sit 9 pixels away at the nearest; labels are the dark blots.
                    if (qGray(rgb) >= 128)
                        continue;
                    ink.nAlongMin = std::min(ink.nAlongMin, nAlong);
                    ink.nAlongMax = std::max(ink.nAlongMax, nAlong);
                    ink.nAcrossMin = std::min(ink.nAcrossMin, nAcross);
                    ink.nAcrossMax = std::max(ink.nAcrossMax, nAcross);
                }
            return ink;
        };
        for (const int nMark : { 36, 72, 216, 360 }) {
            SCOPED_TRACE(nMark);
            const TInk ink = inkAt(nMark);
            ASSERT_LE(ink.nAlongMin, ink.nAlongMax) << "no label";
            // Centred on the mark, within the rounding of a glyph's side bearings.
            EXPECT_LE(std::abs(ink.nAlongMin + ink.nAlongMax - 2 * nMark), 4)
                << ink.nAlongMin << ".." << ink.nAlongMax;
            // The digits stand on the base line at 13, toward the page side of the band.
            EXPECT_EQ(ink.nAcrossMax, 12);
            EXPECT_GE(ink.nAcrossMin, 3);
            EXPECT_LE(ink.nAcrossMin, 6);
        }
        // "10" at the tenth mark is two digits wide where "1" is one.
        const TInk one = inkAt(36);
        const TInk ten = inkAt(360);
        EXPECT_GE(ten.nAlongMax - ten.nAlongMin, 2 * (one.nAlongMax - one.nAlongMin) + 2);
        // Between the marks there are only ticks: from 8 to 12 half-way, 9 to 11 at the quarters
        // (both ends drawn).
        const auto dark = [&](int nAcross, int nAlong) {
            const int nPixel = 20 + nAlong;
            return qGray(bVertical ? image.pixel(nAcross, nPixel) : image.pixel(nPixel, nAcross)) < 128;
        };
        for (int nAcross = 1; nAcross < 19; ++nAcross) {
            const bool bInStrip = nAcross == 3 || nAcross == 16; // the page strip's outline
            EXPECT_EQ(dark(nAcross, 54), bInStrip || (nAcross >= 8 && nAcross <= 12))
                << "half tick " << nAcross;
            EXPECT_EQ(dark(nAcross, 45), bInStrip || (nAcross >= 9 && nAcross <= 11))
                << "quarter tick " << nAcross;
        }
    }
}

// A part of one staff with a percussion clef is a drum pattern, also beside other parts; any
// other staff beside it in the part is not.
TEST_F(ScoreWindowTest, ADrumPatternShowsTheBannerWithTheCommandsOfItsButtons)
{
    const struct
    {
        int nStaves;
        int nOtherParts;
        bool bBanner;
    } cases[] = { { 2, 0, false }, { 1, 1, true }, { 1, 0, true } };
    for (const auto& c : cases) {
        const QString path = m_dir.filePath(QString("drums%1-%2.zav").arg(c.nStaves).arg(c.nOtherParts));
        {
            CStandaloneScoreDocument owner;
            CScore score;
            score.SetOwner(&owner);
            owner.SetScore(&score);
            CPart* pPart = test::AddFixturePart(score, c.nStaves, 4);
            pPart->GetSystemManager()->GetStaff(0)->GetMeasure(0)->AddChunk(
                new CClefChunk(test::FixtureNewId(score), CClefChunk::KIND_PERCUSSION));
            for (int i = 0; i < c.nOtherParts; ++i)
                test::AddFixturePart(score, 1, 4);
            score.Reformat(nullptr);
            ASSERT_TRUE(score.SaveToFile(CString(path.toUtf8().constData())));
        }
        ASSERT_NE(m_app->OpenDocumentFile(path.toUtf8().constData()), nullptr);
        ScoreWinSettle();
        auto* pBanner = ScorePane()->GetScrollArea()->viewport()->findChild<CDrumPatternBanner*>();
        if (!c.bBanner) {
            EXPECT_EQ(pBanner, nullptr) << "a percussion staff beside another one";
            continue;
        }
        ASSERT_NE(pBanner, nullptr) << c.nOtherParts << " other parts";
        if (c.nOtherParts > 0)
            continue;
        ASSERT_NE(pBanner, nullptr);
        EXPECT_TRUE(pBanner->isVisible());
        QAbstractButton* pOpenMap = pBanner->GetButton("btnOpenMap");
        QMQtAction* pMapAction = Manager().FindAction(CDrumPatternBanner::kOpenMapCommand);
        ASSERT_NE(pMapAction, nullptr);
        Manager().UpdateActions();
        EXPECT_EQ(pOpenMap->isEnabled(), pMapAction->isEnabled());
        for (bool bEnabled : { true, false }) {
            pMapAction->setEnabled(bEnabled);
            EXPECT_EQ(pOpenMap->isEnabled(), bEnabled);
        }
        int nTriggered = 0;
        pMapAction->setEnabled(true);
        QObject::connect(pMapAction, &QAction::triggered, [&nTriggered] { ++nTriggered; });
        {
            // The command opens the percussion map of the part's percussion staff.
            test::ModalCloser closer;
            pOpenMap->click();
            EXPECT_EQ(closer.seenTitle(), "Percussion map");
        }
        EXPECT_EQ(nTriggered, 1);
        pBanner->GetButton("btnCancel")->click();
        EXPECT_FALSE(pBanner->isVisible());
        QMQtAction* pSaveAction = Manager().FindAction(CDrumPatternBanner::kSavePatternCommand);
        EXPECT_EQ(pBanner->GetButton("btnSavePattern")->isEnabled(), pSaveAction && pSaveAction->isEnabled());
    }
}

TEST_F(ScoreWindowTest, StructureDialogsOpenFromTheirCommandsOnTheScorePane)
{
    ASSERT_NE(OpenScore(), nullptr);
    CQuavermont4View* pView = ScorePane();
    CScoreContext* pContext = pView->GetContext();
    ASSERT_NE(pContext, nullptr);
    // The spacing dialog marks the current line and the staff distances while it is open.
    bool bMarked = false;
    {
        test::ModalCloser closer([&](QWidget* modal) {
            bMarked = modal->windowTitle() == "Spacing" && pContext->HighlightCurrentLine()
                && pContext->ShowStaffDistanceMarks();
            test::ModalCloser::closeWidget(modal);
        });
        Run(35025);
        EXPECT_TRUE(closer.acted());
    }
    EXPECT_TRUE(bMarked);
    EXPECT_FALSE(pContext->HighlightCurrentLine());
    EXPECT_FALSE(pContext->ShowStaffDistanceMarks());
    // The re-link dialog marks the line only.
    bMarked = false;
    {
        test::ModalCloser closer([&](QWidget* modal) {
            bMarked = modal->windowTitle() == "Re-link parts" && pContext->HighlightCurrentLine()
                && !pContext->ShowStaffDistanceMarks();
            test::ModalCloser::closeWidget(modal);
        });
        Run(32939);
    }
    EXPECT_TRUE(bMarked);
    EXPECT_FALSE(pContext->HighlightCurrentLine());
    {
        test::ModalCloser closer;
        Run(32853);
        EXPECT_EQ(closer.seenTitle(), "Zerav Urevu");
    }

    // Go To page 2, then page 3 in a new window of the same document: this pane stays on page 2.
    auto goToPage = [&](int nPage, bool bNewView) {
        test::ModalCloser closer([&](QWidget* modal) {
            modal->findChild<QCheckBox*>("checkBox1")->setChecked(bNewView);
            modal->findChild<QRadioButton*>("radioButton2")->click();
            modal->findChild<QMQtSpinBox*>("scrollBar1")->GetLineEdit()->setText(QString::number(nPage));
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        Run(32876);
        ScoreWinSettle();
    };
    goToPage(2, false);
    EXPECT_EQ(pContext->GetPageIndex(), 1);
    const int nViews = [&] {
        int n = 0;
        for (POSITION pos = pView->GetDocument()->GetFirstViewPosition(); pos; ++n)
            pView->GetDocument()->GetNextView(pos);
        return n;
    }();
    goToPage(3, true);
    EXPECT_EQ(pContext->GetPageIndex(), 1);
    int nAfter = 0;
    CQuavermont4View* pNewPane = nullptr;
    for (POSITION pos = pView->GetDocument()->GetFirstViewPosition(); pos; ++nAfter) {
        auto* pOther = dynamic_cast<CQuavermont4View*>(pView->GetDocument()->GetNextView(pos));
        if (pOther && pOther->GetParentFrame() != pView->GetParentFrame() && pOther->IsScorePane())
            pNewPane = pOther;
    }
    EXPECT_GT(nAfter, nViews);
    ASSERT_NE(pNewPane, nullptr);
    ASSERT_NE(pNewPane->GetContext(), nullptr);
    EXPECT_EQ(pNewPane->GetContext()->GetPageIndex(), 2);
}

TEST_F(ScoreWindowTest, TheSystemManagerRunsByIdAndOkNewLeavesTheScoreForANewDocument)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);
    pSettings->SetDialogBool(CEMFSystemDlg::kOpeningHintSetting, false);
    pSettings->SetDialogBool(CEMFSystemDlg::kDataLossQuestionSetting, true);
    const std::vector<BYTE> before = test::SaveScoreBytes(*pDoc->GetScore());
    const int nSteps = pDoc->GetUndoStack().GetCount();
    bool bAsked = false;
    {
        test::ModalCloser closer([&](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle(), "System Manager");
            modal->findChild<QListWidget*>("listWidget")->item(1)->setCheckState(Qt::Unchecked);
            modal->findChild<QCheckBox*>("checkBoxVisibility")->click();
            test::ModalCloser question([&](QWidget* box) {
                for (QPushButton* pButton : box->findChildren<QPushButton*>())
                    if (pButton->text() == "OK-New") {
                        bAsked = true;
                        pButton->click();
                        return;
                    }
                test::ModalCloser::closeWidget(box);
            });
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        Run(32819);
        EXPECT_TRUE(closer.acted());
    }
    ScoreWinSettle();
    EXPECT_TRUE(bAsked);
    EXPECT_EQ(test::SaveScoreBytes(*pDoc->GetScore()), before);
    EXPECT_EQ(pDoc->GetUndoStack().GetCount(), nSteps);
    CQuavermont4Doc* pNew = nullptr;
    for (CDocTemplate* pTemplate : m_app->GetTemplates())
        for (POSITION pos = pTemplate->GetFirstDocPosition(); pos;)
            if (auto* pOther = dynamic_cast<CQuavermont4Doc*>(pTemplate->GetNextDoc(pos));
                pOther && pOther != pDoc && pOther->GetScore())
                pNew = pOther;
    ASSERT_NE(pNew, nullptr);
    // "All" deletes the cleared staff in the copy.
    ASSERT_EQ(pNew->GetScore()->GetPartCount(), 1);
    EXPECT_EQ(pNew->GetScore()->GetPart(0)->GetSystemManager()->GetMainStaffCount(), 3);
    EXPECT_EQ(pDoc->GetScore()->GetPart(0)->GetSystemManager()->GetMainStaffCount(), 4);
}

TEST_F(ScoreWindowTest, ThePageImagePaneAnswersWhetherTheScorePaneEditsAText)
{
    ASSERT_NE(OpenScore(), nullptr);
    CQuavermont4View* pImagePane = ShowBothPanes();
    CQuavermont4View* pView = ScorePane();
    ASSERT_NE(pImagePane, nullptr);
    ASSERT_NE(pImagePane, pView);
    CScoreContext* pContext = pView->GetContext();
    ASSERT_NE(pContext, nullptr);
    ASSERT_TRUE(pContext->ForceSync());
    CZAVStaff* pStaff = pContext->GetCurrentStaff();
    ASSERT_NE(pStaff, nullptr);
    const TScorePointer pointer = NewTextPointer(*pContext, *pStaff);
    EXPECT_FALSE(pImagePane->IsEditingText());
    pContext->StartNewText(pointer, CScoreContext::TEXT_EDIT_NEW);
    ASSERT_TRUE(pView->IsEditingText());
    EXPECT_TRUE(pImagePane->IsEditingText());
    pContext->EndTextEdit(false);
    EXPECT_FALSE(pView->IsEditingText());
    EXPECT_FALSE(pImagePane->IsEditingText());
}

TEST_F(ScoreWindowTest, KeysTypedIntoTheViewEnterANewTextThatEscCommits)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CQuavermont4View* pView = ScorePane();
    ASSERT_NE(pView, nullptr);
    CScoreContext* pContext = pView->GetContext();
    ASSERT_NE(pContext, nullptr);
    ASSERT_TRUE(pContext->ForceSync());
    CZAVStaff* pStaff = pContext->GetCurrentStaff();
    ASSERT_NE(pStaff, nullptr);
    const TScorePointer pointer = NewTextPointer(*pContext, *pStaff);
    pContext->StartNewText(pointer, CScoreContext::TEXT_EDIT_NEW);
    ASSERT_TRUE(pView->IsEditingText());
    QWidget* pTarget = pView->GetScrollArea();
    ASSERT_NE(pTarget, nullptr);
    // While the editor is open a letter reaches it as a key press instead of a letter shortcut;
    // the clipboard keys stay shortcuts.
    const auto overridesShortcut = [&](int nKey, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::ShortcutOverride, nKey, modifiers);
        event.ignore();
        QCoreApplication::sendEvent(pTarget, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(overridesShortcut(Qt::Key_D, Qt::NoModifier));
    EXPECT_FALSE(overridesShortcut(Qt::Key_C, Qt::ControlModifier));
    const int nSteps = pDoc->GetUndoStack().GetCount();
    // What the event filter hands the view for each key press and its character.
    const auto press = [&](UINT nKey, UINT nChar) {
        pView->OnKeyDown(nKey, 1, 0);
        if (nChar)
            pView->OnChar(nChar, 1, 0);
    };
    for (const char ch : std::string("CODX"))
        press(UINT(ch), UINT(std::tolower(ch)) - (ch == 'C' ? 32 : 0));
    press(VK_BACK, 8);
    press('A', 'a');
    ScoreWinSettle();
    ASSERT_NE(pContext->GetTextEditor(), nullptr);
    EXPECT_EQ(pContext->GetTextEditor()->GetText().GetLines(), std::vector<std::u32string>({ U"Coda" }));
    press(VK_ESCAPE, 27);
    ScoreWinSettle();
    EXPECT_FALSE(pView->IsEditingText());
    EXPECT_FALSE(overridesShortcut(Qt::Key_D, Qt::NoModifier));
    EXPECT_EQ(pDoc->GetUndoStack().GetCount(), nSteps + 1);

    // Fret entry keeps its digits and the keys that end or correct it from the digit and transport
    // shortcuts; letters stay shortcuts.
    {
        CMeasure* pMeasure = pDoc->GetScore()->GetPart(0)->GetSystemManager()->GetStaff(0)->GetMeasure(0);
        ASSERT_NE(pMeasure, nullptr);
        auto* pEvent = new CVerticalEventChunk(test::FixtureNewId(*pDoc->GetScore()));
        pMeasure->AddChunk(pEvent);
        auto* pStem = new CTabulatureStemChunk(test::FixtureNewId(*pDoc->GetScore()), 4, 0);
        pStem->SetVoiceDirect(0);
        ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        CTabulatureNoteChunk* pNote = pStem->CreateNote(test::FixtureNewId(*pDoc->GetScore()));
        pContext->StartFretEntry(pNote, true);
        ASSERT_EQ(pContext->GetFretEntryNote(), pNote);
        for (int nKey : { Qt::Key_1, Qt::Key_9, Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Return })
            EXPECT_TRUE(overridesShortcut(nKey, Qt::NoModifier)) << nKey;
        EXPECT_FALSE(overridesShortcut(Qt::Key_A, Qt::NoModifier));
        EXPECT_FALSE(overridesShortcut(Qt::Key_1, Qt::ControlModifier));
        pContext->EndFretEntry();
        EXPECT_FALSE(overridesShortcut(Qt::Key_1, Qt::NoModifier));
    }
    // The laid-out staff was rebuilt: look through the part's staves.
    int nTexts = 0;
    CSystemManager* pManager = pDoc->GetScore()->GetPart(0)->GetSystemManager();
    for (int r = 0; r < pManager->GetStaffCount(); ++r)
        for (int b = 0; b < pManager->GetStaff(r)->GetMeasureCount(); ++b)
            for (CMeasureChunk* pChunk : pManager->GetStaff(r)->GetMeasure(b)->GetChunks())
                if (auto* pText = dynamic_cast<CTextChunk*>(pChunk)) {
                    ++nTexts;
                    EXPECT_EQ(pText->GetData().GetLines(), std::vector<std::u32string>({ U"Coda" }));
                }
    EXPECT_EQ(nTexts, 1);
}

TEST_F(ScoreWindowTest, MousePressesReachTheRulersTheMenuOrTheScoreByWhereAndWhichPane)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CQuavermont4View* pView = ScorePane();
    ASSERT_NE(pView, nullptr);
    CScoreContext* pContext = pView->GetContext();
    ASSERT_NE(pContext, nullptr);
    CPaletteManager& palette = CPaletteManager::GetInstance();
    palette.ClearToolSelection(true);
    palette.SetMode(PALETTE_MODE_SELECT);
    const int nSteps = pDoc->GetUndoStack().GetCount();

    // The top band belongs to the horizontal ruler, also within the left 20 pixels; the left band
    // to the vertical one. Neither reaches the score.
    for (const CPoint& onRuler : { CPoint(10, 10), CPoint(200, 5), CPoint(5, 200) }) {
        pView->OnLButtonDown(MK_LBUTTON, onRuler);
        EXPECT_EQ(pContext->GetDragState(), CScoreContext::DRAG_NONE) << onRuler.x << "," << onRuler.y;
        pView->OnLButtonUp(0, onRuler);
    }
    pView->OnLButtonDown(MK_LBUTTON, CPoint(200, 200));
    EXPECT_EQ(pContext->GetDragState(), CScoreContext::DRAG_SELECT);
    EXPECT_EQ(pContext->GetPressPoint().view, pView->ClientToPagePoint(CPoint(200, 200)));
    pView->OnLButtonUp(0, CPoint(200, 200));
    EXPECT_EQ(pContext->GetDragState(), CScoreContext::DRAG_NONE);

    // The page-image pane passes clicks to its context only in the Zoom and Hand modes.
    CQuavermont4View* pImagePane = ShowBothPanes();
    ASSERT_NE(pImagePane, nullptr);
    EXPECT_FALSE(pImagePane->IsEditingPermitted());
    if (CScoreContext* pImageContext = pImagePane->GetContext()) {
        pImagePane->OnLButtonDown(MK_LBUTTON, CPoint(200, 200));
        EXPECT_EQ(pImageContext->GetDragState(), CScoreContext::DRAG_NONE);
        pImagePane->OnLButtonUp(0, CPoint(200, 200));
    }
    // Its rulers still take presses there: a press in either band picks the marker under it.
    for (const bool bVertical : { false, true }) {
        SCOPED_TRACE(bVertical ? "vertical" : "horizontal");
        CScoreRuler& ruler = pImagePane->GetRuler(bVertical);
        ruler.ClearMarkers();
        ruler.AddMarker(100, 4242, false, false);
        CPoint onMarker(-1, -1);
        for (int nAlong = 20; nAlong < 1000 && onMarker.x < 0; ++nAlong) {
            const CPoint candidate = bVertical ? CPoint(15, nAlong) : CPoint(nAlong, 15);
            ruler.HitTest(candidate.x, candidate.y);
            if (ruler.GetDraggedId() == 4242)
                onMarker = candidate;
        }
        ASSERT_GE(onMarker.x, 0);
        ruler.ClearMarkers();
        ruler.HitTest(onMarker.x, onMarker.y);
        ruler.AddMarker(100, 4242, false, false);
        pImagePane->OnLButtonDown(MK_LBUTTON, onMarker);
        EXPECT_EQ(ruler.GetDraggedId(), 4242);
        // Nothing is dropped: the marker stands for no setting of the score.
        ruler.ClearMarkers();
        ruler.HitTest(onMarker.x, onMarker.y);
        pImagePane->OnLButtonUp(0, onMarker);
    }
    palette.SetMode(PALETTE_MODE_ZOOM);
    EXPECT_TRUE(pImagePane->IsEditingPermitted());
    EXPECT_EQ(pDoc->GetUndoStack().GetCount(), nSteps);

    // In Properties mode a right press opens the "Score Properties" menu, not the context.
    palette.SetMode(PALETTE_MODE_PROPERTIES);
    QString title;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&]() {
        if (auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* pAction : pMenu->actions())
                if (auto* pTitle = dynamic_cast<QMQtContextMenuTitleAction*>(pAction))
                    title = pTitle->GetTitle();
            pMenu->close();
        }
    });
    closer.start();
    pView->OnRButtonDown(MK_RBUTTON, CPoint(200, 200));
    closer.stop();
    EXPECT_EQ(title, QStringLiteral("Score Properties"));
    EXPECT_EQ(pContext->GetDragState(), CScoreContext::DRAG_NONE);

    // Shift holds the Nudge mode while it is down, pressed on either pane; its release gives back
    // the mode and tool before.
    palette.SelectTool(16403);
    palette.SetMode(PALETTE_MODE_SELECT);
    pImagePane->OnKeyDown(VK_SHIFT, 1, 0);
    EXPECT_EQ(palette.GetMode() & (PALETTE_MODE_NUDGE | PALETTE_MODE_SELECT), unsigned(PALETTE_MODE_NUDGE));
    pView->OnKeyDown(VK_SHIFT, 1, 0);
    pView->OnKeyUp(VK_SHIFT, 1, 0);
    EXPECT_EQ(palette.GetMode() & (PALETTE_MODE_NUDGE | PALETTE_MODE_SELECT), unsigned(PALETTE_MODE_SELECT));
    EXPECT_EQ(palette.GetSelectedTool(), 16403);
    palette.ClearToolSelection(true);

    // While the velocity controllers are edited Shift leaves the mode alone.
    Run(32988);
    for (int nStyle = 32980; nStyle <= 32983 && !pContext->IsControllerEditing(); ++nStyle)
        Run(nStyle);
    ASSERT_TRUE(pContext->IsControllerEditing());
    palette.SetMode(PALETTE_MODE_SELECT);
    pView->OnKeyDown(VK_SHIFT, 1, 0);
    EXPECT_EQ(palette.GetMode() & (PALETTE_MODE_NUDGE | PALETTE_MODE_SELECT), unsigned(PALETTE_MODE_SELECT));
    pView->OnKeyUp(VK_SHIFT, 1, 0);
    EXPECT_EQ(palette.GetMode() & (PALETTE_MODE_NUDGE | PALETTE_MODE_SELECT), unsigned(PALETTE_MODE_SELECT));

    // A wheel step on either pane scrolls each pane once, by the same step.
    for (CQuavermont4View* pTurned : { pView, pImagePane }) {
        const int nScoreBefore = pView->GetScrollPosition().y;
        const int nImageBefore = pImagePane->GetScrollPosition().y;
        pTurned->OnMouseWheel(0, -120, CPoint(200, 200));
        const int nStep = pView->GetScrollPosition().y - nScoreBefore;
        EXPECT_GT(nStep, 0);
        EXPECT_EQ(pImagePane->GetScrollPosition().y - nImageBefore, nStep);
        // The note-entry cursor follows the page now under the pointer, not the one it was over.
        CPoint client(200, 200);
        pView->ScreenToClient(&client);
        EXPECT_EQ(pContext->GetPressPoint().view, pView->ClientToPagePoint(client));
    }
    // With Control a wheel step zooms both panes by one step (the fourth root of two), however
    // many panes the zoom reaches.
    for (CQuavermont4View* pTurned : { pView, pImagePane }) {
        for (const short nDelta : { short(120), short(-120) }) {
            const double fBefore = pView->GetZoom();
            pTurned->OnMouseWheel(MK_CONTROL, nDelta, CPoint(200, 200));
            const double fStep = nDelta > 0 ? 1.189207115002721 : 1.0 / 1.189207115002721;
            EXPECT_NEAR(pView->GetZoom(), fBefore * fStep, 1e-9) << nDelta;
            EXPECT_DOUBLE_EQ(pImagePane->GetZoom(), pView->GetZoom()) << nDelta;
        }
    }
}

TEST_F(ScoreWindowTest, StaffPropertiesOpenOnTheStaffOfTheLastPressAndNewPatternOpensADrumScore)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CQuavermont4View* pView = ScorePane();
    CScoreContext* pContext = pView->GetContext();
    ASSERT_NE(pContext, nullptr);
    ASSERT_TRUE(pContext->ForceSync());
    CPaletteManager& palette = CPaletteManager::GetInstance();
    palette.ClearToolSelection(true);
    palette.SetMode(PALETTE_MODE_SELECT);
    // A press on the middle line of the second staff of the first line.
    CZAVSystem* pLine = pContext->GetCurrentLine();
    ASSERT_NE(pLine, nullptr);
    ASSERT_GE(pLine->GetStaffCount(), 2);
    CZAVStaff* pStaff = pLine->GetStaff(1);
    CStaff* pEdited = pStaff->GetStaff();
    pContext->GetPainter().SetStaff(pStaff);
    const CPoint viewPoint(int((pStaff->GetLeft() + 300) * pContext->GetZoom() / 100.0),
        pContext->GetPainter().StaffPositionToY(0x8008));
    const CPoint origin = pView->ClientToPagePoint(CPoint(0, 0));
    const CPoint client(viewPoint.x - origin.x, viewPoint.y - origin.y);
    pView->OnLButtonDown(MK_LBUTTON, client);
    pView->OnLButtonUp(0, client);
    const int nSteps = pDoc->GetUndoStack().GetCount();

    {
        test::ModalCloser closer([&](QWidget* modal) {
            EXPECT_EQ(modal->findChild<QLabel*>("partName")->text(), QString(pEdited->GetName().GetString()));
            EXPECT_FALSE(modal->findChild<QComboBox*>("staffType")->isEnabled());
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        });
        Run(35027);
        EXPECT_EQ(closer.seenTitle(), "Staff properties");
    }
    EXPECT_EQ(pDoc->GetUndoStack().GetCount(), nSteps);
    {
        test::ModalCloser closer([&](QWidget* modal) {
            EXPECT_EQ(modal->findChild<QComboBox*>("staffType")->currentText(), "6-string Guitar TAB");
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        Run(33225);
        EXPECT_TRUE(closer.acted());
    }
    EXPECT_TRUE(pEdited->IsTablature());
    EXPECT_FALSE(pDoc->GetScore()->GetPart(0)->GetSystemManager()->GetStaff(0)->IsTablature());
    EXPECT_EQ(pDoc->GetUndoStack().GetCount(), nSteps + 1);

    // "New Pattern" in the drum track dialog: a new score from the drum template, the flags spent.
    const auto scoreDocuments = [&] {
        std::vector<CQuavermont4Doc*> documents;
        for (CDocTemplate* pTemplate : m_app->GetTemplates())
            for (POSITION pos = pTemplate->GetFirstDocPosition(); pos;)
                if (auto* pOther = dynamic_cast<CQuavermont4Doc*>(pTemplate->GetNextDoc(pos)))
                    documents.push_back(pOther);
        return documents;
    };
    const size_t nDocuments = scoreDocuments().size();
    {
        test::ModalCloser closer(
            [](QWidget* modal) { modal->findChild<QPushButton*>("newPatternButton")->click(); });
        Run(33174);
        EXPECT_TRUE(closer.acted());
    }
    ScoreWinSettle();
    const std::vector<CQuavermont4Doc*> documents = scoreDocuments();
    ASSERT_EQ(documents.size(), nDocuments + 1);
    CQuavermont4Doc* pNew = documents.back() != pDoc ? documents.back() : documents.front();
    ASSERT_NE(pNew->GetScore(), nullptr);
    EXPECT_TRUE(pNew->GetScore()->GetPart(0)->GetSystemManager()->GetStaff(0)->IsPercussion());
    EXPECT_EQ(m_app->GetFlags() & (kAppFlagNewDrumScore | kAppFlagDrumTrackSettings), 0u);
}

// Image Information follows the page image of the page on display; Score Properties opens the
// right-button menu at the pointer, kept inside the view; Page Setup is on the Edit menu.
TEST_F(ScoreWindowTest, ImageInformationScorePropertiesAndPageSetupFromTheMenus)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CQuavermont4View* pView = ScorePane();
    EXPECT_FALSE(Enabled(32815)) << "no page image";
    QImage page(40, 30, QImage::Format_Mono);
    page.fill(0);
    const QString path = m_dir.filePath("scan.tif");
    ASSERT_TRUE(page.save(path, "TIFF"));
    pDoc->GetScore()->GetPart(0)->GetPageImages().AddImage(CString(path.toUtf8().constData()), 0);
    ASSERT_TRUE(Enabled(32815));
    {
        QString title;
        test::ModalCloser closer([&](QWidget* modal) {
            title = modal->findChild<QLabel*>("labelTitle")->text();
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        Run(32815);
        EXPECT_EQ(closer.seenTitle(), QStringLiteral("Image Info"));
        EXPECT_EQ(title, QStringLiteral("scan"));
    }

    // Points outside the client area move onto its nearest edge.
    CRect client;
    pView->GetClientRect(&client);
    ASSERT_GT(client.Width(), 10);
    const struct
    {
        CPoint in, out;
    } clamps[] = { { CPoint(5, 6), CPoint(5, 6) }, { CPoint(-40, -3), CPoint(0, 0) },
        { CPoint(client.Width() + 9, 7), CPoint(client.Width() - 1, 7) },
        { CPoint(3, client.Height()), CPoint(3, client.Height() - 1) } };
    for (const auto& c : clamps)
        EXPECT_EQ(pView->ClampToClient(c.in), c.out) << c.in.x << "," << c.in.y;

    QWidget* pWidget = pView->GetWidget();
    ASSERT_NE(pWidget, nullptr);
    QCursor::setPos(pWidget->mapToGlobal(QPoint(20, 30)));
    QString menuTitle;
    QPoint menuAt;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&]() {
        if (auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* pAction : pMenu->actions())
                if (auto* pTitle = dynamic_cast<QMQtContextMenuTitleAction*>(pAction))
                    menuTitle = pTitle->GetTitle();
            menuAt = pMenu->pos();
            pMenu->close();
        }
    });
    closer.start();
    Run(32821);
    closer.stop();
    EXPECT_EQ(menuTitle, QStringLiteral("Score Properties"));
    EXPECT_EQ(menuAt, pWidget->mapToGlobal(QPoint(20, 30)));

    const std::vector<QMenu*>& menus = m_app->GetMainFrame()->GetMenus(129);
    ASSERT_GT(menus.size(), 1u);
    const QList<QAction*> editItems = menus[1]->actions();
    EXPECT_TRUE(std::any_of(editItems.begin(), editItems.end(),
        [&](const QAction* pItem) { return pItem == Manager().FindAction(32818); }));
    EXPECT_TRUE(Enabled(32818));
}

// The text styles command of the score view edits the score's styles from "Default": OK is one
// undo step that lays the score out again, Cancel leaves the styles as they were.
TEST_F(ScoreWindowTest, TheTextStylesCommandEditsTheScoresStylesAsOneUndoStep)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CScore* pScore = pDoc->GetScore();
    const LONG nFrameBefore = pScore->GetTextStyles().GetAt(2).nFrame;
    ASSERT_EQ(nFrameBefore & 1, 0);
    const int nUndoBefore = pDoc->GetUndoStack().GetUndoCount();
    // Frames the " Title" style and ends the dialog with `button`.
    const auto frameTitle = [&](QDialogButtonBox::StandardButton button) {
        QString shownFirst;
        test::ModalCloser styles([&](QWidget* modal) {
            auto* pList = modal->findChild<QListWidget*>("listWidget");
            shownFirst = pList->currentItem() ? pList->currentItem()->text() : QString();
            const QList<QListWidgetItem*> rows = pList->findItems(" Title", Qt::MatchExactly);
            if (rows.size() == 1) {
                pList->setCurrentItem(rows.front());
                modal->findChild<QCheckBox*>("checkBoxFrame")->click();
            }
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
        });
        Run(33212);
        EXPECT_EQ(styles.seenTitle(), "Text style");
        EXPECT_EQ(shownFirst, "Default");
    };
    frameTitle(QDialogButtonBox::Cancel);
    EXPECT_EQ(pScore->GetTextStyles().GetAt(2).nFrame, nFrameBefore);
    EXPECT_EQ(pDoc->GetUndoStack().GetUndoCount(), nUndoBefore);
    frameTitle(QDialogButtonBox::Ok);
    EXPECT_EQ(pScore->GetTextStyles().GetAt(2).nFrame, nFrameBefore | 1);
    EXPECT_EQ(pDoc->GetUndoStack().GetUndoCount(), nUndoBefore + 1);
    Run(57643);
    EXPECT_EQ(pScore->GetTextStyles().GetAt(2).nFrame, nFrameBefore);
}

// "Modify" in the drum track dialog opens the user's pattern in a new MIDI document.
TEST_F(ScoreWindowTest, ModifyingADrumPatternOpensItInAMidiDocument)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    test::UserDrumPatternFile own("View Groove", "Sweet 16 Cha-cha");
    // The new MIDI window opens without its conversion hint.
    GetSettingsApp()->SetHiddenBool(kMidiConversionHintProperty, false);
    const auto midiDocuments = [&] {
        std::vector<CQuavermont4Doc*> documents;
        for (CDocTemplate* pTemplate : m_app->GetTemplates())
            for (POSITION pos = pTemplate->GetFirstDocPosition(); pos;)
                if (auto* pOther = dynamic_cast<CQuavermont4Doc*>(pTemplate->GetNextDoc(pos));
                    pOther && pOther != pDoc && !pOther->GetScore())
                    documents.push_back(pOther);
        return documents;
    };
    const size_t nBefore = midiDocuments().size();
    const int nSteps = pDoc->GetUndoStack().GetCount();
    {
        test::ModalCloser closer([](QWidget* modal) {
            auto* pTable = modal->findChild<QTableWidget*>("patternTable");
            const QList<QTableWidgetItem*> found = pTable->findItems("View Groove", Qt::MatchExactly);
            if (!found.isEmpty())
                pTable->selectRow(found.front()->row());
            auto* pModify = modal->findChild<QPushButton*>("modifyButton");
            if (pModify->isEnabled()) {
                pModify->click();
                return;
            }
            ADD_FAILURE() << "the user's pattern is not listed or cannot be modified: " << found.size();
            test::ModalCloser::closeWidget(modal);
        });
        Run(33174);
        EXPECT_TRUE(closer.acted());
    }
    ScoreWinSettle();
    const std::vector<CQuavermont4Doc*> documents = midiDocuments();
    ASSERT_EQ(documents.size(), nBefore + 1);
    EXPECT_EQ(documents.back()->GetDrumPattern().GetName(), "View Groove");
    EXPECT_TRUE(documents.back()->GetDrumPattern().HasEvents());
    EXPECT_EQ(pDoc->GetUndoStack().GetCount(), nSteps) << "the score is left as it was";
    EXPECT_EQ(m_app->GetFlags() & (kAppFlagNewDrumScore | kAppFlagDrumTrackSettings), 0u);
}

TEST_F(ScoreWindowTest, ViewCommandsPageEditAndToggleWithTheirUpdateRules)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CScoreContext* pContext = ScorePane()->GetContext();
    const int nPages = pDoc->GetScore()->GetPageCount();
    ASSERT_GT(nPages, 1);

    // Paging: Previous is off on the first page, Next on the last.
    EXPECT_FALSE(Enabled(32807));
    for (int i = 1; i < nPages; ++i) {
        EXPECT_TRUE(Enabled(32808)) << i;
        Run(32808);
    }
    EXPECT_EQ(pContext->GetPageIndex(), nPages - 1);
    EXPECT_FALSE(Enabled(32808));
    EXPECT_TRUE(Enabled(32807));
    Run(32807);
    EXPECT_EQ(pContext->GetPageIndex(), nPages - 2);

    // Measure numbers off, then on again with the appearance they had.
    ASSERT_TRUE(pDoc->SetDialogInt(8243, 1));
    EXPECT_TRUE(Checked(63591));
    Run(63591);
    EXPECT_EQ(pDoc->GetDialogInt(8243), 0);
    EXPECT_FALSE(Checked(63591));
    Run(63591);
    EXPECT_EQ(pDoc->GetDialogInt(8243), 1);

    // Flip Stem without selected stems turns the direction new stems take.
    CPaletteManager& palette = CPaletteManager::GetInstance();
    const unsigned nStemBits = palette.GetMode() & 0x3;
    const int nSteps = pDoc->GetUndoStack().GetUndoCount();
    Run(32837);
    EXPECT_EQ(palette.GetMode() & 0x3, nStemBits ^ 0x3);
    EXPECT_EQ(pDoc->GetUndoStack().GetUndoCount(), nSteps) << "the score stays as it was";
    Run(32837);

    // Paste twice keeps Paste mode.
    Run(57637);
    EXPECT_NE(palette.GetMode() & PALETTE_MODE_PASTE, 0u);
    Run(57637);
    EXPECT_NE(palette.GetMode() & PALETTE_MODE_PASTE, 0u);
    Run(32834);

    // Line and staff commands change the current line; Remove staff needs two staves in it.
    const int nBars = pDoc->GetScore()->GetPart(0)->GetSystemManager()->GetSystemCount();
    Run(32830);
    EXPECT_EQ(pDoc->GetScore()->GetPart(0)->GetSystemManager()->GetSystemCount(), nBars + 1);
    EXPECT_TRUE(Enabled(32921));
    const int nStaves = pContext->GetCurrentLine()->GetStaffCount();
    Run(32921);
    EXPECT_EQ(pContext->GetCurrentLine()->GetStaffCount(), nStaves - 1);
    // Long View puts each part on one line; Vertical gives the pages back.
    Run(902);
    EXPECT_TRUE(Checked(902));
    EXPECT_FALSE(Checked(905));
    EXPECT_EQ(pDoc->GetScore()->GetPart(0)->GetPageCount(), 1);
    EXPECT_EQ(pDoc->GetScore()->GetPart(0)->GetFirstPage()->GetLineCount(), 1);
    Run(905);
    EXPECT_TRUE(Checked(905));
    EXPECT_GT(pDoc->GetScore()->GetPart(0)->GetPageCount(), 1);
    // Bars play as written, and back.
    EXPECT_FALSE(Checked(32770));
    Run(32770);
    EXPECT_EQ(pDoc->GetDialogInt(8321), 1);
    EXPECT_TRUE(Checked(32770));
    Run(32770);
    EXPECT_EQ(pDoc->GetDialogInt(8321), 0);
    Run(63544);
    EXPECT_TRUE(Checked(63544));
    EXPECT_EQ(pDoc->GetDialogInt(8247), 1);
    // Part names follow their radio items.
    Run(63583);
    EXPECT_EQ(pDoc->GetDialogInt(8240), 4);
    EXPECT_TRUE(Checked(63583));
    EXPECT_FALSE(Checked(63580));
}

TEST_F(ScoreWindowTest, TheScanViewWindowFollowsThePointerOverTheImageEachMeasureCameFrom)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CEMFSplitter& splitter = ActiveFrame()->GetSplitter();
    CQuavermont4View* pPane = ScorePane();
    CZoomWnd* pScan = CQuavermont4View::GetScanWindow();
    ASSERT_NE(pScan, nullptr);
    Run(ID_VIEW_BOTH_PANES);
    ASSERT_EQ(splitter.GetVisiblePanes(), kEMFPanesBoth);

    // Zoom 50 % while hidden shows the window and gives the score pane the frame; Show hides it
    // and brings both panes back.
    EXPECT_FALSE(Checked(kScanWindowShowCommand));
    Run(kScanWindowZoom50Command);
    EXPECT_TRUE(CQuavermont4View::IsScanWindowVisible());
    EXPECT_EQ(pScan->GetZoomFlags() & 0xFF, 2u);
    EXPECT_TRUE(Checked(kScanWindowZoom50Command));
    EXPECT_FALSE(Checked(kScanWindowZoom25Command));
    EXPECT_EQ(splitter.GetVisiblePanes(), kEMFPanesScoreOnly);
    Run(kScanWindowShowCommand);
    EXPECT_FALSE(CQuavermont4View::IsScanWindowVisible());
    EXPECT_EQ(splitter.GetVisiblePanes(), kEMFPanesBoth);
    // Closing the window itself, before the pointer has crossed the score, does what Show does.
    pScan->SetOwner(nullptr);
    Run(kScanWindowShowCommand);
    ASSERT_TRUE(CQuavermont4View::IsScanWindowVisible());
    EXPECT_EQ(splitter.GetVisiblePanes(), kEMFPanesScoreOnly);
    pScan->GetSafeHwnd()->close();
    for (int i = 0; i < 20 && CQuavermont4View::IsScanWindowVisible(); ++i)
        ScoreWinSettle();
    EXPECT_FALSE(CQuavermont4View::IsScanWindowVisible());
    EXPECT_FALSE(Checked(kScanWindowShowCommand));
    EXPECT_EQ(splitter.GetVisiblePanes(), kEMFPanesBoth);
    // A click that gives up the layout recognition made shows the window again.
    CPaletteManager& palette = CPaletteManager::GetInstance();
    palette.ClearToolSelection(true);
    palette.SetMode(PALETTE_MODE_SELECT);
    CScore* pScore = pDoc->GetScore();
    pScore->ChangeParam(nullptr, 0, 1);
    pPane->OnLButtonDown(MK_LBUTTON, CPoint(200, 200));
    pPane->OnLButtonUp(0, CPoint(200, 200));
    EXPECT_FALSE(CQuavermont4View::IsScanWindowVisible()) << "the layout is still the scanned one";
    pPane->OnLButtonDown(MK_LBUTTON, CPoint(200, 200));
    pScore->ChangeParam(nullptr, 0, 0);
    pPane->OnLButtonUp(0, CPoint(200, 200));
    ASSERT_TRUE(CQuavermont4View::IsScanWindowVisible());
    // So does the right release after the Properties menu: the press took the snapshot first.
    Run(kScanWindowShowCommand);
    ASSERT_FALSE(CQuavermont4View::IsScanWindowVisible());
    pScore->ChangeParam(nullptr, 0, 1);
    palette.SetMode(PALETTE_MODE_PROPERTIES);
    {
        QTimer menuCloser;
        menuCloser.setInterval(10);
        QObject::connect(&menuCloser, &QTimer::timeout, [&]() {
            if (QWidget* pMenu = QApplication::activePopupWidget())
                pMenu->close();
        });
        menuCloser.start();
        pPane->OnRButtonDown(MK_RBUTTON, CPoint(200, 200));
    }
    pScore->ChangeParam(nullptr, 0, 0);
    pPane->OnRButtonUp(0, CPoint(200, 200));
    ASSERT_TRUE(CQuavermont4View::IsScanWindowVisible());
    palette.SetMode(PALETTE_MODE_SELECT);
    // So does Format Score, which gives it up.
    Run(kScanWindowShowCommand);
    pScore->ChangeParam(nullptr, 0, 1);
    {
        test::ModalCloser closer([](QWidget* pModal) {
            for (QCheckBox* pCheck : pModal->findChildren<QCheckBox*>())
                pCheck->setChecked(false);
            pModal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        Run(32947);
        EXPECT_TRUE(closer.acted());
    }
    EXPECT_EQ(pScore->GetParam(0), 0);
    ASSERT_TRUE(CQuavermont4View::IsScanWindowVisible());
    EXPECT_TRUE(Checked(kScanWindowShowCommand));
    Run(kScanWindowImageCommand);
    pScan->SetFlagsMiddleByte(0x8000, 0);

    // The first bar was read from a 300 dpi page; the second has no rectangle.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage page(600, 500, QImage::Format_Mono);
    page.fill(1);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    const QString path = dir.filePath("page.tif");
    ASSERT_TRUE(page.save(path, "TIFF"));
    CPart* pPart = pDoc->GetScore()->GetPart(0);
    pPart->GetPageImages().AddImage(CString(path.toUtf8().constData()), 0);
    CMeasure* pFirst = pPart->GetSystemManager()->GetStaff(0)->GetMeasure(0);
    pFirst->SetRecogRect(TRecogRect(CRect(100, 200, 500, 400), 0));

    CScoreContext& context = *pPane->GetContext();
    ASSERT_TRUE(context.ForceSync());
    CZAVStaff* pStaff = context.GetCurrentLine()->GetStaff(0);
    const auto pointIn = [&](int nBar) {
        int x = pStaff->GetLeft();
        for (int b = 0; b < nBar; ++b)
            x += pStaff->GetMeasure(b)->GetWidth();
        x += pStaff->GetMeasure(nBar)->GetWidth() / 2;
        context.GetPainter().SetStaff(pStaff);
        const CPoint view(
            context.LogicalToView(CPoint(x, 0)).x, context.GetPainter().StaffPositionToY(0x88004));
        context.HitTest({ view, CPoint(x, 0) }, false, 0);
        return view;
    };
    ASSERT_EQ(pStaff->GetMeasure(0), pFirst);
    pPane->TrackScanWindow(pointIn(0));
    EXPECT_EQ(pPane->GetScanImageIndex(), 0);
    EXPECT_EQ(pScan->GetOwnerWnd(), pPane);
    EXPECT_NEAR(pScan->GetViewPoint().x, 300, 2);
    EXPECT_NEAR(pScan->GetViewPoint().y, 300, 2);
    const auto windowPixels = [&] {
        pScan->GetSafeHwnd()->repaint();
        return pScan->GetSafeHwnd()->grab().toImage();
    };
    // Image mode: the page (white) on light yellow.
    QImage shown = windowPixels();
    ASSERT_FALSE(shown.isNull());
    ASSERT_NE(pScan->GetImage(), nullptr);
    EXPECT_STREQ(pScan->GetImagePath(), path.toUtf8().constData());
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2) & 0xFFFFFF, 0xFFFFFFu);

    // A measure without rectangle drops the image.
    pPane->TrackScanWindow(pointIn(1));
    EXPECT_EQ(pPane->GetScanImageIndex(), -1);
    EXPECT_EQ(pScan->GetImage(), nullptr);
    EXPECT_STREQ(pScan->GetImagePath(), "");
    shown = windowPixels();
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2) & 0xFFFFFF, 0xFFFFC0u);

    // Shift shows the score at the image's scale while it is held.
    const CPoint onFirst = pointIn(0);
    pPane->OnKeyDown(VK_SHIFT, 1, 0);
    EXPECT_TRUE(pScan->GetZoomFlags() & 0x200);
    EXPECT_TRUE(Checked(kScanWindowZavCommand));
    pPane->TrackScanWindow(onFirst);
    EXPECT_EQ(pScan->GetViewPoint(), onFirst);
    EXPECT_EQ(pPane->GetScanImageIndex(), 0);
    const auto middleLineY = [&] {
        context.GetPainter().SetStaff(pStaff);
        return context.GetPainter().StaffPositionToY(0x88004);
    };
    const int nViewMiddleY = middleLineY();
    shown = windowPixels();
    EXPECT_EQ(middleLineY(), nViewMiddleY) << "the view keeps its own scale";
    EXPECT_NE(pScan->GetImage(), nullptr);
    bool bYellow = false;
    for (int y = 0; y < shown.height(); y += 7)
        for (int x = 0; x < shown.width(); x += 7)
            bYellow = bYellow || (shown.pixel(x, y) & 0xFFFFFF) == 0xFFFFC0u;
    EXPECT_FALSE(bYellow) << "the score is drawn, not the image";
    // At the image's scale: a 300 dpi page shows 9144 / 300 page units a pixel at 100 %, so the
    // staff lines lie as far apart as on the scanned page, around the middle line the pointer is on.
    std::vector<int> lineRows;
    for (int y = 0; y < shown.height(); ++y) {
        int nDark = 0;
        for (int x = 0; x < shown.width(); ++x)
            nDark += qGray(shown.pixel(x, y)) < 128;
        if (nDark > shown.width() / 2 && (lineRows.empty() || lineRows.back() + 1 < y))
            lineRows.push_back(y);
    }
    const double fGap = pStaff->GetLineSpacing() * pScan->GetZoomPercent() / 100.0 / (9144.0 / 300.0);
    // The painter spaces staff lines in whole pixels: each gap is the image's within one pixel.
    const auto middle = std::min_element(lineRows.begin(), lineRows.end(),
        [&](int a, int b) { return std::abs(a - shown.height() / 2) < std::abs(b - shown.height() / 2); });
    ASSERT_NE(middle, lineRows.end());
    EXPECT_LE(std::abs(*middle - shown.height() / 2), 2) << "the middle line under the pointer";
    ASSERT_GE(middle - lineRows.begin(), 2);
    ASSERT_GE(lineRows.end() - middle, 3);
    for (auto it = middle - 2; it != middle + 2; ++it)
        EXPECT_NEAR(*(it + 1) - *it, fGap, 1.0) << testing::PrintToString(lineRows);
    pPane->OnKeyUp(VK_SHIFT, 1, 0);
    EXPECT_TRUE(pScan->GetZoomFlags() & 0x100);
    EXPECT_FALSE(pScan->GetZoomFlags() & 0x200);

    // The window's close box hides it through the view it follows.
    pPane->TrackScanWindow(pointIn(0));
    pScan->OnClose();
    ScoreWinSettle();
    EXPECT_FALSE(CQuavermont4View::IsScanWindowVisible());
    EXPECT_EQ(pScan->GetShownFlag(), 0);
    Run(kScanWindowShowCommand);
    ASSERT_TRUE(CQuavermont4View::IsScanWindowVisible());

    // Closing the view the window follows leaves it open and empty.
    pPane->TrackScanWindow(pointIn(0));
    ASSERT_NE(OpenScore("second.zav", 8), nullptr);
    pDoc->OnCloseDocument();
    ScoreWinSettle();
    EXPECT_TRUE(CQuavermont4View::IsScanWindowVisible());
    EXPECT_EQ(pScan->GetOwnerWnd(), nullptr);
    EXPECT_EQ(pScan->GetImage(), nullptr);
}

// The program's MIDI services, except that every sequencer answers as playing.
class CScoreWinPlayingServices : public test::CRecordingMidiServices
{
public:
    explicit CScoreWinPlayingServices(IMidiServices* pReal)
        : m_pReal(pReal)
    {
    }
    CMidiSequencer* CreateSequencer(CMidi& midi) override { return m_pReal->CreateSequencer(midi); }
    void DestroySequencer(CMidiSequencer* pSequencer) override { m_pReal->DestroySequencer(pSequencer); }
    bool IsPlaying(const CMidiSequencer&) const override { return true; }
    bool IsStopped(const CMidiSequencer&) const override { return false; }

private:
    IMidiServices* m_pReal;
};

// While the score plays, Left and Right move the playback a measure back or on, within the piece,
// and do not scroll.
TEST_F(ScoreWindowTest, LeftAndRightDuringPlaybackStepAMeasureInsteadOfScrolling)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CMidi* pMidi = pDoc->GetMidi();
    IMidiServices* pReal = GetMidiServices();
    ASSERT_TRUE(pMidi && pReal);
    const int nMeasures = pMidi->GetMeasureCount();
    ASSERT_GE(nMeasures, 2);
    CScoreWinPlayingServices services(pReal);
    CMidiSequencer* pSequencer = pMidi->GetSequencer();
    ASSERT_NE(pSequencer, nullptr);
    ASSERT_TRUE(pMidi->IsPlaying());
    CQuavermont4View* pView = ScorePane();
    const CPoint scroll = pView->GetScrollPosition();
    const auto playing = [&] {
        int nMeasure = 0;
        int nBeat = 0;
        int nTick = 0;
        pMidi->TimeToMeasureBeatTick(pSequencer->GetPartPosition(), nMeasure, nBeat, nTick);
        return nMeasure;
    };
    int nExpected = playing();
    for (const UINT nKey : { VK_RIGHT, VK_RIGHT, VK_LEFT, VK_LEFT, VK_LEFT }) {
        pView->OnKeyDown(nKey, 1, 0);
        nExpected = std::clamp(nExpected + (nKey == VK_LEFT ? -1 : 1), 0, nMeasures - 1);
        EXPECT_EQ(playing(), nExpected);
        EXPECT_EQ(pSequencer->GetPartPosition(), int(pMidi->MeasureBeatTickToTime(nExpected, 0, 0)));
    }
    for (int i = 0; i < nMeasures + 1; ++i)
        pView->OnKeyDown(VK_RIGHT, 1, 0);
    EXPECT_EQ(playing(), nMeasures - 1) << "the last measure at most";
    EXPECT_EQ(pView->GetScrollPosition(), scroll);
}

// Long View shows the Scan View Window by itself when both panes are shown, and another view mode
// hides it again only when Long View showed it. Page settings that give up the layout recognition
// made show the window; Fit to Page in the page setup runs the quick page settings and the quick
// Format Score.
TEST_F(ScoreWindowTest, LongViewAndPageSettingsShowTheScanViewWindow)
{
    CQuavermont4Doc* pDoc = OpenScore();
    ASSERT_NE(pDoc, nullptr);
    CEMFSplitter& splitter = ActiveFrame()->GetSplitter();
    CQuavermont4View* pPane = ScorePane();
    ASSERT_NE(CQuavermont4View::GetScanWindow(), nullptr);
    Run(ID_VIEW_BOTH_PANES);
    ASSERT_FALSE(CQuavermont4View::IsScanWindowVisible());
    struct
    {
        const char* what;
        int nPanes;
        bool bShownByHand;
        bool bShownInLongView;
        bool bShownAfter;
    } const cases[] = {
        { "both panes: shown, then hidden", ID_VIEW_BOTH_PANES, false, true, false },
        { "shown by hand: it stays", ID_VIEW_BOTH_PANES, true, true, true },
        { "one pane: not shown", ID_VIEW_SCORE_PANE_ONLY, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run(c.nPanes);
        if (c.bShownByHand)
            Run(kScanWindowShowCommand);
        Run(902);
        EXPECT_TRUE(Checked(902));
        EXPECT_EQ(CQuavermont4View::IsScanWindowVisible(), c.bShownInLongView);
        const bool bAuto = c.bShownInLongView && !c.bShownByHand;
        EXPECT_EQ(pPane->IsScanWindowAuto(), bAuto);
        if (bAuto) {
            EXPECT_TRUE(splitter.GetImagePane()->IsScanWindowAuto()) << "and on the other pane";
            EXPECT_EQ(splitter.GetVisiblePanes(), kEMFPanesScoreOnly);
        }
        Run(904);
        EXPECT_TRUE(Checked(904));
        EXPECT_EQ(CQuavermont4View::IsScanWindowVisible(), c.bShownAfter);
        EXPECT_FALSE(pPane->IsScanWindowAuto());
        if (bAuto) {
            EXPECT_EQ(splitter.GetVisiblePanes(), kEMFPanesBoth);
        }
        if (CQuavermont4View::IsScanWindowVisible())
            Run(kScanWindowShowCommand);
        ASSERT_FALSE(CQuavermont4View::IsScanWindowVisible());
    }

    Run(ID_VIEW_BOTH_PANES);
    CScore* pScore = pDoc->GetScore();
    for (const char* button : { "ok", "btnFitToPage" }) {
        SCOPED_TRACE(button);
        pScore->ChangeParam(nullptr, 0, 1);
        {
            test::ModalCloser closer([button](QWidget* pModal) {
                QPushButton* pButton = QLatin1String(button) == QLatin1String("ok")
                    ? pModal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)
                    : pModal->findChild<QPushButton*>(QLatin1String(button));
                pButton->click();
            });
            Run(32818);
            EXPECT_TRUE(closer.acted());
        }
        EXPECT_EQ(pScore->GetParam(0), 0);
        EXPECT_TRUE(CQuavermont4View::IsScanWindowVisible());
        Run(kScanWindowShowCommand);
    }
}

// Fit to Page in the Format Score dialog goes the page setup's way: the recognised pages are
// centred (one page-settings step), then the texts are scaled to fit once (one "Format score"
// step), with the same result as Fit to Page in the page setup.
TEST_F(ScoreWindowTest, FormatScoresFitToPageCentresThePagesAndScalesTheTextsOnce)
{
    const struct
    {
        const char* file;
        int nCommand;
    } paths[] = { { "format.zav", 32947 }, { "pagesetup.zav", 32818 } };
    std::vector<LONG> heights;
    for (const auto& path : paths) {
        SCOPED_TRACE(path.nCommand);
        CQuavermont4Doc* pDoc = OpenScore(path.file);
        ASSERT_NE(pDoc, nullptr);
        CScore* pScore = pDoc->GetScore();
        CPart* pPart = pScore->GetPart(0);
        CPageTemplateList recognised = pPart->GetPageTemplates();
        CPageTemplate page;
        page.m_nWidth = 80000;
        page.m_nHeight = 130000;
        page.m_nOrientation = ORIENTATION_UNSET;
        recognised.AddRecognizedPage(page);
        recognised.SetLayout(PAGE_LAYOUT_FROM_RECOGNITION);
        pPart->ApplyPageTemplates(nullptr, recognised, false, nullptr);
        CETextStyleMgr styles = pScore->GetTextStyles();
        tagETextStyle added = styles.GetAt(0);
        added.lf.lfHeight = -1000;
        const int nAdded = styles.Add(added);
        pScore->SetTextStyles(styles);
        pScore->Reformat(nullptr);
        pDoc->UpdateAllViews(nullptr, 0, nullptr);
        ScoreWinSettle();
        CUndoStack& stack = pDoc->GetUndoStack();
        const int nSteps = stack.GetUndoCount();
        {
            test::ModalCloser closer([](QWidget* pModal) {
                pModal->findChild<QPushButton*>(QStringLiteral("btnFitToPage"))->click();
            });
            Run(path.nCommand);
            EXPECT_TRUE(closer.acted());
        }
        ScoreWinSettle();
        EXPECT_EQ(pPart->GetPageTemplates().GetLayout(), PAGE_LAYOUT_CENTER_ON_PAGE);
        EXPECT_EQ(pPart->GetPageTemplates().GetOrientation(), ORIENTATION_PORTRAIT);
        heights.push_back(pScore->GetTextStyles().GetAt(nAdded).lf.lfHeight);
        ASSERT_EQ(stack.GetUndoCount(), nSteps + 2);
        EXPECT_EQ(stack.GetGroup(nSteps)->GetNameId(), 44135u);
        EXPECT_EQ(stack.GetGroup(nSteps + 1)->GetNameId(), 44166u);
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(pScore->GetTextStyles().GetAt(nAdded).lf.lfHeight, -1000) << "all the scaling in one step";
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(pPart->GetPageTemplates().GetLayout(), PAGE_LAYOUT_FROM_RECOGNITION);
        if (CQuavermont4View::IsScanWindowVisible())
            Run(kScanWindowShowCommand);
    }
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_NE(heights[0], -1000);
    EXPECT_EQ(heights[0], heights[1]);
}

// Tried as a new user would: a score from the default template, three quarter notes clicked into
// the first bar, a lyric typed under them, two undos and one redo. The saved file is compared with
// the committed one (QM_UPDATE_GOLDEN=1 writes it anew).
TEST_F(ScoreWindowTest, ANewUsersFirstNotesAndLyricSaveAsTheCommittedFile)
{
    CQuavermont4Doc* pDoc = nullptr;
    {
        test::ModalCloser accept([](QWidget* modal) {
            if (auto* pButtons = modal->findChild<QDialogButtonBox*>("buttonBox"))
                pButtons->button(QDialogButtonBox::Ok)->click();
        });
        pDoc = dynamic_cast<CQuavermont4Doc*>(
            m_app->GetTemplateByMask(kTemplateMaskScore)->OpenDocumentFile(nullptr));
    }
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->GetScore(), nullptr);
    ScoreWinSettle();
    CQuavermont4View* pView = ScorePane();
    ASSERT_NE(pView, nullptr);
    CScoreContext* pContext = pView->GetContext();
    ASSERT_NE(pContext, nullptr);
    CUndoStack& stack = pDoc->GetUndoStack();
    const int nStepsBefore = stack.GetUndoCount();

    // The client point over a staff position at a fraction of the first bar's content.
    pContext->SetPageIndex(0);
    pContext->SetLineIndex(0);
    ASSERT_TRUE(pContext->ForceSync());
    CZAVStaff* pStaff = pContext->GetCurrentLine()->GetStaff(0);
    const auto clientAt = [&](double dFraction, int nCode) {
        // Each edit lays the line out anew.
        pContext->SetPageIndex(0);
        pContext->SetLineIndex(0);
        pContext->EnsureSynced();
        pStaff = pContext->GetCurrentLine()->GetStaff(0);
        CMeasure* pMeasure = pStaff->GetMeasure(0);
        const int x
            = pStaff->GetLeft() + pMeasure->GetContentStart() + int(pMeasure->GetContentWidth() * dFraction);
        pContext->GetPainter().SetStaff(pStaff);
        const CPoint page(
            pContext->LogicalToView(CPoint(x, 0)).x, pContext->GetPainter().StaffPositionToY(nCode));
        const CPoint origin = pView->ClientToPagePoint(CPoint(0, 0));
        return CPoint(page.x - origin.x, page.y - origin.y);
    };
    const auto click = [&](const CPoint& point) {
        pView->OnMouseMove(0, point);
        pView->OnLButtonDown(MK_LBUTTON, point);
        pView->OnLButtonUp(0, point);
        ScoreWinSettle();
    };
    CPaletteManager& palette = CPaletteManager::GetInstance();
    palette.ClearToolSelection(true);
    palette.SetMode(PALETTE_MODE_INSERT);
    Run(16403);
    const int nCodes[] = { 0x88004, 0x88005, 0x88006 };
    for (int i = 0; i < 3; ++i)
        click(clientAt(0.1 + 0.3 * i, nCodes[i]));
    EXPECT_EQ(stack.GetUndoCount(), nStepsBefore + 3) << "one step a note";

    // The lyric, syllable by syllable from the first note's head.
    CNoteChunk* pFirstNote = nullptr;
    for (CMeasureChunk* pChunk :
        pDoc->GetScore()->GetPart(0)->GetSystemManager()->GetStaff(0)->GetMeasure(0)->GetChunks())
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk); pEvent && !pFirstNote)
            if (auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(0)))
                pFirstNote = pStem->GetFirstNote();
    ASSERT_NE(pFirstNote, nullptr);
    ASSERT_TRUE(pContext->ForceSync());
    CDrawnObject* pHead = pFirstNote->FindDrawObject(nullptr);
    pStaff = pHead ? pHead->GetStaff() : nullptr;
    ASSERT_NE(pHead, nullptr);
    pContext->GetPainter().SetStaff(pStaff);
    const CPoint headPage(
        pContext->LogicalToView(CPoint(pStaff->GetLeft() + (pHead->GetLeft() + pHead->GetRight()) / 2, 0)).x,
        pContext->GetPainter().StaffPositionToY(
            int(unsigned((pHead->GetTop() + pHead->GetBottom()) / 2) >> 8)));
    const CPoint origin = pView->ClientToPagePoint(CPoint(0, 0));
    Run(16530);
    const CPoint onHead(headPage.x - origin.x, headPage.y - origin.y);
    click(onHead);
    ASSERT_TRUE(pView->IsEditingText());
    const auto type = [&](const std::string& text) {
        for (const char ch : text) {
            pView->OnKeyDown(UINT(std::toupper(ch)), 1, 0);
            pView->OnChar(UINT(ch), 1, 0);
        }
    };
    type("la");
    pView->OnKeyDown(VK_TAB, 1, 0);
    pView->OnChar(9, 1, 0);
    type("lu");
    pView->OnKeyDown(VK_TAB, 1, 0);
    pView->OnChar(9, 1, 0);
    type("li");
    pView->OnKeyDown(VK_ESCAPE, 1, 0);
    pView->OnChar(27, 1, 0);
    ScoreWinSettle();
    EXPECT_FALSE(pView->IsEditingText());
    // The syllables of the notes of the first bar, in order.
    const auto lyrics = [&] {
        std::vector<std::string> texts;
        for (CMeasureChunk* pChunk :
            pDoc->GetScore()->GetPart(0)->GetSystemManager()->GetStaff(0)->GetMeasure(0)->GetChunks())
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                if (dynamic_cast<CStemChunk*>(pEvent->GetVoice(0)))
                    texts.emplace_back(pEvent->GetLyric(0).GetText().GetString());
        return texts;
    };
    EXPECT_EQ(lyrics(), (std::vector<std::string> { "la", "lu", "li" }));
    const int nStepsTyped = stack.GetUndoCount();
    EXPECT_GE(nStepsTyped, nStepsBefore + 4);

    Run(57643);
    Run(57643);
    Run(57644);
    ScoreWinSettle();
    EXPECT_EQ(stack.GetUndoCount(), nStepsTyped - 1);
    EXPECT_EQ(lyrics(), (std::vector<std::string> { "la", "lu", "" })) << "the last syllable is undone";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = dir.filePath("first-steps.zav");
    ASSERT_TRUE(pDoc->OnSaveDocument(saved.toUtf8().constData()));
    QFile savedFile(saved);
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = savedFile.readAll();
    const QString expectedPath = test::testDataPath("../scoreview/tests/data/first-steps.zav");
    if (qEnvironmentVariableIntValue("QM_UPDATE_GOLDEN") == 1) {
        QFile out(expectedPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QFile expectedFile(expectedPath);
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly)) << expectedPath.toStdString();
    EXPECT_TRUE(bytes == expectedFile.readAll()) << "the saved score differs from the committed one";
}

// The view as the window system drives it: mouse and key events on its viewport and scroll area,
// aimed where the layout draws a note, at several zooms and scroll positions.
TEST_F(ScoreWindowTest, MouseAndKeysOnTheViewportSelectAndEditTheNoteUnderThePointer)
{
    CQuavermont4Doc* pDoc = OpenScore("input.zav", 8);
    ASSERT_NE(pDoc, nullptr);
    CScore& score = *pDoc->GetScore();
    CMeasure* pMeasure = score.GetPart(0)->GetSystemManager()->GetStaff(0)->GetMeasure(1);
    CEditTransaction direct(pDoc, &pDoc->GetObjectIdCounter());
    CStemChunk* pStem
        = CStemChunk::GetOrInsert(&direct, CVerticalEventChunk::Insert(&direct, pMeasure, 8000), -1, 4);
    ASSERT_NE(pStem, nullptr);
    CNoteChunk* pNote = CNoteChunk::Insert(&direct, pStem, 0x88002);
    score.RecalcMeasureTimes();
    score.Reformat(nullptr);
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
    ScoreWinSettle();

    CQuavermont4View* pView = ScorePane();
    QWidget* pViewport = pView->GetScrollArea()->viewport();
    CScoreContext& context = *pView->GetContext();
    CPaletteManager& palette = CPaletteManager::GetInstance();
    CStatusBarMac* pBar = ActiveFrame()->GetStatusBarIfCreated();
    ASSERT_NE(pBar, nullptr);
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);
    const int nUnits = pSettings->GetDialogInt(48);
    pSettings->SetDialogInt(48, 1);
    bool bControl = false;
    CPaletteManager::SetKeyStateFunction(
        [&bControl](int nKey) -> short { return nKey == VK_CONTROL && bControl ? short(0x8000) : 0; });
    // The middle of the chord's drawn object in client pixels.
    auto headAt = [&]() {
        context.EnsureSynced();
        CZAVStaff* pStaff = nullptr;
        CDrawnObject* pObject = nullptr;
        for (int l = 0; !pObject && l < context.GetCurrentPage()->GetLineCount(); ++l)
            if (CZAVStaff* pFirst = context.GetCurrentPage()->GetLine(l)->GetStaff(0))
                if ((pObject = pStem->FindDrawObject(pFirst)))
                    pStaff = pFirst;
        if (!pObject) {
            ADD_FAILURE() << "the chord is not laid out";
            return QPoint();
        }
        const int x = pStaff->GetLeft() + (pObject->GetLeft() + pObject->GetRight()) / 2;
        context.GetPainter().SetStaff(pStaff);
        const int y = context.GetPainter().StaffPositionToY(
            int(unsigned((pObject->GetTop() + pObject->GetBottom()) / 2) >> 8));
        const CPoint scroll = pView->GetScrollPosition();
        return QPoint(context.LogicalToView(CPoint(x, 0)).x - scroll.x + 20, y - scroll.y + 20);
    };
    auto selected = [&]() {
        const CScoreSelection* pSelection = context.GetSelection();
        return pSelection
            && std::find(pSelection->GetChunks().begin(), pSelection->GetChunks().end(), pStem)
            != pSelection->GetChunks().end();
    };
    auto key = [&](Qt::Key nKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        bControl = (modifiers & Qt::ControlModifier) != 0;
        QTest::keyClick(pView->GetScrollArea(), nKey, modifiers);
        bControl = false;
        ScoreWinSettle();
    };

    struct Case
    {
        UINT nZoomCommand;
        CPoint scrollBy; // from the scroll position that puts the head at (300, 200)
    };
    const Case cases[] = {
        { ID_ZOOM_8 + 9, CPoint(0, 0) }, // 100 %
        { ID_ZOOM_8 + 10, CPoint(120, 60) }, // 200 %
        { ID_ZOOM_8 + 8, CPoint(-40, 30) }, // 50 %
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nZoomCommand);
        palette.ClearToolSelection(true);
        palette.SetMode(PALETTE_MODE_SELECT);
        Run(int(c.nZoomCommand));
        ScoreWinSettle();
        QPoint head = headAt();
        const CPoint scroll = pView->GetScrollPosition();
        pView->ScrollToDevicePoint(CPoint(std::max(0, scroll.x + head.x() - 300 + c.scrollBy.x),
            std::max(0, scroll.y + head.y() - 200 + c.scrollBy.y)));
        ScoreWinSettle();
        head = headAt();
        ASSERT_TRUE(pViewport->rect().contains(head)) << head.x() << "," << head.y();
        // Left of the staves, where no object lies.
        const QPoint paper(25, head.y());

        // A click selects the note; a click on empty paper lets it go.
        QTest::mouseClick(pViewport, Qt::LeftButton, Qt::NoModifier, head);
        EXPECT_TRUE(selected()) << "a click on the note";
        QTest::mouseClick(pViewport, Qt::LeftButton, Qt::NoModifier, paper);
        EXPECT_FALSE(selected()) << "a click on empty paper";
        EXPECT_FALSE(pStem->IsSelected());

        // A band from above left to below right of the head selects it.
        const QPoint corner(12, 24);
        QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, head - corner);
        QMouseEvent move(QEvent::MouseMove, head + corner, pViewport->mapToGlobal(head + corner),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pViewport, &move);
        // While the button is held the band shows over the picture, not in it, and the status
        // bar tells where the pointer is.
        const QPoint edge(head.x() - corner.x(), head.y());
        EXPECT_NE(pViewport->grab().toImage().pixel(edge), pView->GetBackBuffer().pixel(edge))
            << "the band's left edge";
        EXPECT_TRUE(QString::fromUtf8(pBar->GetPaneText(2)).endsWith(" cm")) << pBar->GetPaneText(2);
        QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, head + corner);
        EXPECT_TRUE(selected()) << "a band around the note";
        EXPECT_EQ(pViewport->grab().toImage().pixel(edge), pView->GetBackBuffer().pixel(edge))
            << "the band goes with the button";

        // Control+Up raises the selected note a step, as one undo step.
        key(Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(pNote->GetCode() & 0xFFFFF, 0x88003);
        Run(57643);
        ScoreWinSettle();
        EXPECT_EQ(pNote->GetCode() & 0xFFFFF, 0x88002);

        // Select All is let go by a click on empty paper: nothing stays marked for Delete.
        Run(57642);
        ScoreWinSettle();
        EXPECT_TRUE(pStem->IsSelected());
        // Its outline is the current page, which a copy puts on the clipboard as a picture.
        ASSERT_NE(context.GetSelection(), nullptr);
        EXPECT_NE(context.GetSelection()->GetRectangle(), nullptr);
        EXPECT_FALSE(context.GetSelection()->GetRectangleCorners().IsRectEmpty());
        QTest::mouseClick(pViewport, Qt::LeftButton, Qt::NoModifier, paper);
        EXPECT_FALSE(pStem->IsSelected()) << "Select All cleared";

        // A double click selects as a press does; the right button selects the note's measure.
        QTest::mouseDClick(pViewport, Qt::LeftButton, Qt::NoModifier, head);
        // A window system ends the double click with a release; the test function does not.
        QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, head);
        EXPECT_TRUE(selected()) << "a double click";
        QTest::mouseClick(pViewport, Qt::RightButton, Qt::NoModifier, head);
        ASSERT_NE(context.GetSelection(), nullptr);
        const auto& measures = context.GetSelection()->GetMeasures();
        EXPECT_NE(std::find(measures.begin(), measures.end(), pMeasure), measures.end()) << "a right click";

        // Escape leaves for the Properties mode without a tool.
        ASSERT_NE(palette.SelectLastDurationTool(), 0);
        key(Qt::Key_Escape);
        EXPECT_EQ(palette.GetMode() & PALETTE_MODE_MASK, unsigned(PALETTE_MODE_PROPERTIES));
        EXPECT_EQ(palette.GetSelectedTool(), 0);
    }

    // A selected note erased in Delete mode leaves the selection once the view has drawn itself:
    // nothing of the old picture, nor the gone note, stays in it for a later band or copy.
    {
        palette.ClearToolSelection(true);
        palette.SetMode(PALETTE_MODE_SELECT);
        const QPoint head = headAt();
        QTest::mouseClick(pViewport, Qt::LeftButton, Qt::NoModifier, head);
        ASSERT_TRUE(selected()) << "a click on the note";
        palette.SetMode(PALETTE_MODE_DELETE);
        QTest::mouseClick(pViewport, Qt::LeftButton, Qt::NoModifier, head);
        ScoreWinSettle();
        pViewport->grab();
        EXPECT_FALSE(selected()) << "the erased note";
        const CScoreSelection* pSelection = context.GetSelection();
        EXPECT_TRUE(!pSelection || pSelection->GetObjects().empty());
        Run(57643);
        ScoreWinSettle();
        palette.SetMode(PALETTE_MODE_SELECT);
    }

    // Up and Down without Control scroll the view; Home and End go to the top and the bottom.
    pView->ScrollToDevicePoint(CPoint(0, 0));
    key(Qt::Key_Down);
    EXPECT_GT(pView->GetScrollPosition().y, 0);
    key(Qt::Key_End);
    const int nBottom = pView->GetScrollPosition().y;
    EXPECT_GT(nBottom, 0);
    key(Qt::Key_Up);
    EXPECT_LT(pView->GetScrollPosition().y, nBottom);
    key(Qt::Key_Home);
    EXPECT_EQ(pView->GetScrollPosition().y, 0);
    pSettings->SetDialogInt(48, nUnits);
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// A piano score of two staves and six bars in 4/4, opened in a window and laid out.
CQuavermont4Doc* OpenPianoScore(CWinApp& app, const QString& path)
{
    {
        CStandaloneScoreDocument owner;
        CScore score;
        score.SetOwner(&owner);
        owner.SetScore(&score);
        CPart* pPart = test::AddFixturePart(score, 2, 6);
        CSystemManager& manager = *pPart->GetSystemManager();
        manager.GetStaff(0)->GetMeasure(0)->AddChunk(
            new CClefChunk(test::FixtureNewId(score), CClefChunk::KIND_TREBLE));
        manager.GetStaff(1)->GetMeasure(0)->AddChunk(
            new CClefChunk(test::FixtureNewId(score), CClefChunk::KIND_BASS));
        manager.RelinkAllStaves();
        score.Reformat(nullptr);
        if (!score.SaveToFile(CString(path.toUtf8().constData())))
            return nullptr;
    }
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(app.OpenDocumentFile(path.toUtf8().constData()));
    ScoreWinSettle();
    return pDoc;
}

QByteArray ScoreWinFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Edits the score of a score window through its view as the user does: palette tools clicked
// on the first line, the eraser, selections moved, beamed and deleted, and the view's undo and
// redo commands.
class CViewEditor
{
public:
    CViewEditor(CQuavermont4View& view, std::mt19937& random)
        : m_view(view)
        , m_random(random)
    {
    }

    int Pick(int nCount) { return std::uniform_int_distribution<int>(0, nCount - 1)(m_random); }

    CScoreContext& Context() { return *m_view.GetContext(); }
    CZAVSystem* FirstLine()
    {
        Context().SetPageIndex(0);
        Context().SetLineIndex(0);
        Context().EnsureSynced();
        return Context().GetCurrentLine();
    }
    void Click(const CPoint& page, UINT nFlags = 0)
    {
        const CPoint origin = m_view.ClientToPagePoint(CPoint(0, 0));
        const CPoint client(page.x - origin.x, page.y - origin.y);
        m_view.OnMouseMove(0, client);
        m_view.OnLButtonDown(MK_LBUTTON | nFlags, client);
        m_view.OnLButtonUp(nFlags, client);
        ScoreWinSettle();
    }
    // A click at a staff position code, at a fraction of a bar's content on the first line.
    // At a random place unless a staff is given.
    void ClickInBar(int nTool, int nCode, int nStaff = -1, int nBar = 0, double dFraction = 0.5)
    {
        CZAVSystem* pLine = FirstLine();
        if (nStaff < 0) {
            nStaff = Pick(pLine->GetStaffCount());
            nBar = Pick(int(pLine->GetStaff(nStaff)->GetMeasures().size()));
            dFraction = 0.05 + 0.9 * Pick(16) / 15.0;
        }
        CZAVStaff* pStaff = pLine->GetStaff(nStaff);
        int x = pStaff->GetLeft();
        for (int b = 0; b < nBar; ++b)
            x += pStaff->GetMeasure(b)->GetWidth();
        const CMeasure* pMeasure = pStaff->GetMeasure(nBar);
        x += pMeasure->GetContentStart() + int(pMeasure->GetContentWidth() * dFraction);
        Select({ nTool });
        Context().GetPainter().SetStaff(pStaff);
        Click(
            CPoint(Context().LogicalToView(CPoint(x, 0)).x, Context().GetPainter().StaffPositionToY(nCode)));
    }
    // The drawn objects of the first line whose chunk passes the test.
    std::vector<std::pair<CZAVStaff*, CDrawnObject*>> Objects(const std::function<bool(CChunk*)>& accept)
    {
        std::vector<std::pair<CZAVStaff*, CDrawnObject*>> objects;
        CZAVSystem* pLine = FirstLine();
        for (int s = 0; s < pLine->GetStaffCount(); ++s) {
            CZAVStaff* pStaff = pLine->GetStaff(s);
            for (int nIndex : pStaff->GetDrawnObjects())
                if (CDrawnObject* pObject = pStaff->GetDrawnObjectPool()->Get(nIndex))
                    if (pObject->GetChunk() && pObject->GetFlags() == 0 && accept(pObject->GetChunk()))
                        objects.emplace_back(pStaff, pObject);
        }
        return objects;
    }
    // A click with the tools on the middle of a random object that passes the test; false when
    // the line holds none.
    bool ClickOnObject(std::initializer_list<int> tools, const std::function<bool(CChunk*)>& accept)
    {
        const auto objects = Objects(accept);
        if (objects.empty())
            return false;
        const auto [pStaff, pObject] = objects[std::size_t(Pick(int(objects.size())))];
        const int x = pStaff->GetLeft() + (pObject->GetLeft() + pObject->GetRight()) / 2;
        const int nCode = int(unsigned((pObject->GetTop() + pObject->GetBottom()) / 2) >> 8);
        Select(tools);
        Context().GetPainter().SetStaff(pStaff);
        Click(
            CPoint(Context().LogicalToView(CPoint(x, 0)).x, Context().GetPainter().StaffPositionToY(nCode)));
        return true;
    }
    void Select(std::initializer_list<int> tools)
    {
        CPaletteManager& palette = CPaletteManager::GetInstance();
        palette.ClearToolSelection(true);
        for (int nTool : tools)
            palette.SelectTool(nTool);
    }
    // The bars of a staff of the first line selected.
    void SelectBars()
    {
        const int nFirst = Pick(3);
        Context().SelectAll(nFirst, nFirst + Pick(3), Pick(2));
    }

private:
    CQuavermont4View& m_view;
    std::mt19937& m_random;
};

bool IsStem(CChunk* pChunk)
{
    return dynamic_cast<CStemChunk*>(pChunk) != nullptr;
}
bool IsNote(CChunk* pChunk)
{
    return dynamic_cast<CNoteChunk*>(pChunk) != nullptr;
}
bool IsStemOrRest(CChunk* pChunk)
{
    return IsStem(pChunk) || dynamic_cast<CRestChunk*>(pChunk) != nullptr;
}

TEST_F(ScoreWindowTest, UndoAndRedoCommandsFollowTheUndoStack)
{
    CQuavermont4Doc* pDoc = OpenPianoScore(*m_app, m_dir.filePath("piano.zav"));
    ASSERT_NE(pDoc, nullptr);
    CQuavermont4View* pView = ScorePane();
    ASSERT_NE(pView, nullptr);
    std::mt19937 random(1);
    CViewEditor editor(*pView, random);
    CPaletteManager::GetInstance().SetMode(PALETTE_MODE_INSERT);
    const auto states = [&] {
        return std::vector<bool> { Enabled(57643), Enabled(34110), Enabled(57644), Enabled(34111) };
    };
    EXPECT_EQ(states(), (std::vector<bool> { false, false, false, false })) << "a score just opened";
    editor.ClickInBar(16403, 0x88004, 0, 0);
    editor.ClickInBar(16404, 0x88006, 0, 1);
    CUndoStack& stack = pDoc->GetUndoStack();
    ASSERT_EQ(stack.GetUndoCount(), 2);
    EXPECT_EQ(states(), (std::vector<bool> { true, true, false, false })) << "two edits";
    Run(57643);
    EXPECT_EQ(states(), (std::vector<bool> { true, true, true, true })) << "one edit undone";
    Run(57643);
    EXPECT_EQ(states(), (std::vector<bool> { false, false, true, true })) << "both edits undone";
    Run(57644);
    Run(57644);
    EXPECT_EQ(states(), (std::vector<bool> { true, true, false, false })) << "both edits redone";
    EXPECT_EQ(stack.GetUndoCount(), 2);
    Run(57643);
    editor.ClickInBar(16403, 0x88004, 0, 2);
    EXPECT_EQ(stack.GetUndoCount(), 2);
    EXPECT_EQ(states(), (std::vector<bool> { true, true, false, false }))
        << "a new edit drops the redo steps";
}

TEST_F(ScoreWindowTest, DeleteEntirePartInTheStaffMenuAsksThenErasesTheStaffsPartAsOneUndoStep)
{
    const QString path = m_dir.filePath("piano.zav");
    CQuavermont4Doc* pDoc = OpenPianoScore(*m_app, path);
    ASSERT_NE(pDoc, nullptr);
    CQuavermont4View* pView = ScorePane();
    ASSERT_NE(pView, nullptr);
    std::mt19937 random(1);
    CViewEditor editor(*pView, random);
    CPaletteManager& palette = CPaletteManager::GetInstance();
    palette.SetMode(PALETTE_MODE_INSERT);
    editor.ClickInBar(16403, 0x88004, 0, 0);
    editor.ClickInBar(16403, 0x88004, 0, 1);
    // The notes each staff of the first line draws, and whether a staff's first bar holds its clef.
    const auto notesOnStaff = [&](int nStaff) {
        int nNotes = 0;
        for (const auto& [pStaff, pObject] : editor.Objects(IsNote))
            nNotes += pStaff == editor.FirstLine()->GetStaff(nStaff) ? 1 : 0;
        return nNotes;
    };
    const auto clefOnStaff = [&](int nStaff) {
        const CStaff* pStaff = pDoc->GetScore()->GetPart(0)->GetSystemManager()->GetStaff(nStaff);
        for (const CMeasureChunk* pChunk : pStaff->GetMeasure(0)->GetChunks())
            if (dynamic_cast<const CClefChunk*>(pChunk))
                return true;
        return false;
    };
    ASSERT_EQ(notesOnStaff(0), 2);
    ASSERT_TRUE(clefOnStaff(1));
    ASSERT_TRUE(pDoc->OnSaveDocument(path.toUtf8().constData()));
    const QByteArray before = ScoreWinFileBytes(path);

    // The score's context menu lists it last beside the other staff and part commands.
    palette.ClearToolSelection(true);
    palette.SetMode(PALETTE_MODE_PROPERTIES);
    std::vector<int> staffPartIds;
    QString itemText;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&]() {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!pMenu)
            return;
        for (QAction* pEntry : pMenu->actions()) {
            if (!pEntry->menu() || pEntry->menu()->title() != QStringLiteral("Staff / Part"))
                continue;
            for (QAction* pItem : pEntry->menu()->actions())
                if (auto* pCommand = dynamic_cast<QMQtAction*>(pItem)) {
                    staffPartIds.push_back(pCommand->GetCommandId());
                    if (pCommand->GetCommandId() == 50072)
                        itemText = pCommand->text();
                }
        }
        pMenu->close();
    });
    closer.start();
    pView->OnRButtonDown(MK_RBUTTON, CPoint(200, 200));
    closer.stop();
    EXPECT_EQ(staffPartIds, (std::vector<int> { 64774, 64775, 32921, 50072 }));
    EXPECT_EQ(itemText, QStringLiteral("Delete entire part"));
    palette.SetMode(PALETTE_MODE_SELECT);
    EXPECT_TRUE(Enabled(50072));

    // No leaves the score alone; Yes erases the current staff's part and nothing else.
    CUndoStack& stack = pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    const auto answer = [](QMessageBox::StandardButton button) {
        return [button](QWidget* pModal) {
            auto* pBox = qobject_cast<QMessageBox*>(pModal);
            ASSERT_NE(pBox, nullptr);
            ASSERT_NE(pBox->button(button), nullptr);
            pBox->button(button)->click();
        };
    };
    for (const auto button : { QMessageBox::No, QMessageBox::Yes }) {
        editor.FirstLine();
        editor.Context().SetStaffIndex(0);
        test::ModalCloser closer(answer(button));
        Run(50072);
        EXPECT_EQ(closer.seenTitle(), QStringLiteral("Delete entire part"));
        EXPECT_EQ(closer.seenText(),
            QStringLiteral("Are you sure you want to permanently remove this part from the score?"));
        if (button == QMessageBox::No) {
            EXPECT_EQ(stack.GetUndoCount(), nSteps);
            EXPECT_EQ(notesOnStaff(0), 2);
        }
    }
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(notesOnStaff(0), 0);
    EXPECT_TRUE(clefOnStaff(1));

    // One undo gives the whole part back.
    Run(57643);
    EXPECT_EQ(notesOnStaff(0), 2);
    ASSERT_TRUE(pDoc->OnSaveDocument(path.toUtf8().constData()));
    EXPECT_EQ(ScoreWinFileBytes(path), before);
}

// Random edits, undos and redos through the score window. After every step the document is
// saved, read back into a document of its own and saved again: the two files are the same bytes,
// and an undo or redo saves the bytes saved when the undo stack last stood at that step. The
// number of random sequences is QM_EDIT_SEEDS (10 unless set).
TEST_F(ScoreWindowTest, WhatIsSavedAfterEveryEditUndoAndRedoReadsBackAsTheScoreInMemory)
{
    const int nSeeds
        = qEnvironmentVariableIsSet("QM_EDIT_SEEDS") ? qEnvironmentVariableIntValue("QM_EDIT_SEEDS") : 10;
    const int nStepsPerSeed = 24;
    CPaletteManager& palette = CPaletteManager::GetInstance();
    int nDifferences = 0;
    int nSeedsWithDifferences = 0;
    for (int nSeed = 1; nSeed <= nSeeds; ++nSeed) {
        SCOPED_TRACE("seed " + std::to_string(nSeed));
        const QString path = m_dir.filePath(QStringLiteral("edited-%1.zav").arg(nSeed));
        const QString reopenedPath = m_dir.filePath(QStringLiteral("reopened-%1.zav").arg(nSeed));
        CQuavermont4Doc* pDoc = OpenPianoScore(*m_app, path);
        ASSERT_NE(pDoc, nullptr);
        CQuavermont4View* pView = ScorePane();
        ASSERT_NE(pView, nullptr);
        std::mt19937 random { unsigned(nSeed) };
        CViewEditor editor(*pView, random);
        CUndoStack& stack = pDoc->GetUndoStack();
        // The file saved at each undo position of the current history.
        std::vector<QByteArray> history;
        const auto save = [&] {
            EXPECT_TRUE(pDoc->OnSaveDocument(path.toUtf8().constData()));
            return ScoreWinFileBytes(path);
        };
        history.push_back(save());
        int nSeedDifferences = 0;
        std::string steps;
        for (int nStep = 0; nStep < nStepsPerSeed; ++nStep) {
            palette.SetMode(PALETTE_MODE_INSERT);
            const int nBefore = stack.GetUndoCount();
            const int nKind = editor.Pick(14);
            bool bUndoOrRedo = false;
            switch (nKind) {
            case 0:
            case 1:
            case 2:
                steps += " note";
                editor.ClickInBar(16402 + editor.Pick(5), 0x87FFE + editor.Pick(14));
                break;
            case 3:
                steps += " rest";
                editor.ClickInBar(16424 + editor.Pick(4), 0x88004);
                break;
            case 4:
                steps += " beamed";
                editor.ClickOnObject({ 16404, 16410 + editor.Pick(3) }, IsStem);
                break;
            case 5:
                steps += " accidental";
                editor.ClickOnObject({ 16416 + 2 * editor.Pick(3) }, IsNote);
                break;
            case 6:
                steps += " dot-staccato-tie";
                editor.ClickOnObject(
                    { std::array<int, 3> { 16432, 16434, 16415 }[std::size_t(editor.Pick(3))] },
                    IsStemOrRest);
                break;
            case 7:
                steps += " erase";
                palette.SetMode(PALETTE_MODE_DELETE);
                editor.ClickOnObject({}, editor.Pick(2) ? IsStemOrRest : IsNote);
                palette.SetMode(PALETTE_MODE_INSERT);
                break;
            case 8:
                steps += " selection";
                editor.SelectBars();
                switch (editor.Pick(4)) {
                case 0:
                    editor.Context().MoveSelectedNotes(editor.Pick(2) ? 1 : -1, 0);
                    break;
                case 1:
                    Run(32776);
                    break;
                case 2:
                    Run(32837);
                    break;
                default:
                    Run(63546);
                    break;
                }
                ScoreWinSettle();
                break;
            case 9:
            case 10:
            case 11:
                steps += " undo";
                bUndoOrRedo = true;
                if (Enabled(57643))
                    Run(57643);
                break;
            default:
                steps += " redo";
                bUndoOrRedo = true;
                if (Enabled(57644))
                    Run(57644);
                break;
            }
            ScoreWinSettle();
            const int nAfter = stack.GetUndoCount();
            const QByteArray saved = save();
            bool bDiffers = false;
            if (bUndoOrRedo) {
                if (nAfter != nBefore && nAfter < int(history.size())
                    && saved != history[std::size_t(nAfter)]) {
                    ADD_FAILURE() << "step " << nStep << " (" << steps
                                  << "): the undo or redo saves other bytes";
                    bDiffers = true;
                }
            } else if (nAfter != nBefore) {
                history.resize(std::size_t(nAfter));
                history.push_back(saved);
            }
            {
                CQuavermont4Doc reopened;
                reopened.SetAutoDelete(FALSE);
                EXPECT_TRUE(reopened.OnOpenDocument(path.toUtf8().constData()));
                EXPECT_TRUE(reopened.OnSaveDocument(reopenedPath.toUtf8().constData()));
                const QByteArray reread = ScoreWinFileBytes(reopenedPath);
                if (reread != saved) {
                    int nAt = 0;
                    while (nAt < std::min(reread.size(), saved.size()) && reread[nAt] == saved[nAt])
                        ++nAt;
                    ADD_FAILURE() << "step " << nStep << " (" << steps
                                  << "): the file reads back differently from byte " << nAt << " ("
                                  << saved.size() << " and " << reread.size() << " bytes)";
                    bDiffers = true;
                    // Both files of a seed's first difference, for a look by hand.
                    const QString keep = qEnvironmentVariable("QM_EDIT_KEEP");
                    if (!keep.isEmpty() && nSeedDifferences == 0) {
                        QFile::copy(path, keep + QStringLiteral("/saved-%1.zav").arg(nSeed));
                        QFile::copy(reopenedPath, keep + QStringLiteral("/reopened-%1.zav").arg(nSeed));
                    }
                }
            }
            if (bDiffers)
                ++nSeedDifferences;
        }
        nDifferences += nSeedDifferences;
        nSeedsWithDifferences += nSeedDifferences > 0 ? 1 : 0;
        test::DiscardAllDocuments(*m_app);
        ScoreWinSettle();
    }
    std::printf("[ save-what-you-see ] %d seeds, %d steps with differences, %d seeds with any\n", nSeeds,
        nDifferences, nSeedsWithDifferences);
}

} // namespace
} // namespace qm
