// The program names of the "GeneralUser GS" instrument naming scheme (string 64752).
#pragma once

#include <QStringList>

namespace qm {

// The 128 names by program number (0 to 127), translated once, at the first call, with the
// language installed then; later calls return the same list. Safe for concurrent first calls.
const QStringList& GetGMInstrumentNames();

// The name of one program from that list, or an empty string for a program outside 0 to 127
// (callers then show their " - n - " form).
QString GetGMInstrumentName(int nProgram);

} // namespace qm
