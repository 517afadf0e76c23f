// The paste special dialog: its start state, the checks of its two fields, their arrows, the
// snapping of the start time and the per-track form.
#include "midi/ui/midipastedialog.h"

#include "framework/windows/messagebox.h"
#include "midi/model/miditrack.h"
#include "midiviewtestfixture.h"

#include <QFocusEvent>
#include <QtTest/QTest>

namespace qm::test {

namespace {

class MidiPasteDialogTest : public MidiViewBaseTest
{
protected:
    // Runs the dialog with the action inside, then OK (or Cancel when the action closed it).
    INT_PTR Run(CMidiPasteDialog& dialog, const std::function<void(QWidget*)>& action)
    {
        bool bActed = false;
        test::ModalCloser closer([&](QWidget* pModal) {
            bActed = true;
            action(pModal);
            if (pModal->isVisible())
                PressOk(pModal);
        });
        const INT_PTR nAnswer = dialog.DoModal();
        EXPECT_TRUE(bActed);
        return nAnswer;
    }
    // A snap grid of 120 ticks on the document.
    void SnapToQuarters(CMidiView& view)
    {
        for (int nId = int(kMidiSnapFirstId); nId <= int(kMidiSnapLastId); ++nId) {
            m_pMidi->SetSnap(nId);
            if (view.GetSnapTicks() == 120)
                return;
        }
        ADD_FAILURE() << "no quarter grid";
    }
    QString Text(int nTick) const { return QString::fromUtf8(m_pPart->FormatTime(nTick).GetString()); }
};

void Leave(QLineEdit* pEdit)
{
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(pEdit, &focusOut);
}

void Retype(QLineEdit* pEdit, const QString& keys)
{
    pEdit->selectAll();
    QTest::keyClicks(pEdit, keys);
}

TEST_F(MidiPasteDialogTest, OpensOnAddAndStartFromAndChecksTheRepetitions)
{
    ASSERT_TRUE(m_bStarted);
    ASSERT_NE(OpenView(), nullptr);
    CMidiPasteDialog dialog(m_pPart, nullptr);
    dialog.SetInitialStartTick(480);
    dialog.SetTrack(m_pPart->GetTrack(1));
    EXPECT_EQ(Run(dialog,
                  [&](QWidget* pModal) {
                      EXPECT_EQ(pModal->windowTitle(), QStringLiteral("Paste Special"));
                      EXPECT_TRUE(Child<QRadioButton>(pModal, "radioButtonAdd")->isChecked());
                      EXPECT_TRUE(Child<QRadioButton>(pModal, "radioButtonStartFrom")->isChecked());
                      EXPECT_TRUE(Child<QComboBox>(pModal, "comboBoxTrack")->isEnabled());
                      EXPECT_EQ(Child<QComboBox>(pModal, "comboBoxTrack")->count(), m_pPart->GetTrackCount());
                      auto* pStart = Child<QLineEdit>(pModal, "lineEditStartTime");
                      EXPECT_EQ(pStart->text(), Text(480));
                      auto* pRepetitions = Child<QLineEdit>(pModal, "lineEditRepetitions");
                      auto* pBar = Child<QScrollBar>(pModal, "scrollBarRepetitions");
                      EXPECT_EQ(pRepetitions->text(), QStringLiteral("1"));

                      // 0, 00, 1a and an empty text go back to what was there.
                      for (const char* lpszKeys : { "0", "00", "1a" }) {
                          Retype(pRepetitions, QString::fromLatin1(lpszKeys));
                          EXPECT_EQ(pRepetitions->text(), QStringLiteral("1")) << lpszKeys;
                      }
                      pRepetitions->selectAll();
                      QTest::keyClick(pRepetitions, Qt::Key_Delete);
                      EXPECT_EQ(pRepetitions->text(), QStringLiteral("1"));

                      // The arrows stop at 1 and 100; a typed 500 stands until the upper arrow.
                      pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                      EXPECT_EQ(pRepetitions->text(), QStringLiteral("1"));
                      Retype(pRepetitions, QStringLiteral("500"));
                      EXPECT_EQ(pRepetitions->text(), QStringLiteral("500"));
                      pBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                      EXPECT_EQ(pRepetitions->text(), QStringLiteral("100"));
                      pBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                      EXPECT_EQ(pRepetitions->text(), QStringLiteral("100"));

                      // 007 is a number: 7 at OK. The replace mode and the last track are taken.
                      Retype(pRepetitions, QStringLiteral("7"));
                      QTest::keyClick(pRepetitions, Qt::Key_Home);
                      QTest::keyClicks(pRepetitions, QStringLiteral("00"));
                      EXPECT_EQ(pRepetitions->text(), QStringLiteral("007"));
                      Child<QRadioButton>(pModal, "radioButtonReplace")->click();
                      Child<QRadioButton>(pModal, "radioButtonAllToTrack")->click();
                      Child<QComboBox>(pModal, "comboBoxTrack")->setCurrentIndex(0);
                  }),
        IDOK);
    EXPECT_EQ(dialog.GetRepetitions(), 7u);
    EXPECT_EQ(dialog.GetPasteMode(), CMidiPasteDialog::kModeReplace);
    EXPECT_EQ(dialog.GetTrackChoice(), 1);
    EXPECT_EQ(dialog.GetTrack(), m_pPart->GetTrack(0));
    EXPECT_EQ(dialog.GetStartTick(), 480);
}

TEST_F(MidiPasteDialogTest, TheStartTimeSnapsToTheViewsGridOrTheNearerInitialTick)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView(8);
    ASSERT_NE(pView, nullptr);
    SnapToQuarters(*pView);
    struct Case
    {
        int nTyped, nExpected;
    };
    // The initial tick is 250: nearer than the grid for 247; at equal distance the grid wins; half
    // way between grid points the lower one.
    for (const Case& c : { Case { 247, 250 }, Case { 245, 240 }, Case { 420, 360 } }) {
        CMidiPasteDialog dialog(m_pPart, pView);
        dialog.SetInitialStartTick(250);
        Run(dialog, [&](QWidget* pModal) {
            auto* pStart = Child<QLineEdit>(pModal, "lineEditStartTime");
            pStart->setText(Text(c.nTyped));
            Leave(pStart);
            EXPECT_EQ(pStart->text(), Text(c.nExpected));
        });
        EXPECT_EQ(dialog.GetStartTick(), c.nExpected) << c.nTyped;
    }

