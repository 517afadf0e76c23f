// Thread limit for the OpenMP runtime the text recogniser brings along.
#pragma once

namespace qm {

// Every recognition worker runs its own text recogniser, and each of them would otherwise start
// one OpenMP thread per core: the page workers then fight over the cores. The runtime reads
// OMP_THREAD_LIMIT once, when the shared libraries load, before main runs; so when the variable
// is not set yet this sets it to 1 and starts the program again in place. A limit the user set
// stays. Returns when nothing had to be done or the restart failed (the program then runs
// without the limit). Call first thing in main, with main's argv.
void LimitOpenMpThreads(char** argv);

} // namespace qm
