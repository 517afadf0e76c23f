/*
 * Turns lengths in units into heads and rests by mutual recursion: a split step cuts a length at
 * beat boundaries, a write step cuts it at the caller's split points, and each passes the other
 * what it cannot finish. A length that is no note value goes down again with the beat halved, and
 * a beat of 0 ends the descent with nothing written. Heads reach the writer in time order, and
 * every step returns its first and last handle so that the level above can tie neighbouring
 * pieces. Rests take the same path without handles. The tuplet search and the key conversion are
 * separate calculations that write nothing.
 */
#include "midi/model/miditranscription.h"

#include "score/symbols/tupletchunkdata.h"

#include <algorithm>

namespace qm {

namespace {

// Limits for the highest bit only: bits 2 and 1 can still be dots, so 7 is the value 4 with two
// dots, while 3 is no note value.
constexpr long long kTranscriptionHighestBit = 1024;
constexpr long long kTranscriptionLowestBit = 4;

long long TranscriptionHighestBit(long long n)
{
    long long bit = 1;
    // Comparing with n / 2 stops before the shift could pass n, so the bit cannot overflow.
    while (bit <= n / 2)
        bit <<= 1;
    return n > 0 ? bit : 0;
}

// The highest set bit and the unbroken run of set bits directly below it.
long long TranscriptionLeadingRun(long long n)
{
    // For 416 (256 + 128 + 32) the run is 384, since the gap at 64 ends it; for 0 or less it is 0.
    long long bit = TranscriptionHighestBit(n);
    long long run = 0;
    while (bit > 0 && (n & bit)) {
        run |= bit;
        bit >>= 1;
    }
    return run;
}

// Joins a piece's heads onto what came before: ties the last head so far to the piece's first.
void TranscriptionAppend(IMidiNotationWriter& writer, TMidiHeadRange& all, const TMidiHeadRange& piece)
{
    // A piece without heads leaves the range alone, so the next tie joins the heads on either side
    // of it.
    if (piece.nFirst < 0)
        return;
    if (all.nLast >= 0)
        writer.TieHeads(all.nLast, piece.nFirst);
    if (all.nFirst < 0)
        all.nFirst = piece.nFirst;
    all.nLast = piece.nLast;
}

// A piece of the split: a note value goes to WriteNotes at beat d (with the split points), any
// other length to SplitNote at half the beat.
TMidiHeadRange TranscriptionPiece(IMidiNotationWriter& writer, long long p, long long c, long long d,
    const std::vector<long long>* pSplitPoints)
{
    if (c <= 0)
        return {};
    if (IsSingleNoteValue(c))
        return WriteNotes(writer, p, c, d, pSplitPoints);
    return SplitNote(writer, p, c, d / 2);
}

// Whole beats that are no note value: the largest value that fits, then the rest.
TMidiHeadRange TranscriptionWholeBeats(IMidiNotationWriter& writer, long long p, long long c, long long d,
    const std::vector<long long>* pSplitPoints)
{
    TMidiHeadRange all;
    while (c > 0) {
        // The cap of 2047 keeps the highest bit at 1024 or below. A length of 640 gives 512, then
        // 128. The run then fails as a note value only when its highest bit is under 4.
        const long long piece = TranscriptionLeadingRun(std::min(c, 2 * kTranscriptionHighestBit - 1));
        TranscriptionAppend(writer, all,
            IsSingleNoteValue(piece) ? WriteNotes(writer, p, piece, d, pSplitPoints)
                                     : SplitNote(writer, p, piece, d / 2));
        p += piece;
        c -= piece;
    }
    return all;
}

} // namespace

// Built on first use and then shared. The order matters twice: it sets which ratio FindTuplet
// tries first, and the kind FindTuplet reports is an index into this list.
const std::vector<TMidiTupletKind>& MidiTupletKinds()
{
    // The tuplet chunk's standard ratios, each (normal, actual).
    static const std::vector<TMidiTupletKind> kinds = [] {
        std::vector<TMidiTupletKind> list;
        for (const auto& [nNormal, nActual] : CTupletChunkData::StandardTupletRatios())
            list.push_back({ nActual, nNormal });
        return list;
    }();
    return kinds;
}

bool IsSingleNoteValue(long long nUnits)
{
    if (nUnits <= 0)
        return false;
    const long long high = TranscriptionHighestBit(nUnits);
    if (high < kTranscriptionLowestBit || high > kTranscriptionHighestBit)
        return false;
    return TranscriptionLeadingRun(nUnits) == nUnits;
}

void NoteValueOfUnits(long long nUnits, int& nCode, int& nDots)
{
    nCode = 4;
    nDots = 0;
    long long bit = kTranscriptionHighestBit;
    // 192 has its highest bit at 128, the fourth step, so it gets code 4, and the 64 below adds
    // one dot. Bits after a gap are ignored: 160 gives code 4 without dots.
    for (int code = 1; bit >= kTranscriptionLowestBit; ++code, bit >>= 1) {
        if (nUnits & bit) {
            nCode = code;
            for (long long below = bit >> 1; below > 0 && (nUnits & below); below >>= 1)
                ++nDots;
            return;
        }
    }
}

long long NextBeatBoundary(long long nPosition, long long nBeat)
{
    if (nBeat <= 0)
        return nPosition;
    const long long r = nPosition % nBeat;
    return r == 0 ? nPosition : nPosition - r + nBeat;
}

void KeyFromSharpsFlats(int nSf, int& nKind, int& nCount)
{
    int nSigned = nSf;
    // The remainder keeps the sign of the dividend: -9 becomes -1, one flat, and 8 becomes 0, no
    // accidentals.
    if (nSigned > 7 || nSigned < -7)
        nSigned %= 8;
    nKind = nSigned == 0 ? 0 : nSigned < 0 ? 32 : 128;
    nCount = nSigned < 0 ? -nSigned : nSigned;
}

bool FindTuplet(double dScale, long long d, int& nKind, long long& nScaledLength)
{
    // The highest set bit among bits 10 to 2 not directly followed by a set bit.
    auto plainHighest = [](long long n) {
        for (long long bit = kTranscriptionHighestBit; bit >= kTranscriptionLowestBit; bit >>= 1) {
            if (n & bit)
                return !(n & (bit >> 1));
        }
        return false;
    };
    auto oneRun = [](long long n) { return n > 0 && TranscriptionLeadingRun(n) == n; };
    const long long b = static_cast<long long>(d * dScale);
    // Undotted values such as 128 stop here. A dotted length such as 192 goes on to the ratios.
    if (oneRun(b) && plainHighest(b))
        return false;
    const std::vector<TMidiTupletKind>& kinds = MidiTupletKinds();
    // The first pass over all ratios looks only at the top two bits, so rounding noise below them
    // does no harm: 86 ticks at scale 1, with 3 notes in the time of 2, give 129, which is
    // accepted. The second pass takes clean dotted runs. The reported length can therefore be no
    // exact note value, and both outputs stay untouched on failure.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < kinds.size(); ++i) {
            // The ratio is applied in whole ticks, dropping the fraction, before the scale is.
            const long long s
                = static_cast<long long>(double(d * kinds[i].nNotes / kinds[i].nInTimeOf) * dScale);
            if (pass == 0 ? plainHighest(s) : oneRun(s)) {
                nKind = int(i);
                nScaledLength = s;
                return true;
            }
        }
    }
    return false;
}

