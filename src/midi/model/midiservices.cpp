/*
 * Keeps one process-wide services pointer, null until it is first set; setting it hands back the
 * former one, and nothing here deletes either.
 */
#include "midi/model/midiservices.h"

namespace qm {

namespace {

IMidiServices*& RegisteredMidiServices()
{
    static IMidiServices* s_pServices = nullptr;
    return s_pServices;
}

} // namespace

IMidiServices* GetMidiServices()
{
    return RegisteredMidiServices();
}

IMidiServices* SetMidiServices(IMidiServices* pServices)
{
    IMidiServices* pFormer = RegisteredMidiServices();
    RegisteredMidiServices() = pServices;
    return pFormer;
}

} // namespace qm
