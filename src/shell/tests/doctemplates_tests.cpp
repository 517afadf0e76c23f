// The application with its real document templates: start-up registers the six templates in
// mask order, score and image documents open, save and copy through them, bad files are refused
// with a message, and nothing a stand-in does writes over a user's file.
#include "shell/qmminiconsole.h"
#include "shell/quavermont4app.h"
#include "shell/scoreplayabledocument.h"

#include "dialogs/dialogundoredo.h"
#include "dialogs/newemfdlg.h"
#include "editing/edittransaction.h"
#include "editing/noteoperations.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "framework/controls/imagestylesheets.h"
#include "framework/controls/qmtoolbtn.h"
#include "framework/core/cmdui.h"
#include "framework/docview/doctemplate.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/scrollview.h"
#include "framework/docview/view.h"
#include "framework/io/macpreferences.h"
#include "framework/io/paths.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "framework/progress/progressinterface.h"
#include "framework/widgets/bluetabbar.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/dialog.h"
#include "framework/windows/progressdlg.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/shortcuttable.h"
#include "imageeditor/imagedoc.h"
#include "imageeditor/imageframe.h"
#include "imageeditor/imageview.h"
#include "imageeditor/recognitiondlg.h"
#include "imaging/image.h"
#include "imaging/imagelib.h"
#include "imaging/tifffile.h"
#include "layout/palettemode.h"
#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midistyle.h"
#include "midi/model/midisystem.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "midi/playback/jukebox/jukebox.h"
#include "midi/playback/nativesounds/nativesoundsdevice.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "midi/playback/sequencer/midisequencer.h"
#include "midi/ui/midiconsole.h"
#include "midi/ui/midiframe.h"
#include "midi/ui/midipianoroll.h"
#include "midi/ui/midiplayrangedialog.h"
#include "midi/ui/midiviews.h"
#include "modalcloser.h"
#include "recognition/run/recogitem.h"
#include "recognition/run/recognitionrun.h"
#include "score/model/formatlimits.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "scorefile/autosaver.h"
#include "scorefile/musicxml/tests/zipfixture.h"
#include "scoreview/emfframe.h"
#include "scoreview/palettemanager.h"
#include "scoreview/quavermont4view.h"
#include "settings/propertiesowner.h"
#include "shell/mainframe.h"
#include "shell/quavermont4doc.h"
#include "shell/quavermontmultidoctemplate.h"
#include "shell/taskdlg.h"
#include "shell/tests/discardalldocuments.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHoverEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qm {
namespace {

// The box is looked up by its object name, so a window without a child called "buttonBox" is left
// as it is and stays open. A box that is found has to contain a standard Ok button, since the
// pointer to it is used straight away. Clicking the button, rather than ending the dialog
// directly, runs whatever the dialog itself has connected to Ok.
void PressDialogOk(QWidget* modal)
{
    if (auto* buttons = modal->findChild<QDialogButtonBox*>("buttonBox"))
        buttons->button(QDialogButtonBox::Ok)->click();
}

// Runs the step with the new-score dialog confirmed as it opens.
template <class Step> auto WithNewScoreAccepted(Step step)
{
    // The closer has to exist before the step starts: a modal dialog opened inside the step keeps
    // control in its own event loop, so nothing written after the call could answer it. Its scope
    // ends with this function, which limits the automatic Ok to the one step. A step that opens no
    // dialog simply runs, which lets callers wrap every template's new document the same way.
    test::ModalCloser accept(&PressDialogOk);
    return step();
}

bool NewScoreAccepted(CQuavermont4Doc& document)
{
    // Calls the document's own OnNewDocument instead of going through a template, so the document
    // gets a score but neither a frame nor a view. Tests that need a window open the document
    // through the template and wrap that call in WithNewScoreAccepted.
    return WithNewScoreAccepted([&] { return document.OnNewDocument(); });
}

// The name ends in the name of the running test, so two tests executed at the same time in
// separate processes do not share a settings store. It can be called only while a test runs,
// because current_test_info() is null outside one; the fixture therefore asks for it from SetUp
// and TearDown, not from static code.
std::string DocTplStoreName()
{
    return std::string("QuavermontDocTplTest_")
        + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Each call opens the same organisation and store name again, so seeding, the application under
// test and later direct checks all look at one set of values. The application receives
// DocTplStoreName() through DocTplApp; changing the name in one place alone would leave the seeded
// values unread.
CMacPreferences DocTplStore()
{
    return CMacPreferences(
        QCoreApplication::organizationName().toUtf8().constData(), DocTplStoreName().c_str());
}

// A store whose values keep every start-up question and hint away.
void DocTplSeedStore()
{
    CMacPreferences store = DocTplStore();
    // Clears first, because a run of the same test that was broken off before TearDown leaves its
    // store behind, and settings from it would change how the application starts.
    store.DeleteAllSettings();
    store.WriteProfileString("Language", "Language", "English");
    // The keys in this section are the setting ids written in lower-case hexadecimal without a
    // prefix: 146 is 92, 67 is 43, 82 is 52 and 8367 is 20af. A test that reads the store directly
    // has to convert the same way, as with id 1061, which is found under 425.
    store.WriteProfileInt("Settings", "92", 3); // run counter 146
    store.WriteProfileInt("Settings", "43", 0); // task window 67
    store.WriteProfileInt("Settings", "52", 0); // user guide hint 82
    store.WriteProfileInt("Settings", "20af", 0); // quick-keys hint 8367
}

// Works off what has been posted so far. Deferred deletions are sent explicitly because
// processEvents() alone does not carry out deleteLater() requests. One round can post new work,
// such as a closed window scheduling its own deletion, so the pair runs five times; a chain of
// posted events longer than that would need more rounds. Timers that are due fire here too, which
// several tests rely on.
void DocTplSettle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// A file that cannot be opened gives an empty array, the same result as an empty file. Comparisons
// against non-empty content are safe from this mix-up; where the existence of a file matters, the
// tests ask QFile::exists or QFileInfo instead.
QByteArray DocTplReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so an existing file is replaced as a whole. The bytes are
// flushed when the local QFile goes out of scope, and the file is complete once the function
// returns. The function returns void because ASSERT_TRUE needs that, and a failed assertion leaves
// only this helper: the calling test goes on.
void DocTplWriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A score file with the given number of parts.
void DocTplWriteScore(const QString& path, int nParts)
{
    // The owner is declared before the score and is thus destroyed after it, so the score never
    // outlives the document it points to. Both links are made before the first part is added,
    // which lets the parts be created in a score that already knows its document. A count of 0
    // writes a score without parts.
    CStandaloneScoreDocument owner;
    CScore score;
    score.SetOwner(&owner);
    owner.SetScore(&score);
    for (int i = 0; i < nParts; ++i)
        score.AddNewPart();
    // The path goes through UTF-8 in both directions, as it does wherever the tests hand a Qt path
    // to the application's strings.
    ASSERT_TRUE(score.SaveToFile(CString(path.toUtf8().constData())));
}

// The application under test with its interactive hooks replaced: what would be asked of the user
// or handed to the desktop is recorded in public members, and the answers come from the test.
// Everything else, including template registration and command routing, is the real code of the
// base class. It opens the store named after the running test, so it sees the values
// DocTplSeedStore wrote.
class DocTplApp : public CQuavermont4App
{
public:
    DocTplApp(int& argc, char** argv)
        : CQuavermont4App(argc, argv, DocTplStoreName().c_str())
    {
    }
    // The open and reset questions, answered by the test.
    std::vector<unsigned> openSelections;
    // One entry per prompt, parallel to openSelections, naming the folder the open dialog would
    // have started in.
    QStringList openFolders;
    // Starts as a refusal, so a test that reaches the factory reset by accident requests nothing.
    // A test that wants the reset sets IDOK itself.
    int nResetAnswer = IDCANCEL;
    int nResetQuestions = 0;

protected:
    // Returns an empty list, the answer of a dialog that was cancelled. The command has by then
    // settled which filter to preselect and which folder to start in, and these two values are
    // what the tests check; no file gets opened through this path.
    QStringList PromptOpenFiles(
        unsigned /*nFilterMask*/, unsigned nSelectedMask, const QString& folder) override
    {
        openSelections.push_back(nSelectedMask);
        openFolders << folder;
        return {};
    }
    // Counts before answering, so that a test can tell a question that was declined from one that
    // was not put at all.
    int AskResetToFactorySettings() override
    {
        ++nResetQuestions;
        return nResetAnswer;
    }

public:
    using CQuavermont4App::SetProgramFolder;
    // The files handed to the desktop's programs.
    QStringList desktopFiles;

protected:
    // Reports success without starting a program. Callers therefore take the route of a file that
    // was opened, and the test reads from the list which path they chose.
    bool OpenDesktopFile(const QString& strPath) override
    {
        desktopFiles << strPath;
        return true;
    }
};

// Every test gets a fresh application on its own store and its own temporary folder. SetUp runs
// the real start-up and only records how it went; the tests begin with an assertion on m_bStarted,
// because a failed start leaves no main frame to work with. TearDown undoes the steps in reverse
// order, discarding open documents before the application is told to exit.
class DocTemplatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store has to be filled before the application object is made, since that object is
        // constructed on the store's name and start-up consults the language and the hint settings
        // in it.
        DocTplSeedStore();
        ASSERT_TRUE(m_dir.isValid());
        m_app = std::make_unique<DocTplApp>(m_argc, m_argv);
        m_app->InitApplication();
        // Stands guard over InitInstance: a modal window during start-up would hold the test up
        // for good. acted() is read only after settling, so that a window posted for the first
        // turn of the event loop counts as well. The result is kept rather than asserted here, and
        // the first test reports it.
        test::ModalCloser guard({}, 1000);
        m_bStarted = m_app->InitInstance() != FALSE;
        DocTplSettle();
        m_bStartBlocked = guard.acted();
    }
    void TearDown() override
    {
        // The pointer is still null when SetUp stopped at its check of the temporary folder.
        // Otherwise the documents are discarded first, with their modified flags cleared, so that
        // neither closing nor exiting asks about saving. The settling in between lets the closed
        // windows be deleted while the application still exists.
        if (m_app) {
            test::DiscardAllDocuments(*m_app);
            DocTplSettle();
            m_app->ExitInstance();
            m_app.reset();
        }
        DocTplSettle();
        // Removed last, when the application object is gone, so that nothing it writes on its way
        // out can bring the file back.
        QFile::remove(DocTplStore().GetStorePath());
    }

    // Gives the full path for a name relative to the temporary folder, without creating anything.
    // Names may contain subfolders, which the test has to make itself. The folder and its contents
    // vanish with the fixture.
    QString Path(const char* lpszName) const { return m_dir.filePath(QString::fromUtf8(lpszName)); }
    // Takes the same entry as the application's own open commands. A null result has several
    // causes the tests tell apart by the message shown: a refused file, a file that is already
    // open, a cancelled load, or a pseudo name that starts a command.
    CDocument* Open(const QString& path) { return m_app->OpenDocumentFile(path.toUtf8().constData()); }
    CMainFrame* Frame() const { return m_app->GetMainFrame(); }
    // Tolerates each missing step on the way: no main frame, no active frame window, or a frame
    // without a view all give null. After opening or closing a document the answer is dependable
    // only once the posted activation events have run, so callers settle first.
    CView* ActiveView() const
    {
        CFrameWnd* pActive = Frame() ? Frame()->GetActiveFrame() : nullptr;
        return pActive ? pActive->GetActiveView() : nullptr;
    }

    // The order of these members matters. The application's constructor takes the argument count
    // by reference and the argument vector by pointer, so both must outlive it; members are
    // destroyed in reverse order of declaration, and m_app stands below the ones it refers to.
    QTemporaryDir m_dir;
    int m_argc = 1;
    char m_name[16] = "quavermont";
    // Ends with a null pointer, as the argument vector of main does, while m_argc counts only the
    // program name.
    char* m_argv[2] = { m_name, nullptr };
    std::unique_ptr<DocTplApp> m_app;
    bool m_bStarted = false;
    bool m_bStartBlocked = false;
};

TEST_F(DocTemplatesTest, StartRegistersTheSixTemplatesInMaskOrderAndShowsTheMainFrame)
{
    ASSERT_TRUE(m_bStarted);
    EXPECT_FALSE(m_bStartBlocked) << "a modal window opened during a quiet start";
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(Frame()->isVisible());

    // One row for each template in the order expected of the registration. The masks are single
    // bits, so row i has the mask 1 shifted left by i: row 0 is 0x1, row 3 is 0x8 and row 5 is
    // 0x20. Names of runtime classes are compared as text, which shows a wrong class by name when
    // the test fails.
    const struct
    {
        int nMask;
        UINT nResource;
        const char* pszTemplate;
        const char* pszDoc;
        const char* pszFrame;
        const char* pszView;
    } cases[] = {
        { 0x1, 129, "CQuavermontMultiDocTemplate", "CQuavermont4Doc", "CEMFFrame", "CQuavermont4View" },
        { 0x2, 20753, "CMultiExtDocTemplate", "CQuavermont4Doc", "CMidiBaseFrame", "CMidiOverView" },
        { 0x4, 20753, "CMultiExtDocTemplate", "CQuavermont4Doc", "CMidiFrame", "CMidiPianoRoll" },
        { 0x8, 20753, "CMultiExtDocTemplate", "CQuavermont4Doc", "CMidiBaseFrame", "CMidiEventList" },
        { 0x10, 271, "CMultiExtDocTemplate", "CQuavermont4Doc", "CMidiKaraokeFrame", "CMidiKaraokeView" },
        { 0x20, 130, "CMultiExtDocTemplate", "CImageDoc", "CImageFrame", "CImageView" },
    };
    // Checked before the loop because the loop uses the same index for the table and for the
    // template list; a shorter list would be read past its end.
    ASSERT_EQ(m_app->GetTemplates().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.nMask);
        CDocTemplate* pTemplate = m_app->GetTemplateByMask(c.nMask);
        ASSERT_NE(pTemplate, nullptr);
        // The lookup by mask and the position in the list must give the same object. This ties the
        // bit to the order of registration: adding a template in the middle moves the later ones
        // and breaks this line.
        EXPECT_EQ(pTemplate, m_app->GetTemplates()[i]);
        EXPECT_EQ(pTemplate->GetResourceID(), c.nResource);
        EXPECT_STREQ(pTemplate->GetRuntimeClass()->m_lpszClassName, c.pszTemplate);
        EXPECT_STREQ(pTemplate->GetDocClass()->m_lpszClassName, c.pszDoc);
        EXPECT_STREQ(pTemplate->GetFrameClass()->m_lpszClassName, c.pszFrame);
        EXPECT_STREQ(pTemplate->GetViewClass()->m_lpszClassName, c.pszView);
        // Every class the template makes is dynamically creatable.
        for (const CRuntimeClass* pClass :
            { pTemplate->GetDocClass(), pTemplate->GetFrameClass(), pTemplate->GetViewClass() })
            EXPECT_NE(pClass->m_pfnCreateObject, nullptr) << pClass->m_lpszClassName;
    }
    // The score template's record names the plain multi-document template as its base.
    EXPECT_STREQ(
        RUNTIME_CLASS(CQuavermontMultiDocTemplate)->m_pBaseClass->m_lpszClassName, "CMultiDocTemplate");
    // 0x1E is 0x2 + 0x4 + 0x8 + 0x10, the four MIDI bits. For a mask with several bits the lookup
    // answers with the first registered match, here the template at index 1.
    EXPECT_EQ(m_app->GetTemplateByMask(0x1E), m_app->GetTemplates()[1]);
    // 0x3F holds the bits of the six templates, so this counts documents of every kind. The same
    // mask is used throughout the tests for "any document at all".
    EXPECT_EQ(m_app->CountDocuments(0x3F), 0);
    EXPECT_EQ(m_app->IsActiveViewOfKind(0x3F), 0);
}

TEST_F(DocTemplatesTest, EachTemplatesNewDocumentShowsItsViewAndSelectsItsPages)
{
    ASSERT_TRUE(m_bStarted);
    const struct
    {
        int nMask;
        // For the MIDI windows this is not the template's own bit: each of the four answers with
        // the common mask for any MIDI view, while the score and image views answer with theirs.
        // Code that needs the exact window kind cannot get it from this query.
        int nKind; // what IsActiveViewOfKind answers for every template bit
        int nPageState;
    } cases[] = {
        { 0x1, kTemplateMaskScore, kPageStateScore },
        { 0x2, kTemplateMaskAnyMidi, kPageStateMidi },
        { 0x4, kTemplateMaskAnyMidi, kPageStateMidi },
        { 0x8, kTemplateMaskAnyMidi, kPageStateMidi },
        { 0x10, kTemplateMaskAnyMidi, kPageStateMidi },
        { 0x20, kTemplateMaskImage, kPageStateImage },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nMask);
        CDocTemplate* pTemplate = m_app->GetTemplateByMask(c.nMask);
        ASSERT_NE(pTemplate, nullptr);
        // A null file name means a new document. The acceptance is wrapped around every template
        // alike, whether or not its document puts the new-score question, so the loop needs no
        // special case.
        CDocument* pDoc = WithNewScoreAccepted([&] { return pTemplate->OpenDocumentFile(nullptr); });
        ASSERT_NE(pDoc, nullptr);
        DocTplSettle();
        EXPECT_EQ(m_app->GetActiveDocument(), pDoc);
        ASSERT_NE(ActiveView(), nullptr);
        EXPECT_STREQ(
            ActiveView()->GetRuntimeClass()->m_lpszClassName, pTemplate->GetViewClass()->m_lpszClassName);
        // Asked with every bit set, the answer names the kind of the active view. Compare the next
        // line, where the template's own single bit is used for counting documents.
        EXPECT_EQ(m_app->IsActiveViewOfKind(0x3F), c.nKind);
        EXPECT_EQ(m_app->CountDocuments(c.nMask), 1);
        EXPECT_EQ(Frame()->GetPageState(), c.nPageState);
        // Each round closes its document, so that the next one starts from an empty window area
        // and its count of 1 is not mixed up with earlier documents.
        pDoc->OnCloseDocument();
        DocTplSettle();
        EXPECT_EQ(m_app->CountDocuments(0x3F), 0);
    }
    // The last window closed: only the input and output page is left.
    EXPECT_EQ(Frame()->GetPageState(), kPageStateNoDocument);
}

// The texts of every menu entry of the main window's menu bar without a command behind it.
QStringList DocTplUnservedMenuEntries(QWidget* pMainWindow)
{
    // Walks the menu tree depth first. The lambda is held in a std::function because it has to
    // call itself, and it captures by reference, which is fine as it does not leave this function.
    // An entry with a submenu is followed, not judged; a leaf whose text is "NotImpl" is collected
    // with its path, for example " > &File > NotImpl". A widget that is not a QMainWindow gives an
    // empty list.
    QStringList unserved;
    std::function<void(const QList<QAction*>&, const QString&)> walk
        = [&](const QList<QAction*>& actions, const QString& path) {
              for (QAction* pAction : actions) {
                  const QString name = path + " > " + pAction->text();
                  if (QMenu* pMenu = pAction->menu())
                      walk(pMenu->actions(), name);
                  else if (pAction->text() == QLatin1String("NotImpl"))
                      unserved << name;
              }
          };
    if (auto* pWindow = qobject_cast<QMainWindow*>(pMainWindow))
        walk(pWindow->menuBar()->actions(), QString());
    return unserved;
}

TEST_F(DocTemplatesTest, EveryMenuEntryOfEveryWindowHasItsCommand)
{
    ASSERT_TRUE(m_bStarted);
    // Checked without a document first, then once for each template below, because the menu bar
    // changes with the active window.
    EXPECT_EQ(DocTplUnservedMenuEntries(Frame()->GetWidget()), QStringList());
    for (int nMask : { 0x1, 0x2, 0x4, 0x8, 0x10, 0x20 }) {
        SCOPED_TRACE(nMask);
        CDocument* pDoc = WithNewScoreAccepted(
            [&] { return m_app->GetTemplateByMask(nMask)->OpenDocumentFile(nullptr); });
        ASSERT_NE(pDoc, nullptr);
        DocTplSettle();
        EXPECT_EQ(DocTplUnservedMenuEntries(Frame()->GetWidget()), QStringList());
        // The window lies inside the MDI area, title bar and borders within reach.
        QMdiArea* pArea = Frame()->GetMDIClient();
        ASSERT_TRUE(pArea && pArea->activeSubWindow());
        // A subwindow's geometry is given in the coordinates of its parent, the viewport, whose
        // own rectangle starts at 0,0. The two can be compared without mapping, and the text after
        // the check prints both when a window sticks out.
        EXPECT_TRUE(pArea->viewport()->rect().contains(pArea->activeSubWindow()->geometry()))
            << pArea->activeSubWindow()->geometry().x() << "," << pArea->activeSubWindow()->geometry().y()
            << " " << pArea->activeSubWindow()->width() << "x" << pArea->activeSubWindow()->height() << " in "
            << pArea->viewport()->width() << "x" << pArea->viewport()->height();
        pDoc->OnCloseDocument();
        DocTplSettle();
    }
}

// A command counts as served when its action exists and at least one handler carries a callable
// command. Handlers that only update the state of a menu entry do not count, and neither does an
// id nobody registered, for which the lookup gives null.
bool DocTplIsServed(int nCommandId)
{
    const QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(nCommandId);
    return pAction
        && std::any_of(pAction->GetHandlers().begin(), pAction->GetHandlers().end(),
            [](const TCommandHandler& handler) { return bool(handler.command); });
}

// A key of the shortcut tables, or a tool button of any window, whose command nobody registered
// would do nothing when used.
TEST_F(DocTemplatesTest, EveryKeyboardShortcutAndToolButtonReachesARegisteredCommand)
{
    ASSERT_TRUE(m_bStarted);
    QStringList unservedButtons;
    bool bSawOpenButton = false;
    // Looks at the widgets of the whole process, hidden tool pages included, and keeps those that
    // are the program's own tool buttons with a positive command id. Anything else, such as a
    // button that only opens a menu and has no id, is passed over. It is called once without a
    // document and once for each template, since windows bring buttons of their own.
    const auto walkButtons = [&](const QString& where) {
        // Qt's own tool buttons (toolbar extensions, tab scrollers) carry no command.
        for (QWidget* pWidget : QApplication::allWidgets()) {
            const auto* pButton = dynamic_cast<CQMToolBtn*>(pWidget);
            if (!pButton || pButton->GetCommandId() <= 0)
                continue;
            // Guards against an empty success: if the walk met no tool buttons, the list of
            // unserved ones would be empty too and the test would pass. Seeing the button of
            // command 57601 proves that the tool pages were reached.
            bSawOpenButton = bSawOpenButton || pButton->GetCommandId() == 57601;
            if (!DocTplIsServed(pButton->GetCommandId()))
                unservedButtons << where + ": " + QString::number(pButton->GetCommandId());
        }
    };
    walkButtons("no document");
    EXPECT_TRUE(bSawOpenButton) << "the tool pages' buttons were walked";
    for (int nMask : { 0x1, 0x2, 0x4, 0x8, 0x10, 0x20 }) {
        CDocument* pDoc = WithNewScoreAccepted(
            [&] { return m_app->GetTemplateByMask(nMask)->OpenDocumentFile(nullptr); });
        ASSERT_NE(pDoc, nullptr);
        DocTplSettle();
        walkButtons(QStringLiteral("template mask %1").arg(nMask));
        pDoc->OnCloseDocument();
        DocTplSettle();
    }
    // Several buttons can carry one command in the same window, and each adds the same line; the
    // failure text needs it only once.
    unservedButtons.removeDuplicates();
    EXPECT_EQ(unservedButtons, QStringList());

    QStringList unservedKeys;
    // Both tables are read as data, without pressing keys, so a shortcut is covered even when its
    // command is disabled at the moment. A failing entry is listed with its keys followed by its
    // command id in brackets.
    for (const std::vector<ShortcutEntry>* pTable :
        { &GetActionShortcutTable(), &GetApplicationShortcutTable() }) {
        for (const ShortcutEntry& entry : *pTable) {
            if (!DocTplIsServed(entry.nCommandId))
                unservedKeys
                    << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(entry.lpszKeys)).arg(entry.nCommandId);
        }
    }
    EXPECT_EQ(unservedKeys, QStringList());
}

TEST_F(DocTemplatesTest, WindowMenuListsTheOpenDocumentsAndBringsOneForward)
{
    ASSERT_TRUE(m_bStarted);
    DocTplWriteScore(Path("first.zav"), 1);
    DocTplWriteScore(Path("second.zav"), 1);
    CDocument* pFirst = Open(Path("first.zav"));
    CDocument* pSecond = Open(Path("second.zav"));
    ASSERT_TRUE(pFirst && pSecond);
    DocTplSettle();
    // The document opened last is the active one. The check mark expected on the second entry
    // below depends on this.
    ASSERT_EQ(ActiveView()->GetDocument(), pSecond);
    QMenu* pWindowMenu = nullptr;
    for (QAction* pAction : qobject_cast<QMainWindow*>(Frame()->GetWidget())->menuBar()->actions())
        if (pAction->menu() && pAction->text() == "&Window")
            pWindowMenu = pAction->menu();
    ASSERT_NE(pWindowMenu, nullptr);
    // The menu is never popped up; emitting aboutToShow by hand runs the code that fills the list.
    // If the second opening appended instead of rebuilding, the filtered list would hold four
    // entries rather than two.
    for (int nOpening = 0; nOpening < 2; ++nOpening) { // the list is made anew, not appended
        emit pWindowMenu->aboutToShow();
        // Collects the entries whose text starts with a mnemonic mark, adding " *" to checked
        // ones. The comparison then keeps only those beginning with &1 or &2, so the menu's fixed
        // commands play no part in it.
        QStringList entries;
        QAction* pFirstEntry = nullptr;
        for (QAction* pAction : pWindowMenu->actions()) {
            if (pAction->text().startsWith("&1 "))
                pFirstEntry = pAction;
            if (pAction->text().startsWith("&"))
                entries << pAction->text() + (pAction->isChecked() ? " *" : "");
        }
        EXPECT_EQ(entries.filter(QRegularExpression("^&[12] ")),
            (QStringList { "&1 " + QString::fromUtf8(pFirst->GetTitle().GetString()),
                "&2 " + QString::fromUtf8(pSecond->GetTitle().GetString()) + " *" }));
        ASSERT_NE(pFirstEntry, nullptr);
        // The entry is triggered in the second round only, after the rebuilt list has been
        // compared, because bringing the first document forward would move the check mark and
        // spoil the expected text.
        if (nOpening == 1) {
            pFirstEntry->trigger();
            DocTplSettle();
            EXPECT_EQ(ActiveView()->GetDocument(), pFirst);
        }
    }
}

TEST_F(DocTemplatesTest, ScoreFileOpensInAScoreViewSavesAndCopies)
{
    ASSERT_TRUE(m_bStarted);
    const QString source = Path("three.zav");
    DocTplWriteScore(source, 3);

    // The cast doubles as a check: a file that went to the image template would give a document of
    // another class and end the test here.
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(Open(source));
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    ASSERT_NE(pDoc->GetScore(), nullptr);
    EXPECT_EQ(pDoc->GetScore()->GetPartCount(), 3);
    EXPECT_TRUE(pDoc->OwnsScore());
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_TRUE(pDoc->IsReady());
    EXPECT_EQ(pDoc->GetDocTemplate(), m_app->GetTemplateByMask(kTemplateMaskScore));
    EXPECT_EQ(m_app->CountDocuments(kTemplateMaskScore), 1);
    EXPECT_EQ(m_app->GetActiveDocument(), static_cast<CDocument*>(pDoc));
    EXPECT_NE(dynamic_cast<CQuavermont4View*>(ActiveView()), nullptr);
    EXPECT_NE(dynamic_cast<CEMFFrame*>(Frame()->GetActiveFrame()), nullptr);
    EXPECT_EQ(m_app->IsActiveViewOfKind(0x3F), kTemplateMaskScore);
    EXPECT_EQ(m_app->IsActiveViewOfKind(kTemplateMaskImage), 0);
    EXPECT_EQ(Frame()->GetPageState(), kPageStateScore);
    m_app->RecalcAllScores();

    // Saved under a new name, the file reads back with the same parts.
    const QString saved = Path("saved.zav");
    // This is the framework's save step, called directly with a new path, so no dialog comes into
    // play. Reading the file back in a separate document shows what was really written, not what
    // is still in memory.
    ASSERT_TRUE(pDoc->OnSaveDocument(saved.toUtf8().constData()));
    CQuavermont4Doc reread;
    // A document that lives on the stack has to be kept from deleting itself when the framework
    // closes it; without this call the destructor would run on memory that was never allocated.
    // Every stack document in these tests does the same.
    reread.SetAutoDelete(FALSE);
    ASSERT_TRUE(reread.OnOpenDocument(saved.toUtf8().constData()));
    EXPECT_EQ(reread.GetScore()->GetPartCount(), 3);

    // A copy is a new untitled, unmodified document of its own.
    auto* pTemplate
        = dynamic_cast<CQuavermontMultiDocTemplate*>(m_app->GetTemplateByMask(kTemplateMaskScore));
    ASSERT_NE(pTemplate, nullptr);
    // With null as the second argument the whole score is copied; with a part, only that one. The
    // copy is opened in a window of its own, so the count of score documents goes from 1 to 2.
    CQuavermont4Doc* pCopy = pTemplate->OpenCopyOfDocument(pDoc, nullptr);
    ASSERT_NE(pCopy, nullptr);
    DocTplSettle();
    EXPECT_NE(pCopy, pDoc);
    ASSERT_NE(pCopy->GetScore(), nullptr);
    // Different score objects are what makes it a copy: an edit in one must not show in the other.
    // The empty path and the cleared modified flag below mean that the copy is neither tied to the
    // source file nor asks to be saved when closed untouched.
    EXPECT_NE(pCopy->GetScore(), pDoc->GetScore());
    EXPECT_EQ(pCopy->GetScore()->GetPartCount(), 3);
    EXPECT_TRUE(pCopy->OwnsScore());
    EXPECT_FALSE(pCopy->IsModified());
    EXPECT_TRUE(pCopy->GetPathName().IsEmpty());
    EXPECT_EQ(m_app->CountDocuments(kTemplateMaskScore), 2);
}

