// CMirrorFile: saves over an existing file through a new file beside it, which replaces the target
// only when the file is closed, so a failed or abandoned save leaves the old file as it was.
#pragma once

#include "framework/io/file.h"

namespace qm {

class CMirrorFile : public CFile
{
public:
    CMirrorFile() = default;
    // A mirror still open here was neither closed nor aborted: it is discarded.
    ~CMirrorFile() override;

    // With modeCreate (and without modeNoTruncate) on an existing file, opens a new file named
    // "MFC<counter>_<random>" in the target's folder, created exclusively with the target's
    // permissions; otherwise opens the target itself. The file path is the name passed in.
    BOOL Open(const char* lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // Closes the file and, with a mirror, writes it through to the disk and renames it over the
    // target in one step. On any failure the mirror is removed and the target is left untouched.
    void Close() override;
    // Closes the file and removes the mirror.
    void Abort() override;

    const CString& GetMirrorName() const { return m_strMirrorName; }

protected:
    CString m_strMirrorName; // empty when no mirror is in use
    CString m_strTargetPath; // the file the mirror replaces (symbolic links resolved)

private:
    void DiscardMirror();
};

} // namespace qm
