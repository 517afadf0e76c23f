// Naming schemes: how MIDI program numbers and percussion keys are shown. Schemes 0-6 name
// instruments, 7-12 drums; schemes 6 and 12 use the user's own names, read at start-up from a
// name-list file with the sections [InstrumentNames] and [DrumNames].
#pragma once

#include "framework/core/afxstr.h"

namespace qm {

enum {
    NAMING_SCHEME_COUNT = 13,
    NAMING_SCHEME_CUSTOM_INSTRUMENTS = 6,
    NAMING_SCHEME_CUSTOM_DRUMS = 12,
};

// The text of a scheme's name; empty outside 0-12.
CString GetSchemeName(int nScheme);
// The name of program n (0-127) under a scheme; the numbered form " - <n+1> - " when the scheme
// has no name for it. Scheme 6 gives the custom name as it is (possibly empty).
CString GetInstrumentName(int n, int nScheme);
// The name of key n: scheme 12 gives the custom drum name as it is; others as GetInstrumentName.
CString GetDrumName(int n, int nScheme);

// The hidden string setting that holds the path of the name-list file.
enum : unsigned { kNameListFileSetting = 147 };

// Reads a name-list file into the custom names (names it does not give become empty) and stores
// its path as the name-list setting; false, with the custom names unchanged, when it cannot be
// opened.
bool ReadInstrumentNameFile(const char* lpszPath);
// Fills the custom names at start-up from the name-list file the setting names, or, when that
// cannot be read (an empty path included), with the General MIDI names and drum names. True when
// the file was read.
bool LoadCustomInstrumentNames();
// The same from a given name-list file.
bool LoadCustomInstrumentNames(const CString& strListPath);

} // namespace qm
