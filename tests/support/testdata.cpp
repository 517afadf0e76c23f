#include "testdata.h"

#include <QDir>

#include <cstdlib>
#include <cstring>

namespace qm::test {

QString testDataPath(const QString& relative)
{
    const char* root = std::getenv("QM_TEST_DATA");
    return QDir(QString::fromUtf8(root ? root : ".")).filePath(relative);
}

bool fewPages()
{
    const char* pages = std::getenv("QM_TEST_PAGES");
    return pages && std::strcmp(pages, "few") == 0;
}

bool degradedCopyRuns(const QString& page)
{
    return !fewPages() || page == QLatin1String("piano") || page == QLatin1String("curves")
        || page == QLatin1String("clefs");
}

} // namespace qm::test
