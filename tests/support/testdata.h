#pragma once

#include <QString>

namespace qm::test {

// Absolute path of a file below the tests/data folder beside the test sources of the running
// executable's layer (the QM_TEST_DATA environment variable names the layer's source folder).
QString testDataPath(const QString& relative);

// True where QM_TEST_PAGES=few: tests that recognise many engraved pages then run a few of them,
// chosen to reach the same code. The sanitizer run sets it, as its checks need the code paths, not
// the number of pages; the release build runs the full sets and holds their figures.
bool fewPages();

// Whether to recognise the degraded copies of the engraved page of that name (without extension):
// every page's, or where fewPages() holds, those of a few pages whose copies take the paths of
// turned and noisy ink.
bool degradedCopyRuns(const QString& page);

} // namespace qm::test
