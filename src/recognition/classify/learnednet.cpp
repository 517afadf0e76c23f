#include "recognition/classify/learnednet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm {
namespace prodigy {

using namespace arch;

namespace {

// Neurons per block of the full layers: the block's sums stay in registers while the inputs
// stream past, and 100 hidden neurons are five whole blocks.
constexpr int kBlock = 20;
// Answers kept at most: a dense page's distinct questions to one net, a few megabytes.
constexpr std::size_t kMostAnswersKept = 4096;
constexpr int kPositions1 = kSide1 * kSide1; // 169
// An input-layer map's row of 13 outputs is computed as 16 lanes; the 3 past the map's end are
// overwritten by the next row, or fall into this padding after the last.
constexpr int kMap1Stride = kPositions1 + 3;
constexpr int kPositions2 = kSide2 * kSide2; // 25
constexpr int kMaps2Padded = 56; // whole lanes of eight
// The input by row parity: row 2j + b of column x at [b][x][j], so that an input-layer row's
// 13 outputs read 13 consecutive floats under each kernel cell (and 3 of padding).
constexpr int kHalfColumn = 24;
constexpr int kKernelSize = kKernel * kKernel; // 25
constexpr int kConnections2 = kMaps1 * kKernelSize; // 150

int PaddedClassCount(int nClasses)
{
    return (nClasses + kBlock - 1) / kBlock * kBlock;
}

// tanh(t) = −expm1(−2t) / (2 + expm1(−2t)) for t = |x|, in double; expm1 by reducing −2t by a
// multiple k of ln 2 and a series in the remainder. Past 10 the float result is 1. The scalar and
// the vector form do the same operations in the same order, so they give the same bits.
constexpr double kTanhLimit = 10.0;
constexpr double kInvLn2 = 1.4426950408889634;
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kShifter = 6755399441055744.0; // 1.5 × 2^52: rounds to an integer in the low bits
constexpr double kSeries[10] = { 1.0 / 3628800, 1.0 / 362880, 1.0 / 40320, 1.0 / 5040, 1.0 / 720, 1.0 / 120,
    1.0 / 24, 1.0 / 6, 1.0 / 2, 1.0 };

inline float NetTanhInline(float xf)
{
    const double x = xf;
    double t = std::fabs(x);
    t = t < kTanhLimit ? t : kTanhLimit;
    const double u = -2.0 * t;
    double kd = u * kInvLn2 + kShifter;
    uint64_t kBits;
    std::memcpy(&kBits, &kd, sizeof kBits);
    kd -= kShifter;
    const double r = (u - kd * kLn2High) - kd * kLn2Low;
    double p = kSeries[0];
    for (int i = 1; i < 10; ++i)
        p = p * r + kSeries[i];
    p = p * r;
    // 2^k: the low bits of kBits hold k; adding the exponent bias and shifting builds the double.
    const uint64_t scaleBits = (kBits + 1023u) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    const double em = scale * p + (scale - 1.0);
    return float(std::copysign(std::fabs(em / (2.0 + em)), x));
}

// Four at a time: the scalar form's operations in its order, in lanes that the forward pass's
// AVX2 form runs as one register and the plain form as two.
typedef double Doubles4 __attribute__((vector_size(32)));
typedef long long Bits4 __attribute__((vector_size(32)));
typedef float Floats4 __attribute__((vector_size(16)));
typedef float Floats4At __attribute__((vector_size(16), aligned(4), may_alias));

// In place, so that no vector crosses a call.
__attribute__((always_inline)) inline void TanhFour(Doubles4& x)
{
    const Bits4 signMask = Bits4 {} + static_cast<long long>(0x8000000000000000ull);
    const Doubles4 limit = Doubles4 {} + kTanhLimit;
    Doubles4 t = reinterpret_cast<Doubles4>(reinterpret_cast<Bits4>(x) & ~signMask);
    t = t < limit ? t : limit;
    const Doubles4 u = -2.0 * t;
    Doubles4 kd = u * kInvLn2 + kShifter;
    const Bits4 kBits = reinterpret_cast<Bits4>(kd);
    kd -= kShifter;
    const Doubles4 r = (u - kd * kLn2High) - kd * kLn2Low;
    Doubles4 p = Doubles4 {} + kSeries[0];
    for (int i = 1; i < 10; ++i)
        p = p * r + kSeries[i];
    p = p * r;
    const Doubles4 scale = reinterpret_cast<Doubles4>((kBits + 1023) << 52);
    const Doubles4 em = scale * p + (scale - 1.0);
    const Bits4 th = reinterpret_cast<Bits4>(em / (2.0 + em)) & ~signMask;
    x = reinterpret_cast<Doubles4>(th | (reinterpret_cast<Bits4>(x) & signMask));
}

__attribute__((always_inline)) inline void TanhInPlace(float* pValues, int nCount)
{
    int i = 0;
    for (; i + 4 <= nCount; i += 4) {
        Floats4At& v = *reinterpret_cast<Floats4At*>(pValues + i);
        Doubles4 d = __builtin_convertvector(static_cast<Floats4>(v), Doubles4);
        TanhFour(d);
        v = __builtin_convertvector(d, Floats4);
    }
    for (; i < nCount; ++i)
        pValues[i] = NetTanhInline(pValues[i]);
}

} // namespace

float NetTanh(float x)
{
    return NetTanhInline(x);
}

void NetTanhArray(float* pValues, int nCount)
{
    TanhInPlace(pValues, nCount);
}

struct NetParameters
{
    int nClasses = 0;
    int nClassesPadded = 0;
    int nHidden = 0;
    float w1[kMaps1][kKernelSize] = {};
    float b1[kMaps1] = {};
    // Second-layer weights by connection, the maps side by side: [connection][map], padded to
    // whole lanes with zeros.
    alignas(32) float w2[kConnections2][kMaps2Padded] = {};
    float b2[kMaps2] = {};
    // Where connection (i × 5 + kx) × 5 + ky of the second layer's position (0, 0) reads the input
    // layer's outputs.
    int connections2[kConnections2] = {};
    // Hidden weights by block: [block][input][neuron in block].
    std::vector<float> w3;
    std::vector<float> b3;
    // Output weights likewise, the class count padded to whole blocks with zeros.
    std::vector<float> w4;
    std::vector<float> b4;
    // The extra inputs' weights: [hidden neuron][extra input].
    int nExtraInputs = 0;
    std::vector<float> w3Extra;
};

namespace {

class WeightReader
{
public:
    WeightReader(const float* p, int nCount)
        : m_p(p)
        , m_nLeft(p != nullptr && nCount > 0 ? nCount : 0)
    {
    }

