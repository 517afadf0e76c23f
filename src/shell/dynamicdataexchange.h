// DynamicDataExchange: the command server through which other programs (a second start with a file,
// the desktop's file associations) ask the running program to open a file. It listens on a local
// socket only the same user can reach; each line a client sends is one command, acknowledged with
// "ACK\n" before it is looked at. Only Open("<path>") does anything: it opens the path on the GUI
// thread, and is dropped while a modal dialog is open.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace qm {

class DynamicDataExchange : public QObject
{
public:
    // The longest command line; a longer one closes the connection.
    static constexpr int kMaxCommandBytes = 64 * 1024;
    // How long a second start waits for the running program at each step. Only a program that is
    // running and busy makes it wait (none running refuses the connection at once); half a second
    // was too short for a busy one, and the second start then opened a window of its own.
    static constexpr int kForwardTimeoutMs = 5000;

    using OpenHandler = std::function<void(const QString& path)>;

    // Without a handler an Open goes to the application's OpenDocumentFile.
    explicit DynamicDataExchange(OpenHandler open = {});
    ~DynamicDataExchange() override;

    // The program's service name: its file name up to the first '.'.
    static QString ServiceName();
    // The local socket's name: the service name, '-' and the user id.
    static QString ServerName();

    // Starts listening under the name (ServerName when empty) for the window: false when another
    // instance answers there or the socket cannot be made.
    bool DDEEnable(QWidget* pWindow, const QString& serverName = QString());
    bool IsListening() const;
    // The socket file's path while listening.
    QString GetSocketPath() const;

    // Windows messages do not exist here: never handled.
    bool HandleNativeEvent(const QByteArray& eventType, void* pMessage, long* pResult);
    // Carries out one command; true when it was an Open, now scheduled.
    bool Execute(const QString& command);

    // A second start: sends Open("<absolute path>") to the running instance and waits for its
    // acknowledgement; false when none answers in time. Blocking; usable without an event loop.
    static bool ForwardOpen(
        const QString& path, const QString& serverName = QString(), int nTimeoutMs = kForwardTimeoutMs);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* pSocket);

    OpenHandler m_open;
    QPointer<QWidget> m_pWindow;
    std::unique_ptr<QLocalServer> m_pServer;
};

} // namespace qm
