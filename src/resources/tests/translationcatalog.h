// A translation catalogue for tests: written as a .ts file (context "QObject"), compiled with the
// real lrelease, and installed into the application for as long as the object lives.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QTranslator>

#include <utility>
#include <vector>

namespace qm::test {

class ScopedTranslationCatalog
{
public:
    using Messages = std::vector<std::pair<QString, QString>>; // English source, translation

    // Compiles and installs the catalogue; see installed() and error().
    ScopedTranslationCatalog(const QString& language, const Messages& messages);
    ~ScopedTranslationCatalog();
    ScopedTranslationCatalog(const ScopedTranslationCatalog&) = delete;
    ScopedTranslationCatalog& operator=(const ScopedTranslationCatalog&) = delete;

    bool installed() const { return m_bInstalled; }
    // True when lrelease is not available, so the test should be skipped.
    bool missingTool() const { return m_bMissingTool; }
    QString error() const { return m_strError; }

    // Removes the catalogue from the application (also done by the destructor).
    void uninstall();

private:
    QTemporaryDir m_dir;
    QTranslator m_translator;
    bool m_bInstalled = false;
    bool m_bMissingTool = false;
    QString m_strError;
};

} // namespace qm::test

// Builds and installs a catalogue named `var`; skips the test when lrelease is missing and fails
// it when the catalogue cannot be built.
#define QM_INSTALL_CATALOG(var, language, ...)                                                               \
    ::qm::test::ScopedTranslationCatalog var(language, __VA_ARGS__);                                         \
    if (var.missingTool())                                                                                   \
        GTEST_SKIP() << "lrelease is not installed";                                                         \
    ASSERT_TRUE(var.installed()) << var.error().toStdString()