// Confirming the document's settings reaches the score of the current score view: swing chosen
// on the playback page is played from then on.
TEST_F(DocTemplatesTest, ConfirmedDocumentSettingsReachTheShownScore)
{
    ASSERT_TRUE(m_bStarted);
    const QString source = Path("three.zav");
    DocTplWriteScore(source, 3);
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(Open(source));
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    ASSERT_NE(pDoc->GetMidi(), nullptr);
    CView* pView = ActiveView();
    ASSERT_EQ(Frame()->GetCurrentScoreView(), pView);
    // Checked beforehand, as the style found after confirming would prove nothing had it been
    // there from the start.
    EXPECT_EQ(pDoc->GetMidi()->GetStyles().FindStyle(CMidiNoteGroup::KIND_SWING), nullptr);

    // Runs inside the dialog's own event loop. Should either widget be missing under its object
    // name, the dialog is closed instead, so that a renamed control fails the checks below and
    // does not leave the test waiting for an answer nobody gives.
    test::ModalCloser confirm([](QWidget* modal) {
        auto* pSwing = modal->findChild<QCheckBox*>("checkBoxSwingPairs");
        auto* pButtons = modal->findChild<QDialogButtonBox*>("buttonBox");
        if (!pSwing || !pButtons) {
            test::ModalCloser::closeWidget(modal);
            return;
        }
        pSwing->setChecked(true);
        pButtons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(pDoc->RunPropertiesDialog(pView, TRUE, 53017), IDOK);
    EXPECT_TRUE(confirm.acted());
    // The confirmed value has to arrive in two places: as the document's property 8322, which is
    // what gets saved, and as a swing style in the MIDI document, which is what gets played.
    EXPECT_TRUE(pDoc->GetDialogBool(8322));
    EXPECT_NE(pDoc->GetMidi()->GetStyles().FindStyle(CMidiNoteGroup::KIND_SWING), nullptr);
}

// The hint that comes with Hidden Symbols mode follows its setting on the Notifications page:
// shown while the setting is on, and ticking its box turns the setting off for good.
TEST_F(DocTemplatesTest, HiddenSymbolsHintFollowsItsNotificationSetting)
{
    ASSERT_TRUE(m_bStarted);
    const QString source = Path("three.zav");
    DocTplWriteScore(source, 3);
    ASSERT_NE(Open(source), nullptr);
    DocTplSettle();
    constexpr DWORD kHintSetting = 1061;
    // The hint appears only while its setting is on; were it off already, the missing dialog would
    // look like a success further down.
    ASSERT_TRUE(GetSettingsApp()->GetDialogBool(kHintSetting));
    QMQtAction* pToggle = QMQtActionManager::Instance()->FindAction(33159);
    ASSERT_NE(pToggle, nullptr);
    CPaletteManager& palette = CPaletteManager::GetInstance();
    const unsigned nModeBefore = palette.GetMode();

    {
        QString text;
        // The text is read before the box is ticked and Ok pressed, since the label is gone with
        // the dialog afterwards. Without the two controls the window is just closed, and the check
        // on the setting then fails.
        test::ModalCloser tick([&text](QWidget* modal) {
            if (auto* pLabel = modal->findChild<QLabel*>("label2"))
                text = pLabel->text();
            auto* pCheck = modal->findChild<QCheckBox*>("checkBox1");
            auto* pButtons = modal->findChild<QDialogButtonBox*>("buttonBox");
            if (!pCheck || !pButtons) {
                test::ModalCloser::closeWidget(modal);
                return;
            }
            pCheck->setChecked(true);
            pButtons->button(QDialogButtonBox::Ok)->click();
        });
        pToggle->trigger();
        DocTplSettle();
        EXPECT_TRUE(tick.acted());
        EXPECT_TRUE(text.contains("HINTS")) << text.toStdString();
    }
    EXPECT_NE(palette.GetMode() & PALETTE_MODE_HIDDEN_SYMBOLS, 0u);
    EXPECT_FALSE(GetSettingsApp()->GetDialogBool(kHintSetting));
    // Id 1061 is 425 in hexadecimal, which is the key in the store. Reading the store directly
    // shows that the choice was written and did not stay in memory only; the default of -1 tells a
    // value that was never written from a stored 0.
    EXPECT_EQ(DocTplStore().GetProfileInt("Settings", "425", -1), 0);

    // Off and on again: no hint any more.
    pToggle->trigger();
    {
        // Watches the second switching-on. The mode changes as before, but with the setting off no
        // window may come up.
        test::ModalCloser none({}, 500);
        pToggle->trigger();
        DocTplSettle();
        EXPECT_FALSE(none.acted());
    }
    // The fourth trigger. The command toggles, so on, off, on, off leaves the palette mode where
    // it was, as the comparison with nModeBefore confirms; an odd number of triggers would leave
    // the mode switched on.
    pToggle->trigger();
    DocTplSettle();
    EXPECT_EQ(palette.GetMode(), nModeBefore);
}

// While a file is read, its progress dialog runs the event loop: a file handed over by a second
// start of the program arrives then. The progress display stands in for that event loop.
CQuavermont4App* g_pHandOverApp = nullptr;
// The progress display is installed as a plain function, which cannot carry data of its own. The
// path, the application and the outcome therefore travel through these globals, and the test sets
// them before the open and drops the application pointer after it.
QByteArray g_handOverPath;
bool g_bHandedOver = false;
// Starts at a value that is neither null nor a document, so a null found later can only come from
// the nested call. The pointer is compared, never followed.
CDocument* g_pHandedOverResult = reinterpret_cast<CDocument*>(1);

// Opens the file a second time from within the first open, once. The flag is set before the nested
// call, so a progress display started by that call would not hand the file over again. Afterwards
// the real dialog runs, because the outer load still has to be carried through.
void HandOverDuringProgress(CProgressState& state)
{
    if (!g_bHandedOver && g_pHandOverApp) {
        g_bHandedOver = true;
        g_pHandedOverResult = g_pHandOverApp->OpenDocumentFile(g_handOverPath.constData());
    }
    RunProgressDialog(state);
}

TEST_F(DocTemplatesTest, AFileHandedOverWhileItIsBeingReadOpensOnce)
{
    ASSERT_TRUE(m_bStarted);
    const QString path = Path("oboe.musicxml");
    DocTplWriteFile(path,
        "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\">"
        "<part-name>Oboe</part-name></score-part></part-list><part id=\"P1\"><measure>"
        "<attributes><divisions>1</divisions></attributes><note><pitch><step>C</step>"
        "<octave>5</octave></pitch><duration>4</duration><type>whole</type></note></measure></part>"
        "</score-partwise>");
    // Everything the callback reads is set before it is installed. The normal display is put back
    // directly after the open, ahead of the assertions, so that a failing check does not leave the
    // callback in place for the next test.
    g_pHandOverApp = m_app.get();
    g_handOverPath = path.toUtf8();
    g_bHandedOver = false;
    SetProgressDisplay(&HandOverDuringProgress);
    CDocument* pDoc = Open(path);
    SetProgressDisplay(&RunProgressDialog);
    g_pHandOverApp = nullptr;
    ASSERT_TRUE(g_bHandedOver) << "the file was read behind a progress dialog";
    // The nested request must not start a second read of the same file. It returns null at once
    // and stays queued, and the count of one document below shows that only the outer open
    // produced something.
    EXPECT_EQ(g_pHandedOverResult, nullptr) << "the handed-over file waits";
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(m_app->CountDocuments(0x3F), 1);
    // Once the first open has ended, the waiting one finds the file open.
    test::ModalCloser closer;
    // The queued request runs in this settling. By then the file is open and unchanged, so it ends
    // in the notice that it is already open, and the count remains 1.
    DocTplSettle();
    EXPECT_TRUE(closer.acted());
    EXPECT_TRUE(closer.seenText().contains(QStringLiteral("is already open")))
        << closer.seenText().toStdString();
    EXPECT_EQ(m_app->CountDocuments(0x3F), 1);
}

// The user presses Cancel in the loading dialog as soon as it comes.
void CancelInProgressDialog(CProgressState& state)
{
    // The cancel is recorded before the dialog starts, so the load meets it from the beginning and
    // no timing is involved. The dialog still has to run, as it is what ends the operation in an
    // orderly way.
    state.OnCancelRequested();
    RunProgressDialog(state);
}

TEST_F(DocTemplatesTest, AScoreWhoseLoadingIsCancelledOpensNothingAndSaysNothing)
{
    ASSERT_TRUE(m_bStarted);
    const QString path = Path("cancelled.zav");
    DocTplWriteScore(path, 2);
    const QByteArray before = DocTplReadFile(path);
    test::ModalCloser closer({}, 1000);
    SetProgressDisplay(&CancelInProgressDialog);
    CDocument* pDoc = Open(path);
    SetProgressDisplay(&RunProgressDialog);
    EXPECT_EQ(pDoc, nullptr);
    EXPECT_EQ(m_app->CountDocuments(0x3F), 0);
    // The user cancelled, so there is nothing to explain: a cancelled load differs from a damaged
    // file in that no message appears. The file itself must be byte for byte what it was.
    EXPECT_TRUE(closer.seenText().isEmpty()) << closer.seenText().toStdString();
    EXPECT_EQ(DocTplReadFile(path), before);
}

TEST_F(DocTemplatesTest, OpeningAnOpenFileAsksBeforeReadingItAgain)
{
    ASSERT_TRUE(m_bStarted);
    // A score whose extension is in capitals opens through the score template.
    const QString path = Path("score.ZAV");
    DocTplWriteScore(path, 2);
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(Open(path));
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->GetDocTemplate(), m_app->GetTemplateByMask(kTemplateMaskScore));
    DocTplSettle();

    {
        test::ModalCloser closer;
        // The document has no changes, so there is nothing to decide: a notice appears and null is
        // returned, although the file is open.
        EXPECT_EQ(Open(path), nullptr);
        EXPECT_TRUE(closer.acted());
        EXPECT_TRUE(closer.seenText().contains(QStringLiteral("is already open")))
            << closer.seenText().toStdString();
        EXPECT_EQ(m_app->CountDocuments(0x3F), 1);
    }
    // The answers are tried in this order because No leaves the changed document in place for the
    // second round, while Yes discards the change. Both end with exactly one document.
    const struct
    {
        QMessageBox::StandardButton answer;
        bool bReread;
    } cases[] = { { QMessageBox::No, false }, { QMessageBox::Yes, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bReread);
        // Fetched again in each round rather than reusing pDoc, since reading the file anew may
        // put another document in its place.
        auto* pOpen = dynamic_cast<CQuavermont4Doc*>(m_app->GetActiveDocument());
        ASSERT_NE(pOpen, nullptr);
        pOpen->SetModifiedFlag(TRUE);
        // Clicks the wanted answer only if the box offers it. A box without that button is not
        // answered here, so the step does not pass by way of some default answer.
        test::ModalCloser closer(
            [&c](QWidget* pModal) {
                auto* pBox = qobject_cast<QMessageBox*>(pModal);
                if (pBox && pBox->button(c.answer))
                    pBox->button(c.answer)->click();
            },
            2000);
        CDocument* pReread = Open(path);
        DocTplSettle();
        EXPECT_TRUE(closer.seenText().contains(QStringLiteral("has been modified since last saving")));
        EXPECT_EQ(pReread != nullptr, c.bReread);
        EXPECT_EQ(m_app->CountDocuments(0x3F), 1);
        if (pReread) {
            EXPECT_FALSE(pReread->IsModified());
        } else {
            // After No the change must still be there and still be marked as unsaved. pOpen may be
            // used in this branch because nothing was read again.
            EXPECT_TRUE(pOpen->IsModified());
        }
    }

    // The pseudo file names start commands and open nothing.
    for (const char* pszName : { "/some/where/.startrecognition", ".startscanning" }) {
        // One name comes with a folder and one without: the last component alone decides. The call
        // returns null and leaves the count at 1, since the command behind the name is only posted
        // and runs in the settling below.
        test::ModalCloser guard({}, 500);
        EXPECT_EQ(m_app->OpenDocumentFile(pszName), nullptr) << pszName;
        EXPECT_EQ(m_app->CountDocuments(0x3F), 1);
    }
    {
        // The posted recognition and scanning commands show their dialogs now (scanning first
        // asks for a scanner where SANE lists any); each is cancelled and nothing opens.
        QTimer closeEveryModal;
        // A repeating timer is used because the number of dialogs depends on the machine. Windows
        // of the program's own dialog classes are cancelled through their CDialog, so that their
        // cancel handling runs; any other modal window is closed as a widget. The timer keeps
        // firing inside the nested event loops of these dialogs.
        QObject::connect(&closeEveryModal, &QTimer::timeout, [] {
            QWidget* pModal = QApplication::activeModalWidget();
            auto* pWindow = qobject_cast<QMQtDialog*>(pModal);
            if (CDialog* pDialog = pWindow ? pWindow->GetDialog() : nullptr)
                pDialog->OnCancel();
            else if (pModal)
                test::ModalCloser::closeWidget(pModal);
        });
        closeEveryModal.start(20);
        DocTplSettle();
    }
    EXPECT_EQ(m_app->CountDocuments(0x3F), 1);
}

TEST_F(DocTemplatesTest, BadFilesAreRefusedWithAMessageAndLeaveNoDocument)
{
    ASSERT_TRUE(m_bStarted);
    QByteArray truncated;
    {
        const QString whole = Path("whole.zav");
        DocTplWriteScore(whole, 1);
        // The first 40 bytes of a real score file, so the reader gets a genuine beginning and then
        // runs out of data, unlike the garbage rows, which fail from the start.
        truncated = DocTplReadFile(whole).left(40);
        QFile::remove(whole);
    }
    // Rows with bCreate false are never written and stand for a path that does not exist. The
    // garbage TIFF gives its length explicitly, because its text contains a null character after
    // the third byte and would otherwise end there: 3 + 1 + 7 characters make the 11.
    const struct
    {
        const char* pszName;
        QByteArray bytes;
        bool bCreate;
    } cases[] = {
        { "garbage.zav", QByteArray("this is not a score at all, only some words"), true },
        { "empty.zav", QByteArray(), true },
        { "truncated.zav", truncated, true },
        { "missing.zav", QByteArray(), false },
        { "garbage.tif", QByteArray("II*\0garbage", 11), true },
        { "empty.bmp", QByteArray(), true },
        { "missing.tif", QByteArray(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const QString path = Path(c.pszName);
        if (c.bCreate)
            DocTplWriteFile(path, c.bytes);
        test::ModalCloser closer;
        EXPECT_EQ(Open(path), nullptr);
        DocTplSettle();
        EXPECT_TRUE(closer.acted()) << "no message for a file that was not opened";
        EXPECT_EQ(m_app->CountDocuments(0x3F), 0);
        if (c.bCreate) {
            // Opening is a reading operation, also when it fails. The comparison is skipped for
            // files that were not created, as there is nothing to compare.
            EXPECT_EQ(DocTplReadFile(path), c.bytes) << "a refused file was changed";
        }
    }

    // A folder or a named pipe under a document's name is refused by what it is, and a pipe with
    // no writer never blocks the window.
    const QString folder = Path("folder.zav");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = Path("pipe.tif");
    // Opening a pipe for reading waits until somebody opens it for writing, and here nobody does.
    // The kind of file must thus be recognised before any attempt to open it; otherwise this test
    // would hang rather than fail.
    ASSERT_EQ(mkfifo(pipe.toUtf8().constData(), 0600), 0);
    const struct
    {
        QString path;
        const char* pszMessage;
    } special[] = {
        { folder, " is a folder, not a file." },
        { pipe, " is not a regular file (it is a pipe, a device or a socket)." },
    };
    for (const auto& c : special) {
        SCOPED_TRACE(c.path.toStdString());
        test::ModalCloser closer;
        EXPECT_EQ(Open(c.path), nullptr);
        DocTplSettle();
        // Compared as a whole, path included, because the general "could not be read" kind of
        // message would also have satisfied a check that some box appeared.
        EXPECT_EQ(closer.seenText(), c.path + QString::fromUtf8(c.pszMessage));
        EXPECT_EQ(m_app->CountDocuments(0x3F), 0);
    }
}

TEST_F(DocTemplatesTest, DocumentsThatCannotSaveNeverWriteOverTheUsersFile)
{
    ASSERT_TRUE(m_bStarted);
    const QString target = Path("precious.zav");
    const QByteArray content("the user's own file");
    DocTplWriteFile(target, content);

    // A score document without a score (MIDI only) refuses and says so.
    CQuavermont4Doc scoreless;
    scoreless.SetAutoDelete(FALSE);
    {
        test::ModalCloser closer;
        // Called with an existing file as target on purpose: the refusal has to come before the
        // target is opened for writing, since opening alone would empty it.
        EXPECT_FALSE(scoreless.OnSaveDocument(target.toUtf8().constData()));
        EXPECT_TRUE(closer.acted()) << "the refusal was not reported";
        EXPECT_EQ(DocTplReadFile(target), content);
    }
    // An image document without pages has nothing to write.
    CImageDoc image;
    image.SetAutoDelete(FALSE);
    // Both ways of saving are tried, the framework's step and DoSave, as either could truncate the
    // target before finding out that there are no pages.
    EXPECT_FALSE(image.OnSaveDocument(target.toUtf8().constData()));
    EXPECT_FALSE(image.DoSave(target.toUtf8().constData()));
    EXPECT_EQ(DocTplReadFile(target), content);

    // A save that fails (no such folder) reports it and writes nothing.
    CQuavermont4Doc scored;
    scored.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(scored));
    ASSERT_NE(scored.GetScore(), nullptr);
    test::ModalCloser closer;
    // The folder does not exist, so the file cannot be created. Unlike the document without a
    // score above, this one has something to write, which makes the failure come from the file
    // system.
    EXPECT_FALSE(scored.OnSaveDocument(Path("no/such/folder/new.zav").toUtf8().constData()));
    EXPECT_TRUE(closer.acted()) << "the failed save was not reported";
    EXPECT_FALSE(QFile::exists(Path("no/such/folder/new.zav")));
}

TEST_F(DocTemplatesTest, ImageDocumentTakesItsToolSettingsAndHoldsAtMost128Pages)
{
    ASSERT_TRUE(m_bStarted);
    {
        CImageDoc fresh;
        fresh.SetAutoDelete(FALSE);
        // The values of a new document when the settings hold nothing else. With no pages the
        // current index is 0 although there is no page 0, so callers have to test the current page
        // for null rather than rely on the index.
        EXPECT_EQ(fresh.GetTool(), 1);
        EXPECT_EQ(fresh.GetLineWidth(), 1);
        EXPECT_EQ(fresh.GetPenColor(), 0u);
        EXPECT_EQ(fresh.GetRop(), 0x00CC0020u);
        EXPECT_EQ(fresh.GetSaveFormat(), 0);
        EXPECT_EQ(fresh.GetPageCount(), 0);
        EXPECT_EQ(fresh.GetCurPageIndex(), 0);
        EXPECT_EQ(fresh.GetCurPage(), nullptr);
        EXPECT_EQ(fresh.GetFloating(), nullptr);
    }
    // Set before the next document is constructed, because the constructor is where the tool
    // settings are read. As the checks below show, 194 holds the tool, 195 the line width, 197 the
    // pen colour and 196 the raster operation.
    m_app->SetHiddenInt(194, 3);
    m_app->SetHiddenInt(195, 7);
    m_app->SetHiddenDword(197, 0xFFFFFF);
    m_app->SetHiddenDword(196, 0x008800C6);
    {
        CImageDoc doc;
        doc.SetAutoDelete(FALSE);
        EXPECT_EQ(doc.GetTool(), 3);
        EXPECT_EQ(doc.GetLineWidth(), 7);
        EXPECT_EQ(doc.GetPenColor(), 0xFFFFFFu);
        EXPECT_EQ(doc.GetRop(), 0x008800C6u);

        EXPECT_FALSE(doc.AddPage(nullptr));
        for (int i = 0; i < CImageDoc::kMaxPages; ++i)
            ASSERT_TRUE(doc.AddPage(ImgNewBlank(4, 8))) << i;
        // A page that is accepted belongs to the document from then on. This one is refused as the
        // 129th, so it stays with the caller, who has to free it; freeing an accepted page would
        // release it twice.
        TImage* pExtra = ImgNewBlank(4, 8);
        EXPECT_FALSE(doc.AddPage(pExtra));
        ImgFree(pExtra);
        EXPECT_EQ(doc.GetPageCount(), CImageDoc::kMaxPages);
        // The valid range is 0 to 127 for 128 pages. The rows probe one step outside and the last
        // step inside at each end, and SetCurPage and GetPage must agree about every index.
        const struct
        {
            int nIndex;
            bool bValid;
        } indices[] = { { -1, false }, { 0, true }, { 127, true }, { 128, false } };
        for (const auto& c : indices) {
            EXPECT_EQ(doc.SetCurPage(c.nIndex), c.bValid) << c.nIndex;
            EXPECT_EQ(doc.GetPage(c.nIndex) != nullptr, c.bValid) << c.nIndex;
        }
        // A refused index changes nothing: after -1 (refused), 0, 127 and 128 (refused) the
        // current page is still 127.
        EXPECT_EQ(doc.GetCurPageIndex(), 127);
    }
    // The document wrote its settings back when it went.
    EXPECT_EQ(m_app->GetHiddenInt(194), 3);
    EXPECT_EQ(m_app->GetHiddenDword(196), 0x008800C6u);
}

TEST_F(DocTemplatesTest, PageImageOpensInAnImageView)
{
    ASSERT_TRUE(m_bStarted);
    const QString path = Path("page.tif");
    // The first argument is the number of rows and the second the number of columns. The page is
    // 30 high and 50 wide, as the width and height read back below confirm; swapping them is
    // easily done and gives a valid image of the wrong shape.
    TImage* pPage = ImgNewBlank(30, 50);
    ASSERT_NE(pPage, nullptr);
    ASSERT_EQ(ImgSaveImage(path.toUtf8().constData(), pPage, 4), IMG_OK);
    // Saving does not take the image over, so the test frees it, and the document later works on a
    // copy read from the file.
    ImgFree(pPage);

    auto* pDoc = dynamic_cast<CImageDoc*>(Open(path));
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    EXPECT_EQ(pDoc->GetPageCount(), 1);
    ASSERT_NE(pDoc->GetCurPage(), nullptr);
    EXPECT_EQ(ImgGetWidth(pDoc->GetCurPage()), 50);
    EXPECT_EQ(ImgGetHeight(pDoc->GetCurPage()), 30);
    EXPECT_NE(dynamic_cast<CImageView*>(ActiveView()), nullptr);
    EXPECT_EQ(m_app->IsActiveViewOfKind(0x3F), kTemplateMaskImage);
    EXPECT_EQ(Frame()->GetPageState(), kPageStateImage);
    Frame()->repaint(); // draws the page

    // The open dialog starts in the page images' folder while a page-image view is active.
    GetSettingsApp()->SetHiddenString(266, "/scores/");
    GetSettingsApp()->SetHiddenString(267, "/midi/");
    GetSettingsApp()->SetHiddenString(268, "/pages/");
    m_app->openFolders.clear();
    // The three settings hold one folder each for scores, MIDI files and page images, and the
    // different values show which one was taken. With an image view active it has to be 268; the
    // list was cleared before, so exactly one prompt is expected.
    QMQtActionManager::Instance()->FindAction(57601)->trigger();
    EXPECT_EQ(m_app->openFolders, QStringList { "/pages/" });
}

// The pointer moved down the history to the row, as a user does before clicking it.
void HoverHistoryRow(CDialogUndoRedo& popup, int nRow)
{
    // Marking follows the pointer and not the click: moving onto row 1 marks rows 0 and 1. The
    // position is taken from the list's own layout, so the list has to be visible and laid out
    // when this is called.
    QListWidget* pList = popup.GetList().GetListWidget();
    QTest::mouseMove(pList->viewport(), pList->visualItemRect(pList->item(nRow)).center());
}

void ClickHistoryRow(CDialogUndoRedo& popup, int nRow)
{
    QListWidget* pList = popup.GetList().GetListWidget();
    const QPoint point = pList->visualItemRect(pList->item(nRow)).center();
    // The pointer has to arrive first, because the click acts on the rows marked by the last
    // movement. Pressing alone would use whatever had been marked before.
    HoverHistoryRow(popup, nRow);
    QTest::mousePress(pList->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseRelease(pList->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

TEST_F(DocTemplatesTest, UndoHistoryOpensUnderItsButtonAndUndoesTheMarkedGroups)
{
    ASSERT_TRUE(m_bStarted);
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(WithNewScoreAccepted(
        [&] { return m_app->GetTemplateByMask(kTemplateMaskScore)->OpenDocumentFile(nullptr); }));
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    // Groups named by string ids: "Open Recent Score", "Scan Score", "New Score".
    for (UINT nNameId : { 63534u, 63531u, 63536u })
        pDoc->GetUndoStack().Push(std::make_unique<CMultiOperation>(nNameId));
    CView* pView = ActiveView();
    ASSERT_NE(pView, nullptr);
    CDialogUndoRedo* pPopup = Frame()->GetUndoRedoWindow();
    ASSERT_NE(pPopup, nullptr);
    // Other commands, and a view without document, show nothing.
    Frame()->ShowUndoRedoHistory(57600, pView);
    // A null view gives the popup no document whose history it could list. The check after it
    // accepts both a window that was never made and one that is hidden, since the window is built
    // at its first real opening.
    Frame()->ShowUndoRedoHistory(57643, nullptr);
    EXPECT_TRUE(!pPopup->GetSafeHwnd() || !pPopup->GetSafeHwnd()->isVisible());

    ASSERT_EQ(Frame()->GetPageState(), kPageStateScore);
    Frame()->ShowUndoRedoHistory(57643, pView);
    QWidget* pWindow = pPopup->GetSafeHwnd();
    ASSERT_NE(pWindow, nullptr) << "built at its first opening";
    EXPECT_EQ(pPopup->GetOwner(), static_cast<CWnd*>(Frame()));
    QListWidget* pList = pPopup->GetList().GetListWidget();
    EXPECT_TRUE(pWindow->isVisible());
    EXPECT_EQ(Frame()->GetUndoRedoCommand(), 57643u);
    EXPECT_EQ(pPopup->GetCommandId(), 57643u);
    ASSERT_EQ(pList->count(), 3);
    EXPECT_EQ(pList->item(0)->text(), QStringLiteral("New Score")); // most recent first
    // The window is one row higher than the number of groups, plus 19 pixels: three groups give
    // four rows. The same formula appears again at the end of the test with the upper limit
    // applied.
    EXPECT_EQ(pWindow->height(), pList->sizeHintForRow(0) * 4 + 19);

    // Rows count from the most recent group, and undoing one means undoing the newer ones as well.
    // Row 1 therefore stands for two actions and row 0 for one; the label also has to switch
    // between plural and singular.
    HoverHistoryRow(*pPopup, 1);
    EXPECT_EQ(pPopup->GetLabelText(), QStringLiteral("Undo 2 actions"));
    HoverHistoryRow(*pPopup, 0);
    EXPECT_EQ(pPopup->GetLabelText(), QStringLiteral("Undo 1 action"));
    // Losing activation closes the popup and undoes nothing.
    QEvent deactivate(QEvent::WindowDeactivate);
    // The event is sent straight to the window, so the test does not depend on a window manager
    // moving the activation. Closing this way counts as a cancel, and all three groups remain on
    // the stack.
    QApplication::sendEvent(pWindow, &deactivate);
    EXPECT_FALSE(pWindow->isVisible());
    EXPECT_EQ(pDoc->GetUndoStack().GetUndoCount(), 3);
    Frame()->ShowUndoRedoHistory(57643, pView);
    ASSERT_TRUE(pWindow->isVisible());

    ASSERT_NE(pDoc->GetScore(), nullptr);
    // Remembered to show that undoing touches the score even though the pushed groups are empty:
    // two undone groups raise the counter by at least 2.
    const DWORD nCounterBefore = pDoc->GetScore()->GetChangeCounter();
    ClickHistoryRow(*pPopup, 1);
    EXPECT_FALSE(pWindow->isVisible());
    EXPECT_EQ(qobject_cast<QDialog*>(pWindow)->result(), 1);
    EXPECT_GE(pDoc->GetScore()->GetChangeCounter(), nCounterBefore + 2) << "every part broken again, twice";
    // Of three groups, the click on row 1 undid two, which leaves one to undo and makes two
    // available for redo.
    EXPECT_EQ(pDoc->GetUndoStack().GetUndoCount(), 1);
    EXPECT_EQ(pDoc->GetUndoStack().GetRedoCount(), 2);

    // The redo history lists the groups in redo order.
    Frame()->ShowUndoRedoHistory(57644, pView);
    ASSERT_EQ(pList->count(), 2);
    // Undo took "New Score" first and "Scan Score" second. Redo runs the other way round, so the
    // group undone last comes first in the list.
    EXPECT_EQ(pList->item(0)->text(), QStringLiteral("Scan Score"));
    EXPECT_EQ(pPopup->GetLabelText(), QStringLiteral("Redo 1 action"));
    // A click with nothing marked (the pointer above the list) redoes nothing.
    QTest::mouseMove(pWindow, QPoint(5, 0));
    // With the pointer at the top edge of the window no row is marked. The selection handler is
    // called directly in that state and has to treat it as nothing chosen, leaving both groups in
    // place.
    pPopup->OnSelChange();
    EXPECT_EQ(pDoc->GetUndoStack().GetRedoCount(), 2);
    pWindow->hide();

    // Long histories show at most 31 rows and scroll.
    const int nRowHeight = pList->sizeHintForRow(0);
    // Pairs of group count and rows shown. Five groups give 6 rows and thirty give 31, one more
    // than the groups; a hundred stay at 31, where the list starts to scroll. The top edge lies at
    // 44, the bottom of the button rectangle passed in.
    for (const auto& rows : { std::pair<int, int> { 5, 6 }, { 30, 31 }, { 100, 31 } }) {
        pPopup->PlaceUnder(CRect(0, 0, 44, 44), rows.first);
        EXPECT_EQ(pWindow->height(), nRowHeight * rows.second + 19) << rows.first;
        EXPECT_EQ(pWindow->y(), 44);
    }
    pWindow->hide();
}

TEST_F(DocTemplatesTest, UndoHistoryClickGivesBackTheScoreOfThreeStepsBefore)
{
    ASSERT_TRUE(m_bStarted);
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(WithNewScoreAccepted(
        [&] { return m_app->GetTemplateByMask(kTemplateMaskScore)->OpenDocumentFile(nullptr); }));
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    CScore* pScore = pDoc->GetScore();
    ASSERT_NE(pScore, nullptr);
    CMeasure* pMeasure = pScore->GetPart(0)->GetSystemManager()->GetStaff(0)->GetMeasure(0);
    ASSERT_NE(pMeasure, nullptr);
    // Writes the whole score into memory and returns the bytes. Comparing two such images covers
    // everything that would go into a file, without naming what an edit has touched.
    auto saved = [&] {
        CZAVWriter writer;
        pScore->Save(writer);
        return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
    };
    // Four real edits, one group each: a tempo mark further along the bar every time.
    std::vector<std::vector<BYTE>> states { saved() };
    CEditTransaction* pTransaction = pDoc->GetEditTransaction();
    ASSERT_NE(pTransaction, nullptr);
    // Each round is a group of its own, so the history gets four entries, with marks at positions
    // 4000, 8000, 12000 and 16000. A state is stored after each, which makes states[i] the score
    // after i edits and states[0] the untouched one.
    for (int i = 0; i < 4; ++i) {
        pTransaction->BeginGroup(63536);
        ASSERT_NE(
            CTempoMarkChunk::Insert(pTransaction, pMeasure, 4000 * (i + 1), pTransaction->NewObjectId()),
            nullptr);
        pTransaction->EndGroup();
        states.push_back(saved());
    }
    ASSERT_EQ(pDoc->GetUndoStack().GetUndoCount(), 4);
    Frame()->ShowUndoRedoHistory(57643, ActiveView());
    CDialogUndoRedo* pPopup = Frame()->GetUndoRedoWindow();
    ASSERT_TRUE(pPopup->GetSafeHwnd()->isVisible());
    HoverHistoryRow(*pPopup, 2);
    EXPECT_EQ(pPopup->GetLabelText(), QStringLiteral("Undo 3 actions"));
    ClickHistoryRow(*pPopup, 2);
    EXPECT_EQ(pDoc->GetUndoStack().GetUndoCount(), 1);
    // Clicking row 2 undoes three of four groups, so the score must equal the one after the first
    // edit. The second check makes sure that the comparison can tell states apart at all, since
    // states[0] and states[1] differ by one tempo mark.
    EXPECT_TRUE(saved() == states[1]);
    EXPECT_FALSE(saved() == states[0]);
}

TEST_F(DocTemplatesTest, TaskWindowNamesTheHoveredTaskAndCloses)
{
    ASSERT_TRUE(m_bStarted);
    QString hovered;
    QString restored;
    QString defaultText;
    bool bOpenWhileShown = false;
    bool bTitleBarHoldsTitle = false;
    bool bTitleBarDrawn = false;
    QString closeStyle;
    // The window runs modally, so everything is gathered from inside this callback into the
    // variables above and judged only when it has closed. Assertions placed here would run before
    // the window's closing could be checked. If the task window cannot be found, the modal window
    // is closed and the recorded values stay at their defaults.
    test::ModalCloser closer([&](QWidget* pModal) {
        CTaskDlg* pDialog = GetOpenTaskWindow();
        bOpenWhileShown = pDialog != nullptr;
        if (!pDialog)
            return test::ModalCloser::closeWidget(pModal);
        defaultText = pDialog->GetHelpText();
        auto* pButton = pModal->findChild<QWidget*>(QStringLiteral("btnNewScore"));
        if (pButton) {
            // Hover events are sent directly to the button, so neither the real pointer nor the
            // window's place on the screen matters. Entering shows the task's name and leaving has
            // to bring the default text back, which is why the text is read three times.
            QHoverEvent enter(QEvent::HoverEnter, QPointF(5, 5), QPointF(-1, -1));
            QApplication::sendEvent(pButton, &enter);
            hovered = pDialog->GetHelpText();
            QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(5, 5));
            QApplication::sendEvent(pButton, &leave);
            restored = pDialog->GetHelpText();
        }
        auto* pTitleBar = pModal->findChild<QSvgWidget*>(QStringLiteral("titleBarBackgroundWidget"));
        bTitleBarHoldsTitle = pTitleBar && pTitleBar->findChild<QWidget*>(QStringLiteral("titleBarWidget"));
        bTitleBarDrawn = pTitleBar && pTitleBar->renderer()->isValid();
        if (auto* pClose = pModal->findChild<QToolButton*>(QStringLiteral("btnClose"))) {
            closeStyle = pClose->styleSheet();
            // Closes the window with its own button, which also tests that the button works: the
            // Execute call below returns only once the modal window has ended.
            pClose->click();
        }
    });
    QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(32899);
    ASSERT_NE(pAction, nullptr);
    pAction->Execute();
    DocTplSettle();
    ASSERT_TRUE(closer.acted());
    EXPECT_EQ(closer.seenTitle(), QStringLiteral("Quavermont Task Window"));
    EXPECT_TRUE(bOpenWhileShown);
    EXPECT_TRUE(defaultText.startsWith(QStringLiteral("Open at any time with ")))
        << defaultText.toStdString();
    EXPECT_EQ(hovered, QStringLiteral("New Score"));
    EXPECT_EQ(restored, defaultText);
    EXPECT_TRUE(bTitleBarHoldsTitle);
    EXPECT_TRUE(bTitleBarDrawn);
    EXPECT_TRUE(QSvgRenderer(QStringLiteral(":/icons/task_window/TaskWindowLogo.svg")).isValid());
    // The style sheet has to be the one built from the four image ids; the check after it names
    // one of the resulting files, so a wrong mapping inside the builder is noticed as well and not
    // just a different argument.
    EXPECT_EQ(closeStyle, ToolButtonStyleSheet(64245, 64246, 64247, 64247));
    EXPECT_TRUE(closeStyle.contains(QStringLiteral(":/icons/task_window/Task_CloseWindow_down.svg")));
    EXPECT_EQ(GetOpenTaskWindow(), nullptr);
}

// A fresh document: an empty recognition summary, and its own properties, which the program's
// settings of the same ids never follow or feed.
TEST_F(DocTemplatesTest, AFreshDocumentHasAnEmptySummaryAndPropertiesOfItsOwn)
{
    ASSERT_TRUE(m_bStarted);
    CQuavermont4Doc document;
    document.SetAutoDelete(FALSE);
    const TRecogSummary& summary = document.GetRecogSummary();
    for (DWORD nCount : { summary.nSystems, summary.nPages, summary.nMostParts, summary.nSystemsWithMost,
             summary.nPageOfMost, summary.nSystemsWithFewest, summary.nPageOfFewest })
        EXPECT_EQ(nCount, 0u);
    // The count of fewest parts starts at the largest signed 32-bit value while the others start
    // at 0, so the first system counted is sure to lie below it. Code that shows the summary has
    // to expect this value when nothing was recognised.
    EXPECT_EQ(summary.nFewestParts, 2147483647u);

    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);
    const int nProgramValue = pSettings->GetDialogInt(8242);
    // Five above the program's value, so the two are different whatever the program's setting
    // happens to be. Both directions are then checked: the document keeps its own value and the
    // program's stays as it was.
    document.SetDialogInt(8242, nProgramValue + 5);
    EXPECT_EQ(document.GetDialogInt(8242), nProgramValue + 5);
    EXPECT_EQ(pSettings->GetDialogInt(8242), nProgramValue);
}

// A view's frame names the track it shows after the document's title, and drops the name with the
// track; a document is busy while it or the program runs a long operation.
TEST_F(DocTemplatesTest, AViewsFrameTitleNamesItsTrackAndTheBusyFlagsOfDocumentAndProgramCount)
{
    ASSERT_TRUE(m_bStarted);
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(WithNewScoreAccepted(
        [&] { return m_app->GetTemplateByMask(kTemplateMaskScore)->OpenDocumentFile(nullptr); }));
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    CView* pView = ActiveView();
    ASSERT_NE(pView, nullptr);
    CWnd* pFrame = pView->GetParentFrame();
    ASSERT_NE(pFrame, nullptr);
    CString plain;
    pFrame->GetWindowText(plain);
    // The suffix belongs to one view's frame and is put after the document's title, separated by "
    // : ". Setting an empty text has to give back exactly the earlier title, without the
    // separator.
    pDoc->SetViewTitleSuffix(pView, "Piano");
    CString named;
    pFrame->GetWindowText(named);
    EXPECT_STREQ(named, plain + " : Piano");
    pDoc->SetViewTitleSuffix(pView, "");
    CString unnamed;
    pFrame->GetWindowText(unnamed);
    EXPECT_STREQ(unnamed, plain);

    EXPECT_FALSE(pDoc->IsBusy());
    pDoc->SetBusy(true);
    EXPECT_TRUE(pDoc->IsBusy());
    pDoc->SetBusy(false);
    // The document reports busy for either reason, its own operation or one of the program's. Each
    // flag is switched off again before the next step, so that the final check really shows both
    // cleared.
    GetSettingsApp()->SetBusy(true);
    EXPECT_TRUE(pDoc->IsBusy());
    GetSettingsApp()->SetBusy(false);
    EXPECT_FALSE(pDoc->IsBusy());
}

TEST_F(DocTemplatesTest, AScoreViewsMinuteCountsNoEditTowardTheRecoveryCopy)
{
    ASSERT_TRUE(m_bStarted);
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);
    // The previous values are kept for the end of the test, and the autosave folder is moved into
    // the temporary one so that the copies written here do not mix with a user's recovery files.
    const int nSavedMode = pSettings->GetDialogInt(CAutoSaver::SETTING_MODE);
    const int nSavedEdits = pSettings->GetDialogInt(CAutoSaver::SETTING_EDITS);
    CAutoSaver::SetAutosaveFolder(Path("autosave").toUtf8().constData());
    // A copy after every edit, none by the minute.
    pSettings->SetDialogInt(CAutoSaver::SETTING_MODE, 1);
    pSettings->SetDialogInt(CAutoSaver::SETTING_EDITS, 1);
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(WithNewScoreAccepted(
        [&] { return m_app->GetTemplateByMask(kTemplateMaskScore)->OpenDocumentFile(nullptr); }));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->GetAutoSaver(), nullptr);
    // Later checks count from here, because opening the document may already have led to a save.
    const int nSavesBefore = pDoc->GetAutoSaver()->GetSaveCount();
    // Timer 1 of every pane: views keep no autosave clock of their own.
    for (int nMinute = 0; nMinute < 3; ++nMinute)
        for (POSITION pos = pDoc->GetFirstViewPosition(); pos;)
            if (auto* pView = dynamic_cast<CQuavermont4View*>(pDoc->GetNextView(pos)))
                pView->OnTimer(1);
    EXPECT_EQ(pDoc->GetAutoSaver()->GetSaveCount(), nSavesBefore);
    // With a copy due after every single edit, one tick of the document's own counter is enough
    // for a save. The three rounds of view timers before it added none, which shows that the panes
    // do not feed this counter.
    pDoc->TickAutosave();
    EXPECT_EQ(pDoc->GetAutoSaver()->GetSaveCount(), nSavesBefore + 1);

    // A copy every minute: the document's timer 1 is that minute, no other timer is.
    const int nSavedMinutes = pSettings->GetDialogInt(CAutoSaver::SETTING_MINUTES);
    // Switches from counting edits to counting minutes, with one minute as the interval. From here
    // on timer 1 of the document leads to a save while timer 2 does not, so the count ends at two
    // above the start.
    pSettings->SetDialogInt(CAutoSaver::SETTING_MODE, 0);
    pSettings->SetDialogInt(CAutoSaver::SETTING_MINUTES, 1);
    pDoc->OnViewTimer(2);
    EXPECT_EQ(pDoc->GetAutoSaver()->GetSaveCount(), nSavesBefore + 1);
    pDoc->OnViewTimer(1);
    EXPECT_EQ(pDoc->GetAutoSaver()->GetSaveCount(), nSavesBefore + 2);
    pDoc->OnCloseDocument();
    DocTplSettle();
    pSettings->SetDialogInt(CAutoSaver::SETTING_MODE, nSavedMode);
    pSettings->SetDialogInt(CAutoSaver::SETTING_EDITS, nSavedEdits);
    pSettings->SetDialogInt(CAutoSaver::SETTING_MINUTES, nSavedMinutes);
    CAutoSaver::SetAutosaveFolder(CString());
}

// The help line follows the pointer from button to button; a launcher button's click closes the
// window and runs its command (the image editor's open asks for page images).
TEST_F(DocTemplatesTest, TaskWindowFollowsThePointerAndALauncherRunsItsCommand)
{
    ASSERT_TRUE(m_bStarted);
    QStringList shown;
    bool bClosedByClick = false;
    test::ModalCloser closer([&](QWidget* pModal) {
        CTaskDlg* pDialog = GetOpenTaskWindow();
        if (!pDialog)
            return test::ModalCloser::closeWidget(pModal);
        // Three buttons one after the other, each entered and left, then the text once more with
        // none hovered: four texts in all. A button missing under its name is skipped, which the
        // check on the number of texts below turns into a failure.
        for (const char* pszButton : { "btnNewScore", "btnScanMusic", "btnViewMidi" }) {
            auto* pButton = pModal->findChild<QWidget*>(QString::fromLatin1(pszButton));
            if (!pButton)
                continue;
            QHoverEvent enter(QEvent::HoverEnter, QPointF(5, 5), QPointF(-1, -1));
            QApplication::sendEvent(pButton, &enter);
            shown << pDialog->GetHelpText();
            QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(5, 5));
            QApplication::sendEvent(pButton, &leave);
        }
        shown << pDialog->GetHelpText();
        if (auto* pImages = pModal->findChild<QAbstractButton*>(QStringLiteral("btnImageEditor"))) {
            // The click must end the modal window before its command runs, which is why the open
            // task window is looked for directly afterwards. The command then reaches the recorded
            // open prompt with the mask 0x8.
            pImages->click();
            bClosedByClick = GetOpenTaskWindow() == nullptr;
        }
    });
    m_app->openSelections.clear();
    QMQtActionManager::Instance()->FindAction(32899)->Execute();
    DocTplSettle();
    ASSERT_TRUE(closer.acted());
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.mid(0, 3), (QStringList { "New Score", "Scan Score", "Open MIDI file" }));
    EXPECT_TRUE(shown[3].startsWith(QStringLiteral("Open at any time with "))) << shown[3].toStdString();
    EXPECT_TRUE(bClosedByClick);
    EXPECT_EQ(m_app->openSelections, std::vector<unsigned> { 0x8 });
    EXPECT_EQ(GetOpenTaskWindow(), nullptr);
}

