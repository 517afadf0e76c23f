// Announces framework paths that have no effect under Qt. The warning form writes one line to the
// standard error stream, naming this project's source file from "src/" on and the line, unless the
// environment variable "QM_NOT_IMPLEMENTED" is "ignore" or "ignore_assert" (read anew at every call);
// it is safe on any thread. The message-box form shows a modal box whatever the variable holds; off
// the GUI thread, or before the window layer has installed its box, it logs instead.
#pragma once

namespace qm {

// Prints "NOT_IMPLEMENTED_WARN: <file>:<line>".
void NotImplementedWarn(const char* lpszFile, int nLine);
// Prints "NOT_IMPLEMENTED_WARN: <tags> at <file>:<line>".
void NotImplementedWarn(const char* lpszTags, const char* lpszFile, int nLine);
// Shows the modal warning box "Not implemented yet. " without parent.
void NotImplementedAssert(const char* lpszFile, int nLine);
// The box itself, installed by the window layer; without it the message-box form only logs.
using NotImplementedBox = void (*)();
void SetNotImplementedBox(NotImplementedBox box);

} // namespace qm

#define QM_NOT_IMPLEMENTED_WARN() ::qm::NotImplementedWarn(__FILE__, __LINE__)
#define QM_NOT_IMPLEMENTED_WARN_TAGS(tags) ::qm::NotImplementedWarn(tags, __FILE__, __LINE__)
#define QM_NOT_IMPLEMENTED_ASSERT() ::qm::NotImplementedAssert(__FILE__, __LINE__)
