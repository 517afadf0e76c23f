// A profile store for a started application that asks nothing: English, and no start-up hints.
#pragma once

#include "framework/io/macpreferences.h"

namespace qm::test {

inline void WriteQuietStartProfile(CMacPreferences& store)
{
    store.DeleteAllSettings();
    store.WriteProfileString("Language", "Language", "English");
    store.WriteProfileInt("Settings", "92", 3);
    store.WriteProfileInt("Settings", "43", 0);
    store.WriteProfileInt("Settings", "52", 0);
    store.WriteProfileInt("Settings", "20af", 0);
}

} // namespace qm::test
