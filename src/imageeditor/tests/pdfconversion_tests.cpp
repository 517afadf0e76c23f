// PDF pages into a TIFF: the converter's progress lines, the failure roads with a stand-in
// converter, and the program's own converter over ghostscript checked with libtiff's tiffinfo.
#include "imageeditor/pdfconversion.h"

#include "framework/progress/progressinterface.h"

#include "testdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <signal.h>

namespace qm {
namespace {

// The parser takes a chunk of output and the previous page and range pair. In the first case the
// chunk holds pages 3 and 4 of 12 and the last match wins, giving { 4, 12 }; the fourth case shows
// that matches need no line break between them.
TEST(PdfConversion, ProgressLines)
{
    struct Case
    {
        const char* text;
        std::pair<int, int> previous;
        std::pair<int, int> expected;
    };
    const Case cases[] = {
        { "Processing page 3 of 12...\nProcessing page 4 of 12...\n", { 0, 1 }, { 4, 12 } },
        { "Loading fonts\n", { 2, 7 }, { 0, 1 } }, // no match: a range of 1
        { "Processing page  of 9...\n", { 5, 9 }, { 5, 9 } }, // an empty number keeps its value
        { "Processing page 1 of 3...Processing page 2 of 3...", { 0, 1 }, { 2, 3 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseConverterProgress(c.text, c.previous), c.expected) << c.text;
}

// A stand-in converter: a shell script named like the program's converter.
struct FakeConverter
{
    // Members are destroyed after the destructor's body, so the converter folder is reset before
    // this directory is deleted.
    QTemporaryDir dir;

    // The body is appended right after the interpreter line and has to bring its own line ends.
    // The checks here are EXPECT because the fatal ASSERT macros return from the function, which a
    // constructor does not allow.
    explicit FakeConverter(const QByteArray& body)
    {
        QFile script(dir.filePath("pdf2img64"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body);
        // Closing writes out the buffered text and drops the write handle; Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetPdfConverterFolder(dir.path());
    }
    ~FakeConverter() { SetPdfConverterFolder(QString()); }

    CString Path(const char* name) const { return CString(dir.filePath(name).toUtf8().constData()); }
    // Files in the folder besides the converter.
    QStringList Others() const
    {
        // Without QDir::Hidden, names that begin with a dot are not listed, nor are subfolders.
        QStringList files = QDir(dir.path()).entryList(QDir::Files);
        files.removeAll("pdf2img64");
        files.removeAll("in.pdf");
        return files;
    }
};

// The conversion's progress task runs on the calling thread, without its window.
struct SynchronousProgress
{
    // The destructor sets false, not the earlier value, so when two of these overlap the first one
    // destroyed ends synchronous mode for both.
    SynchronousProgress() { SetSynchronousProgress(true); }
    ~SynchronousProgress() { SetSynchronousProgress(false); }
};

// Stands in for the user: it counts the questions, replies with a preset answer and collects the
// error ids, while its first member keeps progress synchronous for as long as it lives.
struct Prompts
{
    SynchronousProgress synchronous;
    std::vector<UINT> errors;
    int asked = 0;
    int answer = 1;
    // The callbacks capture this, so the object must stay in place and outlive the conversion that
    // uses them.
    TPdfConversionPrompts Get()
    {
        TPdfConversionPrompts p;
        p.askExistingFile = [this](const CString&) {
            ++asked;
            return answer;
        };
        // The returned std::function is empty, and calling an empty one throws, so the caller has
        // to test it first.
        p.showNotice = [](const CString&, const CString&) { return std::function<void()>(); };
        p.showError = [this](UINT id) { errors.push_back(id); };
        return p;
    }
};

TEST(PdfConversion, StandInConverterFailuresAndExistingFiles)
{
    {
        SCOPED_TRACE("a crashing converter");
        // $$ is the shell's own process id, so the script dies by a signal after one progress line
        // instead of returning an exit code.
        FakeConverter fake("echo 'Processing page 1 of 2...'\nkill -SEGV $$\n");
        Prompts prompts;
        EXPECT_FALSE(ConvertPdfToTiff(fake.Path("in.pdf"), fake.Path("out.tif"), prompts.Get()));
        EXPECT_EQ(prompts.errors, std::vector<UINT> { IDS_PDF_CONVERSION_FAILED });
        EXPECT_TRUE(fake.Others().isEmpty()) << fake.Others().join(' ').toStdString();
    }
    {
        SCOPED_TRACE("a converter that exits normally without a TIFF");
        // The script creates an empty file at its sixth argument and exits with 0. Neither the
        // exit code nor the file's existence may count as success, and the empty file must be gone
        // afterwards.
        FakeConverter fake("echo 'Processing page 1 of 1...'\n: > \"$6\"\nexit 0\n");
        Prompts prompts;
        EXPECT_FALSE(ConvertPdfToTiff(fake.Path("in.pdf"), fake.Path("out.tif"), prompts.Get()));
        EXPECT_EQ(prompts.errors.size(), 1u);
        EXPECT_TRUE(fake.Others().isEmpty());
    }
    struct Case
    {
        const char* name;
        // 1 uses the existing file, -1 cancels and 0 converts again.
        int answer;
        bool result;
        bool started;
        bool oldFileKept;
    };
    const Case cases[] = {
        { "use this file: nothing starts", 1, true, false, true },
        { "cancel: nothing starts", -1, false, false, true },
        { "convert again: a failed conversion keeps the old file", 0, false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script leaves a marker beside itself before failing, which shows whether it was
        // launched at all.
        FakeConverter fake("touch \"$(dirname \"$0\")/started\"\nexit 1\n");
        QFile old(fake.dir.filePath("out.tif"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        Prompts prompts;
        prompts.answer = c.answer;
        EXPECT_EQ(ConvertPdfToTiff(fake.Path("in.pdf"), fake.Path("out.tif"), prompts.Get()), c.result);
        EXPECT_EQ(prompts.asked, 1);
        EXPECT_EQ(QFile::exists(fake.dir.filePath("started")), c.started);
        EXPECT_EQ(QFile::exists(fake.dir.filePath("out.tif")), c.oldFileKept);
    }
}

TEST(PdfConversion, CancelEndsTheChild)
{
    // The child would run for ten minutes; it tells its process id first (outside the converter's
    // folder, which the conversion must leave clean), and the cancel comes once it runs.
    QTemporaryDir pidDir;
    ASSERT_TRUE(pidDir.isValid());
    const QString pidFile = pidDir.filePath("pid");
    // exec replaces the shell with sleep under the same process id, so the id written to the file
    // is that of the long-running process itself.
    FakeConverter fake(
        "echo $$ > '" + pidFile.toUtf8() + "'\necho 'Processing page 1 of 5...'\nexec sleep 600\n");
    CProgressInterface progress;
    // Lets the canceller leave its loop if the run returns without an id having been written;
    // otherwise join would wait forever.
    std::atomic<bool> bReturned { false };
    std::thread canceller([&]() {
        // The size is tested, not mere existence, because the shell creates the file before echo
        // fills it. A new QFileInfo on each pass avoids a cached size.
        while (QFileInfo(pidFile).size() == 0 && !bReturned)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        progress.Cancel();
    });
    EXPECT_FALSE(RunPdfConverter(fake.Path("in.pdf"), fake.Path("out.tif"), &progress));
    bReturned = true;
    canceller.join();
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    // Text that is not a number becomes 0, which the next check stops: kill with process id 0
    // would address the test's own process group.
    const pid_t child = pid_t(pid.readAll().trimmed().toLongLong());
    ASSERT_GT(child, 0);
    // Killed and reaped, not left to its own ten minutes.
    errno = 0;
    // Signal 0 delivers nothing and only asks whether the process exists. A killed child that
    // nobody waited for would still be found, so ESRCH proves both steps.
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(progress.GetStepCount(), 1); // the range of 5 was closed again
    EXPECT_TRUE(fake.Others().isEmpty()) << fake.Others().join(' ').toStdString();
}

#ifdef QM_PDF_CONVERTER_FROM_TESTS
// If the tool cannot start or prints nothing, the text is empty and the callers' counts come out
// as 0.
QString TiffInfo(const QString& path)
{
    QProcess tiffinfo;
    tiffinfo.start("tiffinfo", { path });
    tiffinfo.waitForFinished(30000);
    return QString::fromUtf8(tiffinfo.readAllStandardOutput());
}

TEST(PdfConversion, ProgramConverterMakesGreyPages)
{
    SetPdfConverterFolder(QCoreApplication::applicationDirPath() + "/" QM_PDF_CONVERTER_FROM_TESTS);
    QTemporaryDir dir;
    const QString pdf = test::testDataPath("../imageeditor/tests/data/threepages.pdf");
    const QString tiff = dir.filePath("three pages %d.tif"); // '%' is no format for the converter
    Prompts prompts;
    ASSERT_TRUE(ConvertPdfToTiff(pdf.toUtf8().constData(), tiff.toUtf8().constData(), prompts.Get()));
    const QString info = TiffInfo(tiff);
    EXPECT_EQ(info.count("TIFF Directory"), 3) << info.toStdString();
    EXPECT_EQ(info.count("Resolution: 350, 350 pixels/inch"), 3);
    EXPECT_EQ(info.count("Bits/Sample: 8"), 3);
    // Only the TIFF may remain, so any working file left beside it fails here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    // Converting again over a file that holds no pages replaces it with the new pages.
    QFile stale(tiff);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    Prompts again;
    again.answer = 0;
    ASSERT_TRUE(ConvertPdfToTiff(pdf.toUtf8().constData(), tiff.toUtf8().constData(), again.Get()));
    EXPECT_EQ(again.asked, 1);
    EXPECT_EQ(TiffInfo(tiff).count("TIFF Directory"), 3);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    QFile source(pdf);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QByteArray noise(4096, 0);
    // A fixed formula gives the same bytes on every run: 13, 151, 38 and so on, all below 251.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    struct Bad
    {
        const char* name;
        QByteArray content;
    };
    // The second file keeps just the first nine bytes of the good PDF, so its start is genuine but
    // no page follows.
    const Bad bads[] = { { "random.pdf", noise }, { "cut.pdf", bytes.left(9) } };
    for (const Bad& bad : bads) {
        SCOPED_TRACE(bad.name);
        QFile file(dir.filePath(bad.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bad.content);
        file.close();
        // Each pass needs its own Prompts: the one from the pass before switched synchronous
        // progress off when it was destroyed, and this one switches it on again.
        Prompts failed;
        const QString out = dir.filePath(QString(bad.name) + ".tif");
        EXPECT_FALSE(
            ConvertPdfToTiff(file.fileName().toUtf8().constData(), out.toUtf8().constData(), failed.Get()));
        EXPECT_EQ(failed.errors, std::vector<UINT> { IDS_PDF_CONVERSION_FAILED });
        EXPECT_FALSE(QFile::exists(out));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3); // the TIFF and the two bad PDFs
    SetPdfConverterFolder(QString());
}
#endif

} // namespace
} // namespace qm
