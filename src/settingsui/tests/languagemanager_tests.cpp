/*
 * Checks the interface language on its way from stored profile text to installed translators. The
 * name kept under Language/Language is read as an id, a name that gives no id brings up a modal
 * question, and the answer decides which catalogues load. The translations folder is static state
 * of the manager class, so tests that need a certain folder set it before InitInterfaceLanguage
 * and reset it afterwards. Modal questions block their caller, so the ModalCloser that answers
 * them has to exist before the call. Whether a translator works is judged by translating two known
 * source texts.
 */
#include "settingsui/languagemanager.h"

#include "settingsdialogfixture.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace qm {
namespace {

using LanguageManagerTest = test::SettingsDialogFixture;

// A translations folder holding the given catalogues of the test data; the manager loads from it
// while the scope lives.
class LanguageFolderScope
{
public:
    // QFile::copy returns false when the source is missing or the target exists, so a lost test
    // file shows up here and not later as a missing translation. An empty list gives a folder that
    // exists but holds no catalogue.
    explicit LanguageFolderScope(std::initializer_list<const char*> files)
    {
        for (const char* pszFile : files) {
            EXPECT_TRUE(QFile::copy(
                test::testDataPath(QString("../settingsui/tests/data/") + pszFile), m_dir.filePath(pszFile)));
        }
        // The folder is passed with its closing slash, the same form as the default that
        // GetTranslationsFolder returns.
        CLanguageManager::SetTranslationsFolder(m_dir.path() + "/");
    }
    // The setting is static and outlives this object. The destructor body runs before m_dir is
    // destroyed, so the setting is reset before the folder is deleted.
    ~LanguageFolderScope() { CLanguageManager::SetTranslationsFolder(QString()); }

private:
    QTemporaryDir m_dir;
};

// The question's combo box and button box, by their object names.
struct LanguageDialogWidgets
{
    // findChild gives null when the name does not match, so a pointer from here is worth checking
    // before use.
    explicit LanguageDialogWidgets(QWidget* pModal)
        : comboBox(pModal->findChild<QComboBox*>("comboBox"))
        , buttonBox(pModal->findChild<QDialogButtonBox*>("buttonBox"))
    {
    }
    QComboBox* comboBox;
    QDialogButtonBox* buttonBox;
};

// Translates at the time of the call. Without an installed translator that knows the text, Qt
// hands back the source, so "Choose language" means that the program catalogue is not in effect.
QString LanguageProgramText()
{
    return QCoreApplication::translate("CLanguageSettingsDlg", "Choose language");
}

// The same probe for Qt's own catalogue: "Cancel" comes back unchanged until a translator supplies
// "Abbrechen".
QString LanguageQtText()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

// Names are compared with their letter case: "Deutsch" reads as 42, "deutsch" as 0, the id for no
// language. In the other direction an unknown id such as 7 stores an empty name.
TEST_F(LanguageManagerTest, StoredNameReadsAsLanguageOnlyWhenItMatchesExactly)
{
    CLanguageManager manager;
    struct Case
    {
        const char* pszStored;
        int nExpected;
    };
    // The French name is split in two because a hex escape takes all hex digits that follow it;
    // \xa7 would otherwise swallow the "a" of "ais".
    for (const Case& c : { Case { "English", 31 }, Case { "Deutsch", 42 }, Case { "deutsch", 0 },
             Case { "ENGLISH", 0 }, Case { "", 0 },
             Case { "Fran\xc3\xa7"
                    "ais",
                 0 } }) {
        app->WriteProfileString("Language", "Language", c.pszStored);
        EXPECT_EQ(manager.GetLanguageId(), c.nExpected) << c.pszStored;
    }
    struct SetCase
    {
        int nId;
        const char* pszStored;
    };
    // The unknown id 7 comes after 31, so ignoring it would leave "English" in the profile and
    // fail. The fallback "none" tells a missing entry from a stored empty one.
    for (const SetCase& c :
        { SetCase { 42, "Deutsch" }, SetCase { 31, "English" }, SetCase { 7, "" }, SetCase { 0, "" } }) {
        manager.SetLanguageId(c.nId);
        EXPECT_STREQ(app->GetProfileString("Language", "Language", "none"), c.pszStored) << c.nId;
    }
    manager.SetLanguageByName("Deutsch");
    EXPECT_EQ(manager.GetLanguageId(), 42);
    manager.SetLanguageByName("deutsch");
    EXPECT_EQ(manager.GetLanguageId(), 0);
    EXPECT_STREQ(CLanguageManager::GetLanguageCode(42), "ger");
    EXPECT_STREQ(CLanguageManager::GetLanguageCode(31), "eng");
    EXPECT_STREQ(CLanguageManager::GetLanguageCode(5), "");
}

// The question runs inside InitInterfaceLanguage, so the callback picks the language and presses
// OK while that call is still waiting; its result is the id of the picked name.
TEST_F(LanguageManagerTest, FirstRunAsksAndLoadsBothGermanCatalogues)
{
    const LanguageFolderScope folder({ "Quavermont_de.qm", "qt_de.qm" });
    CLanguageManager manager;
    QStringList offered;
    test::ModalCloser closer([&](QWidget* pModal) {
        const LanguageDialogWidgets form(pModal);
        const LanguageDialogWidgets* pForm = &form;
        // A fatal assertion in a lambda leaves the lambda only; the test body goes on after the
        // dialog.
        ASSERT_NE(pForm->comboBox, nullptr);
        for (int i = 0; i < pForm->comboBox->count(); ++i)
            offered << pForm->comboBox->itemText(i);
        pForm->comboBox->setCurrentText("Deutsch");
        pForm->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(InitInterfaceLanguage(manager, false), 42);
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(offered, QStringList({ "English", "Deutsch" }));
    EXPECT_STREQ(app->GetProfileString("Language", "Language", "none"), "Deutsch");
    EXPECT_TRUE(manager.IsInstalled(CLanguageManager::kProgramTranslator));
    EXPECT_TRUE(manager.IsInstalled(CLanguageManager::kQtTranslator));
    EXPECT_EQ(LanguageProgramText(), QString::fromUtf8("Sprache w\xc3\xa4hlen"));
    EXPECT_EQ(LanguageQtText(), "Abbrechen");
}

// Asked again later, the question shows the stored language; OK ends it with IDOK, the close
// button with IDCANCEL, and both store the shown name.
TEST_F(LanguageManagerTest, TheQuestionShowsTheStoredLanguageAndEndsByItsButton)
{
    CLanguageManager manager;
    for (const bool bClose : { false, true }) {
        SCOPED_TRACE(bClose);
        // The previous pass stored "English", so each pass has to put "Deutsch" back first.
        app->WriteProfileString("Language", "Language", "Deutsch");
        QString shown;
        QString title;
        test::ModalCloser closer([&](QWidget* pModal) {
            const LanguageDialogWidgets form(pModal);
            const LanguageDialogWidgets* pForm = &form;
            shown = pForm->comboBox->currentText();
            title = pModal->windowTitle();
            pForm->comboBox->setCurrentText("English");
            if (bClose)
                pModal->close();
            else
                pForm->buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        CLanguageSettingsDlg dialog(&manager);
        EXPECT_EQ(dialog.DoModal(), bClose ? IDCANCEL : IDOK);
        EXPECT_EQ(shown, "Deutsch");
        EXPECT_EQ(title, "Language Settings");
        EXPECT_EQ(manager.GetLanguageId(), 31);
    }
}

// Closing the window is no way to stay without a language: the entry shown, "English", is stored
// and 31 returned. The empty folder holds nothing to load.
TEST_F(LanguageManagerTest, ClosingTheQuestionStoresTheShownChoice)
{
    const LanguageFolderScope folder({});
    CLanguageManager manager;
    app->WriteProfileString("Language", "Language", "deutsch"); // no valid choice: asked again
    test::ModalCloser closer([](QWidget* pModal) { pModal->close(); });
    EXPECT_EQ(InitInterfaceLanguage(manager, false), 31);
    EXPECT_TRUE(closer.acted());
    EXPECT_STREQ(app->GetProfileString("Language", "Language", "none"), "English");
    EXPECT_FALSE(manager.IsInstalled(CLanguageManager::kProgramTranslator));
}

TEST_F(LanguageManagerTest, TranslationsLoadOnlyForGermanAndOnlyFromPresentFiles)
{
    struct Case
    {
        const char* label;
        const char* pszStored;
        std::vector<const char*> files;
        bool bResetPending;
        bool bProgram;
        bool bQt;
        const char* pszWarning; // what the log says, the folder following; null: nothing
    };
    // In the first row both files are present, so the language alone prevents loading. In the last
    // row qt_de.qm is present but stays unloaded, because the Qt catalogue is not taken without
    // the program's own.
    const Case cases[] = {
        { "EnglishLoadsNothing", "English", { "Quavermont_de.qm", "qt_de.qm" }, false, false, false,
            nullptr },
        { "QtCatalogueMissing", "Deutsch", { "Quavermont_de.qm" }, false, true, false,
            "Qt translation file not loaded from directory: " },
        { "ProgramCatalogueMissing", "Deutsch", { "qt_de.qm" }, false, false, false,
            "Translation file not loaded" },
    };
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture; it can
    // reach this list because the list is static.
    static QStringList s_warnings;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
              if (type == QtWarningMsg)
                  s_warnings.append(text);
          });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        for (const char* pszFile : c.files)
            QFile::copy(
                test::testDataPath(QString("../settingsui/tests/data/") + pszFile), dir.filePath(pszFile));
        CLanguageManager::SetTranslationsFolder(dir.path() + "/");
        app->WriteProfileString("Language", "Language", c.pszStored);
        {
            // The inner scope ends the manager's life before the check below that its translators
            // are gone.
            CLanguageManager manager;
            s_warnings.clear();
            InitInterfaceLanguage(manager, c.bResetPending);
            if (c.pszWarning) {
                // Just the Qt message names its folder. QStringList::contains compares whole
                // entries, so the expected text must be complete, with the folder and its slash.
                const QString folder
                    = QString::fromUtf8(c.pszWarning).startsWith("Qt") ? dir.path() + "/" : QString();
                EXPECT_TRUE(s_warnings.contains(QString::fromUtf8(c.pszWarning) + folder))
                    << s_warnings.join("|").toStdString();
            } else {
                EXPECT_TRUE(s_warnings.isEmpty()) << s_warnings.join("|").toStdString();
            }
            EXPECT_EQ(manager.IsInstalled(CLanguageManager::kProgramTranslator), c.bProgram);
            EXPECT_EQ(manager.IsInstalled(CLanguageManager::kQtTranslator), c.bQt);
            EXPECT_EQ(LanguageProgramText() != "Choose language", c.bProgram);
            EXPECT_EQ(LanguageQtText() != "Cancel", c.bQt);
        }
        // The translators leave with their manager.
        EXPECT_EQ(LanguageProgramText(), "Choose language");
        CLanguageManager::SetTranslationsFolder(QString());
    }
    // The handler is process-wide, so the previous one has to return before other tests log.
    qInstallMessageHandler(previous);
}

// With a reset pending, the stored "Deutsch" is dropped before the question opens. It therefore
// shows "English", and a plain OK gives 31.
TEST_F(LanguageManagerTest, PendingResetForgetsTheLanguageAndAsksAgain)
{
    const LanguageFolderScope folder({});
    app->WriteProfileString("Language", "Language", "Deutsch");
    CLanguageManager manager;
    QString shown;
    test::ModalCloser closer([&](QWidget* pModal) {
        const LanguageDialogWidgets form(pModal);
        const LanguageDialogWidgets* pForm = &form;
        shown = pForm->comboBox->currentText();
        pForm->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(InitInterfaceLanguage(manager, true), 31);
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(shown, "English");
}

TEST(LanguageManagerProvider, SettingTheManagerFeedsTheCurrentLanguageId)
{
    // Holds while no manager is set, so a test that sets one must not leave it behind.
    EXPECT_EQ(GetCurrentLanguageId(), 0);
    {
        CLanguageManager manager;
        SetLanguageManager(&manager);
        EXPECT_EQ(GetLanguageManager(), &manager);
    }
    // A manager that goes clears itself.
    EXPECT_EQ(GetLanguageManager(), nullptr);
    EXPECT_EQ(GetCurrentLanguageId(), 0);
    // The second argument is decoded as UTF-8: the two bytes c3 bc become one character.
    EXPECT_EQ(CLanguageManager::QStringAppendUtf8("a/", "\xc3\xbc"), QString::fromUtf8("a/\xc3\xbc"));
    // The catalogues come from the "translations" folder beside the program.
    EXPECT_EQ(
        CLanguageManager::GetTranslationsFolder(), QCoreApplication::applicationDirPath() + "/translations/");
}

} // namespace
} // namespace qm
