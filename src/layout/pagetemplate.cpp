/*
 * Holds the arithmetic, texts and stored forms of a page template. A template is filled from the
 * defaults, the built-in preset table, a stream or an image size, and the remaining methods then
 * adjust its public lengths in place. Read and Write must agree on field order, while Read also
 * accepts two shorter stored forms. The descriptions take their unit from the program settings at
 * the moment of the call, so the same template can give different texts.
 */
#include "layout/pagetemplate.h"

#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "resources/resourcestrings.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qm {

namespace {

constexpr int kPageUnitsSetting = 48; // 0 inches, 1 centimetres
constexpr UINT kPortraitTextId = 46005;
constexpr UINT kLandscapeTextId = 46006;
constexpr UINT kPresetNameTextId = 46028;
constexpr int kPageUnitsPerInch = 9144;
constexpr int kPageUnitsPerMm = 360;

// PresetGroup fills these fields by position, so reordering them would silently move values into
// the wrong field.
struct TPagePreset
{
    int nWidth;
    int nHeight;
    int nTop;
    int nBottom;
    int nLeft;
    int nRight;
    int nPaperKind;
    int nOrientation;
    // Added to kPresetNameTextId, so the four rows of a group take texts 46028 to 46031.
    int nNameIndex;
};

constexpr int kWideMargin = 22860; // 2.5 in
constexpr int kMargin = 6858; // 0.75 in
constexpr int kBindingMargin = 13716; // 1.5 in

// One group of four rows: header page, centred, left, right. The left and right pages keep the
// wider margin on the binding side: right on the left page for A4 and Letter, left for Legal.
constexpr std::array<TPagePreset, 4> PresetGroup(int nWidth, int nHeight, int nKind, int nOrientation)
{
    const bool bLegal = nKind == PAPER_LEGAL;
    return { {
        { nWidth, nHeight, kWideMargin, kMargin, kMargin, kMargin, nKind, nOrientation, 0 },
        { nWidth, nHeight, kMargin, kMargin, kMargin, kMargin, nKind, nOrientation, 1 },
        { nWidth, nHeight, kMargin, kMargin, bLegal ? kBindingMargin : kMargin,
            bLegal ? kMargin : kBindingMargin, nKind, nOrientation, 2 },
        { nWidth, nHeight, kMargin, kMargin, bLegal ? kMargin : kBindingMargin,
            bLegal ? kBindingMargin : kMargin, nKind, nOrientation, 3 },
    } };
}

const TPagePreset& PagePreset(int nIndex)
{
    static const std::array<std::array<TPagePreset, 4>, 6> groups { {
        PresetGroup(CPageTemplate::A4_WIDTH, CPageTemplate::A4_HEIGHT, PAPER_A4, ORIENTATION_PORTRAIT),
        PresetGroup(
            CPageTemplate::LETTER_WIDTH, CPageTemplate::LETTER_HEIGHT, PAPER_LETTER, ORIENTATION_PORTRAIT),
        PresetGroup(
            CPageTemplate::LEGAL_WIDTH, CPageTemplate::LEGAL_HEIGHT, PAPER_LEGAL, ORIENTATION_PORTRAIT),
        PresetGroup(CPageTemplate::A4_HEIGHT, CPageTemplate::A4_WIDTH, PAPER_A4, ORIENTATION_LANDSCAPE),
        PresetGroup(
            CPageTemplate::LETTER_HEIGHT, CPageTemplate::LETTER_WIDTH, PAPER_LETTER, ORIENTATION_LANDSCAPE),
        PresetGroup(
            CPageTemplate::LEGAL_HEIGHT, CPageTemplate::LEGAL_WIDTH, PAPER_LEGAL, ORIENTATION_LANDSCAPE),
    } };
    return groups[std::size_t(nIndex / 4)][std::size_t(nIndex % 4)];
}

// Inches are the fallback: without settings, or with a value of 0 or less, the answer is false.
bool UsesMillimetres()
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings && pSettings->GetDialogInt(kPageUnitsSetting) > 0;
}

