// The program log: LOG/VLOG/CHECK style statements tagged with their source file and line, written
// to the debug output (standard error, where Windows has OutputDebugString) and, when configured,
// to a log file. Verbose statements are enabled per source file by the command-line switches "v"
// (global level) and "vmodule" ("pattern=level,..."). Qt's own messages (qDebug, qCWarning...) go
// through the same sinks once logging is initialised.
#pragma once

#include <QString>
#include <QStringList>

#include <sstream>

namespace qm {

enum LogSeverity : int {
    LOG_INFO = 0,
    LOG_WARNING = 1,
    LOG_ERROR = 2,
    LOG_FATAL = 3,
};

struct LoggingSettings
{
    bool bDebugOutput = true;
    // Empty: no log file.
    QString logFilePath;
    // True: an existing file of that name is replaced at start; false: appended to.
    bool bReplaceExistingFile = false;
    int nMinSeverity = LOG_INFO;
};

// The switches of a command line: "--name=value", "--name" or "-name..." forms; the first entry
// (the program) is skipped, and "--" ends the switches. Whether the switch is present and its value.
bool HasCommandLineSwitch(const QStringList& arguments, const QString& name);
QString CommandLineSwitchValue(const QStringList& arguments, const QString& name);

// The program's logging start-up: the debug output always; with "log-file" its value, or the
// default file when the switch has no value, replacing an earlier file.
LoggingSettings LoggingSettingsFromCommandLine(const QStringList& arguments, const QString& defaultLogFile);

// Applies the settings and reads "v" and "vmodule" from the arguments. False when the log file
// cannot be opened (logging to the debug output continues).
bool InitLogging(const LoggingSettings& settings, const QStringList& arguments = {});
// Closes the log file and restores Qt's previous message handler.
void ShutdownLogging();

// The verbose level enabled for a source file: the first "vmodule" pattern that matches it, else "v".
// A pattern without "/" matches the file's base name without extension; "*" and "?" are wildcards.
int GetVlogLevel(const char* lpszFile);
bool IsLogSeverityEnabled(int nSeverity);

// This project's part of a source path (__FILE__): from its last "src/" folder on, else without
// leading "../" and "./" steps. Points into the given text.
const char* SourcePathForLog(const char* lpszFile);

// The path of the open log file, empty when there is none.
QString GetLogFilePath();

// One log statement; the text is written when the object is destroyed. A fatal message aborts.
class CLogMessage
{
public:
    CLogMessage(const char* lpszFile, int nLine, int nSeverity, int nVerboseLevel = 0);
    ~CLogMessage();
    CLogMessage(const CLogMessage&) = delete;
    CLogMessage& operator=(const CLogMessage&) = delete;

    std::ostream& stream() { return m_stream; }

private:
    const char* m_lpszFile;
    int m_nLine;
    int m_nSeverity;
    int m_nVerboseLevel;
    std::ostringstream m_stream;
};

// Swallows the stream of a disabled statement so that the condition costs only the level test.
struct CLogMessageVoidify
{
    void operator&(std::ostream&) { }
};

} // namespace qm

#define QM_LOG_IS_ON(severity) (::qm::IsLogSeverityEnabled(::qm::LOG_##severity))
#define QM_VLOG_IS_ON(level) ((level) <= ::qm::GetVlogLevel(__FILE__))

#define QM_LOG_STREAM_IF(condition, ...)                                                                     \
    !(condition) ? (void)0                                                                                   \
                 : ::qm::CLogMessageVoidify() & ::qm::CLogMessage(__FILE__, __LINE__, __VA_ARGS__).stream()

// QM_LOG(WARNING) << "text"; QM_VLOG(2) << "detail"; QM_CHECK(p != nullptr) << "context".
#define QM_LOG(severity) QM_LOG_STREAM_IF(QM_LOG_IS_ON(severity), ::qm::LOG_##severity)
#define QM_LOG_IF(severity, condition)                                                                       \
    QM_LOG_STREAM_IF(QM_LOG_IS_ON(severity) && (condition), ::qm::LOG_##severity)
#define QM_VLOG(level) QM_LOG_STREAM_IF(QM_VLOG_IS_ON(level), ::qm::LOG_INFO, (level))
#define QM_CHECK(condition)                                                                                  \
    QM_LOG_STREAM_IF(!(condition), ::qm::LOG_FATAL) << "Check failed: " #condition ". "
