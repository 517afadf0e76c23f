/*
 * Packs notes and rests into a two-character text code, turns such a code into words, and tells
 * how beams cover a run of chunks. AppendRhythmCode takes the values from a chunk and hands them
 * to AppendRhythmCodeOf, whose letter and digit layout DescribeRhythmCode reads back. No state is
 * kept between calls.
 */
#include "score/symbols/rhythmcode.h"

#include "layout/scoreselection.h"
#include "resources/resourcestrings.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/durationchunk.h"

#include <cstring>
#include <map>
#include <string>

namespace qm {

namespace {

constexpr UINT kRhythmFirstDurationName = 25101; // "double" .. "128th"
constexpr int kRhythmDurationCount = 9;
constexpr UINT kRhythmNote = 25110;
constexpr UINT kRhythmNotes = 25111;
constexpr UINT kRhythmRest = 25112;
constexpr UINT kRhythmRests = 25113;
constexpr UINT kRhythmDotted = 25114;
constexpr UINT kRhythmAnd = 25129;

} // namespace

// A quarter rest (index 4) with one dot becomes "d1", an undotted eighth note "E0". The values are
// not checked; dots must stay within 0 to 9 to remain one digit.
void AppendRhythmCodeOf(CString& code, bool bRest, int nDuration, int nDots)
{
    code += char((bRest ? 'a' : 'A') + nDuration - 1);
    code += char('0' + nDots);
}

void AppendRhythmCode(CString& code, const CDurationChunk& chunk)
{
    AppendRhythmCodeOf(code, chunk.IsRest(), chunk.GetDurationCode(), chunk.GetDots());
}

int RhythmBeamPattern(const std::vector<CDurationChunk*>& chunks)
{
    const std::vector<CChunk*> run(chunks.begin(), chunks.end());
    const int nCount = int(run.size());
    // A single chord is the whole of a beam of one stem, else inside a longer one.
    if (nCount == 1) {
        const CBeamChunkData* pBeam = SpannerOfChunk(run.front());
        return !pBeam ? 2 : pBeam->GetStems().size() == 1 ? 0 : 1;
    }
    if (IsWholeSpanner(run, 0, nCount))
        return 0;
    return GetCommonSpanner(run, 0, nCount) ? 1 : 2;
}

CString DescribeRhythmCode(const char* lpszCode)
{
    // The map both counts equal pairs and sorts them by byte, which lists notes (capitals) before
    // rests.
    std::map<std::string, int> counts;
    const std::size_t nLength = lpszCode ? std::strlen(lpszCode) : 0;
    // Only whole pairs are read: a single character left at the end is ignored, and a null code
    // counts as empty.
    for (std::size_t i = 0; i + 1 < nLength; i += 2)
        ++counts[std::string(lpszCode + i, 2)];

    CString text;
    std::size_t nDone = 0;
    for (const auto& [pair, nCount] : counts) {
        ++nDone;
        // The word "and" stands only before the last distinct pair, commas before the others.
        if (!text.IsEmpty())
            text += nDone == counts.size() ? " " + GetResourceString(kRhythmAnd) + " " : CString(", ");
        const bool bRest = pair[0] >= 'a';
        const int nDuration = pair[0] - (bRest ? 'a' : 'A') + 1;
        // A letter outside the nine durations (a damaged code) has no name: only its noun is written.
        if (nDuration >= 1 && nDuration <= kRhythmDurationCount)
            text += GetResourceString(kRhythmFirstDurationName + UINT(nDuration - 1)) + " ";
        // One word covers any number of dots. "D0D0e1" reads as quarter notes and eighth dotted
        // rest.
        if (pair[1] > '0')
            text += GetResourceString(kRhythmDotted) + " ";
        text += GetResourceString(
            bRest ? (nCount > 1 ? kRhythmRests : kRhythmRest) : (nCount > 1 ? kRhythmNotes : kRhythmNote));
    }
    return text;
}

} // namespace qm
