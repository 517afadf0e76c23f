// CObject and the run-time class records: kind tests without the language's type information,
// creation of an object from its record, and the list of serialisable classes.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

class CObject;
class CArchive;

struct CRuntimeClass
{
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema; // 0xFFFF for classes that are not serialisable
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;
    CRuntimeClass* m_pNextClass; // link of the serialisable-class list
    const void* m_pClassInit;

    // A new object of this class, or null when the class has no create function or the create
    // function failed with a framework exception.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The serialisable class of that name, or null (searched by the object archive).
    static const CRuntimeClass* FromName(const char* lpszClassName);

    // Writes the schema, the name's length and the name; reads them back into the serialisable
    // class of that name, or null (defined with the object archive).
    void Store(CArchive& ar) const;
    static const CRuntimeClass* Load(CArchive& ar, UINT* pwSchemaNum);
};

// Pushes a serialisable class onto the front of the class list during static initialisation.
struct AFX_CLASSINIT
{
    explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
};

// The list of serialisable classes: its head and where the next-class field lies in a record.
struct CRuntimeClassList
{
    CRuntimeClass* m_pHead = nullptr;
    std::size_t m_nNextOffset = offsetof(CRuntimeClass, m_pNextClass);
};
CRuntimeClassList& AfxGetRuntimeClassList();

class CObject
{
public:
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive& ar);
    virtual int AssertValid() const { return 0; }

    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    static CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// obj when it is not null and of kind cls, else null.
CObject* DynamicDownCast(const CRuntimeClass* pClass, CObject* pObject);

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                                                          \
public:                                                                                                      \
    static ::qm::CRuntimeClass class##class_name;                                                            \
    const ::qm::CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                                        \
    DECLARE_DYNAMIC(class_name)                                                                              \
    static ::qm::CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define QM_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, pfnNew)                               \
    ::qm::CRuntimeClass class_name::class##class_name = { #class_name, int(sizeof(class_name)), schema,      \
        pfnNew, RUNTIME_CLASS(base_class_name), nullptr, nullptr };                                          \
    const ::qm::CRuntimeClass* class_name::GetRuntimeClass() const                                           \
    {                                                                                                        \
        return RUNTIME_CLASS(class_name);                                                                    \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                       \
    QM_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                     \
    ::qm::CObject* class_name::CreateObject()                                                                \
    {                                                                                                        \
        return new class_name;                                                                               \
    }                                                                                                        \
    QM_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

// A serialisable class: registering it links its record into the serialisable-class list once,
// during static initialisation.
#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                               \
    ::qm::CObject* class_name::CreateObject()                                                                \
    {                                                                                                        \
        return new class_name;                                                                               \
    }                                                                                                        \
    QM_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject)                \
    static const ::qm::AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));

} // namespace qm
