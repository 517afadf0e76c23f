// The MIDI view base over a MIDI document built in code (division 120, 4/4): the display list of
// measure and item rectangles, snapping, scales, change hints, the shared commands and painting.
#include "midi/ui/grctcontrollercmb.h"
#include "midi/ui/midimeasurerect.h"
#include "midi/ui/midirect.h"
#include "midi/ui/midiviewbase.h"

#include "cuttexts.h"
#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "framework/core/cmdui.h"
#include "framework/docview/doctemplate.h"
#include "framework/docview/document.h"
#include "framework/docview/mdiframewnd.h"
#include "framework/gdi/dc.h"
#include "framework/io/macpreferences.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/cursor.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/taskevent.h"
#include "imagecomparison.h"
#include "layout/zavpage.h"
#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/playback/sequencer/playbackhints.h"
#include "midi/ui/midieventdialog.h"
#include "midi/ui/midifiledialog.h"
#include "midi/ui/midiframe.h"
#include "midi/ui/midipianoroll.h"
#include "midi/ui/midisystemdialog.h"
#include "midi/ui/midiviews.h"
#include "modalcloser.h"
#include "recordingpaintdevice.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "scoreview/palettemanager.h"
#include "settings/propertiesowner.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"
#include "shell/tests/discardalldocuments.h"
#include "shell/tests/quietstartprofile.h"

#include "framework/docview/statusbarmac.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "midiviewtestfixture.h"
#include "recordingdc.h"

namespace qm::test {

namespace {

TEST(MidiSnapTest, RoundsToTheGridOrTheNearerFallback)
{
    struct Case
    {
        int tick, fallback, grid, expected;
    };
    const Case cases[] = {
        { 250, 0, 60, 240 },
        { 270, 0, 60, 240 }, // an exact half rounds down
        { 271, 0, 60, 300 },
        { 10, 0, 60, 0 },
        { 50, 40, 60, 60 }, // as near as the fallback: the grid wins
        { 45, 40, 60, 40 },
        { 1439, 1440, 1, 1439 },
        { 7, 0, 1, 7 },
        { 999, 0, 480, 960 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMidiView::SnapToGrid(c.tick, c.fallback, c.grid), c.expected)
            << c.tick << " on " << c.grid;
    // The grid point above the largest tick lies past it: the one below.
    constexpr int kMax = std::numeric_limits<int>::max();
    EXPECT_EQ(CMidiView::SnapToGrid(kMax, 0, 1000), kMax - 647);
}

TEST_F(MidiViewBaseTest, SnapCommandsSetTheGridAtEitherDivision)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    struct Case
    {
        UINT id;
        int grid120, grid480;
    };
    const Case cases[] = {
        { 22401, 1, 1 },
        { 22402, 480, 1920 },
        { 22403, 240, 960 },
        { 22404, 60, 240 },
        { 22405, 40, 160 },
        { 22406, 120, 480 },
        { 22407, 30, 120 },
        { 22408, 20, 80 },
        { 22409, 15, 60 },
        { 22410, 10, 40 },
    };
    for (const Case& c : cases) {
        m_pMidi->SetDivision(120);
        pView->OnSnap(c.id);
        EXPECT_EQ(pView->GetSnapTicks(), c.grid120) << c.id;
        MidiViewCmdUI ui(c.id);
        pView->OnUpdateSnap(&ui);
        EXPECT_TRUE(ui.bRadio) << c.id;
        MidiViewCmdUI other(c.id == 22401 ? 22402 : 22401);
        pView->OnUpdateSnap(&other);
        EXPECT_FALSE(other.bRadio) << c.id;
        m_pMidi->SetDivision(480);
        pView->OnSnap(c.id);
        EXPECT_EQ(pView->GetSnapTicks(), c.grid480) << c.id;
    }
    m_pMidi->SetDivision(120);
    pView->OnSnap(22404);
    EXPECT_EQ(pView->SnapTime(250, 0), 240);
    EXPECT_EQ(pView->SnapTime(270, 0), 240);
    EXPECT_EQ(pView->SnapTime(271, 0), 300);
    EXPECT_EQ(pView->SnapTime(10, 0), 0);
    EXPECT_EQ(pView->SnapTime(50, 40), 60) << "as near as the grid: the grid wins";
    EXPECT_EQ(pView->SnapTime(50, 45), 45) << "a nearer fallback wins";
    EXPECT_EQ(pView->SnapTime(100, 200), 120);
    pView->OnSnap(22401);
    for (int tick : { 0, 1, 59, 271, 1439 })
        EXPECT_EQ(pView->SnapTime(tick, 0), tick);
}

// A view without document answers every shared command without effect: the grid is 1 tick, the
// snap radio sits on the eighth and actual playback cannot be chosen.
TEST_F(MidiViewBaseTest, ViewsWithoutDocumentAnswerTheSharedCommandsHarmlessly)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView view;
    ASSERT_EQ(view.GetMidi(), nullptr);
    EXPECT_EQ(view.GetSnapTicks(), 1);
    EXPECT_EQ(view.SnapTime(271, 0), 271);
    view.OnSnap(22406);
    for (UINT nId = kMidiSnapFirstId; nId <= kMidiSnapLastId; ++nId) {
        MidiViewCmdUI ui(nId);
        view.OnUpdateSnap(&ui);
        EXPECT_EQ(ui.bRadio, nId == kMidiSnapDefaultId) << nId;
    }
    MidiViewCmdUI actual(kMidiShowActualPlaybackId);
    view.OnUpdateShowActualPlayback(&actual);
    EXPECT_FALSE(actual.bEnabled);
    EXPECT_EQ(view.GetTimeBase(), 1);
    view.EditFileSettings(nullptr, nullptr);
}

// A new view takes the given track's part, else the document's first part; a per-track view also
// takes the track; then the view lays itself out afresh.
TEST_F(MidiViewBaseTest, AttachingGivesANewViewItsPartAndTrack)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(2);
    ASSERT_NE(pView, nullptr);
    CMidiPart* pSecond = m_pMidi->NewPart(1);
    ASSERT_NE(pSecond, nullptr);
    ASSERT_GT(pSecond->GetTrackCount(), 0);

    // Laid out afresh for the new part: the second part has fewer bars.
    const auto bars = [pView] { return pView->GetRows().empty() ? 0u : pView->GetRows()[0].size(); };
    ASSERT_EQ(bars(), 2u);
    pView->AttachPartAndTrack(nullptr, pSecond->GetTrack(0));
    EXPECT_EQ(pView->GetPart(), pSecond);
    EXPECT_LT(bars(), 2u);
    pView->SetPart(nullptr);
    pView->AttachPartAndTrack(nullptr, nullptr);
    EXPECT_EQ(pView->GetPart(), m_pPart);
    EXPECT_EQ(bars(), 2u);
    pView->AttachPartAndTrack(m_pPart, pSecond->GetTrack(0));
    EXPECT_EQ(pView->GetPart(), m_pPart) << "a given part holds over the track's";

    auto* pRoll = dynamic_cast<CMidiPianoRoll*>(
        OpenFrame(2, 700, 300, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    pRoll->AttachPartAndTrack(nullptr, pTrack);
    EXPECT_EQ(pRoll->GetPart(), m_pPart);
    EXPECT_EQ(pRoll->GetTrack(), pTrack);
    pRoll->AttachPartAndTrack(nullptr, nullptr);
    EXPECT_EQ(pRoll->GetTrack(), pTrack) << "no track given: the shown one stays";
}

TEST_F(MidiViewBaseTest, EveryRowHoldsOneMeasureRectanglePerMeasure)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(3);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->GetPart(), m_pPart);
    ASSERT_EQ(pView->GetRows().size(), 2u);
    for (int r = 0; r < 2; ++r) {
        const auto& row = pView->GetRows()[size_t(r)];
        ASSERT_EQ(row.size(), 3u) << r;
        for (int m = 0; m < 3; ++m) {
            EXPECT_EQ(*row[size_t(m)], CRect(480 * m, 256 * r, 480 * (m + 1), 256 * (r + 1)))
                << r << ":" << m;
            EXPECT_NE(row[size_t(m)]->GetSystem(), nullptr);
        }
    }
    EXPECT_EQ(pView->GetContentWidth(), int(1440 * 0.175));
    EXPECT_EQ(pView->GetContentHeight(), int(512 * 0.25));
    // Client and unit coordinates convert both ways past the ruler and header.
    EXPECT_EQ(pView->UnitsToClient(CPoint(480, 256)), CPoint(50 + 84, 20 + 64));
    EXPECT_EQ(pView->ClientToUnits(CPoint(50 + 84, 20 + 64)), CPoint(480, 256));
    EXPECT_EQ(pView->RowAtY(20 + 10), 0);
    EXPECT_EQ(pView->RowAtY(20 + 100), 1);
    EXPECT_EQ(pView->RowAtY(20 + 200), -1);
}

TEST_F(MidiViewBaseTest, ScalesAndMarginsAreClamped)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    struct Case
    {
        double request, x, y;
    };
    for (const Case& c :
        { Case { 1000, 400, 100 }, Case { 0.001, 0.01, 0.1 }, Case { 0, 0.01, 0.1 }, Case { 2, 2, 2 } }) {
        pView->SetXScale(c.request);
        pView->SetYScale(c.request);
        EXPECT_DOUBLE_EQ(pView->GetXScale(), c.x) << c.request;
        EXPECT_DOUBLE_EQ(pView->GetYScale(), c.y) << c.request;
    }
    EXPECT_DOUBLE_EQ(pView->SetYScale(0.5), 2);
    pView->SetRulerHeight(2);
    EXPECT_EQ(pView->GetRulerHeight(), 5);
    pView->SetHeaderWidth(-3);
    EXPECT_EQ(pView->GetHeaderWidth(), 5);
    pView->SetRulerHeight(50);
    EXPECT_EQ(pView->GetRulerHeight(), 50);
    // Rows 0 to 1 share a change of row 1 to 512 units: each grows by half.
    pView->SetYScale(0.25);
    pView->SetRowHeight(1, 512);
    EXPECT_DOUBLE_EQ(pView->GetYScale(), 0.375);
}

TEST_F(MidiViewBaseTest, ControlWheelZoomsAboutTheCentreAndPlainWheelScrolls)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(24, 500, 240);
    ASSERT_NE(pView, nullptr);
    pView->SetScales(0.25, 0.25);
    pView->SetScroll(CPoint(200, 0));
    const CSize client = pView->GetClientSize();
    const CPoint centre(client.cx / 2, client.cy / 2);
    const CPoint dataCentre(pView->GetHeaderWidth() + (client.cx - pView->GetHeaderWidth()) / 2,
        pView->GetRulerHeight() + (client.cy - pView->GetRulerHeight()) / 2);
    const CPoint tickAtCentre = pView->ClientToUnits(centre);

    pView->OnMouseWheel(MK_CONTROL, 120, CPoint());
    EXPECT_DOUBLE_EQ(pView->GetXScale(), 0.5);
    EXPECT_DOUBLE_EQ(pView->GetYScale(), 0.5);
    // The time that was under the client's centre is now in the middle of the data area.
    EXPECT_NEAR(pView->ClientToUnits(dataCentre).x, tickAtCentre.x, 2 / 0.5);

    pView->OnMouseWheel(MK_CONTROL, -120, CPoint());
    pView->OnMouseWheel(MK_CONTROL, -120, CPoint());
    EXPECT_DOUBLE_EQ(pView->GetXScale(), 0.125);
    EXPECT_DOUBLE_EQ(pView->GetYScale(), 0.125);

    // Without Ctrl the wheel scrolls and leaves the scales alone.
    pView->SetScales(2, 2);
    pView->SetScroll(CPoint(0, 0));
    pView->OnMouseWheel(0, -120, CPoint());
    EXPECT_DOUBLE_EQ(pView->GetXScale(), 2);
    EXPECT_GT(pView->GetScroll().y, 0);
}

