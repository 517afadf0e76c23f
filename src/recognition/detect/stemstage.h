// The stem stage of a page: for every set-up stave, the vertical bars near the staff become stems
// and stem candidates, and the stave passes analyse, split and settle them. Each stave runs inside
// its own handler for located-record exceptions; the page's work buffers live for the stage.
#pragma once

#include <cstdint>
#include <functional>

namespace qm {

class CLocPage;
class CLocStave;
struct TStaffParamTable;

struct TStemStageStats
{
    int staves = 0; // staves whose stage ran to its end
    int stems = 0;
    int headTests = 0; // head tests of the head scans
    double headScanMicroseconds = 0.0;
};

// Stave d's stem stage; the stave's parameters must be set up from table entry d.
void RunStaveStemStage(
    CLocPage& page, const TStaffParamTable& table, int d, std::int16_t** ppBuffers, TStemStageStats& stats);
// Every set-up stave of the page in turn.
TStemStageStats RunStemStage(CLocPage& page, const TStaffParamTable& table);

// The stave passes after the set-up: two-voice stems split, then neighbouring stems settled.
// onSplit (optional) learns the index of every stem split, its lower part now the next record.
void SplitDoubleStems(CLocStave& stave, const std::function<void(int)>& onSplit = {});
void ResolveStemPairs(CLocStave& stave);

} // namespace qm