// ", Portrait)", ", Landscape)" or ")".
CString OrientationSuffix(int nOrientation, const char* pszSeparator)
{
    // The closing parenthesis is part of every result, so the caller has to supply the opening
    // one.
    if (nOrientation == ORIENTATION_LANDSCAPE)
        return pszSeparator + GetResourceString(kLandscapeTextId) + ")";
    if (nOrientation == ORIENTATION_PORTRAIT)
        return pszSeparator + GetResourceString(kPortraitTextId) + ")";
    return ")";
}

// Null marks a kind without a name of its own, such as custom or unset, and callers branch on it.
const char* PaperName(int nKind)
{
    switch (nKind) {
    case PAPER_LETTER:
        return "Letter";
    case PAPER_A4:
        return "A4";
    case PAPER_LEGAL:
        return "Legal";
    default:
        return nullptr;
    }
}

// Offsets can be negative, so the four bytes are taken as signed. The value starts at 0, which is
// the result if the read stores nothing.
int ReadSigned32(CZAVReader& reader)
{
    std::int32_t nValue = 0;
    reader.Read(nValue, 4);
    return nValue;
}

} // namespace

// The reset leaves the offsets and the name alone; here they are already 0 and empty from their
// own initialization.
CPageTemplate::CPageTemplate()
{
    ResetToDefault();
}

// A field added to the class has to be added here as well, or templates differing only in it would
// count as equal.
bool CPageTemplate::operator==(const CPageTemplate& other) const
{
    return m_nWidth == other.m_nWidth && m_nHeight == other.m_nHeight && m_nTopMargin == other.m_nTopMargin
        && m_nBottomMargin == other.m_nBottomMargin && m_nLeftMargin == other.m_nLeftMargin
        && m_nRightMargin == other.m_nRightMargin && m_nPaperKind == other.m_nPaperKind
        && m_nTopOffset == other.m_nTopOffset && m_nBottomOffset == other.m_nBottomOffset
        && m_nLeftOffset == other.m_nLeftOffset && m_nRightOffset == other.m_nRightOffset
        && m_nOrientation == other.m_nOrientation && m_strName == other.m_strName;
}

void CPageTemplate::ResetToDefault()
{
    m_nWidth = LETTER_WIDTH;
    m_nHeight = LETTER_HEIGHT;
    m_nTopMargin = m_nBottomMargin = m_nLeftMargin = m_nRightMargin = DEFAULT_MARGIN;
    m_nPaperKind = PAPER_UNSET;
    m_nOrientation = ORIENTATION_UNSET;
    m_nPageSide = PAGE_SIDE_UNSET;
}

// Margins are not adapted to the new size. A4 landscape gives 106920 by 75600, and a custom kind
// in portrait falls back to Letter size, so a custom size has to be set after this call.
void CPageTemplate::SetPaper(int nKind, int nOrientation)
{
    m_nPaperKind = nKind;
    m_nOrientation = nOrientation;
    if (nOrientation != ORIENTATION_PORTRAIT && nOrientation != ORIENTATION_LANDSCAPE)
        return;
    int nShort = LETTER_WIDTH;
    int nLong = LETTER_HEIGHT;
    if (nKind == PAPER_A4) {
        nShort = A4_WIDTH;
        nLong = A4_HEIGHT;
    } else if (nKind == PAPER_LEGAL) {
        nShort = LEGAL_WIDTH;
        nLong = LEGAL_HEIGHT;
    }
    const bool bPortrait = nOrientation == ORIENTATION_PORTRAIT;
    m_nWidth = bPortrait ? nShort : nLong;
    m_nHeight = bPortrait ? nLong : nShort;
}

void CPageTemplate::SetHeightKeepContent(int nHeight)
{
    // The content height has to be taken before m_nHeight is overwritten. Letter with default
    // margins has 100584 - 2 * 4572 = 91440; on a height of 106920 both margins become (106920 -
    // 91440) / 2 = 7740. An odd remainder adds one unit to the content, and content taller than
    // the page gives negative margins.
    const int nContent = m_nHeight - m_nTopMargin - m_nBottomMargin;
    m_nHeight = nHeight;
    m_nTopMargin = m_nBottomMargin = (nHeight - nContent) / 2;
}

