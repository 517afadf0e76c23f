// MIDI view benchmarks: rebuilding the display list, a full repaint at 1920 x 1080 and one mouse
// move (cursor test and move handling) over a part of 500 measures with eight notes each; and the
// piano roll's layout rebuild, full repaint and mouse move over a track of 10,000 notes, all
// visible at 1920 x 1080; hint 0 to every MIDI view of a 500-measure, 8-track, 20,000-note part; and
// the event list over a track of 100,000 notes: a refill, a scroll step, a wheel page (neither may
// refill) and handing 50,000 selected lines to the document; the MIDI console's 64 channel rows.
#include "framework/docview/doctemplate.h"
#include "framework/docview/document.h"
#include "framework/gdi/dc.h"
#include "framework/io/macpreferences.h"
#include "midi/model/midi.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "midi/ui/midiconsole.h"
#include "midi/ui/midieventlist.h"
#include "midi/ui/midiframe.h"
#include "midi/ui/midimeasurerect.h"
#include "midi/ui/midipianoroll.h"
#include "midi/ui/midirect.h"
#include "midi/ui/midiviewbase.h"
#include "midi/ui/midiviews.h"
#include "settings/propertiesowner.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"
#include "shell/tests/quietstartprofile.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QWheelEvent>

#include <memory>

namespace qm {

// Two rows, one per track, each note one item in its measure.
class CBenchMidiView : public CMidiViewBase
{
    // The document template creates this view from its RUNTIME_CLASS, so the class needs dynamic
    // creation; IMPLEMENT_DYNCREATE below is the other half of the pair.
    DECLARE_DYNCREATE(CBenchMidiView)
public:
    int GetRowEnd() override { return 2; }
    int GetRowHeight(int) override { return 1024; }
    int GetLabelRowHeight() override { return 1024; }
    CMidiMeasure* GetRowMeasure(CMidiSystem* pSystem, int nRow) override
    {
        // A row is a slot of the system. A system with fewer slots than the two rows gives null
        // for the rest instead of reading past its end.
        return nRow >= 0 && nRow < pSystem->GetSlotCount() ? pSystem->GetMeasure(nRow) : nullptr;
    }
    void FillMeasureRect(CMidiMeasureRect* pRect, CMidiMeasure* pMeasure, int) override
    {
        // Turns each note of the measure into one rectangle. Events that are not notes fail the
        // cast and are left out, as are notes that IsEventShown rejects.
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (!pNote || !IsEventShown(pNote))
                continue;
            // Items are placed relative to the left edge of their measure. With the edge at 480, a
            // note at 540 starts at 60, and a duration of 50 ends it at 110.
            const int start = pNote->GetAbsTime2() - pRect->left;
            const int key = pNote->GetKey();
            // Keys run downwards, eight units each: key 127 takes 0 to 8, key 60 takes 536 to 544
            // and key 0 takes 1016 to 1024. The 128 keys thus fill exactly the 1024 units that
            // GetRowHeight returns, so the two must change together.
            auto* pItem = new CMidiRect(
                CRect(start, (127 - key) * 8, start + pNote->GetDuration(), (128 - key) * 8), pNote);
            pRect->AddItem(pItem);
        }
    }
};
IMPLEMENT_DYNCREATE(CBenchMidiView, CMidiViewBase)

} // namespace qm

namespace {

using namespace qm;

// The quiet-start profile is written under this name and the application is then built with the
// same name. With two different names the application would not start from that profile.
constexpr const char* kStoreName = "QuavermontMidiViewBenchmarks";

struct MidiViewFixture
{
    // The application gets these as its command line. They are members declared before app, so
    // they are destroyed after it, and argv ends with a null pointer as main's does.
    int argc = 1;
    char name[16] = "quavermont";
    char* argv[2] = { name, nullptr };
    std::unique_ptr<CQuavermont4App> app;
    // Both pointers are plain references into the framework. The destructor closes the document
    // through the application and deletes neither of them itself.
    CBenchMidiView* pView = nullptr;
    CQuavermont4Doc* pDoc = nullptr;