TEST_F(DocTemplatesTest, AScoreViewComingUpClosesTheTaskWindow)
{
    ASSERT_TRUE(m_bStarted);
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(WithNewScoreAccepted(
        [&] { return m_app->GetTemplateByMask(kTemplateMaskScore)->OpenDocumentFile(nullptr); }));
    ASSERT_NE(pDoc, nullptr);
    // The view is fetched before the task window opens, because the callback below uses it while
    // that window has control.
    POSITION pos = pDoc->GetFirstViewPosition();
    auto* pView = dynamic_cast<CQuavermont4View*>(pDoc->GetNextView(pos));
    ASSERT_NE(pView, nullptr);
    bool bOpenBefore = false;
    bool bClosedByView = false;
    test::ModalCloser closer([&](QWidget* pModal) {
        bOpenBefore = GetOpenTaskWindow() != nullptr;
        // Fires the start timer of the score view by hand while the task window is up. That timer
        // is what clears the window away once a score has appeared; if it does not, the callback
        // closes the window itself so that the test can go on and report it.
        pView->OnTimer(kScoreViewStartTimer);
        bClosedByView = GetOpenTaskWindow() == nullptr;
        if (!bClosedByView)
            test::ModalCloser::closeWidget(pModal);
    });
    QMQtActionManager::Instance()->FindAction(32899)->Execute();
    DocTplSettle();
    ASSERT_TRUE(closer.acted());
    EXPECT_TRUE(bOpenBefore);
    EXPECT_TRUE(bClosedByView);
    pDoc->OnCloseDocument();
    DocTplSettle();
}

TEST_F(DocTemplatesTest, KeepPlaybackConsoleOpenShowsTheScoresConsoleTopRightWhenItsViewComesUp)
{
    ASSERT_TRUE(m_bStarted);
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);
    const bool bSaved = pSettings->GetDialogBool(83);
    // The setting is tried off first, then on, each time with a new document, because the view
    // reads it when its start timer fires. With it off there must be no console; with it on the
    // console has to show this document's MIDI data.
    for (const bool bKeepOpen : { false, true }) {
        SCOPED_TRACE(bKeepOpen);
        pSettings->SetDialogBool(83, bKeepOpen);
        auto* pDoc = dynamic_cast<CQuavermont4Doc*>(WithNewScoreAccepted(
            [&] { return m_app->GetTemplateByMask(kTemplateMaskScore)->OpenDocumentFile(nullptr); }));
        ASSERT_NE(pDoc, nullptr);
        // Both panes get the timer; the score pane answers it.
        for (POSITION pos = pDoc->GetFirstViewPosition(); pos;)
            if (auto* pView = dynamic_cast<CQuavermont4View*>(pDoc->GetNextView(pos)))
                pView->OnTimer(kScoreViewStartTimer);
        // Read at once: the test platform shifts the window's frame once its events run.
        CMidiConsole* pConsole = CMidiConsole::GetConsole();
        if (!bKeepOpen) {
            EXPECT_EQ(pConsole, nullptr);
        } else if (pConsole) {
            EXPECT_EQ(pConsole->GetMidi(), pDoc->GetMidi());
            const QWidget* pWindow = pConsole->GetSafeHwnd();
            ASSERT_NE(pWindow, nullptr);
            // The console belongs in the upper right corner of the usable screen area, so its
            // right and top edges are compared with that area. The frame geometry includes the
            // title bar and borders; the plain geometry would be off by their size.
            const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
            EXPECT_EQ(pWindow->frameGeometry().right(), area.right());
            EXPECT_EQ(pWindow->frameGeometry().top(), area.top());
            // Closed before the document, so that the next round and the next test start without a
            // console.
            pConsole->CloseConsole();
        } else {
            ADD_FAILURE() << "no console opened";
        }
        pDoc->OnCloseDocument();
        DocTplSettle();
    }
    pSettings->SetDialogBool(83, bSaved);
}

TEST_F(DocTemplatesTest, MainFrameCommandsWithoutTheirServicesDoNothingHarmful)
{
    ASSERT_TRUE(m_bStarted);
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    // Panic, VST editor, recovery, VST setup: none of them may block or crash. (The jukebox
    // command opens its dialog; its own tests drive it.)
    for (int nId : { 22444, 32809 }) {
        SCOPED_TRACE(nId);
        QMQtAction* pAction = pManager->FindAction(nId);
        ASSERT_NE(pAction, nullptr);
        // Neither command may bring up a modal window in this state. The guard would also end one
        // that did appear, so the test fails on the flag rather than waiting.
        test::ModalCloser guard({}, 500);
        pAction->Execute();
        DocTplSettle();
        EXPECT_FALSE(guard.acted());
    }
    // Playback setup runs the device dialog; whatever its answer, the Playback page shows.
    {
        QString title;
        // Closing the dialog counts as a refusal here, yet the Playback page has to come forward
        // all the same.
        test::ModalCloser closer([&](QWidget* pModal) {
            title = pModal->windowTitle();
            pModal->close();
        });
        pManager->FindAction(22433)->Execute();
        DocTplSettle();
        EXPECT_TRUE(closer.acted());
        EXPECT_EQ(title, "Playback Setup");
        EXPECT_EQ(Frame()->GetTabBar()->GetCurrentPage(), 8);
    }
    pManager->UpdateActions();
    // The enabled state is refreshed by UpdateActions() and not by the state of the devices
    // themselves, so it has to be called before this check.
    EXPECT_FALSE(pManager->FindAction(32809)->isEnabled()); // no VST device
    Frame()->OnRecoverAutosaved();
    {
        // Without a VST device a confirmed setup only recomputes the scores.
        test::ModalCloser accept([](QWidget* pModal) { PressDialogOk(pModal); });
        Frame()->OnPlaybackSetupVst();
        EXPECT_TRUE(accept.acted());
    }
    m_app->RefreshDocumentsMidiDevices();
}

// A top-level window with a plain widget, as a plug-in's editor.
class CPlainTopWindow : public CWnd
{
public:
    // Ignores the given parent, so the widget becomes a window of its own, and takes over only the
    // rectangle. Returning TRUE tells the creation code that the container widget is ready for
    // use.
    BOOL CreateWidget(QWidget*, const CRect& rect, DWORD, LPCTSTR, UINT) override
    {
        m_pContainerWidget = new QWidget;
        m_pContainerWidget->setGeometry(rect.ToQRect());
        return TRUE;
    }
};

// A VST device in its slot whose opening, closing and editor window are counted.
class CCountingVstDevice : public CNativeSoundsDevice
{
public:
    using CNativeSoundsDevice::CNativeSoundsDevice;
    // Counts the call and reports success in a single expression: after the increment the counter
    // is at least 1, so the comparison is true. Close() works in the same way.
    bool Open() override { return ++nOpened > 0; }
    bool Close() override { return ++nClosed > 0; }
    bool Reset() override { return true; }
    bool SetVolume(DWORD) override { return false; }
    bool SendMidiMessage(DWORD) override { return true; }
    // Each call makes a new window and is counted, which lets the test find out whether the device
    // keeps the first window or asks for another one at every showing. The title tells plug-in 0
    // from the others.
    CWnd* CreateEditorWindow(UINT nPlugin) override
    {
        ++nEditorsMade;
        auto* pWnd = new CPlainTopWindow;
        pWnd->CreateEx(0, nullptr, nPlugin == 0 ? "Editor" : "Other editor", WS_OVERLAPPEDWINDOW, 0, 0, 200,
            100, nullptr, 0);
        return pWnd;
    }
    int nOpened = 0;
    int nClosed = 0;
    int nEditorsMade = 0;
};

TEST_F(DocTemplatesTest, TheVstCommandsShowItsEditorAndReopenTheDeviceAfterTheSetup)
{
    ASSERT_TRUE(m_bStarted);
    auto& devices = GetNativeSoundsDevices();
    devices.resize(kNativeDeviceCount);
    // The device list is brought to its full length first, since the slot is addressed by index.
    // The list owns the device; pVst is only a second pointer to it and is valid until the devices
    // are closed at the end of the test.
    devices[kNativeVstDevice] = std::make_unique<CCountingVstDevice>(kNativeVstDevice);
    auto* pVst = static_cast<CCountingVstDevice*>(devices[kNativeVstDevice].get());
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    QMQtAction* pEditor = pManager->FindAction(32809);
    ASSERT_NE(pEditor, nullptr);

    // The editor command shows the first plug-in's window, made once, and hides it again.
    for (const bool bShown : { true, false, true }) {
        pManager->UpdateActions();
        EXPECT_TRUE(pEditor->isEnabled());
        pEditor->Execute();
        DocTplSettle();
        EXPECT_EQ(pVst->IsEditorWindowVisible(0), bShown);
        pManager->UpdateActions();
        EXPECT_EQ(pEditor->isChecked(), bShown);
    }
    EXPECT_EQ(pVst->nEditorsMade, 1);

    // The setup reopens the device only when confirmed.
    for (const bool bConfirm : { false, true }) {
        SCOPED_TRACE(bConfirm);
        // The counters are compared with their values from before the dialog, so the check does
        // not depend on how often the device was opened earlier. A confirmed setup closes and
        // opens it once each; a closed dialog does neither.
        const int nOpened = pVst->nOpened, nClosed = pVst->nClosed;
        test::ModalCloser answer([&](QWidget* pModal) {
            EXPECT_EQ(pModal->windowTitle(), "VST Playback Setup");
            if (bConfirm)
                PressDialogOk(pModal);
            else
                test::ModalCloser::closeWidget(pModal);
        });
        Frame()->OnPlaybackSetupVst();
        ASSERT_TRUE(answer.acted());
        EXPECT_EQ(pVst->nClosed - nClosed, bConfirm ? 1 : 0);
        EXPECT_EQ(pVst->nOpened - nOpened, bConfirm ? 1 : 0);
    }
    // The devices go here, and pVst must not be used any more. With the slot empty the editor
    // command is disabled at the next update.
    CloseNativeSoundsDevices();
    pManager->UpdateActions();
    EXPECT_FALSE(pEditor->isEnabled());
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// One note on a format 1 file of one track.
QByteArray ScoreDocTinyMidi()
{
    // The file is 34 bytes long. Tests that need a damaged one take the first 26 bytes, so that it
    // still begins like a proper file and breaks off before its end.
    return QByteArray::fromHex("4d546864000000060001000100784d54726b0000000c"
                               "00903c4078803c4000ff2f00");
}

// Reads a program setting as a Qt string, so that it can be compared directly with the paths the
// tests build.
QString ScoreDocSetting(DWORD nId)
{
    return QString::fromUtf8(GetSettingsApp()->GetHiddenString(nId).GetString());
}

// The MIDI format of a file as python3-mido reads it, -1 when it cannot.
int ScoreDocMidoFormat(const QString& path)
{
    // Asks a reader that shares no code with the program, so an error made in the same way when
    // writing and reading would still be noticed. The path is passed as an argument and not pasted
    // into the script, so blanks and quotes in it do no harm. A timeout of 60 seconds, a missing
    // interpreter or a non-zero exit code all give -1.
    QProcess process;
    process.start(QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3"),
        { "-c", "import sys, mido; print(mido.MidiFile(sys.argv[1]).type)", path });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    return process.readAllStandardOutput().trimmed().toInt();
}

// A document whose Save As dialog answers from the test and records what it was offered.
class ScoreDocPromptedDoc : public CQuavermont4Doc
{
public:
    // Every object of this class is created on the stack by the tests, hence the switch in the
    // constructor rather than in each test.
    ScoreDocPromptedDoc() { SetAutoDelete(FALSE); }
    CString answerPath;
    unsigned answerFilter = 0;
    int nPrompts = 0;
    unsigned nOfferedMask = 0;
    unsigned nOfferedSelected = 0;
    CString suggested;

protected:
    // Records what the dialog would have shown and returns the prepared path. As long as a test
    // sets no path the answer is empty, which the document takes as a cancelled dialog. nPrompts
    // lets a test prove that a save went through without asking.
    CString PromptSaveAsName(
        const CString& strSuggested, unsigned nFilterMask, unsigned nSelectedMask, unsigned& nChosen) override
    {
        ++nPrompts;
        suggested = strSuggested;
        nOfferedMask = nFilterMask;
        nOfferedSelected = nSelectedMask;
        nChosen = answerFilter;
        return answerPath;
    }
};

} // namespace

TEST_F(DocTemplatesTest, MidiFilesOpenByTheirExactExtensionInAnyLetterCase)
{
    ASSERT_TRUE(m_bStarted);
    const struct
    {
        const char* pszName;
        bool bOpens;
        // Defaults to false, so only the two rows that expect a message have to say so.
        bool bMessage = false;
    } cases[] = {
        { "tune.mid", true },
        { "tune.MID", true },
        { "tune.Midi", true },
        { "tune.rmi", true },
        { "tune.mid2", false },
        { "tune.en", false },
        { "tune.xml", false, true }, // MIDI bytes are no MusicXML: the reader says so
        { "tune.mxl", false, true },
        { "mid", false },
        { "folder.mid/tune", false },
    };
    // A folder with a dot and the extension in its name, holding a file without one. It shows that
    // the extension is taken from the last component and not from the last dot anywhere in the
    // path.
    QDir(m_dir.path()).mkpath("folder.mid");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const QString path = Path(c.pszName);
        DocTplWriteFile(path, ScoreDocTinyMidi());
        CQuavermont4Doc doc;
        doc.SetAutoDelete(FALSE);
        test::ModalCloser closer({}, 1000);
        // The same valid bytes are used for every name, so the outcome depends on the extension
        // alone. "mid2" fails although it begins like a known one, and a bare "mid" is a name and
        // not an extension.
        EXPECT_EQ(doc.OnOpenDocument(path.toUtf8().constData()) != FALSE, c.bOpens);
        EXPECT_EQ(closer.acted(), c.bMessage);
        // Owning MIDI data must agree with the result of the open: a refused file leaves none
        // behind. None of the rows gives a score, since a MIDI file is opened as MIDI data.
        EXPECT_EQ(doc.OwnsMidi(), c.bOpens);
        EXPECT_FALSE(doc.OwnsScore());
        if (c.bOpens) {
            ASSERT_GT(doc.GetMidi()->GetPartCount(), 0);
            EXPECT_NE(doc.GetInstrumentList(), nullptr);
            EXPECT_NE(doc.GetEditTransaction(), nullptr);
            EXPECT_FALSE(doc.IsModified());
        }
        EXPECT_TRUE(doc.IsReady());
    }
}

TEST_F(DocTemplatesTest, AMidiFileOpenedInItsWindowComesUpInThePlaybackConsole)
{
    ASSERT_TRUE(m_bStarted);
    const QString path = Path("tune.mid");
    DocTplWriteFile(path, ScoreDocTinyMidi());
    // Read without a window (as the jukebox does), it leaves the consoles alone.
    {
        CQuavermont4Doc hidden;
        hidden.SetAutoDelete(FALSE);
        // Opened on the document itself and without a template, there is no window, and the
        // consoles must not react. This is checked before the windowed open, which does bring the
        // console up.
        ASSERT_TRUE(hidden.OnOpenDocument(path.toUtf8().constData()));
        EXPECT_EQ(CMidiConsole::GetConsole(), nullptr);
    }
    CBlueTabBar* pTabBar = Frame()->GetTabBar();
    // Another page is chosen first, so that the change to the playback page can be seen. The
    // conversion hint is turned off because its dialog would block the open.
    pTabBar->SelectPage(kBlueTabInputOutput);
    GetSettingsApp()->SetHiddenBool(kMidiConversionHintProperty, false);
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(Open(path));
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    CMidiConsole* pConsole = CMidiConsole::GetConsole();
    ASSERT_NE(pConsole, nullptr);
    // Both consoles, the large one and the mini console in the main frame, have to point at the
    // MIDI data of the opened document.
    EXPECT_EQ(pConsole->GetMidi(), pDoc->GetMidi());
    EXPECT_EQ(pTabBar->GetCurrentPage(), int(kBlueTabPlayback));
    const IMiniConsoleTransport* pMini = Frame()->GetMiniConsole()->GetPlaybackTransport();
    ASSERT_NE(pMini, nullptr);
    EXPECT_EQ(pMini->GetMidi(), pDoc->GetMidi());
    pDoc->OnCloseDocument();
    DocTplSettle();
    EXPECT_EQ(CMidiConsole::GetConsole(), nullptr) << "the console goes with the document it shows";
}

