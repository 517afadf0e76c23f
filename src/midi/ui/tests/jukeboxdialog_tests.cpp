// The jukebox dialog's list editing and pause, the floating window's titles, loading note, pause
// button and closing, and the jukebox command that switches between the two.
#include "midi/playback/jukebox/jukebox.h"
#include "midi/ui/jukeboxdialog.h"
#include "midi/ui/jukeboxfloating.h"
#include "midiviewtestfixture.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTranslator>

namespace qm::test {
namespace {

// The helpers read the jukebox from two sides: Files() gives the stored paths, Rows() the texts in
// the dialog's list. A test that compares both can tell a change that stayed in the widget from
// one that reached the jukebox.
class JukeboxDialogTest : public MidiViewBaseTest
{
protected:
    // The files prompt, the floating window and the jukebox are reached through static functions
    // and would carry over into the next test. Asking for the window with false gives null when a
    // test has already closed it. The window goes before the jukebox it shows.
    void TearDown() override
    {
        CJukeboxDialog::SetFilesPromptForTests({});
        if (CJukeboxFloating* pFloating = CJukeboxFloating::GetWindow(false, nullptr)) {
            pFloating->DestroyWindow();
            delete pFloating;
        }
        CJukebox::DeleteJukebox();
        MidiViewBaseTest::TearDown();
    }
    static std::vector<std::string> Files()
    {
        std::vector<std::string> files;
        for (const CString& path : CJukebox::GetJukebox(true)->GetFileList())
            files.emplace_back(path.GetString());
        return files;
    }
    static QStringList Rows(QWidget* pModal)
    {
        QStringList rows;
        auto* pList = Child<QListWidget>(pModal, "listWidget");
        for (int i = 0; i < pList->count(); ++i)
            rows << pList->item(i)->text();
        return rows;
    }
    // Gives -1 for no selected row and also for several, so it reports a row number just when the
    // selection is unambiguous.
    static int Selected(QWidget* pModal)
    {
        const QList<QListWidgetItem*> items = Child<QListWidget>(pModal, "listWidget")->selectedItems();
        return items.size() == 1 ? Child<QListWidget>(pModal, "listWidget")->row(items[0]) : -1;
    }
    static void Click(QWidget* pModal, const char* pName, int nRow)
    {
        Child<QListWidget>(pModal, "listWidget")->setCurrentRow(nRow);
        Child<QPushButton>(pModal, pName)->click();
    }
    // Repeats the pass so that an event posted while another is handled also gets its turn. The 10
    // is an upper limit in milliseconds for one pass, not a wait.
    static void PumpEvents()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// DoModal() blocks until the dialog closes, so the closer is set up first and its function does
// the checking from inside the modal loop.
TEST_F(JukeboxDialogTest, ListEditingAndPauseReachTheJukebox)
{
    CJukebox::GetJukebox(true)->GetFileList()
        = { CString("/m/a.mid"), CString("b.zav"), CString("/m/a.mid"), CString("/x/c.mid") };
    // Gives the add button two paths at once without opening a file dialog.
    CJukeboxDialog::SetFilesPromptForTests([] { return QStringList { "/n/d.mid", "/n/e.zav" }; });
    ModalCloser closer([&](QWidget* pModal) {
        // A path without "/" is shown whole.
        EXPECT_EQ(Rows(pModal), (QStringList { "a.mid", "b.zav", "a.mid", "c.mid" }));
        EXPECT_EQ(Selected(pModal), -1);
        // The first row up and the last row down change nothing.
        Click(pModal, "moveup", 0);
        Click(pModal, "movedown", 3);
        EXPECT_EQ(Files(), (std::vector<std::string> { "/m/a.mid", "b.zav", "/m/a.mid", "/x/c.mid" }));
        // From a, b, a, c this swaps the first two rows, giving b, a, a, c. Moving row 2 down then
        // gives b, a, c, a. The selection follows the moved entry, to row 0 and then to row 3.
        Click(pModal, "moveup", 1);
        EXPECT_EQ(Selected(pModal), 0);
        Click(pModal, "movedown", 2);
        EXPECT_EQ(Selected(pModal), 3);
        EXPECT_EQ(Files(), (std::vector<std::string> { "b.zav", "/m/a.mid", "/x/c.mid", "/m/a.mid" }));
        // Removing a path listed twice removes its first entry.
        Click(pModal, "remove", 3);
        // Row 3 was the second /m/a.mid, yet the entry at index 1 is gone: b, a, c, a became b, c,
        // a. Removal goes by path, not by row.
        EXPECT_EQ(Files(), (std::vector<std::string> { "b.zav", "/x/c.mid", "/m/a.mid" }));
        EXPECT_EQ(Selected(pModal), -1);
        Click(pModal, "add", 1);
        // New files go to the end of the list, not after the selected row 1, which stays selected.
        EXPECT_EQ(Rows(pModal), (QStringList { "b.zav", "c.mid", "a.mid", "d.mid", "e.zav" }));
        EXPECT_EQ(Selected(pModal), 1);
        auto* pSlider = Child<QSlider>(pModal, "pauseSlider");
        // 4 lies within the slider's range and differs from the 2 it starts with, so reading 4
        // back from the jukebox shows that OK stored the slider's value.
        EXPECT_EQ(pSlider->maximum(), 5);
        EXPECT_EQ(pSlider->value(), 2);
        pSlider->setValue(4);
        PressOk(pModal);
    });
    CJukeboxDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Without this check the test could pass with none of the expectations inside the function
    // having run.
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(CJukebox::GetJukebox(false)->GetPause(), 4);
}

// A failed ASSERT inside the function leaves just that function, not the test. bChecked is
// therefore set after the last check and tested at the end.
TEST_F(JukeboxDialogTest, PlayThisListIsDisabledWhilePlaybackRuns)
{
    ASSERT_TRUE(OpenView(2));
    AddNote(1, 0, 480);
    bool bChecked = false;
    ModalCloser closer([&](QWidget* pModal) {
        QPushButton* pPlay = Child<QDialogButtonBox>(pModal, "buttonBox")->button(QDialogButtonBox::Ok);
        ASSERT_NE(pPlay, nullptr);
        EXPECT_TRUE(pPlay->isEnabled());
        m_pMidi->StartPlayback();
        PumpEvents();
        ASSERT_TRUE(m_pMidi->IsPlaying());
        EXPECT_FALSE(pPlay->isEnabled());
        m_pMidi->StopIfPlaying();
        PumpEvents();
        EXPECT_TRUE(pPlay->isEnabled());
        bChecked = true;
        PressOk(pModal);
    });
    CJukeboxDialog dialog;
    dialog.DoModal();
    EXPECT_TRUE(closer.acted());
    EXPECT_TRUE(bChecked);
}

TEST_F(JukeboxDialogTest, FloatingWindowShowsTitlesLoadingAndPause)
{
    CJukebox::GetJukebox(true)->GetFileList() = { CString("/m/a.mid"), CString("/m/b.zav") };
    CJukeboxFloating* pFloating = CJukeboxFloating::GetWindow(true, nullptr);
    ASSERT_NE(pFloating, nullptr);
    EXPECT_EQ(CJukeboxFloating::GetWindow(true, nullptr), pFloating);
    QWidget* pWindow = pFloating->GetSafeHwnd();
    // The window does not read the list when it is created; the titles appear with the first
    // OnJukeboxChanged().
    EXPECT_EQ(Child<QLineEdit>(pWindow, "current")->text(), "----");
    pFloating->OnJukeboxChanged();
    EXPECT_EQ(Child<QLineEdit>(pWindow, "current")->text(), "a.mid");
    EXPECT_EQ(Child<QLineEdit>(pWindow, "next")->text(), "b.zav");
    auto* pLoading = Child<QLabel>(pWindow, "loadingStatic");
    EXPECT_TRUE(pLoading->isHidden());
    pFloating->OnJukeboxLoading();
    EXPECT_FALSE(pLoading->isHidden());
    pFloating->OnJukeboxLoaded();
    EXPECT_TRUE(pLoading->isHidden());

    auto* pPause = Child<QPushButton>(pWindow, "pause");
    QSignalSpy clicks(pPause, &QPushButton::clicked);
    // A push button normally turns Space into a click. Here the key must be swallowed, so the spy
    // stays at 0.
    QTest::keyClick(pPause, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 0);
    // Space belongs to this window, not to the program's Space shortcut.
    QKeyEvent spaceOverride(QEvent::ShortcutOverride, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // A Qt event starts out accepted. Clearing that first means a later isAccepted() can come only
    // from a handler that took the key.
    spaceOverride.ignore();
    QCoreApplication::sendEvent(pPause, &spaceOverride);
    EXPECT_TRUE(spaceOverride.isAccepted());
    pPause->click();
    EXPECT_EQ(pPause->text(), "Resume");
    PumpEvents();
    // The button's text changes within the click, while the jukebox's pause state is read after
    // events have run. The state is an optional that holds a value just while paused.
    ASSERT_TRUE(CJukebox::GetJukebox(false)->GetPauseState().has_value());
    pPause->click();
    EXPECT_EQ(pPause->text(), "Pause");
    PumpEvents();
    EXPECT_FALSE(CJukebox::GetJukebox(false)->GetPauseState().has_value());
}

TEST_F(JukeboxDialogTest, TheCommandRaisesTheFloatingWindowAndClosingItReopensTheDialog)
{
    ASSERT_NE(AfxGetMainWnd(), nullptr);
    CJukebox::GetJukebox(true);
    CJukeboxFloating* pFloating = CJukeboxFloating::GetWindow(true, nullptr);
    ASSERT_NE(pFloating, nullptr);
    {
        // This closer must find no modal window: with the floating window open, the command shows
        // that window instead of the dialog. The block ends this closer before the next one
        // starts.
        ModalCloser closer({}, 300);
        AfxGetMainWnd()->PostMessage(WM_COMMAND, CJukeboxFloating::kJukeboxCommand);
        PumpEvents();
        EXPECT_FALSE(closer.acted());
        EXPECT_TRUE(pFloating->GetSafeHwnd()->isVisible());
    }
    // Set up before the click, because closing the floating window is what brings the dialog up.
    // pFloating must not be used after the click.
    ModalCloser closer;
    Child<QDialogButtonBox>(pFloating->GetSafeHwnd(), "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(CJukeboxFloating::GetWindow(false, nullptr), nullptr);
    PumpEvents();
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(closer.seenTitle(), "Jukebox");
}

// Marks the texts of the two jukebox windows' contexts, as their catalogue would translate them.
class JukeboxContextTranslator : public QTranslator
{
public:
    // Puts the context before the source text, so "Add a file" becomes "CJukeboxDialog:Add a file"
    // and a text looked up in the wrong context shows at once. A null string for other contexts
    // lets Qt go on to its next translator or the source text.
    QString translate(
        const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        const QLatin1String name(context);
        return name == QLatin1String("CJukeboxDialog") || name == QLatin1String("CJukeboxFloating")
            ? name + QLatin1Char(':') + QLatin1String(sourceText)
            : QString();
    }
    // A QTranslator with no catalogue loaded counts as empty, and Qt announces no language change
    // when an empty one is installed.
    bool isEmpty() const override { return false; }
};

TEST_F(JukeboxDialogTest, BothWindowsAreTranslatedInTheirOwnContexts)
{
    JukeboxContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    PumpEvents(); // the language change it posts, before the windows exist
    QStringList dialogTexts;
    {
        ModalCloser closer([&](QWidget* pModal) {
            dialogTexts << pModal->windowTitle() << Child<QPushButton>(pModal, "add")->text()
                        << Child<QLabel>(pModal, "static1")->text()
                        << Child<QDialogButtonBox>(pModal, "buttonBox")->button(QDialogButtonBox::Ok)->text();
            Child<QDialogButtonBox>(pModal, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        });
        CJukeboxDialog dialog;
        dialog.DoModal();
    }
    CJukeboxFloating* pFloating = CJukeboxFloating::GetWindow(true, nullptr);
    ASSERT_NE(pFloating, nullptr);
    const QStringList floatingTexts { Child<QLabel>(pFloating->GetSafeHwnd(), "static0")->text(),
        Child<QLabel>(pFloating->GetSafeHwnd(), "loadingStatic")->text() };
    // The texts were copied while the translator was installed, so it can be removed before they
    // are compared.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(dialogTexts.join('|').toStdString(),
        (QStringList { "CJukeboxDialog:Jukebox", "CJukeboxDialog:Add a file",
             "CJukeboxDialog:Pause between files:", "CJukeboxDialog:Play this list" })
            .join('|')
            .toStdString());
    EXPECT_EQ(floatingTexts.join('|').toStdString(),
        "CJukeboxFloating:Next up|CJukeboxFloating:Loading. Please wait...");
}

} // namespace
} // namespace qm::test
