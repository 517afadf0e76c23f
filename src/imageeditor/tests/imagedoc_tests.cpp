// The image document without windows: opening page files, the save formats and their questions,
// pages, one-level undo and redo, the commands' states, and the operations on page pixels
// (invert, rotate, deskew, conversion to black and white, floating image, crop, clipboard).
#include "imageeditor/imagedoc.h"

#include "framework/core/cmdui.h"
#include "framework/gdi/bitmap.h"
#include "framework/gdi/dc.h"
#include "framework/windows/widgethelpers.h"
#include "imageeditor/imageview.h"
#include "imageeditor/thresholddlg.h"
#include "imaging/imagelib.h"
#include "imaging/imageops.h"
#include "imaging/tifffile.h"
#include "settings/hiddensettings.h"
#include "settings/propertiesowner.h"

#include "modalcloser.h"
#include "ownprofiletest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace qm {
namespace {

// --- Pixels -----------------------------------------------------------------------------------------

// Black for a 1-bit page (set bit), or the grey value below 128 for a grey page.
bool PagePixelDark(const TImage* pPage, int x, int y)
{
    // A row that doesn't exist counts as light, so a wrong coordinate shows up as a failed
    // expectation of ink.
    const BYTE* pRow = ImgGetRow(pPage, y);
    if (!pRow)
        return false;
    // The leftmost pixel is the highest bit of its byte. For x = 10 this is byte 1 and mask 0x80
    // >> 2 = 0x20.
    if (ImgGetBitCount(pPage) == 1)
        return (pRow[x >> 3] & (0x80 >> (x & 7))) != 0;
    return pRow[x] < 128;
}

// The counterpart of PagePixelDark, with the same bit order for 1-bit pages. The caller must pass
// a point that lies on the page.
void PageSetPixel(TImage* pPage, int x, int y, bool bDark)
{
    BYTE* pRow = ImgGetRow(pPage, y);
    if (ImgGetBitCount(pPage) == 1) {
        if (bDark)
            pRow[x >> 3] |= BYTE(0x80 >> (x & 7));
        else
            pRow[x >> 3] &= BYTE(~(0x80 >> (x & 7)));
    } else {
        // The two ends of the grey scale, well clear of the limit of 128 that PagePixelDark uses.
        pRow[x] = bDark ? 0 : 255;
    }
}

// A white page of w x h: 1-bit, or 8-bit grey.
TImage* PageBlank(int w, int h, bool bGrey)
{
    // ImgNewBlank takes the height first, the reverse of this helper's own parameters.
    TImage* pPage = ImgNewBlank(h, w);
    if (pPage && bGrey)
        ImgToGray(pPage);
    // The caller has to pass the page on: the tests give it to a document with AddPage or to
    // WritePages, which frees it.
    return pPage;
}

// A copy of the page's rows, for comparing a page before and after an operation. It takes the full
// stride, so padding at the end of a row is compared as well. A null page gives an empty array.
QByteArray PageBytes(const TImage* pPage)
{
    if (!pPage)
        return {};
    QByteArray bytes;
    // Rows are fetched one by one through ImgGetRow, so the result runs from row 0 downwards
    // however the image is laid out in memory.
    for (int y = 0; y < ImgGetHeight(pPage); ++y)
        bytes.append(reinterpret_cast<const char*>(ImgGetRow(pPage, y)), ImgGetStride(pPage));
    return bytes;
}

// Describes a TIFF in the words of the external tiffinfo tool, a reader independent of the
// document's own. If the tool can't be started the text is empty, and the expectations on it fail.
QString PageTiffInfo(const QString& path)
{
    QProcess tiffinfo;
    tiffinfo.start("tiffinfo", { path });
    tiffinfo.waitForFinished(30000);
    return QString::fromUtf8(tiffinfo.readAllStandardOutput());
}

// --- A document whose questions the test answers ----------------------------------------------------

struct SaveAnswer
{
    QString path; // empty: cancel
    // The file type handed back as the user's choice, one of the kFileType values.
    unsigned nFilter;
};

// One reply to the threshold question. The result may be IDOK, IDCANCEL or the preview button's
// number; after a preview the document asks again, so a test queues one entry for each round.
struct ThresholdAnswer
{
    int nResult;
    int nLevel;
    bool bApplyAll;
};

// Replaces the three dialogs the document would open with replies queued by the test, and records
// what the document offered or displayed at each question. When a queue is empty the reply is a
// cancel, so an unexpected question can't be mistaken for a confirmed one.
class ScriptedImageDoc : public CImageDoc
{
public:
    // The tests create these documents as local variables, so a document must not delete itself
    // when it is closed.
    ScriptedImageDoc() { SetAutoDelete(FALSE); }

    // Taken from the front, one for each file name question.
    std::deque<SaveAnswer> saveAnswers;
    // The filter preselected at each file name question, in the order asked; its size tells how
    // often the document asked.
    std::vector<unsigned> offeredFilters;
    std::deque<ThresholdAnswer> thresholdAnswers;
    // The current page's bytes at the moment of each threshold question, which shows whether a
    // preview was on display.
    std::vector<QByteArray> pagesSeenByDialog;
    // Unless a test changes them, the rotation question is confirmed with angle 0 and mode 1,
    // "Expand image".
    int nRotateResult = IDOK;
    double dRotateAngle = 0;
    int nRotateMode = 1;

protected:
    QString AskSaveFileName(const QString&, unsigned nSelectedBit, unsigned* pChosenBit) override
    {
        // Recorded before the queue is looked at, so a question that ends in a cancel is counted
        // too.
        offeredFilters.push_back(nSelectedBit);
        if (saveAnswers.empty())
            return QString();
        const SaveAnswer answer = saveAnswers.front();
        saveAnswers.pop_front();
        // Set just for a real answer; on a cancel the caller's value stays as it was.
        if (pChosenBit)
            *pChosenBit = answer.nFilter;
        return answer.path;
    }
    int AskConvertThreshold(int& nLevel, bool& bApplyAll, bool) override
    {
        // Taken on entry, while the page still shows the result of the preceding round.
        pagesSeenByDialog.push_back(PageBytes(GetCurPage()));
        // Cancels without touching the level or the apply-to-all flag.
        if (thresholdAnswers.empty())
            return IDCANCEL;
        const ThresholdAnswer answer = thresholdAnswers.front();
        thresholdAnswers.pop_front();
        nLevel = answer.nLevel;
        bApplyAll = answer.bApplyAll;
        return answer.nResult;
    }
    int AskRotation(double& dAngle, int& nMode) override
    {
        // The angle and mode are filled in even when the result is a cancel, so a document that
        // ignored the result would turn the page and be caught.
        dAngle = dRotateAngle;
        nMode = nRotateMode;
        return nRotateResult;
    }
};

// The states an update handler gives a command.
struct RecordedCmdUI : CCmdUI
{
    // The number matters to handlers shared by several commands, such as OnUpdateTool, which work
    // out from it which command is asked about.
    explicit RecordedCmdUI(UINT nId) { m_nID = nId; }
    void Enable(BOOL bOn) override { bEnabled = bOn != FALSE; }
    void SetCheck(int nCheck) override { nChecked = nCheck; }
    void SetRadio(BOOL bOn) override { nChecked = bOn ? 1 : 0; }
    // Starts enabled, so a handler that doesn't call Enable reads as leaving the command
    // available.
    bool bEnabled = true;
    // Stays -1 when the handler sets no check mark, which keeps "not set" apart from "unchecked".
    int nChecked = -1;
};

// Calls one update handler directly, with no menu or toolbar, and returns the states it gave. The
// number can be left out for handlers that serve a single command.
template <class Update> RecordedCmdUI DocUpdate(CImageDoc& doc, Update update, UINT nId = 0)
{
    RecordedCmdUI ui(nId);
    (doc.*update)(&ui);
    return ui;
}

// Gives each test a settings owner of its own and a temporary folder that is removed along with
// the fixture.
class ImageDocTest : public test::OwnProfileTest
{
protected:
    void SetUp() override
    {
        OwnProfileTest::SetUp();
        // The hidden settings are registered before the owner is made current, so that code asking
        // for them finds them known.
        RegisterHiddenSettings(settings);
        SetSettingsApp(&settings);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // The settings object is a member of the fixture and dies after this method. The global
        // pointer has to be cleared first or it would dangle.
        SetSettingsApp(nullptr);
        OwnProfileTest::TearDown();
    }
    QString Path(const char* lpszName) const { return dir.filePath(QString::fromUtf8(lpszName)); }
    // The tests call constData() on the returned temporary; that pointer is good until the end of
    // the full expression, which covers the call it is passed to.
    static QByteArray Utf8(const QString& text) { return text.toUtf8(); }
    // Saves pages as a TIFF of the given compression.
    void WritePages(const QString& path, const std::vector<TImage*>& pages, int nKind)
    {
        // On success the pages are freed below, so a caller must not use them afterwards. That is
        // why tests can pass PageBlank results straight in.
        ASSERT_EQ(ImgSavePageArray(Utf8(path).constData(), pages.data(), int(pages.size()), nKind), IMG_OK);
        for (TImage* pPage : pages)
            ImgFree(pPage);
    }

