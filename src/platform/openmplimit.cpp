#include "platform/openmplimit.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace qm {

void LimitOpenMpThreads(char** argv)
{
    static const char kVariable[] = "OMP_THREAD_LIMIT";
    if (argv == nullptr || argv[0] == nullptr || std::getenv(kVariable) != nullptr)
        return;
    if (setenv(kVariable, "1", 0) != 0)
        return;
    execv("/proc/self/exe", argv);
    std::fprintf(
        stderr, "Could not restart with %s=1; text recognition may oversubscribe the cores\n", kVariable);
}

} // namespace qm