TEST_F(DocTemplatesTest, MusicXmlOpensAsAScoreThatIsNeverSavedOverTheXmlFile)
{
    ASSERT_TRUE(m_bStarted);
    const QByteArray xml
        = "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\">"
          "<part-name>Flute</part-name></score-part></part-list><part id=\"P1\"><measure>"
          "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
          "</time></attributes><note><pitch><step>C</step><octave>5</octave></pitch>"
          "<duration>4</duration><type>whole</type></note></measure></part></score-partwise>";
    const QString path = Path("flute.xml");
    DocTplWriteFile(path, xml);
    ScoreDocPromptedDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.toUtf8().constData()));
    // The document is opened without a template here, so the path has to be set by hand. Without
    // it, the save below would ask for a name merely because there was none, and would say nothing
    // about MusicXML.
    doc.SetPathName(path.toUtf8().constData(), FALSE); // as the document template does
    ASSERT_TRUE(doc.OwnsScore());
    EXPECT_EQ(doc.GetScore()->GetPartCount(), 1);
    EXPECT_NE(doc.GetMidi(), nullptr);
    EXPECT_FALSE(doc.IsModified());

    // Save and the save on closing both ask for a name; a cancelled dialog writes nothing.
    doc.SetModifiedFlag(TRUE);
    doc.OnFileSave();
    EXPECT_EQ(doc.nPrompts, 1);
    // The second way to save, the one used when closing. With no prepared path the prompt counts
    // as cancelled, so it returns false, the counter goes to 2 and the XML file keeps its bytes.
    EXPECT_FALSE(doc.DoFileSave());
    EXPECT_EQ(doc.nPrompts, 2);
    EXPECT_EQ(QString(doc.suggested.GetString()), Path("flute")); // the dialog adds the extension
    EXPECT_EQ(DocTplReadFile(path), xml);
    // Saved as ZAV, the document is that file's from now on.
    doc.answerPath = Path("flute.zav").toUtf8().constData();
    // 0x2 is the ZAV filter. The chosen filter decides about the format, and the returned path
    // becomes the document's own.
    doc.answerFilter = 0x2;
    EXPECT_TRUE(doc.DoFileSave());
    EXPECT_EQ(doc.GetPathName(), doc.answerPath);
    EXPECT_FALSE(doc.IsModified());
    doc.SetModifiedFlag(TRUE);
    doc.OnFileSave();
    // Two cancelled prompts and one answered make three. The save before this line adds none, as
    // the document now has a file in a format it can write.
    EXPECT_EQ(doc.nPrompts, 3);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(DocTplReadFile(path), xml);

    // A damaged or overgrown MusicXML file opens nothing and says why.
    const struct
    {
        const char* pszName;
        QByteArray bytes;
        const char* pszMessage;
    } bad[] = {
        { "damaged.xml", xml.left(xml.size() / 2), "The file is not well-formed XML: " },
        { "deep.xml", QByteArray("<a>").repeated(100000), "elements are nested more than 256 deep" },
        { "other.xml", QByteArray("<score-timewise/>"), "is not a MusicXML score" },
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.pszName);
        const QString damaged = Path(c.pszName);
        DocTplWriteFile(damaged, c.bytes);
        CQuavermont4Doc failed;
        failed.SetAutoDelete(FALSE);
        test::ModalCloser closer({}, 1000);
        EXPECT_FALSE(failed.OnOpenDocument(damaged.toUtf8().constData()));
        EXPECT_TRUE(closer.seenText().contains(QString::fromUtf8(c.pszMessage)))
            << closer.seenText().toStdString();
        EXPECT_EQ(failed.GetScore(), nullptr);
    }
}

TEST_F(DocTemplatesTest, ScoreFileCutShortOpensOnlyAfterAQuestionAndIsNeverSavedOverItself)
{
    ASSERT_TRUE(m_bStarted);
    const QString whole = Path("whole.zav");
    DocTplWriteScore(whole, 3);
    const QByteArray bytes = DocTplReadFile(whole);
    const QString cut = Path("cut.zav");
    // Half of the file keeps its beginning readable, unlike the 40 bytes used elsewhere, so there
    // is something to offer. The fewer parts checked below show that the second half is really
    // gone.
    DocTplWriteFile(cut, bytes.left(bytes.size() / 2));
    // Any other box (a refusal with OK only) is closed too, so that a wrong box fails the test
    // instead of waiting on it.
    const auto answering = [](QMessageBox::StandardButton answer) {
        return [answer](QWidget* pModal) {
            auto* pBox = qobject_cast<QMessageBox*>(pModal);
            if (!pBox)
                return;
            QAbstractButton* pButton = pBox->button(answer);
            if (!pButton && !pBox->buttons().isEmpty())
                pButton = pBox->buttons().first();
            if (pButton)
                pButton->click();
        };
    };
    {
        ScoreDocPromptedDoc refused;
        test::ModalCloser closer(answering(QMessageBox::No));
        EXPECT_FALSE(refused.OnOpenDocument(cut.toUtf8().constData()));
        EXPECT_TRUE(
            closer.seenText().contains(QRegularExpression("^The file is damaged: [0-9]+ objects are missing. "
                                                          "Open what can be read\\?")))
            << closer.seenText().toStdString();
        EXPECT_EQ(refused.GetScore(), nullptr);
    }
    ScoreDocPromptedDoc doc;
    {
        test::ModalCloser closer(answering(QMessageBox::Yes), 2000);
        ASSERT_TRUE(doc.OnOpenDocument(cut.toUtf8().constData()));
        EXPECT_TRUE(closer.acted());
    }
    // As with a template. Now the document has the path of the damaged file, and the save below
    // has to refuse writing there although the path is known.
    doc.SetPathName(cut.toUtf8().constData(), FALSE);
    ASSERT_NE(doc.GetScore(), nullptr);
    EXPECT_LT(doc.GetScore()->GetPartCount(), 3);

    // Save and the save on closing ask for a name; the damaged file's own name is refused.
    doc.SetModifiedFlag(TRUE);
    // The test answers the prompt with the damaged file itself. Asking for a name is not enough as
    // a safeguard, since the user could pick the same one; the choice has to be refused with a
    // message and the half file left as it was.
    doc.answerPath = cut.toUtf8().constData();
    doc.answerFilter = 0x2;
    {
        test::ModalCloser closer({}, 2000);
        doc.OnFileSave();
        EXPECT_TRUE(closer.seenText().contains(QStringLiteral("damaged file")))
            << closer.seenText().toStdString();
    }
    // One prompt so far: after the refusal the document does not ask again by itself. The rescue
    // under another name makes it 2, and the last save leaves it at 2 because the new file is
    // complete.
    EXPECT_EQ(doc.nPrompts, 1);
    EXPECT_EQ(DocTplReadFile(cut), bytes.left(bytes.size() / 2));
    doc.answerPath = Path("rescued.zav").toUtf8().constData();
    EXPECT_TRUE(doc.DoFileSave());
    EXPECT_EQ(doc.nPrompts, 2);
    EXPECT_EQ(doc.GetPathName(), doc.answerPath);
    EXPECT_EQ(DocTplReadFile(cut), bytes.left(bytes.size() / 2));
    // Saved under the new name, the document is that file's and saves to it directly.
    doc.SetModifiedFlag(TRUE);
    doc.OnFileSave();
    EXPECT_EQ(doc.nPrompts, 2);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocTemplatesTest, MusicXmlOpensFromEveryExtensionOtherProgramsWrite)
{
    ASSERT_TRUE(m_bStarted);
    const QByteArray xml
        = "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\">"
          "<part-name>Oboe</part-name></score-part></part-list><part id=\"P1\"><measure>"
          "<attributes><divisions>1</divisions></attributes><note><pitch><step>A</step>"
          "<octave>4</octave></pitch><duration>4</duration><type>whole</type></note></measure>"
          "</part></score-partwise>";
    DocTplWriteFile(Path("oboe.musicxml"), xml);
    DocTplWriteFile(Path("oboe.XML"), xml);
    // A compressed MusicXML file is a ZIP archive whose container entry names the score inside it.
    // The archive is built from the same XML text as the two plain files, so all three must give
    // the same one-part score.
    ASSERT_TRUE(test::WriteZipArchive(Path("oboe.mxl"),
        { { "META-INF/container.xml", test::MusicXmlContainer("oboe.musicxml") },
            { "oboe.musicxml", xml } }));
    for (const char* pszName : { "oboe.musicxml", "oboe.mxl", "oboe.XML" }) {
        SCOPED_TRACE(pszName);
        // Taken before opening, to be compared after the cancelled save.
        const QByteArray before = DocTplReadFile(Path(pszName));
        CQuavermont4Doc* pDoc = nullptr;
        {
            test::ModalCloser closer({}, 1000);
            pDoc = dynamic_cast<CQuavermont4Doc*>(Open(Path(pszName)));
            DocTplSettle();
            EXPECT_FALSE(closer.acted()) << closer.seenText().toStdString();
        }
        ASSERT_NE(pDoc, nullptr);
        ASSERT_TRUE(pDoc->OwnsScore());
        EXPECT_EQ(pDoc->GetScore()->GetPartCount(), 1);
        // Save asks for a new name rather than writing a score over the MusicXML file.
        EXPECT_TRUE(ActiveView() && ActiveView()->GetDocument() == pDoc);
        // Marks the document as changed, then saves. The closer cancels the dialog this must bring
        // up; had the program written directly, there would be no dialog and the bytes on disk
        // would differ.
        pDoc->SetModifiedFlag(TRUE);
        test::ModalCloser cancelSave; // the save dialog, cancelled
        pDoc->OnFileSave();
        EXPECT_TRUE(cancelSave.acted());
        EXPECT_EQ(DocTplReadFile(Path(pszName)), before);
        // Cleared by hand, because the cancelled save left the document modified and closing it
        // would otherwise ask about saving.
        pDoc->SetModifiedFlag(FALSE);
        pDoc->OnCloseDocument();
        DocTplSettle();
    }
    EXPECT_EQ(m_app->CountDocuments(0x3F), 0);
}

TEST_F(DocTemplatesTest, ConvertMidiToZavWritesTheNotesIntoANewScoreAsOneUndoStep)
{
    ASSERT_TRUE(m_bStarted);
    // A format 1 file written by mido: a tempo track in 3/4, a melody and a bass line.
    const QString path = Path("two voices.mid");
    QProcess mido;
    // With 96 ticks to the beat, a 3/4 bar has 288 ticks. Each track lasts 96 * 6 = 576 ticks, or
    // two bars: six melody notes of 96 ticks and two bass notes of 288. This is where the minimum
    // numbers of bars and events expected below come from.
    mido.start("/usr/bin/python3",
        { "-c",
            "import sys, mido\n"
            "f = mido.MidiFile(type=1, ticks_per_beat=96)\n"
            "t = mido.MidiTrack(); f.tracks.append(t)\n"
            "t.append(mido.MetaMessage('time_signature', numerator=3, denominator=4))\n"
            "t.append(mido.MetaMessage('set_tempo', tempo=500000))\n"
            "for notes in ([72, 74, 76, 77, 79, 81], [48, 55]):\n"
            "    t = mido.MidiTrack(); f.tracks.append(t)\n"
            "    length = 96 * 6 // len(notes)\n"
            "    for n in notes:\n"
            "        t.append(mido.Message('note_on', note=n, velocity=90, time=0))\n"
            "        t.append(mido.Message('note_off', note=n, velocity=0, time=length))\n"
            "f.save(sys.argv[1])\n",
            path });
    ASSERT_TRUE(mido.waitForFinished(60000));
    ASSERT_EQ(mido.exitCode(), 0) << mido.readAllStandardError().toStdString();
    GetSettingsApp()->SetHiddenBool(kMidiConversionHintProperty, false);
    auto* pMidiDoc = dynamic_cast<CQuavermont4Doc*>(Open(path));
    ASSERT_NE(pMidiDoc, nullptr);
    DocTplSettle();
    ASSERT_EQ(pMidiDoc->GetScore(), nullptr);
    // A disabled action ignores trigger(), and the enabled state follows the active document only
    // after an update, so this has to come before the command is run.
    QMQtActionManager::Instance()->UpdateActions();
    QMQtAction* pConvert = QMQtActionManager::Instance()->FindAction(33250);
    ASSERT_NE(pConvert, nullptr);
    EXPECT_TRUE(pConvert->isEnabled());
    pConvert->trigger();
    DocTplSettle();

    // The converted score opens in a window of its own and becomes active, so it is found through
    // the active view. It must not be the MIDI document, which keeps its data and stays without a
    // score.
    auto* pScoreDoc = dynamic_cast<CQuavermont4Doc*>(ActiveView() ? ActiveView()->GetDocument() : nullptr);
    ASSERT_NE(pScoreDoc, nullptr);
    ASSERT_NE(pScoreDoc, pMidiDoc);
    ASSERT_TRUE(pScoreDoc->OwnsScore());
    EXPECT_EQ(pMidiDoc->GetScore(), nullptr) << "the MIDI document stays as it was";
    const CSystemManager& manager = *pScoreDoc->GetScore()->GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager.GetStaffCount(), 2);
    ASSERT_GE(manager.GetStaff(0)->GetMeasureCount(), 2);
    // Adds up the vertical events of every bar of one staff. It reads the score anew at each call,
    // so it can be used before and after the undo.
    const auto events = [&](int nStaff) {
        int nCount = 0;
        for (int b = 0; b < manager.GetStaff(nStaff)->GetMeasureCount(); ++b)
            nCount += manager.GetStaff(nStaff)->GetMeasure(b)->CountVerticalEvents();
        return nCount;
    };
    EXPECT_GE(events(0), 6);
    EXPECT_GE(events(1), 2);
    // One step, named after the command; undone, the notes go.
    CUndoStack& stack = pScoreDoc->GetUndoStack();
    // The conversion may add many notes, but the user has to get rid of them in one step. After
    // the undo the upper staff holds fewer than the six events of the melody.
    ASSERT_EQ(stack.GetUndoCount(), 1);
    EXPECT_EQ(stack.GetGroup(0)->GetNameId(), 33250u);
    ASSERT_TRUE(stack.Undo());
    EXPECT_LT(events(0), 6);
    pScoreDoc->SetModifiedFlag(FALSE);
}

TEST_F(DocTemplatesTest, PlayWithNoDeviceThatSoundsSaysSoWithoutStoppingTheProgram)
{
    ASSERT_TRUE(m_bStarted);
    const QString path = Path("tiny.mid");
    DocTplWriteFile(path, ScoreDocTinyMidi());
    GetSettingsApp()->SetHiddenBool(kMidiConversionHintProperty, false);
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(Open(path));
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    // Only the MIDI Mapper's own slot, which plays on nothing.
    CMidiDeviceManager* pDevices = CMidiDeviceManager::GetInstance();
    ASSERT_NE(pDevices, nullptr);
    // The device manager is shared by the whole process. Its mask and its list are kept and set
    // again at the end, or later tests would play on nothing as well.
    const DWORD dwFormerMask = pDevices->GetPortMask();
    const std::vector<CMidiDeviceInfo> devices = pDevices->GetDevices();
    // The mask has one bit per device, and 0x1 leaves only the first, so playback starts but has
    // no device that sounds.
    ASSERT_TRUE(pDevices->SetDevices(devices, 0x1));
    EXPECT_EQ(Frame()->GetSilentPlaybackNotice(), nullptr);
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    pManager->UpdateActions();
    pManager->FindAction(32869)->trigger();
    DocTplSettle();
    QMessageBox* pNotice = Frame()->GetSilentPlaybackNotice();
    ASSERT_NE(pNotice, nullptr);
    EXPECT_TRUE(pNotice->isVisible());
    // The notice must not be modal: playback goes on behind it, and a modal box would keep the
    // user from reaching the stop command.
    EXPECT_FALSE(pNotice->isModal());
    EXPECT_TRUE(pNotice->text().contains("no sound device")) << pNotice->text().toStdString();
    pManager->FindAction(32870)->trigger();
    // A second Play shows the same box again, not a second one.
    pManager->FindAction(32869)->trigger();
    DocTplSettle();
    // The same pointer as before shows that the box is reused. A new one at every start would pile
    // up boxes while the user tries again.
    EXPECT_EQ(Frame()->GetSilentPlaybackNotice(), pNotice);
    pManager->FindAction(32870)->trigger();
    pNotice->close();
    DocTplSettle();
    pDevices->SetDevices(devices, dwFormerMask);
}

TEST_F(DocTemplatesTest, DamagedMidiFileGivesTheReadersErrorWithItsPositionAndNoDocument)
{
    ASSERT_TRUE(m_bStarted);
    // A RIFF file of another form type: the reader says nothing, the document's own text stands.
    QByteArray wave("RIFF");
    // The four bytes give the length that follows, 4 for the word "WAVE". They contain null
    // characters, so their number is passed explicitly; without it the array would end after the
    // first byte.
    wave += QByteArray("\x04\x00\x00\x00", 4) + "WAVE";
    const struct
    {
        const char* pszName;
        QByteArray bytes;
        // For the cut file the text is empty, so any beginning is accepted and only the position
        // at the end is checked. The other row needs the document's own wording.
        const char* pszText; // the start of the message, then the position
    } kCases[] = {
        { "cut.mid", ScoreDocTinyMidi().left(26), "" },
        { "wave.mid", wave, "Error while opening MIDI file at position 0x" },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        const QString path = Path(c.pszName);
        DocTplWriteFile(path, c.bytes);
        CQuavermont4Doc doc;
        doc.SetAutoDelete(FALSE);
        test::ModalCloser closer;
        EXPECT_FALSE(doc.OnOpenDocument(path.toUtf8().constData()));
        EXPECT_TRUE(closer.acted());
        EXPECT_EQ(closer.seenTitle(), QStringLiteral("MIDI file"));
        EXPECT_TRUE(closer.seenText().startsWith(QString::fromUtf8(c.pszText)))
            << closer.seenText().toStdString();
        // The position stands at the very end, in upper-case hexadecimal digits. The pattern
        // leaves the number itself open, as it depends on how far the reader got.
        EXPECT_TRUE(closer.seenText().contains(QRegularExpression(" at position 0x[0-9A-F]+$")))
            << closer.seenText().toStdString();
        EXPECT_EQ(doc.GetMidi(), nullptr);
        EXPECT_EQ(doc.GetScore(), nullptr);
        EXPECT_EQ(DocTplReadFile(path), c.bytes);
    }
}

TEST_F(DocTemplatesTest, ScoreSavesOpensAndReopensRememberingTheFileAndItsFolder)
{
    ASSERT_TRUE(m_bStarted);
    // A dot in the folder name makes sure that neither the remembered folder nor the extension is
    // cut at the wrong place.
    QDir(m_dir.path()).mkpath("dotted.folder");
    const QString first = Path("dotted.folder/first.zav");
    ScoreDocPromptedDoc doc;
    ASSERT_TRUE(NewScoreAccepted(doc));
    ASSERT_TRUE(doc.OwnsScore());
    EXPECT_TRUE(doc.OwnsMidi()) << "a score document's MIDI is bound through its score";
    EXPECT_EQ(doc.GetScore()->GetMidi(), doc.GetMidi());
    EXPECT_EQ(doc.GetScore()->GetDocumentProperties(), static_cast<IPropertiesOwner*>(&doc));
    // A new document starts with one part here. The part added below makes two, which is the
    // number expected after every reopening.
    ASSERT_EQ(doc.GetScore()->GetPartCount(), 1) << "the new-score dialog's last choice, a solo part";
    doc.GetScore()->AddNewPart();
    doc.SetModifiedFlag(TRUE);
    ASSERT_TRUE(doc.SaveDocumentAs(first.toUtf8().constData(), kSaveKindZav, false));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(QString::fromUtf8(doc.GetPathName().GetString()), first);
    // A successful save leaves the full path in setting 265 and its folder, with a slash at the
    // end, in 266. The next open or save dialog starts from these.
    EXPECT_EQ(ScoreDocSetting(265), first);
    EXPECT_EQ(ScoreDocSetting(266), Path("dotted.folder/"));

    // Reopened, the score is the same and the settings name the opened file.
    GetSettingsApp()->SetHiddenString(265, "elsewhere");
    CQuavermont4Doc reopened;
    reopened.SetAutoDelete(FALSE);
    ASSERT_TRUE(reopened.OnOpenDocument(first.toUtf8().constData()));
    ASSERT_TRUE(reopened.OwnsScore());
    EXPECT_EQ(reopened.GetScore()->GetPartCount(), 2);
    EXPECT_TRUE(reopened.OwnsMidi());
    EXPECT_EQ(reopened.GetMidi()->GetScore(), reopened.GetScore());
    EXPECT_EQ(ScoreDocSetting(265), first);
    // Saved again by the framework's save step and read back once more.
    const QString again = Path("again.zav");
    // The framework's save step has to update the document's path and the remembered folder just
    // like the direct one, otherwise the two ways of saving would leave different traces.
    EXPECT_TRUE(reopened.OnSaveDocument(again.toUtf8().constData()));
    EXPECT_EQ(reopened.GetPathName(), CString(again.toUtf8().constData()));
    EXPECT_EQ(ScoreDocSetting(266), m_dir.path() + "/");
    CQuavermont4Doc third;
    third.SetAutoDelete(FALSE);
    ASSERT_TRUE(third.OnOpenDocument(again.toUtf8().constData()));
    EXPECT_EQ(third.GetScore()->GetPartCount(), 2);

    // Save on a document with a path writes there without asking.
    doc.SetModifiedFlag(TRUE);
    doc.OnFileSave();
    EXPECT_EQ(doc.nPrompts, 0);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocTemplatesTest, FailedSavesLeaveTheDocumentItsPathAndTheSettingsAsTheyWere)
{
    ASSERT_TRUE(m_bStarted);
    const QString kept = Path("kept.zav");
    ScoreDocPromptedDoc doc;
    ASSERT_TRUE(NewScoreAccepted(doc));
    ASSERT_TRUE(doc.SaveDocumentAs(kept.toUtf8().constData(), kSaveKindZav, false));
    const QByteArray before = DocTplReadFile(kept);
    doc.GetScore()->AddNewPart();
    doc.SetModifiedFlag(TRUE);
    // Turns off the question about articulations that goes with saving a score as MIDI. Without
    // this the two MIDI rounds would meet that dialog and not the message about the failed save.
    GetSettingsApp()->SetDialogBool(1443, false);
    // The same failure for each format. After every round the document has to be as before:
    // modified, with its old path, ready for use, and with the settings naming the last good file.
    // A path taken over too early would send the next plain save into the void.
    for (int nKind : { kSaveKindZav, kSaveKindMidi0, kSaveKindMidi1 }) {
        SCOPED_TRACE(nKind);
        test::ModalCloser closer;
        EXPECT_FALSE(doc.SaveDocumentAs(Path("no/such/folder/x.zav").toUtf8().constData(), nKind, false));
        EXPECT_TRUE(closer.acted()) << "the failed save was not reported";
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(QString::fromUtf8(doc.GetPathName().GetString()), kept);
        EXPECT_EQ(ScoreDocSetting(265), kept);
        EXPECT_EQ(ScoreDocSetting(266), m_dir.path() + "/");
        EXPECT_NE(ScoreDocSetting(267), Path("no/such/folder/"));
        EXPECT_TRUE(doc.IsReady());
    }
    EXPECT_EQ(DocTplReadFile(kept), before);
}

TEST_F(DocTemplatesTest, SaveAsOffersTheFormatsTheDocumentCanWrite)
{
    ASSERT_TRUE(m_bStarted);
    GetSettingsApp()->SetDialogBool(1443, false);

    // A MIDI-only document: only the two MIDI filters; format 1 chosen writes format 1 and the
    // document's own format mark stays.
    const QString source = Path("source.mid");
    DocTplWriteFile(source, ScoreDocTinyMidi());
    ScoreDocPromptedDoc midiDoc;
    ASSERT_TRUE(midiDoc.OnOpenDocument(source.toUtf8().constData()));
    // Sets the document's own format mark to 0, so that choosing format 1 in the dialog differs
    // from it and the two cannot be confused.
    midiDoc.GetMidi()->SetFileFormat(0);
    midiDoc.SetModifiedFlag(TRUE);
    const struct
    {
        const char* pszName;
        unsigned nFilter;
        int nFormat;
    } cases[] = { { "as1.mid", 0x200, 1 }, { "as0.mid", 0x100, 0 } };
    // The offered mask 0x300 is 0x100 + 0x200, the two MIDI filters; the ZAV bit 0x2 is absent
    // since there is no score to write. Format 0 is preselected because the document's mark is 0.
    // The chosen filter decides what is written, while the mark remains 0 in both rounds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        midiDoc.answerPath = Path(c.pszName).toUtf8().constData();
        midiDoc.answerFilter = c.nFilter;
        midiDoc.OnFileSaveAs();
        EXPECT_EQ(midiDoc.nOfferedMask, 0x300u);
        EXPECT_EQ(midiDoc.nOfferedSelected, 0x100u);
        EXPECT_EQ(ScoreDocMidoFormat(Path(c.pszName)), c.nFormat);
        EXPECT_EQ(midiDoc.GetMidi()->GetFileFormat(), 0);
        EXPECT_EQ(midiDoc.GetPathName(), midiDoc.answerPath);
        EXPECT_FALSE(midiDoc.IsModified());
        EXPECT_EQ(ScoreDocSetting(267), m_dir.path() + "/");
    }
    // Save keeps the document's format: format 0 here.
    midiDoc.GetMidi()->SetFileFormat(1);
    midiDoc.OnFileSave();
    EXPECT_EQ(ScoreDocMidoFormat(Path("as0.mid")), 1);
    EXPECT_EQ(midiDoc.nPrompts, 2);

    // A recognised score never saved asks for a name even with a path; ZAV is preselected, and a
    // cancelled dialog changes nothing.
    ScoreDocPromptedDoc recognised;
    ASSERT_TRUE(NewScoreAccepted(recognised));
    recognised.SetPathName(Path("pages.zav").toUtf8().constData(), FALSE);
    // The flag outweighs the path. A recognised score gets a proposed name without a file behind
    // it, so saving has to ask once in spite of GetPathName() not being empty.
    recognised.m_bFromRecognition = true;
    recognised.SetModifiedFlag(TRUE);
    recognised.OnFileSave();
    EXPECT_EQ(recognised.nPrompts, 1);
    // 0x302 is the two MIDI filters plus 0x2 for ZAV, since this document has a score. With a
    // score present, ZAV is the one preselected.
    EXPECT_EQ(recognised.nOfferedMask, 0x302u);
    EXPECT_EQ(recognised.nOfferedSelected, 0x2u);
    // Cancelling keeps the flag, so the next save asks again. Only the completed save further down
    // clears it.
    EXPECT_TRUE(recognised.m_bFromRecognition);
    EXPECT_FALSE(QFile::exists(Path("pages.zav")));
    recognised.answerPath = Path("pages.zav").toUtf8().constData();
    recognised.answerFilter = 0x2;
    recognised.OnFileSave();
    EXPECT_EQ(recognised.nPrompts, 2);
    EXPECT_FALSE(recognised.m_bFromRecognition);
    EXPECT_TRUE(QFile::exists(Path("pages.zav")));
    EXPECT_FALSE(recognised.IsModified());
}

TEST_F(DocTemplatesTest, MidiSaveOfAScoreAsksAboutArticulationsUntilToldNotTo)
{
    ASSERT_TRUE(m_bStarted);
    IPropertiesOwner* pSettings = GetSettingsApp();
    pSettings->SetDialogBool(1443, true);
    // Starts at 1, so that the 0 found after pressing the button for removal is a real change.
    // Setting 1443 says whether to ask and 1442 keeps the answer.
    pSettings->SetDialogInt(1442, 1);
    ScoreDocPromptedDoc doc;
    ASSERT_TRUE(NewScoreAccepted(doc));
    doc.SetModifiedFlag(TRUE);

    // Quiet saves never ask.
    {
        test::ModalCloser closer({}, 500);
        // The last argument makes the save quiet: the question is skipped even though its setting
        // is on, and the stored answer is used.
        EXPECT_TRUE(doc.SaveDocumentAs(Path("quiet.mid").toUtf8().constData(), kSaveKindMidi1, true));
        EXPECT_FALSE(closer.acted());
    }
    test::ModalCloser closer([](QWidget* pModal) {
        auto* pBox = qobject_cast<QMessageBox*>(pModal);
        if (!pBox)
            return;
        // Ticks the box against further questions and picks the button by the start of its text,
        // as it is not one of the standard buttons. Both effects are then found in the settings.
        pBox->checkBox()->setChecked(true);
        for (QAbstractButton* pButton : pBox->buttons())
            if (pButton->text().startsWith("Remove Articulations"))
                pButton->click();
    });
    EXPECT_TRUE(doc.SaveDocumentAs(Path("asked.mid").toUtf8().constData(), kSaveKindMidi0, false));
    EXPECT_TRUE(closer.acted());
    EXPECT_TRUE(closer.seenText().startsWith("Articulations such as slurs"))
        << closer.seenText().toStdString();
    EXPECT_EQ(pSettings->GetDialogInt(1442), 0);
    EXPECT_FALSE(pSettings->GetDialogBool(1443));
    EXPECT_EQ(ScoreDocMidoFormat(Path("asked.mid")), 0);
    // A score document stays modified: the MIDI file is an export.
    EXPECT_TRUE(doc.IsModified());
    // The MIDI file is not the document's home. A path taken over here would make the next plain
    // save write MIDI data and lose the notation.
    EXPECT_TRUE(doc.GetPathName().IsEmpty());

    test::ModalCloser again({}, 500);
    EXPECT_TRUE(doc.SaveDocumentAs(Path("again.mid").toUtf8().constData(), kSaveKindMidi0, false));
    EXPECT_FALSE(again.acted());
}