    // Builds the document in full before it creates a frame, so the first layout already sees all
    // notes. The order within the start matters too: the profile is stored first, then the
    // application is constructed and initialised, and only then can it take a template.
    MidiViewFixture()
    {
        // The store is found by the organisation name, which main sets on the QApplication. A
        // fixture made before that would write to a different store.
        CMacPreferences store(QCoreApplication::organizationName().toUtf8().constData(), kStoreName);
        test::WriteQuietStartProfile(store);
        app = std::make_unique<CQuavermont4App>(argc, argv, kStoreName);
        app->InitApplication();
        app->InitInstance();
        if (IPropertiesOwner* pSettings = GetSettingsApp())
            pSettings->SetHiddenBool(kMidiConversionHintProperty, false);
        auto* pTemplate = new CMultiDocTemplate(20753, RUNTIME_CLASS(CQuavermont4Doc),
            RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CBenchMidiView));
        pTemplate->SetFullDocString("\nMIDI\nMIDI\n\n\n\n");
        app->AddDocTemplate(pTemplate);
        pDoc = new CQuavermont4Doc;
        // The document joins the template before it is filled, and the same template later creates
        // its frame.
        pTemplate->AddDocument(pDoc);
        pDoc->NewMidiDocument(false);
        CMidi* pMidi = pDoc->GetMidi();
        CMidiPart* pPart = pMidi->GetPart(0);
        // Counting from 1 appends 499 systems; together with the one the new part starts with,
        // that makes 500 measures.
        for (int i = 1; i < 500; ++i)
            pPart->AppendSystem(true);
        for (int bar = 0; bar < 500; ++bar) {
            for (int n = 0; n < 8; ++n) {
                // Keys stay within 48 to 87 and eight steps of 60 fill a measure of 480. Bar 3
                // with n = 2 gives key 48 + 13 = 61 at time 1440 + 120 = 1560.
                auto* pNote = new CMidiNote(pMidi->NextObjectId(), 48 + (bar + n * 5) % 40, 100, 0, 50);
                pPart->GetTrack(1)->MoveEventTo(pNote, bar * 480 + n * 60, false);
            }
        }
        CFrameWnd* pFrame = pTemplate->CreateNewFrame(pDoc, nullptr);
        // Without a frame pView stays null and the benchmarks report an error instead of running.
        // pDoc is already set, so the destructor still closes the document.
        if (!pFrame)
            return;
        pTemplate->InitialUpdateFrame(pFrame, pDoc, TRUE);
        pFrame->MoveWindow(0, 0, 1940, 1120);
        // Lets the events queued by creating and resizing the frame run now, so they don't fall
        // into the first measurement.
        QApplication::processEvents();
        POSITION pos = pDoc->GetFirstViewPosition();
        pView = dynamic_cast<CBenchMidiView*>(pDoc->GetNextView(pos));
        // A scale is pixels per unit. At 0.5 a measure of 480 units is 240 pixels wide and a row
        // of 1024 units is 512 pixels high, so about eight measures span 1920 pixels.
        if (pView)
            pView->SetScales(0.5, 0.5);
    }
    ~MidiViewFixture()
    {
        // Filling the document may have marked it as changed; clearing the flag lets it close as
        // an unmodified one.
        if (pDoc)
            pDoc->SetModifiedFlag(FALSE);
        app->CloseAllDocuments(FALSE);
        // Events left over from closing the windows are handled while the application still
        // exists, before ExitInstance.
        QApplication::processEvents();
        app->ExitInstance();
    }
};

// Built by the first benchmark that asks for it and then shared by the rest. It owns the
// application that the other fixtures put their templates into, so it must be made first and
// released last.
std::unique_ptr<MidiViewFixture> g_pFixture;

// A piano roll in its own frame over 100 measures of 100 notes on every key, zoomed so that the
// whole track fills a 1920 x 1080 client area.
struct PianoRollFixture
{
    CMidiPianoRoll* pRoll = nullptr;