void CPageTemplate::SetWidthKeepContent(int nWidth)
{
    // The same centring across the page: unequal left and right margins come out equal, so a
    // binding margin is lost.
    const int nContent = m_nWidth - m_nLeftMargin - m_nRightMargin;
    m_nWidth = nWidth;
    m_nLeftMargin = m_nRightMargin = (nWidth - nContent) / 2;
}

// The offsets are not cleared, so a second call would add them again. GetPageTemplate therefore
// applies them to a copy.
void CPageTemplate::ApplyMarginOffsets()
{
    m_nTopMargin += m_nTopOffset;
    m_nBottomMargin += m_nBottomOffset;
    m_nLeftMargin += m_nLeftOffset;
    m_nRightMargin += m_nRightOffset;
}

// Division truncates, so scaling down and up again can lose units: 4573 at 50 percent is 2286, and
// at 200 percent 4572. The paper becomes custom even at 100 percent, and the orientation stays.
void CPageTemplate::Scale(int nPercent)
{
    // Page sizes times a percentage can pass 2^31: multiply in 64 bits.
    for (int* pValue : { &m_nWidth, &m_nHeight, &m_nTopMargin, &m_nBottomMargin, &m_nLeftMargin,
             &m_nRightMargin, &m_nTopOffset, &m_nBottomOffset, &m_nLeftOffset, &m_nRightOffset })
        *pValue = int(std::int64_t(*pValue) * nPercent / 100);
    m_nPaperKind = PAPER_CUSTOM;
}

void CPageTemplate::SetSizeFromPixels(int nPixelsWide, int nPixelsHigh, int nDpi)
{
    // A damaged image may claim no resolution: keep the size rather than divide by it.
    if (nDpi <= 0)
        return;
    // 2550 pixels at 300 dpi give 2550 * 9144 / 300 = 77724, the Letter width. The product is
    // formed in 64 bits because large images would overflow an int.
    m_nWidth = int(std::int64_t(nPixelsWide) * kPageUnitsPerInch / nDpi);
    m_nHeight = int(std::int64_t(nPixelsHigh) * kPageUnitsPerInch / nDpi);
}

void CPageTemplate::SetFromPreset(int nIndex)
{
    if (nIndex < 0 || nIndex >= PRESET_COUNT)
        return;
    const TPagePreset& preset = PagePreset(nIndex);
    m_nWidth = preset.nWidth;
    m_nHeight = preset.nHeight;
    m_nTopMargin = preset.nTop;
    m_nBottomMargin = preset.nBottom;
    m_nLeftMargin = preset.nLeft;
    m_nRightMargin = preset.nRight;
    m_nPaperKind = preset.nPaperKind;
    m_nOrientation = preset.nOrientation;
    m_strName = GetResourceString(kPresetNameTextId + UINT(preset.nNameIndex));
}

CString CPageTemplate::Describe() const
{
    CString strText = m_strName;
    CString strPaper;
    if (const char* pszPaper = PaperName(m_nPaperKind)) {
        strPaper = pszPaper;
    } else if (m_nPaperKind == PAPER_CUSTOM) {
        // Whole millimetres are cut off, not rounded: a width of 76679 units is shown as 212
        // although it is 212.99 mm.
        if (UsesMillimetres())
            strPaper.Format("%d x %d mm", m_nWidth / kPageUnitsPerMm, m_nHeight / kPageUnitsPerMm);
        else
            strPaper.Format("%.1lf x %.1lf in.", double(m_nWidth) / kPageUnitsPerInch,
                double(m_nHeight) / kPageUnitsPerInch);
    }
    if (!strPaper.IsEmpty())
        return strText + " (" + strPaper + OrientationSuffix(m_nOrientation, ", ");
    // No paper to name (an unset kind): the orientation alone, when there is one.
    if (m_nOrientation == ORIENTATION_PORTRAIT || m_nOrientation == ORIENTATION_LANDSCAPE)
        strText += " (" + OrientationSuffix(m_nOrientation, "");
    return strText;
}

