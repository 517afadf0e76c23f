// CJukebox: plays a list of files one after another. Each file is opened as a hidden document and
// played through the document's own MIDI playback; the jukebox listens to the playback controller
// to learn when a piece has started and ended, preloads the next file while the current one plays
// and waits the chosen pause between pieces. Its notifications and its calls to itself are posted
// as task events that do nothing once the jukebox is gone.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/wnd.h"
#include "midi/playback/sequencer/midiplayback.h"

#include <memory>
#include <optional>
#include <vector>

namespace qm {

class IPlayableDocument;

// Codes 1026-1028 precede these in the listener's numbering but are never sent, so they have no
// operation here.
class CJukeboxListener
{
public:
    enum : UINT { kChanged = 1029, kLoading = 1030, kLoaded = 1031 };
    virtual ~CJukeboxListener() = default;
    // The playing file changed, or playing ended.
    virtual void OnJukeboxChanged() = 0;
    // A file is being opened / opening has finished.
    virtual void OnJukeboxLoading() = 0;
    virtual void OnJukeboxLoaded() = 0;
};

class CJukebox : public CWnd, public CMidiPlaybackListener
{
public:
    enum : UINT { kPauseTimer = 23 };

    CJukebox();
    ~CJukebox() override;

    // The jukebox, created when absent and bCreate is set.
    static CJukebox* GetJukebox(bool bCreate);
    static void DeleteJukebox();
    // A current document that the playback controller plays.
    static bool IsPlaying();

    std::vector<CString>& GetFileList() { return m_files; }
    const std::vector<CString>& GetFileList() const { return m_files; }
    // The path after its last "/" (the whole path without one).
    CString GetFileTitle(std::size_t nIndex) const;
    // The titles the floating window shows: of the file now playing and of the next one, "----"
    // where the list has none.
    CString GetPlayingTitle() const { return GetListedTitle(std::size_t(m_nCurrent)); }
    CString GetNextTitle() const { return GetListedTitle(std::size_t(m_nCurrent) + 1); }
    unsigned GetCurrentIndex() const { return m_nCurrent; }
    int GetPause() const { return m_nPause; }
    void SetPause(int nSeconds) { m_nPause = nSeconds; }
    bool IsLoading() const { return m_bLoading; }
    bool HasCurrentDocument() const { return m_pCurrent != nullptr; }
    const std::optional<bool>& GetPauseState() const { return m_pauseState; }

    // Appends the listener, then posts Start.
    void AddListener(CJukeboxListener* pListener);
    // Removes every entry of the listener, then posts Stop.
    void RemoveListener(CJukeboxListener* pListener);
    // Posts TogglePause; true when the jukebox was not paused at the call (the wait between files
    // counts as not paused: toggling there holds the next file until the next toggle).
    bool PostTogglePause();

    virtual void Start();
    virtual void Stop();
    // Pauses or resumes the piece playing; in the wait between files, holds the next file until
    // the next toggle starts it.
    virtual void TogglePause();
    void OnPlaybackStarted(bool bStarted) override;
    void OnPlaybackStopped() override;

protected:
    void OnTimer(UINT_PTR nIDEvent) override;

private:
    CString GetListedTitle(std::size_t nIndex) const;
    std::unique_ptr<IPlayableDocument> LoadNext();
    void PlayNext();
    void Notify(UINT nCode);
    template <class F> void PostSelf(F function);
    static void CloseDocument(std::unique_ptr<IPlayableDocument>& pDocument);

    std::vector<CString> m_files;
    unsigned m_nCurrent = 0;
    unsigned m_nNext = 0;
    std::unique_ptr<IPlayableDocument> m_pCurrent;
    std::unique_ptr<IPlayableDocument> m_pNext;
    std::vector<CJukeboxListener*> m_listeners;
    bool m_bLoading = false;
    int m_nPause = 2;
    std::optional<bool> m_pauseState;
    // The timer of the wait between files runs; the user paused in that wait.
    bool m_bWaiting = false;
    bool m_bHeld = false;
    std::shared_ptr<CJukebox*> m_pSelf;
};

} // namespace qm
