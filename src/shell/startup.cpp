#include "shell/startup.h"

#include "framework/core/logging.h"
#include "framework/core/macthread.h"
#include "framework/io/paths.h"
#include "framework/winapi/winfiles.h"
#include "shell/dynamicdataexchange.h"
#include "shell/quavermont4app.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdlib>

namespace qm {

const char kStartupOrganisationName[] = "Tirvane";
const char kStartupOrganisationDomain[] = "tirvane.com";
const char kStartupApplicationName[] = "Quavermont";

// The logging kit keeps paths and messages as UTF-8 text throughout, so unlike a kit built on wide
// strings it needs no string converters installed before it starts.
void StartLogging(const QStringList& arguments)
{
    const QString defaultFile = QString::fromUtf8(GetAppDataPath("Quavermont.log"));
    InitLogging(LoggingSettingsFromCommandLine(arguments, defaultFile), arguments);
}

bool ForwardFileToRunningInstance(const QStringList& arguments, const QString& serverName)
{
    if (arguments.size() < 2 || arguments[1].startsWith(QLatin1Char('-'))
        || !QFileInfo(arguments[1]).isFile())
        return false;
    return DynamicDataExchange::ForwardOpen(arguments[1], serverName);
}

int RunQuavermont(int argc, char** argv)
{
    qputenv("UNICODEMAP_JP", "open-19970715-ms");
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setOrganizationName(QString::fromUtf8(kStartupOrganisationName));
    QCoreApplication::setOrganizationDomain(QString::fromUtf8(kStartupOrganisationDomain));
    QCoreApplication::setApplicationName(QString::fromUtf8(kStartupApplicationName));

    // Before the Qt application exists its standard paths are known already; create the folder.
    CreateDirectoryPath(GetAppDataPath());
    QStringList arguments;
    for (int i = 0; i < argc && argv[i]; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    StartLogging(arguments);
    RememberMainThreadId();
    {
        CQuavermont4App app(argc, argv);
        // Windows's shell hands a file to a running program through DDE before a second process
        // starts; here the second process itself passes it over the running one's local socket.
        const bool bForwarded = ForwardFileToRunningInstance(arguments);
        if (bForwarded)
            QM_LOG(INFO) << "File handed to the running instance";
        if (!bForwarded && app.InitApplication()) {
            app.InitInstance();
            app.Run();
        }
        // The message loop's end ran ExitInstance under Windows; Qt's exec does not, and a start
        // that ended before the loop must still write the recent-file list.
        app.ExitInstance();
    }
    ShutdownLogging();
    return 0;
}

} // namespace qm
