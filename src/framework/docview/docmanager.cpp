/*
 * Keeps the list of document templates and carries out requests that concern all of them, such as
 * saving, closing and counting, by walking that list and handing the work to each template.
 * Templates constructed while bStaticInit is TRUE wait in pStaticList until
 * AddDocTemplate(nullptr) moves them over; later ones are added one by one. The save dialog builds
 * its filter from the same templates and can be replaced by a hook.
 */
#include "framework/docview/docmanager.h"

#include "framework/core/globals.h"
#include "framework/docview/doctemplate.h"
#include "framework/windows/wnd.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>

namespace qm {

IMPLEMENT_DYNAMIC(CDocManager, CObject)

BOOL CDocManager::bStaticInit = TRUE;
CPtrList* CDocManager::pStaticList = nullptr;
CDocManager* CDocManager::pStaticDocManager = nullptr;

namespace {

// The hook lives in a function-local static, so it is constructed on the first call, whatever the
// order of static initialisation.
CDocManager::SaveDialogHook& DocManagerSaveDialogHook()
{
    static CDocManager::SaveDialogHook hook;
    return hook;
}

// Appends "name\0*.ext1;*.ext2\0" for a template with both a filter name and extensions.
void DocManagerAppendFilter(QByteArray& filter, const CDocTemplate* pTemplate)
{
    CString name;
    CString extensions;
    if (!pTemplate || !pTemplate->GetDocString(name, CDocTemplate::filterName) || name.IsEmpty()
        || !pTemplate->GetDocString(extensions, CDocTemplate::filterExt) || extensions.IsEmpty())
        return;
    filter += QByteArray(name.GetString());
    filter += '\0';
    CString ext;
    // For the extensions ".a;.b" the loop appends "*.a;*.b;" and the last ";" then becomes the
    // closing NUL. The early return for empty extensions ensures that there is such a ";" to
    // overwrite.
    for (int i = 0; AfxExtractSubString(ext, extensions, i, ';'); ++i) {
        filter += '*';
        filter += QByteArray(ext.GetString());
        filter += ';';
    }
    filter[filter.size() - 1] = '\0';
}

} // namespace

CDocManager::CDocManager()
    : m_templateList(10)
{
}

CDocManager::~CDocManager()
{
    POSITION pos = m_templateList.GetHeadPosition();
    while (pos) {
        POSITION here = pos;
        // GetNext moves pos on before the node is removed, so the walk continues from a node that
        // is still in the list.
        auto* pTemplate = static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
        if (pTemplate && pTemplate->GetAutoDelete()) {
            m_templateList.RemoveAt(here);
            delete pTemplate;
        }
    }
    m_templateList.RemoveAll();
}

void CDocManager::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (pTemplate) {
        pTemplate->LoadTemplate();
        // A template listed twice would be deleted twice by the destructor.
        if (!m_templateList.Find(pTemplate))
            m_templateList.AddTail(pTemplate);
        return;
    }
    if (pStaticList) {
        CPtrList* pList = pStaticList;
        // The list is detached before the recursive calls, so none of them can find it and empty
        // or delete it a second time.
        pStaticList = nullptr;
        while (!pList->IsEmpty())
            AddDocTemplate(static_cast<CDocTemplate*>(pList->RemoveHead()));
        delete pList;
    }
    // From here on a new template loads its strings in its own constructor and is marked for
    // deletion by the manager.
    bStaticInit = FALSE;
}

POSITION CDocManager::GetFirstDocTemplatePosition() const
{
    return m_templateList.GetHeadPosition();
}

CDocTemplate* CDocManager::GetNextDocTemplate(POSITION& pos) const
{
    if (!pos)
        return nullptr;
    return static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
}

BOOL CDocManager::SaveAllModified()
{
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos) {
        CDocTemplate* pTemplate = GetNextDocTemplate(pos);
        // The first refusal ends the walk. Documents that were saved before it stay saved.
        if (pTemplate && !pTemplate->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL bEndSession)
{
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos) {
        if (CDocTemplate* pTemplate = GetNextDocTemplate(pos))
            pTemplate->CloseAllDocuments(bEndSession);
    }
}

int CDocManager::GetOpenDocumentCount()
{
    int nCount = 0;
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos) {
        CDocTemplate* pTemplate = GetNextDocTemplate(pos);
        if (!pTemplate)
            continue;
        POSITION docPos = pTemplate->GetFirstDocPosition();
        while (docPos) {
            // The document itself is not needed; the call only moves docPos on.
            pTemplate->GetNextDoc(docPos);
            ++nCount;
        }
    }
    return nCount;
}

BOOL CDocManager::DoPromptFileName(CString& fileName, UINT, DWORD, BOOL, CDocTemplate* pTemplate)
{
    QByteArray mfcFilter;
    if (pTemplate) {
        DocManagerAppendFilter(mfcFilter, pTemplate);
    } else {
        POSITION pos = GetFirstDocTemplatePosition();
        while (pos)
            DocManagerAppendFilter(mfcFilter, GetNextDocTemplate(pos));
    }
    const QString filter = MfcFilterToQtFilter(mfcFilter);
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    const QString initialPath = (documents.isEmpty() ? QString() : documents.first()) + "/"
        + QString::fromUtf8(fileName.GetString());

    QString chosen;
    // An empty std::function tests false, which is how a null hook brings back the real dialog.
    if (const SaveDialogHook& hook = DocManagerSaveDialogHook()) {
        chosen = hook(initialPath, filter);
    } else {
        QString selected = QStringLiteral("\x01");
        chosen = QFileDialog::getSaveFileName(
            QApplication::activeWindow(), QString(), initialPath, filter, &selected, QFileDialog::Options());
    }
    fileName = chosen.toUtf8().constData();
    return chosen.isEmpty() ? FALSE : TRUE;
}

void CDocManager::SetSaveDialogHook(SaveDialogHook hook)
{
    DocManagerSaveDialogHook() = std::move(hook);
}

} // namespace qm
