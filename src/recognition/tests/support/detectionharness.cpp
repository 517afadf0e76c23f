#include "detectionharness.h"

#include "oracleprodigy.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <exception>

namespace qm::test {

int MeasureLineProfile(const CRleImage& rle, const TStaffTrace& trace)
{
    const int S = trace.nSpacing & 0xFFFF;
    if (S < 1)
        return 0;
    const int height = (2 * S + 3) / 6;
    std::vector<std::int16_t> buffer(std::size_t(std::max(S, height) + 1));
    std::vector<int> values;
    for (int x = trace.aSample[0].nX; x + S <= trace.LastSample().nX; x += S) {
        TStaffLineSample lines {};
        lines.nX = x + S / 2;
        lines.nLines = 5;
        InterpolateStaffLines(lines, trace);
        for (int k = 0; k < std::clamp(int(lines.nLines), 0, kMaxStaffLines); ++k) {
            const TRectXYWH box { x, lines.anY[k] - height / 2, S, height };
            values.push_back(int(rle.CrossProfile(box, buffer.data())) / S);
        }
    }
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void CDetectionHarness::AddPass(const std::string& name, Pass pass)
{
    m_passes.emplace_back(name, std::move(pass));
}

std::vector<TTruthItem> CollectLocated(CLocPage& located)
{
    std::vector<TTruthItem> found;
    for (int n = 0; n < located.GetStaveCount(); ++n) {
        CLocStave& stave = *located.GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            CLocStem& stem = stave.GetStem(k);
            if (!stem.m_nAddedByPosition)
                found.push_back({ "stem", stem.m_stem, { { "staff", std::to_string(n) } } });
            for (int i = 0; i < stem.GetNoteCount(); ++i) {
                const TLocNote& note = stem.GetNote(i);
                found.push_back({ "head", note.head, { { "code", std::to_string(note.nPosition) } } });
            }
        }
    }
    return found;
}

int SetUpLocatedStaves(CRecogPage& page)
{
    // A stave whose parameters cannot be set up is dropped.
    CLocPage& located = page.m_locPage;
    const TStaffParamTable* pTable = page.m_pStaffParams;
    int staves = 0;
    for (int i = 0; pTable && i < pTable->StaffCount(); ++i) {
        CLocStave* pStave = located.GetOrCreateStave(i);
        const TStaffTrace& trace = pTable->aStaff[i];
        int filled = 0;
        int hollow = 0;
        HeadWidthSeeds(trace, filled, hollow);
        try {
            pStave->Params().Setup(
                &trace, &page.m_bitmapInfo, filled, hollow, MeasureLineProfile(page.m_rle, trace));
            ++staves;
        } catch (const CLocExc&) {
        }
    }
    return staves;
}

TPageRun CDetectionHarness::RunPage(
    const std::string& name, const TestBitmap& bitmap, const TEngravedTruth& truth) const
{
    TPageRun run;
    run.name = name;
    std::unique_ptr<BarPassRun> analysed = RunBarPass(bitmap);
    CRecogPage& page = analysed->Page();
    CLocPage& located = page.m_locPage;
    OracleProdigy nets(truth);
    try {
        run.staves = SetUpLocatedStaves(page);
        for (const auto& pass : m_passes)
            pass.second(page, located, nets);
        run.ok = true;
    } catch (const CLocExc& e) {
        run.failure = e.GetDescription().GetString();
    } catch (const CLocExc_BadNum& e) {
        run.failure = e.GetDescription().GetString();
    } catch (const std::exception& e) {
        run.failure = e.what();
    }
    if (run.ok)
        run.found = CollectLocated(located);
    run.scores = ScoreDetections(truth, run.found);
    located.Reset();
    return run;
}

} // namespace qm::test
