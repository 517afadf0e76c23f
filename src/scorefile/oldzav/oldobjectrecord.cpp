/*
 * Decodes the object records of old ZAV files and the text blocks that hold their strings. Read
 * takes the head, then the box unless the tag is a continuation, and passes to ReadTagPart, which
 * picks the fields by tag and their widths by file version. Positions stored in pixels become page
 * units on the way in. Only fields present in the record are set; the others keep the values they
 * had. COldTextBlock must be loaded before its lookups, which find an entry by an offset counted
 * back from the block's end.
 */
#include "scorefile/oldzav/oldobjectrecord.h"

#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qm {

namespace {

// The array of 5 takes four characters and the terminator, so a shorter or longer literal does not
// compile; constexpr lets the result serve as a case label.
constexpr DWORD Tag(const char (&text)[5])
{
    return MakeZAVTag(text);
}

// The cast to 16 bits brings the sign back: 0xFFFF reads as -1, not 65535.
int OldReadS16(CZAVReader& reader)
{
    return int(std::int16_t(reader.ReadU16()));
}

// A voice word: the remainder modulo 4, -1 (all voices) for any negative value.
// Remainders -2 and -3 name no voice, and the spanners that take the voice know
// only 0..3 and -1, so they are read as all voices rather than kept.
int OldVoiceFromWord(int nWord)
{
    // The remainder takes the sign of nWord: 6 gives 2, -1 and -6 give -1, and -4 leaves 0.
    const int nVoice = nWord % 4;
    return nVoice < 0 ? -1 : nVoice;
}

// The integer part, plus 1 for a positive value whose fraction is one half or more.
int OldRoundHalfUp(double f)
{
    // Zero and negative values are cut toward zero, so -2.7 gives -2 while 2.5 gives 3.
    if (f <= 0)
        return int(f);
    const double whole = std::floor(f);
    return int(whole) + (f - whole >= 0.5 ? 1 : 0);
}

} // namespace

// nDpi pixels make 9144 page units: at 300, 100 pixels give 3048, and 1 pixel gives 30 because the
// division drops the fraction. The product is taken in 64 bits, since above 234851 pixels it would
// overflow 32.
int OldZav::ToPageUnits(int nPixels, int nDpi)
{
    // A resolution of zero or less falls back to 300, which also keeps the division below from
    // dividing by zero.
    if (nDpi <= 0)
        nDpi = 300;
    return int(std::int64_t(nPixels) * 9144 / nDpi);
}

// The last character of a tag sits in its low byte. Tags ending in "-", such as "slu-", are not
// continuations here and do carry a box.
bool COldObjectRecord::IsContinuationTag(DWORD tag)
{
    const char last = char(tag & 0xFF);
    return last == '^' || last == '~';
}

int COldObjectRecord::Read(CZAVReader& reader, int nVersion, int nDpi)
{
    tag = reader.ReadU32();
    const bool bWideHead = nVersion >= OldZav::WIDE_HEAD_VERSION;
    nSize = reader.ReadU8();
    // In a narrow head only the low 7 bits are the size: 0x85 gives 5.
    if (!bWideHead)
        nSize &= 0x7F;
    nFlags = bWideHead ? reader.ReadU8() : 0;
    // The wide head stores a word of pixels that is converted; the narrow one stores a single byte
    // that is kept as it is.
    nOffset = bWideHead ? OldZav::ToPageUnits(reader.ReadU16(), nDpi) : reader.ReadU8();
    if (!IsContinuationTag(tag)) {
        x1 = OldZav::ToPageUnits(reader.ReadU16(), nDpi);
        y1 = OldZav::ToPageUnits(reader.ReadU16(), nDpi);
        x2 = OldZav::ToPageUnits(reader.ReadU16(), nDpi);
        y2 = OldZav::ToPageUnits(reader.ReadU16(), nDpi);
    }
    ReadTagPart(reader, nVersion, nDpi);
    return nSize;
}

