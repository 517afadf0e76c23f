/*
 * Checks the symbol nets from the tanh function up to the built-in net classes. Most tests build a
 * TVectorNet from generated weights, whose class i answers code 1000 + i, and compare its outputs
 * with plain loops or with values chosen through the output biases. Others damage the weight data
 * and expect loading to refuse it. The net folder and the installed weights are shared by the
 * whole process, so the tests that set them put them back at the end.
 */
#include "recognition/classify/learnednet.h"

#include "recognition/classify/netfolder.h"
#include "recognition/classify/nets.h"
#include "recognition/classify/netweights.h"
#include "recognition/classify/tests/nettestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qm {
namespace prodigy {
namespace {

using test::MakeGreyImage;
using test::RandomNetWeights;
using test::TVectorNet;

// The forward pass written as plain loops over the weight data, each sum adding its terms in
// connection order.
// Extra inputs add their terms after the hidden neuron's sum and bias, in order.
std::vector<float> ReferenceForward(const std::vector<float>& w, int nClasses, const unsigned char* pInput,
    const std::vector<float>& extra = {}, int nHidden = arch::kHidden)
{
    // The weight data is one flat run: 9 header values, 6 · 25 = 150 kernel weights from 9, and 6
    // biases from 159. The next layer's header follows at 165.
    const float* w1 = &w[9];
    const float* b1 = &w[159];
    float out1[6][13][13];
    for (int m = 0; m < 6; ++m)
        for (int X = 0; X < 13; ++X)
            for (int Y = 0; Y < 13; ++Y) {
                // Float addition depends on order, so the sum starts at zero, takes its terms in
                // storage order and gets the bias last. Any other order could change the low bits
                // and fail the bitwise comparisons.
                float sum = 0.f;
                for (int kx = 0; kx < 5; ++kx)
                    for (int ky = 0; ky < 5; ++ky) {
                        // The picture is stored by rows while maps and kernels are stored by
                        // columns, so y picks the row here but the last index in the kernel.
                        const unsigned char p = pInput[(Y * 2 + ky) * 29 + X * 2 + kx];
                        sum += (1 - p * 0.0078125f) * w1[(m * 5 + kx) * 5 + ky];
                    }
                out1[m][X][Y] = NetTanh(sum + b1[m]);
            }
    // The second layer's header takes 165 to 173. Its 50 · 6 · 25 = 7500 weights run from 174 to
    // 7673, directly before the 50 biases.
    const float* w2 = &w[174];
    const float* b2 = &w[7674];
    std::vector<float> out2(1250);
    for (int m = 0; m < 50; ++m)
        for (int X = 0; X < 5; ++X)
            for (int Y = 0; Y < 5; ++Y) {
                float sum = 0.f;
                for (int i = 0; i < 6; ++i)
                    for (int kx = 0; kx < 5; ++kx)
                        for (int ky = 0; ky < 5; ++ky)
                            sum += out1[i][X * 2 + kx][Y * 2 + ky] * w2[((m * 6 + i) * 5 + kx) * 5 + ky];
                // Flattened as map, column, row, the order in which each hidden neuron's 1250
                // weights expect their inputs.
                out2[std::size_t((m * 5 + X) * 5 + Y)] = NetTanh(sum + b2[m]);
            }
    // A hidden neuron takes 1250 weights and a bias. With 100 neurons the layer ends at 7727 +
    // 125100 = 132827, and the output weights start after three header values, at 132830.
    const std::size_t outputLayer = 7727 + std::size_t(nHidden) * 1251 + 3;
    // For 3 classes and 100 hidden neurons the outputs end at 132830 + 303 = 133133, so the extra
    // weights start at 133136, behind their own three header values.
    const std::size_t extraLayer = outputLayer + std::size_t(nClasses) * std::size_t(nHidden + 1) + 3;
    std::vector<float> hidden(static_cast<std::size_t>(nHidden));
    for (int j = 0; j < nHidden; ++j) {
        const float* n = &w[7727 + std::size_t(j) * 1251];
        float sum = 0.f;
        for (int k = 0; k < 1250; ++k)
            sum += n[k] * out2[std::size_t(k)];
        float extraSum = 0.f;
        const float* e = &w[extraLayer + std::size_t(j) * extra.size()];
        for (std::size_t k = 0; k < extra.size(); ++k)
            extraSum += e[k] * extra[k];
        // The extra terms are summed apart and added in one go; adding them singly to the main sum
        // could round differently.
        hidden[std::size_t(j)] = NetTanh((sum + n[1250]) + extraSum);
    }
    std::vector<float> outputs(static_cast<std::size_t>(nClasses));
    for (int j = 0; j < nClasses; ++j) {
        const float* n = &w[outputLayer + std::size_t(j) * std::size_t(nHidden + 1)];
        float sum = 0.f;
        for (int k = 0; k < nHidden; ++k)
            sum += n[k] * hidden[std::size_t(k)];
        outputs[std::size_t(j)] = NetTanh(sum + n[nHidden]);
    }
    return outputs;
}

// Non-negative floats sort in the same order as their bit patterns, so counting the bits from 0 up
// to those of 10 samples every magnitude in between, subnormal numbers included.
TEST(SymbolNet, TanhWithinTwoUlpOfDouble)
{
    float worst = 0.f;
    uint32_t limit;
    const float ten = 10.f;
    std::memcpy(&limit, &ten, sizeof limit);
    for (uint32_t bits = 0; bits <= limit; bits += 331) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        for (const float v : { x, -x }) {
            const double exact = std::tanh(double(v));
            const float mine = NetTanh(v);
            const float rounded = float(exact);
            // The spacing is measured upwards from the absolute value, so it stays positive for
            // both signs and at zero.
            const float ulp = std::nextafter(std::fabs(rounded), 2.f) - std::fabs(rounded);
            const float error = float(std::fabs(double(mine) - exact) / double(ulp));
            worst = std::max(worst, error);
            ASSERT_LE(error, 2.f) << v;
        }
    }
    // The array form gives the scalar form's bits.
    std::vector<float> values;
    for (uint32_t bits = 0; bits <= limit; bits += 7919) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        values.push_back(x);
        values.push_back(-x);
    }
    // The values before this come in pairs, so the NaN makes the count odd and leaves a remainder
    // for any even number of elements handled at once.
    values.push_back(std::nanf(""));
    std::vector<float> computed = values;
    NetTanhArray(computed.data(), int(computed.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float scalar = NetTanh(values[i]);
        // Bytes are compared because == would fail on NaN and would take 0 and −0 as equal.
        ASSERT_EQ(std::memcmp(&computed[i], &scalar, sizeof scalar), 0) << values[i];
    }
    EXPECT_EQ(NetTanh(0.f), 0.f);
    // EXPECT_EQ treats 0 and −0 as equal, so the sign of zero needs its own check.
    EXPECT_FALSE(std::signbit(NetTanh(0.f)));
    EXPECT_TRUE(std::signbit(NetTanh(-0.f)));
    EXPECT_EQ(NetTanh(30.f), 1.f);
    EXPECT_EQ(NetTanh(-1e30f), -1.f);
}

TEST(SymbolNet, ForwardPassEqualsPlainLoopsBitForBit)
{
    std::mt19937 rng(44u);
    const SharedImage page = MakeGreyImage(300, 200, 255);
    for (int i = 0; i < 300 * 200; ++i)
        ImagePixels(*page)[i] = static_cast<unsigned char>(rng() % 256);
    struct Shape
    {
        int nClasses;
        int nExtra;
        int nHidden;
    };
    // Hidden counts of one block, of an odd count of blocks and of an even one.
    for (const Shape shape : { Shape { 2, 0, 100 }, Shape { 70, 0, 100 }, Shape { 93, 0, 100 },
             Shape { 93, 3, 100 }, Shape { 93, 3, 160 }, Shape { 5, 0, 20 } }) {
        const int nClasses = shape.nClasses;
        const std::vector<float> weights
            = RandomNetWeights(nClasses, 1000u + unsigned(nClasses), shape.nExtra, shape.nHidden);
        TVectorNet net(nClasses, weights, shape.nExtra, shape.nHidden);
        ASSERT_TRUE(net.Load());
        // Every input is kept with its expected outputs, so that the whole list can be asked a
        // second time.
        std::vector<std::pair<std::vector<unsigned char>, std::vector<float>>> asked;
        // The same picture with other extra inputs is another question.
        const std::vector<float> extra = { 0.7f, 1.2f, -0.3f };
        const std::vector<float> otherExtra = { 0.7f, 1.2f, 0.4f };
        for (int k = 0; k < 50; ++k) {
            // Mixed sizes, a few exactly 29 × 29, some reaching past the page edge.
            const int w = k % 7 == 0 ? 29 : 1 + int(rng() % 80);
            const int h = k % 7 == 0 ? 29 : 1 + int(rng() % 80);
            // Corners run from −10 to 309 across and −10 to 209 down on a 300 × 200 page, so crops
            // can cross any edge or miss the page entirely.
            const TRect rect { int(rng() % 320) - 10, int(rng() % 220) - 10, w, h };
            unsigned char input[29 * 29];
            // The reference and the net get the same prepared bytes, so a mismatch below points to
            // the forward pass and not to cropping or scaling.
            PrepareNetInput(*page, rect, input);
            // The other inputs are asked first, for the same picture. A memory that compared the
            // picture alone would then hand their outputs to the second question and fail the
            // comparison after it.
            if (shape.nExtra > 0) {
                const std::vector<float> other
                    = ReferenceForward(weights, nClasses, input, otherExtra, shape.nHidden);
                const float* actual = net.Forward(input, otherExtra.data());
                ASSERT_EQ(std::memcmp(actual, other.data(), other.size() * sizeof(float)), 0)
                    << nClasses << " classes, other extra inputs, crop " << k;
            }
            const std::vector<float> used = shape.nExtra > 0 ? extra : std::vector<float>();
            const std::vector<float> expected
                = ReferenceForward(weights, nClasses, input, used, shape.nHidden);
            const float* actual = net.Forward(input, shape.nExtra > 0 ? extra.data() : nullptr);
            ASSERT_EQ(std::memcmp(actual, expected.data(), expected.size() * sizeof(float)), 0)
                << nClasses << " classes, crop " << k;
            SymbolData best;
            net.ClassifyBest(*page, rect, best, shape.nExtra > 0 ? extra.data() : nullptr);
            const auto top = std::max_element(expected.begin(), expected.end());
            // The expected code comes from the reference outputs, so this also covers the crop
            // that ClassifyBest makes and its choice of the largest output.
            EXPECT_EQ(best.code, 1000 + int(top - expected.begin()));
            asked.emplace_back(std::vector<unsigned char>(input, input + 29 * 29), expected);
        }
        // Asked again, latest first, the net answers from memory with the same bits.
        for (auto it = asked.rbegin(); it != asked.rend(); ++it) {
            const float* again = net.Forward(it->first.data(), shape.nExtra > 0 ? extra.data() : nullptr);
            ASSERT_EQ(std::memcmp(again, it->second.data(), it->second.size() * sizeof(float)), 0)
                << nClasses << " classes, asked again";
        }
    }
}

TEST(SymbolNet, WeightDataThatIsNotTheArchitectureThrows)
{
    // The undamaged data for 3 classes and 100 hidden neurons, 133133 floats long; each case below
    // spoils one thing in a copy of it.
    const std::vector<float> good = RandomNetWeights(3, 7u);
    {
        TVectorNet net(3, good);
        EXPECT_TRUE(net.Load());
        EXPECT_TRUE(net.IsLoaded());
    }
    struct Case
    {
        const char* name;
        std::size_t index; // value changed, or the size for "short"
        float value;
    };
    // The indices follow the flat layout: 0 and 8 lie in the first header, 165 + 5 in the second
    // layer's, 7726 is the last value before the hidden weights, and 132827 = 7727 + 100 · 1251
    // opens the output layer's header.
    for (const Case& c :
        { Case { "one float short", good.size() - 1, 0.f }, Case { "ninth header value 1", 8, 1.f },
            Case { "seven maps", 0, 7.f }, Case { "second layer over 5 maps", 165 + 5, 5.f },
            Case { "output count other than the classes", 132827, 4.f },
            Case { "hidden reserved value", 7726, 1.f } }) {
        std::vector<float> bad = good;
        // For this case the index is the new length; in the others it names the float to
        // overwrite.
        if (std::string(c.name) == "one float short")
            bad.resize(c.index);
        else
            bad[c.index] = c.value;
        TVectorNet net(3, bad);
        EXPECT_THROW(net.Load(), FileReadException) << c.name;
        EXPECT_FALSE(net.IsLoaded()) << c.name;
    }
    // A net with extra inputs needs their block, of their count, whole.
    const std::vector<float> withExtra = RandomNetWeights(3, 7u, 2);
    // The length of the data without extra inputs, 133133 here, is also the index at which the
    // extra block begins.
    const std::size_t block = std::size_t(arch::WeightCount(3));
    for (const Case& c : { Case { "no extra block", block, 0.f },
             Case { "extra block one float short", withExtra.size() - 1, 0.f },
             Case { "extra block for 3 inputs", block + 1, 3.f },
             Case { "extra block reserved value", block + 2, 1.f } }) {
        std::vector<float> bad = withExtra;
        // Cutting at block removes the extra block entirely, and cutting at 133335 drops the last
        // of its 2 · 100 weights. The two indices in between, block + 1 and block + 2, lie in its
        // header and are overwritten instead.
        if (c.index >= block + 3 || c.index == block)
            bad.resize(c.index);
        else
            bad[c.index] = c.value;
        TVectorNet net(3, bad, 2);
        EXPECT_THROW(net.Load(), FileReadException) << c.name;
    }
    EXPECT_TRUE(TVectorNet(3, withExtra, 2).Load());
    EXPECT_THROW(TVectorNet(3, good, arch::kMostExtraInputs + 1).Load(), FileReadException);
    // The hidden count is the net's own: data of another count, or a count the forward pass cannot
    // run in whole blocks, is refused.
    const std::vector<float> wide = RandomNetWeights(3, 7u, 0, 140);
    EXPECT_TRUE(TVectorNet(3, wide, 0, 140).Load());
    EXPECT_THROW(TVectorNet(3, wide, 0, 100).Load(), FileReadException);
    EXPECT_THROW(TVectorNet(3, good, 0, 140).Load(), FileReadException);
    // The weights are generated for the same hidden count the net is given, so the count itself is
    // what gets refused: none at all, one that does not fill whole blocks, and one step past the
    // limit.
    for (const int nHidden : { 0, 90, arch::kMostHidden + arch::kHiddenStep })
        EXPECT_THROW(TVectorNet(3, RandomNetWeights(3, 7u, 0, nHidden), 0, nHidden).Load(), FileReadException)
            << nHidden;
    // Having no data is not an error: Load answers false, whereas malformed data throws.
    TVectorNet empty(3, {});
    EXPECT_FALSE(empty.Load());
    // A read failure can be caught as either base class, and one built without a message still
    // gives a fixed text.
    try {
        throw FileReadException();
    } catch (const IOException& e) {
        EXPECT_STREQ(e.what(), "Unknown exception");
        EXPECT_NE(dynamic_cast<const FileException*>(&e), nullptr);
    }
}

// A net whose output weights are 0, so that output i is tanh(bias i).
TVectorNet NetWithOutputs(std::initializer_list<float> outputs)
{
    // The result does not depend on the picture: with zero weights the hidden neurons add nothing
    // and the bias alone decides. Asking for 0.6 stores atanh(0.6) ≈ 0.693, which tanh turns back
    // into 0.6. Values must lie strictly between −1 and 1, where atanh is finite.
    const int nClasses = int(outputs.size());
    std::vector<float> weights = RandomNetWeights(nClasses, 3u);
    int j = 0;
    for (float v : outputs) {
        // A neuron's 100 weights stand directly before its bias, so this clears exactly that
        // neuron's row. It relies on the default of 100 hidden neurons.
        std::fill_n(weights.begin() + std::ptrdiff_t(test::OutputBiasIndex(j) - 100), 100, 0.f);
        weights[test::OutputBiasIndex(j)] = std::atanh(v);
        ++j;
    }
    return TVectorNet(nClasses, std::move(weights));
}

TEST(SymbolNet, ConfidenceIsTheCappedMargin)
{
    const SharedImage page = MakeGreyImage(40, 40, 255);
    struct Case
    {
        float first;
        float second;
        float confidence;
    };
    // The margin is the best output minus the second best. 0.6 − (−0.6) = 1.2 is expected to come
    // back as 0.95, while 0.5 − (−0.5) = 1.0 and 0.2 − (−0.1) = 0.3 are expected unchanged.
    for (const Case& c :
        { Case { 0.6f, -0.6f, 0.95f }, Case { 0.5f, -0.5f, 1.0f }, Case { 0.2f, -0.1f, 0.3f } }) {
        // The winner is placed last, so a correct answer is class 2, code 1002, and not merely the
        // first class.
        TVectorNet net = NetWithOutputs({ -0.9f, c.second, c.first });
        ASSERT_TRUE(net.Load());
        SymbolData result;
        net.ClassifyBest(*page, { 3, 4, 10, 12 }, result);
        EXPECT_EQ(result.code, 1002);
        EXPECT_EQ(result.GetRect(), (TRect { 3, 4, 10, 12 }));
        EXPECT_NEAR(result.confidence, c.confidence, 1e-6) << c.first << " " << c.second;
    }
}

TEST(SymbolNet, ClassifyAllScoresAndListsLongerThanTheClasses)
{
    const SharedImage page = MakeGreyImage(40, 40, 255);
    TVectorNet net = NetWithOutputs({ -0.6f, 0.8f, -0.9f });
    ASSERT_TRUE(net.Load());
    // Five candidates for a net of three classes, so two places are left over.
    ComplexSymbolData symbol({ 0, 0, 12, 12 }, 5);
    symbol.candidates[0].flags = 5;
    net.ClassifyAll(*page, symbol);
    EXPECT_EQ(symbol.candidates[0].code, 1001);
    // Scores map an output from −1 … 1 onto 0 … 1: (0.8 + 1) / 2 = 0.9 and (−0.6 + 1) / 2 = 0.2.
    // Candidates are listed best first.
    EXPECT_NEAR(symbol.candidates[0].score, 0.9f, 1e-6);
    // The flags were set before the call and must survive it, since ClassifyAll fills in codes and
    // scores.
    EXPECT_EQ(symbol.candidates[0].flags, 5);
    EXPECT_EQ(symbol.candidates[1].code, 1000);
    EXPECT_NEAR(symbol.candidates[1].score, 0.2f, 1e-6);
    EXPECT_EQ(symbol.candidates[2].code, 1002);
    for (std::size_t i = 3; i < 5; ++i) {
        EXPECT_EQ(symbol.candidates[i].code, 0);
        EXPECT_EQ(symbol.candidates[i].score, 0.f);
    }
}

TEST(SymbolNet, TheTwentyOneNets)
{
    SetNetFolder("/opt/quavermont/prodigy");
    struct Case
    {
        std::unique_ptr<BuiltInNet> net;
        const char* file;
        int classes;
        int floats;
    };
    // The float count is 132830 + 101 per class: 2 classes give 133032 and 70 give 139900. The
    // character net's 93 give 142223, to which its extra block adds 3 header values and 3 · 100
    // weights.
    Case cases[] = { { std::make_unique<AllNet>(), "all", 93, 142223 + 3 + 300 },
        { std::make_unique<DotNet>(), "dotNet", 2, 133032 },
        { std::make_unique<FlagNet>(), "flagNet", 6, 133436 },
        { std::make_unique<MusicalSymbolsNet>(), "musicalSymbolsNet", 70, 139900 },
        { std::make_unique<NoteheadsNet>(), "noteheadsNet", 3, 133133 },
        { std::make_unique<NetDigits>(), "digitRecognitionNet", 10, 133840 },
        { std::make_unique<TimeSignNumbersNet>(), "timeSignNumbersNet", 10, 133840 },
        { std::make_unique<TrillNet>(), "TrillNet", 2, 133032 },
        { std::make_unique<RestsNet>(), "restsNet", 11, 133941 },
        { std::make_unique<SemicircleTimeSignNet>(), "semicircleTimeSignNet", 3, 133133 },
        { std::make_unique<ShortTieNet>(), "shortTieNet", 3, 133133 },
        { std::make_unique<SimileMarkNet>(), "SimileMarkNet", 2, 133032 },
        { std::make_unique<SingleDigitsNet>(), "SingleDigitsNet", 6, 133436 },
        { std::make_unique<SolidNoteheadsNet>(), "solidNoteheadsNet", 3, 133133 },
        { std::make_unique<StemMiddlesNet>(), "stemMiddlesNet", 2, 133032 },
        { std::make_unique<StemNotesLinesNet>(), "stemNotesLinesNet", 2, 133032 },
        { std::make_unique<StemNotesSpacesNet>(), "stemNotesSpacesNet", 2, 133032 },
        { std::make_unique<PedalsNet>(), "pedalsNet", 3, 133133 },
        { std::make_unique<WholeNotesOnLineNet>(), "wholeNotesOnLinesNet", 2, 133032 },
        { std::make_unique<WholeNotesOnSpaceNet>(), "wholeNotesOnSpacesNet", 2, 133032 },
        { std::make_unique<WholeNotesNet>(), "wholeNotesNet", 2, 133032 } };
    for (const Case& c : cases) {
        EXPECT_EQ(c.net->GetFileName(), std::string("/opt/quavermont/prodigy/") + c.file);
        EXPECT_EQ(c.net->GetClassCount(), c.classes) << c.file;
        EXPECT_EQ(c.net->GetWeightCount(), c.floats) << c.file;
        // Class indices past the end, the largest unsigned value included, give 0, the code for
        // nothing.
        EXPECT_EQ(c.net->GetClassId(unsigned(c.classes)), 0) << c.file;
        EXPECT_EQ(c.net->GetClassId(~0u), 0) << c.file;
        // Without weight data a net stays unloaded and answers nothing.
        InstallNetWeights(c.file, {});
        EXPECT_FALSE(c.net->Load()) << c.file;
        RemoveNetWeights(c.file);
        SymbolData result;
        // A planted code shows that an unloaded net clears the result and does not leave an
        // earlier answer standing.
        result.code = 99;
        c.net->ClassifyBest(*MakeGreyImage(8, 8, 0), { 1, 1, 4, 4 }, result);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.x, 0);
    }
    const BuiltInNet& all = *cases[0].net;
    // By the character − 31 rule these are 'A', 'a', '0', the comma and '~'. Codes 2 … 95 make 94
    // characters for 93 classes; the loop below checks that code 8, the apostrophe, is not among
    // the answers.
    EXPECT_EQ(all.GetClassId(0), 34);
    EXPECT_EQ(all.GetClassId(26), 66);
    EXPECT_EQ(all.GetClassId(52), 17);
    EXPECT_EQ(all.GetClassId(68), 13);
    EXPECT_EQ(all.GetClassId(92), 95);
    const BuiltInNet& musical = *cases[3].net;
    for (int i = 0; i < 93; ++i)
        EXPECT_NE(all.GetClassId(unsigned(i)), 8);
    for (int i = 0; i < 70; ++i)
        EXPECT_NE(musical.GetClassId(unsigned(i)), 113);
    EXPECT_EQ(musical.GetClassId(17), 114);
    // Code 183 is the numeral 183 − 171 = 12.
    EXPECT_EQ(cases[6].net->GetClassId(8), 183);
    SetNetFolder("");
}

