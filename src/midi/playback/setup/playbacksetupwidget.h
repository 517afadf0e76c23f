// IPlaybackSetupWidget: a page of the MIDI device dialog for one kind of native sound device. The
// dialog reloads every page from the settings and applies every page when the user confirms.
#pragma once

namespace qm {

class IPlaybackSetupWidget
{
public:
    virtual ~IPlaybackSetupWidget() = default;
    // Writes the page's state to the settings.
    virtual void Apply() = 0;
    // Reads the settings into the page.
    virtual void Reload() = 0;
};

} // namespace qm
