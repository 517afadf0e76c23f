/*
 * Builds a real translation catalogue for a test and installs it in the application. The
 * constructor does the work in one pass: it finds lrelease, writes the messages as XML into a
 * temporary folder, compiles that file, loads the result and installs it. Each step depends on the
 * one before, so the first failure stores a message and returns, leaving the object not installed.
 * Callers must therefore check the state after construction, and uninstall() is harmless in each
 * of these states.
 */
#include "resources/tests/translationcatalog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamWriter>

namespace qm::test {

namespace {

// Prefers the lrelease of the Qt installation in use and falls back to the search path. The result
// is empty if neither has it.
QString TranslationCatalogFindLrelease()
{
    const QString inQtBin = QLibraryInfo::location(QLibraryInfo::BinariesPath) + "/lrelease";
    if (QFileInfo(inQtBin).isExecutable())
        return inQtBin;
    return QStandardPaths::findExecutable("lrelease");
}

} // namespace

ScopedTranslationCatalog::ScopedTranslationCatalog(const QString& language, const Messages& messages)
{
    const QString lrelease = TranslationCatalogFindLrelease();
    if (lrelease.isEmpty()) {
        // Set for this failure alone, so that a test can skip when the tool is absent but fail on
        // the other errors.
        m_bMissingTool = true;
        m_strError = "lrelease not found";
        return;
    }
    if (!m_dir.isValid()) {
        m_strError = "no temporary folder";
        return;
    }

    const QString tsPath = m_dir.filePath("catalog.ts");
    const QString qmPath = m_dir.filePath("catalog.qm");
    QFile ts(tsPath);
    if (!ts.open(QIODevice::WriteOnly)) {
        m_strError = "cannot write " + tsPath;
        return;
    }
    QXmlStreamWriter xml(&ts);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDTD("<!DOCTYPE TS>");
    xml.writeStartElement("TS");
    xml.writeAttribute("version", "2.1");
    xml.writeAttribute("language", language);
    xml.writeStartElement("context");
    // Lookups match on context as well as source text, so this name must be the context under
    // which the application translates.
    xml.writeTextElement("name", "QObject");
    for (const auto& [source, translation] : messages) {
        xml.writeStartElement("message");
        xml.writeTextElement("source", source);
        xml.writeTextElement("translation", translation);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Closing writes out buffered data; lrelease must find the complete file when it starts.
    ts.close();

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(lrelease, { "-silent", tsPath, "-qm", qmPath });
    // waitForFinished() is false after 60 seconds or if the process did not start. A crash is
    // caught by the exit status, a reported error by the exit code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_strError = "lrelease failed: " + QString::fromLocal8Bit(process.readAll());
        return;
    }
    if (!m_translator.load(qmPath)) {
        m_strError = "cannot load " + qmPath;
        return;
    }
    if (!QCoreApplication::installTranslator(&m_translator)) {
        m_strError = "cannot install the translator";
        return;
    }
    m_bInstalled = true;
}

// Runs before the members are destroyed, so the application lets go of the translator while it
// still exists.
ScopedTranslationCatalog::~ScopedTranslationCatalog()
{
    uninstall();
}

// The flag makes repeated calls harmless and avoids removing a translator that was not installed.
void ScopedTranslationCatalog::uninstall()
{
    if (m_bInstalled)
        QCoreApplication::removeTranslator(&m_translator);
    m_bInstalled = false;
}

} // namespace qm::test
