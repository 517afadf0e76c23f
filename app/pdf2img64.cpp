// pdf2img64: the PDF-to-TIFF converter the program starts beside itself. It turns every page of
// a PDF into one page of a multi-page TIFF through ghostscript, run as a child with an argument
// list (never a shell line), and reports "Processing page <n> of <count>..." as pages are done.
//   pdf2img64 -r <dpi> [-gray] [-multipage] <pdf> <tiff>
// Exit status 0 only when ghostscript ended normally and wrote the file.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: pdf2img64 -r <dpi> [-gray] [-multipage] <pdf> <tiff>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int dpi = 0;
    bool bGray = false;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == "-r" && i + 1 < args.size()) {
            bool ok = false;
            dpi = args[++i].toInt(&ok);
            if (!ok || dpi < 10 || dpi > 2400)
                return Usage();
        } else if (arg == "-gray") {
            bGray = true;
        } else if (arg == "-multipage") {
            // One multi-page TIFF is the only output there is.
        } else {
            files << arg;
        }
    }
    if (dpi == 0 || files.size() != 2)
        return Usage();
    const QString pdf = QFileInfo(files[0]).absoluteFilePath();
    QString tiff = QFileInfo(files[1]).absoluteFilePath();
    if (!QFileInfo(pdf).isFile()) {
        std::fprintf(stderr, "pdf2img64: no such file: %s\n", qPrintable(pdf));
        return 1;
    }
    // Ghostscript reads '%' in an output name as a page-number format.
    tiff.replace("%", "%%");

    // Absolute paths begin with '/', so no file name can pass for an option.
    QStringList gsArgs { "-dSAFER", "-dBATCH", "-dNOPAUSE", QString("-r%1").arg(dpi) };
    if (bGray)
        gsArgs << "-sDEVICE=tiffgray"
               << "-sCompression=lzw";
    else
        gsArgs << "-sDEVICE=tiffg4";
    gsArgs << "-sOutputFile=" + tiff << pdf;

    QProcess gs;
    gs.setProcessChannelMode(QProcess::SeparateChannels);
    gs.start("gs", gsArgs, QIODevice::ReadOnly);
    if (!gs.waitForStarted(10000)) {
        std::fprintf(stderr, "pdf2img64: ghostscript cannot be started\n");
        return 1;
    }
    const QRegularExpression range("Processing pages (\\d+) through (\\d+)\\.");
    const QRegularExpression page("^Page (\\d+)\\s*$", QRegularExpression::MultilineOption);
    int count = 0;
    QByteArray pending;
    auto consume = [&]() {
        pending += gs.readAllStandardOutput();
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending.left(end));
            pending.remove(0, end + 1);
            const auto r = range.match(line);
            if (r.hasMatch())
                count = r.captured(2).toInt();
            const auto p = page.match(line);
            if (p.hasMatch() && count > 0) {
                std::printf("Processing page %d of %d...\n", p.captured(1).toInt(), count);
                std::fflush(stdout);
            }
        }
    };
    while (!gs.waitForFinished(100))
        consume();
    consume();
    const QByteArray errors = gs.readAllStandardError();
    if (!errors.isEmpty())
        std::fprintf(stderr, "%s", errors.constData());
    return gs.exitStatus() == QProcess::NormalExit && gs.exitCode() == 0 && count > 0 ? 0 : 1;
}
