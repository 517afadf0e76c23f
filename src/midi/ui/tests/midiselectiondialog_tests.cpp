// The selection dialog of the MIDI views over the two-row test view: how its controls follow one
// another and which events OK leaves selected.
#include "midi/ui/midiselectiondialog.h"

#include "framework/gdi/font.h"
#include "midi/ui/colorcombo.h"
#include "midi/ui/colorlistbox.h"
#include "resources/theme.h"

#include "midi/model/midiinstrument.h"
#include "midiviewtestfixture.h"
#include "score/model/score.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include <functional>

namespace qm::test {

namespace {

// The result is null both when the modal is not a QMQtDialog and when the dialog behind it is of
// another class. Select relies on that: it skips the action for a foreign modal and still closes
// it.
CMidiSelectionDialog* SelectionDialogOf(QWidget* pModal)
{
    auto* pWindow = qobject_cast<QMQtDialog*>(pModal);
    return pWindow ? dynamic_cast<CMidiSelectionDialog*>(pWindow->GetDialog()) : nullptr;
}

// Types a time into an edit and leaves it.
void EnterTime(CMidiSelectionDialog& dialog, QWidget* pModal, bool bFrom, const CString& text)
{
    // setText moves no focus, so the kill-focus handler is called by hand below; that call is the
    // moment the dialog takes the typed time over.
    auto* pEdit = Child<QLineEdit>(pModal, bFrom ? "lineEditTimeFrom" : "lineEditTimeTo");
    pEdit->setText(QString::fromUtf8(text.GetString()));
    if (bFrom)
        dialog.OnKillFocusFrom();
    else
        dialog.OnKillFocusTo();
}

// Fixture that runs the real select command of the view and reads the outcome from the range flags
// of three known notes. The notes differ in track, time or channel, so a wrong choice in any of
// the three shows up as a wrong flag.
class MidiSelectionDialogTest : public MidiViewBaseTest
{
protected:
    // Three bars; the first track holds a note at 0 (channel 1) and one at 500 (channel 2), the
    // second track one at 1000.
    void SetUp() override
    {
        MidiViewBaseTest::SetUp();
        pView = OpenView();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use pView and
        // the notes without checking them.
        ASSERT_NE(pView, nullptr);
        notes[0] = AddNote(0, 0, 60);
        notes[1] = AddNote(0, 500, 60, 62);
        // Channels count from 0 here and from 1 in the dialog: instrument channel 1 is the voice
        // listed as 2, at row 1 of the voice list.
        notes[1]->SetInstrument(m_pMidi->NewInstrument(1));
        notes[2] = AddNote(1, 1000, 60, 64);
    }
    // Runs the view's select command with the action inside the dialog; false when no dialog
    // came up.
    bool Select(const std::function<void(CMidiSelectionDialog&, QWidget*)>& action)
    {
        // The closer has to exist before the command runs, because OnSelectRange returns only once
        // its modal dialog is closed.
        test::ModalCloser closer([&](QWidget* pModal) {
            CMidiSelectionDialog* pDialog = SelectionDialogOf(pModal);
            if (pDialog)
                action(*pDialog, pModal);
            // After OK or Cancel the dialog is already gone. An action that leaves it open, for
            // instance because a fatal assertion returned early, would otherwise keep the modal
            // loop running.
            if (pModal->isVisible())
                test::ModalCloser::closeWidget(pModal);
        });
        pView->OnSelectRange();
        return closer.acted();
    }
    std::vector<bool> Selected() const
    {
        // The flags come in the order of creation: the notes at 0 and 500 of the first track, then
        // the one at 1000 of the second.
        return { notes[0]->IsRangeSelected(), notes[1]->IsRangeSelected(), notes[2]->IsRangeSelected() };
    }