    explicit PianoRollFixture(CQuavermont4App& app)
    {
        auto* pTemplate = new CMultiDocTemplate(
            20753, RUNTIME_CLASS(CQuavermont4Doc), RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll));
        pTemplate->SetFullDocString("\nMIDI\nMIDI\n\n\n\n");
        app.AddDocTemplate(pTemplate);
        auto* pDoc = new CQuavermont4Doc;
        pTemplate->AddDocument(pDoc);
        pDoc->NewMidiDocument(false);
        CMidi* pMidi = pDoc->GetMidi();
        CMidiPart* pPart = pMidi->GetPart(0);
        constexpr int kBars = 100;
        for (int i = 1; i < kBars; ++i)
            pPart->AppendSystem(true);
        for (int bar = 0; bar < kBars; ++bar) {
            for (int n = 0; n < 100; ++n) {
                // 13 and 128 have no common factor, so the 100 notes of a bar fall on 100
                // different keys. Bar 1 with n = 10 gives (7 + 130) % 128 = 9. In time the notes
                // take 100 steps of 4, the first 400 of the bar's 480 units.
                auto* pNote = new CMidiNote(pMidi->NextObjectId(), (bar * 7 + n * 13) % 128, 100, 0, 4);
                pPart->GetTrack(1)->MoveEventTo(pNote, bar * 480 + n * 4, false);
            }
        }
        CFrameWnd* pFrame = pTemplate->CreateNewFrame(pDoc, nullptr);
        if (!pFrame)
            return;
        pTemplate->InitialUpdateFrame(pFrame, pDoc, TRUE);
        pFrame->MoveWindow(0, 0, 1934, 1116);
        QApplication::processEvents();
        // The frame may hold more views than the piano roll, so this walks the document's views
        // until the cast succeeds. GetNextView moves pos on, which is why the loop has no step of
        // its own.
        for (POSITION pos = pDoc->GetFirstViewPosition(); pos && !pRoll;)
            pRoll = dynamic_cast<CMidiPianoRoll*>(pDoc->GetNextView(pos));
        if (!pRoll)
            return;
        pRoll->SetTrack(pPart->GetTrack(1));
        const CSize client = pRoll->GetClientSize();
        // Divides the pixels left beside the header and below the ruler by the units to show. The
        // track is 100 * 480 = 48,000 units long, so 1920 free pixels would give a scale of 0.04.
        // The conversion to double comes before the division, as whole numbers would give 0.
        pRoll->SetScales(double(client.cx - pRoll->GetHeaderWidth()) / (kBars * 480),
            double(client.cy - pRoll->GetRulerHeight()) / CMidiPianoRoll::kKeyboardUnits);
        // Rebuilds the layout with the new scales and then goes to the origin, so that the
        // benchmarks start with the whole track in view.
        pRoll->OnUpdate(nullptr, 0, nullptr);
        pRoll->SetScroll(CPoint(0, 0));
    }
};

std::unique_ptr<PianoRollFixture> g_pRollFixture;

CMidiPianoRoll* Roll(benchmark::State& state);

// One document of 500 measures, 8 tracks and 20,000 notes shown at once by a piano roll split
// with its controller lanes, an overview and an event list.
struct AllViewsFixture
{
    CQuavermont4Doc* pDoc = nullptr;

