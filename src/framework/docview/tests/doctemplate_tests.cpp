/*
 * Tests document templates and their manager from end to end: numbering new documents, matching a
 * path to a template, building save-dialog filters, saving all, opening files, and cleaning up
 * after failures. Most cases run on the DocViewTest fixture, whose application and main window
 * receive the templates, while a few use a CDocManager of their own to keep their template list
 * separate. Save dialogs are replaced by a hook that records what it was given and returns a path.
 * Where an error message is expected, a ModalCloser is set up beforehand to dismiss it.
 */
#include "docviewtestsupport.h"

#include "framework/docview/framewnd.h"
#include "framework/docview/scrollview.h"
#include "framework/widgets/qmqtwindowstyle.h"

#include "modalcloser.h"

#include <QFile>
#include <QMdiSubWindow>

#include <vector>

namespace qm::test {
namespace {

// The fields are separated by newlines and the first one is empty. The filter name mentions only
// .mid and .rmi, while the extension field after it also lists .midi, so a match on .midi shows
// that the extension field decides.
constexpr char kMidiDocString[]
    = "\n Mid\nMid Document\nMIDI (*.mid;*.rmi)\n.mid;.midi;.rmi\nMid.Document\nMidi Document";

using TemplateTest = DocViewTest;

TEST_F(TemplateTest, NewDocumentsAreNumberedFromTheDocNameAndFailuresUseNoNumber)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    // The second field, which names the document, is empty here, so this template's documents get
    // no number.
    CMultiDocTemplate* pNoName = AddTemplate(9, "\n\nx");

    TestDocument* first = NewDocument(pZav);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetTitle(), "ZAV1");

    // A failing OnNewDocument leaves nothing behind and does not use up a number.
    TestDocument::s_bFailNextNew = true;
    // The failed attempt sits between ZAV1 and the next success, which must therefore be ZAV2 and
    // not ZAV3.
    EXPECT_EQ(NewDocument(pZav), nullptr);
    Settle();
    EXPECT_EQ(pZav->GetDocumentCount(), 1);
    EXPECT_EQ(m_pMain->m_pArea->subWindowList().size(), 1);

    TestDocument* second = NewDocument(pZav);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetTitle(), "ZAV2");

    TestDocument* untitled = NewDocument(pNoName);
    ASSERT_NE(untitled, nullptr);
    EXPECT_STREQ(untitled->GetTitle(), "untitled");
    // Two ZAV documents and the untitled one; the failed one is not counted.
    EXPECT_EQ(m_app->GetDocManager()->GetOpenDocumentCount(), 3);
}

// Only a document string whose second field names the document numbers its new documents.
TEST_F(TemplateTest, WithoutADocNameEveryNewDocumentIsUntitled)
{
    struct Case
    {
        const char* docString;
        const char* first;
        const char* second;
    };
    // The last two rows differ in that "Window" has no second field at all, while "Window\n" has
    // an empty one. Both must give the plain title, twice over.
    const Case cases[] = {
        { kZavDocString, "ZAV1", "ZAV2" },
        { "Window", "untitled", "untitled" },
        { "Window\n", "untitled", "untitled" },
    };
    UINT nId = 9000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.docString);
        // Each case gets an id of its own, from 9001 to 9003, and a new template, so the numbering
        // starts afresh.
        CMultiDocTemplate* pTemplate = AddTemplate(++nId, c.docString);
        TestDocument* pFirst = NewDocument(pTemplate);
        TestDocument* pSecond = NewDocument(pTemplate);
        ASSERT_NE(pFirst, nullptr);
        ASSERT_NE(pSecond, nullptr);
        EXPECT_STREQ(pFirst->GetTitle(), c.first);
        EXPECT_STREQ(pSecond->GetTitle(), c.second);
    }
}

