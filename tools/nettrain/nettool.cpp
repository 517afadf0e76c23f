// The C++ side of the net trainer: it cuts the nets' inputs with the recognition's own crop and
// scale functions, and checks exported weights against their parity fixture with the recognition's
// own loader and forward pass.
//
//   nettrain_tool crops < pages > inputs
//     pages: per page int32 width, int32 height, width × height grey bytes (row-major, 0 ink),
//     int32 rectangle count, then per rectangle int32 x, y, width, height. inputs: per rectangle
//     the 29 × 29 bytes the nets see for it.
//   nettrain_tool linecrops < pages > inputs
//     the same with a text rectangle after each rectangle (int32 x, y, width, height): per
//     rectangle the 29 × 29 bytes and the character net's line inputs for it in that text
//     rectangle, float32 each.
//   nettrain_tool check <weights> <parity fixture>
//     loads the weight file as a net of the class count its output header names, runs every
//     fixture input and exits 0 when each output is within 1e-5 of the fixture's.
#include "netparity.h"

#include "recognition/classify/learnednet.h"
#include "recognition/classify/netimage.h"
#include "recognition/classify/textlineinputs.h"
#include "recognition/classify/textsymbolrecognizer.h"
#include "recognition/classify/verscanner.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace qm;

constexpr double kParityTolerance = 1e-5;

// A net over weight data read from a file; its outputs stand for the codes 0 … N − 1.
class FileNet : public prodigy::LearnedNet
{
public:
    FileNet(std::vector<float> weights, int nClasses, int nExtraInputs, int nHidden)
        : m_weights(std::move(weights))
        , m_nClasses(nClasses)
        , m_nExtraInputs(nExtraInputs)
        , m_nHidden(nHidden)
    {
    }
    int GetClassCount() const override { return m_nClasses; }
    int GetExtraInputCount() const override { return m_nExtraInputs; }
    int GetHiddenCount() const override { return m_nHidden; }
    int GetClassId(unsigned i) const override { return int(i); }
    std::string GetFileName() const override { return {}; }
    int GetWeightCount() const override { return int(m_weights.size()); }
    const float* GetWeights() const override { return m_weights.data(); }

private:
    std::vector<float> m_weights;
    int m_nClasses;
    int m_nExtraInputs;
    int m_nHidden;
};

bool ReadInt(int32_t& value)
{
    return std::fread(&value, sizeof value, 1, stdin) == 1;
}

// The character net's line inputs for a rectangle: the text rectangle's objects measured as the
// text recogniser measures them.
prodigy::TTextLineInputs LineInputs(
    const prodigy::SharedImage& page, const prodigy::TRect& rect, const prodigy::TRect& text)
{
    prodigy::VerScanner scanner(page, text);
    scanner.Run();
    const std::vector<prodigy::SharedVerObject> objects = scanner.TakeObjects();
    return prodigy::TextLineGeometry(prodigy::TextSymbolRecognizer::InsideBoxes(text, objects))
        .InputsFor(rect);
}

