/*
 * Creates documents together with their frames and keeps track of which documents belong to which
 * template. OpenDocumentFile drives the work: it makes the document, then the frame with its view,
 * then loads or initialises the contents, and shows the window last. Document and template point
 * at each other: AddDocument sets both links, and the destructor of either side undoes them. The
 * strings that give titles, filters and extensions come from one newline-separated resource, which
 * LoadTemplate reads once.
 */
#include "framework/docview/doctemplate.h"

#include "framework/core/globals.h"
#include "framework/docview/docmanager.h"
#include "framework/docview/document.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/mdiarea.h"
#include "framework/docview/mdiframewnd.h"
#include "framework/io/file.h"
#include "framework/widgets/qmqtwindowstyle.h"
#include "framework/windows/actionmanager.h"
#include "resources/iconresources.h"

#include "framework/core/logging.h"
#include <QElapsedTimer>
#include <QIcon>
#include <QMdiSubWindow>

namespace qm {

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CMultiExtDocTemplate, CMultiDocTemplate)

namespace {

// The extension of a path from its last "." on (the "." included), empty without one. A "." in a
// folder name is not an extension.
CString DocTemplatePathExtension(const char* lpszPathName)
{
    const CString path(lpszPathName);
    // "/x/song.abc" gives ".abc". In "/x.y/song" the last dot is followed by a "/", so it belongs
    // to the folder and the result is empty.
    const int dot = path.ReverseFind('.');
    if (dot == -1 || path.Find('/', dot) != -1)
        return CString();
    return path.Mid(dot);
}

} // namespace

// --- CDocTemplate ----------------------------------------------------------------------------------

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
    const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource)
    , m_pDocClass(pDocClass)
    , m_pFrameClass(pFrameClass)
    , m_pViewClass(pViewClass)
{
    EnsureDocViewCommands();
    // During static initialisation the template only queues itself, and its strings are loaded
    // later by AddDocTemplate. Auto-delete is off for it, so the manager's destructor leaves it
    // alone. List and manager are made by whichever template is constructed first, since the order
    // of construction across source files is not fixed.
    if (CDocManager::bStaticInit) {
        m_bAutoDelete = FALSE;
        if (!CDocManager::pStaticList)
            CDocManager::pStaticList = new CPtrList(10);
        if (!CDocManager::pStaticDocManager)
            CDocManager::pStaticDocManager = new CDocManager;
        CDocManager::pStaticList->AddTail(this);
    } else {
        m_bAutoDelete = TRUE;
        LoadTemplate();
    }
}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::LoadTemplate()
{
    // Only an empty string is filled, so repeated calls are harmless and a text given through
    // SetFullDocString beforehand is kept.
    if (m_strDocStrings.IsEmpty())
        m_strDocStrings.LoadString(m_nIDResource);
}

void CDocTemplate::AddDocument(CDocument* pDoc)
{
    if (pDoc)
        pDoc->SetDocTemplate(this);
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    if (pDoc)
        pDoc->SetDocTemplate(nullptr);
}

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    return AfxExtractSubString(rString, m_strDocStrings, int(index), '\n');
}

CDocument* CDocTemplate::FindOpenDocument(const char* lpszPathName)
{
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* pDoc = GetNextDoc(pos);
        // This compares text only. SetPathName stores an absolute path, so the caller has to pass
        // an absolute one to find the document.
        if (pDoc && pDoc->GetPathName().CompareNoCase(lpszPathName) == 0)
            return pDoc;
    }
    return nullptr;
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(const char* lpszPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    if (!lpszPathName)
        return yesAttemptForeign;
    rpDocMatch = FindOpenDocument(lpszPathName);
    if (rpDocMatch)
        return yesAlreadyOpen;
    CString extensions;
    // The whole field is compared with the extension, so ".a;.b" does not match ".a" here.
    // CMultiExtDocTemplate splits the field instead.
    if (GetDocString(extensions, filterExt) && !extensions.IsEmpty()
        && extensions.CompareNoCase(DocTemplatePathExtension(lpszPathName)) == 0)
        return yesAttemptNative;
    return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    auto* pDocument
        = static_cast<CDocument*>(DynamicDownCast(RUNTIME_CLASS(CDocument), m_pDocClass->CreateObject()));
    if (!pDocument) {
        TraceMessage("docview", 0, "Warning: Dynamic create of document type %hs failed.\n",
            m_pDocClass->m_lpszClassName);
        return nullptr;
    }
    // The virtual call also enters the document in the derived template's list. From then on the
    // document's destructor takes it out again through RemoveDocument.
    AddDocument(pDocument);
    return pDocument;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    if (!m_pFrameClass)
        return nullptr;
    CCreateContext context;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewDocTemplate = this;
    context.m_pLastView = nullptr;
    context.m_pCurrentFrame = pOther;
    // The raw pointer is kept beside the cast one: when the object is not a frame the cast gives
    // null, and only pObject can still be used to delete it.
    CObject* pObject = m_pFrameClass->CreateObject();
    auto* pFrame = static_cast<CFrameWnd*>(DynamicDownCast(RUNTIME_CLASS(CFrameWnd), pObject));
    if (!pFrame) {
        delete pObject;
        TraceMessage(
            "docview", 0, "Warning: Dynamic create of frame %hs failed.\n", m_pFrameClass->m_lpszClassName);
        return nullptr;
    }
    // LoadFrame deletes a frame whose window could not be made (PostNcDestroy).
    if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;
    return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    if (!pFrame)
        return;
    CMDIFrameWnd* pMain = GetMainMDIFrame();
    QMQtMdiArea* pArea = pMain ? pMain->GetMDIArea() : nullptr;
    auto* pSub = qobject_cast<QMdiSubWindow*>(pFrame->GetSafeHwnd());
    if (pSub) {
        // Styled before it is sized, so that the size allows for the style's frame. A widget does
        // not own its style: the style goes with the sub-window.
        auto* pStyle = new QMQtWindowStyle;
        pSub->setStyle(pStyle);
        // Qt emits destroyed from the QObject destructor, after the widget part is gone, so the
        // style is still there for as long as the widget can use it.
        QObject::connect(pSub, &QObject::destroyed, [pStyle] { delete pStyle; });
    }
    if (pArea && pSub) {
        pArea->addSubWindow(pSub, Qt::WindowFlags());
        if (!pArea->IsTabbed())
            pSub->adjustSize();
    }
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
    if (pSub) {
        EnsureIconResources();
        pSub->setWindowIcon(QIcon(QString::fromUtf8(ProductLogoPath())));
    }
    if (pArea)
        pArea->ApplySavedArrangement();
}