TEST_F(DocTemplatesTest, NewDocumentsFollowTheApplicationFlags)
{
    ASSERT_TRUE(m_bStarted);
    CDocTemplate* pTemplate = m_app->GetTemplateByMask(kTemplateMaskScore);
    ASSERT_NE(pTemplate, nullptr);
    // Either of these flags makes the template return null and leaves no document behind. They
    // stay set until somebody clears them, so the test does it in each round, in contrast to the
    // new-MIDI flags below, which creating the document uses up.
    for (DWORD dwFlag : { DWORD(kAppFlagCreateNothing), DWORD(kAppFlagCreateNothingToo) }) {
        SCOPED_TRACE(dwFlag);
        m_app->AddFlags(dwFlag);
        EXPECT_EQ(pTemplate->OpenDocumentFile(nullptr), nullptr);
        m_app->ClearFlags(dwFlag);
        DocTplSettle();
        EXPECT_EQ(m_app->CountDocuments(0x3F), 0);
    }

    // The new-MIDI flags give a document without score: one part, a second track, one bar.
    m_app->AddFlags(kAppFlagNewMidi | kAppFlagNewMidiRecording);
    auto* pMidiDoc = dynamic_cast<CQuavermont4Doc*>(pTemplate->OpenDocumentFile(nullptr));
    ASSERT_NE(pMidiDoc, nullptr);
    DocTplSettle();
    EXPECT_EQ(m_app->GetFlags() & (kAppFlagNewMidi | kAppFlagNewMidiRecording), 0u);
    EXPECT_EQ(pMidiDoc->GetScore(), nullptr);
    ASSERT_TRUE(pMidiDoc->OwnsMidi());
    ASSERT_EQ(pMidiDoc->GetMidi()->GetPartCount(), 1);
    CMidiPart* pPart = pMidiDoc->GetMidi()->GetPart(0);
    EXPECT_EQ(pPart->GetTrackCount(), 2);
    EXPECT_EQ(pPart->GetSystemCount(), 1);
    EXPECT_NE(pMidiDoc->GetEditTransaction(), nullptr);

    // Without flags: a score with its MIDI document bound to it.
    auto* pScoreDoc = dynamic_cast<CQuavermont4Doc*>(
        WithNewScoreAccepted([&] { return pTemplate->OpenDocumentFile(nullptr); }));
    ASSERT_NE(pScoreDoc, nullptr);
    EXPECT_TRUE(pScoreDoc->OwnsScore());
    ASSERT_TRUE(pScoreDoc->OwnsMidi());
    EXPECT_EQ(pScoreDoc->GetMidi()->GetScore(), pScoreDoc->GetScore());
}

TEST_F(DocTemplatesTest, ANewDocumentShowsTheMiniConsoleUnlessTurnedOff)
{
    ASSERT_TRUE(m_bStarted);
    CQMMiniConsole* pConsole = Frame()->GetMiniConsole();
    ASSERT_NE(pConsole, nullptr);
    // Starts with the setting that keeps the console hidden, then the one that shows it. The
    // console is hidden by hand before each round, since its state would otherwise carry over.
    for (bool bOff : { true, false }) {
        SCOPED_TRACE(bOff);
        pConsole->SetVisible(false);
        GetSettingsApp()->SetDialogBool(8366, bOff);
        CQuavermont4Doc doc;
        doc.SetAutoDelete(FALSE);
        // Set inside the loop because creating a document clears the flag; a single call before
        // the loop would leave the second round with the new-score dialog.
        m_app->AddFlags(kAppFlagNewMidi);
        ASSERT_TRUE(doc.OnNewDocument());
        // It shows once the document is open, not while it is being made.
        EXPECT_FALSE(pConsole->IsVisible());
        DocTplSettle();
        EXPECT_EQ(pConsole->IsVisible(), !bOff);
    }
    GetSettingsApp()->SetDialogBool(8366, false);
    pConsole->SetVisible(false);
}

TEST_F(DocTemplatesTest, DrumPatternDocumentPlaysThePatternOverItsBars)
{
    ASSERT_TRUE(m_bStarted);
    // Two bars of three beats: a bass drum on every beat of the first, a snare on beat 2 of the
    // second.
    CDrumData& pattern = m_app->GetDrumTrackSettings().pattern;
    pattern.SetName("Waltz");
    for (BYTE beat = 0; beat < 3; ++beat)
        pattern.AddEvent(TDrumEvent { 0, beat, 0, 36, 500, 100 });
    pattern.AddEvent(TDrumEvent { 1, 1, 0, 38, 250, 90 });
    // The size of the pattern follows from its events: the highest bar index is 1 and the highest
    // beat index 2, which gives two bars of three beats.
    ASSERT_EQ(pattern.GetMeasures(), 2);
    ASSERT_EQ(pattern.GetBeats(), 3);
    // Copied before the document is made. The shared pattern is emptied right after the creation,
    // so the later comparison shows that the document holds its own copy and does not refer to the
    // settings.
    const CDrumData given = pattern;
    m_app->AddFlags(kAppFlagDrumTrackSettings);
    CQuavermont4Doc doc;
    doc.SetAutoDelete(FALSE);
    ASSERT_TRUE(doc.OnNewDocument());
    pattern = CDrumData();
    EXPECT_EQ(m_app->GetFlags() & (kAppFlagDrumTrackSettings | kAppFlagNewDrumScore | kAppFlagNewMidi), 0u);
    EXPECT_EQ(doc.GetScore(), nullptr);
    EXPECT_TRUE(doc.GetDrumPattern() == given);
    ASSERT_TRUE(doc.OwnsMidi());
    CMidiPart* pPart = doc.GetMidi()->GetPart(0);
    ASSERT_EQ(pPart->GetTrackCount(), 2);
    std::vector<std::vector<int>> keys;
    // Adds an empty list for each bar of a system and puts the keys of the system's second track
    // into the last one. The expected result, three times 36 in the first list and 38 in the
    // second, thus comes out only if every system holds one bar.
    for (CMidiSystem* pSystem = pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
        EXPECT_EQ(pSystem->GetNumerator(), 3);
        EXPECT_EQ(pSystem->GetTimeSignature().nDenominator, 4);
        for (int b = 0; b < pSystem->GetBarCount(); ++b)
            keys.emplace_back();
        CMidiMeasure* pMeasure = pSystem->GetTrackMeasure(pPart->GetTrack(1));
        ASSERT_NE(pMeasure, nullptr);
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents())
            if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
                keys.back().push_back(pNote->GetKey());
    }
    EXPECT_EQ(keys, (std::vector<std::vector<int>> { { 36, 36, 36 }, { 38 } }));
    auto* pTempo = dynamic_cast<CMidiTempo*>(doc.GetMidi()->FindTempoAt(1));
    ASSERT_NE(pTempo, nullptr);
    // The tempo is stored as microseconds per quarter note: 60,000,000 / 120 = 500,000.
    EXPECT_EQ(pTempo->GetMicroseconds(), 500000) << "tempo 120";
}

namespace {

// Answers the new-score dialog with a type, or cancels it.
class ScoreDocNewDialogDoc : public CQuavermont4Doc
{
public:
    ScoreDocNewDialogDoc() { SetAutoDelete(FALSE); }
    INT_PTR answer = IDOK;
    // A negative type leaves the dialog's own preselection untouched.
    int nType = -1;
    CString title;

protected:
    // Stands in for showing the dialog. The type is stored and also applied, because applying
    // fills in what depends on it; setting the number alone would leave the other settings at the
    // previous type. The title is set after that, so applying the type cannot overwrite it.
    INT_PTR RunNewScoreDialog(CNewEmfDlg& dialog) override
    {
        if (nType >= 0) {
            dialog.m_settings.scoreType = nType;
            dialog.ApplyScoreType(nType);
        }
        dialog.m_settings.title = title;
        return answer;
    }
};

} // namespace

TEST_F(DocTemplatesTest, NewScoresComeFromTheDialogsTypeOrTheDrumTemplate)
{
    ASSERT_TRUE(m_bStarted);
    ScoreDocNewDialogDoc cancelled;
    cancelled.answer = IDCANCEL;
    EXPECT_FALSE(cancelled.OnNewDocument());
    EXPECT_EQ(cancelled.GetScore(), nullptr);

    ScoreDocNewDialogDoc piano;
    piano.nType = 1;
    piano.title = "Nocturne";
    // Puts the palette mode into a state the creation has to change. Afterwards the bits 0x800000
    // and 0x8 must be gone and 0x400000 set; for the percussion score below both high bits are
    // expected, 0xC00000.
    SetPaletteModeBits(0x800000 | 0x8);
    ASSERT_TRUE(piano.OnNewDocument());
    ASSERT_NE(piano.GetScore(), nullptr);
    EXPECT_EQ(piano.GetScore()->GetTitle(), "Nocturne");
    EXPECT_EQ(piano.GetScore()->GetPart(0)->GetSystemManager()->GetStaffCount(), 2);
    EXPECT_EQ(piano.GetMidi()->GetScore(), piano.GetScore());
    EXPECT_EQ(GetPaletteModeBits() & 0xC00008u, 0x400000u);
    EXPECT_FALSE(piano.IsModified());

    // The drum-track dialog's "New Pattern": the drum template, without asking.
    m_app->AddFlags(kAppFlagNewDrumScore);
    ScoreDocNewDialogDoc drum;
    // Would cancel the dialog if it were shown. As the document is created all the same, the drum
    // template cannot have asked.
    drum.answer = IDCANCEL;
    ASSERT_TRUE(drum.OnNewDocument());
    EXPECT_EQ(m_app->GetFlags() & kAppFlagNewDrumScore, 0u);
    ASSERT_NE(drum.GetScore(), nullptr);
    const CStaff* pStaff = drum.GetScore()->GetPart(0)->GetSystemManager()->GetStaff(0);
    EXPECT_TRUE(pStaff->IsPercussion());
    EXPECT_EQ(GetPaletteModeBits() & 0xC00000u, 0xC00000u);
}

namespace {

// Counts the questions about missing page images and answers them with a choice.
class ScoreDocImagesDoc : public CQuavermont4Doc
{
public:
    ScoreDocImagesDoc() { SetAutoDelete(FALSE); }
    // The tests below show what the numbers mean to the document: 0 starts a search, while 2, the
    // default, goes on without the images.
    int nChoice = 2;
    int nAsked = 0;
    int nSearches = 0;

protected:
    INT_PTR RunImageAssociateDialog(int& nChosen) override
    {
        ++nAsked;
        nChosen = nChoice;
        return IDOK;
    }
    // Claims that the search succeeded without looking at any disk, so only the call itself is
    // counted.
    bool SearchMissingImages() override
    {
        ++nSearches;
        return true;
    }
};

} // namespace

TEST_F(DocTemplatesTest, MissingPageImagesAreOfferedASearchUnlessTheOpenIsQuiet)
{
    ASSERT_TRUE(m_bStarted);
    TImage* pPage = ImgNewBlank(30, 50);
    ASSERT_NE(pPage, nullptr);
    ASSERT_EQ(ImgSaveImage(Path("scan.tif").toUtf8().constData(), pPage, 4), IMG_OK);
    ImgFree(pPage);
    const QString withImages = Path("found.zav");
    const QString without = Path("missing.zav");
    {
        CQuavermont4Doc doc;
        doc.SetAutoDelete(FALSE);
        doc.SetScore(std::make_unique<CScore>());
        CPart* pPart = doc.GetScore()->AddNewPart();
        // A real file first, so that the first score is saved with an image that can be found. The
        // same part is then pointed at a path that does not exist and saved a second time under
        // another name, which gives two files differing in this one reference.
        ASSERT_TRUE(pPart->SetImage(0, CString(Path("scan.tif").toUtf8().constData()), 1));
        // Saved quietly, as the document is a mere tool here and no question should come up while
        // the two files are made.
        ASSERT_TRUE(doc.SaveDocumentAs(withImages.toUtf8().constData(), kSaveKindZav, true));
        pPart->SetImage(0, "/nowhere/lost.tif", 1);
        ASSERT_TRUE(doc.SaveDocumentAs(without.toUtf8().constData(), kSaveKindZav, true));
    }
    ScoreDocImagesDoc found;
    ASSERT_TRUE(found.OnOpenDocument(withImages.toUtf8().constData()));
    EXPECT_EQ(found.nAsked, 0);
    EXPECT_TRUE(found.GetScore()->AllPageImagesLoaded());

    ScoreDocImagesDoc searched;
    searched.nChoice = 0;
    ASSERT_TRUE(searched.OnOpenDocument(without.toUtf8().constData()));
    EXPECT_EQ(searched.nAsked, 1);
    EXPECT_EQ(searched.nSearches, 1);

    ScoreDocImagesDoc ignored;
    ASSERT_TRUE(ignored.OnOpenDocument(without.toUtf8().constData()));
    EXPECT_EQ(ignored.nAsked, 1);
    EXPECT_EQ(ignored.nSearches, 0);

    // The flag marks a load in the background, where nobody could answer. The open still succeeds,
    // with the image missing, and the counter shows that no question was put. The test clears the
    // flag itself.
    m_app->AddFlags(kAppFlagJukeboxLoading);
    ScoreDocImagesDoc quiet;
    EXPECT_TRUE(quiet.OnOpenDocument(without.toUtf8().constData()));
    m_app->ClearFlags(kAppFlagJukeboxLoading);
    EXPECT_EQ(quiet.nAsked, 0);
}

TEST_F(DocTemplatesTest, ImageSearchStepsThroughThePartsAndAnswersForEveryOne)
{
    ASSERT_TRUE(m_bStarted);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    // The search looks below the home folder, so it is pointed at an empty temporary one. This
    // keeps the user's files out of the result and makes the places known; the old value is put
    // back at the end.
    qputenv("HOME", home.path().toUtf8());
    ASSERT_TRUE(QDir(home.path()).mkpath("scans"));
    const auto writePage = [&home](const char* name) {
        TImage* pPage = ImgNewBlank(30, 50);
        const bool bSaved
            = pPage && ImgSaveImage(home.filePath(name).toUtf8().constData(), pPage, 4) == IMG_OK;
        ImgFree(pPage);
        return bSaved;
    };
    ASSERT_TRUE(writePage("scans/found.tif"));

    CScore score;
    CPart* pFirst = score.AddNewPart();
    CPart* pSecond = score.AddNewPart();
    pFirst->SetImage(0, "/gone/found.tif", 1);
    pSecond->SetImage(0, "/gone/lost.tif", 1);

    CProgressInterface cancelled;
    // Cancelled before it starts: the task has to notice this ahead of the first part. The image
    // it could have found remains unloaded.
    cancelled.Cancel();
    EXPECT_FALSE(SearchImagesTask(cancelled, score));
    EXPECT_FALSE(pFirst->GetPageImages().AllLoaded()) << "a cancelled search looks nowhere";

    // One part's images found, the other's missing: the search goes on to the end and says so.
    CProgressInterface progress;
    // The result speaks for the score as a whole. One part without its image is enough for false,
    // but this must not end the loop early, as the first part's image is loaded and the progress
    // has reached its end.
    EXPECT_FALSE(SearchImagesTask(progress, score));
    EXPECT_TRUE(pFirst->GetPageImages().AllLoaded());
    EXPECT_FALSE(pSecond->GetPageImages().AllLoaded());
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 1.0) << "one step per part";

    // The second image now exists directly in the home folder, while the first lay in a subfolder.
    // The repeated search finds it and returns true.
    ASSERT_TRUE(writePage("lost.tif"));
    CProgressInterface again;
    EXPECT_TRUE(SearchImagesTask(again, score));
    EXPECT_TRUE(score.AllPageImagesLoaded());
    qputenv("HOME", savedHome);
}

namespace {

void WriteRecognitionPage(const QString& path, int nDpi)
{
    // Rows come first, so the page is twice the resolution high and once the resolution wide: one
    // inch by two inches whatever nDpi is. At 200 dpi that makes 200 by 400 pixels, at 1200 dpi
    // 1200 by 2400.
    TImage* pPage = ImgNewBlank(nDpi * 2, nDpi);
    ASSERT_NE(pPage, nullptr);
    ImgSetDpiX(pPage, nDpi);
    ImgSetDpiY(pPage, nDpi);
    ASSERT_EQ(ImgSaveImage(path.toUtf8().constData(), pPage, 4), IMG_OK);
    ImgFree(pPage);
}

// Fills the recognition list with a heading and pages, records how it is prepared and fakes the
// recognition run.
class ScoreDocRecognitionDoc : public CQuavermont4Doc
{
public:
    ScoreDocRecognitionDoc() { SetAutoDelete(FALSE); }
    std::vector<QString> pages;
    // Any value but 0 stands for a successful run in the tests below.
    int nRunResult = 1;
    int nPreparations = 0;
    bool bWithProgress = false;

protected:
    // Fills the list as the dialog would: first a heading, which is an item with 0 as its second
    // argument and a list of its own, then one item with 1 for each page. Any answer other than
    // IDOK leaves the list empty.
    INT_PTR RunRecognitionDialog(CRecogList& list) override
    {
        if (nDialogAnswer != IDOK)
            return nDialogAnswer;
        list.AddTail(new CRecogItem("Sonatina", 0, new CRecogList));
        for (const QString& page : pages)
            list.AddTail(new CRecogItem(CString(page.toUtf8().constData()), 1));
        return IDOK;
    }
    // Notes whether a progress dialog was wanted but then calls the base class without one, so the
    // test needs no dialog to end. In the cancelled case the real preparation runs with a progress
    // object that was stopped beforehand.
    bool RunListPreparation(CRecogList& list, bool bProgress) override
    {
        ++nPreparations;
        bWithProgress = bProgress;
        if (bCancelPreparation) {
            CProgressInterface cancelled;
            cancelled.Cancel();
            return PrepareRecognitionList(list, &cancelled);
        }
        return CQuavermont4Doc::RunListPreparation(list, false);
    }
    // Replaces the recognition itself with a score of one part. The clefs are there to overfill
    // the first bar on demand, and the request for a rescan is passed to the application as the
    // page analysis would do. The score is set even when a failure is returned.
    int RunRecognition(CRecogList& /*list*/) override
    {
        SetScore(std::make_unique<CScore>());
        CPart* pPart = GetScore()->AddNewPart();
        CMeasure* pFirst = pPart->GetSystemManager()->GetStaff(0)->GetMeasure(0);
        for (int i = 0; i < nClefsInFirstBar; ++i)
            pFirst->AddChunk(
                new CClefChunk(NextObjectId(*GetScore()->GetIdCounter()), CClefChunk::KIND_TREBLE));
        if (bRequestRescan)
            GetQuavermont4App()->SetRescanRequested(true);
        return nRunResult;
    }

public:
    bool bRequestRescan = false;
    int nClefsInFirstBar = 0;
    INT_PTR nDialogAnswer = IDOK;
    bool bCancelPreparation = false;
};

} // namespace

TEST_F(DocTemplatesTest, RecognitionListsArePreparedAndCountOnlyPagesOfUsableResolution)
{
    ASSERT_TRUE(m_bStarted);
    WriteRecognitionPage(Path("p150.tif"), 150);
    WriteRecognitionPage(Path("p200.tif"), 200);
    WriteRecognitionPage(Path("p1200.tif"), 1200);
    CRecogList list;
    list.AddTail(new CRecogItem("Heading", 0, new CRecogList));
    list.AddTail(new CRecogItem(CString(Path("p150.tif").toUtf8().constData()), 1));
    ASSERT_TRUE(PrepareRecognitionList(list, nullptr));
    // The first pass holds only the heading and the 150 dpi page. With no usable page the largest
    // width remains at 0, so code that reads it has to be prepared for that.
    EXPECT_EQ(list.m_dMaxWidth, 0.0) << "a 150 dpi page does not count";
    list.AddTail(new CRecogItem(CString(Path("p200.tif").toUtf8().constData()), 1));
    list.AddTail(new CRecogItem(CString(Path("p1200.tif").toUtf8().constData()), 1));
    ASSERT_TRUE(PrepareRecognitionList(list, nullptr));
    // The stored resolution comes back within a dot per inch.
    EXPECT_NEAR(list.m_dMaxWidth, 1.0, 0.02);
    EXPECT_NEAR(list.m_dMaxHeight, 2.0, 0.04);
    // Measuring keeps no page in memory: the run loads each page when it takes it.
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(list.GetAt(i)->m_gearFile.m_pPage, nullptr) << i;

    // A heading and four pages are prepared directly, a heading and five behind a progress dialog.
    for (int nPages : { 4, 5 }) {
        ScoreDocRecognitionDoc doc;
        doc.pages.assign(std::size_t(nPages), Path("p200.tif"));
        ASSERT_NE(doc.BuildRecognitionList(), nullptr);
        EXPECT_EQ(doc.bWithProgress, nPages == 5) << nPages;
    }

    // A cancelled dialog or a cancelled preparation makes no list and no document, silently, and
    // gives up the flags the request set.
    constexpr DWORD kRequestFlags = 0x1 | 0x2 | 0x10 | 0x20 | 0x2000 | 0x8000;
    // The two ways to cancel differ in how far the request got: without a dialog answer nothing is
    // prepared, while in the second case the preparation starts once. Everything else must come
    // out the same, including the rescan request and the resolution decision, both of which were
    // set beforehand and have to be back at their neutral values.
    for (const bool bDialogCancelled : { true, false }) {
        ScoreDocRecognitionDoc doc;
        doc.pages.assign(2, Path("p200.tif"));
        doc.nDialogAnswer = bDialogCancelled ? IDCANCEL : IDOK;
        doc.bCancelPreparation = !bDialogCancelled;
        m_app->AddFlags(kRequestFlags);
        m_app->SetRescanRequested(true);
        m_app->SetResolutionDecision(2);
        EXPECT_EQ(doc.RecognizeIntoDocument(), 0) << bDialogCancelled;
        EXPECT_EQ(m_app->GetFlags() & kRequestFlags, 0u) << bDialogCancelled;
        EXPECT_FALSE(m_app->IsRescanRequested());
        EXPECT_EQ(m_app->GetResolutionDecision(), 0);
        EXPECT_EQ(doc.nPreparations, bDialogCancelled ? 0 : 1);
        EXPECT_EQ(doc.GetScore(), nullptr);
        EXPECT_EQ(doc.GetRecogList(), nullptr);
    }
}

TEST_F(DocTemplatesTest, RecognitionFillsANewDocumentNamedAfterTheHeadingAndCountsTheRun)
{
    ASSERT_TRUE(m_bStarted);
    // The proposed path of a recognised score is made of this folder and the heading of the list,
    // so "Sonatina" becomes Sonatina.zav in the temporary folder.
    GetSettingsApp()->SetHiddenString(266, CString(m_dir.path().toUtf8().constData()));
    const int nRuns = GetSettingsApp()->GetHiddenInt(264);
    struct CPlainView : CView
    {
        void OnDraw(CDC*) override { }
    };
    // A document that has no view yet takes no recognised score: it answers as a failed run.
    {
        m_app->AddFlags(kAppFlagStartRecognition);
        ScoreDocRecognitionDoc viewless;
        EXPECT_FALSE(viewless.OnNewDocument());
        EXPECT_EQ(m_app->GetFlags() & kAppFlagStartRecognition, 0u);
        EXPECT_TRUE(viewless.GetPathName().IsEmpty());
        // A run that leads to no document is not counted. The same number is expected again after
        // the failed run further down.
        EXPECT_EQ(GetSettingsApp()->GetHiddenInt(264), nRuns);
    }
    m_app->AddFlags(kAppFlagStartRecognition);
    ScoreDocRecognitionDoc doc;
    CPlainView view;
    // Adding a view is all that distinguishes this case from the one before it; the plain view
    // draws nothing. It is taken off again before the two local objects go, so neither is left
    // with a pointer to the other.
    doc.AddView(&view);
    ASSERT_TRUE(NewScoreAccepted(doc));
    EXPECT_EQ(m_app->GetFlags() & kAppFlagStartRecognition, 0u);
    EXPECT_TRUE(doc.m_bFromRecognition);
    ASSERT_NE(doc.GetScore(), nullptr);
    EXPECT_EQ(doc.GetScore()->GetPartCount(), 1);
    EXPECT_EQ(doc.GetMidi()->GetScore(), doc.GetScore());
    EXPECT_EQ(QString::fromUtf8(doc.GetPathName().GetString()), Path("Sonatina.zav"));
    EXPECT_EQ(GetSettingsApp()->GetHiddenInt(264), nRuns + 1);
    EXPECT_EQ(doc.GetRecogList(), nullptr);
    doc.RemoveView(&view);

    m_app->AddFlags(kAppFlagStartRecognition);
    ScoreDocRecognitionDoc failed;
    failed.nRunResult = 0;
    EXPECT_FALSE(failed.OnNewDocument());
    // The mark is already set when the run begins, and a failure does not take it back. The return
    // value tells success from failure, not this flag.
    EXPECT_TRUE(failed.m_bFromRecognition);
    EXPECT_EQ(GetSettingsApp()->GetHiddenInt(264), nRuns + 1);

    // A failed run whose page analysis asked for a rescan posts the scan command, which first
    // offers the scanner choice it was told to (setting 215) and clears that request.
    GetSettingsApp()->SetHiddenBool(215, true);
    m_app->AddFlags(kAppFlagScanningAvailable);
    ScoreDocRecognitionDoc rescan;
    rescan.nRunResult = 0;
    rescan.bRequestRescan = true;
    m_app->AddFlags(kAppFlagStartRecognition);
    // The request is only posted, because the document is still in the middle of its creation and
    // about to be discarded. The setting 215 is therefore still on here and goes off when the
    // event loop runs the scan command.
    EXPECT_FALSE(rescan.OnNewDocument());
    EXPECT_TRUE(GetSettingsApp()->GetHiddenBool(215)) << "posted, not yet run";
    // The scan command's dialogs (scanner choice, scan dialog) are closed through their windows.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* pModal = QApplication::activeModalWidget())
            pModal->close();
    });
    closer.start(20);
    DocTplSettle();
    closer.stop();
    EXPECT_FALSE(GetSettingsApp()->GetHiddenBool(215));
    m_app->ClearFlags(kAppFlagScanningAvailable);
}

TEST_F(DocTemplatesTest, RecognisedPagesPastWhatAScoreFileHoldsMakeNoDocumentAndSayWhy)
{
    ASSERT_TRUE(m_bStarted);
    m_app->AddFlags(kAppFlagStartRecognition);
    ScoreDocRecognitionDoc doc;
    // More symbols than one bar of a score file can hold. The score must be checked when the run
    // is over, as it would otherwise open and turn out impossible to save later; the message names
    // the bar, the staff, the part and the number.
    doc.nClefsInFirstBar = 17000;
    test::ModalCloser closer;
    EXPECT_FALSE(doc.OnNewDocument());
    ASSERT_TRUE(closer.acted());
    EXPECT_TRUE(
        closer.seenText().startsWith("The recognised pages make a score that one score file cannot "
                                     "hold; recognise them in several runs. Bar 1 of staff 1 in part 1 "
                                     "holds 17000 symbols"))
        << closer.seenText().toStdString();
}

namespace {

// Takes down what an update handler asks for without a menu or a button behind it. A command
// counts as enabled until a handler says otherwise, and -1 stands for a check mark nobody has set.
class AppCmdUI : public CCmdUI
{
public:
    void Enable(BOOL bOn) override { bEnabled = bOn != FALSE; }
    void SetCheck(int nCheck) override { nChecked = nCheck; }
    void SetRadio(BOOL bOn) override { bRadio = bOn != FALSE; }
    bool bEnabled = true;
    bool bRadio = false;
    int nChecked = -1;
};

// Counts the document updates that reach it.
class AppSpyView : public CView
{
public:
    void OnDraw(CDC*) override { }
    // The hint is not looked at: the test wants to know how often the views were told, not what.
    void OnUpdate(CView*, LPARAM, CObject*) override { ++nUpdates; }
    int nUpdates = 0;
};

// Triggers the action as a menu entry would, so the enabled state has its effect: a disabled
// command does nothing. The missing action is reported with its id.
void AppTrigger(int nCommandId)
{
    QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(nCommandId);
    ASSERT_NE(pAction, nullptr) << nCommandId;
    pAction->trigger();
}

} // namespace

TEST_F(DocTemplatesTest, ApplicationCommandsKeepTheOpenFilterAndTheirSwitches)
{
    ASSERT_TRUE(m_bStarted);
    // A typed open preselects its filter for the toolbar's plain open after it.
    AppTrigger(63528);
    AppTrigger(57601);
    AppTrigger(32914);
    // The first command asks with its own filter 0x8, the plain open that follows remembers it,
    // and the third brings its own choice of 0x0. The flag for the fixed type must not survive the
    // prompt, or the next plain open would be tied to it.
    EXPECT_EQ(m_app->openSelections, (std::vector<unsigned> { 0x8, 0x8, 0x0 }));
    EXPECT_EQ(m_app->GetFlags() & kAppFlagFixedTypeOpen, 0u);

    // Choosing the active time format changes nothing and refreshes no view; the other one is
    // stored, checked and shown by every document's views.
    CDocument spyDocument;
    spyDocument.SetAutoDelete(FALSE); // lives on this stack
    AppSpyView spyView;
    spyDocument.AddView(&spyView);
    // The document is hung into a template by hand, because the application finds the views to
    // refresh by going through its templates' documents. It is taken out again below before it
    // goes out of scope.
    m_app->GetTemplates()[0]->AddDocument(&spyDocument);
    GetSettingsApp()->SetHiddenInt(1282, 0);
    m_app->SetDisplayFormat(1282, 0);
    // Command 22417 stands for value 0, which is already in force, so the views are not bothered.
    // Command 22416 then stores 1, and the view hears about it exactly once.
    AppTrigger(22417);
    EXPECT_EQ(GetSettingsApp()->GetHiddenInt(1282), 0);
    EXPECT_EQ(spyView.nUpdates, 0);
    AppTrigger(22416);
    EXPECT_EQ(GetSettingsApp()->GetHiddenInt(1282), 1);
    EXPECT_EQ(spyView.nUpdates, 1);
    m_app->GetTemplates()[0]->RemoveDocument(&spyDocument);
    spyDocument.RemoveView(&spyView);
    AppCmdUI time;
    m_app->OnUpdateDisplayFormat(&time, 1282, 1);
    EXPECT_EQ(time.nChecked, 1);
    // Each format command stores its value; the menu checks the one of each pair in force.
    const struct
    {
        int nId;
        DWORD nSetting;
        int nValue;
        int nOtherId;
    } formats[] = {
        { 22417, 1282, 0, 22416 },
        { 22416, 1282, 1, 22417 },
        { 22414, 1283, 1, 22415 },
        { 22415, 1283, 0, 22414 },
    };
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    for (const auto& f : formats) {
        SCOPED_TRACE(f.nId);
        AppTrigger(f.nId);
        EXPECT_EQ(GetSettingsApp()->GetHiddenInt(f.nSetting), f.nValue);
        pManager->UpdateActions();
        EXPECT_TRUE(pManager->FindAction(f.nId)->isEnabled());
        EXPECT_TRUE(pManager->FindAction(f.nId)->isChecked());
        EXPECT_FALSE(pManager->FindAction(f.nOtherId)->isChecked());
    }

    // Scanning waits for a scanner; the scanner's own interface is refused with a message.
    m_app->ClearFlags(kAppFlagScanningAvailable);
    AppCmdUI scan;
    m_app->OnUpdateAcquire(&scan);
    EXPECT_FALSE(scan.bEnabled);
    GetSettingsApp()->SetHiddenBool(215, false);
    // Chooses the scanner's own interface, after which the acquire command can only answer with a
    // message. OnScanSI then switches back to the program's interface, and the radio mark follows.
    m_app->OnScanUI();
    AppCmdUI own;
    m_app->OnUpdateScanUI(&own);
    EXPECT_TRUE(own.bRadio);
    test::ModalCloser closer;
    m_app->OnAcquire();
    EXPECT_TRUE(closer.seenText().startsWith("Scan interface is not available."))
        << closer.seenText().toStdString();
    m_app->OnScanSI();
    m_app->OnUpdateScanUI(&own);
    EXPECT_FALSE(own.bRadio);

    // The factory reset only writes the request for the next start.
    const int nTimeFormat = GetSettingsApp()->GetHiddenInt(1282);
    // With the answer still at IDCANCEL, the question is put but no request is stored. The second
    // call, confirmed, writes a 1.
    m_app->OnResetToFactorySettings();
    EXPECT_EQ(m_app->GetProfileInt("ResetToFactoryDefault", "ResetToFactoryDefault", 0), 0);
    m_app->nResetAnswer = IDOK;
    {
        test::ModalCloser notice({}, 1000);
        m_app->OnResetToFactorySettings();
    }
    EXPECT_EQ(m_app->nResetQuestions, 2);
    EXPECT_EQ(m_app->GetProfileInt("ResetToFactoryDefault", "ResetToFactoryDefault", 0), 1);
    // Nothing is reset while the program runs, as a setting changed earlier in the test shows. The
    // request is taken back at the end, so it does not reach a later start on the same store.
    EXPECT_EQ(GetSettingsApp()->GetHiddenInt(1282), nTimeFormat);
    m_app->WriteProfileInt("ResetToFactoryDefault", "ResetToFactoryDefault", 0);
}

