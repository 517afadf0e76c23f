/*
 * Plays a list of files as a chain of playback callbacks. Start opens the first file that loads
 * and plays it; the started callback preloads the following one into m_pNext, the stopped callback
 * closes the finished document, and PlayNext moves m_pNext into m_pCurrent, at once or after a
 * timer. m_pauseState steers the chain: empty means no pause, true means paused or waiting, false
 * means a wait has just ended and PlayNext may pass. Starting, stopping and toggling on behalf of
 * listeners are posted, so they happen only when the event loop runs.
 */
#include "midi/playback/jukebox/jukebox.h"

#include "framework/windows/taskevent.h"
#include "midi/playback/jukebox/playabledocument.h"

#include <QWidget>

#include <algorithm>

namespace qm {

namespace {

PlayableDocumentMaker& RegisteredPlayableDocumentMaker()
{
    static PlayableDocumentMaker s_maker;
    return s_maker;
}

CJukebox*& JukeboxInstance()
{
    static CJukebox* s_pJukebox = nullptr;
    return s_pJukebox;
}

} // namespace

PlayableDocumentMaker SetPlayableDocumentMaker(PlayableDocumentMaker maker)
{
    // Moving from a std::function leaves it in an unspecified state, so the slot is assigned again
    // straight away.
    PlayableDocumentMaker former = std::move(RegisteredPlayableDocumentMaker());
    RegisteredPlayableDocumentMaker() = std::move(maker);
    return former;
}

std::unique_ptr<IPlayableDocument> MakePlayableDocument()
{
    const PlayableDocumentMaker& maker = RegisteredPlayableDocumentMaker();
    return maker ? maker() : nullptr;
}

CJukebox::CJukebox()
    : m_pSelf(std::make_shared<CJukebox*>(this))
{
    auto* pWidget = new QWidget(nullptr);
    pWidget->setObjectName(QStringLiteral("Jukebox"));
    pWidget->setAttribute(Qt::WA_DontShowOnScreen);
    Attach(pWidget);
    m_bOwnsWidget = TRUE;
    // The constructor registers the object itself, which is why GetJukebox can drop the result of
    // new.
    JukeboxInstance() = this;
}

CJukebox::~CJukebox()
{
    // Goes first: tasks still in the queue hold only a weak pointer to m_pSelf and do nothing from
    // here on.
    m_pSelf.reset();
    KillTimer(kPauseTimer);
    // GetInstance rather than CreateInstance, so that destruction does not bring a playback
    // controller into being.
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->RemoveListener(this);
    CloseDocument(m_pNext);
    CloseDocument(m_pCurrent);
    if (JukeboxInstance() == this)
        JukeboxInstance() = nullptr;
    DestroyOnDelete();
}

CJukebox* CJukebox::GetJukebox(bool bCreate)
{
    if (!JukeboxInstance() && bCreate)
        new CJukebox();
    return JukeboxInstance();
}

void CJukebox::DeleteJukebox()
{
    delete JukeboxInstance();
}

bool CJukebox::IsPlaying()
{
    const CJukebox* pJukebox = JukeboxInstance();
    // The controller is asked last, so it is not created merely to answer while no document is
    // current.
    return pJukebox && pJukebox->m_pCurrent && CMidiPlayback::CreateInstance()->IsPlaying();
}

CString CJukebox::GetFileTitle(std::size_t nIndex) const
{
    if (nIndex >= m_files.size())
        return CString();
    const CString& strPath = m_files[nIndex];
    const int nSlash = strPath.ReverseFind('/');
    // "/music/a.mid" has its last slash at 6, so the title starts at 7: "a.mid". A path ending in
    // a slash gives an empty title.
    return nSlash < 0 ? strPath : strPath.Mid(nSlash + 1);
}

CString CJukebox::GetListedTitle(std::size_t nIndex) const
{
    return nIndex < m_files.size() ? GetFileTitle(nIndex) : CString("----");
}

template <class F> void CJukebox::PostSelf(F function)
{
    // The weak pointer guards the jukebox without keeping it alive; the function gets a reference
    // only if the destructor has not yet dropped m_pSelf.
    std::weak_ptr<CJukebox*> weak = m_pSelf;
    PostTask([weak, function] {
        if (const std::shared_ptr<CJukebox*> self = weak.lock())
            function(**self);
    });
}

void CJukebox::Notify(UINT nCode)
{
    for (CJukeboxListener* pListener : m_listeners) {
        PostSelf([pListener, nCode](CJukebox& jukebox) {
            // A listener that left in the meantime hears nothing.
            const std::vector<CJukeboxListener*>& listeners = jukebox.m_listeners;
            if (std::find(listeners.begin(), listeners.end(), pListener) == listeners.end())
                return;
            if (nCode == CJukeboxListener::kChanged)
                pListener->OnJukeboxChanged();
            else if (nCode == CJukeboxListener::kLoading)
                pListener->OnJukeboxLoading();
            else
                pListener->OnJukeboxLoaded();
        });
    }
}

void CJukebox::AddListener(CJukeboxListener* pListener)
{
    m_listeners.push_back(pListener);
    // Start returns at once while a document is current, so a further listener does not restart
    // the list.
    PostSelf([](CJukebox& jukebox) { jukebox.Start(); });
}

void CJukebox::RemoveListener(CJukeboxListener* pListener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), pListener), m_listeners.end());
    PostSelf([](CJukebox& jukebox) { jukebox.Stop(); });
}

