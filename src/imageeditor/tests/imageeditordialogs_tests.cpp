// The image editor's dialogs on the offscreen platform: rotate, threshold (and the image
// library's threshold question), associated image not found and image information.
#include "imageeditor/imageassociatenotfounddlg.h"
#include "imageeditor/imageinfodlg.h"
#include "imageeditor/rotatedlg.h"
#include "imageeditor/thresholddlg.h"

#include "imaging/imagebudget.h"
#include "imaging/imagelib.h"
#include "imaging/tifffile.h"
#include "settings/hiddensettings.h"
#include "settings/propertiesowner.h"

#include "modalcloser.h"
#include "ownprofiletest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>

namespace qm {
namespace {

// Runs the action on the dialog's window once it shows, then presses the button of the box.
void DialogsPress(QWidget* pModal, QDialogButtonBox::StandardButton button)
{
    // A window without a box of this name, or a box without that button, is left as it is: nothing
    // is clicked and no failure is reported from here.
    if (auto* pBox = pModal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        if (QPushButton* pButton = pBox->button(button))
            pButton->click();
}

// Searches all descendants by type and object name and gives null when none matches. Several
// callers use the result at once, so the names they pass have to match the object names of the
// dialogs' widgets.
template <class T> T* DialogsChild(QWidget* pModal, const char* lpszName)
{
    return pModal->findChild<T*>(QString::fromLatin1(lpszName));
}

// A missing label reads as a null string, which compares equal to the text of an empty label; a
// check for empty text therefore cannot tell the two apart.
QString DialogsLabel(QWidget* pModal, const char* lpszName)
{
    auto* pLabel = DialogsChild<QLabel>(pModal, lpszName);
    return pLabel ? pLabel->text() : QString();
}

// Gives the dialogs a settings owner for the length of one test. The owner is a member, so the
// pointer handed to SetSettingsApp has to be withdrawn before the fixture is destroyed.
class ImageEditorDialogsTest : public test::OwnProfileTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first here and last in TearDown, so this fixture's settings are in
        // force only inside the base's profile.
        OwnProfileTest::SetUp();
        RegisterHiddenSettings(settings);
        SetSettingsApp(&settings);
    }
    void TearDown() override
    {
        // Withdrawn first, while the settings object still exists, so that nothing reached by the
        // base's teardown can look it up.
        SetSettingsApp(nullptr);
        OwnProfileTest::TearDown();
    }

