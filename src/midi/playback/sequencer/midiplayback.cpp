/*
 * Runs MIDI playback through a single controller kept in a process-wide slot. Play lets the
 * current sequencer prepare, then starts the driver's timer on that sequencer's play buffer; the
 * driver's messages come back through HandleMessage and are passed on to the sequencer. The
 * playing flag is shared by the clock methods, and start and stop results reach the listeners
 * later, as posted tasks. Preview notes take a separate path that sends message words straight to
 * the driver, with a window timer to end them. InitDriver sets up the device manager and document
 * services this relies on, and ShutdownDriver takes them down in reverse.
 */
#include "midi/playback/sequencer/midiplayback.h"

#include "framework/windows/taskevent.h"
#include "midi/model/midi.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midinote.h"
#include "midi/model/midisystem.h"
#include "midi/model/spellpitch.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "midi/playback/driver/mididriversetup.h"
#include "midi/playback/driver/timer16.h"
#include "midi/playback/nativesounds/nativesoundsdevice.h"
#include "midi/playback/sequencer/midifeeder.h"
#include "midi/playback/sequencer/midisequencer.h"
#include "midi/playback/sequencer/playbackservices.h"
#include "midi/playback/sequencer/playbacksink.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// Returns the slot by reference so that the constructor can fill it and the destructor can empty
// it.
CMidiPlayback*& MidiPlaybackInstance()
{
    static CMidiPlayback* s_pInstance = nullptr;
    return s_pInstance;
}

// The driver's notifications arrive on the GUI thread; they go to the controller while it exists.
void MidiPlaybackDriverNotification(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->HandleMessage(nMessage, wParam, lParam, nullptr);
}

// The device manager and the services of the MIDI document, from the driver's start to its end.
struct TMidiPlaybackDevices
{
    std::unique_ptr<CMidiDeviceManager> pManager;
    // Built on a reference to the manager, so it is declared after it and goes first, both in
    // ShutdownDriver and in static destruction.
    std::unique_ptr<CPlaybackServices> pServices;
    NotePreviewOutput formerPreview;
};

TMidiPlaybackDevices& MidiPlaybackDevices()
{
    static TMidiPlaybackDevices devices;
    return devices;
}

} // namespace

// m_pSelf is a shared cell holding this pointer. Posted tasks keep only weak references to it, so
// dropping the cell in the destructor cuts them all off at once.
CMidiPlayback::CMidiPlayback()
    : m_pSelf(std::make_shared<CMidiPlayback*>(this))
{
    // A hidden widget with no visible role: it only gives the controller its window identity.
    auto* pWidget = new QWidget(nullptr);
    pWidget->setObjectName(QStringLiteral("MidiPlaybackWnd"));
    pWidget->setAttribute(Qt::WA_DontShowOnScreen);
    Attach(pWidget);
    m_bOwnsWidget = TRUE;
    SetDlgCtrlID(kWindowId);
    MidiPlaybackInstance() = this;
}

CMidiPlayback::~CMidiPlayback()
{
    // Goes first: tasks already posted can no longer lock the cell, and the call StopClock posts
    // below carries an empty reference, so listeners hear nothing of a stop caused by destruction.
    m_pSelf.reset();
    if (m_bPlaying) {
        StopClock();
        if (m_pSequencer)
            m_pSequencer->OnStopped();
    }
    EndPreviewNote();
    CMidiSequencer* pSequencer = m_pSequencer;
    // Cleared before the release, so anything that reaches the controller during Release finds no
    // sequencer.
    m_pSequencer = nullptr;
    ReleaseSequencer(pSequencer);
    if (MidiPlaybackInstance() == this)
        MidiPlaybackInstance() = nullptr;
    DestroyOnDelete();
}

CMidiPlayback* CMidiPlayback::GetInstance()
{
    return MidiPlaybackInstance();
}

CMidiPlayback* CMidiPlayback::CreateInstance()
{
    // The result of new is not stored here because the constructor enters itself in the slot.
    if (!MidiPlaybackInstance())
        new CMidiPlayback();
    return MidiPlaybackInstance();
}

void CMidiPlayback::DeleteInstance()
{
    delete MidiPlaybackInstance();
}

bool InitMidiDriver(CWnd* pWindow)
{
    return InitializeMidiDriver(pWindow ? pWindow->GetSafeHwnd() : nullptr);
}

