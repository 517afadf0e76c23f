// CPageTemplate: the page type of one page of a part: paper size, margins, the user's margin
// offsets, paper kind, orientation, a display name and the preset slot it was put into. All
// lengths are page units (1/9144 inch = 1/360 mm).
#pragma once

#include "framework/core/afxstr.h"

namespace qm {

class CZAVReader;
class CZAVWriter;

// Paper kinds and orientations; the "unset" values are one past the last real one.
enum {
    PAPER_LETTER = 0,
    PAPER_A4 = 1,
    PAPER_LEGAL = 2,
    PAPER_CUSTOM = 3,
    PAPER_UNSET = 4,
};
enum {
    ORIENTATION_PORTRAIT = 0,
    ORIENTATION_LANDSCAPE = 1,
    ORIENTATION_UNSET = 2,
};
// Preset slots (the page side of a template).
enum {
    PAGE_SIDE_CENTERED = 0,
    PAGE_SIDE_FRONT = 1,
    PAGE_SIDE_LEFT = 2,
    PAGE_SIDE_RIGHT = 3,
    PAGE_SIDE_UNSET = 5,
};

class CPageTemplate
{
public:
    // Named paper sizes, portrait.
    static constexpr int LETTER_WIDTH = 77724;
    static constexpr int LETTER_HEIGHT = 100584;
    static constexpr int A4_WIDTH = 75600;
    static constexpr int A4_HEIGHT = 106920;
    static constexpr int LEGAL_WIDTH = 77724;
    static constexpr int LEGAL_HEIGHT = 128016;
    static constexpr int DEFAULT_MARGIN = 4572;
    static constexpr int PRESET_COUNT = 24;
    // Format versions at which the stored form changed: 32-bit margins and the top and bottom
    // offsets, then all four offsets.
    static constexpr int WIDE_MARGINS_VERSION = 518;
    static constexpr int ALL_OFFSETS_VERSION = 578;
    // The smallest stored body (16-bit margins, an empty name without encoding byte).
    static constexpr int MIN_STORED_SIZE = 21;

    // Letter size, margins 0.5 inch, no offsets, paper kind, orientation and page side unset.
    CPageTemplate();

    // Equal when everything but the page side is equal (the name compared as text).
    bool operator==(const CPageTemplate& other) const;
    bool operator!=(const CPageTemplate& other) const { return !(*this == other); }

    // Size, margins, paper kind, orientation and page side back to the defaults; name and offsets
    // kept.
    void ResetToDefault();
    // Stores both; portrait gets the kind's size (Letter for an unknown kind), landscape the same
    // size turned; any other orientation keeps the size.
    void SetPaper(int nKind, int nOrientation);
    // Keep the content extent and centre it in the new height or width.
    void SetHeightKeepContent(int nHeight);
    void SetWidthKeepContent(int nWidth);
    // Adds each offset to its margin.
    void ApplyMarginOffsets();
    // Every length times percent / 100; the paper becomes Custom.
    void Scale(int nPercent);
    void SetSizeFromPixels(int nPixelsWide, int nPixelsHigh, int nDpi);
    // Size, margins, paper kind, orientation and name of a row of the preset table (0..23); offsets
    // and page side kept. An index outside the table changes nothing.
    void SetFromPreset(int nIndex);

    // The text of lists and combo boxes: "Default Centered (Letter, Portrait)".
    CString Describe() const;
    // The size first: "8.5 x 11.0 in. (Letter, Portrait)", or the size alone when neither paper
    // kind nor orientation is known.
    CString DescribeSize() const;

    // Record body; with bCheckVersion, files before 518 hold 16-bit margins and no offsets. Files
    // before 578 hold only the top and bottom offsets.
    void Read(CZAVReader& reader, bool bCheckVersion);
    void Write(CZAVWriter& writer) const;
    // The page record of the old file format; returns the page's resolution through nResolution.
    void ReadLegacy(CZAVReader& reader, int& nResolution);

    int GetPaperKind() const { return m_nPaperKind; }
    int GetPrintableWidth() const { return m_nWidth - m_nLeftMargin - m_nRightMargin; }
    int GetPrintableHeight() const { return m_nHeight - m_nTopMargin - m_nBottomMargin; }

    int m_nWidth;
    int m_nHeight;
    int m_nTopMargin;
    int m_nBottomMargin;
    int m_nLeftMargin;
    int m_nRightMargin;
    int m_nTopOffset = 0;
    int m_nBottomOffset = 0;
    int m_nLeftOffset = 0;
    int m_nRightOffset = 0;
    int m_nPaperKind;
    int m_nOrientation;
    CString m_strName;
    int m_nPageSide;
};

} // namespace qm
