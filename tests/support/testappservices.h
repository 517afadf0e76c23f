// The application object of the tests of the libraries below the windows: a profile store as the
// program's own (organisation and application name), message boxes recorded instead of shown.
#pragma once

#include "framework/io/profileappservices.h"

#include <string>
#include <vector>

namespace qm::test {

class CTestAppServices : public CProfileAppServices
{
public:
    // Installs itself for its lifetime.
    explicit CTestAppServices(const char* lpszAppName);
    virtual ~CTestAppServices();
    CTestAppServices(const CTestAppServices&) = delete;
    CTestAppServices& operator=(const CTestAppServices&) = delete;

    const CString& GetAppName() const override { return m_strAppName; }
    const CString& GetRegistryKey() const override { return m_strRegistryKey; }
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
