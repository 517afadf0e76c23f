// The compiled-in texts: the string table, the General MIDI names and the default instrument
// templates. The definitions are generated (stringtabledata.cpp) from the files in
// resources/strings/ by tools/stringtable/generate_resource_texts.py.
#pragma once

#include "framework/core/wintypes.h"

#include <cstddef>

namespace qm::resdata {

struct StringTableEntry
{
    UINT nID;
    bool bUntranslated; // returned as stored in every language
    const char* pszText; // UTF-8 English source text, never empty
};

// Sorted by id, each id once.
extern const StringTableEntry kStringTable[];
extern const std::size_t kStringTableSize;

constexpr std::size_t kGMInstrumentCount = 128;
// Program names of the "GeneralUser GS" naming scheme, by program number.
extern const char* const kGMInstrumentNames[kGMInstrumentCount];

// The two built-in instrument-template texts, without terminator in their sizes.
extern const char kInstrumentTemplatesEnglish[];
extern const std::size_t kInstrumentTemplatesEnglishSize;
extern const char kInstrumentTemplatesGerman[];
extern const std::size_t kInstrumentTemplatesGermanSize;

} // namespace qm::resdata
