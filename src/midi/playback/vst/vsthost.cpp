/*
 * Loads the plug-in library named in the active list, drives its effect through the dispatcher and
 * answers the calls it makes back. Load reads the list, opens the library, runs its entry point,
 * registers the effect that returns, brings it to its running state and then starts the engine;
 * Unload takes this down from the engine backwards. Calls from a plug-in carry only its
 * descriptor, so a shared registry maps that to the CVstEffect, and a global pointer names the
 * host that answers. The registry has its own mutex, while answers are given under the host's
 * recursive lock.
 */
#include "midi/playback/vst/vsthost.h"

#include "framework/core/logging.h"
#include "midi/playback/vst/playerengine.h"
#include "midi/playback/vst/vsteditorwnd.h"
#include "midi/playback/vst/vstpluginsmodel.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <map>
#include <new>

namespace qm {

namespace {

// The callback signature has no argument for a host, so VstHostCallback finds it here. The host
// constructed last is the one that answers.
std::atomic<CVstHost*> currentHost { nullptr };

// Descriptor address -> its effect; exists while an effect is registered.
std::mutex registryMutex;
std::unique_ptr<std::map<const vst::AEffect*, CVstEffect*>> registry;

const char* const kVendorText = "Tirvane Corporation";
const char* const kProductName = "Quavermont";
const char* const kEditionName = " Desktop";

// Copies the text into a plug-in's buffer of the given room, cut so the terminating NUL fits.
void CopyHostText(void* pBuffer, const std::string& text, std::size_t nRoom)
{
    if (!pBuffer)
        return;
    // With a room of 64 at most 63 characters are copied, so a text of 70 loses its last 7. The
    // room must be at least 1, or the subtraction wraps around.
    const std::size_t nLength = std::min(text.size(), nRoom - 1);
    std::memcpy(pBuffer, text.data(), nLength);
    static_cast<char*>(pBuffer)[nLength] = '\0';
}

const char* const kHostCapabilities[] = { "sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
    "sizeWindow", "openFileSelector", "closeFileSelector" };

const char* OrdinalSuffix(int n)
{
    return n == 1 ? "st" : n == 2 ? "nd" : n == 3 ? "rd" : "th";
}

} // namespace

bool CVstAudioBuffers::Allocate(UINT nInputs, UINT nOutputs)
{
    // Starting from empty lists keeps a repeated call from appending its slots to the old ones.
    Free();
    m_inputs.assign(nInputs, nullptr);
    for (UINT i = 0; i < nOutputs; ++i) {
        // The trailing parentheses zero the buffer, so it starts as silence. The nothrow form
        // gives null when memory is short, and the buffers made so far are then released.
        std::unique_ptr<float[]> buffer(new (std::nothrow) float[kOutputFrames]());
        if (!buffer) {
            Free();
            return false;
        }
        m_outputSlots.push_back(buffer.get());
        m_outputs.push_back(std::move(buffer));
    }
    // A mono effect gets its single buffer in slots 0 and 1, so a reader of two channels hears the
    // same signal on both. The buffer is still owned once, by m_outputs.
    if (nOutputs == 1)
        m_outputSlots.push_back(m_outputSlots[0]);
    return true;
}

void CVstAudioBuffers::Free()
{
    m_inputs.clear();
    m_outputSlots.clear();
    m_outputs.clear();
}

float* CVstAudioBuffers::GetOutput(UINT nSlot) const
{
    return nSlot < m_outputSlots.size() ? m_outputSlots[nSlot] : nullptr;
}

bool CVstEffect::Register(vst::AEffect* pEffect)
{
    if (!pEffect || pEffect->magic != vst::kEffectMagic)
        return false;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        if (!registry)
            registry = std::make_unique<std::map<const vst::AEffect*, CVstEffect*>>();
        // The lock covers just the map; it is released before Unregister can run below, which
        // takes the same non-recursive mutex.
        registry->emplace(pEffect, this);
    }
    pDescriptor = pEffect;
    // Negative channel counts from the plug-in become 0 before the conversion to unsigned, where
    // -1 would turn into a huge count. When allocation fails, Unregister takes the new registry
    // entry back out.
    if (!buffers.Allocate(UINT(std::max(0, pEffect->numInputs)), UINT(std::max(0, pEffect->numOutputs)))) {
        Unregister();
        return false;
    }
    if (HasEditor()) {
        pEditor = std::make_unique<CVstEffectEditor>();
        pEditor->pEffect = this;
    }
    return true;
}