    // Holds the image memory budget that the opening tests change.
    IPropertiesOwner settings;
    QTemporaryDir dir;
};

// --- Opening ----------------------------------------------------------------------------------------------

TEST_F(ImageDocTest, OpeningKeepsTheFirst128PagesSaysSoAndAsksBeforeSavingOverTheFile)
{
    // The file has 200 pages and the document keeps 128, so 200 - 128 = 72 are dropped. Saving
    // over the source would lose those 72, hence the question that is answered first with No and
    // then with Yes.
    const QString path = Path("long.tif");
    std::vector<TImage*> pages;
    for (int i = 0; i < 200; ++i) {
        pages.push_back(PageBlank(16, 8, false));
        // Puts a dark dot at a column that moves with the page number, such as column 1 on page
        // 17, so neighbouring pages differ.
        PageSetPixel(pages.back(), i % 16, 0, true);
    }
    WritePages(path, pages, kImageSaveG4);

    ScriptedImageDoc doc;
    QString warning;
    {
        // The warning is modal and blocks OnOpenDocument, so the closer must exist before the
        // call. It reads the text before closing the box.
        test::ModalCloser closer([&](QWidget* w) {
            warning = static_cast<QMessageBox*>(w)->text();
            test::ModalCloser::closeWidget(w);
        });
        ASSERT_TRUE(doc.OnOpenDocument(Utf8(path).constData()));
    }
    EXPECT_EQ(doc.GetPageCount(), 128);
    EXPECT_EQ(doc.GetDroppedPageCount(), 72);
    // The message has to name both the number kept and the number found.
    EXPECT_TRUE(warning.contains("128")) << warning.toStdString();
    EXPECT_TRUE(warning.contains("200")) << warning.toStdString();
    EXPECT_EQ(doc.GetSaveFormat(), kImageSaveG4);

    // Saving over the file asks; No leaves it whole.
    const QByteArray before = [&] {
        // The file's bytes ahead of the save attempt, to prove that No leaves every one of them
        // alone.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        test::ModalCloser closer([](QWidget* w) {
            if (auto* pBox = qobject_cast<QMessageBox*>(w))
                pBox->button(QMessageBox::No)->click();
        });
        EXPECT_FALSE(doc.DoSave(Utf8(path).constData()));
        // Without this the test could pass on a save that failed for some other reason and asked
        // nothing.
        EXPECT_TRUE(closer.acted());
    }
    QFile unchanged(path);
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), before);
    // Yes writes the 128 pages.
    {
        test::ModalCloser closer([](QWidget* w) {
            if (auto* pBox = qobject_cast<QMessageBox*>(w))
                pBox->button(QMessageBox::Yes)->click();
        });
        EXPECT_TRUE(doc.DoSave(Utf8(path).constData()));
    }
    // tiffinfo prints one "TIFF Directory" heading per page, so the count is the number of pages
    // now in the file.
    EXPECT_EQ(PageTiffInfo(path).count("TIFF Directory"), 128);
}

// A BMP file whose header says RLE8.
QByteArray CompressedBmp()
{
    // File header 14, info header 40, a palette of 256 entries at 4 bytes each and 4 bytes of
    // pixel data: 1082 bytes in all.
    QByteArray bytes(14 + 40 + 1024 + 4, '\0');
    // The fields sit at offsets that need not be aligned, such as 2, so they are copied in
    // bytewise. BMP is little-endian, and the helpers write the machine's own byte order.
    auto put32 = [&](int at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); };
    auto put16 = [&](int at, std::uint16_t value) { std::memcpy(bytes.data() + at, &value, 2); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, std::uint32_t(bytes.size()));
    // Where the pixel data begins: 14 + 40 + 1024 = 1078.
    put32(10, 14 + 40 + 1024);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    put16(26, 1);
    put16(28, 8);
    put32(30, 1); // BI_RLE8
    put32(34, 4);
    return bytes;
}

