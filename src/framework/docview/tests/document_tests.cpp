/*
 * Drives documents through templates, frames, the save dialog and the command actions, and checks
 * what the user would be asked and what ends up on disk. A typical test adds a template, makes a
 * document from it and provokes a close, open or save. Whatever answers a dialog has to be in
 * place first: a ModalCloser for message boxes, a save dialog hook for file names, since a modal
 * box blocks the call that opened it. Closing is completed by Settle, so checks on windows and
 * document counts come after it. The fixture rebuilds the application, main window and temporary
 * folder for each test.
 */
#include "docviewtestsupport.h"

#include "modalcloser.h"

#include "framework/core/exception.h"
#include "framework/docview/framewnd.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/qmqtaction.h"

#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>

#include <functional>

#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qm::test {
namespace {

// A file that cannot be opened gives a marker instead of empty bytes, so a comparison can tell a
// lost file from an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The file closes when the helper returns, so the bytes are on disk before the caller opens it.
// ASSERT_TRUE leaves only this helper; the calling test goes on after a failure.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

using DocumentTest = DocViewTest;

TEST_F(DocumentTest, PathNamesOfAnyLengthAreTakenAndAnEmptyOneIsABadPath)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    // Longer than 260 characters, in folders of ordinary length.
    const std::string folders = std::string(60, 'a') + "/" + std::string(60, 'b') + "/" + std::string(60, 'c')
        + "/" + std::string(60, 'd') + "/";
    // The name alone has 254 characters: four folders of 60, four slashes and the 10 of
    // Sonata.zav. The temporary folder in front carries it past 260, which the next line makes
    // sure of. None of these folders is created, so the path is taken without a file behind it.
    const QString longPath = TempPath((folders + "Sonata.zav").c_str());
    ASSERT_GT(longPath.size(), 260);
    // FALSE keeps the path out of the recent-file list, which is why m_recent is still empty
    // below.
    pDoc->SetPathName(longPath.toUtf8().constData(), FALSE);
    EXPECT_STREQ(pDoc->GetPathName(), longPath.toUtf8().constData());
    EXPECT_STREQ(pDoc->GetTitle(), "Sonata");
    EXPECT_TRUE(m_app->m_recent.empty());

    // Stays -1 when nothing is thrown, so a missing exception fails the comparison below as well.
    int nCause = -1;
    try {
        pDoc->SetPathName("", TRUE);
    } catch (CFileException* e) {
        nCause = e->m_cause;
        // Framework exceptions are thrown as pointers and freed by whoever catches them, so the
        // cause is copied out first.
        e->Delete();
    }
    EXPECT_EQ(nCause, int(CFileException::badPath));
    // The refused call must leave the earlier path untouched.
    EXPECT_STREQ(pDoc->GetPathName(), longPath.toUtf8().constData());
}

TEST_F(DocumentTest, ModifiedNeverSavedDocumentAsksWithItsTitleAndCancelKeepsItOpen)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    pDoc->SetModifiedFlag(TRUE);
    CFrameWnd* pFrame = FramesOf(pDoc).front();

    {
        // The closer is set up before the call because the message box does not return until
        // something answers it. The block ends its life before the next closer is made.
        ModalCloser closer(PressButton(QMessageBox::Cancel));
        EXPECT_FALSE(pDoc->CanCloseFrame(pFrame));
        EXPECT_EQ(closer.seenText(), "Save changes to ZAV1?");
    }
    // Closing the document window with Cancel keeps window, frame and document.
    QPointer<QMdiSubWindow> pSub = qobject_cast<QMdiSubWindow*>(pFrame->GetSafeHwnd());
    // The QPointer turns null when the window is destroyed, so it can be tested later without
    // touching freed memory.
    ASSERT_TRUE(pSub);
    {
        ModalCloser closer(PressButton(QMessageBox::Cancel));
        EXPECT_FALSE(pSub->close());
        EXPECT_TRUE(closer.acted());
    }
    // Carries out any deletion still pending. Without it the window could look alive merely
    // because its deferred delete had not run yet.
    Settle();
    EXPECT_EQ(pZav->GetDocumentCount(), 1);
    EXPECT_EQ(FramesOf(pDoc).size(), 1u);
    ASSERT_TRUE(pSub);
    EXPECT_TRUE(pSub->isVisible());

    // A saved document names its file without folder and extension; No closes without saving.
    const QString path = TempPath("My Song.zav");
    // Only the name is set; no file is written, so the last check of this test would notice a save
    // made despite the answer No.
    pDoc->SetPathName(path.toUtf8().constData(), FALSE);
    pDoc->SetModifiedFlag(TRUE);
    {
        ModalCloser closer(PressButton(QMessageBox::No));
        pSub->close();
        EXPECT_EQ(closer.seenText(), "Save changes to My Song?");
    }
    Settle();
    EXPECT_EQ(pZav->GetDocumentCount(), 0);
    EXPECT_FALSE(pSub);
    EXPECT_FALSE(QFile::exists(path));
}

