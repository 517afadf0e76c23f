// The recognition dialog on the offscreen platform: rows of added files, moving, removing and
// grouping rows, what Begin Recognition hands to the run, the options, Save As and PDF files.
#include "imageeditor/recognitiondlg.h"

#include "framework/controls/tabctrl.h"
#include "framework/core/controlnotify.h"

#include "dialogs/partnamedlg.h"
#include "framework/windows/checkedmessagebox.h"
#include "imageeditor/imagedoc.h"
#include "imageeditor/pdfconversion.h"
#include "imaging/imagebudget.h"
#include "recognition/run/recogitem.h"
#include "recognition/run/recogmanager.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/systemmanager.h"
#include "settings/hiddensettings.h"
#include "settings/propertiesowner.h"

#include "framework/core/globals.h"
#include "modalcloser.h"
#include "ownprofiletest.h"
#include "testdata.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace qm {
namespace {

// The pages belong to the recognition tests' data and are shared, so a test that needs another
// name or a file that disappears copies one into its temporary folder first.
QString EngravedPage(const char* name)
{
    return test::testDataPath(QString("../recognition/analysis/tests/data/engraved/") + name);
}

// Goes through UTF-8 rather than the local 8-bit encoding, so a temporary folder with non-ASCII
// letters in its path keeps them.
CString Utf8(const QString& text)
{
    return CString(text.toUtf8().constData());
}

// tiffinfo prints one "TIFF Directory" heading for each page, so counting that text counts the
// pages. If the tool cannot be started the output is empty and the counts are 0, which fails the
// test instead of skipping it.
QString PagesTiffInfo(const QString& path)
{
    QProcess tiffinfo;
    tiffinfo.start("tiffinfo", { path });
    tiffinfo.waitForFinished(30000);
    return QString::fromUtf8(tiffinfo.readAllStandardOutput());
}

// Answers the first modal window with the title; others (a progress dialog) are left alone.
struct AnswerModalTitled
{
    QTimer timer;
    bool acted = false;

    // A modal dialog blocks the test inside its own event loop, so the answer has to come from a
    // timer that this loop serves. It must be set up before the call that opens the window. The
    // timer is a member, so polling ends when this object goes out of scope, and the captured
    // pointer cannot outlive it.
    AnswerModalTitled(const QString& title, std::function<void(QWidget*)> action)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, title, action] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!acted && modal && modal->windowTitle() == title) {
                // Both are done before the action runs: an action that opens another modal loop
                // would otherwise let the timer fire again and act twice.
                acted = true;
                timer.stop();
                action(modal);
            }
        });
        timer.start();
    }
};

// A dialog over the program's hidden settings, made without running it modally.
class RecognitionDlgTest : public test::OwnProfileTest
{
protected:
    void SetUp() override
    {
        OwnProfileTest::SetUp();
        // The settings are registered and made current before a dialog is opened, because the
        // dialog takes its options from them: a value of 5 stored under 513 shows up as "5" in the
        // fretboard box of the next dialog.
        RegisterHiddenSettings(settings);
        SetSettingsApp(&settings);
        // A page handed over by an earlier scan or image window would open with the dialog.
        g_strRecognitionImage.Empty();
    }
    void TearDown() override
    {
        // The dialog goes first, while the settings it stores its options in are still current.
        // The settings pointer is cleared next, before the member it points to is destroyed with
        // the fixture.
        dialog.reset();
        SetSettingsApp(nullptr);
        OwnProfileTest::TearDown();
    }
    // Makes the window without a modal loop, so a test can call the handlers directly and look at
    // the controls between calls. A second call destroys the earlier dialog, and references
    // returned before then dangle. The result list is not emptied here, so entries from an earlier
    // dialog remain in it.
    CRecognitionDlg& Open()
    {
        dialog = std::make_unique<CRecognitionDlg>();
        dialog->m_pRecogList = &result;
        EXPECT_TRUE(dialog->Create(CRecognitionDlg::IDD));
        return *dialog;
    }
    // Gives the rows as the list shows them, not the paths behind them; the path and page number
    // are in the row items.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < dialog->m_listFiles.GetCount(); ++i) {
            CString text;
            dialog->m_listFiles.GetText(i, text);
            rows.emplace_back(text.GetString());
        }
        return rows;
    }
    // The id must belong to a control of the dialog, since the window returned for it is used
    // without a null check.
    bool Enabled(int nId) { return dialog->GetDlgItem(nId)->IsWindowEnabled() != FALSE; }
    // Looks a control up by its Qt object name. A wrong name or widget type gives null, which the
    // callers dereference.
    template <class W> W* Control(const char* name)
    {
        return dialog->GetDialogWidget()->findChild<W*>(QString::fromLatin1(name));
    }
    void Select(std::initializer_list<int> rows)
    {
        // Index -1 addresses all rows at once, so the selection starts out empty and ends up as
        // exactly the rows passed in.
        dialog->m_listFiles.SetSel(-1, FALSE);
        for (int row : rows)
            dialog->m_listFiles.SetSel(row, TRUE);
        // Selecting rows from code sends no selection notification, so the buttons would keep
        // their former state without this call.
        dialog->UpdateControls();
    }
    // A three-page TIFF of engraved pages written by the dialog itself.
    QString ThreePageTiff(const QString& folder)
    {
        // A separate dialog does the writing, so the fixture's dialog and its rows stay untouched
        // even if it is already open. The pages go in as melody, piano and quartet, and become
        // pages 1, 2 and 3 of the file.
        CRecognitionDlg writer;
        EXPECT_TRUE(writer.Create(CRecognitionDlg::IDD));
        for (const char* page : { "melody.tif", "piano.tif", "quartet.tif" })
            EXPECT_EQ(writer.AddFile(Utf8(EngravedPage(page))), 1);
        const QString path = QDir(folder).filePath("three.tif");
        EXPECT_TRUE(writer.SaveAllPages(Utf8(path), 0x40028));
        return path;
    }

    IPropertiesOwner settings;
    // The dialog keeps a pointer to this list, so the list is declared before it and is destroyed
    // after it.
    CRecogList result;
    std::unique_ptr<CRecognitionDlg> dialog;
};