TEST_F(DocTemplatesTest, HelpAndSetupCommandsOpenTheirFileOrSayWhyNot)
{
    ASSERT_TRUE(m_bStarted);
    // With no Manuals folder beside the program, and no server behind them, each command says so.
    // The manuals folder beside a program of this test's own, so that tests in other processes
    // never see the manuals this one writes.
    m_app->SetProgramFolder(CString(m_dir.path().toUtf8().constData()));
    // The folder name ends with a separator, as the file names are simply appended to it here and
    // in the messages. It is not created until later in the test, so that the manuals are missing
    // at first.
    const QString folder = m_app->GetManualsFolder().ToQString();
    const struct
    {
        int nId;
        QString text;
    } messages[] = {
        { 64773, "Quick-keys Map PDF not found in " + folder + " directory" },
        { 335, "Manual not found in " + folder + " directory" },
        { 396, "Quick Reference Manual not found" },
        { 336, "Checking for updates is not available" },
        { 356, "this build of Quavermont has no web address" },
        { 397, "this build of Quavermont has no web address" },
        { 331, "this build of Quavermont has no web address" },
    };
    for (const auto& c : messages) {
        SCOPED_TRACE(c.nId);
        test::ModalCloser closer;
        AppTrigger(c.nId);
        EXPECT_TRUE(closer.seenText().startsWith(c.text) || closer.seenText().contains(c.text))
            << closer.seenText().toStdString();
    }
    EXPECT_TRUE(m_app->desktopFiles.isEmpty());

    // Audio set-up would run a script: the script runner's making, run and end each say so.
    {
        QStringList texts;
        // Remembers the last box seen, since the timer fires several times while one box is up and
        // its text should be taken once. The guarded pointer turns null when the box is deleted,
        // so a new box is recognised even if it happens to get the same address.
        QPointer<QWidget> pLastBox;
        QTimer closeEveryBox;
        QObject::connect(&closeEveryBox, &QTimer::timeout, [&] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!pBox || pBox == pLastBox)
                return;
            pLastBox = pBox;
            texts << pBox->text();
            test::ModalCloser::closeWidget(pBox);
        });
        closeEveryBox.start(10);
        AppTrigger(32769);
        const QString box = QStringLiteral("Not implemented yet. ");
        // Three boxes with the same text, one for each step of the script runner: making it,
        // running it and ending it.
        EXPECT_EQ(texts, (QStringList { box, box, box }));
    }

    // Print Setup shows the page setup dialog.
    {
        test::ModalCloser closer;
        AppTrigger(57606);
        EXPECT_TRUE(closer.acted());
    }
    EXPECT_NE(m_app->GetPrinterSetup(), nullptr);

    // A manual that is there opens with the desktop's program, without a message.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString guide = folder + "Quavermont_User_Guide.pdf";
    DocTplWriteFile(guide, QByteArray("%PDF-1.4\n"));
    {
        test::ModalCloser closer({}, 500);
        AppTrigger(335);
        EXPECT_FALSE(closer.acted()) << closer.seenText().toStdString();
    }
    // Exactly one entry: the failed attempts above were stopped before they reached the desktop.
    EXPECT_EQ(m_app->desktopFiles, QStringList { guide });
    QFile::remove(guide);
}

TEST_F(DocTemplatesTest, FirstRunOffersAskOneAfterTheOtherAndYesOpensTheirManual)
{
    ASSERT_TRUE(m_bStarted);
    // Both offers were switched off in the seeded store to keep the start quiet, and are switched
    // on here to be asked for.
    GetSettingsApp()->SetHiddenBool(82, true);
    GetSettingsApp()->SetHiddenBool(8367, true);
    // The manuals folder beside a program of this test's own, so that tests in other processes
    // never see the manuals this one writes.
    m_app->SetProgramFolder(CString(m_dir.path().toUtf8().constData()));
    const QString folder = m_app->GetManualsFolder().ToQString();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString map = folder + "Quavermont_Quick-keys_Map.pdf";
    DocTplWriteFile(map, QByteArray("%PDF-1.4\n"));
    // Every box is answered Yes (or closed); no box may open over another.
    QStringList seen;
    int nMostAtOnce = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // Counts the dialogs that are visible at the same moment, each time the timer fires, and
        // keeps the maximum. With the offers coming one after the other it has to stay at 1.
        int nOpen = 0;
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            nOpen += qobject_cast<QDialog*>(pWidget) && pWidget->isVisible() ? 1 : 0;
        nMostAtOnce = std::max(nMostAtOnce, nOpen);
        QWidget* pModal = QApplication::activeModalWidget();
        // Plain message boxes are noted and closed. The offers themselves are dialogs of another
        // class; their text is put together from their labels and their Ok button is pressed,
        // which here means Yes.
        if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
            seen << pBox->text();
            pBox->close();
        } else if (pModal) {
            // The offers are checked message boxes: their first button answers Yes.
            QStringList texts;
            for (QLabel* pLabel : pModal->findChildren<QLabel*>())
                texts << pLabel->text();
            seen << texts.join(' ');
            auto* pButtons = pModal->findChild<QDialogButtonBox*>();
            if (pButtons && pButtons->button(QDialogButtonBox::Ok))
                pButtons->button(QDialogButtonBox::Ok)->click();
            else
                pModal->close();
        }
    });
    answer.start(20);
    m_app->AskStartupOffers();
    answer.stop();
    // Three windows from two offers: the user guide is offered and accepted but its file is
    // missing, which brings the message as the second one, then follows the offer of the key map.
    // That file exists, so it goes to the desktop without another window.
    ASSERT_EQ(seen.size(), 3) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen[0].contains("User Guide"));
    EXPECT_TRUE(seen[1].startsWith("Manual not found in " + folder));
    EXPECT_TRUE(seen[2].contains("Quick-keys Map"));
    EXPECT_EQ(nMostAtOnce, 1);
    EXPECT_EQ(m_app->desktopFiles, QStringList { map });
    QFile::remove(map);
}

TEST_F(DocTemplatesTest, CopyOfOnePartKeepsThatPartAndTheDocumentProperties)
{
    ASSERT_TRUE(m_bStarted);
    const QString source = Path("props.zav");
    {
        CStandaloneScoreDocument owner;
        CScore score;
        score.SetOwner(&owner);
        owner.SetScore(&score);
        for (int i = 0; i < 3; ++i)
            score.AddNewPart();
        // The property is written into the file by way of its owner, so it reaches the opened
        // document, and from there the copy, as part of the saved data.
        owner.SetPropertyInt(8242, 7); // the number of the first bar
        ASSERT_TRUE(score.SaveToFile(CString(source.toUtf8().constData())));
    }
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(Open(source));
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    ASSERT_EQ(pDoc->GetPropertyInt(8242), 7);
    auto* pTemplate
        = dynamic_cast<CQuavermontMultiDocTemplate*>(m_app->GetTemplateByMask(kTemplateMaskScore));
    ASSERT_NE(pTemplate, nullptr);
    // The index counts from 0, so this is the second of three parts. The copy gets a single part,
    // a new object and not the same pointer, while the source keeps its three.
    CPart* pSecond = pDoc->GetScore()->GetPart(1);
    CQuavermont4Doc* pCopy = pTemplate->OpenCopyOfDocument(pDoc, pSecond);
    ASSERT_NE(pCopy, nullptr);
    DocTplSettle();
    ASSERT_TRUE(pCopy->OwnsScore());
    ASSERT_EQ(pCopy->GetScore()->GetPartCount(), 1);
    EXPECT_NE(pCopy->GetScore()->GetPart(0), pSecond);
    EXPECT_EQ(pCopy->GetPropertyInt(8242), 7);
    EXPECT_TRUE(pCopy->OwnsMidi());
    EXPECT_EQ(pDoc->GetScore()->GetPartCount(), 3);

    // "Apply to New" makes the same copy, each under an untitled name of its own.
    CQuavermont4Doc* pApplied = CQuavermont4Doc::OpenNewDocumentFor(*pDoc, *pSecond);
    ASSERT_NE(pApplied, nullptr);
    DocTplSettle();
    ASSERT_EQ(pApplied->GetScore()->GetPartCount(), 1);
    EXPECT_EQ(pApplied->GetPropertyInt(8242), 7);
    EXPECT_NE(pApplied->GetTitle(), pCopy->GetTitle());
    CQuavermont4Doc* pNext = pTemplate->OpenCopyOfDocument(pDoc, nullptr);
    ASSERT_NE(pNext, nullptr);
    DocTplSettle();
    EXPECT_NE(pNext->GetTitle(), pApplied->GetTitle());
}

TEST_F(DocTemplatesTest, CopyWithoutDocumentOrFrameIsReportedAndLeavesNothingOpen)
{
    ASSERT_TRUE(m_bStarted);
    const QString source = Path("copy-source.zav");
    {
        CStandaloneScoreDocument owner;
        CScore score;
        score.SetOwner(&owner);
        owner.SetScore(&score);
        for (int i = 0; i < 2; ++i)
            score.AddNewPart();
        ASSERT_TRUE(score.SaveToFile(CString(source.toUtf8().constData())));
    }
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(Open(source));
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    // Taken after the source was opened, so the count covers it. The failed copies must bring the
    // number back to exactly this.
    const int nOpen = m_app->CountDocuments(kTemplateMaskScore);

    // A template whose document class cannot be made, and one whose frame gets no view.
    CQuavermontMultiDocTemplate noDocument(
        129, nullptr, RUNTIME_CLASS(CEMFFrame), RUNTIME_CLASS(CQuavermont4View));
    CQuavermontMultiDocTemplate noFrame(
        129, RUNTIME_CLASS(CQuavermont4Doc), RUNTIME_CLASS(CEMFFrame), RUNTIME_CLASS(CScrollView));
    // Either failure comes at a different point, one before a document exists and one after it has
    // been made and filled. In the second case the document has to be removed again, which the
    // count of the template shows.
    for (CQuavermontMultiDocTemplate* pTemplate : { &noDocument, &noFrame }) {
        test::ModalCloser closer;
        EXPECT_EQ(pTemplate->OpenCopyOfDocument(pDoc, nullptr), nullptr);
        EXPECT_TRUE(closer.acted()) << "the failure is shown";
        DocTplSettle();
        EXPECT_EQ(pTemplate->GetDocumentCount(), 0);
    }
    EXPECT_EQ(m_app->CountDocuments(kTemplateMaskScore), nOpen);
    EXPECT_EQ(pDoc->GetScore()->GetPartCount(), 2);
}

TEST_F(DocTemplatesTest, DocumentPropertiesKeepTheirStreamFormAndStayOutOfTheProgramSettings)
{
    ASSERT_TRUE(m_bStarted);
    // Gives the property block as raw bytes. The writer works in memory, so two documents can be
    // compared without files.
    const auto bytesOf = [](const IScoreDocument& doc) {
        CZAVWriter writer;
        doc.WriteProperties(writer);
        return QByteArray(reinterpret_cast<const char*>(writer.GetData()), int(writer.GetLength()));
    };
    CQuavermont4Doc doc;
    doc.SetAutoDelete(FALSE);
    // Values of a document nobody has touched. An id the document does not know, such as 1, gives
    // -1 instead of an error, so a caller cannot tell it from a stored -1.
    EXPECT_EQ(doc.GetPropertyInt(8299), 2);
    EXPECT_EQ(doc.GetPropertyInt(8324), 5);
    EXPECT_EQ(doc.GetPropertyInt(8322), 0);
    EXPECT_EQ(doc.GetPropertyInt(8242), 1);
    EXPECT_EQ(doc.GetPropertyInt(1), -1);
    const int nProgramFirstBar = GetSettingsApp()->GetDialogInt(8242);
    ASSERT_TRUE(doc.SetDialogInt(8242, 9));
    ASSERT_TRUE(doc.SetHiddenInt(8299, 0));
    EXPECT_EQ(GetSettingsApp()->GetDialogInt(8242), nProgramFirstBar);

    // The maps' stream is what the score file's property block carries, unchanged both ways.
    const QByteArray written = bytesOf(doc);
    CZAVWriter source;
    doc.WriteProperties(source);
    CStandaloneScoreDocument kept;
    CZAVReader keptReader(source, nullptr);
    ASSERT_TRUE(kept.ReadProperties(keptReader));
    EXPECT_EQ(kept.GetPropertyInt(8242), 9);
    EXPECT_EQ(bytesOf(kept), written);
    CQuavermont4Doc back;
    back.SetAutoDelete(FALSE);
    CZAVWriter keptForm;
    kept.WriteProperties(keptForm);
    CZAVReader backReader(keptForm, nullptr);
    ASSERT_TRUE(back.ReadProperties(backReader));
    EXPECT_EQ(back.GetPropertyInt(8242), 9);
    EXPECT_EQ(back.GetPropertyInt(8299), 0);
    EXPECT_EQ(bytesOf(back), written);
}

namespace {

// Starts with -1 in both fields, so a test can see whether a handler said anything: -1 means
// untouched, 0 off and 1 on.
class ScoreDocCmdUI : public CCmdUI
{
public:
    void Enable(BOOL bOn) override { nEnabled = bOn ? 1 : 0; }
    void SetCheck(int nCheck) override { nChecked = nCheck; }
    int nEnabled = -1;
    int nChecked = -1;
};

// The document's handler of the command: runs its update on the document.
ScoreDocCmdUI ScoreDocUpdate(int nCommandId, CQuavermont4Doc& doc)
{
    ScoreDocCmdUI ui;
    ui.m_nID = UINT(nCommandId);
    QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(nCommandId);
    if (!pAction)
        return ui;
    for (const TCommandHandler& handler : pAction->GetHandlers())
        if (handler.level == kCommandLevelDocument && handler.isTarget(&doc)) {
            if (handler.update)
                handler.update(&doc, &ui);
            break;
        }
    return ui;
}

// Chooses the handler like ScoreDocUpdate but runs its command. The enabled state is not
// consulted, so tests can call a disabled command and see that the document itself refuses to act.
// Finding no handler is a failure, not a silent return.
void ScoreDocRun(int nCommandId, CQuavermont4Doc& doc)
{
    QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(nCommandId);
    ASSERT_NE(pAction, nullptr);
    for (const TCommandHandler& handler : pAction->GetHandlers())
        if (handler.level == kCommandLevelDocument && handler.isTarget(&doc)) {
            handler.command(&doc);
            return;
        }
    ADD_FAILURE() << "no document handler for " << nCommandId;
}

} // namespace

TEST_F(DocTemplatesTest, AnOpenedScoreBuildsItsMidiDataWhenFirstNeededAndPlaysItsEditsAllTheSame)
{
    ASSERT_TRUE(m_bStarted);
    CStandaloneScoreDocument standalone;
    std::unique_ptr<CScore> pSource = test::MakeLargeScore(standalone, 2, 8);
    for (int s = 0; s < 2; ++s)
        test::AddFixtureBeamGroups(*pSource, pSource->GetPart(0)->GetSystemManager()->GetStaff(s), 2, s == 0);
    const QString path = Path("played.zav");
    ASSERT_TRUE(pSource->SaveToFile(path.toUtf8().constData()));
    int nExports = 0;
    // Writes the document's MIDI data into a new numbered file each time and returns the bytes.
    // Quiet saving avoids the question about articulations, and as a MIDI export it leaves path
    // and modified state of a score document alone. Comparing two exports compares what would be
    // played.
    const auto exported = [&](CQuavermont4Doc& doc) {
        const QString file = Path(QString("export%1.mid").arg(++nExports).toUtf8().constData());
        EXPECT_TRUE(doc.SaveDocumentAs(file.toUtf8().constData(), kSaveKindMidi1, true));
        return DocTplReadFile(file);
    };
    // Takes the first chord in the fourth bar of the top staff whose first voice has a stem. Two
    // documents read from the same file give corresponding stems, so the same edit can be made in
    // both. It returns null if there is no such chord, which the test checks before editing.
    const auto firstStem = [](CQuavermont4Doc& doc) -> CStemChunk* {
        for (CMeasureChunk* pChunk :
            doc.GetScore()->GetPart(0)->GetSystemManager()->GetStaff(0)->GetMeasure(3)->GetChunks())
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                if (auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(0)))
                    return pStem;
        return nullptr;
    };
    // An edit: a note added to a chord and the default tempo changed, in one group.
    const auto edit = [&](CQuavermont4Doc& doc) {
        CEditTransaction& transaction = *doc.GetEditTransaction();
        transaction.BeginGroup(44050);
        transaction.Execute(std::make_unique<COpNoteIns>(firstStem(doc), transaction.NewObjectId()));
        transaction.EndGroup();
        doc.GetScore()->ChangeDefaultTempo(&transaction, 4, 0, 150);
    };

    CQuavermont4Doc built;
    built.SetAutoDelete(FALSE);
    ASSERT_TRUE(built.OnOpenDocument(path.toUtf8().constData()));
    // The sequence matters: the pending state is read before anything asks for the MIDI data.
    // Owning the data and offering playback must already be answered with yes, while GetMidi() is
    // the call that finally builds it.
    ASSERT_TRUE(built.IsMidiPending()) << "opening builds no MIDI data";
    EXPECT_TRUE(built.OwnsMidi());
    EXPECT_EQ(ScoreDocUpdate(32869, built).nEnabled, 1) << "play is offered";
    EXPECT_TRUE(built.IsMidiPending()) << "the command's state builds nothing";
    ASSERT_NE(built.GetMidi(), nullptr);
    EXPECT_FALSE(built.IsMidiPending());
    EXPECT_EQ(built.GetMidi()->GetScore(), built.GetScore());
    const QByteArray untouched = exported(built);
    ASSERT_FALSE(untouched.isEmpty());
    ASSERT_NE(firstStem(built), nullptr);
    edit(built);

    // Edited before anything asked for its MIDI data, a score plays as one whose data was there.
    CQuavermont4Doc edited;
    edited.SetAutoDelete(FALSE);
    ASSERT_TRUE(edited.OnOpenDocument(path.toUtf8().constData()));
    ASSERT_TRUE(edited.IsMidiPending());
    // The data has to be there before the first change, so the edit can be applied to it in the
    // same way as to a document that was played before. Building it afterwards could give
    // different results for the two documents, which the comparison of the exports would show.
    edit(edited);
    EXPECT_FALSE(edited.IsMidiPending()) << "an edit builds the data first";
    const QByteArray afterEdit = exported(built);
    EXPECT_NE(afterEdit, untouched);
    EXPECT_EQ(exported(edited), afterEdit);
    ASSERT_TRUE(edited.GetUndoStack().Undo());
    ASSERT_TRUE(edited.GetUndoStack().Undo());
    EXPECT_EQ(exported(edited), untouched);

    // Closed unplayed, a document builds nothing on its way out.
    CQuavermont4Doc closed;
    closed.SetAutoDelete(FALSE);
    ASSERT_TRUE(closed.OnOpenDocument(path.toUtf8().constData()));
    // Discards the contents while the data is still pending. The pending mark must go as well, as
    // the GetMidi() call after it would otherwise try to build from a score that no longer exists.
    closed.DeleteContents();
    EXPECT_FALSE(closed.IsMidiPending());
    EXPECT_EQ(closed.GetMidi(), nullptr);
}

TEST_F(DocTemplatesTest, AutomaticDrumTrackNeedsPlayedDrumNotesAndStartsFromTheDocumentsPattern)
{
    ASSERT_TRUE(m_bStarted);
    CQuavermont4Doc midiless;
    midiless.SetAutoDelete(FALSE);
    EXPECT_EQ(ScoreDocUpdate(22466, midiless).nEnabled, 0);
    {
        // The handler is called directly although the command is disabled, and has to return by
        // itself without showing its dialog.
        test::ModalCloser none;
        ScoreDocRun(22466, midiless);
        EXPECT_FALSE(none.acted()) << "no dialog without MIDI data";
    }
    CQuavermont4Doc scored;
    scored.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(scored));
    EXPECT_EQ(ScoreDocUpdate(22466, scored).nEnabled, 0) << "no drum notes";

    // A drum pattern document of two bars plays drum notes.
    CDrumData& pattern = m_app->GetDrumTrackSettings().pattern;
    // The pattern is shared by the application, so it is emptied before being filled and again
    // after the document was made. The second time also shows that the dialog takes its values
    // from the document.
    pattern = CDrumData();
    pattern.SetName("Shuffle");
    pattern.SetStyle(2);
    pattern.AddEvent(TDrumEvent { 0, 0, 0, 36, 500, 100 });
    pattern.AddEvent(TDrumEvent { 1, 0, 0, 38, 500, 100 });
    m_app->AddFlags(kAppFlagDrumTrackSettings);
    CQuavermont4Doc drums;
    drums.SetAutoDelete(FALSE);
    ASSERT_TRUE(drums.OnNewDocument());
    pattern = CDrumData();
    EXPECT_EQ(ScoreDocUpdate(22466, drums).nEnabled, 1);

    // The dialog starts from the document's pattern; cancelled, the pattern stays.
    QString name;
    int nLength = 0;
    // Starts outside the valid range, so a combo box that was not found cannot pass for the first
    // entry.
    int nStyle = -1;
    {
        test::ModalCloser cancel([&](QWidget* modal) {
            if (auto* pEdit = modal->findChild<QLineEdit*>("nameEdit"))
                name = pEdit->text();
            if (auto* pSpin = modal->findChild<QSpinBox*>("lengthSpin"))
                nLength = pSpin->value();
            if (auto* pCombo = modal->findChild<QComboBox*>("styleCombo"))
                nStyle = pCombo->currentIndex();
            // Cancels after reading the three fields. Two bars come from the events in bars 0 and
            // 1, and the style is the index 2 set above.
            test::ModalCloser::closeWidget(modal);
        });
        ScoreDocRun(22466, drums);
        EXPECT_TRUE(cancel.acted());
    }
    EXPECT_EQ(name, QString("Shuffle"));
    EXPECT_EQ(nLength, 2);
    EXPECT_EQ(nStyle, 2);
    EXPECT_EQ(drums.GetDrumPattern().GetName(), CString("Shuffle"));
}

TEST_F(DocTemplatesTest, ADocumentLeftWithOnlyTheMidiConsoleLetsTheConsoleGo)
{
    ASSERT_TRUE(m_bStarted);
    struct CPlainView : CView
    {
        void OnDraw(CDC*) override { }
    };
    CQuavermont4Doc doc;
    doc.SetAutoDelete(FALSE);
    m_app->AddFlags(kAppFlagNewMidi);
    ASSERT_TRUE(doc.OnNewDocument());
    CPlainView view;
    doc.AddView(&view);
    {
        CMidiConsole console(doc.GetMidi());
        // Counts by walking the list of views; the counter goes up once per view fetched.
        auto views = [&] {
            int nCount = 0;
            for (POSITION pos = doc.GetFirstViewPosition(); pos; ++nCount)
                doc.GetNextView(pos);
            return nCount;
        };
        ASSERT_EQ(views(), 2) << "the console's proxy joined the view";
        // The real view leaves first, with the console still open. The proxy is no reason to keep
        // a document alive, so it has to go too, and its pointer to the document is cleared.
        doc.RemoveView(&view);
        EXPECT_EQ(views(), 0) << "the proxy left with the last real view";
        EXPECT_EQ(console.GetProxy()->GetDocument(), nullptr);
    }
    DocTplSettle();
}

TEST_F(DocTemplatesTest, ADocumentLeftWithOnlyTheMidiConsoleClosesAndTheConsoleWithIt)
{
    ASSERT_TRUE(m_bStarted);
    struct CPlainView : CView
    {
        void OnDraw(CDC*) override { }
    };
    // Reports its own destruction through a variable outside the object, as the object cannot be
    // asked once it has deleted itself.
    struct CWatchedDoc : CQuavermont4Doc
    {
        explicit CWatchedDoc(bool& bDeleted)
            : m_bDeleted(bDeleted)
        {
        }
        ~CWatchedDoc() override { m_bDeleted = true; }
        bool& m_bDeleted;
    };
    bool bDeleted = false;
    // Allocated with new and left with its automatic deletion on, in contrast to most documents in
    // these tests, because the deletion is what is being tested. pDoc is therefore invalid after
    // the last view has been removed.
    auto* pDoc = new CWatchedDoc(bDeleted);
    m_app->AddFlags(kAppFlagNewMidi);
    ASSERT_TRUE(pDoc->OnNewDocument());
    CPlainView view;
    pDoc->AddView(&view);
    ASSERT_TRUE(ToggleMidiConsole(pDoc->GetMidi()));
    ASSERT_NE(CMidiConsole::GetConsole(), nullptr);
    ASSERT_EQ(CMidiConsole::GetConsole()->GetProxy()->GetDocument(), pDoc);
    // The document deletes itself: it is not used after the last real view leaves.
    pDoc->RemoveView(&view);
    EXPECT_TRUE(bDeleted) << "the document closed like one without views";
    EXPECT_EQ(CMidiConsole::GetConsole(), nullptr) << "the console let go of the closed document's MIDI";
    DocTplSettle();
}

TEST_F(DocTemplatesTest, TheMidiConsoleOpensOnADocumentThatHasNoViewYet)
{
    ASSERT_TRUE(m_bStarted);
    CQuavermont4Doc doc;
    doc.SetAutoDelete(FALSE);
    m_app->AddFlags(kAppFlagNewMidi);
    ASSERT_TRUE(doc.OnNewDocument());
    CMidi* pMidi = doc.GetMidi();
    ASSERT_NE(pMidi, nullptr);
    // The console's proxy is the document's only view: the document must keep its MIDI and the console.
    ASSERT_TRUE(ToggleMidiConsole(pMidi));
    CMidiConsole* pConsole = CMidiConsole::GetConsole();
    ASSERT_NE(pConsole, nullptr);
    EXPECT_EQ(doc.GetMidi(), pMidi);
    EXPECT_EQ(pConsole->GetMidi(), pMidi);
    EXPECT_EQ(pConsole->GetProxy()->GetDocument(), &doc);
    // The return value tells whether a console is open after the call, so closing gives false.
    EXPECT_FALSE(ToggleMidiConsole(pMidi)) << "a second toggle closes it";
    EXPECT_EQ(CMidiConsole::GetConsole(), nullptr);
    DocTplSettle();
}

TEST_F(DocTemplatesTest, ThePlaybackRangeWindowClosesWithTheMidiItShowsAndStaysForAnother)
{
    ASSERT_TRUE(m_bStarted);
    // Held by pointer so that it can be destroyed in the middle of the test, while the other
    // document lives until the end.
    auto pShown = std::make_unique<CQuavermont4Doc>();
    pShown->SetAutoDelete(FALSE);
    CQuavermont4Doc other;
    other.SetAutoDelete(FALSE);
    for (CQuavermont4Doc* pDoc : { pShown.get(), &other }) {
        m_app->AddFlags(kAppFlagNewMidi);
        ASSERT_TRUE(pDoc->OnNewDocument());
        ASSERT_NE(pDoc->GetMidi(), nullptr);
    }
    // Another document going leaves the window on the MIDI it shows.
    CMidiPlayRangeDialog::ShowFor(pShown->GetMidi());
    ASSERT_NE(CMidiPlayRangeDialog::GetOpen(), nullptr);
    // Deletes the MIDI data of the document that is not shown. The window must compare whose data
    // is going before it closes.
    other.DeleteContents();
    ASSERT_NE(CMidiPlayRangeDialog::GetOpen(), nullptr);
    EXPECT_EQ(CMidiPlayRangeDialog::GetOpen()->GetMidi(), pShown->GetMidi());
    // The document whose MIDI it shows going closes it.
    pShown.reset();
    EXPECT_EQ(CMidiPlayRangeDialog::GetOpen(), nullptr);
    DocTplSettle();
}