TMidiHeadRange SplitNote(IMidiNotationWriter& writer, long long p, long long c, long long d,
    const std::vector<long long>* pSplitPoints)
{
    if (d <= 0 || c <= 0)
        return {};
    const long long e = p + c;
    // l and m are the beat starts at or before the note's start and end. With d 128, a note from
    // 96 for 64 units has l 0 and m 128 and becomes 32 tied to 32, although 64 alone is a note
    // value.
    const long long l = p - p % d;
    const long long m = e - e % d;
    if (l == m) {
        if (IsSingleNoteValue(c))
            return WriteNotes(writer, p, c, d, pSplitPoints);
        return SplitNote(writer, p, c, d / 2);
    }
    TMidiHeadRange all;
    if (m == l + d) {
        TranscriptionAppend(writer, all, TranscriptionPiece(writer, p, m - p, d, pSplitPoints));
        TranscriptionAppend(writer, all, TranscriptionPiece(writer, m, e - m, d, pSplitPoints));
        return all;
    }
    // With d 128, a note from 64 for 720 units ends at 784, so t is 128 and m is 768: 64 up to the
    // beat, 640 in whole beats (512 + 128), then 16.
    const long long t = NextBeatBoundary(p, d);
    TranscriptionAppend(writer, all, TranscriptionPiece(writer, p, t - p, d, pSplitPoints));
    if (m > t) {
        // Whole beats: the splitting at finer beats never cuts them.
        TranscriptionAppend(writer, all,
            IsSingleNoteValue(m - t) ? WriteNotes(writer, t, m - t, d, pSplitPoints)
                                     : TranscriptionWholeBeats(writer, t, m - t, d, pSplitPoints));
    }
    TranscriptionAppend(writer, all, TranscriptionPiece(writer, m, e - m, d, pSplitPoints));
    return all;
}

