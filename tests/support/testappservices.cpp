#include "testappservices.h"

#include "framework/core/globals.h"
#include "framework/io/macpreferences.h"

#include <QCoreApplication>

namespace qm::test {

CTestAppServices::CTestAppServices(const char* lpszAppName)
    : m_strAppName(lpszAppName)
    , m_strRegistryKey(QCoreApplication::organizationName().toUtf8().constData())
    , m_pPrevious(AfxGetAppServices())
{
    AfxSetAppServices(this);
}

CTestAppServices::~CTestAppServices()
{
    AfxSetAppServices(m_pPrevious);
}

int CTestAppServices::GetProfileInt(const char* lpszSection, const char* lpszEntry, int nDefault)
{
    CMacPreferences store(m_strRegistryKey, m_strAppName, 0);
    return store.GetProfileInt(lpszSection, lpszEntry, nDefault);
}

CString CTestAppServices::GetProfileString(
    const char* lpszSection, const char* lpszEntry, const char* lpszDefault)
{
    CMacPreferences store(m_strRegistryKey, m_strAppName, 0);
    return store.GetProfileString(lpszSection, lpszEntry, lpszDefault);
}

BOOL CTestAppServices::GetProfileBinary(
    const char* lpszSection, const char* lpszEntry, BYTE** ppData, UINT* pBytes)
{
    CMacPreferences store(m_strRegistryKey, m_strAppName, 0);
    return store.GetProfileBinary(lpszSection, lpszEntry, ppData, pBytes);
}

BOOL CTestAppServices::WriteProfileInt(const char* lpszSection, const char* lpszEntry, int nValue)
{
    CMacPreferences store(m_strRegistryKey, m_strAppName, 0);
    return store.WriteProfileInt(lpszSection, lpszEntry, nValue);
}

BOOL CTestAppServices::WriteProfileString(
    const char* lpszSection, const char* lpszEntry, const char* lpszValue)
{
    CMacPreferences store(m_strRegistryKey, m_strAppName, 0);
    if (!lpszEntry)
        return store.DeleteSection(lpszSection);
    if (!lpszValue)
        return store.DeleteEntry(lpszSection, lpszEntry);
    return store.WriteProfileString(lpszSection, lpszEntry, lpszValue);
}

BOOL CTestAppServices::WriteProfileBinary(
    const char* lpszSection, const char* lpszEntry, const BYTE* pData, UINT nBytes)
{
    CMacPreferences store(m_strRegistryKey, m_strAppName, 0);
    return store.WriteProfileBinary(lpszSection, lpszEntry, pData, nBytes);
}

int CTestAppServices::DoMessageBox(const char* lpszPrompt, UINT, UINT)
{
    messages.emplace_back(lpszPrompt ? lpszPrompt : "");
    return IDOK;
}

} // namespace qm::test
