// The band scan of the curve detector's page run, handing its runs to the arc recognisers only,
// for the tests and benchmarks of slurs and ties until the page run exists.
#pragma once

namespace qm {
class CCurveDetector;
class CLocPage;
} // namespace qm

namespace qm::test {

// The band scan of a stave as the detector's page run will do it, handing only to the arc
// recognisers: from half-way to the stave above to half-way to the stave below, every run longer
// than a hollow head is handed on from above, row by row downward, then from below, upward. Runs
// on staff lines or inside an arc already kept are skipped; outside the staff a run crossed by
// stems or beams over more than 40 % of its columns is too. Then the ties between heads follow.
void ScanStaveCurves(CCurveDetector& d, CLocPage& located, int s);

} // namespace qm::test