bool CVstEffect::Unregister()
{
    // Must come first: closing the editor dispatches to the plug-in, which needs pDescriptor still
    // set.
    DeleteEditor();
    buffers.Free();
    bool bFound = false;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        if (registry) {
            auto it = registry->find(pDescriptor);
            // An entry is removed only if it belongs to this effect. A second call finds nothing,
            // as pDescriptor is null by then, and returns false.
            if (it != registry->end() && it->second == this) {
                registry->erase(it);
                bFound = true;
            }
            if (registry->empty())
                registry.reset();
        }
    }
    pDescriptor = nullptr;
    bSoftBypass = false;
    nBypassParameter = -1;
    return bFound;
}

CVstEffect* CVstEffect::Find(const vst::AEffect* pEffect)
{
    // Gives null for a descriptor that is not registered, as during the plug-in's entry point,
    // which runs before Register. Callers must expect that.
    std::lock_guard<std::mutex> lock(registryMutex);
    if (!registry)
        return nullptr;
    auto it = registry->find(pEffect);
    return it == registry->end() ? nullptr : it->second;
}

std::intptr_t CVstEffect::Dispatch(
    std::int32_t nOpcode, std::int32_t nIndex, std::intptr_t nValue, void* pPtr, float fOpt)
{
    return pDescriptor && pDescriptor->dispatcher
        ? pDescriptor->dispatcher(pDescriptor, nOpcode, nIndex, nValue, pPtr, fOpt)
        : 0;
}

bool CVstEffect::Open()
{
    // The comma operator drops the plug-in's answer. Here and in the similar calls below, true
    // means only that there is a descriptor, not that the plug-in agreed.
    return pDescriptor && (Dispatch(vst::effOpen), true);
}

bool CVstEffect::Close()
{
    return pDescriptor && (Dispatch(vst::effClose), true);
}

CString CVstEffect::GetParameterName(std::int32_t nIndex)
{
    char name[112] = {};
    if (pDescriptor)
        Dispatch(vst::effGetParamName, nIndex, 0, name);
    // The buffer starts zeroed, so a plug-in that writes nothing yields an empty name; the forced
    // last NUL ends a name that fills all 112 bytes.
    name[sizeof(name) - 1] = '\0';
    return CString(name);
}

bool CVstEffect::SetSampleRate(float fRate)
{
    return pDescriptor && (Dispatch(vst::effSetSampleRate, 0, 0, nullptr, fRate), true);
}

bool CVstEffect::SetBlockSize(std::intptr_t nFrames)
{
    return pDescriptor && (Dispatch(vst::effSetBlockSize, 0, nFrames), true);
}

bool CVstEffect::SetMains(bool bOn)
{
    return pDescriptor && (Dispatch(vst::effMainsChanged, 0, bOn ? 1 : 0), true);
}

bool CVstEffect::GetEditorRect(vst::ERect& rect)
{
    vst::ERect* pRect = nullptr;
    if (!pDescriptor)
        return false;
    Dispatch(vst::effEditGetRect, 0, 0, &pRect);
    // A plug-in that gives no rectangle gets no editor window.
    if (!pRect)
        return false;
    // Copied at once, because the rectangle pointed to is the plug-in's memory.
    rect = *pRect;
    return true;
}

bool CVstEffect::OpenEditor(void* pNativeWindow)
{
    return pDescriptor && (Dispatch(vst::effEditOpen, 0, 0, pNativeWindow), true);
}

bool CVstEffect::CloseEditor()
{
    if (pEditor)
        pEditor->bOpen = false;
    return pDescriptor && (Dispatch(vst::effEditClose), true);
}

