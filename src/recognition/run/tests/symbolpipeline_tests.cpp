// The symbol pipeline of a page: the order of its calls, the measure grid of a page without
// barlines, the page text setting, cancellation, late-found staves and closing barlines.
#include "recognition/run/recogpage.h"

#include "pagetestutil.h"

#include "framework/progress/progressinterface.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qm {
namespace {

constexpr int kPipelineSpace = 20;

// A 300-dpi page with staves of spacing 20 at the given tops, from column 100 to 1500, with
// barlines through each staff at the given columns.
test::TestBitmap PipelinePage(const std::vector<int>& tops, const std::vector<int>& barlines)
{
    test::TestPage page(1600, 1200);
    for (int top : tops) {
        page.DrawStaff(100, 1500, top, kPipelineSpace, 3);
        for (int x : barlines)
            page.FillRect(x, top, x + 3, top + 4 * kPipelineSpace + 3);
    }
    test::TestBitmap bitmap;
    bitmap.header.biSize = sizeof(BITMAPINFOHEADER);
    bitmap.header.biWidth = page.Width();
    bitmap.header.biHeight = page.Height();
    bitmap.header.biPlanes = 1;
    bitmap.header.biBitCount = 1;
    bitmap.header.biXPelsPerMeter = 11811; // 300 dpi
    bitmap.header.biYPelsPerMeter = 11811;
    bitmap.bits = page.Pack(true);
    bitmap.zeroIsInk = true;
    return bitmap;
}

struct PipelineRun
{
    std::unique_ptr<test::BarPassRun> run;
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, int>> values;
    int result = -1;

    explicit PipelineRun(const test::TestBitmap& bitmap)
        : run(test::RunBarPass(bitmap))
    {
    }
    CRecogPage& Page() { return run->Page(); }
    void Run(CProgressInterface* pLine = nullptr, const std::function<void(const std::string&)>& onCall = {})
    {
        Page().SetPipelineObserver([&](const char* name, int value) {
            if (calls.empty() || calls.back() != name)
                calls.push_back(name);
            values.emplace_back(name, value);
            if (onCall)
                onCall(name);
        });
        result = Page().RecognizeSymbols(Page().m_pStaffParams, Page().m_pBarTable, nullptr, pLine);
    }
    int Value(const std::string& name) const
    {
        for (const auto& v : values)
            if (v.first == name)
                return v.second;
        return -1;
    }
    std::vector<int> Values(const std::string& name) const
    {
        std::vector<int> out;
        for (const auto& v : values)
            if (v.first == name)
                out.push_back(v.second);
        return out;
    }
};

TEST(SymbolPipeline, StagesInTheirOrder)
{
    PipelineRun p(PipelinePage({ 200, 500 }, { 600, 1100 }));
    ASSERT_EQ(p.run->barPass, 1);
    p.Run();
    EXPECT_EQ(p.result, 1);
    // The first call of every stage, consecutive repeats folded.
    const std::vector<std::string> stages = { "MeasureGrid", "FindStaffClef", "FindKeySignature",
        "FindTimeSignatures", "FirstMeasureStart", "SetupMeasureWindow", "ProfileMeasure",
        "SampleSystemLines", "TraceSystemStrokes", "RunComponentPass", "LocateDynamics", "StaffBlock",
        "SetupMeasureWindow", "RunStaffDetectors", "FinishStaves", "CheckStems", "KeySignatureManager",
        "TimeSignatureManager", "DropStartAreaStems", "KeySignatureStems", "RunStavePassA", "RunStavePassB",
        "RunStavePassC", "BeamManager", "RunStaveFinishers", "DecideStemMode", "RunStavePassD",
        "ResolveStems", "KeySignatureStems", "BarlineManager", "DropOverlaps", "FindOctaveLines",
        "RunSymbolPassA", "RemoveArpeggioGroups", "RunSymbolPassB", "BarlineStemPass", "RunArcDetector",
        "PlaceFingerings", "RunSegmentPass", "PlaceText", "ResultCollector", "TransferToScore" };
    std::vector<std::string> firsts;
    for (const std::string& c : p.calls)
        if (std::find(stages.begin(), stages.end(), c) != stages.end())
            firsts.push_back(c);
    // Each stage name in the list must appear, in this order, as a subsequence of the calls.
    std::size_t at = 0;
    for (const std::string& c : firsts)
        if (at < stages.size() && c == stages[at])
            ++at;
    EXPECT_EQ(at, stages.size()) << "stopped before " << (at < stages.size() ? stages[at] : "");
    // The location set is cleared when the pipeline ends.
    EXPECT_EQ(p.Page().m_locPage.m_mgrClef.GetCount(), 0);
    EXPECT_EQ(p.Page().m_pOcr, nullptr);
}

TEST(SymbolPipeline, PageWithoutBarlinesAndLateStaves)
{
    // No barlines: B = 1, a grid of four rows; every staff gets a closing barline at its end as
    // entry 2, with header word 4 = 2, and keeps it.
    PipelineRun p(PipelinePage({ 200, 500, 800 }, {}));
    ASSERT_EQ(p.run->barPass, 1);
    ASSERT_EQ(p.Page().m_pStaffParams->StaffCount(), 3);
    p.Page().m_pStaffParams->aStaff[1].bFoundLate = 1;
    p.Run();
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.Value("MeasureGrid"), 31200);
    for (int i = 0; i < 3; ++i) {
        const TBarEntry* block = p.Page().BarBlockA(i == 2 ? 1 : i);
        const TStaffTrace& staff = p.Page().m_pStaffParams->aStaff[i];
        EXPECT_EQ(block[0].nKind, 2) << i;
        EXPECT_EQ(block[2].nRight, staff.nLastX) << i;
        EXPECT_EQ(block[2].nLeft, staff.nLastX - 2 * p.Page().m_nUnit) << i;
    }
    // The late-found staff 1 and staff 2 after it both use block 1.
    EXPECT_EQ(p.Values("StaffBlock"), (std::vector<int> { 0, 1, 1 }));
}

