// A drawn staff for the stemless-note tests: spacing 20, lines 2 pixels thick, top line at row
// 200 of a 900 x 600 page, one stave of the location set set up on it, and nets whose whole-note
// entries answer a chosen class.
#pragma once

#include "detectionharness.h"
#include "pagetestutil.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace qm::test {

class WholeNoteNets : public prodigy::Prodigy
{
public:
    // With heads listed, only a square centred within 4 pixels of one is a whole note.
    prodigy::SymbolData Answer(const prodigy::TRect& r)
    {
        ++wholeNoteCalls;
        prodigy::SymbolData d;
        d.code = wholeNoteAnswer;
        if (!heads.empty()) {
            d.code = 171;
            for (const CPoint& h : heads) {
                if (std::abs(r.x + r.width / 2 - h.x) <= 4 && std::abs(r.y + r.height / 2 - h.y) <= 4)
                    d.code = wholeNoteAnswer;
            }
        }
        return d;
    }
    prodigy::SymbolData ClassifyWholeNote(const prodigy::TRect& r) override { return Answer(r); }
    prodigy::SymbolData ClassifyWholeNoteOnLine(const prodigy::TRect& r) override { return Answer(r); }
    prodigy::SymbolData ClassifyWholeNoteInSpace(const prodigy::TRect& r) override { return Answer(r); }
    int wholeNoteAnswer = 97;
    int wholeNoteCalls = 0;
    std::vector<CPoint> heads;
};

struct WholeNoteStave
{
    static constexpr int S = 20;
    static constexpr int kTop = 200;

    WholeNoteStave()
        : page(900, 600)
        , trace(MakeStaffTrace(kTop, S, 20, 880))
    {
        page.DrawStaff(20, 880, kTop, S, 2);
        for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k) {
            storage[k].assign(TLocStaveParams::kTraceBufferLength, 0);
            buffers[k] = storage[k].data();
        }
    }
    // A whole note: an oval 1.8 spacings wide and one spacing high around a hole 0.8 spacings
    // wide and 0.65 high.
    void DrawWholeNote(int cx, int cy)
    {
        for (int y = cy - 11; y <= cy + 11; ++y) {
            for (int x = cx - 19; x <= cx + 19; ++x) {
                const double ox = (x - cx) / 18.0, oy = (y - cy) / 10.5;
                const double ix = (x - cx) / 8.0, iy = (y - cy) / 6.5;
                if (ox * ox + oy * oy <= 1.0 && ix * ix + iy * iy > 1.0)
                    page.Set(x, y);
            }
        }
    }
    void Run()
    {
        run = RunFirstPass(page, 300);
        Located().SetNets(&nets);
        pStave = Located().GetOrCreateStave(0);
        Params().Setup(
            &trace, &run->Page().m_bitmapInfo, 26, 28, MeasureLineProfile(run->Page().m_rle, trace));
        Params().traceBuffers = buffers;
    }
    CLocPage& Located() { return run->Page().m_locPage; }
    TLocStaveParams& Params() { return pStave->Params(); }
    // Staff line k's top row.
    static int LineRow(int k) { return kTop + k * S; }

    TestPage page;
    TStaffTrace trace;
    WholeNoteNets nets;
    std::vector<std::int16_t> storage[TLocStaveParams::kTraceBuffers];
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
    std::unique_ptr<FirstPassRun> run;
    CLocStave* pStave = nullptr;
};

} // namespace qm::test
