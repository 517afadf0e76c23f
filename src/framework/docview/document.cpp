/*
 * Manages a document's life: its views, its title and path, loading, saving and closing. Loading
 * and saving both run through Serialize on an archive over a mirror file, and failures end in a
 * message box and a FALSE result. The save commands go through DoFileSave or DoSave to
 * OnSaveDocument, and only then is the new path taken. An auto-delete document lives as long as it
 * has views: removing the last one closes and deletes it, so callers must not touch it afterwards.
 */
#include "framework/docview/document.h"

#include "framework/core/exception.h"
#include "framework/core/globals.h"
#include "framework/docview/doctemplate.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/view.h"
#include "framework/io/archive.h"
#include "framework/io/file.h"
#include "framework/io/mirrorfile.h"
#include "framework/winapi/winfiles.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/winapp.h"

#include <memory>
#include <vector>

namespace qm {

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

namespace {

constexpr UINT kDocumentOpenFlags = CFile::modeRead | CFile::shareDenyWrite; // 0x20
constexpr UINT kDocumentSaveFlags = CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive;
// With bNoFlushOnDelete an archive abandoned by an exception does not flush in its destructor. The
// normal path therefore has to call Close itself.
constexpr UINT kDocumentArchiveLoadMode = CArchive::load | CArchive::bNoFlushOnDelete; // 3

CString DocumentFileTitle(const CString& path)
{
    char title[1024] = {};
    AfxGetFileTitle(path, title, sizeof(title));
    return CString(title);
}

// The application's wait cursor for a scope.
class DocumentWaitCursor
{
public:
    DocumentWaitCursor() { AfxDoWaitCursor(1); }
    ~DocumentWaitCursor() { AfxDoWaitCursor(-1); }
    DocumentWaitCursor(const DocumentWaitCursor&) = delete;
    DocumentWaitCursor& operator=(const DocumentWaitCursor&) = delete;
};

} // namespace

CDocument::CDocument()
{
    EnsureDocViewCommands();
}

CDocument::~CDocument()
{
    // The views are detached by hand, not through RemoveView, because that would report the
    // emptied list and could start closing and deleting a document already being destroyed.
    while (!m_viewList.IsEmpty()) {
        auto* pView = static_cast<CView*>(m_viewList.RemoveHead());
        if (pView)
            pView->m_pDocument = nullptr;
    }
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const char* lpszTitle)
{
    m_strTitle = lpszTitle;
    UpdateFrameCounts();
}

void CDocument::SetPathName(const char* lpszPathName, BOOL bAddToMRU)
{
    // Paths have no 260-character limit here: only a path that cannot be made absolute is bad.
    const CString full = (lpszPathName && *lpszPathName) ? FileFullPath(lpszPathName) : CString();
    // Thrown before any member changes, so a bad or empty path leaves the old path and title in
    // place.
    if (full.IsEmpty())
        AfxThrowFileException(CFileException::badPath);
    m_strPathName = full;
    m_bEmbedded = FALSE;
    SetTitle(DocumentFileTitle(full));
    if (bAddToMRU) {
        // This comes last: if the recent-file list throws, the document already has its new path
        // and title, which DoFileSave takes into account.
        if (CWinApp* pApp = AfxGetApp())
            pApp->AddToRecentFileList(m_strPathName);
    }
}

// --- Views ---------------------------------------------------------------------------------------

POSITION CDocument::GetFirstViewPosition() const
{
    return m_viewList.GetHeadPosition();
}

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    if (!rPosition)
        return nullptr;
    return static_cast<CView*>(m_viewList.GetNext(rPosition));
}

