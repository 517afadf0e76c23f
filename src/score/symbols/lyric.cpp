/*
 * Holds one syllable's line, separator, text and measured width, and converts it to and from its
 * stored form. Set and Clear put the width back to 0, so UpdateWidth has to run before the width
 * can be used. Read clears the syllable first and fills it through Set after all the fields have
 * come in, so a short read leaves it empty.
 */
#include "score/symbols/lyric.h"

#include "framework/gdi/dc.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/textdatadrawer.h"
#include "score/model/textstylemgr.h"
#include "score/symbols/textdata.h"

namespace qm {

namespace {

// Lyric texts are stored as they are held.
constexpr int kLyricEncoding = 3;

} // namespace

void CLyric::Set(int nLine, int nSeparator, const CString& text)
{
    m_bEmpty = text.IsEmpty();
    // Line and separator are cut to the single byte Write stores, so 300 becomes 44.
    m_nLine = nLine & 0xFF;
    m_nSeparator = nSeparator & 0xFF;
    m_strText = text;
    m_nWidth = 0;
}

void CLyric::Clear()
{
    *this = CLyric();
}

void CLyric::UpdateWidth(const CDC& dc, const CETextStyleMgr& styles)
{
    // The text is tested besides the flag because Read can leave a syllable that is not empty but
    // has no text.
    if (m_bEmpty || m_strText.IsEmpty() || m_strText == "_" || m_strText == "-") {
        m_nWidth = 0;
        return;
    }
    const CTextData syllable(StdStringToU32String(m_strText.GetString()), CETextStyleMgr::STYLE_LYRIC);
    m_nWidth = CTextDataDrawer(const_cast<CDC*>(&dc), &syllable, &styles, 1.0, CTextDataDrawer::ALIGN_LEFT)
                   .GetMaxLineWidth();
}

bool CLyric::Append(const CLyric& other)
{
    if (m_bEmpty) {
        if (other.m_bEmpty)
            return false;
        *this = other;
        return true;
    }
    if (!other.m_bEmpty) {
        // The line stays as it was, and the width still measures the shorter text until the next
        // UpdateWidth.
        m_strText += other.m_strText;
        m_nSeparator = other.m_nSeparator;
    }
    return true;
}

bool CLyric::Read(CZAVReader& reader)
{
    Clear();
    const bool bEmpty = reader.ReadU8() == 1;
    if (reader.IsCorrupt())
        return false;
    if (bEmpty)
        return true;
    const int nLine = reader.ReadU8();
    const int nSeparator = reader.ReadU8();
    CString text;
    if (!reader.ReadCString(text, kLyricEncoding) || reader.IsCorrupt())
        return false;
    Set(nLine, nSeparator, text);
    // A stored full syllable stays full even without text, so that it is written back as it was.
    m_bEmpty = false;
    return true;
}

void CLyric::Write(CZAVWriter& writer) const
{
    writer.Write(m_bEmpty ? 1 : 0, 1);
    if (m_bEmpty)
        return;
    writer.Write(DWORD(m_nLine), 1);
    writer.Write(DWORD(m_nSeparator), 1);
    writer.WriteCString(m_strText, kLyricEncoding);
}

bool CLyric::operator==(const CLyric& other) const
{
    // Two empty syllables are equal whatever their line or separator; the width is not compared at
    // all.
    if (m_bEmpty || other.m_bEmpty)
        return m_bEmpty == other.m_bEmpty;
    return m_nLine == other.m_nLine && m_nSeparator == other.m_nSeparator && m_strText == other.m_strText;
}

} // namespace qm