TEST_F(MidiViewBaseTest, PaintsRulerGridShadingResumeMarkerAndPlayCursor)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(3, 560, 240);
    ASSERT_NE(pView, nullptr);
    AddNote(1, 100, 600);
    // The second bar of the second track is half selected.
    CMidiMeasure* pBar = m_pPart->GetTrack(1)->GetMeasure(1);
    ASSERT_NE(pBar, nullptr);
    pBar->SetRangeSelection(0, 240, 0xFFFF);
    m_pMidi->SetResumeTime(600);
    pView->OnUpdate(nullptr, 0, nullptr);
    pView->SetPlayCursor(1200, true, 0);
    const QImage image = Paint(*pView);
    const CSize client = pView->GetClientSize();
    ASSERT_GT(client.cx, 400);
    // Shaded half measure, beat lines every 120 ticks, the resume marker and the play cursor.
    const auto at = [&](int tick, int units) {
        const CPoint p = pView->UnitsToClient(CPoint(tick, units));
        return image.pixel(p.x, p.y) & 0xFFFFFF;
    };
    EXPECT_EQ(at(480 + 60, 256 + 200), 0xB4B4B4u);
    EXPECT_EQ(at(480 + 300, 256 + 200), 0xE0E0D0u);
    EXPECT_EQ(at(120, 200), 0x8080E0u);
    EXPECT_EQ(at(480, 200), 0xA00000u);
    EXPECT_EQ(at(600, 200), 0xFF0000u);
    EXPECT_EQ(at(1200, 200), 0x00A080u);
    EXPECT_TRUE(MatchesReferenceImage(image, QStringLiteral("midiview-three-measures.png")));

    // The ruler numbers the part's measures and goes on past its end.
    CRecordingPaintDevice device(client.cx, client.cy);
    QPainter painter(&device);
    CLentPainterDC dc(&painter);
    pView->OnDraw(&dc);
    painter.end();
    QStringList numbers;
    for (const TRecordedItem& item : device.ItemsOf(TRecordedItem::Text))
        numbers << item.text;
    ASSERT_GE(numbers.size(), 5);
    EXPECT_EQ(numbers.mid(0, 5), (QStringList { "1", "2", "3", "4", "5" }));
}

// A bar whose rows show no measure keeps its column: the ruler numbers it and the grid draws its
// beats and its end.
// The resume marker: none for tick -1; for tick 0 on the data area's left edge while unscrolled.
TEST_F(MidiViewBaseTest, TheResumeMarkerIsDrawnOnlyForATick)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(3, 560, 240);
    ASSERT_NE(pView, nullptr);
    const auto redColumns = [&] {
        const QImage image = Paint(*pView);
        const int y = pView->UnitsToClient(CPoint(0, 200)).y;
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000u)
                columns.push_back(x);
        return columns;
    };
    m_pMidi->SetResumeTime(-1);
    EXPECT_TRUE(redColumns().empty());
    m_pMidi->SetResumeTime(0);
    EXPECT_EQ(redColumns(), std::vector<int> { pView->GetHeaderWidth() });
}

TEST_F(MidiViewBaseTest, ABarWithoutMeasuresStillCountsForTheRulerAndTheGrid)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(3, 560, 240);
    ASSERT_NE(pView, nullptr);
    CMidiSystem* pSecond = m_pPart->GetFirstSystem()->GetNext();
    ASSERT_NE(pSecond, nullptr);
    pView->pMeasurelessSystem = pSecond;
    pView->OnUpdate(nullptr, 0, nullptr);
    for (const auto& row : pView->GetRows()) {
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[1]->GetMeasure(), nullptr);
        EXPECT_EQ(row[1]->GetSystem(), pSecond);
        EXPECT_EQ(*row[1], CRect(480, row[1]->top, 960, row[1]->bottom));
    }
    const QImage image = Paint(*pView);
    const auto at = [&](int tick, int units) {
        const CPoint p = pView->UnitsToClient(CPoint(tick, units));
        return image.pixel(p.x, p.y) & 0xFFFFFF;
    };
    // Beat lines are placed from the bar's left pixel, as the grid places them.
    const CPoint barLeft = pView->UnitsToClient(CPoint(480, 200));
    for (int beat : { 1, 2, 3 }) {
        const int x = barLeft.x + int(beat * 120 * pView->GetXScale());
        EXPECT_EQ(image.pixel(x, barLeft.y) & 0xFFFFFF, 0x8080E0u) << beat;
    }
    EXPECT_EQ(at(960, 200), 0xA00000u);

    const CSize client = pView->GetClientSize();
    CRecordingPaintDevice device(client.cx, client.cy);
    QPainter painter(&device);
    CLentPainterDC dc(&painter);
    pView->OnDraw(&dc);
    painter.end();
    QStringList numbers;
    for (const TRecordedItem& item : device.ItemsOf(TRecordedItem::Text))
        numbers << item.text;
    ASSERT_GE(numbers.size(), 4);
    EXPECT_EQ(numbers.mid(0, 4), (QStringList { "1", "2", "3", "4" }));
}

// Drag feedback given in ticks and units is drawn at the next paint only, both rectangles in client
// pixels as selection rectangles; an empty second rectangle draws nothing.
TEST_F(MidiViewBaseTest, DragFeedbackIsDrawnOnceAtItsRectangles)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(3, 560, 240);
    ASSERT_NE(pView, nullptr);
    const CSize client = pView->GetClientSize();
    const auto selectionRects = [&] {
        CRecordingPaintDevice device(client.cx, client.cy);
        QPainter painter(&device);
        CLentPainterDC dc(&painter);
        pView->OnDraw(&dc);
        painter.end();
        std::vector<QRect> rects;
        for (const TRecordedItem& item : device.ItemsOf(TRecordedItem::Rect))
            if (item.brush == QColor(127, 127, 255, 51))
                rects.push_back(item.rect.toAlignedRect());
        return rects;
    };
    const auto clientRect = [&](const CRect& units) {
        const CRect r = pView->UnitsRectToClient(units);
        return QRect(r.left, r.top, r.Width(), r.Height());
    };
    const struct
    {
        CRect first;
        CRect second;
    } cases[] = {
        { CRect(120, 32, 360, 96), CRect(600, 288, 840, 352) },
        { CRect(240, 300, 480, 360), CRect() },
    };
    for (const auto& c : cases) {
        pView->SetDragFeedback(c.first, c.second, CSize(0, 0));
        std::vector<QRect> expected { clientRect(c.first) };
        if (!c.second.IsRectEmpty())
            expected.push_back(clientRect(c.second));
        const std::vector<QRect> drawn = selectionRects();
        ASSERT_EQ(drawn.size(), expected.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            EXPECT_LE((drawn[i].topLeft() - expected[i].topLeft()).manhattanLength(), 1) << i;
        EXPECT_TRUE(selectionRects().empty()); // drawn once
    }
}

TEST_F(MidiViewBaseTest, HintsMoveCursorScrollCloseAndHighlightAgain)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(24, 500, 240);
    ASSERT_NE(pView, nullptr);
    CMidiNote* pNote = AddNote(1, 130, 100);
    pView->OnUpdate(nullptr, 0, nullptr);
    CMidiRect* pItem = pView->FindViewRect(pNote);
    ASSERT_NE(pItem, nullptr);

    // 0 after the mouse found the note: the new item of the same event is hot again.
    pView->SetHotItem(pItem);
    EXPECT_EQ(pItem->GetHighlightCount(), 1);
    pView->OnUpdate(nullptr, 0, nullptr);
    CMidiRect* pNewItem = pView->FindViewRect(pNote);
    ASSERT_NE(pNewItem, nullptr);
    EXPECT_EQ(pView->GetHotItem(), pNewItem);
    EXPECT_EQ(pNewItem->GetHighlightCount(), 1);

    // 1 highlights the sounding note's item and takes it off again.
    CPlayHighlight on(CMidiPosition(), pNote, pNote, true);
    pView->OnUpdate(nullptr, 1, &on);
    EXPECT_EQ(pNewItem->GetHighlightCount(), 2);
    CPlayHighlight off(CMidiPosition(), pNote, pNote, false);
    pView->OnUpdate(nullptr, 1, &off);
    EXPECT_EQ(pNewItem->GetHighlightCount(), 1);

    // 11 from the same part puts the tick at the left edge; another part's is ignored.
    CSynchronizeHint other(m_pPart->GetIndex() + 1, 960);
    pView->OnUpdate(nullptr, 11, &other);
    EXPECT_EQ(pView->GetScroll().x, 0);
    CSynchronizeHint same(m_pPart->GetIndex(), 960);
    pView->OnUpdate(nullptr, 11, &same);
    EXPECT_EQ(pView->GetScroll().x, int(960 * pView->GetXScale()));

    // 2 moves the play cursor: normal playback re-enters at the left edge, shuttle playback one
    // tenth of the width inside the right edge.
    pView->SetScroll(CPoint(0, 0));
    const int width = pView->GetClientSize().cx;
    CPlayTimeHint normal(m_pMidi, { 4800 }, 4800, true, false, true);
    pView->OnUpdate(nullptr, 2, &normal);
    EXPECT_EQ(pView->GetPlayCursor(), 4800);
    EXPECT_EQ(pView->UnitsToClient(CPoint(4800, 0)).x, pView->GetHeaderWidth());
    pView->SetScroll(CPoint(0, 0));
    CPlayTimeHint shuttle(m_pMidi, { 4800 }, 4800, true, true, true);
    pView->OnUpdate(nullptr, 2, &shuttle);
    EXPECT_EQ(pView->UnitsToClient(CPoint(4800, 0)).x, width - width / 10);
    CPlayTimeHint stopped(m_pMidi, { 100 }, 100, false, false, true);
    pView->OnUpdate(nullptr, 2, &stopped);
    EXPECT_EQ(pView->GetPlayCursor(), 4800);
    pView->OnUpdate(nullptr, 13, nullptr);
    EXPECT_EQ(pView->GetPlayCursor(), -1);

    // 7 for another part changes nothing; for the only part it closes the frame.
    CMidiPart* pSecond = m_pMidi->NewPart(1);
    CMidiPartRemoveHint removeOther(7, pSecond, 0);
    pView->OnUpdate(nullptr, 7, &removeOther);
    EXPECT_EQ(pView->nCloses, 0);
    EXPECT_EQ(pView->GetPart(), m_pPart);
    CMidiPartRemoveHint removeShown(7, m_pPart, 0);
    pView->OnUpdate(nullptr, 7, &removeShown);
    EXPECT_EQ(pView->GetPart(), pSecond);
    EXPECT_EQ(pView->nCloses, 0);
    m_pMidi->RemovePart(pSecond, false);
    CMidiPartRemoveHint removeLast(7, m_pPart, 0);
    pView->SetPart(m_pPart);
    pView->OnUpdate(nullptr, 7, &removeLast);
    EXPECT_EQ(pView->nCloses, 1);
    delete pSecond;
}