void CDocument::AddView(CView* pView)
{
    if (!pView || m_viewList.Find(pView))
        return;
    m_viewList.AddTail(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* pView)
{
    if (!pView)
        return;
    POSITION pos = m_viewList.Find(pView);
    // A view that is not in the list changes nothing. Going on would report an empty list for a
    // document that has no views yet and could delete it.
    if (!pos)
        return;
    m_viewList.RemoveAt(pos);
    pView->m_pDocument = nullptr;
    // This can delete the document, so nothing may follow it.
    OnChangedViewList();
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        // The position moves on before the update, so a view that removes itself in OnUpdate does
        // not break the walk. A null sender means that every view is updated.
        CView* pView = GetNextView(pos);
        if (pView && pView != pSender)
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::OnChangedViewList()
{
    if (m_viewList.IsEmpty() && m_bAutoDelete) {
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

// Numbers the frames that show the document, for their titles. A frame with two visible views is
// collected twice: frames A, A, B are first marked unnumbered, then A gets 1, its second entry is
// skipped and B gets 2. The last loop uses nExpected to update each title once. A single frame
// gets 0 instead of 1, which CanCloseFrame relies on.
void CDocument::UpdateFrameCounts()
{
    std::vector<CFrameWnd*> frames;
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* pView = GetNextView(pos);
        if (!pView || !pView->IsWindowVisible())
            continue;
        if (CFrameWnd* pFrame = pView->GetParentFrame()) {
            pFrame->m_nWindow = kFrameWindowUnnumbered;
            frames.push_back(pFrame);
        }
    }
    int nFrames = 0;
    for (CFrameWnd* pFrame : frames) {
        if (pFrame->m_nWindow == kFrameWindowUnnumbered)
            pFrame->m_nWindow = ++nFrames;
    }
    int nExpected = 1;
    for (CFrameWnd* pFrame : frames) {
        if (pFrame->m_nWindow == nExpected) {
            if (nFrames == 1)
                pFrame->m_nWindow = 0;
            pFrame->OnUpdateFrameTitle(TRUE);
            ++nExpected;
        }
    }
}

// --- Life cycle ------------------------------------------------------------------------------------

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const char* lpszPathName)
{
    CFileException fe(CFileException::none, -1);
    CFile* pFile = GetFile(lpszPathName, kDocumentOpenFlags, &fe);
    if (!pFile) {
        ReportSaveLoadException(lpszPathName, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    // The old contents go only once the file is open, so a file that cannot be opened leaves the
    // document as it was.
    DeleteContents();
    // The flag stays set during the load and is cleared only at the end, so a failed load leaves
    // the document marked as modified.
    SetModifiedFlag(TRUE);
    DocumentWaitCursor wait;
    try {
        CArchive loadArchive(pFile, kDocumentArchiveLoadMode, 4096);
        loadArchive.m_pDocument = this;
        loadArchive.m_bForceFlat = FALSE;
        // An empty file has nothing to deserialise and opens as an empty document instead of
        // failing at its end.
        if (pFile->GetLength() != 0)
            Serialize(loadArchive);
        loadArchive.Close();
        ReleaseFile(pFile, FALSE);
    } catch (CException* e) {
        ReleaseFile(pFile, TRUE);
        DeleteContents();
        try {
            ReportSaveLoadException(lpszPathName, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        } catch (CException* eReport) {
            // Reporting may itself throw. That exception is dropped so that the first one is still
            // deleted and the caller gets FALSE.
            eReport->Delete();
        }
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The base saves through Serialize, as it loads through it, so a document whose Serialize writes
// its contents needs no save of its own; the score document overrides this.
BOOL CDocument::OnSaveDocument(const char* lpszPathName)
{
    CFileException fe(CFileException::none, -1);
    CFile* pFile = GetFile(lpszPathName, kDocumentSaveFlags, &fe);
    if (!pFile) {
        ReportSaveLoadException(lpszPathName, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    DocumentWaitCursor wait;
    try {
        CArchive saveArchive(pFile, CArchive::store | CArchive::bNoFlushOnDelete, 4096);
        saveArchive.m_pDocument = this;
        saveArchive.m_bForceFlat = FALSE;
        Serialize(saveArchive);
        saveArchive.Close();
        // Closing the mirror file writes it to the disk and renames it over the target.
        ReleaseFile(pFile, FALSE);
    } catch (CException* e) {
        try {
            ReleaseFile(pFile, TRUE);
        } catch (CException* eAbort) {
            eAbort->Delete();
        }
        try {
            ReportSaveLoadException(lpszPathName, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        } catch (CException* eReport) {
            eReport->Delete();
        }
        e->Delete();
        return FALSE;
    }
    // Reached only after the file was closed without an error, so a failed save keeps the document
    // marked as modified.
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    const BOOL bAutoDelete = m_bAutoDelete;
    // Destroying the last frame removes the last view, and OnChangedViewList would then call this
    // method again and delete the document inside the loop. The flag is held off until the loop is
    // done.
    m_bAutoDelete = FALSE;
    while (!m_viewList.IsEmpty()) {
        // The head is read anew each round, since destroying one frame can remove several views.
        auto* pView = static_cast<CView*>(m_viewList.GetHead());
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (!pFrame) {
            // A view outside any frame cannot be destroyed with one: it only leaves the list.
            RemoveView(pView);
            continue;
        }
        PreCloseFrame(pFrame);
        pFrame->DestroyWindow();
        // A frame that did not let its view go must not keep the loop running.
        if (!m_viewList.IsEmpty() && m_viewList.GetHead() == pView)
            RemoveView(pView);
    }
    m_bAutoDelete = bAutoDelete;
    // Called before the delete, while the derived class is still whole and its override can run.
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

// Chooses the message. A user exception is silent, since the user already knows. A file exception
// supplies its own text, and its cause is looked at only when it has none. Everything else, a null
// exception included, uses nIDP with the file's title filled in.
void CDocument::ReportSaveLoadException(
    const char* lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault)
{
    UINT nIDP = nIDPDefault;
    CString prompt;
    if (e) {
        if (e->IsKindOf(RUNTIME_CLASS(CUserException)))
            return;
        if (e->IsKindOf(RUNTIME_CLASS(CArchiveException))) {
            const int cause = static_cast<CArchiveException*>(e)->m_cause;
            // The range test depends on the order of the enum: badIndex, badClass and badSchema
            // lie next to each other. Other causes keep the default message.
            if (cause == CArchiveException::endOfFile
                || (cause >= CArchiveException::badIndex && cause <= CArchiveException::badSchema))
                nIDP = AFX_IDP_FAILED_INVALID_FORMAT;
        } else if (e->IsKindOf(RUNTIME_CLASS(CFileException))) {
            auto* fe = static_cast<CFileException*>(e);
            if (fe->m_strFileName.IsEmpty())
                fe->m_strFileName = lpszPathName;
            char text[1024] = {};
            if (fe->GetErrorMessage(text, sizeof(text)) && text[0])
                prompt = text;
            if (prompt.IsEmpty()) {
                switch (fe->m_cause) {
                case CFileException::fileNotFound:
                case CFileException::badPath:
                    nIDP = AFX_IDP_FAILED_INVALID_PATH;
                    break;
                case CFileException::diskFull:
                    nIDP = AFX_IDP_FAILED_DISK_FULL;
                    break;
                case CFileException::accessDenied:
                    nIDP = bSaving ? AFX_IDP_FAILED_ACCESS_WRITE : AFX_IDP_FAILED_ACCESS_READ;
                    break;
                default:
                    break;
                }
            }
        }
    }
    if (prompt.IsEmpty())
        AfxFormatString1(prompt, nIDP, DocumentFileTitle(CString(lpszPathName)));
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, nIDPDefault);
}

// The caller owns the file returned and has to give it back through ReleaseFile. On failure the
// reason is left in pError.
CFile* CDocument::GetFile(const char* lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    auto* pFile = new CMirrorFile;
    if (!pFile->Open(lpszFileName, nOpenFlags, pError)) {
        delete pFile;
        return nullptr;
    }
    return pFile;
}

void CDocument::ReleaseFile(CFile* pFile, BOOL bAbort)
{
    if (!pFile)
        return;
    std::unique_ptr<CFile> owned(pFile);
    if (bAbort)
        pFile->Abort();
    else
        pFile->Close();
}

BOOL CDocument::CanCloseFrame(CFrameWnd*)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* pView = GetNextView(pos);
        CFrameWnd* pFrame = pView ? pView->GetParentFrame() : nullptr;
        // A number above 0 means that several frames show the document, so one can close without a
        // question. The only frame has number 0, and closing it asks about unsaved changes.
        if (pFrame && pFrame->m_nWindow > 0)
            return TRUE;
    }
    return SaveModified();
}

BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString name;
    if (!m_strPathName.IsEmpty())
        name = DocumentFileTitle(m_strPathName);
    else
        name = m_strTitle;
    if (name.IsEmpty())
        name.LoadString(AFX_IDS_UNTITLED);
    CString prompt;
    AfxFormatString1(prompt, AFX_IDP_ASK_TO_SAVE, name);
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        // A path or recent-file failure after the write is shown here; the close does not go on.
        return RunReportingExceptions([this] { return DoFileSave(); });
    // Answering No lets the close go on without saving; the modified flag stays set.
    default:
        return TRUE;
    }
}

BOOL CDocument::DoSave(const char* lpszPathName, BOOL bReplace)
{
    CString newName = lpszPathName;
    const bool bFromDialog = newName.IsEmpty();
    if (bFromDialog) {
        // For a document without a path the title is proposed, cut at the first character that
        // cannot be in a name, with the first extension added. The title "Song: draft" and the
        // extensions ".abc;.xyz" give "Song.abc".
        newName = m_strPathName;
        if (bReplace && newName.IsEmpty()) {
            newName = m_strTitle;
            const int cut = newName.FindOneOf(":/\\");
            if (cut != -1)
                newName = newName.Left(cut);
            CString ext;
            if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt)
                && !ext.IsEmpty()) {
                const int semi = ext.Find(';');
                if (semi != -1)
                    ext = ext.Left(semi);
                newName += ext;
            }
        }
        CWinApp* pApp = AfxGetApp();
        if (!pApp
            || !pApp->DoPromptFileName(
                newName, bReplace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY, 0x804, FALSE, m_pDocTemplate))
            return FALSE;
    }
    // A file the user picked that exists already must survive a failed save (the mirror file keeps
    // it intact); only a file the failed save created itself is removed.
    CFileStatus before;
    // Asked before the save, because afterwards it is no longer possible to tell whether the save
    // created the file.
    const bool bExisted = CFile::GetStatus(newName, before) != FALSE;
    DocumentWaitCursor wait;
    if (!OnSaveDocument(newName)) {
        if (bFromDialog && !bExisted) {
            try {
                CFile::Remove(newName);
            } catch (CException* e) {
                e->Delete();
            }
        }
        return FALSE;
    }
    // Without bReplace the file is only a copy, and the document keeps its path and title.
    if (bReplace)
        SetPathName(newName, TRUE);
    return TRUE;
}

BOOL CDocument::DoFileSave()
{
    const DWORD attributes = GetFileAttributes(m_strPathName);
    // If GetFileAttributes reports failure as the Windows function does, with all bits set, a
    // missing file also takes this branch and the user is asked for a name.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        // The dialog proposes the bare file name. The document keeps its full path unless the
        // save succeeds: a bare name left behind would later be saved relative to the current folder.
        const CString previous = m_strPathName;
        // "/home/a/song.abc" has its last "/" at 7, so Mid(8) gives "song.abc". Without a "/" the
        // search gives -1 and the whole name is kept.
        const CString bare = previous.Mid(previous.ReverseFind('/') + 1);
        m_strPathName = bare;
        BOOL bSaved = FALSE;
        try {
            bSaved = DoSave(nullptr, TRUE);
        } catch (...) {
            // Thrown after the new path was taken (by the recent-file list): it stays.
            if (m_strPathName == bare)
                m_strPathName = previous;
            throw;
        }
        if (!bSaved)
            m_strPathName = previous;
        return bSaved ? TRUE : FALSE;
    }
    // An empty path makes DoSave show the dialog, so this also serves a document that was never
    // saved.
    return DoSave(m_strPathName, TRUE) ? TRUE : FALSE;
}

// --- Commands --------------------------------------------------------------------------------------

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The document's own handlers come first, and the template is asked only for commands they
    // leave.
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocument::OnFileCloseNoPrompt()
{
    OnCloseDocument();
}

void CDocument::OnFileClose()
{
    if (SaveModified())
        OnCloseDocument();
}

void CDocument::OnFileSave()
{
    RunReportingExceptions([this] { return DoFileSave(); });
}

void CDocument::OnFileSaveAs()
{
    RunReportingExceptions([this] { return DoSave(nullptr, TRUE); });
}

void CDocument::RegisterCommands(QMQtActionManager& manager)
{
    RegisterCommand<CDocument>(manager, kCommandLevelDocument, ID_FILE_CLOSE, &CDocument::OnFileClose);
    RegisterCommand<CDocument>(manager, kCommandLevelDocument, ID_FILE_SAVE, &CDocument::OnFileSave);
    RegisterCommand<CDocument>(manager, kCommandLevelDocument, ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs);
}

// Only CException pointers are caught; other exceptions pass through. The caller sees FALSE both
// for an operation that failed and for one that threw, and the message has been shown only in the
// second case.
BOOL RunReportingExceptions(const std::function<BOOL()>& operation)
{
    try {
        return operation();
    } catch (CException* e) {
        char text[1024] = {};
        if (e->GetErrorMessage(text, sizeof(text)) && text[0])
            AfxMessageBox(text, MB_ICONEXCLAMATION);
        else
            AfxMessageBox(AFX_IDP_COMMAND_FAILURE, MB_ICONEXCLAMATION);
        e->Delete();
        return FALSE;
    }
}

} // namespace qm
