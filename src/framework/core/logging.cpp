/*
 * Filters log statements, puts a prefix before their text and writes them to standard error and an
 * optional file. The macros test the level first; the CLogMessage they create hands its line to
 * LoggingWriteLine when destroyed, and Qt's messages get there through the installed handler. The
 * sinks and the "vmodule" patterns share one state under a mutex, while the levels are atomics, so
 * that a severity test takes no lock. InitLogging may be called again to replace the settings, and
 * ShutdownLogging returns to the defaults, under which standard error still receives lines.
 */
#include "framework/core/logging.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qm {

namespace {

struct LoggingVmodulePattern
{
    QRegularExpression pattern;
    bool bMatchPath = false;
    int nLevel = 0;
};

struct LoggingState
{
    // Guards the other fields. It is not recursive, so nothing may be logged while it is held.
    std::mutex mutex;
    bool bDebugOutput = true;
    std::unique_ptr<QFile> pFile;
    std::vector<LoggingVmodulePattern> vmodule;
    QtMessageHandler previousHandler = nullptr;
    bool bHandlerInstalled = false;
};

LoggingState& LoggingGlobalState()
{
    // Not deleted, so that destructors of static objects can still log.
    static LoggingState* state = new LoggingState();
    return *state;
}

std::atomic<int> g_loggingMinSeverity { LOG_INFO };
std::atomic<int> g_loggingGlobalVlevel { 0 };
// Mirrors whether the pattern list is non-empty, which lets GetVlogLevel skip the lock and the
// path work in the usual case.
std::atomic<bool> g_loggingHasVmodule { false };

const char* LoggingSeverityName(int nSeverity)
{
    switch (nSeverity) {
    case LOG_INFO:
        return "INFO";
    case LOG_WARNING:
        return "WARNING";
    case LOG_ERROR:
        return "ERROR";
    case LOG_FATAL:
        return "FATAL";
    // Verbose statements arrive here with their negated level, such as -2 for QM_VLOG(2).
    default:
        return "VERBOSE";
    }
}

// A switch argument split into its name and value; false for an argument that is not a switch.
bool LoggingSplitSwitch(const QString& argument, QString* pName, QString* pValue, bool* pHasValue)
{
    int start = 0;
    if (argument.startsWith(QLatin1String("--")))
        start = 2;
    else if (argument.startsWith(QLatin1Char('-')))
        start = 1;
    else
        return false;
    const QString body = argument.mid(start);
    if (body.isEmpty())
        return false;
    // Splits at the first "=", so "--vmodule=a=1,b=2" gives the name "vmodule" and the value
    // "a=1,b=2".
    const int equals = body.indexOf(QLatin1Char('='));
    *pHasValue = equals >= 0;
    *pName = equals >= 0 ? body.left(equals) : body;
    *pValue = equals >= 0 ? body.mid(equals + 1) : QString();
    return true;
}

// The last occurrence wins, as later switches override earlier ones.
bool LoggingFindSwitch(const QStringList& arguments, const QString& name, QString* pValue)
{
    bool found = false;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--"))
            break;
        QString switchName, value;
        bool hasValue = false;
        if (!LoggingSplitSwitch(arguments[i], &switchName, &value, &hasValue) || switchName != name)
            continue;
        // A later switch without a value also clears an earlier one: "--v=2 --v" leaves an empty
        // text, which InitLogging reads as level 0.
        found = true;
        *pValue = value;
    }
    return found;
}

// "*" matches any run of characters, "/" included, and "?" any one character.
QRegularExpression LoggingGlobToRegularExpression(const QString& glob)
{
    QString expression;
    for (const QChar c : glob) {
        if (c == QLatin1Char('*'))
            expression += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    // Anchored, so the whole name has to match: "log*" matches "logging", but "log" does not.
    return QRegularExpression(QRegularExpression::anchoredPattern(expression));
}

std::vector<LoggingVmodulePattern> LoggingParseVmodule(const QString& text)
{
    std::vector<LoggingVmodulePattern> patterns;
    const QStringList entries = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        // Splits at the last "=", so the pattern itself may contain one. Entries without a pattern
        // or with a level that is no integer are skipped silently.
        const int equals = entry.lastIndexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        bool ok = false;
        const int level = entry.mid(equals + 1).trimmed().toInt(&ok);
        if (!ok)
            continue;
        const QString glob = entry.left(equals).trimmed();
        LoggingVmodulePattern pattern;
        pattern.bMatchPath = glob.contains(QLatin1Char('/')) || glob.contains(QLatin1Char('\\'));
        pattern.pattern = LoggingGlobToRegularExpression(glob);
        pattern.nLevel = level;
        if (pattern.pattern.isValid())
            patterns.push_back(std::move(pattern));
    }
    return patterns;
}

