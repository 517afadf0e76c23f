// Texts of the compiled-in string table by resource id, command prompts, the General MIDI names
// and the default instrument templates.
#pragma once

#include "framework/core/afxstr.h"
#include "resources/gminstrumentnames.h"
#include "resources/instrumenttemplates.h"
#include "resources/stringtable.h"

#include <utility>

namespace qm {

// The text of a string id, translated for the current language on every call (context
// "QObject"); 64752 "GeneralUser GS" is never translated. An id without an entry, 128 and 500 to
// 507 among them, gives the empty string; so do 65535 and every id above.
CString GetStringResource(UINT nID);

// The same lookup, under the name the framework core uses.
CString GetResourceString(UINT nID);

// The status prompt and the tooltip of a command, in that order. The command's text is loaded
// with CString::LoadString (both empty when that fails) and split at its first line break; an
// empty half takes the other half's text.
std::pair<CString, CString> SplitCommandPrompt(UINT nID);
// The same split, under the name the action registry gives it: an action's tooltip and the status
// bar's text while it is hovered.
std::pair<CString, CString> GetCommandPrompt(UINT nID);
// The tool search's name for the same split.
inline std::pair<CString, CString> SplitPrompt(UINT nID)
{
    return SplitCommandPrompt(nID);
}

// The default instrument templates ("instemp.def" text) in the current user-interface language:
// German for language 42, English otherwise.
CString GetDefaultInstrumentTemplatesText();

} // namespace qm