TEST_F(TemplateTest, MatchDocTypeGivesConfidenceByOpenPathAndExtension)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    CMultiDocTemplate* pMidi = AddTemplate(271, kMidiDocString, true);
    TestDocument* open = NewDocument(pZav);
    ASSERT_NE(open, nullptr);
    const QString path = TempPath("Open.Score");
    // Giving the open document this path is what lets the first two rows find it, the second of
    // them in upper case.
    open->SetPathName(path.toUtf8().constData(), FALSE);

    struct Case
    {
        CDocTemplate* pTemplate;
        QString path;
        CDocTemplate::Confidence expected;
        bool bFindsOpen;
    };
    // The near misses matter most: .zavx merely begins with a known extension, .mi is merely the
    // start of one, and in dir.mid/noext the dot belongs to the folder. All three must rate as
    // foreign.
    const Case cases[] = {
        { pZav, path, CDocTemplate::yesAlreadyOpen, true },
        { pZav, path.toUpper(), CDocTemplate::yesAlreadyOpen, true },
        { pZav, "/tmp/a.zav", CDocTemplate::yesAttemptNative, false },
        { pZav, "/tmp/a.ZaV", CDocTemplate::yesAttemptNative, false },
        { pZav, "/tmp/a.zavx", CDocTemplate::yesAttemptForeign, false },
        { pZav, "/tmp/noext", CDocTemplate::yesAttemptForeign, false },
        { pMidi, "/tmp/a.mid", CDocTemplate::yesAttemptNative, false },
        { pMidi, "/tmp/a.MIDI", CDocTemplate::yesAttemptNative, false },
        { pMidi, "/tmp/a.Rmi", CDocTemplate::yesAttemptNative, false },
        { pMidi, "/tmp/a.mi", CDocTemplate::yesAttemptForeign, false },
        { pMidi, "/tmp/dir.mid/noext", CDocTemplate::yesAttemptForeign, false },
        { pMidi, "/tmp/noext", CDocTemplate::yesAttemptForeign, false },
    };
    for (const Case& c : cases) {
        // A pointer that is not null and is never dereferenced. It shows that MatchDocType itself
        // writes null when no open document matches, rather than leaving the caller's value in
        // place.
        CDocument* pMatch = reinterpret_cast<CDocument*>(0x1);
        EXPECT_EQ(c.pTemplate->MatchDocType(c.path.toUtf8().constData(), pMatch), c.expected)
            << c.path.toStdString();
        EXPECT_EQ(pMatch, c.bFindsOpen ? open : nullptr) << c.path.toStdString();
    }
    CDocument* pMatch = nullptr;
    // A null path must be accepted and rated like a file of unknown type.
    EXPECT_EQ(pZav->MatchDocType(nullptr, pMatch), CDocTemplate::yesAttemptForeign);
}

TEST(DocTemplateStatic, TemplatesMadeBeforeTheApplicationMoveIntoItsManager)
{
    // The flag is shared by the whole process, so its value is kept and put back at the end for
    // the tests that follow.
    const BOOL bWasStatic = CDocManager::bStaticInit;
    CDocManager::bStaticInit = TRUE;
    // With the flag set and no application yet, the template goes to the static manager. Its
    // document string is still empty at this point.
    auto* pEarly = new CMultiDocTemplate(
        129, RUNTIME_CLASS(TestDocument), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(TestView));
    EXPECT_FALSE(pEarly->GetAutoDelete());
    EXPECT_TRUE(pEarly->GetFullDocString().IsEmpty());
    ASSERT_NE(CDocManager::pStaticDocManager, nullptr);
    {
        CWinApp app("DocViewStatic");
        // The handover happens here: the flag drops, both static pointers become null, and the
        // application's manager holds the template.
        app.InitApplication();
        EXPECT_FALSE(CDocManager::bStaticInit);
        EXPECT_EQ(CDocManager::pStaticList, nullptr);
        EXPECT_EQ(CDocManager::pStaticDocManager, nullptr);
        ASSERT_NE(app.GetDocManager(), nullptr);
        POSITION pos = app.GetFirstDocTemplatePosition();
        EXPECT_EQ(app.GetNextDocTemplate(pos), pEarly);
        // A null position after one step shows that the early template is the only one in the
        // list.
        EXPECT_EQ(pos, nullptr);
        CString docName;
        // The string that was empty before the handover now yields its document name.
        EXPECT_TRUE(pEarly->GetDocString(docName, CDocTemplate::docName));
        EXPECT_STREQ(docName, "ZAV");
    }
    // The manager leaves a template of the static phase to its owner.
    delete pEarly;
    CDocManager::bStaticInit = bWasStatic;
}

