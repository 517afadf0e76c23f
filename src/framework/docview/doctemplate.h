// Document templates: each binds one kind of document to the frame and view that show it, creates
// them together (a new document or one loaded from a file) and puts the frame into the main
// window's MDI area. CCreateContext is the record passed from template to frame to view.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/cmdtarget.h"
#include "framework/core/collections.h"

namespace qm {

class CDocument;
class CFrameWnd;
class CView;

struct CCreateContext
{
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    class CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class CDocTemplate : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum DocStringIndex {
        windowTitle = 0,
        docName = 1,
        fileNewName = 2,
        filterName = 3,
        filterExt = 4,
        regFileTypeId = 5,
        regFileTypeName = 6,
    };
    enum Confidence {
        noAttempt = 0,
        maybeAttemptForeign = 1,
        maybeAttemptNative = 2,
        yesAttemptForeign = 3,
        yesAttemptNative = 4,
        yesAlreadyOpen = 5
    };

    ~CDocTemplate() override;
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    virtual void LoadTemplate();
    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument* GetNextDoc(POSITION& rPos) const = 0;
    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);
    // Field of the document string; FALSE when the string has fewer fields.
    virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;
    // 5 with the open document of that path (compared ignoring case), 4 when the extension is the
    // template's, else 3.
    virtual Confidence MatchDocType(const char* lpszPathName, CDocument*& rpDocMatch);
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual CDocument* OpenDocumentFile(const char* lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument* pDocument) = 0;
    virtual void OnIdle();

    UINT GetResourceID() const { return m_nIDResource; }
    const CRuntimeClass* GetDocClass() const { return m_pDocClass; }
    const CRuntimeClass* GetFrameClass() const { return m_pFrameClass; }
    const CRuntimeClass* GetViewClass() const { return m_pViewClass; }
    BOOL GetAutoDelete() const { return m_bAutoDelete; }
    // The whole document string ("\n"-separated fields).
    const CString& GetFullDocString() const { return m_strDocStrings; }
    void SetFullDocString(const char* lpszDocStrings) { m_strDocStrings = lpszDocStrings; }

protected:
    CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
        const CRuntimeClass* pViewClass);

    // The open document of this template with that path (compared without case), or null.
    CDocument* FindOpenDocument(const char* lpszPathName);

    UINT m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
    CString m_strDocStrings;
    BOOL m_bAutoDelete = TRUE;
};

class CMultiDocTemplate : public CDocTemplate
{
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    CMultiDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
        const CRuntimeClass* pViewClass);
    ~CMultiDocTemplate() override;

    void LoadTemplate() override;
    POSITION GetFirstDocPosition() const override;
    CDocument* GetNextDoc(POSITION& rPos) const override;
    void AddDocument(CDocument* pDoc) override;
    void RemoveDocument(CDocument* pDoc) override;
    // Document, then frame and view; a new document for a null path. Null on failure, with
    // nothing left behind.
    CDocument* OpenDocumentFile(const char* lpszPathName, BOOL bMakeVisible = TRUE) override;
    // docName followed by the count of new documents plus 1, or "untitled".
    void SetDefaultTitle(CDocument* pDocument) override;

    int GetDocumentCount() const { return m_docList.GetCount(); }
    UINT GetUntitledCount() const { return m_nUntitledCount; }

    void* m_hMenuShared = nullptr;
    void* m_hAccelTable = nullptr;

protected:
    CPtrList m_docList;
    UINT m_nUntitledCount = 0;
};

// A template whose filterExt field lists several extensions separated by ";".
class CMultiExtDocTemplate : public CMultiDocTemplate
{
    DECLARE_DYNAMIC(CMultiExtDocTemplate)
public:
    using CMultiDocTemplate::CMultiDocTemplate;
    Confidence MatchDocType(const char* lpszPathName, CDocument*& rpDocMatch) override;
};

// An MFC filter ("name\0*.a;*.b\0name2\0...\0") as a Qt file-dialog filter: every shortest run from
// one NUL to the next becomes ";;" and one trailing ";;" is dropped.
QString MfcFilterToQtFilter(const QByteArray& mfcFilter);

} // namespace qm