    // Text that does not parse is undone at once; the arrows step by the grid and stop at 0.
    CMidiPasteDialog dialog(m_pPart, pView);
    Run(dialog, [&](QWidget* pModal) {
        auto* pStart = Child<QLineEdit>(pModal, "lineEditStartTime");
        auto* pBar = Child<QScrollBar>(pModal, "scrollBarStartTime");
        Retype(pStart, QStringLiteral("x"));
        EXPECT_EQ(pStart->text(), Text(0));
        pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(pStart->text(), Text(0));
        pBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        pBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(pStart->text(), Text(240));
    });
    EXPECT_EQ(dialog.GetStartTick(), 240);
}

// Without a MIDI view the start-time arrows step by the division and nothing snaps; entering either
// field selects its whole text; a rejected start time beeps.
TEST_F(MidiPasteDialogTest, WithoutAViewTheStartTimeStepsByTheDivision)
{
    ASSERT_TRUE(m_bStarted);
    ASSERT_NE(OpenView(), nullptr);
    const int nDivision = m_pMidi->GetDivision();
    CMidiPasteDialog dialog(m_pPart, nullptr);
    dialog.SetInitialStartTick(7);
    Run(dialog, [&](QWidget* pModal) {
        auto* pStart = Child<QLineEdit>(pModal, "lineEditStartTime");
        auto* pRepetitions = Child<QLineEdit>(pModal, "lineEditRepetitions");
        auto* pBar = Child<QScrollBar>(pModal, "scrollBarStartTime");
        pBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(pStart->text(), Text(7 + nDivision));
        pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(pStart->text(), Text(0));
        for (QLineEdit* pEdit : { pStart, pRepetitions }) {
            pEdit->deselect();
            QFocusEvent focusIn(QEvent::FocusIn);
            QApplication::sendEvent(pEdit, &focusIn);
            EXPECT_EQ(pEdit->selectedText(), pEdit->text()) << pEdit->objectName().toStdString();
        }
        pStart->setText(Text(33));
        Leave(pStart);
        EXPECT_EQ(pStart->text(), Text(33)) << "no grid to snap to";
        const int nBeeps = GetMessageBeepCount();
        Retype(pStart, QStringLiteral("x"));
        EXPECT_EQ(pStart->text(), Text(33));
        EXPECT_EQ(GetMessageBeepCount(), nBeeps + 1);
    });
    EXPECT_EQ(dialog.GetStartTick(), 33);
}

TEST_F(MidiPasteDialogTest, APerTrackPasteOffersOnlyTheViewsTrack)
{
    ASSERT_TRUE(m_bStarted);
    ASSERT_NE(OpenView(), nullptr);
    CMidiPasteDialog dialog(m_pPart, nullptr);
    dialog.SetTrack(m_pPart->GetTrack(1));
    dialog.SetTrackChoice(1);
    dialog.EnableTrackChoice(false);
    EXPECT_EQ(Run(dialog,
                  [&](QWidget* pModal) {
                      EXPECT_TRUE(Child<QRadioButton>(pModal, "radioButtonAllToTrack")->isChecked());
                      EXPECT_FALSE(Child<QRadioButton>(pModal, "radioButtonStartFrom")->isEnabled());
                      auto* pList = Child<QComboBox>(pModal, "comboBoxTrack");
                      EXPECT_FALSE(pList->isEnabled());
                      EXPECT_EQ(pList->currentText(),
                          QString::fromUtf8(m_pPart->GetTrack(1)->GetTitle(false).GetString()));
                  }),
        IDOK);
    EXPECT_EQ(dialog.GetTrackChoice(), 1);
    EXPECT_EQ(dialog.GetTrack(), m_pPart->GetTrack(1));

    // Without a track to preselect the list has no selection, and OK gives no track.
    CMidiPasteDialog none(m_pPart, nullptr);
    Run(none,
        [](QWidget* pModal) { EXPECT_EQ(Child<QComboBox>(pModal, "comboBoxTrack")->currentIndex(), -1); });
    EXPECT_EQ(none.GetTrack(), nullptr);
}

} // namespace
} // namespace qm::test
