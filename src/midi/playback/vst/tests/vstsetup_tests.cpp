/*
 * Checks how plug-in lists are parsed, stored and edited in the two setup user interfaces, and how
 * an editor window follows its plug-in. A list is a text of name|path|state records separated by
 * semicolons, where state 3 marks the active record and 2 any other. The known plug-ins are kept
 * under hidden string 8374 and the active list under 1824. Adding a file probes the library for
 * its name and kind before a record is made. The editor tests open a CVstDevice and compare the
 * plug-in's log with the expected calls, so the mode must be set before the device opens.
 */
#include "midi/playback/vst/tests/vsttestsupport.h"
#include "midi/playback/vst/vstdevice.h"
#include "midi/playback/vst/vsteditorwnd.h"
#include "midi/playback/vst/vstplaybacksetupdialog.h"
#include "midi/playback/vst/vstpluginsmanagewidget.h"

#include "framework/windows/windowfunctions.h"
#include "modalcloser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

namespace qm {
namespace {

using test::TOpcode;
using test::VstTest;

// Name and path without the state; the tests append |2 or |3. It is built during static
// initialisation, so TestPluginPath has to work before main runs.
const std::string kSynthRecord = std::string("QM Test Synth|") + test::TestPluginPath("synth").c_str();

// Turns the whole model into text, so one comparison covers names, paths, states and order.
std::string Rows(const CVstPluginsModel& model)
{
    return model.Serialize().GetString();
}

TEST(VstPluginsModelTest, ReadsAndWritesRecords)
{
    // In the fifth row A has a state that is not a number, B has two fields and C has four, so all
    // three are dropped and D alone is left. Malformed records are skipped without giving up the
    // rest of the text.
    const struct
    {
        const char* pszText;
        const char* pszRows;
    } cases[] = {
        { "B|/b.so|2;A|/a.so|3", "A|/a.so|3;B|/b.so|2" }, // the active record goes first
        { "Z|/z.so|2;C|/c.so|2;", "C|/c.so|2;Z|/z.so|2" }, // the others in name order
        { "|/empty.so|2", "/empty.so|2" }, // an empty name is written with two fields...
        { "/empty.so|2", "" }, // ...and such a record is skipped when read back
        { "A|/a.so|x;B|/b.so;C|/c.so|2|9;D|/d.so|2", "D|/d.so|2" },
        { "A|/a.so|2;A|/other.so|2", "A|/a.so|2" }, // a name once
        { "", "" },
    };
    for (const auto& c : cases) {
        CVstPluginsModel model(1824);
        model.Parse(c.pszText);
        EXPECT_EQ(Rows(model), c.pszRows) << c.pszText;
    }
    CVstPluginsModel model(8374);
    model.Parse("Piano|/usr/lib/vst/piano.so|2");
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), "Piano");
    EXPECT_EQ(model.data(model.index(0), Qt::ToolTipRole).toString(), "/usr/lib/vst/piano.so");
}

using VstSetupTest = VstTest;

TEST_F(VstSetupTest, AnOverlongListTextIsWarnedAbout)
{
    // The names are numbered because a repeated name would be dropped and the list would stay
    // short. Each record takes 45 characters, so the loop stops after 365 of them at 16425, or
    // 16424 once the last separator is left off when writing.
    std::string text;
    for (int i = 0; text.size() < 16383; ++i)
        text += "Instrument " + std::to_string(1000 + i) + "|/usr/lib/vst/instrument.so|2;";
    CVstPluginsModel model(8374);
    model.Parse(text.c_str());
    // Capturing starts after Parse, so the warning has to come from Serialize, which still returns
    // the full text.
    CaptureLog();
    EXPECT_GE(model.Serialize().GetLength(), 16383);
    EXPECT_NE(CapturedLog().find("Registry property value size greater than 16383"), std::string::npos);
}

