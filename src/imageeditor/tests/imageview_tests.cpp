// The image editor's view inside the running application on the offscreen platform: zoom steps,
// keys and wheel, the Zoom tool, the first grey page's conversion question, the Selection, Line
// and Brush tools and their edit commands, printing, Recognize, and the rendering of only the visible
// part.
#include "imageeditor/imageview.h"

#include "framework/controls/qmtoolbtn.h"
#include "framework/core/cmdui.h"
#include "framework/docview/docmanager.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/statusbarmac.h"
#include "framework/io/macpreferences.h"
#include "framework/progress/progressinterface.h"
#include "framework/widgets/bluetabbar.h"
#include "framework/winapi/keycodes.h"
#include "framework/windows/windowfunctions.h"
#include "imageeditor/imagedoc.h"
#include "imageeditor/pdfconversion.h"
#include "imaging/imagelib.h"
#include "imaging/imageops.h"
#include "imaging/tifffile.h"
#include "shell/mainframe.h"
#include "shell/quavermont4app.h"

#include "modalcloser.h"
#include "scanning/scannerdevicemanager.h"
#include "scanning/tests/fakescannerbackend.h"
#include "scanning/tests/modalanswers.h"
#include "shell/tests/discardalldocuments.h"
#include "testdata.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>

namespace qm {
namespace {

// Includes the running test's name, so that tests do not share settings. current_test_info is null
// outside a test, so this may be called only while one runs.
std::string ImageViewStoreName()
{
    return std::string("QuavermontImageViewTest_")
        + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Opens the store under the same name that ImageViewApp passes to its base class, so values
// written here before the start are those the application reads.
CMacPreferences ImageViewStore()
{
    return CMacPreferences(
        QCoreApplication::organizationName().toUtf8().constData(), ImageViewStoreName().c_str());
}

// Deferred deletions are sent explicitly because processEvents does not deliver them when no event
// loop is running. Several rounds are made since handling one event can post another.
void ImageViewSettle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// On a 1-bit page a set bit is dark and the leftmost pixel is the highest bit: x = 10 reads byte 1
// with mask 0x20. Other pages are read as one byte a pixel, dark below 128. A row that cannot be
// had counts as light; x is not checked, so it has to lie within the page.
bool ViewPixelDark(const TImage* pPage, int x, int y)
{
    const BYTE* pRow = ImgGetRow(pPage, y);
    if (!pRow)
        return false;
    if (ImgGetBitCount(pPage) == 1)
        return (pRow[x >> 3] & (0x80 >> (x & 7))) != 0;
    return pRow[x] < 128;
}

// The right and bottom edges are excluded, so a rectangle from 20 to 40 both ways covers 20 * 20 =
// 400 pixels.
int ViewDarkCount(const TImage* pPage, const CRect& rect)
{
    int nDark = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            nDark += ViewPixelDark(pPage, x, y) ? 1 : 0;
    return nDark;
}

// Copies the rows from top to bottom at their full stride. Comparing two results therefore also
// compares the padding after the last pixel, and ink written there shows up as a difference.
QByteArray ViewPageBytes(const TImage* pPage)
{
    QByteArray bytes;
    for (int y = 0; y < ImgGetHeight(pPage); ++y)
        bytes.append(reinterpret_cast<const char*>(ImgGetRow(pPage, y)), ImgGetStride(pPage));
    return bytes;
}

// Records what an update handler decides. bEnabled starts true, so a handler that never calls
// Enable leaves the command reading as enabled, while bRadio turns true only through SetRadio.
struct ViewCmdUI : CCmdUI
{
    explicit ViewCmdUI(UINT nId) { m_nID = nId; }
    void Enable(BOOL bOn) override { bEnabled = bOn != FALSE; }
    void SetRadio(BOOL bOn) override { bRadio = bOn != FALSE; }
    bool bEnabled = true;
    bool bRadio = false;
};

class ImageViewApp : public CQuavermont4App
{
public:
    ImageViewApp(int& argc, char** argv)
        : CQuavermont4App(argc, argv, ImageViewStoreName().c_str())
    {
    }
};

// Starts the whole application anew for each test and takes it down afterwards. Tests write their
// page files into the fixture's folder, open them through the application and then call the view's
// handlers directly with view coordinates.
class ImageViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are written before the application object is made, so that its start
        // already finds them. Whatever an interrupted earlier run left under the same name is
        // deleted first.
        CMacPreferences store = ImageViewStore();
        store.DeleteAllSettings();
        store.WriteProfileString("Language", "Language", "English");
        store.WriteProfileInt("Settings", "92", 3);
        store.WriteProfileInt("Settings", "43", 0);
        store.WriteProfileInt("Settings", "52", 0);
        store.WriteProfileInt("Settings", "20af", 0);
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // whether the application exists.
        ASSERT_TRUE(m_dir.isValid());
        m_app = std::make_unique<ImageViewApp>(m_argc, m_argv);
        m_app->InitApplication();
        test::ModalCloser guard({}, 1000);
        // Kept rather than asserted, so that the settling below runs in either case; the tests
        // assert it as their first step.
        m_bStarted = m_app->InitInstance() != FALSE;
        ImageViewSettle();
    }
    void TearDown() override
    {
        if (m_app) {
            // Documents go while the application is still whole, and the deletions this posts are
            // worked off before ExitInstance. A test may therefore end with modified documents
            // open.
            test::DiscardAllDocuments(*m_app);
            ImageViewSettle();
            m_app->ExitInstance();
            m_app.reset();
        }
        ImageViewSettle();
        // Removed after the application is gone, so that nothing it writes on the way out remains
        // behind.
        QFile::remove(ImageViewStore().GetStorePath());
    }

    QString Path(const char* lpszName) const { return m_dir.filePath(QString::fromUtf8(lpszName)); }
    // A page file of w x h; grey pages are white, 1-bit pages white with the given black box.
    QString WritePage(const char* lpszName, int w, int h, bool bGrey, const CRect& black = CRect())
    {
        // Height comes first in this call. The box is drawn with value 1 while the page still has
        // one bit a pixel, and the change to grey follows, which turns the box into dark grey
        // levels.
        TImage* pPage = ImgNewBlank(h, w);
        if (!black.IsRectEmpty())
            ImgFillRect(pPage, black.left, black.top, black.Width(), black.Height(), 1);
        if (bGrey)
            ImgToGray(pPage);
        const QString path = Path(lpszName);
        // The compression follows the kind of page, since G4 can code only pages of one bit a
        // pixel.
        EXPECT_EQ(
            ImgSavePageArray(path.toUtf8().constData(), &pPage, 1, bGrey ? kImageSavePackBits : kImageSaveG4),
            IMG_OK);
        ImgFree(pPage);
        return path;
    }
    // Opens the file; the view of its document, or null.
    CImageView* OpenView(const QString& path)
    {
        // The cast gives null both when nothing was opened and when the document is of another
        // kind, so the callers' one check for a null view covers both.
        auto* pDoc = dynamic_cast<CImageDoc*>(m_app->OpenDocumentFile(path.toUtf8().constData()));
        ImageViewSettle();
        if (!pDoc)
            return nullptr;
        POSITION pos = pDoc->GetFirstViewPosition();
        return dynamic_cast<CImageView*>(pDoc->GetNextView(pos));
    }