// Fields follow each other without markers, so each case must consume exactly the bytes its tag
// has in that version. A wrong Skip count or a swapped pair of steps shifts every field read after
// it.
void COldObjectRecord::ReadTagPart(CZAVReader& reader, int nVersion, int nDpi)
{
    const auto from = [nVersion](int nThreshold) { return nVersion >= nThreshold; };
    // Takes two bytes from the stream, so it has to be called at the place where the voice word
    // stands.
    const auto voiceWord = [&reader, this]() { nVoice = OldVoiceFromWord(OldReadS16(reader)); };
    switch (tag) {
    case Tag("acc^"):
    case Tag("all^"):
    case Tag("cre^"):
    case Tag("rit^"):
        // The length depends on tag and version: with all the version tests passed, "cre^" takes 6
        // + 2 + 2 + 2 = 12 bytes and "all^" 6 + 2 + 2 = 10.
        reader.Skip(6);
        if (!from(OldZav::KIND_WORD_VERSION))
            reader.Skip(1);
        if (from(OldZav::SPANNER_WORD_VERSION))
            reader.Skip(2);
        if ((tag == Tag("cre^") || tag == Tag("acc^")) && from(OldZav::DYNAMICS_EXTRA_VERSION))
            reader.Skip(2);
        if (tag == Tag("rit^") && from(OldZav::RIT_EXTRA_VERSION))
            reader.Skip(2);
        if ((tag == Tag("cre^") || tag == Tag("all^")) && from(OldZav::VOICE_WORD_VERSION))
            voiceWord();
        break;
    case Tag("acct"):
    case Tag("all8"):
    case Tag("cres"):
    case Tag("ritt"):
        nLink = reader.ReadU16();
        reader.Skip(2);
        nKind = from(OldZav::KIND_WORD_VERSION) ? reader.ReadU16() : reader.ReadU8();
        // The extra word belongs to "cres" and "acct", the voice word to "cres" and "all8"; the
        // two pairs overlap only in "cres".
        if ((tag == Tag("cres") || tag == Tag("acct")) && from(OldZav::DYNAMICS_EXTRA_VERSION))
            reader.Skip(2);
        if (tag == Tag("ritt") && from(OldZav::RIT_EXTRA_VERSION))
            reader.Skip(2);
        if ((tag == Tag("cres") || tag == Tag("all8")) && from(OldZav::VOICE_WORD_VERSION))
            voiceWord();
        break;
    case Tag("arpg"):
        nLink = reader.ReadU16();
        reader.Skip(2);
        bConstruction = reader.ReadU8() != 0;
        if (from(OldZav::ARPEGGIO_STYLE_VERSION))
            nStyle = reader.ReadU8();
        break;
    case Tag("barl"):
        reader.Skip(4);
        nBarlineCode = reader.ReadU8();
        reader.Skip(1);
        nEnding = reader.ReadU8();
        nEndingCount = reader.ReadU8();
        break;
    case Tag("beam"):
        nLink = reader.ReadU16();
        reader.Skip(2);
        if (from(OldZav::BEAM_HEIGHTS_VERSION)) {
            nFirst = OldZav::ToPageUnits(reader.ReadU16(), nDpi);
            nSecond = OldZav::ToPageUnits(reader.ReadU16(), nDpi);
        }
        break;
    case Tag("bea~"):
        nLink = reader.ReadU16();
        reader.Skip(2);
        break;
    case Tag("bowg"):
    case Tag("brth"):
    case Tag("fing"):
    case Tag("pedl"):
        nKind = reader.ReadU8();
        break;
    case Tag("clef"):
    case Tag("dyns"):
    case Tag("repe"):
        nKind = reader.ReadU8();
        reader.Skip(1);
        break;
    case Tag("dyn-"):
        reader.Skip(3);
        if (from(OldZav::DYNAMICS_EXTRA_VERSION))
            reader.Skip(1);
        if (from(OldZav::VOICE_WORD_VERSION))
            voiceWord();
        break;
    case Tag("dyna"):
        nLink = reader.ReadU16();
        nKind = reader.ReadU8();
        if (from(OldZav::DYNAMICS_EXTRA_VERSION))
            reader.Skip(1);
        if (from(OldZav::VOICE_WORD_VERSION))
            voiceWord();
        break;
    case Tag("grcn"):
    case Tag("vrte"):
        reader.Skip(6);
        if (from(OldZav::LYRICS_VERSION))
            nTextOffset = reader.ReadU16();
        break;
    case Tag("guch"): {
        // Two bytes, three short strings, two bytes, then one word per unit of the first of those
        // bytes' high four bits; kept as the bytes read.
        chordData.clear();
        // The layout of chordData is fixed up to the words: 2 bytes, 4 + 6 + 10 string bytes, then
        // the count byte at index 22 and one more. A count byte of 0x35 announces 3 words, 30
        // bytes in all.
        const auto keep = [this](int nByte) { chordData.push_back(BYTE(nByte)); };
        keep(reader.ReadU8());
        keep(reader.ReadU8());
        for (int nMax : { 4, 6, 10 }) {
            char buffer[16] = {};
            reader.ReadStringToBuffer(buffer, nMax, ZAV_ENCODING_LATIN1);
            for (int i = 0; i < nMax; ++i)
                keep(BYTE(buffer[i]));
        }
        const int nCountByte = reader.ReadU8();
        keep(nCountByte);
        keep(reader.ReadU8());
        // At most 15 words can follow, as the count is four bits; the corrupt test ends the loop
        // early when the data runs out.
        for (int i = 0; i < (nCountByte >> 4) && !reader.IsCorrupt(); ++i) {
            const WORD nValue = reader.ReadU16();
            // Each word is kept high byte first: 0x1234 becomes 0x12, 0x34.
            keep(nValue >> 8);
            keep(nValue & 0xFF);
        }
        break;
    }
    case Tag("kysg"):
        reader.Skip(4);
        // Any value other than 16 gives 32, zero included.
        nFirst = reader.ReadU8() == 16 ? 128 : 32;
        nSecond = reader.ReadU8();
        reader.Skip(1);
        break;
    case Tag("not~"):
        reader.Skip(1);
        nStep = reader.ReadU8();
        reader.Skip(2);
        nAccidental = reader.ReadU8();
        reader.Skip(from(OldZav::DYNAMICS_EXTRA_VERSION) ? 2 : 1);
        if (from(OldZav::NOTE_EXTRA_VERSION))
            reader.Skip(2);
        break;
    case Tag("ped^"):
    case Tag("ped~"):
        if (from(OldZav::PEDAL_LAYOUT_VERSION)) {
            nStepX = OldZav::ToPageUnits(OldReadS16(reader), nDpi);
            nLink = reader.ReadU16();
            nStepIndex = reader.ReadU16();
            nKind = reader.ReadU8();
        } else {
            // The older layout has the same fields in another order, with a one-byte index and the
            // step last. Both tags become "ped^" here, so later code sees one kind for such files.
            tag = Tag("ped^");
            nLink = reader.ReadU16();
            nStepIndex = reader.ReadU8();
            nKind = reader.ReadU8();
            nStepX = OldZav::ToPageUnits(OldReadS16(reader), nDpi);
        }
        break;
    case Tag("pedd"):
        nLink = reader.ReadU16();
        nStartValue = from(OldZav::PEDAL_LAYOUT_VERSION) ? reader.ReadU16() : reader.ReadU8();
        nKind = reader.ReadU8();
        break;
    case Tag("rep-"):
    case Tag("rept"):
        reader.Skip(3);
        break;
    case Tag("slu-"):
    case Tag("slur"):
    case Tag("tie-"):
    case Tag("tieb"): {
        const bool bSlur = tag == Tag("slu-") || tag == Tag("slur");
        nLink = reader.ReadU16();
        reader.Skip(1);
        // Curve points are signed, unlike the box, so they may be negative: -10 pixels at 300 dpi
        // give -304.
        for (TOldPoint& point : points) {
            point.x = OldZav::ToPageUnits(OldReadS16(reader), nDpi);
            point.y = OldZav::ToPageUnits(OldReadS16(reader), nDpi);
        }
        reader.Skip(4);
        // Slurs and ties gained their voice word in different versions.
        if (from(bSlur ? OldZav::VOICE_WORD_VERSION : OldZav::TIE_VOICE_VERSION))
            voiceWord();
        if (bSlur && from(OldZav::SLUR_EXTRA_VERSION))
            reader.Skip(1);
        // For files before this version the curve is worked out from the last two points just
        // read, and all four are replaced.
        if (!from(OldZav::LYRICS_VERSION))
            ComputeCurve(points, bSlur);
        break;
    }
    case Tag("stem"):
        nCode = reader.ReadU8();
        nDots = reader.ReadU8();
        nStemFlags = reader.ReadU8();
        // A byte is never negative, so a stem has a voice from 0 to 3 and never the -1 for all
        // voices.
        nVoice = reader.ReadU8() % 4;
        reader.Skip(1);
        articulation[0] = reader.ReadU8();
        // Newer files hold six articulation bytes, older ones just the first, and the rest of the
        // array stays as it was. The whole part runs from 9 bytes in the oldest layout to 20 in
        // the newest.
        if (from(OldZav::VOICE_INSTRUMENTS_VERSION)) {
            for (int i = 1; i < 6; ++i)
                articulation[std::size_t(i)] = reader.ReadU8();
            if (from(OldZav::STEM_EXTRA_VERSION))
                reader.Skip(3);
        } else {
            reader.Skip(2);
        }
        reader.Skip(1);
        if (from(OldZav::STEM_EXTRA2_VERSION))
            reader.Skip(1);
        if (from(OldZav::STEM_EXTRA3_VERSION))
            reader.Skip(4);
        break;
    case Tag("temk"):
        nFirst = reader.ReadU16();
        nSecond = reader.ReadU16();
        break;
    case Tag("temp"):
        nKind = reader.ReadU8();
        reader.Skip(from(OldZav::DYNAMICS_EXTRA_VERSION) ? 5 : 1);
        break;
    case Tag("text"):
        nTextOffset = reader.ReadU16();
        reader.Skip(2);
        break;
    case Tag("tmsg"):
        reader.Skip(2);
        nFirst = reader.ReadU8();
        nSecond = reader.ReadU8();
        break;
    case Tag("tri-"):
        reader.Skip(3);
        if (from(OldZav::VOICE_WORD_VERSION))
            voiceWord();
        break;
    case Tag("tril"): {
        nLink = reader.ReadU16();
        const int nTrillKind = reader.ReadU8();
        // Kinds other than 2, 4 and 6 give no accidental, 0.
        nAccidental = nTrillKind == 2 ? 128 : nTrillKind == 4 ? 32 : nTrillKind == 6 ? 8 : 0;
        if (from(OldZav::DRUM_PATTERNS_VERSION))
            reader.Skip(1);
        if (from(OldZav::VOICE_WORD_VERSION))
            voiceWord();
        break;
    }
    case Tag("tupl"):
        nLink = reader.ReadU16();
        reader.Skip(2);
        if (from(OldZav::BEAM_HEIGHTS_VERSION))
            reader.Skip(4);
        nFirst = reader.ReadU8();
        nSecond = reader.ReadU8();
        reader.Skip(4);
        break;
    case Tag("tup~"):
        nLink = reader.ReadU16();
        reader.Skip(6);
        break;
    // An unknown tag reads nothing beyond the head and box.
    default:
        break;
    }
}

