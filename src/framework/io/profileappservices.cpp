/*
 * Adapts the profile calls of the application services to CMacPreferences, with the registry key
 * as organisation. Both names are asked of the derived class during the call, and the store object
 * is destroyed on return, so a changed name takes effect with the next call. Text writes also
 * carry the deletions, chosen by which argument is null.
 */
#include "framework/io/profileappservices.h"

#include "framework/io/macpreferences.h"

namespace qm {

bool CProfileAppServices::HasProfileStore() const
{
    return !GetRegistryKey().IsEmpty() && !GetAppName().IsEmpty();
}

int CProfileAppServices::GetProfileInt(const char* lpszSection, const char* lpszEntry, int nDefault)
{
    if (!HasProfileStore())
        return nDefault;
    CMacPreferences store(GetRegistryKey(), GetAppName(), 0);
    return store.GetProfileInt(lpszSection, lpszEntry, nDefault);
}

CString CProfileAppServices::GetProfileString(
    const char* lpszSection, const char* lpszEntry, const char* lpszDefault)
{
    if (!HasProfileStore())
        return CString(lpszDefault);
    CMacPreferences store(GetRegistryKey(), GetAppName(), 0);
    return store.GetProfileString(lpszSection, lpszEntry, lpszDefault);
}

BOOL CProfileAppServices::GetProfileBinary(
    const char* lpszSection, const char* lpszEntry, BYTE** ppData, UINT* pBytes)
{
    // Cleared before the store is checked, so that a FALSE for missing names leaves null and 0
    // instead of the caller's old values.
    if (ppData)
        *ppData = nullptr;
    if (pBytes)
        *pBytes = 0;
    if (!HasProfileStore())
        return FALSE;
    CMacPreferences store(GetRegistryKey(), GetAppName(), 0);
    return store.GetProfileBinary(lpszSection, lpszEntry, ppData, pBytes);
}

BOOL CProfileAppServices::WriteProfileInt(const char* lpszSection, const char* lpszEntry, int nValue)
{
    if (!HasProfileStore())
        return FALSE;
    CMacPreferences store(GetRegistryKey(), GetAppName(), 0);
    return store.WriteProfileInt(lpszSection, lpszEntry, nValue);
}

BOOL CProfileAppServices::WriteProfileString(
    const char* lpszSection, const char* lpszEntry, const char* lpszValue)
{
    CMacPreferences store(GetRegistryKey(), GetAppName(), 0);
    // The entry is tested before the value: with both null the whole section goes, not one key. An
    // empty text is not null and is passed on to be written.
    if (!lpszEntry)
        return store.DeleteSection(lpszSection);
    if (!lpszValue)
        return store.DeleteEntry(lpszSection, lpszEntry);
    return store.WriteProfileString(lpszSection, lpszEntry, lpszValue);
}

BOOL CProfileAppServices::WriteProfileBinary(
    const char* lpszSection, const char* lpszEntry, const BYTE* pData, UINT nBytes)
{
    if (!HasProfileStore())
        return FALSE;
    CMacPreferences store(GetRegistryKey(), GetAppName(), 0);
    return store.WriteProfileBinary(lpszSection, lpszEntry, pData, nBytes);
}

} // namespace qm
