// Texts of the compiled-in string table by resource id.
#pragma once

#include "framework/core/afxstr.h"

namespace qm {

// The text of a string id, translated for the current language; empty for an unknown id.
CString GetResourceString(UINT nID);

} // namespace qm
