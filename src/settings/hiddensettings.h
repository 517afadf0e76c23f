// The application's hidden settings: values the user sets outside the settings dialog (menus,
// dialogs, counters, remembered folders), with their types, persistence and factory defaults.
#pragma once

#include <functional>

namespace qm {

class IPropertiesOwner;

// Rows other subsystems register into the hidden map at fixed places: the palette settings after
// 8348, the SoundFont and synthesiser settings after 8362.
enum HiddenSettingsHookPlace : int { kHiddenSettingsPalettes = 0, kHiddenSettingsSoundFonts = 1 };
using HiddenSettingsHook = std::function<void(IPropertiesOwner& owner)>;
// Sets (or, with an empty function, clears) the registration run at the place.
void SetHiddenSettingsHook(HiddenSettingsHookPlace place, HiddenSettingsHook hook);

// Creates the owner's hidden map as persistent and registers every hidden setting in order.
// Settings marked as not saved start every run at their defaults.
void RegisterHiddenSettings(IPropertiesOwner& owner);

} // namespace qm