// Expects the two ends in points[2] and points[3] and returns start, two control points and end,
// ordered left to right. A slur from (0, 0) to (1000, 0) has its helper point at (500, -400) and u
// = 0.13, which gives control points (65, -52) and (935, -52).
void COldObjectRecord::ComputeCurve(std::array<TOldPoint, 4>& points, bool bSlur)
{
    TOldPoint a = points[2];
    TOldPoint b = points[3];
    // With the ends in order dx is not negative, so the curve bends toward smaller y whichever end
    // was stored first.
    if (b.x < a.x)
        std::swap(a, b);
    points = { a, a, b, b };
    // Ends that coincide have length 0, which would be the divisor below; all four points stay on
    // that spot.
    if (a.x == b.x && a.y == b.y)
        return;
    const int dx = b.x - a.x;
    const int dy = b.y - a.y;
    // The helper point lies off the middle of the line, at right angles to it, by 0.4 of its
    // length.
    const double px = (a.x + b.x) / 2 + OldRoundHalfUp(0.4 * dy);
    const double py = (a.y + b.y) / 2 - OldRoundHalfUp(0.4 * dx);
    const double length = std::sqrt(double(dx) * dx + double(dy) * dy);
    // The share of the way from each end to the helper point; it shrinks as the curve gets longer,
    // so long curves are relatively flatter.
    double u = (bSlur ? 130.0 : 140.0) / length;
    const double limit = bSlur ? 0.5 : 0.6;
    // Squeezes the range 0.1 to 1 into 0.1 to 0.5 for ties: a length of 280 gives 0.5, which
    // becomes about 0.28. Ties of 140 or shorter skip this and get the limit of 0.6.
    if (!bSlur && u > 0.1 && u < 1)
        u = (u - 0.1) * 0.4 / 0.9 + 0.1;
    if (u >= limit)
        u = limit;
    points[1] = { int(a.x + (px - a.x) * u), int(a.y + (py - a.y) * u) };
    points[2] = { int(b.x + (px - b.x) * u), int(b.y + (py - b.y) * u) };
}

