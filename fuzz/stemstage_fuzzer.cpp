// The stem stage over a small drawn stave, then the later location passes, the leftover
// candidates (the drawn blocks) and the curve detector's page run: the input picks the line
// spacing and draws bars, heads and blocks around the staff; every stage must end without a fault
// and leave the stems ordered.
#include "fuzzsupport.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/curvedetector.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/stemstage.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 256;

} // namespace

// Byte 0 sets the line spacing; after it, each full group of five bytes draws one block: width
// mode, x, y, width, height. A tail shorter than five bytes is ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qm;
    fuzz::QuietFuzzLogging();
    if (size < 1)
        return 0;
    // The spacing runs from 6 to 25, so the lowest staff line starts at 40 + 4 * 25 = 140 at most
    // and the whole staff fits the 256-pixel height.
    const int spacing = 6 + data[0] % 20;
    const int top = 40;
    TBilevelBitmapInfo info;
    info.SetSize(kWidth, kHeight);
    info.bZeroIsInk = 0;
    std::vector<BYTE> bits(info.nImageSize, 0);
    // Takes half-open, top-down coordinates and cuts them to the page, so blocks may run past an
    // edge. The bitmap keeps its bottom row first, hence kHeight - 1 - y, and the leftmost pixel
    // of a byte is its high bit: x = 10 sets 0x20 in byte 1.
    const auto fill = [&](int x0, int y0, int x1, int y1) {
        for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x)
                bits[std::size_t(kHeight - 1 - y) * info.nBytesPerRow + std::size_t(x / 8)]
                    |= BYTE(0x80 >> (x % 8));
    };
    for (int k = 0; k < 5; ++k)
        fill(10, top + k * spacing, kWidth - 10, top + k * spacing + 2);
    std::vector<TLeftoverCandidate> candidates;
    for (std::size_t i = 1; i + 4 < size; i += 5) {
        const int x = data[i + 1] * (kWidth - 1) / 255;
        const int y = data[i + 2] * (kHeight - 1) / 255;
        const int w = 1 + data[i + 3] % 24;
        const int h = 1 + data[i + 4] % 160;
        // An odd mode byte keeps the full width of 1 to 24; an even one caps it at 4 pixels, which
        // gives narrow upright bars. With w = 20 the block is 20 or 4 wide.
        const int right = x + (data[i] & 1 ? w : std::min(w, 4));
        fill(x, y, right, y + h);
        candidates.push_back(TLeftoverCandidate { CRect(x - 2, y - 2, right + 2, y + h + 2), 0 });
    }
    std::int16_t unit6 = 50;
    std::int16_t unit = 4;
    CRleImage rle(&info, &unit6, &unit);
    std::size_t rowBytes = info.nImageSize + 64;
    std::size_t columnBytes = rowBytes;
    rle.m_hRows = GlobalAlloc(GMEM_MOVEABLE, rowBytes);
    rle.m_pRows = static_cast<std::int16_t*>(GlobalLock(rle.m_hRows));
    rle.m_hColumns = GlobalAlloc(GMEM_MOVEABLE, columnBytes);
    rle.m_pColumns = static_cast<std::int16_t*>(GlobalLock(rle.m_hColumns));
    if (!info.EncodeRows(bits.data(), rle.m_hRows, rle.m_pRows, rowBytes)
        || !info.EncodeColumns(bits.data(), rle.m_hColumns, rle.m_pColumns, columnBytes))
        return 0;

    auto pTable = std::make_unique<TStaffParamTable>();
    pTable->nStaves = 1;
    TStaffTrace& trace = pTable->aStaff[0];
    trace.nSpacing = spacing;
    trace.nLineThickness = 10;
    trace.nSamples = 2;
    trace.nFirstX = 10;
    trace.nLastX = kWidth - 11;
    // Two samples with equal heights, one at each end, describe a level staff that matches the
    // lines drawn above. The last drawn column is kWidth - 11, as fill excludes its right edge.
    for (int s = 0; s < 2; ++s) {
        trace.aSample[s].nX = s == 0 ? 10 : kWidth - 11;
        trace.aSample[s].nLines = 5;
        for (int k = 0; k < 5; ++k)
            trace.aSample[s].anY[k] = top + k * spacing;
    }
    CLocPage page(&rle, nullptr, nullptr);
    CLocStave* pStave = page.GetOrCreateStave(0);
    int filled = 0;
    int hollow = 0;
    HeadWidthSeeds(trace, filled, hollow);
    // A CLocExc from Setup counts as a refused staff and ends the run quietly. The stages below
    // stand outside this try, so an exception from them is not swallowed.
    try {
        pStave->Params().Setup(&trace, &info, filled, hollow, 3);
    } catch (const CLocExc&) {
        return 0;
    }
    RunStemStage(page, *pTable);
    fuzz::FuzzCheck(pStave->StemsInOrder());
    page.CheckStaffLines();
    page.CleanStaveRects();
    page.UpdateThinStemFlag();
    page.ReanalyseStemNotes();
    page.FindGraceNotes();
    fuzz::FuzzCheck(pStave->StemsInOrder());
    std::vector<std::int16_t> storage(
        std::size_t(TLocStaveParams::kTraceBuffers) * TLocStaveParams::kTraceBufferLength, 0);
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
    for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k)
        buffers[k] = storage.data() + std::size_t(k) * TLocStaveParams::kTraceBufferLength;
    pStave->Params().traceBuffers = buffers;
    // The two-pixel margin can push a rectangle off the page, for example to left = -2 for a block
    // at x = 0, so each one goes through ClipCRect before use.
    for (TLeftoverCandidate& candidate : candidates)
        page.ClipCRect(candidate.rect);
    page.RunLeftoverCandidates(candidates, LEFTOVER_RESTS | LEFTOVER_FINGERINGS);
    page.GetCurveDetector().Run(*pTable, true);
    page.Reset();
    return 0;
}
