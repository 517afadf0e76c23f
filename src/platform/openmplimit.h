// Thread limit for the OpenMP runtime the text recogniser brings along.
#pragma once

namespace qm {

// Every recognition worker runs its own text recogniser, and each of them would otherwise start a
// team of OpenMP threads per call: the page workers then fight over the cores, and the runtime's
// spinning threads make a page's text a hundred times slower. The runtime reads OMP_THREAD_LIMIT
// only when it loads, before main, so the limit is set per calling thread instead: parallel regions
// the text recogniser starts from this thread run on this thread alone. A limit the user set in the
// environment stays in charge. Cheap after the first call on a thread; does nothing when no OpenMP
// runtime is loaded.
void SerialiseOpenMpOnThisThread();

} // namespace qm