TEST_F(MidiViewBaseTest, SharedCommandsFollowTheDocumentAndTheSetting)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    // A MIDI document without score never shows actual playback.
    MidiViewCmdUI actual(kMidiShowActualPlaybackId);
    pView->OnUpdateShowActualPlayback(&actual);
    EXPECT_FALSE(actual.bEnabled);
    EXPECT_EQ(actual.nChecked, 0);

    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);
    const bool bBefore = pSettings->GetHiddenBool(kMidiSyncViewsProperty);
    pView->OnSynchronize();
    MidiViewCmdUI sync(kMidiSynchronizeId);
    pView->OnUpdateSynchronize(&sync);
    EXPECT_EQ(sync.nChecked, bBefore ? 0 : 1);
    pView->OnSynchronize();
    EXPECT_EQ(pSettings->GetHiddenBool(kMidiSyncViewsProperty), bBefore);

    // The resume marker goes to the first event in the rectangle, snapped, else to its left edge.
    pView->OnSnap(22406);
    AddNote(1, 250, 100);
    pView->OnUpdate(nullptr, 0, nullptr);
    pView->SelectInRect(pView->UnitsRectToClient(CRect(200, 256, 400, 512)));
    EXPECT_EQ(m_pMidi->GetResumeTime(), 240);
    pView->SelectInRect(pView->UnitsRectToClient(CRect(700, 0, 800, 100)));
    EXPECT_EQ(m_pMidi->GetResumeTime(), 720);

    // The view's commands reach it through the action registry.
    QMQtAction* pShuttle = QMQtActionManager::Instance()->FindAction(32924);
    ASSERT_NE(pShuttle, nullptr);
    const bool bShuttle = CMidiViewBase::IsShuttleOn();
    pView->OnShuttle();
    EXPECT_NE(CMidiViewBase::IsShuttleOn(), bShuttle);
    pView->OnShuttle();
    EXPECT_EQ(CMidiViewBase::IsShuttleOn(), bShuttle);
    for (int nId = 22400; nId <= 22410; ++nId)
        EXPECT_NE(QMQtActionManager::Instance()->FindAction(nId), nullptr) << nId;
}

// A snap id registered by a view class of its own reaches that class's handler through the action
// registry: the piano roll snaps its track's selected notes, while a view that only has the shared
// handler sets the grid and moves nothing.
TEST_F(MidiViewBaseTest, ASnapCommandReachesTheViewClassThatRegisteredIt)
{
    ASSERT_TRUE(m_bStarted);
    const struct
    {
        const CRuntimeClass* pFrameClass;
        const CRuntimeClass* pViewClass;
        long long nSnappedStart;
    } cases[] = { { RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CTwoRowMidiView), 250 },
        { RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll), 240 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pViewClass->m_lpszClassName);
        CView* pView = OpenFrame(3, 700, 300, c.pFrameClass, c.pViewClass);
        ASSERT_NE(pView, nullptr);
        if (auto* pTrackView = dynamic_cast<CMidiPerTrackView*>(pView))
            pTrackView->SetTrack(m_pPart->GetTrack(1));
        CMidiNote* pNote = AddNote(1, 250, 100);
        pNote->SetRangeSelected();
        m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
        MidiViewSettle();
        ASSERT_TRUE(RunViewCommand(pView, 22406));
        EXPECT_EQ(m_pMidi->GetSnapCommand(), 22406);
        EXPECT_EQ(pNote->GetAbsTime2(), c.nSnappedStart);
        MidiViewCmdUI quarter { 22406 };
        ASSERT_TRUE(RunViewCommand(pView, 22406, &quarter));
        EXPECT_TRUE(quarter.bRadio);
    }
}

TEST_F(MidiViewBaseTest, CursorTestFindsEdgesBodiesAndBoundaries)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(3);
    ASSERT_NE(pView, nullptr);
    pView->SetXScale(0.25);
    AddNote(1, 120, 80); // 20 pixels from content x 30, content y 72 to 88
    CMidiNote* pLong = AddNote(1, 400, 700); // three measures
    pView->OnUpdate(nullptr, 0, nullptr);

    // The long note: three chained pieces, highlighted together by the middle one.
    const auto& row = pView->GetRows()[1];
    ASSERT_EQ(row[1]->GetItems().size(), 1u);
    CMidiRect* pMiddle = row[1]->GetItems()[0];
    EXPECT_EQ(pMiddle->GetEvent(), pLong);
    ASSERT_NE(pMiddle->GetPrevPiece(), nullptr);
    ASSERT_NE(pMiddle->GetNextPiece(), nullptr);
    EXPECT_EQ(pMiddle->GetChainBounds(), CRect(400, 288, 1100, 352));

    const int hw = pView->GetHeaderWidth();
    const int rh = pView->GetRulerHeight();
    struct Case
    {
        int x, y; // content pixels
        int cursor;
    };
    const Case cases[] = {
        { 30, 80, IDC_SIZEWE }, { 32, 80, IDC_SIZEWE }, { 33, 80, IDC_SIZEALL }, { 40, 80, IDC_SIZEALL },
        { 47, 80, IDC_SIZEALL }, { 48, 80, IDC_SIZEWE }, { 50, 80, IDC_SIZEWE }, { 40, 72, IDC_SIZENS },
        { 40, 88, IDC_SIZENS }, { 31, 72, IDC_SIZEWE }, // a corner resizes horizontally
        { 60, 80, IDC_ARROW },
        { 120, 80, IDC_SIZEALL }, // the continued left end of the long note's second piece
        { 119, 80, IDC_SIZEALL }, // the first piece's right end continues
    };
    for (const Case& c : cases)
        EXPECT_EQ(pView->CursorTest(CPoint(c.x + hw, c.y + rh)), c.cursor) << c.x << "," << c.y;
    EXPECT_NE(pView->GetHotItem(), nullptr);
    EXPECT_EQ(pView->GetHotItem()->GetHighlightCount(), 1);
    pView->CursorTest(CPoint(hw + 60, rh + 80));
    EXPECT_EQ(pView->GetHotItem(), nullptr);
    for (CMidiRect* pItem : row[0]->GetItems())
        EXPECT_EQ(pItem->GetHighlightCount(), 0);

    // Boundaries: the ruler's lower edge, a row's lower edge, the header's edge, a measure end.
    EXPECT_EQ(pView->CursorTest(CPoint(10, rh - 1)), IDC_SIZENS);
    EXPECT_EQ(pView->GetRowBoundary(), 0);
    pView->CursorTest(CPoint(10, rh + 2));
    EXPECT_EQ(pView->GetRowBoundary(), -1);
    EXPECT_EQ(pView->CursorTest(CPoint(10, rh + 64)), IDC_SIZENS);
    EXPECT_EQ(pView->GetRowBoundary(), 1);
    EXPECT_EQ(pView->CursorTest(CPoint(hw + 1, 8)), IDC_SIZEWE);
    EXPECT_EQ(pView->GetColumnBoundary(), 0);
    EXPECT_EQ(pView->CursorTest(CPoint(hw + 240, 8)), IDC_SIZEWE);
    EXPECT_EQ(pView->GetColumnBoundary(), 2);
}

// The frame of a MIDI view gets a status bar whose second pane shows the time under the mouse.
TEST_F(MidiViewBaseTest, TheStatusBarShowsTheTimeUnderTheMouse)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(3);
    ASSERT_NE(pView, nullptr);
    CStatusBarMac* pBar = pView->GetParentFrame()->GetStatusBarIfCreated();
    ASSERT_NE(pBar, nullptr);
    for (int x : { pView->GetHeaderWidth() + 1, pView->GetHeaderWidth() + 200 }) {
        const CPoint point(x, pView->GetRulerHeight() + 10);
        pView->OnMouseMove(0, point);
        EXPECT_EQ(pBar->GetPaneText(2), m_pPart->FormatTime(std::max(0, pView->ClientToUnits(point).x))) << x;
    }
    EXPECT_NE(pBar->GetPaneText(2), m_pPart->FormatTime(0));
}

// The frame's title names what the view shows after " : ", and nothing when it shows nothing.
TEST_F(MidiViewBaseTest, TheFrameTitleSuffixNamesWhatTheViewShows)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(3);
    ASSERT_NE(pView, nullptr);
    auto* pFrame = dynamic_cast<CChildFrame*>(pView->GetParentFrame());
    ASSERT_NE(pFrame, nullptr);
    const struct
    {
        const char* pszName;
        const char* pszSuffix;
    } cases[] = { { "Flute", " : Flute" }, { "", "" }, { "Track 2", " : Track 2" } };
    for (const auto& c : cases) {
        m_pDoc->SetViewTitleSuffix(pView, c.pszName);
        EXPECT_STREQ(pFrame->m_strTitleSuffix, c.pszSuffix) << c.pszName;
    }
}

TEST_F(MidiViewBaseTest, BoundaryDragsResizeRulerAndMeasures)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(3);
    ASSERT_NE(pView, nullptr);
    const auto drag = [pView](CPoint from, CPoint to) {
        pView->CursorTest(from);
        pView->OnLButtonDown(MK_LBUTTON, from);
        pView->OnMouseMove(MK_LBUTTON, to);
        pView->OnLButtonUp(0, to);
    };
    drag(CPoint(10, 19), CPoint(10, 49));
    EXPECT_EQ(pView->GetRulerHeight(), 50);
    drag(CPoint(10, 49), CPoint(10, 3));
    EXPECT_EQ(pView->GetRulerHeight(), 5);
    drag(CPoint(10, 4), CPoint(10, 20));
    ASSERT_EQ(pView->GetRulerHeight(), 21);

    // Measure 1's end moves to where the mouse is released.
    const int end = pView->UnitsToClient(CPoint(480, 0)).x;
    drag(CPoint(end, 8), CPoint(end + 40, 8));
    EXPECT_NEAR(pView->UnitsToClient(CPoint(480, 0)).x, end + 40, 1);
    EXPECT_NEAR(pView->GetXScale(), double(int(480 * 0.175) + 40) / 480, 1e-9);

    // The header column's edge.
    drag(CPoint(50, 100), CPoint(80, 100));
    EXPECT_EQ(pView->GetHeaderWidth(), 80);

    // A row's lower edge at the header column's edge: the row is resized, the header stays.
    const double sy = pView->GetYScale();
    const CPoint corner(79, pView->GetRulerHeight() + int(256 * sy));
    pView->CursorTest(corner);
    ASSERT_EQ(pView->GetRowBoundary(), 1);
    ASSERT_EQ(pView->GetColumnBoundary(), 0);
    drag(corner, CPoint(corner.x + 30, corner.y + 20));
    EXPECT_EQ(pView->GetHeaderWidth(), 80);
    EXPECT_NEAR(pView->GetYScale(), (256 + int(20 / sy)) * sy / 256, 1e-9);
}

