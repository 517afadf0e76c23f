// The registration tables of the program settings and the document preferences: every property
// with its default, its page and the controls the settings dialog binds it to. The application
// object calls RegisterSettings at start-up; each score document calls RegisterDocumentProperties
// when it is constructed.
#pragma once

#include "framework/core/afxstr.h"

#include <vector>

namespace qm {

class IPropertiesOwner;

// The program's dialog map: persistent, titled "Program Preferences", thirteen pages, every value
// read from the profile.
void RegisterSettings(IPropertiesOwner& owner);
// The Systems, Score symbols and Page numbers pages, into whichever map the owner is building,
// with their values read from the profile.
void RegisterScoreSettingsPages(IPropertiesOwner& owner);
// A document's dialog map: not persistent, text-symbol fonts and playback from their defaults,
// the score pages from the program's stored values.
void RegisterDocumentProperties(IPropertiesOwner& owner);

// The default velocity of the dynamic mark of a kind: the table for kinds 0 to 15, 85 for any
// other kind.
int DefaultDynamicVelocity(int nKind);

// The names of the built-in default instrument templates of the interface language, in order.
std::vector<CString> DefaultInstrumentTemplateNames();

} // namespace qm