    QTemporaryDir m_dir;
    // QApplication keeps referring to argc and argv for its whole life, so they are members that
    // outlive m_app and not locals of SetUp.
    int m_argc = 1;
    char m_name[16] = "quavermont";
    char* m_argv[2] = { m_name, nullptr };
    std::unique_ptr<ImageViewApp> m_app;
    bool m_bStarted = false;
};

TEST_F(ImageViewTest, ZoomStepsByKeysWheelAndTheZoomTool)
{
    ASSERT_TRUE(m_bStarted);
    // The page opens at 33 %: 400 * 33 / 100 = 132 and 300 * 33 / 100 = 99, the total size
    // expected below.
    CImageView* pView = OpenView(WritePage("zoom.tif", 400, 300, false));
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    EXPECT_EQ(CImageView::kZoomPercents[pView->GetZoom()], 33);
    EXPECT_EQ(pView->GetTotalSize(), CSize(132, 99));

    pView->OnKeyDown(VK_ADD, 1, 0);
    pView->OnKeyDown(VK_ADD, 1, 0);
    EXPECT_EQ(CImageView::kZoomPercents[pView->GetZoom()], 100);
    EXPECT_EQ(pView->GetTotalSize(), CSize(400, 300));
    // Two steps led from 33 to 100 %, and five more are enough to run into the upper end at 400 %.
    // The fifteen steps down likewise meet the lower end at 8 %, where further presses change
    // nothing.
    for (int i = 0; i < 5; ++i)
        pView->OnKeyDown(VK_ADD, 1, 0);
    EXPECT_EQ(CImageView::kZoomPercents[pView->GetZoom()], 400);
    for (int i = 0; i < 15; ++i)
        pView->OnKeyDown(VK_SUBTRACT, 1, 0);
    EXPECT_EQ(CImageView::kZoomPercents[pView->GetZoom()], 8);
    // 120 is one notch of the wheel. With Ctrl held, three notches climb three levels, from 8 to
    // 14 %.
    for (int i = 0; i < 3; ++i)
        pView->OnMouseWheel(MK_CONTROL, 120, CPoint());
    EXPECT_EQ(CImageView::kZoomPercents[pView->GetZoom()], 14);
    pView->OnMouseWheel(0, 120, CPoint()); // without Ctrl the wheel scrolls
    EXPECT_EQ(CImageView::kZoomPercents[pView->GetZoom()], 14);
    for (int i = 0; i < 15; ++i)
        pView->OnMouseWheel(MK_CONTROL, -120, CPoint());
    EXPECT_EQ(CImageView::kZoomPercents[pView->GetZoom()], 8);

    // The Zoom tool's right click stops at 10 %.
    pDoc->SetTool(kToolZoom);
    pView->OnZoom(40272);
    // Five clicks are more than needed, so the level must stop at 10 % although the keys above
    // reached 8 %.
    for (int i = 0; i < 5; ++i)
        pView->OnRButtonDown(MK_RBUTTON, CPoint(5, 5));
    EXPECT_EQ(CImageView::kZoomPercents[pView->GetZoom()], 10);
    // 40271 is the command for 10 %, so its menu entry must carry the mark now.
    ViewCmdUI zoomItem(40271);
    pView->OnUpdateZoom(&zoomItem);
    EXPECT_TRUE(zoomItem.bRadio);
}

// At 100 % the unscrolled view shows page point p at view point p. After the click doubles the
// zoom, that point lies at 2p and must end up in the middle: in a client 800 wide, a click at 600
// goes to 1200, and a scroll of 800 brings it to 400.
TEST_F(ImageViewTest, AZoomClickCentresTheClickedPoint)
{
    ASSERT_TRUE(m_bStarted);
    CImageView* pView = OpenView(WritePage("centre.tif", 3000, 3000, false));
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    pView->OnZoom(40279); // 100 %
    pDoc->SetTool(kToolZoom);
    CRect client;
    pView->GetClientRect(&client);
    // Guards against a window too small to tell the clicked point from the middle.
    ASSERT_GT(client.Width(), 20);
    // Three quarters of the way across and down lies well off the middle, so a zoom that kept the
    // click in place or kept the old centre would fail.
    const CPoint clicked(client.Width() * 3 / 4, client.Height() * 3 / 4);
    pView->OnLButtonDown(MK_LBUTTON, clicked);
    EXPECT_EQ(CImageView::kZoomPercents[pView->GetZoom()], 200);
    const CPoint scroll = pView->GetDeviceScrollPosition();
    // One pixel is allowed for the rounding of the halves.
    EXPECT_NEAR(clicked.x * 2 - scroll.x, client.Width() / 2, 1);
    EXPECT_NEAR(clicked.y * 2 - scroll.y, client.Height() / 2, 1);
}

TEST_F(ImageViewTest, AGreyPageAsksForConversionOncePerView)
{
    ASSERT_TRUE(m_bStarted);
    int nAsked = 0;
    QTimer timer;
    // A timer is used because the question runs its own event loop, in which timers still fire;
    // code after OpenView would not be reached until the question is answered.
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (pModal && pModal->windowTitle() == "Thresholding" && pModal->isVisible()) {
            ++nAsked;
            // Closing the window counts as a refusal, so the page has to stay at 8 bits, which the
            // last check confirms.
            pModal->close();
        }
    });
    timer.start();
    CImageView* pView = OpenView(WritePage("grey.tif", 60, 40, true));
    ASSERT_NE(pView, nullptr);
    // The question may come only after the view has opened, so events are worked off until it
    // does, for at most twenty rounds.
    for (int i = 0; i < 20 && nAsked == 0; ++i)
        ImageViewSettle();
    EXPECT_EQ(nAsked, 1);
    EXPECT_TRUE(pView->IsConvertAsked());
    // Gives the view an occasion to ask a second time; the ten rounds after it leave time for such
    // a question to appear and be counted.
    pView->GetImageDocument()->UpdateAllViews(nullptr);
    for (int i = 0; i < 10; ++i)
        ImageViewSettle();
    EXPECT_EQ(nAsked, 1);
    EXPECT_EQ(ImgGetBitCount(pView->GetImageDocument()->GetCurPage()), 8); // cancelled
}

TEST_F(ImageViewTest, DraggingASelectionMovesItsPixelsAndDroppingCanBeUndone)
{
    ASSERT_TRUE(m_bStarted);
    const CRect box(20, 20, 40, 40);
    CImageView* pView = OpenView(WritePage("move.tif", 300, 200, false, box));
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    pDoc->SetTool(kToolSelection);
    pView->OnZoom(40279); // 100 %: view and page pixels agree
    // Taken before anything is lifted: one Undo after the drop has to give back these bytes,
    // undoing the lifting and the dropping together.
    const QByteArray original = ViewPageBytes(pDoc->GetCurPage());

    // Select the box (the selection grows by one pixel on each side of what it lifts).
    pView->OnLButtonDown(MK_LBUTTON, CPoint(19, 19));
    pView->OnMouseMove(MK_LBUTTON, CPoint(41, 41));
    pView->OnLButtonUp(0, CPoint(41, 41));
    // Right and bottom are excluded, so the rectangle 19 to 41 is 22 pixels wide and encloses the
    // 20-pixel box with a border of one.
    EXPECT_EQ(pView->GetTracker().m_rect, CRect(19, 19, 41, 41));
    ViewCmdUI copy(57634);
    pView->OnUpdateSelection(&copy);
    EXPECT_TRUE(copy.bEnabled);

    // Drag it 100 pixels right: its place turns white.
    pView->OnLButtonDown(MK_LBUTTON, CPoint(30, 30));
    // The pixels are lifted by the press alone, before the mouse moves, and with the left button
    // their place is already white.
    ASSERT_NE(pDoc->GetFloating(), nullptr);
    EXPECT_EQ(ViewDarkCount(pDoc->GetCurPage(), box), 0);
    pView->OnMouseMove(MK_LBUTTON, CPoint(130, 30));
    pView->OnLButtonUp(0, CPoint(130, 30));
    // A click outside drops it.
    pView->OnLButtonDown(MK_LBUTTON, CPoint(250, 150));
    pView->OnLButtonUp(0, CPoint(250, 150));
    EXPECT_EQ(pDoc->GetFloating(), nullptr);
    // The pointer went from x = 30 to 130, so the box moves by 100 from 20..40 to 120..140 and
    // keeps its height.
    const CRect moved(120, 20, 140, 40);
    EXPECT_EQ(ViewDarkCount(pDoc->GetCurPage(), moved), 400);
    // 400 dark pixels on the whole page, all of them in the new place, means that neither a
    // remnant nor a second copy was left.
    EXPECT_EQ(ViewDarkCount(pDoc->GetCurPage(), CRect(0, 0, 300, 200)), 400);
    pDoc->OnUndo();
    EXPECT_EQ(ViewPageBytes(pDoc->GetCurPage()), original);

    // The right button moves a copy: both places are black after the drop.
    pView->OnLButtonDown(MK_LBUTTON, CPoint(19, 19));
    pView->OnMouseMove(MK_LBUTTON, CPoint(41, 41));
    pView->OnLButtonUp(0, CPoint(41, 41));
    pView->OnRButtonDown(MK_RBUTTON, CPoint(30, 30));
    ASSERT_NE(pDoc->GetFloating(), nullptr);
    // Unlike the left button, the right one leaves the page as it was while the copy floats.
    EXPECT_EQ(ViewDarkCount(pDoc->GetCurPage(), box), 400);
    pView->OnMouseMove(MK_RBUTTON, CPoint(30, 130));
    pView->OnRButtonUp(0, CPoint(30, 130));
    // The press outside is enough for the drop; no release follows here.
    pView->OnLButtonDown(MK_LBUTTON, CPoint(250, 190));
    EXPECT_EQ(ViewDarkCount(pDoc->GetCurPage(), box), 400);
    EXPECT_EQ(ViewDarkCount(pDoc->GetCurPage(), CRect(20, 120, 40, 140)), 400);
}