// The window number is 0 while a document has a single frame, becomes 1 and 2 once there are two,
// and falls back to 0 when one is closed. The title follows: ZAV1, then ZAV1:2 for the second
// frame, then ZAV1 again.
TEST_F(DocumentTest, OneDocumentInTwoFramesIsNumberedAndClosingOneFrameDoesNotAsk)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    CFrameWnd* pFirst = FramesOf(pDoc).front();
    EXPECT_EQ(pFirst->GetWindowNumber(), 0);

    // The New Window command on the active document window.
    m_pMain->OnWindowNew();
    const std::vector<CFrameWnd*> frames = FramesOf(pDoc);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->GetWindowNumber(), 1);
    EXPECT_EQ(frames[1]->GetWindowNumber(), 2);
    auto* pSecondSub = qobject_cast<QMdiSubWindow*>(frames[1]->GetSafeHwnd());
    ASSERT_NE(pSecondSub, nullptr);
    EXPECT_EQ(pSecondSub->windowTitle(), "ZAV1:2");

    // Modified, yet closing one of two frames asks nothing.
    pDoc->SetModifiedFlag(TRUE);
    // No action is given because no box is expected; the closer only serves to show that none
    // appeared.
    ModalCloser closer({}, 300);
    frames[1]->OnClose();
    Settle();
    EXPECT_FALSE(closer.acted());
    ASSERT_EQ(FramesOf(pDoc).size(), 1u);
    EXPECT_EQ(FramesOf(pDoc).front()->GetWindowNumber(), 0);
    EXPECT_EQ(qobject_cast<QMdiSubWindow*>(FramesOf(pDoc).front()->GetSafeHwnd())->windowTitle(), "ZAV1");
}

// A file of zero bytes has no content to read, so the document opens with its call counter at 0,
// unmodified and bearing the path.
TEST_F(DocumentTest, AnEmptyFileOpensWithoutSerialize)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    const QString path = TempPath("empty.zav");
    WriteAll(path, QByteArray());
    auto* pDoc = dynamic_cast<TestDocument*>(pZav->OpenDocumentFile(path.toUtf8().constData(), TRUE));
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->m_nSerializeCalls, 0);
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_STREQ(pDoc->GetPathName(), path.toUtf8().constData());
}

TEST_F(DocumentTest, ADocumentLeavesMenuAndAcceleratorsToItsTemplate)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    CDocument* pDoc = pZav->OpenDocumentFile(nullptr, TRUE);
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->GetDefaultMenu(), nullptr);
    EXPECT_EQ(pDoc->GetDefaultAccelerator(), nullptr);
}

TEST_F(DocumentTest, AFileTooShortForItsContentIsReportedAndDiscarded)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    const QString path = TempPath("short.zav");
    // The literal is split after \x09 because a, b and c are hexadecimal digits too and would be
    // read as part of the escape. The explicit size 4 is the length byte plus the three letters.
    WriteAll(path,
        QByteArray("\x09"
                   "abc",
            4)); // a string of 9 bytes announced, 3 present
    ModalCloser closer(PressButton(QMessageBox::Ok));
    EXPECT_EQ(pZav->OpenDocumentFile(path.toUtf8().constData(), TRUE), nullptr);
    EXPECT_TRUE(closer.acted());
    // The half-opened document and its window may be waiting for deletion, so both are counted
    // only after the pending events have run.
    Settle();
    EXPECT_EQ(pZav->GetDocumentCount(), 0);
    EXPECT_TRUE(m_pMain->m_pArea->subWindowList().isEmpty());
}