// Local time goes through mktime/tzset, whose time-zone state glibc guards with a lock that
// the thread sanitizer cannot see; taking our own lock keeps worker threads' log lines from
// racing there.
QString LoggingTimestamp()
{
    static std::mutex timeMutex;
    std::lock_guard<std::mutex> lock(timeMutex);
    return QDateTime::currentDateTime().toString(QStringLiteral("MMdd/HHmmss.zzz"));
}

QString LoggingFormatPrefix(int nSeverity, const char* lpszFile, int nLine)
{
    const QString fileName = lpszFile ? QFileInfo(QString::fromUtf8(lpszFile)).fileName() : QString();
    // Shortened to at most five digits for reading; two threads can show the same number.
    const auto threadHash = std::hash<std::thread::id>()(std::this_thread::get_id()) % 100000;
    // Gives, for example, "[4711:52310:0314/150926.535:WARNING:a.cpp(42)] ".
    return QStringLiteral("[%1:%2:%3:%4:%5(%6)] ")
        .arg(qint64(::getpid()))
        .arg(qulonglong(threadHash))
        .arg(LoggingTimestamp())
        .arg(QLatin1String(LoggingSeverityName(nSeverity)))
        .arg(fileName)
        .arg(nLine);
}

void LoggingWriteLine(const QString& line)
{
    LoggingState& state = LoggingGlobalState();
    const QByteArray bytes = line.toUtf8() + '\n';
    // One lock over both sinks keeps the lines of different threads whole and in the same order in
    // each. Flushing after every line keeps the last ones when the process aborts.
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.bDebugOutput) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
    if (state.pFile) {
        state.pFile->write(bytes);
        state.pFile->flush();
    }
}

int LoggingSeverityOfQtMessage(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return LOG_WARNING;
    case QtCriticalMsg:
        return LOG_ERROR;
    case QtFatalMsg:
        return LOG_FATAL;
    default:
        return LOG_INFO;
    }
}

void LoggingQtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const int severity = LoggingSeverityOfQtMessage(type);
    // A fatal message passes whatever the minimum severity, because Qt ends the process after it.
    if (severity < LOG_FATAL && !IsLogSeverityEnabled(severity))
        return;
    QString text = message;
    // "default" is the category of plain qDebug and qWarning calls and would say nothing in the
    // line.
    if (context.category && qstrcmp(context.category, "default") != 0)
        text = QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
    LoggingWriteLine(LoggingFormatPrefix(severity, context.file, context.line) + text);
}

} // namespace

bool HasCommandLineSwitch(const QStringList& arguments, const QString& name)
{
    QString value;
    return LoggingFindSwitch(arguments, name, &value);
}

QString CommandLineSwitchValue(const QStringList& arguments, const QString& name)
{
    // Stays empty both for a missing switch and for one without a value; HasCommandLineSwitch
    // tells the two apart.
    QString value;
    LoggingFindSwitch(arguments, name, &value);
    return value;
}

LoggingSettings LoggingSettingsFromCommandLine(const QStringList& arguments, const QString& defaultLogFile)
{
    LoggingSettings settings;
    QString value;
    if (LoggingFindSwitch(arguments, QStringLiteral("log-file"), &value)) {
        const QString path = value.isEmpty() ? defaultLogFile : value;
        // A bare "log-file" with no default file leaves file logging off.
        if (!path.isEmpty()) {
            settings.logFilePath = path;
            settings.bReplaceExistingFile = true;
        }
    }
    return settings;
}