TEST(DocTemplateFilter, MfcFiltersBecomeQtFilters)
{
    struct Case
    {
        // The MFC form separates its parts with null characters, so the cases pass explicit
        // lengths; a plain C string would end at the first one. The first case has 17 characters
        // and a null, then 5 and a null, which makes 24.
        QByteArray mfc;
        QString qt;
    };
    // Only the display names survive, joined by two semicolons. In the second case the pattern for
    // A also lists *.b, yet the result shows just "A (*.a)".
    const Case cases[] = {
        { QByteArray("ZAV Files (*.zav)\0*.zav\0", 24), "ZAV Files (*.zav)" },
        { QByteArray("A (*.a)\0*.a;*.b\0B (*.b)\0*.b\0", 28), "A (*.a);;B (*.b)" },
        { QByteArray(), "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MfcFilterToQtFilter(c.mfc), c.qt);
}

TEST_F(TemplateTest, SaveDialogGetsTheTemplatesFiltersAndTheDocumentsFolder)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    AddTemplate(271, kMidiDocString, true);
    AddTemplate(9, "\nNoFilter");

    QString seenPath;
    QString seenFilter;
    // The hook answers in place of the dialog, so no window opens. It writes to the two locals by
    // reference, and they have to live as long as it can be called.
    CDocManager::SetSaveDialogHook([&](const QString& initial, const QString& filter) {
        seenPath = initial;
        seenFilter = filter;
        return QStringLiteral("/tmp/chosen.zav");
    });
    CString name = "Song.zav";
    EXPECT_TRUE(m_app->DoPromptFileName(name, AFX_IDS_SAVEFILE, 0x804, FALSE, pZav));
    EXPECT_STREQ(name, "/tmp/chosen.zav");
    EXPECT_EQ(seenFilter, "ZAV Files (*.zav)");
    // The bare name was completed with a folder before it reached the dialog.
    EXPECT_TRUE(seenPath.endsWith("/Song.zav"));

    name = "x";
    // With no template passed, every template that has a usable filter contributes, in the order
    // added; the one called NoFilter is left out.
    EXPECT_TRUE(m_app->DoPromptFileName(name, AFX_IDS_SAVEFILE, 0x804, FALSE, nullptr));
    EXPECT_EQ(seenFilter, "ZAV Files (*.zav);;MIDI (*.mid;*.rmi)");

    // An empty path stands for a cancelled dialog: the call returns FALSE and the caller's name is
    // cleared, not kept.
    CDocManager::SetSaveDialogHook([](const QString&, const QString&) { return QString(); });
    name = "Song.zav";
    EXPECT_FALSE(m_app->DoPromptFileName(name, AFX_IDS_SAVEFILE, 0x804, FALSE, pZav));
    EXPECT_TRUE(name.IsEmpty());
}

// A template counts in the save dialog's filter only with both a filter name and extensions; the
// dialog still opens when none does, with no filter at all.
TEST_F(TemplateTest, WithoutATemplateNamingAFilterAndItsExtensionsTheSaveDialogGetsNoFilter)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> docStrings;
        int nPassed; // index of the template handed to the dialog, -1 for none
    };
    // In the last row a template with a usable filter is in the list, but the one passed has none,
    // and the one passed decides. The rows with an empty field show that an empty field counts the
    // same as an absent one.
    const Case cases[] = {
        { "no filter fields, none passed", { "\nNoFilter" }, -1 },
        { "extensions missing, none passed", { "\nNoFilter", "\nA\nA\nA Files (*.a)" }, -1 },
        { "extensions empty, passed", { "\nA\nA\nA Files (*.a)\n" }, 0 },
        { "filter name empty, passed", { "\nA\nA\n\n.a" }, 0 },
        { "passed one without, others with", { kZavDocString, "\nNoFilter" }, 1 },
    };
    QString seenFilter;
    bool bShown = false;
    CDocManager::SetSaveDialogHook([&](const QString&, const QString& filter) {
        bShown = true;
        seenFilter = filter;
        return QStringLiteral("/tmp/chosen.a");
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager for each case keeps the templates of earlier rows out of the filter.
        CDocManager manager;
        std::vector<CDocTemplate*> templates;
        for (const char* docString : c.docStrings) {
            auto* pTemplate = new CMultiDocTemplate(
                9, RUNTIME_CLASS(TestDocument), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(TestView));
            pTemplate->SetFullDocString(docString);
            manager.AddDocTemplate(pTemplate);
            templates.push_back(pTemplate);
        }
        bShown = false;
        // A value the manager would not produce, so that an empty filter afterwards must have come
        // through the hook.
        seenFilter = "unset";
        CString name = "Song";
        EXPECT_TRUE(manager.DoPromptFileName(name, AFX_IDS_SAVEFILE, 0x804, FALSE,
            c.nPassed < 0 ? nullptr : templates[std::size_t(c.nPassed)]));
        EXPECT_TRUE(bShown);
        EXPECT_EQ(seenFilter, QString());
        EXPECT_STREQ(name, "/tmp/chosen.a");
    }
}

