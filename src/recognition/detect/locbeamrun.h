// Runs of one beam band: walks the stems of a located beam and yields, one after another, the
// maximal runs of neighbouring stems carrying a given band (level 0 the band at the beam line,
// +k band k at the top end of the stems below the line, -k band k at the bottom end of the stems
// above it), with the slanted segment the band covers.
#pragma once

#include "recognition/classify/symbolcodes.h"

#include <memory>
#include <vector>

namespace qm {

class CLocStem;
struct TLocBeam;

class TLocBeamRun
{
public:
    TLocBeamRun(const TLocBeam* pBeam, int nLevel);
    // The position after the last run of the other iterator's walk, sharing its stem list.
    static TLocBeamRun EndOf(const TLocBeamRun& other);

    void Next();
    bool Differs(const TLocBeamRun& other) const;
    // The segment the current run's band covers; all zero when there is none.
    prodigy::TLocSegment GetSegment() const;

    int First() const { return m_nFirst; }
    int End() const { return m_nEnd; }
    int StemCount() const { return m_pStems ? int(m_pStems->size()) : 0; }

private:
    TLocBeamRun() = default;
    void CollectStems();
    void FindRun(int nStart);
    bool HasBand(const CLocStem& stem, int nSide) const;

    const TLocBeam* m_pBeam = nullptr;
    int m_nLevel = 0;
    int m_nFirst = 0;
    int m_nEnd = 0;
    std::shared_ptr<std::vector<const CLocStem*>> m_pStems;
};

} // namespace qm