    explicit AllViewsFixture(CQuavermont4App& app)
    {
        // Every view class needs a template of its own, since a template ties one document class
        // to one frame class and one view class. The pointer is returned because frames are
        // created from it later.
        const auto addTemplate = [&app](const CRuntimeClass* pFrame, const CRuntimeClass* pView) {
            auto* pTemplate = new CMultiDocTemplate(20753, RUNTIME_CLASS(CQuavermont4Doc), pFrame, pView);
            pTemplate->SetFullDocString("\nMIDI\nMIDI\n\n\n\n");
            app.AddDocTemplate(pTemplate);
            return pTemplate;
        };
        CMultiDocTemplate* pRollTemplate
            = addTemplate(RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll));
        CMultiDocTemplate* pOverTemplate
            = addTemplate(RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiOverView));
        CMultiDocTemplate* pListTemplate
            = addTemplate(RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiEventList));
        pDoc = new CQuavermont4Doc;
        // The document belongs to the first template only. The other two still open frames on it,
        // as CreateNewFrame takes the document as an argument.
        pRollTemplate->AddDocument(pDoc);
        pDoc->NewMidiDocument(false);
        CMidi* pMidi = pDoc->GetMidi();
        CMidiPart* pPart = pMidi->GetPart(0);
        for (int i = 1; i < 500; ++i)
            pPart->AppendSystem(true);
        // Notes go to tracks 1 to 8, so the part needs nine tracks; track 0 gets none here. Each
        // new track is added at the end.
        while (pPart->GetTrackCount() < 9)
            CMidiTrack::InsertUndoable(nullptr, pPart, pPart->GetTrackCount(), "Track");
        for (int t = 1; t < 9; ++t) {
            for (int bar = 0; bar < 500; ++bar) {
                for (int n = 0; n < 5; ++n) {
                    // Eight tracks of 500 bars with five notes make the 20,000 notes, and five
                    // steps of 96 fill a bar of 480. Adding t shifts the keys, so the notes that
                    // different tracks start together lie on different keys, all within 36 to 95.
                    auto* pNote
                        = new CMidiNote(pMidi->NextObjectId(), 36 + (bar + n * 7 + t) % 60, 90, 0, 90);
                    pPart->GetTrack(t)->MoveEventTo(pNote, bar * 480 + n * 96, false);
                }
            }
        }
        // All frames open on the finished document. One that can't be created is passed over,
        // which shows up as a lower "views" counter in BM_Hint0AllViews.
        for (CMultiDocTemplate* pTemplate : { pRollTemplate, pOverTemplate, pListTemplate }) {
            if (CFrameWnd* pFrame = pTemplate->CreateNewFrame(pDoc, nullptr)) {
                pTemplate->InitialUpdateFrame(pFrame, pDoc, TRUE);
                pFrame->MoveWindow(0, 0, 1200, 800);
                // Only a CMidiFrame has the splitter used here; for a frame of another class the
                // cast gives null and nothing is split.
                if (auto* pMidiFrame = dynamic_cast<CMidiFrame*>(pFrame))
                    pMidiFrame->GetSplitter().SplitRow(450);
            }
        }
        QApplication::processEvents();
    }
};

std::unique_ptr<AllViewsFixture> g_pAllViewsFixture;

// Creation waits for the first call because the fixture needs the QApplication that main sets up.
// A static object would be built before main starts.
MidiViewFixture& Fixture()
{
    if (!g_pFixture)
        g_pFixture = std::make_unique<MidiViewFixture>();
    return *g_pFixture;
}

void BM_LayoutRebuild(benchmark::State& state)
{
    MidiViewFixture& f = Fixture();
    if (!f.pView) {
        state.SkipWithError("no MIDI view");
        return;
    }
    // Sends hint 0 with neither sender nor object. The loop times only this call, as the fixture
    // was built before it.
    for (auto _ : state)
        f.pView->OnUpdate(nullptr, 0, nullptr);
    // Shows the number of measures in the first row, so a result over an incomplete layout can be
    // told apart.
    state.counters["measures"] = double(f.pView->GetRows()[0].size());
}
BENCHMARK(BM_LayoutRebuild)->Unit(benchmark::kMillisecond);

