// CQMMiniConsole: the small transport panel for playing a score document. It shows either as the
// floating "Mini Console" tool window or as one compact copy on each of the main frame's tool pages,
// never both, and keeps every copy in step with the document it plays: its play range, its
// position (measure slider and number) and the tempo slider, sent to the MIDI driver.
#pragma once

#include "framework/windows/dialog.h"

#include <memory>
#include <vector>

namespace qm {

class CCmdUI;
class CMidi;
class CQMMiniConsoleWidget;
class CQuavermont4Doc;

// The driver message of a tempo slider value: 0x9D, then the speed-up and the slow-down percentages
// (12 bits each, 100 to 300). The middle of the range plays at normal speed, the ends three times
// faster (maximum) or slower (minimum).
DWORD MiniConsoleTempoMessage(int nValue, int nMinimum, int nMaximum);

// What the console needs of the MIDI document it plays.
class IMiniConsoleTransport
{
public:
    virtual ~IMiniConsoleTransport() = default;
    virtual const CMidi* GetMidi() const = 0;
    virtual long long GetPlayStartTime() const = 0;
    virtual long long GetPlayEndTime() const = 0;
    // The 0-based measure of a tick, and the first tick of a measure.
    virtual int TimeToMeasure(long long nTick) const = 0;
    virtual long long MeasureToTime(int nMeasure) const = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsPaused() const = 0;
    // The sequencer's position; false when the document has no sequencer.
    virtual bool GetPosition(long long& nTick) const = 0;
    // Moves the sequencer (created when needed) to the tick.
    virtual void GoToTime(long long nTick) = 0;
};

class CQMMiniConsole : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 367 };
    static constexpr int kTempoCommand = 1175;
    static constexpr int kPlayPauseCommand = 1173;
    static constexpr int kMeasureSliderCommand = 1174;
    static constexpr DWORD kGeometryProperty = 8361;
    static constexpr LPARAM kPlayStateHint = 13;

    CQMMiniConsole();
    ~CQMMiniConsole() override;

    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    // The floating window's console widget (null before the window exists).
    CQMMiniConsoleWidget* GetWindowWidget() const;
    // A compact copy for a tool page; the tab bar owns it.
    CQMMiniConsoleWidget* CreatePageWidget(QWidget* pTabBar);
    void ConnectWidget(CQMMiniConsoleWidget* pWidget);
    const std::vector<CQMMiniConsoleWidget*>& GetPageWidgets() const { return m_pageWidgets; }

    // The floating window shown (true) or the page copies (false).
    void SetVisible(bool bVisible);
    bool IsVisible() const { return m_bVisible; }
    // Shows the floating window beside the active view of the main frame.
    void ShowNearView();
    void SetEnabled(bool bEnabled);
    bool IsEnabled() const { return m_bEnabled; }

    // The document played (null for none); SetPlaybackTransport serves other sources (tests).
    void SetPlaybackDocument(CMidi* pMidi);
    void SetPlaybackTransport(std::unique_ptr<IMiniConsoleTransport> pTransport);
    const IMiniConsoleTransport* GetPlaybackTransport() const { return m_pTransport.get(); }
    int GetCurrentMeasure() const { return m_nCurrentMeasure; }

    void ShowPosition(long long nTick);
    // The sequencer of the document moved.
    void OnPlaybackPosition(const CMidi* pMidi);
    void OnDocumentChanged(CQuavermont4Doc* pDoc, LPARAM lHint);
    // What the sequencer calls: a play position that moved, and a change of the play state (hint
    // 13), handled as above.
    void OnPlayPositionChanged(const CMidi* pMidi) { OnPlaybackPosition(pMidi); }
    void OnPlayStateHint(CQuavermont4Doc* pDoc, LPARAM lHint) { OnDocumentChanged(pDoc, lHint); }
    void OnMeasureTimeChanged(int nTick);
    void OnMeasureNumberChanged(int nNumber);
    void OnTempoChanged(int nValue);

    virtual void OnToBeginning();
    virtual void OnStop();
    virtual void OnPlayPause();
    void OnUpdatePlayback(CCmdUI* pCmdUI);

private:
    QMQtDialog* BuildWindow();
    // Every presentation: the page copies and the window's widget.
    std::vector<CQMMiniConsoleWidget*> AllWidgets() const;
    void ShowPageWidgets(bool bShow);
    void ShowSequencerPosition();

    std::vector<CQMMiniConsoleWidget*> m_pageWidgets;
    bool m_bVisible = false;
    std::unique_ptr<IMiniConsoleTransport> m_pTransport;
    int m_nCurrentMeasure = 0;
    bool m_bEnabled = false;
};

// The main frame's mini console, or null.
CQMMiniConsole* GetMiniConsole();
// Registers where playback reports: the MIDI consoles and the main window's mini console.
void RegisterShellPlaybackSink();

} // namespace qm
