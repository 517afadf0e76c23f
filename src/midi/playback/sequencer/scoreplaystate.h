// Whether a score's document is playing, as the score view asks it (the active-staff drawing).
// The playback controller registers its answer; without one nothing plays.
#pragma once

#include <functional>

namespace qm {

class CScore;

using ScorePlayingQuery = std::function<bool(const CScore* pScore)>;

inline ScorePlayingQuery& ScorePlayingQueryHolder()
{
    static ScorePlayingQuery s_query;
    return s_query;
}

// Empty: nothing plays.
inline void SetScorePlayingQuery(ScorePlayingQuery query)
{
    ScorePlayingQueryHolder() = std::move(query);
}

inline bool IsScorePlaying(const CScore* pScore)
{
    const ScorePlayingQuery& query = ScorePlayingQueryHolder();
    return query ? query(pScore) : false;
}

} // namespace qm