void BM_FullRepaint(benchmark::State& state)
{
    MidiViewFixture& f = Fixture();
    if (!f.pView) {
        state.SkipWithError("no MIDI view");
        return;
    }
    // Scrolls to the middle of the content, so that measures lie on both sides of the visible
    // part.
    f.pView->SetScroll(CPoint(f.pView->GetContentWidth() / 2, 0));
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        // Qt allows one active painter per image, so painter and dc live for a single pass. The dc
        // is declared second and therefore goes first, while its painter still exists. Setting up
        // both is part of the measured time.
        QPainter painter(&image);
        CLentPainterDC dc(&painter);
        f.pView->OnDraw(&dc);
    }
    // The frame was sized from outside, so the client area that results is reported along with the
    // time.
    const CSize client = f.pView->GetClientSize();
    state.counters["client_w"] = client.cx;
    state.counters["client_h"] = client.cy;
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_MouseMove(benchmark::State& state)
{
    MidiViewFixture& f = Fixture();
    if (!f.pView) {
        state.SkipWithError("no MIDI view");
        return;
    }
    f.pView->SetScroll(CPoint(f.pView->GetContentWidth() / 2, 0));
    int x = 200;
    for (auto _ : state) {
        // The pointer moves 7 pixels each time, so no move repeats the position before it. It
        // starts at 207 and climbs to 1803, the first value not below 1800, and then returns to
        // 200.
        x = x >= 1800 ? 200 : x + 7;
        const CPoint point(x, 300);
        f.pView->CursorTest(point);
        // Flags of 0 mean that no button is held, so this measures plain pointer movement and not
        // a drag.
        f.pView->OnMouseMove(0, point);
    }
}
BENCHMARK(BM_MouseMove)->Unit(benchmark::kMicrosecond);

// Calls Fixture() first because the roll's frame needs the running application. If no roll was
// found the failed fixture is kept, so each later caller gets the same error and null without
// building it again.
CMidiPianoRoll* Roll(benchmark::State& state)
{
    MidiViewFixture& f = Fixture();
    if (!g_pRollFixture)
        g_pRollFixture = std::make_unique<PianoRollFixture>(*f.app);
    if (!g_pRollFixture->pRoll)
        state.SkipWithError("no piano roll");
    return g_pRollFixture->pRoll;
}

void BM_PianoRollLayoutRebuild(benchmark::State& state)
{
    CMidiPianoRoll* pRoll = Roll(state);
    if (!pRoll)
        return;
    for (auto _ : state)
        pRoll->OnUpdate(nullptr, 0, nullptr);
}
BENCHMARK(BM_PianoRollLayoutRebuild)->Unit(benchmark::kMillisecond);

void BM_PianoRollFullRepaint(benchmark::State& state)
{
    CMidiPianoRoll* pRoll = Roll(state);
    if (!pRoll)
        return;
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        CLentPainterDC dc(&painter);
        pRoll->OnDraw(&dc);
    }
    const CSize client = pRoll->GetClientSize();
    state.counters["client_w"] = client.cx;
    state.counters["client_h"] = client.cy;
    // Worked out, not counted: measures in the first row times the 100 notes the fixture puts in
    // each, 10,000 for 100 measures. It holds only while the fixture shows the whole track and
    // keeps that number of notes.
    state.counters["notes_drawn"] = double(pRoll->GetRows().empty() ? 0 : pRoll->GetRows()[0].size() * 100);
}
BENCHMARK(BM_PianoRollFullRepaint)->Unit(benchmark::kMillisecond);

void BM_PianoRollMouseMove(benchmark::State& state)
{
    CMidiPianoRoll* pRoll = Roll(state);
    if (!pRoll)
        return;
    int x = 200;
    for (auto _ : state) {
        x = x >= 1800 ? 200 : x + 7;
        const CPoint point(x, 500);
        pRoll->PianoRollCursorTest(point);
        pRoll->OnMouseMove(0, point);
    }
}
BENCHMARK(BM_PianoRollMouseMove)->Unit(benchmark::kMicrosecond);

void BM_Hint0AllViews(benchmark::State& state)
{
    MidiViewFixture& f = Fixture();
    if (!g_pAllViewsFixture)
        g_pAllViewsFixture = std::make_unique<AllViewsFixture>(*f.app);
    CQuavermont4Doc* pDoc = g_pAllViewsFixture->pDoc;
    int nViews = 0;
    // GetNextView is called only to advance pos; the view it returns is not needed for the count.
    for (POSITION pos = pDoc->GetFirstViewPosition(); pos; pDoc->GetNextView(pos))
        ++nViews;
    for (auto _ : state)
        pDoc->UpdateAllViews(nullptr, 0, nullptr);
    state.counters["views"] = nViews;
}
BENCHMARK(BM_Hint0AllViews)->Unit(benchmark::kMillisecond);

