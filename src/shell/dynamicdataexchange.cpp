/*
 * Lets a newly started program hand a file to an instance that is already running, over a local
 * socket named after the program and the user. DDEEnable makes the running instance listen, and
 * ForwardOpen is the sending side. A command is one line of text such as Open("/music/a.mid"). The
 * listener splits the incoming bytes into lines, answers each accepted line with an
 * acknowledgement and passes it to Execute, which calls the open handler. Both sides must build
 * the same server name and keep to the same length limit.
 */
#include "shell/dynamicdataexchange.h"

#include "framework/core/globals.h"
#include "framework/core/logging.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/winapp.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <regex>
#include <string>

#include <unistd.h>

namespace qm {

namespace {

const QByteArray kAcknowledgement = QByteArrayLiteral("ACK\n");
constexpr int kStaleProbeMs = 200;

// Posts the opening as a task, so it runs outside the socket's read handler. The lambda holds its
// own copy of the path, and the application is looked up only when the task runs.
void OpenInApplication(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    PostTask([utf8] {
        if (CWinApp* pApp = AfxGetApp())
            pApp->OpenDocumentFile(utf8.constData());
    });
}

// True when a server answers under the name.
bool ServerAnswers(const QString& name, int nTimeoutMs)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool bConnected = probe.waitForConnected(nTimeoutMs);
    // A live server sees this probe as a connection that ends without a line, so no command is
    // run.
    probe.abort();
    return bConnected;
}

} // namespace

DynamicDataExchange::DynamicDataExchange(OpenHandler open)
    : m_open(open ? std::move(open) : OpenHandler(OpenInApplication))
{
}

DynamicDataExchange::~DynamicDataExchange()
{
    if (m_pServer)
        m_pServer->close();
}

// Cuts at the first dot of the file name: "/opt/player.v2.bin" gives "player".
QString DynamicDataExchange::ServiceName()
{
    QString name = QCoreApplication::applicationFilePath();
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const int nDot = name.indexOf(QLatin1Char('.'));
    return nDot < 0 ? name : name.left(nDot);
}

// The user id keeps the instances of different users apart: "player" run by user 1000 gives
// "player-1000".
QString DynamicDataExchange::ServerName()
{
    return ServiceName() + QLatin1Char('-') + QString::number(getuid());
}

// Returns false both when another instance already serves the name and when listening fails. In
// either case this object is not listening.
bool DynamicDataExchange::DDEEnable(QWidget* pWindow, const QString& serverName)
{
    m_pWindow = pWindow;
    const QString name = serverName.isEmpty() ? ServerName() : serverName;
    // Listening replaces whatever socket file has the name, so a live server is looked for first;
    // a file nobody answers on is left from a program that ended without removing it.
    if (ServerAnswers(name, kStaleProbeMs)) {
        QM_LOG(INFO) << "DDEEnable: another instance serves " << name.toStdString();
        return false;
    }
    QLocalServer::removeServer(name);
    m_pServer = std::make_unique<QLocalServer>();
    // Must be set before listen, which creates the socket with these access rights. Only the same
    // user may connect.
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer.get(), &QLocalServer::newConnection, this, [this] { OnNewConnection(); });
    const bool bListening = m_pServer->listen(name);
    if (!bListening) {
        QM_LOG(WARNING) << "DDEEnable: cannot listen on " << name.toStdString() << ": "
                        << m_pServer->errorString().toStdString();
        // Dropping the server makes IsListening and GetSocketPath report that there is none.
        m_pServer.reset();
        return false;
    }
    QM_LOG(INFO) << "DDEEnable app: " << ServiceName().toStdString()
                 << ", server: " << m_pServer->fullServerName().toStdString() << " (system)";
    return true;
}

bool DynamicDataExchange::IsListening() const
{
    return m_pServer && m_pServer->isListening();
}

QString DynamicDataExchange::GetSocketPath() const
{
    return IsListening() ? m_pServer->fullServerName() : QString();
}