// Writes six files that must be refused for different reasons and checks the exact message for
// each. A refused file must also leave the document without pages.
TEST_F(ImageDocTest, FilesThatCannotBeOpenedSayWhy)
{
    const QString bmp = Path("packed.bmp");
    {
        QFile file(bmp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CompressedBmp());
    }
    const QString tiff4 = Path("four.tif");
    {
        TIFF* pTiff = TIFFOpen(Utf8(tiff4).constData(), "w");
        ASSERT_NE(pTiff, nullptr);
        TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, 2);
        // Four bits a pixel is neither black and white nor 8-bit grey. Eight pixels then fill 4
        // bytes, the size of the row written below.
        TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 4);
        TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        unsigned char row[4] = { 0x12, 0x34, 0x56, 0x78 };
        TIFFWriteScanline(pTiff, row, 0, 0);
        TIFFWriteScanline(pTiff, row, 1, 0);
        TIFFClose(pTiff);
    }
    // Four pages of 32768 x 32768 grey pixels in a few hundred bytes: refused from the headers.
    const QString huge = Path("huge.tif");
    {
        TIFF* pTiff = TIFFOpen(Utf8(huge).constData(), "w");
        ASSERT_NE(pTiff, nullptr);
        // The same few bytes serve as the data of each page; the sizes declared in the tags are
        // what the test is about. Each page claims 32768 x 32768 bytes, which is 1024 MB, so four
        // need 4096 MB.
        unsigned char strip[8] = { 0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 };
        for (int i = 0; i < 4; ++i) {
            TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, 32768);
            TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, 32768);
            TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            // The whole page is declared as one strip, so a single raw write completes it.
            TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, 32768);
            TIFFWriteRawStrip(pTiff, 0, strip, sizeof strip);
            TIFFWriteDirectory(pTiff);
        }
        TIFFClose(pTiff);
    }
    // Two grey pages of 1000 x 1000 pixels: within the default budget, over a budget of 1 MB.
    const QString twoPages = Path("two.tif");
    // Two pages of 1,000,000 bytes come to about 1.9 MB, which the message gives as 2 MB.
    WritePages(twoPages, { PageBlank(1000, 1000, true), PageBlank(1000, 1000, true) }, kImageSavePackBits);
    const QString damaged = Path("damaged.tif");
    {
        QFile source(twoPages);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The second page's directory, last in the file, is cut off.
        const QByteArray bytes = source.readAll();
        file.write(bytes.left(bytes.size() - 100));
    }
    const QString words = Path("words.tif");
    {
        QFile file(words);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("only some words");
    }
    const struct
    {
        QString path;
        int nBudgetMb;
        QString message;
    } cases[] = {
        { bmp, 2048, "Cannot open image. Quavermont does not support compressed bitmap files." },
        { tiff4, 2048,
            "Cannot open image. Note, that only black & white or greyscale images can be opened." },
        { huge, 2048,
            "The image " + huge
                + " is too large: its pages need 4096 MB of memory, more than the 2048 MB one image "
                  "document may take." },
        { twoPages, 1,
            "The image " + twoPages
                + " is too large: its pages need 2 MB of memory, more than the 1 MB one image document "
                  "may take." },
        { damaged, 2048, "The image " + damaged + " is damaged and cannot be opened." },
        { words, 2048, words + " is not a TIFF or BMP image." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Set before the document opens the file, since the same two-page file is refused or
        // accepted depending on this value.
        settings.SetHiddenInt(kImageMemoryBudgetSetting, c.nBudgetMb);
        ScriptedImageDoc doc;
        test::ModalCloser closer;
        EXPECT_FALSE(doc.OnOpenDocument(Utf8(c.path).constData()));
        // Compares the whole text, so the file name and the megabyte figures are checked along
        // with the wording.
        EXPECT_EQ(closer.seenText(), c.message);
        EXPECT_EQ(doc.GetPageCount(), 0);
        EXPECT_EQ(doc.GetCurPage(), nullptr);
    }
    // The two-page file opens under the larger budget, so its refusal above came from the limit
    // and not from the file.
    settings.SetHiddenInt(kImageMemoryBudgetSetting, 2048);
    ScriptedImageDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(Utf8(twoPages).constData()));
    EXPECT_EQ(doc.GetPageCount(), 2);
}

// --- Saving -------------------------------------------------------------------------------------------

TEST_F(ImageDocTest, SaveFormatRulesAskAgainForWhatCannotBeWritten)
{
    const QString tif = Path("page.tif");
    // One save: the pages and format a document starts with, the replies it gets, and what must
    // come of it.
    struct Case
    {
        const char* lpszCase;
        std::vector<bool> greyPages;
        int nFormat; // the format the document starts with
        // Replies to the file name question; an empty list means the document is expected not to
        // ask.
        std::vector<SaveAnswer> answers;
        const char* lpszMessage; // shown before the dialog comes back, or null
        std::vector<unsigned> offered; // the filters preselected, in order
        int nSavedFormat;
        QString savedPath;
    };
    // Grey pages can't be G4 and several pages can't be one bitmap, so those cases get a message
    // first and then the question. An LZW source is asked about without a message, with G4
    // preselected for a black and white page and PackBits for a grey one. PackBits takes mixed
    // pages and is saved without any question.
    const Case cases[] = {
        { "grey page as G4", { true }, kImageSaveG4, { { tif, kFileTypeTiffPackbits } },
            "Cannot save grey image as a TIFF CCITT G4 file. Please select other file format.",
            { kFileTypeTiffG4 }, kImageSavePackBits, tif },
        { "three pages as bitmap", { false, false, false }, kImageSaveBmp, { { tif, kFileTypeTiffG4 } },
            "Cannot save multi-page image as a bitmap file. Please select other file format.",
            { kFileTypeBitmap }, kImageSaveG4, tif },
        { "LZW source, 1-bit", { false }, kImageSaveLzw, { { tif, kFileTypeTiffG4 } }, nullptr,
            { kFileTypeTiffG4 }, kImageSaveG4, tif },
        { "LZW source, grey", { true }, kImageSaveLzw, { { tif, kFileTypeTiffPackbits } }, nullptr,
            { kFileTypeTiffPackbits }, kImageSavePackBits, tif },
        { "PackBits source", { true, false }, kImageSavePackBits, {}, nullptr, {}, kImageSavePackBits, tif },
        { "bitmap chosen for page.tif", { false }, kImageSaveNone, { { tif, kFileTypeBitmap } }, nullptr,
            { kFileTypeTiffG4 }, kImageSaveBmp, Path("page.bmp") },
        { "TIFF chosen for page.tiff", { true }, kImageSaveNone,
            { { Path("page.tiff"), kFileTypeTiffUncompressed } }, nullptr, { kFileTypeTiffPackbits },
            kImageSaveTiff, Path("page.tiff") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lpszCase);
        // Clears what the preceding case wrote, so that finding the file afterwards proves that
        // this case saved it.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        ScriptedImageDoc doc;
        for (bool bGrey : c.greyPages)
            ASSERT_TRUE(doc.AddPage(PageBlank(24, 12, bGrey)));
        doc.SetSaveFormat(c.nFormat);
        doc.saveAnswers.assign(c.answers.begin(), c.answers.end());
        test::ModalCloser closer({}, c.lpszMessage ? 3000 : 100);
        ASSERT_TRUE(doc.DoSave(Utf8(tif).constData()));
        // An empty text stands for no message shown at all.
        EXPECT_EQ(closer.seenText(), c.lpszMessage ? c.lpszMessage : "");
        EXPECT_EQ(doc.offeredFilters, c.offered);
        EXPECT_EQ(doc.GetSaveFormat(), c.nSavedFormat);
        // The document must take over the name really written, which differs from the one passed
        // in when the filter changes the extension: page.tif becomes page.bmp.
        EXPECT_EQ(QString::fromUtf8(doc.GetPathName().GetString()), c.savedPath);
        EXPECT_TRUE(QFile::exists(c.savedPath));
        EXPECT_FALSE(doc.IsModified());
        // tiffinfo can't read a bitmap, so that case ends with the checks above.
        if (c.nSavedFormat != kImageSaveBmp) {
            const QString info = PageTiffInfo(c.savedPath);
            EXPECT_EQ(info.count("TIFF Directory"), int(c.greyPages.size()));
            // The names tiffinfo uses for the compression; uncompressed TIFF is the one left over
            // for "None".
            const char* lpszCompression = c.nSavedFormat == kImageSaveG4 ? "CCITT Group 4"
                : c.nSavedFormat == kImageSavePackBits                   ? "PackBits"
                                                                         : "None";
            EXPECT_TRUE(info.contains(QString("Compression Scheme: ") + lpszCompression))
                << info.toStdString();
        }
    }
}

