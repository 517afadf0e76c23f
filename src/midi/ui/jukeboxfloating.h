// The jukebox's small floating window: the file now playing and the next one, a pause button and a
// "Loading" note while a file opens. It is dragged by its body. Closing it stops the jukebox and
// opens the jukebox dialog again.
#pragma once

#include "framework/controls/button.h"
#include "framework/controls/static.h"
#include "framework/windows/dialog.h"
#include "midi/playback/jukebox/jukebox.h"

#include <QPoint>

namespace qm {

// A push button that ignores the space key.
class CJukeboxButton : public CButton
{
public:
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
};

class CJukeboxFloating : public CDialog, public CJukeboxListener
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 365,
        kNextTitle = 2141,
        kPlayingTitle = 2142,
        kLoadingLabel = 2143,
        kPauseButton = 4,
        kJukeboxCommand = 22445,
        kResumeText = 57355,
        kPauseText = 24615,
    };

    // The floating window, created (with its window, parent pParent) when absent and bCreate is set;
    // null when it does not exist or cannot be created.
    static CJukeboxFloating* GetWindow(bool bCreate, CWnd* pParent);

    ~CJukeboxFloating() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnCancel() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;

    void OnJukeboxChanged() override;
    void OnJukeboxLoading() override;
    void OnJukeboxLoaded() override;

    void OnPause();

    const CString& GetPlayingTitle() const { return m_strPlaying; }
    const CString& GetNextTitle() const { return m_strNext; }

private:
    explicit CJukeboxFloating(CWnd* pParent);

    CString m_strPlaying = "----";
    CString m_strNext = "----";
    CJukeboxButton m_pauseButton;
    CJukeboxButton m_cancelButton;
    CStatic m_loadingLabel;
    QPoint m_dragFrom;
};

} // namespace qm
