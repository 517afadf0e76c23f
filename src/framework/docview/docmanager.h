// CDocManager: owns the document templates in registration order; serves saving-all,
// closing-all, counting and the framework's save-file dialog.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/collections.h"
#include "framework/core/object.h"

#include <QString>

#include <functional>

namespace qm {

class CDocTemplate;
class CDocument;

class CDocManager : public CObject
{
    DECLARE_DYNAMIC(CDocManager)
public:
    CDocManager();
    // Deletes the templates whose auto-delete flag is set.
    ~CDocManager() override;
    CDocManager(const CDocManager&) = delete;
    CDocManager& operator=(const CDocManager&) = delete;

    // With a template: loads it and appends it. With null: moves in the templates constructed
    // during static initialisation and ends that phase.
    virtual void AddDocTemplate(CDocTemplate* pTemplate);
    virtual POSITION GetFirstDocTemplatePosition() const;
    virtual CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    virtual void RegisterShellFileTypes(BOOL) { }
    virtual CDocument* OpenDocumentFile(const char*) { return nullptr; }
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual int GetOpenDocumentCount();
    // The save dialog: the filter from the template's (or every template's) filterName and
    // filterExt, the documents folder with the proposed name; 1 with the chosen name, 0 when
    // cancelled (the name is then empty).
    virtual BOOL DoPromptFileName(
        CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog, CDocTemplate* pTemplate);
    virtual BOOL OnDDECommand(const char*) { return FALSE; }
    virtual void OnFileNew() { }
    virtual void OnFileOpen() { }

    int GetTemplateCount() const { return m_templateList.GetCount(); }

    // The save dialog the manager shows: (initial path, Qt filter) -> chosen path or empty. Tests
    // install an answer; null restores the real dialog.
    using SaveDialogHook = std::function<QString(const QString& initialPath, const QString& filter)>;
    static void SetSaveDialogHook(SaveDialogHook hook);

    // Static registration: on while templates are being constructed before the application runs.
    static BOOL bStaticInit;
    static CPtrList* pStaticList;
    static CDocManager* pStaticDocManager;

protected:
    CPtrList m_templateList;
};

} // namespace qm
