// libFuzzer target over the user's page-layouts file. Whatever the file holds, reading it gives its
// layouts or the defaults without fault, and layouts it recognised save to a file that reads back
// to the same layouts.
#include "fuzzsupport.h"
#include "layout/pagepresetsfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    qm::fuzz::QuietFuzzLogging();
    static QTemporaryDir* pFolder = new QTemporaryDir();
    const QString input = pFolder->filePath(QStringLiteral("in.qmp"));
    const QString output = pFolder->filePath(QStringLiteral("out.qmp"));
    {
        QFile file(input);
        qm::fuzz::FuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(pData), qint64(nSize));
    }
    bool bRecognized = false;
    const std::vector<qm::CPageTemplate> layouts
        = qm::CPagePresetsFile(qm::CString(input)).Load(&bRecognized);
    qm::fuzz::FuzzCheck(layouts.size() <= std::size_t(qm::CPagePresetsFile::MAX_LAYOUTS));
    if (!bRecognized)
        return 0;
    const qm::CPagePresetsFile saved { qm::CString(output) };
    qm::fuzz::FuzzCheck(saved.Save(layouts));
    bool bAgain = false;
    const std::vector<qm::CPageTemplate> again = saved.Load(&bAgain);
    qm::fuzz::FuzzCheck(bAgain && again == layouts);
    return 0;
}