TEST_F(ImageViewTest, ATransparentDropChangesOnlyTheBlackPixels)
{
    ASSERT_TRUE(m_bStarted);
    // A black bar on the left; the floating image is white with a black dot.
    CImageView* pView = OpenView(WritePage("bar.tif", 200, 100, false, CRect(0, 0, 30, 100)));
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    pView->OnZoom(40279);
    pDoc->SetTool(kToolSelection);
    // Lift a white area with a dot drawn into it first.
    ImgFillRect(pDoc->GetCurPage(), 114, 45, 4, 4, 1);
    // Selects 99..121 by 39..61, a white area whose only ink is the dot of 4 x 4 pixels at 114,
    // 45.
    pView->OnLButtonDown(MK_LBUTTON, CPoint(99, 39));
    pView->OnMouseMove(MK_LBUTTON, CPoint(121, 61));
    pView->OnLButtonUp(0, CPoint(121, 61));
    pDoc->OnTransparent();
    EXPECT_EQ(pDoc->GetRop(), DWORD(kImageRopTransparent));
    // The drag goes from x = 110 to 30, 80 to the left, so the floating image covers 19..41 and
    // its dot lands at 34..38. Its white part then overlaps the bar's last columns, 19 to 29,
    // while the dot lies beyond the bar.
    pView->OnLButtonDown(MK_LBUTTON, CPoint(110, 50));
    pView->OnMouseMove(MK_LBUTTON, CPoint(30, 50)); // its white part over the bar's right edge
    pView->OnLButtonUp(0, CPoint(30, 50));
    pView->OnLButtonDown(MK_LBUTTON, CPoint(190, 95));
    const TImage* pPage = pDoc->GetCurPage();
    // 30 * 100 = 3000: an opaque drop would have whitened the overlapped columns. The 16 pixels
    // checked next are the dot's, and since that count takes in its old place, they also show that
    // the dot was moved and not doubled.
    EXPECT_EQ(ViewDarkCount(pPage, CRect(0, 0, 30, 100)), 3000) << "the bar lost pixels";
    EXPECT_EQ(ViewDarkCount(pPage, CRect(30, 0, 200, 100)), 16) << "only the dot came in";
}

TEST_F(ImageViewTest, EditCommandStatesAndALineDrawnUpAndLeft)
{
    ASSERT_TRUE(m_bStarted);
    CImageView* pView = OpenView(WritePage("line.tif", 200, 200, false));
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    pView->OnZoom(40279);
    pView->OnEditSelectAll();
    ViewCmdUI copy(57634);
    // The same command object is asked twice: with everything selected Copy is allowed, and once
    // the Line tool is chosen it must be refused.
    pView->OnUpdateSelection(&copy);
    EXPECT_TRUE(copy.bEnabled);
    pDoc->SetTool(kToolLine);
    pView->OnUpdateSelection(&copy);
    EXPECT_FALSE(copy.bEnabled);
    // The clipboard outlives a single test, so it is emptied before Paste is expected to be
    // refused.
    QApplication::clipboard()->clear();
    ViewCmdUI paste(57637);
    pView->OnUpdateEditPaste(&paste);
    EXPECT_FALSE(paste.bEnabled);

    pView->OnLButtonDown(MK_LBUTTON, CPoint(150, 160));
    pView->OnMouseMove(MK_LBUTTON, CPoint(100, 110));
    pView->OnMouseMove(MK_LBUTTON, CPoint(50, 60));
    pView->OnLButtonUp(0, CPoint(50, 60));
    const TImage* pPage = pDoc->GetCurPage();
    // The line runs from (150, 160) to (50, 60), so its points are (50 + t, 60 + t). A 5 x 5
    // window around three of them must hold ink, whatever exact pixels the line takes.
    for (int t : { 10, 50, 90 })
        EXPECT_GT(ViewDarkCount(pPage, CRect(50 + t - 2, 60 + t - 2, 50 + t + 3, 60 + t + 3)), 0) << t;
    EXPECT_EQ(ViewDarkCount(pPage, CRect(0, 0, 40, 200)), 0);
    EXPECT_TRUE(pDoc->IsModified());
    pDoc->OnUndo();
    // The page was blank before the line, so after Undo not one dark pixel may be left.
    EXPECT_EQ(ViewDarkCount(pDoc->GetCurPage(), CRect(0, 0, 200, 200)), 0);
}

// A release whose press went elsewhere (a dialog closed over the view, a drag begun outside it)
// draws nothing and leaves the page unmodified.
TEST_F(ImageViewTest, AReleaseWithoutAPressChangesNothing)
{
    ASSERT_TRUE(m_bStarted);
    CImageView* pView = OpenView(WritePage("release.tif", 120, 80, false));
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    pView->OnZoom(40279);
    const QByteArray before = ViewPageBytes(pDoc->GetCurPage());
    // These tools change the page at the release, so the stroke's starting point must come from a
    // press; without one the release has nothing to draw or level.
    for (const int nTool : { kToolLine, kToolBrush, kToolDeskew }) {
        pDoc->SetTool(nTool);
        pView->OnMouseMove(0, CPoint(30, 20));
        pView->OnLButtonUp(0, CPoint(30, 20));
        EXPECT_EQ(ViewPageBytes(pDoc->GetCurPage()), before) << nTool;
        EXPECT_FALSE(pDoc->IsModified()) << nTool;
        // Undo must stay refused as well: an enabled command would mean that a copy was kept for
        // an edit that never took place.
        ViewCmdUI undo(57643);
        pDoc->OnUpdateUndo(&undo);
        EXPECT_FALSE(undo.bEnabled) << nTool;
    }
}

TEST_F(ImageViewTest, ABrushStrokeChangesOnlyThePixelsItCovers)
{
    ASSERT_TRUE(m_bStarted);
    // An odd width, so the stroke's part of the page ends inside the last byte of a row; the box
    // lies half inside that part, beside the stroke, and must come through unchanged.
    CImageView* pView = OpenView(WritePage("brush.tif", 203, 120, false, CRect(181, 5, 187, 40)));
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    pView->OnZoom(40279);
    const QByteArray before = ViewPageBytes(pDoc->GetCurPage());
    pDoc->SetTool(kToolBrush);
    // The stroke runs down along the right edge to x = 202, the page's last column, so part of the
    // brush reaches past the page and has to be cut off there.
    pView->OnLButtonDown(MK_LBUTTON, CPoint(193, 29));
    pView->OnMouseMove(MK_LBUTTON, CPoint(199, 61));
    pView->OnMouseMove(MK_LBUTTON, CPoint(202, 97));
    pView->OnLButtonUp(0, CPoint(202, 97));
    const TImage* pPage = pDoc->GetCurPage();
    // Three points are those the mouse visited; (196, 45) lies halfway between the first two and
    // shows that the stroke is joined up between mouse positions.
    for (const CPoint& point : { CPoint(193, 29), CPoint(199, 61), CPoint(202, 97), CPoint(196, 45) })
        EXPECT_TRUE(ViewPixelDark(pPage, point.x, point.y)) << point.x << "," << point.y;
    // The box is 187 - 181 = 6 wide and 40 - 5 = 35 high.
    EXPECT_EQ(ViewDarkCount(pPage, CRect(181, 5, 187, 40)), 6 * 35) << "the box lost pixels";
    EXPECT_EQ(ViewDarkCount(pPage, CRect(0, 0, 181, 120)), 0);
    EXPECT_EQ(ViewDarkCount(pPage, CRect(187, 0, 203, 20)), 0) << "ink above the stroke";
    const QByteArray after = ViewPageBytes(pPage);
    // 203 pixels fill 25 bytes and three bits of the next. The last byte of each row is compared
    // with zero, which catches ink or set bits written past the page's width.
    const int nStride = ImgGetStride(pPage);
    for (int y = 0; y < ImgGetHeight(pPage); ++y)
        EXPECT_EQ(after[y * nStride + nStride - 1], 0) << "row padding became ink in row " << y;
    EXPECT_TRUE(pDoc->IsModified());
    pDoc->OnUndo();
    EXPECT_EQ(ViewPageBytes(pDoc->GetCurPage()), before);
}

// Refuses the next pixel block asked for while it lives, as a full memory would, and allows the
// ones after it: the edit's first block is its Undo copy, so what follows shows whether the edit
// stopped there.
class RefusedImageBlock
{
public:
    // The hook goes in first and the refusal is armed after it. Until then the count is 0, which
    // lets blocks through.
    RefusedImageBlock()
        : m_pPrevious(ImgSetBlockAllocHook(&Refuse))
    {
        s_nRefusals = 1;
    }
    // Puts back the hook that was there before, so refusals end with the scope, also when a failed
    // assertion leaves the test early.
    ~RefusedImageBlock() { ImgSetBlockAllocHook(m_pPrevious); }
    // A copy would restore the previous hook a second time when it is destroyed, possibly while
    // another hook is in force.
    RefusedImageBlock(const RefusedImageBlock&) = delete;
    RefusedImageBlock& operator=(const RefusedImageBlock&) = delete;
    // The count drops to 0 when the refusal is used up. Tests check this so that an edit which
    // never asked for a block does not pass for one that coped with a refusal.
    bool WasRefused() const { return s_nRefusals == 0; }

private:
    // False refuses the block. exchange reads the count and clears it in one step: the first call
    // finds 1 and refuses, later ones find 0 and allow, and two threads asking at once cannot both
    // be refused.
    static bool Refuse(std::int64_t) { return s_nRefusals.exchange(0) == 0; }
    // Static because the hook is a plain function without an object to refer to; hence no two of
    // these objects should be alive at the same time.
    static inline std::atomic<int> s_nRefusals { 0 };
    TImgBlockAllocHook m_pPrevious;
};

