// Rhythm codes of note groups: two characters per note or rest, the duration index as a letter
// ("A" + d - 1 for a note, "a" + d - 1 for a rest) and the dots as a digit. A group is like a
// tuplet's notes when its code contains theirs.
#pragma once

#include "framework/core/afxstr.h"

#include <vector>

namespace qm {

class CDurationChunk;

// Appends the pair of a stem or rest chunk.
void AppendRhythmCode(CString& code, const CDurationChunk& chunk);
// Appends the pair of plain values (duration index 1 double whole to 9 128th).
void AppendRhythmCodeOf(CString& code, bool bRest, int nDuration, int nDots);
// 0 when the chunks lie under one beam from the first to the last of them, 1 under one beam
// reaching beyond them, 2 otherwise (different beams, no beam, no chunks).
int RhythmBeamPattern(const std::vector<CDurationChunk*>& chunks);
// "quarter notes and eighth dotted rest": each distinct pair once, in byte order, plural when it
// occurs more than once. Empty for an empty code.
CString DescribeRhythmCode(const char* lpszCode);

} // namespace qm
