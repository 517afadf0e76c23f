/*
 * Drives the VST host against small test libraries whose synth object records each opcode it gets,
 * and checks buffers and effect registration without any library. The usual path is to choose a
 * mode through QMVST_MODE, choose the library with UseSynth or SetActiveList, call CVstHost::Load,
 * and then compare the recorded log or call back into the host with synth.CallHost. Mode and list
 * must be in place before Load, which reads the list and opens the plug-in. The log keeps growing
 * until synth.Clear, so tests clear it just before the step they measure.
 */
#include "midi/playback/vst/tests/vsttestsupport.h"
#include "midi/playback/vst/vsthost.h"

#include <cstring>

namespace qm {
namespace {

using test::TOpcode;
using test::VstTest;

using VstHostTest = VstTest;

// The whole log that a load must leave, compared entry by entry, so an extra, missing or swapped
// call fails. Opcode 11 comes twice, first with 11025 and then with 4410. The second one stands
// between opcode 12 with 0 and opcode 12 with 1, so that value changes only while the plug-in is
// switched off.
const std::vector<TOpcode> kStartSequence
    = { { 0, 0, 0, 0.0f }, { 10, 0, 0, 44100.0f }, { 11, 0, 11025, 0.0f }, { 12, 0, 1, 0.0f },
          { 12, 0, 0, 0.0f }, { 11, 0, 4410, 0.0f }, { 12, 0, 1, 0.0f } };

TEST_F(VstHostTest, LoadStartsAndUnloadClosesInExactOrder)
{
    UseSynth();
    CVstHost host;
    ASSERT_TRUE(host.Load());
    ASSERT_EQ(host.GetPluginCount(), 1u);
    EXPECT_EQ(synth.Log(), kStartSequence);
    EXPECT_TRUE(host.GetEngine().IsStarted());

    // Clearing here leaves just the calls made by Unload: opcode 12 with 0 must come before opcode
    // 1.
    synth.Clear();
    EXPECT_TRUE(host.Unload());
    EXPECT_EQ(synth.Log(), (std::vector<TOpcode> { { 12, 0, 0, 0.0f }, { 1, 0, 0, 0.0f } }));
    EXPECT_EQ(host.GetPluginCount(), 0u);
    EXPECT_FALSE(host.GetEngine().IsStarted());
    // Load always starts from empty: a second load sends the same sequence.
    synth.Clear();
    ASSERT_TRUE(host.Load());
    EXPECT_EQ(synth.Log(), kStartSequence);
}

TEST_F(VstHostTest, AnswersOfTheHost)
{
    // Set before the library is loaded, because the plug-in puts its questions during Load, from
    // inside its own opening call.
    qputenv("QMVST_MODE", "callhost");
    UseSynth();
    {
        // The block ends the host's life, which the checks after it need: there GetCurrent must be
        // null.
        CVstHost host;
        ASSERT_TRUE(host.Load());
        // Asked from inside effOpen, the host answers on the same thread.
        EXPECT_EQ(synth.OpenAnswers(), "2400|Tirvane Corporation|Quavermont Desktop");
        EXPECT_EQ(synth.CallHost(1), 2400);
        EXPECT_EQ(synth.CallHost(16), 44100);
        EXPECT_EQ(synth.CallHost(17), 4410);
        EXPECT_EQ(synth.CallHost(34), 11050085);
        EXPECT_EQ(synth.CallHost(38), 1);
        // This answer is an address. It must be the engine's own structure, so handing out a copy
        // would fail.
        EXPECT_EQ(synth.CallHost(7), reinterpret_cast<std::intptr_t>(&host.GetEngine().GetTimeInfo()));
        EXPECT_EQ(host.GetEngine().GetTimeInfo().sampleRate, 44100.0);
        // Offered capabilities answer 1. Those not offered, the empty text and an unknown name all
        // answer 0, not a negative value.
        const struct
        {
            const char* pszName;
            std::intptr_t nAnswer;
        } capabilities[] = { { "sizeWindow", 1 }, { "sendVstEvents", 1 }, { "closeFileSelector", 1 },
            { "offline", 0 }, { "receiveVstEvents", 0 }, { "", 0 }, { "fly", 0 } };
        for (const auto& c : capabilities) {
            // A writable copy for the call. The longest name, closeFileSelector, needs 18 bytes
            // with its terminator.
            char text[32];
            std::strcpy(text, c.pszName);
            EXPECT_EQ(synth.CallHost(37, 0, 0, text), c.nAnswer) << c.pszName;
        }
        // Queries answer 0, notifications 1, unknown opcodes 1.
        for (std::int32_t op : { 2, 10, 13, 23, 35, 49 })
            EXPECT_EQ(synth.CallHost(op), 0) << op;
        for (std::int32_t op : { 3, 8, 14, 26, 44, 48, 50, 99 })
            EXPECT_EQ(synth.CallHost(op), 1) << op;
        // No editor window is open: a resize request is refused.
        EXPECT_EQ(synth.CallHost(15, 300, 200), 0);
        // The texts written into a plug-in's 64-byte buffer stop inside it.
        char buffer[80];
        // Filled beforehand so that an overrun shows: the last of the 80 bytes must still be x,
        // and a length below 64 means the terminator lies within the first 64 bytes.
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(synth.CallHost(33, 0, 0, buffer), 1);
        EXPECT_EQ(buffer[80 - 1], 'x');
        EXPECT_LT(std::strlen(buffer), 64u);
    }
    // Without a host every callback answers 0.
    EXPECT_EQ(CVstHost::GetCurrent(), nullptr);
    EXPECT_EQ(synth.CallHost(1), 0);
    // The probe callback works without a host. It gives the same 2400 to opcode 1 as a loaded
    // host, but 0 to opcode 16, where a loaded host gives 44100.
    EXPECT_EQ(CVstHost::ProbeCallback(nullptr, 1, 0, 0, nullptr, 0.0f), 2400);
    EXPECT_EQ(CVstHost::ProbeCallback(nullptr, 16, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(VstHostTest, LoadingVariants)
{
    // A library that is missing or has no entry point still lets Load succeed, with no plug-in and
    // a warning. A wrong magic makes Load itself fail, and then the engine must not be running
    // either.
    const struct
    {
        std::string list;
        bool bLoads;
        UINT nPlugins;
        std::string logged; // empty: no warning
    } cases[] = {
        { std::string("Old|") + test::TestPluginPath("mainonly") + "|3", true, 1, "" },
        { std::string("None|") + test::TestPluginPath("noentry").c_str() + "|3", true, 0,
            "Plugin " + test::TestPluginPath("noentry") + " was not loaded" },
        { "Gone|/nowhere/missing.so|3", true, 0, "Plugin /nowhere/missing.so was not loaded" },
        { std::string("Bad|") + test::TestPluginPath("badmagic").c_str() + "|3", false, 0,
            "1st plugin is not a valid plugin" },
        { "", true, 0, "" },
    };
    for (const auto& c : cases) {
        SetActiveList(c.list);
        CaptureLog();
        {
            // The host is destroyed before the log is read, so messages from its closing are
            // captured too.
            CVstHost host;
            EXPECT_EQ(host.Load(), c.bLoads) << c.list;
            EXPECT_EQ(host.GetPluginCount(), c.nPlugins) << c.list;
            // A host without plug-ins still runs its engine (silence).
            EXPECT_EQ(host.GetEngine().IsStarted(), c.bLoads) << c.list;
        }
        const std::string log = CapturedLog();
        // An empty expectation is also a check: neither phrase used for a refused plug-in may
        // appear.
        if (!c.logged.empty())
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else
            EXPECT_TRUE(log.find("was not loaded") == std::string::npos
                && log.find("not a valid") == std::string::npos)
                << log;
    }
    // The missing library's warning carries the loader's reason.
    SetActiveList("Gone|/nowhere/missing.so|3");
    CaptureLog();
    CVstHost().Load();
    // This is the dynamic loader's own wording on Linux, so the check relies on untranslated
    // system messages.
    EXPECT_NE(CapturedLog().find("cannot open shared object file"), std::string::npos);
}

TEST_F(VstHostTest, OnlyTheFirstPluginOfTheListLoads)
{
    // The second record names a library that exists and the third one that does not, yet both are
    // passed over with the same warning.
    SetActiveList(std::string("A|") + test::TestPluginPath("synth").c_str() + "|3;B|"
        + test::TestPluginPath("mainonly").c_str() + "|2;C|/nowhere/c.so|2");
    CaptureLog();
    CVstHost host;
    ASSERT_TRUE(host.Load());
    EXPECT_EQ(host.GetPluginCount(), 1u);
    const std::string log = CapturedLog();
    const std::string warning = "Only one plugin is available at the same time";
    const size_t first = log.find(warning);
    ASSERT_NE(first, std::string::npos);
    // The search goes on one character after the first hit, so the same occurrence cannot be
    // counted twice.
    EXPECT_NE(log.find(warning, first + 1), std::string::npos) << "logged twice";
}

TEST_F(VstHostTest, BypassParameterAutomation)
{
    // The same automation runs twice. In the candobypass pass the plug-in does the bypassing
    // itself and is told through opcode 44; in the other the host does it, with bSoftBypass as its
    // flag.
    for (const char* pszMode : { "", "candobypass" }) {
        qputenv("QMVST_MODE", pszMode);
        UseSynth();
        CVstHost host;
        ASSERT_TRUE(host.Load());
        CVstEffect& effect = host.GetPlugin(0)->GetEffect();
        synth.Clear();
        // Parameter 1 ("Gain") is not the bypass parameter: nothing happens.
        EXPECT_EQ(synth.CallHost(0, 1, 0, nullptr, 1.0f), 1);
        EXPECT_EQ(effect.nBypassParameter, -1);
        // Parameter 0 is named "ByPass": found whatever the capitals.
        EXPECT_EQ(synth.CallHost(0, 0, 0, nullptr, 1.0f), 1);
        EXPECT_EQ(effect.nBypassParameter, 0);
        const bool bOwnBypass = *pszMode != '\0';
        EXPECT_EQ(effect.bSoftBypass, !bOwnBypass) << pszMode;
        // 1.0 switches the bypass on and 0.999 already switches it off, so a value close to full
        // scale does not count as on.
        synth.CallHost(0, 0, 0, nullptr, 0.999f);
        EXPECT_FALSE(effect.bSoftBypass);
        std::vector<TOpcode> setBypass;
        // Other opcodes may be in the log, so just the 44 entries are compared: value 1 for the
        // 1.0 call, then 0 for the 0.999 call.
        for (const TOpcode& op : synth.Log()) {
            if (op.opcode == 44)
                setBypass.push_back(op);
        }
        if (bOwnBypass)
            EXPECT_EQ(setBypass, (std::vector<TOpcode> { { 44, 0, 1, 0.0f }, { 44, 0, 0, 0.0f } }));
        else
            EXPECT_TRUE(setBypass.empty());
    }
}

TEST(VstAudioBuffersTest, OutputSlots)
{
    // A single output still gets two slots, both pointing to the same memory, so a reader of two
    // channels hears it on both. No outputs give no slots; 2 and 6 outputs get one slot each.
    const struct
    {
        UINT nInputs, nOutputs, nSlots;
        bool bShared;
    } cases[] = { { 0, 2, 2, false }, { 2, 1, 2, true }, { 1, 0, 0, false }, { 0, 6, 6, false } };
    for (const auto& c : cases) {
        CVstAudioBuffers buffers;
        ASSERT_TRUE(buffers.Allocate(c.nInputs, c.nOutputs));
        EXPECT_EQ(buffers.GetInputCount(), c.nInputs);
        EXPECT_EQ(buffers.GetOutputSlotCount(), c.nSlots);
        EXPECT_EQ(buffers.GetOutput(c.nSlots), nullptr);
        // With no slots there is no pair to compare, since GetOutput(0) is then null.
        if (c.nSlots >= 2) {
            EXPECT_EQ(buffers.GetOutput(0) == buffers.GetOutput(1), c.bShared);
        }
        for (UINT i = 0; i < c.nSlots; ++i)
            EXPECT_EQ(buffers.GetOutput(i)[CVstAudioBuffers::kOutputFrames - 1], 0.0f);
    }
}

TEST(VstEffectTest, RegistrationRefusesAWrongMagic)
{
    // All other fields are zero, so the descriptor has no dispatcher function. Effects are looked
    // up by the descriptor's address, and a refused registration must leave no entry behind.
    vst::AEffect descriptor {};
    descriptor.magic = 0x12345678;
    CVstEffect effect;
    EXPECT_FALSE(effect.Register(&descriptor));
    EXPECT_EQ(CVstEffect::Find(&descriptor), nullptr);
    descriptor.magic = vst::kEffectMagic;
    descriptor.numOutputs = 2;
    ASSERT_TRUE(effect.Register(&descriptor));
    EXPECT_EQ(CVstEffect::Find(&descriptor), &effect);
    EXPECT_EQ(effect.pEditor, nullptr);
    // Without a dispatcher every operation sends nothing.
    vst::ERect rect {};
    EXPECT_FALSE(effect.GetEditorRect(rect));
    EXPECT_TRUE(effect.Unregister());
    // The first call removed the entry, so a second one has nothing to remove and reports false.
    EXPECT_FALSE(effect.Unregister());
    EXPECT_EQ(CVstEffect::Find(&descriptor), nullptr);
    EXPECT_FALSE(effect.Open());
}

} // namespace
} // namespace qm
