/*
 * Sets and clears the handle of a drawing object. The handle is a bare pointer, so dropping or
 * replacing it releases nothing.
 */
#include "framework/gdi/gdiobject.h"

namespace qm {

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)

CGdiObject::~CGdiObject()
{
    m_hObject = nullptr;
}

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (!hObject)
        return FALSE;
    m_hObject = hObject;
    return TRUE;
}

BOOL CGdiObject::DeleteObject()
{
    const BOOL bHad = m_hObject != nullptr;
    m_hObject = nullptr;
    return bHad;
}

BOOL CGdiObject::CreateStockObject(int)
{
    return FALSE;
}

} // namespace qm
