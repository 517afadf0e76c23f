// The convolutional symbol nets. Every net has the same architecture: a 29 × 29 grey input, a
// convolution to 6 maps of 13 × 13 (kernel 5, stride 2), a convolution to 50 maps of 5 × 5
// (kernel 5 over all 6 maps, stride 2), H hidden neurons (100, or another multiple of 20 a net
// names) and N outputs, each neuron the single-precision tanh of its weighted sum plus its bias. The weights
// are fixed data; a net's outputs stand for the symbol codes of its classes.
//
// A net may take a few extra inputs beside the picture (the character net: the character's size
// and place in its text line, which scaling to 29 × 29 loses). They feed the hidden layer; their
// weights follow the output layer in the weight data, as a block with the header
// (H, extra inputs, 0) and per hidden neuron its weights for them.
//
// Loading validates and unpacks the weight data into immutable parameters; the built-in nets
// share one unpacked copy per process (netweights.h), so a net itself holds only its activations.
// The forward pass is vectorised across neurons, maps and output positions, never inside one neuron's
// sum: every sum adds its terms in connection order, so the results are those of a plain loop.
#pragma once

#include "recognition/classify/netimage.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm {
namespace prodigy {

// The nets' failures carry no message of their own.
class Exception : public std::exception
{
public:
    const char* what() const noexcept override { return "Unknown exception"; }
};
class IOException : public virtual Exception
{
};
class FileException : public virtual Exception
{
};
// Weight data that ends early, or whose layer headers are not the nets' architecture.
class FileReadException : public IOException, public FileException
{
};

// The result of ClassifyBest: the classified rectangle, the best code and its margin.
struct SymbolData
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t code = 0;
    float confidence = 0.f;

    TRect GetRect() const { return { x, y, width, height }; }
};
using SharedSymbolData = std::shared_ptr<SymbolData>;

struct TSymbolCandidate
{
    int32_t code = 0;
    float score = 0.f;
    // Bit 0 of the first candidate: umlaut dots were found above the character.
    int32_t flags = 0;
};

enum : int32_t {
    kSymbolFlagUmlaut = 1,
};

// A box with the net's ranked readings, best first; the list is sized by whoever makes it.
struct ComplexSymbolData
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<TSymbolCandidate> candidates;

    ComplexSymbolData() = default;
    ComplexSymbolData(const TRect& rect, int nCandidates)
        : x(rect.x)
        , y(rect.y)
        , width(rect.width)
        , height(rect.height)
        , candidates(std::size_t(nCandidates > 0 ? nCandidates : 0))
    {
    }

    TRect GetRect() const { return { x, y, width, height }; }
    void SetRect(const TRect& rect)
    {
        x = rect.x;
        y = rect.y;
        width = rect.width;
        height = rect.height;
    }
    // The first candidate's code and score; 0 for an empty list.
    int Code() const { return candidates.empty() ? 0 : candidates.front().code; }
    float Score() const { return candidates.empty() ? 0.f : candidates.front().score; }
};
using SharedComplexSymbol = std::shared_ptr<ComplexSymbolData>;

// The fixed architecture.
namespace arch {
constexpr int kInputSide = kNetInputSide;
constexpr int kMaps1 = 6;
constexpr int kSide1 = 13;
constexpr int kKernel = 5;
constexpr int kStride = 2;
constexpr int kMaps2 = 50;
constexpr int kSide2 = 5;
// The hidden neurons of a net that names no other count; a net's count is a whole number of
// the forward pass's blocks of 20, at most kMostHidden.
constexpr int kHidden = 100;
constexpr int kHiddenStep = 20;
constexpr int kMostHidden = 400;
constexpr int kConv2Outputs = kMaps2 * kSide2 * kSide2; // 1,250
// Floats of both convolutions with their headers, before the hidden layer's header.
constexpr int kConvolutionWeights = 7724;
// Floats before the output layer's neurons of a net of kHidden; each output neuron adds 101.
constexpr int kWeightsBeforeOutputs = 132830;
// Extra inputs a net may take at most.
constexpr int kMostExtraInputs = 8;
constexpr bool IsHiddenCount(int nHidden)
{
    return nHidden > 0 && nHidden <= kMostHidden && nHidden % kHiddenStep == 0;
}
constexpr int WeightCount(int nClasses, int nExtraInputs = 0, int nHidden = kHidden)
{
    return kConvolutionWeights + 3 + nHidden * (kConv2Outputs + 1) + 3 + (nHidden + 1) * nClasses
        + (nExtraInputs > 0 ? 3 + nHidden * nExtraInputs : 0);
}
static_assert(WeightCount(0) == kWeightsBeforeOutputs, "the weight layout");
} // namespace arch

