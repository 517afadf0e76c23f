#include "testdata.h"

#include <QDir>
#include <QStringList>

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

bool pageRuns(const QString& page)
{
    // Measured with line coverage of the recognition library: these pages' copies reach most of
    // what the copies of every page reach.
    static const QStringList kPages { "piano", "curves", "clefs", "twovoices", "voices" };
    return !fewPages() || kPages.contains(page);
}

} // namespace qm::test
