// CDocument: the base of every document. It holds title, path, modified flag, its template and the
// views that show it; it opens a file through an object archive, saves safely (through a mirror
// file, so the previous file survives any failure), asks before discarding changes, numbers the
// frames that show it and closes itself when its last view goes.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/cmdtarget.h"
#include "framework/core/collections.h"

#include <functional>

namespace qm {

class CArchive;
class CDocTemplate;
class CException;
class CFile;
class CFileException;
class CFrameWnd;
class CView;
class QMQtActionManager;

// Resource texts and command ids of documents and templates.
enum : UINT {
    AFX_IDS_SAVEFILE = 61441, // 0xF001
    AFX_IDS_UNTITLED = 61443, // 0xF003 "untitled"
    AFX_IDS_SAVEFILECOPY = 61444, // 0xF004
    AFX_IDP_FAILED_TO_OPEN_DOC = 61697, // 0xF101 "%1 was not found."
    AFX_IDP_FAILED_TO_SAVE_DOC = 61698, // 0xF102
    AFX_IDP_ASK_TO_SAVE = 61699, // 0xF103 "Save changes to %1?"
    AFX_IDP_FAILED_TO_CREATE_DOC = 61700, // 0xF104
    AFX_IDP_COMMAND_FAILURE = 61705, // 0xF109
    AFX_IDP_FAILED_INVALID_FORMAT = 61728, // 0xF120
    AFX_IDP_FAILED_INVALID_PATH = 61729, // 0xF121
    AFX_IDP_FAILED_DISK_FULL = 61730, // 0xF122
    AFX_IDP_FAILED_ACCESS_READ = 61731, // 0xF123
    AFX_IDP_FAILED_ACCESS_WRITE = 61732, // 0xF124
    ID_FILE_CLOSE = 57602, // 0xE102
    ID_FILE_SAVE = 57603, // 0xE103
    ID_FILE_SAVE_AS = 57604, // 0xE104
};

class CDocument : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    // Detaches the remaining views and leaves the template's list.
    ~CDocument() override;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const char* lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // Makes the path absolute (a path that cannot be made absolute throws a badPath
    // CFileException), takes the title from the file name and, with the flag, adds the path to
    // the recent-file list (which may throw too).
    virtual void SetPathName(const char* lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    void SetDocTemplate(CDocTemplate* pTemplate) { m_pDocTemplate = pTemplate; }
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }
    BOOL GetAutoDelete() const { return m_bAutoDelete; }
    void SetAutoDelete(BOOL bAutoDelete) { m_bAutoDelete = bAutoDelete; }
    BOOL IsEmbedded() const { return m_bEmbedded; }
    void SetEmbedded(BOOL bEmbedded) { m_bEmbedded = bEmbedded; }

    // --- Views ----------------------------------------------------------------------------------
    virtual POSITION GetFirstViewPosition() const;
    // Null at the end.
    virtual CView* GetNextView(POSITION& rPosition) const;
    int GetViewCount() const { return m_viewList.GetCount(); }
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    // OnUpdate of every view but the sender, in list order.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);
    // Closes the document when the last view went and it deletes itself; else renumbers frames.
    virtual void OnChangedViewList();
    // Window numbers of the frames showing the document: 0 for one frame, 1, 2, ... for several.
    virtual void UpdateFrameCounts();
    // A document has no menu or accelerator table of its own: null leaves the template's in use.
    virtual void* GetDefaultMenu() { return nullptr; }
    virtual void* GetDefaultAccelerator() { return nullptr; }

    // --- Life cycle -----------------------------------------------------------------------------
    virtual void DeleteContents() { }
    virtual BOOL OnNewDocument();
    // Loads through Serialize (an empty file loads nothing); reports failures; FALSE on failure.
    virtual BOOL OnOpenDocument(const char* lpszPathName);
    // Stores through Serialize into a mirror file that replaces the target only when complete;
    // a failure is reported and answers FALSE with the previous file untouched.
    virtual BOOL OnSaveDocument(const char* lpszPathName);
    virtual void OnCloseDocument();
    virtual void ReportSaveLoadException(
        const char* lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault);
    // A new CMirrorFile opened with the flags, or null (the error in pError).
    virtual CFile* GetFile(const char* lpszFileName, UINT nOpenFlags, CFileException* pError);
    virtual void ReleaseFile(CFile* pFile, BOOL bAbort);
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    // Asks "Save changes to %1?" for a modified document: 0 to cancel, else 1.
    virtual BOOL SaveModified();
    virtual void PreCloseFrame(CFrameWnd*) { }
    virtual BOOL DoSave(const char* lpszPathName, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();
    virtual void OnIdle() { }

    // --- Commands ---------------------------------------------------------------------------------
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    virtual void OnFileCloseNoPrompt();
    virtual void OnFileClose();
    virtual void OnFileSave();
    virtual void OnFileSaveAs();
    static void RegisterCommands(QMQtActionManager& manager);

protected:
    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    CPtrList m_viewList;
    BOOL m_bModified = FALSE;
    BOOL m_bAutoDelete = TRUE;
    BOOL m_bEmbedded = FALSE;
};

// Runs an operation that may throw a framework exception (a path that cannot be set, a full
// recent-file list...) at a command boundary: the exception is shown to the user and deleted,
// and the answer is FALSE; otherwise the operation's answer.
BOOL RunReportingExceptions(const std::function<BOOL()>& operation);

// Installs the command registrations and the command-target resolver of documents, frames and
// views once.
void EnsureDocViewCommands();

} // namespace qm