// Without memory for the Undo copy, drawing, Cut, Delete and Paste stop before the page changes.
TEST_F(ImageViewTest, EditsThatCannotKeepAnUndoCopyLeaveThePage)
{
    ASSERT_TRUE(m_bStarted);
    const CRect box(20, 20, 40, 40);
    CImageView* pView = OpenView(WritePage("full.tif", 200, 120, false, box));
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    pView->OnZoom(40279);
    const QByteArray before = ViewPageBytes(pDoc->GetCurPage());
    // An edit that stopped in time leaves no trace in four places: the page's bytes, the modified
    // flag, the Undo copy and the floating image.
    const auto unchanged = [&](const char* pszWhat) {
        EXPECT_TRUE(ViewPageBytes(pDoc->GetCurPage()) == before) << pszWhat;
        EXPECT_FALSE(pDoc->IsModified()) << pszWhat;
        EXPECT_EQ(pDoc->GetUndo(), nullptr) << pszWhat;
        EXPECT_EQ(pDoc->GetFloating(), nullptr) << pszWhat;
    };

    for (const int nTool : { kToolLine, kToolBrush }) {
        pDoc->SetTool(nTool);
        pView->OnLButtonDown(MK_LBUTTON, CPoint(60, 30));
        pView->OnMouseMove(MK_LBUTTON, CPoint(120, 90));
        // Made only after the press and the move, so that the refused block is the first one asked
        // for by the release, where the edit takes place.
        RefusedImageBlock full;
        pView->OnLButtonUp(0, CPoint(120, 90));
        EXPECT_TRUE(full.WasRefused());
        unchanged(nTool == kToolLine ? "line" : "brush");
    }

    pDoc->SetTool(kToolSelection);
    // One pixel outside the box on all sides, so that the selection encloses it; Cut and Delete
    // below both work on this one selection.
    pView->OnLButtonDown(MK_LBUTTON, CPoint(box.left - 1, box.top - 1));
    pView->OnMouseMove(MK_LBUTTON, CPoint(box.right + 1, box.bottom + 1));
    pView->OnLButtonUp(0, CPoint(box.right + 1, box.bottom + 1));
    ASSERT_FALSE(pView->GetTracker().m_rect.IsRectEmpty());
    QApplication::clipboard()->clear();
    {
        RefusedImageBlock full;
        pView->OnEditCut();
        EXPECT_TRUE(full.WasRefused());
        unchanged("cut");
        // mimeData can be null, which also counts as no image. A Cut that failed must not have
        // filled the clipboard while the pixels are still on the page.
        const QMimeData* pData = QApplication::clipboard()->mimeData();
        EXPECT_FALSE(pData && pData->hasImage()) << "cut";
    }
    {
        RefusedImageBlock full;
        pView->OnEditClear();
        EXPECT_TRUE(full.WasRefused());
        unchanged("delete");
    }
    // The selection is still there to try again once memory is free.
    EXPECT_FALSE(pView->GetTracker().m_rect.IsRectEmpty());

    // Paste needs an image on the clipboard; without one it would stop for that reason and not for
    // want of memory.
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QApplication::clipboard()->setImage(picture);
    {
        RefusedImageBlock full;
        pView->OnEditPaste();
        EXPECT_TRUE(full.WasRefused());
    }
    unchanged("paste");
    // Unlike Cut and Delete, the refused Paste has already given up the old selection.
    EXPECT_TRUE(pView->GetTracker().m_rect.IsRectEmpty());

    // With memory again the same edit goes through and can be undone.
    pView->OnEditPaste();
    // The two pointers that had to be null after the refusal are now both set, so the refusal left
    // nothing behind that blocks the next edit.
    EXPECT_NE(pDoc->GetFloating(), nullptr);
    EXPECT_NE(pDoc->GetUndo(), nullptr);
}

TEST_F(ImageViewTest, LineWidthPopupOpensUnderItsCheckedToolbarButton)
{
    ASSERT_TRUE(m_bStarted);
    CImageView* pView = OpenView(WritePage("width.tif", 200, 100, false));
    ASSERT_NE(pView, nullptr);
    // Looks the button up by the editor's tab page and the command of the menu, so the test does
    // not depend on its position in the bar.
    QToolButton* pButton = m_app->GetMainFrame()->GetTabBar()->FindButton(
        kBlueTabImageEditor, CImageView::kLineWidthMenuCommand);
    ASSERT_NE(pButton, nullptr);
    bool bSeen = false;
    bool bCheckedWhileOpen = false;
    QPoint menuAt;
    // OnLineWidthMenu does not return while the popup is open, so the popup is observed and closed
    // from a timer that fires in the meantime.
    QTimer poller;
    poller.setInterval(10);
    QObject::connect(&poller, &QTimer::timeout, [&] {
        if (QWidget* pPopup = QApplication::activePopupWidget()) {
            bSeen = true;
            // Sampled while the popup is open, because the mark is taken off once it closes, as
            // the check after the call shows.
            bCheckedWhileOpen = pButton->isChecked();
            menuAt = pPopup->pos();
            pPopup->close();
        }
    });
    poller.start();
    pView->OnLineWidthMenu();
    ASSERT_TRUE(bSeen);
    EXPECT_TRUE(bCheckedWhileOpen);
    EXPECT_FALSE(pButton->isChecked());
    // Only the height is compared: the menu's top must meet the bottom edge of the button on the
    // screen.
    EXPECT_EQ(menuAt.y(), pButton->mapToGlobal(pButton->rect().bottomLeft()).y());
}

// Recognize on an engraved page: Begin Recognition runs a one-page recognition, a score document
// opens and the image document closes.
TEST_F(ImageViewTest, RecognitionOpensAScoreAndClosesTheImage)
{
    ASSERT_TRUE(m_bStarted);
    // The page is copied into the test's own folder before it is opened, so the recognition works
    // beside the copy and not in the test data.
    const QString source = test::testDataPath("../recognition/analysis/tests/data/engraved/duet.tif");
    const QString path = Path("duet.tif");
    ASSERT_TRUE(QFile::copy(source, path));
    CImageView* pView = OpenView(path);
    ASSERT_NE(pView, nullptr);
    const int nScores = m_app->CountDocuments(kTemplateMaskScore);
    const int nImages = m_app->CountDocuments(kTemplateMaskImage);
    // The recognition dialog starts the run; whatever asks afterwards (the summary) is closed.
    bool bBegun = false;
    QTimer poller;
    poller.setInterval(20);
    QObject::connect(&poller, &QTimer::timeout, [&] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal || !pModal->isVisible())
            return;
        if (!bBegun) {
            for (QAbstractButton* pButton : pModal->findChildren<QAbstractButton*>()) {
                if (pButton->text() == QLatin1String("Begin Recognition")) {
                    bBegun = true;
                    // The click is put off to a later event so that this handler returns first;
                    // the click may start a loop of its own, in which the poller must be able to
                    // fire again. With the button as context, nothing happens if it is deleted
                    // before then.
                    QTimer::singleShot(0, pButton, &QAbstractButton::click);
                    return;
                }
            }
            return;
        }
        // A window with a progress bar is the recognition under way and is left to finish; other
        // modal windows that come after the start are closed.
        if (pModal->findChildren<QProgressBar*>().isEmpty())
            test::ModalCloser::closeWidget(pModal);
    });
    poller.start();
    pView->OnRecognize();
    ImageViewSettle();
    poller.stop();
    ASSERT_TRUE(bBegun) << "the recognition dialog did not come up";
    EXPECT_EQ(m_app->CountDocuments(kTemplateMaskScore), nScores + 1);
    EXPECT_EQ(m_app->CountDocuments(kTemplateMaskImage), nImages - 1);
    // The name of the image is handed over in a global and must be empty again, or a later
    // recognition would find the old image there.
    EXPECT_TRUE(g_strRecognitionImage.IsEmpty());
}

// The scan command: Final Scan in the scan dialog, then the post-scan choice of the image editor,
// gives a new modified image document holding the scanned page with the Selection tool.
TEST_F(ImageViewTest, ScannedPagesOpenInTheImageEditor)
{
    ASSERT_TRUE(m_bStarted);
    // A back end that delivers a page of fixed size, 640 by 480, stands in for a real scanner.
    auto pFake = std::make_unique<test::FakeScannerBackEnd>();
    pFake->devices = { { "flatbed", "Flatbed", "flatbed" } };
    pFake->nScanWidth = 640;
    pFake->nScanHeight = 480;
    // Copied out before the back end is moved into the manager, after which pFake is empty.
    const TScannerDeviceInfo device = pFake->devices.front();
    CScannerDeviceManager::Instance().ReplaceBackEnd(std::move(pFake));
    SaveSelectedDevice(device);
    m_app->SetHiddenBool(215, false); // no scanner question first
    // Clears two bits and keeps the others: 0x196 without 0x4 and 0x100 is 0x92.
    m_app->SetHiddenDword(208, 0x196 & ~DWORD(0x4 | 0x100)); // no automatic preview, one page
    const int nDocuments = m_app->GetDocManager()->GetOpenDocumentCount();

    // The grey page opens with the question to make it black and white.
    test::ModalAnswers answers({ "Final Scan", "Open Pages in Image Editor", "OK" });
    m_app->OnAcquire();
    ImageViewSettle();
    // The platform's back end returns before the checks, because a failed ASSERT leaves the
    // function and the fake would otherwise stay for later tests.
    CScannerDeviceManager::Instance().ReplaceBackEnd(CreatePlatformScannerBackEnd());

    EXPECT_TRUE(answers.AllGiven());
    ASSERT_EQ(m_app->GetDocManager()->GetOpenDocumentCount(), nDocuments + 1);
    CDocTemplate* pTemplate = m_app->GetTemplateByMask(kTemplateMaskImage);
    ASSERT_NE(pTemplate, nullptr);
    POSITION pos = pTemplate->GetFirstDocPosition();
    CImageDoc* pDoc = nullptr;
    // Walks to the end of the list and keeps the last document, which is taken to be the one the
    // scan added.
    while (pos)
        pDoc = dynamic_cast<CImageDoc*>(pTemplate->GetNextDoc(pos));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->GetPageCount(), 1);
    EXPECT_EQ(ImgGetWidth(pDoc->GetCurPage()), 640);
    // One bit, since the "OK" above agreed to make the grey page black and white.
    EXPECT_EQ(ImgGetBitCount(pDoc->GetCurPage()), 1);
    EXPECT_EQ(pDoc->GetCurPageIndex(), 0);
    EXPECT_EQ(pDoc->GetTool(), 1);
    EXPECT_TRUE(pDoc->IsModified());
}

