// The trained data of the character classifier: the 133 SVM node models, the class range table
// and the italic model. The compiled-in set is read once from resources/ocr and shared read-only;
// tests build their own sets.
//
// Files (little-endian):
//   svmmodels.bin    "QMSVM1\0\0", int32 nodes (133), int32 features (183), then per node in the
//                    tree table's order: int32 l, id0, id1, s0, s1, float64 bias, l float64
//                    coefficients, l x 183 float64 support vectors (class 0 first).
//                    The models are linear, so the trainer joins each class's support vectors
//                    into at most 4 weighted means with the same decision: every compiled model
//                    has l <= 8, and the reader takes any l the file holds.
//   classranges.bin  "QMRNG1\0\0", int32 rows (133), int32 columns (183), rows x columns int32.
//   italic.bin       "QMITL1\0\0", int32 n (183), n float64 scales, n offsets, n weights, float64 bias.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

// One row of the SVM tree table (svmtree.def).
struct TSvmNodeInfo
{
    const char* name; // the class name without "CSVM"
    bool bLeaf;
    const char* firstSide; // inner: the sub-node names; leaf: the label and "*"
    const char* secondSide;
    int firstId;
    int secondId;
    int positiveSide; // 1 or 2: the side a positive decision value selects
    // The id a positive decision value selects: the model's id0.
    int PositiveId() const { return positiveSide == 1 ? firstId : secondId; }
    int NegativeId() const { return positiveSide == 1 ? secondId : firstId; }
};

// A node's model; the arrays belong to the model data.
struct TSvmModel
{
    std::int32_t l = 0;
    std::int32_t ids[2] = { 0, 0 };
    std::int32_t sizes[2] = { 0, 0 };
    double bias = 0.0;
    const double* pVectors = nullptr; // l x 183
    const double* pCoefficients = nullptr; // l
};

class COcrModelData
{
public:
    static constexpr int kNodeCount = 133;
    static constexpr int kFeatureCount = 183;
    static constexpr int kRangeRows = 133;
    static constexpr int kItalicCount = 183;

    // The tree table, one row per node in model order.
    static const std::vector<TSvmNodeInfo>& Tree();
    // The model index of a node name ("66", "a", "_Q"), or -1.
    static int NodeIndex(const char* name);

    // A file of the compiled-in resources/ocr, or empty.
    static QByteArray ReadResource(const char* pszName);
    // The compiled-in data; when they are missing or damaged, an untrained set (logged).
    static const COcrModelData& Compiled();
    // Every node with its table ids and no support vectors, all ranges 0 .. bound, italic 0.
    static std::unique_ptr<COcrModelData> Untrained();
    // The set of the three files' contents, or null with the reason in the error.
    static std::unique_ptr<COcrModelData> FromBytes(
        const QByteArray& svm, const QByteArray& ranges, const QByteArray& italic, QString* pError);

    const TSvmModel& Model(int index) const { return m_models[std::size_t(index)]; }
    const std::int32_t* RangeRow(int row) const { return m_ranges.data() + std::size_t(row) * kFeatureCount; }
    const double* ItalicScale() const { return m_italicScale.data(); }
    const double* ItalicOffset() const { return m_italicOffset.data(); }
    const double* ItalicWeights() const { return m_italicWeights.data(); }
    double ItalicBias() const { return m_italicBias; }
    bool IsTrained() const { return m_bTrained; }

    // Building a set (tests, the trainer's checks). The model's ids must be the node's table ids.
    void SetModel(int index, int id0, int id1, int s0, int s1, double bias, std::vector<double> coefficients,
        std::vector<double> vectors);
    void SetRangeRow(int row, const std::vector<std::int32_t>& values);
    void SetItalic(
        std::vector<double> scale, std::vector<double> offset, std::vector<double> weights, double bias);
    // Empty when the models agree with the tree table and the sizes hold; otherwise the fault.
    QString Validate() const;

private:
    COcrModelData();

    std::vector<TSvmModel> m_models;
    std::vector<std::vector<double>> m_vectors;
    std::vector<std::vector<double>> m_coefficients;
    std::vector<std::int32_t> m_ranges;
    std::vector<double> m_italicScale;
    std::vector<double> m_italicOffset;
    std::vector<double> m_italicWeights;
    double m_italicBias = 0.0;
    bool m_bTrained = false;
};

} // namespace qm
