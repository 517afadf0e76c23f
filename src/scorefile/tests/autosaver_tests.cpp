/*
 * Tests CAutoSaver against a real temporary folder: numbering, the edit and minute triggers, the
 * written copy, and which leftover copies are offered for recovery. Each test builds an
 * AutosaveBench, which installs itself as the program's settings, and then a saver on its
 * document, so the saver is destroyed first. The settings and the autosave folder are global state
 * that the bench puts back when it goes. The last test runs its saver in a child process, so that
 * a kill can strike in the middle of a save.
 */
#include "scorefile/autosaver.h"

#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/tests/scorefixtures.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <random>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm {

namespace {

// The autosave settings as the program's settings, a private autosave folder, and a document
// holding the fixture score, for the lifetime of the object.
class AutosaveBench : public IPropertiesOwner
{
public:
    // A negative nEdits or nMinutes leaves that setting out altogether, which differs from storing
    // 0. The last number is always stored, with -1 for none so far.
    AutosaveBench(int nMode, int nEdits, int nMinutes, int nLastNumber = -1)
        : m_pPrevious(GetSettingsApp())
    {
        CreateDialogProperties(false);
        AddInt(CAutoSaver::SETTING_MODE, false, nMode);
        if (nEdits >= 0)
            AddInt(CAutoSaver::SETTING_EDITS, false, nEdits);
        if (nMinutes >= 0)
            AddInt(CAutoSaver::SETTING_MINUTES, false, nMinutes);
        // The last number is a hidden setting, read back through GetHiddenInt, so it is added
        // after the hidden properties are created.
        CreateHiddenProperties(false);
        AddInt(CAutoSaver::SETTING_LAST_NUMBER, false, nLastNumber);
        SetSettingsApp(this);
        // The bench only names this subfolder and does not create it. It lies inside the temporary
        // directory and is removed with it.
        CAutoSaver::SetAutosaveFolder(CString(folder.path() + QStringLiteral("/Autosave")));
        pScore = test::MakeFixtureScore(document);
        document.SetScore(pScore.get());
    }
    ~AutosaveBench() override
    {
        // Undone before the members are destroyed: the document lets go of its score, and the
        // global settings stop pointing at this object.
        document.SetScore(nullptr);
        CAutoSaver::SetAutosaveFolder(CString());
        SetSettingsApp(m_pPrevious);
    }
    QString FolderPath() const { return CAutoSaver::GetAutosaveFolder().ToQString(); }