TEST_F(MidiViewBaseTest, BandsZoomSelectAndScrollWhileTheMouseIsOutside)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(24, 500, 240);
    ASSERT_NE(pView, nullptr);
    const CSize client = pView->GetClientSize();

    // A zoom band of 5 x 40 pixels is a click: both scales grow by half.
    CPaletteManager& palette = CPaletteManager::Instance();
    const unsigned mode = palette.GetMode();
    auto* pArea = qobject_cast<QAbstractScrollArea*>(pView->GetSafeHwnd());
    ASSERT_NE(pArea, nullptr);
    QWidget* pViewport = pArea->viewport();
    pViewport->setCursor(Qt::ArrowCursor);
    pView->OnZoomTool();
    ASSERT_TRUE(CMidiViewBase::IsZoomMode());
    ASSERT_EQ(palette.GetCursorResourceId(), UINT(PALETTE_CURSOR_ZOOM));
    const CCursor* pZoomCursor = LoadCursor(nullptr, palette.GetShownCursorId());
    ASSERT_NE(pZoomCursor, nullptr);
    EXPECT_EQ(pViewport->cursor().shape(), pZoomCursor->GetQCursor().shape()) << "the palette's zoom cursor";
    EXPECT_EQ(pViewport->cursor().hotSpot(), pZoomCursor->GetQCursor().hotSpot());
    EXPECT_NE(pViewport->cursor().shape(), Qt::ArrowCursor) << "the zoom cursor shows at once";
    const double sx = pView->GetXScale(), sy = pView->GetYScale();
    const CPoint released(405, 80);
    const CPoint underRelease = pView->ClientToUnits(released);
    pView->OnLButtonDown(MK_LBUTTON, CPoint(400, 40));
    pView->OnMouseMove(MK_LBUTTON, released);
    pView->OnLButtonUp(0, released);
    EXPECT_DOUBLE_EQ(pView->GetXScale(), sx * 1.5);
    EXPECT_DOUBLE_EQ(pView->GetYScale(), sy * 1.5);
    // The time under the release point moves to the middle of the data area.
    const int nDataMiddle = pView->GetHeaderWidth() + (client.cx - pView->GetHeaderWidth()) / 2;
    EXPECT_NEAR(pView->UnitsToClient(underRelease).x, nDataMiddle, 1);

    // A click in the ruler zooms time only, one in the header column rows only; the right button
    // zooms out.
    struct Click
    {
        CPoint point;
        bool bRight;
        double xFactor, yFactor;
    };
    for (const Click& c : { Click { CPoint(300, 10), false, 1.5, 1 },
             Click { CPoint(20, 120), false, 1, 1.5 }, Click { CPoint(300, 120), true, 1 / 1.5, 1 / 1.5 },
             Click { CPoint(300, 10), true, 1 / 1.5, 1 } }) {
        pView->SetScales(sx, sy);
        if (c.bRight) {
            pView->OnRButtonUp(0, c.point);
        } else {
            pView->OnLButtonDown(MK_LBUTTON, c.point);
            pView->OnLButtonUp(0, c.point);
        }
        EXPECT_DOUBLE_EQ(pView->GetXScale(), sx * c.xFactor) << c.point.x << "," << c.point.y;
        EXPECT_DOUBLE_EQ(pView->GetYScale(), sy * c.yFactor) << c.point.x << "," << c.point.y;
    }
    pView->OnZoomTool();
    EXPECT_FALSE(CMidiViewBase::IsZoomMode());
    palette.SetMode(mode);
    pView->SetScales(sx, sy);

    // A rubber band held 40 pixels right of the view scrolls 20 pixels a timer tick to the limit.
    pView->SetScroll(CPoint(0, 0));
    pView->OnLButtonDown(MK_LBUTTON, CPoint(200, 40));
    EXPECT_TRUE(pView->IsDragging());
    pView->mouse = CPoint(client.cx + 40, 60);
    const int limit = pView->GetContentWidth() - (client.cx - pView->GetHeaderWidth());
    ASSERT_GT(limit, 60);
    for (int tick = 1; tick <= 3; ++tick) {
        pView->OnTimer(2);
        EXPECT_EQ(pView->GetScroll().x, 20 * tick);
    }
    for (int i = 0; i < limit; ++i)
        pView->OnTimer(2);
    EXPECT_EQ(pView->GetScroll().x, limit);
    pView->OnLButtonUp(0, pView->mouse);
    EXPECT_FALSE(pView->IsDragging());

    // Shuttle: press, move and release go to the tick, scrub and stop.
    pView->SetScroll(CPoint(0, 0));
    pView->OnShuttle();
    ASSERT_TRUE(CMidiViewBase::IsShuttleOn());
    pView->OnLButtonDown(MK_LBUTTON, CPoint(50 + 35, 40));
    pView->OnMouseMove(MK_LBUTTON, CPoint(50 + 70, 40));
    pView->OnLButtonUp(0, CPoint(50 + 70, 40));
    pView->OnShuttle();
    EXPECT_EQ(pView->shuttle, (std::vector<std::string> { "go 200", "scrub 400", "stop" }));

    // In actual playback a click moves the resume marker, clears the range selection and starts no
    // band.
    CMidiNote* pInRange = AddNote(1, 600, 100);
    pInRange->SetRangeSelected();
    ASSERT_TRUE(pInRange->IsRangeSelected());
    pView->OnSnap(22401);
    pView->SetTimeBase(0);
    pView->OnLButtonDown(MK_LBUTTON, CPoint(50 + 35, 40));
    EXPECT_FALSE(pView->IsDragging());
    pView->OnLButtonUp(0, CPoint(50 + 35, 40));
    EXPECT_EQ(m_pMidi->GetResumeTime(), 200);
    EXPECT_FALSE(pInRange->IsRangeSelected());
}

// Zoom is one palette mode for every view: switched on in a score view and off in a MIDI view (or
// the other way), the mode from before the zoom comes back.
TEST_F(MidiViewBaseTest, TheZoomToolKeepsTheModeBeforeItWithTheScoreViews)
{
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    CPaletteManager& palette = CPaletteManager::Instance();
    const unsigned saved = palette.GetMode();
    if (palette.GetHistory().IsEmpty())
        palette.GetHistory().Push({ int(PALETTE_MODE_INSERT), 16404, 0, 0, 0 });
    const int nKeptMode = palette.GetHistory().Front().nMode;
    const unsigned kScoreToggleFallback = PALETTE_MODE_INSERT;

    palette.SetModeFlags(PALETTE_MODE_MASK, PALETTE_MODE_SELECT);
    palette.ToggleModeBit(PALETTE_MODE_ZOOM, kScoreToggleFallback); // the score view's zoom command
    ASSERT_TRUE(CMidiViewBase::IsZoomMode());
    pView->OnZoomTool();
    EXPECT_EQ(palette.GetMode() & PALETTE_MODE_MASK, unsigned(PALETTE_MODE_SELECT));

    palette.SetModeFlags(PALETTE_MODE_MASK, PALETTE_MODE_DELETE);
    pView->OnZoomTool();
    ASSERT_TRUE(CMidiViewBase::IsZoomMode());
    EXPECT_EQ(palette.GetCursorResourceId(), UINT(PALETTE_CURSOR_ZOOM)) << "the score views' cursor too";
    palette.ToggleModeBit(PALETTE_MODE_ZOOM, kScoreToggleFallback);
    EXPECT_EQ(palette.GetMode() & PALETTE_MODE_MASK, unsigned(PALETTE_MODE_DELETE));

    // Nothing kept but the zoom itself: the MIDI view falls back to the properties mode.
    palette.SetModeFlags(PALETTE_MODE_MASK, PALETTE_MODE_ZOOM);
    palette.SaveModeToHistory();
    pView->OnZoomTool();
    EXPECT_EQ(palette.GetMode() & PALETTE_MODE_MASK, unsigned(PALETTE_MODE_PROPERTIES));
    palette.GetHistory().Front().nMode = nKeptMode;
    palette.SetMode(saved);
}

TEST_F(MidiViewBaseTest, DraggedTimesMoveOrResizeTheWholeNote)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(3);
    ASSERT_NE(pView, nullptr);
    CEditTransaction* pTransaction = m_pMidi->GetEditContext();
    ASSERT_NE(pTransaction, nullptr);
    struct Case
    {
        UINT op;
        int value;
        bool changed;
        int start, duration;
    };
    const Case cases[] = {
        { 44153, 300, true, 130, 170 }, // the new end
        { 44153, 230, false, 130, 100 }, // the end it has
        { 44152, 100, true, 100, 130 }, // the end stays
        { 44154, 500, true, 500, 100 }, // the length stays, into the next measure
        { 44154, 130, false, 130, 100 },
    };
    int nKey = 60;
    for (const Case& c : cases) {
        CMidiNote* pNote = AddNote(1, 130, 100, nKey++);
        // One drag: the caller's group is open from the press to the release.
        pTransaction->BeginGroup(c.op);
        EXPECT_EQ(pView->ChangeEventTime(pNote, c.op, c.value), c.changed) << c.op << " " << c.value;
        EXPECT_EQ(pTransaction->GetGroupNameId(), c.op);
        pTransaction->EndGroup();
        EXPECT_EQ(pNote->GetAbsTime2(), c.start) << c.op << " " << c.value;
        EXPECT_EQ(pNote->GetDuration(), c.duration) << c.op << " " << c.value;
    }
    EXPECT_FALSE(pView->ChangeEventTime(nullptr, 44152, 10));
}

TEST_F(MidiViewBaseTest, ConversionHintShowsForMidiOnlyDocumentsUntilTurnedOff)
{
    ASSERT_TRUE(m_bStarted);
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);
    pSettings->SetHiddenBool(kMidiConversionHintProperty, true);
    CHintCountingFrame::s_nShown = 0;
    // Unchecked, the hint comes back next time; left checked, it stays off.
    CHintCountingFrame::s_nAnswer = 0;
    ASSERT_NE(OpenView(1, 400, 200, RUNTIME_CLASS(CHintCountingFrame)), nullptr);
    EXPECT_EQ(CHintCountingFrame::s_nShown, 1);
    EXPECT_TRUE(pSettings->GetHiddenBool(kMidiConversionHintProperty));
    CHintCountingFrame::s_nAnswer = 1;
    ASSERT_NE(OpenView(1, 400, 200, RUNTIME_CLASS(CHintCountingFrame)), nullptr);
    EXPECT_EQ(CHintCountingFrame::s_nShown, 2);
    EXPECT_FALSE(pSettings->GetHiddenBool(kMidiConversionHintProperty));
    ASSERT_NE(OpenView(1, 400, 200, RUNTIME_CLASS(CHintCountingFrame)), nullptr);
    EXPECT_EQ(CHintCountingFrame::s_nShown, 2);
}

TEST_F(MidiViewBaseTest, ControllerChooserListsTheLanesAndFitsTheRuler)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(1);
    ASSERT_NE(pView, nullptr);
    CGrCtControllerCmb chooser;
    ASSERT_TRUE(chooser.Create(pView, 100, 20));
    // The lanes come from its creation handler, which its map names for WM_CREATE.
    const MessageMapEntry* pCreate
        = AfxFindMessageEntry(CGrCtControllerCmb::GetThisMessageMap()->lpEntries, WM_CREATE, 0, 0);
    ASSERT_NE(pCreate, nullptr);
    EXPECT_EQ(pCreate->nSig, UINT_PTR(13));
    ASSERT_EQ(chooser.GetCount(), 129);
    struct Case
    {
        int index;
        DWORD data;
        const char* text;
    };
    const Case cases[] = {
        { 0, 255, "VELOCITY" },
        { 1, 254, "TEMPO" },
        { 2, 1, " 1 - Modulation" },
        { 4, 3, " 3" },
        { 11, 10, " 10 - Pan" },
        { 65, 64, " 64 - Damper pedal" },
        { 80, 79, " 79 - Sound 10" },
        { 98, 97, " 97 - Data dec" },
        { 101, 100, "100" },
        { 128, 127, "127" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooser.GetItemData(c.index), c.data) << c.index;
        CString text;
        chooser.GetLBText(c.index, text);
        EXPECT_STREQ(text.GetString(), c.text) << c.index;
    }
    for (const auto& [ruler, height] :
        { std::pair { 16, 15 }, { 17, 17 }, { 19, 17 }, { 20, 20 }, { 40, 20 } })
        EXPECT_EQ(CGrCtControllerCmb::ItemHeightForRuler(ruler), height) << ruler;
    chooser.Reposition(100, 20);
    CRect rect;
    chooser.GetWindowRect(&rect);
    EXPECT_EQ(rect.Height(), 20);
    EXPECT_EQ(rect.Width(), 100);
    // It fills the corner above the header column.
    EXPECT_EQ(chooser.GetWidget()->geometry(), QRect(0, 0, 100, 20));
}

