/*
 * Exercises the text style dialog and the style library dialog, mostly through CTextStylesCommand,
 * which opens the dialog and returns the chosen style's index, or -1 on Cancel. A ModalScript
 * holds one step per expected dialog or message box, in opening order, so a click inside one step
 * can open the box that the next step answers. The tests then compare the score's styles, its
 * texts, the undo stack and the library file. The fixture supplies score, undo stack and
 * transaction, while LibraryFile and FontAnswers control the state outside the score.
 */
#include "dialogs/textstylesdlg.h"
#include "dialogs/textstyleslibdialog.h"

#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/symboloperations.h"
#include "editing/undostack.h"
#include "framework/windows/commondialogs.h"
#include "score/model/part.h"
#include "score/model/scoredocument.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/textstylelib.h"
#include "score/symbols/textchunk.h"

#include "modalscript.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace qm {

namespace {

void PressStandard(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

void Click(QWidget* modal, const char* pName)
{
    modal->findChild<QPushButton*>(pName)->click();
}

QStringList Rows(QWidget* modal)
{
    // Returns the row texts in display order, so tests can compare order as well as content.
    QStringList rows;
    auto* list = modal->findChild<QListWidget*>("listWidget");
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

// Matches the whole text, so the leading space in " Title" counts, and takes the first of several
// equal rows. A missing row fails the assertion, which returns from this helper alone; the calling
// step goes on.
void SelectRow(QWidget* modal, const QString& text)
{
    auto* list = modal->findChild<QListWidget*>("listWidget");
    const auto items = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(items.isEmpty()) << text.toStdString();
    list->setCurrentItem(items.front());
}

bool Enabled(QWidget* modal, const char* pName)
{
    return modal->findChild<QWidget*>(pName)->isEnabled();
}

// Copies style 0 of a fresh style manager and changes name and height, so two such styles differ
// in nothing else. The height is stored negated, which in a LOGFONT means character height: 16
// becomes -16.
tagETextStyle UserStyle(const char* lpszName, int nHeight)
{
    tagETextStyle style = CETextStyleMgr().GetAt(0);
    style.SetName(lpszName);
    style.lf.lfHeight = -nHeight;
    return style;
}

// Answers every font dialog with a 20-point Arial.
struct FontAnswers
{
    // Installing the hook returns the one before it, kept here so that the destructor can put it
    // back. Dialogs other than font dialogs pass through unchanged.
    CommonDialogTestHook previous = SetCommonDialogTestHook([](QDialog& dialog) {
        if (auto* pFont = dynamic_cast<QFontDialog*>(&dialog))
            pFont->setCurrentFont(QFont(QStringLiteral("Arial"), 20));
        return true;
    });
    ~FontAnswers() { SetCommonDialogTestHook(previous); }
};

// The user's library file, removed before and after the test.
struct LibraryFile
{
    // Asks the library class for its path, so the tests touch the same file as the dialogs. As a
    // member initializer it is set before the constructor body uses it.
    QString path = CETextStyleLib().GetFilePath().ToQString();
    // The folder may not exist yet in a fresh test home.
    LibraryFile()
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
    }
    ~LibraryFile() { QFile::remove(path); }
    void Write(const std::vector<tagETextStyle>& styles) const
    {
        // Opening with WriteOnly truncates the file, so each call replaces the whole library.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CETextStyleLib::Encode(styles));
    }
    std::vector<std::string> Names() const
    {
        // A new library object is built per call, so the names come from the stored file and not
        // from an object a dialog has been changing.
        CETextStyleLib library;
        std::vector<std::string> names;
        for (int i = 0; i < library.GetSize(); ++i)
            names.push_back(library.GetAt(i).szName);
        return names;
    }
};

// The fixture score with user styles 6-9 ("User 6" ...) and a text of style 7, 8 and 9 each.
struct TextStylesFixture
{
    // The order of these members matters: the undo stack and the transaction are built from the
    // document's address, so the document must be declared first and is destroyed last.
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore = test::MakeFixtureScore(document);
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    std::vector<CTextChunk*> texts;

    TextStylesFixture()
    {
        document.SetScore(pScore.get());
        // Works on a copy of the style table and sets it back. The fixture score starts with
        // styles 0-5, so the four added ones get indexes 6-9 that match their names; "User 6" has
        // height 16.
        CETextStyleMgr styles = pScore->GetTextStyles();
        for (int i = 6; i <= 9; ++i)
            styles.Add(UserStyle(("User " + std::to_string(i)).c_str(), 10 + i));
        pScore->SetTextStyles(styles);
        CStaff* pStaff = pScore->GetPart(0)->GetSystemManager()->GetStaff(0);
        // Puts one text in each of the first four measures, using the number of texts so far as
        // the measure index. The fourth text has style 0, the default.
        for (int nStyle : { 7, 8, 9, 0 }) {
            CTextChunk* pText = CTextChunk::Insert(
                nullptr, pStaff->GetMeasure(int(texts.size())), 20000, transaction.NewObjectId());
            pText->SetData(CTextData(U"text", nStyle));
            texts.push_back(pText);
        }
        pScore->Reformat(nullptr);
    }
    // Runs before the members are destroyed: the undo operations go while the score still exists,
    // and the document drops its pointer before pScore frees the score.
    ~TextStylesFixture()
    {
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
    // Gives the style indexes in insertion order, {7, 8, 9, 0} in a fresh fixture.
    std::vector<int> TextStyles() const
    {
        std::vector<int> styles;
        for (CTextChunk* pText : texts)
            styles.push_back(pText->GetStyleIndex());
        return styles;
    }
};

} // namespace

TEST(TextStylesDlgTest, ListButtonsAndStandardStyles)
{
    TextStylesFixture f;
    CETextStyleMgr styles = f.pScore->GetTextStyles();
    struct State
    {
        const char* row;
        bool userButtons;
    };
    test::ModalScript script({
        [&](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle(), "Text style");
            const QStringList rows = Rows(modal);
            // The table holds ten styles, 0-9; the one at index 1 is the lyrics style and is not
            // listed.
            EXPECT_EQ(rows.size(), 9) << "every style but the lyrics";
            EXPECT_FALSE(rows.contains(CString(styles.GetAt(1).szName).ToQString()));
            for (const State& state : { State { "User 6", true }, State { " Title", false },
                     State { "User 9", true }, State { "Default", false } }) {
                // User and standard rows alternate, so each selection has to switch the buttons
                // over and a stale state would show.
                SelectRow(modal, state.row);
                EXPECT_EQ(Enabled(modal, "btnDeleteStyle"), state.userButtons) << state.row;
                EXPECT_EQ(Enabled(modal, "btnSaveStyle"), state.userButtons) << state.row;
            }
            SelectRow(modal, " Title");
            // Deleting a standard style is refused with its name.
            modal->findChild<QPushButton*>("btnDeleteStyle")->setEnabled(true);
            // click() does nothing on a disabled button, so the button was enabled by hand to
            // reach the refusal behind it. The second script step closes the message box before
            // this call returns.
            Click(modal, "btnDeleteStyle");
            EXPECT_EQ(Rows(modal).size(), 9);
            PressStandard(modal, QDialogButtonBox::Cancel);
        },
        [](QWidget* box) { test::ModalCloser::closeWidget(box); },
    });
    EXPECT_EQ(CTextStylesCommand(*f.pScore, f.transaction).Run(0, false), -1);
    // Message box texts are recorded here, but not the style dialog itself, so the refusal is the
    // single entry.
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_EQ(script.Texts()[0], "You cannot delete standard ' Title' style!");
    EXPECT_EQ(f.stack.GetUndoCount(), 0);
}

TEST(TextStylesDlgTest, TheSampleIsBoundToItsFrameAndAPaintShowsTheCurrentStyle)
{
    TextStylesFixture f;
    test::ModalScript script({ [&](QWidget* modal) {
        // Gets the dialog object behind the widget, which gives access to the preview and the
        // current style index.
        auto* pDialog = dynamic_cast<CTextStylesDlg*>(CWnd::FromHandle(modal));
        ASSERT_NE(pDialog, nullptr);
        EXPECT_EQ(pDialog->GetPreview().GetSafeHwnd(), modal->findChild<QWidget*>("frameTextStyle"));
        SelectRow(modal, " Title");
        // Sets a wrong style first, so the paint has to copy the current one for the comparison to
        // hold. The later check that the current style is not 0 keeps that comparison from passing
        // by chance.
        pDialog->GetPreview().m_nStyle = 0;
        pDialog->WindowProc(WM_PAINT, 0, 0);
        EXPECT_EQ(pDialog->GetPreview().m_nStyle, pDialog->m_nCurStyle);
        EXPECT_NE(pDialog->m_nCurStyle, 0);
        pDialog->GetPreview().WindowProc(WM_PAINT, 0, 0);
        PressStandard(modal, QDialogButtonBox::Cancel);
    } });
    EXPECT_EQ(CTextStylesCommand(*f.pScore, f.transaction).Run(0, false), -1);
}

// Six default styles less the lyrics give five rows. With the lock on, the list and the add and
// delete buttons are disabled, the dialog opens on the given style 2, " Title", and OK returns
// that same index.
TEST(TextStylesDlgTest, FiveRowsForTheDefaultsAndTheLockKeepsTheGivenStyle)
{
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore = test::MakeFixtureScore(document);
    document.SetScore(pScore.get());
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    ASSERT_EQ(pScore->GetTextStyles().GetSize(), 6);
    test::ModalScript script({ [](QWidget* modal) {
        EXPECT_EQ(Rows(modal).size(), 5);
        for (const char* pName : { "listWidget", "btnAddStyle", "btnDeleteStyle" })
            EXPECT_FALSE(Enabled(modal, pName)) << pName;
        EXPECT_EQ(modal->findChild<QListWidget*>("listWidget")->currentItem()->text(), " Title");
        PressStandard(modal, QDialogButtonBox::Ok);
    } });
    EXPECT_EQ(CTextStylesCommand(*pScore, transaction).Run(2, true), 2);
    // OK records one undo group even when the style handed back is the one passed in.
    EXPECT_EQ(stack.GetUndoCount(), 1);
    // Without the fixture struct the same teardown is done by hand: operations first, then the
    // document's pointer to the score.
    stack.DeleteOperationList();
    document.SetScore(nullptr);
}

TEST(TextStylesDlgTest, DeletedDocumentStylesSendTheirTextsToDefaultInOneStep)
{
    TextStylesFixture f;
    // Selects the text in the default style; after OK it should take the chosen style.
    f.texts[3]->Select();
    const std::vector<BYTE> before = test::SaveScoreBytes(*f.pScore);
    test::ModalScript script({
        [](QWidget* modal) {
            SelectRow(modal, "User 7");
            Click(modal, "btnDeleteStyle");
            // The row that took the deleted row's place is current.
            EXPECT_EQ(modal->findChild<QListWidget*>("listWidget")->currentItem()->text(), "User 8");
            SelectRow(modal, "User 9");
            Click(modal, "btnDeleteStyle");
            // The last row was deleted: the new last row is current.
            EXPECT_EQ(modal->findChild<QListWidget*>("listWidget")->currentItem()->text(), "User 8");
            // Nine rows less the two deleted ones.
            EXPECT_EQ(Rows(modal).size(), 7);
            PressStandard(modal, QDialogButtonBox::Ok);
        },
        [](QWidget* box) { test::ModalCloser::closeWidget(box); },
        [](QWidget* box) { test::ModalCloser::closeWidget(box); },
    });
    // The chosen style is "User 8", the document's style 8.
    EXPECT_EQ(CTextStylesCommand(*f.pScore, f.transaction).Run(0, false), 8);
    EXPECT_EQ(script.Texts()[0],
        "All texts associated with 'User 7' style will be associated with default style.\n");
    // The texts started as {7, 8, 9, 0}. Those of the deleted styles 7 and 9 fall to 0, the one in
    // style 8 stays, and the selected one goes from 0 to 8.
    EXPECT_EQ(f.TextStyles(), (std::vector<int> { 0, 8, 0, 8 }))
        << "the selected text takes the chosen style";
    const CETextStyleMgr& styles = f.pScore->GetTextStyles();
    // Six standard and four user styles are still there. Because the deleted records stay in
    // place, the indexes after them do not shift, and 8 still means "User 8".
    ASSERT_EQ(styles.GetSize(), 10) << "deleted styles keep their records";
    EXPECT_STREQ(styles.GetAt(7).szName, "User 7");
    EXPECT_STREQ(styles.GetAt(9).szName, "User 9");
    ASSERT_EQ(f.stack.GetUndoCount(), 1);
    const CMultiOperation* pGroup = f.stack.GetGroup(0);
    EXPECT_EQ(pGroup->GetNameId(), 44128u);
    // The text changes are steps of the one group.
    int nNestedTextSteps = 0;
    for (const auto& pMember : pGroup->GetMembers())
        nNestedTextSteps += dynamic_cast<const COpTextChangeData*>(pMember.get()) ? 1 : 0;
    // Two texts sent to the default style and one given the chosen style.
    EXPECT_EQ(nNestedTextSteps, 3);
    // A single undo must bring back styles and texts alike, so the saved bytes are compared as a
    // whole.
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(*f.pScore), before);
}

