/*
 * Hands out the current MIDI client factory, held in an atomic pointer, with RtMidi as the
 * fallback while that pointer is null.
 */
#include "platform/midiclient.h"

#include "platform/rtmidiclient.h"

#include <atomic>

namespace qm {

namespace {
std::atomic<IMidiClientFactory*> midiclientFactory { nullptr };
} // namespace

IMidiClientFactory& GetMidiClientFactory()
{
    // Loaded once, so the pointer tested is also the pointer used.
    IMidiClientFactory* factory = midiclientFactory.load();
    return factory ? *factory : GetRtMidiClientFactory();
}

IMidiClientFactory* SetMidiClientFactory(IMidiClientFactory* pFactory)
{
    return midiclientFactory.exchange(pFactory);
}

} // namespace qm