bool InitLogging(const LoggingSettings& settings, const QStringList& arguments)
{
    LoggingState& state = LoggingGlobalState();
    bool fileOpened = true;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.bDebugOutput = settings.bDebugOutput;
        // Closes the earlier file first, as the new settings may name the same one.
        state.pFile.reset();
        if (!settings.logFilePath.isEmpty()) {
            auto file = std::make_unique<QFile>(settings.logFilePath);
            const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text
                | (settings.bReplaceExistingFile ? QIODevice::Truncate : QIODevice::Append);
            if (file->open(mode))
                state.pFile = std::move(file);
            else
                fileOpened = false;
        }
        QString value;
        const int globalLevel = LoggingFindSwitch(arguments, QStringLiteral("v"), &value) ? value.toInt() : 0;
        g_loggingGlobalVlevel = globalLevel;
        state.vmodule = LoggingFindSwitch(arguments, QStringLiteral("vmodule"), &value)
            ? LoggingParseVmodule(value)
            : std::vector<LoggingVmodulePattern>();
        g_loggingHasVmodule = !state.vmodule.empty();
        g_loggingMinSeverity = settings.nMinSeverity;
        // Installed only once: a second installation would return our own handler as the previous
        // one, and ShutdownLogging would then put that back.
        if (!state.bHandlerInstalled) {
            state.previousHandler = qInstallMessageHandler(LoggingQtMessageHandler);
            state.bHandlerInstalled = true;
        }
    }
    // Logged after the lock is released, since LoggingWriteLine takes the same mutex.
    if (!fileOpened)
        QM_LOG(ERROR) << "The log file " << settings.logFilePath.toStdString() << " cannot be opened.";
    return fileOpened;
}

void ShutdownLogging()
{
    LoggingState& state = LoggingGlobalState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.pFile.reset();
    state.vmodule.clear();
    g_loggingHasVmodule = false;
    g_loggingGlobalVlevel = 0;
    g_loggingMinSeverity = LOG_INFO;
    state.bDebugOutput = true;
    if (state.bHandlerInstalled) {
        qInstallMessageHandler(state.previousHandler);
        state.previousHandler = nullptr;
        state.bHandlerInstalled = false;
    }
}

int GetVlogLevel(const char* lpszFile)
{
    if (!g_loggingHasVmodule || !lpszFile)
        return g_loggingGlobalVlevel;
    const QString path = QString::fromUtf8(lpszFile);
    const QFileInfo info(path);
    // Drops only the last extension: "a/b.test.cpp" gives "b.test".
    const QString module = info.completeBaseName();
    LoggingState& state = LoggingGlobalState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The order of the patterns counts: "log*=0,*=2" gives logging.cpp level 0, while "*=2,log*=0"
    // gives it 2.
    for (const LoggingVmodulePattern& pattern : state.vmodule) {
        const QString& subject = pattern.bMatchPath ? path : module;
        if (pattern.pattern.match(subject).hasMatch())
            return pattern.nLevel;
    }
    return g_loggingGlobalVlevel;
}

bool IsLogSeverityEnabled(int nSeverity)
{
    return nSeverity >= g_loggingMinSeverity;
}

const char* SourcePathForLog(const char* lpszFile)
{
    if (!lpszFile)
        return "";
    const char* pFrom = lpszFile;
    // Searching on from p + 1 finds the last match, and pFrom skips its leading slash:
    // "/work/src/lib/src/core/a.cpp" gives "src/core/a.cpp".
    for (const char* p = std::strstr(lpszFile, "/src/"); p; p = std::strstr(p + 1, "/src/"))
        pFrom = p + 1;
    // The second character tells "../" (three characters) from "./" (two): "../../gen/a.cpp" gives
    // "gen/a.cpp".
    while (std::strncmp(pFrom, "../", 3) == 0 || std::strncmp(pFrom, "./", 2) == 0)
        pFrom += pFrom[1] == '.' ? 3 : 2;
    return pFrom;
}

QString GetLogFilePath()
{
    LoggingState& state = LoggingGlobalState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.pFile ? state.pFile->fileName() : QString();
}

CLogMessage::CLogMessage(const char* lpszFile, int nLine, int nSeverity, int nVerboseLevel)
    : m_lpszFile(lpszFile)
    , m_nLine(nLine)
    , m_nSeverity(nSeverity)
    , m_nVerboseLevel(nVerboseLevel)
{
}

CLogMessage::~CLogMessage()
{
    // QM_VLOG passes LOG_INFO with its level, so the negated level is what makes the prefix say
    // VERBOSE. No level is tested here; the macros did that before creating the object.
    const int shownSeverity = m_nVerboseLevel > 0 ? -m_nVerboseLevel : m_nSeverity;
    LoggingWriteLine(
        LoggingFormatPrefix(shownSeverity, m_lpszFile, m_nLine) + QString::fromStdString(m_stream.str()));
    // Comes after the write, so the reason for the abort is already flushed to the sinks.
    if (m_nSeverity >= LOG_FATAL)
        std::abort();
}

} // namespace qm
