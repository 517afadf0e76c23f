// Compressed MusicXML fixtures written by Python's zipfile module, so the reader is checked
// against archives another program wrote.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <utility>
#include <vector>

namespace qm::test {

// Writes the entries (name, contents) into a ZIP archive at path, deflated or stored; false
// when Python could not write it.
inline bool WriteZipArchive(
    const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries, bool bDeflate = true)
{
    QJsonArray list;
    for (const auto& entry : entries)
        list.append(QJsonArray { entry.first, QString::fromLatin1(entry.second.toBase64()) });
    const QJsonObject request { { "path", path }, { "deflate", bDeflate }, { "entries", list } };
    QProcess python;
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import base64, json, sys, zipfile\n"
                           "r = json.load(sys.stdin)\n"
                           "kind = zipfile.ZIP_DEFLATED if r['deflate'] else zipfile.ZIP_STORED\n"
                           "with zipfile.ZipFile(r['path'], 'w', kind) as z:\n"
                           "    for name, data in r['entries']:\n"
                           "        z.writestr(name, base64.b64decode(data))\n") });
    if (!python.waitForStarted())
        return false;
    python.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit
        && python.exitCode() == 0;
}

// The container file that names the score inside a compressed MusicXML file.
inline QByteArray MusicXmlContainer(const char* lpszRootPath)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<container><rootfiles><rootfile full-path=\"")
        + lpszRootPath
        + "\" media-type=\"application/vnd.recordare.musicxml+xml\"/></rootfiles></container>\n";
}

} // namespace qm::test
