/*
 * Each member raises the not-implemented assertion, the destructor included, so even an unused
 * object raises it twice.
 */
#include "framework/windows/scriptrunner.h"

#include "framework/winapi/notimplemented.h"

namespace qm {

CScriptRunner::CScriptRunner(void*)
{
    QM_NOT_IMPLEMENTED_ASSERT();
}

CScriptRunner::~CScriptRunner()
{
    QM_NOT_IMPLEMENTED_ASSERT();
}

bool CScriptRunner::Run(const char*)
{
    QM_NOT_IMPLEMENTED_ASSERT();
    return false;
}

} // namespace qm