    CTwoRowMidiView* pView = nullptr;
    CMidiNote* notes[3] = {};
};

TEST_F(MidiSelectionDialogTest, OkSelectsTheChosenTracksRangeAndVoices)
{
    using Action = std::function<void(CMidiSelectionDialog&, QWidget*)>;
    // One run of the dialog: the selection it starts from, what the user does in it, and the flags
    // of the three notes afterwards.
    struct Case
    {
        const char* name;
        bool bFirstTrackSelectedBefore;
        // A std::function lets plain lambdas and those capturing the fixture for FormatTime share
        // one table.
        Action action;
        std::vector<bool> expected;
    };
    const auto ok = [](CMidiSelectionDialog&, QWidget* pModal) { PressOk(pModal); };
    const Case cases[] = {
        // The unset range covers each previously selected track whole.
        { "untouched", true, ok, { true, true, false } },
        { "untouched, nothing selected before", false, ok, { false, false, false } },
        { "cancel", true,
            [](CMidiSelectionDialog&, QWidget* pModal) {
                // Choosing every track first makes the cancel meaningful: had the choice been
                // applied, the third note would be selected too.
                Child<QCheckBox>(pModal, "checkBoxTracksAll")->setChecked(true);
                Child<QDialogButtonBox>(pModal, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
            },
            { true, true, false } },
        { "range of the first track", false,
            [this](CMidiSelectionDialog& dialog, QWidget* pModal) {
                // From 120 to 600 leaves out the first note, which lasts from 0 to 60, and takes
                // in the one at 500. The note at 1000 is outside by its time and by its track.
                EnterTime(dialog, pModal, true, m_pMidi->FormatTime(120));
                EnterTime(dialog, pModal, false, m_pMidi->FormatTime(600));
                auto* pTracks = Child<QListWidget>(pModal, "listWidgetTracks");
                pTracks->item(1)->setSelected(false);
                PressOk(pModal);
            },
            { false, true, false } },
        // Channel 2 only, in a range short of the whole piece.
        { "voice subset", false,
            [this](CMidiSelectionDialog& dialog, QWidget* pModal) {
                // The range reaches past 1000, so the third note drops out by its channel and not
                // by its time. It ends before 1440, since over the full time the voices do not
                // narrow the result, as the next case shows.
                EnterTime(dialog, pModal, false, m_pMidi->FormatTime(1380));
                Child<QCheckBox>(pModal, "checkBoxVoicesAll")->setChecked(false);
                auto* pVoices = Child<QListWidget>(pModal, "listWidgetVoices");
                // Voice 2 is selected before voice 1 is dropped. In the other order the list would
                // be empty for a moment, which ticks the All box again and hides the list.
                pVoices->item(1)->setSelected(true);
                pVoices->item(0)->setSelected(false);
                PressOk(pModal);
            },
            { false, true, false } },
        { "voice subset over the full time", false,
            [](CMidiSelectionDialog&, QWidget* pModal) {
                // Ticking all tracks on an empty range takes the whole piece. Unticking the voices
                // then leaves voice 1 alone selected, yet the note on channel 2 is expected as
                // well.
                Child<QCheckBox>(pModal, "checkBoxTracksAll")->setChecked(true);
                Child<QCheckBox>(pModal, "checkBoxVoicesAll")->setChecked(false);
                PressOk(pModal);
            },
            { true, true, true } },
        { "the All button ignores the voices", false,
            [](CMidiSelectionDialog&, QWidget* pModal) {
                Child<QCheckBox>(pModal, "checkBoxVoicesAll")->setChecked(false);
                // No OK follows: the button by itself has to bring about the selection.
                Child<QPushButton>(pModal, "btnAll")->click();
            },
            { true, true, true } },
    };
    for (const Case& c : cases) {
        // The cases share the notes, so each one starts from a cleared selection and does not
        // inherit the result of the one before.
        m_pMidi->RangeDeselectAll(true);
        if (c.bFirstTrackSelectedBefore)
            m_pPart->GetTrack(0)->RangeSelectAll(true);
        ASSERT_TRUE(Select(c.action)) << c.name;
        EXPECT_EQ(Selected(), c.expected) << c.name;
    }
}

// Everything happens in one opened dialog, and each block starts from the state the previous one
// left. Moving or removing a step therefore changes what the later ones should see.
TEST_F(MidiSelectionDialogTest, ControlsFollowTheRangeTracksAndVoices)
{
    const CString start = m_pMidi->FormatTime(0);
    // Three bars of 480 ticks end at 1440.
    const CString end = m_pMidi->FormatTime(1440);
    // The assertion covers the case that no dialog came up: then none of the expectations inside
    // would run and the test would pass for nothing.
    ASSERT_TRUE(Select([&](CMidiSelectionDialog& dialog, QWidget* pModal) {
        auto* pFrom = Child<QLineEdit>(pModal, "lineEditTimeFrom");
        auto* pTo = Child<QLineEdit>(pModal, "lineEditTimeTo");
        auto* pFull = Child<QCheckBox>(pModal, "checkBoxFullTime");
        auto* pAllTracks = Child<QCheckBox>(pModal, "checkBoxTracksAll");
        auto* pAllVoices = Child<QCheckBox>(pModal, "checkBoxVoicesAll");
        auto* pTracks = Child<QListWidget>(pModal, "listWidgetTracks");
        auto* pVoices = Child<QListWidget>(pModal, "listWidgetVoices");
        // The texts are read anew at each call, because nearly every step below changes them.
        const auto from = [&] { return pFrom->text().toStdString(); };
        const auto to = [&] { return pTo->text().toStdString(); };
        const auto selectedTracks = [&] { return pTracks->selectedItems().size(); };

        // Opened: nothing set, all voices, sixteen channels for a document without score.
        EXPECT_EQ(from(), "");
        EXPECT_EQ(to(), "");
        EXPECT_FALSE(pFull->isChecked());
        EXPECT_FALSE(pAllTracks->isChecked());
        EXPECT_TRUE(pAllVoices->isChecked());
        EXPECT_TRUE(pVoices->isHidden());
        // This has to be fatal, since item(15) is null in a shorter list and would be dereferenced
        // below.
        ASSERT_EQ(pVoices->count(), 16);
        EXPECT_EQ(pVoices->item(0)->text(), "  1");
        EXPECT_EQ(pVoices->item(15)->text(), " 16");
        EXPECT_EQ(pTracks->count(), 2);

        pFull->setChecked(true);
        EXPECT_EQ(from(), start.GetString());
        EXPECT_EQ(to(), end.GetString());
        EXPECT_EQ(selectedTracks(), 2);
        // Unticking collapses the range to its start, and an empty range has no tracks: the to
        // time returns to 0 and both rows are deselected.
        pFull->setChecked(false);
        EXPECT_EQ(to(), start.GetString());
        EXPECT_EQ(selectedTracks(), 0);

        // A track selected on an empty range takes the whole piece; none left collapses it.
        pTracks->item(0)->setSelected(true);
        EXPECT_EQ(to(), end.GetString());
        EXPECT_TRUE(pFull->isChecked());
        // One of two tracks is not all of them; selecting the second below ticks the box without a
        // click on it.
        EXPECT_FALSE(pAllTracks->isChecked());
        pTracks->item(1)->setSelected(true);
        EXPECT_TRUE(pAllTracks->isChecked());
        pTracks->clearSelection();
        EXPECT_EQ(to(), from());
        EXPECT_FALSE(pFull->isChecked());

        // Opening the voice list preselects its first voice, so the choice does not begin empty.
        // Dropping that last voice means all voices again, and the list hides.
        pAllVoices->setChecked(false);
        EXPECT_FALSE(pVoices->isHidden());
        EXPECT_TRUE(pVoices->item(0)->isSelected());
        pVoices->item(0)->setSelected(false);
        EXPECT_TRUE(pAllVoices->isChecked());
        EXPECT_TRUE(pVoices->isHidden());

        // A to time before the from time moves the from time down; times snap to the grid.
        EnterTime(dialog, pModal, true, m_pMidi->FormatTime(600));
        // The grid is 60 ticks, so 250 becomes 240. That lies before 600, and the from time is
        // pulled down to the same 240, leaving an empty range.
        EnterTime(dialog, pModal, false, m_pMidi->FormatTime(250));
        EXPECT_EQ(dialog.GetToTick(), 240);
        EXPECT_EQ(dialog.GetFromTick(), 240);
        EXPECT_EQ(from(), m_pMidi->FormatTime(240).GetString());

        // A typed text that is no time goes back to the last good one.
        dialog.OnSetFocusFrom();
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        // sendEvent delivers the key at once, so the text can be checked on the next line, and the
        // event may live on the stack.
        QCoreApplication::sendEvent(pFrom, &typed);
        EXPECT_EQ(from(), m_pMidi->FormatTime(240).GetString());
        EXPECT_EQ(dialog.GetFromTick(), 240);

        // The arrows step by the snap grid and stay inside the piece.
        auto* pFromBar = Child<QScrollBar>(pModal, "scrollBarTimeFrom");
        auto* pToBar = Child<QScrollBar>(pModal, "scrollBarTimeTo");
        // The bars run upside down to time: the step that lowers the slider raises the time, here
        // from 240 to 300. The to time was 240 as well and is pushed along, so the range does not
        // turn negative.
        pFromBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(dialog.GetFromTick(), 300);
        EXPECT_EQ(dialog.GetToTick(), 300);
        EnterTime(dialog, pModal, true, m_pMidi->FormatTime(0));
        // The opposite step lowers the time, and at 0 it has nowhere to go.
        pFromBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(dialog.GetFromTick(), 0);
        EnterTime(dialog, pModal, false, m_pMidi->FormatTime(1400));
        // 1400 lies less than one grid step before the end, so three steps of 60 would run past
        // it; the time has to stop at 1440. With the from time at 0 that is the whole piece, which
        // ticks the full time box.
        for (int i = 0; i < 3; ++i)
            pToBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(dialog.GetToTick(), 1440);
        EXPECT_TRUE(pFull->isChecked());
    }));
}

TEST_F(MidiSelectionDialogTest, ScoreDocumentsListVoicesAndNoDocumentClosesUnchanged)
{
    // The score is declared before the document attached to it, so it is destroyed after it.
    CScore score;
    CMidi bound;
    bound.AttachScore(&score);
    // The texts are copied out of the dialog, as its widgets are not to be used once it has
    // closed.
    QStringList voices;
    {
        test::ModalCloser look([&](QWidget* pModal) {
            auto* pVoices = Child<QListWidget>(pModal, "listWidgetVoices");
            // The null check keeps the callback going to PressOk, so an absent list fails the
            // comparison below and does not stop the test here.
            for (int i = 0; pVoices && i < pVoices->count(); ++i)
                voices << pVoices->item(i)->text();
            PressOk(pModal);
        });
        CMidiSelectionDialog boundDialog(&bound, nullptr);
        EXPECT_EQ(boundDialog.DoModal(), IDOK);
    }
    EXPECT_EQ(voices, QStringList({ "  1", "  2", "  3", "  4" }));

    // A known selection is set first, so that an OK without a document would be caught if it
    // changed any of the notes.
    m_pPart->GetTrack(0)->RangeSelectAll(true);
    bool bEmpty = false;
    test::ModalCloser empty([&](QWidget* pModal) {
        bEmpty = Child<QListWidget>(pModal, "listWidgetTracks")->count() == 0
            && Child<QListWidget>(pModal, "listWidgetVoices")->count() == 0;
        Child<QCheckBox>(pModal, "checkBoxTracksAll")->setChecked(true);
        PressOk(pModal);
    });
    CMidiSelectionDialog noDocument(nullptr, nullptr);
    EXPECT_EQ(noDocument.DoModal(), IDOK);
    EXPECT_TRUE(bEmpty);
    EXPECT_EQ(Selected(), std::vector<bool>({ true, true, false }));
}

// The colour list draws its items on the theme's base or highlight colours, the swatch in the
// item's colour either way; the colour combo shows its colours as icons.
TEST_F(MidiSelectionDialogTest, ColourChoosersShowSwatchesOnTheThemesColours)
{
    CColorListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 60), pView, 900));
    EXPECT_EQ(list.AddColor(RGB(255, 0, 0), "red"), 0);
    // Selected and focused each lead to the highlight colour on their own; only state 0 is drawn
    // on the base colour.
    for (const UINT nState : { 0u, UINT(ODS_SELECTED), UINT(ODS_FOCUS) }) {
        QImage image(100, 16, QImage::Format_RGB32);
        // Magenta marks what the item leaves unpainted, so a background that is not filled fails
        // the comparison below.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        DRAWITEMSTRUCT record;
        record.CtlType = ODT_LISTBOX;
        record.itemAction = ODA_DRAWENTIRE;
        record.itemState = nState;
        record.hDC = &painter;
        record.rcItem = CRect(0, 0, 100, 16);
        list.DrawItem(&record);
        // The painter is ended before the pixels are read, so all its drawing has reached the
        // image.
        painter.end();
        const COLORREF background = GetThemeColorRef(nState ? HighlightColor : BaseColor);
        // The pixel at 95, 1 lies at the right edge, clear of the swatch and the short text; the
        // one at 8, 8 lies inside the swatch.
        EXPECT_EQ(QColor(image.pixel(95, 1)),
            QColor(GetRValue(background), GetGValue(background), GetBValue(background)))
            << nState;
        EXPECT_EQ(QColor(image.pixel(8, 8)), QColor(Qt::red)) << nState;
    }
    // Measured in the list's own font: as high as the font, the swatch and the text wide.
    MEASUREITEMSTRUCT measure;
    CFont font;
    // A negative height asks for the character height without the internal leading, hence the 14
    // expected of the item.
    font.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Liberation Sans");
    list.SetFont(&font);
    list.MeasureItem(&measure);
    EXPECT_EQ(measure.itemHeight, 14u);
    // Only a lower bound of 17 is checked, since the width of the text depends on the font the
    // system provides.
    EXPECT_GT(measure.itemWidth, 14u + 3u);
    list.DestroyWindow();

