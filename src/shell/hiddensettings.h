// The application's hidden settings: values the user sets outside the settings dialog (menus,
// dialogs, counters, remembered folders), with their types, persistence and factory defaults.
#pragma once

namespace qm {

class IPropertiesOwner;

// Creates the owner's hidden map as persistent and registers every hidden setting in order.
// Settings marked as not saved start every run at their defaults.
void RegisterHiddenSettings(IPropertiesOwner& owner);

} // namespace qm
