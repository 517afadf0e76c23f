// CPropertyStringManager: the base of objects that keep themselves as text in one string property
// of the program's hidden map (the SoundFont settings and list of the playback engine).
#pragma once

#include "framework/core/wintypes.h"

#include <string>

namespace qm {

class CPropertyStringManager
{
public:
    explicit CPropertyStringManager(DWORD nPropertyId);
    virtual ~CPropertyStringManager();

    // Rebuilds the object from its text.
    virtual void FromString(const std::string& text) = 0;
    // Writes the object as text.
    virtual void ToString(std::string& text) const = 0;

    DWORD GetPropertyId() const { return m_nPropertyId; }
    // Hands the stored text to FromString; a property the hidden map does not hold (or no
    // settings application) gives "error".
    void Load();
    // Stores the text of ToString; the persistent hidden map writes it to the profile at once.
    // False when the hidden map holds no string property of this id.
    bool Save() const;

private:
    DWORD m_nPropertyId;
};

} // namespace qm
