/*
 * Runs the instrument templates dialog modally and checks its cell editors, its colour strip and
 * the ways its table is stored. A ModalScript is set up before DoModal and acts once the window is
 * open, pressing cells at points computed from the dialog's own cell rectangles. Edits go into the
 * dialog's own m_templates, which the tests read after it closes.
 * EditInstrumentTemplatesWithDialog carries the table into a score as one undoable step on OK. The
 * Default, Reset Default and apply-to-future-files controls work with the user's instemp.def, so
 * tests using them hold a TemplatesFileGuard.
 */
#include "dialogs/instrumenttemplatesdialog.h"

#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "framework/io/paths.h"
#include "framework/windows/commondialogs.h"
#include "score/model/scoredocument.h"
#include "score/model/tests/scorefixtures.h"

#include "modalscript.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace qm {

namespace {

void PressStandard(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

QString TemplatesFile()
{
    return GetAppDataPath("instemp.def").ToQString();
}

// The user's template file, removed before and after the test.
struct TemplatesFileGuard
{
    // A file left by an earlier run would hide the missing-file case, so each guarded test starts
    // without one.
    TemplatesFileGuard() { QFile::remove(TemplatesFile()); }
    ~TemplatesFileGuard()
    {
        QFile::remove(TemplatesFile());
        // The backup beside the file goes too, so that the test leaves neither behind.
        QFile::remove(TemplatesFile() + ".bak");
    }
};

// The centre of a cell, in the dialog's coordinates.
CPoint CellCentre(const CInstrumentTemplatesDialog& dialog, int nRow, int nColumn)
{
    // The midpoint keeps the press well away from the borders between cells: a cell from 10 to 110
    // is pressed at 60. The rectangle comes from the dialog, so callers ask for it while the
    // window is open.
    const CRect cell = dialog.GetCellRect(nRow, nColumn);
    return CPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
}

// Asks whether the widget would show whenever the dialog does, so the answer depends on the dialog
// hiding or showing the editor and not on the window itself. The name has to exist, as the pointer
// is used unchecked.
bool Shown(QWidget* modal, const char* pName)
{
    QWidget* pWidget = modal->findChild<QWidget*>(pName);
    return pWidget->isVisibleTo(modal);
}

// A table whose entry 1 is a percussion template with transposition kept at 5.
CInstrumentTemplates TableWithDrum()
{
    CInstrumentTemplates table;
    // This is a copy, so the changes reach the table only through SetEntry.
    TInstrumentTemplate drum = table.GetEntry(1);
    drum.isDrum = true;
    drum.program = 40;
    drum.transposition = 5;
    table.SetEntry(1, drum);
    TInstrumentTemplate transposed = table.GetEntry(2);
    transposed.transposition = -14;
    table.SetEntry(2, transposed);
    return table;
}

} // namespace

// The new row is number 69, after the 69 built-in ones. While its name editor is open the list and
// the Add button are disabled, so a second row cannot be added before the first name is settled.
TEST(InstrumentTemplatesDlgTest, AddGivesAPianoRowWithItsNameEditorOpen)
{
    CInstrumentTemplatesDialog dialog;
    ASSERT_EQ(dialog.m_templates.GetCount(), 69);
    test::ModalScript script({ [](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Instrument Templates");
        modal->findChild<QPushButton*>("btnAdd")->click();
        auto* list = modal->findChild<QListWidget*>("listWidget");
        ASSERT_EQ(list->count(), 70);
        EXPECT_EQ(list->item(69)->text(), "Piano");
        EXPECT_TRUE(Shown(modal, "hiddenEdt2"));
        EXPECT_EQ(modal->findChild<QLineEdit*>("hiddenEdt2")->text(), "Piano");
        EXPECT_FALSE(modal->findChild<QPushButton*>("btnAdd")->isEnabled());
        EXPECT_FALSE(list->isEnabled());
        // Enter commits the typed name and keeps the dialog; a second Enter closes it.
        auto* editor = modal->findChild<QLineEdit*>("hiddenEdt2");
        editor->setText("Celesta");
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_FALSE(Shown(modal, "hiddenEdt2"));
        EXPECT_TRUE(list->isEnabled());
        EXPECT_EQ(list->item(69)->text(), "Celesta");
        // The editor is closed by now, so this Enter goes to the list and ends the dialog with OK.
        QTest::keyClick(list, Qt::Key_Return);
    } });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    const TInstrumentTemplate& added = dialog.m_templates.GetEntry(69);
    EXPECT_STREQ(added.name, "Celesta");
    // The abbreviation still comes from Piano: typing a new name does not derive a new one.
    EXPECT_STREQ(added.abbreviation, "Pia");
    EXPECT_EQ(added.colour, 0u);
    EXPECT_FALSE(added.isDrum);
}

TEST(InstrumentTemplatesDlgTest, ResizingTheDialogCommitsAnOpenEditorAndKeepsItOpen)
{
    CInstrumentTemplatesDialog dialog;
    dialog.m_templates = TableWithDrum();
    test::ModalScript script({ [&dialog](QWidget* modal) {
        modal->resize(760, 440); // without an editor a resize commits nothing
        EXPECT_TRUE(modal->isVisible());
        dialog.OnLButtonDown(0, CellCentre(dialog, 0, 1)); // the abbreviation of row 0
        ASSERT_TRUE(Shown(modal, "hiddenEdt2"));
        modal->findChild<QLineEdit*>("hiddenEdt2")->setText("Resized");
        // The size has to differ from the 760 by 440 set above, since Qt sends no resize event for
        // an unchanged size.
        modal->resize(820, 480);
        EXPECT_FALSE(dialog.IsCellEditorOpen());
        EXPECT_TRUE(modal->isVisible());
        PressStandard(modal, QDialogButtonBox::Ok);
    } });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The text typed before the resize was stored, although neither Enter nor OK was pressed while
    // the editor was open.
    EXPECT_STREQ(dialog.m_templates.GetEntry(0).abbreviation, "Resized");
}

TEST(InstrumentTemplatesDlgTest, CellEditorsFollowTheColumnAndTheKindOfTemplate)
{
    CInstrumentTemplatesDialog dialog;
    dialog.m_templates = TableWithDrum();
    test::ModalScript script({ [&dialog](QWidget* modal) {
        // The transposition of -14 is item 38; choosing item 20 stores 4.
        dialog.OnLButtonDown(0, CellCentre(dialog, 2, 3));
        ASSERT_TRUE(Shown(modal, "hiddenCmb7"));
        auto* transpose = modal->findChild<QComboBox*>("hiddenCmb7");
        // The list runs downwards from high to low. Both pairs used here fit item = 24 -
        // transposition: -14 is item 38, and item 20 is 4.
        EXPECT_EQ(transpose->currentIndex(), 38);
        EXPECT_EQ(transpose->currentText(), "-14");
        transpose->setCurrentIndex(20);
        // With an editor open, OK commits the cell and leaves the dialog running, so the steps
        // below still have a window to work on.
        dialog.OnOK();
        // A percussion template: no transposition editor, the drum names for its instrument.
        dialog.OnLButtonDown(0, CellCentre(dialog, 1, 3));
        EXPECT_FALSE(dialog.IsCellEditorOpen());
        dialog.OnLButtonDown(0, CellCentre(dialog, 1, 2));
        ASSERT_TRUE(Shown(modal, "hiddenCmb9"));
        EXPECT_FALSE(Shown(modal, "hiddenCmb2"));
        auto* drums = modal->findChild<QComboBox*>("hiddenCmb9");
        // In the drum list the item index is the program number itself, so 40 is shown and
        // choosing item 42 stores 42.
        EXPECT_EQ(drums->currentIndex(), 40);
        drums->setCurrentIndex(42);
        // A press elsewhere commits too.
        dialog.OnLButtonDown(0, CPoint(1, 1));
        EXPECT_FALSE(dialog.IsCellEditorOpen());
        // Escape discards the edit and keeps the dialog.
        dialog.OnLButtonDown(0, CellCentre(dialog, 0, 1));
        ASSERT_TRUE(Shown(modal, "hiddenEdt2"));
        modal->findChild<QLineEdit*>("hiddenEdt2")->setText("XYZ");
        QTest::keyClick(modal->findChild<QLineEdit*>("hiddenEdt2"), Qt::Key_Escape);
        EXPECT_FALSE(dialog.IsCellEditorOpen());
        EXPECT_TRUE(modal->isVisible());
        PressStandard(modal, QDialogButtonBox::Ok);
    } });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_templates.GetEntry(2).transposition, 4);
    EXPECT_EQ(dialog.m_templates.GetEntry(1).program, 42);
    // The refused press on column 3 must leave the percussion template's transposition alone.
    EXPECT_EQ(dialog.m_templates.GetEntry(1).transposition, 5);
    // TableWithDrum changes only entries 1 and 2, so a fresh table gives the abbreviation that row
    // 0 had before the discarded edit.
    EXPECT_STREQ(dialog.m_templates.GetEntry(0).abbreviation, TableWithDrum().GetEntry(0).abbreviation);
}