// An event list over one track of 100,000 notes in 500 measures.
struct EventListFixture
{
    CMidiEventList* pList = nullptr;
    CQuavermont4Doc* pDoc = nullptr;
    explicit EventListFixture(CQuavermont4App& app)
    {
        auto* pTemplate = new CMultiDocTemplate(20753, RUNTIME_CLASS(CQuavermont4Doc),
            RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiEventList));
        pTemplate->SetFullDocString("\nMIDI\nMIDI\n\n\n\n");
        app.AddDocTemplate(pTemplate);
        pDoc = new CQuavermont4Doc;
        pTemplate->AddDocument(pDoc);
        pDoc->NewMidiDocument(false);
        CMidi* pMidi = pDoc->GetMidi();
        CMidiPart* pPart = pMidi->GetPart(0);
        for (int i = 1; i < 500; ++i)
            pPart->AppendSystem(true);
        for (int bar = 0; bar < 500; ++bar) {
            for (int n = 0; n < 200; ++n) {
                // Each bar gets 200 notes at steps of 2, the first 400 of its 480 units, which
                // makes 100,000 notes over 500 bars. Keys repeat every 60 notes from 30 to 89.
                auto* pNote = new CMidiNote(pMidi->NextObjectId(), 30 + n % 60, 100, 0, 2);
                pPart->GetTrack(1)->MoveEventTo(pNote, bar * 480 + n * 2, false);
            }
        }
        CFrameWnd* pFrame = pTemplate->CreateNewFrame(pDoc, nullptr);
        if (!pFrame)
            return;
        pTemplate->InitialUpdateFrame(pFrame, pDoc, TRUE);
        pFrame->MoveWindow(0, 0, 1200, 900);
        QApplication::processEvents();
        POSITION pos = pDoc->GetFirstViewPosition();
        pList = dynamic_cast<CMidiEventList*>(pDoc->GetNextView(pos));
        // The list is switched to the filled track, and the events that follow are handled at
        // once, so the benchmarks find it settled.
        if (pList)
            pList->SetTrack(pPart->GetTrack(1));
        QApplication::processEvents();
    }
};

std::unique_ptr<EventListFixture> g_pEventListFixture;

CMidiEventList* EventList(benchmark::State& state)
{
    MidiViewFixture& f = Fixture();
    if (!g_pEventListFixture)
        g_pEventListFixture = std::make_unique<EventListFixture>(*f.app);
    if (!g_pEventListFixture->pList)
        state.SkipWithError("no event list");
    return g_pEventListFixture->pList;
}

void BM_EventListRefill(benchmark::State& state)
{
    CMidiEventList* pList = EventList(state);
    if (!pList)
        return;
    for (auto _ : state)
        pList->GetListBox().RefillList();
    state.counters["lines"] = pList->GetListBox().GetCount();
}
BENCHMARK(BM_EventListRefill)->Unit(benchmark::kMillisecond);

void BM_EventListScrollStep(benchmark::State& state)
{
    CMidiEventList* pList = EventList(state);
    if (!pList)
        return;
    CMidiEventListBox& list = pList->GetListBox();
    QScrollBar* pBar = list.GetListWidget()->verticalScrollBar();
    // The list and its count are shared by several benchmarks, so only the difference from this
    // starting value belongs to this run. It should come out as 0.
    const int nRefills = list.GetRefillCount();
    for (auto _ : state) {
        // At the bottom the bar jumps back to the top and goes on from there; that jump is timed
        // as one step like the others. Handling the events inside the loop includes the repaint in
        // the time.
        pBar->triggerAction(pBar->value() >= pBar->maximum() ? QAbstractSlider::SliderToMinimum
                                                             : QAbstractSlider::SliderSingleStepAdd);
        QApplication::processEvents();
    }
    state.counters["refills"] = list.GetRefillCount() - nRefills;
}
BENCHMARK(BM_EventListScrollStep)->Unit(benchmark::kMillisecond);

