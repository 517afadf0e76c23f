// Writes the staff templates of resources/templates from the system-template table beside them:
//   stafftemplates <resources/templates folder>
// Each record that names a file gets that file; the output is the same on every run.
#include "scoresetup/newscoresettings.h"
#include "scoresetup/stafftemplatebuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: stafftemplates <templates folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QFile table(folder.filePath("SysTempl.dat"));
    if (!table.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(table.fileName()));
        return 1;
    }
    qm::CSystemTemplateList templates;
    templates.Parse(table.readAll());
    int nWritten = 0;
    for (int i = 0; i < templates.GetCount(); ++i) {
        const std::vector<qm::BYTE> bytes = qm::BuildStaffTemplateFile(templates, i);
        if (bytes.empty())
            continue;
        QFile out(folder.filePath(templates.Get(i)->file.ToQString()));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()))
                != qint64(bytes.size())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
            return 1;
        }
        ++nWritten;
    }
    std::printf("%d staff templates written\n", nWritten);
    return 0;
}
