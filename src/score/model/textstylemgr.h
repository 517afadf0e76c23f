// The document's text styles: named fonts with a colour and a frame that texts refer to by index.
// Indexes 0-5 have fixed roles; an index outside the table means style 0. The table travels in the
// score record; records are read and written field by field.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "framework/gdi/logfont.h"

#include <map>
#include <vector>

namespace qm {

class CZAVReader;
class CZAVWriter;

struct tagETextStyle
{
    static constexpr int NAME_SIZE = 64;
    // Bit 0 of nFrame: framed; bits 1-2: the frame shape (0 ellipse, otherwise rectangle).
    static constexpr LONG FRAMED = 1;

    char szName[NAME_SIZE]; // zero-terminated
    LOGFONT lf;
    DWORD crColor; // 0x00BBGGRR
    LONG nFrame;

    // Sets the name, cut to 63 bytes between UTF-8 characters, the rest of the field zeroed.
    void SetName(const char* lpszName);
    // Sets the face name the same way (255 bytes).
    void SetFaceName(const char* lpszFace);
    // Same colour, frame, height, width, italic, underline, name and face (the weight and the
    // other font fields take no part).
    bool IsIdentical(const tagETextStyle& other) const;
};

bool operator==(const tagETextStyle& a, const tagETextStyle& b);
inline bool operator!=(const tagETextStyle& a, const tagETextStyle& b)
{
    return !(a == b);
}

// A zero-filled style record.
tagETextStyle ZeroTextStyle();

class CETextStyleMgr
{
public:
    // The fixed indexes.
    enum {
        STYLE_DEFAULT = 0,
        STYLE_LYRIC = 1,
        STYLE_TITLE = 2,
        STYLE_COMPOSER = 3,
        STYLE_PART_NAMES = 4,
        STYLE_REHEARSAL = 5,
        FIRST_ADDED_STYLE = 6,
    };
    // From this version on the table holds the rehearsal-marks style at index 5.
    static constexpr int REHEARSAL_STYLE_VERSION = 586;

    // The six default styles.
    CETextStyleMgr();
    virtual ~CETextStyleMgr() = default;
    CETextStyleMgr(const CETextStyleMgr&) = default;
    CETextStyleMgr& operator=(const CETextStyleMgr&) = default;

    int GetSize() const { return int(m_styles.size()); }
    int GetCount() const { return GetSize(); }
    // Keeps the existing records; new records are all zero. A negative size is ignored.
    void SetSize(int nSize);
    // The record of an index; style 0 (or a zero record in an empty table) outside the table.
    const tagETextStyle& GetAt(int nIndex) const;
    CString GetName(int nIndex) const;

    // Writes records 0-5 with the defaults in the current user-interface language; the table must
    // hold at least six records.
    void SetDefaults();
    int Add(const tagETextStyle& style);
    // An index outside the table is ignored.
    void SetAt(int nIndex, const tagETextStyle& style);
    // The records after it move down one place; an index outside the table is ignored.
    void RemoveAt(int nIndex);
    // The first identical record, -1 when none.
    int FindIdentical(const tagETextStyle& style) const;
    // The index of the source's record in this table, appended when it has no identical one.
    int FindOrAdd(const CETextStyleMgr& source, int nIndex);
    // FindOrAdd of every source record in order; map[source index] = index here.
    void Merge(const CETextStyleMgr& source, std::map<int, int>& map);
    // The first added style (index 6 on) of height -nSize and the italic flag; -1 when none.
    int FindRecognitionStyle(int nSize, bool bItalic) const;
    // Appends a copy of style 0 named "Recognition <size>" of height -nSize and the italic flag.
    int AddRecognitionStyle(int nSize, bool bItalic);
    // Every added style's (index 6 on) height times nPercent / 100, truncated.
    void ScaleAddedStyles(int nPercent);

    // The style block of the score record. False, with the table unchanged and the reader marked
    // corrupt, when the block is damaged. Tables of version 585 and older gain the
    // rehearsal-marks style at index 5.
    bool ReadZav(CZAVReader& reader);
    void WriteZav(CZAVWriter& writer) const;

    bool operator==(const CETextStyleMgr& other) const { return m_styles == other.m_styles; }
    bool operator!=(const CETextStyleMgr& other) const { return !(*this == other); }

    // The rehearsal-marks style that older tables gain.
    static tagETextStyle RehearsalStyle();

protected:
    std::vector<tagETextStyle> m_styles;
};

} // namespace qm