    IPropertiesOwner settings;
};

TEST_F(ImageEditorDialogsTest, RotateDialogGivesItsAngleAndMode)
{
    // The edit runs while the dialog is open. The expected values differ from the opening state,
    // 45 degrees and expand, in at most one field, so a case also shows that the other field was
    // left alone.
    const struct
    {
        const char* lpszCase;
        std::function<void(QWidget*)> edit;
        double dAngle;
        int nMode;
    } cases[] = {
        { "untouched", [](QWidget*) {}, 45.0, CRotateDlg::kModeExpand },
        { "clip", [](QWidget* w) { DialogsChild<QRadioButton>(w, "radioButtonClip")->click(); }, 45.0,
            CRotateDlg::kModeClip },
        { "typed angle", [](QWidget* w) { DialogsChild<QLineEdit>(w, "lineEdit")->setText("-2.5"); }, -2.5,
            CRotateDlg::kModeExpand },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lpszCase);
        CRotateDlg dialog;
        QString title;
        // Set up before DoModal because that call does not return until the dialog ends; the
        // action runs inside it and hands its findings out through the captured references.
        test::ModalCloser closer([&](QWidget* w) {
            title = w->windowTitle();
            // Checked before the edit, so that the opening values are tested in all three cases
            // and the "untouched" case is known to return them unchanged.
            EXPECT_DOUBLE_EQ(DialogsChild<QLineEdit>(w, "lineEdit")->text().toDouble(), 45.0);
            EXPECT_TRUE(DialogsChild<QRadioButton>(w, "radioButtonExpand")->isChecked());
            c.edit(w);
            DialogsPress(w, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(title, "Rotate");
        EXPECT_DOUBLE_EQ(dialog.m_dAngle, c.dAngle);
        EXPECT_EQ(dialog.m_nMode, c.nMode);
    }
}

TEST_F(ImageEditorDialogsTest, ThresholdDialogShowsThePercentOfItsLevel)
{
    // The expected texts fit level * 100 / 255 in whole percent: 128 gives 50.2 and shows 50%,
    // while 1 gives 0.4 and shows 0%, the same as level 0.
    const struct
    {
        int nLevel;
        const char* lpszPercent;
    } cases[] = { { 128, "50%" }, { 255, "100%" }, { 1, "0%" }, { 0, "0%" } };
    for (const auto& c : cases) {
        CThresholdDlg dialog;
        dialog.m_nThreshold = c.nLevel;
        QString shown;
        bool bDescriptionShown = false;
        test::ModalCloser closer([&](QWidget* w) {
            shown = DialogsLabel(w, "percentLabel");
            // isHidden tells whether the label itself was hidden, whatever the state of its
            // parents, so the answer does not depend on when the window is painted.
            bDescriptionShown = !DialogsChild<QLabel>(w, "descriptionLabel")->isHidden();
            DialogsPress(w, QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(shown, c.lpszPercent) << c.nLevel;
        EXPECT_TRUE(bDescriptionShown);
    }
    // The slider moving updates the percentage; the hidden description stays hidden.
    CThresholdDlg dialog;
    // Called before DoModal; the action below then checks that opening the dialog has not brought
    // the label back.
    dialog.HideDescription();
    QString moved;
    bool bDescriptionHidden = false;
    test::ModalCloser closer([&](QWidget* w) {
        // setValue emits its signal before it returns, so the label can be read on the next line.
        // Level 51 is exactly 20 percent of 255.
        DialogsChild<QSlider>(w, "slider")->setValue(51);
        moved = DialogsLabel(w, "percentLabel");
        bDescriptionHidden = DialogsChild<QLabel>(w, "descriptionLabel")->isHidden();
        DialogsPress(w, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(moved, "20%");
    EXPECT_TRUE(bDescriptionHidden);
    EXPECT_EQ(dialog.m_nThreshold, 51);
}

TEST_F(ImageEditorDialogsTest, AskThresholdAnswersTheSliderOnlyOnOk)
{
    // The slider is moved to 200 in all three cases. An answer of 170, the level passed in,
    // therefore means that the moved slider was dropped, as happens for Cancel and for the preview
    // button.
    const struct
    {
        const char* lpszCase;
        QDialogButtonBox::StandardButton button;
        int nExpected;
    } cases[] = {
        { "cancel", QDialogButtonBox::Cancel, 170 },
        { "preview", QDialogButtonBox::Apply, 170 },
        { "ok", QDialogButtonBox::Ok, 200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lpszCase);
        bool bCheckBoxHidden = false;
        QString previewText;
        test::ModalCloser closer([&](QWidget* w) {
            bCheckBoxHidden = DialogsChild<QCheckBox>(w, "applyToAllCheckBox")->isHidden();
            previewText
                = DialogsChild<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Apply)->text();
            DialogsChild<QSlider>(w, "slider")->setValue(200);
            DialogsPress(w, c.button);
        });
        EXPECT_EQ(AskThreshold(170), c.nExpected);
        // Without this check the "cancel" and "preview" cases would also pass if no window had
        // come up and the level had simply been handed back.
        EXPECT_TRUE(closer.acted());
        EXPECT_TRUE(bCheckBoxHidden);
        EXPECT_EQ(previewText, "Preview");
    }
    // Off the GUI thread the question is answered without a window.
    EXPECT_EQ(std::async(std::launch::async, [] { return AskThreshold(99); }).get(), 99);
}

TEST_F(ImageEditorDialogsTest, ThresholdDialogShownAgainAfterPreviewOpensWhereItWas)
{
    // One dialog object is shown twice: the level and the window rectangle it stores at the first
    // closing are what the second showing opens with.
    CThresholdDlg dialog;
    dialog.m_nThreshold = 90;
    QPoint placed;
    test::ModalCloser first([&](QWidget* w) {
        // The shift takes the window away from its default place, so that finding it there again
        // cannot be chance. The position is read back rather than computed, in case the platform
        // adjusts the move.
        w->move(w->pos() + QPoint(37, 23));
        placed = w->pos();
        DialogsChild<QSlider>(w, "slider")->setValue(140);
        DialogsPress(w, QDialogButtonBox::Apply);
    });
    EXPECT_EQ(dialog.DoModal(), int(CThresholdDlg::IDC_PREVIEW));
    EXPECT_EQ(dialog.m_nThreshold, 140);
    EXPECT_FALSE(dialog.m_rcWindow.IsRectEmpty());
    QPoint reopened;
    // -1 is no level, so the final comparison fails if the second action never ran.
    int nSlider = -1;
    test::ModalCloser second([&](QWidget* w) {
        reopened = w->pos();
        nSlider = DialogsChild<QSlider>(w, "slider")->value();
        DialogsPress(w, QDialogButtonBox::Cancel);
    });
    dialog.DoModal();
    EXPECT_EQ(reopened, placed);
    EXPECT_EQ(nSlider, 140);
}

TEST_F(ImageEditorDialogsTest, AssociatedImageDialogTakesTheCheckedChoiceOnlyOnOk)
{
    // Choice 2 is what the dialog opens with. The "closed" case clicks the search button, which
    // would give 0, and still expects 2: a click counts only once OK is pressed.
    const struct
    {
        const char* lpszCase;
        const char* lpszButton; // null: untouched
        bool bClose;
        INT_PTR nResult;
        int nChoice;
    } cases[] = {
        { "untouched", nullptr, false, IDOK, 2 },
        { "search", "radioButtonSearch", false, IDOK, 0 },
        { "open", "radioButtonOpen", false, IDOK, 1 },
        { "closed", "radioButtonSearch", true, IDCANCEL, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lpszCase);
        CImageAssociateNotFoundDlg dialog;
        QString openText;
        test::ModalCloser closer([&](QWidget* w) {
            openText = DialogsChild<QRadioButton>(w, "radioButtonOpen")->text();
            if (c.lpszButton)
                DialogsChild<QRadioButton>(w, c.lpszButton)->click();
            if (c.bClose)
                w->close();
            else
                DialogsPress(w, QDialogButtonBox::Ok);
        });
        const INT_PTR nResult = dialog.DoModal();
        // Compares just OK against not OK, so the exact code that closing the window returns is
        // left open.
        EXPECT_EQ(nResult == IDOK, c.nResult == IDOK);
        EXPECT_EQ(dialog.GetChoice(), c.nChoice);
        EXPECT_EQ(openText, "Open \"View > Associate Image Files\"");
    }
}

TEST_F(ImageEditorDialogsTest, ImageInformationSplitsThePath)
{
    // The last dot splits off the type, which is shown in capitals: "Page.scan.tif" gives
    // "Page.scan" and "TIF". A leading dot belongs to the name, and a path without a slash has an
    // empty folder.
    const struct
    {
        const char* lpszPath;
        const char* lpszTitle;
        const char* lpszType;
        const char* lpszFolder;
    } cases[] = {
        { "/scans/Page.scan.tif", "Page.scan", "TIF", "/scans" },
        { "Page.scan.tif", "Page.scan", "TIF", "" },
        { "/scans/noext", "noext", "", "/scans" },
        { "/scans/.hidden", ".hidden", "", "/scans" },
    };
    for (const auto& c : cases) {
        // The dialog is never shown here; SetFile alone fills the members that are checked.
        CImageInfoDlg dialog;
        dialog.SetFile(c.lpszPath, 3);
        EXPECT_STREQ(dialog.m_strTitle.GetString(), c.lpszTitle) << c.lpszPath;
        EXPECT_STREQ(dialog.m_strType.GetString(), c.lpszType) << c.lpszPath;
        EXPECT_STREQ(dialog.m_strFolder.GetString(), c.lpszFolder) << c.lpszPath;
        EXPECT_EQ(dialog.m_nPage, 3);
    }
}

// The information on a page of a file: the page asked for, nothing for a page the file lacks, and
// a message instead of decoding pages larger than the budget of an opened image file.
TEST_F(ImageEditorDialogsTest, FileInformationShowsTheAskedPageWithinTheMemoryBudget)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = folder.filePath("pages.tif").toUtf8();
    TImageList* pList = ImgListNew();
    // Three different widths let the shown width tell which page was read. At one bit a pixel the
    // last page takes 500 bytes a row, 1,500,000 bytes over 3000 rows, while the first two stay
    // far below a megabyte.
    for (int nWidth : { 40, 48, 4000 }) {
        // ImgNewBlank takes the height before the width, whereas ImgFillRect below takes the width
        // before the height.
        TImage* pPage = ImgNewBlank(3000, nWidth);
        ImgFillRect(pPage, 0, 0, nWidth, 3000, 0);
        AddImage(pList, pPage);
        std::free(pPage); // the list holds its block
    }
    ASSERT_EQ(ImgSavePages(path.constData(), pList, IMG_KIND_TIFF_G4), IMG_OK);
    ImgListFree(pList);
    settings.SetHiddenInt(kImageMemoryBudgetSetting, 1);

    // The file has pages 0 to 2. Pages 3 and -1 lie just outside on either side and must bring up
    // neither a dialog nor a message.
    const struct
    {
        int nPage;
        const char* lpszWidth; // shown in the dialog; null: no dialog
        bool bTooLarge;
    } cases[] = {
        { 0, "40", false },
        { 1, "48", false },
        { 2, nullptr, true }, // a third page of 1.5 MB over a budget of 1 MB
        { 3, nullptr, false },
        { -1, nullptr, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nPage);
        QString width;
        QString message;
        test::ModalCloser closer([&](QWidget* w) {
            // The refusal arrives as a message box, which has no width label; it is recognised by
            // its type and accepted before the dialog's widgets are looked for.
            if (auto* pBox = qobject_cast<QMessageBox*>(w)) {
                message = pBox->text();
                pBox->accept();
                return;
            }
            width = DialogsLabel(w, "labelWidth");
            DialogsPress(w, QDialogButtonBox::Ok);
        });
        ShowImageFileInfo(path.constData(), c.nPage);
        EXPECT_EQ(width, c.lpszWidth ? QString(c.lpszWidth) : QString());
        EXPECT_EQ(message.contains("too large"), c.bTooLarge) << message.toStdString();
        // A window is expected for the first three cases, the dialog twice and the message once,
        // and none for the two pages outside the file.
        EXPECT_EQ(closer.acted(), c.lpszWidth != nullptr || c.bTooLarge);
    }
    settings.SetHiddenInt(kImageMemoryBudgetSetting, 2048);
}

TEST_F(ImageEditorDialogsTest, ImageInformationShowsFiguresInTheChosenUnitAndKeepsItOnOkOnly)
{
    TImage* pPage = ImgNewBlank(3508, 2480);
    ASSERT_NE(pPage, nullptr);
    // 11811 pixels per metre are 300 to the inch (11811 * 0.0254 = 299.999) and 11.8 to the
    // millimetre, which is shown as 12.
    ImgSetXResolution(pPage, 11811);
    ImgSetYResolution(pPage, 11811);
    // The fields are filled by position, both in read and in the table below, so their order must
    // stay the same in all three places.
    struct Figures
    {
        QString bits, width, height, xres, yres, sizeUnit, resUnit, title;
    };
    const auto read = [](QWidget* w) {
        return Figures { DialogsLabel(w, "labelBitsPerPixel"), DialogsLabel(w, "labelWidth"),
            DialogsLabel(w, "labelHeight"), DialogsLabel(w, "labelHorizontalResolution"),
            DialogsLabel(w, "labelVerticalResolution"), DialogsLabel(w, "labelWidthUnit"),
            DialogsLabel(w, "labelHorizontalResolutionUnit"), DialogsLabel(w, "labelTitle") };
    };
    // The page is 2480 by 3508 pixels at 300 dpi: 2480 / 300 = 8.27 shows as 8.3 inches and 3508 /
    // 300 = 11.69 as 11.7, and in millimetres 2480 / 11.811 gives 210 and 3508 / 11.811 gives 297.
    const struct
    {
        const char* lpszButton;
        Figures expected;
    } units[] = {
        { "radioButtonPixel", { "8", "2480", "3508", "300", "300", "pixels", "dpi", "Page.scan" } },
        { "radioButtonInch", { "8", "8.3", "11.7", "300", "300", "inches", "dpi", "Page.scan" } },
        { "radioButtonMilimeter", { "8", "210", "297", "12", "12", "mm", "dpmm", "Page.scan" } },
    };
    for (const auto& u : units) {
        SCOPED_TRACE(u.lpszButton);
        CImageInfoDlg dialog;
        dialog.SetImage(pPage);
        dialog.m_nBitsPerPixel = 8; // a grey page shown through its 1-bit copy
        dialog.SetFile("/scans/Page.scan.tif", 1);
        Figures shown;
        test::ModalCloser closer([&](QWidget* w) {
            // The unit is clicked before the labels are read, since the figures wanted are those
            // after the change of unit.
            DialogsChild<QRadioButton>(w, u.lpszButton)->click();
            shown = read(w);
            DialogsPress(w, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(shown.bits, u.expected.bits);
        EXPECT_EQ(shown.width, u.expected.width);
        EXPECT_EQ(shown.height, u.expected.height);
        EXPECT_EQ(shown.xres, u.expected.xres);
        EXPECT_EQ(shown.yres, u.expected.yres);
        EXPECT_EQ(shown.sizeUnit, u.expected.sizeUnit);
        EXPECT_EQ(shown.resUnit, u.expected.resUnit);
        EXPECT_EQ(shown.title, u.expected.title);
    }
    // The last OK chose millimetres: the next dialog opens in them; closing it otherwise keeps them.
    EXPECT_EQ(settings.GetHiddenInt(kImageInfoUnitSetting), CImageInfoDlg::kUnitMillimetres);
    {
        CImageInfoDlg dialog;
        dialog.SetImage(pPage);
        bool bMillimetres = false;
        test::ModalCloser closer([&](QWidget* w) {
            bMillimetres = DialogsChild<QRadioButton>(w, "radioButtonMilimeter")->isChecked();
            // A different unit is picked and the window then closed without OK, so the stored unit
            // checked below would become inches if the click alone were enough to save it.
            DialogsChild<QRadioButton>(w, "radioButtonInch")->click();
            w->close();
        });
        dialog.DoModal();
        EXPECT_TRUE(bMillimetres);
    }
    EXPECT_EQ(settings.GetHiddenInt(kImageInfoUnitSetting), CImageInfoDlg::kUnitMillimetres);
    // Without an image the dialog opens without figures.
    CImageInfoDlg empty;
    // Starts with a text of its own, so that an empty result proves that the action ran and read
    // the label.
    QString width = "unset";
    test::ModalCloser closer([&](QWidget* w) {
        width = DialogsLabel(w, "labelWidth");
        DialogsPress(w, QDialogButtonBox::Ok);
    });
    empty.DoModal();
    EXPECT_TRUE(width.isEmpty());
    // Freed last, because the dialogs above were given this page by pointer and the test remains
    // its owner.
    ImgFree(pPage);
}

} // namespace
} // namespace qm
