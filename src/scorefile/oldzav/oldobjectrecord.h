// The symbol records of ZAV files older than the record stream (versions below 512): each symbol of
// a staff in a printed line is one record positioned in pixels of the scanned page, and texts and
// lyrics live in a raw text block at the end of the staff's block. COldObjectRecord reads one
// record, COldTextBlock answers the texts and lyrics the records point into.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <array>
#include <string>
#include <vector>

namespace qm {

class CZAVReader;

// Format versions of the old layout at which a record or a staff block changes.
namespace OldZav {
constexpr int LYRICS_VERSION = 266; // text block, lyric offsets, stored curve points
constexpr int STYLES_VERSION = 267;
constexpr int VOICE_INSTRUMENTS_VERSION = 273;
constexpr int NOTE_EXTRA_VERSION = 274;
constexpr int PEDAL_LAYOUT_VERSION = 275;
constexpr int TEMPLATES_VERSION = 276;
constexpr int KIND_WORD_VERSION = 278;
constexpr int BLOCK_SKIP_VERSION = 279;
constexpr int BEAM_HEIGHTS_VERSION = 280;
constexpr int SPANNER_WORD_VERSION = 284;
constexpr int WIDE_HEAD_VERSION = 285;
constexpr int STEM_EXTRA_VERSION = 289;
constexpr int DYNAMICS_EXTRA_VERSION = 290;
constexpr int VOICE_WORD_VERSION = 291;
constexpr int DRUM_PATTERNS_VERSION = 292;
constexpr int STEM_EXTRA2_VERSION = 293;
constexpr int TIE_VOICE_VERSION = 294;
constexpr int SLUR_EXTRA_VERSION = 295;
constexpr int STEM_EXTRA3_VERSION = 296;
constexpr int RIT_EXTRA_VERSION = 297;
constexpr int OWN_STYLES_VERSION = 298;
constexpr int ARPEGGIO_STYLE_VERSION = 299;

// Pixels of a page scanned at nDpi to page units of 1/9144 inch (truncating).
int ToPageUnits(int nPixels, int nDpi);
} // namespace OldZav

struct TOldPoint
{
    int x = 0;
    int y = 0;
};

class COldObjectRecord
{
public:
    // Reads the head and the tag part with the file's version; the lengths are converted with the
    // page's dpi. Returns the size byte (its low seven bits before the wide head).
    int Read(CZAVReader& reader, int nVersion, int nDpi);

    // Whether the tag's last character marks a continuation without a box ('^' or '~').
    static bool IsContinuationTag(DWORD tag);
    // Slur (bSlur) or tie control points from the end points, for files without stored ones.
    static void ComputeCurve(std::array<TOldPoint, 4>& points, bool bSlur);

    DWORD tag = 0;
    int nSize = 0;
    int nFlags = 0;
    int nOffset = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    bool IsHidden() const { return (nFlags & 2) != 0; }

    // Tag parts (the fields a tag does not have stay 0; the voice is -1, all voices, unless read).
    int nLink = 0;
    int nKind = 0;
    int nVoice = -1;
    // 'stem': duration code, dots, stem flags (0: a rest; bit 3: direction), articulation bytes
    // A to F.
    int nCode = 0;
    int nDots = 0;
    int nStemFlags = 0;
    std::array<BYTE, 6> articulation {};
    // 'barl'
    int nBarlineCode = 0;
    int nEnding = 0;
    int nEndingCount = 0;
    // 'vrte', 'grcn': lyric offset; 'text': text offset.
    int nTextOffset = 0;
    // 'tupl': count and base; 'tmsg': first and second number; 'kysg': accidental kind (128 or 32)
    // and count; 'temk': tempo word and beats per minute; 'beam': left and right heights.
    int nFirst = 0;
    int nSecond = 0;
    // 'not~'
    int nStep = 0;
    int nAccidental = 0;
    // 'ped^', 'ped~' (step x, step index), 'pedd' (start value).
    int nStepX = 0;
    int nStepIndex = 0;
    int nStartValue = 0;
    // 'arpg'
    bool bConstruction = false;
    int nStyle = 0;
    // 'slu-', 'slur', 'tie-', 'tieb': start, first control, second control, end.
    std::array<TOldPoint, 4> points {};
    // 'guch': the guitar chord's fields in the order of its record body.
    std::vector<BYTE> chordData;

private:
    void ReadTagPart(CZAVReader& reader, int nVersion, int nDpi);
};

// The raw text block of a staff block. Entries are addressed by an offset counted back from the
// block's end; every offset, distance and scan is bounded by the block.
class COldTextBlock
{
public:
    // Copies nLength raw bytes; false when the reader holds fewer.
    bool Load(CZAVReader& reader, int nLength);
    void Clear() { m_bytes.clear(); }
    int GetLength() const { return int(m_bytes.size()); }

    // The zero-terminated text at the offset (ISO 8859-1, returned as UTF-8) and its style index,
    // moved past the three styles inserted before files had styles of their own. False when the
    // offset or its distance lies outside the block.
    bool GetText(int nVersion, int nOffset, CString& text, int& nStyle) const;
    // The syllables of the lyric entry at the offset, one per verse, with their separators ('-',
    // '_' or ' '). False when the entry lies outside the block.
    bool GetLyrics(int nOffset, std::vector<CString>& syllables, std::vector<char>& separators) const;

private:
    // The head position of the entry at the offset, -1 when it is outside.
    int HeadPosition(int nOffset, int nHeadSize) const;
    int ReadLittle16(int nPosition) const;

    std::vector<BYTE> m_bytes;
};

} // namespace qm
