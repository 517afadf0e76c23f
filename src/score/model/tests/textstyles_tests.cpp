// The text-style table: defaults, identity, recognition styles, the style block of the score record
// with its older forms, and the user's library file.
#include "framework/core/globals.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/textstylelib.h"
#include "score/model/textstylemgr.h"
#include "testappservices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <vector>

namespace qm {
namespace {

using test::CByteBuilder;

// Records the message boxes instead of showing them.
class TextStyleTestApp : public test::CTestAppServices
{
public:
    TextStyleTestApp()
        : test::CTestAppServices("TextStyleTests")
    {
    }
    int DoMessageBox(const char* lpszPrompt, UINT /*nType*/, UINT /*nIDPrompt*/) override
    {
        messages.emplace_back(lpszPrompt ? lpszPrompt : "");
        return IDOK;
    }
    std::vector<std::string> messages;
};

void TextStyleStr(CByteBuilder& b, const std::string& text, bool bEncoded)
{
    if (bEncoded)
        b.U8(ZAV_ENCODING_NATIVE);
    b.U16(DWORD(text.size()));
    for (char c : text)
        b.U8(BYTE(c));
}

// A stored style block of nCount styles "Style <i>" of height -12 - i in face "Arial".
std::vector<BYTE> StoredStyles(int nCount, int nVersion, const std::string& name = std::string())
{
    const bool bEncoded = nVersion >= ZAV_ENCODED_STRINGS_VERSION;
    CByteBuilder b;
    b.U32(DWORD(nCount));
    for (int i = 0; i < nCount; ++i) {
        TextStyleStr(b, name.empty() ? "Style " + std::to_string(i) : name, bEncoded);
        b.U32(DWORD(-12 - i)).U32(0).U32(0).U32(0).U32(400);
        for (int k = 0; k < 8; ++k)
            b.U8(0);
        TextStyleStr(b, "Arial", bEncoded);
        b.U32(0x123456).U32(0);
    }
    return b.bytes;
}

bool ReadStyles(CETextStyleMgr& styles, const std::vector<BYTE>& bytes, int nVersion)
{
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    reader.SetVersion(WORD(nVersion));
    return styles.ReadZav(reader) && reader.GetRemaining() == 0;
}

std::vector<BYTE> WrittenStyles(const CETextStyleMgr& styles)
{
    CZAVWriter writer;
    styles.WriteZav(writer);
    return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

class TextStyleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    CString Folder() const { return CString(folder.path().toUtf8().constData()); }
    QString LibraryPath() const { return folder.filePath(QStringLiteral("Quavermt.tsl")); }
    void WriteLibrary(const QByteArray& bytes, const QString& path = QString()) const
    {
        QFile file(path.isEmpty() ? LibraryPath() : path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray ReadLibrary(const QString& path = QString()) const
    {
        QFile file(path.isEmpty() ? LibraryPath() : path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TextStyleTestApp app;
    QTemporaryDir folder;
};

TEST_F(TextStyleTest, NewTablesHoldTheSixDefaults)
{
    const CETextStyleMgr styles;
    ASSERT_EQ(styles.GetSize(), 6);
    struct Expected
    {
        const char* name;
        LONG nHeight;
        LONG nWeight;
        BYTE italic;
        BYTE charSet;
        DWORD colour;
        LONG nFrame;
    };
    const Expected expected[] = {
        { "Default", -16, 0, 0, 1, 0, 0 },
        { "Lyric", -13, 0, 0, 1, 0x00FF0000, 0 },
        { " Title", -32, 700, 1, 1, 0, 0 },
        { " Composer", -18, 700, 1, 1, 0, 0 },
        { " Part names", -12, 700, 1, 1, 0, 0 },
        { " Rehearsal Marks", -16, 700, 0, 0, 0, 1 },
    };
    for (int i = 0; i < 6; ++i) {
        const tagETextStyle& style = styles.GetAt(i);
        const Expected& e = expected[i];
        EXPECT_STREQ(style.szName, e.name) << i;
        EXPECT_STREQ(style.lf.lfFaceName, "Times New Roman") << i;
        EXPECT_EQ(style.lf.lfHeight, e.nHeight) << i;
        EXPECT_EQ(style.lf.lfWeight, e.nWeight) << i;
        EXPECT_EQ(style.lf.lfItalic, e.italic) << i;
        EXPECT_EQ(style.lf.lfCharSet, e.charSet) << i;
        EXPECT_EQ(style.crColor, e.colour) << i;
        EXPECT_EQ(style.nFrame, e.nFrame) << i;
    }
    // Any index outside the table means style 0.
    EXPECT_EQ(styles.GetAt(6), styles.GetAt(0));
    EXPECT_EQ(styles.GetAt(-1), styles.GetAt(0));

    // Every record survives the score record's block exactly.
    CETextStyleMgr again;
    again.SetSize(2);
    ASSERT_TRUE(ReadStyles(again, WrittenStyles(styles), ZAV_CURRENT_VERSION));
    EXPECT_EQ(again, styles);
}

TEST_F(TextStyleTest, IdentityMergeAndRecognitionStyles)
{
    CETextStyleMgr styles;
    tagETextStyle bold = styles.GetAt(0);
    bold.lf.lfWeight = 700;
    bold.lf.lfStrikeOut = 1;
    bold.lf.lfCharSet = 0;
    EXPECT_EQ(styles.FindIdentical(bold), 0) << "weight, strike-out and character set take no part";
    for (auto change : std::vector<void (*)(tagETextStyle&)> {
             [](tagETextStyle& s) { s.lf.lfHeight = -17; },
             [](tagETextStyle& s) { s.lf.lfUnderline = 1; },
             [](tagETextStyle& s) { s.crColor = 1; },
             [](tagETextStyle& s) { s.nFrame = 1; },
             [](tagETextStyle& s) { s.SetName("default"); },
             [](tagETextStyle& s) { s.SetFaceName("Arial"); },
         }) {
        tagETextStyle other = styles.GetAt(0);
        change(other);
        EXPECT_EQ(styles.FindIdentical(other), -1);
    }

    // Merging another table maps its fixed styles onto ours and appends what is new.
    CETextStyleMgr source;
    tagETextStyle own = source.GetAt(0);
    own.SetName("Own");
    source.Add(own);
    std::map<int, int> map;
    styles.Merge(source, map);
    EXPECT_EQ(
        map, (std::map<int, int> { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 6, 6 } }));
    EXPECT_EQ(styles.GetSize(), 7);
    EXPECT_EQ(styles.FindOrAdd(source, 6), 6);

    // Recognition styles are added styles: a size only the fixed styles have is not found.
    EXPECT_EQ(styles.FindRecognitionStyle(13, false), -1);
    const int nAdded = styles.AddRecognitionStyle(24, true);
    EXPECT_EQ(nAdded, 7);
    EXPECT_STREQ(styles.GetAt(nAdded).szName, "Recognition 24");
    EXPECT_EQ(styles.GetAt(nAdded).lf.lfHeight, -24);
    EXPECT_EQ(styles.GetAt(nAdded).lf.lfItalic, 1);
    EXPECT_STREQ(styles.GetAt(nAdded).lf.lfFaceName, "Times New Roman");
    EXPECT_EQ(styles.FindRecognitionStyle(24, true), nAdded);
    EXPECT_EQ(styles.FindRecognitionStyle(24, false), -1);

    // Scaling touches only the added styles, truncating.
    styles.ScaleAddedStyles(150);
    EXPECT_EQ(styles.GetAt(nAdded).lf.lfHeight, -36);
    EXPECT_EQ(styles.GetAt(0).lf.lfHeight, -16);
    tagETextStyle odd = styles.GetAt(0);
    odd.lf.lfHeight = -11;
    styles.SetAt(6, odd);
    styles.SetAt(99, odd);
    odd.lf.lfHeight = 11;
    styles.SetAt(7, odd);
    styles.ScaleAddedStyles(150);
    EXPECT_EQ(styles.GetAt(6).lf.lfHeight, -16);
    EXPECT_EQ(styles.GetAt(7).lf.lfHeight, 16) << "truncated toward zero either way";
    EXPECT_EQ(styles.GetSize(), 8);
}

// Files of version 585 and older lack the rehearsal-marks style, which comes in at index 5; the
// missing fixed styles of a short table are the defaults.
TEST_F(TextStyleTest, OldTablesGainTheRehearsalStyle)
{
    struct Case
    {
        int nVersion;
        int nStored;
        int nRead;
    };
    const CETextStyleMgr defaults;
    for (const Case& c : { Case { 585, 3, 6 }, Case { 585, 7, 8 }, Case { 586, 3, 3 }, Case { 583, 5, 6 },
             Case { 512, 0, 6 } }) {
        CETextStyleMgr styles;
        ASSERT_TRUE(ReadStyles(styles, StoredStyles(c.nStored, c.nVersion), c.nVersion));
        ASSERT_EQ(styles.GetSize(), c.nRead) << c.nVersion << "/" << c.nStored;
        if (c.nStored > 2) {
            EXPECT_EQ(styles.GetName(2), CString("Style 2"));
        }
        if (c.nVersion > 585)
            continue;
        EXPECT_EQ(styles.GetAt(5), CETextStyleMgr::RehearsalStyle());
        for (int i = c.nStored; i < 5; ++i)
            EXPECT_EQ(styles.GetAt(i), defaults.GetAt(i)) << i;
        if (c.nStored > 5) {
            EXPECT_EQ(styles.GetName(6), CString("Style 5"));
        }
    }
}

TEST_F(TextStyleTest, StoredFieldsAreCutAndExact)
{
    // A 70-byte name keeps 63; a face read over another is exactly the stored one.
    CETextStyleMgr styles;
    ASSERT_TRUE(
        ReadStyles(styles, StoredStyles(1, ZAV_CURRENT_VERSION, std::string(70, 'n')), ZAV_CURRENT_VERSION));
    EXPECT_EQ(std::string(styles.GetAt(0).szName), std::string(63, 'n'));
    EXPECT_STREQ(styles.GetAt(0).lf.lfFaceName, "Arial");
    EXPECT_EQ(styles.GetAt(0).lf.lfFaceName[6], 0) << "no trace of the face held before";
    EXPECT_EQ(styles.GetAt(0).crColor, 0x123456u);

    // A name cut inside a UTF-8 character loses the whole character.
    std::string umlauts;
    for (int i = 0; i < 40; ++i)
        umlauts += "\xC3\xA4";
    ASSERT_TRUE(ReadStyles(styles, StoredStyles(1, ZAV_CURRENT_VERSION, umlauts), ZAV_CURRENT_VERSION));
    EXPECT_EQ(std::string(styles.GetAt(0).szName), umlauts.substr(0, 62));

    // A count the data cannot hold leaves the table as it was.
    CETextStyleMgr untouched;
    std::vector<BYTE> cut = StoredStyles(2, ZAV_CURRENT_VERSION);
    cut.resize(cut.size() - 3);
    CETextStyleMgr damaged;
    EXPECT_FALSE(ReadStyles(damaged, cut, ZAV_CURRENT_VERSION));
    EXPECT_EQ(damaged, untouched);
    CByteBuilder huge;
    huge.U32(0x7FFFFFFF);
    EXPECT_FALSE(ReadStyles(damaged, huge.bytes, ZAV_CURRENT_VERSION));
    EXPECT_EQ(damaged, untouched);
}

TEST_F(TextStyleTest, LibraryFilesLoadOrAreReportedAndKept)
{
    const QByteArray header("QTSL\0\0\0\1", 8);
    CETextStyleMgr two;
    two.SetSize(6);
    tagETextStyle own = two.GetAt(2);
    own.SetName("Own");
    std::vector<tagETextStyle> records { two.GetAt(0), own };
    // Bytes after each name's terminator are the file's and stay.
    records[1].szName[10] = 'x';
    const QByteArray clean = CETextStyleLib::Encode(records);
    ASSERT_EQ(clean.size(), 8 + 2 * 356);
    EXPECT_EQ(clean.left(8), header);
    // Little-endian fields at their offsets: the height of the second record at 356 + 64.
    EXPECT_EQ(BYTE(clean[8 + 356 + 64]), BYTE(-32));
    EXPECT_EQ(BYTE(clean[8 + 356 + 67]), 0xFF);

    struct Case
    {
        const char* what;
        QByteArray bytes;
        bool bLoads;
        int nStyles;
        bool bReported;
    };
    const Case cases[] = {
        { "header only", header, true, 0, false },
        { "two records", clean, true, 2, false },
        { "a partial last record", clean + QByteArray(100, 'z'), false, 2, true },
        { "a wrong version", QByteArray("QTSL\1\0\0\0", 8) + clean.mid(8), false, 0, true },
        { "a wrong magic", QByteArray("QTSX\0\0\0\1", 8), false, 0, true },
        { "too short", QByteArray("QTS"), false, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteLibrary(c.bytes);
        app.messages.clear();
        {
            CETextStyleLib library(Folder());
            EXPECT_EQ(library.GetSize(), c.nStyles);
            EXPECT_EQ(library.Load(), c.bLoads);
            if (c.nStyles == 2) {
                EXPECT_EQ(library.GetAt(1), records[1]);
                EXPECT_EQ(library.FindByName("Own"), 1);
                EXPECT_EQ(library.FindByName("own"), -1);
            }
        }
        EXPECT_EQ(app.messages.size(), c.bReported ? 2u : 0u) << "one report per load";
        if (c.bReported) {
            EXPECT_NE(app.messages.front().find("Quavermt.tsl"), std::string::npos);
        }
        // Unchanged, the library does not write: the file stays byte for byte.
        EXPECT_EQ(ReadLibrary(), c.bytes);
        EXPECT_FALSE(QFile::exists(LibraryPath() + ".bak"));
    }

    // A changed library replaces a damaged file only after keeping it.
    const QByteArray damaged = QByteArray("QTSL\1\0\0\0", 8) + clean.mid(8);
    WriteLibrary(damaged);
    {
        CETextStyleLib library(Folder());
        library.Add(own);
    }
    EXPECT_EQ(ReadLibrary(LibraryPath() + ".bak"), damaged);
    EXPECT_EQ(ReadLibrary(), CETextStyleLib::Encode({ own }));
}

TEST_F(TextStyleTest, LibraryPathsAndWriteFailures)
{
    CETextStyleMgr defaults;
    tagETextStyle own = defaults.GetAt(3);
    own.SetName("Old place");
    // The file of earlier versions (the folder's name and the file's joined) is read while the
    // new one is missing; the library is then written to the new one.
    const QString oldPath = folder.path() + QStringLiteral("Quavermt.tsl");
    WriteLibrary(CETextStyleLib::Encode({ own }), oldPath);
    {
        CETextStyleLib library(Folder());
        ASSERT_EQ(library.GetSize(), 1);
        EXPECT_STREQ(library.GetAt(0).szName, "Old place");
        own.SetName("New place");
        library.SetAt(0, own);
    }
    QFile::remove(oldPath);
    EXPECT_EQ(ReadLibrary(), CETextStyleLib::Encode({ own }));

    // A place that cannot be written (the folder is a file): a message naming the file, and the
    // file standing in the way untouched.
    const QString blocker = folder.filePath(QStringLiteral("blocker"));
    WriteLibrary(QByteArray("keep"), blocker);
    app.messages.clear();
    {
        CETextStyleLib library(CString(blocker.toUtf8().constData()));
        library.Add(own);
        EXPECT_FALSE(library.Save());
    }
    ASSERT_EQ(app.messages.size(), 2u) << "the explicit save and the one on destruction";
    EXPECT_NE(app.messages.front().find("blocker/Quavermt.tsl"), std::string::npos);
    EXPECT_EQ(ReadLibrary(blocker), QByteArray("keep"));
}

} // namespace
} // namespace qm
