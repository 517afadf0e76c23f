// COperation: one change of a score or MIDI document run through the edit transaction. This build
// holds the action alone; the undo machinery adds the inverse, merging and the paths of ids by which
// a recorded operation finds its target again.
#pragma once

namespace qm {

class COperation
{
public:
    COperation() = default;
    virtual ~COperation() = default;
    COperation(const COperation&) = delete;
    COperation& operator=(const COperation&) = delete;

    // Applies the change; false when it could not be made (nothing is then changed).
    virtual bool Do() = 0;
};

} // namespace qm
