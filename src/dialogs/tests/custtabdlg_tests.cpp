/*
 * Drives the custom tabulature dialog through its widgets and checks the tuning it hands back and
 * the template file it writes for the user. A test makes a ModalCloser before DoModal; its
 * callback works on the open dialog, so checks on widgets sit inside it and checks on the outcome
 * follow DoModal. Boxes that open on top for loading and saving are answered by inner
 * ModalClosers. The helpers find widgets by object name, so the names in the form and here must
 * agree.
 */
#include "dialogs/custtabdlg.h"

#include "score/model/tests/drumpatternfolder.h"

#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <functional>

namespace qm {

namespace {

class CustTabDlgTest : public test::DrumPatternFolderTest
{
protected:
    // Gives the raw bytes, so underscores and line ends can be compared exactly. A file that
    // cannot be opened reads as empty, the same as nothing saved.
    static QByteArray UserFile()
    {
        QFile file(QString::fromUtf8(GetUserTabTemplatePath().GetString()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Strings count from 1 here but from 0 in m_tuning.pitches: cmbString10 belongs to pitches[9].
QComboBox* StringCombo(QWidget* modal, int nString)
{
    return modal->findChild<QComboBox*>(QStringLiteral("cmbString%1").arg(nString));
}

QString NameLabel(QWidget* modal)
{
    return modal->findChild<QLabel*>("name")->text();
}

void SetStringCount(QWidget* modal, int nCount)
{
    modal->findChild<QSpinBox*>("numStringsUpdown")->setValue(nCount);
}

void PressTab(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

// Saves the dialog's tuning under the name through the save dialog.
void SaveAs(QWidget* modal, const QString& name)
{
    // The closer must exist before the click, which returns once the save box has been answered;
    // acted() then proves that the box did open.
    test::ModalCloser save([&](QWidget* box) {
        box->findChild<QComboBox*>("newTemplateName")->setEditText(name);
        PressTab(box, QDialogButtonBox::Ok);
    });
    modal->findChild<QPushButton*>("saveAsTemplate")->click();
    EXPECT_TRUE(save.acted());
}

} // namespace

TEST_F(CustTabDlgTest, TheDefaultTuningNamesItsTemplateAndAPitchChangeFindsAnotherAfterTheTimer)
{
    CCustTabDlg dialog;
    test::ModalCloser closer([&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Custom tabulature");
        EXPECT_EQ(StringCombo(modal, 1)->count(), 128);
        // The rows run from the highest pitch down, row = 127 - pitch: pitch 76 is row 51 and
        // pitch 52 is row 75.
        EXPECT_EQ(StringCombo(modal, 1)->currentIndex(), 127 - 76);
        EXPECT_EQ(StringCombo(modal, 6)->currentIndex(), 127 - 52);
        EXPECT_EQ(NameLabel(modal), "Standard 6-string");
        EXPECT_TRUE(StringCombo(modal, 6)->isVisibleTo(modal));
        EXPECT_FALSE(StringCombo(modal, 7)->isVisibleTo(modal));

        StringCombo(modal, 6)->setCurrentIndex(127 - 50);
        EXPECT_EQ(NameLabel(modal), "Standard 6-string") << "the label waits for the timer";
        EXPECT_TRUE(dialog.IsPitchTimerActive());
        // Calling the handler directly spares the test the wait. It looks up the name and stops
        // the timer.
        dialog.OnTimer(CCustTabDlg::kPitchTimer);
        EXPECT_EQ(NameLabel(modal), "Drop \"D\" 6-string");
        EXPECT_FALSE(dialog.IsPitchTimerActive());

        // Fewer strings hide their rows; more bring back the pitches they had.
        SetStringCount(modal, 4);
        EXPECT_FALSE(StringCombo(modal, 5)->isVisibleTo(modal));
        // These four pitches match no template, so the label empties. A new count takes effect at
        // once, with no timer call.
        EXPECT_EQ(NameLabel(modal), "");
        SetStringCount(modal, 6);
        EXPECT_TRUE(StringCombo(modal, 5)->isVisibleTo(modal));
        EXPECT_EQ(StringCombo(modal, 6)->currentIndex(), 127 - 50);
        EXPECT_EQ(NameLabel(modal), "Drop \"D\" 6-string");

        // Loading a template takes its strings.
        test::ModalCloser load([](QWidget* box) {
            auto* combo = box->findChild<QComboBox*>("templateCombo");
            EXPECT_EQ(combo->count(), 16);
            EXPECT_EQ(combo->itemText(0), "C6 6-string lap");
            combo->setCurrentIndex(combo->findText("Pedal Steel C6"));
            PressTab(box, QDialogButtonBox::Ok);
        });
        modal->findChild<QPushButton*>("loadTemplate")->click();
        EXPECT_EQ(modal->findChild<QSpinBox*>("numStringsUpdown")->value(), 10);
        EXPECT_TRUE(StringCombo(modal, 10)->isVisibleTo(modal));
        EXPECT_EQ(NameLabel(modal), "Pedal Steel C6");
        PressTab(modal, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_tuning.stringCount, 10);
    EXPECT_EQ(dialog.m_tuning.pitches[9], 48);
    EXPECT_EQ(dialog.m_tuning.pitches[10], 64) << "strings past the count keep their pitch";
    EXPECT_TRUE(UserFile().isEmpty()) << "only saving writes the user's file";
}

TEST_F(CustTabDlgTest, SavedTemplatesGoToTheUserFileWithUnderscoresAndReplaceBuiltInNames)
{
    CCustTabDlg dialog;
    // The tuning is filled in before DoModal, so the dialog opens with it. No template has these
    // six pitches, hence the empty label.
    dialog.m_tuning.stringCount = 6;
    const int lute[] = { 67, 62, 57, 53, 48, 43 };
    std::copy(std::begin(lute), std::end(lute), dialog.m_tuning.pitches);
    test::ModalCloser closer([&](QWidget* modal) {
        EXPECT_EQ(NameLabel(modal), "");
        SaveAs(modal, "My Lute");
        EXPECT_EQ(NameLabel(modal), "My Lute");
        // The first four pitches, 67 62 57 53, remain, so the next two saves store one tuning
        // under two names.
        SetStringCount(modal, 4);
        SaveAs(modal, "Standard 6-string");
        SaveAs(modal, "Under_score");
        EXPECT_EQ(NameLabel(modal), "Standard 6-string") << "the first match in byte order";
        // Cancelling does not take the saves back: the file checked below holds all three.
        PressTab(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // A line is the name with underscores for spaces, the string count, then that many pitches. An
    // underscore typed by the user therefore comes back as a space.
    const QByteArray expected = "My_Lute 6 67 62 57 53 48 43\n"
                                "Standard_6-string 4 67 62 57 53\n"
                                "Under_score 4 67 62 57 53\n";
    EXPECT_EQ(UserFile(), expected);
    const CTabTemplateMap& map = dialog.GetTemplates();
    EXPECT_FALSE(map.at("Standard 6-string").builtIn);
    EXPECT_EQ(map.count("Under score"), 1u);
    // Three saves add two entries to the 16 built-in ones, 16 + 2 = 18, because "Standard
    // 6-string" took the place of its namesake.
    EXPECT_EQ(map.size(), 18u);

    // The user's file reads back and writes again byte for byte.
    CTabTemplateMap reread;
    LoadTabTemplates(reread);
    // Writing replaces the file instead of adding to it: three lines stay three, not six.
    ASSERT_TRUE(WriteTabTemplates(reread));
    EXPECT_EQ(UserFile(), expected);
}

} // namespace qm
