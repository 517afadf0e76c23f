// The folder the classifiers load their net files from.
#pragma once

#include "framework/core/afxstr.h"

namespace qm {

void SetNetsFolder(const CString& strFolder);
// Empty until set.
CString GetNetsFolder();

} // namespace qm
