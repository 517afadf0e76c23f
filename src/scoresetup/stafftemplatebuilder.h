// Builds the staff-template score files that the program ships under ":/templates/" from the
// system-template table: one part made the way a new score's part is made from a staff list, then
// given what only a template carries (tablature and percussion staves, the piano's two MIDI
// channel groups, the stored bar widths and offsets) and numbered as the shipped files are.
// tools/stafftemplates writes the files; a test checks the committed files are what it makes.
#pragma once

#include "framework/core/wintypes.h"

#include <vector>

namespace qm {

class CSystemTemplateList;

// The file of template nIndex; empty for an index outside the table or the entry without a file.
std::vector<BYTE> BuildStaffTemplateFile(const CSystemTemplateList& templates, int nIndex);

} // namespace qm
