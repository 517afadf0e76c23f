#include "midi/ui/midiplayback.h"

#include <memory>

namespace qm {

namespace {
std::unique_ptr<CMidiPlayback>& MidiPlaybackSingleton()
{
    static std::unique_ptr<CMidiPlayback> s_instance;
    return s_instance;
}
} // namespace

CMidiPlayback* CMidiPlayback::GetInstance()
{
    return MidiPlaybackSingleton().get();
}

CMidiPlayback* CMidiPlayback::CreateInstance()
{
    std::unique_ptr<CMidiPlayback>& instance = MidiPlaybackSingleton();
    if (!instance)
        instance.reset(new CMidiPlayback());
    return instance.get();
}

void CMidiPlayback::DeleteInstance()
{
    MidiPlaybackSingleton().reset();
}

bool CMidiPlayback::InitDriver(void*)
{
    return false;
}

bool CMidiPlayback::HandleMessage(UINT, WPARAM, LPARAM, LRESULT* pResult)
{
    if (pResult)
        *pResult = 0;
    return false;
}

} // namespace qm