// A save that fails must not move the document to the new name or mark it as saved, or the user
// could close it and lose the changes.
TEST_F(ImageDocTest, AFailedSaveKeepsTheOldFileNameAndModifiedFlag)
{
    ScriptedImageDoc doc;
    ASSERT_TRUE(doc.AddPage(PageBlank(24, 12, false)));
    const QString old = Path("old.tif");
    doc.SetSaveFormat(kImageSaveG4);
    // A first good save gives the document a path that the failed one could wrongly replace.
    ASSERT_TRUE(doc.DoSave(Utf8(old).constData()));
    // Saving cleared the flag, so it is set again by hand; otherwise there would be nothing for
    // the failed save to preserve.
    doc.SetModifiedFlag(TRUE);
    test::ModalCloser closer;
    // The folder doesn't exist. A 1-bit page in G4 needs no question, so the failure comes from
    // writing.
    EXPECT_FALSE(doc.DoSave(Utf8(Path("no/such/folder/new.tif")).constData()));
    EXPECT_EQ(closer.seenText(), "Warning: File save failed\n");
    EXPECT_EQ(QString::fromUtf8(doc.GetPathName().GetString()), old);
    EXPECT_TRUE(doc.IsModified());
    // Cancelling the name question saves nothing.
    doc.SetSaveFormat(kImageSaveNone);
    // With no format set the document has to ask, and the empty answer queue cancels.
    EXPECT_FALSE(doc.DoSave(Utf8(old).constData()));
}

// Tries one failing and one successful write over the same file, and looks at the folder each time
// for leftovers.
TEST_F(ImageDocTest, SavingOverAFileReplacesItOnlyWhenTheNewFileIsComplete)
{
    const QString target = Path("pages.tif");
    WritePages(target, { PageBlank(24, 12, false), PageBlank(24, 12, false) }, IMG_KIND_TIFF_G4);
    QFile original(target);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    // A grey page cannot be written as CCITT G4: the write fails after the file was begun.
    ScriptedImageDoc failing;
    ASSERT_TRUE(failing.AddPage(PageBlank(24, 12, true)));
    failing.SetSaveFormat(kImageSaveG4);
    // OnSaveDocument is called directly because DoSave would notice the grey page and ask for
    // another format before writing.
    EXPECT_FALSE(failing.OnSaveDocument(Utf8(target).constData()));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    original.close();
    // The target must be the sole file: a partly written one left beside it would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "pages.tif" });

    // A write that succeeds replaces the file.
    ScriptedImageDoc saving;
    ASSERT_TRUE(saving.AddPage(PageBlank(30, 10, false)));
    saving.SetSaveFormat(kImageSavePackBits);
    EXPECT_TRUE(saving.OnSaveDocument(Utf8(target).constData()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "pages.tif" });
    CImageDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(Utf8(target).constData()));
    // The old file had two pages, so a single page proves that the new contents are in place.
    EXPECT_EQ(reopened.GetPageCount(), 1);
}