TEST_F(DocTemplatesTest, DocumentCommandsSitBetweenViewAndFrameHandlersAndNeedMidiToPlay)
{
    ASSERT_TRUE(m_bStarted);
    const int playback[] = { 32869, 32870, 32871 };
    for (int nId : { 32869, 32870, 32871, 32922, 33134, 22442, 33176, 22459, 32800, 32794 }) {
        SCOPED_TRACE(nId);
        QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(nId);
        ASSERT_NE(pAction, nullptr);
        int nLastLevel = -1;
        bool bDocument = false;
        for (const TCommandHandler& handler : pAction->GetHandlers()) {
            // Levels may repeat but must not fall from one handler to the next, since the order of
            // the list is the order in which handlers are asked. At least one of them has to be at
            // document level.
            EXPECT_GE(handler.level, nLastLevel) << "handlers out of level order";
            nLastLevel = handler.level;
            bDocument = bDocument || handler.level == kCommandLevelDocument;
        }
        EXPECT_TRUE(bDocument);
    }

    // Without a MIDI document every playback command is disabled and does nothing.
    CQuavermont4Doc midiless;
    midiless.SetAutoDelete(FALSE);
    for (int nId : playback) {
        SCOPED_TRACE(nId);
        EXPECT_EQ(ScoreDocUpdate(nId, midiless).nEnabled, 0);
        // Run although disabled, to show that the command neither crashes nor creates MIDI data
        // along the way.
        ScoreDocRun(nId, midiless);
        EXPECT_EQ(midiless.GetMidi(), nullptr);
    }
    ScoreDocRun(32922, midiless);
    CQuavermont4Doc scored;
    scored.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(scored));
    for (int nId : playback)
        EXPECT_EQ(ScoreDocUpdate(nId, scored).nEnabled, 1) << nId;

    // Recording is always disabled; karaoke needs MIDI data.
    for (CQuavermont4Doc* pDoc : { &midiless, &scored })
        for (int nId : { 22442, 33176, 22459 })
            EXPECT_EQ(ScoreDocUpdate(nId, *pDoc).nEnabled, 0) << nId;
    EXPECT_EQ(ScoreDocUpdate(33134, midiless).nEnabled, 0);
    EXPECT_EQ(ScoreDocUpdate(33134, scored).nEnabled, 1);

    // Swing and randomizer flip their document property, twice back to clear; inert without MIDI.
    // The MIDI document plays the matching style while the property is set.
    const struct
    {
        int nCommand;
        UINT nProperty;
        int nStyle;
    } styles[]
        = { { 32794, 8322, CMidiNoteGroup::KIND_SWING }, { 32800, 8323, CMidiNoteGroup::KIND_RANDOM } };
    // The document without MIDI data goes first and must stay unchanged. On the scored one the
    // command is run twice: on, with property, style and check mark all present, and off again
    // with all three gone.
    for (const auto& c : styles) {
        SCOPED_TRACE(c.nCommand);
        ScoreDocRun(c.nCommand, midiless);
        EXPECT_EQ(midiless.GetPropertyInt(c.nProperty), 0);
        EXPECT_EQ(ScoreDocUpdate(c.nCommand, midiless).nEnabled, 0);
        ScoreDocRun(c.nCommand, scored);
        EXPECT_EQ(scored.GetPropertyInt(c.nProperty), 1);
        EXPECT_NE(scored.GetMidi()->GetStyles().FindStyle(c.nStyle), nullptr);
        const ScoreDocCmdUI ui = ScoreDocUpdate(c.nCommand, scored);
        EXPECT_EQ(ui.nEnabled, 1);
        EXPECT_EQ(ui.nChecked, 1);
        ScoreDocRun(c.nCommand, scored);
        EXPECT_EQ(scored.GetPropertyInt(c.nProperty), 0);
        EXPECT_EQ(ScoreDocUpdate(c.nCommand, scored).nChecked, 0);
        EXPECT_EQ(scored.GetMidi()->GetStyles().FindStyle(c.nStyle), nullptr);
    }
    // The randomizer takes its amounts from the document's properties.
    scored.SetDialogInt(8324, 7);
    scored.SetDialogInt(8326, 30);
    ScoreDocRun(32800, scored);
    auto* pRandom = dynamic_cast<CMidiRandomStyle*>(
        scored.GetMidi()->GetStyles().FindStyle(CMidiNoteGroup::KIND_RANDOM));
    ASSERT_NE(pRandom, nullptr);
    EXPECT_EQ(pRandom->GetTimeRange(), 7);
    EXPECT_EQ(pRandom->GetVelocityRange(), 30);
    scored.SetDialogInt(8324, 12);
    scored.ApplyPerformanceStyles();
    EXPECT_EQ(scored.GetMidi()->GetStyles().FindStyle(CMidiNoteGroup::KIND_RANDOM), pRandom)
        << "kept, not replaced";
    EXPECT_EQ(pRandom->GetTimeRange(), 12);

    // On a document of MIDI data only both stay disabled, checked while their property is set.
    CQuavermont4Doc midiOnly;
    midiOnly.SetAutoDelete(FALSE);
    const QString midiPath = Path("styles.mid");
    DocTplWriteFile(midiPath, ScoreDocTinyMidi());
    ASSERT_TRUE(midiOnly.OnOpenDocument(midiPath.toUtf8().constData()));
    for (const auto& c : styles) {
        SCOPED_TRACE(c.nCommand);
        EXPECT_EQ(ScoreDocUpdate(c.nCommand, midiOnly).nEnabled, 0);
        EXPECT_EQ(ScoreDocUpdate(c.nCommand, midiOnly).nChecked, 0);
        // The command is called past its disabled state. The property does flip and the check mark
        // follows it, but the command remains disabled.
        ScoreDocRun(c.nCommand, midiOnly);
        EXPECT_EQ(midiOnly.GetPropertyInt(c.nProperty), 1);
        EXPECT_EQ(ScoreDocUpdate(c.nCommand, midiOnly).nEnabled, 0);
        EXPECT_EQ(ScoreDocUpdate(c.nCommand, midiOnly).nChecked, 1);
    }
}

TEST_F(DocTemplatesTest, ADocumentCommandIsAskedAfterTheViewsAndBeforeTheFramesTheLatestFirst)
{
    ASSERT_TRUE(m_bStarted);
    QMQtActionManager& manager = *QMQtActionManager::Instance();
    const int nId = 65031; // no command of the program
    ASSERT_EQ(manager.FindAction(nId), nullptr);
    // Shared, since the two registered functions stay with the action manager after the test's
    // local variables are gone. Each holds a reference of its own, so the vector remains valid for
    // them.
    auto ran = std::make_shared<std::vector<int>>();
    const auto none = [](CObject*) { return false; };
    // Registered out of order on purpose, the frame before the view, and both before the document
    // handlers. The list below must come out sorted by level all the same.
    manager.AddCommandHandler(nId, kCommandLevelMainFrame, none, [](CObject*) {});
    manager.AddCommandHandler(nId, kCommandLevelView, none, [](CObject*) {});
    RegisterDocumentCommand(manager, nId, [ran](CQuavermont4Doc*) { ran->push_back(1); });
    RegisterDocumentCommand(
        manager, nId, [ran](CQuavermont4Doc*) { ran->push_back(2); },
        [](CQuavermont4Doc*, CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); });
    const QMQtAction* pAction = manager.FindAction(nId);
    ASSERT_NE(pAction, nullptr);
    std::vector<int> levels;
    for (const TCommandHandler& handler : pAction->GetHandlers())
        levels.push_back(handler.level);
    EXPECT_EQ(levels,
        (std::vector<int> {
            kCommandLevelView, kCommandLevelDocument, kCommandLevelDocument, kCommandLevelMainFrame }));

    CQuavermont4Doc doc;
    doc.SetAutoDelete(FALSE);
    ScoreDocRun(nId, doc);
    // Within one level the latest registration is placed first and ends the search, so the earlier
    // one is not run in addition. This allows a handler to be overridden without removing the old
    // one.
    EXPECT_EQ(*ran, std::vector<int> { 2 }) << "the later registration answers";
    EXPECT_EQ(ScoreDocUpdate(nId, doc).nEnabled, 0);
    // The earlier one, registered without an update handler, has the default one: it never
    // disables the command.
    ScoreDocCmdUI ui;
    ui.m_nID = UINT(nId);
    // Position 2 of the four: the view handler is at 0, the later document handler at 1, the
    // earlier one at 2 and the frame's at 3.
    const TCommandHandler& earlier = pAction->GetHandlers()[2];
    ASSERT_TRUE(earlier.update);
    earlier.update(&doc, &ui);
    EXPECT_NE(ui.nEnabled, 0);
    EXPECT_FALSE(pAction->GetHandlers()[0].isTarget(&doc));
    EXPECT_TRUE(earlier.isTarget(&doc));
}

TEST_F(DocTemplatesTest, ThePlaybackConsoleComesUpOnThePlaybackPageInPlaceOfTheMiniConsole)
{
    ASSERT_TRUE(m_bStarted);
    CQuavermont4Doc scored;
    scored.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(scored));
    DocTplSettle();
    CBlueTabBar* pTabBar = Frame()->GetTabBar();
    CQMMiniConsole* pMini = Frame()->GetMiniConsole();
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    // Brings page and mini console into the state the command has to change, so that both effects
    // can be seen.
    pTabBar->SelectPage(kBlueTabInputOutput);
    pMini->SetVisible(true);
    pManager->UpdateActions();
    ASSERT_TRUE(pManager->FindAction(32935)->isChecked());

    // Opening does three things together: it shows the console on this document's MIDI data, turns
    // to the playback page and hides the mini console. The second run of the command below closes
    // the console and undoes neither of the other two.
    ScoreDocRun(32872, scored);
    ASSERT_NE(CMidiConsole::GetConsole(), nullptr);
    EXPECT_EQ(CMidiConsole::GetConsole()->GetMidi(), scored.GetMidi());
    EXPECT_EQ(pTabBar->GetCurrentPage(), int(kBlueTabPlayback));
    EXPECT_FALSE(pMini->IsVisible()) << "one console at a time";

    // Closing the console leaves page and mini console alone.
    pTabBar->SelectPage(kBlueTabInputOutput);
    ScoreDocRun(32872, scored);
    EXPECT_EQ(CMidiConsole::GetConsole(), nullptr);
    EXPECT_EQ(pTabBar->GetCurrentPage(), int(kBlueTabInputOutput));
    EXPECT_FALSE(pMini->IsVisible());
    DocTplSettle();
}

TEST_F(DocTemplatesTest, SpaceAndCommaPlayAndRewindTheActiveDocumentAndShowThePlaybackPage)
{
    ASSERT_TRUE(m_bStarted);
    // Finds a key's shortcut among the children of the main window, taking only those that work in
    // the whole application. A shortcut of the same key limited to one widget would not do what
    // the test is about.
    const auto shortcutOf = [&](int nKey) -> QShortcut* {
        for (QShortcut* pShortcut : Frame()->GetWidget()->findChildren<QShortcut*>())
            if (pShortcut->key() == QKeySequence(nKey) && pShortcut->context() == Qt::ApplicationShortcut)
                return pShortcut;
        return nullptr;
    };
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    CBlueTabBar* pTabBar = Frame()->GetTabBar();
    const struct
    {
        int nKey;
        int nCommand;
    } keys[] = { { Qt::Key_Space, 32869 }, { Qt::Key_Comma, 32871 } };

    // Without a document the commands are disabled: the keys bring no page forward.
    pManager->UpdateActions();
    pTabBar->SelectPage(kBlueTabInputOutput);
    for (const auto& key : keys) {
        SCOPED_TRACE(key.nKey);
        QShortcut* pShortcut = shortcutOf(key.nKey);
        ASSERT_NE(pShortcut, nullptr);
        EXPECT_FALSE(pManager->FindAction(key.nCommand)->isEnabled());
        // The signal is emitted directly, so the test needs neither keyboard focus nor a window
        // manager. What is tested is the reaction to the key, which has to look at the command's
        // state before it turns the page.
        emit pShortcut->activated();
        EXPECT_EQ(pTabBar->GetCurrentPage(), int(kBlueTabInputOutput));
    }

    CDocument* pDoc
        = WithNewScoreAccepted([&] { return m_app->GetTemplateByMask(0x1)->OpenDocumentFile(nullptr); });
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    pManager->UpdateActions();
    for (const auto& key : keys) {
        SCOPED_TRACE(key.nKey);
        pTabBar->SelectPage(kBlueTabNoteEditor);
        // Counts how often the action was triggered. Exactly one is expected, as two connections
        // for one key would start and at once stop the playback.
        QSignalSpy runs(pManager->FindAction(key.nCommand), &QAction::triggered);
        emit shortcutOf(key.nKey)->activated();
        EXPECT_EQ(runs.count(), 1);
        EXPECT_EQ(pTabBar->GetCurrentPage(), int(kBlueTabPlayback));
        // Play-Pause starts playback where a port is open; stop it again before the next key.
        pManager->FindAction(32870)->trigger();
    }
    pDoc->OnCloseDocument();
    DocTplSettle();
}

namespace {

// A MIDI view of the document that only records the hints it hears.
class ScoreDocHintView : public CView, public CMidiView
{
public:
    void OnDraw(CDC*) override { }
    // Takes the MIDI data from the document it is attached to, so it may be asked only while the
    // view belongs to a score document; the reference cast throws otherwise.
    CMidi* GetMidi() override { return dynamic_cast<CQuavermont4Doc&>(*GetDocument()).GetMidi(); }
    void OnMidiUpdate(CView*, LPARAM lHint, CObject*) override { hints.push_back(int(lHint)); }
    std::vector<int> hints;
};

} // namespace

TEST_F(DocTemplatesTest, RewindForgetsTheResumePointAndTellsTheMidiViewsOnly)
{
    ASSERT_TRUE(m_bStarted);
    CQuavermont4Doc scored;
    scored.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(scored));
    // Taken off the document before it is deleted, so that the document is not left with a
    // dangling entry in its list of views.
    auto* pView = new ScoreDocHintView;
    scored.AddView(pView);
    scored.GetMidi()->SetResumeTime(480);
    ScoreDocRun(32871, scored);
    // -1 stands for no resume point. The views get the hint 12 exactly once, and rewinding starts
    // no playback.
    EXPECT_EQ(scored.GetMidi()->GetResumeTime(), -1);
    EXPECT_EQ(pView->hints, std::vector<int>({ 12 }));
    EXPECT_FALSE(scored.GetMidi()->IsPlaying());
    scored.RemoveView(pView);
    delete pView;
}

TEST_F(DocTemplatesTest, PlayPauseFromAMidiViewPlaysOnFromTheResumePoint)
{
    ASSERT_TRUE(m_bStarted);
    const QString path = Path("tiny.mid");
    DocTplWriteFile(path, ScoreDocTinyMidi());
    GetSettingsApp()->SetHiddenBool(kMidiConversionHintProperty, false);
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(Open(path));
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    ASSERT_NE(m_app->IsActiveViewOfKind(kTemplateMaskAnyMidi), 0) << "a MIDI file opens in a MIDI view";
    CMidi* pMidi = pDoc->GetMidi();
    // The note in the file ends at tick 120, so 60 lies inside it and differs from both the
    // beginning and the end.
    pMidi->SetResumeTime(60);
    ScoreDocRun(32869, *pDoc);
    ASSERT_NE(pMidi->FindSequencer(), nullptr);
    EXPECT_EQ(pMidi->FindSequencer()->GetPartPosition(), 60);
    EXPECT_TRUE(pMidi->IsPlaying());
    // A second Play-Pause stops this document's playback.
    ScoreDocRun(32869, *pDoc);
    // The same command works as a switch: it starts from the resume point when the document is
    // silent and stops it when it plays.
    EXPECT_FALSE(pMidi->IsPlaying());
    pDoc->OnCloseDocument();
    DocTplSettle();
}

// With a view armed for recording the run starts where the sequencer stands, not at the resume
// point, and plays; nothing is recorded, and the arming stays for the record commands to clear.
TEST_F(DocTemplatesTest, PlayPauseWithAnArmedViewStartsWhereTheSequencerStands)
{
    ASSERT_TRUE(m_bStarted);
    const QString path = Path("tiny.mid");
    DocTplWriteFile(path, ScoreDocTinyMidi());
    GetSettingsApp()->SetHiddenBool(kMidiConversionHintProperty, false);
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(Open(path));
    ASSERT_NE(pDoc, nullptr);
    DocTplSettle();
    POSITION position = pDoc->GetFirstViewPosition();
    CView* pView = pDoc->GetNextView(position);
    ASSERT_NE(pView, nullptr);
    CMidi* pMidi = pDoc->GetMidi();
    pMidi->SetResumeTime(60);
    // The one difference from the test before: a view is armed. The resume point of 60 is set here
    // too, yet the start has to be at 0.
    pDoc->SetMidiRecordView(pView);
    ScoreDocRun(32869, *pDoc);
    ASSERT_NE(pMidi->FindSequencer(), nullptr);
    EXPECT_EQ(pMidi->FindSequencer()->GetPartPosition(), 0) << "no jump to the resume point";
    EXPECT_TRUE(pMidi->IsPlaying());
    EXPECT_FALSE(pMidi->IsRecording());
    EXPECT_EQ(pDoc->GetMidiRecordView(), pView);
    ScoreDocRun(32869, *pDoc);
    EXPECT_FALSE(pMidi->IsPlaying());
    pDoc->SetMidiRecordView(nullptr);
    pDoc->OnCloseDocument();
    DocTplSettle();
}

TEST_F(DocTemplatesTest, TheJukeboxsHiddenDocumentStopsPlayingWhenClosed)
{
    ASSERT_TRUE(m_bStarted);
    const QString path = Path("tiny.mid");
    DocTplWriteFile(path, ScoreDocTinyMidi());
    CScorePlayableDocument playable;
    // Opens the document without a window, the way the jukebox does, and reports success as a
    // boolean. The document can then be reached through GetDocument().
    ASSERT_TRUE(playable.OpenHidden(CString(path.toUtf8().constData())));
    ASSERT_NE(playable.GetDocument(), nullptr);
    CMidi* pMidi = playable.GetDocument()->GetMidi();
    ASSERT_NE(pMidi, nullptr);
    playable.PlayMidi();
    EXPECT_TRUE(pMidi->IsPlaying());
    playable.CloseDocument();
    EXPECT_EQ(playable.GetDocument(), nullptr);
    DocTplSettle();
    ASSERT_NE(CMidiPlayback::GetInstance(), nullptr);
    // Asked of the playback controller and not of the MIDI data, since pMidi belonged to the
    // document that has just been closed and must not be used any more.
    EXPECT_FALSE(CMidiPlayback::GetInstance()->IsPlaying());
}

// Nobody answers a message while the jukebox loads in the background: a file it cannot open is
// skipped without one, and the next file plays.
TEST_F(DocTemplatesTest, TheJukeboxSkipsFilesItCannotOpenWithoutAskingAndPlaysTheNext)
{
    ASSERT_TRUE(m_bStarted);
    const QString whole = Path("whole.zav");
    DocTplWriteScore(whole, 3);
    const QByteArray score = DocTplReadFile(whole);
    // Each row fails in another reader or at another stage: no file, a MIDI file cut short, a
    // score cut in half, a file of another kind and broken XML. The cut score is of interest
    // because a normal open would ask whether to read what is left.
    const struct
    {
        const char* pszName;
        QByteArray bytes; // empty: no such file
    } kUnopenable[] = {
        { "missing.mid", {} },
        { "cut.mid", ScoreDocTinyMidi().left(26) },
        { "cut.zav", score.left(score.size() / 2) },
        { "other.zav", QByteArray("not a score file at all") },
        { "broken.xml", QByteArray("<score-partwise><part") },
    };
    std::vector<CString> list;
    for (const auto& c : kUnopenable) {
        SCOPED_TRACE(c.pszName);
        const QString path = Path(c.pszName);
        if (!c.bytes.isEmpty())
            DocTplWriteFile(path, c.bytes);
        list.emplace_back(path.toUtf8().constData());
        CScorePlayableDocument playable;
        test::ModalCloser closer({}, 1000);
        EXPECT_FALSE(playable.OpenHidden(list.back()));
        EXPECT_FALSE(closer.acted()) << closer.seenText().toStdString();
        EXPECT_EQ(playable.GetDocument(), nullptr);
        // Two global flags are raised during a hidden load, one that silences questions and one
        // that keeps progress synchronous. Both have to be lowered again on the failing paths as
        // well, or the next normal open would fail in silence.
        EXPECT_EQ(m_app->GetFlags() & kAppFlagJukeboxLoading, 0u) << "the loading flag is put back";
        EXPECT_FALSE(IsSynchronousProgress()) << "so is the progress flag";
        if (c.bytes.isEmpty())
            EXPECT_FALSE(QFileInfo::exists(path));
        else
            EXPECT_EQ(DocTplReadFile(path), c.bytes);
    }
    const QString good = Path("tiny.mid");
    DocTplWriteFile(good, ScoreDocTinyMidi());
    list.emplace_back(good.toUtf8().constData());

    CJukebox* pJukebox = CJukebox::GetJukebox(true);
    pJukebox->GetFileList() = list;
    {
        test::ModalCloser closer({}, 1000);
        pJukebox->Start();
        DocTplSettle();
        EXPECT_FALSE(closer.acted()) << closer.seenText().toStdString();
    }
    EXPECT_TRUE(CJukebox::IsPlaying());
    // The list has the five bad files followed by the good one, so the jukebox must have moved on
    // to index 5, the last.
    EXPECT_EQ(pJukebox->GetCurrentIndex(), unsigned(list.size() - 1));
    pJukebox->Stop();
    CJukebox::DeleteJukebox();
    DocTplSettle();

    // Opened by the user, the same file still says why it was not opened.
    CQuavermont4Doc doc;
    doc.SetAutoDelete(FALSE);
    test::ModalCloser closer({}, 1000);
    // The first entry is the missing file, which was passed over silently above. Opened on a
    // normal document it has to bring a message, so the silence was tied to the jukebox.
    EXPECT_FALSE(doc.OnOpenDocument(list.front()));
    EXPECT_TRUE(closer.acted());
}

TEST_F(DocTemplatesTest, APlayingJukeboxDisablesTheDocumentsTransportAndKeepsItsPlace)
{
    ASSERT_TRUE(m_bStarted);
    const QString path = Path("tiny.mid");
    DocTplWriteFile(path, ScoreDocTinyMidi());
    CQuavermont4Doc scored;
    scored.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(scored));
    CJukebox* pJukebox = CJukebox::GetJukebox(true);
    pJukebox->GetFileList() = { CString(path.toUtf8().constData()) };
    pJukebox->Start();
    DocTplSettle();
    ASSERT_TRUE(CJukebox::IsPlaying());
    for (int nId : { 32869, 32870, 32871, 32872, 32881, 33131 })
        EXPECT_EQ(ScoreDocUpdate(nId, scored).nEnabled, 0) << nId;
    scored.GetMidi()->SetResumeTime(240);
    // The methods are called directly, past the disabled commands, because other code can reach
    // them too. None may start this document, move its resume point or stop the jukebox.
    scored.Play();
    scored.PlayMidi();
    scored.TogglePauseMidi();
    scored.Rewind();
    EXPECT_FALSE(scored.GetMidi()->IsPlaying());
    EXPECT_EQ(scored.GetMidi()->GetResumeTime(), 240) << "rewind leaves a playing jukebox alone";
    EXPECT_TRUE(CJukebox::IsPlaying());
    pJukebox->Stop();
    CJukebox::DeleteJukebox();
    DocTplSettle();
    // Once the jukebox is stopped and deleted, the command is offered again without the document
    // having been touched.
    EXPECT_EQ(ScoreDocUpdate(32869, scored).nEnabled, 1);
    // With the jukebox gone the document plays, pauses, resumes and stops itself.
    scored.PlayMidi();
    EXPECT_TRUE(scored.GetMidi()->IsPlaying());
    scored.TogglePauseMidi();
    EXPECT_FALSE(scored.GetMidi()->IsPlaying());
    scored.TogglePauseMidi();
    EXPECT_TRUE(scored.GetMidi()->IsPlaying());
    scored.StopMidi();
    EXPECT_FALSE(scored.GetMidi()->IsPlaying());
    // On a machine without a sounding device, playing brings up a notice that is not modal. It is
    // closed here so that it does not outlast the test.
    if (QMessageBox* pNotice = Frame()->GetSilentPlaybackNotice())
        pNotice->close();
    DocTplSettle();
}

TEST_F(DocTemplatesTest, RecordCommandsDisarmAndTellTheConsolesOrMakeThePlaybackControllerReady)
{
    ASSERT_TRUE(m_bStarted);
    CQuavermont4Doc scored;
    scored.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(scored));
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    CQMMiniConsole* pMini = Frame()->GetMiniConsole();
    ASSERT_NE(pMini, nullptr);
    // The mini console follows one document's MIDI data at a time. It is set here and taken back
    // at the end, before the local document disappears.
    pMini->SetPlaybackDocument(scored.GetMidi());
    QMQtAction* pMiniPlay = pManager->FindAction(CQMMiniConsole::kPlayPauseCommand);
    ASSERT_NE(pMiniPlay, nullptr);

    CMidiPianoRoll armedView;
    for (int nCommand : { 22442, 33176 }) {
        SCOPED_TRACE(nCommand);
        // Nothing armed: the command only makes sure the playback controller exists.
        CMidiPlayback::DeleteInstance();
        ScoreDocRun(nCommand, scored);
        EXPECT_NE(CMidiPlayback::GetInstance(), nullptr);
        EXPECT_FALSE(scored.IsRecordArmed());

        // Armed: the arming goes, and the mini console shows the document's transport state again.
        scored.ArmRecording(true);
        scored.SetMidiRecordView(&armedView);
        EXPECT_TRUE(scored.HasMidiRecordView());
        EXPECT_EQ(ScoreDocUpdate(33176, scored).nChecked, 1);
        pMiniPlay->setCheckable(true);
        // Gives the button a state that does not fit the silent document. When the command clears
        // the arming, the mini console has to look at the transport again and take the check mark
        // away.
        pMiniPlay->setChecked(true);
        ScoreDocRun(nCommand, scored);
        EXPECT_FALSE(scored.IsRecordArmed());
        EXPECT_FALSE(scored.IsRecordingNewTrack());
        // The view only lent its address as the armed one and was never added to the document. The
        // command has to drop the pointer, since armedView is a local object.
        EXPECT_FALSE(scored.HasMidiRecordView()) << "the record views let go";
        EXPECT_FALSE(pMiniPlay->isChecked()) << "the mini console heard of the change";
        EXPECT_EQ(ScoreDocUpdate(22442, scored).nChecked, 0);
        EXPECT_EQ(ScoreDocUpdate(nCommand, scored).nEnabled, 0) << "recording stays disabled";
    }
    pMini->SetPlaybackDocument(nullptr);
}

TEST_F(DocTemplatesTest, HidingTheConsoleTogglesItLaterAndNeverForADocumentThatWent)
{
    ASSERT_TRUE(m_bStarted);
    CQuavermont4Doc scored;
    scored.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(scored));
    scored.ShowMidiConsole(true);
    ASSERT_NE(CMidiConsole::GetConsole(), nullptr);
    EXPECT_EQ(CMidiConsole::GetConsole()->GetMidi(), scored.GetMidi());
    scored.ShowMidiConsole(true);
    EXPECT_EQ(CMidiConsole::GetConsole()->GetMidi(), scored.GetMidi()) << "showing never closes it";

    // Hiding is posted, not carried out on the spot, so a console may ask for it from one of its
    // own handlers without being destroyed under it. Until the event loop turns, the console is
    // still there.
    scored.ShowMidiConsole(false);
    EXPECT_NE(CMidiConsole::GetConsole(), nullptr) << "the toggle waits for the event loop";
    DocTplSettle();
    EXPECT_EQ(CMidiConsole::GetConsole(), nullptr);

    // The posted toggle of another document switches the console to it.
    scored.ShowMidiConsole(true);
    CQuavermont4Doc second;
    second.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(second));
    // What gets posted is a toggle for this document. The console shows another one at the moment,
    // so the toggle does not close it but moves it over.
    second.ShowMidiConsole(false);
    DocTplSettle();
    ASSERT_NE(CMidiConsole::GetConsole(), nullptr);
    EXPECT_EQ(CMidiConsole::GetConsole()->GetMidi(), second.GetMidi());

    // A document that goes before the posted toggle runs leaves the console as it is.
    scored.ShowMidiConsole(true);
    {
        auto pOther = std::make_unique<CQuavermont4Doc>();
        pOther->SetAutoDelete(FALSE);
        ASSERT_TRUE(NewScoreAccepted(*pOther));
        // The document is destroyed at the end of this block, with its toggle still in the queue.
        // Running it later must not touch the dead document, and the console keeps showing the
        // first one.
        pOther->ShowMidiConsole(false);
    }
    DocTplSettle();
    ASSERT_NE(CMidiConsole::GetConsole(), nullptr);
    EXPECT_EQ(CMidiConsole::GetConsole()->GetMidi(), scored.GetMidi());
    ScoreDocRun(32872, scored);
    DocTplSettle();
    EXPECT_EQ(CMidiConsole::GetConsole(), nullptr);
}

namespace {

// Answers the tempo dialog with a fixed tempo, or cancels it.
class ScoreDocTempoDoc : public CQuavermont4Doc
{
public:
    ScoreDocTempoDoc() { SetAutoDelete(FALSE); }
    INT_PTR answer = IDOK;
    CScore::TDefaultTempo shown;

protected:
    // Keeps the values the dialog was opened with and then changes all three, also when the answer
    // is a cancel. This shows that the document uses the returned values only after IDOK.
    INT_PTR RunTempoDialog(int& nNoteValue, int& nDots, int& nBpm) override
    {
        shown = CScore::TDefaultTempo { nNoteValue, nDots, nBpm };
        nNoteValue = 3;
        nDots = 1;
        nBpm = 72;
        return answer;
    }
};

} // namespace

TEST_F(DocTemplatesTest, DefaultTempoIsAnUndoStepFromTheTempoDialog)
{
    ASSERT_TRUE(m_bStarted);
    ScoreDocTempoDoc doc;
    ASSERT_TRUE(NewScoreAccepted(doc));
    const CScore::TDefaultTempo before = doc.GetScore()->GetDefaultTempo();
    doc.answer = IDCANCEL;
    ScoreDocRun(32889, doc);
    EXPECT_EQ(doc.shown, before);
    EXPECT_EQ(doc.GetScore()->GetDefaultTempo(), before);
    // A cancelled dialog must not leave an empty step on the undo stack, as the user would have to
    // undo it without seeing any effect.
    EXPECT_FALSE(doc.GetUndoStack().CanUndo());

    doc.answer = IDOK;
    ScoreDocRun(32889, doc);
    EXPECT_EQ(doc.GetScore()->GetDefaultTempo(), (CScore::TDefaultTempo { 3, 1, 72 }));
    ASSERT_TRUE(doc.GetUndoStack().CanUndo());
    doc.GetUndoStack().Undo();
    EXPECT_EQ(doc.GetScore()->GetDefaultTempo(), before);

    // 33224 does nothing.
    ScoreDocRun(33224, doc);
    EXPECT_EQ(doc.GetScore()->GetDefaultTempo(), before);
}

