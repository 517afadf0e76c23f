// CGdiObject: the base of the drawing objects a device context selects (pens, brushes, fonts,
// regions, bitmaps). The handle of a created object is the object itself; DeleteObject only
// clears the handle and leaves the description and its Qt object in place.
#pragma once

#include "framework/core/object.h"

namespace qm {

using HGDIOBJ = void*;

// Stock object ids answered by CreateStockObject.
enum : int {
    NULL_PEN = 8,
    OEM_FIXED_FONT = 10,
    ANSI_FIXED_FONT = 11,
    ANSI_VAR_FONT = 12,
    SYSTEM_FONT = 13,
    DEFAULT_GUI_FONT = 17,
};

class CGdiObject : public CObject
{
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    // Stores a non-null handle: 1; a null handle changes nothing: 0.
    BOOL Attach(HGDIOBJ hObject);
    // Clears the handle: 1 if there was one.
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    HGDIOBJ m_hObject = nullptr;

    // Makes a stock object of the subclass's kind; the base class knows none: 0.
    virtual BOOL CreateStockObject(int nIndex);

protected:
    void SetHandleToSelf() { m_hObject = this; }
};

// A logical palette: true-colour painting needs none, so the program never creates one. It exists
// so that kind tests and run-time class records cover every framework class.
class CPalette : public CGdiObject
{
    DECLARE_DYNAMIC(CPalette)
};

} // namespace qm