// pdfinfo and pdftoppm (poppler) read the file: one PDF page per page, of the page's size at its
// resolution, the pixels upright.
TEST_F(ImageDocTest, SaveAsPdfWritesEachPageAtItsSizeOrSaysItFailed)
{
    ScriptedImageDoc doc;
    // 600 x 300 pixels at 300 dpi are 2 x 1 inches, or 144 x 72 points. The grey page of 200 x 100
    // at 100 dpi has the same size on paper, so equal page sizes below show that each page's own
    // resolution was used.
    TImage* pScan = PageBlank(600, 300, false);
    ImgSetDpiX(pScan, 300);
    ImgSetDpiY(pScan, 300);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            PageSetPixel(pScan, x, y, true); // the top left corner
    TImage* pGrey = PageBlank(200, 100, true);
    ImgSetDpiX(pGrey, 100);
    ImgSetDpiY(pGrey, 100);
    ASSERT_TRUE(doc.AddPage(pScan));
    ASSERT_TRUE(doc.AddPage(pGrey));
    // The name has no extension; the save is expected to add ".pdf".
    doc.saveAnswers.push_back({ Path("scan"), kFileTypePdf });
    doc.OnSaveAsPdf();
    ASSERT_EQ(doc.offeredFilters, std::vector<unsigned> { kFileTypePdf });
    const QString pdf = Path("scan.pdf");
    ASSERT_TRUE(QFileInfo::exists(pdf));

    QProcess info;
    // Naming a page range makes pdfinfo print a size line for each page instead of one for the
    // document.
    info.start("pdfinfo", { "-f", "1", "-l", "2", pdf });
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QRegularExpression("Pages: +2\\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Page +1 size: +144 x 72 pts"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Page +2 size: +144 x 72 pts"))) << text.toStdString();

    QProcess render;
    // At 100 dpi the 2 x 1 inch page becomes 200 x 100 pixels. pdftoppm adds the page number and,
    // for grey output, ".pgm" to the name given, hence rendered-1.pgm.
    render.start("pdftoppm", { "-f", "1", "-l", "1", "-r", "100", "-gray", pdf, Path("rendered") });
    ASSERT_TRUE(render.waitForFinished(30000));
    const QImage rendered(Path("rendered-1.pgm"));
    ASSERT_EQ(rendered.size(), QSize(200, 100));
    // The 60 x 30 dark corner shrinks to 20 x 10 pixels, and (10, 5) is its middle. Limits of 64
    // and 192 leave room for smoothing.
    EXPECT_LT(qGray(rendered.pixel(10, 5)), 64);
    // If the page were upside down the dark block would cover rows 90 to 99 and this point would
    // be dark.
    EXPECT_GT(qGray(rendered.pixel(10, 90)), 192);
    EXPECT_GT(qGray(rendered.pixel(150, 5)), 192);

    test::ModalCloser closer;
    // A missing folder makes the write fail, and the user must be told.
    doc.saveAnswers.push_back({ Path("no/such/folder/scan.pdf"), kFileTypePdf });
    doc.OnSaveAsPdf();
    EXPECT_EQ(closer.seenText(), "Warning: File save failed\n");
}

// A path with a fitting extension keeps its spelling, so ".tiff" and ".TIF" stay for the TIFF
// filters. Otherwise everything from the first dot of the name is replaced: "scan.old.png" becomes
// "scan.tif".
TEST(ImageDocNames, TheSaveFilterDecidesTheExtension)
{
    const struct
    {
        const char* lpszPath;
        unsigned nFilter;
        const char* lpszExpected;
    } cases[] = {
        { "/s/page.tif", kFileTypeBitmap, "/s/page.bmp" },
        { "/s/page.tiff", kFileTypeTiffG4, "/s/page.tiff" },
        { "/s/page.TIF", kFileTypeTiffPackbits, "/s/page.TIF" },
        { "/s/scan.old.png", kFileTypeTiffUncompressed, "/s/scan.tif" },
        { "/s/page.bmp", kFileTypeBitmap, "/s/page.bmp" },
        { "/s/page", kFileTypeTiffG4, "/s/page.tif" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixImageFileExtension(c.lpszPath, c.nFilter), c.lpszExpected) << c.lpszPath;
}

// --- Pages, undo and the commands' states -------------------------------------------------------------

TEST_F(ImageDocTest, InvertUndoRedoAndPageChanges)
{
    // Pages 0 and 2 are 1-bit and page 1 is grey, each with its dot in a different place, so the
    // page on display can be told from its bytes.
    ScriptedImageDoc doc;
    for (int i = 0; i < 3; ++i) {
        TImage* pPage = PageBlank(30, 10, i == 1);
        PageSetPixel(pPage, i, i, true);
        ASSERT_TRUE(doc.AddPage(pPage));
    }
    const QByteArray original = PageBytes(doc.GetCurPage());
    doc.OnInvert();
    const QByteArray inverted = PageBytes(doc.GetCurPage());
    EXPECT_NE(inverted, original);
    EXPECT_TRUE(doc.IsModified());
    // Undo and redo swap: after a change just undo is available, after undoing it just redo.
    EXPECT_TRUE(DocUpdate(doc, &CImageDoc::OnUpdateUndo).bEnabled);
    EXPECT_FALSE(DocUpdate(doc, &CImageDoc::OnUpdateRedo).bEnabled);
    doc.OnUndo();
    EXPECT_EQ(PageBytes(doc.GetCurPage()), original);
    EXPECT_FALSE(DocUpdate(doc, &CImageDoc::OnUpdateUndo).bEnabled);
    EXPECT_TRUE(DocUpdate(doc, &CImageDoc::OnUpdateRedo).bEnabled);
    doc.OnRedo();
    EXPECT_EQ(PageBytes(doc.GetCurPage()), inverted);
    doc.OnNextPage();
    EXPECT_EQ(doc.GetCurPageIndex(), 1);
    // The single undo level belongs to the page it was made on, so moving to another page leaves
    // nothing to undo or redo.
    EXPECT_FALSE(DocUpdate(doc, &CImageDoc::OnUpdateUndo).bEnabled);
    EXPECT_FALSE(DocUpdate(doc, &CImageDoc::OnUpdateRedo).bEnabled);

    // Transparent and Opaque only for a 1-bit page; page 1 is grey.
    EXPECT_FALSE(DocUpdate(doc, &CImageDoc::OnUpdateTransparent).bEnabled);
    EXPECT_FALSE(DocUpdate(doc, &CImageDoc::OnUpdateOpaque).bEnabled);
    // Conversion to black and white is the reverse case: available on the grey page and, further
    // down, not on a 1-bit one.
    EXPECT_TRUE(DocUpdate(doc, &CImageDoc::OnUpdateConvertToBW).bEnabled);
    EXPECT_TRUE(DocUpdate(doc, &CImageDoc::OnUpdatePrevPage).bEnabled);
    doc.OnPrevPage();
    EXPECT_TRUE(DocUpdate(doc, &CImageDoc::OnUpdateTransparent).bEnabled);
    EXPECT_FALSE(DocUpdate(doc, &CImageDoc::OnUpdateConvertToBW).bEnabled);
    EXPECT_FALSE(DocUpdate(doc, &CImageDoc::OnUpdatePrevPage).bEnabled);

    // Deleting the last of three pages makes the first current.
    doc.OnNextPage();
    // Two steps lead from page 0 to page 2, the last, where Next must be disabled.
    doc.OnNextPage();
    EXPECT_FALSE(DocUpdate(doc, &CImageDoc::OnUpdateNextPage).bEnabled);
    // Copied before the deletion, to check the page shown by its contents as well as by its index.
    const QByteArray first = PageBytes(doc.GetPage(0));
    doc.OnDeletePage();
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_EQ(doc.GetCurPageIndex(), 0);
    EXPECT_EQ(PageBytes(doc.GetCurPage()), first);
    doc.OnDeletePage();
    EXPECT_EQ(doc.GetPageCount(), 1);
    // A document must keep at least one page, so the command is disabled for the last one left.
    EXPECT_FALSE(DocUpdate(doc, &CImageDoc::OnUpdateDeletePage).bEnabled);
}

TEST_F(ImageDocTest, ToolPenAndLineWidthCommands)
{
    ScriptedImageDoc doc;
    doc.OnTool(374);
    EXPECT_EQ(doc.GetTool(), kToolDeskew);
    // The handler is shared by the tool commands: the chosen one is checked and another is
    // explicitly unchecked, not merely left at -1.
    EXPECT_EQ(DocUpdate(doc, &CImageDoc::OnUpdateTool, 374).nChecked, 1);
    EXPECT_EQ(DocUpdate(doc, &CImageDoc::OnUpdateTool, 371).nChecked, 0);
    doc.OnLineWidth(957); // "15"; ends the one-shot tool
    EXPECT_EQ(doc.GetLineWidth(), 15);
    EXPECT_EQ(doc.GetTool(), kToolSelection);
    EXPECT_EQ(DocUpdate(doc, &CImageDoc::OnUpdateLineWidth, 957).nChecked, 1);
    doc.OnTool(375);
    doc.OnPenToggle();
    EXPECT_EQ(doc.GetPenColor(), 0xFFFFFFu);
    // The brush stays selected when the pen colour changes.
    EXPECT_EQ(doc.GetTool(), kToolBrush);
    EXPECT_EQ(DocUpdate(doc, &CImageDoc::OnUpdateWhitePen).nChecked, 1);
    doc.OnBlackPen();
    // The toggle's check mark stands for the white pen, so choosing black clears it.
    EXPECT_EQ(DocUpdate(doc, &CImageDoc::OnUpdatePenToggle).nChecked, 0);
}

// --- Rotation and deskew --------------------------------------------------------------------------------

TEST_F(ImageDocTest, RotateLeftAndRightTurnGreyAnd1BitPagesTheSameWay)
{
    // The sides differ so that a turn that failed to swap them would be noticed.
    const int w = 40;
    const int h = 20;
    const struct
    {
        UINT nCommand;
        int nExpectedX;
        int nExpectedY;
    } turns[] = {
        { 142, 1, w - 1 - 2 }, // left: counter-clockwise
        { 143, h - 1 - 1, 2 }, // right: clockwise
    };
    for (bool bGrey : { false, true }) {
        for (const auto& t : turns) {
            SCOPED_TRACE(testing::Message() << (bGrey ? "grey " : "1-bit ") << t.nCommand);
            ScriptedImageDoc doc;
            TImage* pPage = PageBlank(w, h, bGrey);
            PageSetPixel(pPage, 2, 1, true);
            ASSERT_TRUE(doc.AddPage(pPage));
            doc.OnRotate(t.nCommand);
            const TImage* pTurned = doc.GetCurPage();
            ASSERT_NE(pTurned, nullptr);
            EXPECT_EQ(ImgGetWidth(pTurned), h);
            EXPECT_EQ(ImgGetHeight(pTurned), w);
            EXPECT_TRUE(PagePixelDark(pTurned, t.nExpectedX, t.nExpectedY));
            // Counts the dark pixels of the whole page: exactly one means that the turn added no
            // ink, for example along an edge.
            int nDark = 0;
            for (int y = 0; y < ImgGetHeight(pTurned); ++y)
                for (int x = 0; x < ImgGetWidth(pTurned); ++x)
                    nDark += PagePixelDark(pTurned, x, y) ? 1 : 0;
            EXPECT_EQ(nDark, 1);
            EXPECT_EQ(ImgGetBitCount(pTurned), bGrey ? 8 : 1);
            doc.OnUndo();
            EXPECT_EQ(ImgGetWidth(doc.GetCurPage()), w);
        }
    }
}

// The page is dark all over, so any white in the result must be background that the turn
// uncovered.
TEST_F(ImageDocTest, AnyAngleClippedKeepsThePageSizeWithWhiteCorners)
{
    for (bool bGrey : { false, true }) {
        SCOPED_TRACE(bGrey ? "grey" : "1-bit");
        ScriptedImageDoc doc;
        TImage* pPage = PageBlank(120, 80, bGrey);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                PageSetPixel(pPage, x, y, true);
        ASSERT_TRUE(doc.AddPage(pPage));
        doc.dRotateAngle = 30.7; // the dialog's angle is taken whole
        doc.nRotateMode = 0; // "Clip image"
        doc.OnRotate(141);
        const TImage* pTurned = doc.GetCurPage();
        ASSERT_NE(pTurned, nullptr);
        // One pixel either way is allowed for rounding in the turn.
        EXPECT_NEAR(ImgGetWidth(pTurned), 120, 1);
        EXPECT_NEAR(ImgGetHeight(pTurned), 80, 1);
        // Turning by 30 degrees leaves all four corners uncovered. Measured from the centre, a
        // corner at (60, 40) turns back to about 72 across or 65 down, depending on the corner,
        // outside the half-sizes of 60 and 40.
        for (const CPoint corner :
            { CPoint(0, 0), CPoint(ImgGetWidth(pTurned) - 1, 0), CPoint(0, ImgGetHeight(pTurned) - 1),
                CPoint(ImgGetWidth(pTurned) - 1, ImgGetHeight(pTurned) - 1) })
            EXPECT_FALSE(PagePixelDark(pTurned, corner.x, corner.y)) << corner.x << "," << corner.y;
        EXPECT_TRUE(PagePixelDark(pTurned, ImgGetWidth(pTurned) / 2, ImgGetHeight(pTurned) / 2));
    }
    // A cancelled dialog changes nothing.
    ScriptedImageDoc doc;
    ASSERT_TRUE(doc.AddPage(PageBlank(20, 10, false)));
    // The angle is still filled in by the scripted dialog, so the cancel alone must stop the turn.
    doc.nRotateResult = IDCANCEL;
    doc.dRotateAngle = 30;
    doc.OnRotate(141);
    // No undo copy means that the page wasn't even prepared for a change.
    EXPECT_EQ(doc.GetUndo(), nullptr);
}

// 450 is 360 + 90 and must act like 90, which swaps 120 x 80 to 80 x 120. An exact multiple of
// 360, such as 3600000000000, must leave the size alone.
TEST_F(ImageDocTest, DialogAnglesBeyondWholeTurnsTurnLikeTheirRemainder)
{
    struct Case
    {
        double dAngle;
        int nWidth;
        int nHeight;
    };
    // 3600000000090 is ten billion whole turns and a quarter turn, far beyond the range of int.
    for (const Case& c : { Case { 3600000000090.0, 80, 120 }, Case { -3600000000090.0, 80, 120 },
             Case { 450.0, 80, 120 }, Case { 3600000000000.0, 120, 80 } }) {
        SCOPED_TRACE(c.dAngle);
        ScriptedImageDoc doc;
        ASSERT_TRUE(doc.AddPage(PageBlank(120, 80, false)));
        doc.dRotateAngle = c.dAngle;
        // Expanding lets the page take the turned picture's size. Clipping would keep 120 x 80 and
        // hide a quarter turn.
        doc.nRotateMode = 1; // "Expand image"
        doc.OnRotate(141);
        ASSERT_NE(doc.GetCurPage(), nullptr);
        EXPECT_EQ(ImgGetWidth(doc.GetCurPage()), c.nWidth);
        EXPECT_EQ(ImgGetHeight(doc.GetCurPage()), c.nHeight);
    }
}

// The rows where column x has ink, as their mean; -1 for none.
double DocInkRow(const TImage* pPage, int x)
{
    // For a line three pixels thick the mean is its middle row: ink at 119, 120 and 121 gives 120.
    double sum = 0;
    int count = 0;
    for (int y = 0; y < ImgGetHeight(pPage); ++y)
        if (PagePixelDark(pPage, x, y)) {
            sum += y;
            ++count;
        }
    // -1 can't be a mean of row numbers, so callers can tell an empty column from ink in row 0.
    return count ? sum / count : -1;
}

// Draws a line sloping by 3 degrees, hands its end points to Deskew and measures how level the ink
// is afterwards.
TEST_F(ImageDocTest, DeskewTurnsTheDrawnLineHorizontal)
{
    const int w = 800;
    const int h = 300;
    const double dSlope = std::tan(3.0 * M_PI / 180.0);
    const CPoint start(50, 120);
    // 700 x tan(3 degrees) is about 36.7, rounded to 37, so the line ends at row 157.
    const CPoint end(750, 120 + int(std::lround(700 * dSlope)));
    for (bool bGrey : { false, true }) {
        SCOPED_TRACE(bGrey ? "grey" : "1-bit");
        ScriptedImageDoc doc;
        TImage* pPage = PageBlank(w, h, bGrey);
        for (int x = start.x; x <= end.x; ++x) {
            const int y = start.y + int(std::lround((x - start.x) * dSlope));
            // Three pixels thick, so that resampling during the turn doesn't wipe parts of it out.
            for (int t = -1; t <= 1; ++t)
                PageSetPixel(pPage, x, y + t, true);
        }
        ASSERT_TRUE(doc.AddPage(pPage));
        const QByteArray before = PageBytes(doc.GetCurPage());
        // Horizontal and vertical lines change nothing.
        EXPECT_FALSE(doc.Deskew(CPoint(10, 40), CPoint(300, 40)));
        // Lines that are already straight must return false and leave both the pixels and the
        // modified flag alone.
        EXPECT_FALSE(doc.Deskew(CPoint(10, 40), CPoint(10, 200)));
        EXPECT_EQ(PageBytes(doc.GetCurPage()), before);
        EXPECT_FALSE(doc.IsModified());

        EXPECT_TRUE(doc.Deskew(start, end));
        const TImage* pTurned = doc.GetCurPage();
        EXPECT_EQ(ImgGetWidth(pTurned), w);
        EXPECT_EQ(ImgGetHeight(pTurned), h);
        // Start beyond any possible row, so the first column measured sets both limits.
        double dLow = 1e9;
        double dHigh = -1e9;
        // Samples the middle of a line that runs from 50 to 750, keeping clear of its ends, which
        // move a little in the turn.
        for (int x = 150; x <= 650; x += 25) {
            const double row = DocInkRow(pTurned, x);
            ASSERT_GE(row, 0) << x;
            dLow = std::min(dLow, row);
            dHigh = std::max(dHigh, row);
        }
        // Before the turn these columns differ by about 500 x tan(3 degrees) = 26 rows, so a
        // spread of 2 shows that the line is level.
        EXPECT_LE(dHigh - dLow, 2.0);
        doc.OnUndo();
        EXPECT_EQ(PageBytes(doc.GetCurPage()), before);
    }
}

// --- Conversion to black and white ------------------------------------------------------------------------

TEST_F(ImageDocTest, ConvertToBlackAndWhitePreviewsAndAppliesToAllPages)
{
    // Builds three pages: 0 and 2 grey with a ramp in row 5, and 1 already black and white, so
    // that applying to all pages meets both kinds.
    const auto fill = [](ScriptedImageDoc& doc) {
        for (int i = 0; i < 3; ++i) {
            TImage* pPage = PageBlank(20, 10, i != 1);
            for (int x = 0; x < 20; ++x) {
                if (i != 1)
                    ImgGetRow(pPage, 5)[x] = BYTE(x * 12); // a ramp: dark on the left
                else
                    PageSetPixel(pPage, x, 5, x < 3);
            }
            ASSERT_TRUE(doc.AddPage(pPage));
        }
    };
    {
        // Preview twice, then Cancel: the page is as it was, and each preview showed the copy.
        ScriptedImageDoc doc;
        fill(doc);
        const QByteArray original = PageBytes(doc.GetCurPage());
        doc.thresholdAnswers = { { int(CThresholdDlg::IDC_PREVIEW), 100, false },
            { int(CThresholdDlg::IDC_PREVIEW), 150, false }, { IDCANCEL, 150, false } };
        doc.OnConvertToBW();
        // One question for each preview and one for the cancel.
        ASSERT_EQ(doc.pagesSeenByDialog.size(), 3u);
        // At the first question no preview has been made, so the dialog must see the untouched
        // page.
        EXPECT_EQ(doc.pagesSeenByDialog[0], original);
        EXPECT_NE(doc.pagesSeenByDialog[1], original); // the first preview was on display
        EXPECT_EQ(PageBytes(doc.GetCurPage()), original);
        EXPECT_EQ(ImgGetBitCount(doc.GetCurPage()), 8);
        EXPECT_FALSE(doc.IsModified());
        // Previews work on a copy and must not use up the single undo level.
        EXPECT_EQ(doc.GetUndo(), nullptr);
    }
    {
        ScriptedImageDoc doc;
        fill(doc);
        const QByteArray oneBit = PageBytes(doc.GetPage(1));
        const QByteArray first = PageBytes(doc.GetPage(0));
        doc.thresholdAnswers = { { IDOK, 100, true } };
        doc.OnConvertToBW();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ImgGetBitCount(doc.GetPage(i)), 1) << i;
        // A page that is already 1-bit is passed over, not converted again.
        EXPECT_EQ(PageBytes(doc.GetPage(1)), oneBit);
        // Pixels darker than the level are black.
        EXPECT_TRUE(PagePixelDark(doc.GetPage(2), 8, 5)); // 96
        // Column 8 holds 8 x 12 = 96, below the level of 100, and column 9 holds 108, above it, so
        // this pair pins down the limit.
        EXPECT_FALSE(PagePixelDark(doc.GetPage(2), 9, 5)); // 108
        EXPECT_TRUE(doc.IsModified());
        doc.OnUndo();
        EXPECT_EQ(PageBytes(doc.GetPage(0)), first);
        // Undo covers the current page alone: page 0 is grey again while page 2 stays converted.
        EXPECT_EQ(ImgGetBitCount(doc.GetPage(2)), 1);
    }
    {
        // Without "Apply to all pages" only the current page changes.
        ScriptedImageDoc doc;
        fill(doc);
        doc.thresholdAnswers = { { IDOK, 100, false } };
        doc.OnConvertToBW();
        EXPECT_EQ(ImgGetBitCount(doc.GetPage(0)), 1);
        EXPECT_EQ(ImgGetBitCount(doc.GetPage(2)), 8);
    }
}

// --- Floating image, crop and clipboard -------------------------------------------------------------------

TEST_F(ImageDocTest, CropCopyAndPaste)
{
    ScriptedImageDoc doc;
    TImage* pPage = PageBlank(64, 32, false);
    // One dot to follow through copy, paste and crop; its expected place is (10, 5) less the
    // rectangle's top left corner.
    PageSetPixel(pPage, 10, 5, true);
    ASSERT_TRUE(doc.AddPage(pPage));

    // A zero-sized rectangle does nothing.
    EXPECT_FALSE(doc.CropPage(CRect(5, 5, 5, 20), true));
    // The crop above had no width; this rectangle has no height.
    EXPECT_FALSE(doc.CopyToClipboard(CRect(5, 5, 20, 5)));

    // Copy a rectangle and paste it back: a 1-bit floating image, black where the picture is dark.
    ASSERT_TRUE(doc.CopyToClipboard(CRect(8, 4, 24, 12)));
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasImage());
    CDC dc;
    ASSERT_TRUE(doc.PasteFromClipboard(&dc));
    const TImage* pFloating = doc.GetFloating();
    ASSERT_NE(pFloating, nullptr);
    EXPECT_EQ(ImgGetBitCount(pFloating), 1);
    EXPECT_EQ(ImgGetWidth(pFloating), 16);
    EXPECT_EQ(ImgGetHeight(pFloating), 8);
    // The copied rectangle starts at (8, 4), so the dot at (10, 5) appears at (2, 1).
    EXPECT_TRUE(PagePixelDark(pFloating, 2, 1));
    EXPECT_FALSE(PagePixelDark(pFloating, 3, 1));

    // A picture larger than the page keeps its own size; dark parts are black.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // picture goes to the clipboard.
    QPainter(&picture).fillRect(0, 0, 100, 100, QColor(30, 30, 30));
    QApplication::clipboard()->setImage(picture);
    // Picks another tool first, so the check below shows that pasting switches back to selection.
    doc.SetTool(kToolLine);
    ASSERT_TRUE(doc.PasteFromClipboard(&dc));
    // Fetched again because the paste put a new floating image in place of the one the old pointer
    // referred to.
    pFloating = doc.GetFloating();
    EXPECT_EQ(ImgGetWidth(pFloating), 200);
    EXPECT_EQ(ImgGetHeight(pFloating), 100);
    EXPECT_TRUE(PagePixelDark(pFloating, 50, 50));
    EXPECT_FALSE(PagePixelDark(pFloating, 150, 50));
    EXPECT_EQ(doc.GetTool(), kToolSelection);

    // Cropping with a floating image present makes it the whole page.
    EXPECT_TRUE(doc.CropPage(CRect(0, 0, 4, 4), true));
    EXPECT_EQ(doc.GetFloating(), nullptr);
    // The 4 x 4 rectangle passed in is ignored: the width is that of the pasted picture.
    EXPECT_EQ(ImgGetWidth(doc.GetCurPage()), 200);
    doc.OnUndo();
    EXPECT_EQ(ImgGetWidth(doc.GetCurPage()), 64);
    // Without one, the rectangle (right and bottom clamped to the page) becomes the page.
    EXPECT_TRUE(doc.CropPage(CRect(8, 4, 500, 500), true));
    // The far edges are clamped to 63 and 31, the last column and row, and aren't part of the
    // result, which leaves 55 x 27.
    EXPECT_EQ(ImgGetWidth(doc.GetCurPage()), 63 - 8);
    EXPECT_EQ(ImgGetHeight(doc.GetCurPage()), 31 - 4);
    EXPECT_TRUE(PagePixelDark(doc.GetCurPage(), 2, 1));

    // No image on the clipboard: Paste fails.
    QApplication::clipboard()->clear();
    // The clipboard was emptied just before, so there is nothing to paste.
    EXPECT_FALSE(doc.PasteFromClipboard(&dc));
}

