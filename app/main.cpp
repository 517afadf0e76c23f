#include "platform/heaptuning.h"
#include "shell/startup.h"
#include "version.h"

#include <QCoreApplication>

// The process entry. Linux hands main its arguments already split and 8-bit, in the locale's
// encoding, which is what a Windows build makes itself from GetCommandLineW, CommandLineToArgvW and
// WideCharToMultiByte(CP_ACP) (freeing the shell's array with LocalFree); so there is no separate
// wide entry point, and no split that can fail.
int main(int argc, char** argv)
{
    qm::KeepPageImagesInHeap();
    QCoreApplication::setApplicationVersion(QStringLiteral(QM_VERSION_STRING));
    return qm::RunQuavermont(argc, argv);
}
