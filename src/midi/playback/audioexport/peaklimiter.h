// CPeakLimiter: keeps a stereo float signal inside a ceiling, so that a loud score renders without
// clipped samples whatever the synthesiser's gain. It looks ahead a few milliseconds: the gain
// falls in a straight line to what the loudest coming sample needs, and rises back slowly after
// it, so peaks are turned down without clicks and quiet passages pass unchanged.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

namespace qm {

class CPeakLimiter
{
public:
    // Receives each limited frame, in order.
    using FrameSink = std::function<void(float fLeft, float fRight)>;

    // nLookaheadFrames > 0; dCeiling in (0, 1]; dReleaseFrames: the time constant of the rise.
    CPeakLimiter(int nLookaheadFrames, float fCeiling, double dReleaseFrames);

    // Takes nFrames frames; frames leave through the sink nLookaheadFrames later.
    void Process(const float* pLeft, const float* pRight, int nFrames, const FrameSink& sink);
    // Sends the frames still held back.
    void Flush(const FrameSink& sink);

    // The smallest gain applied so far (1 when the signal never reached the ceiling).
    float GetLowestGain() const { return m_fLowestGain; }

    // The render's limiter at a sample rate: 5 ms ahead, a ceiling just below full scale and a
    // 100 ms release.
    static CPeakLimiter ForSampleRate(int nSampleRate);

private:
    struct TFrame
    {
        float fLeft;
        float fRight;
        float fGain; // the most this frame may be given
    };
    void Emit(const FrameSink& sink);

    int m_nLookahead;
    float m_fCeiling;
    float m_fRelease;
    float m_fGain = 1.0f;
    float m_fLowestGain = 1.0f;
    std::deque<TFrame> m_frames;
};

// A float sample in [-1, 1] as a 16-bit sample, rounded; beyond full scale it saturates.
std::int16_t FloatToPcm16(float fSample);

} // namespace qm