void BM_EventListWheelPage(benchmark::State& state)
{
    CMidiEventList* pList = EventList(state);
    if (!pList)
        return;
    CMidiEventListBox& list = pList->GetListBox();
    QWidget* pViewport = list.GetListWidget()->viewport();
    const int nRefills = list.GetRefillCount();
    int nDirection = -1;
    for (auto _ : state) {
        QScrollBar* pBar = list.GetListWidget()->verticalScrollBar();
        // Turns round at either end, so that each notch has somewhere to scroll. A negative angle
        // scrolls down, which is the starting direction.
        if (pBar->value() >= pBar->maximum())
            nDirection = 1;
        else if (pBar->value() <= pBar->minimum())
            nDirection = -1;
        // 120 is one notch of a usual wheel. The pixel delta is left empty, so the scroll distance
        // comes from the angle alone.
        QWheelEvent wheel(QPointF(100, 100), pViewport->mapToGlobal(QPoint(100, 100)), QPoint(),
            QPoint(0, 120 * nDirection), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pViewport, &wheel);
        QApplication::processEvents();
    }
    state.counters["refills"] = list.GetRefillCount() - nRefills;
}
BENCHMARK(BM_EventListWheelPage)->Unit(benchmark::kMillisecond);

void BM_EventListPushSelection(benchmark::State& state)
{
    CMidiEventList* pList = EventList(state);
    if (!pList)
        return;
    CMidiEventListBox& list = pList->GetListBox();
    QListWidget* pWidget = list.GetListWidget();
    {
        // Selecting the lines would otherwise signal the change to the list before the
        // measurement. The inner braces end the blocker ahead of the loop. Rows 0 to 49,999 are
        // both included, which makes 50,000 lines.
        const QSignalBlocker blocker(pWidget->selectionModel());
        pWidget->selectionModel()->select(
            QItemSelection(pWidget->model()->index(0, 0), pWidget->model()->index(49999, 0)),
            QItemSelectionModel::ClearAndSelect);
    }
    for (auto _ : state)
        list.PushSelectionToModel();
    state.counters["selected"] = list.GetSelCount();
}
BENCHMARK(BM_EventListPushSelection)->Unit(benchmark::kMillisecond);

// The MIDI console over 8 tracks using 64 instruments (8 each, on ports 1 to 4) and a fake device
// table of four enabled ports: building its channel rows, and rebuilding them after a track insert.
struct ConsoleFixture
{
    // The destructor closes the console in its body and the members go after that, so the device
    // table outlives the console.
    std::unique_ptr<CMidiDeviceManager> pManager;
    CQuavermont4Doc* pDoc = nullptr;
    CMidiConsole* pConsole = nullptr;

