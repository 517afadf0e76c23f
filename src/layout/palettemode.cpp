/*
 * Keeps one process-wide set of mode bits in a relaxed atomic: reads never tear but order no other
 * data.
 */
#include "layout/palettemode.h"

#include <atomic>

namespace qm {

namespace {
std::atomic<unsigned> g_nPaletteModeBits { 0 };
} // namespace

unsigned GetPaletteModeBits()
{
    return g_nPaletteModeBits.load(std::memory_order_relaxed);
}

void SetPaletteModeBits(unsigned nBits)
{
    g_nPaletteModeBits.store(nBits, std::memory_order_relaxed);
}

} // namespace qm