// Scans of one batch may differ in kind: each page is prepared as the kind it is, so a grey page
// after a 1-bit one keeps its grey levels and a 1-bit page after a grey one stays 1-bit.
TEST_F(ImageViewTest, ScannedPagesOfBothKindsKeepTheirKindAndPixels)
{
    ASSERT_TRUE(m_bStarted);
    // A grey page on show asks to be made black and white; the answer is no.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (pModal && pModal->windowTitle() == "Thresholding" && pModal->isVisible())
            pModal->close();
    });
    closer.start();
    for (bool bGreyFirst : { false, true }) {
        SCOPED_TRACE(bGreyFirst ? "grey page first" : "1-bit page first");
        // Scanners differ in polarity too: the second round delivers the 1-bit page paper set.
        const bool bPaperSet = bGreyFirst;
        // 48 wide and 40 high. The block covers 16 * 8 = 128 of 1920 pixels, so ink is the smaller
        // part whichever value stands for it.
        TImage* pBilevel = ImgNewBlank(40, 48);
        ImgFillRect(pBilevel, 0, 0, 48, 40, bPaperSet ? 1 : 0);
        ImgFillRect(pBilevel, 8, 4, 16, 8, bPaperSet ? 0 : 1);
        TImage* pGrey = ImgNewBlank(40, 48);
        ImgFillRect(pGrey, 0, 0, 48, 40, 0);
        // Turned grey first and then written to: row 10 gets the level 100 in all 48 columns, a
        // middle level that would not survive a detour over one bit.
        ASSERT_EQ(ImgToGray(pGrey), IMG_OK);
        for (int x = 0; x < 48; ++x)
            ImgGetRow(pGrey, 10)[x] = BYTE(100);
        std::vector<CImage> pages;
        pages.emplace_back(bGreyFirst ? pGrey : pBilevel);
        pages.emplace_back(bGreyFirst ? pBilevel : pGrey);
        m_app->OpenScannedPages(pages);
        ImageViewSettle();

        CDocTemplate* pTemplate = m_app->GetTemplateByMask(kTemplateMaskImage);
        ASSERT_NE(pTemplate, nullptr);
        POSITION pos = pTemplate->GetFirstDocPosition();
        CImageDoc* pDoc = nullptr;
        while (pos)
            pDoc = dynamic_cast<CImageDoc*>(pTemplate->GetNextDoc(pos));
        ASSERT_NE(pDoc, nullptr);
        ASSERT_EQ(pDoc->GetPageCount(), 2);
        // The position depends on the round, so the two pages are looked up by the order in which
        // they went in.
        const TImage* pGreyPage = pDoc->GetPage(bGreyFirst ? 0 : 1);
        const TImage* pBilevelPage = pDoc->GetPage(bGreyFirst ? 1 : 0);
        ASSERT_EQ(ImgGetBitCount(pGreyPage), 8);
        EXPECT_EQ(ImgGetRow(pGreyPage, 10)[20], BYTE(100));
        EXPECT_EQ(ImgGetRow(pGreyPage, 20)[20], BYTE(255));
        ASSERT_EQ(ImgGetBitCount(pBilevelPage), 1);
        // Ink is the set bits in this document, drawn black: the ink block stays set, the paper clear.
        EXPECT_NE(ImgGetRow(pBilevelPage, 5)[1] & 0x80, 0);
        // Byte 1 with mask 0x80 is the pixel x = 8, the block's first column. Row 5 lies inside
        // the block, which spans rows 4 to 11, and row 20 below it.
        EXPECT_EQ(ImgGetRow(pBilevelPage, 20)[1] & 0x80, 0);
        EXPECT_LT(ImgBlackFraction(pBilevelPage), 0.5);
        // The round's document is discarded so that the next round's search for the last image
        // document cannot find this one.
        test::DiscardAllDocuments(*m_app);
        ImageViewSettle();
    }
}

TEST_F(ImageViewTest, RecognizeAsksToSaveOffersThePageAndKeepsTheImageWhenCancelled)
{
    ASSERT_TRUE(m_bStarted);
    const QString path = WritePage("recognize.tif", 64, 48, false, CRect(3, 3, 9, 9));
    CImageView* pView = OpenView(path);
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    // Marked as modified without an edit, because the question about saving depends on it.
    pDoc->SetModifiedFlag(TRUE);
    const int nDocuments = m_app->GetDocManager()->GetOpenDocumentCount();

    // The save question comes first, then the recognition dialog: one poller answers both.
    QString savePrompt;
    QString recognitionImage;
    // -1 stands for no list at all, so a dialog without a list can be told from one whose list is
    // empty.
    int nListedPages = -1;
    bool bDialogSeen = false;
    int nPolls = 0;
    QTimer poller;
    poller.setInterval(10);
    QObject::connect(&poller, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // 500 polls at 10 ms are about five seconds with a window open; after that each poll
        // closes whatever is in front.
        if (++nPolls > 500) // a box left open would otherwise hang the run
            return test::ModalCloser::closeWidget(modal);
        // The first message box is answered with No, which goes on without saving. A later one is
        // left unanswered and meets the limit above.
        if (auto* pBox = qobject_cast<QMessageBox*>(modal)) {
            if (savePrompt.isEmpty()) {
                savePrompt = pBox->text();
                pBox->button(QMessageBox::No)->click();
            }
            return;
        }
        if (!bDialogSeen) {
            bDialogSeen = true;
            // Read while the dialog is open, since the global is emptied again once Recognize
            // returns, as is checked below.
            recognitionImage = QString::fromUtf8(g_strRecognitionImage.GetString());
            const auto lists = modal->findChildren<QListWidget*>();
            nListedPages = lists.isEmpty() ? -1 : lists.front()->count();
            if (auto* pButtons = modal->findChild<QDialogButtonBox*>("buttonBox"))
                pButtons->button(QDialogButtonBox::Cancel)->click();
        }
    });
    poller.start();
    pView->OnRecognize();
    ImageViewSettle();

    EXPECT_TRUE(savePrompt.contains("recognize")) << savePrompt.toStdString();
    ASSERT_TRUE(bDialogSeen) << "the recognition dialog did not come up";
    EXPECT_EQ(recognitionImage, path);
    EXPECT_EQ(nListedPages, 1) << "the image's page is not offered";
    EXPECT_TRUE(g_strRecognitionImage.IsEmpty());
    EXPECT_EQ(m_app->GetDocManager()->GetOpenDocumentCount(), nDocuments)
        << "cancelled, yet a document came or went";
    // A cancelled recognition has to bring the image's frame back on the screen, beyond merely
    // keeping the document open.
    EXPECT_TRUE(pView->GetParentFrame()->IsWindowVisible()) << "the image's window stayed hidden";
}

TEST_F(ImageViewTest, EachToolShowsItsCursor)
{
    ASSERT_TRUE(m_bStarted);
    CImageView* pView = OpenView(WritePage("cursors.tif", 100, 80, false));
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    QWidget* pViewport = pView->GetScrollArea()->viewport();
    // Switches the tool, lets the view set its cursor and returns the cursor's picture. A cursor
    // of a standard shape has no pixmap and gives a null image, which is how a cursor file that
    // failed to load is noticed below.
    const auto cursorImage = [&](int nTool) {
        pDoc->SetTool(nTool);
        EXPECT_TRUE(pView->OnSetCursor(pView, HTCLIENT, 0)) << nTool;
        return pViewport->cursor().pixmap().toImage();
    };
    pDoc->SetTool(kToolSelection);
    EXPECT_TRUE(pView->OnSetCursor(pView, HTCLIENT, 0));
    EXPECT_EQ(pViewport->cursor().shape(), Qt::ArrowCursor) << "no selection: the arrow";

    const QImage line = cursorImage(kToolLine);
    const QImage zoom = cursorImage(kToolZoom);
    ASSERT_FALSE(line.isNull()) << "the drawing tools' cursor file did not load";
    ASSERT_FALSE(zoom.isNull()) << "the zoom cursor file did not load";
    EXPECT_NE(line, zoom);
    // Brush and Deskew share the Line tool's cursor; only the Zoom tool's differs among these
    // four.
    EXPECT_EQ(cursorImage(kToolBrush), line);
    EXPECT_EQ(cursorImage(kToolDeskew), line);
}

