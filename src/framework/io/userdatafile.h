// The user's own data files in the application-data folder (the text-style library, the instrument
// templates): a damaged file is reported once and set aside before anything replaces it, and a
// file is replaced only by a complete new one.
#pragma once

#include "framework/core/afxstr.h"

#include <QByteArray>

namespace qm {

// Tells the user that the file could not be read and why. The file is left where it is until
// ReplaceUserDataFile next writes over it.
void ReportDamagedUserDataFile(const CString& strPath, const QString& reason);

// Writes the bytes to the file through a temporary file beside it that then replaces it. A file
// that was reported damaged is first renamed to "<name>.bak" (replacing an older one). A failure
// is shown to the user naming the file and gives false; the old file is then left as it was.
bool ReplaceUserDataFile(const CString& strPath, const QByteArray& bytes, bool bSetAsideFirst);

} // namespace qm
