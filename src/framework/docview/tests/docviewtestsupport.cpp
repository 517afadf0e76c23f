/*
 * Supplies the document, view, application, main window and fixture on which the document/view
 * tests run. SetUp builds the surroundings, AddTemplate registers a template for the test classes,
 * NewDocument opens a document through it, and FramesOf leads from the document back to its
 * windows. Tests steer the framework-made objects through static switches, which outlive a single
 * test; SetUp resets the print settings, but not s_bThrowInHandlers, which a test has to clear
 * itself. TearDown dismantles everything in a fixed order and then checks that no document is
 * left.
 */
#include "docviewtestsupport.h"

#include "modalcloser.h"

#include "framework/core/exception.h"
#include "framework/core/globals.h"
#include "framework/gdi/dc.h"
#include "framework/io/archive.h"
#include "framework/windows/actionmanager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

namespace qm::test {

// The templates create documents and views from their runtime class, which is what these macros
// provide.
IMPLEMENT_DYNCREATE(TestDocument, CDocument)
IMPLEMENT_DYNCREATE(TestView, CScrollView)

int TestDocument::s_nLive = 0;
bool TestDocument::s_bFailNextNew = false;
bool TestView::s_bThrowInHandlers = false;
CString TestView::s_strPrintFile;
UINT TestView::s_nMaxPage = 0;
UINT TestView::s_nFromPage = 0;
UINT TestView::s_nToPage = 0;
std::vector<UINT> TestView::s_printedPages;

// Counts loads and stores alike. For a failing store the text is written and flushed before the
// throw, so the failure comes after data has left the archive's buffer, as on a disk that fills up
// midway.
void TestDocument::Serialize(CArchive& ar)
{
    ++m_nSerializeCalls;
    if (ar.IsStoring()) {
        ar << m_strContent;
        if (m_bThrowOnStore) {
            ar.Flush();
            AfxThrowFileException(CFileException::diskFull);
        }
    } else {
        ar >> m_strContent;
    }
}

BOOL TestDocument::OnNewDocument()
{
    if (s_bFailNextNew) {
        // The switch works once: it is cleared before the refusal, so the next new document
        // succeeds.
        s_bFailNextNew = false;
        return FALSE;
    }
    return CDocument::OnNewDocument();
}

void TestView::OnDraw(CDC*)
{
    // Counted before the throw, so a test can see that the handler was reached even when it
    // failed.
    ++m_nDraws;
    if (s_bThrowInHandlers)
        AfxThrowFileException(CFileException::diskFull);
}

void TestView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    ++m_nHScrolls;
    if (s_bThrowInHandlers)
        AfxThrowFileException(CFileException::diskFull);
    CScrollView::OnHScroll(nSBCode, nPos, pScrollBar);
}

// The page is recorded even when there is no painter, so the page order can be checked without
// reading the printed output.
void TestView::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    // The page number as text, so the printed file tells the page order.
    s_printedPages.push_back(pInfo->m_nCurPage);
    if (QPainter* painter = pDC ? pDC->GetSafeHdc() : nullptr)
        painter->drawText(QPointF(72, 72), QStringLiteral("PAGE-%1").arg(pInfo->m_nCurPage));
}

void TestView::OnInitialUpdate()
{
    ++m_nInitialUpdates;
    CScrollView::OnInitialUpdate();
}

// The range has to be in pInfo before DoPreparePrinting gets it. From and to are passed on even
// when they are 0; only the maximum is skipped then.
BOOL TestView::OnPreparePrinting(CPrintInfo* pInfo)
{
    if (s_nMaxPage)
        pInfo->SetMaxPage(s_nMaxPage);
    pInfo->SetFromPage(s_nFromPage);
    pInfo->SetToPage(s_nToPage);
    return DoPreparePrinting(pInfo);
}

// Throws before adding, so m_recent holds just the names that were accepted.
void TestApp::AddToRecentFileList(const char* lpszPathName)
{
    if (m_bFailRecent)
        AfxThrowFileException(CFileException::badPath, -1, lpszPathName);
    m_recent.push_back(CString(lpszPathName));
}

TestMainFrame::TestMainFrame()
    : m_pWindow(new QMainWindow)
    , m_pArea(new QMQtMdiArea)
{
    // The window takes ownership of the area here, so the area is never deleted on its own.
    m_pWindow->setCentralWidget(m_pArea);
    Attach(m_pWindow);
    SetMDIArea(m_pArea);
    AfxGetModuleState()->m_pMainWnd = this;
    m_pWindow->resize(1000, 800);
    m_pWindow->show();
}

