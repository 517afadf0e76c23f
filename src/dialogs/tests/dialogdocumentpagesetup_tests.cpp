// The document page setup dialog on the offscreen platform: which choices each layout offers, the
// available layouts and their buttons, what OK, Apply and Fit to Page leave in the working list,
// and centring recognised pages without showing the dialog.
#include "dialogs/dialogdocumentpagesetup.h"

#include "layout/pagepresetsfile.h"
#include "settings/hiddensettings.h"
#include "settings/propertiesowner.h"
#include "settings/settingsregistration.h"

#include "modalcloser.h"
#include "ownprofiletest.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

namespace qm {

namespace {

// The "Page Margins" step answered without its window: the new or edited layout gets a name.
class ScriptedPageSetup : public CDialogDocumentPageSetup
{
public:
    // Read at each add or edit, so a test can change it between two clicks and tell the results
    // apart.
    CString strEnteredName = "Mine";

protected:
    // Returning true stands for OK in that step. Only the name is changed; the rest stays as the
    // dialog passed it in, which is why an added layout is listed as "Mine (Letter, Portrait)".
    bool EditLayout(CPageTemplate& layout) override
    {
        layout.m_strName = strEnteredName;
        return true;
    }
};

// Each test gets its own settings object and its own temporary folder for the layouts file, so
// layouts saved by one test do not show up in the next.
class DocumentPageSetupTest : public test::OwnProfileTest
{
protected:
    void SetUp() override
    {
        OwnProfileTest::SetUp();
        // Registration comes before the values are set, and the settings become the current ones
        // once they are complete.
        RegisterSettings(settings);
        RegisterHiddenSettings(settings);
        // The tests expect Letter and Portrait by name, so both defaults are fixed here and do not
        // depend on what registration gives.
        settings.SetDialogInt(CPageTemplateList::DEFAULT_PAPER_SETTING, PAPER_LETTER);
        settings.SetDialogInt(CPageTemplateList::DEFAULT_ORIENTATION_SETTING, ORIENTATION_PORTRAIT);
        SetSettingsApp(&settings);
    }
    void TearDown() override
    {
        // The pointer is cleared while the settings member still exists; left in place, it would
        // outlive the object it points to.
        SetSettingsApp(nullptr);
        OwnProfileTest::TearDown();
    }
    // The Pages folder is not made here, so a successful save has to create it as well as the
    // file.
    CString PresetsPath() const { return CString(dir.filePath(QStringLiteral("Pages/pages.qmp"))); }
    // A dialog on a fresh working list, its layouts kept in the test's folder.
    void Prepare(CDialogDocumentPageSetup& dialog, int nRecognizedPages = 0)
    {
        dialog.m_pageList = CPageTemplateList();
        for (int i = 0; i < nRecognizedPages; ++i) {
            CPageTemplate page;
            // Taller than wide, so a page with no orientation of its own counts as portrait.
            page.m_nWidth = 80000;
            page.m_nHeight = 110000;
            dialog.m_pageList.AddRecognizedPage(page);
        }
        // Must be set before the dialog opens, since that is when the layouts are read. With no
        // file at the path the dialog offers its default layouts.
        dialog.m_strPresetsFile = PresetsPath();
    }
    // Runs act on the open dialog and returns the code that ended it. The closer is a named local
    // because it has to live until DoModal returns.
    INT_PTR Run(CDialogDocumentPageSetup& dialog, const std::function<void(QWidget*)>& act)
    {
        test::ModalCloser closer(act);
        return dialog.DoModal();
    }

