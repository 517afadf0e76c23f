// The application object of the tests of the libraries below the windows: a profile store as the
// program's own (organisation and application name), message boxes recorded instead of shown.
#pragma once

#include "framework/core/appservices.h"

#include <string>
#include <vector>

namespace qm::test {

class CTestAppServices : public IAppServices
{
public:
    // Installs itself for its lifetime.
    explicit CTestAppServices(const char* lpszAppName);
    virtual ~CTestAppServices();
    CTestAppServices(const CTestAppServices&) = delete;
    CTestAppServices& operator=(const CTestAppServices&) = delete;

    int GetProfileInt(const char* lpszSection, const char* lpszEntry, int nDefault) override;
    CString GetProfileString(
        const char* lpszSection, const char* lpszEntry, const char* lpszDefault) override;
    BOOL GetProfileBinary(
        const char* lpszSection, const char* lpszEntry, BYTE** ppData, UINT* pBytes) override;
    BOOL WriteProfileInt(const char* lpszSection, const char* lpszEntry, int nValue) override;
    BOOL WriteProfileString(const char* lpszSection, const char* lpszEntry, const char* lpszValue) override;
    BOOL WriteProfileBinary(
        const char* lpszSection, const char* lpszEntry, const BYTE* pData, UINT nBytes) override;
    // Records the text and answers IDOK.
    int DoMessageBox(const char* lpszPrompt, UINT nType, UINT nIDPrompt) override;
    void DoWaitCursor(int) override { }

    std::vector<std::string> messages;

private:
    CString m_strAppName;
    CString m_strRegistryKey;
    IAppServices* m_pPrevious;
};

} // namespace qm::test
