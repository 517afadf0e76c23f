#include "score/symbols/textdata.h"

#include <algorithm>

namespace qm {

CTextData::CTextData()
    : m_lines(1)
{
}

CTextData::CTextData(const std::u32string& line, int nStyle)
    : m_lines(1, line)
    , m_nStyle(nStyle)
{
}

std::u32string CTextData::GetLine(int nLine) const
{
    if (m_lines.empty())
        return std::u32string();
    if (nLine < 0)
        nLine = 0;
    return m_lines[std::size_t(std::min(nLine, GetLineCount() - 1))];
}

bool CTextData::IsEmpty() const
{
    for (const std::u32string& line : m_lines)
        if (!line.empty())
            return false;
    return true;
}

} // namespace qm
