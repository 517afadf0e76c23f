#include "midi/playback/audioexport/peaklimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm {
namespace {

struct TLimited
{
    std::vector<float> left;
    std::vector<float> right;
};

// The signal through a limiter of 32 frames' look-ahead and a 0.9 ceiling, fed in uneven blocks.
TLimited Limit(const std::vector<float>& left, const std::vector<float>& right, float* pLowestGain = nullptr)
{
    CPeakLimiter limiter(32, 0.9f, 400.0);
    TLimited out;
    const CPeakLimiter::FrameSink sink = [&out](float fLeft, float fRight) {
        out.left.push_back(fLeft);
        out.right.push_back(fRight);
    };
    for (std::size_t nStart = 0; nStart < left.size();) {
        const int nBlock = int(std::min<std::size_t>(left.size() - nStart, 7 + nStart % 50));
        limiter.Process(left.data() + nStart, right.data() + nStart, nBlock, sink);
        nStart += std::size_t(nBlock);
    }
    limiter.Flush(sink);
    if (pLowestGain)
        *pLowestGain = limiter.GetLowestGain();
    return out;
}

TEST(PeakLimiter, PeaksStayUnderTheCeilingAndQuietPassagesPassUnchanged)
{
    const int nFrames = 4000;
    std::vector<float> left(nFrames);
    std::vector<float> right(nFrames);
    for (int i = 0; i < nFrames; ++i) {
        // Quiet, then three times full scale on the right only, then quiet again.
        const float fLevel = i >= 1000 && i < 1500 ? 3.0f : 0.3f;
        left[std::size_t(i)] = 0.3f * std::sin(float(i) * 0.05f);
        right[std::size_t(i)] = fLevel * std::sin(float(i) * 0.07f);
    }
    float fLowest = 1.0f;
    const TLimited out = Limit(left, right, &fLowest);
    ASSERT_EQ(out.left.size(), left.size());
    float fPeak = 0.0f;
    for (std::size_t i = 0; i < out.left.size(); ++i)
        fPeak = std::max({ fPeak, std::fabs(out.left[i]), std::fabs(out.right[i]) });
    EXPECT_LE(fPeak, 0.9f + 1e-6f);
    EXPECT_GT(fPeak, 0.85f);
    EXPECT_NEAR(fLowest, 0.3f, 0.01f);
    // Both channels get the same gain, so the stereo image stays.
    EXPECT_NEAR(out.left[1200] / left[1200], out.right[1200] / right[1200], 1e-4f);
    // Far from the loud passage nothing changes.
    for (std::size_t i : { std::size_t(0), std::size_t(500), std::size_t(3999) })
        EXPECT_NEAR(out.right[i], right[i], 0.005f) << i;
    // The gain falls before the peak and rises after it without a step.
    float fLargestStep = 0.0f;
    for (std::size_t i = 900; i < 2500; ++i) {
        const float fBefore = std::fabs(left[i - 1]) > 1e-3f ? out.left[i - 1] / left[i - 1] : 0.0f;
        const float fNow = std::fabs(left[i]) > 1e-3f ? out.left[i] / left[i] : 0.0f;
        if (fBefore > 0.0f && fNow > 0.0f)
            fLargestStep = std::max(fLargestStep, std::fabs(fNow - fBefore));
    }
    EXPECT_LT(fLargestStep, 0.05f);
}

TEST(PeakLimiter, SamplesBecomeRoundedSixteenBitValuesThatSaturate)
{
    const struct
    {
        float fSample;
        int nExpected;
    } cases[] = { { 0.0f, 0 }, { 1.0f, 32767 }, { -1.0f, -32767 }, { 0.5f, 16384 }, { 1.5f, 32767 },
        { -1.5f, -32768 }, { 1e-5f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToPcm16(c.fSample), c.nExpected) << c.fSample;
}

} // namespace
} // namespace qm