TEST_F(ImageViewTest, TheStatusBarShowsPageZoomSizeAndPointer)
{
    ASSERT_TRUE(m_bStarted);
    CImageView* pView = OpenView(WritePage("status.tif", 400, 300, false));
    ASSERT_NE(pView, nullptr);
    CStatusBarMac* pBar = pView->GetParentFrame()->GetStatusBarIfCreated();
    ASSERT_NE(pBar, nullptr);
    // Reads a pane by number: in these checks 1 holds the page, 2 the pointer, 3 the size and 9
    // the zoom.
    const auto pane = [&](int nPane) { return std::string(pBar->GetPaneText(nPane).GetString()); };
    pView->OnZoom(40279);
    EXPECT_EQ(pane(9), "100%");
    EXPECT_EQ(pane(3), "400x300");
    EXPECT_NE(pane(1).find('1'), std::string::npos) << pane(1);

    // At 100 % and unscrolled, view and page coordinates agree, so the pane shows the point as
    // given.
    pView->OnMouseMove(0, CPoint(50, 40));
    EXPECT_EQ(pane(2), "50,40");
    pView->GetImageDocument()->SetTool(kToolSelection);
    pView->OnLButtonDown(MK_LBUTTON, CPoint(10, 20));
    pView->OnMouseMove(MK_LBUTTON, CPoint(60, 50));
    // During a selection drag the pointer pane shows where the drag began and the size pane its
    // extent: 60 - 10 = 50 by 50 - 20 = 30.
    EXPECT_EQ(pane(2), "10,20");
    EXPECT_EQ(pane(3), "50x30");
    pView->OnLButtonUp(0, CPoint(60, 50));
    pView->OnZoom(40277);
    EXPECT_EQ(pane(9), "33%");
}

// The frame's activation reaches the view, which refreshes the zoom, page and size panes and
// brings the image editor's tab page to the front.
TEST_F(ImageViewTest, ActivatingTheFrameRefreshesThePanesAndTheTab)
{
    ASSERT_TRUE(m_bStarted);
    CImageView* pView = OpenView(WritePage("activate.tif", 400, 300, false));
    ASSERT_NE(pView, nullptr);
    CFrameWnd* pFrame = pView->GetParentFrame();
    CStatusBarMac* pBar = pFrame->GetStatusBarIfCreated();
    ASSERT_NE(pBar, nullptr);
    CBlueTabBar* pTabs = m_app->GetMainFrame()->GetTabBar();
    ASSERT_NE(pTabs, nullptr);
    // The panes were filled when the document opened. Emptying them makes sure that the texts
    // found later come from the activation.
    for (int nPane : { 1, 3, 9 })
        pBar->SetPaneText(nPane, "");
    // Another tab page is brought to the front, and that is asserted, so the later change back to
    // the image editor is a real one.
    pTabs->SelectPage(kBlueTabPlayback);
    ASSERT_EQ(pTabs->GetCurrentPage(), kBlueTabPlayback);
    pFrame->OnActivate(1, nullptr, FALSE);
    EXPECT_EQ(std::string(pBar->GetPaneText(3).GetString()), "400x300");
    EXPECT_FALSE(pBar->GetPaneText(9).IsEmpty());
    EXPECT_FALSE(pBar->GetPaneText(1).IsEmpty());
    EXPECT_EQ(pTabs->GetCurrentPage(), kBlueTabImageEditor);
}

