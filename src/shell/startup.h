// The program's start: process-wide Qt settings, the application-data folder, logging, then the
// application object's InitApplication, InitInstance and Run.
#pragma once

#include <QStringList>

namespace qm {

// The names that locate the settings store and the application-data folder of every run.
extern const char kStartupOrganisationName[];
extern const char kStartupOrganisationDomain[];
extern const char kStartupApplicationName[];

// Logging to the debug output, and to the "log-file" switch's file (its value, or
// "Quavermont.log" in the application-data folder without one), replacing an earlier file.
// Verbosity from "v" and "vmodule".
void StartLogging(const QStringList& arguments);

// A start with a file (the first argument, when it names a file) while the program runs already:
// hands the file to the running instance. True when it took it, and this start is to end.
bool ForwardFileToRunningInstance(const QStringList& arguments, const QString& serverName = QString());

// The whole program: answers 0 whatever InitInstance answered.
int RunQuavermont(int argc, char** argv);

} // namespace qm
