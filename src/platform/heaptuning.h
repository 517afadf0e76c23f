// Heap settings for a program that allocates and frees page images of several megabytes, page
// after page and on several threads.
#pragma once

namespace qm {

// Keeps blocks up to 32 MiB in the process's heap and the freed memory in the process, instead
// of mapping and unmapping every page image: a fresh mapping faults in every one of its pages
// again, and mapping or unmapping stops every thread's page faults meanwhile. Call once at start.
void KeepPageImagesInHeap();

} // namespace qm
