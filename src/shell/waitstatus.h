// The wait status of slow commands: the wait cursor, and a text in the status bar of the main
// window's active frame (the active document window, or the main window without one).
#pragma once

namespace qm {

// With a text it goes into pane 2; without one, "Please Wait..." into pane 0. Nothing is written
// when the active frame has no status bar.
void BeginWaitStatus(const char* lpszText = nullptr);
// Empties pane 0 and ends the wait cursor.
void EndWaitStatus();

// The wait status for the lifetime of the object.
class CWaitStatus
{
public:
    explicit CWaitStatus(const char* lpszText = nullptr) { BeginWaitStatus(lpszText); }
    ~CWaitStatus() { EndWaitStatus(); }
    CWaitStatus(const CWaitStatus&) = delete;
    CWaitStatus& operator=(const CWaitStatus&) = delete;
};

} // namespace qm
