/*
 * Stores integers, strings and byte blocks through CMacPreferences and reads them back, mostly
 * with a new store object for each call, so that nothing rests on state kept in one object. One
 * test starts this same program again to see the values from a second process. The fixture gives
 * each test an application name, and with it an INI file, of its own. A test that looks at the
 * file directly does so after the writing store has been destroyed.
 */
#include "framework/io/macpreferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QVariant>

#include <cstring>
#include <memory>
#include <string>

namespace qm {
namespace {

constexpr const char* kOrganisation = "Tirvane";
// Mixes multi-byte UTF-8 with characters that have a meaning in INI text, such as quotes, the
// semicolon and the equals sign.
const char kGreeting[] = "Grüße, \"Welt\"; 100% = é€";
// The zero comes first, so code that took the block for a C string would lose all of it.
const BYTE kBlob[] = { 0x00, 0xFF, '\n', '@', '=', 0x80, '[', 0x7F };

// Each test stores under an application name of its own, removed again afterwards.
class ProfileStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart. The static count keeps apart the tests of one
        // run, since the fixture is rebuilt for each of them.
        static int s_count = 0;
        m_application = QStringLiteral("ProfileTests_%1_%2")
                            .arg(QCoreApplication::applicationPid())
                            .arg(++s_count)
                            .toStdString();
    }
    void TearDown() override
    {
        const QString path = Store().GetStorePath();
        // The path is normally a file, but UnwritableFileIsAFailedWrite makes it a folder, so both
        // ways of removing it are tried.
        QFile::remove(path);
        QDir(path).removeRecursively();
    }
    CMacPreferences Store() const { return CMacPreferences(kOrganisation, m_application.c_str()); }
    const char* App() const { return m_application.c_str(); }

    std::string m_application;
};

// One store per call, as the application's profile calls use it.
int ReadInt(const char* app, const char* section, const char* entry, int def)
{
    return CMacPreferences(kOrganisation, app).GetProfileInt(section, entry, def);
}
CString ReadString(const char* app, const char* section, const char* entry, const char* def)
{
    return CMacPreferences(kOrganisation, app).GetProfileString(section, entry, def);
}
QByteArray ReadBinary(const char* app, const char* section, const char* entry, bool* found)
{
    BYTE* data = nullptr;
    UINT size = 12345;
    *found = CMacPreferences(kOrganisation, app).GetProfileBinary(section, entry, &data, &size);
    // The caller has to free the buffer with delete[]. The bytes are copied into the result before
    // owned goes out of scope.
    std::unique_ptr<BYTE[]> owned(data);
    return *found ? QByteArray(reinterpret_cast<const char*>(data), int(size)) : QByteArray();
}

void WriteSample(const char* app)
{
    // Each write uses a store that is destroyed at the end of its statement, so the four values
    // have to add up in the file rather than replace one another.
    ASSERT_TRUE(CMacPreferences(kOrganisation, app).WriteProfileInt("Settings", "2041", 42));
    ASSERT_TRUE(CMacPreferences(kOrganisation, app).WriteProfileInt("Settings", "Negative", -70000));
    ASSERT_TRUE(
        CMacPreferences(kOrganisation, app).WriteProfileString("Recent File List", "File1", kGreeting));
    ASSERT_TRUE(
        CMacPreferences(kOrganisation, app).WriteProfileBinary("Settings", "Blob", kBlob, sizeof kBlob));
}

// Runs in this process or in a second one that sees the values only through the INI file.
void ExpectSample(const char* app)
{
    EXPECT_EQ(ReadInt(app, "Settings", "2041", -1), 42);
    EXPECT_EQ(ReadInt(app, "Settings", "Negative", -1), -70000);
    EXPECT_STREQ(ReadString(app, "Recent File List", "File1", "none"), kGreeting);
    // An integer reads as the same text in the run that wrote it and in later runs.
    EXPECT_STREQ(ReadString(app, "Settings", "2041", "none"), "42");
    bool found = false;
    EXPECT_EQ(ReadBinary(app, "Settings", "Blob", &found),
        QByteArray(reinterpret_cast<const char*>(kBlob), sizeof kBlob));
    EXPECT_TRUE(found);
}

TEST_F(ProfileStoreTest, ValuesRoundTripThroughTheIniFile)
{
    WriteSample(App());
    EXPECT_TRUE(QFileInfo(Store().GetStorePath()).isFile());
    // The organisation becomes the folder and the application name the file.
    EXPECT_TRUE(Store().GetStorePath().endsWith(QStringLiteral("/Tirvane/%1.ini").arg(App())));
    ExpectSample(App());

    // The text is stored as UTF-8, not as Latin-1 bytes re-encoded.
    QFile file(Store().GetStorePath());
    // The raw file is searched, because a read through the store could undo an encoding mistake
    // made while writing and hide it.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(QByteArray("Grüße")));
}

