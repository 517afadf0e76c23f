// The playback range window over a MIDI document of a few bars: what it shows, what it stores,
// what it refuses, and Cancel's return to the whole piece.
#include "midi/ui/midiplayrangedialog.h"
#include "midiviewtestfixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QShortcut>
#include <QSpinBox>
#include <QTest>

namespace qm::test {
namespace {

// Drives the play range window through its text fields, buttons and keys, then checks the MIDI
// document behind it. Each test opens a view over a few bars, types one-based measure numbers,
// triggers an action, and reads back the zero-based range with the whole-piece, loop or playing
// state. Typed text reaches the document only when something applies it, so the tests keep typed
// and applied values apart. The window is a single shared instance found through GetOpen, which
// also tells whether it has closed.
class MidiPlayRangeTest : public MidiViewBaseTest
{
protected:
    // Closes a window the test left open, also after a failed ASSERT, before the base fixture
    // tears down. Otherwise the next test could find it through GetOpen.
    void TearDown() override
    {
        if (CMidiPlayRangeDialog* pDialog = CMidiPlayRangeDialog::GetOpen())
            pDialog->OnClose();
        MidiViewBaseTest::TearDown();
    }
    // Returns null when the view cannot be opened, so callers assert on the result before using
    // it.
    CMidiPlayRangeDialog* Open(int nBars)
    {
        if (!OpenView(nBars))
            return nullptr;
        CMidiPlayRangeDialog::ShowFor(m_pMidi);
        return CMidiPlayRangeDialog::GetOpen();
    }
    // Gives the line edit inside a spin box, so that text can be put in as if typed, without going
    // through setValue. The name must match an existing spin box, since the lookup result is used
    // unchecked.
    QLineEdit* Edit(CMidiPlayRangeDialog* pDialog, const char* pSpin)
    {
        return pDialog->GetSafeHwnd()->findChild<QSpinBox*>(pSpin)->findChild<QLineEdit*>();
    }
};

TEST_F(MidiPlayRangeTest, OneMeasureShowsFromOneToOne)
{
    CMidiPlayRangeDialog* pDialog = Open(1);
    ASSERT_TRUE(pDialog);
    EXPECT_EQ(Edit(pDialog, "scrollBar1")->text(), "1");
    EXPECT_EQ(Edit(pDialog, "scrollBar2")->text(), "1");
    auto* pSpin = pDialog->GetSafeHwnd()->findChild<QSpinBox*>("scrollBar2");
    EXPECT_EQ(pSpin->minimum(), 1);
    EXPECT_EQ(pSpin->maximum(), 1);
    // A second command refills the same window.
    CMidiPlayRangeDialog::ShowFor(m_pMidi);
    EXPECT_EQ(CMidiPlayRangeDialog::GetOpen(), pDialog);
}

TEST_F(MidiPlayRangeTest, StoredRangeIsShownAndAppliedAsWholePieceOnlyForTheFullSpan)
{
    ASSERT_TRUE(OpenView(4));
    // A range whose end lies beyond the piece shows the piece's last measure.
    m_pMidi->SetPlayRange(1, 9);
    m_pMidi->SetWholePiece(false);
    CMidiPlayRangeDialog::ShowFor(m_pMidi);
    CMidiPlayRangeDialog* pDialog = CMidiPlayRangeDialog::GetOpen();
    ASSERT_TRUE(pDialog);
    EXPECT_EQ(Edit(pDialog, "scrollBar1")->text(), "2");
    EXPECT_EQ(Edit(pDialog, "scrollBar2")->text(), "4");

    // Only 1 to 4 covers all four bars. The last case starts at the first bar but ends early, so a
    // check of the start alone would not pass.
    const struct
    {
        const char* from;
        const char* to;
        bool whole;
    } cases[] = { { "1", "4", true }, { "2", "3", false }, { "1", "3", false } };
    for (const auto& c : cases) {
        Edit(pDialog, "scrollBar1")->setText(c.from);
        Edit(pDialog, "scrollBar2")->setText(c.to);
        // Set again on each pass; otherwise the -1 left by the previous case would satisfy the
        // check below.
        m_pMidi->SetResumeTime(480);
        ASSERT_TRUE(pDialog->ApplyRange()) << c.from << c.to;
        EXPECT_EQ(m_pMidi->GetResumeTime(), -1) << "a new range forgets where playing stopped";
        EXPECT_EQ(m_pMidi->GetFirstPlayMeasure(), atoi(c.from) - 1);
        EXPECT_EQ(m_pMidi->GetLastPlayMeasure(), atoi(c.to) - 1);
        EXPECT_EQ(m_pMidi->IsWholePiece(), c.whole) << c.from << c.to;
    }
}

TEST_F(MidiPlayRangeTest, FromAfterToIsRefusedNamingTheBounds)
{
    CMidiPlayRangeDialog* pDialog = Open(4);
    ASSERT_TRUE(pDialog);
    // Set beforehand so that a refused range that still got stored would show up as a cleared
    // flag.
    m_pMidi->SetWholePiece(true);
    Edit(pDialog, "scrollBar1")->setText("3");
    Edit(pDialog, "scrollBar2")->setText("2");
    // Must exist before ApplyRange, because the refusal opens a modal window that would otherwise
    // wait for a user.
    ModalCloser closer([](QWidget* pModal) { ModalCloser::closeWidget(pModal); });
    EXPECT_FALSE(pDialog->ApplyRange());
    EXPECT_TRUE(closer.acted());
    // The lower bound is the typed start, 3, and the upper one is the last measure of the piece,
    // 4.
    EXPECT_EQ(closer.seenText(), "Please enter an integer between 3 and 4.");
    EXPECT_TRUE(m_pMidi->IsWholePiece());
}

TEST_F(MidiPlayRangeTest, PlayAppliesTheRangeAndStartsOnlyFromStopped)
{
    CMidiPlayRangeDialog* pDialog = Open(4);
    ASSERT_TRUE(pDialog);
    AddNote(1, 0, 60);
    Edit(pDialog, "scrollBar1")->setText("2");
    pDialog->OnPlay();
    EXPECT_EQ(m_pMidi->GetFirstPlayMeasure(), 1);
    EXPECT_TRUE(m_pMidi->IsPlaying());
    // Pressed while playing: the range is applied and playback stays stopped.
    pDialog->OnPlay();
    EXPECT_FALSE(m_pMidi->IsPlaying());
}

TEST_F(MidiPlayRangeTest, EnterInAFieldPlaysTheTypedRangeAndTheWindowStays)
{
    CMidiPlayRangeDialog* pDialog = Open(4);
    ASSERT_TRUE(pDialog);
    AddNote(1, 0, 60);
    auto* pTo = pDialog->GetSafeHwnd()->findChild<QSpinBox*>("scrollBar2");
    Edit(pDialog, "scrollBar1")->setText("2");
    Edit(pDialog, "scrollBar2")->setText("3");
    // No ApplyRange call comes first, so the stored range, "2" to "3" as 1 to 2, can only come
    // from the key press.
    QTest::keyClick(pTo, Qt::Key_Return);
    EXPECT_EQ(m_pMidi->GetFirstPlayMeasure(), 1);
    EXPECT_EQ(m_pMidi->GetLastPlayMeasure(), 2);
    EXPECT_TRUE(m_pMidi->IsPlaying());
    EXPECT_EQ(CMidiPlayRangeDialog::GetOpen(), pDialog);
    // The dialog's OK command is Play too: pressed while playing, it stops.
    pDialog->OnOK();
    EXPECT_FALSE(m_pMidi->IsPlaying());
    EXPECT_EQ(CMidiPlayRangeDialog::GetOpen(), pDialog);
}

TEST_F(MidiPlayRangeTest, CancelRestoresTheWholePieceWithoutLoop)
{
    CMidiPlayRangeDialog* pDialog = Open(4);
    ASSERT_TRUE(pDialog);
    Edit(pDialog, "scrollBar1")->setText("2");
    Edit(pDialog, "scrollBar2")->setText("3");
    // The check box reaches the document's loop flag through ApplyRange, like the two fields.
    pDialog->GetSafeHwnd()->findChild<QCheckBox*>("checkBox1")->setChecked(true);
    ASSERT_TRUE(pDialog->ApplyRange());
    EXPECT_TRUE(m_pMidi->IsLoop());
    // Cancel undoes even a range already applied: 1 to 2 goes back to 0 to 3, the full four bars,
    // and the loop flag is cleared.
    pDialog->OnCancelButton();
    EXPECT_EQ(CMidiPlayRangeDialog::GetOpen(), nullptr);
    EXPECT_TRUE(m_pMidi->IsWholePiece());
    EXPECT_FALSE(m_pMidi->IsLoop());
    EXPECT_EQ(m_pMidi->GetFirstPlayMeasure(), 0);
    EXPECT_EQ(m_pMidi->GetLastPlayMeasure(), 3);
}

// "|<" and ">|" put in the piece's ends; "Close" applies and closes; the command on an open
// window fills it again instead of opening a second; no MIDI document closes it.
TEST_F(MidiPlayRangeTest, EndButtonsCloseAndReopeningFillTheOneWindow)
{
    CMidiPlayRangeDialog* pDialog = Open(4);
    ASSERT_TRUE(pDialog);
    // Both fields start at 3, away from either end, so each button has to change its own field to
    // pass.
    Edit(pDialog, "scrollBar1")->setText("3");
    Edit(pDialog, "scrollBar2")->setText("3");
    pDialog->OnFirstMeasure();
    pDialog->OnLastMeasure();
    EXPECT_EQ(Edit(pDialog, "scrollBar1")->text(), "1");
    EXPECT_EQ(Edit(pDialog, "scrollBar2")->text(), "4");

    // This text is never applied, so the refill brings back "1" from the document.
    Edit(pDialog, "scrollBar1")->setText("2");
    CMidiPlayRangeDialog::ShowFor(m_pMidi);
    EXPECT_EQ(CMidiPlayRangeDialog::GetOpen(), pDialog);
    EXPECT_EQ(Edit(pDialog, "scrollBar1")->text(), "1") << "filled again from the document";

    Edit(pDialog, "scrollBar1")->setText("2");
    Edit(pDialog, "scrollBar2")->setText("3");
    pDialog->OnCloseButton();
    EXPECT_EQ(CMidiPlayRangeDialog::GetOpen(), nullptr);
    EXPECT_FALSE(m_pMidi->IsWholePiece());
    EXPECT_EQ(m_pMidi->GetFirstPlayMeasure(), 1);
    EXPECT_EQ(m_pMidi->GetLastPlayMeasure(), 2);

    // The earlier window is closed, so the pointer has to be fetched again before further use.
    CMidiPlayRangeDialog::ShowFor(m_pMidi);
    pDialog = CMidiPlayRangeDialog::GetOpen();
    ASSERT_TRUE(pDialog);
    pDialog->SetMidi(nullptr);
    // Lets pending work run before the check that the window is gone.
    MidiViewSettle();
    EXPECT_EQ(CMidiPlayRangeDialog::GetOpen(), nullptr);
}

TEST_F(MidiPlayRangeTest, EscapeClosesAndKeepsTheRangeLastApplied)
{
    CMidiPlayRangeDialog* pDialog = Open(4);
    ASSERT_TRUE(pDialog);
    Edit(pDialog, "scrollBar1")->setText("2");
    Edit(pDialog, "scrollBar2")->setText("3");
    ASSERT_TRUE(pDialog->ApplyRange());
    // Typed but not applied: Escape leaves it unapplied.
    Edit(pDialog, "scrollBar2")->setText("4");
    // The offscreen platform activates no window, so the dialog's Escape shortcut is fired directly.
    bool bFired = false;
    for (QShortcut* pShortcut : pDialog->GetSafeHwnd()->findChildren<QShortcut*>()) {
        if (pShortcut->key() == QKeySequence(Qt::Key_Escape)) {
            bFired = true;
            emit pShortcut->activated();
            // Stops at once, since the activation closes the window that owns the remaining
            // shortcuts.
            break;
        }
    }
    ASSERT_TRUE(bFired);
    MidiViewSettle();
    EXPECT_EQ(CMidiPlayRangeDialog::GetOpen(), nullptr);
    // The applied 2 to 3 remains as 1 to 2. Had Escape applied the typed "4", the last measure
    // would be 3; had it acted like Cancel, the whole piece would be back.
    EXPECT_FALSE(m_pMidi->IsWholePiece());
    EXPECT_EQ(m_pMidi->GetFirstPlayMeasure(), 1);
    EXPECT_EQ(m_pMidi->GetLastPlayMeasure(), 2);
}

} // namespace
} // namespace qm::test