TEST_F(DocTemplatesTest, DefaultSaveNameCutsOnlyTheLastComponentsExtension)
{
    ASSERT_TRUE(m_bStarted);
    CQuavermont4Doc scored;
    scored.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(scored));
    CQuavermont4Doc midiOnly;
    midiOnly.SetAutoDelete(FALSE);
    const QString midiPath = Path("only.mid");
    DocTplWriteFile(midiPath, ScoreDocTinyMidi());
    ASSERT_TRUE(midiOnly.OnOpenDocument(midiPath.toUtf8().constData()));

    // The first three rows cut the extension from the path: "score.old.zav" loses only its last
    // part, and the dot in the folder a.b is left alone when the file has none. The next three
    // build a name from folder and title: a missing slash is added, an existing one is not
    // doubled, and "Op. 3" keeps its dot because a title has no extension. A document with MIDI
    // data only has no title to fall back on and gives an empty name.
    const struct
    {
        CQuavermont4Doc* pDoc;
        const char* pszFolder; // setting 266
        const char* pszTitle;
        const char* pszPath;
        const char* pszExpected;
    } cases[] = {
        { &scored, "/x", "", "/home/a.b/score.zav", "/home/a.b/score" },
        { &scored, "/x", "", "/home/a.b/score", "/home/a.b/score" },
        { &scored, "/x", "", "/home/a.b/score.old.zav", "/home/a.b/score.old" },
        { &scored, "/music/v1.2", "", "", "/music/v1.2/Unnamed.zav" },
        { &scored, "/music/v1.2/", "Sonata", "", "/music/v1.2/Sonata" },
        { &scored, "/music/v1.2", "Op. 3", "", "/music/v1.2/Op. 3" },
        { &midiOnly, "/music", "", "", "" },
        { &midiOnly, "/music", "", "/home/a.b/take.mid", "/home/a.b/take" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszExpected);
        GetSettingsApp()->SetHiddenString(266, c.pszFolder);
        // The title is set for every row, also for those of the MIDI document, which do not use
        // it.
        if (scored.GetScore())
            scored.GetScore()->SetTitle(c.pszTitle);
        EXPECT_STREQ(c.pDoc->GetDefaultSaveName(c.pszPath, "zav").GetString(), c.pszExpected);
    }
}

// A view of the document's MIDI data, counting the MIDI hints it hears.
class DocTplSpyMidiView : public CView, public CMidiView
{
public:
    // Records hints like the view defined further up but returns no MIDI data, so it can be
    // attached to a document that has none.
    void OnDraw(CDC*) override { }
    CMidi* GetMidi() override { return nullptr; }
    void OnMidiUpdate(CView*, LPARAM lHint, CObject*) override { hints.push_back(int(lHint)); }
    std::vector<int> hints;
};

// The MIDI model's change hints reach the document's MIDI views and no other view.
TEST_F(DocTemplatesTest, MidiHintsReachOnlyTheMidiViews)
{
    ASSERT_TRUE(m_bStarted);
    CQuavermont4Doc doc;
    doc.SetAutoDelete(FALSE);
    DocTplSpyMidiView midiView;
    AppSpyView plainView;
    doc.AddView(&midiView);
    doc.AddView(&plainView);
    // Both views are attached to the same document, but only the one that also is a CMidiView
    // hears the hint. Sending it as an ordinary update would make score views redraw at every
    // change of the MIDI data.
    doc.UpdateMidiViews(12, nullptr);
    EXPECT_EQ(midiView.hints, std::vector<int> { 12 });
    EXPECT_EQ(plainView.nUpdates, 0);
    doc.RemoveView(&plainView);
    doc.RemoveView(&midiView);
}

// A save kind other than ZAV and the two MIDI formats writes nothing and says so (with an empty
// caption, for which Qt shows the program's name).
TEST_F(DocTemplatesTest, AnUnknownSaveKindWritesNothingAndSaysSo)
{
    ASSERT_TRUE(m_bStarted);
    CQuavermont4Doc doc;
    doc.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(doc));
    doc.SetModifiedFlag(TRUE);
    test::ModalCloser closer;
    // 3 is not among the kinds the function knows. It has to refuse before it creates the file,
    // and the document keeps its modified flag and its empty path.
    EXPECT_FALSE(doc.SaveDocumentAs(Path("other.kind").toUtf8().constData(), 3, false));
    EXPECT_EQ(closer.seenText(), QStringLiteral("Not Implemented!"));
    EXPECT_FALSE(QFile::exists(Path("other.kind")));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
}

TEST_F(DocTemplatesTest, AutosaveWritesTheScoreAndLeavesTheDocumentAlone)
{
    ASSERT_TRUE(m_bStarted);
    CQuavermont4Doc scoreless;
    scoreless.SetAutoDelete(FALSE);
    EXPECT_FALSE(scoreless.WriteAutosave(Path("none.zav").toUtf8().constData()));
    EXPECT_FALSE(QFile::exists(Path("none.zav")));

    CQuavermont4Doc doc;
    doc.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(doc));
    doc.SetModifiedFlag(TRUE);
    const CString title = doc.GetTitle();
    // The copy is written beside the document's own life: the score is still unsaved afterwards,
    // still without a path and with the same title. Anything else would make the program believe
    // the user's work had been saved.
    EXPECT_TRUE(doc.WriteAutosave(Path("auto.zav").toUtf8().constData()));
    EXPECT_TRUE(QFile::exists(Path("auto.zav")));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
    EXPECT_EQ(doc.GetTitle(), title);
}

TEST_F(DocTemplatesTest, RecognitionCommandMakesAScoreThatSavesUnderANewNameAndReopens)
{
    ASSERT_TRUE(m_bStarted);
    GetSettingsApp()->SetHiddenString(266, CString(m_dir.path().toUtf8().constData()));
    const int nRuns = GetSettingsApp()->GetHiddenInt(264);
    // The steps after a run (report 8249, unification 530, Save As 8250) come on the view's timer,
    // whenever it fires; they have tests of their own, and here the road goes on without them.
    GetSettingsApp()->SetDialogBool(8249, false);
    GetSettingsApp()->SetDialogBool(530, false);
    GetSettingsApp()->SetDialogBool(8250, false);
    const QString page = test::testDataPath("../recognition/analysis/tests/data/engraved/melody.tif");
    ASSERT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
    int nDialogs = 0;
    // Replaces the recognition dialog by a function that fills the list with a heading and one
    // page. The earlier answer is returned and has to be put back, as it applies to the whole
    // process.
    CRecognitionDlg::TestAnswer previous = CRecognitionDlg::SetAnswerForTests([&](CRecogList& list) {
        ++nDialogs;
        list.AddTail(new CRecogItem("Melody", 0, new CRecogList));
        list.AddTail(new CRecogItem(CString(page.toUtf8().constData()), 1));
        return INT_PTR(IDOK);
    });
    {
        // The run's progress dialog comes and goes by itself; a question about a page that failed
        // is answered and reported.
        QString question;
        QTimer poller;
        // Looks for message boxes only and lets the progress dialog run undisturbed. A box here
        // would mean that the page failed; its text is kept for the failure message.
        QObject::connect(&poller, &QTimer::timeout, [&question] {
            if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                question = pBox->text();
                test::ModalCloser::closeWidget(pBox);
            }
        });
        poller.start(20);
        AppTrigger(32863);
        DocTplSettle();
        EXPECT_TRUE(question.isEmpty()) << question.toStdString();
    }
    CRecognitionDlg::SetAnswerForTests(std::move(previous));
    EXPECT_EQ(nDialogs, 1);
    ASSERT_EQ(m_app->CountDocuments(1), 1) << "the recognised score has no window";
    CView* pView = ActiveView();
    auto* pDoc = pView ? dynamic_cast<CQuavermont4Doc*>(pView->GetDocument()) : nullptr;
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(pDoc->OwnsScore());
    ASSERT_GE(pDoc->GetScore()->GetPartCount(), 1);
    // Noted for the comparison at the end, after the score has been saved, closed and read again.
    // Exact numbers are not demanded of the recognition, just at least one staff and one system.
    const int nStaves = pDoc->GetScore()->GetPart(0)->GetSystemManager()->GetStaffCount();
    const int nSystems = pDoc->GetScore()->GetPart(0)->GetSystemManager()->GetSystemCount();
    EXPECT_GE(nStaves, 1);
    EXPECT_GE(nSystems, 1);
    EXPECT_TRUE(pDoc->m_bFromRecognition);
    EXPECT_EQ(QString::fromUtf8(pDoc->GetPathName().GetString()), Path("Melody.zav"));
    EXPECT_GE(pDoc->GetRecogSummary().nPages, 1u);
    EXPECT_EQ(GetSettingsApp()->GetHiddenInt(264), nRuns + 1);
    EXPECT_FALSE(QFile::exists(Path("Melody.zav"))) << "named, not written";

    // Save asks for a name first: the document came from a recognition run.
    const QString target = Path("recognised.zav");
    QString offered;
    {
        // The callback takes the proposed name before it accepts the dialog with a different one.
        // Any other modal window is closed, which leaves the target unwritten and fails the checks
        // that follow.
        test::ModalCloser saveAs([&](QWidget* modal) {
            auto* pDialog = qobject_cast<QFileDialog*>(modal);
            if (!pDialog)
                return test::ModalCloser::closeWidget(modal);
            offered = pDialog->selectedFiles().value(0);
            test::ModalCloser::acceptFile(pDialog, target);
        });
        AppTrigger(57603);
        DocTplSettle();
        EXPECT_TRUE(saveAs.acted()) << "Save did not ask for a name";
    }
    EXPECT_TRUE(offered.endsWith("Melody")) << offered.toStdString();
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(QString::fromUtf8(pDoc->GetPathName().GetString()), target);
    // The first real save makes it an ordinary document: from now on a plain save writes to its
    // file without asking.
    EXPECT_FALSE(pDoc->m_bFromRecognition);
    EXPECT_FALSE(pDoc->IsModified());

    // Closed and opened again, it is the same score.
    const int nParts = pDoc->GetScore()->GetPartCount();
    pDoc->OnCloseDocument();
    DocTplSettle();
    EXPECT_EQ(m_app->CountDocuments(1), 0);
    auto* pReopened = dynamic_cast<CQuavermont4Doc*>(Open(target));
    ASSERT_NE(pReopened, nullptr);
    ASSERT_TRUE(pReopened->OwnsScore());
    EXPECT_EQ(pReopened->GetScore()->GetPartCount(), nParts);
    EXPECT_EQ(pReopened->GetScore()->GetPart(0)->GetSystemManager()->GetStaffCount(), nStaves);
    EXPECT_EQ(pReopened->GetScore()->GetPart(0)->GetSystemManager()->GetSystemCount(), nSystems);
}

TEST_F(DocTemplatesTest, OpeningBringsAnOpenFileForwardAndRoutesPseudoAndUnknownNames)
{
    ASSERT_TRUE(m_bStarted);
    DocTplWriteScore(Path("a.zav"), 1);
    DocTplWriteScore(Path("b.zav"), 2);
    CDocument* pFirst = Open(Path("a.zav"));
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(Open(Path("b.zav")), nullptr);
    DocTplSettle();
    ASSERT_NE(ActiveView(), nullptr);
    ASSERT_NE(ActiveView()->GetDocument(), pFirst);
    {
        // Open and unchanged: said so, and its window comes to the front.
        test::ModalCloser closer;
        // Neither file has changes, so there is no question, just the notice with the full path.
        // What matters is the view brought forward, checked after settling since the activation is
        // posted.
        EXPECT_EQ(Open(Path("a.zav")), nullptr);
        EXPECT_TRUE(closer.seenText().contains(Path("a.zav"))) << closer.seenText().toStdString();
    }
    DocTplSettle();
    ASSERT_NE(ActiveView(), nullptr);
    EXPECT_EQ(ActiveView()->GetDocument(), pFirst);
    EXPECT_EQ(m_app->CountDocuments(0x3F), 2);

    // ".startrecognition" runs the recognition command once the event loop turns.
    int nDialogs = 0;
    CRecognitionDlg::TestAnswer previous = CRecognitionDlg::SetAnswerForTests([&nDialogs](CRecogList&) {
        ++nDialogs;
        return INT_PTR(IDCANCEL);
    });
    EXPECT_EQ(m_app->OpenDocumentFile(Path(".startrecognition").toUtf8().constData()), nullptr);
    // Still 0 directly after the call, as the command is posted. Running it inside the open would
    // start a dialog while the caller is still waiting for the result.
    EXPECT_EQ(nDialogs, 0);
    DocTplSettle();
    CRecognitionDlg::SetAnswerForTests(std::move(previous));
    EXPECT_EQ(nDialogs, 1);
    EXPECT_EQ(m_app->CountDocuments(0x3F), 2) << "a cancelled recognition left a document";

    // A name no template claims goes to the score template, which reads no such file.
    DocTplWriteFile(Path("notes.abc"), QByteArray("X:1\nK:C\nCDEF|\n"));
    {
        // No template claims the extension, so the score template tries it and fails. The outcome
        // has to be null with the file unchanged, and the two open documents stay.
        test::ModalCloser guard({}, 500);
        EXPECT_EQ(Open(Path("notes.abc")), nullptr);
    }
    EXPECT_EQ(m_app->CountDocuments(0x3F), 2);
    EXPECT_EQ(DocTplReadFile(Path("notes.abc")), QByteArray("X:1\nK:C\nCDEF|\n"));
}

TEST_F(DocTemplatesTest, ScannedPagesSaveAsOneBilevelTiffInTheChosenCompression)
{
    ASSERT_TRUE(m_bStarted);
    // Builds the three pages anew for each case: an empty one, one with a single black dot and a
    // grey one, dark in its left half and light in the right. The grey page has to be turned into
    // black and white when saved. Its rows are addressed by the stride, which can be larger than
    // the 64 pixels of a row.
    const auto pages = [] {
        std::vector<CImage> list;
        list.emplace_back(64, 48);
        list.emplace_back(64, 48);
        list.back().SetPixel(3, 3, 1);
        TImage* pGrey = ImgNew();
        EXPECT_EQ(ImgCreate(pGrey, 48, 64, IMG_TYPE_GRAY), IMG_OK);
        for (int y = 0; y < 48; ++y) // dark left half, light right half
            for (int x = 0; x < 64; ++x)
                ImgGetBits(pGrey)[std::size_t(y) * std::size_t(ImgGetStride(pGrey)) + std::size_t(x)]
                    = BYTE(x < 32 ? 20 : 235);
        list.emplace_back(pGrey);
        return list;
    };
    const struct
    {
        int nKind;
        const char* pszCompression;
    } cases[] = { { 40, "None" }, { IMG_KIND_TIFF_G4, "CCITT Group 4" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCompression);
        const QString path = Path(c.nKind == 40 ? "plain.tif" : "g4.tif");
        ASSERT_TRUE(CQuavermont4App::SaveScannedPages(CString(path.toUtf8().constData()), pages(), c.nKind));
        QProcess tiffinfo;
        // An outside program reads the result, so the file is judged by something other than the
        // code that wrote it. Each of the three pages has to appear as a directory of its own with
        // one bit per sample and the same compression.
        tiffinfo.start(QStringLiteral("tiffinfo"), { path });
        ASSERT_TRUE(tiffinfo.waitForFinished(10000));
        const QString report = QString::fromUtf8(tiffinfo.readAllStandardOutput());
        EXPECT_EQ(report.count(QStringLiteral("TIFF Directory")), 3) << report.toStdString();
        EXPECT_EQ(report.count(QStringLiteral("Bits/Sample: 1")), 3);
        EXPECT_EQ(report.count(QStringLiteral("Compression Scheme: ") + c.pszCompression), 3);
    }
}

// The manual download is offered first; only Download goes on to the online manual's page, which
// this build has no address for and says so.
TEST_F(DocTemplatesTest, ManualDownloadIsOfferedAndOnlyDownloadGoesToItsPage)
{
    ASSERT_TRUE(m_bStarted);
    for (const bool bDownload : { false, true }) {
        SCOPED_TRACE(bDownload);
        QStringList titles;
        QStringList texts;
        QPointer<QWidget> pLast;
        QTimer poller;
        // Each window is handled once, remembered through pLast. The offer is told from the later
        // message by its class: it is a dialog with a button box but not a QMessageBox. In the
        // first round it is closed, in the second its Ok button, labelled "Download", is pressed.
        QObject::connect(&poller, &QTimer::timeout, [&] {
            QWidget* pModal = QApplication::activeModalWidget();
            if (!pModal || pModal == pLast)
                return;
            pLast = pModal;
            titles << pModal->windowTitle();
            auto* pBox = qobject_cast<QMessageBox*>(pModal);
            texts << (pBox ? pBox->text() : QString());
            auto* pButtons = pModal->findChild<QDialogButtonBox*>();
            if (!pBox && bDownload && pButtons && pButtons->button(QDialogButtonBox::Ok)) {
                EXPECT_EQ(pButtons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Download"));
                pButtons->button(QDialogButtonBox::Ok)->click();
            } else {
                test::ModalCloser::closeWidget(pModal);
            }
        });
        poller.start(10);
        AppTrigger(334);
        DocTplSettle();
        poller.stop();
        // Closing the offer ends the matter with one window. Choosing the download leads on to a
        // second one, the message about the missing address.
        ASSERT_EQ(titles.size(), bDownload ? 2 : 1) << titles.join('|').toStdString();
        EXPECT_EQ(titles[0], QStringLiteral("Download the Manual"));
        if (bDownload) {
            EXPECT_TRUE(texts[1].contains(QStringLiteral("this build of Quavermont has no web address")))
                << texts[1].toStdString();
        }
    }
    // The operations other windows connect to are Qt slots of the application.
    const QMetaObject* pMeta = m_app->metaObject();
    for (const char* pszSlot : { "OnOptionsSettingsPage(int)", "AppAbout(CWnd*)", "AppAbout()",
             "TryToOpenManual(CString)", "HandleResetToFactorySettings()", "OpenUrlById(UINT)" })
        EXPECT_GE(pMeta->indexOfSlot(QMetaObject::normalizedSignature(pszSlot).constData()), 0) << pszSlot;
}

// The scan's file is a ".tif" whatever extension, or none, the name was given; a dot in a folder
// name is not an extension.
// Scans one blank page into the file name typed into the save dialog, as a user would (the dialog
// may still be reading another folder); a message box on the way goes to onBox.
void DocTplSaveOneScannedPage(
    CQuavermont4App& app, const QString& chosen, const std::function<void(QMessageBox*)>& onBox)
{
    QTimer poller;
    QObject::connect(&poller, &QTimer::timeout, [&] {
        // Three kinds of window may come up, in any order: the file dialog, a message box left to
        // the caller and any other, which is closed. The timer keeps running through all of them,
        // since each has an event loop of its own.
        QWidget* pModal = QApplication::activeModalWidget();
        if (auto* pFiles = qobject_cast<QFileDialog*>(pModal)) {
            if (auto* pName = pFiles->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                pName->setText(chosen);
            // In QFileDialog accept() is protected, while in QDialog it is public. Calling it
            // through the base class is allowed and, being virtual, still runs the file dialog's
            // version with its checks of the name.
            static_cast<QDialog*>(pFiles)->accept();
        } else if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
            onBox(pBox);
        } else if (pModal) {
            test::ModalCloser::closeWidget(pModal);
        }
    });
    poller.start(20);
    std::vector<CImage> pages;
    pages.emplace_back(64, 48);
    // Runs the whole way from the scanned pages to the recognition: asking for a name, saving,
    // then opening the recognition dialog. Callers therefore install an answer for that dialog
    // first.
    app.RecognizeScannedPages(pages);
    DocTplSettle();
}

TEST_F(DocTemplatesTest, ScanSaveNamesTheFileTifWithOrWithoutAnExtension)
{
    ASSERT_TRUE(m_bStarted);
    // Only the folder is made. The page inside it is typed without an extension, so a search for
    // the last dot in the whole path would find the one in the folder's name.
    ASSERT_TRUE(QDir().mkpath(Path("scans.2026")));
    const struct
    {
        const char* pszChosen;
        const char* pszSaved;
    } cases[] = { { "plain", "plain.tif" }, { "scans.2026/page", "scans.2026/page.tif" },
        { "picture.bmp", "picture.tif" } };
    // The recognition that follows each save is cancelled, as only the file name is of interest
    // here.
    CRecognitionDlg::TestAnswer previous
        = CRecognitionDlg::SetAnswerForTests([](CRecogList&) { return INT_PTR(IDCANCEL); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszChosen);
        const QString chosen = Path(c.pszChosen);
        DocTplSaveOneScannedPage(
            *m_app, chosen, [](QMessageBox* pBox) { test::ModalCloser::closeWidget(pBox); });
        EXPECT_TRUE(QFileInfo(Path(c.pszSaved)).isFile());
        // The typed name must not exist as a second file beside the .tif. The comparison covers
        // the case that the typed name already is the final one.
        EXPECT_FALSE(QFileInfo::exists(chosen) && chosen != Path(c.pszSaved));
    }
    CRecognitionDlg::SetAnswerForTests(std::move(previous));
}

TEST_F(DocTemplatesTest, ScanSaveAsksBeforeReplacingATifTheDialogDidNotConfirm)
{
    ASSERT_TRUE(m_bStarted);
    // The file dialog checks the name that was typed, scan.tiff, which does not exist. The file
    // really written is scan.tif, which does, so the program has to put the question about
    // replacing it itself.
    const QString chosen = Path("scan.tiff");
    const QString target = Path("scan.tif");
    const QByteArray old("an older file");
    int nDialogs = 0;
    CRecognitionDlg::TestAnswer previous = CRecognitionDlg::SetAnswerForTests([&nDialogs](CRecogList&) {
        ++nDialogs;
        return INT_PTR(IDCANCEL);
    });
    // No comes first, so the counter of recognition dialogs has to be 0 after that round and 1
    // after the second. The old file is written again in each round.
    for (const QMessageBox::StandardButton answer : { QMessageBox::No, QMessageBox::Yes }) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        DocTplWriteFile(target, old);
        QString question;
        DocTplSaveOneScannedPage(*m_app, chosen, [&](QMessageBox* pBox) {
            question = pBox->text();
            if (QAbstractButton* pButton = pBox->button(answer))
                pButton->click();
            else
                test::ModalCloser::closeWidget(pBox);
        });
        EXPECT_TRUE(question.contains(target)) << question.toStdString();
        EXPECT_FALSE(QFile::exists(chosen));
        // After No the old bytes are still there, after Yes they are not. Recognition starts only
        // in the second case, since without a saved file there is nothing to recognise.
        EXPECT_EQ(DocTplReadFile(target) == old, answer == QMessageBox::No);
        EXPECT_EQ(nDialogs, answer == QMessageBox::Yes ? 1 : 0) << "recognition of the saved pages";
    }
    CRecognitionDlg::SetAnswerForTests(std::move(previous));
}

TEST_F(DocTemplatesTest, AutomaticDrumTrackSavesTheDocumentsPatternUnderTheNameGiven)
{
    ASSERT_TRUE(m_bStarted);
    // The user's pattern folder belongs to this test.
    const QString savedName = QCoreApplication::applicationName();
    // The folder for user patterns depends on the application's name. With the process id in it,
    // two test processes running together do not delete each other's files; the name is put back
    // at the end.
    QCoreApplication::setApplicationName(
        QStringLiteral("QuavermontDrumCreate%1").arg(QCoreApplication::applicationPid()));
    const QString appData = QString::fromUtf8(GetAppDataPath().GetString());
    // Removes what an earlier process with the same id might have left, so that the pattern loaded
    // below is sure to come from this run.
    QDir(appData).removeRecursively();

    // A MIDI document without drum notes cannot make a pattern.
    m_app->AddFlags(kAppFlagNewMidi);
    CQuavermont4Doc plain;
    plain.SetAutoDelete(FALSE);
    ASSERT_TRUE(plain.OnNewDocument());
    EXPECT_EQ(ScoreDocUpdate(22466, plain).nEnabled, 0);

    CDrumData& pattern = m_app->GetDrumTrackSettings().pattern;
    pattern = CDrumData();
    pattern.SetName("Waltz");
    pattern.SetStyle(3);
    for (BYTE beat = 0; beat < 3; ++beat)
        pattern.AddEvent(TDrumEvent { 0, beat, 0, 36, 500, 100 });
    pattern.AddEvent(TDrumEvent { 1, 1, 0, 38, 250, 90 });
    m_app->AddFlags(kAppFlagDrumTrackSettings);
    CQuavermont4Doc doc;
    doc.SetAutoDelete(FALSE);
    ASSERT_TRUE(doc.OnNewDocument());
    pattern = CDrumData();
    EXPECT_EQ(ScoreDocUpdate(22466, doc).nEnabled, 1);

    QString shownName;
    QString shownLength;
    {
        // Reads what the dialog proposes, then types another name and confirms. Only the name is
        // changed, so length and style must arrive in the saved pattern as the document had them.
        test::ModalCloser closer([&](QWidget* modal) {
            auto* pName = modal->findChild<QLineEdit*>("nameEdit");
            shownName = pName->text();
            shownLength = modal->findChild<QAbstractSpinBox*>("lengthSpin")->text();
            pName->setText("Waltz Two");
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        // Called directly and returns when the dialog has ended, so the title seen by the closer
        // can be checked inside the same block.
        doc.AutomaticDrumTrack();
        EXPECT_EQ(closer.seenTitle(), "Generate Automatic Drumtrack Pattern");
    }
    EXPECT_EQ(shownName, "Waltz");
    EXPECT_EQ(shownLength, "2");
    EXPECT_EQ(doc.GetDrumPattern().GetName(), "Waltz Two");
    EXPECT_EQ(doc.GetDrumPattern().GetStyle(), 3);
    // A fresh object with nothing but the name, loaded from disk. Finding two bars and style 3 in
    // it shows that the pattern was written to a file and not just renamed in memory.
    CDrumData saved;
    saved.SetName("Waltz Two");
    ASSERT_TRUE(saved.Load(true));
    EXPECT_EQ(saved.GetMeasures(), 2);
    EXPECT_EQ(saved.GetStyle(), 3);

    QDir(appData).removeRecursively();
    QCoreApplication::setApplicationName(savedName);
}

// An edit that takes the score past what a score file holds is undone once the command that made
// it is over, cannot be redone, and the user is told which limit it passed.
TEST_F(DocTemplatesTest, AnEditPastAFormatLimitIsUndoneAfterItsCommandAndExplained)
{
    ASSERT_TRUE(m_bStarted);
    CQuavermont4Doc doc;
    doc.SetAutoDelete(FALSE);
    ASSERT_TRUE(NewScoreAccepted(doc));
    DocTplSettle();
    CScore* pScore = doc.GetScore();
    ASSERT_NE(pScore, nullptr);
    CMeasure* pMeasure = pScore->GetPart(0)->GetSystemManager()->GetStaff(0)->GetMeasure(0);
    CEditTransaction& transaction = *doc.GetEditTransaction();
    // A bar filled directly to the most its record holds.
    for (int i = 0; i < 16000; ++i)
        pMeasure->AddChunk(new CClefChunk(transaction.NewObjectId(), CClefChunk::KIND_TREBLE));
    while (FindFormatLimitPassed(*pScore).IsEmpty())
        pMeasure->AddChunk(new CClefChunk(transaction.NewObjectId(), CClefChunk::KIND_TREBLE));
    pMeasure->RemoveChunk(pMeasure->GetChunks().back(), true, nullptr);
    // The size to return to once the edit has been refused. The chunks added directly are no undo
    // steps, so the undo count is noted separately.
    const std::size_t nFull = pMeasure->GetChunks().size();
    const int nUndoCount = doc.GetUndoStack().GetUndoCount();

    {
        // The group ends with this block, which is the end of the edit but not yet of the command.
        // The block adds one symbol, the first too many.
        CEditGroup group(&transaction, 44001);
        ASSERT_NE(transaction.InsertSimpleMeasureChunk(pMeasure, MakeZAVTag("dyns"), 2, 500), nullptr);
    }
    EXPECT_EQ(pMeasure->GetChunks().size(), nFull + 1) << "the command that made the edit still sees it";
    // The command goes on into a dialog: while it is up, the edit stays.
    std::size_t nDuringDialog = 0;
    {
        test::ModalCloser dialogCloser([&](QWidget* pModal) {
            nDuringDialog = pMeasure->GetChunks().size();
            test::ModalCloser::closeWidget(pModal);
        });
        // Plays the part of a dialog the same command opens after its edit. Its event loop runs,
        // which gives the posted check a chance to act too early; the size noted inside shows that
        // it waits.
        QMessageBox dialog(QMessageBox::Information, "Command", "A dialog of the command");
        // Should the refusal come inside the dialog, the closer takes its box, and the dialog ends
        // by itself.
        QTimer::singleShot(500, &dialog, [&dialog] { dialog.done(0); });
        dialog.exec();
    }
    EXPECT_EQ(nDuringDialog, nFull + 1);
    // The refusal comes back for another look: events are run until its message has shown.
    test::ModalCloser closer;
    QElapsedTimer waited; // a minute at most: a hang guard
    waited.start();
    // How many turns of the event loop the refusal needs is left open, so the loop ends when the
    // message has been seen. The short sleep keeps it from using a whole processor while it waits.
    while (!closer.acted() && waited.elapsed() < 60000) {
        DocTplSettle();
        QThread::msleep(10);
    }
    ASSERT_TRUE(closer.acted());
    EXPECT_TRUE(closer.seenText().startsWith(
        "The edit was undone: the score could not be saved with it. Bar 1 of staff 1 in part 1 holds "))
        << closer.seenText().toStdString();
    EXPECT_TRUE(closer.seenText().endsWith("Split the score into several files."));
    // Everything is back at the fullest allowed state, with the same number of undo steps. The
    // refused edit must not be offered for redo either, because that would take the score past the
    // limit again.
    EXPECT_EQ(pMeasure->GetChunks().size(), nFull);
    EXPECT_EQ(doc.GetUndoStack().GetUndoCount(), nUndoCount);
    EXPECT_FALSE(doc.GetUndoStack().CanRedo());
    doc.SetModifiedFlag(FALSE);
}

} // namespace qm
