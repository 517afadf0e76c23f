/*
 * Keeps one process-wide string, built on first use, behind a mutex. The getter copies it while
 * the lock is held, so a later change leaves earlier results alone.
 */
#include "recognition/classify/netfolder.h"

#include <mutex>

namespace qm {
namespace prodigy {

namespace {
std::mutex gNetFolderMutex;
std::string& NetFolderValue()
{
    static std::string s_folder;
    return s_folder;
}
} // namespace

void SetNetFolder(const std::string& strFolder)
{
    std::lock_guard<std::mutex> lock(gNetFolderMutex);
    NetFolderValue() = strFolder + "/";
}

std::string GetNetFolder()
{
    std::lock_guard<std::mutex> lock(gNetFolderMutex);
    return NetFolderValue();
}

} // namespace prodigy
} // namespace qm
