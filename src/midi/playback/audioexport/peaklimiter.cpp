/*
 * Each incoming frame is queued with the gain that brings its louder channel down to the ceiling.
 * A loud frame also lowers the allowances of the frames queued before it, so that Emit can follow
 * them downwards at once. Queue and gain carry over between calls to Process, so a signal may come
 * in blocks; Flush must follow the last one, or the tail stays queued.
 */
#include "midi/playback/audioexport/peaklimiter.h"

#include <algorithm>
#include <cmath>

namespace qm {

// The release factor is the share of the remaining distance covered each frame; after
// dReleaseFrames frames about 63% is covered.
CPeakLimiter::CPeakLimiter(int nLookaheadFrames, float fCeiling, double dReleaseFrames)
    : m_nLookahead(std::max(1, nLookaheadFrames))
    , m_fCeiling(fCeiling)
    , m_fRelease(float(1.0 - std::exp(-1.0 / std::max(1.0, dReleaseFrames))))
{
}

CPeakLimiter CPeakLimiter::ForSampleRate(int nSampleRate)
{
    return CPeakLimiter(std::max(1, nSampleRate / 200), 0.97f, nSampleRate / 10.0);
}

void CPeakLimiter::Process(const float* pLeft, const float* pRight, int nFrames, const FrameSink& sink)
{
    for (int i = 0; i < nFrames; ++i) {
        const float fPeak = std::max(std::fabs(pLeft[i]), std::fabs(pRight[i]));
        const float fNeed = fPeak > m_fCeiling ? m_fCeiling / fPeak : 1.0f;
        m_frames.push_back({ pLeft[i], pRight[i], fNeed });
        if (fNeed < 1.0f) {
            // The frames before it fall towards its gain in a straight line over the look-ahead.
            const int nHeld = int(m_frames.size());
            for (int m = 1; m <= m_nLookahead && m < nHeld; ++m) {
                TFrame& frame = m_frames[std::size_t(nHeld - 1 - m)];
                // With a look-ahead of 4 and fNeed 0.6, the frames 1 to 4 back may have 0.7, 0.8,
                // 0.9 and 1.0.
                const float fRamp = fNeed + (1.0f - fNeed) * float(m) / float(m_nLookahead);
                frame.fGain = std::min(frame.fGain, fRamp);
            }
        }
        if (int(m_frames.size()) > m_nLookahead)
            Emit(sink);
    }
}

void CPeakLimiter::Flush(const FrameSink& sink)
{
    while (!m_frames.empty())
        Emit(sink);
}

void CPeakLimiter::Emit(const FrameSink& sink)
{
    const TFrame frame = m_frames.front();
    m_frames.pop_front();
    // Falls at once to what the frame allows (the ramp above made that smooth); rises slowly.
    if (frame.fGain < m_fGain)
        m_fGain = frame.fGain;
    else
        m_fGain = std::min(frame.fGain, m_fGain + (frame.fGain - m_fGain) * m_fRelease);
    m_fLowestGain = std::min(m_fLowestGain, m_fGain);
    sink(frame.fLeft * m_fGain, frame.fRight * m_fGain);
}

std::int16_t FloatToPcm16(float fSample)
{
    const float fScaled = std::round(fSample * 32767.0f);
    return std::int16_t(std::clamp(fScaled, -32768.0f, 32767.0f));
}

} // namespace qm