TEST_F(DocumentTest, AFailedSaveKeepsThePreviousFileAndIsReported)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    const QString path = TempPath("keep.zav");
    WriteAll(path, "previous contents");
    pDoc->SetPathName(path.toUtf8().constData(), FALSE);
    pDoc->m_strContent = "new contents";
    pDoc->SetModifiedFlag(TRUE);
    // Serialize now writes and flushes the new text before it throws, so the save fails with bytes
    // already sent out, the case in which an overwritten file would be lost.
    pDoc->m_bThrowOnStore = true;

    // Saving in place.
    {
        ModalCloser closer(PressButton(QMessageBox::Ok));
        EXPECT_FALSE(pDoc->DoFileSave());
        EXPECT_TRUE(closer.acted());
    }
    EXPECT_EQ(ReadAll(path), "previous contents");
    EXPECT_TRUE(pDoc->IsModified());
    // keep.zav is the only file made so far, so a count of 2 would mean that the save left a
    // temporary file beside it.
    EXPECT_EQ(QDir(m_tempDir->path()).entryList(QDir::Files).size(), 1) << "a mirror file was left behind";

    // Saving as an existing file chosen in the dialog: that file survives too.
    const QString other = TempPath("other.zav");
    WriteAll(other, "other contents");
    // The hook stands in for the dialog and returns the chosen name. It stays installed until
    // another replaces it, and it refers to a local variable, so that variable must live as long
    // as the hook may be called.
    CDocManager::SetSaveDialogHook([&](const QString&, const QString&) { return other; });
    {
        ModalCloser closer(PressButton(QMessageBox::Ok));
        // A null path makes DoSave ask for a name, which the hook answers. As the save then fails,
        // the document must keep its old path.
        EXPECT_FALSE(pDoc->DoSave(nullptr, TRUE));
    }
    EXPECT_EQ(ReadAll(other), "other contents");
    EXPECT_STREQ(pDoc->GetPathName(), path.toUtf8().constData());

    // A new name chosen in the dialog that the failed save created is removed again.
    const QString fresh = TempPath("fresh.zav");
    CDocManager::SetSaveDialogHook([&](const QString&, const QString&) { return fresh; });
    {
        ModalCloser closer(PressButton(QMessageBox::Ok));
        EXPECT_FALSE(pDoc->DoSave(nullptr, TRUE));
    }
    EXPECT_FALSE(QFile::exists(fresh));

    // Once saving works, the file is replaced and the document is clean.
    pDoc->m_bThrowOnStore = false;
    // Goes to keep.zav without a dialog, because neither failed save under another name changed
    // the document's path.
    EXPECT_TRUE(pDoc->DoFileSave());
    EXPECT_FALSE(pDoc->IsModified());
    TestDocument reread;
    // This document lives on the stack, so the framework must not delete it.
    reread.SetAutoDelete(FALSE);
    EXPECT_TRUE(reread.OnOpenDocument(path.toUtf8().constData()));
    EXPECT_STREQ(reread.m_strContent, "new contents");
}

TEST_F(DocumentTest, SavingANeverSavedDocumentProposesItsTitleCutAtAPathCharacter)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    struct Case
    {
        const char* title;
        const char* proposed;
    };
    // The title is cut at the colon, slash or backslash and the template's extension is added:
    // "Etude: No. 2" becomes Etude, then Etude.zav. The leading slash in the expected text ties
    // the match to the whole file name, so a proposal such as No. 2.zav or XA.zav would not pass.
    const Case cases[] = {
        { "ZAV1", "/ZAV1.zav" },
        { "Etude: No. 2", "/Etude.zav" },
        { "A/B", "/A.zav" },
        { "C\\D", "/C.zav" },
    };
    for (const Case& c : cases) {
        pDoc->SetTitle(c.title);
        // Empty again for each title, so a hook that is not called fails the check instead of
        // passing on the previous proposal.
        QString seen;
        CDocManager::SetSaveDialogHook([&](const QString& initial, const QString&) {
            seen = initial;
            // An empty name means that the user cancelled; DoFileSave then answers FALSE and the
            // loop can go on with the same unsaved document.
            return QString();
        });
        EXPECT_FALSE(pDoc->DoFileSave());
        EXPECT_TRUE(seen.endsWith(c.proposed)) << seen.toStdString();
    }

    // A document whose file is gone proposes the bare file name and keeps its path when cancelled.
    const QString gone = TempPath("gone/Song.zav");
    // The folder "gone" is never created, so the document has a path but no file to save over, and
    // saving has to go through the dialog.
    pDoc->SetPathName(gone.toUtf8().constData(), FALSE);
    QString proposed;
    CDocManager::SetSaveDialogHook([&](const QString& initial, const QString&) {
        proposed = initial;
        return QString();
    });
    EXPECT_FALSE(pDoc->DoFileSave());
    EXPECT_TRUE(proposed.endsWith("/Song.zav")) << proposed.toStdString();
    EXPECT_FALSE(proposed.contains("gone")) << proposed.toStdString();
    EXPECT_STREQ(pDoc->GetPathName(), gone.toUtf8().constData());

    // Saved under the chosen name: path, title and a clean document.
    const QString path = TempPath("Chosen.zav");
    CDocManager::SetSaveDialogHook([&](const QString&, const QString&) { return path; });
    // The path still points to the absent file, as the cancelled dialog left it, so this save asks
    // once more and gets Chosen.zav.
    EXPECT_TRUE(pDoc->DoFileSave());
    EXPECT_STREQ(pDoc->GetPathName(), path.toUtf8().constData());
    EXPECT_STREQ(pDoc->GetTitle(), "Chosen");
    EXPECT_TRUE(QFile::exists(path));
}

