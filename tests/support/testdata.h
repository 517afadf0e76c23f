#pragma once

#include <QString>

namespace qm::test {

// Absolute path of a file below the tests/data folder beside the test sources of the running
// executable's layer (the QM_TEST_DATA environment variable names the layer's source folder).
QString testDataPath(const QString& relative);

} // namespace qm::test
