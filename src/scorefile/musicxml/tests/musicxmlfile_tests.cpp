/*
 * Checks how score files are told apart, unpacked and refused, by importing real files from a
 * temporary directory. One helper imports a path into a throwaway score and reduces the result to
 * a pair of staff and bar counts, so a good file is compared by its shape and a failed one by the
 * pair (0, 0) and its error text. The first test wraps one score in several archives and expects
 * the shape of the plain file. The second damages an archive byte by byte at offsets found in it,
 * and expects a fitting reason for each case.
 */
#include "scorefile/musicxml/musicxmlfile.h"

#include "editing/edittransaction.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "scorefile/musicxml/musicxmlimport.h"
#include "scorefile/musicxml/qmxmldocument.h"
#include "scorefile/musicxml/tests/zipfixture.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace qm {
namespace {

// A file that does not open gives an empty array, which callers have to tell from real content, as
// the first test does with ASSERT_FALSE.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray ChordsScore()
{
    return ReadBytes(test::testDataPath("../scorefile/musicxml/tests/data/chords.musicxml"));
}

// The staves and the bars of the first one an import of the file makes; an empty answer when it
// fails, with the reason in strError.
std::pair<int, int> ImportShape(const QString& path, CString& strError)
{
    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    document.SetScore(&score);
    CEditTransaction transaction(&document, &document.GetObjectIdCounter());
    MusicXmlImportContext context(&score, &transaction);
    // strError is written on failure alone, so a caller that passes the same string twice may
    // still see an earlier reason after a success.
    if (!ImportMusicXml(context, CString(path.toUtf8().constData()))) {
        strError = context.strError;
        return {};
    }
    // A successful import has part 0 with at least one staff here; both are read without a check.
    const CSystemManager* pManager = score.GetPart(0)->GetSystemManager();
    return { pManager->GetStaffCount(), pManager->GetStaff(0)->GetMeasureCount() };
}

TEST(MusicXmlFile, CompressedScoresReadAsTheirUncompressedFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray score = ChordsScore();
    ASSERT_FALSE(score.isEmpty());
    const QString plain = dir.filePath("chords.musicxml");
    {
        // The inner scope closes the file, and so writes out its buffer, before the import opens
        // it by path.
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(score);
    }
    CString strError;
    const std::pair<int, int> expected = ImportShape(plain, strError);
    // The fixture is one staff of two bars. Checking this first keeps the archive cases from
    // passing because everything fails alike with (0, 0).
    ASSERT_EQ(expected, std::make_pair(1, 2)) << strError.GetString();

    const struct
    {
        const char* pszName;
        std::vector<std::pair<QString, QByteArray>> entries;
        bool bDeflate;
    } cases[] = {
        { "named by its container, deflated",
            { { "META-INF/container.xml", test::MusicXmlContainer("music/chords.musicxml") },
                { "aaa-not-the-score.xml", QByteArray("<other/>") }, { "music/chords.musicxml", score } },
            true },
        { "named by its container, stored",
            { { "META-INF/container.xml", test::MusicXmlContainer("chords.xml") }, { "chords.xml", score } },
            false },
        { "without a container: the first score entry", { { "chords.xml", score } }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const QString path = dir.filePath("chords.mxl");
        ASSERT_TRUE(test::WriteZipArchive(path, c.entries, c.bDeflate));
        EXPECT_EQ(ImportShape(path, strError), expected) << strError.GetString();
        // The kind is told by the bytes: the same archive under a plain name reads too.
        const QString renamed = dir.filePath("chords-renamed.xml");
        // QFile::copy does not overwrite an existing file, so the copy left by the case before
        // must go first.
        QFile::remove(renamed);
        ASSERT_TRUE(QFile::copy(path, renamed));
        EXPECT_EQ(ImportShape(renamed, strError), expected) << strError.GetString();
    }
}

TEST(MusicXmlFile, DamagedFilesGiveTheirReasonAndNoScore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray score = ChordsScore();
    const QString good = dir.filePath("good.mxl");
    // The entry is stored, not deflated, so the XML appears literally in the archive and its bytes
    // can be found and changed below.
    ASSERT_TRUE(test::WriteZipArchive(good, { { "score.xml", score } }, false));
    const QByteArray archive = ReadBytes(good);
    const int nData = archive.indexOf("<?xml");
    ASSERT_GT(nData, 0);
    // This signature starts a central directory header; the offsets 8 and 24 used below count from
    // it. The length 4 is given because the bytes are not plain text.
    const int nCentral = archive.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(nCentral, 0);

    const struct
    {
        const char* pszName;
        std::function<QByteArray()> bytes;
        const char* pszReason;
    } cases[] = {
        { "half an archive", [&] { return archive.left(archive.size() / 2); }, "damaged" },
        { "a changed byte of the score",
            [&] {
                QByteArray bytes = archive;
                // One flipped bit inside the stored data leaves the archive's structure whole, so
                // the checksum is what has to notice it.
                bytes[nData + 100] = char(bytes[nData + 100] ^ 0x20);
                return bytes;
            },
            "checksum" },
        { "a size beyond what a score may unpack to",
            [&] {
                QByteArray bytes = archive;
                // The unpacked size is a little-endian 32-bit field at offset 24. Setting its top
                // byte to 0x7F claims at least 0x7F000000 bytes, about 2 GB, while the data stays
                // small.
                bytes[nCentral + 24 + 3] = char(0x7F);
                return bytes;
            },
            "too large" },
        { "an encrypted entry",
            [&] {
                QByteArray bytes = archive;
                // Offset 8 holds the general purpose flags of the ZIP format, whose lowest bit
                // marks an encrypted entry.
                bytes[nCentral + 8] = char(bytes[nCentral + 8] | 1);
                return bytes;
            },
            "encrypted" },
        { "a score cut short inside the archive",
            [&] {
                const QString path = dir.filePath("cut.mxl");
                // This archive is intact and its checksum is right, so unpacking succeeds and the
                // XML parser is the one to report the cut.
                EXPECT_TRUE(test::WriteZipArchive(path, { { "score.xml", score.left(score.size() / 2) } }));
                return ReadBytes(path);
            },
            "not well-formed" },
        { "an archive without a score",
            [&] {
                const QString path = dir.filePath("empty.mxl");
                EXPECT_TRUE(test::WriteZipArchive(path, { { "readme.txt", QByteArray("no music") } }));
                return ReadBytes(path);
            },
            "no MusicXML score" },
        { "an uncompressed file cut short", [&] { return score.left(score.size() / 2); }, "not well-formed" },
        { "XML that is no score", [&] { return QByteArray("<?xml version=\"1.0\"?><opus/>"); },
            "score-partwise" },
        { "only the signature of an archive", [&] { return QByteArray("PK\x03\x04", 4); }, "damaged" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const QString path = dir.filePath("damaged.mxl");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes());
        }
        CString strError;
        EXPECT_EQ(ImportShape(path, strError), std::make_pair(0, 0));
        // The reason is searched as a part of the message, so the wording around it may change.
        EXPECT_NE(strError.Find(c.pszReason), -1) << strError.GetString();
    }
    CString strError;
    EXPECT_EQ(ImportShape(dir.filePath("missing.musicxml"), strError), std::make_pair(0, 0));
    EXPECT_NE(strError.Find("does not exist"), -1) << strError.GetString();
}

} // namespace
} // namespace qm
