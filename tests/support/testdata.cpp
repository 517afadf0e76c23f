#include "testdata.h"

#include <QDir>

#include <cstdlib>

namespace qm::test {

QString testDataPath(const QString& relative)
{
    const char* root = std::getenv("QM_TEST_DATA");
    return QDir(QString::fromUtf8(root ? root : ".")).filePath(relative);
}

} // namespace qm::test
