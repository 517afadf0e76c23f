// The detection harness: runs the first pass and the bar pass over a page, sets up the located
// staves as the location set does (stave parameters from each staff trace, with the head-width
// seeds and a measured line-profile value), runs the detection passes given to it in pipeline
// order with the oracle classifiers, collects what they located and scores it against the page's
// ground truth. A page whose passes throw any exception fails alone, as a page job does.
#pragma once

#include "engravedtruth.h"
#include "pagetestutil.h"

#include "recognition/detect/stemstage.h"
#include "recognition/ocr/textocr.h"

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

// Each staff's measure windows as the symbol pipeline lays them out once the system barlines are
// aligned (a staff without barlines closes at its end), and where its first measure begins, half
// a space in; for the stem stage's bar finders.
std::vector<TStaffMeasureWindows> StaffMeasureWindows(CRecogPage& page);

// The leftover pass of a page run over the truth's symbol boxes (staffs and stems left out), each
// widened by 2 pixels, with the kinds in nFlags (LEFTOVER_*); the stemless notes it finds are
// committed to the located staves.
void RunTruthLeftovers(CRecogPage& page, CLocPage& located, const TEngravedTruth& truth, int nFlags);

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

// What the location set holds, as truth items: stems and their heads (with their staff position
// codes), clefs, rests (with their durations), fingerings (with their fingers), the curve
// detector's slurs, ties and hairpins, its endings and the numbers of its accepted tuplets.
std::vector<TTruthItem> CollectLocated(CLocPage& located);

// The located beams, until the beam manager finds them: each truth beam over the detected stems
// it meets (two at least), its line through their ends.
void AddTruthBeams(CLocPage& located, const TEngravedTruth& truth);

// The clefs the clef search locates before the symbol passes, from the truth.
void AddTruthClefs(CLocPage& located, const TEngravedTruth& truth);

// Reads the truth's numbers and fingerings lying at least half inside a rectangle.
class NumberTruthOcr : public CTextOcr
{
public:
    explicit NumberTruthOcr(const TEngravedTruth& truth)
    {
        for (const TTruthItem& item : truth.items) {
            if ((item.kind == "tupletnumber" || item.kind == "fingering") && item.values.count("text"))
                m_items.push_back({ item.box, item.values.at("text") });
        }
    }
    void RecognizePage(const TOcrPageImages&, const TStaffTrace*, int, CProgressInterface*) override { }
    void RecognizeRegion(const TOcrPageImages&, const CRect&) override { }
    void RecognizeWord(const TOcrPageImages&, const CRect&) override { }
    int RecognizeNumber(const TOcrPageImages&, const CRect&) override { return -1; }
    void InterpretTexts(CLocPage&) override { }
    void ReadRect(const CRect& rect) override
    {
        m_results.words.clear();
        for (const auto& [box, text] : m_items) {
            CRect common;
            if (common.IntersectRect(&box, &rect)
                && 2 * common.Width() * common.Height() >= box.Width() * box.Height()) {
                TOcrSymbol word;
                word.Rect = box;
                word.Recognized = text.c_str();
                m_results.words.push_back(word);
            }
        }
    }

private:
    std::vector<std::pair<CRect, std::string>> m_items;
};

} // namespace qm::test