bool CJukebox::PostTogglePause()
{
    // The wait between files is not a pause of the user's: a click there pauses.
    const bool bWasRunning = !m_pauseState || !*m_pauseState || m_bWaiting;
    PostSelf([](CJukebox& jukebox) { jukebox.TogglePause(); });
    return bWasRunning;
}

void CJukebox::CloseDocument(std::unique_ptr<IPlayableDocument>& pDocument)
{
    if (!pDocument)
        return;
    // The member is emptied before the document closes, so code reached from the closing already
    // sees no document.
    std::unique_ptr<IPlayableDocument> pClosing = std::move(pDocument);
    pClosing->CloseDocument();
}

std::unique_ptr<IPlayableDocument> CJukebox::LoadNext()
{
    m_bLoading = true;
    std::unique_ptr<IPlayableDocument> pDocument;
    // m_nNext ends on the file that opened, or at the list size when none did. With a, broken, b
    // and m_nNext at 1, broken fails, m_nNext becomes 2 and b is returned.
    while (!pDocument && m_nNext < m_files.size()) {
        pDocument = MakePlayableDocument();
        if (!pDocument)
            break;
        if (!pDocument->OpenHidden(m_files[m_nNext])) {
            // A file that cannot be opened is skipped.
            CloseDocument(pDocument);
            ++m_nNext;
        }
    }
    m_bLoading = false;
    return pDocument;
}

void CJukebox::Start()
{
    if (m_pCurrent)
        return;
    CMidiPlayback* pPlayback = CMidiPlayback::CreateInstance();
    // Removing first keeps the jukebox from being registered twice when Start runs again.
    pPlayback->RemoveListener(this);
    pPlayback->AddListener(this);
    m_pauseState.reset();
    m_bWaiting = m_bHeld = false;
    m_nCurrent = m_nNext = 0;
    Notify(CJukeboxListener::kLoading);
    m_pCurrent = LoadNext();
    m_nCurrent = m_nNext;
    Notify(CJukeboxListener::kLoaded);
    if (m_pCurrent) {
        m_pCurrent->PlayMidi();
    } else {
        Stop();
        Notify(CJukeboxListener::kChanged);
    }
}

void CJukebox::OnPlaybackStarted(bool bStarted)
{
    // A start that failed is treated like the end of the piece.
    if (!bStarted) {
        OnPlaybackStopped();
        return;
    }
    Notify(CJukeboxListener::kChanged);
    // Resuming a paused piece also reports a start; the file preloaded earlier is kept and m_nNext
    // must not advance again.
    if (m_pNext)
        return;
    ++m_nNext;
    m_pNext = LoadNext();
    Notify(CJukeboxListener::kLoaded);
    // The current piece may have ended while the next one was loading.
    if (m_pNext && !m_pCurrent)
        PlayNext();
}

void CJukebox::OnPlaybackStopped()
{
    // A pause by the user stops the playback too; the document must stay open for the resume.
    if (m_pauseState && *m_pauseState)
        return;
    CloseDocument(m_pCurrent);
    if (m_bLoading)
        Notify(CJukeboxListener::kLoading);
    PlayNext();
}

void CJukebox::PlayNext()
{
    if (m_pCurrent)
        return;
    // The first call starts the wait, for example 2000 ms for a pause of 2, and leaves. Calls
    // during the wait or a hold find true and leave; the call after it finds false and goes on.
    if (m_nPause != 0) {
        if (!m_pauseState) {
            m_pauseState = true;
            m_bWaiting = true;
            SetTimer(kPauseTimer, UINT(m_nPause) * 1000);
            return;
        }
        if (*m_pauseState)
            return;
    }
    m_pauseState.reset();
    m_pCurrent = std::move(m_pNext);
    // When the list is used up, m_nNext equals its size, so both listed titles become "----".
    m_nCurrent = m_nNext;
    if (m_pCurrent) {
        m_pCurrent->PlayMidi();
    } else {
        Stop();
        Notify(CJukeboxListener::kChanged);
    }
}

void CJukebox::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kPauseTimer) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    // The timer repeats until killed, and one wait needs one shot.
    KillTimer(kPauseTimer);
    m_bWaiting = false;
    m_pauseState = false;
    PlayNext();
}

void CJukebox::TogglePause()
{
    if (!m_pCurrent && m_bWaiting) {
        // Paused in the wait between files: the next file waits for the resume.
        KillTimer(kPauseTimer);
        // m_pauseState stays true through the hold, so PlayNext keeps refusing until the resume
        // sets it to false.
        m_bWaiting = false;
        m_bHeld = true;
        return;
    }
    if (m_bHeld) {
        // Resumed between files: the wait is over, the next file starts.
        m_bHeld = false;
        m_pauseState = false;
        PlayNext();
        return;
    }
    if (m_pauseState) {
        // The state changes before the document is toggled, so that a stop caused by pausing is
        // recognised in OnPlaybackStopped.
        m_pauseState.reset();
        KillTimer(kPauseTimer);
    } else {
        m_pauseState = true;
    }
    if (m_pCurrent)
        m_pCurrent->TogglePauseMidi();
}

void CJukebox::Stop()
{
    if (m_pauseState) {
        KillTimer(kPauseTimer);
        m_pauseState.reset();
    }
    m_bWaiting = m_bHeld = false;
    // Leaving the controller before stopping the piece keeps that stop from reaching
    // OnPlaybackStopped and starting the next file.
    CMidiPlayback::CreateInstance()->RemoveListener(this);
    CloseDocument(m_pNext);
    if (m_pCurrent) {
        if (CMidiPlayback::GetInstance()->IsPlaying())
            m_pCurrent->StopMidi();
        CloseDocument(m_pCurrent);
    }
}

} // namespace qm