    CColorCombo combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 100, 200), pView, 901));
    EXPECT_EQ(combo.AddColor(RGB(0, 0, 255), "blue"), 0);
    EXPECT_EQ(combo.AddColor(RGB(0, 255, 0), "green"), 1);
    CString text;
    combo.GetLBText(1, text);
    EXPECT_STREQ(text.GetString(), "green");
    // A QIcon may return a smaller pixmap than asked for but does not enlarge one, so the size
    // check shows that the icon itself holds 50 by 50 pixels.
    const QImage swatch = combo.GetComboBox()->itemIcon(0).pixmap(50, 50).toImage();
    EXPECT_EQ(swatch.size(), QSize(50, 50));
    EXPECT_EQ(QColor(swatch.pixel(25, 25)), QColor(Qt::blue));
    // Without a font of its own the combo leaves the measure to the default; with one, as the list.
    MEASUREITEMSTRUCT comboMeasure {};
    // 7 and 9 are markers: finding them unchanged after the call shows that the combo wrote no
    // measure of its own.
    comboMeasure.itemID = 1;
    comboMeasure.itemWidth = 7;
    comboMeasure.itemHeight = 9;
    combo.MeasureItem(&comboMeasure);
    EXPECT_EQ(comboMeasure.itemWidth, 7u);
    EXPECT_EQ(comboMeasure.itemHeight, 9u);
    combo.SetFont(&font);
    combo.MeasureItem(&comboMeasure);
    EXPECT_EQ(comboMeasure.itemHeight, 14u);
    EXPECT_GT(comboMeasure.itemWidth, 14u + 3u);
    combo.DestroyWindow();
}

} // namespace
} // namespace qm::test
