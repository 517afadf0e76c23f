/*
 * Installs the object as the framework's application services and puts the previous one back on
 * destruction, so nested instances must end in reverse order.
 */
#include "testappservices.h"

#include "framework/core/globals.h"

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

int CTestAppServices::DoMessageBox(const char* lpszPrompt, UINT, UINT)
{
    // A std::string cannot be built from null.
    messages.emplace_back(lpszPrompt ? lpszPrompt : "");
    return IDOK;
}

} // namespace qm::test