    explicit ConsoleFixture(CQuavermont4App& app)
    {
        std::vector<CMidiDeviceInfo> devices;
        // Five entries, ids -1 to 3. The mask 0x1E below has bits 1 to 4 set, one for each of the
        // four ports the instruments use.
        for (int id = -1; id < 4; ++id)
            devices.emplace_back(id);
        pManager = std::make_unique<CMidiDeviceManager>(devices, 0x1E);
        // An empty sender takes the place of the driver, so the console sends nothing out. It is
        // set for the whole class and not for one console, hence the destructor sets it back to
        // null.
        CMidiConsole::SetDriverSender([](DWORD) {});
        auto* pTemplate = new CMultiDocTemplate(20753, RUNTIME_CLASS(CQuavermont4Doc),
            RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiOverView));
        pTemplate->SetFullDocString("\nMIDI\nMIDI\n\n\n\n");
        app.AddDocTemplate(pTemplate);
        pDoc = new CQuavermont4Doc;
        pTemplate->AddDocument(pDoc);
        pDoc->NewMidiDocument(false);
        CMidi* pMidi = pDoc->GetMidi();
        CMidiPart* pPart = pMidi->GetPart(0);
        while (pPart->GetTrackCount() < 9)
            CMidiTrack::InsertUndoable(nullptr, pPart, pPart->GetTrackCount(), "Track");
        // Gives each instrument its own pair of port and channel, and one note that uses it. For i
        // = 37 that is port 3, channel 5, track 5 and time 600.
        for (int i = 0; i < 64; ++i) {
            CMidiInstrument* pInstrument = pMidi->GetInstrumentList()->NewInstrument();
            pInstrument->SetPort(1 + i / 16);
            pInstrument->SetChannel(i % 16);
            pInstrument->SetFixedChannel(true);
            auto* pNote = new CMidiNote(pMidi->NextObjectId(), 60, 100, 0, 120);
            pPart->GetTrack(1 + i / 8)->MoveEventTo(pNote, (i % 8) * 120, false);
            pNote->ChangeInstrument(nullptr, pInstrument);
        }
        // This call toggles, so it counts on the console being closed beforehand. If it returns
        // false pConsole stays null and Console() reports the error.
        if (ToggleMidiConsole(pMidi))
            pConsole = CMidiConsole::GetConsole();
        QApplication::processEvents();
    }
    ~ConsoleFixture()
    {
        if (pConsole)
            pConsole->CloseConsole();
        QApplication::processEvents();
        CMidiConsole::SetDriverSender(nullptr);
    }
};

std::unique_ptr<ConsoleFixture> g_pConsoleFixture;

// Unlike Roll and EventList this returns the fixture, as the callers need its document too. It
// gives null when there is no console, so callers test one pointer only.
ConsoleFixture* Console(benchmark::State& state)
{
    if (!g_pConsoleFixture)
        g_pConsoleFixture = std::make_unique<ConsoleFixture>(*Fixture().app);
    if (!g_pConsoleFixture->pConsole)
        state.SkipWithError("no console");
    return g_pConsoleFixture->pConsole ? g_pConsoleFixture.get() : nullptr;
}

void BM_ConsoleRows64(benchmark::State& state)
{
    ConsoleFixture* pFixture = Console(state);
    if (!pFixture)
        return;
    for (auto _ : state) {
        pFixture->pConsole->UpdateAll();
        // The event loop runs between two rebuilds in the program.
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(pFixture->pConsole->GetStrip().GetRows().size());
}
BENCHMARK(BM_ConsoleRows64)->Unit(benchmark::kMillisecond);

void BM_ConsoleRowsAfterTrackInsert(benchmark::State& state)
{
    ConsoleFixture* pFixture = Console(state);
    if (!pFixture)
        return;
    CMidiPart* pPart = pFixture->pDoc->GetMidi()->GetPart(0);
    for (auto _ : state) {
        state.PauseTiming();
        // Inserted at index 1, ahead of the tracks that hold the notes, so all of those move up by
        // one. The insert itself is not timed.
        CMidiTrack* pTrack = CMidiTrack::InsertUndoable(nullptr, pPart, 1, "Inserted");
        QApplication::processEvents();
        state.ResumeTiming();
        // The document's track-structure hint, as an insert sends it.
        pFixture->pConsole->OnUpdate(nullptr, 5, nullptr);
        state.PauseTiming();
        // Takes the track out again and rebuilds the rows, so every pass starts from the same nine
        // tracks. The timer must be running again when the loop turns, hence the last
        // ResumeTiming.
        pPart->RemoveTrack(pTrack, true);
        pFixture->pConsole->UpdateAll();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConsoleRowsAfterTrackInsert)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform is read when the QApplication is constructed, so it has to be set before that.
    // Offscreen lets the windows open without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Tirvane");
    QApplication::setApplicationName("QuavermontBenchmarks");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The fixtures go while the QApplication still exists; left to static destruction they would
    // outlive it. g_pFixture is last because its application holds the templates and documents of
    // the others.
    g_pConsoleFixture.reset();
    g_pEventListFixture.reset();
    g_pAllViewsFixture.reset();
    g_pRollFixture.reset();
    g_pFixture.reset();
    benchmark::Shutdown();
    return 0;
}