    IPropertiesOwner settings;
    QTemporaryDir dir;
};

QComboBox* ComboIn(QWidget* modal, const char* name)
{
    return modal->findChild<QComboBox*>(name);
}

QStringList ComboTexts(QWidget* modal, const char* name)
{
    QStringList texts;
    QComboBox* combo = ComboIn(modal, name);
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QStringList ListTexts(QWidget* modal)
{
    QStringList texts;
    auto* list = modal->findChild<QListWidget*>("listWidget");
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Goes by the shown text, so it also proves that the text is offered. A missing text gives index
// -1, and the ASSERT then leaves this helper but not its caller, which carries on with the old
// choice.
void ChooseText(QWidget* modal, const char* comboName, const QString& text)
{
    QComboBox* combo = ComboIn(modal, comboName);
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
}

QPushButton* Button(QWidget* modal, const char* name)
{
    return modal->findChild<QPushButton*>(name);
}

void PressBoxButton(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

// isHidden() tells whether the combo itself was hidden. isVisible() would also depend on its
// parents being shown.
bool ChoiceShown(QWidget* modal, const char* comboName)
{
    return !ComboIn(modal, comboName)->isHidden();
}

} // namespace

// The first dialog has no recognised pages and offers four layouts. The second has two, which puts
// "From Recognition" and "Center on Page" ahead of a divider in the same combo.
TEST_F(DocumentPageSetupTest, TheLayoutDecidesWhichChoicesAreOffered)
{
    {
        CDialogDocumentPageSetup dialog;
        Prepare(dialog);
        Run(dialog, [&](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle(), "Document Page Setup");
            EXPECT_EQ(ComboTexts(modal, "comboBoxMargins"),
                QStringList(
                    { "Loose Leaf", "Loose Leaf with Header Page", "Facing", "Facing with Header Page" }));
            EXPECT_EQ(ComboIn(modal, "comboBoxMargins")->currentText(), "Loose Leaf");
            EXPECT_TRUE(ChoiceShown(modal, "comboBoxCenter"));
            EXPECT_EQ(modal->findChild<QLabel*>("labelCenter")->text(), "Page Alignment");
            EXPECT_FALSE(ChoiceShown(modal, "comboBoxFront"));
            EXPECT_TRUE(modal->findChild<QCheckBox*>("checkBoxAllParts")->isHidden()) << "a single part";
            struct Case
            {
                const char* layout;
                bool front, center, left, right;
            };
            // The cases run one after another in the same open dialog, so they also show that a
            // hidden choice comes back: the centre combo goes away with "Facing" and returns with
            // "Loose Leaf with Header Page".
            for (const Case& c : { Case { "Facing", false, false, true, true },
                     Case { "Facing with Header Page", true, false, true, true },
                     Case { "Loose Leaf with Header Page", true, true, false, false } }) {
                ChooseText(modal, "comboBoxMargins", c.layout);
                EXPECT_EQ(ChoiceShown(modal, "comboBoxFront"), c.front) << c.layout;
                EXPECT_EQ(ChoiceShown(modal, "comboBoxCenter"), c.center) << c.layout;
                EXPECT_EQ(ChoiceShown(modal, "comboBoxLeft"), c.left) << c.layout;
                EXPECT_EQ(ChoiceShown(modal, "comboBoxRight"), c.right) << c.layout;
            }
            PressBoxButton(modal, QDialogButtonBox::Cancel);
        });
    }
    CDialogDocumentPageSetup dialog;
    // The two recognised pages bring in the extra layouts; the part count set below is what brings
    // up the check box for all parts.
    Prepare(dialog, 2);
    dialog.m_pageList.SetLayout(PAGE_LAYOUT_FROM_RECOGNITION);
    dialog.m_nPartCount = 2;
    EXPECT_EQ(dialog.HasRecognizedPages(), 2);
    Run(dialog, [&](QWidget* modal) {
        EXPECT_FALSE(modal->findChild<QCheckBox*>("checkBoxAllParts")->isHidden());
        EXPECT_EQ(ComboTexts(modal, "comboBoxMargins").mid(0, 3),
            QStringList({ "From Recognition", "Center on Page", "----- Custom Layouts -----" }));
        // There is no paper to pick when the pages come from recognition, so the type list is
        // emptied and not just disabled.
        EXPECT_EQ(ComboIn(modal, "comboBoxTypes")->count(), 0);
        EXPECT_FALSE(ComboIn(modal, "comboBoxTypes")->isEnabled());
        EXPECT_FALSE(ComboIn(modal, "comboBoxOrientation")->isEnabled());
        for (const char* name : { "comboBoxFront", "comboBoxCenter", "comboBoxLeft", "comboBoxRight" })
            EXPECT_FALSE(ChoiceShown(modal, name)) << name;

        // This layout needs a paper but no margins layout: the types are filled in again and the
        // orientation can be chosen, while the list of layouts stays disabled.
        ChooseText(modal, "comboBoxMargins", "Center on Page");
        EXPECT_EQ(ComboTexts(modal, "comboBoxTypes"),
            QStringList({ "A4 (210 x 297 mm)", "Letter (8.5 x 11 in.)", "Legal (8.5 x 14 in.)" }));
        EXPECT_TRUE(ComboIn(modal, "comboBoxOrientation")->isEnabled());
        EXPECT_FALSE(modal->findChild<QListWidget*>("listWidget")->isEnabled());

        // The divider is an entry like the others and can be chosen. The dialog answers by going
        // to "From Recognition", not back to "Center on Page", which was the choice just before.
        ChooseText(modal, "comboBoxMargins", "----- Custom Layouts -----");
        EXPECT_EQ(ComboIn(modal, "comboBoxMargins")->currentText(), "From Recognition");
        PressBoxButton(modal, QDialogButtonBox::Cancel);
    });
}

// All steps share one open dialog and build on each other: the four default layouts hold rows 0 to
// 3, and the added one is row 4 until it is removed.
TEST_F(DocumentPageSetupTest, DefaultLayoutsAreFixedAndAddedOnesCanBeEditedAndRemoved)
{
    ScriptedPageSetup dialog;
    Prepare(dialog);
    EXPECT_EQ(Run(dialog,
                  [&](QWidget* modal) {
                      EXPECT_EQ(ComboIn(modal, "comboBoxTypes")->currentText(), "Letter (8.5 x 11 in.)");
                      EXPECT_EQ(ListTexts(modal),
                          QStringList({ "Default Header Page (Letter, Portrait)",
                              "Default Centered (Letter, Portrait)", "Default Left (Letter, Portrait)",
                              "Default Right (Letter, Portrait)" }));
                      EXPECT_EQ(modal->findChild<QGroupBox*>("groupBoxAvailableLayouts")->title(),
                          "Available Letter (8.5 x 11 in.) Layouts");
                      EXPECT_EQ(ComboIn(modal, "comboBoxCenter")->currentText(),
                          "Default Centered (Letter, Portrait)");
                      auto* list = modal->findChild<QListWidget*>("listWidget");
                      list->setCurrentRow(0);
                      EXPECT_FALSE(Button(modal, "btnEdit")->isEnabled());
                      EXPECT_FALSE(Button(modal, "btnRemove")->isEnabled());

                      Button(modal, "btnAdd")->click();
                      // An ASSERT because the steps below need row 4; item(4) would be null
                      // without it.
                      ASSERT_EQ(list->count(), 5);
                      EXPECT_EQ(list->item(4)->text(), "Mine (Letter, Portrait)");
                      list->setCurrentRow(4);
                      EXPECT_TRUE(Button(modal, "btnEdit")->isEnabled());
                      EXPECT_TRUE(Button(modal, "btnRemove")->isEnabled());
                      dialog.strEnteredName = "Renamed";
                      Button(modal, "btnEdit")->click();
                      EXPECT_EQ(ListTexts(modal).value(4), "Renamed (Letter, Portrait)");

                      // Removing asks first; Cancel keeps the layout, OK removes it.
                      for (auto answer : { QDialogButtonBox::Cancel, QDialogButtonBox::Ok }) {
                          // Choosing the row again frees each pass from whatever selection the one
                          // before left.
                          list->setCurrentRow(4);
                          test::ModalCloser question([&](QWidget* box) {
                              box->findChild<QDialogButtonBox*>()->button(answer)->click();
                          });
                          Button(modal, "btnRemove")->click();
                          EXPECT_TRUE(question.acted());
                          EXPECT_TRUE(question.seenText().contains("Renamed (Letter, Portrait)"));
                      }
                      // Cancel left five rows and OK took one away. Had Cancel removed the layout
                      // too, the second pass would have had no row 4 to ask about.
                      EXPECT_EQ(list->count(), 4);
                      // The list holds just the layouts of the chosen paper type, and none of the
                      // default ones is for "Custom".
                      ChooseText(modal, "comboBoxTypes", "Custom");
                      EXPECT_EQ(list->count(), 0);
                      PressBoxButton(modal, QDialogButtonBox::Cancel);
                  }),
        IDCANCEL);
    EXPECT_FALSE(QFile::exists(PresetsPath().ToQString())) << "Cancel writes nothing";
}

TEST_F(DocumentPageSetupTest, AddIsRefusedOnceTheFileCannotCountMore)
{
    CPageTemplate letter;
    // The preset has to be a Letter one, since the list shows layouts of the current paper type
    // and all 255 are expected in it.
    letter.SetFromPreset(5);
    ASSERT_TRUE(CPagePresetsFile(PresetsPath()).Save(std::vector<CPageTemplate>(255, letter)));
    ScriptedPageSetup dialog;
    Prepare(dialog);
    Run(dialog, [&](QWidget* modal) {
        // The count also shows that the defaults are not added to layouts read from a file: the
        // four Letter ones would make it 259.
        EXPECT_EQ(modal->findChild<QListWidget*>("listWidget")->count(), 255);
        EXPECT_FALSE(Button(modal, "btnAdd")->isEnabled());
        // Calling the handler directly gets past the disabled button and shows that OnAdd keeps
        // the limit itself. The scripted step would accept the new layout, so nothing else stops
        // it from being added.
        dialog.OnAdd();
        EXPECT_EQ(dialog.m_availableLayouts.size(), 255u);
        PressBoxButton(modal, QDialogButtonBox::Cancel);
    });
}

TEST_F(DocumentPageSetupTest, ApplyAndOkStoreTheChoicesAndWriteTheLayouts)
{
    CDialogDocumentPageSetup dialog;
    Prepare(dialog);
    // A copy from before the first run. The runs that must change nothing are compared with it,
    // and so is the front preset at the end.
    const CPageTemplateList before = dialog.m_pageList;
    // Fit to Page has a result code of its own; it neither changes the working list nor writes the
    // layouts file.
    EXPECT_EQ(Run(dialog, [&](QWidget* modal) { Button(modal, "btnFitToPage")->click(); }),
        CDialogDocumentPageSetup::kResultFitToPage);
    EXPECT_EQ(dialog.m_pageList, before);
    EXPECT_FALSE(QFile::exists(PresetsPath().ToQString()));
    // Format Score cancels the dialog (after asking the main window, when there is one, to
    // format): nothing chosen is kept and nothing is written.
    EXPECT_EQ(Run(dialog,
                  [&](QWidget* modal) {
                      // Gives the run a change to lose; without it, finding the list equal to the
                      // old one would prove nothing.
                      ChooseText(modal, "comboBoxMargins", "Facing");
                      Button(modal, "btnFormatScore")->click();
                  }),
        IDCANCEL);
    EXPECT_EQ(dialog.m_pageList, before);
    EXPECT_FALSE(QFile::exists(PresetsPath().ToQString()));

    EXPECT_EQ(Run(dialog,
                  [&](QWidget* modal) {
                      // The order matters. The left combo is offered for facing layouts, and its
                      // texts carry paper and orientation, so "Default Right (A4, Landscape)" can
                      // be found once the three choices before it are made.
                      ChooseText(modal, "comboBoxMargins", "Facing");
                      ChooseText(modal, "comboBoxTypes", "A4 (210 x 297 mm)");
                      ChooseText(modal, "comboBoxOrientation", "Landscape");
                      ChooseText(modal, "comboBoxLeft", "Default Right (A4, Landscape)");
                      PressBoxButton(modal, QDialogButtonBox::Apply);
                  }),
        CDialogDocumentPageSetup::kResultApply);
    EXPECT_EQ(dialog.m_pageList.GetLayout(), PAGE_LAYOUT_FACING);
    EXPECT_EQ(dialog.m_pageList.GetPaperKind(), PAPER_A4);
    EXPECT_EQ(dialog.m_pageList.GetOrientation(), ORIENTATION_LANDSCAPE);
    // The left page was given a layout meant for the right. Name and size come from the chosen
    // layout, while m_nPageSide stays the side it was chosen for.
    EXPECT_EQ(dialog.m_pageList.GetPreset(PAGE_SIDE_LEFT).m_strName, "Default Right");
    // A4 is 210 x 297 mm. On its side it is 297 mm wide, and 297 x 360 = 106920, so the width
    // follows the orientation.
    EXPECT_EQ(dialog.m_pageList.GetPreset(PAGE_SIDE_LEFT).m_nWidth, 106920);
    EXPECT_EQ(dialog.m_pageList.GetPreset(PAGE_SIDE_LEFT).m_nPageSide, PAGE_SIDE_LEFT);
    EXPECT_EQ(dialog.m_pageList.GetPreset(PAGE_SIDE_RIGHT).m_strName, "Default Right");
    EXPECT_EQ(dialog.m_pageList.GetPreset(PAGE_SIDE_FRONT), before.GetPreset(PAGE_SIDE_FRONT))
        << "hidden choice";
    EXPECT_EQ(settings.GetHiddenInt(1536), 0) << "the type's index is remembered";
    // No layout was added, so these are the defaults alone: 3 paper types x 2 orientations x 4
    // layouts = 24.
    EXPECT_EQ(CPagePresetsFile(PresetsPath()).Load().size(), 24u);

    // OK writes the file even when nothing changed; reopening shows the stored choices.
    QFile::remove(PresetsPath().ToQString());
    // With the old file removed, the one found at the end can come from this OK alone. The choices
    // are still there because they live in dialog.m_pageList, not in the file.
    EXPECT_EQ(Run(dialog,
                  [&](QWidget* modal) {
                      EXPECT_EQ(ComboIn(modal, "comboBoxMargins")->currentText(), "Facing");
                      EXPECT_EQ(
                          ComboIn(modal, "comboBoxLeft")->currentText(), "Default Right (A4, Landscape)");
                      PressBoxButton(modal, QDialogButtonBox::Ok);
                  }),
        IDOK);
    EXPECT_TRUE(QFile::exists(PresetsPath().ToQString()));
}

TEST_F(DocumentPageSetupTest, AChoiceNoLayoutAnswersKeepsItsPresetWhileTheOthersApply)
{
    CDialogDocumentPageSetup dialog;
    Prepare(dialog);
    const CPageTemplate oldFront = dialog.m_pageList.GetPreset(PAGE_SIDE_FRONT);
    Run(dialog, [&](QWidget* modal) {
        ChooseText(modal, "comboBoxMargins", "Loose Leaf with Header Page");
        ChooseText(modal, "comboBoxCenter", "Default Left (Letter, Portrait)");
        // The front page's layout is renamed behind the choice's back.
        const int nFront = dialog.FindAvailableLayout(ComboIn(modal, "comboBoxFront")->currentText());
        // Guards the cast below, which would turn a negative index into a huge one.
        ASSERT_GE(nFront, 0);
        // The combo still shows the old text, so on OK the lookup by text finds nothing. That one
        // preset is left as it was instead of being cleared, and the centred preset and the layout
        // are stored all the same.
        dialog.m_availableLayouts[std::size_t(nFront)].m_strName = "Gone";
        PressBoxButton(modal, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(dialog.m_pageList.GetPreset(PAGE_SIDE_FRONT), oldFront);
    EXPECT_EQ(dialog.m_pageList.GetPreset(PAGE_SIDE_CENTERED).m_strName, "Default Left");
    EXPECT_EQ(dialog.m_pageList.GetLayout(), PAGE_LAYOUT_LOOSE_LEAF_HEADER);
}

TEST_F(DocumentPageSetupTest, AFailedWriteIsShown)
{
    // An ordinary file stands where the path needs a folder, so plain/Pages/pages.qmp cannot be
    // created, whatever rights the test runs with.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    CDialogDocumentPageSetup dialog;
    Prepare(dialog);
    dialog.m_strPresetsFile = CString(plain.fileName() + QStringLiteral("/Pages/pages.qmp"));
    // The result is still IDOK: a failed write is reported but does not keep the dialog open.
    EXPECT_EQ(Run(dialog,
                  [&](QWidget* modal) {
                      // Answers the warning that OK opens on top of the dialog. It has to exist
                      // before the press, which returns once the warning is gone.
                      test::ModalCloser warning;
                      PressBoxButton(modal, QDialogButtonBox::Ok);
                      EXPECT_TRUE(warning.acted());
                      EXPECT_TRUE(warning.seenText().contains("could not be saved"));
                  }),
        IDOK);
}

TEST_F(DocumentPageSetupTest, CenterOnPageTurnsByTheFirstRecognisedPage)
{
    struct Case
    {
        int width, height, orientation, expected;
    };
    // The values are width, height, the page's own orientation and the expected one. With none set
    // the longer side decides: 80000 x 110000 gives portrait, 110000 x 80000 landscape. An
    // orientation that is set wins even against the sizes, as in the last two cases.
    for (const Case& c : { Case { 80000, 110000, ORIENTATION_UNSET, ORIENTATION_PORTRAIT },
             Case { 110000, 80000, ORIENTATION_UNSET, ORIENTATION_LANDSCAPE },
             Case { 110000, 80000, ORIENTATION_PORTRAIT, ORIENTATION_PORTRAIT },
             Case { 80000, 110000, ORIENTATION_LANDSCAPE, ORIENTATION_LANDSCAPE } }) {
        CDialogDocumentPageSetup dialog;
        // Adds no recognised page here, so the page built below is the first one, which decides
        // the direction.
        Prepare(dialog);
        CPageTemplate page;
        page.m_nWidth = c.width;
        page.m_nHeight = c.height;
        page.m_nOrientation = c.orientation;
        dialog.m_pageList.AddRecognizedPage(page);
        dialog.m_pageList.SetLayout(PAGE_LAYOUT_FROM_RECOGNITION);
        // Create without DoModal builds the dialog but leaves it hidden, so CenterOnPage can be
        // called directly and no ModalCloser is needed.
        ASSERT_TRUE(dialog.Create(CDialogDocumentPageSetup::IDD));
        EXPECT_EQ(dialog.CenterOnPage(), 1);
        EXPECT_EQ(dialog.m_pageList.GetLayout(), PAGE_LAYOUT_CENTER_ON_PAGE);
        EXPECT_EQ(dialog.m_pageList.GetOrientation(), c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(dialog.m_pageList.GetPaperKind(), PAPER_LETTER) << "the working paper stays";
        EXPECT_FALSE(dialog.GetDialogWidget()->isVisible());
    }
}

} // namespace qm