bool CMidiPlayback::InitDriver(void* pWindow)
{
    SetMidiDriverNotifyProc16(MidiPlaybackDriverNotification);
    if (!InitializeMidiDriver(pWindow ? pWindow : GetSafeHwnd()))
        return false;
    TMidiPlaybackDevices& devices = MidiPlaybackDevices();
    // Done once only. A second pass would save PlayNotePreviewById as the former preview output,
    // and ShutdownDriver would then restore that instead of the real predecessor.
    if (!devices.pManager) {
        devices.pManager = std::make_unique<CMidiDeviceManager>();
        devices.pServices = std::make_unique<CPlaybackServices>(*devices.pManager);
        SetMidiServices(devices.pServices.get());
        devices.formerPreview = SetNotePreviewOutput(PlayNotePreviewById);
        SetChannelStateHintProc(
            [](CMidi* pMidi, int nHint) { GetPlaybackSink().UpdateMidiConsole(pMidi, nHint); });
    }
    return true;
}

void CMidiPlayback::ShutdownDriver()
{
    TMidiPlaybackDevices& devices = MidiPlaybackDevices();
    if (devices.pServices) {
        // Services that someone else has installed since InitDriver are left in place.
        if (GetMidiServices() == devices.pServices.get())
            SetMidiServices(nullptr);
        SetNotePreviewOutput(devices.formerPreview);
        devices.formerPreview = nullptr;
        SetChannelStateHintProc(nullptr);
        devices.pServices.reset();
        devices.pManager.reset();
    }
    SetMidiDriverNotifyProc16(nullptr);
    ShutdownMidiDriver();
    CloseNativeSoundsDevices();
}

// Returns whether the message was one of the driver's, while the handler's own value goes to
// pResult. Both the driver's notify procedure and PreTranslateMessage come through here, and both
// pass null for pResult.
bool CMidiPlayback::HandleMessage(UINT nMessage, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    int nResult = 0;
    switch (nMessage) {
    case WM_PERIOD16:
        nResult = OnPeriod(wParam, lParam);
        break;
    case WM_TAKENEVENT16:
        nResult = OnTakenEvent(wParam, lParam);
        break;
    case WM_BUFFEREMPTY16:
        nResult = OnBufferEmpty(wParam, lParam);
        break;
    case WM_INPUTEVENT16:
        nResult = OnInputEvent(wParam, lParam);
        break;
    case WM_METAVALUE16:
        nResult = OnMetaValue(wParam, lParam);
        break;
    default:
        if (pResult)
            *pResult = 0;
        return false;
    }
    if (pResult)
        *pResult = nResult;
    return true;
}

BOOL CMidiPlayback::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg && HandleMessage(pMsg->message, pMsg->wParam, pMsg->lParam, nullptr))
        return TRUE;
    return CWnd::PreTranslateMessage(pMsg);
}

// Prefers the existing manager instance; without one, the controller creates a manager and owns
// it.
CMidiDeviceManager& CMidiPlayback::GetDeviceManager()
{
    if (CMidiDeviceManager* pManager = CMidiDeviceManager::GetInstance())
        return *pManager;
    m_pOwnManager = std::make_unique<CMidiDeviceManager>();
    return *m_pOwnManager;
}

namespace {

CMidiPlayback::SilentPlaybackNotice& SilentNotice()
{
    static CMidiPlayback::SilentPlaybackNotice s_notice;
    return s_notice;
}

} // namespace

// The notice gets true when the clock runs but AnySoundingPort16 finds no port in the mask, and
// false when the clock did not start. An empty function turns it off.
void CMidiPlayback::SetSilentPlaybackNotice(SilentPlaybackNotice notice)
{
    SilentNotice() = std::move(notice);
}

void CMidiPlayback::Play()
{
    if (!m_pSequencer || !m_pSequencer->GetFeeder())
        return;
    EndPreviewNote();
    // Set before PrepareForPlay so that a StopPlaying or SetSequencer call made during the
    // preparation takes effect; the check after it then sees the cleared flag or the missing
    // sequencer and gives up.
    m_bPlaying = true;
    m_pSequencer->PrepareForPlay();
    if (!m_pSequencer || !m_bPlaying)
        return;
    // The clock starts one tick ahead of the play position but never below zero: position 480
    // gives 479, position 0 stays 0.
    const int s = std::max(m_pSequencer->GetPlayPosition() - 1, 0);
    // Scrubbing only hands new data to the timer, so listeners get no started call for it.
    const bool bStarted = m_pSequencer->IsScrubMode() ? UpdateClock(s) : StartClock(s);
    // StopClock has already run inside the failed call, but it does not tell the sequencer; that
    // is done here.
    if (!bStarted && m_pSequencer) {
        m_pSequencer->OnStopped();
        m_pSequencer->Prepare();
    }
    // Scrubbing is a preview under the mouse; only a real start is reported.
    if (m_pSequencer && !m_pSequencer->IsScrubMode()
        && (!bStarted || !AnySoundingPort16(GetDeviceManager().GetPortMask())) && SilentNotice())
        SilentNotice()(bStarted);
}