bool DynamicDataExchange::HandleNativeEvent(const QByteArray&, void*, long*)
{
    return false;
}

void DynamicDataExchange::OnNewConnection()
{
    // A connection stands for a conversation's initiate: the socket's name already chose this
    // program and topic, so every connection is answered, and its end stands for the terminate.
    while (QLocalSocket* pSocket = m_pServer ? m_pServer->nextPendingConnection() : nullptr) {
        QM_LOG(INFO) << "DDEInitiate app: " << ServiceName().toStdString() << " (system)";
        // The socket deletes itself once the other side has gone; no list of connections is kept.
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket] { OnReadyRead(pSocket); });
    }
}

// One signal can bring several lines or only part of one. The loop takes all complete lines and
// leaves an unfinished one in the buffer for the next signal.
void DynamicDataExchange::OnReadyRead(QLocalSocket* pSocket)
{
    while (pSocket->state() == QLocalSocket::ConnectedState) {
        if (!pSocket->canReadLine()) {
            // A line that has not ended within the limit never will be accepted.
            if (pSocket->bytesAvailable() > kMaxCommandBytes) {
                QM_LOG(WARNING) << "Command server: line over " << kMaxCommandBytes
                                << " bytes, connection closed";
                pSocket->abort();
            }
            return;
        }
        // Leaves room for the limit plus a carriage return and a newline. A longer line comes back
        // without its newline and ends the connection.
        QByteArray line = pSocket->readLine(kMaxCommandBytes + 2);
        if (!line.endsWith('\n')) {
            QM_LOG(WARNING) << "Command server: line over " << kMaxCommandBytes
                            << " bytes, connection closed";
            pSocket->abort();
            return;
        }
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        // Sent before the command is checked or run, so it confirms that the line arrived, not
        // that a file was opened.
        pSocket->write(kAcknowledgement);
        pSocket->flush();
        // While a modal dialog runs (the main window is disabled) commands are dropped.
        const bool bBlocked = QApplication::activeModalWidget() || (m_pWindow && !m_pWindow->isEnabled());
        if (!bBlocked)
            Execute(QString::fromUtf8(line));
    }
}

bool DynamicDataExchange::Execute(const QString& command)
{
    const std::string text = command.toUtf8().toStdString();
    // The whole line must match. The path runs up to the last quote and bracket, so it may contain
    // quotes itself.
    static const std::regex pattern(R"re((\w+)\("(.*)"\))re", std::regex::ECMAScript);
    std::smatch match;
    if (!std::regex_match(text, match, pattern) || match[1].str() != "Open")
        return false;
    const QString path = QString::fromUtf8(match[2].str().c_str(), int(match[2].length()));
    QM_LOG(INFO) << "Command server: Open " << path.toStdString();
    m_open(path);
    return true;
}

// True means that a running instance acknowledged the line. No server, a refused path or a timeout
// gives false.
bool DynamicDataExchange::ForwardOpen(const QString& path, const QString& serverName, int nTimeoutMs)
{
    const QString name = serverName.isEmpty() ? ServerName() : serverName;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(nTimeoutMs))
        return false;
    // Made absolute because the receiving program may have a different working directory.
    const QByteArray command = "Open(\"" + QFileInfo(path).absoluteFilePath().toUtf8() + "\")\n";
    // The extra 1 is for the newline. A carriage return is refused because the dot in Execute's
    // pattern does not match it.
    if (command.size() > kMaxCommandBytes + 1 || command.contains('\r'))
        return false;
    socket.write(command);
    if (!socket.waitForBytesWritten(nTimeoutMs))
        return false;
    QByteArray answer;
    // The answer may arrive in pieces. The timeout applies to each wait, so the total can be
    // longer.
    while (answer.size() < kAcknowledgement.size() && socket.waitForReadyRead(nTimeoutMs))
        answer += socket.readAll();
    socket.disconnectFromServer();
    return answer.startsWith(kAcknowledgement);
}

} // namespace qm
