// CTextData: the content of a text symbol, lines of Unicode code points drawn in one of the
// document's text styles (an index into the score's style table).
#pragma once

#include <string>
#include <vector>

namespace qm {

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
