/*
 * Adapts the VST host and its player engine to the native sound device interface. Open loads the
 * host and then starts the engine's timer, MIDI messages go to the engine's event queue, and
 * recording attaches a WAV writer to the engine's wave device. Editor windows point to records
 * owned by the host's effects, so they are closed before the host is unloaded.
 */
#include "midi/playback/vst/vstdevice.h"

#include "framework/core/globals.h"
#include "midi/playback/vst/playerengine.h"
#include "midi/playback/vst/vsteditorwnd.h"
#include "midi/playback/waveout/wavedevice.h"
#include "midi/playback/waveout/wavefilewriter.h"

namespace qm {

CVstDevice::CVstDevice(int nIndex)
    : CNativeSoundsDevice(nIndex)
{
}

CVstDevice::~CVstDevice()
{
    // Needed here because m_host is destroyed before the base class destructor runs.
    CloseEditorWindows();
}

bool CVstDevice::Open()
{
    return m_host.Load() && m_host.GetEngine().StartTimer();
}

bool CVstDevice::Close()
{
    CloseEditorWindows();
    return m_host.GetEngine().StopTimer() && m_host.Unload();
}

bool CVstDevice::Reset()
{
    return m_host.GetEngine().StopTimer() && m_host.GetEngine().StartTimer();
}

bool CVstDevice::SetVolume(DWORD)
{
    return true;
}

void CVstDevice::BeginFileRecording(const CString& strPath)
{
    auto* pWriter = new CWaveFileWriter(strPath);
    if (!m_host.GetEngine().GetWaveDevice().AttachWriter(pWriter))
        delete pWriter;
}

void CVstDevice::EndFileRecording()
{
    // The writer is deleted only once the wave device has let go of it; if detaching fails, it
    // stays alive.
    CVstOutWaveDevice& device = m_host.GetEngine().GetWaveDevice();
    CWaveFileWriter* pWriter = device.GetWriter();
    if (pWriter && device.AttachWriter(nullptr))
        delete pWriter;
}

CAudioFileWriter* CVstDevice::GetFileWriter()
{
    return m_host.GetEngine().GetWaveDevice().GetWriter();
}

bool CVstDevice::SendMidiMessage(DWORD dwMessage)
{
    return m_host.GetEngine().AddEvent(dwMessage);
}

CWnd* CVstDevice::CreateEditorWindow(UINT nPlugin)
{
    auto pWindow = std::make_unique<CVstEditorWnd>();
    CVstPluginImpl* pPlugin = m_host.GetPlugin(nPlugin);
    CVstEffect* pEffect = pPlugin ? &pPlugin->GetEffect() : nullptr;
    vst::ERect rect {};
    if (pEffect && pEffect->pEditor && pEffect->GetEditorRect(rect)
        && pWindow->OpenEditor(pEffect->pEditor.get(), rect, AfxGetMainWnd())) {
        pWindow->SetWindowText(pEffect->GetEffectName());
        pWindow->ShowWindow(SW_HIDE);
        return pWindow.release();
    }
    return nullptr;
}

} // namespace qm
