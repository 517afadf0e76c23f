// The pitch list of a key chooser: keys 127 down to 0, by drum name on the drum channel of the
// port's device, else by note name; each item's value is its key.
#pragma once

class QComboBox;

namespace qm {

void FillPitchList(QComboBox* pBox, int nPort, int nChannel);

} // namespace qm