bool CVstEffect::EditorIdle()
{
    return pDescriptor && (Dispatch(vst::effEditIdle), true);
}

bool CVstEffect::ProcessEvents(vst::VstEvents* pEvents)
{
    return pDescriptor && (Dispatch(vst::effProcessEvents, 0, 0, pEvents), true);
}

std::int32_t CVstEffect::GetCategory()
{
    return std::int32_t(Dispatch(vst::effGetPlugCategory));
}

bool CVstEffect::SetBypass(bool bBypass)
{
    return pDescriptor && (Dispatch(vst::effSetBypass, 0, bBypass ? 1 : 0), true);
}

CString CVstEffect::GetEffectName()
{
    char name[64] = {};
    if (pDescriptor)
        Dispatch(vst::effGetEffectName, 0, 0, name);
    name[sizeof(name) - 1] = '\0';
    return CString(name);
}

bool CVstEffect::CanDoBypass()
{
    char text[] = "bypass";
    // Only an answer of 1 counts as support; 0, a negative answer or a missing descriptor all mean
    // no.
    return Dispatch(vst::effCanDo, 0, 0, text) == 1;
}

bool CVstEffect::HasEditor() const
{
    return pDescriptor && (pDescriptor->flags & vst::kEffFlagsHasEditor) != 0;
}

bool CVstEffect::CanReplace() const
{
    return pDescriptor && (pDescriptor->flags & vst::kEffFlagsCanReplacing) != 0;
}

void CVstEffect::DeleteEditor()
{
    if (pEditor && pEditor->bOpen)
        CloseEditor();
    // The window may outlive the record, so its pointer is cleared before the record is freed; its
    // idle timer then finds nothing to call.
    if (pEditor && pEditor->pWindow)
        pEditor->pWindow->DetachEditor();
    pEditor.reset();
}

CVstPluginImpl::~CVstPluginImpl()
{
    if (m_hModule)
        UnloadModule();
}

bool CVstPluginImpl::LoadModule(const CString& strPath)
{
    if (m_hModule)
        UnloadModule();
    // Clears any older error, so that the text read after a failed dlopen belongs to this attempt.
    dlerror();
    m_hModule = dlopen(strPath.GetString(), RTLD_NOW | RTLD_LOCAL);
    if (!m_hModule) {
        const char* pszError = dlerror();
        m_strLoadError = pszError ? pszError : "";
        return false;
    }
    void* pEntry = dlsym(m_hModule, "VSTPluginMain");
    if (!pEntry)
        pEntry = dlsym(m_hModule, "main");
    if (!pEntry) {
        m_strLoadError = "no entry point VSTPluginMain or main";
        dlclose(m_hModule);
        m_hModule = nullptr;
        return false;
    }
    m_pEntry = reinterpret_cast<vst::PluginEntryProc>(pEntry);
    return true;
}

bool CVstPluginImpl::CreateEffect(bool bFull)
{
    if (!m_pEntry)
        return false;
    // The plug-in may call back before its entry point returns. The full callback then runs with a
    // null effect, while the probe callback needs no host at all.
    vst::AEffect* pEffect = m_pEntry(bFull ? &CVstHost::VstHostCallback : &CVstHost::ProbeCallback);
    return pEffect && m_effect.Register(pEffect);
}

bool CVstPluginImpl::UnloadModule()
{
    // The descriptor and the dispatcher code come from the module, so the effect is unregistered,
    // and its editor closed, before dlclose unmaps them.
    m_effect.Unregister();
    m_pEntry = nullptr;
    if (m_hModule) {
        dlclose(m_hModule);
        m_hModule = nullptr;
    }
    return true;
}

CVstHost::CVstHost()
    : m_pEngine(std::make_unique<CPlayerEngine>())
{
    currentHost = this;
}

CVstHost::~CVstHost()
{
    Unload();
    // Unload runs while callbacks can still reach this host, as effects may call it when closing.
    // The exchange clears the pointer only if it still names this host, so a host constructed
    // later stays current.
    CVstHost* pSelf = this;
    currentHost.compare_exchange_strong(pSelf, nullptr);
    m_pEngine.reset();
}

