// Undo and redo of a score document's steps, as its commands run them.
#pragma once

namespace qm {

class CQuavermont4Doc;

// Undoes (redoes) up to nGroups steps, then times the bars, lays the score out again and updates
// the document's views and every command's state.
void RunUndoSteps(CQuavermont4Doc& document, bool bUndo, int nGroups);
// The same after steps undone elsewhere: times the bars, lays out, updates views and commands.
void RefreshAfterUndoSteps(CQuavermont4Doc& document);

} // namespace qm