// Pixels of the image darker than mid-grey (ink) or lighter (white text), left of and from x.
struct TInkCount
{
    int nDarkBefore = 0;
    int nDark = 0;
    int nLight = 0;
};

TInkCount CountChooserInk(const QImage& image, int x)
{
    TInkCount count;
    for (int py = 0; py < image.height(); ++py)
        for (int px = 0; px < image.width(); ++px) {
            const int gray = qGray(image.pixel(px, py));
            if (gray < 60)
                (px < x ? count.nDarkBefore : count.nDark)++;
            else if (gray > 200)
                count.nLight++;
        }
    return count;
}

TEST_F(MidiViewBaseTest, ControllerChooserDrawsAndSizesItsLanesAndKeepsTheArrow)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(1);
    ASSERT_NE(pView, nullptr);
    CGrCtControllerCmb chooser;
    ASSERT_TRUE(chooser.Create(pView, 200, 20));
    QComboBox* pCombo = chooser.GetComboBox();
    ASSERT_NE(pCombo, nullptr);

    // Item sizes: the chooser's own, in a view and out of one; the list asks them of it.
    MEASUREITEMSTRUCT measure;
    chooser.MeasureItem(&measure);
    EXPECT_EQ(measure.itemWidth, 167u);
    EXPECT_EQ(measure.itemHeight, 15u);
    CGrCtControllerCmb loose;
    MEASUREITEMSTRUCT looseMeasure;
    loose.MeasureItem(&looseMeasure);
    EXPECT_EQ(looseMeasure.itemWidth, 64u);
    EXPECT_EQ(looseMeasure.itemHeight, 12u);
    QStyleOptionViewItem option;
    EXPECT_EQ(pCombo->view()->itemDelegate()->sizeHint(option, pCombo->model()->index(2, 0)), QSize(167, 15));

    // Drawing: the lane's text in black from 5 pixels in; white on the dropped list's highlight.
    const auto draw = [&](DWORD_PTR data, UINT state) {
        QImage image(167, 15, QImage::Format_RGB32);
        image.fill(QColor(128, 128, 128));
        QPainter painter(&image);
        DRAWITEMSTRUCT record;
        record.CtlType = ODT_COMBOBOX;
        record.itemState = state;
        record.hDC = &painter;
        record.rcItem = CRect(0, 0, 167, 15);
        record.itemData = data;
        chooser.DrawItem(&record);
        painter.end();
        return CountChooserInk(image, 5);
    };
    const TInkCount plain = draw(7, 0);
    EXPECT_GT(plain.nDark, 20) << "the text of \" 7 - Volume\"";
    EXPECT_EQ(plain.nDarkBefore, 0) << "the text starts 5 pixels in";
    EXPECT_EQ(plain.nLight, 0);
    EXPECT_EQ(draw(7, ODS_SELECTED).nLight, 0) << "a closed list has no highlight";
    const TInkCount nothing = draw(0, 0);
    EXPECT_EQ(nothing.nDark + nothing.nLight, 0) << "an item without a lane draws nothing";
    pCombo->showPopup();
    QApplication::processEvents();
    ASSERT_TRUE(chooser.GetDroppedState());
    const TInkCount highlighted = draw(255, ODS_SELECTED | ODS_FOCUS);
    EXPECT_GT(highlighted.nLight, 20) << "VELOCITY in white";
    EXPECT_EQ(highlighted.nDark, 0);
    pCombo->hidePopup();
    QApplication::processEvents();

    // The view's lane cursors stop at the chooser: over it the arrow shows.
    pView->GetSafeHwnd()->setCursor(Qt::SizeVerCursor);
    QWidget* pWidget = chooser.GetSafeHwnd();
    QCoreApplication::postEvent(pWidget, new QMQtSetCursorEvent(pWidget->mapToGlobal(QPoint(5, 5))));
    QCoreApplication::sendPostedEvents(pWidget, kQMQtSetCursorEvent);
    EXPECT_TRUE(pWidget->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(pWidget->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(chooser.OnSetCursor(&chooser, HTCLIENT, 0));
    // The cursors end with an application; the chooser, made before, still shows the arrow.
    pWidget->setCursor(Qt::SizeVerCursor);
    ClearCursorCache();
    EXPECT_TRUE(chooser.OnSetCursor(&chooser, HTCLIENT, 0));
    EXPECT_EQ(pWidget->cursor().shape(), Qt::ArrowCursor);
}

TEST(MidiHitRectTest, PiecesChainHighlightTogetherAndHitAtTheirEdges)
{
    // A note over three measures: one piece in each.
    CMidiMeasureRect bars[3] = { { nullptr, nullptr }, { nullptr, nullptr }, { nullptr, nullptr } };
    CMidiRect* pieces[3];
    for (int m = 0; m < 3; ++m) {
        bars[m].SetRect(480 * m, 256, 480 * (m + 1), 512);
        pieces[m] = new CMidiRect(CRect(m == 0 ? 100 : 0, 32, m == 2 ? 200 : 480, 96), nullptr);
        bars[m].AddItem(pieces[m]);
        if (m > 0)
            pieces[m]->LinkAfter(pieces[m - 1]);
    }
    CMidiRect::Highlight(pieces[1], true);
    for (CMidiRect* p : pieces)
        EXPECT_EQ(p->GetHighlightCount(), 1);
    CMidiRect::Highlight(pieces[2], false);
    CMidiRect::Highlight(pieces[0], false);
    for (CMidiRect* p : pieces)
        EXPECT_EQ(p->GetHighlightCount(), 0);
    for (CMidiRect* p : pieces)
        EXPECT_EQ(p->GetChainBounds(), CRect(100, 288, 960 + 200, 352));

    // Overlapping items: the first added wins; every pixel edge counts as inside.
    CMidiMeasureRect bar(nullptr, nullptr);
    bar.SetRect(480, 0, 960, 256);
    auto* pFirst = new CMidiRect(CRect(0, 0, 240, 128), nullptr);
    auto* pSecond = new CMidiRect(CRect(120, 0, 360, 128), nullptr);
    bar.AddItem(pFirst);
    bar.AddItem(pSecond);
    const double sx = 0.5, sy = 0.25;
    struct Case
    {
        CPoint point;
        CMidiRect* expected;
    };
    const Case cases[] = {
        { CPoint(240 + 60, 10), pFirst },
        { CPoint(240, 0), pFirst },
        { CPoint(240 + 120, 32), pFirst },
        { CPoint(240 + 121, 32), pSecond },
        { CPoint(240 + 180, 32), pSecond },
        { CPoint(240 + 181, 32), nullptr },
        { CPoint(239, 10), nullptr },
        { CPoint(300, 33), nullptr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(bar.FindItem(c.point, sx, sy), c.expected) << c.point.x << "," << c.point.y;

    // Removing a piece unlinks its neighbours.
    bars[1].RemoveAllItems();
    EXPECT_EQ(pieces[0]->GetNextPiece(), nullptr);
    EXPECT_EQ(pieces[2]->GetPrevPiece(), nullptr);
}

TEST(MidiHitRectTest, AnEventKeepsOneItemPerViewAndItsItemsOutliveIt)
{
    int viewA = 0, viewB = 0;
    CMidiMeasureRect barA(nullptr, reinterpret_cast<CMidiViewBase*>(&viewA));
    CMidiMeasureRect barB(nullptr, reinterpret_cast<CMidiViewBase*>(&viewB));
    auto pEvent = std::make_unique<CMidiNote>(1);
    auto* pOld = new CMidiRect(CRect(0, 0, 10, 10), pEvent.get());
    auto* pNew = new CMidiRect(CRect(20, 0, 30, 10), pEvent.get());
    auto* pOther = new CMidiRect(CRect(0, 0, 10, 10), pEvent.get());
    barA.AddItem(pOld);
    barA.AddItem(pNew);
    barB.AddItem(pOther);
    EXPECT_EQ(pEvent->GetRect(&viewA), pNew) << "a later registration replaces the earlier one";
    EXPECT_EQ(pEvent->FindViewRect(&viewB), pOther);
    pEvent->RemoveRect(&viewB);
    EXPECT_EQ(pEvent->GetRect(&viewB), nullptr);
    pEvent->SetRect(&viewB, pOther);

    // The event goes first: all its items forget it, the replaced one too, and the views can
    // still clear them.
    pEvent.reset();
    EXPECT_EQ(pOld->GetEvent(), nullptr);
    EXPECT_EQ(pNew->GetEvent(), nullptr);
    EXPECT_EQ(pOther->GetEvent(), nullptr);
    barA.RemoveAllItems();
    barB.RemoveAllItems();
}

TEST(MidiHitRectTest, ChainsDrawAsOneOpenBar)
{
    CMidiMeasureRect bars[2] = { { nullptr, nullptr }, { nullptr, nullptr } };
    bars[0].SetRect(0, 0, 100, 100);
    bars[1].SetRect(100, 0, 200, 100);
    auto* pLeft = new CMidiRect(CRect(50, 10, 100, 30), nullptr);
    auto* pRight = new CMidiRect(CRect(0, 10, 40, 30), nullptr);
    bars[0].AddItem(pLeft);
    bars[1].AddItem(pRight);
    pRight->LinkAfter(pLeft);
    bars[0].m_bOutline = bars[1].m_bOutline = 1;
    CRecordingPaintDevice device(300, 100);
    QPainter painter(&device);
    CLentPainterDC dc(&painter);
    for (CMidiMeasureRect& bar : bars)
        bar.Draw(&dc, 1, 1);
    painter.end();
    std::vector<QRectF> fills;
    for (const TRecordedItem& item : device.ItemsOf(TRecordedItem::Rect))
        fills.push_back(item.rect);
    ASSERT_EQ(fills.size(), 2u);
    // The first piece reaches its neighbour; the last is one pixel narrower.
    EXPECT_EQ(fills[0].toRect(), QRect(QPoint(50, 10), QPoint(99, 29)));
    EXPECT_EQ(fills[1].toRect(), QRect(QPoint(100, 10), QPoint(138, 29)));
    // Outlines: no right edge where a next piece follows, no left edge where one precedes.
    int vertical = 0;
    for (const TRecordedItem& item : device.ItemsOf(TRecordedItem::Line))
        if (item.line.x1() == item.line.x2() && item.line.y1() != item.line.y2())
            ++vertical;
    EXPECT_EQ(vertical, 2);
}

TEST(MidiHitRectTest, ARectangleWithoutMeasureDrawsNothing)
{
    // A row with no measure in this system keeps its place but has nothing to show.
    CMidiMeasureRect empty(nullptr, nullptr);
    empty.SetRect(0, 0, 100, 100);
    CRecordingPaintDevice device(100, 100);
    QPainter painter(&device);
    CLentPainterDC dc(&painter);
    empty.Draw(&dc, 1, 1);
    painter.end();
    EXPECT_TRUE(device.ItemsOf(TRecordedItem::Rect).empty());
    EXPECT_TRUE(device.ItemsOf(TRecordedItem::Line).empty());
    EXPECT_EQ(empty.FindItem(CPoint(50, 50), 1, 1), nullptr);
}

// The fill takes the highlight colour while the item is highlighted or its event selected; a
// range-selected event is framed with a two-pixel pen in the outline colour.
TEST(MidiHitRectTest, HighlightSelectionAndRangeSelectionChooseColourAndFrame)
{
    const QColor fill(0, 0, 255), highlight(0, 255, 0), outline(10, 20, 30);
    struct Case
    {
        const char* pszWhat;
        bool bHighlight, bSelected, bRangeSelected;
        int bOutline;
        QColor expectedFill;
        bool bFramed;
    };
    const Case cases[] = {
        { "plain", false, false, false, 0, fill, false },
        { "highlighted", true, false, false, 0, highlight, false },
        { "selected", false, true, false, 0, highlight, false },
        { "range selected", false, false, true, 0, fill, true },
        { "range selected with the outline flag", false, false, true, 1, fill, true },
        { "outline flag only: the measure's pen", false, false, false, 1, fill, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CMidiObject event;
        if (c.bSelected)
            event.Select();
        if (c.bRangeSelected)
            event.SetRangeSelected();
        CMidiMeasureRect bar(nullptr, nullptr);
        bar.SetRect(0, 0, 100, 100);
        bar.m_bOutline = c.bOutline;
        auto* pItem = new CMidiRect(CRect(10, 10, 60, 30), &event);
        pItem->m_crFill = RGB(0, 0, 255);
        pItem->m_crOutline = RGB(10, 20, 30);
        bar.AddItem(pItem);
        if (c.bHighlight)
            CMidiRect::Highlight(pItem, true);
        CRecordingPaintDevice device(200, 200);
        QPainter painter(&device);
        {
            CLentPainterDC dc(&painter);
            bar.Draw(&dc, 1, 1);
        }
        painter.end();
        // The box comes first (a framed one is then also stroked).
        const auto fills = device.ItemsOf(TRecordedItem::Rect);
        ASSERT_FALSE(fills.empty());
        EXPECT_EQ(fills.front().brush, c.expectedFill);
        int nFrameEdges = 0;
        for (const TRecordedItem& item : device.ItemsOf(TRecordedItem::Line)) {
            if (item.penWidth == 2 && item.pen == outline)
                ++nFrameEdges;
        }
        EXPECT_EQ(nFrameEdges, c.bFramed ? 4 : 0);
        bar.RemoveAllItems();
    }
}

// A measure that repeats the one before shows the music font's repeat sign, centred, in place of
// its items.
TEST_F(MidiViewBaseTest, RepeatedMeasuresShowTheRepeatSignInsteadOfTheirItems)
{
    ASSERT_NE(OpenView(), nullptr);
    CMidiMeasure* pMeasure = m_pPart->GetTrack(1)->GetFirstMeasure();
    ASSERT_NE(pMeasure, nullptr);
    for (const bool bRepeat : { true, false }) {
        pMeasure->SetRepeatLast(bRepeat);
        CMidiMeasureRect bar(pMeasure, nullptr);
        bar.SetRect(100, 0, 300, 320);
        bar.AddItem(new CMidiRect(CRect(10, 10, 60, 30), nullptr));
        CRecordingPaintDevice device(400, 400);
        QPainter painter(&device);
        std::vector<TRecordedText> texts;
        {
            CRecordingDC dc(&painter);
            bar.Draw(&dc, 1, 0.5);
            texts = dc.texts;
        }
        painter.end();
        const size_t nFills = device.ItemsOf(TRecordedItem::Rect).size();
        if (!bRepeat) {
            EXPECT_TRUE(texts.empty());
            EXPECT_EQ(nFills, 1u);
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].bytes, std::string("\x8B"));
        EXPECT_EQ(texts[0].face, "Tavenu12");
        EXPECT_EQ(texts[0].x, 200);
        EXPECT_EQ(texts[0].y, 80);
        EXPECT_EQ(nFills, 0u);
    }
    pMeasure->SetRepeatLast(false);
}

TEST(MidiHitRectTest, ProgramChangeMarkerPointsDownAtItsTime)
{
    CMidiMeasureRect bar(nullptr, nullptr);
    bar.SetRect(480, 0, 960, 256);
    auto* pMarker = new CMidiPChRect(CRect(120, 0, 121, 256), nullptr);
    bar.AddItem(pMarker);
    const double sx = 0.5, sy = 0.25; // a 64-pixel band: half width 32 about x = 300
    EXPECT_EQ(pMarker->GetMarkerBounds(sx, sy), CRect(268, 0, 332, 64));
    struct Case
    {
        CPoint point;
        bool hit;
    };
    for (const Case& c : { Case { { 300, 63 }, true }, Case { { 300, 0 }, true }, Case { { 280, 24 }, true },
             Case { { 280, 25 }, false }, Case { { 333, 0 }, false }, Case { { 300, -1 }, false } })
        EXPECT_EQ(pMarker->HitMarker(c.point, sx, sy), c.hit) << c.point.x << "," << c.point.y;
}

// --- The file settings dialog ----------------------------------------------------------------------

CMidiFileDialog* FileDialogOf(QWidget* pModal)
{
    auto* pWindow = qobject_cast<QMQtDialog*>(pModal);
    return pWindow ? dynamic_cast<CMidiFileDialog*>(pWindow->GetDialog()) : nullptr;
}

// Replaces the tempo text by typing, as the user does after the field selected its text.
void TypeTempo(CMidiFileDialog& dialog, QLineEdit& edit, const QString& keys)
{
    dialog.OnSetFocusTempo();
    for (const QChar c : keys) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&edit, &press);
    }
}

TEST_F(MidiViewBaseTest, FileSettingsOpenWithTheDocumentAndEditTheTempo)
{
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    auto* pTempo = dynamic_cast<CMidiTempo*>(m_pMidi->GetTempoEvent());
    ASSERT_NE(pTempo, nullptr);
    pTempo->SetBpm(120);

    struct Opened
    {
        QString numerator, denominator, key, timeBase, tempo;
        bool bMajor = false;
        int nSlider = 0;
    } opened;
    test::ModalCloser look([&](QWidget* pModal) {
        opened.numerator = Child<QComboBox>(pModal, "comboBoxTimeSignNum")->currentText();
        opened.denominator = Child<QComboBox>(pModal, "comboBoxTimeSignDen")->currentText();
        opened.key = Child<QComboBox>(pModal, "comboBoxKeySign")->currentText();
        opened.timeBase = Child<QComboBox>(pModal, "comboBoxTimeBase")->currentText();
        opened.tempo = Child<QLineEdit>(pModal, "lineEdit")->text();
        opened.bMajor = Child<QRadioButton>(pModal, "radioButtonMajor")->isChecked();
        opened.nSlider = Child<QScrollBar>(pModal, "scrollBar")->value();
        test::ModalCloser::closeWidget(pModal);
    });
    pView->EditFileSettings(m_pPart, nullptr);
    ASSERT_TRUE(look.acted());
    EXPECT_EQ(opened.numerator, "4");
    EXPECT_EQ(opened.denominator, "4");
    EXPECT_EQ(opened.key, "No Key Signature");
    EXPECT_TRUE(opened.bMajor);
    EXPECT_EQ(opened.timeBase, "120");
    EXPECT_EQ(opened.tempo, "120");
    EXPECT_EQ(opened.nSlider, 120);

    // What typing and leaving the field, or the slider, leave in the edit and the slider. A tempo
    // below 4 or above 60,000,000 cannot be stored in a file and is clamped.
    struct Case
    {
        const char* keys;
        bool bLeave;
        int nAction; // a slider action after the typing, -1 none
        const char* text;
        int nMin, nMax, nPos;
    };
    const Case cases[] = {
        { "400", true, -1, "400", 20, 400, 400 },
        { "5", true, -1, "5", 5, 300, 5 },
        { "0", false, -1, "120", 20, 300, 120 },
        { "12a", false, -1, "12", 20, 300, 120 },
        { "2", true, -1, "4", 4, 300, 4 },
        { "99999999999", true, -1, "60000000", 20, 60000000, 60000000 },
        { "295", true, QAbstractSlider::SliderPageStepAdd, "300", 20, 300, 300 },
        { "25", true, QAbstractSlider::SliderPageStepSub, "20", 20, 300, 20 },
        { "150", true, QAbstractSlider::SliderToMaximum, "300", 20, 300, 300 },
    };
    for (const Case& c : cases) {
        QString text;
        int nMin = 0, nMax = 0, nPos = 0;
        test::ModalCloser edit([&](QWidget* pModal) {
            CMidiFileDialog* pDialog = FileDialogOf(pModal);
            auto* pEdit = Child<QLineEdit>(pModal, "lineEdit");
            auto* pBar = Child<QScrollBar>(pModal, "scrollBar");
            if (pDialog && pEdit && pBar) {
                TypeTempo(*pDialog, *pEdit, c.keys);
                if (c.bLeave)
                    pDialog->OnKillFocusTempo();
                if (c.nAction >= 0)
                    pBar->triggerAction(QAbstractSlider::SliderAction(c.nAction));
                text = pEdit->text();
                nMin = pBar->minimum();
                nMax = pBar->maximum();
                nPos = pBar->value();
            }
            test::ModalCloser::closeWidget(pModal);
        });
        pView->EditFileSettings(m_pPart, nullptr);
        ASSERT_TRUE(edit.acted()) << c.keys;
        EXPECT_EQ(text, QString(c.text)) << c.keys;
        EXPECT_EQ(nMin, c.nMin) << c.keys;
        EXPECT_EQ(nMax, c.nMax) << c.keys;
        EXPECT_EQ(nPos, c.nPos) << c.keys;
    }
    EXPECT_EQ(m_pMidi->GetDivision(), 120);
}

// An emptied tempo at OK is no integer: the dialog says so, stays open and changes nothing.
TEST_F(MidiViewBaseTest, FileSettingsRefuseAnEmptyTempo)
{
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    CUndoStack& undo = m_pDoc->GetUndoStack();
    const int nSteps = undo.GetUndoCount();
    QString message;
    bool bStillOpen = false;
    test::ModalCloser refuse([&](QWidget* pModal) {
        Child<QLineEdit>(pModal, "lineEdit")->setText(QString());
        test::ModalCloser box([&](QWidget* pBox) {
            if (auto* pLabel = pBox->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                message = pLabel->text();
            test::ModalCloser::closeWidget(pBox);
        });
        PressOk(pModal);
        bStillOpen = pModal->isVisible();
        test::ModalCloser::closeWidget(pModal);
    });
    pView->EditFileSettings(m_pPart, nullptr);
    ASSERT_TRUE(refuse.acted());
    EXPECT_TRUE(bStillOpen);
    EXPECT_EQ(message, QStringLiteral("Please enter an integer"));
    EXPECT_EQ(undo.GetUndoCount(), nSteps);
}

TEST_F(MidiViewBaseTest, FileSettingsRefuseABadTimeBaseAndApplyAsOneUndoStep)
{
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    m_pMidi->SetDivision(120);

    // A time base the document cannot take keeps the dialog open with the range message.
    for (const char* timeBase : { "0", "abc", "20000", "12a" }) {
        QString message;
        bool bStillOpen = false;
        test::ModalCloser refuse([&](QWidget* pModal) {
            Child<QComboBox>(pModal, "comboBoxTimeBase")->setCurrentText(timeBase);
            test::ModalCloser box([&](QWidget* pBox) {
                message = pBox->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))
                    ? pBox->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text()
                    : QString();
                test::ModalCloser::closeWidget(pBox);
            });
            PressOk(pModal);
            bStillOpen = pModal->isVisible();
            test::ModalCloser::closeWidget(pModal);
        });
        pView->EditFileSettings(m_pPart, nullptr);
        ASSERT_TRUE(refuse.acted()) << timeBase;
        EXPECT_TRUE(bStillOpen) << timeBase;
        EXPECT_TRUE(message.contains("between 1 and 16383")) << timeBase << " " << message.toStdString();
        EXPECT_EQ(m_pMidi->GetDivision(), 120) << timeBase;
    }

    // Each case is applied as one step, whose undo restores meter and division; a list without
    // selection leaves the meter alone.
    struct Case
    {
        int nNumerator, nDenominator; // list indexes, -1 no selection
        int nKeyIndex;
        bool bMinor;
        const char* timeBase;
        int nExpectNumerator, nExpectDenominator, nExpectKey, nExpectDivision;
    };
    const Case cases[] = {
        { 2, 3, 4, true, "100", 3, 8, -3, 100 },
        { -1, 1, 9, false, "240", 4, 4, 2, 240 },
        { 5, -1, 7, false, "480", 4, 4, 0, 480 },
    };
    for (const Case& c : cases) {
        test::ModalCloser apply([&](QWidget* pModal) {
            Child<QComboBox>(pModal, "comboBoxTimeSignNum")->setCurrentIndex(c.nNumerator);
            Child<QComboBox>(pModal, "comboBoxTimeSignDen")->setCurrentIndex(c.nDenominator);
            Child<QComboBox>(pModal, "comboBoxKeySign")->setCurrentIndex(c.nKeyIndex);
            Child<QRadioButton>(pModal, c.bMinor ? "radioButtonMinor" : "radioButtonMajor")->setChecked(true);
            Child<QComboBox>(pModal, "comboBoxTimeBase")->setCurrentText(c.timeBase);
            PressOk(pModal);
        });
        pView->EditFileSettings(m_pPart, nullptr);
        ASSERT_TRUE(apply.acted()) << c.timeBase;
        CMidiSystem* pSystem = m_pPart->GetFirstSystem();
        EXPECT_EQ(pSystem->GetNumerator(), c.nExpectNumerator) << c.timeBase;
        EXPECT_EQ(pSystem->GetDenominator(), c.nExpectDenominator) << c.timeBase;
        for (int nSlot = 0; nSlot < 2; ++nSlot) {
            const CMidiMetaKeySignature* pKey = pSystem->GetKeySignature(nSlot);
            ASSERT_NE(pKey, nullptr) << c.timeBase;
            EXPECT_EQ(pKey->GetKey(), c.nExpectKey) << c.timeBase;
            EXPECT_EQ(pKey->IsMinor(), c.bMinor) << c.timeBase;
        }
        EXPECT_EQ(m_pMidi->GetDivision(), c.nExpectDivision) << c.timeBase;
        CUndoStack& undo = m_pDoc->GetUndoStack();
        ASSERT_TRUE(undo.CanUndo()) << c.timeBase;
        EXPECT_EQ(undo.GetGroup(undo.GetUndoCount() - 1)->GetNameId(), UINT(kChangeFileSettingsGroupId))
            << c.timeBase;

        pView->OnUndo();
        pSystem = m_pPart->GetFirstSystem();
        EXPECT_EQ(pSystem->GetNumerator(), 4) << c.timeBase;
        EXPECT_EQ(pSystem->GetDenominator(), 4) << c.timeBase;
        EXPECT_EQ(m_pMidi->GetDivision(), 120) << c.timeBase;
    }
}

