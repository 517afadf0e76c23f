// The stem stage of a page: for every set-up stave, the vertical bars near the staff become stems
// and stem candidates, and the stave passes analyse, split and settle them. Each stave runs inside
// its own handler for located-record exceptions; the page's work buffers live for the stage.
#pragma once

#include "framework/core/shortrect.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qm {

class CLocPage;
class CLocStave;
class CLocStem;
struct TStaffParamTable;
struct TStaffTrace;

struct TStemStageStats
{
    int staves = 0; // staves whose stage ran to its end
    int stems = 0;
    int headTests = 0; // head tests of the head scans
    double headScanMicroseconds = 0.0;
};

// Where the bar finders look on a staff: its measure windows, barlines left out, and the column
// where its first measure begins (0: no limit), left of which stems are the system's opening
// line or stand in the start area.
struct TStaffMeasureWindows
{
    std::vector<TShortRect> windows;
    int firstMeasureX = 0;
};

// The rows the stem finders search around a staff: from four spacings above its top line to four
// below its bottom line, never past the middle of the gap to a neighbouring staff, within the
// page. Four spacings take in the stems of heads beyond the first ledger lines, which may lie
// wholly outside the staff.
struct TStemSearchRows
{
    int upper = 0;
    int top = 0; // the highest row of the top line over the staff's samples
    int bottom = 0; // the lowest row of the bottom line
    int lower = 0; // exclusive
};
TStemSearchRows StemSearchRows(
    const TStaffTrace& trace, const TStaffTrace* pAbove, const TStaffTrace* pBelow, int height);

// Stave d's stem stage; the stave's parameters must be set up from table entry d. With pWindows
// the bar finders search the staff measure by measure, each window's columns over the staff's
// own bands, else the whole staff at once.
void RunStaveStemStage(CLocPage& page, const TStaffParamTable& table, int d, std::int16_t** ppBuffers,
    TStemStageStats& stats, const TStaffMeasureWindows* pWindows = nullptr);
// Every set-up stave of the page in turn; pWindows, when given, holds an entry per staff.
TStemStageStats RunStemStage(CLocPage& page, const TStaffParamTable& table,
    const std::vector<TStaffMeasureWindows>* pWindows = nullptr);

// The stave passes after the set-up: two-voice stems split, then neighbouring stems settled.
// The lower part of stem k goes in right after it: through insertAfter(k, lower) when given (the
// page's insertion, which also tells the beams), else straight into the stave.
void SplitDoubleStems(CLocStave& stave, const std::function<void(int, const CLocStem&)>& insertAfter = {});
void ResolveStemPairs(CLocStave& stave);
// Dots of an upper voice standing beyond the lower voice's head set right of its stem (a second
// between the voices), found once the stave's stems are settled.
void FindDotsBesideLowerVoice(CLocStave& stave);

} // namespace qm