// The single-precision tanh of every net: computed in double and rounded once, within one ulp of
// the exact value, and written so that loops over arrays vectorise.
float NetTanh(float x);
void NetTanhArray(float* pValues, int nCount);

// Validated weights of one net, in the layouts the forward pass reads.
struct NetParameters;
// A net's neuron outputs.
struct NetActivations;

// Validates and unpacks weight data (see the layout in netweights.h); throws FileReadException when
// the data ends before a layer is complete or a header is not the architecture with nClasses
// outputs, nExtraInputs extra inputs (0 … kMostExtraInputs) and nHidden hidden neurons
// (IsHiddenCount). Floats after the last layer are ignored.
std::shared_ptr<const NetParameters> UnpackNetWeights(
    const float* pWeights, int nCount, int nClasses, int nExtraInputs = 0, int nHidden = arch::kHidden);

class LearnedNet
{
public:
    LearnedNet();
    virtual ~LearnedNet();
    LearnedNet(const LearnedNet&) = delete;
    LearnedNet& operator=(const LearnedNet&) = delete;

    // Builds the net from its weight data and returns the loaded flag. A net without weight data
    // stays unloaded (false); data of the wrong size or form throws FileReadException.
    virtual bool Load();
    // Fills the symbol's candidates with the best codes and their scores (output + 1) / 2; entries
    // past the class count get code 0 and score 0. Nothing changes on an unloaded net. The extra
    // inputs, for a net that takes them: GetExtraInputCount values; null enters zeros.
    virtual void ClassifyAll(
        const Image& image, ComplexSymbolData& symbol, const float* pExtraInputs = nullptr);
    // The rectangle, the best code and the margin to the second best (capped: a margin of 1.05 or
    // more gives 0.95). An unloaded net answers all zeros.
    virtual void ClassifyBest(
        const Image& image, const TRect& rect, SymbolData& result, const float* pExtraInputs = nullptr);
    virtual int GetClassCount() const = 0;
    // The code of output i; 0 outside the outputs.
    virtual int GetClassId(unsigned i) const = 0;
    // The net folder followed by the net's file name.
    virtual std::string GetFileName() const = 0;
    virtual int GetWeightCount() const = 0;
    // The inputs the net takes beside the picture.
    virtual int GetExtraInputCount() const { return 0; }
    // The hidden neurons of the net's architecture.
    virtual int GetHiddenCount() const { return arch::kHidden; }
    // The weight data; null when the net has none.
    virtual const float* GetWeights() const = 0;

    bool IsLoaded() const { return m_bLoaded; }
    // The forward pass over a 29 × 29 input (row-major bytes, 0 ink, 255 paper) and the extra
    // inputs (null: zeros): the N outputs. Requires a loaded net.
    const float* Forward(const unsigned char* pInput, const float* pExtraInputs = nullptr);
    // The outputs of the last forward pass.
    const float* GetOutputs() const;

protected:
    // The unpacked parameters for Load; by default unpacks GetWeights afresh.
    virtual std::shared_ptr<const NetParameters> LoadParameters();

private:
    // Sorted (code, output) pairs of the last forward pass, largest output first.
    void RankOutputs();

    std::shared_ptr<const NetParameters> m_params;
    std::unique_ptr<NetActivations> m_act;
    // The outputs of the inputs seen since the weights were loaded: a page asks about one crop
    // again and again (a head tried from each stem that reaches it), a third of its questions.
    std::unordered_map<std::string, std::vector<float>> m_answered;
    std::string m_key;
    std::vector<std::pair<int, float>> m_ranked;
    bool m_bLoaded = false;
};

} // namespace prodigy
} // namespace qm
