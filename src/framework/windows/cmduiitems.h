// The window layer's display of update states on actions and menu items (see ICmdUIItems).
#pragma once

namespace qm {

// Installs the display; idempotent. Installed at start-up already: callers that create actions
// call it so that the display is linked wherever actions are.
void EnsureActionCmdUIItems();

} // namespace qm
