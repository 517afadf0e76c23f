// The command-state refresh that follows every input event delivered to a window: the action
// manager runs the update handlers of all actions (QMQtActionManager::UpdateActions). Declared
// here for the event filter; defined with the action manager (commandstate.cpp).
#pragma once

namespace qm {

// Refreshes the enabled, checked and text state of every action; nothing without a manager.
void AfxRefreshCommandState();

} // namespace qm
