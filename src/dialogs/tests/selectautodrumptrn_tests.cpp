/*
 * Drives the modal automatic drum track dialog through its Qt widgets and checks the result in the
 * widgets, the dialog's working track, the score and the undo stack. A test builds a
 * DrumDialogFixture, then a dialog on its score, and hands Run a lambda. The lambda gets the modal
 * widget while the dialog runs, so it has to end the dialog itself with a button, and measured
 * values leave it through captured variables. User patterns and clones are real files, which the
 * tests create, compare and delete.
 */
#include "dialogs/selectautodrumptrn.h"

#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "framework/controls/listbox.h"
#include "framework/controls/listboxdelegate.h"
#include "framework/windows/winapp.h"
#include "score/model/part.h"
#include "score/model/scoredocument.h"
#include "score/model/tests/drumpatternfolder.h"
#include "score/model/tests/scorefixtures.h"

#include "modalcloser.h"
#include "resources/theme.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>

#include <functional>
#include <string>
#include <vector>

namespace qm {

namespace {

// The members depend on their order: the score is made in the document, and the stack and the
// transaction are given the document's address. They are destroyed in reverse, so the document
// outlives the other three.
struct DrumDialogFixture
{
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore = test::MakeFixtureScore(document);
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };

    DrumDialogFixture() { document.SetScore(pScore.get()); }
    // This body runs before the members are destroyed. It empties the undo stack while the score
    // is still alive, then detaches the score, because pScore is freed before the document and
    // would leave it with a dangling pointer.
    ~DrumDialogFixture()
    {
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
    // The closer has to exist before the dialog starts, since RunAutoDrumTrackDialog does not
    // return until the dialog has ended. The result is the dialog's code, such as IDOK or
    // kModifyPattern.
    INT_PTR Run(CSelectAutoDrumPtrn& dialog, const std::function<void(QWidget*)>& act)
    {
        test::ModalCloser closer(act);
        return RunAutoDrumTrackDialog(*pScore, transaction, dialog);
    }
};

QPushButton* Button(QWidget* modal, const char* name)
{
    return modal->findChild<QPushButton*>(name);
}

void Press(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

// Selects the table row of the pattern; false when it is not listed.
bool SelectPattern(QWidget* modal, const QString& name)
{
    auto* table = modal->findChild<QTableWidget*>("patternTable");
    // The search runs over all columns, while RowsNamed counts column 0 alone. Matching the whole
    // text keeps "Steady" from finding "Steady copy".
    const QList<QTableWidgetItem*> found = table->findItems(name, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    table->selectRow(found.front()->row());
    return true;
}

int RowsNamed(QWidget* modal, const QString& name)
{
    int nRows = 0;
    auto* table = modal->findChild<QTableWidget*>("patternTable");
    for (int r = 0; r < table->rowCount(); ++r)
        nRows += table->item(r, 0)->text() == name;
    return nRows;
}

// The row as the list's delegate draws it, unselected, on a white line 200 pixels wide.
QImage PaintEntryRow(QListWidget* list, int nRow)
{
    QStyleOptionViewItem option;
    option.initFrom(list);
    // A highlighted row would already differ in its background, and the column found later would
    // say nothing about the text.
    option.state &= ~QStyle::State_Selected;
    // The row starts at x 0, so a column of the image is also the distance from the row's left
    // edge.
    option.rect = QRect(0, 0, 200, 20);
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    list->itemDelegate()->paint(&painter, option, list->model()->index(nRow, 0));
    painter.end();
    return image;
}

// The leftmost column where the two images differ; -1 when they are the same.
int FirstDifferingColumn(const QImage& a, const QImage& b)
{
    // Columns form the outer loop, so the first hit is the leftmost one, whatever its height. Both
    // images must have the same size, because only the size of a bounds the loops.
    for (int x = 0; x < a.width(); ++x)
        for (int y = 0; y < a.height(); ++y)
            if (a.pixel(x, y) != b.pixel(x, y))
                return x;
    return -1;
}

// Takes the number as a user types it, counted from 1. The track counts from 0, so "3" ends up as
// first measure 2.
void SetFromMeasure(QWidget* modal, const QString& text)
{
    modal->findChild<QLineEdit*>("fromEdit")->setText(text);
}

// Records the messages shown instead of showing them.
class DrumDialogMessages : public CWinApp
{
public:
    DrumDialogMessages()
        : CWinApp("AutoDrumTrackDlgTests")
    {
    }
    // A null prompt is stored as an empty string, so it still counts as a message. Returning IDOK
    // answers as if the user had confirmed.
    int DoMessageBox(const char* lpszPrompt, UINT, UINT) override
    {
        messages.emplace_back(lpszPrompt ? lpszPrompt : "");
        return IDOK;
    }
    std::vector<std::string> messages;
};

class AutoDrumTrackDlgTest : public test::DrumPatternFolderTest
{
};

} // namespace

// A user file takes the name of a built-in pattern. The dialog's pattern list keeps both records,
// while the table shows a single row for the name.
TEST_F(AutoDrumTrackDlgTest, TheLibraryListsEachNameOnceWithBuiltInPatternsFirst)
{
    test::UserDrumPatternFile steady("Steady", "Ballad");
    test::UserDrumPatternFile own("My Groove", "Ballad");
    DrumDialogFixture f;
    CSelectAutoDrumPtrn dialog(f.pScore.get());
    int nRows = 0;
    f.Run(dialog, [&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Automatic Drum Track");
        EXPECT_EQ(RowsNamed(modal, "Steady"), 1);
        EXPECT_EQ(RowsNamed(modal, "Ballad"), 1);
        EXPECT_EQ(RowsNamed(modal, "Ballad groove #1"), 1);
        nRows = modal->findChild<QTableWidget*>("patternTable")->rowCount();
        // The built-in "Steady" is the one listed: Modify and Delete stay off for it.
        ASSERT_TRUE(SelectPattern(modal, "Steady"));
        EXPECT_FALSE(Button(modal, "modifyButton")->isEnabled());
        EXPECT_FALSE(Button(modal, "deletePatternButton")->isEnabled());
        ASSERT_TRUE(SelectPattern(modal, "My Groove"));
        EXPECT_TRUE(Button(modal, "modifyButton")->isEnabled());
        EXPECT_TRUE(Button(modal, "deletePatternButton")->isEnabled());
        Press(modal, QDialogButtonBox::Cancel);
    });
    int nSteady = 0;
    QSet<QString> names;
    int nBuiltIn = 0;
    for (const TDrumPatternRecord& record : dialog.GetPatternList()) {
        names.insert(QString::fromUtf8(record.name.GetString()));
        nBuiltIn += record.builtIn;
        if (record.name == "Steady") {
            // The counter is 0 for the first "Steady" record and 1 for the second, so the first is
            // compared with true and the second with false: the built-in one has to come first.
            EXPECT_EQ(record.builtIn, nSteady++ == 0);
        }
    }
    EXPECT_EQ(nSteady, 2);
    EXPECT_EQ(nBuiltIn, 104);
    EXPECT_EQ(nRows, names.size());
    EXPECT_EQ(f.stack.GetUndoCount(), 0);
}

TEST_F(AutoDrumTrackDlgTest, OnePartHidesThePartBoxAndPlaysTheTrack)
{
    DrumDialogFixture f;
    while (f.pScore->GetPartCount() > 1)
        f.pScore->RemovePartAt(1);
    CSelectAutoDrumPtrn dialog(f.pScore.get());
    f.Run(dialog, [&](QWidget* modal) {
        // isVisibleTo tells whether the widget would show if the dialog did, so the answer does
        // not depend on the dialog being on the screen yet.
        EXPECT_FALSE(modal->findChild<QComboBox*>("partCombo")->isVisibleTo(modal));
        EXPECT_FALSE(modal->findChild<QLabel*>("partLabel")->isVisibleTo(modal));
        Press(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(dialog.GetPart(), f.pScore->GetPart(0));
}

// One long session in which each step works on the entries left by the step before, so steps
// cannot be reordered or dropped alone.
TEST_F(AutoDrumTrackDlgTest, EntriesAreInsertedMovedAndDeletedOnTheWorkingTrack)
{
    DrumDialogFixture f;
    CSelectAutoDrumPtrn dialog(f.pScore.get());
    f.Run(dialog, [&](QWidget* modal) {
        auto* list = modal->findChild<QListWidget*>("entryList");
        auto* beginSpin = modal->findChild<QSpinBox*>("beginSpin");
        auto* endSpin = modal->findChild<QSpinBox*>("endSpin");
        auto* beginEdit = modal->findChild<QLineEdit*>("beginEdit");
        auto* endEdit = modal->findChild<QLineEdit*>("endEdit");
        // An empty track is one silence: both spins off, both edits hidden.
        ASSERT_EQ(list->count(), 1);
        EXPECT_FALSE(beginSpin->isEnabled());
        EXPECT_FALSE(endSpin->isEnabled());
        EXPECT_FALSE(beginEdit->isVisibleTo(modal));
        EXPECT_FALSE(endEdit->isVisibleTo(modal));

        // Measure 0 counts as 1: the pattern takes index 0 and runs open-ended.
        ASSERT_TRUE(SelectPattern(modal, "Ballad"));
        SetFromMeasure(modal, "0");
        Button(modal, "insertButton")->click();
        ASSERT_EQ(dialog.GetTrack().GetCount(), 1);
        EXPECT_EQ(dialog.GetTrack().GetEntry(0).GetName(), "Ballad");
        // Entries count measures from 0, the edits and the list from 1.
        EXPECT_EQ(dialog.GetTrack().GetEntry(0).GetFirstMeasure(), 0u);
        EXPECT_TRUE(beginSpin->isEnabled());
        EXPECT_TRUE(beginEdit->isVisibleTo(modal));
        EXPECT_FALSE(endSpin->isEnabled()) << "an open end has no end edit";
        EXPECT_FALSE(endEdit->isVisibleTo(modal));

        // Silence from measure 5, then "Steady" from 9: Ballad 1-4, silence 5-8, Steady 9-...
        SetFromMeasure(modal, "5");
        Button(modal, "insertSilentButton")->click();
        ASSERT_TRUE(SelectPattern(modal, "Steady"));
        SetFromMeasure(modal, "9");
        Button(modal, "insertButton")->click();
        ASSERT_EQ(list->count(), 3);
        // The first number is right-aligned to three places and the end left-aligned to three,
        // with "..." for an open end, so the tab follows at the same character in these lines.
        EXPECT_EQ(list->item(0)->text(), "  1 - 4  \tBallad");
        EXPECT_EQ(list->item(1)->text(), "  5 - 8  \t");
        EXPECT_EQ(list->item(2)->text(), "  9 - ...\tSteady");

        // The first entry: swapping back is off, its end edit moves the silence behind it.
        list->setCurrentRow(0);
        EXPECT_FALSE(Button(modal, "swapPrevButton")->isEnabled());
        EXPECT_TRUE(Button(modal, "swapNextButton")->isEnabled());
        EXPECT_EQ(endEdit->text(), "4");
        // setText alone is enough: the dialog takes the change with the text, with no need to
        // leave the field. The silence keeps its end, so 5-8 shrinks to 7-8.
        endEdit->setText("6");
        EXPECT_EQ(list->item(0)->text(), "  1 - 6  \tBallad");
        EXPECT_EQ(list->item(1)->text(), "  7 - 8  \t");
        // A text that is no number changes nothing, nor blocks the next handlers once hidden.
        endEdit->setText("x");
        EXPECT_EQ(list->item(0)->text(), "  1 - 6  \tBallad");

        // "X" on a trailing silence extends the pattern before it to the end.
        list->setCurrentRow(1);
        EXPECT_FALSE(beginSpin->isEnabled()) << "a silent row";
        SetFromMeasure(modal, "12");
        // The start comes from the edit and not from the selected row 1. Measure 12 falls within
        // the open "Steady" entry, which is cut to 9-11.
        Button(modal, "insertSilentButton")->click();
        ASSERT_EQ(list->count(), 4);
        EXPECT_EQ(list->item(2)->text(), "  9 - 11 \tSteady");
        EXPECT_EQ(list->item(3)->text(), " 12 - ...\t");
        list->setCurrentRow(3);
        Button(modal, "deleteEntryButton")->click();
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(2)->text(), "  9 - ...\tSteady");
        list->setCurrentRow(2);
        EXPECT_FALSE(Button(modal, "swapNextButton")->isEnabled());
        EXPECT_TRUE(Button(modal, "swapPrevButton")->isEnabled());

        Button(modal, "deleteAllButton")->click();
        EXPECT_EQ(list->count(), 1);
        Press(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(f.stack.GetUndoCount(), 0);
    EXPECT_EQ(f.pScore->GetDrumTrack().GetCount(), 0) << "Cancel leaves the score's track";
}

TEST_F(AutoDrumTrackDlgTest, PatternNamesStartAtTheEntryListTabStop)
{
    // Without a theme the lines are drawn black on black.
    struct LightTheme
    {
        CLightTheme theme;
        // Initialized before the constructor body runs, so it still holds the earlier theme. The
        // destructor puts that back even when an ASSERT leaves the test early.
        CTheme* pPrevious = GetCurrentTheme();
        LightTheme() { SetCurrentTheme(&theme); }
        ~LightTheme() { SetCurrentTheme(pPrevious); }
    } lightTheme;
    DrumDialogFixture f;
    CSelectAutoDrumPtrn dialog(f.pScore.get());
    // The -1 values mean not measured. If the list has another delegate, the count stays -1 and
    // the first check after the dialog fails.
    int nStopCount = -1;
    int nStop = -1;
    QString silenceText;
    QString patternText;
    int nNameLeft = -1;
    // Measured inside, checked outside: the dialog is closed whatever the measures are.
    f.Run(dialog, [&](QWidget* modal) {
        auto* list = modal->findChild<QListWidget*>("entryList");
        if (const auto* pDelegate = dynamic_cast<const QMQtListBoxDelegate*>(list->itemDelegate())) {
            const CListBox* pListBox = pDelegate->GetListBox();
            nStopCount = pListBox->GetTabStopCount();
            if (nStopCount == 1)
                pListBox->GetTabStops(1, &nStop);
            // The empty track's silence and a pattern from measure 1 share the text before the
            // tab, so the two lines differ from where the pattern's name is drawn on.
            silenceText = list->item(0)->text();
            // The silence has to be drawn before the insertion, which puts the pattern in row 0.
            const QImage silence = PaintEntryRow(list, 0);
            if (SelectPattern(modal, "Ballad")) {
                SetFromMeasure(modal, "1");
                Button(modal, "insertButton")->click();
                patternText = list->item(0)->text();
                nNameLeft = FirstDifferingColumn(silence, PaintEntryRow(list, 0));
            }
        }
        Press(modal, QDialogButtonBox::Cancel);
    });
    ASSERT_EQ(nStopCount, 1) << "the list box draws the entry lines, with one tab stop";
    EXPECT_EQ(nStop, 70);
    ASSERT_EQ(silenceText, "  1 - ...\t");
    ASSERT_EQ(patternText, "  1 - ...\tBallad");
    EXPECT_GE(nNameLeft, 70) << "the name starts at the stop, not before it";
    // The first dark pixel of a letter may lie slightly right of where the text begins, so columns
    // 70 to 79 are accepted.
    EXPECT_LT(nNameLeft, 70 + 10) << "the name starts at the stop, not at a default tab width";
}

TEST_F(AutoDrumTrackDlgTest, OkIsOneUndoStepThatUndoRestoresByteForByte)
{
    DrumDialogFixture f;
    const std::vector<BYTE> before = test::SaveScoreBytes(*f.pScore);
    ASSERT_GE(f.pScore->GetPartCount(), 2);
    CSelectAutoDrumPtrn dialog(f.pScore.get());
    const INT_PTR nResult = f.Run(dialog, [&](QWidget* modal) {
        EXPECT_TRUE(modal->findChild<QComboBox*>("partCombo")->isVisibleTo(modal));
        modal->findChild<QComboBox*>("partCombo")->setCurrentIndex(1);
        ASSERT_TRUE(SelectPattern(modal, "Sweet 16 Cha-cha"));
        // Measure 3 on an empty track leaves measures 1 and 2 to a leading entry, so the pattern
        // becomes entry 1 with first measure 2.
        SetFromMeasure(modal, "3");
        Button(modal, "insertButton")->click();
        Press(modal, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(nResult, IDOK);
    ASSERT_EQ(f.stack.GetUndoCount(), 1);
    EXPECT_EQ(f.stack.GetGroup(0)->GetNameId(), 44156u);
    EXPECT_EQ(f.pScore->GetDrumPart(), f.pScore->GetPart(1));
    ASSERT_EQ(f.pScore->GetDrumTrack().GetCount(), 2);
    EXPECT_EQ(f.pScore->GetDrumTrack().GetEntry(1).GetName(), "Sweet 16 Cha-cha");
    EXPECT_EQ(f.pScore->GetDrumTrack().GetEntry(1).GetFirstMeasure(), 2u);
    // If OK changed no bytes, the comparison after Undo would prove nothing.
    EXPECT_NE(test::SaveScoreBytes(*f.pScore), before);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(*f.pScore), before);
}

TEST_F(AutoDrumTrackDlgTest, CloneCopiesABuiltInPatternAndRefusesNamesThatAreNoFileNames)
{
    const QString clonePath
        = QDir(QString::fromUtf8(CDrumData::GetDrumPatternFolder(1).GetString())).filePath("Steady copy.qmd");
    QFile::remove(clonePath);
    struct Case
    {
        const char* name;
        bool added;
    };
    const Case cases[] = { { "a/b", false }, { "..", false }, { ".hidden", false }, { "Steady copy", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrumDialogFixture f;
        CSelectAutoDrumPtrn dialog(f.pScore.get());
        DrumDialogMessages messages;
        f.Run(dialog, [&](QWidget* modal) {
            ASSERT_TRUE(SelectPattern(modal, "Steady"));
            // The closer for the name box must exist before the click, because the click does not
            // return until that box is closed.
            test::ModalCloser input([&](QWidget* box) {
                auto* inputBox = qobject_cast<QInputDialog*>(box);
                ASSERT_NE(inputBox, nullptr);
                EXPECT_EQ(inputBox->windowTitle(), "New pattern name");
                inputBox->setTextValue(c.name);
                inputBox->accept();
            });
            Button(modal, "cloneButton")->click();
            // Shows that the name box really came up; a missing row alone would not tell a refused
            // name from a box that never opened.
            EXPECT_TRUE(input.acted());
            EXPECT_EQ(RowsNamed(modal, c.name), c.added ? 1 : 0);
            Press(modal, QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(messages.messages.empty(), c.added);
    }
    QFile clone(clonePath);
    ASSERT_TRUE(clone.open(QIODevice::ReadOnly));
    CDrumData steady;
    steady.SetName("Steady");
    QFile builtIn(QString::fromUtf8(steady.GetFilePath(false, 0).GetString()));
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
    EXPECT_EQ(clone.readAll(), builtIn.readAll());
    // An open file cannot normally be deleted on Windows, so the handle is released before the
    // dialog deletes the copy.
    clone.close();

    // Deleting the user's copy removes its file and its row.
    DrumDialogFixture f;
    CSelectAutoDrumPtrn dialog(f.pScore.get());
    f.Run(dialog, [&](QWidget* modal) {
        ASSERT_TRUE(SelectPattern(modal, "Steady copy"));
        Button(modal, "deletePatternButton")->click();
        EXPECT_EQ(RowsNamed(modal, "Steady copy"), 0);
        Press(modal, QDialogButtonBox::Cancel);
    });
    // The file is gone although the dialog was cancelled: deleting from the library acts on the
    // disk at once.
    EXPECT_FALSE(QFile::exists(clonePath));
}

TEST_F(AutoDrumTrackDlgTest, ModifyHandsOverTheUserPatternAndNewPatternEndsTheDialog)
{
    test::UserDrumPatternFile own("My Groove", "Sweet 16 Cha-cha");
    {
        DrumDialogFixture f;
        CSelectAutoDrumPtrn dialog(f.pScore.get());
        // The lambda presses neither OK nor Cancel. The button itself ends the dialog, and its own
        // code is the result.
        EXPECT_EQ(f.Run(dialog,
                      [&](QWidget* modal) {
                          ASSERT_TRUE(SelectPattern(modal, "My Groove"));
                          Button(modal, "modifyButton")->click();
                      }),
            CSelectAutoDrumPtrn::kModifyPattern);
        EXPECT_EQ(dialog.GetPatternToEdit().GetName(), "My Groove");
        EXPECT_TRUE(dialog.GetPatternToEdit().HasEvents());
        EXPECT_EQ(f.stack.GetUndoCount(), 0);
    }
    DrumDialogFixture f;
    CSelectAutoDrumPtrn dialog(f.pScore.get());
    EXPECT_EQ(f.Run(dialog, [&](QWidget* modal) { Button(modal, "newPatternButton")->click(); }),
        CSelectAutoDrumPtrn::kNewPattern);
}

} // namespace qm
