// CTextData: the content of a text symbol, lines of Unicode code points drawn in one of the
// document's text styles (an index into the score's style table).
#pragma once

#include <string>
#include <vector>

namespace qm {

class CZAVReader;
class CZAVWriter;

class CTextData
{
public:
    // One empty line in style 0.
    CTextData();
    CTextData(const std::u32string& line, int nStyle);

    int GetLineCount() const { return int(m_lines.size()); }
    // A copy of the line; the last line past the end, an empty line when there are none.
    std::u32string GetLine(int nLine) const;
    void AppendLine(const std::u32string& line) { m_lines.push_back(line); }
    // True when every line is empty.
    bool IsEmpty() const;
    int GetStyle() const { return m_nStyle; }
    void SetStyle(int nStyle) { m_nStyle = nStyle; }
    const std::vector<std::u32string>& GetLines() const { return m_lines; }

    // The in-place editor's steps. Positions count characters; a line outside the text changes
    // nothing.
    // Inserts at the position clamped to the line.
    void InsertChar(int nPosition, int nLine, char32_t ch);
    // Removes the character at the position (a negative one counts as 0); at the line end nothing.
    void EraseChar(int nPosition, int nLine);
    // The characters from the position on become a new line after the line (an empty one at the
    // line end).
    void SplitLine(int nPosition, int nLine);
    // The next line is appended to the line and removed; nothing for the last line.
    void JoinLines(int nLine);

    // The style index (16 bits; an index above 4 moves up by one in files from before the
    // rehearsal-mark style), the line count (16 bits) and each line as a UTF-8 string.
    bool Read(CZAVReader& reader);
    void Write(CZAVWriter& writer) const;

    bool operator==(const CTextData& other) const
    {
        return m_nStyle == other.m_nStyle && m_lines == other.m_lines;
    }
    bool operator!=(const CTextData& other) const { return !(*this == other); }

protected:
    std::vector<std::u32string> m_lines;
    int m_nStyle = 0;
};

} // namespace qm
