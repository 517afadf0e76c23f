// The page score builder turns what recognition located on a page into chunks of the page's
// score, through cursors over the page's systems and staves. Only the stem operations the
// detectors call are declared so far; until the page's systems and measures are built no measure
// position exists, so no stem is made. The operations are virtual so that tests can record them.
#pragma once

#include "framework/core/rect.h"

namespace qm {

class CBeamChunkData;
class CNoteChunk;
class CStemChunk;

class CPageScoreBuilder
{
public:
    CPageScoreBuilder() = default;
    virtual ~CPageScoreBuilder() = default;
    CPageScoreBuilder(const CPageScoreBuilder&) = delete;
    CPageScoreBuilder& operator=(const CPageScoreBuilder&) = delete;

    // A stem chunk at column x of the cursor's staff; null when no measure position exists.
    virtual CStemChunk* AddStem(
        int nCursor, int x, int nDurationCode, int nDots, bool bUp, CBeamChunkData* pBeam);
    // A note head on the stem made last, at the staff position code.
    virtual CNoteChunk* AddNoteHead(int nPosition, BYTE nAccidental, int nKind, const CRect& rect);
    // The stem's length from its rectangle.
    virtual void SetStemLength(int nCursor, CStemChunk* pStem, bool bUp, const CRect& rect);

    // The page's systems and the number of staves of each (none until they are built).
    virtual int GetSystemCount() const { return 0; }
    virtual int GetSystemStaffCount(int /*nSystem*/) const { return 0; }
};

} // namespace qm
