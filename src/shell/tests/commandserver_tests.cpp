// The command server: the Open command's parsing, the line protocol over the local socket, the
// modal-dialog rule, the oversized line, the socket's access and a second start handing its file on.
#include "shell/dynamicdataexchange.h"
#include "shell/startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qm {
namespace {

// The process and user ids keep test runs going on at the same time from sharing a socket; the
// test's own name separates the tests within one run.
QString TestServerName(const char* pszTest)
{
    return QStringLiteral("qm-commandserver-%1-%2-%3").arg(pszTest).arg(getpid()).arg(getuid());
}

// Runs the client on its own thread while this thread serves the socket.
template <class R, class F> R RunClient(F client)
{
    // Set only after the result has been stored, so the waiting loop cannot end early with a
    // half-written answer.
    std::atomic<bool> bDone { false };
    R result {};
    std::thread thread([&] {
        result = client();
        bDone = true;
    });
    QElapsedTimer timer;
    timer.start();
    // The server lives on this thread and works only while events are processed, so simply joining
    // the client would leave it waiting for an answer. The loop gives up after 60 seconds, and the
    // join then waits for the client without serving it.
    while (!bDone && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    thread.join();
    // Lets the server handle what the client left behind, such as its disconnection, before the
    // test checks the outcome.
    QCoreApplication::processEvents();
    return result;
}

// Sends the bytes and collects the answer until it holds the number of lines or the server closes.
struct ClientReply
{
    QByteArray answer;
    bool bClosedByServer = false;
};

// Uses the blocking waits of QLocalSocket, so the client thread needs no event loop. If no
// connection is made, the reply stays empty and bClosedByServer stays false.
ClientReply SendToServer(const QString& name, const QByteArray& bytes, int nLines)
{
    ClientReply reply;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(2000))
        return reply;
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    // Replies may arrive in pieces, so reading goes on until nLines line ends are in. It also
    // stops when the connection closes or nothing comes for 2 seconds, which leaves a short answer
    // for the test to reject.
    while (reply.answer.count('\n') < nLines && socket.state() == QLocalSocket::ConnectedState
        && socket.waitForReadyRead(2000))
        reply.answer += socket.readAll();
    // A server that keeps the connection open costs 300 milliseconds here and gives false.
    reply.bClosedByServer = socket.state() != QLocalSocket::ConnectedState || socket.waitForDisconnected(300);
    return reply;
}

// A server that notes the paths it is asked to open. The callback holds this object's address, so
// it must not be copied or moved, and opened is declared first so that it outlives the server.
struct RecordingServer
{
    std::vector<QString> opened;
    DynamicDataExchange server { [this](const QString& path) { opened.push_back(path); } };
};

// Calls Execute directly, without a socket. Only the outer quotes delimit the path, so quotes and
// brackets inside it are kept. The command name is case-sensitive, and even one space before or
// after the command makes it invalid.
TEST(CommandServerTest, OnlyOpenWithAQuotedArgumentIsCarriedOut)
{
    RecordingServer recorder;
    const struct
    {
        const char* command;
        bool opens;
        const char* path;
    } cases[] = {
        { R"(Open("a "b" (c).zav"))", true, R"(a "b" (c).zav)" },
        { R"(Open("/home/u/Score one.zav"))", true, "/home/u/Score one.zav" },
        { R"(open("/tmp/x.zav"))", false, "" },
        { R"(OPEN("/tmp/x.zav"))", false, "" },
        { R"(Print("/tmp/x.zav"))", false, "" },
        { R"(Open(/tmp/x.zav))", false, "" },
        { R"(Open("/tmp/x.zav") )", false, "" },
        { R"( Open("/tmp/x.zav"))", false, "" },
        { "", false, "" },
    };
    for (const auto& c : cases) {
        recorder.opened.clear();
        EXPECT_EQ(recorder.server.Execute(QString::fromUtf8(c.command)), c.opens) << c.command;
        if (c.opens)
            EXPECT_EQ(recorder.opened, std::vector<QString> { QString::fromUtf8(c.path) }) << c.command;
        else
            EXPECT_TRUE(recorder.opened.empty()) << c.command;
    }
    EXPECT_FALSE(recorder.server.HandleNativeEvent("xcb_generic_event_t", nullptr, nullptr));
}

TEST(CommandServerTest, EveryLineIsAcknowledgedAndOnlyOpenActs)
{
    RecordingServer recorder;
    const QString name = TestServerName("lines");
    ASSERT_TRUE(recorder.server.DDEEnable(nullptr, name));
    // Three lines are sent and three acknowledgements expected, although only the first line is a
    // valid command. An acknowledgement therefore means that the line was received, not that a
    // file was opened.
    const ClientReply reply = RunClient<ClientReply>([&] {
        return SendToServer(name, "Open(\"a \\\"b\\\" (c).zav\")\nopen(\"/tmp/y.zav\")\r\nnonsense\n", 3);
    });
    EXPECT_EQ(reply.answer, QByteArray("ACK\nACK\nACK\n"));
    // The backslashes sent before the inner quotes are still in the path: the server does not undo
    // escapes.
    EXPECT_EQ(recorder.opened, std::vector<QString> { QStringLiteral("a \\\"b\\\" (c).zav") });

    // The socket is the user's alone.
    const QString path = recorder.server.GetSocketPath();
    // The word struct is needed because stat is also the name of the function called below.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // No permission bit may be set for group or others. Mode 0700 leaves 0 and passes, while 0755
    // would leave 055 and fail.
    EXPECT_EQ(info.st_mode & (S_IRWXG | S_IRWXO), 0u) << std::oct << info.st_mode;
    EXPECT_EQ(info.st_uid, getuid());
}

TEST(CommandServerTest, CommandsDuringAModalDialogAreAcknowledgedAndDropped)
{
    RecordingServer recorder;
    const QString name = TestServerName("modal");
    ASSERT_TRUE(recorder.server.DDEEnable(nullptr, name));
    QDialog modal;
    modal.setModal(true);
    modal.show();
    // Makes sure the dialog really counts as modal; otherwise the next command would be carried
    // out and the test would check nothing useful.
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    ClientReply reply
        = RunClient<ClientReply>([&] { return SendToServer(name, "Open(\"/tmp/during.zav\")\n", 1); });
    EXPECT_EQ(reply.answer, QByteArray("ACK\n"));
    EXPECT_TRUE(recorder.opened.empty());
    modal.hide();
    reply = RunClient<ClientReply>([&] { return SendToServer(name, "Open(\"/tmp/after.zav\")\n", 1); });
    EXPECT_EQ(reply.answer, QByteArray("ACK\n"));
    // Only the later path is present, so the command sent during the dialog was not kept and
    // replayed after it closed.
    EXPECT_EQ(recorder.opened, std::vector<QString> { QStringLiteral("/tmp/after.zav") });
}

TEST(CommandServerTest, OversizedLineClosesOnlyItsConnection)
{
    RecordingServer recorder;
    const QString name = TestServerName("oversized");
    ASSERT_TRUE(recorder.server.DDEEnable(nullptr, name));
    // The first input has no line end, so the server has to give up on size alone. The second is a
    // complete command of kMaxCommandBytes + 8 bytes before its line end, which shows that a
    // proper ending does not excuse the length.
    for (const QByteArray& line : { QByteArray(DynamicDataExchange::kMaxCommandBytes + 10, 'x'),
             "Open(\"" + QByteArray(DynamicDataExchange::kMaxCommandBytes, 'y') + "\")\n" }) {
        const ClientReply reply = RunClient<ClientReply>([&] { return SendToServer(name, line, 1); });
        EXPECT_TRUE(reply.answer.isEmpty());
        EXPECT_TRUE(reply.bClosedByServer);
    }
    EXPECT_TRUE(recorder.opened.empty());
    // The server goes on serving.
    const ClientReply reply
        = RunClient<ClientReply>([&] { return SendToServer(name, "Open(\"/tmp/z.zav\")\n", 1); });
    EXPECT_EQ(reply.answer, QByteArray("ACK\n"));
    EXPECT_EQ(recorder.opened, std::vector<QString> { QStringLiteral("/tmp/z.zav") });
}

// Follows a second start through its three outcomes: nobody is listening, the file is taken, or
// the arguments name no file to hand over.
TEST(CommandServerTest, SecondStartHandsItsFileToTheRunningInstance)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("piece (1).zav")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString name = TestServerName("second");
    // The first argument is the program's name, as in argv, so the file is looked for at index 1.
    const QStringList arguments { QStringLiteral("quavermont"), file.fileName() };

