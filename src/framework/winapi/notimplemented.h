// Announces framework paths that have no effect under Qt: one line on the error output, unless
// the environment variable "QM_NOT_IMPLEMENTED" is "ignore" or "ignore_assert". Safe on any thread.
#pragma once

namespace qm {

// Prints "NOT_IMPLEMENTED_WARN: <file>:<line>".
void NotImplementedWarn(const char* lpszFile, int nLine);
// Prints "NOT_IMPLEMENTED_WARN: <tags> at <file>:<line>".
void NotImplementedWarn(const char* lpszTags, const char* lpszFile, int nLine);

} // namespace qm
