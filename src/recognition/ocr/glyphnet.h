// CGlyphNet: the character classifier's second reading. A small dense net (tanh hidden layers, a
// softmax over the tree's labels and junk) over the same 183 features; it has the capacity the
// tree of linear nodes lacks for look-alikes. The compiled-in net is read once from resources/ocr
// and shared read-only.
//
// File glyphnet.bin (little-endian): "QMGNET1\0", int32 inputs (183), int32 classes, int32 hidden
// layers H, H int32 widths, float64 acceptance, classes x 4-byte labels (zero-padded, "*" is
// junk), inputs float64 means, inputs float64 inverse deviations, then per layer (the hidden ones,
// then the output) outputs x inputs float32 weights (row by row) and outputs float32 biases.
#pragma once

#include "recognition/ocr/vector.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace qm {

class CGlyphNet
{
public:
    struct TAnswer
    {
        int label = -1; // index into Labels(), -1 for an untrained net
        float probability = 0.0f;
    };

    // The compiled-in net; when it is missing or damaged, an untrained net (logged).
    static const CGlyphNet& Compiled();
    // The net of a file's contents, or null with the reason in the error.
    static std::unique_ptr<CGlyphNet> FromBytes(const QByteArray& bytes, QString* pError);
    // A net that answers nothing, and the shared one.
    static std::unique_ptr<CGlyphNet> Untrained();
    static const CGlyphNet& None();

    bool IsTrained() const { return !m_layers.empty(); }
    const std::vector<std::string>& Labels() const { return m_labels; }
    // The probability at or above which the net's answer replaces the tree's accepted one.
    double Acceptance() const { return m_acceptance; }

    TAnswer Classify(const CVector& features) const;
    // Every class's probability, in label order (the parity check).
    std::vector<float> Probabilities(const CVector& features) const;

private:
    CGlyphNet() = default;

    struct TLayer
    {
        int inputs = 0;
        int outputs = 0;
        int stride = 0; // outputs padded to whole blocks
        std::vector<float> weights; // inputs x stride
        std::vector<float> biases; // stride
    };

    int m_inputs = 0;
    double m_acceptance = 1.0;
    std::vector<std::string> m_labels;
    std::vector<double> m_mean;
    std::vector<double> m_inverseDeviation;
    std::vector<TLayer> m_layers;
};

} // namespace qm