CVstHost* CVstHost::GetCurrent()
{
    return currentHost.load();
}

CVstPluginImpl* CVstHost::GetPlugin(UINT nIndex) const
{
    return nIndex < m_plugins.size() ? m_plugins[nIndex].get() : nullptr;
}

void CVstHost::UnloadPlugins()
{
    for (auto& plugin : m_plugins)
        plugin->UnloadModule();
    m_plugins.clear();
}

bool CVstHost::StartEffects()
{
    for (auto& plugin : m_plugins) {
        CVstEffect& effect = plugin->GetEffect();
        // The order matters: rate and block size are set while processing is off, and the size is
        // changed from kStartBlockSize to kBlockSize between switching off and on again. The chain
        // stops at the first call that finds no descriptor.
        if (!(effect.Open() && effect.SetSampleRate(kSampleRate) && effect.SetBlockSize(kStartBlockSize)
                && effect.SetMains(true) && effect.SetMains(false) && effect.SetBlockSize(kBlockSize)
                && effect.SetMains(true)))
            return false;
    }
    return true;
}

bool CVstHost::Load()
{
    CVstPluginsModel active(1824);
    active.Load();
    UnloadPlugins();
    for (int i = 0; i < active.GetCount(); ++i) {
        const CString& strPath = active.GetVstAt(i)->strPath;
        // Only the first entry is tried; a later one does not take its place when it fails to
        // load.
        if (i > 0) {
            QM_LOG(WARNING) << "Only one plugin is available at the same time";
            continue;
        }
        auto plugin = std::make_unique<CVstPluginImpl>();
        if (!plugin->LoadModule(strPath)) {
            QM_LOG(WARNING) << "Plugin " << strPath.GetString() << " was not loaded ("
                            << plugin->GetLoadError().GetString() << ")";
            // A library that cannot be opened is only logged, so Load can go on with no plug-ins
            // and still start the engine. A library that opens but gives no valid effect makes
            // Load fail.
            continue;
        }
        m_plugins.push_back(std::move(plugin));
    }
    for (size_t i = 0; i < m_plugins.size(); ++i) {
        if (!m_plugins[i]->CreateEffect(true)) {
            QM_LOG(ERROR) << i + 1 << OrdinalSuffix(int(i + 1)) << " plugin is not a valid plugin";
            Unload();
            return false;
        }
    }
    if (!StartEffects()) {
        for (auto& plugin : m_plugins) {
            plugin->GetEffect().SetMains(false);
            plugin->GetEffect().Close();
        }
        QM_LOG(ERROR) << "Effects initialization failed";
        Unload();
        return false;
    }
    if (!m_pEngine->Start(this)) {
        QM_LOG(ERROR) << "Engine initialization failed";
        Unload();
        return false;
    }
    return true;
}

bool CVstHost::Unload()
{
    bool bResult = m_pEngine->StopTimer();
    // Stop stands on the left so that it runs even when StopTimer has failed. The effects are
    // taken down only after both.
    bResult = m_pEngine->Stop() && bResult;
    for (auto& plugin : m_plugins) {
        CVstEffect& effect = plugin->GetEffect();
        // A module whose effect was never registered has no descriptor, and there is nothing to
        // switch off or close.
        if (!effect.pDescriptor)
            continue;
        effect.SetMains(false);
        effect.DeleteEditor();
        effect.Close();
    }
    UnloadPlugins();
    return bResult;
}

std::intptr_t CVstHost::CanDo(const char* pszCapability)
{
    if (!pszCapability)
        return 0;
    for (const char* name : kHostCapabilities) {
        if (std::strcmp(name, pszCapability) == 0)
            return 1;
    }
    return 0;
}

