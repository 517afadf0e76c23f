/*
 * Finds the document template whose view class matches the requested kind, lets it build a frame
 * on the existing document, and binds the resulting view to a part and track. The binding comes
 * last, after the frame's initial update.
 */
#include "shell/openmidiview.h"

#include "framework/docview/doctemplate.h"
#include "framework/docview/framewnd.h"
#include "framework/windows/winapp.h"
#include "midi/ui/midiviews.h"
#include "shell/quavermont4doc.h"

namespace qm {

CView* OpenMidiView(CQuavermont4Doc* pDocument, int nKind, CMidiPart* pPart, CMidiTrack* pTrack)
{
    // Indexed by nKind, so the order here defines the kind numbers; the range check below must
    // follow any change in length.
    const CRuntimeClass* kinds[] = { RUNTIME_CLASS(CMidiPianoRoll), RUNTIME_CLASS(CMidiEventList),
        RUNTIME_CLASS(CMidiOverView), RUNTIME_CLASS(CMidiKaraokeView) };
    CWinApp* pApp = AfxGetApp();
    if (!pDocument || !pApp || nKind < 0 || nKind > 3)
        return nullptr;
    CDocTemplate* pTemplate = nullptr;
    POSITION pos = pApp->GetFirstDocTemplatePosition();
    while (pos && !pTemplate) {
        CDocTemplate* pCandidate = pApp->GetNextDocTemplate(pos);
        auto* pMulti = dynamic_cast<CMultiDocTemplate*>(pCandidate);
        if (pMulti && pMulti->GetViewClass() == kinds[nKind])
            pTemplate = pCandidate;
    }
    CFrameWnd* pFrame = pTemplate ? pTemplate->CreateNewFrame(pDocument, nullptr) : nullptr;
    if (!pFrame)
        return nullptr;
    pTemplate->InitialUpdateFrame(pFrame, pDocument, TRUE);
    CView* pView = pFrame->GetActiveView();
    // When the frame names no active view, the document's views are searched for the one inside
    // the new frame, since views in other frames may share the document.
    for (POSITION viewPos = pDocument->GetFirstViewPosition(); viewPos && !pView;) {
        CView* pCandidate = pDocument->GetNextView(viewPos);
        if (pCandidate->GetParentFrame() == pFrame)
            pView = pCandidate;
    }
    if (auto* pMidiView = dynamic_cast<CMidiView*>(pView))
        pMidiView->AttachPartAndTrack(pPart, pTrack);
    return pView;
}

} // namespace qm