TEST_F(MidiViewBaseTest, FileSettingsOnATrackSetTheKeyOfThatTrackOnly)
{
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    test::ModalCloser apply([&](QWidget* pModal) {
        Child<QComboBox>(pModal, "comboBoxKeySign")->setCurrentIndex(10);
        PressOk(pModal);
    });
    pView->EditFileSettings(m_pPart, m_pPart->GetTrack(1));
    ASSERT_TRUE(apply.acted());
    const CMidiSystem* pSystem = m_pPart->GetFirstSystem();
    const CMidiMetaKeySignature* pSecond = pSystem->GetKeySignature(1);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond->GetKey(), 3);
    const CMidiMetaKeySignature* pFirst = pSystem->GetKeySignature(0);
    EXPECT_TRUE(!pFirst || pFirst->GetKey() == 0);
}

TEST_F(MidiViewBaseTest, FileAndMeasureSettingsBreakALinkedScorePartAgain)
{
    CTwoRowMidiView* pView = OpenScoreView();
    ASSERT_NE(pView, nullptr);
    CPart* pScorePart = m_pPart->GetScorePart();
    ASSERT_NE(pScorePart, nullptr);
    const std::function<void()> edits[] = {
        [&] { pView->EditFileSettings(m_pPart, nullptr); },
        [&] { pView->EditSystemProperties(m_pPart->GetFirstSystem()); },
    };
    for (const auto& edit : edits) {
        m_pDoc->GetScore()->Reformat(nullptr);
        ASSERT_FALSE(pScorePart->GetPages().empty());
        // A mark on the laid-out page: only a new breaking of the part replaces the page.
        pScorePart->GetPages().front()->DeferLayout();
        test::ModalCloser accept([](QWidget* pModal) { PressOk(pModal); });
        edit();
        ASSERT_TRUE(accept.acted());
        ASSERT_FALSE(pScorePart->GetPages().empty());
        EXPECT_FALSE(pScorePart->GetPages().front()->IsLayoutPending());
    }
}

