// The mini console: the tempo message, its two presentations and the measure position against a
// fake document.
#include "shell/qmminiconsole.h"

#include "framework/controls/qmtoolboxslider.h"
#include "framework/core/cmdui.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "midi/ui/qmminiconsolewidget.h"
#include "shell/quavermont4doc.h"

#include <QApplication>
#include <QDialog>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

// Bars of 480 ticks; the play range is bars 2 to 6 (index 1 to 5).
class CFakeConsoleTransport : public IMiniConsoleTransport
{
public:
    const CMidi* GetMidi() const override { return nullptr; }
    long long GetPlayStartTime() const override { return 480; }
    long long GetPlayEndTime() const override { return 2880; }
    // Integer division drops the rest, so tick 1000 lies in measure 2, which starts at tick 960.
    int TimeToMeasure(long long nTick) const override { return int(nTick / 480); }
    long long MeasureToTime(int nMeasure) const override { return nMeasure * 480LL; }
    bool IsPlaying() const override { return bPlaying; }
    bool IsPaused() const override { return false; }
    bool GetPosition(long long& nTick) const override
    {
        nTick = nPosition;
        return true;
    }
    // Moves are recorded but do not change nPosition, so a test sets the reported position by
    // itself.
    void GoToTime(long long nTick) override { moves.push_back(nTick); }

    bool bPlaying = false;
    long long nPosition = 0;
    std::vector<long long> moves;
};

// A console with one page copy, playing the fake document once Play is called.
struct CMiniConsoleBench
{
    // The order of these members matters: the page is created from the console and the tab bar, so
    // both must exist before it, and the console is destroyed before the bar.
    QWidget tabBar;
    CQMMiniConsole console;
    CQMMiniConsoleWidget* pPage = console.CreatePageWidget(&tabBar);

    CFakeConsoleTransport& Play()
    {
        // The reference is taken before the pointer is handed over. The object stays at its heap
        // address, so tests can go on steering it while the console holds the transport.
        auto transport = std::make_unique<CFakeConsoleTransport>();
        CFakeConsoleTransport& fake = *transport;
        console.SetPlaybackTransport(std::move(transport));
        return fake;
    }
};

TEST(MiniConsoleTest, TempoSliderValuesGiveTheDriversRatioMessage)
{
    const struct
    {
        int value;
        DWORD message;
    } cases[] = { { 0, 0x9D06412C }, { 25, 0x9D0640C8 }, { 50, 0x9D064064 }, { 75, 0x9D0C8064 },
        { 100, 0x9D12C064 }, { -20, 0x9D06412C }, { 140, 0x9D12C064 } };
    // Values outside the range are clamped to its ends: -20 gives the message of 0, and 140 that
    // of 100.
    for (const auto& c : cases)
        EXPECT_EQ(MiniConsoleTempoMessage(c.value, 0, 100), c.message) << c.value;
    // A range without a middle plays at normal speed.
    EXPECT_EQ(MiniConsoleTempoMessage(7, 7, 7), 0x9D064064u);
    // No whole number lies between 7 and 8, yet the top end still gives the message that 100 gives
    // in a range of 0 to 100.
    EXPECT_EQ(MiniConsoleTempoMessage(8, 7, 8), 0x9D12C064u);
}

TEST(MiniConsoleTest, WindowAndPageCopiesAreNeverVisibleTogether)
{
    QWidget tabBar;
    CQMMiniConsole console;
    CQMMiniConsoleWidget* pPage = console.CreatePageWidget(&tabBar);
    ASSERT_TRUE(console.Create(CQMMiniConsole::IDD));
    QDialog* pWindow = console.GetDialogWidget();
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(pWindow->objectName(), QStringLiteral("CQMMiniConsole"));
    EXPECT_EQ(pWindow->windowTitle(), QStringLiteral("Mini Console"));
    EXPECT_TRUE(pWindow->windowFlags().testFlag(Qt::Tool));
    ASSERT_NE(console.GetWindowWidget(), nullptr);
    // A child widget counts as invisible while its parent is hidden, so the bar must show before
    // the page's visibility means anything.
    tabBar.show();

    console.SetVisible(true);
    EXPECT_TRUE(pWindow->isVisible());
    EXPECT_FALSE(pPage->isVisible());
    // Closed by the user: the page copies come back.
    pWindow->close();
    EXPECT_FALSE(console.IsVisible());
    EXPECT_FALSE(pWindow->isVisible());
    EXPECT_TRUE(pPage->isVisible());

    console.ShowNearView();
    EXPECT_TRUE(console.IsVisible());
    EXPECT_FALSE(pPage->isVisible());
    console.SetVisible(false);
    EXPECT_TRUE(pPage->isVisible());

    console.SetEnabled(true);
    EXPECT_TRUE(pPage->isEnabled());
    // The window is hidden at this point, but its copy has to follow as well as the page's.
    console.SetEnabled(false);
    EXPECT_FALSE(pPage->isEnabled());
    EXPECT_FALSE(console.GetWindowWidget()->isEnabled());
}