// Gathers what both StartClock and UpdateClock hand to the driver, and also enables the ports and
// resends the device volumes. Without a current system or document the measure and beat lengths
// keep their TClockData defaults, and without a sequencer the buffer handle is 0.
CMidiPlayback::TClockData CMidiPlayback::PrepareClock()
{
    TClockData data;
    CMidiDeviceManager& manager = GetDeviceManager();
    data.dwPortMask = manager.GetPortMask();
    EnableSound16(data.dwPortMask);
    for (const CMidiDeviceInfo& device : manager.GetDevices())
        device.SendVolume();
    CMidi* pMidi = GetPlayingMidi();
    if (const CMidiSystem* pSystem = m_pSequencer ? m_pSequencer->GetCurrentSystem() : nullptr;
        pSystem && pMidi) {
        data.lMsPerMeasure = LONG(pMidi->TicksToMs(pSystem->GetLength()));
        data.lMsPerBeat = LONG(pMidi->TicksToMs(pSystem->GetBeatLength()));
    }
    data.hBuffer = m_pSequencer ? m_pSequencer->GetPlayBuffer() : 0;
    return data;
}

bool CMidiPlayback::StartClock(int nStartTick)
{
    const TClockData data = PrepareClock();
    m_bPlaying = StartTimer16(1, data.lMsPerMeasure, data.lMsPerBeat, -1, nStartTick, GetSafeHwnd(),
                     data.hBuffer, 0, data.dwPortMask)
        != 0;
    // Posted on failure too, with false; StopClock then posts a stopped call as well, so a failed
    // start gives each listener both.
    PostListenerCall(m_bPlaying, false);
    if (!m_bPlaying)
        StopClock();
    return m_bPlaying;
}

bool CMidiPlayback::UpdateClock(int nPosition)
{
    const TClockData data = PrepareClock();
    m_bPlaying = SetTimerData16(1, data.lMsPerMeasure, data.lMsPerBeat, -1, nPosition, GetSafeHwnd(),
                     data.hBuffer, 0, data.dwPortMask)
        != 0;
    if (!m_bPlaying)
        StopClock();
    return m_bPlaying;
}

// The timer is stopped before the notes are silenced, since a running timer could still start new
// ones from the buffer. The sequencer is not informed here; callers follow up with OnStopped.
void CMidiPlayback::StopClock()
{
    StopTimer16();
    AllNotesOff16();
    m_bPlaying = false;
    PostListenerCall(false, true);
}

void CMidiPlayback::StopPlaying()
{
    // Makes repeated calls harmless: OnStopped reaches the sequencer once for each playback.
    if (!m_bPlaying)
        return;
    StopClock();
    if (m_pSequencer)
        m_pSequencer->OnStopped();
}

void CMidiPlayback::ReleaseSequencer(CMidiSequencer* pSequencer)
{
    if (pSequencer)
        pSequencer->Release();
}

// Adds no reference to the new sequencer but releases the one it replaces. The old sequencer gets
// OnStopped while it is still current, and is released only after the member points to the new
// one.
void CMidiPlayback::SetSequencer(CMidiSequencer* pSequencer)
{
    if (pSequencer == m_pSequencer)
        return;
    CMidiSequencer* pOld = m_pSequencer;
    if (m_bPlaying) {
        StopClock();
        if (pOld)
            pOld->OnStopped();
    }
    m_pSequencer = pSequencer;
    ReleaseSequencer(pOld);
    if (m_pSequencer)
        m_pSequencer->SendDocumentSetup();
}

void CMidiPlayback::GoTo(int nTick)
{
    if (m_bPlaying && m_pSequencer)
        GoToTime16(nTick, GetSafeHwnd(), m_pSequencer->GetPlayBuffer(), 0);
}