// A file made read-only is not written in place: the dialog proposes its bare name, and the file
// keeps its contents when the user cancels.
TEST_F(DocumentTest, SavingOverAReadOnlyFileAsksForANewName)
{
    // Permission bits do not stop the super-user, so the file would be written in place and the
    // test would fail for no good reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the super-user may write read-only files";
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    const QString path = TempPath("Locked.zav");
    pDoc->m_strContent = "kept";
    // The file is first written by the document itself, so it holds archive data. That is why the
    // later check compares with the bytes read back here and not with the plain word "kept".
    ASSERT_TRUE(pDoc->DoSave(path.toUtf8().constData(), TRUE));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
    const QByteArray before = ReadAll(path);
    QString proposed;
    CDocManager::SetSaveDialogHook([&](const QString& initial, const QString&) {
        proposed = initial;
        return QString();
    });
    pDoc->m_strContent = "changed";
    pDoc->SetModifiedFlag(TRUE);
    EXPECT_FALSE(pDoc->DoFileSave());
    EXPECT_TRUE(proposed.endsWith("/Locked.zav")) << proposed.toStdString();
    // The proposal has the same file name but must lie elsewhere than the locked file's full path.
    EXPECT_NE(proposed, path);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_STREQ(pDoc->GetPathName(), path.toUtf8().constData());
    // Gives the owner write access again before the fixture removes the temporary folder.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(DocumentTest, SaveCommandReachesTheActiveDocumentThroughTheActionManager)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    // Each handler level resolves to its object of the active document window.
    CFrameWnd* pFrame = FramesOf(pDoc).front();
    // The order has to match the numbering of the command levels, because the loop uses the level
    // as index: view, document, child frame, main window, application. A new level needs an entry
    // here, or the loop reads past the end.
    const CObject* expected[] = { pFrame->GetActiveView(), pDoc, pFrame, m_pMain, m_app.get() };
    for (int level = 0; level < kCommandLevelCount; ++level)
        EXPECT_EQ(GetCommandTargetResolver().ResolveLevel(level), expected[level]) << "level " << level;
    // Two null pointers would also compare equal in the loop, so the view is checked to exist.
    EXPECT_NE(expected[0], nullptr);

    QMQtAction* pSave = QMQtActionManager::Instance()->FindAction(ID_FILE_SAVE);
    ASSERT_NE(pSave, nullptr);
    QString asked;
    CDocManager::SetSaveDialogHook([&](const QString& initial, const QString&) {
        asked = initial;
        return QString();
    });
    // The document has no path yet, so a save that reaches it shows itself by asking for a name.
    // The proposal ZAV1.zav also tells that it was this document.
    pSave->trigger();
    EXPECT_TRUE(asked.endsWith("/ZAV1.zav"));

    // The window commands are disabled while no document window is active.
    QMQtAction* pNewWindow = QMQtActionManager::Instance()->FindAction(ID_WINDOW_NEW);
    ASSERT_NE(pNewWindow, nullptr);
    // The enabled state is worked out on request, so it is refreshed before each look at it.
    pNewWindow->UpdateState();
    EXPECT_TRUE(pNewWindow->isEnabled());
    // Closes the document together with its window; pDoc must not be used from here on.
    pDoc->OnCloseDocument();
    Settle();
    pNewWindow->UpdateState();
    EXPECT_FALSE(pNewWindow->isEnabled());
    pSave->UpdateState();
    EXPECT_FALSE(pSave->isEnabled());
    // Without a document window the frame level is the main window; view and document are none.
    EXPECT_EQ(GetCommandTargetResolver().ResolveLevel(kCommandLevelView), nullptr);
    EXPECT_EQ(GetCommandTargetResolver().ResolveLevel(kCommandLevelDocument), nullptr);
    EXPECT_EQ(GetCommandTargetResolver().ResolveLevel(kCommandLevelChildFrame), m_pMain);
}