TEST(TextStylesDlgTest, CancelAfterChangesLeavesTheScore)
{
    TextStylesFixture f;
    FontAnswers fonts;
    const std::vector<BYTE> before = test::SaveScoreBytes(*f.pScore);
    test::ModalScript script({
        [](QWidget* modal) {
            SelectRow(modal, "User 6");
            Click(modal, "btnDeleteStyle");
            // Opens a font dialog, which FontAnswers fills in, so the script needs no step for it;
            // its second step belongs to the delete message.
            Click(modal, "btnModifyStyle");
            modal->findChild<QCheckBox*>("checkBoxFrame")->click();
            PressStandard(modal, QDialogButtonBox::Cancel);
        },
        [](QWidget* box) { test::ModalCloser::closeWidget(box); },
    });
    // Deletion, new font and frame were all made in the open dialog, yet Cancel must leave neither
    // an undo group nor a changed byte in the score.
    EXPECT_EQ(CTextStylesCommand(*f.pScore, f.transaction).Run(0, false), -1);
    EXPECT_EQ(f.stack.GetUndoCount(), 0);
    EXPECT_EQ(test::SaveScoreBytes(*f.pScore), before);
}

TEST(TextStylesDlgTest, AddStyleRefusesTakenNamesCutsLongOnesAndAppends)
{
    TextStylesFixture f;
    FontAnswers fonts;
    const std::string longName(70, 'n');
    const auto name = [](const QString& text) {
        // The text is captured by value because the returned step runs long after this call's
        // parameter is gone.
        return [text](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle(), "Dialog");
            modal->findChild<QLineEdit*>("lineEdit")->setText(text);
            PressStandard(modal, QDialogButtonBox::Ok);
        };
    };
    // The first add uses up four name steps: the empty name, "default" and "LYRIC" are refused and
    // asked again, so case is ignored against "Default", and the long name is taken. The second
    // add takes "Scratch", and the last step closes the message for its deletion.
    test::ModalScript script({
        [](QWidget* modal) {
            SelectRow(modal, "User 8");
            Click(modal, "btnAddStyle");
            auto* list = modal->findChild<QListWidget*>("listWidget");
            // Nine rows before, ten after the first add.
            EXPECT_EQ(list->count(), 10);
            EXPECT_EQ(list->currentRow(), 9) << "the new style is current";
            // Added and deleted again in the same run: no trace.
            Click(modal, "btnAddStyle");
            EXPECT_EQ(list->count(), 11);
            Click(modal, "btnDeleteStyle");
            PressStandard(modal, QDialogButtonBox::Ok);
        },
        name(""),
        name("default"),
        name("LYRIC"),
        name(QString::fromStdString(longName)),
        name("Scratch"),
        [](QWidget* box) { test::ModalCloser::closeWidget(box); },
    });
    // Styles 0-9 exist already, so the appended style gets index 10 and is the one returned.
    EXPECT_EQ(CTextStylesCommand(*f.pScore, f.transaction).Run(0, false), 10);
    // No further box appeared, so refused names bring back the name dialog without a message of
    // their own.
    EXPECT_EQ(script.Unexpected(), 0);
    const CETextStyleMgr& styles = f.pScore->GetTextStyles();
    // One more than the ten before: "Scratch" leaves no record, unlike a deleted style that the
    // document already held.
    ASSERT_EQ(styles.GetSize(), 11);
    const tagETextStyle& added = styles.GetAt(10);
    // Of the 70 characters 63 are kept.
    EXPECT_EQ(std::string(added.szName), longName.substr(0, 63));
    // "User 8" was current when the style was added, so its colour is copied while the height
    // comes from the answered font dialog.
    EXPECT_NE(added.lf.lfHeight, styles.GetAt(8).lf.lfHeight) << "the chosen font";
    EXPECT_EQ(added.crColor, styles.GetAt(8).crColor) << "a copy of the current style in the new font";
}

