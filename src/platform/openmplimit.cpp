#include "platform/openmplimit.h"

#include <cstdlib>
#include <dlfcn.h>

namespace qm {

void SerialiseOpenMpOnThisThread()
{
    thread_local bool bDone = false;
    if (bDone)
        return;
    bDone = true;
    if (std::getenv("OMP_THREAD_LIMIT") != nullptr || std::getenv("OMP_MAX_ACTIVE_LEVELS") != nullptr)
        return;
    // Looked up rather than linked: the runtime is whichever one the text recogniser's library
    // loaded, and linking another one would start a second runtime beside it.
    using SetLevels = void (*)(int);
    if (auto pSetLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        pSetLevels(0); // no active parallel level: every region runs on the thread that starts it
}

} // namespace qm
