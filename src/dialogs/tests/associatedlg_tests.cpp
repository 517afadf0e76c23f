/*
 * Drives the modal dialog that pairs pages of image files with pages of a score, then checks its
 * widgets, the score and the undo stack. A ModalScript is set up before the call that opens the
 * dialog, because that call returns only once the dialog has closed; its lambda receives the open
 * window, works the widgets by object name and ends with a standard button. AssociateFixture
 * supplies the score, the undo stack, the transaction and a temporary folder for image files.
 * Tests that depend on external tools skip themselves when those are not installed.
 */
#include "dialogs/associatedlg.h"

#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "imageeditor/pdfconversion.h"
#include "imaging/imagelib.h"
#include "imaging/imageops.h"
#include "imaging/tifffile.h"
#include "score/model/pageimagelist.h"
#include "score/model/part.h"
#include "score/model/scoredocument.h"
#include "score/model/tests/scorefixtures.h"
#include "settings/hiddensettings.h"
#include "settings/propertiesowner.h"

#include "modalscript.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace qm {

namespace {

// Ends the dialog through its own button box, so its normal accept or reject handling runs. The
// box must contain the requested button, since button() returns null for one it lacks.
void PressStandard(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

// Lists the image pages still waiting for a score page, top to bottom. Associating a page takes it
// off this list, so comparing the whole list checks order and removal together.
QStringList ImageRows(QWidget* modal)
{
    QStringList rows;
    auto* list = modal->findChild<QListWidget*>("listWidget");
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

// Rows chosen as a plain click chooses them: a Ctrl or Shift that an earlier test left held in the
// application's modifier state must not toggle or extend the selection.
void ChooseRow(QListWidget* pList, int nRow)
{
    pList->setCurrentRow(nRow, QItemSelectionModel::ClearAndSelect);
}

void ChooseRow(QTableWidget* pTable, int nRow)
{
    // Rows widens the choice to the whole table row. selectedRows(), used further down, reports
    // only rows selected in every column, so a single selected cell would not appear there.
    pTable->setCurrentCell(nRow, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Column 0 names the score page and column 1 the image page assigned to it. A cell without an item
// reads as empty text, so a cell never filled and one cleared compare alike.
QString Cell(QWidget* modal, int nRow, int nColumn)
{
    QTableWidgetItem* pItem = modal->findChild<QTableWidget*>("tableWidget")->item(nRow, nColumn);
    return pItem ? pItem->text() : QString();
}

// Waits up to 30 seconds for the tool and returns what it printed. A failed start, a timeout and a
// non-zero exit code all give an empty string, so the caller notices them through its check of the
// output.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Members are built top to bottom and destroyed in reverse. The score, the stack and the
// transaction are all made from the document, so it has to stay declared first.
struct AssociateFixture
{
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore = test::MakeFixtureScore(document);
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    QTemporaryDir dir;

    AssociateFixture()
    {
        // The document gets a plain pointer while pScore keeps the ownership, which is why the
        // destructor has to detach the score again.
        document.SetScore(pScore.get());
        pScore->Reformat(nullptr);
    }
    ~AssociateFixture()
    {
        // This body runs before any member is destroyed: the undo operations go while the score
        // still exists, and the document lets go of its pointer before pScore frees the score.
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
    // A one-page 1-bit TIFF of the image library, and nPages copies of it joined by tiffcp.
    QString MakeTiff(const QString& name, int nPages)
    {
        // The single page is written once per fixture. A second call in the same test finds it in
        // the folder and only joins new copies of it.
        const QString one = dir.filePath("one page.tif");
        if (!QFile::exists(one)) {
            TImage* pPage = ImgNewBlank(40, 30);
            // Fills the page with 0 and then sets one small block to 1. The fill passes 30 before
            // 40, the reverse of the order in the ImgNewBlank call.
            ImgFillRect(pPage, 0, 0, 30, 40, 0);
            ImgFillRect(pPage, 5, 5, 10, 10, 1);
            EXPECT_EQ(ImgSaveImage(one.toUtf8().constData(), pPage, IMG_KIND_TIFF_NONE), 0);
            ImgFree(pPage);
        }
        const QString path = dir.filePath(name);
        QStringList arguments;
        for (int i = 0; i < nPages; ++i)
            arguments << one;
        // tiffcp treats its last argument as the output, so the target follows the sources. With
        // nPages 3 the list is the one-page file three times and then the new name.
        arguments << path;
        RunTool(QStandardPaths::findExecutable("tiffcp"), arguments);
        return path;
    }
};

} // namespace

// Image row 0 and score row 0 are chosen once; every successful click on Associate then moves both
// selections on, so two clicks fill two score pages. OK writes them as a single undo group.
TEST(AssociateDlgTest, PagesOfATiffAreAssociatedWithConsecutiveScorePagesInOneStep)
{
    if (QStandardPaths::findExecutable("tiffcp").isEmpty()
        || QStandardPaths::findExecutable("tiffinfo").isEmpty())
        GTEST_SKIP() << "tiffcp and tiffinfo (libtiff-tools) are not installed";
    AssociateFixture f;
    const QString three = f.MakeTiff("name.tif", 3);
    // Checks the input itself: tiffinfo prints one such heading per page, so a failed join shows
    // up here and not as a puzzling count in the dialog.
    EXPECT_EQ(RunTool(QStandardPaths::findExecutable("tiffinfo"), { three }).count("TIFF Directory"), 3);
    // The serialized score is the yardstick for undo: equal bytes at the end mean that nothing
    // that gets saved differs, not just the images.
    const std::vector<BYTE> before = test::SaveScoreBytes(*f.pScore);
    CAssociateDlg dialog;
    test::ModalScript script({ [&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Associate Image Files");
        EXPECT_EQ(Cell(modal, 0, 0), "part 1, page 1");
        EXPECT_EQ(Cell(modal, 1, 0), "part 1, page 2");
        EXPECT_EQ(Cell(modal, 2, 0), "part 2, page 1");
        // The return value is the number of image pages added: 3 for the joined file, 1 for the
        // single page and 0 for a file that does not exist, which also adds no row.
        EXPECT_EQ(dialog.AddImageFile(CString(three.toUtf8().constData())), 3);
        EXPECT_EQ(dialog.AddImageFile(CString(f.MakeTiff("single.tif", 1).toUtf8().constData())), 1);
        EXPECT_EQ(dialog.AddImageFile(CString(f.dir.filePath("missing.tif").toUtf8().constData())), 0);
        // Only a file with several pages gets a page number in its row; the one-page file is shown
        // by its bare name.
        EXPECT_EQ(ImageRows(modal),
            (QStringList { "name.tif, p. 1", "name.tif, p. 2", "name.tif, p. 3", "single.tif" }));
        auto* images = modal->findChild<QListWidget*>("listWidget");
        auto* table = modal->findChild<QTableWidget*>("tableWidget");
        ChooseRow(images, 0);
        EXPECT_FALSE(dialog.GetPreview().HasBitmap()) << "the preview is off";
        // Setting the property goes through QWidget, so the check box's class need not be known
        // here. The preview must fill at once for the row already chosen, without a new selection.
        modal->findChild<QWidget*>("checkBoxPreview")->setProperty("checked", true);
        EXPECT_TRUE(dialog.GetPreview().HasBitmap());
        // Without a score page chosen nothing happens.
        table->clearSelection();
        modal->findChild<QPushButton*>("btnAssociate")->click();
        EXPECT_EQ(images->count(), 4);
        ChooseRow(table, 0);
        // The first click puts image page 1 on score row 0 and leaves both lists on their next
        // entry; the second puts image page 2 on score row 1 with no further choosing.
        modal->findChild<QPushButton*>("btnAssociate")->click();
        modal->findChild<QPushButton*>("btnAssociate")->click();
        EXPECT_EQ(Cell(modal, 0, 1), "name.tif, p. 1");
        EXPECT_EQ(Cell(modal, 1, 1), "name.tif, p. 2");
        EXPECT_EQ(ImageRows(modal), (QStringList { "name.tif, p. 3", "single.tif" }));
        PressStandard(modal, QDialogButtonBox::Ok);
    } });
    ASSERT_EQ(AssociateImagesWithDialog(*f.pScore, f.transaction, dialog), IDOK);
    CString strPath;
    int nPage = -1;
    // Index 1 is the second score page, which received "name.tif, p. 2". The image page comes back
    // counted from zero, hence 1 and not 2 below.
    ASSERT_TRUE(f.pScore->GetPart(0)->GetImage(1, strPath, nPage));
    EXPECT_EQ(strPath.ToQString(), three);
    EXPECT_EQ(nPage, 1);
    EXPECT_EQ(f.pScore->GetPart(1)->GetPageImages().GetCount(), 0) << "pages left alone are not written";
    ASSERT_EQ(f.stack.GetUndoCount(), 1);
    EXPECT_EQ(f.stack.GetGroup(0)->GetNameId(), 68u);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(*f.pScore), before);
}

// The used image item's place goes to the one after it; using the last one leaves nothing
// selected, so a further click assigns nothing rather than an earlier image page.
TEST(AssociateDlgTest, AssociatingSelectsTheItemThatTakesTheUsedOnesPlace)
{
    if (QStandardPaths::findExecutable("tiffcp").isEmpty())
        GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
    AssociateFixture f;
    const QString three = f.MakeTiff("name.tif", 3);
    CAssociateDlg dialog;
    test::ModalScript script({ [&](QWidget* modal) {
        // A failed assertion leaves the steps, never the dialog open.
        const auto steps = [&] {
            ASSERT_EQ(dialog.AddImageFile(CString(three.toUtf8().constData())), 3);
            auto* images = modal->findChild<QListWidget*>("listWidget");
            auto* table = modal->findChild<QTableWidget*>("tableWidget");
            auto* associate = modal->findChild<QPushButton*>("btnAssociate");
            // Row 2 is the last of the three, so once it is used no item is left to move into its
            // place.
            ChooseRow(images, 2);
            ChooseRow(table, 0);
            associate->click();
            EXPECT_EQ(Cell(modal, 0, 1), "name.tif, p. 3");
            EXPECT_EQ(ImageRows(modal), (QStringList { "name.tif, p. 1", "name.tif, p. 2" }));
            EXPECT_TRUE(images->selectedItems().isEmpty()) << "after the last item nothing is selected";
            // The score side moves on even when the image side has run out, so the next click has
            // a target page but nothing to put on it.
            EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 1);
            associate->click();
            // The fixture gives this score page an image of its own, so the cell cannot be
            // expected to be empty. What counts is that the image page listed above the used one
            // was not taken.
            EXPECT_NE(Cell(modal, 1, 1), "name.tif, p. 2")
                << "the click without an image page assigns nothing";
            EXPECT_EQ(images->count(), 2);

            // The idle click did not move the score selection, so it is still on row 1. Using
            // image row 0 brings "name.tif, p. 2" up to row 0, where it becomes the selected item.
            ChooseRow(images, 0);
            associate->click();
            EXPECT_EQ(Cell(modal, 1, 1), "name.tif, p. 1");
            ASSERT_EQ(images->selectedItems().size(), 1);
            EXPECT_EQ(images->selectedItems().front()->text(), "name.tif, p. 2") << "the next one moved up";
            // The score selection has reached row 2, the first page of the second part, so
            // associating runs on across the border between parts.
            associate->click();
            EXPECT_EQ(Cell(modal, 2, 1), "name.tif, p. 2");
            EXPECT_EQ(images->count(), 0);
        };
        // Closing stays outside the lambda: a failed ASSERT returns from steps() only, and Cancel
        // still ends the modal call, which would otherwise keep the test waiting.
        steps();
        PressStandard(modal, QDialogButtonBox::Cancel);
    } });
    AssociateImagesWithDialog(*f.pScore, f.transaction, dialog);
}

// Runs the same clicks twice on fresh fixtures and changes only the closing button, so any
// difference in the score comes from OK or Cancel.
TEST(AssociateDlgTest, DisassociateThenOkRemovesEveryImageAndCancelNothing)
{
    for (auto end : { QDialogButtonBox::Cancel, QDialogButtonBox::Ok }) {
        AssociateFixture f;
        const std::vector<BYTE> before = test::SaveScoreBytes(*f.pScore);
        // Without images at the start, the OK branch would pass even if the button did nothing.
        ASSERT_TRUE(f.pScore->HasPageImages());
        CAssociateDlg dialog;
        test::ModalScript script({ [end](QWidget* modal) {
            // No row is chosen first: the button works on the whole table, and after OK no page of
            // the score has an image left.
            modal->findChild<QPushButton*>("btnDisassociate")->click();
            EXPECT_EQ(Cell(modal, 0, 1), "");
            PressStandard(modal, end);
        } });
        AssociateImagesWithDialog(*f.pScore, f.transaction, dialog);
        if (end == QDialogButtonBox::Cancel) {
            EXPECT_EQ(f.stack.GetUndoCount(), 0);
            // The table cell was already empty when Cancel was pressed, so equal bytes show that
            // the dialog worked on its own list and not on the score.
            EXPECT_EQ(test::SaveScoreBytes(*f.pScore), before);
        } else {
            EXPECT_FALSE(f.pScore->HasPageImages());
            EXPECT_EQ(f.stack.GetUndoCount(), 1);
        }
    }
}

// "Preview" is stored on OK only and opens as stored; a score of one part numbers pages alone.
TEST(AssociateDlgTest, OnePartRowsNamePagesAndOkRemembersThePreview)
{
    // The settings object lives only in this test and is shared by all four runs, because each run
    // checks what the one before it stored.
    IPropertiesOwner settings;
    RegisterHiddenSettings(settings);
    SetSettingsApp(&settings);
    // The runs form a chain and depend on their order. The first opens checked and stores
    // unchecked; the second opens unchecked and its tick is dropped by Cancel; the third therefore
    // still opens unchecked and stores checked; the fourth opens checked again.
    const struct
    {
        bool bCheck;
        QDialogButtonBox::StandardButton end;
        bool bOpensChecked;
    } runs[] = {
        { false, QDialogButtonBox::Ok, true },
        { true, QDialogButtonBox::Cancel, false },
        { true, QDialogButtonBox::Ok, false },
        { false, QDialogButtonBox::Cancel, true },
    };
    for (const auto& run : runs) {
        AssociateFixture f;
        CAssociateDlg dialog;
        // DoModal is called directly here, so the test fills in the page list and the part count
        // itself. The fixture has two parts, but a count of 1 makes the rows read "page 1" instead
        // of "part 1, page 1".
        f.pScore->ListPageImages(dialog.m_scorePages);
        dialog.m_nParts = 1;
        test::ModalScript script({ [&](QWidget* modal) {
            EXPECT_EQ(Cell(modal, 0, 0), "page 1");
            EXPECT_EQ(Cell(modal, 1, 0), "page 2");
            auto* preview = modal->findChild<QWidget*>("checkBoxPreview");
            EXPECT_EQ(preview->property("checked").toBool(), run.bOpensChecked);
            preview->setProperty("checked", run.bCheck);
            PressStandard(modal, run.end);
        } });
        dialog.DoModal();
    }
    // The application holds only a pointer to the local settings, so it has to be cleared before
    // they go out of scope.
    SetSettingsApp(nullptr);
}

// The caller's list has one item per page of every part, with its image or empty; the score's
// setter replaces or empties one page's image directly.
TEST(AssociateDlgTest, ScorePagesAreCollectedWithTheirImagesAndSetOneByOne)
{
    AssociateFixture f;
    CImgList list;
    f.pScore->ListPageImages(list);
    ASSERT_GE(list.GetCount(), 3);
    const CImgItem* pFirst = list.GetAt(0);
    // Part and score page count from zero in a list item, while m_nImagePage counts from one:
    // score page 0 shows image page 1.
    EXPECT_EQ(pFirst->m_nPart, 0);
    EXPECT_EQ(pFirst->m_nPage, 0);
    EXPECT_EQ(pFirst->m_strPath, "scans/page1.tif");
    EXPECT_EQ(pFirst->m_nImagePage, 1);
    // A page with an image reports a page count of at least 1, and a page without one reports 0,
    // as the last item shows.
    EXPECT_GE(pFirst->m_nPageCount, 1);
    EXPECT_EQ(list.GetAt(1)->m_nImagePage, 2);
    const CImgItem* pLast = list.GetAt(list.GetCount() - 1);
    EXPECT_EQ(pLast->m_nPart, 1);
    EXPECT_TRUE(pLast->m_strPath.IsEmpty());
    EXPECT_EQ(pLast->m_nPageCount, 0);

    // The setter counts image pages from one and GetImage from zero, so the 3 written here is read
    // back as 2 below.
    f.pScore->SetPageImage(0, 1, "scans/other.tif", 3);
    // An empty path removes the image: GetImage then returns false for this page, while its
    // neighbour keeps the one just set.
    f.pScore->SetPageImage(0, 0, "", 0);
    CString strPath;
    int nPage = -1;
    EXPECT_FALSE(f.pScore->GetPart(0)->GetImage(0, strPath, nPage));
    ASSERT_TRUE(f.pScore->GetPart(0)->GetImage(1, strPath, nPage));
    EXPECT_EQ(strPath, "scans/other.tif");
    EXPECT_EQ(nPage, 2);
    EXPECT_EQ(f.stack.GetUndoCount(), 0) << "not undoable";
}

// The extension is matched without regard to case and only at the end of the file name. A folder
// called "my.pdf" stays as it is, and in "/a.b/c" the dot belongs to the folder, so ".tif" is
// appended to "c".
TEST(AssociateDlgTest, APdfTargetReplacesOnlyTheExtension)
{
    struct Case
    {
        const char* pdf;
        const char* tiff;
    };
    for (const Case& c :
        { Case { "SCORE.PDF", "SCORE.tif" }, Case { "/home/u/pdfs/a.pdf", "/home/u/pdfs/a.tif" },
            Case { "/home/u/my.pdf/score.Pdf", "/home/u/my.pdf/score.tif" },
            Case { "/a.b/c", "/a.b/c.tif" } })
        EXPECT_STREQ(CAssociateDlg::PdfTiffTarget(c.pdf).GetString(), c.tiff) << c.pdf;
}

#ifdef QM_PDF_CONVERTER_FROM_TESTS
TEST(AssociateDlgTest, AnUpperCasePdfConvertsBesideItselfAndStaysIntact)
{
    if (QStandardPaths::findExecutable("gs").isEmpty())
        GTEST_SKIP() << "ghostscript is not installed";
    // The converter folder is a setting outside the fixture, given relative to the test program;
    // it is put back to an empty string after the dialog closes.
    SetPdfConverterFolder(QCoreApplication::applicationDirPath() + "/" QM_PDF_CONVERTER_FROM_TESTS);
    AssociateFixture f;
    const QString pdf = f.dir.filePath("SCORE.PDF");
    {
        // The inner scope matters: the painter is destroyed first and then the writer, which
        // completes the PDF before it is hashed and converted.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(200, 200, QStringLiteral("Allegro"));
        writer.newPage();
        painter.drawText(200, 200, QStringLiteral("Adagio"));
    }
    // Yields an empty array when the file cannot be opened, so a PDF that had vanished would not
    // match the digest taken before.
    const auto digest = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
            ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
            : QByteArray();
    };
    const QByteArray original = digest(pdf);
    CAssociateDlg dialog;
    // The script has one step for each modal window. The second window opens while the first step
    // is still inside AddImageFile, which runs the conversion, so it needs an entry of its own
    // even though there is nothing to press.
    test::ModalScript script(
        { [&](QWidget* modal) {
             // Both PDF pages are added, but the rows carry the name of the converted TIFF, since
             // that is the file the score would refer to.
             EXPECT_EQ(dialog.AddImageFile(CString(pdf.toUtf8().constData())), 2);
             EXPECT_EQ(ImageRows(modal), (QStringList { "SCORE.tif, p. 1", "SCORE.tif, p. 2" }));
             PressStandard(modal, QDialogButtonBox::Cancel);
         },
            // The conversion's progress window ends by itself.
            [](QWidget*) {} });
    dialog.m_nParts = 1;
    dialog.DoModal();
    SetPdfConverterFolder(QString());
    // The converted file remains next to the PDF even though the dialog was cancelled.
    EXPECT_TRUE(QFile::exists(f.dir.filePath("SCORE.tif")));
    EXPECT_EQ(digest(pdf), original);
}
#endif

} // namespace qm
