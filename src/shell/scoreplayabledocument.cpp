#include "shell/scoreplayabledocument.h"

#include "framework/core/globals.h"
#include "framework/progress/progressinterface.h"
#include "framework/windows/winapp.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"

namespace qm {

CScorePlayableDocument::CScorePlayableDocument() = default;

CScorePlayableDocument::~CScorePlayableDocument() = default;

bool CScorePlayableDocument::OpenHidden(const CString& strPath)
{
    m_pDocument = std::make_unique<CQuavermont4Doc>();
    m_pDocument->SetAutoDelete(FALSE);
    // Loading for the jukebox asks nothing and shows no progress; both flags are put back after.
    CWinApp* pApp = AfxGetApp();
    const bool bWasSet = pApp && (pApp->GetFlags() & kAppFlagJukeboxLoading);
    if (pApp)
        pApp->AddFlags(kAppFlagJukeboxLoading);
    const bool bWasSynchronous = IsSynchronousProgress();
    SetSynchronousProgress(true);
    const bool bOpened = m_pDocument->OnOpenDocument(strPath.GetString()) != FALSE;
    SetSynchronousProgress(bWasSynchronous);
    if (pApp && !bWasSet)
        pApp->ClearFlags(kAppFlagJukeboxLoading);
    if (!bOpened)
        CloseDocument();
    return bOpened;
}

void CScorePlayableDocument::PlayMidi()
{
    if (m_pDocument)
        m_pDocument->PlayMidi();
}

void CScorePlayableDocument::StopMidi()
{
    if (m_pDocument)
        m_pDocument->StopMidi();
}

void CScorePlayableDocument::TogglePauseMidi()
{
    if (m_pDocument)
        m_pDocument->TogglePauseMidi();
}

void CScorePlayableDocument::CloseDocument()
{
    // Closed as any document is, so its playback stops and its contents go before it is deleted.
    if (m_pDocument)
        m_pDocument->OnCloseDocument();
    m_pDocument.reset();
}

void RegisterScorePlayableDocument()
{
    SetPlayableDocumentMaker([] { return std::make_unique<CScorePlayableDocument>(); });
}

} // namespace qm
