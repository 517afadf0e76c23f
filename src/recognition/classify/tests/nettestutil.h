// Helpers of the symbol-net tests: grey images, seeded random weight data and a net over it.
#pragma once

#include "recognition/classify/learnednet.h"
#include "recognition/classify/netimage.h"

#include <cstring>
#include <random>
#include <vector>

namespace qm {
namespace test {

inline prodigy::SharedImage MakeGreyImage(int nWidth, int nHeight, unsigned char nFill)
{
    prodigy::ImagePtr image = prodigy::CreateImage(nWidth, nHeight, prodigy::kImageGrey);
    std::memset(prodigy::ImagePixels(*image), nFill, std::size_t(nWidth) * std::size_t(nHeight));
    return prodigy::ToShared(std::move(image));
}

// The grey picture the nets read of a page: black where inkAt(x, y) holds, white elsewhere.
template <typename InkAt> prodigy::SharedImage MakeGreyPageImage(int nWidth, int nHeight, InkAt inkAt)
{
    prodigy::ImagePtr image = prodigy::CreateImage(nWidth, nHeight, prodigy::kImageGrey);
    unsigned char* pPixels = prodigy::ImagePixels(*image);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            pPixels[std::size_t(y) * std::size_t(nWidth) + std::size_t(x)] = inkAt(x, y) ? 0 : 255;
    return prodigy::ToShared(std::move(image));
}

inline void SetPixel(prodigy::Image& image, int x, int y, unsigned char v)
{
    prodigy::ImagePixels(image)[std::size_t(y) * std::size_t(prodigy::ImageWidth(image)) + std::size_t(x)]
        = v;
}

inline unsigned char GetPixel(const prodigy::Image& image, int x, int y)
{
    return prodigy::ImagePixels(
        image)[std::size_t(y) * std::size_t(prodigy::ImageWidth(image)) + std::size_t(x)];
}

// Weight data of the nets' form with nClasses outputs (and nExtraInputs extra inputs, nHidden
// hidden neurons), the values drawn from a seeded generator in ranges that keep the neurons out of
// saturation.
inline std::vector<float> RandomNetWeights(
    int nClasses, unsigned nSeed, int nExtraInputs = 0, int nHidden = prodigy::arch::kHidden)
{
    std::mt19937 rng(nSeed);
    const auto uniform
        = [&rng](float limit) { return std::uniform_real_distribution<float>(-limit, limit)(rng); };
    std::vector<float> w;
    w.reserve(std::size_t(prodigy::arch::WeightCount(nClasses, nExtraInputs, nHidden)));
    const auto header = [&w](std::initializer_list<int> values) {
        for (int v : values)
            w.push_back(float(v));
    };
    header({ 6, 13, 13, 5, 5, 1, 29, 29, 0 });
    for (int i = 0; i < 150 + 6; ++i)
        w.push_back(uniform(0.3f));
    header({ 50, 5, 5, 5, 5, 6, 13, 13, 0 });
    for (int i = 0; i < 7500 + 50; ++i)
        w.push_back(uniform(0.15f));
    header({ nHidden, 1250, 0 });
    for (int i = 0; i < nHidden * 1251; ++i)
        w.push_back(uniform(0.06f));
    header({ nClasses, nHidden, 0 });
    for (int i = 0; i < nClasses * (nHidden + 1); ++i)
        w.push_back(uniform(0.3f));
    if (nExtraInputs > 0) {
        header({ nHidden, nExtraInputs, 0 });
        for (int i = 0; i < nHidden * nExtraInputs; ++i)
            w.push_back(uniform(0.5f));
    }
    return w;
}

// The index of output neuron j's bias in weight data.
inline std::size_t OutputBiasIndex(int j)
{
    return std::size_t(prodigy::arch::kWeightsBeforeOutputs) + std::size_t(j) * 101 + 100;
}

// A net over weight data the test owns; its class codes are 1000 + output index.
class TVectorNet : public prodigy::LearnedNet
{
public:
    TVectorNet(
        int nClasses, std::vector<float> weights, int nExtraInputs = 0, int nHidden = prodigy::arch::kHidden)
        : m_nClasses(nClasses)
        , m_nExtraInputs(nExtraInputs)
        , m_nHidden(nHidden)
        , m_weights(std::move(weights))
    {
    }
    int GetClassCount() const override { return m_nClasses; }
    int GetExtraInputCount() const override { return m_nExtraInputs; }
    int GetHiddenCount() const override { return m_nHidden; }
    int GetClassId(unsigned i) const override { return i < unsigned(m_nClasses) ? 1000 + int(i) : 0; }
    std::string GetFileName() const override { return "test"; }
    int GetWeightCount() const override { return int(m_weights.size()); }
    const float* GetWeights() const override { return m_weights.empty() ? nullptr : m_weights.data(); }

private:
    int m_nClasses;
    int m_nExtraInputs;
    int m_nHidden;
    std::vector<float> m_weights;
};

} // namespace test
} // namespace qm