TEST(SymbolNet, SettingTheNetFolderLeavesTheRandomGeneratorAlone)
{
    // Seeding twice with the same number makes rand repeat itself, so the second draw differs from
    // the first if SetNetFolder draws from or reseeds the generator.
    std::srand(5u);
    const int first = std::rand();
    std::srand(5u);
    SetNetFolder("/usr/lib/quavermont/prodigy");
    EXPECT_EQ(std::rand(), first);
    // The folder was given without a closing slash and is stored with one, so that file names can
    // be appended directly.
    EXPECT_EQ(GetNetFolder(), "/usr/lib/quavermont/prodigy/");
    SetNetFolder("");
}

TEST(SymbolNet, InstalledWeightsOfTheWrongSizeThrow)
{
    std::vector<float> weights = RandomNetWeights(2, 9u);
    // One float more than the 133032 of a two-class net; surplus data is refused just as missing
    // data is.
    weights.push_back(0.f);
    InstallNetWeights("dotNet", weights);
    DotNet net;
    EXPECT_THROW(net.Load(), FileReadException);
    weights.pop_back();
    InstallNetWeights("dotNet", weights);
    // The same object loads after its failed attempt, so a throw from Load does not spoil the net.
    EXPECT_TRUE(net.Load());
    // With true the constructor loads the net itself; given empty data, as below, it leaves the
    // net unloaded without throwing.
    DotNet loadedAtOnce(true);
    EXPECT_TRUE(loadedAtOnce.IsLoaded());
    InstallNetWeights("dotNet", {});
    EXPECT_FALSE(DotNet(true).IsLoaded());
    // Installed weights outlast the net objects, so they are removed here to keep them from later
    // tests.
    RemoveNetWeights("dotNet");
}

} // namespace
} // namespace prodigy
} // namespace qm