BOOL CDocTemplate::SaveAllModified()
{
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* pDoc = GetNextDoc(pos);
        // A document whose user cancels, or whose save fails, stops the walk, and the caller must
        // not go on to close anything.
        if (pDoc && !pDoc->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        // The position is moved on before the close, because an auto-delete document deletes
        // itself in OnCloseDocument and its destructor removes its node from the list.
        CDocument* pDoc = GetNextDoc(pos);
        if (pDoc)
            pDoc->OnCloseDocument();
    }
}

void CDocTemplate::OnIdle()
{
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        if (CDocument* pDoc = GetNextDoc(pos))
            pDoc->OnIdle();
    }
}

// --- CMultiDocTemplate -----------------------------------------------------------------------------

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
    const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
    , m_docList(10)
{
    // The base constructor has already tried this load. A second read happens only if the string
    // is still empty.
    if (!CDocManager::bStaticInit)
        CDocTemplate::LoadTemplate();
}

CMultiDocTemplate::~CMultiDocTemplate()
{
    // Documents still open forget the template that goes.
    while (!m_docList.IsEmpty()) {
        auto* pDoc = static_cast<CDocument*>(m_docList.RemoveHead());
        // Without this, the destructor of a document that outlives the template would call
        // RemoveDocument through a dangling pointer.
        if (pDoc)
            pDoc->SetDocTemplate(nullptr);
    }
}