TEST_F(ProfileStoreTest, AnotherProcessSeesTheValues)
{
    // The variable is set for the peer alone and decides which half of the test runs. The peer
    // works on the store named in it, not on the one of its own fixture.
    const QByteArray peerApp = qgetenv("QM_PROFILE_PEER_APP");
    if (!peerApp.isEmpty()) {
        // The second process: read what the first wrote, then answer with values of its own.
        ExpectSample(peerApp.constData());
        EXPECT_TRUE(CMacPreferences(kOrganisation, peerApp.constData()).WriteProfileInt("Peer", "Answer", 7));
        EXPECT_TRUE(
            CMacPreferences(kOrganisation, peerApp.constData()).WriteProfileString("Peer", "Text", "ja ü"));
        // Without this return the peer would start a further peer.
        return;
    }
    WriteSample(App());

    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QM_PROFILE_PEER_APP"), QString::fromUtf8(App()));
    // A sharded run must not shard the peer's one test away.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    peer.setProcessEnvironment(env);
    peer.setProcessChannelMode(QProcess::MergedChannels);
    peer.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=ProfileStoreTest.AnotherProcessSeesTheValues") });
    // This is also false when the program could not be started or needs more than 60 seconds.
    ASSERT_TRUE(peer.waitForFinished(60000));
    const QByteArray output = peer.readAll();
    ASSERT_EQ(peer.exitStatus(), QProcess::NormalExit) << output.constData();
    ASSERT_EQ(peer.exitCode(), 0) << output.constData();
    // An exit code of 0 is not enough: a filter that matches no test can end that way too.
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();

    // The peer has ended by now, so its stores are destroyed and their values written out.
    EXPECT_EQ(ReadInt(App(), "Peer", "Answer", -1), 7);
    EXPECT_STREQ(ReadString(App(), "Peer", "Text", ""), "ja ü");
}

TEST_F(ProfileStoreTest, ValuesReadByType)
{
    ASSERT_TRUE(Store().WriteProfileString("S", "word", "abc"));
    ASSERT_TRUE(Store().WriteProfileString("S", "digits", "-123"));
    ASSERT_TRUE(Store().WriteProfileInt("S", "number", 5));
    ASSERT_TRUE(Store().WriteProfileBinary("S", "blob", kBlob, sizeof kBlob));

    // The default is for missing entries: "abc" is present but no number, so it reads as 0, not
    // 99. Digits in a string convert to an integer and an integer converts to text. A block read
    // as text gives the default, and the string and integer entries are not found as binary.
    const struct
    {
        const char* entry;
        int asInt; // default 99
        const char* asText; // default "dflt"
        bool isBinary;
    } cases[] = {
        { "word", 0, "abc", false },
        { "digits", -123, "-123", false },
        { "number", 5, "5", false },
        { "blob", 0, "dflt", true }, // bytes convert as a number too
        { "missing", 99, "dflt", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadInt(App(), "S", c.entry, 99), c.asInt) << c.entry;
        EXPECT_STREQ(ReadString(App(), "S", c.entry, "dflt"), c.asText) << c.entry;
        bool found = false;
        ReadBinary(App(), "S", c.entry, &found);
        EXPECT_EQ(found, c.isBinary) << c.entry;
    }
}

