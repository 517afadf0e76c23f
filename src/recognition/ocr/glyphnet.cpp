/*
 * Loads a small dense net from a byte array and runs it over a feature vector. FromBytes checks
 * the sizes as it reads and hands out a net only when the data ends exactly where the last layer
 * does; Compiled does this once and falls back to a net without layers. Probabilities standardises
 * the features, passes them through the layers and normalises the outputs, and Classify picks the
 * largest. A net without layers yields an empty vector, which Classify turns into label -1, so
 * callers can use the shared nets without a test beforehand.
 */
#include "recognition/ocr/glyphnet.h"

#include "recognition/ocr/littleendianreader.h"
#include "recognition/ocr/ocrmodeldata.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace qm {

Q_DECLARE_LOGGING_CATEGORY(lcOcr)

namespace {

constexpr int kMaxLayers = 8;
constexpr int kMaxWidth = 4096;
// Every stride must be a multiple of this, because AddScaled has no loop for a remainder.
constexpr int kBlock = 8;

// sums[0 .. n) += w[0 .. n) * v, n a multiple of kBlock.
void AddScaled(float* __restrict sums, const float* __restrict w, float v, int n)
{
    for (int o = 0; o < n; o += kBlock) {
        for (int j = 0; j < kBlock; ++j)
            sums[o + j] += w[o + j] * v;
    }
}

} // namespace

std::unique_ptr<CGlyphNet> CGlyphNet::Untrained()
{
    return std::unique_ptr<CGlyphNet>(new CGlyphNet());
}

const CGlyphNet& CGlyphNet::None()
{
    static const CGlyphNet s_none;
    return s_none;
}

std::unique_ptr<CGlyphNet> CGlyphNet::FromBytes(const QByteArray& bytes, QString* pError)
{
    const auto fail = [pError](const QString& reason) {
        if (pError)
            *pError = QStringLiteral("glyphnet.bin: ") + reason;
        return std::unique_ptr<CGlyphNet>();
    };
    CLittleEndianReader in(bytes);
    if (!in.Magic("QMGNET1"))
        return fail(QStringLiteral("not a glyph net file"));
    std::unique_ptr<CGlyphNet> net(new CGlyphNet());
    // A read past the end gives 0 and clears Ok(), so several values can be read in a row and
    // tested together.
    net->m_inputs = in.Int();
    const int classes = in.Int();
    const int hidden = in.Int();
    if (!in.Ok() || net->m_inputs != COcrModelData::kFeatureCount || classes < 2 || classes > 256
        || hidden < 0 || hidden > kMaxLayers)
        return fail(QStringLiteral("expected 183 inputs, 2 to 256 classes and at most 8 hidden layers"));
    // Layer k maps widths[k] values to widths[k + 1]: without hidden layers and with 40 classes
    // the list is 183, 40, which makes a single layer.
    std::vector<int> widths { net->m_inputs };
    for (int k = 0; k < hidden; ++k) {
        const int width = in.Int();
        if (width < 1 || width > kMaxWidth)
            return fail(QStringLiteral("hidden layer %1 has %2 units").arg(k).arg(width));
        widths.push_back(width);
    }
    widths.push_back(classes);
    net->m_acceptance = in.Double();
    for (int c = 0; c < classes; ++c) {
        const char* p = in.Bytes(4);
        if (!p)
            return fail(QStringLiteral("cut short in the labels"));
        // A label of four characters has no closing zero, so the search is bounded by the field's
        // end.
        net->m_labels.emplace_back(p, std::find(p, p + 4, '\0'));
    }
    net->m_mean.resize(std::size_t(net->m_inputs));
    net->m_inverseDeviation.resize(std::size_t(net->m_inputs));
    for (double& v : net->m_mean)
        v = in.Double();
    for (double& v : net->m_inverseDeviation)
        v = in.Double();
    for (std::size_t k = 0; k + 1 < widths.size(); ++k) {
        TLayer layer;
        layer.inputs = widths[k];
        layer.outputs = widths[k + 1];
        // Refuse sizes the remaining bytes cannot hold before allocating for them.
        if (!in.Has((long long)(layer.inputs + 1) * layer.outputs * 4))
            return fail(QStringLiteral("cut short in layer %1").arg(k));
        // Kept input by input and padded to whole blocks, so that a layer's outputs are summed side
        // by side (vectorised).
        layer.stride = (layer.outputs + kBlock - 1) / kBlock * kBlock;
        // With 10 outputs the stride is 16, and the 6 spare weights of each input stay zero.
        layer.weights.assign(std::size_t(layer.inputs) * std::size_t(layer.stride), 0.0f);
        // The file goes output by output while memory goes input by input, so the weights are
        // transposed as they are read.
        for (int o = 0; o < layer.outputs; ++o) {
            for (int i = 0; i < layer.inputs; ++i)
                layer.weights[std::size_t(i) * std::size_t(layer.stride) + std::size_t(o)] = in.Float();
        }
        layer.biases.assign(std::size_t(layer.stride), 0.0f);
        for (int o = 0; o < layer.outputs; ++o)
            layer.biases[std::size_t(o)] = in.Float();
        net->m_layers.push_back(std::move(layer));
    }
    // Catches floats that were read as 0 past the end as well as bytes left over.
    if (!in.Ok() || !in.AtEnd())
        return fail(QStringLiteral("wrong length"));
    return net;
}