TEST(InstrumentTemplatesDlgTest, ColoursReachTheTableOnlyAtOkAndTheOpenerIsOneStep)
{
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore = test::MakeFixtureScore(document);
    document.SetScore(pScore.get());
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    const std::vector<BYTE> before = test::SaveScoreBytes(*pScore);
    // Replaces the user in the colour dialog: the hook picks the colour, and its true result
    // stands for an accepted choice. The earlier hook is kept so it can be put back.
    CommonDialogTestHook previous = SetCommonDialogTestHook([](QDialog& colours) {
        if (auto* pColor = dynamic_cast<QColorDialog*>(&colours))
            pColor->setCurrentColor(QColor(0, 128, 255));
        return true;
    });
    // Both passes share one score and one stack. Cancel runs first and must leave no step, so the
    // single step counted after the loop belongs to OK.
    for (auto end : { QDialogButtonBox::Cancel, QDialogButtonBox::Ok }) {
        CInstrumentTemplatesDialog dialog;
        test::ModalScript script({ [&dialog, end](QWidget* modal) {
            // Only the vertical position of the cell is used, to find the height of row 3. The
            // horizontal one comes from the colour strip, mapped into the dialog's coordinates.
            const CRect cell = dialog.GetCellRect(3, 0);
            QWidget* strip = modal->findChild<QWidget*>("colorsFrame");
            const QPoint stripLeft = strip->mapTo(modal, QPoint(0, 0));
            const int x = stripLeft.x() + strip->width() / 2;
            EXPECT_EQ(dialog.HitColorStrip(CPoint(x, (cell.top + cell.bottom) / 2)), 3);
            // Two pixels left of the strip is outside it, so no row is hit even at the right
            // height.
            EXPECT_EQ(dialog.HitColorStrip(CPoint(stripLeft.x() - 2, (cell.top + cell.bottom) / 2)), -1);
            dialog.OnLButtonDblClk(0, CPoint(x, (cell.top + cell.bottom) / 2));
            PressStandard(modal, end);
        } });
        EditInstrumentTemplatesWithDialog(*pScore, transaction, dialog);
        if (end == QDialogButtonBox::Cancel) {
            EXPECT_EQ(stack.GetUndoCount(), 0);
            EXPECT_EQ(test::SaveScoreBytes(*pScore), before) << "the caller's table is unchanged";
        }
    }
    // The hook outlives the dialogs, so it is restored here to keep later tests from picking this
    // colour.
    SetCommonDialogTestHook(previous);
    // Colours are stored with red in the lowest byte: red 0, green 128 and blue 255 give 0xFF8000.
    EXPECT_EQ(pScore->GetInstrumentTemplates().GetEntry(3).colour, 0xFF8000u);
    ASSERT_EQ(stack.GetUndoCount(), 1);
    EXPECT_EQ(stack.GetGroup(0)->GetNameId(), 44091u);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(*pScore), before);
    // The operations are dropped while the score they belong to still exists, and the document is
    // detached from the score before pScore deletes it.
    stack.DeleteOperationList();
    document.SetScore(nullptr);
}