TEST_F(ProfileStoreTest, EmptyByteArrayReadsAsNullBuffer)
{
    {
        CMacPreferences store(kOrganisation, App());
        // WriteProfileBinary refuses a size of 0, so the empty value is stored through the section
        // calls. OpenSection has to come first, because SetValue fails with no section open.
        ASSERT_TRUE(store.OpenSection("S"));
        ASSERT_TRUE(store.SetValue("empty", QVariant(QByteArray())));
    } // the settings object writes back as it goes
    BYTE* data = reinterpret_cast<BYTE*>(this);
    UINT size = 77;
    // True means that the entry exists, even without bytes, so a caller must not take the null
    // buffer for a missing entry.
    EXPECT_TRUE(Store().GetProfileBinary("S", "empty", &data, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data, nullptr);
}

TEST_F(ProfileStoreTest, BadArgumentsGiveDefaultsAndFalse)
{
    CMacPreferences store = Store();
    BYTE* data = nullptr;
    UINT size = 0;
    EXPECT_EQ(store.GetProfileInt(nullptr, "k", 3), 3);
    EXPECT_EQ(store.GetProfileInt("S", nullptr, 3), 3);
    EXPECT_STREQ(store.GetProfileString(nullptr, "k", "d"), "d");
    EXPECT_STREQ(store.GetProfileString("S", "k", nullptr), "");
    EXPECT_FALSE(store.GetProfileBinary("S", "k", nullptr, &size));
    EXPECT_FALSE(store.GetProfileBinary("S", "k", &data, nullptr));
    EXPECT_FALSE(store.WriteProfileInt(nullptr, "k", 1));
    EXPECT_FALSE(store.WriteProfileInt("S", nullptr, 1));
    // An empty key is refused, while an empty section name is allowed and means the keys outside
    // every section.
    EXPECT_FALSE(store.WriteProfileInt("S", "", 1));
    EXPECT_FALSE(store.WriteProfileString("S", "k", nullptr));
    EXPECT_FALSE(store.WriteProfileBinary("S", "k", nullptr, 4));
    EXPECT_FALSE(store.WriteProfileBinary("S", "k", kBlob, 0));
    EXPECT_FALSE(store.SetValue("k", QVariant(1))); // no section open
    ASSERT_TRUE(store.OpenSection("S"));
    EXPECT_FALSE(store.SetValue("k", QVariant()));
    EXPECT_FALSE(store.DeleteEntry("S", nullptr));
    EXPECT_FALSE(store.DeleteEntry(nullptr, "k"));
}

TEST_F(ProfileStoreTest, EmptyApplicationNameDisablesTheStore)
{
    // Without an application name no section opens: reads fall back to their defaults, writes and
    // deletions return false.
    CMacPreferences store(kOrganisation, "");
    BYTE* data = nullptr;
    UINT size = 0;
    EXPECT_FALSE(store.OpenSection("S"));
    EXPECT_FALSE(store.WriteProfileInt("S", "k", 1));
    EXPECT_FALSE(store.WriteProfileString("S", "k", "v"));
    EXPECT_FALSE(store.WriteProfileBinary("S", "k", kBlob, sizeof kBlob));
    EXPECT_EQ(store.GetProfileInt("S", "k", 4), 4);
    EXPECT_STREQ(store.GetProfileString("S", "k", "d"), "d");
    EXPECT_FALSE(store.GetProfileBinary("S", "k", &data, &size));
    EXPECT_FALSE(store.DeleteEntry("S", "k"));
    EXPECT_FALSE(store.DeleteSection("S"));
    store.DeleteAllSettings();
}

TEST_F(ProfileStoreTest, DeletingEntriesSectionsAndEverything)
{
    // The same two keys go into each section, so a deletion that reaches too far shows up in
    // another one.
    for (const char* section : { "A", "B", "" }) {
        ASSERT_TRUE(Store().WriteProfileInt(section, "one", 1));
        ASSERT_TRUE(Store().WriteProfileInt(section, "two", 2));
    }
    EXPECT_TRUE(Store().DeleteEntry("A", "one"));
    EXPECT_EQ(ReadInt(App(), "A", "one", -1), -1);
    EXPECT_EQ(ReadInt(App(), "A", "two", -1), 2);

    EXPECT_TRUE(Store().DeleteSection("B"));
    EXPECT_EQ(ReadInt(App(), "B", "two", -1), -1);
    EXPECT_EQ(ReadInt(App(), "A", "two", -1), 2);

    // The empty section holds the keys outside every section, and only those.
    EXPECT_TRUE(Store().DeleteSection(""));
    EXPECT_EQ(ReadInt(App(), "", "one", -1), -1);
    EXPECT_EQ(ReadInt(App(), "A", "two", -1), 2);
    // Null stands for the empty section. Its keys are already gone, and deleting it again still
    // succeeds.
    EXPECT_TRUE(Store().DeleteSection(nullptr));
    EXPECT_EQ(ReadInt(App(), "A", "two", -1), 2);

    ASSERT_TRUE(Store().WriteProfileString("C", "text", "t"));
    Store().DeleteAllSettings();
    EXPECT_EQ(ReadInt(App(), "A", "two", -1), -1);
    EXPECT_STREQ(ReadString(App(), "C", "text", "d"), "d");
    QFile file(Store().GetStorePath());
    // The file must still exist after everything has been deleted, just without content.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().trimmed().isEmpty());
}

TEST_F(ProfileStoreTest, UnwritableFileIsAFailedWrite)
{
    // A folder where the INI file belongs cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(Store().GetStorePath()));
    // The result has to cover the write to disk, not just the change in memory.
    EXPECT_FALSE(Store().WriteProfileInt("S", "k", 1));
    EXPECT_FALSE(Store().WriteProfileString("S", "k", "v"));
}

} // namespace
} // namespace qm