// A template that answers the question to save its documents as told, counting the questions.
class AnsweringTemplate : public CMultiDocTemplate
{
public:
    // The counter is held by reference and belongs to the caller, so it has to outlive the
    // template and must not move.
    AnsweringTemplate(BOOL bAnswer, int& nAsked)
        : CMultiDocTemplate(
            9, RUNTIME_CLASS(TestDocument), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(TestView))
        , m_bAnswer(bAnswer)
        , m_nAsked(nAsked)
    {
    }
    BOOL SaveAllModified() override
    {
        ++m_nAsked;
        return m_bAnswer;
    }

private:
    BOOL m_bAnswer;
    int& m_nAsked;
};

// The manager asks its templates in order and stops at the first that refuses.
TEST_F(TemplateTest, SavingAllStopsAtTheFirstTemplateThatRefuses)
{
    struct Case
    {
        std::vector<BOOL> answers;
        BOOL bResult;
        std::vector<int> asked;
    };
    // In the third row the second template refuses, so the counts are 1, 1 and 0: the third is
    // never asked. With no templates at all, nothing refuses and the result is TRUE.
    const Case cases[] = {
        { {}, TRUE, {} },
        { { TRUE, TRUE }, TRUE, { 1, 1 } },
        { { TRUE, FALSE, TRUE }, FALSE, { 1, 1, 0 } },
        { { FALSE, TRUE }, FALSE, { 1, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.answers));
        // Sized in full before any template takes a reference to an element, since growing the
        // vector later could move the counters. It is also declared before the manager, so it is
        // destroyed after it.
        std::vector<int> asked(c.answers.size(), 0);
        CDocManager manager;
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            manager.AddDocTemplate(new AnsweringTemplate(c.answers[i], asked[i]));
        EXPECT_EQ(manager.SaveAllModified(), c.bResult);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(TemplateTest, OpeningAFileCreatesDocumentFrameAndViewInTheMdiArea)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    const QString path = TempPath("Opened.zav");
    {
        // Writes the file and closes its document again, so that the open below has to read the
        // content from disk and not find the document already open.
        TestDocument* pDoc = NewDocument(pZav);
        ASSERT_NE(pDoc, nullptr);
        pDoc->m_strContent = "hello";
        ASSERT_TRUE(pDoc->DoSave(path.toUtf8().constData(), FALSE));
        pDoc->OnCloseDocument();
        Settle();
    }
    auto* pDoc = dynamic_cast<TestDocument*>(pZav->OpenDocumentFile(path.toUtf8().constData(), TRUE));
    ASSERT_NE(pDoc, nullptr);
    EXPECT_STREQ(pDoc->m_strContent, "hello");
    // The title is the file name without its extension, unlike the numbered titles of new
    // documents.
    EXPECT_STREQ(pDoc->GetTitle(), "Opened");
    EXPECT_FALSE(pDoc->IsModified());
    ASSERT_EQ(pDoc->GetViewCount(), 1);
    POSITION pos = pDoc->GetFirstViewPosition();
    auto* pView = dynamic_cast<TestView*>(pDoc->GetNextView(pos));
    ASSERT_NE(pView, nullptr);
    // The view must be initialized exactly once in the whole course of opening.
    EXPECT_EQ(pView->m_nInitialUpdates, 1);
    CFrameWnd* pFrame = pView->GetParentFrame();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetActiveView(), pView);
    EXPECT_EQ(m_pMain->GetActiveFrame(), pFrame);
    EXPECT_EQ(m_pMain->m_pArea->subWindowList().size(), 1);
    EXPECT_FALSE(m_pMain->m_pArea->subWindowList().first()->windowIcon().isNull());
    EXPECT_NE(dynamic_cast<QMQtWindowStyle*>(m_pMain->m_pArea->subWindowList().first()->style()), nullptr);

    // Exactly one entry is expected, although the file has been both saved and opened.
    EXPECT_EQ(m_app->m_recent, std::vector<CString>({ CString(path.toUtf8().constData()) }));

    // A recent-file list that fails is shown; the document stays open under its path.
    pDoc->OnCloseDocument();
    Settle();
    m_app->m_bFailRecent = true;
    {
        // The closer has to exist before the call, because a modal message would otherwise hold up
        // the test. The same order is used wherever an error is expected.
        test::ModalCloser closer;
        pDoc = dynamic_cast<TestDocument*>(pZav->OpenDocumentFile(path.toUtf8().constData(), TRUE));
        EXPECT_TRUE(closer.acted());
    }
    ASSERT_NE(pDoc, nullptr);
    EXPECT_STREQ(pDoc->GetPathName(), path.toUtf8().constData());
    m_app->m_bFailRecent = false;

    // A file that does not exist: reported, and nothing is left open.
    test::ModalCloser closer;
    EXPECT_EQ(pZav->OpenDocumentFile(TempPath("missing.zav").toUtf8().constData(), TRUE), nullptr);
    EXPECT_TRUE(closer.acted());
    Settle();
    // The one document left is the reopened one from above; the failed open added neither a
    // document nor a window.
    EXPECT_EQ(pZav->GetDocumentCount(), 1);
    EXPECT_EQ(m_pMain->m_pArea->subWindowList().size(), 1);

    // Closing all closes every document of every template, also when closing removes them.
    ASSERT_NE(NewDocument(pZav), nullptr);
    // The document opened from the file and the new one just made.
    EXPECT_EQ(m_app->GetDocManager()->GetOpenDocumentCount(), 2);
    m_app->GetDocManager()->CloseAllDocuments(FALSE);
    Settle();
    EXPECT_EQ(m_app->GetDocManager()->GetOpenDocumentCount(), 0);
}