// Works on the document's own sequencer, which need not be the one playing, and lands on the first
// tick of the target measure.
bool CMidiPlayback::StepMeasures(CMidi& midi, int nMeasures)
{
    CMidiSequencer* pSequencer = midi.FindSequencer();
    if (!pSequencer)
        return false;
    int nMeasure = 0;
    int nBeat = 0;
    int nTick = 0;
    midi.TimeToMeasureBeatTick(std::max(pSequencer->GetPartPosition(), 0), nMeasure, nBeat, nTick);
    // Measures count from 0. With 8 measures, 6 + 4 is cut to 7 and 3 - 5 is raised to 0; an empty
    // document gives the range 0 to 0, which keeps the clamp bounds valid.
    const int nTarget = std::clamp(nMeasure + nMeasures, 0, std::max(midi.GetMeasureCount() - 1, 0));
    pSequencer->GoToTime(int(midi.MeasureBeatTickToTime(nTarget, 0, 0)));
    return true;
}

void CMidiPlayback::SendMidiWord(DWORD dwWord)
{
    MidiMessage16(dwWord, GetDeviceManager().GetPortMask());
}

// Message indexes start at 1 and their sign follows nStep: for three messages, step 1 sends 1, 2,
// 3 and step -1 sends -1, -2, -3. nCount is the highest index, not the number sent, so nFirst 2
// with nCount 3 sends 2 and 3. A zero step would never end and is refused. nFirst needs the sign
// of nStep, otherwise the walk passes through 0.
void CMidiPlayback::SendEventMessages(const CMidiTrackEvent& event, int nStep, int nFirst, int nCount)
{
    if (nStep == 0)
        return;
    if (nCount <= 0)
        nCount = event.GetMessageCount();
    for (int d = nFirst != 0 ? nFirst : nStep; std::abs(d) <= nCount; d += nStep)
        SendMidiWord(event.GetMessage(d));
}

bool CMidiPlayback::StartEcho()
{
    return StartEcho16(0, GetDeviceManager().GetPortMask()) == 1;
}

bool CMidiPlayback::StopEcho()
{
    return StopEcho16() == 1;
}

// Listeners are not owned. One added twice is called twice, and a single RemoveListener drops both
// entries.
void CMidiPlayback::AddListener(CMidiPlaybackListener* pListener)
{
    if (pListener)
        m_listeners.push_back(pListener);
}

void CMidiPlayback::RemoveListener(CMidiPlaybackListener* pListener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), pListener), m_listeners.end());
}

void CMidiPlayback::PostListenerCall(bool bStarted, bool bStopped)
{
    std::weak_ptr<CMidiPlayback*> weak = m_pSelf;
    for (CMidiPlaybackListener* pListener : m_listeners) {
        // A listener that left (or a controller that went) in the meantime hears nothing.
        PostTask([weak, pListener, bStarted, bStopped] {
            const std::shared_ptr<CMidiPlayback*> self = weak.lock();
            if (!self)
                return;
            // The pointer is only compared with the current list before it is used, so a listener
            // that was removed and then destroyed is never dereferenced.
            const std::vector<CMidiPlaybackListener*>& listeners = (*self)->m_listeners;
            if (std::find(listeners.begin(), listeners.end(), pListener) == listeners.end())
                return;
            // A stop takes precedence, and bStarted is then ignored.
            if (bStopped)
                pListener->OnPlaybackStopped();
            else
                pListener->OnPlaybackStarted(bStarted);
        });
    }
}

CMidi* CMidiPlayback::GetPlayingMidi() const
{
    return m_pSequencer ? m_pSequencer->GetMidi() : nullptr;
}

int CMidiPlayback::OnPeriod(WPARAM, LPARAM lParam)
{
    if (m_pSequencer)
        m_pSequencer->OnPeriod(int(lParam));
    return 1;
}

int CMidiPlayback::OnTakenEvent(WPARAM wParam, LPARAM lParam)
{
    if (m_pSequencer)
        m_pSequencer->OnTakenEvent(int(wParam), std::uint64_t(lParam));
    // The value 1 is returned even without a sequencer, so the message still counts as handled.
    return 1;
}

int CMidiPlayback::OnBufferEmpty(WPARAM, LPARAM)
{
    // The sequencer decides whether to refill or finish; with none set, nothing could refill the
    // buffer, so playback ends.
    if (m_pSequencer)
        m_pSequencer->OnBufferEmpty();
    else
        StopPlaying();
    return 1;
}

int CMidiPlayback::OnInputEvent(WPARAM, LPARAM)
{
    if (m_pSequencer)
        m_pSequencer->OnInputEvent();
    return 1;
}