CString CPageTemplate::DescribeSize() const
{
    CString strText;
    if (UsesMillimetres())
        strText.Format(
            "%.1lf x %.1lf mm", m_nWidth / double(kPageUnitsPerMm), m_nHeight / double(kPageUnitsPerMm));
    else
        strText.Format(
            "%.1lf x %.1lf in.", m_nWidth / double(kPageUnitsPerInch), m_nHeight / double(kPageUnitsPerInch));
    const char* pszPaper = PaperName(m_nPaperKind);
    CString strSuffix = pszPaper ? CString(" (") + pszPaper + ", " : CString(" (");
    strSuffix += OrientationSuffix(m_nOrientation, "");
    // With neither paper name nor orientation the two pieces join to exactly " ()", which is
    // dropped. A custom landscape page keeps " (Landscape)".
    if (strSuffix != " ()")
        strText += strSuffix;
    return strText;
}

void CPageTemplate::Read(CZAVReader& reader, bool bCheckVersion)
{
    const int nVersion = reader.GetVersion();
    // Without the version check the margins are read as 32 bits, but the version still decides
    // below how many offsets follow. With it, 517 has none, 518 to 577 have two and 578 onwards
    // four. Offsets that are not stored keep the values the object already had.
    const bool bNarrow = bCheckVersion && nVersion < WIDE_MARGINS_VERSION;
    m_nWidth = int(reader.ReadU32());
    m_nHeight = int(reader.ReadU32());
    for (int* pMargin : { &m_nTopMargin, &m_nBottomMargin, &m_nLeftMargin, &m_nRightMargin })
        *pMargin = bNarrow ? int(reader.ReadU16()) : int(reader.ReadU32());
    m_nPaperKind = reader.ReadU8();
    m_nOrientation = reader.ReadU8();
    reader.ReadCString(m_strName, ZAV_ENCODING_NATIVE);
    m_nPageSide = reader.ReadU8();
    if (bNarrow)
        return;
    m_nTopOffset = ReadSigned32(reader);
    m_nBottomOffset = ReadSigned32(reader);
    if (nVersion < ALL_OFFSETS_VERSION)
        return;
    m_nLeftOffset = ReadSigned32(reader);
    m_nRightOffset = ReadSigned32(reader);
}

// Writes the newest form, so reading it back needs a version of at least 578. The casts keep the
// bits of negative offsets: -360 is stored as 0xFFFFFE98, and ReadSigned32 turns it back into
// -360.
void CPageTemplate::Write(CZAVWriter& writer) const
{
    writer.Write(DWORD(m_nWidth), 4);
    writer.Write(DWORD(m_nHeight), 4);
    for (int nMargin : { m_nTopMargin, m_nBottomMargin, m_nLeftMargin, m_nRightMargin })
        writer.Write(DWORD(nMargin), 4);
    writer.Write(DWORD(m_nPaperKind), 1);
    writer.Write(DWORD(m_nOrientation), 1);
    writer.WriteCString(m_strName, ZAV_ENCODING_NATIVE);
    writer.Write(DWORD(m_nPageSide), 1);
    for (int nOffset : { m_nTopOffset, m_nBottomOffset, m_nLeftOffset, m_nRightOffset })
        writer.Write(DWORD(nOffset), 4);
}

void CPageTemplate::ReadLegacy(CZAVReader& reader, int& nResolution)
{
    WORD values[11] = {};
    // All eleven words are read before any is used, so the stream stands behind the record even
    // when the resolution is 0. In that case the orientation and nResolution have still been set.
    for (WORD& nValue : values)
        nValue = reader.ReadU16();
    m_nOrientation = values[1];
    nResolution = values[3];
    // A damaged record may claim resolution 0: keep the size rather than divide by it.
    if (nResolution <= 0)
        return;
    // Lengths are pixels at the record's resolution: 1700 at 200 becomes 1700 * 9144 / 200 =
    // 77724.
    const auto convert
        = [nResolution](WORD nValue) { return int(std::int64_t(nValue) * kPageUnitsPerInch / nResolution); };
    m_nWidth = convert(values[5]);
    m_nHeight = convert(values[6]);
    m_nTopMargin = convert(values[7]);
    m_nBottomMargin = convert(values[8]);
    m_nLeftMargin = convert(values[9]);
    m_nRightMargin = convert(values[10]);
}

} // namespace qm