// The identification system chosen in the file settings goes into the score outside the undo
// group: undoing the settings keeps it.
TEST_F(MidiViewBaseTest, FileSettingsStoreTheIdentificationSystemInTheScoreBeyondUndo)
{
    CTwoRowMidiView* pView = OpenScoreView();
    ASSERT_NE(pView, nullptr);
    CScore* pScore = m_pDoc->GetScore();
    ASSERT_NE(pScore, nullptr);
    ASSERT_NE(pScore->GetInstrumentTemplates().GetInstrumentScheme(), 6);
    const int nDrums = pScore->GetInstrumentTemplates().GetDrumScheme();
    CUndoStack& undo = m_pDoc->GetUndoStack();
    const int nSteps = undo.GetUndoCount();
    QString chosen;
    test::ModalCloser accept([&chosen](QWidget* pModal) {
        auto* pSystems = Child<QComboBox>(pModal, "comboBoxIdSystem");
        ASSERT_NE(pSystems, nullptr);
        ASSERT_EQ(pSystems->count(), 7);
        pSystems->setCurrentIndex(6);
        chosen = pSystems->currentText();
        Child<QComboBox>(pModal, "comboBoxTimeSignNum")->setCurrentIndex(2); // something to undo
        PressOk(pModal);
    });
    pView->EditFileSettings(m_pPart, nullptr);
    ASSERT_TRUE(accept.acted());
    EXPECT_EQ(chosen, "Custom");
    EXPECT_EQ(pScore->GetInstrumentTemplates().GetInstrumentScheme(), 6);
    EXPECT_EQ(pScore->GetInstrumentTemplates().GetDrumScheme(), nDrums);
    ASSERT_EQ(undo.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(undo.GetGroup(undo.GetUndoCount() - 1)->GetNameId(), UINT(kChangeFileSettingsGroupId));
    pView->OnUndo();
    EXPECT_EQ(undo.GetUndoCount(), nSteps);
    EXPECT_EQ(pScore->GetInstrumentTemplates().GetInstrumentScheme(), 6);
}

TEST_F(MidiViewBaseTest, FileAndMeasureSettingsRebindEventsToTheirProgramChangesInTheSameStep)
{
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        UINT nGroupId;
    };
    const Case cases[] = {
        { "file settings", [&] { pView->EditFileSettings(m_pPart, nullptr); },
            UINT(kChangeFileSettingsGroupId) },
        { "measure properties", [&] { pView->EditSystemProperties(m_pPart->GetFirstSystem()); },
            UINT(kChangeSystemGroupId) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TStaleBinding b = AddStaleBinding(240);
        CUndoStack& undo = m_pDoc->GetUndoStack();
        const int nSteps = undo.GetUndoCount();
        test::ModalCloser accept([](QWidget* pModal) { PressOk(pModal); });
        c.edit();
        ASSERT_TRUE(accept.acted());
        EXPECT_EQ(b.pNote->GetInstrument(), b.pRuling);
        ASSERT_EQ(undo.GetUndoCount(), nSteps + 1);
        EXPECT_EQ(undo.GetGroup(undo.GetUndoCount() - 1)->GetNameId(), c.nGroupId);
        pView->OnUndo();
        EXPECT_EQ(b.pNote->GetInstrument(), b.pStale);
    }
}

// Only the tempo changed: one step named for the measure properties; the meter stays as it was and
// the bar gets no time signature of its own.
TEST_F(MidiViewBaseTest, AMeasureDialogChangingOnlyTheTempoLeavesTheMeterAlone)
{
    CTwoRowMidiView* pView = OpenView(3, 900);
    ASSERT_NE(pView, nullptr);
    CMidiSystem* pSecond = m_pPart->GetFirstSystem()->GetNext();
    ASSERT_NE(pSecond, nullptr);
    ASSERT_EQ(pSecond->GetTimeSignatureEvent(), nullptr);
    const auto& row = pView->GetRows()[size_t(pView->GetFirstRow())];
    ASSERT_EQ(row.size(), 3u);
    const CPoint overSecond(
        pView->GetHeaderWidth() + int(row[1]->left * pView->GetXScale()) + 2 - pView->GetScroll().x,
        pView->GetRulerHeight() / 2);
    CUndoStack& undo = m_pDoc->GetUndoStack();
    const int nSteps = undo.GetUndoCount();
    test::ModalCloser edit([](QWidget* pModal) {
        auto* pEdit = Child<QLineEdit>(pModal, "lineEdit");
        pEdit->setText("100");
        PressOk(pModal);
    });
    pView->OnLButtonDblClk(0, overSecond);
    MidiViewSettle();
    ASSERT_TRUE(edit.acted());
    ASSERT_EQ(undo.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(undo.GetGroup(undo.GetUndoCount() - 1)->GetNameId(), UINT(kChangeSystemGroupId));
    EXPECT_EQ(pSecond->GetNumerator(), 4);
    EXPECT_EQ(pSecond->GetDenominator(), 4);
    EXPECT_EQ(pSecond->GetTimeSignatureEvent(), nullptr);
    auto* pTempo = dynamic_cast<CMidiTempo*>(m_pMidi->FindTempoAt(pSecond->GetStartTime() + 1));
    ASSERT_NE(pTempo, nullptr);
    EXPECT_EQ(pTempo->GetBpm(), 100);
}

TEST_F(MidiViewBaseTest, RulerDoubleClickEditsTheMeasuresSystem)
{
    CTwoRowMidiView* pView = OpenView(3, 900);
    ASSERT_NE(pView, nullptr);
    CMidiSystem* pThird = m_pPart->GetFirstSystem()->GetNext()->GetNext();
    ASSERT_NE(pThird, nullptr);
    pThird->SetTimeSignature(3, 4, 24, 8);
    pThird->ChangeTempo(nullptr, CMidiTempo::ConvertTempo(90));
    pThird->SetKeySignature(0, 2, false);
    pView->OnUpdate(nullptr, 0, nullptr);
    const auto& row = pView->GetRows()[size_t(pView->GetFirstRow())];
    ASSERT_EQ(row.size(), 3u);
    const CPoint overThird(
        pView->GetHeaderWidth() + int(row[2]->left * pView->GetXScale()) + 2 - pView->GetScroll().x,
        pView->GetRulerHeight() / 2);

    struct Opened
    {
        QString title, numerator, denominator, key, tempo, restored;
        bool bMajor = false;
        bool bSelectedAtOnce = true;
        bool bSelectedLater = false;
    } opened;
    test::ModalCloser look([&](QWidget* pModal) {
        opened.title = pModal->windowTitle();
        // Its size once came from a minimum width and cut its labels short.
        const QStringList cut = TextsCutShort(*pModal);
        EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
        opened.numerator = Child<QComboBox>(pModal, "comboBoxTimeSignNum")->currentText();
        opened.denominator = Child<QComboBox>(pModal, "comboBoxTimeSignDen")->currentText();
        opened.key = Child<QComboBox>(pModal, "comboBoxKeySign")->currentText();
        opened.bMajor = Child<QRadioButton>(pModal, "radioButtonMajor")->isChecked();
        auto* pEdit = Child<QLineEdit>(pModal, "lineEdit");
        opened.tempo = pEdit->text();
        // The focus selects the text only after the click that gave it has been handled.
        auto* pWindow = qobject_cast<QMQtDialog*>(pModal);
        auto* pDialog = pWindow ? dynamic_cast<CMidiTempoDialog*>(pWindow->GetDialog()) : nullptr;
        if (pDialog) {
            pEdit->deselect();
            pDialog->OnSetFocusTempo();
            opened.bSelectedAtOnce = pEdit->hasSelectedText();
            QCoreApplication::processEvents();
            opened.bSelectedLater = pEdit->selectedText() == pEdit->text();
            // A text the field refuses is replaced by the stored tempo when the field is left.
            pEdit->setText(QStringLiteral("x"));
            pDialog->OnKillFocusTempo();
            opened.restored = pEdit->text();
            // A select-all still queued when the dialog closes never runs on it.
            pDialog->OnSetFocusTempo();
        }
        Child<QComboBox>(pModal, "comboBoxTimeSignNum")->setCurrentIndex(4);
        PressOk(pModal);
    });
    pView->OnLButtonDblClk(0, overThird);
    MidiViewSettle();
    ASSERT_TRUE(look.acted());
    EXPECT_EQ(opened.title, "Measure Properties");
    EXPECT_EQ(opened.numerator, "3");
    EXPECT_EQ(opened.denominator, "4");
    EXPECT_EQ(opened.key, "2 sharps");
    EXPECT_TRUE(opened.bMajor);
    EXPECT_EQ(opened.tempo, "90");
    EXPECT_FALSE(opened.bSelectedAtOnce);
    EXPECT_TRUE(opened.bSelectedLater);
    EXPECT_EQ(opened.restored, "90");

    EXPECT_EQ(pThird->GetNumerator(), 5);
    EXPECT_EQ(m_pPart->GetFirstSystem()->GetNumerator(), 4);
    CUndoStack& undo = m_pDoc->GetUndoStack();
    ASSERT_TRUE(undo.CanUndo());
    EXPECT_EQ(undo.GetGroup(undo.GetUndoCount() - 1)->GetNameId(), UINT(kChangeSystemGroupId));
    pView->OnUndo();
    EXPECT_EQ(pThird->GetNumerator(), 3);

    // In actual playback times no measure dialog opens; the corner still opens the file settings.
    pView->SetTimeBase(0);
    {
        test::ModalCloser none({}, 200);
        pView->OnLButtonDblClk(0, overThird);
        EXPECT_FALSE(none.acted());
    }
    test::ModalCloser corner;
    pView->OnLButtonDblClk(0, CPoint(2, 2));
    ASSERT_TRUE(corner.acted());
    EXPECT_EQ(corner.seenTitle(), "File Settings");
}

TEST_F(MidiViewBaseTest, DoubleClickOnAnItemEditsItsEventWhereTheItemIsDrawn)
{
    CTwoRowMidiView* pView = OpenView(3);
    ASSERT_NE(pView, nullptr);
    pView->SetXScale(0.25);
    CMidiNote* pNote = AddNote(1, 120, 80); // content x 30 to 50, y 72 to 88
    pView->OnUpdate(nullptr, 0, nullptr);
    const CPoint onNote(pView->GetHeaderWidth() + 40, pView->GetRulerHeight() + 80);
    pView->CursorTest(onNote);
    ASSERT_NE(pView->GetHotItem(), nullptr);
    ASSERT_EQ(pView->GetHotItem()->GetEvent(), pNote);

    // A note is drawn below the ruler: there it opens the event's editor, in the ruler the
    // measure's properties still open while the note stays hot.
    struct Case
    {
        CPoint point;
        bool bEventEditor;
    };
    const Case cases[] = { { onNote, true }, { CPoint(onNote.x, pView->GetRulerHeight() / 2), false } };
    for (const Case& c : cases) {
        bool bEventEditor = false;
        test::ModalCloser closer([&](QWidget* pModal) {
            auto* pWindow = qobject_cast<QMQtDialog*>(pModal);
            bEventEditor = pWindow && dynamic_cast<CMidiEventDialog*>(pWindow->GetDialog());
            test::ModalCloser::closeWidget(pModal);
        });
        pView->OnLButtonDblClk(0, c.point);
        MidiViewSettle();
        ASSERT_TRUE(closer.acted()) << c.bEventEditor;
        EXPECT_EQ(bEventEditor, c.bEventEditor);
    }
}

TEST_F(MidiViewBaseTest, SynchronizedViewsOfOnePartScrollTheTickToTheLeftEdge)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pSender = OpenView(400, 500, 240);
    ASSERT_NE(pSender, nullptr);
    CTwoRowMidiView* pReceiver = OpenAnotherView(pSender, 500, 240);
    ASSERT_NE(pReceiver, nullptr);
    pSender->SetXScale(0.5);
    pReceiver->SetXScale(0.25);
    pReceiver->SetScrollSizes(
        CSize(pReceiver->GetContentWidth(), pReceiver->GetContentHeight()), CSize(16, 16));
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);
    const bool bBefore = pSettings->GetHiddenBool(kMidiSyncViewsProperty);
    auto scrollSender = [&](int x) {
        pSender->SetScroll(CPoint(x, 0));
        pSender->OnHScroll(SB_ENDSCROLL, 0, nullptr);
    };

    // With the setting off nothing is sent.
    pSettings->SetHiddenBool(kMidiSyncViewsProperty, false);
    scrollSender(300);
    EXPECT_EQ(pReceiver->GetScroll().x, 0);

    // On: 300 px at 0.5 px a tick is tick 600, which is 150 px at 0.25, at the left edge exactly
    // although the lines are 16 pixels; the vertical position stays. The sender is not told its own
    // position back.
    pSettings->SetHiddenBool(kMidiSyncViewsProperty, true);
    pReceiver->SetScroll(CPoint(0, 40));
    const int nReceiverY = pReceiver->GetScroll().y;
    scrollSender(300);
    EXPECT_EQ(pReceiver->GetScroll().x, 150);
    EXPECT_EQ(pReceiver->GetScroll().y, nReceiverY);
    EXPECT_EQ(pSender->GetScroll().x, 300);

    // Another part's time or no time moves nothing; the setting is the sender's alone.
    pSettings->SetHiddenBool(kMidiSyncViewsProperty, false);
    CSynchronizeHint other(m_pPart->GetIndex() + 1, 4000);
    pReceiver->OnUpdate(pSender, 11, &other);
    CSynchronizeHint none(m_pPart->GetIndex(), -1);
    pReceiver->OnUpdate(pSender, 11, &none);
    EXPECT_EQ(pReceiver->GetScroll().x, 150);
    CSynchronizeHint same(m_pPart->GetIndex(), 4000);
    pReceiver->OnUpdate(pSender, 11, &same);
    EXPECT_EQ(pReceiver->GetScroll().x, std::min(1000, pReceiver->GetDeviceScrollMax(SB_HORZ)));
    const int nSynced = pReceiver->GetScroll().x;

    // Code 11 with another kind of object is no hint; tick 0 is the start; a time past the end
    // stops at the end of the scrolling range.
    pReceiver->OnUpdate(pSender, 11, pSender);
    EXPECT_EQ(pReceiver->GetScroll().x, nSynced);
    CSynchronizeHint start(m_pPart->GetIndex(), 0);
    pReceiver->OnUpdate(pSender, 11, &start);
    EXPECT_EQ(pReceiver->GetScroll().x, 0);
    pReceiver->SetScroll(CPoint(1 << 20, 0));
    const int nRangeEnd = pReceiver->GetScroll().x;
    ASSERT_GT(nRangeEnd, 0);
    pReceiver->SetScroll(CPoint(0, 0));
    CSynchronizeHint pastTheEnd(m_pPart->GetIndex(), 1 << 24);
    pReceiver->OnUpdate(pSender, 11, &pastTheEnd);
    EXPECT_EQ(pReceiver->GetScroll().x, nRangeEnd);
    pSettings->SetHiddenBool(kMidiSyncViewsProperty, bBefore);
}

