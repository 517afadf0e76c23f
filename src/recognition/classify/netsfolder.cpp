/*
 * Keeps one folder string for the whole process; setting and reading it take the same mutex, and
 * the getter returns by value under the lock.
 */
#include "recognition/classify/netsfolder.h"

#include <mutex>

namespace qm {

namespace {
std::mutex gNetsFolderMutex;
CString& NetsFolderValue()
{
    static CString s_folder;
    return s_folder;
}
} // namespace

void SetNetsFolder(const CString& strFolder)
{
    std::lock_guard<std::mutex> lock(gNetsFolderMutex);
    NetsFolderValue() = strFolder;
}

CString GetNetsFolder()
{
    std::lock_guard<std::mutex> lock(gNetsFolderMutex);
    return NetsFolderValue();
}

} // namespace qm
