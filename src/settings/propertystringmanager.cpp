#include "settings/propertystringmanager.h"

#include "settings/propertiesowner.h"

namespace qm {

CPropertyStringManager::CPropertyStringManager(DWORD nPropertyId)
    : m_nPropertyId(nPropertyId)
{
}

CPropertyStringManager::~CPropertyStringManager() = default;

void CPropertyStringManager::Load()
{
    // Without settings (no application, or no hidden map yet) the object gets the text of an
    // absent id, "error", rather than an empty text it might take for a valid empty list.
    IPropertiesOwner* pOwner = GetSettingsApp();
    const CString text
        = pOwner && pOwner->GetHiddenMap() ? pOwner->GetHiddenString(m_nPropertyId) : CString("error");
    FromString(std::string(text.GetString(), size_t(text.GetLength())));
}

bool CPropertyStringManager::Save() const
{
    std::string text;
    ToString(text);
    IPropertiesOwner* pOwner = GetSettingsApp();
    return pOwner && pOwner->SetHiddenString(m_nPropertyId, CString(text.c_str()));
}

} // namespace qm