TEST(InstrumentTemplatesDlgTest, DefaultCreatesAMissingFileAndKeepsADamagedOne)
{
    TemplatesFileGuard guard;
    const auto runDefault = [](CInstrumentTemplatesDialog& dialog) {
        test::ModalScript script({ [](QWidget* modal) {
            modal->findChild<QPushButton*>("btnDefault")->click();
            PressStandard(modal, QDialogButtonBox::Ok);
        } });
        return dialog.DoModal();
    };
    {
        CInstrumentTemplatesDialog dialog;
        // Cutting the table to 3 entries makes the effect of Default visible, since the full table
        // has 69.
        dialog.m_templates.Truncate(3);
        runDefault(dialog);
        EXPECT_EQ(dialog.m_templates.GetCount(), 69);
        ASSERT_TRUE(QFile::exists(TemplatesFile()));
        CInstrumentTemplates stored;
        // A new table already equals the built-in one, so it is emptied first; the equality below
        // can then come only from what was read from the file.
        stored.Truncate(0);
        ASSERT_TRUE(stored.ReadFile(GetAppDataPath("instemp.def")));
        EXPECT_EQ(stored, CInstrumentTemplates());
    }
    {
        QFile damaged(TemplatesFile());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a table\n");
        // Closing writes the bytes out before the dialog opens the file.
        damaged.close();
        CInstrumentTemplatesDialog dialog;
        dialog.m_templates.Truncate(3);
        EXPECT_EQ(runDefault(dialog), IDOK);
        EXPECT_EQ(dialog.m_templates.GetCount(), 69);
        QFile kept(TemplatesFile());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The dialog falls back to its 69 built-in entries but leaves the unreadable file byte for
        // byte, so the user's data is not overwritten.
        EXPECT_EQ(kept.readAll(), QByteArray("not a table\n"));
    }
}