TEST_F(VstSetupTest, AddingProbesTheLibraryWithoutOpeningIt)
{
    CVstPluginsModel known(8374);
    CaptureLog();
    ASSERT_TRUE(AddPluginFile(known, test::TestPluginPath("synth").c_str()));
    EXPECT_EQ(Rows(known), kSynthRecord + "|2");
    // The probe sends just these two opcodes. Neither 0, which starts a load, nor 1, which ends
    // one, may appear, so adding a file does not start the plug-in.
    EXPECT_EQ(synth.Log(), (std::vector<TOpcode> { { 45, 0, 0, 0.0f }, { 35, 0, 0, 0.0f } }));
    EXPECT_FALSE(AddPluginFile(known, test::TestPluginPath("synth").c_str())) << "the name is present";
    for (const std::string& path : { test::TestPluginPath("noentry"), test::TestPluginPath("badmagic"),
             std::string("/nowhere/missing.so") })
        EXPECT_FALSE(AddPluginFile(known, path.c_str())) << path;
    // Set only now, so that the synth above was probed without it. In this mode the library is
    // readable but does not count as an instrument, which gives the Music Device message below.
    qputenv("QMVST_MODE", "effect");
    EXPECT_FALSE(AddPluginFile(known, test::TestPluginPath("mainonly").c_str()));
    // Still the one record from the first call: a refused file leaves the model as it was.
    EXPECT_EQ(known.GetCount(), 1);
    const std::string log = CapturedLog();
    EXPECT_NE(log.find("Only adding plugin of type Music Device is allowed"), std::string::npos);
    EXPECT_NE(log.find(std::string("Probing VST plug-in ") + test::TestPluginPath("synth").c_str()),
        std::string::npos);
    // Nothing to discover without a registry: both default lists are empty and nothing is run.
    synth.Clear();
    EXPECT_EQ(ComputeDefaultPluginLists(), std::make_pair(CString(), CString()));
    EXPECT_TRUE(synth.Log().empty());
}