TEST_F(ImageDocTest, PagesRebuiltFromBitmapsKeepTheirPixelsAndResolution)
{
    for (bool bGrey : { false, true }) {
        SCOPED_TRACE(bGrey ? "grey" : "1-bit");
        ScriptedImageDoc doc;
        // 37 isn't a multiple of 8, so a 1-bit row ends in a partly used byte, where a faulty
        // rebuild would show.
        TImage* pPage = PageBlank(37, 13, bGrey);
        for (int i = 0; i < 13; ++i)
            PageSetPixel(pPage, i * 2, i, true);
        // 11811 pixels a metre is 300 dpi. The vertical value differs slightly so that swapped
        // axes would be noticed.
        ImgSetXResolution(pPage, 11811);
        ImgSetYResolution(pPage, 11700);
        ASSERT_TRUE(doc.AddPage(pPage));
        // Copied now because pPage must not be used once the document has replaced the page.
        const QByteArray before = PageBytes(pPage);
        CBitmap bitmap;
        ASSERT_TRUE(CImageView::ImageToBitmap(bitmap, doc.GetCurPage()));
        ASSERT_TRUE(doc.ReplacePageFromBitmap(doc.GetCurPageSlot(), bitmap, 11811, 11700));
        // Read from the document again, since the rebuilt page is a new image.
        const TImage* pRebuilt = doc.GetCurPage();
        EXPECT_EQ(ImgGetBitCount(pRebuilt), bGrey ? 8 : 1);
        EXPECT_EQ(PageBytes(pRebuilt), before);
        EXPECT_EQ(ImgGetHeader(pRebuilt)->biXPelsPerMeter, 11811);
        EXPECT_EQ(ImgGetHeader(pRebuilt)->biYPelsPerMeter, 11700);
        // Normalising rebuilds pages through a view's rendering: without a view it does nothing.
        EXPECT_FALSE(doc.NormalizePages());
        EXPECT_EQ(PageBytes(doc.GetCurPage()), before);
    }
}

