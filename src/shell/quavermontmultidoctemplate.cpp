#include "shell/quavermontmultidoctemplate.h"

#include "framework/core/globals.h"
#include "framework/docview/document.h"
#include "framework/docview/framewnd.h"
#include "shell/quavermont4doc.h"

namespace qm {

// The run-time record names the plain multi-document template as base.
IMPLEMENT_DYNAMIC(CQuavermontMultiDocTemplate, CMultiDocTemplate)

CQuavermont4Doc* CQuavermontMultiDocTemplate::OpenCopyOfDocument(CQuavermont4Doc* pSource, CPart* pPart)
{
    CDocument* pNew = CreateNewDocument();
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(pNew);
    if (!pDoc) {
        delete pNew;
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    // A frame that fails must not take the document with it: it is deleted here.
    const BOOL bAutoDelete = pDoc->GetAutoDelete();
    pDoc->SetAutoDelete(FALSE);
    CFrameWnd* pFrame = CreateNewFrame(pDoc, nullptr);
    pDoc->SetAutoDelete(bAutoDelete);
    if (!pFrame) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        delete pDoc;
        return nullptr;
    }
    SetDefaultTitle(pDoc);
    if (!pDoc->InitAsCopy(pSource, pPart)) {
        // A copy that could not be made (no source score) is not shown as an empty document; the
        // frame takes the document with it.
        pFrame->DestroyWindow();
        return nullptr;
    }
    ++m_nUntitledCount;
    InitialUpdateFrame(pFrame, pDoc, TRUE);
    return pDoc;
}

} // namespace qm
