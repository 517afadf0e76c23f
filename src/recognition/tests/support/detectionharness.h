// The detection harness: runs the first pass and the bar pass over a page, sets up the located
// staves as the location set does (stave parameters from each staff trace, with the head-width
// seeds and a measured line-profile value), runs the detection passes given to it in pipeline
// order with the oracle classifiers, collects what they located and scores it against the page's
// ground truth. A page whose passes throw any exception fails alone, as a page job does.
#pragma once

#include "engravedtruth.h"
#include "pagetestutil.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm {
class CLocPage;
class CRleImage;
struct TStaffTrace;
namespace prodigy {
class Prodigy;
}
} // namespace qm

namespace qm::test {

// The line-profile value of a staff: the median, over boxes one spacing wide and (2S + 3) / 6 high
// centred on each line at columns one spacing apart, of the mean column ink of the box.
int MeasureLineProfile(const CRleImage& rle, const TStaffTrace& trace);

// The location set's stave set-up from the page's staff traces: the number of staves set up.
int SetUpLocatedStaves(CRecogPage& page);

struct TPageRun
{
    std::string name;
    bool ok = false;
    std::string failure; // the exception's description when not ok
    int staves = 0; // staves set up
    std::vector<TTruthItem> found;
    std::map<std::string, TKindScore> scores;
};

class CDetectionHarness
{
public:
    using Pass = std::function<void(CRecogPage& page, CLocPage& located, prodigy::Prodigy& nets)>;

    void AddPass(const std::string& name, Pass pass);
    TPageRun RunPage(const std::string& name, const TestBitmap& bitmap, const TEngravedTruth& truth) const;

private:
    std::vector<std::pair<std::string, Pass>> m_passes;
};

// What the located staves hold, as truth items: stems and their heads (with their staff position
// codes).
std::vector<TTruthItem> CollectLocated(CLocPage& located);

} // namespace qm::test