TEST_F(TemplateTest, AFrameWhoseViewCannotBeMadeIsReportedAndLeavesNothingOpen)
{
    // A view class without a create function: the frame gets no view.
    auto* pViewless = new CMultiDocTemplate(
        129, RUNTIME_CLASS(TestDocument), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CScrollView));
    pViewless->SetFullDocString(kZavDocString);
    m_app->AddDocTemplate(pViewless);
    // The live count is compared with this starting value, so the check does not depend on what
    // other tests did.
    const int nLive = TestDocument::s_nLive;
    {
        test::ModalCloser closer;
        // A null path asks for a new document instead of a file.
        EXPECT_EQ(pViewless->OpenDocumentFile(nullptr, TRUE), nullptr);
        EXPECT_TRUE(closer.acted());
    }
    Settle();
    EXPECT_EQ(pViewless->GetDocumentCount(), 0);
    // The document was made before its view failed, so it must also have been destroyed, not
    // merely taken off the template's list.
    EXPECT_EQ(TestDocument::s_nLive, nLive);
    EXPECT_TRUE(m_pMain->m_pArea->subWindowList().isEmpty());
}

// The manager's own open, new and shell commands are placeholders; a template without a
// document class opens nothing and says so.
TEST_F(TemplateTest, TheManagersOwnCommandsDoNothingAndATemplateWithoutDocumentClassOpensNothing)
{
    // A manager of its own, apart from the application's, so these calls meet no templates.
    CDocManager manager;
    EXPECT_EQ(manager.OpenDocumentFile("/tmp/any.zav"), nullptr);
    // An answer of 0 means that the command was not handled.
    EXPECT_EQ(manager.OnDDECommand("[open(\"/tmp/any.zav\")]"), 0);
    manager.OnFileNew();
    manager.OnFileOpen();
    manager.RegisterShellFileTypes(TRUE);
    EXPECT_EQ(manager.GetOpenDocumentCount(), 0);

    auto* pClassless
        = new CMultiDocTemplate(129, nullptr, RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(TestView));
    pClassless->SetFullDocString(kZavDocString);
    m_app->AddDocTemplate(pClassless);
    // Called directly, this fails without a message, so no closer is needed; the message comes
    // from OpenDocumentFile below.
    EXPECT_EQ(pClassless->CreateNewDocument(), nullptr);
    {
        test::ModalCloser closer;
        EXPECT_EQ(pClassless->OpenDocumentFile(nullptr, TRUE), nullptr);
        EXPECT_TRUE(closer.acted());
    }
    Settle();
    EXPECT_EQ(pClassless->GetDocumentCount(), 0);
    EXPECT_TRUE(m_pMain->m_pArea->subWindowList().isEmpty());
}

} // namespace
} // namespace qm::test