TEST(TextStylesDlgTest, SaveAndLoadThroughTheLibrary)
{
    TextStylesFixture f;
    LibraryFile library;
    // "User 7" in another weight: identical for the table, so loading it adds nothing.
    tagETextStyle sameButWeight = f.pScore->GetTextStyles().GetAt(7);
    sameButWeight.lf.lfWeight = 900;
    library.Write({ sameButWeight, UserStyle("Library", 30) });
    test::ModalScript script({
        [](QWidget* modal) {
            SelectRow(modal, "User 9");
            // Saving first means the library dialog opened by the next click already lists "User
            // 9" after the two stored styles.
            Click(modal, "btnSaveStyle");
            Click(modal, "btnLoadStyles");
            PressStandard(modal, QDialogButtonBox::Ok);
        },
        [](QWidget* box) {
            // "User 9" was not in the library: added.
            test::ModalCloser::closeWidget(box);
        },
        [](QWidget* libraryDialog) {
            EXPECT_EQ(libraryDialog->windowTitle(), "Text Style Library");
            EXPECT_EQ(Rows(libraryDialog), (QStringList { "User 7", "Library", "User 9" }));
            auto* list = libraryDialog->findChild<QListWidget*>("listWidget");
            // Multi-selection lets both rows stay selected; in single selection the second would
            // replace the first.
            list->setSelectionMode(QAbstractItemView::MultiSelection);
            list->item(0)->setSelected(true);
            list->item(1)->setSelected(true);
            PressStandard(libraryDialog, QDialogButtonBox::Ok);
        },
    });
    // Loading leaves "User 9" as the current style, so its index is returned.
    EXPECT_EQ(CTextStylesCommand(*f.pScore, f.transaction).Run(0, false), 9);
    EXPECT_EQ(script.Texts().value(0),
        "User 9 has been successfully added to text styles library and can be imported to each ZAV "
        "document.");
    const CETextStyleMgr& styles = f.pScore->GetTextStyles();
    // Ten styles plus "Library" make eleven.
    ASSERT_EQ(styles.GetSize(), 11) << "the style differing only in weight adds nothing";
    EXPECT_STREQ(styles.GetAt(10).szName, "Library");
    // Loading copies styles into the score and takes nothing out of the library file.
    EXPECT_EQ(library.Names(), (std::vector<std::string> { "User 7", "Library", "User 9" }));
}