    // Members are destroyed in reverse order, so the score goes first, then the document, then the
    // folder with its files.
    QTemporaryDir folder;
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore;

private:
    IPropertiesOwner* m_pPrevious;
};

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<BYTE> ReadFileBytes(const CString& strPath)
{
    QFile file(strPath.ToQString());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

} // namespace

TEST(AutoSaverTest, NumbersFollowTheLastOneAndWrapAround)
{
    struct Case
    {
        int nLast;
        int nNumber;
        const char* name;
    };
    const Case cases[]
        = { { -1, 0, "recover0000.zav" }, { 6, 7, "recover0007.zav" }, { 9999, 0, "recover0000.zav" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLast);
        // A fresh bench for each case, so neither files nor a stored number carry over from the
        // one before.
        AutosaveBench bench(1, 5, 0, c.nLast);
        CAutoSaver saver(&bench.document);
        EXPECT_EQ(saver.GetNumber(), c.nNumber);
        EXPECT_STREQ(saver.GetFileName().GetString(), c.name);
        // No save has been made here: building the saver is enough to take the number and store
        // it.
        EXPECT_EQ(bench.GetHiddenInt(CAutoSaver::SETTING_LAST_NUMBER), c.nNumber);
    }
}

TEST(AutoSaverTest, TriggersFollowTheModeAndIntervals)
{
    struct Case
    {
        int nMode;
        int nEdits;
        int nMinutes;
        int nSavesAfterTenEdits;
        int nSavesAfterSixMinutes;
    };
    const Case cases[] = {
        { 1, 5, 3, 2, 0 }, // every five edits
        { 0, 5, 3, 0, 2 }, // every three minutes
        { 2, 5, 3, 2, 2 }, // both
        { 3, 5, 3, 0, 0 }, // never
        { 2, 0, -1, 0, 0 }, // an interval of 0 or none turns its trigger off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nMode);
        AutosaveBench bench(c.nMode, c.nEdits, c.nMinutes);
        CAutoSaver saver(&bench.document);
        for (int i = 1; i <= 10; ++i) {
            saver.OnEdit();
            // Pins the save to the fifth edit: none after four, one after five.
            if (c.nSavesAfterTenEdits > 0 && (i == 4 || i == 5)) {
                EXPECT_EQ(saver.GetSaveCount(), i - 4);
            }
        }
        EXPECT_EQ(saver.GetSaveCount(), c.nSavesAfterTenEdits);
        for (int i = 0; i < 6; ++i)
            saver.OnMinute();
        // Minute saves add to the edit saves. With an interval of three, six minutes bring two,
        // although no edit comes between them.
        EXPECT_EQ(saver.GetSaveCount(), c.nSavesAfterTenEdits + c.nSavesAfterSixMinutes);
        // With no save counted there must be no file, so building a saver may not leave one at its
        // path.
        EXPECT_EQ(QFileInfo::exists(saver.GetPath().ToQString()), saver.GetSaveCount() > 0);
    }
}

TEST(AutoSaverTest, CopyLoadsCompletelyAndGoesWithItsDocument)
{
    // Mode 3 has no trigger, so the only save is the explicit one below.
    AutosaveBench bench(3, 5, 5);
    // Declared outside the block so that the path can still be checked once the saver is gone.
    CString path;
    {
        CAutoSaver saver(&bench.document);
        path = saver.GetPath();
        ASSERT_TRUE(saver.Save());
        // The document's own copy is live: never offered.
        EXPECT_TRUE(CAutoSaver::FindRecoveryFiles().empty());
        // Read back, the copy is the score as a save of it reads back (ids are drawn afresh).
        CStandaloneScoreDocument copyDocument;
        // Both documents are declared before the scores loaded into them, and so outlive them.
        CStandaloneScoreDocument sourceDocument;
        const std::unique_ptr<CScore> pCopy = test::LoadScoreBytes(ReadFileBytes(path), copyDocument);
        const std::unique_ptr<CScore> pSource
            = test::LoadScoreBytes(test::SaveScoreBytes(*bench.pScore), sourceDocument);
        ASSERT_NE(pCopy, nullptr);
        ASSERT_NE(pSource, nullptr);
        // Both sides have been through one load and one save, so the comparison does not trip over
        // ids that loading changes.
        EXPECT_EQ(test::SaveScoreBytes(*pCopy), test::SaveScoreBytes(*pSource));
    }
    // The end of the block destroyed the saver, which takes its copy with it.
    EXPECT_FALSE(QFileInfo::exists(path.ToQString()));
    EXPECT_TRUE(CAutoSaver::FindRecoveryFiles().empty());
    // The folder is the user's alone.
    EXPECT_EQ(QFileInfo(bench.FolderPath()).permissions()
            & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
        QFile::Permissions());
}

TEST(AutoSaverTest, PlantedLinkIsReplacedNotFollowed)
{
    AutosaveBench bench(3, 5, 5);
    // Lies beside the autosave folder, not in it.
    const QString victim = bench.folder.path() + QStringLiteral("/victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // Built before the link, which needs both the saver's path and a folder to stand in, and the
    // bench creates none.
    CAutoSaver saver(&bench.document);
    ASSERT_TRUE(QFile::link(victim, saver.GetPath().ToQString()));
    ASSERT_TRUE(saver.Save());
    // The path must no longer be a link, and the old target must keep its text; a write through
    // the link would break both.
    EXPECT_FALSE(QFileInfo(saver.GetPath().ToQString()).isSymLink());
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
}

TEST(AutoSaverTest, OnlyCopiesNobodyHoldsAreOfferedNewestFirst)
{
    AutosaveBench bench(3, 5, 5);
    const QDir folder(bench.FolderPath());
    // Sub-folders alone offer nothing.
    ASSERT_TRUE(folder.mkpath(QStringLiteral("recover0001.zav")));
    // mkpath has created the autosave folder as well. One of the two directories bears the name of
    // a recovery copy, so the name alone must not be enough.
    ASSERT_TRUE(folder.mkpath(QStringLiteral("other")));
    EXPECT_FALSE(CAutoSaver::HasRecoveryFiles());
    // Two copies left by a crash, the second one newer; a temporary leftover and a foreign file.
    const std::vector<BYTE> bytes = test::SaveScoreBytes(*bench.pScore);
    // Written in this order, with a pause after each, so recover0002.zav gets a later time than
    // recover0004.zav. No saver exists in this test, so nobody holds either copy.
    for (const char* name : { "recover0004.zav", "recover0002.zav", "recover0004.zav.Ab12Cd", "notes.txt" }) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        file.close();
        ::usleep(20000);
    }
    QFile(folder.filePath(QStringLiteral("recover0004.zav")))
        .setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    CAutoSaver::RemoveLeftovers();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("recover0004.zav.Ab12Cd"))));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("notes.txt"))));
    const std::vector<CString> offered = CAutoSaver::FindRecoveryFiles();
    // The directory recover0001.zav is still there, so a count of two also shows that it is passed
    // over.
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_TRUE(offered[0].ToQString().endsWith(QStringLiteral("recover0002.zav")));
    EXPECT_TRUE(offered[1].ToQString().endsWith(QStringLiteral("recover0004.zav")));
    // A copy that cannot be opened is kept aside and no longer offered.
    const CString aside = CAutoSaver::SetAsideUnreadable(offered[0]);
    EXPECT_TRUE(aside.ToQString().endsWith(QStringLiteral("recover0002.zav.unreadable")));
    // A second cleaning must not take the file set aside for a leftover, although its name too is
    // a copy's name with a suffix.
    CAutoSaver::RemoveLeftovers();
    EXPECT_TRUE(QFileInfo::exists(aside.ToQString()));
    EXPECT_EQ(CAutoSaver::FindRecoveryFiles().size(), 1u);
}

