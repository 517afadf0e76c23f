#include "midi/ui/midieventparams.h"

#include "framework/windows/wnd.h"
#include "midi/model/midi.h"
#include "midi/model/midiparams.h"
#include "midi/model/miditrackevent.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kParamSlots = 10;

} // namespace

bool ApplyEventParams(CMidiTrackEvent* pEvent, CMidiParam* const* pParams, CWnd* const* pEditors)
{
    CMidi* pMidi = pEvent ? pEvent->GetMidi() : nullptr;
    if (!pMidi || !pMidi->GetDocument())
        return false;
    CEditTransaction* pContext = pMidi->GetEditContext();
    const int nCount = std::min(pEvent->GetParamCount(), kParamSlots);
    bool bChanged = false;
    for (int i = 0; i < nCount; ++i) {
        CMidiParam* pParam = pParams[i];
        if (!pParam)
            continue;
        if (pEditors[i])
            pParam->ReadEditor(pEditors[i]);
        // Every parameter counts: a note whose channel, pitch or velocity alone changed must reach
        // the views and a linked score like any other change.
        bChanged = pParam->Apply(pContext) || bChanged;
    }
    if (bChanged)
        pMidi->ReformatScore();
    return bChanged;
}

void DestroyParamEditors(CMidiParam** pParams, CWnd** pEditors)
{
    for (int i = 0; i < kParamSlots; ++i) {
        if (CWnd* pEditor = pEditors[i]) {
            pEditors[i] = nullptr;
            pEditor->DestroyWindow();
            delete pEditor;
        }
        delete pParams[i];
        pParams[i] = nullptr;
    }
}

} // namespace qm