TEST(TextStylesDlgTest, SavingOverAStyleOfTheSameNameAsksFirst)
{
    TextStylesFixture f;
    LibraryFile library;
    library.Write({ UserStyle("User 6", 40) });
    // The No round runs first and must leave the stored height at -40, so the Yes round still
    // finds a style to overwrite. Yes stores the score's "User 6", whose height is -16.
    for (const auto& answer : { QMessageBox::No, QMessageBox::Yes }) {
        test::ModalScript script({
            [](QWidget* modal) {
                SelectRow(modal, "User 6");
                Click(modal, "btnSaveStyle");
                PressStandard(modal, QDialogButtonBox::Cancel);
            },
            [answer](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(answer)->click(); },
            [](QWidget* box) { test::ModalCloser::closeWidget(box); },
        });
        CTextStylesCommand(*f.pScore, f.transaction).Run(0, false);
        // Titles include the style dialog as entry 0, so the question is entry 1. Texts cover
        // message boxes: the question alone for No, the question and the success message for Yes.
        EXPECT_EQ(script.Titles().value(1), "Text style exists");
        EXPECT_EQ(script.Texts().size(), answer == QMessageBox::Yes ? 2 : 1);
        CETextStyleLib stored;
        ASSERT_EQ(stored.GetSize(), 1);
        EXPECT_EQ(stored.GetAt(0).lf.lfHeight, answer == QMessageBox::Yes ? -16 : -40);
    }
}