TMidiHeadRange WriteNotes(IMidiNotationWriter& writer, long long p, long long c, long long d,
    const std::vector<long long>* pSplitPoints)
{
    std::vector<long long> cuts;
    if (pSplitPoints) {
        for (long long x : *pSplitPoints) {
            // Points on or outside the ends are skipped, as they would cut off empty pieces.
            if (x > p && x < p + c)
                cuts.push_back(x);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    }
    // The end serves as the last cut, so the loop also writes the stretch after the last split
    // point, or the whole note when there are none.
    cuts.push_back(p + c);
    TMidiHeadRange all;
    long long start = p;
    for (long long end : cuts) {
        const long long length = end - start;
        if (IsSingleNoteValue(length)) {
            const int nHead = writer.WriteNoteHead(int(start), int(length));
            // A refused head (-1) must stay out of the range, or it would be used as a handle in a
            // tie.
            if (nHead >= 0)
                TranscriptionAppend(writer, all, { nHead, nHead });
        } else {
            TranscriptionAppend(writer, all, SplitNote(writer, start, length, d));
        }
        start = end;
    }
    return all;
}

void SplitRest(IMidiNotationWriter& writer, long long p, long long c, long long d,
    const std::vector<long long>* pSplitPoints)
{
    if (d <= 0 || c <= 0)
        return;
    const long long e = p + c;
    const long long l = p - p % d;
    const long long m = e - e % d;
    // Unlike the note version, the halved beat keeps the split points, so they also cut rests
    // written at finer levels.
    auto piece = [&](long long from, long long length) {
        if (length <= 0)
            return;
        if (IsSingleNoteValue(length))
            WriteRests(writer, from, length, d, pSplitPoints);
        else
            SplitRest(writer, from, length, d / 2, pSplitPoints);
    };
    if (l == m) {
        if (IsSingleNoteValue(c))
            WriteRests(writer, p, c, d, pSplitPoints);
        else
            SplitRest(writer, p, c, d / 2, pSplitPoints);
        return;
    }
    if (m == l + d) {
        piece(p, m - p);
        piece(m, e - m);
        return;
    }
    const long long t = NextBeatBoundary(p, d);
    piece(p, t - p);
    for (long long from = t, rest = m - t; rest > 0;) {
        // Whole beats: the largest rest value that fits, then the rest.
        const long long value = TranscriptionLeadingRun(std::min(rest, 2 * kTranscriptionHighestBit - 1));
        piece(from, value);
        from += value;
        rest -= value;
    }
    piece(m, e - m);
}

void WriteRests(IMidiNotationWriter& writer, long long p, long long c, long long d,
    const std::vector<long long>* pSplitPoints)
{
    std::vector<long long> cuts;
    if (pSplitPoints) {
        for (long long x : *pSplitPoints) {
            if (x > p && x < p + c)
                cuts.push_back(x);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    }
    cuts.push_back(p + c);
    long long start = p;
    for (long long end : cuts) {
        const long long length = end - start;
        if (IsSingleNoteValue(length))
            writer.WriteRest(int(start), int(length));
        else
            SplitRest(writer, start, length, d, pSplitPoints);
        start = end;
    }
}

} // namespace qm
