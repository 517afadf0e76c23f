// What code below the windows asks of the application object: its profile store, a question to
// the user and the wait cursor. The window layer's application implements it and installs itself
// while it lives; without one the callers fall back (profile defaults, logged messages answered
// with the default button), so recognition and the score model run without a display.
#pragma once

#include "framework/core/afxstr.h"

namespace qm {

class IAppServices
{
public:
    virtual int GetProfileInt(const char* lpszSection, const char* lpszEntry, int nDefault) = 0;
    virtual CString GetProfileString(const char* lpszSection, const char* lpszEntry, const char* lpszDefault)
        = 0;
    // *ppData is new[]-allocated (the caller deletes it with delete[]), null for an empty value.
    virtual BOOL GetProfileBinary(const char* lpszSection, const char* lpszEntry, BYTE** ppData, UINT* pBytes)
        = 0;
    virtual BOOL WriteProfileInt(const char* lpszSection, const char* lpszEntry, int nValue) = 0;
    virtual BOOL WriteProfileString(const char* lpszSection, const char* lpszEntry, const char* lpszValue)
        = 0;
    virtual BOOL WriteProfileBinary(
        const char* lpszSection, const char* lpszEntry, const BYTE* pData, UINT nBytes)
        = 0;
    virtual int DoMessageBox(const char* lpszPrompt, UINT nType, UINT nIDPrompt) = 0;
    // The same box under a caption of the caller's in place of the application's name.
    virtual int DoMessageBoxWithCaption(const char* lpszPrompt, const char* /*lpszCaption*/, UINT nType)
    {
        return DoMessageBox(lpszPrompt, nType, 0);
    }
    virtual void DoWaitCursor(int nCode) = 0;

protected:
    ~IAppServices() = default;
};

// The installed application, or null.
IAppServices* AfxGetAppServices();
void AfxSetAppServices(IAppServices* pServices);

} // namespace qm