// "Reset Default" writes the built-in table at once, and the file stays written after Cancel;
// "Apply these settings for all future files" writes the edited table on OK only.
TEST(InstrumentTemplatesDlgTest, ResetDefaultAndApplyForFutureFilesWriteTheUsersFile)
{
    TemplatesFileGuard guard;
    const auto stored = [] {
        CInstrumentTemplates table;
        table.Truncate(0);
        EXPECT_TRUE(table.ReadFile(GetAppDataPath("instemp.def")));
        return table;
    };
    {
        CInstrumentTemplatesDialog dialog;
        dialog.m_templates.Truncate(3);
        test::ModalScript script({ [](QWidget* modal) {
            modal->findChild<QPushButton*>("btnResetDefault")->click();
            EXPECT_EQ(modal->findChild<QListWidget*>("listWidget")->count(), 69);
            PressStandard(modal, QDialogButtonBox::Cancel);
        } });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(stored(), CInstrumentTemplates());
    }
    // The order matters: the unticked pass expects the 69 entries left by Reset Default above, and
    // the ticked pass then replaces them with its 5.
    for (const bool bApply : { false, true }) {
        SCOPED_TRACE(bApply);
        CInstrumentTemplatesDialog dialog;
        dialog.m_templates.Truncate(5);
        test::ModalScript script({ [bApply](QWidget* modal) {
            // The box starts unticked, so writing the user's file takes a deliberate choice.
            EXPECT_FALSE(modal->findChild<QCheckBox*>("checkBoxApplySettings")->isChecked());
            modal->findChild<QCheckBox*>("checkBoxApplySettings")->setChecked(bApply);
            PressStandard(modal, QDialogButtonBox::Ok);
        } });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(stored().GetCount(), bApply ? 5 : 69);
    }
}

TEST(InstrumentTemplatesDlgTest, ASchemeOutsideTheListsIsShownAsTheFirstAndKept)
{
    CInstrumentTemplatesDialog dialog;
    // The combo boxes cannot show 9 and 3, so they fall back to item 0. Copying their indexes back
    // on OK would turn both schemes into 0; an untouched combo box must leave its scheme as it
    // was.
    dialog.m_templates.SetSchemes(9, 3);
    test::ModalScript script({ [](QWidget* modal) {
        EXPECT_EQ(modal->findChild<QComboBox*>("comboBoxInstrument")->currentIndex(), 0);
        EXPECT_EQ(modal->findChild<QComboBox*>("hiddenCmb8")->currentIndex(), 0);
        PressStandard(modal, QDialogButtonBox::Ok);
    } });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_templates.GetInstrumentScheme(), 9);
    EXPECT_EQ(dialog.m_templates.GetDrumScheme(), 3);
}

} // namespace qm