const CGlyphNet& CGlyphNet::Compiled()
{
    static const std::unique_ptr<CGlyphNet> s_net = [] {
        QString error;
        std::unique_ptr<CGlyphNet> net = FromBytes(COcrModelData::ReadResource("glyphnet.bin"), &error);
        if (!net) {
            qCWarning(lcOcr) << "glyph net not usable, the tree reads alone:" << error;
            // The return below dereferences the pointer, so it must not stay null.
            net = Untrained();
        }
        return net;
    }();
    return *s_net;
}

std::vector<float> CGlyphNet::Probabilities(const CVector& features) const
{
    if (!IsTrained())
        return {};
    std::vector<float> values(static_cast<std::size_t>(m_inputs));
    for (int i = 0; i < m_inputs; ++i)
        values[std::size_t(i)]
            = float((features[i] - m_mean[std::size_t(i)]) * m_inverseDeviation[std::size_t(i)]);
    std::vector<float> next;
    for (std::size_t k = 0; k < m_layers.size(); ++k) {
        const TLayer& layer = m_layers[k];
        // The outputs in blocks of kBlock, which the compiler sums side by side.
        next.assign(layer.biases.begin(), layer.biases.end());
        float* sums = next.data();
        const float* w = layer.weights.data();
        for (int i = 0; i < layer.inputs; ++i, w += layer.stride)
            AddScaled(sums, w, values[std::size_t(i)], layer.stride);
        // Drops the padding, so that the next layer and the softmax see real outputs only.
        next.resize(std::size_t(layer.outputs));
        if (k + 1 < m_layers.size()) {
            for (float& v : next)
                v = std::tanh(v);
        }
        values.swap(next);
    }
    // With the largest output subtracted no exponent is above 0, so exp cannot overflow and the
    // total is at least 1 for finite values. Outputs 2 and 0 become 1 and 0.135, then 0.88 and
    // 0.12.
    const float top = *std::max_element(values.begin(), values.end());
    float total = 0.0f;
    for (float& v : values) {
        v = std::exp(v - top);
        total += v;
    }
    for (float& v : values)
        v /= total;
    return values;
}

CGlyphNet::TAnswer CGlyphNet::Classify(const CVector& features) const
{
    TAnswer answer;
    const std::vector<float> p = Probabilities(features);
    if (p.empty())
        return answer;
    // On a tie the lowest label index wins.
    const auto best = std::max_element(p.begin(), p.end());
    answer.label = int(best - p.begin());
    answer.probability = *best;
    return answer;
}

} // namespace qm
