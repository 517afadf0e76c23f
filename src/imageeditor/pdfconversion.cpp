/*
 * Turns a PDF into a multi-page TIFF by running a separate converter program and reading its
 * printed progress. ConvertPdfToTiff first settles what happens to a TIFF already at the target,
 * then runs RunPdfConverter as the task of a progress dialog. RunPdfConverter has the child
 * process write to a temporary file and renames that to the target after exit code 0 and a page
 * count above zero. While the child runs, its output goes through ParseConverterProgress to the
 * dialog's range and step.
 */
#include "imageeditor/pdfconversion.h"

#include "shell/pdftotiffdlgs.h"

#include "framework/core/globals.h"
#include "framework/core/logging.h"
#include "framework/progress/progressinterface.h"
#include "imaging/gear.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>

namespace qm {

namespace {

const char kConverterName[] = "pdf2img64";

QString& ConverterFolderOverride()
{
    static QString folder;
    return folder;
}

QString ToQString(const CString& text)
{
    return QString::fromUtf8(text.GetString());
}

// A TIFF the image library reads pages from.
bool HoldsPages(const QString& path)
{
    int count = 0;
    return GetImageFilePageCount(path.toUtf8().constData(), &count) == 0 && count > 0;
}

} // namespace

QString PdfConverterFolder()
{
    // An empty override means the application's folder, so passing an empty string to
    // SetPdfConverterFolder restores the default.
    const QString& folder = ConverterFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void SetPdfConverterFolder(const QString& folder)
{
    ConverterFolderOverride() = folder;
}

std::pair<int, int> ParseConverterProgress(const QByteArray& text, std::pair<int, int> previous)
{
    // Both numbers may be empty in a match, since the groups accept zero digits; toInt then fails
    // and the flags below select the fallback.
    static const QRegularExpression expression("Processing page ([0-9]*) of ([0-9]*)...");
    std::pair<int, int> result { 0, 1 };
    bool bMatched = false;
    auto it = expression.globalMatch(QString::fromLatin1(text));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        bool okPage = false;
        bool okCount = false;
        const int page = match.captured(1).toInt(&okPage);
        const int count = match.captured(2).toInt(&okCount);
        // The first match falls back to the caller's pair, a later one to the match before it.
        // With previous (3, 12), the text "Processing page 4 of ..." gives (4, 12).
        const std::pair<int, int> base = bMatched ? result : previous;
        result = { okPage ? page : base.first, okCount ? count : base.second };
        bMatched = true;
    }
    return result;
}

bool RunPdfConverter(const CString& strPdf, const CString& strTiff, CProgressInterface* pProgress)
{
    if (pProgress)
        pProgress->SetText(CString(
            QCoreApplication::translate("qm", "Converting PDF pages to TIFF pages").toUtf8().constData()));
    const QDir folder(PdfConverterFolder());
    const QString converter = folder.filePath(kConverterName);
    if (!QFileInfo(converter).isExecutable()) {
        QM_LOG(WARNING) << "The PDF converter is missing: " << converter.toStdString();
        return false;
    }
    const QString pdf = QFileInfo(ToQString(strPdf)).absoluteFilePath();
    const QString tiff = QFileInfo(ToQString(strTiff)).absoluteFilePath();

    // The converter writes a file of its own beside the target, made exclusively here; it ends in
    // ".tif" as the image library reads files by their extension.
    QTemporaryFile temporary(tiff + ".XXXXXX.tif");
    if (!temporary.open())
        return false;
    // The file was opened to reserve a unique name. It is closed again so that the child process
    // can write to it under that name.
    const QString partial = temporary.fileName();
    temporary.close();

    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    bool bErrorSeen = false;
    QObject::connect(&process, &QProcess::errorOccurred, [&bErrorSeen](QProcess::ProcessError error) {
        // The loop below waits in slices of 100 ms, and a slice that runs out is no failure of the
        // converter.
        if (error != QProcess::Timedout)
            bErrorSeen = true;
    });
    process.start(converter, { "-r", "350", "-gray", "-multipage", pdf, partial }, QIODevice::ReadWrite);
    bool bRangeOpened = false;
    std::pair<int, int> progress { 0, 1 };
    auto follow = [&]() {
        const QByteArray output = process.readAllStandardOutput();
        if (output.isEmpty() || !pProgress)
            return;
        progress = ParseConverterProgress(output, progress);
        // The range is opened once, with the first count obtained; later output moves the step and
        // leaves the range as it is.
        if (!bRangeOpened) {
            pProgress->BeginSteps(progress.second);
            bRangeOpened = true;
        }
        pProgress->SetStep(progress.first);
    };
    bool bStopped = false;
    while (!process.waitForFinished(100)) {
        follow();
        // A process that failed to start makes waitForFinished return false at once, so without
        // these checks the loop would not end. Cancelling is noticed here too, after at most one
        // slice.
        if (bErrorSeen || process.state() == QProcess::NotRunning
            || (pProgress && pProgress->IsCancelled())) {
            bStopped = true;
            break;
        }
    }
    if (bStopped && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    // Picks up what was printed after the last slice, before the range is closed.
    follow();
    if (pProgress && bRangeOpened)
        pProgress->EndSteps();
    const bool bConverted = !bStopped && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0 && !bErrorSeen && HoldsPages(partial);
    if (!bConverted)
        QM_LOG(WARNING) << "PDF conversion failed: exit " << process.exitCode() << ", "
                        << process.readAllStandardError().toStdString();
    // The temporary file lies in the target's folder, so the rename stays within one file system
    // and puts the finished file in place in one step.
    if (!bConverted || std::rename(partial.toUtf8().constData(), tiff.toUtf8().constData()) != 0) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

bool ConvertPdfToTiff(const CString& strPdf, const CString& strTiff, const TPdfConversionPrompts& given)
{
    const TPdfConversionPrompts defaults = DefaultPdfConversionPrompts();
    // Each prompt falls back on its own, so a caller may give just one of the three.
    const TPdfConversionPrompts prompts { given.askExistingFile ? given.askExistingFile
                                                                : defaults.askExistingFile,
        given.showNotice ? given.showNotice : defaults.showNotice,
        given.showError ? given.showError : defaults.showError };

    QFile existing(ToQString(strTiff));
    if (existing.open(QIODevice::ReadOnly)) {
        existing.close();
        // A negative answer gives up, 1 accepts the old file without converting, and other values
        // go on to the conversion.
        const int choice = prompts.askExistingFile(strTiff);
        if (choice < 0)
            return false;
        if (choice == 1)
            return true;
        // Converting again replaces the old file only once the new pages are complete, so a
        // failed or cancelled conversion leaves it as it was.
    }
    const std::function<void()> hideNotice = prompts.showNotice(strPdf, strTiff);
    CProgressInterface progress(
        [&](CProgressInterface& line) { return RunPdfConverter(strPdf, strTiff, &line); });
    const bool bConverted = progress.Run();
    if (hideNotice)
        hideNotice();
    if (!bConverted)
        prompts.showError(IDS_PDF_CONVERSION_FAILED);
    return bConverted;
}

} // namespace qm
