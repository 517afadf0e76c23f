#include "platform/heaptuning.h"
#include "shell/startup.h"
#include "version.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    qm::KeepPageImagesInHeap();
    QCoreApplication::setApplicationVersion(QStringLiteral(QM_VERSION_STRING));
    return qm::RunQuavermont(argc, argv);
}
