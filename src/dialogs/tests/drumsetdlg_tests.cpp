/*
 * Drives the percussion map dialog with real Qt events and checks the drum set it hands over.
 * DoModal blocks, so a test first builds a ModalCloser whose callback receives the open dialog's
 * widget. Inside the callback the test sends mouse events to the grid, reads the row back through
 * GetGrid and presses OK or Cancel; m_staffSet is checked once DoModal has returned. Auditioned
 * drums go to a recorded list, and the template test also reads the file on disk. The last test
 * opens no window and checks how a part's percussion staff fills the dialog's fields.
 */
#include "dialogs/drumsetdlg.h"

#include "framework/controls/tabctrl.h"

#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/drumpatternfolder.h"
#include "score/model/tests/scorefixtures.h"

#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>

#include <functional>
#include <vector>

namespace qm {

namespace {

// Records the auditioned keys instead of sounding them; 0 stands for a stop.
class CRecordingDrumSetDlg : public CDrumSetDlg
{
public:
    // Strikes and stops share one list, so a test can compare their order: 38, 42, 0 means that 42
    // followed 38 with no stop in between.
    void PlayPreview(int nKey) override { sounds.push_back(nKey); }
    void StopPreview() override { sounds.push_back(0); }
    std::vector<int> sounds;
};

class DrumSetDlgTest : public test::DrumPatternFolderTest
{
};

QWidget* Grid(QWidget* modal)
{
    return modal->findChild<QWidget*>("gridFrame");
}

// The point is in the grid's own coordinates, and the screen position that QMouseEvent also takes
// is derived from it. sendEvent delivers the event before it returns, so a caller can check the
// grid on the next line.
void SendMouse(QWidget* modal, QEvent::Type type, QPoint point, Qt::MouseButton button,
    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, point, Grid(modal)->mapToGlobal(point), button, buttons, modifiers);
    QApplication::sendEvent(Grid(modal), &event);
}

// Drags with the left button from one point to another.
void Drag(QWidget* modal, QPoint from, QPoint to)
{
    // The events follow Qt's convention: a move names no button as its cause but lists the held
    // ones, and a release names its button while the held set no longer contains it.
    SendMouse(modal, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(modal, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(modal, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

QPoint NameAt(const CDrumSetDlg& dialog, int nKey)
{
    // ASSERT_NE needs a function returning void, so a missing cell is reported with EXPECT_NE, and
    // (-1, -1) is returned instead of dereferencing null.
    const CDrumField* pCell = dialog.GetGrid().GetNameCell(nKey);
    EXPECT_NE(pCell, nullptr) << nKey;
    return pCell ? pCell->rect.center() : QPoint(-1, -1);
}

QPoint PositionAt(const CDrumSetDlg& dialog, int nPosition)
{
    return dialog.GetGrid().GetPositionCell(nPosition).rect.center();
}

// Gives the drum key linked to a position in the row now shown, 0 for an empty position. Positions
// count from 0; a negative one would become a huge index in the cast.
int RowKey(const CDrumSetDlg& dialog, int nPosition)
{
    return dialog.GetGrid().GetRow()[std::size_t(nPosition)];
}

void PressDrumSet(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

} // namespace

TEST_F(DrumSetDlgTest, DraggingLinksOneDrumToOnePositionAndRightClickUnlinks)
{
    CRecordingDrumSetDlg dialog;
    test::ModalCloser closer([&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Percussion map");
        // The tab index is the line count less one, so index 4 is the five-line row that the
        // checks after DoModal look up with 5.
        EXPECT_EQ(modal->findChild<QTabBar*>("tabBar")->currentIndex(), 4);
        EXPECT_EQ(modal->findChild<QLabel*>("templateName")->text(), "<default>");
        // The first drag rests on these two links: 38 sits at position 6 and 53 at position 14. A
        // failed ASSERT leaves just this lambda, and the test body goes on once DoModal returns.
        ASSERT_EQ(RowKey(dialog, 6), 38);
        ASSERT_EQ(RowKey(dialog, 14), 53);
        // The name index holds the drum keys 35 to 81 and nothing else.
        for (int nKey : { 35, 60, 81 }) {
            const CDrumField* pCell = dialog.GetGrid().GetNameCell(nKey);
            ASSERT_NE(pCell, nullptr) << nKey;
            EXPECT_EQ(pCell->key, nKey);
        }
        // 34 and 82 lie just outside the range. 0x10023 has 35, a valid key, in its low 16 bits,
        // so a lookup that cut the key to 16 bits would wrongly find a cell.
        for (int nKey : { -1, 0, 34, 82, 0x10023 })
            EXPECT_EQ(dialog.GetGrid().GetNameCell(nKey), nullptr) << nKey;

        // Dropping 38 on position 14 replaces the 53 there and empties position 6, where 38 was
        // before. The row then differs from the default one, so the template name goes blank.
        Drag(modal, NameAt(dialog, 38), PositionAt(dialog, 14));
        EXPECT_EQ(RowKey(dialog, 14), 38);
        EXPECT_EQ(RowKey(dialog, 6), 0) << "a drum has one position";
        EXPECT_EQ(modal->findChild<QLabel*>("templateName")->text(), "");

        // Position onto position and name onto name link nothing; position onto name links.
        Drag(modal, PositionAt(dialog, 14), PositionAt(dialog, 10));
        Drag(modal, NameAt(dialog, 40), NameAt(dialog, 41));
        EXPECT_EQ(RowKey(dialog, 14), 38);
        EXPECT_EQ(RowKey(dialog, 10), 45);
        // The first drag emptied position 6, so this link starts at an empty position and is
        // dropped on a name. The direction does not matter as long as one end is a position and
        // the other a name.
        Drag(modal, PositionAt(dialog, 6), NameAt(dialog, 40));
        EXPECT_EQ(RowKey(dialog, 6), 40);

        // A right click clears a position; on an empty one it changes nothing.
        SendMouse(modal, QEvent::MouseButtonRelease, PositionAt(dialog, 6), Qt::RightButton, Qt::NoButton);
        EXPECT_EQ(RowKey(dialog, 6), 0);
        SendMouse(modal, QEvent::MouseButtonRelease, PositionAt(dialog, 6), Qt::RightButton, Qt::NoButton);
        EXPECT_EQ(RowKey(dialog, 6), 0);
        EXPECT_TRUE(dialog.sounds.empty()) << "nothing sounds without Shift";
        PressDrumSet(modal, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The drum set numbers positions from FIRST_POSITION and the grid from 0, so grid position 14
    // is FIRST_POSITION + 14. Key 53 was pushed out by 38 and linked nowhere else, hence the -1
    // below.
    EXPECT_EQ(dialog.m_staffSet.GetDrumKey(5, CDrumSet::FIRST_POSITION + 14), 38);
    EXPECT_EQ(dialog.m_staffSet.GetDrumKey(5, CDrumSet::FIRST_POSITION + 6), 0);
    EXPECT_EQ(dialog.m_staffSet.FindPosition(5, 53), -1);
}

// "Default" shows the default keys and names the default template; losing the focus ends a drag,
// so the release afterwards links nothing.
TEST_F(DrumSetDlgTest, DefaultRestoresTheDefaultKeysAndLosingTheFocusCancelsADrag)
{
    CRecordingDrumSetDlg dialog;
    // With position 6 emptied before the dialog opens, the row differs from the default, so no
    // template is named and the Default button has a key to restore.
    dialog.m_staffSet.SetDrumKey(5, CDrumSet::FIRST_POSITION + 6, 0);
    test::ModalCloser closer([&](QWidget* modal) {
        EXPECT_EQ(RowKey(dialog, 6), 0);
        EXPECT_EQ(modal->findChild<QLabel*>("templateName")->text(), "");
        modal->findChild<QPushButton*>("defaultButton")->click();
        EXPECT_EQ(RowKey(dialog, 6), 38);
        EXPECT_EQ(modal->findChild<QLabel*>("templateName")->text(), "<default>");

        // Press and move are sent without a release, unlike in Drag, so the drag of 38 is still
        // pending when the focus goes.
        SendMouse(modal, QEvent::MouseButtonPress, NameAt(dialog, 38), Qt::LeftButton, Qt::LeftButton);
        SendMouse(modal, QEvent::MouseMove, PositionAt(dialog, 14), Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(dialog.GetGrid().IsDragging());
        QFocusEvent focusOut(QEvent::FocusOut);
        QApplication::sendEvent(Grid(modal), &focusOut);
        EXPECT_FALSE(dialog.GetGrid().IsDragging());
        // With the drag still alive this release would put 38 at position 14 and empty position 6.
        // Both positions keep their keys instead, 53 and 38.
        SendMouse(modal, QEvent::MouseButtonRelease, PositionAt(dialog, 14), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(RowKey(dialog, 14), 53);
        EXPECT_EQ(RowKey(dialog, 6), 38);
        PressDrumSet(modal, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_staffSet.GetDrumKey(5, CDrumSet::FIRST_POSITION + 6), 38);
}

TEST_F(DrumSetDlgTest, ShiftClickSoundsTheDrumUnderTheMouseUntilRelease)
{
    CRecordingDrumSetDlg dialog;
    test::ModalCloser closer([&](QWidget* modal) {
        SendMouse(modal, QEvent::MouseButtonPress, NameAt(dialog, 38), Qt::LeftButton, Qt::LeftButton,
            Qt::ShiftModifier);
        EXPECT_EQ(dialog.sounds, std::vector<int> { 38 });
        // Three pixels further right is still the cell of 38.
        SendMouse(modal, QEvent::MouseMove, NameAt(dialog, 38) + QPoint(3, 0), Qt::NoButton, Qt::LeftButton,
            Qt::ShiftModifier);
        EXPECT_EQ(dialog.sounds, std::vector<int> { 38 }) << "the same drum is not struck again";
        SendMouse(
            modal, QEvent::MouseMove, NameAt(dialog, 42), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        // No drum lies under this point, so the sound stops and 0 is recorded. The step from 38 to
        // 42 before it records no 0: the new key follows the old one directly.
        SendMouse(modal, QEvent::MouseMove, QPoint(130, 5), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        EXPECT_EQ(dialog.sounds, (std::vector<int> { 38, 42, 0 }));
        // After the stop, 38 counts as a new drum again and is struck a second time, although the
        // button was never let go.
        SendMouse(
            modal, QEvent::MouseMove, NameAt(dialog, 38), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        // The release carries no Shift and still stops the sound, so it does not matter whether
        // the key or the button is let go first.
        SendMouse(modal, QEvent::MouseButtonRelease, NameAt(dialog, 38), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(dialog.sounds, (std::vector<int> { 38, 42, 0, 38, 0 }));
        EXPECT_EQ(dialog.GetGrid().GetSoundingKey(), 0);
        PressDrumSet(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(DrumSetDlgTest, TabsKeepTheirEditedRowsAndLineCountsAreClamped)
{
    // Line counts run from 1 to 5 and the tab is the count less one: 0 is raised to 1 and opens
    // tab 0, 7 is cut to 5 and opens tab 4, and 2 is kept and opens tab 1.
    for (const auto& [nGiven, nTab] : { std::pair { 0, 0 }, std::pair { 7, 4 }, std::pair { 2, 1 } }) {
        CRecordingDrumSetDlg dialog;
        dialog.m_nLines = nGiven;
        // nTab is copied by an init-capture, because a lambda cannot capture a structured binding
        // by name before C++20.
        test::ModalCloser closer([&, nTab = nTab](QWidget* modal) {
            EXPECT_EQ(modal->findChild<QTabBar*>("tabBar")->currentIndex(), nTab);
            PressDrumSet(modal, QDialogButtonBox::Cancel);
        });
        dialog.DoModal();
    }

    CRecordingDrumSetDlg dialog;
    const CDrumSet original = dialog.m_staffSet;
    test::ModalCloser closer([&](QWidget* modal) {
        auto* tabs = modal->findChild<QTabBar*>("tabBar");
        // This edits the five-line row, and the tab is then left without OK. Each line count has a
        // row of its own, so the edit has to survive the switch to one line and back.
        Drag(modal, NameAt(dialog, 38), PositionAt(dialog, 14));
        tabs->setCurrentIndex(0);
        EXPECT_EQ(dialog.GetGrid().GetLineCount(), 1);
        EXPECT_EQ(RowKey(dialog, 12), original.GetDrumKey(1, CDrumSet::FIRST_POSITION + 12));
        Drag(modal, NameAt(dialog, 81), PositionAt(dialog, 12));
        tabs->setCurrentIndex(4);
        EXPECT_EQ(RowKey(dialog, 14), 38) << "the edited five-line row comes back";
        tabs->setCurrentIndex(0);
        EXPECT_EQ(RowKey(dialog, 12), 81);
        PressDrumSet(modal, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // OK hands over both edited rows, although just the one-line row was on view when it was
    // pressed. The three-line row was not edited and keeps its key.
    EXPECT_EQ(dialog.m_staffSet.GetDrumKey(1, CDrumSet::FIRST_POSITION + 12), 81);
    EXPECT_EQ(dialog.m_staffSet.GetDrumKey(5, CDrumSet::FIRST_POSITION + 14), 38);
    EXPECT_EQ(dialog.m_staffSet.GetDrumKey(3, CDrumSet::FIRST_POSITION + 12),
        original.GetDrumKey(3, CDrumSet::FIRST_POSITION + 12));
}

TEST_F(DrumSetDlgTest, TheTabsSelectionNotificationThroughTheMapSwitchesTheLineCount)
{
    CRecordingDrumSetDlg dialog;
    dialog.m_nLines = 5;
    test::ModalCloser closer([&](QWidget* modal) {
        auto* tabs = modal->findChild<QTabBar*>("tabBar");
        {
            // The tab bar moves to index 2 with its signals blocked, so the dialog does not hear
            // of it. The blocker ends with this block, and later signals get through again.
            const QSignalBlocker blocker(tabs);
            tabs->setCurrentIndex(2);
        }
        EXPECT_EQ(dialog.GetGrid().GetLineCount(), 5) << "no signal, no switch yet";
        // The change is now reported as a WM_NOTIFY message from the tab control. The header
        // carries no index, so the new line count has to come from the tab bar itself: index 2
        // gives 3 lines.
        NMHDR header;
        header.hwndFrom = tabs;
        header.idFrom = CDrumSetDlg::IDC_TABS;
        header.code = UINT(TCN_SELCHANGE);
        // Starting at -1 proves that the 0 checked below was written by the call.
        LRESULT result = -1;
        EXPECT_TRUE(dialog.OnWndMsg(WM_NOTIFY, WPARAM(CDrumSetDlg::IDC_TABS), LPARAM(&header), &result));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(dialog.GetGrid().GetLineCount(), 3);
        PressDrumSet(modal, QDialogButtonBox::Cancel);
    });
    dialog.DoModal();
}

TEST_F(DrumSetDlgTest, TemplatesAreSavedWithUnderscoresAndLoadedByTheirNames)
{
    {
        // QFile does not create missing folders, so the folder has to exist before the file is
        // opened. The surrounding block closes the file before the dialog reads it.
        QDir().mkpath(AppData());
        QFile file(QString::fromUtf8(GetDrumSetTemplatePath().GetString()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0\n4\n25\n");
    }
    CRecordingDrumSetDlg dialog;
    test::ModalCloser closer([&](QWidget* modal) {
        auto* name = modal->findChild<QLabel*>("templateName");
        EXPECT_EQ(name->text(), "<default>") << "an invalid file gives the default template";
        Drag(modal, NameAt(dialog, 38), PositionAt(dialog, 14));
        EXPECT_EQ(name->text(), "");
        // The click on the button blocks until the nested dialog closes, so the closer for that
        // dialog has to be in place before the click. The same holds for loading below.
        test::ModalCloser save([](QWidget* box) {
            box->findChild<QComboBox*>("newTemplateName")->setEditText("Snare High");
            box->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        modal->findChild<QPushButton*>("saveAsTemplate")->click();
        EXPECT_EQ(name->text(), "Snare High");
        modal->findChild<QPushButton*>("defaultButton")->click();
        EXPECT_EQ(RowKey(dialog, 14), 53);
        test::ModalCloser load([](QWidget* box) {
            auto* combo = box->findChild<QComboBox*>("templateCombo");
            // The list holds the default template first and the saved one after it. Default was
            // pressed just before, so the default entry is the one preselected.
            ASSERT_EQ(combo->count(), 2);
            EXPECT_EQ(combo->currentText(), "<default>");
            combo->setCurrentIndex(1);
            EXPECT_EQ(combo->currentText(), "Snare High");
            box->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        modal->findChild<QPushButton*>("loadTemplate")->click();
        EXPECT_EQ(RowKey(dialog, 14), 38);
        EXPECT_EQ(name->text(), "Snare High");
        PressDrumSet(modal, QDialogButtonBox::Cancel);
    });
    // The dialog ends with Cancel, yet the template is in the file: saving a template does not
    // depend on how the dialog is closed.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    QFile file(QString::fromUtf8(GetDrumSetTemplatePath().GetString()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("0\n5\n25\n<default> ")) << bytes.left(20).toStdString();
    // In the file a blank ends the name, so a blank inside the name is stored as an underscore.
    // The dialog shows it as a blank again, as the combo box check above proves.
    EXPECT_TRUE(bytes.contains("\nSnare_High "));
}

TEST_F(DrumSetDlgTest, ThePercussionMapDialogShowsThePartsFirstPercussionStaff)
{
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore = test::MakeFixtureScore(document);
    document.SetScore(pScore.get());
    CPart& part = *pScore->GetPart(0);
    CRecordingDrumSetDlg dialog;
    const CDrumSet untouched = dialog.m_staffSet;
    // Without a percussion staff the function returns null and must leave the dialog's drum set as
    // it was.
    EXPECT_EQ(PreparePercussionMapDialog(part, dialog), nullptr) << "no percussion staff";
    EXPECT_EQ(dialog.m_staffSet, untouched);
    CSystemManager& manager = *part.GetSystemManager();
    ASSERT_GE(manager.GetStaffCount(), 2);
    CStaff* pDrums = manager.GetStaff(1);
    pDrums->ConvertToPercussion(nullptr);
    // One key is changed in the staff's set, so the comparison below tells whether the dialog
    // received this staff's set.
    CDrumSet map = pDrums->GetDrumSet();
    map.SetDrumKey(3, CDrumSet::FIRST_POSITION + 2, 38);
    pDrums->GetDrumSet() = map;
    // Three lines with the hidden-line value set: a two-line staff.
    for (int nParam : { CMeasure::PARAM_LINE_COUNT, CMeasure::PARAM_HIDDEN_LINES })
        pDrums->GetMeasure(0)->SetParam(nParam, nParam == CMeasure::PARAM_LINE_COUNT ? 3 : 1);
    EXPECT_EQ(PreparePercussionMapDialog(part, dialog), pDrums);
    EXPECT_EQ(dialog.m_staffSet, map);
    // The dialog gets the number of visible lines: a line count of 3 with one line hidden gives 2.
    EXPECT_EQ(dialog.m_nLines, 2);
    // pScore is declared after document and so is destroyed before it. Detaching the score here
    // keeps the document from holding a pointer to a deleted one.
    document.SetScore(nullptr);
}

} // namespace qm