// Drops the former content first. A length of zero or less succeeds with an empty block, in which
// every lookup then fails.
bool COldTextBlock::Load(CZAVReader& reader, int nLength)
{
    m_bytes.clear();
    if (nLength <= 0)
        return true;
    // Asked before the resize, so a length the reader refuses allocates nothing.
    if (!reader.RequireCount(nLength, 1))
        return false;
    m_bytes.resize(std::size_t(nLength));
    return reader.ReadRaw(m_bytes.data(), nLength, nLength);
}

// Does no range check: the caller must know that both bytes lie inside the block, as HeadPosition
// ensures for heads.
int COldTextBlock::ReadLittle16(int nPosition) const
{
    return int(m_bytes[std::size_t(nPosition)]) | (int(m_bytes[std::size_t(nPosition) + 1]) << 8);
}

// In a block of 100 bytes, offset 10 puts the head at 90. Offset 3 with a head of 4 would end at
// 101, so it gives -1, as do offsets below 1 or beyond the block.
int COldTextBlock::HeadPosition(int nOffset, int nHeadSize) const
{
    const int nHead = GetLength() - nOffset;
    if (nOffset <= 0 || nHead < 0 || nHead + nHeadSize > GetLength())
        return -1;
    return nHead;
}

bool COldTextBlock::GetText(int nVersion, int nOffset, CString& text, int& nStyle) const
{
    text.Empty();
    nStyle = 0;
    const int nHead = HeadPosition(nOffset, 4);
    if (nHead < 0)
        return false;
    // The head's first word is a distance back to the entry: head 90 and distance 40 put the text
    // at 90 - 40 + 6 = 56.
    const int nStart = nHead - ReadLittle16(nHead) + 6;
    nStyle = ReadLittle16(nHead + 2);
    // Older files number the styles from 2 up three lower, so 2 becomes 5 while 0 and 1 stay.
    if (nVersion < OldZav::OWN_STYLES_VERSION && nStyle >= 2)
        nStyle += 3;
    // The distance comes from the file and may point before the block; nStyle is already set when
    // this fails.
    if (nStart < 0 || nStart >= GetLength())
        return false;
    int nEnd = nStart;
    // The block's end also ends the text, so a missing terminator is no error.
    while (nEnd < GetLength() && m_bytes[std::size_t(nEnd)] != 0)
        ++nEnd;
    const QByteArray utf8
        = QString::fromLatin1(reinterpret_cast<const char*>(m_bytes.data()) + nStart, nEnd - nStart).toUtf8();
    text = CString(utf8.constData(), utf8.size());
    return true;
}

