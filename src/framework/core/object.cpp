/*
 * Answers kind questions by walking linked class records. An object's virtual GetRuntimeClass
 * yields its record, and IsKindOf follows the base links from there. Records registered through
 * AFX_CLASSINIT during static initialisation also form one shared list, which FromName searches by
 * name.
 */
#include "framework/core/object.h"

#include "framework/core/exception.h"
#include "framework/core/globals.h"

#include <cstring>

namespace qm {

CRuntimeClass CObject::classCObject
    = { "CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr, nullptr, nullptr };

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

void CObject::Serialize(CArchive&) { }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    if (!pBaseClass)
        return FALSE;
    // Records are compared by address, not by name, and the walk starts at this record, so a class
    // counts as derived from itself.
    for (const CRuntimeClass* cls = this; cls; cls = cls->m_pBaseClass) {
        if (cls == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

CObject* CRuntimeClass::CreateObject() const
{
    if (!m_pfnCreateObject) {
        TraceMessage("CRuntimeClass", 0,
            "Error: Trying to create object which is not DECLARE_DYNCREATE \nor DECLARE_SERIAL: %hs.\n",
            m_lpszClassName);
        return nullptr;
    }
    // Declared outside the try block so that it still exists in the handler.
    CExceptionLink frame;
    try {
        return m_pfnCreateObject();
    } catch (CException* e) {
        frame.m_pException = e; // deleted when the frame closes
    }
    return nullptr;
}

CRuntimeClassList& AfxGetRuntimeClassList()
{
    // Built on the first call, so a registration in another source file finds it ready whatever
    // the order of static initialisation.
    static CRuntimeClassList list;
    return list;
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass)
{
    CRuntimeClassList& list = AfxGetRuntimeClassList();
    // With a repeated name, FromName finds the latest record. The single link means a record may
    // be registered only once.
    pNewClass->m_pNextClass = list.m_pHead;
    pNewClass->m_pClassInit = this;
    list.m_pHead = pNewClass;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* lpszClassName)
{
    if (!lpszClassName)
        return nullptr;
    for (const CRuntimeClass* cls = AfxGetRuntimeClassList().m_pHead; cls; cls = cls->m_pNextClass) {
        if (std::strcmp(cls->m_lpszClassName, lpszClassName) == 0)
            return cls;
    }
    return nullptr;
}

CObject* DynamicDownCast(const CRuntimeClass* pClass, CObject* pObject)
{
    return pObject && pObject->IsKindOf(pClass) ? pObject : nullptr;
}

} // namespace qm