TEST_F(DocumentTest, AFrameworkExceptionAtACommandIsShownAndAnswersFalse)
{
    ModalCloser closer(PressButton(QMessageBox::Ok));
    // The lambda names its return type because its body only throws and would otherwise be taken
    // to return void. The second call below shows that without an exception the callable's own
    // answer comes through.
    EXPECT_FALSE(
        RunReportingExceptions([]() -> BOOL { AfxThrowFileException(CFileException::badPath, -1, "x"); }));
    EXPECT_TRUE(closer.acted());
    EXPECT_TRUE(RunReportingExceptions([] { return TRUE; }));
}

// Every view but the sender hears of a change, in the order the views were added.
TEST_F(DocumentTest, UpdateAllViewsSkipsTheSender)
{
    // Records the sender and hint of each notice, so a test can check both who was told and how
    // often.
    struct CHearingView : CView
    {
        void OnDraw(CDC*) override { }
        void OnUpdate(CView* pSender, LPARAM lHint, CObject*) override
        {
            heard.push_back({ pSender, lHint });
        }
        std::vector<std::pair<CView*, LPARAM>> heard;
    };
    TestDocument doc;
    // An auto-deleting document deletes itself when its last view is removed, which must not
    // happen to one on the stack.
    doc.SetAutoDelete(FALSE);
    CHearingView first;
    CHearingView second;
    CHearingView third;
    for (CHearingView* pView : { &first, &second, &third })
        doc.AddView(pView);
    EXPECT_EQ(second.GetDocument(), &doc);
    doc.UpdateAllViews(&second, 7);
    EXPECT_EQ(first.heard, (std::vector<std::pair<CView*, LPARAM>> { { &second, 7 } }));
    EXPECT_TRUE(second.heard.empty());
    EXPECT_EQ(third.heard, (std::vector<std::pair<CView*, LPARAM>> { { &second, 7 } }));
    // A null sender excludes nobody. The second view now holds just { nullptr, 3 }, which also
    // confirms that it missed the notice with hint 7.
    doc.UpdateAllViews(nullptr, 3);
    EXPECT_EQ(second.heard, (std::vector<std::pair<CView*, LPARAM>> { { nullptr, 3 } }));
    // The views are detached while document and views both still exist, so neither keeps a pointer
    // to the other as they go out of scope.
    for (CHearingView* pView : { &first, &second, &third })
        doc.RemoveView(pView);
    EXPECT_EQ(first.GetDocument(), nullptr);
}

// A failed open or save names the file in a message chosen by the kind of failure; a user
// exception has been reported already and shows nothing.
TEST_F(DocumentTest, LoadAndSaveFailuresAreReportedByTheirKind)
{
    TestDocument doc;
    doc.SetAutoDelete(FALSE);
    // The file need not exist, since only the report is tested. The messages that name the
    // document use Etude, without folder and extension.
    const char* const path = "/tmp/songs/Etude.zav";
    // The exception comes from a function so that each case gets a fresh object, or null for the
    // case without one.
    struct Case
    {
        const char* what;
        std::function<CException*()> make;
        BOOL bSaving;
        const char* message;
    };
    const Case cases[] = {
        { "file missing", [] { return new CFileException(CFileException::fileNotFound); }, FALSE,
            "File was not found" },
        { "access denied", [] { return new CFileException(CFileException::accessDenied); }, TRUE,
            "Access denied" },
        { "archive cut short", [] { return new CArchiveException(CArchiveException::endOfFile); }, FALSE,
            "Etude could not be read: the file format is not as expected." },
        { "archive of a bad class", [] { return new CArchiveException(CArchiveException::badClass); }, FALSE,
            "Etude could not be read: the file format is not as expected." },
        { "archive generic", [] { return new CArchiveException(CArchiveException::genericException); }, FALSE,
            "Etude was not found." },
        { "no exception", [] { return nullptr; }, FALSE, "Etude was not found." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CException* e = c.make();
        ModalCloser closer;
        // The last argument is the fallback prompt. It gives "Etude was not found." for the
        // generic archive error and for a null exception, while the other kinds bring a message of
        // their own.
        doc.ReportSaveLoadException(path, e, c.bSaving, AFX_IDP_FAILED_TO_OPEN_DOC);
        EXPECT_TRUE(closer.acted());
        EXPECT_EQ(closer.seenText().toStdString(), c.message);
        // Reporting does not free the exception; that stays with the caller, and one case has none
        // to free.
        if (e)
            e->Delete();
    }

    CUserException* pUser = new CUserException;
    // Set up before the call, like the other closers, but expected to find no box.
    ModalCloser silent({}, 500);
    doc.ReportSaveLoadException(path, pUser, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    EXPECT_FALSE(silent.acted());
    pUser->Delete();
}

} // namespace
} // namespace qm::test