TestMainFrame::~TestMainFrame()
{
    // The area dies with the window, so the frame lets go of both before the window is deleted.
    SetMDIArea(nullptr);
    QMainWindow* pWindow = m_pWindow;
    Detach();
    delete pWindow;
}

TestSettings::TestSettings()
{
    CreateHiddenProperties(false);
    AddBool(kMdiTabbedProperty, false, false);
    AddInt(kMdiArrangementProperty, false, -1);
}

// Sets up the application first, then the settings, and only then the main window. The print
// settings are static and may still hold the values of the previous test, so they are put back
// here.
void DocViewTest::SetUp()
{
    // Command actions must not belong to a main window that a test deletes.
    QMQtActionManager::Instance()->SetParentWindow(nullptr);
    m_app = std::make_unique<TestApp>();
    m_app->InitApplication();
    m_settings = std::make_unique<TestSettings>();
    SetSettingsApp(m_settings.get());
    m_pMain = new TestMainFrame;
    m_tempDir = std::make_unique<QTemporaryDir>();
    CDocManager::SetSaveDialogHook({});
    TestView::s_strPrintFile.Empty();
    TestView::s_nMaxPage = 0;
    TestView::s_nFromPage = 0;
    TestView::s_nToPage = 0;
    TestView::s_printedPages.clear();
}

void DocViewTest::TearDown()
{
    // Hooks usually refer to local variables of the test body, which are gone by now, so the hook
    // is removed before anything is closed.
    CDocManager::SetSaveDialogHook({});
    // Whatever the test left open closes without questions.
    if (CDocManager* pManager = m_app->GetDocManager()) {
        POSITION pos = pManager->GetFirstDocTemplatePosition();
        while (pos) {
            CDocTemplate* pTemplate = pManager->GetNextDocTemplate(pos);
            POSITION docPos = pTemplate->GetFirstDocPosition();
            // GetNextDoc returns the current document and moves the position on, so the loop ends
            // when the position becomes null. With the flags cleared, closing has nothing to ask.
            while (docPos)
                pTemplate->GetNextDoc(docPos)->SetModifiedFlag(FALSE);
        }
    }
    m_app->CloseAllDocuments(FALSE);
    // Lets deferred deletions of document windows run while the main window still exists.
    Settle();
    delete m_pMain;
    m_pMain = nullptr;
    SetSettingsApp(nullptr);
    m_settings.reset();
    m_app.reset();
    // A last round for whatever the teardown itself put off, so that the count below is final.
    Settle();
    EXPECT_EQ(TestDocument::s_nLive, 0) << "a document outlived its windows";
}

CMultiDocTemplate* DocViewTest::AddTemplate(UINT nID, const char* lpszDocString, bool bMultiExt)
{
    CMultiDocTemplate* pTemplate = bMultiExt ? new CMultiExtDocTemplate(nID, RUNTIME_CLASS(TestDocument),
                                       RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(TestView))
                                             : new CMultiDocTemplate(nID, RUNTIME_CLASS(TestDocument),
                                                 RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(TestView));
    // A null string leaves the template without a document string of its own.
    if (lpszDocString)
        pTemplate->SetFullDocString(lpszDocString);
    m_app->AddDocTemplate(pTemplate);
    return pTemplate;
}

// A null path asks the template for a new, untitled document. The result is null if that fails, so
// callers check it.
TestDocument* DocViewTest::NewDocument(CDocTemplate* pTemplate)
{
    return dynamic_cast<TestDocument*>(pTemplate->OpenDocumentFile(nullptr, TRUE));
}

// Goes by views, so a frame holding two views of the document would appear twice.
std::vector<CFrameWnd*> DocViewTest::FramesOf(CDocument* pDoc)
{
    std::vector<CFrameWnd*> frames;
    POSITION pos = pDoc->GetFirstViewPosition();
    while (pos) {
        if (CView* pView = pDoc->GetNextView(pos))
            frames.push_back(pView->GetParentFrame());
    }
    return frames;
}

// Only builds the name; neither the file nor any folder in it is created.
QString DocViewTest::TempPath(const char* lpszName) const
{
    return m_tempDir->filePath(QString::fromUtf8(lpszName));
}

// Deferred deletes are sent explicitly because processEvents alone does not carry them out here.
// Several rounds are needed since handling an event can cause another deletion: a window that
// calls deleteLater during the first round goes in the second.
void DocViewTest::Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The button is captured by value because the action runs after this function has returned. Any
// other modal widget, or a box without that button, is closed instead, so a test does not hang on
// an unexpected dialog.
std::function<void(QWidget*)> PressButton(QMessageBox::StandardButton button)
{
    return [button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->button(button))
            box->button(button)->click();
        else
            ModalCloser::closeWidget(modal);
    };
}

} // namespace qm::test
