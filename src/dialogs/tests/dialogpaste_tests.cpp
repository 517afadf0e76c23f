/*
 * Checks the paste options dialog against the CScoreClipboard it works on. A test hands the dialog
 * a clipboard, runs DoModal with a ModalCloser whose callback reads or clicks the buttons, and
 * then looks at the result code or the clipboard. The options set the radio buttons when the
 * dialog opens and are written back on OK, while the check box for showing the dialog acts on the
 * clipboard straight away.
 */
#include "dialogs/dialogpaste.h"

#include "editing/scoreclipboard.h"
#include "framework/windows/windowfunctions.h"
#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>

namespace qm {

namespace {

QAbstractButton* PasteButton(QWidget* modal, const char* name)
{
    return modal->findChild<QAbstractButton*>(name);
}

// The box must hold the button asked for: button() returns null for one it lacks.
void PressPasteDialog(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

// Sets all three flags, true or false, so their defaults cannot show through. Merging has no flag
// here: it is the state with insert and replace both off.
TPasteOptions PasteOptionsWith(bool bInsert, bool bReplace, bool bBefore)
{
    TPasteOptions options;
    options.Set(TPasteOptions::INSERT_NEW_BARS, bInsert);
    options.Set(TPasteOptions::REPLACE, bReplace);
    options.Set(TPasteOptions::BEFORE_BARLINE, bBefore);
    return options;
}

} // namespace

TEST(DialogPasteTest, FormHasItsSizeTitleNamesAndIds)
{

    CScoreClipboard clipboard;
    CDialogPaste dialog(&clipboard);
    test::ModalCloser closer([](QWidget* modal) {
        // The form is 405 x 206; the shown dialog grows where the platform's fonts need room.
        EXPECT_GE(modal->width(), 405);
        EXPECT_GE(modal->height(), 206);
        EXPECT_NE(modal->findChild<QGridLayout*>("gridLayout"), nullptr);
        const struct
        {
            const char* name;
            int nId;
            const char* text;
        } controls[] = {
            { "checkBoxShowBefore", 2041, "Show this dialog before each paste" },
            { "radioButtonPasteBefore", 2042, "Paste before the barline" },
            { "radioButtonPasteAfter", 2043, "Paste after barline" },
            { "radioButtonInsert", 2044, "Insert new bars" },
            { "radioButtonMerge", 2045, "Merge with existing bars" },
            { "radioButtonReplace", 2099, "Replace existing bars" },
        };
        for (const auto& c : controls) {
            QAbstractButton* pButton = PasteButton(modal, c.name);
            // An ASSERT because the text check below uses the pointer, so a missing button has to
            // end the callback.
            ASSERT_NE(pButton, nullptr) << c.name;
            // Name and numeric id must lead to the same widget, so neither can be changed in the
            // form alone.
            EXPECT_EQ(GetDlgItem(modal, c.nId), pButton) << c.name;
            EXPECT_EQ(pButton->text(), QString(c.text)) << c.name;
        }
        // Closing the window without pressing a button counts as cancelling, hence IDCANCEL below.
        test::ModalCloser::closeWidget(modal);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(closer.seenTitle(), QString("Paste options dialog"));
}

TEST(DialogPasteTest, OpensInTheStateOfTheOptions)
{
    struct Case
    {
        TPasteOptions options;
        const char* checkedMode;
        const char* checkedPosition;
    };
    const Case cases[] = {
        { PasteOptionsWith(true, false, true), "radioButtonInsert", "radioButtonPasteBefore" },
        // Insert wins over replace; replace over merge.
        { PasteOptionsWith(true, true, false), "radioButtonInsert", "radioButtonPasteAfter" },
        { PasteOptionsWith(false, true, true), "radioButtonReplace", "radioButtonPasteBefore" },
        { PasteOptionsWith(false, false, false), "radioButtonMerge", "radioButtonPasteAfter" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkedMode);
        CScoreClipboard clipboard;
        clipboard.SetOptions(c.options);
        CDialogPaste dialog(&clipboard);
        test::ModalCloser closer([&](QWidget* modal) {
            // Comparing each button with the expected name also proves that the others are off.
            // The std::string makes this a comparison of text; two plain char pointers would
            // compare addresses.
            for (const char* name : { "radioButtonInsert", "radioButtonMerge", "radioButtonReplace" })
                EXPECT_EQ(PasteButton(modal, name)->isChecked(), std::string(name) == c.checkedMode) << name;
            for (const char* name : { "radioButtonPasteBefore", "radioButtonPasteAfter" }) {
                EXPECT_EQ(PasteButton(modal, name)->isChecked(), std::string(name) == c.checkedPosition)
                    << name;
                // The position only matters for inserted bars.
                EXPECT_EQ(
                    PasteButton(modal, name)->isEnabled(), std::string(c.checkedMode) == "radioButtonInsert");
            }
            // Nothing here set this flag, so it shows the state of a new clipboard.
            EXPECT_TRUE(PasteButton(modal, "checkBoxShowBefore")->isChecked());
            test::ModalCloser::closeWidget(modal);
        });
        dialog.DoModal();
        // Proves that the callback ran; its expectations would otherwise be skipped without a
        // failure.
        EXPECT_TRUE(closer.acted());
    }
}

TEST(DialogPasteTest, OkWritesTheChoiceBackAndCancelKeepsTheOptions)
{
    for (const bool bOk : { true, false }) {
        SCOPED_TRACE(bOk);
        CScoreClipboard clipboard;
        const TPasteOptions before = PasteOptionsWith(false, false, true);
        clipboard.SetOptions(before);
        CDialogPaste dialog(&clipboard);
        test::ModalCloser closer([&](QWidget* modal) {
            // The order matters: the position can be chosen while insert is on, so "after" is
            // clicked before replace turns the position buttons off. The choice outlives that, and
            // OK still stores it, which is why BEFORE_BARLINE is off in the expected options.
            PasteButton(modal, "radioButtonInsert")->click();
            EXPECT_TRUE(PasteButton(modal, "radioButtonPasteAfter")->isEnabled());
            PasteButton(modal, "radioButtonPasteAfter")->click();
            PasteButton(modal, "radioButtonReplace")->click();
            EXPECT_FALSE(PasteButton(modal, "radioButtonPasteAfter")->isEnabled());
            // The show box acts at once, whatever button ends the dialog.
            PasteButton(modal, "checkBoxShowBefore")->click();
            PressPasteDialog(modal, bOk ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        // The options start as merge, before the barline. OK must turn them into replace, after;
        // Cancel must leave them alone.
        EXPECT_EQ(dialog.DoModal(), bOk ? IDOK : IDCANCEL);
        EXPECT_FALSE(clipboard.IsShowDialog());
        const TPasteOptions& after = clipboard.GetOptions();
        const TPasteOptions expected = bOk ? PasteOptionsWith(false, true, false) : before;
        // Comparing the whole of bytes would also show a change outside the three flags set here.
        EXPECT_EQ(after.bytes, expected.bytes);
    }
}

} // namespace qm
