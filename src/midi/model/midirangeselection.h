// CMidiRangeSelectionObject: a container of the MIDI tree (document, part, track, measure) with a
// selected tick range. The container operations pass down to the children: the events of a
// measure, the measures of a track, the tracks of a part, the parts of the document.
#pragma once

#include "midi/model/midisyncobject.h"

#include <functional>

namespace qm {

class CMidiRangeSelectionObject : public CMidiObject
{
public:
    explicit CMidiRangeSelectionObject(int nId = -1)
        : CMidiObject(nId)
    {
    }

    int GetRangeStart() const { return m_nRangeStart; }
    int GetRangeEnd() const { return m_nRangeEnd; }

    virtual void SelectAll(bool bWithSelf);
    virtual void DeselectAll(bool bWithSelf);
    // The range is in ticks of this container (a measure counts from its system's start); -1 leaves
    // that side open. Events of a channel whose bit is clear in the 16-bit mask are left out.
    virtual void SetRangeSelection(int nStart, int nEnd, unsigned nChannelMask) = 0;
    virtual void RangeSelectAll(bool bWithSelf);
    virtual void RangeDeselectAll(bool bWithSelf);
    virtual void SetSavedAll(bool bValue, bool bWithSelf);
    virtual void SaveRangeSelectionAll(bool bWithSelf);

protected:
    // Calls the function for every direct child (containers and events alike).
    virtual void ForEachChild(const std::function<void(CMidiObject&)>& visit) const = 0;
    void SetRange(int nStart, int nEnd)
    {
        m_nRangeStart = nStart;
        m_nRangeEnd = nEnd;
    }

private:
    int m_nRangeStart = -1;
    int m_nRangeEnd = -1;
};

} // namespace qm
