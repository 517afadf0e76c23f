// The VST host: loads VST 2 instrument plug-ins (shared libraries) with dlopen, creates and
// registers their effects, starts them in a fixed order, answers every call a plug-in makes back
// into the host, and closes and unloads them again. Only the first plug-in of the active list is
// loaded. The host owns the player engine that renders the loaded effect's audio.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "midi/playback/vst/vstabi.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace qm {

class CPlayerEngine;
class CVstEditorWnd;
struct CVstEffect;

// An effect's audio buffers: its input pointers (pointed at the block's inputs by the engine) and
// one zeroed buffer of 24,000 floats per output; a single output also fills slot 1. The recursive
// lock is held while the effect processes and while its outputs are read.
class CVstAudioBuffers : public std::recursive_mutex
{
public:
    enum : UINT { kOutputFrames = 24000 };
    bool Allocate(UINT nInputs, UINT nOutputs);
    void Free();
    // Null at or beyond the slot count.
    float* GetOutput(UINT nSlot) const;
    UINT GetInputCount() const { return UINT(m_inputs.size()); }
    UINT GetOutputSlotCount() const { return UINT(m_outputSlots.size()); }
    float** GetInputPointers() { return m_inputs.data(); }
    float** GetOutputPointers() { return m_outputSlots.data(); }

private:
    std::vector<float*> m_inputs;
    std::vector<float*> m_outputSlots;
    std::vector<std::unique_ptr<float[]>> m_outputs;
};

// The editor of an effect and the window it is open in (null when closed).
struct CVstEffectEditor
{
    CVstEffect* pEffect = nullptr;
    CVstEditorWnd* pWindow = nullptr;
    // Open in the plug-in (opcode 14 sent, 15 not yet); its window may be gone already.
    bool bOpen = false;
};

// One created effect. Each operation sends one opcode through the dispatcher; without a
// descriptor it sends nothing and answers false.
struct CVstEffect
{
    vst::AEffect* pDescriptor = nullptr;
    std::unique_ptr<CVstEffectEditor> pEditor;
    CVstAudioBuffers buffers;
    // Set by automation on any thread, read by the engine's worker.
    std::atomic<bool> bSoftBypass { false };
    std::int32_t nBypassParameter = -1;

    // Refuses a wrong magic; registers the descriptor, allocates the buffers and makes the editor
    // record of an effect that has one.
    bool Register(vst::AEffect* pEffect);
    // Closes an open editor, frees the buffers and forgets the descriptor; true when it was registered.
    bool Unregister();
    // The registered effect of a descriptor, or null.
    static CVstEffect* Find(const vst::AEffect* pEffect);

    std::intptr_t Dispatch(std::int32_t nOpcode, std::int32_t nIndex = 0, std::intptr_t nValue = 0,
        void* pPtr = nullptr, float fOpt = 0.0f);
    bool Open();
    bool Close();
    CString GetParameterName(std::int32_t nIndex);
    bool SetSampleRate(float fRate);
    bool SetBlockSize(std::intptr_t nFrames);
    bool SetMains(bool bOn);
    // The editor rectangle the plug-in supplies; false when it gives none.
    bool GetEditorRect(vst::ERect& rect);
    bool OpenEditor(void* pNativeWindow);
    bool CloseEditor();
    bool EditorIdle();
    bool ProcessEvents(vst::VstEvents* pEvents);
    std::int32_t GetCategory();
    bool SetBypass(bool bBypass);
    CString GetEffectName();
    bool CanDoBypass();
    bool HasEditor() const;
    bool CanReplace() const;
    // Closes the editor when open (opcode 15) and deletes the editor record.
    void DeleteEditor();
};

// One loaded plug-in library.
class CVstPluginImpl
{
public:
    CVstPluginImpl() = default;
    // Unregisters the effect and unloads the library.
    virtual ~CVstPluginImpl();

    // dlopen of the UTF-8 path, then the entry "VSTPluginMain", else "main"; false (logged by the
    // caller) when the library does not load or has neither entry.
    bool LoadModule(const CString& strPath);
    // Runs the entry with the host callback (or, without the full flag, the probe callback) and
    // registers the effect it returns.
    bool CreateEffect(bool bFull);
    bool UnloadModule();

    CVstEffect& GetEffect() { return m_effect; }
    bool IsLoaded() const { return m_hModule != nullptr; }
    // dlerror's text of the last failed load.
    const CString& GetLoadError() const { return m_strLoadError; }

private:
    void* m_hModule = nullptr;
    vst::PluginEntryProc m_pEntry = nullptr;
    CVstEffect m_effect;
    CString m_strLoadError;
};

class CVstHost
{
public:
    enum : int { kBlockSize = 4410, kStartBlockSize = 11025 };
    static constexpr float kSampleRate = 44100.0f;

    // Becomes the process's current host.
    CVstHost();
    // Unloads everything and clears the current host.
    virtual ~CVstHost();

    // Loads the first plug-in of the active list (property 1824), starts its effect and the engine.
    virtual bool Load();
    // Stops the engine, closes every effect and unloads every plug-in.
    virtual bool Unload();
    // The answer to a call of an effect (null when not registered) into the host.
    virtual std::intptr_t Answer(CVstEffect* pEffect, std::int32_t nOpcode, std::int32_t nIndex,
        std::intptr_t nValue, void* pPtr, float fOpt);

    static CVstHost* GetCurrent();
    static std::intptr_t VstHostCallback(vst::AEffect* pEffect, std::int32_t nOpcode, std::int32_t nIndex,
        std::intptr_t nValue, void* pPtr, float fOpt);
    // Answers 2400 to the version query and 0 to everything else; needs no host.
    static std::intptr_t ProbeCallback(vst::AEffect* pEffect, std::int32_t nOpcode, std::int32_t nIndex,
        std::intptr_t nValue, void* pPtr, float fOpt);
    // 1 for the capabilities the host has, 0 for the others and for unknown names.
    static std::intptr_t CanDo(const char* pszCapability);

    UINT GetPluginCount() const { return UINT(m_plugins.size()); }
    CVstPluginImpl* GetPlugin(UINT nIndex) const;
    CPlayerEngine& GetEngine() { return *m_pEngine; }

private:
    void UnloadPlugins();
    void OnAutomate(CVstEffect* pEffect, std::int32_t nIndex, float fValue);
    bool StartEffects();

    std::vector<std::unique_ptr<CVstPluginImpl>> m_plugins;
    std::recursive_mutex m_hostLock;
    CVstEffect* m_pCurrentEffect = nullptr;
    std::unique_ptr<CPlayerEngine> m_pEngine;
};

} // namespace qm