TEST(MiniConsoleTest, MeasurePositionSnapsToTheMeasureAndIgnoresInputWhilePlaying)
{
    CMiniConsoleBench bench;
    // The window is made before the transport is set, so both copies exist when the play range
    // arrives.
    ASSERT_TRUE(bench.console.Create(CQMMiniConsole::IDD));
    CQMMiniConsole& console = bench.console;
    CQMMiniConsoleWidget* pPage = bench.pPage;
    CFakeConsoleTransport& fake = bench.Play();
    for (CQMMiniConsoleWidget* pWidget : { pPage, console.GetWindowWidget() }) {
        // The slider counts in ticks, the spin box in measure numbers from 1: 480 / 480 + 1 is 2,
        // and 2880 / 480 + 1 is 7.
        EXPECT_EQ(pWidget->GetMeasureSlider()->GetMinimum(), 480);
        EXPECT_EQ(pWidget->GetMeasureSlider()->GetMaximum(), 2880);
        EXPECT_EQ(pWidget->GetSpinBox()->minimum(), 2);
        EXPECT_EQ(pWidget->GetSpinBox()->maximum(), 7);
    }

    // The slider in the middle of bar 3 moves the play position to the bar's start.
    pPage->GetMeasureSlider()->SetValue(1000);
    EXPECT_EQ(fake.moves, std::vector<long long> { 960 });
    EXPECT_EQ(console.GetCurrentMeasure(), 2);
    EXPECT_EQ(console.GetWindowWidget()->GetSpinBox()->value(), 3);
    // The other copy's slider takes the raw value 1000, not the snapped 960.
    EXPECT_EQ(console.GetWindowWidget()->GetMeasureSlider()->GetValue(), 1000);

    fake.moves.clear();
    // Called directly, the number 1 is taken although it lies below the spin box's minimum of 2:
    // index 0, tick 0.
    console.OnMeasureNumberChanged(1);
    EXPECT_EQ(fake.moves, std::vector<long long> { 0 });
    EXPECT_EQ(console.GetCurrentMeasure(), 0);

    // While playing, neither the slider nor the number moves anything.
    fake.moves.clear();
    fake.bPlaying = true;
    // If these were heard, both would lead to index 4: 2000 / 480 rounds down to 4, and number 5
    // is index 4.
    pPage->GetMeasureSlider()->SetValue(2000);
    console.OnMeasureNumberChanged(5);
    EXPECT_TRUE(fake.moves.empty());
    EXPECT_EQ(console.GetCurrentMeasure(), 0);

    // A position shown never feeds back as input.
    console.ShowPosition(1500);
    // 1500 / 480 gives index 3, shown as number 4.
    EXPECT_EQ(pPage->GetSpinBox()->value(), 4);
    EXPECT_TRUE(fake.moves.empty());
}

// Records what an update handler decided.
class CMiniConsoleCmdUI : public CCmdUI
{
public:
    void Enable(BOOL bOn) override { nEnabled = bOn ? 1 : 0; }
    // -1 means that the handler made no decision, which 0 could not tell apart from a disabled
    // command.
    int nEnabled = -1;
};

TEST(MiniConsoleTest, PlayStateHintShowsThePositionAndChecksPlayPauseOnlyWhilePlaying)
{
    CMiniConsoleBench bench;
    ASSERT_TRUE(bench.console.Create(CQMMiniConsole::IDD));
    CQMMiniConsole& console = bench.console;
    CQMMiniConsoleWidget* pPage = bench.pPage;
    CFakeConsoleTransport& fake = bench.Play();
    // The action belongs to the shared action manager and outlives this test, so its check mark is
    // taken off again at the end.
    QMQtAction* pPlayPause
        = QMQtActionManager::Instance()->GetOrCreateAction(CQMMiniConsole::kPlayPauseCommand);
    ASSERT_NE(pPlayPause, nullptr);
    CQuavermont4Doc doc; // no MIDI data, as the fake's document
    // The document lives on the stack, so the framework must not delete it.
    doc.SetAutoDelete(FALSE);
    fake.nPosition = 1500;

    // The position is already 1500, so if this hint were heard the measure would change to 3.
    console.OnDocumentChanged(&doc, 12);
    EXPECT_EQ(console.GetCurrentMeasure(), 0) << "only the play-state hint is heard";
    console.OnDocumentChanged(&doc, CQMMiniConsole::kPlayStateHint);
    EXPECT_EQ(console.GetCurrentMeasure(), 3);
    EXPECT_EQ(pPage->GetSpinBox()->value(), 4);
    EXPECT_TRUE(pPlayPause->isCheckable());
    EXPECT_FALSE(pPlayPause->isChecked());
    fake.bPlaying = true;
    console.OnDocumentChanged(&doc, CQMMiniConsole::kPlayStateHint);
    EXPECT_TRUE(pPlayPause->isChecked());
    EXPECT_TRUE(fake.moves.empty()) << "showing the position never moves the sequencer";

    // With no score document active, no console command is offered, even when enabled.
    console.SetEnabled(true);
    for (UINT nId : { 1171u, 1172u, 1173u, 1174u }) {
        CMiniConsoleCmdUI ui;
        ui.m_nID = nId;
        console.OnUpdatePlayback(&ui);
        EXPECT_EQ(ui.nEnabled, 0) << nId;
    }
    pPlayPause->setChecked(false);
}

} // namespace
} // namespace qm
