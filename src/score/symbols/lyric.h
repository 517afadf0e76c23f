// CLyric: one syllable sung at a vertical event, one per lyric line (verse): its value, its
// sub-record inside the "vert" record and its width as last measured (never stored).
#pragma once

#include "framework/core/afxstr.h"

namespace qm {

class CDC;
class CETextStyleMgr;
class CZAVReader;
class CZAVWriter;

class CLyric
{
public:
    bool IsEmpty() const { return m_bEmpty; }
    int GetLine() const { return m_nLine; }
    // The character that joins the syllable to the next (a hyphen, an underscore, a blank...).
    int GetSeparator() const { return m_nSeparator; }
    const CString& GetText() const { return m_strText; }
    // Empty exactly when the text is; the width waits for the next UpdateWidth.
    void Set(int nLine, int nSeparator, const CString& text);
    void Clear();
    // Not stored; the layout measures it.
    void SetWidth(int nWidth) { m_nWidth = nWidth; }
    // The width of the text in the styles' lyric style at full scale, as the painter draws it; 0
    // for an empty syllable and for a lone "_" or "-", which only draw a line.
    void UpdateWidth(const CDC& dc, const CETextStyleMgr& styles);
    // Joins the following syllable into this one. An empty syllable takes all of the other's
    // values (false when both are empty); otherwise the other's text is appended and its
    // separator taken, and the result is true.
    bool Append(const CLyric& other);
    int GetWidth() const { return m_nWidth; }

    // Empty flag byte (1 = empty, nothing follows), else line, separator and the text as an
    // encoded string. False when the reader ran short.
    bool Read(CZAVReader& reader);
    void Write(CZAVWriter& writer) const;

    bool operator==(const CLyric& other) const;
    bool operator!=(const CLyric& other) const { return !(*this == other); }

private:
    bool m_bEmpty = true;
    int m_nLine = 0;
    int m_nSeparator = ' ';
    CString m_strText;
    int m_nWidth = 0;
};

} // namespace qm
