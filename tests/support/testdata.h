#pragma once

#include <QString>

namespace qm::test {

// Absolute path of a file below the tests/data folder beside the test sources of the running
// executable's layer (the QM_TEST_DATA environment variable names the layer's source folder).
QString testDataPath(const QString& relative);

// True where QM_TEST_PAGES=few: tests that recognise many engraved pages then run fewer of them,
// chosen to reach the same code. The sanitizer and thread-checker runs set it, as their checks need
// the code paths, not the number of pages; the release build runs the full sets and holds their
// figures.
bool fewPages();

// Whether a test that recognises many engraved pages recognises the page of that name (without
// extension), clean or degraded: every page, or where fewPages() holds, a few pages whose clean and
// degraded copies take the paths of turned and noisy ink.
bool pageRuns(const QString& page);

} // namespace qm::test