    // Nobody serves yet: the start goes on as usual.
    EXPECT_FALSE(RunClient<bool>([&] { return ForwardFileToRunningInstance(arguments, name); }));

    RecordingServer running;
    ASSERT_TRUE(running.server.DDEEnable(nullptr, name));
    // A second server under the name finds the first alive and leaves its socket alone.
    RecordingServer second;
    EXPECT_FALSE(second.server.DDEEnable(nullptr, name));
    EXPECT_TRUE(running.server.IsListening());

    // The forwarding waits for the running instance, which is served by this thread, so it has to
    // run through RunClient.
    EXPECT_TRUE(RunClient<bool>([&] { return ForwardFileToRunningInstance(arguments, name); }));
    EXPECT_EQ(running.opened, std::vector<QString> { QFileInfo(file.fileName()).absoluteFilePath() });
    // Switches and names that are no file start the program as usual.
    for (const QStringList& other : { QStringList { "quavermont" }, QStringList { "quavermont", "--v=1" },
             QStringList { "quavermont", dir.filePath("missing.zav") } })
        EXPECT_FALSE(RunClient<bool>([&] { return ForwardFileToRunningInstance(other, name); }));
    // Still the one path from before: the refused starts sent nothing that was opened.
    EXPECT_EQ(running.opened.size(), 1u);
}

TEST(CommandServerTest, StaleSocketIsReplacedOnlyWhenNobodyAnswers)
{
    const QString name = TestServerName("stale");
    // A socket file left behind by a program that ended without closing its server.
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
    // A bare socket is used because, unlike a server object that shuts down properly, closing it
    // leaves its file on disk.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Strictly less, so the zeroed structure keeps at least one zero byte after the path as its
    // terminator.
    ASSERT_LT(std::size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    // Confirms the starting point: the name is taken by a file behind which nobody listens, as the
    // socket was bound and closed without ever listening.
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(path)));

    RecordingServer next;
    // Succeeds only if the leftover file is replaced. The opposite case, a live server keeping its
    // socket, is covered by the test of the second start.
    EXPECT_TRUE(next.server.DDEEnable(nullptr, name));
    const ClientReply reply
        = RunClient<ClientReply>([&] { return SendToServer(name, "Open(\"/tmp/s.zav\")\n", 1); });
    EXPECT_EQ(reply.answer, QByteArray("ACK\n"));
}

} // namespace
} // namespace qm