// A child process edits and autosaves in a loop and is killed at random moments: while it runs
// its copy is not offered; afterwards exactly one copy is, and it loads completely.
TEST(AutoSaverTest, KilledWriterLeavesOneCompleteCopy)
{
    AutosaveBench bench(3, 5, 5);
    // The fixed seed repeats the same delays on every run with the same library; where in a save
    // the kill lands still varies.
    std::mt19937 random(71);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    for (int nRun = 0; nRun < 20; ++nRun) {
        SCOPED_TRACE(nRun);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child never leaves this branch except by _exit or the kill, so it runs no
        // destructors and cannot remove the parent's temporary folder.
        if (pid == 0) {
            ::close(fds[0]);
            // Built in the child, so that its hold on the copy ends with that process.
            CAutoSaver saver(&bench.document);
            CPart* pPart = bench.pScore->GetPart(0);
            for (int i = 0;; ++i) {
                // The file changes length from one save to the next, and the new names stay in the
                // child's memory.
                pPart->SetName(i % 2 ? "Piano" : "Piano with a much longer name that changes the size");
                saver.Save();
                // Reported only after the first save has returned, so the parent knows that there
                // has been a save.
                if (i == 0) {
                    const char ready = 1;
                    if (::write(fds[1], &ready, 1) != 1)
                        ::_exit(1);
                }
            }
        }
        ::close(fds[1]);
        char ready = 0;
        // The parent has closed its own writing end, so if the child dies early this returns 0
        // instead of waiting forever.
        ASSERT_EQ(::read(fds[0], &ready, 1), 1);
        ::close(fds[0]);
        EXPECT_TRUE(CAutoSaver::FindRecoveryFiles().empty());
        ::usleep(useconds_t(delayUs(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        // The child must be gone before the folder is searched, or its copy could still count as
        // held.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);

        // A kill during a save can leave a temporary file beside the copy.
        CAutoSaver::RemoveLeftovers();
        const std::vector<CString> offered = CAutoSaver::FindRecoveryFiles();
        ASSERT_EQ(offered.size(), 1u);
        CStandaloneScoreDocument other;
        const std::unique_ptr<CScore> pLoaded = test::LoadScoreBytes(ReadFileBytes(offered[0]), other);
        ASSERT_NE(pLoaded, nullptr);
        // The part's name depends on when the kill came, so only the number of parts is compared.
        EXPECT_EQ(pLoaded->GetPartCount(), bench.pScore->GetPartCount());
        CAutoSaver::DeleteRecoveryFile(offered[0]);
        // Nothing may be left for the next round, which again expects exactly one copy.
        EXPECT_EQ(QDir(bench.FolderPath()).entryList(QDir::Files).filter(QStringLiteral(".zav")).size(), 0);
    }
}

} // namespace qm
