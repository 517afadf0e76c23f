/*
 * Runs the tempo dialog modally and checks how the text field, the slider, the base note list and
 * the preview stay in step. The first test is a table: each case sets the dialog's members,
 * performs one action on the open dialog, compares the widgets and preview, then presses OK and
 * compares the members. The second test paints the preview into its frame and looks at the pixels.
 */
#include "dialogs/tempodlg.h"

#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <functional>

namespace qm {

namespace {

// One table row: the members before opening, the action on the open dialog, then the raw field
// text and slider position expected before OK is pressed.
struct TempoCase
{
    const char* name;
    int baseNote, dots, tempo;
    std::function<void(QWidget*)> act;
    const char* field;
    int slider;
    // The members after OK.
    int okBaseNote, okDots, okTempo;
};

QLineEdit* TempoField(QWidget* modal)
{
    return modal->findChild<QLineEdit*>("lineEdit");
}

void ChooseBaseNote(QWidget* modal, const char* text)
{
    // findText gives -1 for an unknown text, which would clear the selection, so the text must
    // match a list entry.
    auto* combo = modal->findChild<QComboBox*>("comboBox");
    combo->setCurrentIndex(combo->findText(text));
}

} // namespace

TEST(TempoDlgTest, TypingSlidingAndBaseNotesKeepTheBeatWithinRange)
{
    // The field keeps what was typed while the tempo is held to 30-200: "250" stays visible but
    // yields 200, and "fast" yields 30. The slider counts tens, so 125 sits at 13. A new base note
    // rescales the tempo: 120 quarters are 80 dotted quarters or 60 halves.
    const TempoCase cases[] = {
        { "typed above the range", 4, 0, 120, [](QWidget* m) { TempoField(m)->setText("250"); }, "250", 20, 4,
            0, 200 },
        { "typed below the range", 4, 0, 120, [](QWidget* m) { TempoField(m)->setText("5"); }, "5", 3, 4, 0,
            30 },
        { "typed a word", 4, 0, 120, [](QWidget* m) { TempoField(m)->setText("fast"); }, "fast", 3, 4, 0,
            30 },
        { "typed 125", 4, 0, 120, [](QWidget* m) { TempoField(m)->setText("125"); }, "125", 13, 4, 0, 125 },
        { "slider at 7", 4, 0, 120, [](QWidget* m) { m->findChild<QSlider*>("slider")->setValue(7); }, "70",
            7, 4, 0, 70 },
        { "eighth and back", 4, 0, 120,
            [](QWidget* m) {
                ChooseBaseNote(m, "eighth");
                // 120 quarters would be 240 eighths, which is cut to 200. Going back to quarters
                // starts from the cut value and gives 100, not the original 120.
                EXPECT_EQ(TempoField(m)->text(), "200");
                ChooseBaseNote(m, "quarter");
            },
            "100", 10, 4, 0, 100 },
        { "dotted quarter", 4, 0, 120, [](QWidget* m) { ChooseBaseNote(m, "dotted quarter"); }, "80", 8, 4, 1,
            80 },
        { "half", 4, 0, 120, [](QWidget* m) { ChooseBaseNote(m, "half"); }, "60", 6, 3, 0, 60 },
        { "a sixteenth opens on quarter", 6, 0, 90,
            [](QWidget* m) { EXPECT_EQ(m->findChild<QComboBox*>("comboBox")->currentText(), "quarter"); },
            "90", 9, 4, 0, 90 },
    };
    for (const TempoCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempoDlg dialog;
        dialog.m_nBaseNote = c.baseNote;
        dialog.m_nDots = c.dots;
        dialog.m_nTempo = c.tempo;
        test::ModalCloser closer([&](QWidget* modal) {
            c.act(modal);
            EXPECT_EQ(TempoField(modal)->text(), c.field);
            EXPECT_EQ(modal->findChild<QSlider*>("slider")->value(), c.slider);
            // The preview shows the mark as it stands.
            EXPECT_EQ(dialog.GetPreview().m_nDots, c.okDots);
            // Read before OK, so the preview must already hold the limited tempo even where the
            // field still shows other text.
            EXPECT_EQ(dialog.GetPreview().m_nTempo, c.okTempo);
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(closer.seenTitle(), "Tempo");
        EXPECT_EQ(dialog.m_nBaseNote, c.okBaseNote);
        EXPECT_EQ(dialog.m_nDots, c.okDots);
        EXPECT_EQ(dialog.m_nTempo, c.okTempo);
    }
}

TEST(TempoDlgTest, ThePreviewIsBoundToItsFrameAndLeavesTheFramesBackground)
{
    CTempoDlg dialog;
    dialog.m_nTempo = 96;
    test::ModalCloser closer([&](QWidget* modal) {
        QWidget* pFrame = modal->findChild<QWidget*>("paintFrame");
        ASSERT_NE(pFrame, nullptr);
        EXPECT_EQ(dialog.GetPreview().GetSafeHwnd(), pFrame);
        EXPECT_NE(dialog.GetPreview().WindowProc(WM_ERASEBKGND, 0, 0), 0) << "erasing is left to the frame";
        dialog.GetPreview().WindowProc(WM_PAINT, 0, 0);
        // The mark is drawn over the frame's own colour, which still shows around it.
        const QImage image = pFrame->grab().toImage();
        // Samples a pixel near the top right corner, away from the drawn mark, as the frame's own
        // colour.
        const QColor background = image.pixelColor(image.width() - 3, 3);
        bool bInk = false;
        // Ink is a pixel more than 100 lightness steps darker than the background; the search
        // stops at the first one.
        for (int y = 0; y < image.height() && !bInk; ++y)
            for (int x = 0; x < image.width() && !bInk; ++x)
                bInk = image.pixelColor(x, y).lightness() < background.lightness() - 100;
        EXPECT_TRUE(bInk);
        // Lightness runs from 0 to 255, so this demands a light background, and with it an ink
        // threshold above 100.
        EXPECT_GT(background.lightness(), 200);
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    dialog.DoModal();
}

} // namespace qm