void CVstHost::OnAutomate(CVstEffect* pEffect, std::int32_t nIndex, float fValue)
{
    if (!pEffect)
        return;
    // The bypass parameter is learned from its name, in any letter case, the first time it is
    // automated. If parameter 3 is called "Bypass", a change of it stores 3, and later changes of
    // other parameters are ignored without asking for their names.
    if (pEffect->nBypassParameter == -1
        && QString::fromUtf8(pEffect->GetParameterName(nIndex).GetString()).toLower()
            == QLatin1String("bypass"))
        pEffect->nBypassParameter = nIndex;
    if (nIndex != pEffect->nBypassParameter)
        return;
    // Only exactly 1.0 switches bypass on; 0.99 switches it off. A plug-in that can bypass is told
    // so, for others just the flag is kept.
    const bool bBypass = fValue == 1.0f;
    if (pEffect->CanDoBypass())
        pEffect->SetBypass(bBypass);
    else
        pEffect->bSoftBypass = bBypass;
}

std::intptr_t CVstHost::Answer(CVstEffect* pEffect, std::int32_t nOpcode, std::int32_t nIndex,
    std::intptr_t nValue, void* pPtr, float fOpt)
{
    switch (nOpcode) {
    case vst::audioMasterAutomate:
        OnAutomate(pEffect, nIndex, fOpt);
        return 1;
    case vst::audioMasterVersion:
        return 2400;
    case vst::audioMasterGetTime:
        // The plug-in receives the address of the engine's own record, not a copy.
        return reinterpret_cast<std::intptr_t>(&m_pEngine->GetTimeInfo());
    case vst::audioMasterSizeWindow:
        if (pEffect && pEffect->pEditor && pEffect->pEditor->pWindow) {
            pEffect->pEditor->pWindow->ResizeClient(nIndex, int(nValue));
            return 1;
        }
        return 0;
    case vst::audioMasterGetSampleRate:
        return 44100;
    case vst::audioMasterGetBlockSize:
        return kBlockSize;
    case vst::audioMasterGetVendorString:
        CopyHostText(pPtr, kVendorText, vst::kVstMaxVendorStrLen);
        return 1;
    case vst::audioMasterGetProductString:
        CopyHostText(pPtr, std::string(kProductName) + kEditionName, vst::kVstMaxProductStrLen);
        return 1;
    case vst::audioMasterGetVendorVersion:
        return 11050085;
    case vst::audioMasterCanDo:
        return CanDo(static_cast<const char*>(pPtr));
    case vst::audioMasterGetLanguage:
        return 1;
    // These opcodes are answered 0 one by one, because the default answer for an opcode not listed
    // is 1.
    case 2:
    case 10:
    case 11:
    case 12:
    case 13:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 28:
    case 29:
    case 31:
    case 35:
    case 39:
    case 41:
    case 45:
    case 46:
    case 49:
        return 0;
    default:
        return 1;
    }
}

std::intptr_t CVstHost::VstHostCallback(vst::AEffect* pEffect, std::int32_t nOpcode, std::int32_t nIndex,
    std::intptr_t nValue, void* pPtr, float fOpt)
{
    CVstHost* pHost = currentHost.load();
    if (!pHost)
        return 0;
    CVstEffect* pCaller = CVstEffect::Find(pEffect);
    // Recursive, because answering can call the plug-in, which may call the host again on the same
    // thread: OnAutomate asks for a parameter name, for example.
    std::lock_guard<std::recursive_mutex> lock(pHost->m_hostLock);
    // Saved and put back, so that after a nested call the outer call's effect is current again.
    CVstEffect* pOuter = pHost->m_pCurrentEffect;
    pHost->m_pCurrentEffect = pCaller;
    const std::intptr_t nAnswer = pHost->Answer(pCaller, nOpcode, nIndex, nValue, pPtr, fOpt);
    pHost->m_pCurrentEffect = pOuter;
    return nAnswer;
}

std::intptr_t CVstHost::ProbeCallback(
    vst::AEffect*, std::int32_t nOpcode, std::int32_t, std::intptr_t, void*, float)
{
    // Uses no host or effect state, so a plug-in can be created for a query without a current
    // host.
    return nOpcode == vst::audioMasterVersion ? 2400 : 0;
}

} // namespace qm
