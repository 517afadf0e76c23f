/*
 * Checks how the header dialog changes a score's title, fonts, colours and part settings, and that
 * the change is one undoable step. HeaderFixture ties a score, its document, an undo stack and a
 * transaction together, and its Run opens the dialog through ChangeHeaderWithDialog while a
 * callback works the controls. The font and colour dialogs opened from there are answered by a
 * test hook. Comparing the saved bytes of the whole score before and after shows that Cancel, or
 * an undo after OK, leaves no trace.
 */
#include "dialogs/firstpagedlg.h"

#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "framework/windows/commondialogs.h"
#include "score/model/part.h"
#include "score/model/scoredocument.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/textstylemgr.h"

#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>
#include <functional>

namespace qm {

namespace {

void PressHeaderButton(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

// The members are declared in the order in which they need each other: the score is made with the
// document, and stack and transaction keep pointers to what stands above them. It is a plain
// struct, so a test can build a fresh one for each case of a loop.
struct HeaderFixture
{
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore = test::MakeFixtureScore(document);
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };

    HeaderFixture()
    {
        document.SetScore(pScore.get());
        pScore->Reformat(nullptr);
    }
    ~HeaderFixture()
    {
        // The destructor body runs before the members are destroyed, so the recorded operations
        // are deleted while score and document still exist. Then the document lets go of the
        // score, which is destroyed before it.
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
    INT_PTR Run(CFirstPageDlg& dialog, const std::function<void(QWidget*)>& act)
    {
        test::ModalCloser closer(act);
        return ChangeHeaderWithDialog(*pScore, *pScore->GetPart(0), transaction, dialog);
    }
};

// Answers every font dialog with Arial and every colour dialog with red.
struct HeaderCommonDialogs
{
    // The hook is global, so the one that was set before is kept and put back by the destructor.
    // Font and colour dialogs arrive through the same hook, and the casts tell them apart.
    CommonDialogTestHook previous = SetCommonDialogTestHook([](QDialog& dialog) {
        if (auto* pFont = dynamic_cast<QFontDialog*>(&dialog))
            pFont->setCurrentFont(QFont(QStringLiteral("Arial"), 20));
        if (auto* pColor = dynamic_cast<QColorDialog*>(&dialog))
            pColor->setCurrentColor(Qt::red);
        return true;
    });
    ~HeaderCommonDialogs() { SetCommonDialogTestHook(previous); }
};

} // namespace

TEST(HeaderDlgTest, TheFirstTypedCharacterChecksItsRow)
{
    HeaderFixture f;
    CFirstPageDlg dialog;
    f.Run(dialog, [](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Header");
        auto* composer = modal->findChild<QCheckBox*>("checkBoxComposer");
        composer->setChecked(false);
        // Clearing the field first makes the B below the step from empty to one character, which
        // is what ticks the box. setText emits textChanged just as typing does.
        modal->findChild<QLineEdit*>("lineEditComposer")->setText("");
        modal->findChild<QLineEdit*>("lineEditComposer")->setText("B");
        EXPECT_TRUE(composer->isChecked());
        auto* title = modal->findChild<QCheckBox*>("checkBoxTitle");
        modal->findChild<QLineEdit*>("lineEditTitle")->setText("");
        title->setChecked(false);
        modal->findChild<QLineEdit*>("lineEditTitle")->setText("S");
        EXPECT_TRUE(title->isChecked());
        // The field already holds S, so the second character must not tick the box that was
        // cleared by hand.
        title->setChecked(false);
        modal->findChild<QLineEdit*>("lineEditTitle")->setText("So");
        EXPECT_FALSE(title->isChecked());
        auto* partName = modal->findChild<QCheckBox*>("checkBoxPartName");
        partName->setChecked(false);
        modal->findChild<QLineEdit*>("lineEditPartName")->setText("");
        modal->findChild<QLineEdit*>("lineEditPartName")->setText("V");
        EXPECT_TRUE(partName->isChecked());
        PressHeaderButton(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(f.stack.GetUndoCount(), 0) << "Cancel adds no step";
}

TEST(HeaderDlgTest, CancelAfterNewFontsAndColoursKeepsTheScoresStyles)
{
    HeaderFixture f;
    // The whole saved score is kept as bytes, so a change to a style record would show without
    // naming the record.
    const std::vector<BYTE> before = test::SaveScoreBytes(*f.pScore);
    HeaderCommonDialogs answers;
    CFirstPageDlg dialog;
    EXPECT_EQ(f.Run(dialog,
                  [](QWidget* modal) {
                      for (const char* pButton : { "btnTitleFont", "btnTitleColor", "btnComposerFont" })
                          modal->findChild<QPushButton*>(pButton)->click();
                      PressHeaderButton(modal, QDialogButtonBox::Cancel);
                  }),
        IDCANCEL);
    // The value is a Windows colour with red in the lowest byte, so 0x000000FF is the red chosen
    // by the hook. The dialog object keeps it after Cancel; the score does not get it.
    EXPECT_EQ(dialog.m_titleColor, 0x000000FFu) << "the dialog took the choice";
    EXPECT_EQ(test::SaveScoreBytes(*f.pScore), before);
    EXPECT_EQ(f.stack.GetUndoCount(), 0);
}

TEST(HeaderDlgTest, OkIsOneChangeHeaderStepThatUndoRestores)
{
    struct Case
    {
        int styles;
        int titleStyle, composerStyle;
    };
    // With six text styles the title uses record 2 and the composer record 3. With two styles both
    // use record 0, so the two rows write to the same record.
    for (const Case& c : { Case { 6, 2, 3 }, Case { 2, 0, 0 } }) {
        SCOPED_TRACE(c.styles);
        HeaderFixture f;
        CETextStyleMgr styles = f.pScore->GetTextStyles();
        // The style list is resized before the bytes are taken, so the undo is compared with the
        // resized score and not with the fixture's own.
        styles.SetSize(c.styles);
        f.pScore->SetTextStyles(styles);
        const std::vector<BYTE> before = test::SaveScoreBytes(*f.pScore);
        const LOGFONT original = styles.GetAt(c.titleStyle).lf;
        HeaderCommonDialogs answers;
        CFirstPageDlg dialog;
        ASSERT_EQ(f.Run(dialog,
                      [](QWidget* modal) {
                          modal->findChild<QLineEdit*>("lineEditTitle")->setText("Nocturne");
                          modal->findChild<QPushButton*>("btnTitleFont")->click();
                          modal->findChild<QPushButton*>("btnComposerColor")->click();
                          PressHeaderButton(modal, QDialogButtonBox::Ok);
                      }),
            IDOK);
        EXPECT_EQ(f.pScore->GetTitle(), "Nocturne");
        const CETextStyleMgr& after = f.pScore->GetTextStyles();
        // The chosen font (20 points) reaches the title style unless the composer's style is the
        // same record: the composer's font, written last, wins.
        const bool bTitleChanged = after.GetAt(c.titleStyle).lf.lfHeight != original.lfHeight;
        // With six styles the title record takes the new font. With two, the composer's unchanged
        // font is written over it, so the height is the original again; the composer's red stays
        // in both cases.
        EXPECT_EQ(bTitleChanged, c.styles > 2);
        EXPECT_EQ(after.GetAt(c.composerStyle).crColor, 0x000000FFu);
        // Title text, font and colour changed together, and still there is a single step to undo.
        ASSERT_EQ(f.stack.GetUndoCount(), 1);
        EXPECT_EQ(f.stack.GetGroup(0)->GetNameId(), 44103u);
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(test::SaveScoreBytes(*f.pScore), before);
    }
}

// OK writes the part's name and which of title and composer it shows; the dialog opens with them.
TEST(HeaderDlgTest, OkSetsThePartsNameAndWhatItShows)
{
    HeaderFixture f;
    CPart& part = *f.pScore->GetPart(0);
    // Parameter 0 says whether the part shows the title and parameter 1 whether it shows the
    // composer. They start out different, so a mix-up of the two boxes would be noticed.
    part.SetParam(0, 1);
    part.SetParam(1, 0);
    CFirstPageDlg dialog;
    ASSERT_EQ(f.Run(dialog,
                  [](QWidget* modal) {
                      auto* title = modal->findChild<QCheckBox*>("checkBoxTitle");
                      auto* composer = modal->findChild<QCheckBox*>("checkBoxComposer");
                      EXPECT_TRUE(title->isChecked());
                      EXPECT_FALSE(composer->isChecked());
                      EXPECT_TRUE(modal->findChild<QCheckBox*>("checkBoxPartName")->isChecked());
                      title->setChecked(false);
                      composer->setChecked(true);
                      modal->findChild<QLineEdit*>("lineEditPartName")->setText("Violin I");
                      PressHeaderButton(modal, QDialogButtonBox::Ok);
                  }),
        IDOK);
    EXPECT_EQ(part.GetName(), CString("Violin I"));
    EXPECT_EQ(part.GetParam(0), 0);
    EXPECT_EQ(part.GetParam(1), 1);
    ASSERT_EQ(f.stack.GetUndoCount(), 1);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(part.GetParam(0), 1);
    EXPECT_EQ(part.GetParam(1), 0);
}

// The colour dialog opens on the row's colour; the font dialog hands back the row's colour with the
// chosen font.
TEST(HeaderDlgTest, TheFontAndColourDialogsStartFromTheirRow)
{
    HeaderFixture f;
    QColor seenColour;
    // The colour dialog is just read here and keeps its colour, while the font dialog gets a new
    // font.
    CommonDialogTestHook previous = SetCommonDialogTestHook([&](QDialog& dialog) {
        if (auto* pFont = dynamic_cast<QFontDialog*>(&dialog))
            pFont->setCurrentFont(QFont(QStringLiteral("Arial"), 20));
        if (auto* pColor = dynamic_cast<QColorDialog*>(&dialog))
            seenColour = pColor->currentColor();
        return true;
    });
    CFirstPageDlg dialog;
    f.Run(dialog, [&](QWidget* modal) {
        // The values are set while the dialog is open, so the buttons must read the fields at the
        // moment of the click. 0x0000FF00 is pure green, which the colour dialog has to show as
        // (0, 255, 0).
        dialog.m_composerColor = 0x0000FF00;
        modal->findChild<QPushButton*>("btnComposerColor")->click();
        // Blue sits in the highest colour byte, so if red and blue were swapped on the way through
        // the font dialog, the check below would see 0x000000FF.
        dialog.m_titleColor = 0x00FF0000;
        dialog.m_titleFont.lfHeight = -5;
        modal->findChild<QPushButton*>("btnTitleFont")->click();
        PressHeaderButton(modal, QDialogButtonBox::Cancel);
    });
    // The hook refers to the local seenColour, so it has to be replaced before the test returns.
    SetCommonDialogTestHook(previous);
    EXPECT_EQ(seenColour, QColor(0, 255, 0));
    EXPECT_EQ(dialog.m_titleColor, 0x00FF0000u);
    EXPECT_NE(dialog.m_titleFont.lfHeight, -5) << "the chosen 20 points";
}

} // namespace qm