TEST(SymbolPipeline, PageTextSettingAndCancellation)
{
    const test::TestBitmap bitmap = PipelinePage({ 200 }, { 600, 1100 });
    for (const bool readText : { false, true }) {
        IPropertiesOwner owner;
        owner.CreateHiddenProperties(false);
        owner.AddBool(515, false, readText); // read the page text
        ASSERT_EQ(owner.GetHiddenBool(515), readText);
        SetSettingsApp(&owner);
        PipelineRun p(bitmap);
        bool engineMade = false;
        p.Run(nullptr, [&](const std::string& name) {
            if (name == "FindStaffClef")
                engineMade = p.Page().m_pOcr != nullptr;
        });
        SetSettingsApp(nullptr);
        EXPECT_EQ(p.result, 1) << readText;
        EXPECT_TRUE(engineMade) << readText;
        EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "ReadPageText"), readText ? 1 : 0) << readText;
    }
    // Cancelled during stage 5: the run ends at its check, with nothing of stage 6 on.
    CProgressInterface line;
    PipelineRun p(bitmap);
    p.Run(&line, [&](const std::string& name) {
        if (name == "ProfileMeasure")
            line.Cancel();
    });
    EXPECT_EQ(p.result, 0);
    const std::vector<std::string> stage5
        = { "SetupMeasureWindow", "ProfileMeasure", "FindClefChange", "FindKeyChange" };
    EXPECT_NE(std::find(stage5.begin(), stage5.end(), p.calls.back()), stage5.end()) << p.calls.back();
    EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "SampleSystemLines"), 0);
    EXPECT_EQ(p.Page().m_locPage.m_mgrClef.GetCount(), 0);
    EXPECT_EQ(p.Page().m_pOcr, nullptr);
}

} // namespace
} // namespace qm