// --- Preview notes -----------------------------------------------------------------------------

int CMidiPlayback::PreviewMilliseconds(int nDuration)
{
    // Uses the current sequencer's document whether or not it is playing. The fallback turns 480
    // ticks into 2000 ms and multiplies in 64 bits, because an int would overflow from 4295 ticks
    // on.
    if (CMidi* pMidi = GetPlayingMidi())
        return int(pMidi->TicksToMs(nDuration));
    // 120 ticks per quarter note at 120 beats per minute.
    return int((long long)nDuration * 500000 / 120 / 1000);
}

void CMidiPlayback::PlayNotePreview(int nPitch, int nDuration, CMidiInstrument* pInstrument, bool bHold)
{
    // Must precede the refill below: the ending messages have to come from the old key and
    // instrument. A call without duration or hold therefore just silences the current preview.
    EndPreviewNote();
    if (nDuration <= 0 && !bHold)
        return;
    if (!m_pSharedPreview)
        m_pSharedPreview = std::make_unique<CMidiNote>(0, 60, 85, 0, 0);
    // Refilled value by value: events have no assignment, and the prototype is linked to nothing.
    CMidiNote* pNote = m_pSharedPreview.get();
    pNote->SetInstrument(nullptr);
    pNote->SetKey(nPitch);
    pNote->SetVelocity(85);
    pNote->SetTimeAndDuration(0, nDuration);
    if (pInstrument) {
        pNote->SetInstrument(pInstrument);
        // An instrument that belongs to a document activates all of that document's instruments, a
        // loose one only itself. ReleasePreviewInstrument makes the same choice, so the two must
        // change together.
        if (CMidi* pMidi = pInstrument->GetMidi())
            GetDeviceManager().ActivateInstruments(*pMidi);
        else
            GetDeviceManager().ActivateInstrument(pInstrument);
    }
    StartPreviewNote(pNote, bHold);
}

void CMidiPlayback::StartPreviewNote(CMidiNote* pNote, bool bHold)
{
    EndPreviewNote();
    m_pPreviewNote = pNote;
    // A held note gets no timer and sounds until something calls EndPreviewNote. A duration that
    // rounds down to 0 ms still gets 1 ms.
    if (!bHold)
        SetTimer(kPreviewTimer, UINT(std::max(PreviewMilliseconds(pNote->GetDuration()), 1)));
    SendEventMessages(*pNote, 1, 0, 0);
}

// Safe to call with no preview sounding: it then only kills the timer. A note with an end event is
// ended by that event's messages, any other by its own messages with negative indexes.
void CMidiPlayback::EndPreviewNote()
{
    KillTimer(kPreviewTimer);
    CMidiNote* pNote = m_pPreviewNote;
    if (!pNote)
        return;
    m_pPreviewNote = nullptr;
    if (const CMidiDurationEndEvent* pEnd = pNote->GetEndEvent())
        SendEventMessages(*pEnd, 1, 0, 0);
    else
        SendEventMessages(*pNote, -1, 0, 0);
    // Only the shared prototype had its instrument activated by PlayNotePreview, so only that one
    // is released, and only after the ending messages have gone out.
    if (pNote == m_pSharedPreview.get())
        ReleasePreviewInstrument();
}

void CMidiPlayback::ReleasePreviewInstrument()
{
    CMidiInstrument* pInstrument = m_pSharedPreview ? m_pSharedPreview->GetInstrument() : nullptr;
    if (!pInstrument)
        return;
    if (CMidi* pMidi = pInstrument->GetMidi())
        GetDeviceManager().ReleaseInstruments(*pMidi);
    else
        GetDeviceManager().ReleaseInstrument(pInstrument);
    // Unlinks the prototype, so a second call finds no instrument and does not release it twice.
    m_pSharedPreview->SetInstrument(nullptr);
}

void CMidiPlayback::StopNotePreview()
{
    EndPreviewNote();
}

// Ends the preview only if its instrument belongs to the given document; a note without an
// instrument keeps sounding.
void CMidiPlayback::StopNotePreviewOf(const CMidi& midi)
{
    const CMidiInstrument* pInstrument = m_pPreviewNote ? m_pPreviewNote->GetInstrument() : nullptr;
    if (pInstrument && pInstrument->GetMidi() == &midi)
        EndPreviewNote();
}

void CMidiPlayback::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kPreviewTimer)
        EndPreviewNote();
    else
        CWnd::OnTimer(nIDEvent);
}

} // namespace qm
