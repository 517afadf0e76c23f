/*
 * Stores a text's lines and style index, edits them in small steps and reads and writes them. The
 * editing steps check the line index first and clamp or test the position, so the caller need not.
 * Read and Write use the same order: style, line count, lines.
 */
#include "score/symbols/textdata.h"

#include "framework/core/afxstr.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/textstylemgr.h"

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
    // A text can have no lines, for example after reading a count of zero; without this test the
    // index below would become -1.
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

namespace {

// The line's length as a position bound.
int TextDataLength(const std::u32string& line)
{
    // Capped before the cast so that a huge size cannot turn into a negative bound.
    return int(std::min<std::size_t>(line.size(), 0x7FFFFFFF));
}

} // namespace

void CTextData::InsertChar(int nPosition, int nLine, char32_t ch)
{
    if (nLine < 0 || nLine >= GetLineCount())
        return;
    std::u32string& line = m_lines[std::size_t(nLine)];
    // In a line of 3 characters position 9 inserts at 3, the end, and -2 inserts at 0.
    line.insert(std::size_t(std::clamp(nPosition, 0, TextDataLength(line))), 1, ch);
}

void CTextData::EraseChar(int nPosition, int nLine)
{
    if (nLine < 0 || nLine >= GetLineCount())
        return;
    std::u32string& line = m_lines[std::size_t(nLine)];
    const int n = std::max(nPosition, 0);
    if (n < TextDataLength(line))
        line.erase(std::size_t(n), 1);
}

void CTextData::SplitLine(int nPosition, int nLine)
{
    if (nLine < 0 || nLine >= GetLineCount())
        return;
    std::u32string& line = m_lines[std::size_t(nLine)];
    const std::size_t n = std::size_t(std::clamp(nPosition, 0, TextDataLength(line)));
    // The tail is copied before it is erased. The insert comes last because it may move the
    // strings and leave the reference to the line dangling. Splitting "ABCD" at 2 leaves "AB" and
    // puts "CD" after it.
    std::u32string rest = line.substr(n);
    line.erase(n);
    m_lines.insert(m_lines.begin() + nLine + 1, std::move(rest));
}

void CTextData::JoinLines(int nLine)
{
    if (nLine < 0 || nLine + 1 >= GetLineCount())
        return;
    m_lines[std::size_t(nLine)] += m_lines[std::size_t(nLine) + 1];
    m_lines.erase(m_lines.begin() + nLine + 1);
}

bool CTextData::Read(CZAVReader& reader)
{
    int nStyle = reader.ReadU16();
    // Older files number their styles without the rehearsal style, so indexes from its place on
    // shift by one: 5 becomes 6, while 4 stays.
    if (reader.GetVersion() < CETextStyleMgr::REHEARSAL_STYLE_VERSION
        && nStyle >= CETextStyleMgr::STYLE_REHEARSAL)
        ++nStyle;
    m_nStyle = nStyle;
    // Also removes the one empty line that a default text starts with.
    m_lines.clear();
    const int nCount = reader.ReadU16();
    // A string takes at least its 16-bit count.
    if (!reader.RequireCount(nCount, 2))
        return false;
    // Reserved after the count check, so a damaged count does not cause a needless allocation.
    m_lines.reserve(std::size_t(nCount));
    for (int i = 0; i < nCount; ++i) {
        std::string line;
        if (!reader.ReadString(line, ZAV_ENCODING_NATIVE))
            return false;
        m_lines.push_back(StdStringToU32String(line));
    }
    return !reader.IsCorrupt();
}

void CTextData::Write(CZAVWriter& writer) const
{
    writer.Write(DWORD(m_nStyle), 2);
    writer.Write(DWORD(m_lines.size()), 2);
    for (const std::u32string& line : m_lines) {
        const std::string bytes = U32StringToStdString(line);
        writer.WriteEncodedBytes(bytes.data(), int(bytes.size()), ZAV_ENCODING_NATIVE);
    }
}

} // namespace qm
