// CScriptRunner: would run a script for its owner; not available here, so each of its operations
// shows the not-implemented box and does nothing else.
#pragma once

namespace qm {

class CScriptRunner
{
public:
    explicit CScriptRunner(void* pOwner);
    ~CScriptRunner();
    CScriptRunner(const CScriptRunner&) = delete;
    CScriptRunner& operator=(const CScriptRunner&) = delete;

    // Answers false.
    bool Run(const char* lpszScript);
};

} // namespace qm
