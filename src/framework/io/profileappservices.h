// The profile part of the application services: every read and write goes through a store opened
// for (registry key, application name) for the call, so no copy of a value outlives a change that
// another store object makes. Without both names the reads answer their defaults and the writes
// FALSE (text writes excepted: they go to the store whatever its names).
#pragma once

#include "framework/core/appservices.h"

namespace qm {

class CProfileAppServices : public IAppServices
{
public:
    int GetProfileInt(const char* lpszSection, const char* lpszEntry, int nDefault) override;
    CString GetProfileString(
        const char* lpszSection, const char* lpszEntry, const char* lpszDefault = nullptr) override;
    // *ppData is new[]-allocated (the caller deletes it with delete[]), null for an empty value.
    BOOL GetProfileBinary(
        const char* lpszSection, const char* lpszEntry, BYTE** ppData, UINT* pBytes) override;
    BOOL WriteProfileInt(const char* lpszSection, const char* lpszEntry, int nValue) override;
    // A null value deletes the entry; a null entry deletes the section.
    BOOL WriteProfileString(const char* lpszSection, const char* lpszEntry, const char* lpszValue) override;
    BOOL WriteProfileBinary(
        const char* lpszSection, const char* lpszEntry, const BYTE* pData, UINT nBytes) override;

    virtual const CString& GetAppName() const = 0;
    virtual const CString& GetRegistryKey() const = 0;

protected:
    ~CProfileAppServices() = default;
    bool HasProfileStore() const;
};

} // namespace qm
