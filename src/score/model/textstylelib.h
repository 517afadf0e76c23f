// The user's text-style library: a style table kept in the file "Quavermt.tsl" of the
// application-data folder, through which styles travel between documents. The file is read when
// the library is made and written back when it is destroyed, only when the table changed.
#pragma once

#include "score/model/textstylemgr.h"

#include <QByteArray>

namespace qm {

class CETextStyleLib : public CETextStyleMgr
{
public:
    static constexpr int RECORD_SIZE = 356;
    static constexpr int HEADER_SIZE = 8;

    // An empty table, then Load, of the library in a folder (the application-data folder when empty).
    explicit CETextStyleLib(const CString& strFolder = CString());
    ~CETextStyleLib() override;
    CETextStyleLib(const CETextStyleLib&) = delete;
    CETextStyleLib& operator=(const CETextStyleLib&) = delete;

    // Reads the file. False when it is missing (the table stays empty), when it is damaged (a wrong
    // magic or version: empty; a partial last record: the records before it), the last two
    // reported to the user once.
    bool Load();
    // Writes the table to the file; a failure is shown to the user and leaves the old file.
    bool Save();
    // The first record of exactly this name (case-sensitive); -1 when none.
    int FindByName(const char* lpszName) const;

    // The file the library is written to, and the older name it is read from while that is missing.
    const CString& GetFilePath() const { return m_strPath; }
    const CString& GetOldFilePath() const { return m_strOldPath; }

    // The file form of a table and the records of a file's bytes; false when the bytes are not a
    // whole library (the whole records before the damage are still given).
    static QByteArray Encode(const std::vector<tagETextStyle>& styles);
    static bool Decode(const QByteArray& bytes, std::vector<tagETextStyle>& styles, QString* pReason);

private:
    CString m_strPath;
    CString m_strOldPath;
    // The table as the file holds it.
    std::vector<tagETextStyle> m_stored;
    // The file at the write path is damaged: it is kept as a backup before the next write.
    bool m_bSetAsideOnSave = false;
};

} // namespace qm
