// Stems of an engraved page analysed one by one as the stem passes will: every truth stem is put
// into its stave as the first pass would, the truth beam is attached at its beamed end, and the
// stem is traced, searched and finished with the page's nets; the result is scored against the
// page's ground truth stem by stem.
#pragma once

#include "engravedtruth.h"
#include "oracleprodigy.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {
class CLocPage;
class CRecogPage;
} // namespace qm

namespace qm::test {

// The oracle with the nets the stem analysis asks: dots, flag counts, note heads and stem notes.
class StemOracle : public OracleProdigy
{
public:
    explicit StemOracle(const TEngravedTruth& truth);

    prodigy::SymbolData ClassifyDot(const prodigy::TRect& rect) override;
    prodigy::SymbolData ClassifyFlag(const prodigy::TRect& rect) override;
    prodigy::SymbolData ClassifyNotehead(const prodigy::TRect& rect) override;
    prodigy::SymbolData ClassifyStemNoteOnLine(const prodigy::TRect& rect) override;
    prodigy::SymbolData ClassifyStemNoteInSpace(const prodigy::TRect& rect) override;
    prodigy::SymbolData ClassifySolidNotehead(const prodigy::TRect& rect) override;

    // CPU time spent answering, so that measurements can leave the classifiers out.
    double Microseconds() const { return m_dMicroseconds; }

private:
    prodigy::SymbolData AnswerStemNote(const prodigy::TRect& rect, bool bOnLine);

    double m_dMicroseconds = 0.0;
    const TEngravedTruth& m_stemTruth;
};

// The heads engraved on a stem (grace heads left out): beside it, their centres within its rows
// grown by half a head.
std::vector<const TTruthItem*> HeadsOfStem(const TEngravedTruth& truth, const TTruthItem& stem);

struct TStemFigures
{
    int stems = 0; // seeded
    int truthHeads = 0;
    int exactHeads = 0; // found with their staff position
    int foundHeads = 0;
    int falseHeads = 0;
    int fillRight = 0; // of the exact heads
    int directionTotal = 0;
    int directionRight = 0;
    int beamedEnds = 0;
    int beamCountRight = 0;
    int flagStems = 0; // unbeamed stems flagged in the truth or by the analysis
    int flagCountRight = 0;
    int dotHeads = 0; // exact heads dotted in the truth or by the analysis
    int dotsRight = 0;
    int segmentEnds = 0; // beamed and flagged ends
    int validSegments = 0;
    std::int64_t bandCounts = 0; // band ink counts taken
    double microseconds = 0.0; // spent analysing the stems

    void Add(const TStemFigures& other);
    static double Share(int part, int whole) { return whole ? double(part) / whole : 1.0; }
    std::string Row(const std::string& name) const;
};

// Seeds and analyses every stem of the page (grace stems left out) into the located staves the
// page holds; the staves must have been set up. bRechoose lets the slanted stub search replace
// the traced end segments.
TStemFigures AnalyseSeededStems(
    CRecogPage& page, CLocPage& located, const TEngravedTruth& truth, bool bRechoose = true);

// The calling thread's CPU time in microseconds: other work on a shared machine left out.
double ThreadCpuMicros();

} // namespace qm::test