// A track view whose track is gone, and an overview whose part is gone, keep their place when
// another view of the part synchronises; with their track or part they follow it.
TEST_F(MidiViewBaseTest, ViewsWithoutTheirTrackOrPartIgnoreSynchronisation)
{
    ASSERT_TRUE(m_bStarted);
    struct Case
    {
        const char* what;
        const CRuntimeClass* pViewClass;
        std::function<void(CMidiViewBase*, CMidiPart*)> show; // a null part takes the track or part away
    };
    const auto showTrack = [](CMidiViewBase* pView, CMidiPart* pPart) {
        dynamic_cast<CMidiPerTrackView*>(pView)->SetTrack(pPart ? pPart->GetTrack(1) : nullptr);
    };
    const Case cases[] = {
        { "piano roll", RUNTIME_CLASS(CMidiPianoRoll), showTrack },
        { "controller lanes", RUNTIME_CLASS(CMidiControllersView), showTrack },
        { "overview", RUNTIME_CLASS(CMidiOverView),
            [](CMidiViewBase* pView, CMidiPart* pPart) { pView->SetPart(pPart); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* pView = dynamic_cast<CMidiViewBase*>(
            OpenFrame(20, 700, 300, RUNTIME_CLASS(CMidiBaseFrame), c.pViewClass));
        ASSERT_NE(pView, nullptr);
        const int nPart = m_pPart->GetIndex();
        c.show(pView, m_pPart);
        pView->SetXScale(0.25);
        m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
        MidiViewSettle();
        pView->SetScroll(CPoint(0, 0));
        CSynchronizeHint hint(nPart, 4000);
        pView->OnUpdate(nullptr, 11, &hint);
        const int nFollowed = pView->GetScroll().x;
        EXPECT_GT(nFollowed, 0) << "with its track or part the view follows";
        pView->SetScroll(CPoint(0, 0));
        c.show(pView, nullptr);
        pView->OnUpdate(nullptr, 11, &hint);
        EXPECT_EQ(pView->GetScroll().x, 0);
    }
}

} // namespace
} // namespace qm::test