TEST_F(RecognitionDlgTest, RowsOfFilesAndTheButtonsTheyEnable)
{
    QTemporaryDir dir;
    CRecognitionDlg& dlg = Open();
    EXPECT_FALSE(Enabled(IDOK));
    EXPECT_FALSE(Enabled(1028));
    EXPECT_TRUE(Control<QLabel>("previewLabel")->isHidden());
    EXPECT_TRUE(Control<QPushButton>("groupToScorePartButton")->isHidden());

    EXPECT_EQ(dlg.AddFile(Utf8(EngravedPage("melody.tif"))), 1);
    EXPECT_EQ(dlg.AddFile(Utf8(ThreePageTiff(dir.path()))), 3);
    // A file with one page is listed by its name alone; a file with several gets a row for each
    // page, with the page number after the name.
    const std::vector<std::string> expected { "melody.tif", "three.tif p  1", "three.tif p  2",
        "three.tif p  3" };
    EXPECT_EQ(Rows(), expected);
    dlg.UpdateControls();
    EXPECT_TRUE(Enabled(IDOK)) << "a list of pages only";
    EXPECT_TRUE(Enabled(1028));

    Select({ 0 });
    EXPECT_FALSE(Enabled(1026)) << "Move Up with row 0 selected";
    EXPECT_TRUE(Enabled(1027));
    // The handler is called although its button is disabled, so it has to leave the top row in
    // place by itself.
    dlg.OnMoveUp();
    EXPECT_EQ(Rows(), expected);
    // The two rows move as a block past the row below them: melody, p1, p2, p3 becomes p2, melody,
    // p1, p3, and the selection moves from rows 0 and 1 to rows 1 and 2.
    Select({ 0, 1 });
    dlg.OnMoveDown();
    EXPECT_EQ(Rows(),
        (std::vector<std::string> { "three.tif p  2", "melody.tif", "three.tif p  1", "three.tif p  3" }));
    EXPECT_EQ(dlg.GetSelectedRows(), (std::vector<int> { 1, 2 })) << "the moved rows stay selected";
    Select({ 3 });
    EXPECT_FALSE(Enabled(1027));
    // Row 3 was the last of four. With it gone, index 3 no longer exists, so the selection falls
    // back to row 2.
    dlg.OnRemoveFiles();
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(dlg.GetSelectedRows(), std::vector<int> { 2 }) << "the new last row is selected";

    // Files the image library cannot read add nothing and say why.
    QFile text(dir.filePath("notes.tif"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    // The array starts out all zero, so only the header bytes with another value are set below.
    QByteArray bmp(70, 0); // a run-length compressed bitmap
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[2] = 70;
    bmp[10] = 62;
    bmp[14] = 40;
    bmp[18] = 8;
    bmp[22] = 8;
    bmp[26] = 1;
    bmp[28] = 8;
    bmp[30] = 1; // BI_RLE8
    QFile compressed(dir.filePath("rle.bmp"));
    ASSERT_TRUE(compressed.open(QIODevice::WriteOnly));
    compressed.write(bmp);
    compressed.close();
    const struct
    {
        QString path;
        const char* message;
    } bad[] = {
        { text.fileName(), "It appears you are trying to recognize an image in unsupported format." },
        { compressed.fileName(), "Cannot open image. Quavermont does not support compressed bitmap files." },
    };
    for (const auto& b : bad) {
        // Each case gets its own closer, made before AddFile because the message box blocks that
        // call until it is answered.
        test::ModalCloser closer;
        // AddFile returns the number of rows it added, or a negative value on failure. The message
        // carries the reason and its title the full path, so the user can tell which file was
        // refused.
        EXPECT_LT(dlg.AddFile(Utf8(b.path)), 0);
        EXPECT_TRUE(closer.seenText().startsWith(b.message)) << closer.seenText().toStdString();
        EXPECT_EQ(closer.seenTitle(), b.path);
        EXPECT_EQ(Rows().size(), 3u);
    }
}

// A page handed over by the image editor or a scan is listed when the dialog opens; rows stay in the
// order they were added, never sorted by name, since that is the order the pages are read in.
TEST_F(RecognitionDlgTest, AHandedOverPageIsListedAtOpeningAndRowsKeepTheirOrder)
{
    // The page has to be set before Open, since the dialog picks it up while it is being created.
    g_strRecognitionImage = Utf8(EngravedPage("quartet.tif"));
    CRecognitionDlg& dlg = Open();
    // The variable is global and outlives this test, so it is emptied as soon as the dialog has
    // taken the page.
    g_strRecognitionImage.Empty();
    EXPECT_EQ(Rows(), std::vector<std::string> { "quartet.tif" });
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_EQ(dlg.AddFile(Utf8(EngravedPage("melody.tif"))), 1);
    EXPECT_EQ(dlg.AddFile(Utf8(EngravedPage("piano.tif"))), 1);
    // Sorting by name would put melody first and quartet last, so this order can only come from
    // the order of adding.
    EXPECT_EQ(Rows(), (std::vector<std::string> { "quartet.tif", "melody.tif", "piano.tif" }));
}

TEST_F(RecognitionDlgTest, ListAndTabNotificationsReachTheirHandlers)
{
    CRecognitionDlg& dlg = Open();
    ASSERT_EQ(dlg.AddFile(Utf8(EngravedPage("melody.tif"))), 1);
    dlg.UpdateControls();
    dlg.m_listFiles.SetSel(0, TRUE);
    EXPECT_FALSE(Enabled(1025)) << "selected without a notification yet";
    // The notification is sent by hand with the list's id, which checks that the dialog's message
    // routing leads to a handler, not just that the handler works.
    EXPECT_TRUE(dlg.OnCmdMsg(1120, LBN_SELCHANGE, nullptr, nullptr));
    EXPECT_TRUE(Enabled(1025)) << "the selection change updated the buttons";
    EXPECT_TRUE(dlg.OnCmdMsg(1120, LBN_DBLCLK, nullptr, nullptr));

    auto* pTabs = Control<QTabWidget>("tabWidget");
    {
        // With the signals blocked, switching the tab cannot reach the dialog through Qt. The
        // preview is still hidden afterwards, so the notification sent below is what shows it.
        const QSignalBlocker blocker(pTabs);
        pTabs->setCurrentIndex(0);
    }
    EXPECT_TRUE(Control<QLabel>("previewLabel")->isHidden());
    NMHDR header {};
    header.hwndFrom = pTabs;
    header.idFrom = 1167;
    header.code = UINT(TCN_SELCHANGE);
    // Starts at 1 so that the 0 checked at the end must have been written during the call. This
    // local hides the fixture's list of the same name.
    LRESULT result = 1;
    EXPECT_TRUE(dlg.OnNotify(1167, reinterpret_cast<LPARAM>(&header), &result));
    EXPECT_FALSE(Control<QLabel>("previewLabel")->isHidden()) << "the Preview tab shows the preview";
    EXPECT_EQ(result, 0);
}

TEST_F(RecognitionDlgTest, BeginRecognitionHandsPagesOrPartsToTheRun)
{
    QTemporaryDir dir;
    const QString three = ThreePageTiff(dir.path());
    {
        // Pages only: one part entry named after the first row, then the pages.
        CRecognitionDlg& dlg = Open();
        dlg.AddFile(Utf8(three));
        dlg.AddFile(Utf8(EngravedPage("melody.tif")));
        dlg.OnOK();
        // Five entries: the part entry and the four pages. The part is called "three" because the
        // first row's text is cut before its last dot, and its own group is empty because the
        // pages follow it in the flat list.
        ASSERT_EQ(result.GetCount(), 5);
        EXPECT_TRUE(result.GetAt(0)->IsGroup());
        EXPECT_STREQ(result.GetAt(0)->m_strFile.GetString(), "three");
        EXPECT_EQ(result.GetAt(0)->m_pGroup->GetCount(), 0);
        const int pages[] = { 1, 2, 3, 1 };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(result.GetAt(i + 1)->m_nPage, pages[i]);
        // The items have been handed to the run's list, so the dialog no longer lists them.
        EXPECT_EQ(dlg.m_listFiles.GetCount(), 0);
        // The list belongs to the fixture and is shared with the next block, which expects it to
        // be empty until its second OnOK.
        result.RemoveAll();
    }
    {
        // Grouping pages into parts: a mixed list cannot start; parts only hand over each part
        // entry followed by its pages.
        CRecognitionDlg& dlg = Open();
        dlg.AddFile(Utf8(three));
        dlg.AddFile(Utf8(EngravedPage("melody.tif")));
        // Selects the rows, then sends the grouping command and answers the name dialog it opens.
        // The closer is made before the command, as OnCmdMsg returns only after the dialog has
        // been closed.
        auto group = [&](std::initializer_list<int> rows, const char* name, bool expectProposal) {
            Select(rows);
            test::ModalCloser closer([&](QWidget* modal) {
                auto* edit = modal->findChild<QLineEdit*>("lineEdit");
                ASSERT_NE(edit, nullptr);
                if (expectProposal) {
                    EXPECT_EQ(edit->text(), QString("three"));
                }
                edit->setText(name);
                modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            });
            EXPECT_TRUE(dlg.OnCmdMsg(1029, 0, nullptr, nullptr)) << "reachable through its id";
            EXPECT_TRUE(closer.acted());
        };
        // Rows 0 and 2 are pages 1 and 3 of the TIFF. They are replaced by one part row at the
        // place of the first, with page 2 and melody left behind it in their old order.
        group({ 0, 2 }, "Violin", true);
        EXPECT_EQ(Rows(), (std::vector<std::string> { "PART: Violin", "three.tif p  2", "melody.tif" }));
        EXPECT_EQ(dlg.GetSelectedRows(), std::vector<int> { 0 });
        EXPECT_FALSE(Enabled(IDOK)) << "a mixed list";
        // Called directly, past the disabled button: the handler itself must refuse a list that
        // mixes parts and loose pages, and leave the result empty.
        dlg.OnOK();
        EXPECT_EQ(result.GetCount(), 0);
        // The proposal comes from the first selected row, "three.tif p  2", so it is "three" again
        // even though melody joins the same part.
        group({ 1, 2 }, "Cello", true);
        EXPECT_EQ(Rows(), (std::vector<std::string> { "PART: Violin", "PART: Cello" }));
        EXPECT_TRUE(Enabled(IDOK));
        dlg.OnOK();
        const struct
        {
            const char* file;
            // A page value of 0 marks a part entry here, since real pages count from 1. Violin is
            // followed by pages 1 and 3, Cello by page 2 and melody, which makes six entries.
            int page;
        } expected[] = { { "Violin", 0 }, { "three.tif", 1 }, { "three.tif", 3 }, { "Cello", 0 },
            { "three.tif", 2 }, { "melody.tif", 1 } };
        ASSERT_EQ(result.GetCount(), 6);
        for (int i = 0; i < 6; ++i) {
            const CRecogItem* pItem = result.GetAt(i);
            // Only the end is compared, because a page entry may hold the path of its file while a
            // part entry holds just the name.
            EXPECT_TRUE(QString(pItem->m_strFile.GetString()).endsWith(expected[i].file)) << i;
            EXPECT_EQ(pItem->m_nPage, expected[i].page) << i;
            EXPECT_EQ(pItem->IsGroup(), expected[i].page == 0) << i;
            if (pItem->IsGroup()) {
                EXPECT_EQ(pItem->m_pGroup->GetCount(), 0) << "the pages now belong to the run's list";
            }
        }
    }
}

TEST_F(RecognitionDlgTest, GroupingProposesTheNameBeforeTheLastDotAndTakesAnEmptyName)
{
    QTemporaryDir dir;
    const QString dotted = dir.filePath("op.12.tif");
    const QString plain = dir.filePath("solo");
    ASSERT_TRUE(QFile::copy(EngravedPage("melody.tif"), dotted));
    // The copy has no extension, so AddFile must recognize the TIFF by its content for the row to
    // appear.
    ASSERT_TRUE(QFile::copy(EngravedPage("melody.tif"), plain));
    CRecognitionDlg& dlg = Open();
    ASSERT_EQ(dlg.AddFile(Utf8(dotted)), 1);
    ASSERT_EQ(dlg.AddFile(Utf8(plain)), 1);
    const struct
    {
        int row;
        QString proposal;
        QString name;
        const char* partRow;
    } cases[] = {
        { 1, "solo", "", "PART: " }, // no dot: the text as it is; an empty name is taken
        { 0, "op.12", "op.12", "PART: op.12" }, // only the last dot counts
    };
    for (const auto& c : cases) {
        Select({ c.row });
        QString proposal;
        test::ModalCloser closer([&](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>("lineEdit");
            ASSERT_NE(edit, nullptr);
            proposal = edit->text();
            edit->setText(c.name);
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        // Runs the whole name dialog. The closer stores the proposed text before overwriting it,
        // and the comparison follows once the dialog has closed.
        dlg.OnCmdMsg(1029, 0, nullptr, nullptr);
        EXPECT_EQ(proposal, c.proposal);
        EXPECT_EQ(Rows()[std::size_t(c.row)], std::string(c.partRow));
    }
}

TEST_F(RecognitionDlgTest, OptionsRoundTripThroughTheirSettings)
{
    CRecognitionDlg& first = Open();
    EXPECT_TRUE(Control<QCheckBox>("tupletsCheckBox")->isChecked()); // defaults
    EXPECT_EQ(Control<QComboBox>("voicesComboBox")->currentIndex(), 1);
    EXPECT_FALSE(Control<QComboBox>("fretboardComboBox")->isEnabled()) << "no fretboard strings set";
    EXPECT_FALSE(Control<QLabel>("fretboardLabel")->isEnabled());
    EXPECT_FALSE(Enabled(1042)) << "fingerings follow Text";
    EXPECT_TRUE(Enabled(2127)) << "triplets follow Tuplets";
    EXPECT_EQ(Control<QComboBox>("dictionaryComboBox")->currentText(), QString("No Dictionary"));
    // A click is used for the two boxes that other controls depend on, since it also emits the
    // clicked signal as a user's click does; setChecked emits only toggled.
    Control<QCheckBox>("textCheckBox")->click();
    Control<QCheckBox>("tupletsCheckBox")->click();
    EXPECT_TRUE(Enabled(1042));
    EXPECT_FALSE(Enabled(2127));
    Control<QCheckBox>("checkSupressFingerings")->setChecked(true);
    Control<QCheckBox>("ossiasCheckBox")->setChecked(true);
    Control<QComboBox>("voicesComboBox")->setCurrentIndex(4);
    Control<QComboBox>("linkingComboBox")->setCurrentIndex(1);
    // Cancel stores the options too: it gives up the recognition, not the choices made in the
    // dialog.
    first.OnCancel();
    EXPECT_TRUE(settings.GetHiddenBool(515));
    EXPECT_FALSE(settings.GetHiddenBool(517));
    EXPECT_TRUE(settings.GetHiddenBool(8391));
    EXPECT_TRUE(settings.GetHiddenBool(529));
    EXPECT_EQ(settings.GetHiddenInt(525), 4);
    EXPECT_EQ(settings.GetHiddenInt(524), 1);
    EXPECT_EQ(settings.GetHiddenInt(513), 0) << "not saved while below 1";

    // Set between the two dialogs, so that the second one opens with a string count and enables
    // the fretboard box that was disabled in the first.
    settings.SetHiddenInt(513, 5);
    // This destroys the first dialog, and the reference to it must not be used from here on.
    Open();
    EXPECT_TRUE(Control<QCheckBox>("textCheckBox")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>("tupletsCheckBox")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>("ossiasCheckBox")->isChecked());
    EXPECT_EQ(Control<QComboBox>("voicesComboBox")->currentIndex(), 4);
    EXPECT_EQ(Control<QComboBox>("fretboardComboBox")->currentText(), QString("5"));
    EXPECT_TRUE(Control<QComboBox>("fretboardComboBox")->isEnabled());
    Control<QComboBox>("fretboardComboBox")->setCurrentText("8");
    // With no rows there is nothing to recognize, so OnOK neither closes the dialog nor stores the
    // new choice: the setting stays 5 until OnCancel makes it 8.
    dialog->OnOK(); // an empty list stays open, but the options are kept only on closing
    EXPECT_EQ(settings.GetHiddenInt(513), 5);
    dialog->OnCancel();
    EXPECT_EQ(settings.GetHiddenInt(513), 8);
}

TEST_F(RecognitionDlgTest, SaveAsReplacesAnExistingFileWithAllPages)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("book.tif");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old file");
    old.close();
    CRecognitionDlg& dlg = Open();
    for (const char* page : { "melody.tif", "piano.tif", "duet.tif" })
        dlg.AddFile(Utf8(EngravedPage(page)));
    // Accepts the name book.tiff while the file on disk is book.tif. The checks below find only
    // book.tif, so the dialog must settle on that extension before writing, and the existing file
    // is the one replaced.
    test::ModalCloser closer([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        files->selectNameFilter("Tiff Uncompressed (*.tif *.tiff)");
        test::ModalCloser::acceptFile(files, dir.filePath("book.tiff"));
    });
    dlg.OnSaveAs();
    ASSERT_TRUE(closer.acted());
    // After a successful save the rows stand for the pages of the new file, no longer for the
    // three files they came from.
    EXPECT_EQ(Rows(), (std::vector<std::string> { "book.tif p  1", "book.tif p  2", "book.tif p  3" }));
    const QString info = PagesTiffInfo(target);
    EXPECT_EQ(info.count("TIFF Directory"), 3) << info.toStdString();
    EXPECT_EQ(info.count("Compression Scheme: None"), 3);
    // A single entry shows that neither a book.tiff nor a temporary file was left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "book.tif" });
    // The pages read back as they were.
    CGear saved;
    CGear original;
    // LoadPage counts pages from 1 and returns 0 on success. Piano was added second, so page 2 of
    // the saved file must match page 1 of the original.
    ASSERT_EQ(saved.LoadPage(target.toUtf8().constData(), 2, 0, ImgMemoryBudgetBytes()), 0);
    ASSERT_EQ(
        original.LoadPage(EngravedPage("piano.tif").toUtf8().constData(), 1, 0, ImgMemoryBudgetBytes()), 0);
    const BITMAPINFOHEADER* a = saved.GetImageHeader();
    const BITMAPINFOHEADER* b = original.GetImageHeader();
    // Width and height are asserted before the pixels are compared, because memcmp reads the saved
    // page's image size from both buffers and must not run past the end of a smaller one.
    ASSERT_EQ(a->biWidth, b->biWidth);
    ASSERT_EQ(a->biHeight, b->biHeight);
    EXPECT_EQ(std::memcmp(saved.GetBits(), original.GetBits(), std::size_t(a->biSizeImage)), 0);

    // A page that cannot be loaded fails the save: the rows and the old file stay.
    const QByteArray before = [&] {
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QString gone = dir.filePath("gone.tif");
    ASSERT_TRUE(QFile::copy(EngravedPage("melody.tif"), gone));
    dlg.AddFile(Utf8(gone));
    // Removed only after it was listed, so the row exists but its page can no longer be loaded
    // when the save reaches it.
    QFile::remove(gone);
    test::ModalCloser failed;
    // The first three rows are read from the very file being saved to, so the target must stay
    // intact until the new pages are complete.
    EXPECT_FALSE(dlg.SaveAllPages(Utf8(target), 0x40028));
    EXPECT_TRUE(failed.seenText().contains("gone.tif")) << failed.seenText().toStdString();
    EXPECT_EQ(Rows().size(), 4u);
    QFile after(target);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_TRUE(after.readAll() == before);
}

// Saving over a file writes a new file and renames it over the old one: a reader that holds the old file
// still reads it whole, and a write that fails part-way leaves the old file as it was and no stray file.
TEST_F(RecognitionDlgTest, SaveAsOverAFileReplacesItOnlyWhenEveryPageIsWritten)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("book.tif");
    const QByteArray oldBytes(64 * 1024, 'x');
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(oldBytes);
    }
    // Group read is set on purpose as a mark: the file that replaces this one must carry the same
    // permissions, which is checked at the end.
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    CRecognitionDlg& dlg = Open();
    for (const char* page : { "melody.tif", "piano.tif" })
        dlg.AddFile(Utf8(EngravedPage(page)));

    // The file system refuses to grow any file past a few bytes: the pages cannot be written.
    struct rlimit saved
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file size limit raises SIGXFSZ, whose default action ends the process.
    // Ignored, it lets the write fail with an error that the dialog can report.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    tight.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The result is kept and checked only after the limit is restored. A failing ASSERT in between
    // would leave the test function early, with the limit still applying to the whole test
    // program.
    bool bSaved = true;
    {
        test::ModalCloser failed;
        bSaved = dlg.SaveAllPages(Utf8(target), 0x28);
        EXPECT_TRUE(failed.seenText().contains("book.tif")) << failed.seenText().toStdString();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(bSaved);
    {
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll() == oldBytes);
    }
    // The failed save must also clean up after itself: the partly written new file may not remain
    // beside the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "book.tif" });

    // Opened before the save, so it refers to the old file itself and not to its name. After the
    // rename it still reads the 64 KB of old bytes, where writing in place would have shown it the
    // new ones.
    QFile reader(target);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(dlg.SaveAllPages(Utf8(target), 0x40028));
    EXPECT_TRUE(reader.readAll() == oldBytes);
    EXPECT_EQ(PagesTiffInfo(target).count("TIFF Directory"), 2);
    // Qt also reports the current user's rights in further flags, so the value is masked first.
    // ReadOther is part of the mask to show that the new file is not opened up to everyone.
    EXPECT_EQ(QFile::permissions(target)
            & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "book.tif" });
}

#ifdef QM_PDF_CONVERTER_FROM_TESTS
TEST_F(RecognitionDlgTest, AnAddedPdfIsConvertedAndListed)
{
    SetPdfConverterFolder(QCoreApplication::applicationDirPath() + "/" QM_PDF_CONVERTER_FROM_TESTS);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("three pages.pdf");
    ASSERT_TRUE(QFile::copy(test::testDataPath("../imageeditor/tests/data/threepages.pdf"), pdf));
    CRecognitionDlg& dlg = Open();
    // Set up before AddFile, which converts the file and asks the question before it returns.
    AnswerModalTitled question("Open in Image Editor", [](QWidget* modal) {
        // Keep the pages in the list, and ask again next time.
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(dlg.AddFile(Utf8(pdf)), 3);
    EXPECT_TRUE(question.acted);
    // The rows carry the name of the converted TIFF, not of the PDF, and the space in the name has
    // to survive the conversion.
    EXPECT_EQ(Rows(),
        (std::vector<std::string> {
            "three pages.tif p  1", "three pages.tif p  2", "three pages.tif p  3" }));
    EXPECT_TRUE(QString(dlg.GetRowItem(0)->m_strFile.GetString()).endsWith("three pages.tif"));
    EXPECT_TRUE(settings.GetHiddenBool(545));
    EXPECT_FALSE(settings.GetHiddenBool(544));
    SetPdfConverterFolder(QString());
}
#endif

TEST_F(RecognitionDlgTest, BeginRecognitionOnAThreePageTiffGivesTheirSystems)
{
    QTemporaryDir dir;
    const QString three = ThreePageTiff(dir.path());
    CRecognitionDlg& dlg = Open();
    dlg.AddFile(Utf8(three));
    dlg.OnOK();
    // One part entry and the three pages.
    ASSERT_EQ(result.GetCount(), 4);

    CStandaloneScoreDocument document;
    CScore score;
    // Score and document are linked in both directions before the manager gets the score. All
    // three are locals, and the manager, declared last, is destroyed first.
    score.SetOwner(&document);
    document.SetScore(&score);
    CRecogManager manager(&score, &result, 0);
    manager.SetThreadCount(2);
    ASSERT_EQ(manager.Run(nullptr), 1);
    ASSERT_EQ(score.GetPartCount(), 1);
    CPart* pPart = score.GetPart(0);
    // The engraved pages hold 6, 4 and 2 systems, each of several bar columns.
    TRecogSummary summary;
    ASSERT_TRUE(manager.GetSummary(&summary));
    // The summary counts systems as printed on the pages, 6 + 4 + 2 = 12, while the part's system
    // manager counts more, since each printed system holds several bar columns.
    EXPECT_EQ(summary.nSystems, 12u);
    EXPECT_GT(pPart->GetSystemManager()->GetSystemCount(), 12);
    for (int i = 0; i < 3; ++i) {
        CString path;
        int page = 0;
        // The run's list counts pages from 1, but the part stores them from 0, so page 1 of the
        // TIFF comes back as 0.
        ASSERT_TRUE(pPart->GetImage(i, path, page));
        EXPECT_EQ(QString(path.GetString()), three);
        EXPECT_EQ(page, i) << "pages counted from 0";
    }
}

// ---- The dialogs the recognition dialog asks through ----

TEST(CheckedMessageBox, ButtonsAndCheckStateByType)
{
    struct Case
    {
        UINT type;
        QDialogButtonBox::StandardButton press;
        const char* caption;
        int result;
    };
    // The box uses the same two standard buttons for each type and changes only their captions and
    // results: with MB_YESNO, Ok reads "Yes" and returns IDYES, and Cancel reads "No" and returns
    // IDNO.
    const Case cases[] = {
        { MB_YESNO | MB_ICONQUESTION, QDialogButtonBox::Ok, "Yes", IDYES },
        { MB_YESNO | MB_ICONQUESTION, QDialogButtonBox::Cancel, "No", IDNO },
        { MB_OKCANCEL, QDialogButtonBox::Cancel, "Cancel", IDCANCEL },
        { MB_OK, QDialogButtonBox::Ok, "OK", IDOK },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        CCheckedMessageBox box;
        test::ModalCloser closer([&](QWidget* modal) {
            auto* check = modal->findChild<QCheckBox*>("checkBox1");
            EXPECT_EQ(check->text(), QString("Do not ask"));
            check->setChecked(true);
            QPushButton* button = modal->findChild<QDialogButtonBox*>("buttonBox")->button(c.press);
            EXPECT_EQ(button->text(), QString(c.caption));
            EXPECT_EQ(modal->findChild<QPushButton*>("pushButton1")->isHidden(), true);
            // A plain MB_OK box keeps its Cancel button but hides it, so it must be looked up and
            // tested for being hidden, not for being absent.
            if (c.type == MB_OK) {
                EXPECT_TRUE(modal->findChild<QDialogButtonBox*>("buttonBox")
                                ->button(QDialogButtonBox::Cancel)
                                ->isHidden());
            }
            button->click();
        });
        EXPECT_EQ(box.DoMessageBox("Title", "Text", "Do not ask", c.type, 0), c.result);
        EXPECT_EQ(closer.seenTitle(), QString("Title"));
        // The check state is passed on whichever button closes the box, so a "Do not ask" given
        // together with No or Cancel still counts.
        EXPECT_EQ(box.m_nCheck, 1);
    }
    // Run without DoMessageBox, the box has no text or type to show, and DoModal gives -1.
    CCheckedMessageBox unprepared;
    EXPECT_EQ(unprepared.DoModal(), -1);
}

using PartNameDlgTest = test::OwnProfileTest; // the length message needs the application

TEST_F(PartNameDlgTest, NamesUpToSixtyFourCharacters)
{
    // The lengths sit at the borders: 0 shows that an empty name is accepted, 64 is the longest
    // one allowed, and 65 is the first refused.
    for (int length : { 0, 64, 65 }) {
        SCOPED_TRACE(length);
        CPartNameDlg dialog;
        // Held outside the closer's action, so the text it has seen can still be read after the
        // name dialog is gone.
        std::unique_ptr<test::ModalCloser> message;
        test::ModalCloser closer([&](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>("lineEdit");
            edit->setText(QString(length, QChar('a')));
            // The length message runs its own modal loop inside the click.
            message = std::make_unique<test::ModalCloser>();
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            // A refused name leaves the dialog open with the text cut from 65 to 64 characters, so
            // a second click, on Cancel, is needed to end it.
            if (length > 64) {
                EXPECT_EQ(edit->text().size(), 64) << "cut to the limit";
                modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
            }
        });
        EXPECT_EQ(dialog.DoModal(), length > 64 ? IDCANCEL : IDOK);
        ASSERT_NE(message, nullptr);
        // For lengths 0 and 64 no message appears, and the closer has seen no text.
        EXPECT_EQ(message->seenText(),
            length > 64 ? QString("Please enter text shorter than 64 characters") : QString());
        if (length <= 64) {
            EXPECT_EQ(dialog.m_strName.ToQString().size(), length);
        }
    }
}

} // namespace
} // namespace qm