int CutCrops(bool bLines)
{
    std::vector<unsigned char> input(static_cast<std::size_t>(nettrain::kParityInputSize));
    int32_t width = 0;
    while (ReadInt(width)) {
        int32_t height = 0;
        if (!ReadInt(height) || width <= 0 || height <= 0 || width > 100000 || height > 100000) {
            std::cerr << "bad page size\n";
            return 1;
        }
        prodigy::SharedImage page
            = prodigy::ToShared(prodigy::CreateImage(width, height, prodigy::kImageGrey));
        const std::size_t size = std::size_t(width) * std::size_t(height);
        if (std::fread(prodigy::ImagePixels(*page), 1, size, stdin) != size) {
            std::cerr << "page ends early\n";
            return 1;
        }
        int32_t nRects = 0;
        if (!ReadInt(nRects) || nRects < 0) {
            std::cerr << "bad rectangle count\n";
            return 1;
        }
        for (int32_t i = 0; i < nRects; ++i) {
            int32_t r[4];
            if (std::fread(r, sizeof r, 1, stdin) != 1) {
                std::cerr << "rectangles end early\n";
                return 1;
            }
            prodigy::PrepareNetInput(*page, { r[0], r[1], r[2], r[3] }, input.data());
            std::fwrite(input.data(), 1, input.size(), stdout);
            if (bLines) {
                int32_t t[4];
                if (std::fread(t, sizeof t, 1, stdin) != 1) {
                    std::cerr << "text rectangles end early\n";
                    return 1;
                }
                const prodigy::TTextLineInputs line
                    = LineInputs(page, { r[0], r[1], r[2], r[3] }, { t[0], t[1], t[2], t[3] });
                std::fwrite(line.data(), sizeof(float), line.size(), stdout);
            }
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Check(const char* weightsPath, const char* parityPath)
{
    QFile file(QString::fromLocal8Bit(weightsPath));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cerr << weightsPath << ": cannot be read\n";
        return 1;
    }
    const QByteArray bytes = file.readAll();
    std::vector<float> weights(std::size_t(bytes.size()) / 4);
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] = qFromLittleEndian<float>(bytes.constData() + 4 * i);
    const std::size_t hiddenHeader = prodigy::arch::kConvolutionWeights;
    const int nHidden = weights.size() > hiddenHeader ? int(weights[hiddenHeader]) : 0;
    const bool bHidden = prodigy::arch::IsHiddenCount(nHidden);
    const std::size_t outputHeader = bHidden ? hiddenHeader + 3 + std::size_t(nHidden) * 1251 : 0;
    const int nClasses = bHidden && weights.size() > outputHeader ? int(weights[outputHeader]) : 0;
    // The extra inputs' block after the output layer, when there is one.
    const std::size_t extraHeader
        = nClasses > 0 ? std::size_t(prodigy::arch::WeightCount(nClasses, 0, nHidden)) : 0;
    const int nExtraInputs
        = nClasses > 0 && weights.size() > extraHeader + 1 ? int(weights[extraHeader + 1]) : 0;
    if (bytes.size() % 4 != 0 || nClasses <= 0 || nExtraInputs < 0
        || nExtraInputs > prodigy::arch::kMostExtraInputs
        || weights.size() != std::size_t(prodigy::arch::WeightCount(nClasses, nExtraInputs, nHidden))) {
        std::cerr << weightsPath << ": not the size of a net\n";
        return 1;
    }
    nettrain::TParityFixture fixture;
    std::string error;
    if (!nettrain::ReadParityFixture(QString::fromLocal8Bit(parityPath), fixture, &error)) {
        std::cerr << error << "\n";
        return 1;
    }
    if (fixture.nClasses != nClasses || fixture.nExtraInputs != nExtraInputs) {
        std::cerr << "the fixture has " << fixture.nClasses << " classes and " << fixture.nExtraInputs
                  << " extra inputs, the net " << nClasses << " and " << nExtraInputs << "\n";
        return 1;
    }
    FileNet net(std::move(weights), nClasses, nExtraInputs, nHidden);
    try {
        net.Load();
    } catch (const prodigy::FileReadException&) {
        std::cerr << weightsPath << ": refused by the loader\n";
        return 1;
    }
    const double worst = nettrain::ParityError(net, fixture);
    std::cout << "largest output difference " << worst << " over " << fixture.cases.size() << " inputs\n";
    return worst <= kParityTolerance ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if ((command == "crops" || command == "linecrops") && argc == 2)
        return CutCrops(command == "linecrops");
    if (command == "check" && argc == 4)
        return Check(argv[2], argv[3]);
    std::cerr << "usage: nettrain_tool crops < pages > inputs\n"
                 "       nettrain_tool linecrops < pages > inputs\n"
                 "       nettrain_tool check <weights> <parity fixture>\n";
    return 2;
}