TEST_F(VstSetupTest, TheMachineRegistryNamesTheProductsWhosePlayersBecomeTheDefaults)
{
    QTemporaryDir machine;
    QTemporaryDir products;
    ASSERT_TRUE(machine.isValid() && products.isValid());
    // Sends system-wide INI settings to the temporary folder. It must come before any QSettings
    // object that should use it, because the path is not changed for objects that already exist.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, machine.path());
    const QString orchestra = products.path() + "/orchestra";
    ASSERT_TRUE(QDir().mkpath(orchestra + "/VST"));
    // The link gives the test synth the file name the search looks for, so one of the candidates
    // can really be loaded and probed.
    ASSERT_TRUE(QFile::link(
        QString::fromStdString(test::TestPluginPath("synth")), orchestra + "/VST/OrchestralPlayer.so"));
    {
        // The block destroys this object, which writes its pending entries out before the code
        // under test reads them.
        QSettings registry(QSettings::IniFormat, QSettings::SystemScope, "Quavermont", "machine-registry");
        // One folder ends in a backslash and the other in a slash, so both kinds of separator have
        // to be removed. The player's file is looked for in a VST folder below base_dir, but
        // directly in InstallVSTDIR.
        registry.setValue("SOFTWARE/Orchestral Instruments/Player/base_dir", orchestra + "\\");
        registry.setValue("SOFTWARE/Piano Instruments/Player/InstallVSTDIR", products.path() + "/piano/");
        registry.setValue("SOFTWARE/Other/list", QStringList { "a", "b" });
    }

    // Only plain texts are read; a missing or other value leaves the result alone.
    CString result = "kept";
    EXPECT_FALSE(ReadRegistryString("SOFTWARE\\Missing", "base_dir", result));
    EXPECT_FALSE(ReadRegistryString("SOFTWARE\\Other", "list", result));
    EXPECT_STREQ(result.GetString(), "kept");
    ASSERT_TRUE(ReadRegistryString("SOFTWARE\\Piano Instruments\\Player", "InstallVSTDIR", result));
    EXPECT_EQ(QString::fromUtf8(result.GetString()), products.path() + "/piano/");

    // The three candidates in order, each folder without its trailing separator.
    std::vector<std::string> paths;
    // Candidates are listed without asking whether they exist: just the first file was created,
    // yet all three paths are expected.
    for (const CString& path : FindInstrumentProductPlugins())
        paths.push_back(path.GetString());
    EXPECT_EQ(paths,
        (std::vector<std::string> { (orchestra + "/VST/OrchestralPlayer.so").toStdString(),
            (orchestra + "/VST/OrchestralPlayerMulti.so").toStdString(),
            (products.path() + "/piano/PianoPlayer.so").toStdString() }));

    // The one player there is an instrument: known, and the active default.
    const std::string record = "QM Test Synth|" + (orchestra + "/VST/OrchestralPlayer.so").toStdString();
    // The first text is the known list and the second the active one. The same record stands in
    // both, with state 2 and state 3.
    const std::pair<CString, CString> lists = ComputeDefaultPluginLists();
    EXPECT_EQ(std::string(lists.first.GetString()), record + "|2");
    EXPECT_EQ(std::string(lists.second.GetString()), record + "|3");

    // The older dialog's "Default Plugins" puts the same active default in place of its lines.
    SetActiveList("Gone|/nowhere/gone.so|3");
    {
        CVstPlaybackSetupDialog dialog;
        // DoModal does not return until the dialog is closed, so the steps are handed over
        // beforehand and run while it is open. OnOK at their end is what lets DoModal return IDOK.
        test::ModalCloser closer([&](QWidget*) {
            dialog.GetDialogWidget()->findChild<QPushButton*>("btnDefaultPlugins")->click();
            QListWidget* pList = dialog.GetList();
            ASSERT_EQ(pList->count(), 1);
            EXPECT_EQ(pList->item(0)->text().toStdString(), record + "|3");
            dialog.OnOK();
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    // Looked up after the dialog is gone, to show that OK stored the text and did not just change
    // the lines on screen.
    EXPECT_EQ(std::string(owner->GetHiddenString(1824).GetString()), record + "|3");

    // Without entries the lists are empty again.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, products.path() + "/no-registry");
    EXPECT_TRUE(FindInstrumentProductPlugins().empty());
    EXPECT_EQ(ComputeDefaultPluginLists(), std::make_pair(CString(), CString()));
}

TEST_F(VstSetupTest, ThePageAddsPicksAndResets)
{
    CVstPluginsManageWidget page;
    page.Reload();
    EXPECT_EQ(page.GetLibraryModel(), &page.GetKnownModel());
    EXPECT_EQ(page.GetActiveModel(), &page.GetActivePluginModel());
    ASSERT_TRUE(page.AddPluginPath(test::TestPluginPath("synth").c_str()));
    // The current row of the library view decides the active plug-in. Apply then writes that
    // record with state 3 to the active list, while the known list keeps it with state 2.
    page.GetLibraryView()->setCurrentIndex(page.GetKnownModel().index(0));
    page.Apply();
    EXPECT_EQ(owner->GetHiddenString(1824).GetString(), kSynthRecord + "|3");
    EXPECT_EQ(owner->GetHiddenString(8374).GetString(), kSynthRecord + "|2");

    // Must exist before the next call, because the refusal opens a modal message that would
    // otherwise wait for a click.
    test::ModalCloser closer;
    EXPECT_FALSE(page.AddPluginPath("/nowhere/missing.so"));
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(closer.seenText(),
        "Your selection wasn\u2019t added. Only valid VST instrument plug-ins are accepted.");

    // Reloading reads the stored lists back, and the active record must be found among the known
    // ones, so that its row is selected again.
    page.Reload();
    EXPECT_EQ(page.GetLibraryView()->currentIndex().row(), 0);
    page.findChild<QPushButton*>("btnReset")->click();
    EXPECT_EQ(page.GetKnownModel().GetCount(), 0);
    EXPECT_EQ(page.GetActivePluginModel().GetCount(), 0);
}

TEST_F(VstSetupTest, APathAddedInTheOlderDialogIsStoredAsARecord)
{
    SetActiveList("Gone|/nowhere/gone.so|3");
    {
        CVstPlaybackSetupDialog dialog;
        test::ModalCloser closer([&](QWidget*) {
            QListWidget* pList = dialog.GetList();
            ASSERT_EQ(pList->count(), 1);
            EXPECT_EQ(pList->item(0)->text(), "Gone|/nowhere/gone.so|3");
            EXPECT_EQ(dialog.GetDialogWidget()->windowTitle(), "VST Playback Setup");
            // What "Add" and "Change" do with the chosen file.
            dialog.AddLine(test::TestPluginPath("noentry").c_str());
            dialog.AddLine(test::TestPluginPath("synth").c_str());
            // Changing and removing act on the current line, so the row has to be set before each
            // of them.
            pList->setCurrentRow(1);
            EXPECT_TRUE(dialog.ChangeCurrentLine(test::TestPluginPath("mainonly").c_str()));
            pList->setCurrentRow(0);
            dialog.GetDialogWidget()->findChild<QPushButton*>("btnRemove")->click();
            dialog.OnOK();
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    // The library without an entry is refused by the probe; the others are records, the first active.
    EXPECT_EQ(owner->GetHiddenString(1824).GetString(),
        std::string("QM Old Synth|") + test::TestPluginPath("mainonly").c_str() + "|3;" + kSynthRecord
            + "|2");
    // Reading the text back through a new model shows that the older dialog writes records in the
    // format the model parses.
    CVstPluginsModel model(1824);
    model.Load();
    ASSERT_EQ(model.GetCount(), 2);
    EXPECT_EQ(model.GetVstAt(0)->strPath, CString(test::TestPluginPath("mainonly").c_str()));
    EXPECT_TRUE(model.GetVstAt(0)->IsActive());
}

// --- The editor window -----------------------------------------------------------------------------

class VstEditorTest : public VstTest
{
protected:
    void SetUp() override
    {
        VstTest::SetUp();
        // The switch is static and outlives the test, so TearDown has to turn it off again. It is
        // set after the base set-up and cleared before the base clean-up.
        CVstEditorWnd::AllowEditorsWithoutNativeWindow(true);
    }
    void TearDown() override
    {
        CVstEditorWnd::AllowEditorsWithoutNativeWindow(false);
        VstTest::TearDown();
    }
    // Keeps the event loop running for the whole time. With a plain sleep no timer could fire, and
    // a check that nothing happens would prove nothing.
    static void Wait(int nMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < nMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Runs the event loop until the condition holds, or a minute, the hang guard, has passed.
    template <typename Condition> static bool WaitFor(Condition condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Asked once more after the loop, so a result from the last round still counts and a
        // timeout gives false.
        return condition();
    }
    static QSize ClientSize(CWnd* pWnd)
    {
        RECT client {};
        pWnd->GetClientRect(&client);
        return QSize(client.right - client.left, client.bottom - client.top);
    }
};

TEST_F(VstEditorTest, OnlyAnEditorWithARectangleGetsAWindow)
{
    // In both modes there is no window for plug-in 0, nor for index 1, which lies past the one
    // loaded plug-in. Opcode 14, sent when an editor does open, must not appear, while a question
    // about the rectangle is allowed.
    for (const char* pszMode : { "", "editornull" }) {
        qputenv("QMVST_MODE", pszMode);
        UseSynth();
        CVstDevice device;
        ASSERT_TRUE(device.Open());
        synth.Clear();
        EXPECT_EQ(device.CreateEditorWindow(0), nullptr) << pszMode;
        EXPECT_EQ(device.CreateEditorWindow(1), nullptr) << pszMode;
        for (const TOpcode& op : synth.Log())
            EXPECT_NE(op.opcode, 14) << pszMode;
    }
}

TEST_F(VstEditorTest, EditorOpensSizedIdlesWhileShownAndClosesBeforeThePlugin)
{
    qputenv("QMVST_MODE", "editor0");
    UseSynth();
    CVstDevice device;
    ASSERT_TRUE(device.Open());
    // Drops the calls made by Open, so the next comparison sees just those made by showing the
    // editor.
    synth.Clear();
    ASSERT_TRUE(device.ShowEditorWindow(0));
    EXPECT_TRUE(device.IsEditorWindowVisible(0));
    EXPECT_EQ(
        synth.Log(), (std::vector<TOpcode> { { 13, 0, 0, 0.0f }, { 14, 0, 0, 0.0f }, { 45, 0, 0, 0.0f } }));
    // Borrowed pointers: the effect owns the editor record, and closing the device destroys the
    // window. Neither may be used after device.Close below.
    CVstEffectEditor* pEditor = device.GetHost().GetPlugin(0)->GetEffect().pEditor.get();
    ASSERT_NE(pEditor, nullptr);
    ASSERT_NE(pEditor->pWindow, nullptr);
    CVstEditorWnd* pWindow = pEditor->pWindow;
    // A rectangle without any extent falls back to 800 by 400, so the window still has a usable
    // size.
    EXPECT_EQ(ClientSize(pWindow), QSize(800, 400)) << "an empty rectangle";
    EXPECT_EQ(pWindow->GetDialogWidget()->windowTitle(), "QM Test Synth");
    EXPECT_EQ(pWindow->GetDialogWidget()->objectName(), "CVstEditorWnd");
    EXPECT_TRUE(pWindow->GetDialogWidget()->windowFlags() & Qt::Tool);

    // Two calls show that idling repeats and is not sent just once on opening. Waiting for the
    // count keeps the test independent of the timer's exact pace.
    EXPECT_TRUE(WaitFor([&] { return synth.IdleCount() >= 2; })) << "idle calls while shown";
    ASSERT_TRUE(device.HideEditorWindow(0));
    // Cleared after hiding, so that idle calls made while the window was visible are not counted
    // in the wait.
    synth.Clear();
    Wait(100);
    EXPECT_EQ(synth.IdleCount(), 0) << "no idle calls while hidden";

    // The plug-in asks for another size.
    EXPECT_EQ(synth.CallHost(15, 300, 200), 1);
    // The window is hidden but still exists, which is enough for the request to be granted. With
    // no editor window the host answers 0.
    EXPECT_EQ(ClientSize(pWindow), QSize(300, 200));

    // Closing destroys the window first; the plug-in's editor closes before the plug-in.
    synth.Clear();
    // The expected order is opcode 12 with 0, then 15 for the editor, then 1 for the plug-in.
    // Sending 1 earlier would address an editor whose plug-in is already closed.
    EXPECT_TRUE(device.Close());
    EXPECT_EQ(
        synth.Log(), (std::vector<TOpcode> { { 12, 0, 0, 0.0f }, { 15, 0, 0, 0.0f }, { 1, 0, 0, 0.0f } }));
}

TEST_F(VstEditorTest, ARectangleGivesTheClientSize)
{
    qputenv("QMVST_MODE", "editor300");
    UseSynth();
    CVstDevice device;
    ASSERT_TRUE(device.Open());
    // The caller owns the returned window. It is declared after the device, so it is destroyed
    // first, while the plug-in is still loaded.
    std::unique_ptr<CWnd> pWindow(device.CreateEditorWindow(0));
    ASSERT_NE(pWindow, nullptr);
    // The plug-in's rectangle sets the inner area, so frame and title bar come on top of 300 by
    // 400.
    EXPECT_EQ(ClientSize(pWindow.get()), QSize(300, 400));
    // Creating a window does not show it; that is left to ShowEditorWindow.
    EXPECT_FALSE(pWindow->GetSafeHwnd()->isVisible());
}

} // namespace
} // namespace qm