    float Next()
    {
        if (m_nLeft == 0)
            throw FileReadException();
        --m_nLeft;
        return *m_p++;
    }

    // A header value: a float holding an integer, as stored.
    void Expect(int nValue)
    {
        const float v = Next();
        if (!(v >= -2147483648.f && v < 2147483648.f) || int(v) != nValue)
            throw FileReadException();
    }

    void ExpectHeader(std::initializer_list<int> values)
    {
        for (int v : values)
            Expect(v);
    }

private:
    const float* m_p;
    int m_nLeft;
};

} // namespace

std::shared_ptr<const NetParameters> UnpackNetWeights(
    const float* pWeights, int nCount, int nClasses, int nExtraInputs, int nHidden)
{
    if (nClasses <= 0 || nExtraInputs < 0 || nExtraInputs > kMostExtraInputs || !IsHiddenCount(nHidden))
        throw FileReadException();
    auto params = std::make_shared<NetParameters>();
    NetParameters& n = *params;
    n.nClasses = nClasses;
    n.nHidden = nHidden;
    n.nClassesPadded = PaddedClassCount(nClasses);
    WeightReader reader(pWeights, nCount);

    reader.ExpectHeader({ kMaps1, kSide1, kSide1, kKernel, kKernel, 1, kInputSide, kInputSide, 0 });
    for (int m = 0; m < kMaps1; ++m)
        for (int c = 0; c < kKernelSize; ++c)
            n.w1[m][c] = reader.Next();
    for (float& b : n.b1)
        b = reader.Next();

    reader.ExpectHeader({ kMaps2, kSide2, kSide2, kKernel, kKernel, kMaps1, kSide1, kSide1, 0 });
    for (int m = 0; m < kMaps2; ++m)
        for (int c = 0; c < kConnections2; ++c)
            n.w2[c][m] = reader.Next();
    for (int c = 0; c < kConnections2; ++c)
        n.connections2[c] = c / kKernelSize * kMap1Stride + c / kKernel % kKernel * kSide1 + c % kKernel;
    for (float& b : n.b2)
        b = reader.Next();

    reader.ExpectHeader({ nHidden, kConv2Outputs, 0 });
    n.w3.assign(std::size_t(nHidden) * kConv2Outputs, 0.f);
    n.b3.assign(std::size_t(nHidden), 0.f);
    for (int j = 0; j < nHidden; ++j) {
        float* pBlock = n.w3.data() + std::size_t(j / kBlock) * kConv2Outputs * kBlock;
        for (int k = 0; k < kConv2Outputs; ++k)
            pBlock[std::size_t(k) * kBlock + std::size_t(j % kBlock)] = reader.Next();
        n.b3[std::size_t(j)] = reader.Next();
    }

    reader.ExpectHeader({ nClasses, nHidden, 0 });
    n.w4.assign(std::size_t(n.nClassesPadded) * std::size_t(nHidden), 0.f);
    n.b4.assign(std::size_t(n.nClassesPadded), 0.f);
    for (int j = 0; j < nClasses; ++j) {
        float* pBlock = n.w4.data() + std::size_t(j / kBlock) * std::size_t(nHidden) * kBlock;
        for (int k = 0; k < nHidden; ++k)
            pBlock[std::size_t(k) * kBlock + std::size_t(j % kBlock)] = reader.Next();
        n.b4[std::size_t(j)] = reader.Next();
    }

    if (nExtraInputs > 0) {
        reader.ExpectHeader({ nHidden, nExtraInputs, 0 });
        n.nExtraInputs = nExtraInputs;
        n.w3Extra.resize(std::size_t(nHidden) * std::size_t(nExtraInputs));
        for (float& w : n.w3Extra)
            w = reader.Next();
    }
    return params;
}

struct NetActivations
{
    // The input values by row parity (kHalfColumn); the padding stays zero.
    alignas(32) float input[2][kInputSide][kHalfColumn] = {};
    // Input-layer outputs, map by map (kMap1Stride apart), each in neuron index order X × 13 + Y.
    alignas(32) float out1[kMaps1 * kMap1Stride] = {};
    alignas(32) float out2[kConv2Outputs] = {};
    std::vector<float> hidden;
    float extra[kMostExtraInputs] = {};
    std::vector<float> outputs;
};

LearnedNet::LearnedNet() = default;

LearnedNet::~LearnedNet() = default;

std::shared_ptr<const NetParameters> LearnedNet::LoadParameters()
{
    const float* pWeights = GetWeights();
    if (pWeights == nullptr)
        return nullptr;
    return UnpackNetWeights(
        pWeights, GetWeightCount(), GetClassCount(), GetExtraInputCount(), GetHiddenCount());
}

bool LearnedNet::Load()
{
    std::shared_ptr<const NetParameters> params = LoadParameters();
    if (!params)
        return m_bLoaded;
    m_params = std::move(params);
    m_answered.clear();
    if (!m_act)
        m_act = std::make_unique<NetActivations>();
    m_act->hidden.assign(std::size_t(m_params->nHidden), 0.f);
    m_act->outputs.assign(std::size_t(m_params->nClassesPadded), 0.f);
    m_bLoaded = true;
    return m_bLoaded;
}

const float* LearnedNet::GetOutputs() const
{
    return m_act ? m_act->outputs.data() : nullptr;
}

namespace {

// Lanes of eight and four floats. A sum is held in a register lane from its first term to its
// last, so the running sums no longer go through memory between terms.
typedef float Lanes8 __attribute__((vector_size(32)));
typedef float Lanes4 __attribute__((vector_size(16)));
// The same lanes read from and written to any float address: through memcpy, which every compiler
// turns into unaligned vector moves (a cast to a vector type may be taken as aligned).
inline Lanes8 Lanes8Of(const float* p)
{
    Lanes8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline Lanes4 Lanes4Of(const float* p)
{
    Lanes4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void StoreLanes(float* p, const Lanes8& v)
{
    std::memcpy(p, &v, sizeof v);
}
inline void StoreLanes(float* p, const Lanes4& v)
{
    std::memcpy(p, &v, sizeof v);
}

// The sums of nBlocks consecutive blocks of kBlock neurons of a full layer over nInputs inputs,
// each neuron's terms added in input order from zero: block b's weights for input k are the
// kBlock floats at pWeights + (b × nInputs + k) × kBlock.
template <int nBlocks>
__attribute__((always_inline)) inline void SumFullBlocks(
    const float* pWeights, const float* pInputs, int nInputs, float* pSums)
{
    static_assert(
        kBlock == 20 && (nBlocks == 1 || nBlocks == 2), "a block is two lanes of eight and one of four");
    // Named sums, not an array, so that they stay in registers.
    Lanes8 a0 = {}, a1 = {}, c0 = {}, c1 = {};
    Lanes4 b = {}, d = {};
    const float* pOther = pWeights + std::size_t(nInputs) * kBlock;
    for (int k = 0; k < nInputs; ++k) {
        const float x = pInputs[k];
        const float* pRow = pWeights + std::size_t(k) * kBlock;
        a0 += Lanes8Of(pRow) * x;
        a1 += Lanes8Of(pRow + 8) * x;
        b += Lanes4Of(pRow + 16) * x;
        if (nBlocks == 2) {
            const float* pRow2 = pOther + std::size_t(k) * kBlock;
            c0 += Lanes8Of(pRow2) * x;
            c1 += Lanes8Of(pRow2 + 8) * x;
            d += Lanes4Of(pRow2 + 16) * x;
        }
    }
    StoreLanes(pSums, a0);
    StoreLanes(pSums + 8, a1);
    StoreLanes(pSums + 16, b);
    if (nBlocks == 2) {
        StoreLanes(pSums + kBlock, c0);
        StoreLanes(pSums + kBlock + 8, c1);
        StoreLanes(pSums + kBlock + 16, d);
    }
}

// A full layer's sums plus biases, two blocks at a time so that two sets of sums advance
// together. Inlined, so that it runs as wide as the forward pass that calls it.
__attribute__((always_inline)) inline void RunFullLayer(
    const float* pWeights, const float* pBiases, const float* pInputs, int nInputs, int nBlocks, float* pOut)
{
    alignas(32) float sums[2 * kBlock];
    for (int block = 0; block < nBlocks;) {
        const int n = nBlocks - block >= 2 ? 2 : 1;
        const float* pBlockWeights = pWeights + std::size_t(block) * nInputs * kBlock;
        if (n == 2)
            SumFullBlocks<2>(pBlockWeights, pInputs, nInputs, sums);
        else
            SumFullBlocks<1>(pBlockWeights, pInputs, nInputs, sums);
        for (int j = 0; j < n * kBlock; ++j)
            pOut[block * kBlock + j] = sums[j] + pBiases[block * kBlock + j];
        block += n;
    }
}

// On processors with AVX2 the same loops run eight lanes wide. The operations and their order stay
// the same (no fused multiply-add: contraction is off), so the results are the same bits.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void RunForwardPass(const NetParameters& n, NetActivations& a, const unsigned char* pInput)
{

    // A white pixel enters as −0.9921875 and a black one as 1.
    for (int y = 0; y < kInputSide; ++y) {
        float(*pHalf)[kHalfColumn] = a.input[y & 1];
        const unsigned char* pRow = pInput + y * kInputSide;
        for (int x = 0; x < kInputSide; ++x)
            pHalf[x][y >> 1] = 1.0f - float(pRow[x]) * 0.0078125f;
    }

    // Input layer: neuron (m, X, Y) sums kernel columns kx outer, rows ky inner, over the input at
    // (2X + kx, 2Y + ky). One row X of every map at a time: 16 lanes of Y share each input read.
    static_assert(kMaps1 == 6 && kSide1 <= 16, "an input-layer row is six maps of two lanes of eight");
    for (int X = 0; X < kSide1; ++X) {
        Lanes8 s00 = {}, s01 = {}, s10 = {}, s11 = {}, s20 = {}, s21 = {};
        Lanes8 s30 = {}, s31 = {}, s40 = {}, s41 = {}, s50 = {}, s51 = {};
        for (int kx = 0; kx < kKernel; ++kx) {
            for (int ky = 0; ky < kKernel; ++ky) {
                const int c = kx * kKernel + ky;
                const float* pCells = a.input[ky & 1][X * kStride + kx] + (ky >> 1);
                const Lanes8 x0 = Lanes8Of(pCells);
                const Lanes8 x1 = Lanes8Of(pCells + 8);
                s00 += x0 * n.w1[0][c];
                s01 += x1 * n.w1[0][c];
                s10 += x0 * n.w1[1][c];
                s11 += x1 * n.w1[1][c];
                s20 += x0 * n.w1[2][c];
                s21 += x1 * n.w1[2][c];
                s30 += x0 * n.w1[3][c];
                s31 += x1 * n.w1[3][c];
                s40 += x0 * n.w1[4][c];
                s41 += x1 * n.w1[4][c];
                s50 += x0 * n.w1[5][c];
                s51 += x1 * n.w1[5][c];
            }
        }
        // Rows in increasing X: the 3 lanes past this row land where the next row goes.
        float* pOut = a.out1 + X * kSide1;
        const Lanes8 sums[kMaps1][2]
            = { { s00, s01 }, { s10, s11 }, { s20, s21 }, { s30, s31 }, { s40, s41 }, { s50, s51 } };
        for (int m = 0; m < kMaps1; ++m) {
            StoreLanes(pOut + m * kMap1Stride, Lanes8(sums[m][0] + n.b1[m]));
            StoreLanes(pOut + m * kMap1Stride + 8, Lanes8(sums[m][1] + n.b1[m]));
        }
    }
    TanhInPlace(a.out1, kMaps1 * kMap1Stride);

    // Second layer: connection c = (i × 5 + kx) × 5 + ky reads input map i at (X × 2 + kx,
    // Y × 2 + ky). The maps run in lanes, 16 at a time, for the 5 positions of one row X, so that
    // each weight read serves five positions and each input read sixteen maps.
    static_assert(
        kSide2 == 5 && kMaps2Padded == 56, "a second-layer row is five positions of 16 + 16 + 16 + 8 maps");
    for (int X = 0; X < kSide2; ++X) {
        const float* pRowCells = a.out1 + X * kStride * kSide1;
        alignas(32) float sums[kSide2][kMaps2Padded];
        for (int group = 0; group < 3; ++group) {
            Lanes8 s00 = {}, s01 = {}, s10 = {}, s11 = {}, s20 = {}, s21 = {}, s30 = {}, s31 = {}, s40 = {},
                   s41 = {};
            for (int c = 0; c < kConnections2; ++c) {
                const float* pCells = pRowCells + n.connections2[c];
                const Lanes8 w0 = Lanes8Of(n.w2[c] + group * 16);
                const Lanes8 w1 = Lanes8Of(n.w2[c] + group * 16 + 8);
                const float x0 = pCells[0];
                const float x1 = pCells[2];
                const float x2 = pCells[4];
                const float x3 = pCells[6];
                const float x4 = pCells[8];
                s00 += w0 * x0;
                s01 += w1 * x0;
                s10 += w0 * x1;
                s11 += w1 * x1;
                s20 += w0 * x2;
                s21 += w1 * x2;
                s30 += w0 * x3;
                s31 += w1 * x3;
                s40 += w0 * x4;
                s41 += w1 * x4;
            }
            float* pSums = &sums[0][0] + group * 16;
            StoreLanes(pSums, s00);
            StoreLanes(pSums + 8, s01);
            StoreLanes(pSums + kMaps2Padded, s10);
            StoreLanes(pSums + kMaps2Padded + 8, s11);
            StoreLanes(pSums + 2 * kMaps2Padded, s20);
            StoreLanes(pSums + 2 * kMaps2Padded + 8, s21);
            StoreLanes(pSums + 3 * kMaps2Padded, s30);
            StoreLanes(pSums + 3 * kMaps2Padded + 8, s31);
            StoreLanes(pSums + 4 * kMaps2Padded, s40);
            StoreLanes(pSums + 4 * kMaps2Padded + 8, s41);
        }
        {
            Lanes8 s0 = {}, s1 = {}, s2 = {}, s3 = {}, s4 = {};
            for (int c = 0; c < kConnections2; ++c) {
                const float* pCells = pRowCells + n.connections2[c];
                const Lanes8 w = Lanes8Of(n.w2[c] + 48);
                s0 += w * pCells[0];
                s1 += w * pCells[2];
                s2 += w * pCells[4];
                s3 += w * pCells[6];
                s4 += w * pCells[8];
            }
            StoreLanes(&sums[0][48], s0);
            StoreLanes(&sums[1][48], s1);
            StoreLanes(&sums[2][48], s2);
            StoreLanes(&sums[3][48], s3);
            StoreLanes(&sums[4][48], s4);
        }
        for (int m = 0; m < kMaps2; ++m)
            for (int Y = 0; Y < kSide2; ++Y)
                a.out2[m * kPositions2 + X * kSide2 + Y] = sums[Y][m] + n.b2[m];
    }
    TanhInPlace(a.out2, kConv2Outputs);

    // Full layers: blocks of neurons, each adding its inputs in order.
    float* pHidden = a.hidden.data();
    RunFullLayer(n.w3.data(), n.b3.data(), a.out2, kConv2Outputs, n.nHidden / kBlock, pHidden);
    // The extra inputs after the picture's: a few terms per neuron.
    if (n.nExtraInputs > 0) {
        const float* pWeights = n.w3Extra.data();
        for (int j = 0; j < n.nHidden; ++j) {
            float sum = 0.f;
            for (int e = 0; e < n.nExtraInputs; ++e)
                sum += pWeights[j * n.nExtraInputs + e] * a.extra[e];
            pHidden[j] += sum;
        }
    }
    TanhInPlace(pHidden, n.nHidden);

    float* pOutputs = a.outputs.data();
    RunFullLayer(n.w4.data(), n.b4.data(), pHidden, n.nHidden, n.nClassesPadded / kBlock, pOutputs);
    TanhInPlace(pOutputs, n.nClasses);
}

} // namespace

const float* LearnedNet::Forward(const unsigned char* pInput, const float* pExtraInputs)
{
    // The key is built in a kept buffer: a question answered before costs no allocation.
    std::string& input = m_key;
    input.assign(reinterpret_cast<const char*>(pInput), std::size_t(kInputSide * kInputSide));
    const int nExtra = m_params->nExtraInputs;
    std::fill(m_act->extra, m_act->extra + kMostExtraInputs, 0.f);
    if (nExtra > 0 && pExtraInputs) {
        std::copy(pExtraInputs, pExtraInputs + nExtra, m_act->extra);
        input.append(reinterpret_cast<const char*>(m_act->extra), sizeof(float) * std::size_t(nExtra));
    }
    const auto answered = m_answered.find(input);
    if (answered != m_answered.end()) {
        std::copy(answered->second.begin(), answered->second.end(), m_act->outputs.begin());
        return m_act->outputs.data();
    }
    RunForwardPass(*m_params, *m_act, pInput);
    if (m_answered.size() >= kMostAnswersKept)
        m_answered.clear();
    m_answered.emplace(input, m_act->outputs);
    return m_act->outputs.data();
}

void LearnedNet::RankOutputs()
{
    const int nClasses = m_params->nClasses;
    const float* pOutputs = m_act->outputs.data();
    m_ranked.resize(std::size_t(nClasses));
    for (int i = 0; i < nClasses; ++i)
        m_ranked[std::size_t(i)] = { GetClassId(unsigned(i)), pOutputs[i] };
    std::stable_sort(m_ranked.begin(), m_ranked.end(),
        [](const std::pair<int, float>& a, const std::pair<int, float>& b) { return a.second > b.second; });
}

void LearnedNet::ClassifyBest(
    const Image& image, const TRect& rect, SymbolData& result, const float* pExtraInputs)
{
    if (!m_bLoaded) {
        result = SymbolData();
        return;
    }
    unsigned char input[kInputSide * kInputSide];
    PrepareNetInput(image, rect, input);
    const float* pOutputs = Forward(input, pExtraInputs);
    // The two largest outputs; on equal outputs the lower index ranks first.
    const int nClasses = m_params->nClasses;
    int best = 0;
    for (int i = 1; i < nClasses; ++i) {
        if (pOutputs[i] > pOutputs[best])
            best = i;
    }
    // One class only: the margin is to the lowest output possible.
    float second = -1.f;
    bool bSecond = false;
    for (int i = 0; i < nClasses; ++i) {
        if (i != best && (!bSecond || pOutputs[i] > second)) {
            second = pOutputs[i];
            bSecond = true;
        }
    }
    result.x = rect.x;
    result.y = rect.y;
    result.width = rect.width;
    result.height = rect.height;
    result.code = GetClassId(unsigned(best));
    const float margin = std::fabs(pOutputs[best] - second);
    // Capped at 0.95 from 1.05 on, where callers compare with 0.5 and 0.9.
    result.confidence = margin >= 1.05f ? 0.95f : margin;
}

void LearnedNet::ClassifyAll(const Image& image, ComplexSymbolData& symbol, const float* pExtraInputs)
{
    if (!m_bLoaded)
        return;
    unsigned char input[kInputSide * kInputSide];
    PrepareNetInput(image, symbol.GetRect(), input);
    Forward(input, pExtraInputs);
    RankOutputs();
    for (std::size_t i = 0; i < symbol.candidates.size(); ++i) {
        TSymbolCandidate& candidate = symbol.candidates[i];
        if (i < m_ranked.size()) {
            candidate.code = m_ranked[i].first;
            candidate.score = (m_ranked[i].second + 1.f) * 0.5f;
        } else {
            candidate.code = 0;
            candidate.score = 0.f;
        }
    }
}

} // namespace prodigy
} // namespace qm