// Fills both lists in step, one syllable and one separator per verse. The bytes 0x0C "la" 0x04
// 0x0F 0x00 give "la" with '-' and then "_" with '_'.
bool COldTextBlock::GetLyrics(
    int nOffset, std::vector<CString>& syllables, std::vector<char>& separators) const
{
    syllables.clear();
    separators.clear();
    const int nHead = HeadPosition(nOffset, 2);
    if (nHead < 0)
        return false;
    int nPos = nHead - ReadLittle16(nHead) + 5;
    if (nPos < 5 || nPos >= GetLength())
        return false;
    while (nPos < GetLength()) {
        // The kind byte is consumed before the search for the end, so a kind of 0 or 4 is not
        // taken for a terminator.
        const int nKind = m_bytes[std::size_t(nPos++)] & 0x0F;
        const int nStart = nPos;
        while (nPos < GetLength() && m_bytes[std::size_t(nPos)] != 0 && m_bytes[std::size_t(nPos)] != 4)
            ++nPos;
        QByteArray utf8
            = QString::fromLatin1(reinterpret_cast<const char*>(m_bytes.data()) + nStart, nPos - nStart)
                  .toUtf8();
        const char separator = (nKind == 0xC || nKind == 0xE) ? '-' : nKind == 0xF ? '_' : ' ';
        // An empty syllable of kind 0xC or 0xF shows its separator as text; one of kind 0xE stays
        // empty.
        if (utf8.isEmpty() && (nKind == 0xC || nKind == 0xF))
            utf8 = QByteArray(1, separator);
        syllables.emplace_back(utf8.constData(), utf8.size());
        separators.push_back(separator);
        // A 4 starts the next verse's syllable; a 0 (or the block's end) ends the entry.
        if (nPos >= GetLength() || m_bytes[std::size_t(nPos)] == 0)
            break;
        ++nPos;
    }
    return true;
}

} // namespace qm