TEST(TextStyleLibDialogTest, RemoveThenOkDropsTheStyleAndCancelMovesItToTheEnd)
{
    LibraryFile file;
    file.Write({ UserStyle("A", 10), UserStyle("B", 11), UserStyle("C", 12) });
    struct Case
    {
        QDialogButtonBox::StandardButton end;
        std::vector<std::string> names;
    };
    // Removing B from A, B, C leaves A, C on OK. Cancel keeps the style but not its place, so the
    // file then reads A, C, B.
    for (const Case& c : { Case { QDialogButtonBox::Ok, { "A", "C" } },
             Case { QDialogButtonBox::Cancel, { "A", "C", "B" } } }) {
        file.Write({ UserStyle("A", 10), UserStyle("B", 11), UserStyle("C", 12) });
        {
            // Library and dialog live in an inner block, so both are gone before the file is read
            // back.
            CETextStyleLib library;
            CTextStylesLibDialog dialog(&library);
            test::ModalScript script({ [&c](QWidget* modal) {
                SelectRow(modal, "B");
                Click(modal, "btnRemove");
                EXPECT_EQ(Rows(modal), (QStringList { "A", "C" }));
                PressStandard(modal, c.end);
            } });
            dialog.DoModal();
            EXPECT_EQ(dialog.GetChosenStyles().GetSize(), 0) << "nothing selected, nothing chosen";
        }
        EXPECT_EQ(file.Names(), c.names);
    }
}

