// The MIDI console: a modeless tool window that controls the playback of one MIDI document
// (tempo, transposition, master volume of the output ports, play position, transport) above one
// channel row per instrument. At most one exists; a hidden view in the document's view list brings
// the document's change hints to it.
#pragma once

#include "framework/controls/button.h"
#include "framework/controls/combobox.h"
#include "framework/controls/scrollbar.h"
#include "framework/controls/static.h"
#include "framework/docview/view.h"
#include "framework/windows/dialog.h"
#include "midi/playback/sequencer/playbacksink.h"
#include "midi/ui/consolecontrols.h"
#include "midi/ui/midiview.h"
#include "midi/ui/trackplaystrip.h"

#include <functional>
#include <memory>
#include <string>

namespace qm {

class CDocument;
class CMidi;
class QMQtMidiConsoleChannelsWidget;

// Stands for the console in its document's view list.
// The console's place among its document's views, so that the document's hints reach it. It has
// no window: it is never shown, and the view list is all that hints need.
class CMidiConsoleViewProxy : public CView, public CMidiView
{
    DECLARE_DYNCREATE(CMidiConsoleViewProxy)
public:
    void OnDraw(CDC*) override { }
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    CMidi* GetMidi() override;
    void OnMidiUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override
    {
        OnUpdate(pSender, lHint, pHint);
    }
};

class CMidiConsole : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 20609,
        kPositionSliderId = 21103,
        kVolumeSliderId = 20888,
        kLeftProperty = 1280,
        kTopProperty = 1281,
    };

    explicit CMidiConsole(CMidi* pMidi, CWnd* pParent = nullptr);
    ~CMidiConsole() override;

    static CMidiConsole* GetConsole();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void OnCancel() override;
    void OnClose() override;
    void OnDestroy() override;
    void OnMove(int x, int y) override;
    // Shown, the console hands the keyboard back to the main window.
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    void SetMidi(CMidi* pMidi);
    CMidi* GetMidi() const { return m_pMidi; }
    void CloseConsole();
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    // Told of each step of the refresh after a transport change, in order: "transport",
    // "position", "tempo", then "rows f-l" for each range of row controls. Tests listen here.
    using TRefreshObserver = std::function<void(const std::string&)>;
    static void SetRefreshObserverForTests(TRefreshObserver observer);
    void UpdateAll();
    void UpdateTransportState();
    void RefreshPosition();
    // The tempo of the sequencer's current tempo event (of the document's own without a
    // sequencer), then ShowTempo.
    void RefreshTempo();
    // The tempo text: the tempo rounded to a whole number, "%3d".
    void ShowTempo();
    void SetMasterVolume(int nPercent);
    void RefreshMasterVolume();
    void OnTranspositionChanged();
    void OnRestoreDefaults();
    void OnLockAll();
    void OnPlay();
    void OnRewind();
    // The score's default tempo in the tempo dialog, as one undo step of the console's document.
    void OnSetDefaultTempo();
    void OnStop();

    double GetMasterVolume() const { return m_dMasterVolume; }
    double GetTempo() const { return m_dTempo; }
    bool IsTracking() const { return m_bTracking; }
    CTrPlDlg& GetStrip() { return m_strip; }
    QMQtMidiConsoleChannelsWidget* GetChannels() const;
    CMidiConsoleViewProxy* GetProxy() const { return m_pProxy.get(); }
    CMCButton& GetPlayButton() { return m_play; }
    CMCButton& GetStopButton() { return m_stop; }
    CScrollBar& GetPositionBar() { return m_positionBar; }

    // Where the console's driver words go (the driver by default); tests record them.
    using DriverSender = std::function<void(DWORD)>;
    static void SetDriverSender(DriverSender sender);

private:
    void SavePosition();
    void KeepInWorkArea();
    void ShowPosition(int nTick);
    void SetPositionSlider(int nTick);
    void EnableControls(bool bEnable);
    CDocument* GetOwner() const;

    CStatic m_position, m_volumeText, m_tempoText;
    CMCButton m_stop, m_rewind, m_play;
    CLScroll m_positionAdapter;
    CScrollBar m_volumeBar;
    CMCScrollBar m_volumeAdapter;
    CScrollBar m_positionBar;
    CComboBox m_transposition;
    CButton m_lockAll;
    CMidi* m_pMidi;
    CTrPlDlg m_strip;
    bool m_bTracking = false;
    // Where the console last put the position slider.
    int m_nSliderTick = 0;
    signed char m_nTransposition = 0;
    double m_dMasterVolume = 0;
    double m_dTempo = 0;
    bool m_bReady = false;
    std::unique_ptr<CMidiConsoleViewProxy> m_pProxy;
    std::shared_ptr<CMidiConsole> m_self;
};

// The console hint of a changed device set: the channel, port and program controls refresh.
constexpr int kMidiConsoleDevicesHint = 18;

// The entry points of the rest of the program; each does nothing without a console.
void UpdateMidiConsole(CDocument* pDocument, int nHint, CObject* pHint);
void RefreshMidiConsolePosition(CMidi* pMidi);
// The output devices changed: an open console is built again for the document it shows, so that
// its port lists, master volume and rows follow the new device table.
void RebuildMidiConsole();
// The console window for the document's MIDI data: closed when it shows it, else switched to it
// or made. Answers whether a console shows the document afterwards.
bool ToggleMidiConsole(CMidi* pMidi);
// The console window for the document's MIDI data, made or switched to it but never closed.
bool ShowMidiConsole(CMidi* pMidi);
// Moves an open console, keeping its size, into the top-right corner of its screen's available
// area.
void MoveMidiConsoleToTopRight();
// The playback windows follow the document whose window became active: the mini console plays it,
// and an open MIDI console and play-range dialog show it.
void FollowActiveMidiDocument(CMidi* pMidi);
// Playback's reports to the MIDI console; the shell's sink adds the main window's.
class CMidiConsolePlaybackSink : public IPlaybackSink
{
public:
    void UpdateMidiConsole(CMidi* pMidi, int nHint) override;
    void UpdateMidiConsolePosition(CMidi& midi, long long nTick) override;
};

} // namespace qm