TEST_F(ImageViewTest, APdfOpensItsConvertedTiffAsASecondDocument)
{
    ASSERT_TRUE(m_bStarted);
    // A stand-in converter that copies a prepared page file to its target.
    const QString page = WritePage("prepared.tif", 50, 30, false, CRect(0, 0, 5, 5));
    // The script gets a folder of its own, apart from the documents, and the folder is deleted
    // with everything in it when the test ends.
    QTemporaryDir converterDir;
    QFile script(converterDir.filePath("pdf2img64"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script takes its sixth argument as the target and ignores the others, so what it is
    // asked to convert does not matter.
    script.write("#!/bin/sh\ncp \"" + page.toUtf8() + "\" \"$6\"\n");
    script.close();
    // It has to be closed before it is run, so that its text is on the disk, and it needs the
    // right to be executed.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetPdfConverterFolder(converterDir.path());
    // With synchronous progress the conversion is meant to be over when OpenDocumentFile returns.
    // Both this switch and the converter folder are global and are reset before the checks.
    SetSynchronousProgress(true);
    const QString pdf = Path("Song.PDF");
    // Opening for writing creates an empty file; it has to exist, but its contents are never
    // needed. The capital extension shows that the type is recognised in either case.
    QFile(pdf).open(QIODevice::WriteOnly);

    const int nBefore = m_app->CountDocuments(kTemplateMaskImage);
    // The PDF itself gives no document, hence null. The converted page arrives as a document of
    // its own, named after the PDF with the extension tif.
    EXPECT_EQ(m_app->OpenDocumentFile(pdf.toUtf8().constData()), nullptr);
    ImageViewSettle();
    SetSynchronousProgress(false);
    SetPdfConverterFolder(QString());
    EXPECT_EQ(m_app->CountDocuments(kTemplateMaskImage), nBefore + 1);
    auto* pDoc = dynamic_cast<CImageDoc*>(m_app->GetActiveDocument());
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(QString::fromUtf8(pDoc->GetPathName().GetString()), Path("Song.tif"));
    EXPECT_EQ(pDoc->GetPageCount(), 1);
}

TEST(ImageViewPrinting, APageTakesTheLargestCentredRectangleOfItsShape)
{
    // First case: 1000 * 2480 / 3508 = 706.96, cut to 706, and (1414 - 706) / 2 = 354 above.
    // Second: 1414 * 2480 / 3508 = 999.6, cut to 999, and the single spare pixel halves to 0.
    // Third: a square in 400 x 200 is 200 wide and starts at 10 + 100 = 110.
    const struct
    {
        CRect draw;
        int w, h;
        CRect expected;
    } cases[] = {
        { CRect(0, 0, 1000, 1414), 3508, 2480,
            CRect(0, 354, 1000, 1060) }, // landscape on portrait: full width
        { CRect(0, 0, 1000, 1414), 2480, 3508, CRect(0, 0, 999, 1414) },
        { CRect(10, 20, 410, 220), 100, 100, CRect(110, 20, 310, 220) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CImageView::FitPrintRect(c.draw, c.w, c.h), c.expected);
}

// Prints into a PDF file instead of asking for a printer.
class PdfImageView : public CImageView
{
public:
    QString file;
    // Both are 0 until printing is prepared, and neither is expected to be 0, so they also show
    // that OnPreparePrinting ran.
    UINT nOfferedMin = 0;
    UINT nOfferedMax = 0;
    BOOL IsPrintToFile() override { return TRUE; }
    CString GetPrintFileName() override { return CString(file.toUtf8().constData()); }
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override
    {
        // The base class runs first because it sets the page range in pInfo; the two values are
        // copied afterwards.
        const BOOL bReady = CImageView::OnPreparePrinting(pInfo);
        nOfferedMin = pInfo->GetMinPage();
        nOfferedMax = pInfo->GetMaxPage();
        return bReady;
    }
};

TEST_F(ImageViewTest, PrintingOffersEveryPageAndPrintsThemAll)
{
    ASSERT_TRUE(m_bStarted);
    // The page count is read back with an outside program, so without it the test is skipped and
    // does not fail.
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed";
    CImageDoc doc;
    // The document is a local variable. Taking away its last view below must not make it delete
    // itself.
    doc.SetAutoDelete(FALSE);
    // Four upright pages and, as the third, one lying on its side, so that a change of shape in
    // the middle of the run is printed too.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(doc.AddPage(ImgNewBlank(i == 2 ? 100 : 140, i == 2 ? 140 : 100)));
    PdfImageView view;
    view.file = Path("printed.pdf");
    doc.AddView(&view);
    view.OnFilePrint();
    // Detached before either object goes out of scope, so the document is not left with a pointer
    // to a destroyed view.
    doc.RemoveView(&view);
    EXPECT_EQ(view.nOfferedMin, 1u);
    EXPECT_EQ(view.nOfferedMax, 5u);
    QProcess pdfinfo;
    pdfinfo.start("pdfinfo", { view.file });
    ASSERT_TRUE(pdfinfo.waitForFinished(30000));
    const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    const QRegularExpressionMatch match = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
    ASSERT_TRUE(match.hasMatch()) << info.toStdString();
    EXPECT_EQ(match.captured(1).toInt(), 5);
}

TEST_F(ImageViewTest, OnlyTheVisiblePartIsRendered)
{
    ASSERT_TRUE(m_bStarted);
    CImageView* pView = OpenView(WritePage("a4.tif", 2480, 3508, false, CRect(0, 0, 2480, 10)));
    ASSERT_NE(pView, nullptr);
    CRect client;
    pView->GetClientRect(&client);
    // The bound on the rendered part stays the same at all three zoom levels, although the page as
    // a whole grows with the zoom.
    for (UINT nZoomId : { 40277u, 40279u, 40281u }) {
        pView->OnZoom(nZoomId);
        const CRect& rendered = pView->GetRenderedRect();
        const CSize bitmap = pView->GetPageBitmap().GetBitmapDimension();
        EXPECT_EQ(bitmap, rendered.Size());
        // The rendered part may reach past the client by the margin on both sides, plus 8 pixels
        // of slack.
        EXPECT_LE(rendered.Width(), client.Width() + 2 * CImageView::kRenderMargin + 8);
        EXPECT_LE(rendered.Height(), client.Height() + 2 * CImageView::kRenderMargin + 8);
        const CPoint scroll = pView->GetDeviceScrollPosition();
        EXPECT_TRUE(rendered.PtInRect(scroll)) << nZoomId;
    }
    // Scrolling far away renders the new place.
    pView->ScrollToDevicePosition(CPoint(6000, 9000));
    // Rendered at once rather than waiting for a paint, and the new part must contain the place
    // scrolled to.
    pView->RenderVisiblePart();
    EXPECT_TRUE(pView->GetRenderedRect().PtInRect(pView->GetDeviceScrollPosition()));
    m_app->GetMainFrame()->repaint();
}

// Scanned pages arrive with either polarity; once normalised, ink is set bits on every 1-bit page,
// and grey pages stay grey, each page keeping its resolution.
TEST_F(ImageViewTest, NormalisedPagesHoldInkAsSetBitsWhateverPolarityTheyArrivedIn)
{
    ASSERT_TRUE(m_bStarted);
    const CRect box(4, 4, 12, 12);
    CImageView* pView = OpenView(WritePage("normal.tif", 64, 40, false, box));
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    // The box is drawn first, then the page inverted and last made grey, since the fill and the
    // inversion are meant for a page of one bit.
    const auto scanned = [&](bool bInverse, bool bGrey) {
        TImage* pPage = ImgNewBlank(40, 64);
        ImgFillRect(pPage, box.left, box.top, box.Width(), box.Height(), 1);
        if (bInverse)
            ImgInvert(pPage);
        if (bGrey)
            ImgToGray(pPage);
        // The two resolutions differ, so that swapping them or copying one over the other would be
        // noticed.
        ImgSetXResolution(pPage, 11811);
        ImgSetYResolution(pPage, 5905);
        return pPage;
    };
    // After the page from the file at index 0 come an ordinary one, an inverted one and a grey
    // one, so index 3 is the only page expected with 8 bits.
    ASSERT_TRUE(pDoc->AddPage(scanned(false, false)));
    ASSERT_TRUE(pDoc->AddPage(scanned(true, false)));
    ASSERT_TRUE(pDoc->AddPage(scanned(false, true)));
    ASSERT_EQ(pDoc->GetPageCount(), 4);

    ASSERT_TRUE(pDoc->NormalizePages());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TImage* pPage = pDoc->GetPage(i);
        EXPECT_EQ(ImgGetBitCount(pPage), i == 3 ? 8 : 1);
        // The box has 8 * 8 = 64 pixels. Were the inverted page left as it came, the other 64 * 40
        // - 64 = 2496 would be dark instead.
        EXPECT_EQ(ViewDarkCount(pPage, CRect(0, 0, 64, 40)), box.Width() * box.Height());
        EXPECT_TRUE(ViewPixelDark(pPage, box.left, box.top));
        // Page 0 came from a file to which this test gave no resolution, so it is left out.
        if (i > 0) {
            EXPECT_EQ(ImgGetHeader(pPage)->biXPelsPerMeter, 11811);
            EXPECT_EQ(ImgGetHeader(pPage)->biYPelsPerMeter, 5905);
        }
    }
}

TEST_F(ImageViewTest, CutClearCopyCropAndEscapeActOnTheSelection)
{
    ASSERT_TRUE(m_bStarted);
    const CRect box(20, 20, 40, 40);
    const CRect other(120, 20, 140, 40);
    CImageView* pView = OpenView(WritePage("edit.tif", 300, 200, false, box));
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    pView->OnZoom(40279);
    // The second box is drawn straight into the page, bypassing the document, so it leaves no Undo
    // step of its own.
    ImgFillRect(pDoc->GetCurPage(), other.left, other.top, other.Width(), other.Height(), 1);
    pDoc->SetTool(kToolSelection);
    // Drags from one pixel outside the upper left corner to one pixel outside the lower right, so
    // the selection encloses the whole box.
    const auto select = [&](const CRect& rect) {
        pView->OnLButtonDown(MK_LBUTTON, CPoint(rect.left - 1, rect.top - 1));
        pView->OnMouseMove(MK_LBUTTON, CPoint(rect.right + 1, rect.bottom + 1));
        pView->OnLButtonUp(0, CPoint(rect.right + 1, rect.bottom + 1));
    };
    const TImage* pPage = pDoc->GetCurPage();
    const auto ClipboardHasImage = [] {
        const QMimeData* pData = QApplication::clipboard()->mimeData();
        return pData && pData->hasImage();
    };

    // Copy leaves the page; Cut puts the pixels on the clipboard and leaves white.
    QApplication::clipboard()->clear();
    select(box);
    pView->OnEditCopy();
    EXPECT_TRUE(ClipboardHasImage());
    EXPECT_EQ(ViewDarkCount(pDoc->GetCurPage(), box), 400);
    // Emptied between Copy and Cut; otherwise the image left by Copy would make the check after
    // Cut pass.
    QApplication::clipboard()->clear();
    pView->OnEditCut();
    EXPECT_TRUE(ClipboardHasImage());
    EXPECT_EQ(ViewDarkCount(pDoc->GetCurPage(), box), 0);
    // Cut uses up the selection, so the next command needs a new one.
    EXPECT_TRUE(pView->GetTracker().m_rect.IsRectEmpty());
    EXPECT_TRUE(pDoc->IsModified());
    pDoc->OnUndo();
    EXPECT_EQ(ViewDarkCount(pDoc->GetCurPage(), box), 400);

    // Delete whitens without touching the clipboard; with nothing selected it does nothing.
    QApplication::clipboard()->clear();
    select(other);
    pView->OnEditClear();
    EXPECT_EQ(ViewDarkCount(pDoc->GetCurPage(), other), 0);
    EXPECT_FALSE(ClipboardHasImage());
    // The selection went with the first Delete. The second has nothing to work on and must not
    // whiten the remaining box.
    pView->OnEditClear();
    EXPECT_EQ(ViewDarkCount(pDoc->GetCurPage(), box), 400);
    // Brings the second box back, which shows that the empty Delete took no Undo step in between.
    pDoc->OnUndo();

    // Escape forgets the selection: Crop then has nothing to crop to.
    select(box);
    pView->OnEscape();
    EXPECT_TRUE(pView->GetTracker().m_rect.IsRectEmpty());
    pView->OnCrop();
    // The page is fetched again after Crop and not reused, since an edit may put another page in
    // its place.
    pPage = pDoc->GetCurPage();
    EXPECT_EQ(ImgGetWidth(pPage), 300);

    // Crop keeps the selection (as the page pixels inside it) and can be undone.
    select(box);
    pView->OnCrop();
    pPage = pDoc->GetCurPage();
    // The selection is one pixel larger on each side: 20 + 2 = 22. The 400 dark pixels counted
    // below are the first box alone; the second lies outside the crop.
    EXPECT_EQ(ImgGetWidth(pPage), box.Width() + 2);
    EXPECT_EQ(ImgGetHeight(pPage), box.Height() + 2);
    EXPECT_EQ(ViewDarkCount(pPage, CRect(0, 0, ImgGetWidth(pPage), ImgGetHeight(pPage))), 400);
    EXPECT_TRUE(pView->GetTracker().m_rect.IsRectEmpty());
    pDoc->OnUndo();
    EXPECT_EQ(ImgGetWidth(pDoc->GetCurPage()), 300);
}

TEST_F(ImageViewTest, TheDeskewToolLevelsTheDrawnLineAndALineDrawnUpAndLeftLeavesThePanes)
{
    ASSERT_TRUE(m_bStarted);
    CImageView* pView = OpenView(WritePage("deskew.tif", 400, 200, false));
    ASSERT_NE(pView, nullptr);
    CImageDoc* pDoc = pView->GetImageDocument();
    pView->OnZoom(40279);
    // A line falling 3 degrees to the right.
    const double dSlope = std::tan(3.0 * M_PI / 180.0);
    // One column at a time, three pixels high and centred on the line. The slope is 0.0524, so the
    // line falls from row 100 at x = 50 to row 116 at x = 350.
    for (int x = 50; x <= 350; ++x)
        ImgFillRect(pDoc->GetCurPage(), x, 100 + int(std::lround((x - 50) * dSlope)) - 1, 1, 3, 1);
    const QByteArray before = ViewPageBytes(pDoc->GetCurPage());

    // A level line changes nothing.
    pDoc->SetTool(kToolDeskew);
    pView->OnLButtonDown(MK_LBUTTON, CPoint(50, 60));
    pView->OnMouseMove(MK_LBUTTON, CPoint(300, 60));
    pView->OnLButtonUp(0, CPoint(300, 60));
    EXPECT_EQ(ViewPageBytes(pDoc->GetCurPage()), before);

    // The end of the drag lies on the line itself: 300 * 0.0524 = 15.7 rounds to 16, so the tool
    // is given the same 3 degrees.
    const CPoint end(350, 100 + int(std::lround(300 * dSlope)));
    pView->OnLButtonDown(MK_LBUTTON, CPoint(50, 100));
    pView->OnMouseMove(MK_LBUTTON, end);
    pView->OnLButtonUp(0, end);
    const TImage* pPage = pDoc->GetCurPage();
    // Levelling turns the picture within the page; the page does not become wider.
    EXPECT_EQ(ImgGetWidth(pPage), 400);
    EXPECT_NE(ViewPageBytes(pPage), before);
    // Every column of the middle of the line now has its ink in the same few rows.
    int nLow = 1000;
    // The middle columns are taken to stay clear of the turned line's ends. Before levelling their
    // ink ran from row 103 at x = 120 to row 113 at x = 280, ten rows apart; now at most four are
    // allowed.
    int nHigh = -1;
    for (int x = 120; x <= 280; x += 20)
        for (int y = 0; y < 200; ++y)
            if (ViewPixelDark(pPage, x, y)) {
                nLow = std::min(nLow, y);
                nHigh = std::max(nHigh, y);
            }
    EXPECT_LE(nHigh - nLow, 4);
    EXPECT_TRUE(pView->GetTracker().m_rect.IsRectEmpty());
    pDoc->OnUndo();
    EXPECT_EQ(ViewPageBytes(pDoc->GetCurPage()), before);

    // The Line tool, drawn from lower right to upper left, shows no start and end in the panes.
    CStatusBarMac* pBar = pView->GetParentFrame()->GetStatusBarIfCreated();
    ASSERT_NE(pBar, nullptr);
    pDoc->SetTool(kToolLine);
    // A mark that the view would not write itself, so finding it unchanged proves that the panes
    // were not touched.
    pBar->SetPaneText(2, "-");
    pBar->SetPaneText(3, "-");
    pView->OnLButtonDown(MK_LBUTTON, CPoint(300, 150));
    pView->OnMouseMove(MK_LBUTTON, CPoint(200, 90));
    EXPECT_EQ(std::string(pBar->GetPaneText(2).GetString()), "-");
    EXPECT_EQ(std::string(pBar->GetPaneText(3).GetString()), "-");
    pView->OnLButtonUp(0, CPoint(200, 90));
    // Drawn downwards to the right, they show the start and the current point.
    pView->OnLButtonDown(MK_LBUTTON, CPoint(10, 20));
    // The size pane shows the current point here and not an extent, unlike during a selection
    // drag.
    pView->OnMouseMove(MK_LBUTTON, CPoint(60, 70));
    EXPECT_EQ(std::string(pBar->GetPaneText(2).GetString()), "10,20");
    EXPECT_EQ(std::string(pBar->GetPaneText(3).GetString()), "60,70");
    pView->OnLButtonUp(0, CPoint(60, 70));
}

TEST(ImageViewTracker, HitCodesOfTheSelectionsInsideEdgesAndCorners)
{
    CTrackRect tracker;
    EXPECT_EQ(tracker.HitTest(CPoint(0, 0)), CTrackRect::kOutside); // empty rectangle
    tracker.m_rect = CRect(100, 100, 200, 160);
    // The grip reaches 4 pixels to either side of an edge: y = 95 is 5 above the top and misses,
    // 158 is 2 inside the bottom and hits, and (203, 163) is 3 beyond the corner and still counts.
    // Where two edges meet, the corner wins.
    const struct
    {
        CPoint point;
        int nHit;
    } cases[] = {
        { CPoint(50, 50), CTrackRect::kOutside },
        { CPoint(150, 95), CTrackRect::kOutside }, // beyond the 4-pixel grip
        { CPoint(150, 130), CTrackRect::kInside },
        { CPoint(150, 100), CTrackRect::kTop },
        { CPoint(150, 158), CTrackRect::kBottom },
        { CPoint(100, 130), CTrackRect::kLeft },
        { CPoint(198, 130), CTrackRect::kRight },
        { CPoint(100, 100), CTrackRect::kTopLeft },
        { CPoint(203, 163), CTrackRect::kBottomRight },
        { CPoint(199, 100), CTrackRect::kTopRight },
        { CPoint(100, 159), CTrackRect::kBottomLeft },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tracker.HitTest(c.point), c.nHit) << c.point.x << ", " << c.point.y;
    // A state other than 0 is returned whatever the point: (50, 50) lies outside the rectangle and
    // yet gives the right edge.
    tracker.m_nState = CTrackRect::kRight; // a drag under way answers its own part
    EXPECT_EQ(tracker.HitTest(CPoint(50, 50)), CTrackRect::kRight);
}

TEST(ImageViewTracker, EachDraggedPartMovesItsEdgesAndTheDragEndsNormalised)
{
    const CRect start(100, 100, 200, 160);
    const CPoint anchor(150, 130);
    const CPoint to(160, 135);
    // The pointer moves by (10, 5). The inside case shifts the whole rectangle by that much,
    // whereas a dragged edge goes to the pointer itself: the left edge moves to 160, not to 110.
    // State 10 acts like the bottom right corner, and the rubber band spans anchor and pointer.
    const struct
    {
        int nState;
        CRect expected;
    } cases[] = {
        { CTrackRect::kOutside, start },
        { CTrackRect::kInside, CRect(110, 105, 210, 165) },
        { CTrackRect::kLeft, CRect(160, 100, 200, 160) },
        { CTrackRect::kRight, CRect(100, 100, 160, 160) },
        { CTrackRect::kTop, CRect(100, 135, 200, 160) },
        { CTrackRect::kBottom, CRect(100, 100, 200, 135) },
        { CTrackRect::kTopLeft, CRect(160, 135, 200, 160) },
        { CTrackRect::kBottomRight, CRect(100, 100, 160, 135) },
        { 10, CRect(100, 100, 160, 135) },
        { CTrackRect::kTopRight, CRect(100, 135, 160, 160) },
        { CTrackRect::kBottomLeft, CRect(160, 100, 200, 135) },
        { CTrackRect::kRubberBand, CRect(150, 130, 160, 135) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nState);
        CTrackRect tracker;
        tracker.m_rect = start;
        tracker.m_ptAnchor = anchor;
        tracker.m_nState = c.nState;
        tracker.Track(to);
        EXPECT_EQ(tracker.m_rect, c.expected);
        // The anchor follows the pointer, so the next step of a drag is measured from here;
        // outside, it stays where it was.
        EXPECT_EQ(tracker.m_ptAnchor, c.nState == CTrackRect::kOutside ? anchor : to);
    }

    // A new drag starts a rectangle at the point and drags its bottom-right corner; states above
    // 9 also start afresh; a part of the rectangle keeps it.
    CTrackRect tracker;
    tracker.m_rect = start;
    // The returned state is the one the drag goes on with. Starting at the bottom right corner of
    // an empty rectangle lets it grow from the pressed point.
    EXPECT_EQ(tracker.BeginTrack(CPoint(20, 30), nullptr, CTrackRect::kOutside, 0), CTrackRect::kBottomRight);
    EXPECT_EQ(tracker.m_rect, CRect(20, 30, 20, 30));
    EXPECT_EQ(tracker.m_ptAnchor, CPoint(20, 30));
    tracker.m_rect = start;
    EXPECT_EQ(
        tracker.BeginTrack(CPoint(40, 50), nullptr, CTrackRect::kRubberBand, 0), CTrackRect::kRubberBand);
    EXPECT_EQ(tracker.m_rect, CRect(40, 50, 40, 50));
    tracker.m_rect = start;
    EXPECT_EQ(tracker.BeginTrack(CPoint(150, 130), nullptr, CTrackRect::kInside, 0), CTrackRect::kInside);
    EXPECT_EQ(tracker.m_rect, start);

    // Dragged up and left: normalised on request, kept as drawn without it.
    tracker.m_rect = CRect(200, 160, 100, 100);
    // The result is true for a rectangle with some extent, even while its corners are still
    // reversed, and the state goes back to 0 so that hit tests look at the point again.
    EXPECT_TRUE(tracker.EndTrack(false));
    EXPECT_EQ(tracker.m_nState, 0);
    EXPECT_EQ(tracker.m_rect, CRect(200, 160, 100, 100));
    EXPECT_TRUE(tracker.EndTrack(true));
    EXPECT_EQ(tracker.m_rect, start);
    // A rectangle without width collapses to its top-left point.
    tracker.m_rect = CRect(50, 90, 50, 60);
    // Left and right are both 50, so the result is false. The corners are put in order first,
    // which makes the top 60, and the rectangle shrinks to (50, 60).
    EXPECT_FALSE(tracker.EndTrack(true));
    EXPECT_EQ(tracker.m_rect, CRect(50, 60, 50, 60));
}

} // namespace
} // namespace qm