// A library file that is missing, or holds no style, lists nothing; OK then chooses nothing.
TEST(TextStyleLibDialogTest, AnEmptyOrMissingLibraryListsNothingAndOkChoosesNothing)
{
    for (const bool bFileExists : { false, true }) {
        // The constructor deletes the file, which gives the missing case; writing an empty list
        // gives the case of a file without styles.
        LibraryFile file;
        if (bFileExists)
            file.Write({});
        CETextStyleLib library;
        CTextStylesLibDialog dialog(&library);
        // Starts with a dummy entry, so the check for an empty list fails if the script step never
        // ran.
        QStringList shown { "not read" };
        test::ModalScript script({ [&shown](QWidget* modal) {
            shown = Rows(modal);
            PressStandard(modal, QDialogButtonBox::Ok);
        } });
        ASSERT_EQ(dialog.DoModal(), IDOK) << bFileExists;
        EXPECT_TRUE(shown.isEmpty()) << bFileExists;
        EXPECT_EQ(dialog.GetChosenStyles().GetSize(), 0) << bFileExists;
    }
}

// The first "Twin" row is the one selected, yet both styles of that name are chosen, in library
// order with heights -10 and -12; "Other" between them is left out.
TEST(TextStyleLibDialogTest, StylesOfTheSelectedNameAreAllChosen)
{
    LibraryFile file;
    file.Write({ UserStyle("Twin", 10), UserStyle("Other", 11), UserStyle("Twin", 12) });
    CETextStyleLib library;
    CTextStylesLibDialog dialog(&library);
    test::ModalScript script({ [](QWidget* modal) {
        SelectRow(modal, "Twin");
        PressStandard(modal, QDialogButtonBox::Ok);
    } });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    const CETextStyleMgr& chosen = dialog.GetChosenStyles();
    ASSERT_EQ(chosen.GetSize(), 2);
    EXPECT_EQ(chosen.GetAt(0).lf.lfHeight, -10);
    EXPECT_EQ(chosen.GetAt(1).lf.lfHeight, -12);
}

} // namespace qm
