// The VST tests' world: settings with the two plug-in list properties, the null wave output, the
// engine's clock held by the test, the test plug-ins' paths and their opcode logs, and the program
// log captured in a file.
#pragma once

#include "framework/core/logging.h"
#include "midi/playback/vst/playerengine.h"
#include "midi/playback/vst/tests/testpluginpath.h"
#include "midi/playback/waveout/waveout.h"
#include "ownprofiletest.h"
#include "settings/propertiesowner.h"

#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

struct TOpcode
{
    std::int32_t opcode;
    std::int32_t index;
    std::intptr_t value;
    float opt;
    bool operator==(const TOpcode& other) const
    {
        return opcode == other.opcode && index == other.index && value == other.value && opt == other.opt;
    }
};

inline std::ostream& operator<<(std::ostream& stream, const TOpcode& op)
{
    return stream << "{" << op.opcode << ", " << op.index << ", " << op.value << ", " << op.opt << "}";
}

// A test plug-in kept loaded by the test, so that its log outlives the host's dlclose.
class CTestPlugin
{
public:
    explicit CTestPlugin(const char* pszPath)
        : m_hModule(dlopen(pszPath, RTLD_NOW | RTLD_LOCAL))
    {
        if (m_hModule)
            Clear();
    }
    ~CTestPlugin()
    {
        if (m_hModule)
            dlclose(m_hModule);
    }
    bool IsLoaded() const { return m_hModule != nullptr; }
    void Clear() { Symbol<void (*)()>("qmvst_log_clear")(); }
    // The logged opcodes, without the events of opcode 25 unless asked for.
    std::vector<TOpcode> Log(bool bEvents = false) const
    {
        auto count = Symbol<int (*)()>("qmvst_log_count");
        auto entry
            = Symbol<int (*)(int, std::int32_t*, std::int32_t*, std::intptr_t*, float*)>("qmvst_log_entry");
        std::vector<TOpcode> log;
        for (int i = 0, n = count(); i < n; ++i) {
            TOpcode op {};
            if (entry(i, &op.opcode, &op.index, &op.value, &op.opt) && (bEvents || op.opcode != 25))
                log.push_back(op);
        }
        return log;
    }
    int IdleCount() const { return Symbol<int (*)()>("qmvst_idle_count")(); }
    // While held, every processing call of the plug-in waits for the release.
    void SetHold(bool bHold) const { Symbol<void (*)(int)>("qmvst_set_hold")(bHold ? 1 : 0); }
    // Whether a processing call waits in the hold now.
    bool WaitHeld() const { return Symbol<int (*)()>("qmvst_wait_held")() != 0; }
    std::string OpenAnswers() const
    {
        char text[256] = {};
        Symbol<int (*)(char*, int)>("qmvst_open_answers")(text, sizeof(text));
        return text;
    }
    std::intptr_t CallHost(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
        void* ptr = nullptr, float opt = 0.0f) const
    {
        return Symbol<std::intptr_t (*)(std::int32_t, std::int32_t, std::intptr_t, void*, float)>(
            "qmvst_call_host")(opcode, index, value, ptr, opt);
    }

private:
    template <class F> F Symbol(const char* pszName) const
    {
        return reinterpret_cast<F>(dlsym(m_hModule, pszName));
    }
    void* m_hModule;
};

// The engine's clock, stepped by the test.
inline std::atomic<DWORD>& EngineClock()
{
    static std::atomic<DWORD> clock { 1000 };
    return clock;
}

class VstTest : public OwnProfileTest
{
protected:
    void SetUp() override
    {
        OwnProfileTest::SetUp();
        owner = std::make_unique<IPropertiesOwner>();
        owner->CreateHiddenProperties(true);
        owner->AddString(1824, true, CString());
        owner->AddString(8374, true, CString());
        SetSettingsApp(owner.get());
        qputenv("QM_WAVE_OUT", "null");
        qunsetenv("QMVST_MODE");
        SetNullWaveOutImmediate(true);
        EngineClock() = 1000;
        SetPlayerEngineClock([] { return EngineClock().load(); });
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(synth.IsLoaded());
    }
    void TearDown() override
    {
        if (bLogging)
            ShutdownLogging();
        SetPlayerEngineClock(nullptr);
        SetPlayerEngineWorkerRefused(false);
        SetNullWaveOutFault(NullWaveOutFault::kNone);
        SetNullWaveOutImmediate(false);
        qunsetenv("QMVST_MODE");
        SetSettingsApp(nullptr);
        owner.reset();
        OwnProfileTest::TearDown();
    }
    void SetActiveList(const std::string& text)
    {
        ASSERT_TRUE(owner->SetHiddenString(1824, CString(text.c_str())));
    }
    void UseSynth(const char* pszPath = test::TestPluginPath("synth").c_str())
    {
        SetActiveList(std::string("QM Test Synth|") + pszPath + "|3");
    }
    CString PathIn(const char* pszName) const
    {
        return CString((folder.path() + "/" + pszName).toUtf8().constData());
    }
    void CaptureLog()
    {
        LoggingSettings logging;
        logging.bDebugOutput = false;
        logging.logFilePath = QString::fromUtf8(PathIn("vst.log").GetString());
        logging.bReplaceExistingFile = true;
        ASSERT_TRUE(InitLogging(logging));
        bLogging = true;
    }
    // The log written since CaptureLog; ends the capture.
    std::string CapturedLog()
    {
        ShutdownLogging();
        bLogging = false;
        QFile file(QString::fromUtf8(PathIn("vst.log").GetString()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    std::unique_ptr<IPropertiesOwner> owner;
    QTemporaryDir folder;
    CTestPlugin synth { test::TestPluginPath("synth").c_str() };
    bool bLogging = false;
};

} // namespace qm::test