void CMultiDocTemplate::LoadTemplate()
{
    CDocTemplate::LoadTemplate();
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const
{
    return m_docList.GetHeadPosition();
}

CDocument* CMultiDocTemplate::GetNextDoc(POSITION& rPos) const
{
    if (!rPos)
        return nullptr;
    return static_cast<CDocument*>(m_docList.GetNext(rPos));
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc)
{
    if (!pDoc)
        return;
    CDocTemplate::AddDocument(pDoc);
    if (!m_docList.Find(pDoc))
        m_docList.AddTail(pDoc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc)
{
    if (!pDoc)
        return;
    // The back pointer is cleared before the list is searched, even for a document that is not in
    // it. Call this only on the template the document belongs to.
    CDocTemplate::RemoveDocument(pDoc);
    if (POSITION pos = m_docList.Find(pDoc))
        m_docList.RemoveAt(pos);
}

namespace {

// The first update of a new window refreshes the command states several times (each view's update,
// the activation, the zoom); each refresh tells every button and menu item of the commands whose state
// changed. One refresh when the window is up gives the same states.
void InitialUpdateFrameWithOneRefresh(
    CDocTemplate* pTemplate, CFrameWnd* pFrame, CDocument* pDocument, BOOL bMakeVisible)
{
    QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated();
    // A manager that is already disabled is left as it is: release then holds null, and whoever
    // disabled it remains responsible for enabling it. Otherwise the destructor of release enables
    // it and refreshes once, also when InitialUpdateFrame throws.
    const bool bHold = pManager && pManager->IsEnabled();
    if (bHold)
        pManager->SetEnabled(false);
    struct Release
    {
        QMQtActionManager* pManager;
        ~Release()
        {
            if (pManager) {
                pManager->SetEnabled(true);
                pManager->UpdateActions();
            }
        }
    } release { bHold ? pManager : nullptr };
    pTemplate->InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
}

} // namespace

CDocument* CMultiDocTemplate::OpenDocumentFile(const char* lpszPathName, BOOL bMakeVisible)
{
    // A folder, a pipe or a device is never handed to a document: reading one blocks or fails
    // without saying why.
    if (lpszPathName) {
        const CString problem = PathKindProblemText(lpszPathName);
        if (!problem.IsEmpty()) {
            AfxMessageBox(problem, MB_ICONEXCLAMATION);
            return nullptr;
        }
    }
    // Where an open spends its time, at verbose level 2.
    QElapsedTimer timer;
    timer.start();
    CDocument* pDocument = CreateNewDocument();
    if (!pDocument) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    const qint64 nDocumentMs = timer.elapsed();
    const BOOL bAutoDelete = pDocument->GetAutoDelete();
    // A frame that fails halfway may already have attached its view. Removing that view empties
    // the view list, and an auto-delete document would then delete itself, making the delete below
    // a second one. With the flag held off, the document survives until this function has decided
    // its fate.
    pDocument->SetAutoDelete(FALSE);
    CFrameWnd* pFrame = CreateNewFrame(pDocument, nullptr);
    pDocument->SetAutoDelete(bAutoDelete);
    const qint64 nFrameMs = timer.elapsed();
    if (!pFrame) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        delete pDocument;
        return nullptr;
    }

    if (!lpszPathName) {
        SetDefaultTitle(pDocument);
        if (!bMakeVisible)
            pDocument->SetEmbedded(TRUE);
        if (!pDocument->OnNewDocument()) {
            // There is no delete of the document here or in the failed open below. The flag is
            // restored by now, so when the frame goes and its last view is removed, the document
            // closes and deletes itself.
            pFrame->DestroyWindow();
            return nullptr;
        }
        // Counted only after success, so a failed new document leaves its number to the next one.
        // Closing a document does not lower the count.
        ++m_nUntitledCount;
    } else {
        AfxDoWaitCursor(1);
        if (!pDocument->OnOpenDocument(lpszPathName)) {
            pFrame->DestroyWindow();
            AfxDoWaitCursor(-1);
            return nullptr;
        }
        // A path the document cannot take (or a recent-file list that fails) is shown to the user;
        // the document stays open under the title it has.
        RunReportingExceptions([&] {
            // The path is set only after a successful load, so a file that cannot be read does not
            // enter the recent-file list.
            pDocument->SetPathName(lpszPathName, TRUE);
            return TRUE;
        });
        AfxDoWaitCursor(-1);
    }
    // Each figure counts from the start, not from the step before: 5, 30 and 130 ms mean that the
    // frame took 25 ms and the read 100 ms.
    const qint64 nReadMs = timer.elapsed();
    InitialUpdateFrameWithOneRefresh(this, pFrame, pDocument, bMakeVisible);
    QM_VLOG(2) << "Document window after " << nDocumentMs << " ms, frame after " << nFrameMs
               << " ms, file read after " << nReadMs << " ms, shown after " << timer.elapsed() << " ms";
    return pDocument;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    if (!pDocument)
        return;
    CString title;
    if (GetDocString(title, docName) && !title.IsEmpty()) {
        CString number;
        // With the docName "Song" and two documents counted so far, the title is "Song3". The
        // counter itself is raised later, by OpenDocumentFile.
        number.Format("%d", int(m_nUntitledCount) + 1);
        title += number;
    } else {
        title.LoadString(AFX_IDS_UNTITLED);
    }
    pDocument->SetTitle(title);
}

// --- CMultiExtDocTemplate ----------------------------------------------------------------------------

CDocTemplate::Confidence CMultiExtDocTemplate::MatchDocType(const char* lpszPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    if (!lpszPathName)
        return yesAttemptForeign;
    rpDocMatch = FindOpenDocument(lpszPathName);
    if (rpDocMatch)
        return yesAlreadyOpen;
    CString extensions;
    const CString ext = DocTemplatePathExtension(lpszPathName);
    if (GetDocString(extensions, filterExt) && !extensions.IsEmpty() && !ext.IsEmpty()) {
        CString candidate;
        // For ".a;.b" the candidates are ".a" and then ".b", and the loop ends when there is no
        // further field. A path without an extension never gets here, so it cannot match an empty
        // field.
        for (int i = 0; AfxExtractSubString(candidate, extensions, i, ';'); ++i) {
            if (!candidate.IsEmpty() && candidate.CompareNoCase(ext) == 0)
                return yesAttemptNative;
        }
    }
    return yesAttemptForeign;
}

// At each NUL the text up to and including the next NUL is replaced, so the pattern part is
// dropped and only the names remain: "One\0*.a\0Two\0*.b\0" becomes "One;;Two". Qt takes its
// patterns from parentheses inside a name, as in "One (*.a)". A NUL with no other after it is
// copied as it is.
QString MfcFilterToQtFilter(const QByteArray& mfcFilter)
{
    QByteArray result;
    int i = 0;
    while (i < mfcFilter.size()) {
        if (mfcFilter[i] == '\0') {
            const int next = mfcFilter.indexOf('\0', i + 1);
            if (next != -1) {
                result += ";;";
                i = next + 1;
                continue;
            }
        }
        result += mfcFilter[i];
        ++i;
    }
    if (result.endsWith(";;"))
        result.chop(2);
    return QString::fromUtf8(result);
}

} // namespace qm