TEST_F(ImageDocTest, APageThatCannotBeRebuiltStaysAsItWas)
{
    ScriptedImageDoc doc;
    TImage* pPage = PageBlank(37, 13, false);
    PageSetPixel(pPage, 5, 3, true);
    ASSERT_TRUE(doc.AddPage(pPage));
    const QByteArray before = PageBytes(pPage);
    // Has no bitmap behind it, so there is nothing to build a page from.
    CBitmap empty;
    EXPECT_FALSE(doc.ReplacePageFromBitmap(doc.GetCurPageSlot(), empty, 11811, 11811));
    // The very same image object must still be the current page, not just one with equal pixels.
    ASSERT_EQ(doc.GetCurPage(), pPage);
    EXPECT_EQ(PageBytes(doc.GetCurPage()), before);
}

// The information command shows the current page: a grey page as its thresholded copy, with the
// page's own depth and its number counted from 1.
TEST_F(ImageDocTest, ImageInformationDescribesTheCurrentPage)
{
    ScriptedImageDoc doc;
    ASSERT_TRUE(doc.AddPage(PageBlank(30, 20, false)));
    TImage* pGrey = PageBlank(40, 25, true);
    // Some dark pixels, so that thresholding the page itself instead of a copy would change its
    // bytes.
    for (int x = 0; x < 10; ++x)
        ImgGetRow(pGrey, 3)[x] = 0;
    ASSERT_TRUE(doc.AddPage(pGrey));
    const QByteArray greyBefore = PageBytes(pGrey);
    for (int nPage : { 0, 1 }) {
        SCOPED_TRACE(nPage);
        doc.SetCurPage(nPage);
        QString bits;
        QString page;
        QString width;
        // The labels belong to the dialog, so their texts are read while it is open, before it is
        // closed.
        test::ModalCloser closer([&](QWidget* w) {
            bits = w->findChild<QLabel*>("labelBitsPerPixel")->text();
            page = w->findChild<QLabel*>("labelPage")->text();
            width = w->findChild<QLabel*>("labelWidth")->text();
            test::ModalCloser::closeWidget(w);
        });
        doc.OnImageInfo();
        EXPECT_TRUE(closer.acted());
        // The grey page must report 8 bits although the dialog shows a thresholded copy.
        EXPECT_EQ(bits, nPage == 0 ? "1" : "8");
        EXPECT_EQ(page, QString::number(nPage + 1));
        EXPECT_EQ(width, nPage == 0 ? "30" : "40");
    }
    // Showing the information must leave the grey page as it was, in pixels and in depth.
    EXPECT_EQ(PageBytes(doc.GetPage(1)), greyBefore);
    EXPECT_EQ(ImgGetBitCount(doc.GetPage(1)), 8);
}

} // namespace
} // namespace qm
