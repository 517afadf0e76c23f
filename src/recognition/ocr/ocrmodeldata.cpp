/*
 * Builds and checks the sets of numbers the character classifier works from: node models, range
 * table and italic model. The node order comes from the tree table, and a model's index is its
 * node's row there. Loading first builds an untrained set, overwrites it from three byte arrays,
 * and hands it out only after the lengths and the cross-checks hold. The shared set is made on
 * first use and falls back to the untrained one, so callers get a usable object either way.
 */
#include "recognition/ocr/ocrmodeldata.h"

#include "recognition/ocr/featureextractor.h"
#include "recognition/ocr/littleendianreader.h"

#include <QFile>
#include <QLoggingCategory>

#include <cstring>
#include <mutex>

// The resource registration function is declared where Q_INIT_RESOURCE stands, so it must stand
// outside any namespace.
static void InitOcrResources()
{
    Q_INIT_RESOURCE(ocr);
}

namespace qm {

Q_LOGGING_CATEGORY(lcOcr, "qm.recognition.ocr")

QByteArray COcrModelData::ReadResource(const char* pszName)
{
    // The registration runs once even when several threads ask for their first resource together;
    // a file that does not open gives an empty array, not an error.
    static std::once_flag s_once;
    std::call_once(s_once, InitOcrResources);
    QFile file(QStringLiteral(":/ocr/") + QLatin1String(pszName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const std::vector<TSvmNodeInfo>& COcrModelData::Tree()
{
    // The table is spelled out by including svmtree.def with both row macros defined. A leaf row
    // puts its label on the side that a positive decision selects and "*" on the other: side 1
    // gives label and "*", side 2 gives "*" and label.
    static const std::vector<TSvmNodeInfo> s_tree = {
#define QM_SVM_INNER(node, a, b, id1, id2, pos) { #node, false, #a, #b, id1, id2, pos },
#define QM_SVM_LEAF(label, side, id1, id2)                                                                   \
    { #label, true, side == 1 ? #label : "*", side == 1 ? "*" : #label, id1, id2, side },
#include "recognition/ocr/svmtree.def"
#undef QM_SVM_INNER
#undef QM_SVM_LEAF
    };
    return s_tree;
}

int COcrModelData::NodeIndex(const char* name)
{
    // A linear search by exact name; the result doubles as the index for Model() and SetModel().
    const std::vector<TSvmNodeInfo>& tree = Tree();
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (std::strcmp(tree[i].name, name) == 0)
            return int(i);
    }
    return -1;
}

// Sizes every array to its fixed count up front, since SetModel and SetRangeRow write by index and
// never grow them. The tree must have at least kNodeCount rows.
COcrModelData::COcrModelData()
    : m_models(kNodeCount)
    , m_vectors(kNodeCount)
    , m_coefficients(kNodeCount)
    , m_ranges(std::size_t(kRangeRows) * kFeatureCount, 0)
    , m_italicScale(kItalicCount, 0.0)
    , m_italicOffset(kItalicCount, 0.0)
    , m_italicWeights(kItalicCount, 0.0)
{
    const std::vector<TSvmNodeInfo>& tree = Tree();
    for (int i = 0; i < kNodeCount; ++i) {
        const TSvmNodeInfo& node = tree[std::size_t(i)];
        SetModel(i, node.PositiveId(), node.NegativeId(), 0, 0, 0.0, {}, {});
    }
    // Every range open from 0 to the feature's bound: nothing is rejected.
    const auto& bounds = CFeatureExtractor::Bounds();
    // Even rows hold lower limits and stay 0; odd rows hold upper limits, and the last row holds
    // the overall bound, so these get the feature bounds.
    for (int row = 0; row < kRangeRows; ++row) {
        if (row % 2 == 1 || row == kRangeRows - 1)
            SetRangeRow(row, std::vector<std::int32_t>(bounds.begin(), bounds.end()));
    }
}

std::unique_ptr<COcrModelData> COcrModelData::Untrained()
{
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<COcrModelData>(new COcrModelData());
}

// Takes over the arrays and refreshes the model's pointers into them. Those pointers hold until
// the next SetModel for the same index. The sizes are not checked here; Validate does that.
void COcrModelData::SetModel(int index, int id0, int id1, int s0, int s1, double bias,
    std::vector<double> coefficients, std::vector<double> vectors)
{
    const std::size_t i = std::size_t(index);
    m_coefficients[i] = std::move(coefficients);
    m_vectors[i] = std::move(vectors);
    TSvmModel& model = m_models[i];
    // The count follows from the coefficients passed in, so it always matches that array.
    model.l = std::int32_t(m_coefficients[i].size());
    model.ids[0] = id0;
    model.ids[1] = id1;
    model.sizes[0] = s0;
    model.sizes[1] = s1;
    model.bias = bias;
    model.pCoefficients = m_coefficients[i].data();
    model.pVectors = m_vectors[i].data();
}

void COcrModelData::SetRangeRow(int row, const std::vector<std::int32_t>& values)
{
    // Extra values are ignored, and a short list leaves the rest of the row as it was.
    for (int k = 0; k < kFeatureCount && k < int(values.size()); ++k)
        m_ranges[std::size_t(row) * kFeatureCount + std::size_t(k)] = values[std::size_t(k)];
}

void COcrModelData::SetItalic(
    std::vector<double> scale, std::vector<double> offset, std::vector<double> weights, double bias)
{
    // The getters hand out bare pointers without a length, so each array is brought to
    // kItalicCount, padded with zeros or cut.
    scale.resize(kItalicCount, 0.0);
    offset.resize(kItalicCount, 0.0);
    weights.resize(kItalicCount, 0.0);
    m_italicScale = std::move(scale);
    m_italicOffset = std::move(offset);
    m_italicWeights = std::move(weights);
    m_italicBias = bias;
}

QString COcrModelData::Validate() const
{
    const std::vector<TSvmNodeInfo>& tree = Tree();
    for (int i = 0; i < kNodeCount; ++i) {
        const TSvmModel& model = m_models[std::size_t(i)];
        const TSvmNodeInfo& node = tree[std::size_t(i)];
        // The ids must be in the tree's order, positive side first; swapped ids would turn the
        // meaning of the decision's sign around.
        if (model.ids[0] != node.PositiveId() || model.ids[1] != node.NegativeId())
            return QStringLiteral("node %1: ids %2, %3 differ from the tree's")
                .arg(node.name)
                .arg(model.ids[0])
                .arg(model.ids[1]);
        // The two class sizes must make up l, with one full feature row per vector: sizes 3 and 4
        // need l = 7 and 7 x 183 = 1281 values.
        if (model.sizes[0] < 0 || model.sizes[1] < 0 || model.sizes[0] + model.sizes[1] != model.l
            || m_vectors[std::size_t(i)].size() != std::size_t(model.l) * kFeatureCount)
            return QStringLiteral("node %1: sizes do not add up to %2").arg(node.name).arg(model.l);
    }
    for (int k = 0; k < kFeatureCount; ++k) {
        const std::int32_t M = RangeRow(kRangeRows - 1)[k];
        // Rows pair up as lower and upper limit, 0/1 up to 130/131; row 132 is the bound M. Each
        // feature must keep 0 <= lower <= upper <= M.
        for (int row = 0; row + 1 < kRangeRows; row += 2) {
            if (RangeRow(row)[k] > RangeRow(row + 1)[k] || RangeRow(row + 1)[k] > M || RangeRow(row)[k] < 0)
                return QStringLiteral("class range rows %1/%2, feature %3 out of order")
                    .arg(row)
                    .arg(row + 1)
                    .arg(k);
        }
    }
    return QString();
}

std::unique_ptr<COcrModelData> COcrModelData::FromBytes(
    const QByteArray& svm, const QByteArray& ranges, const QByteArray& italic, QString* pError)
{
    // Lets each check leave with one statement; the caller may pass no error string. The
    // half-filled set is freed on return.
    const auto fail = [pError](const QString& reason) {
        if (pError)
            *pError = reason;
        return std::unique_ptr<COcrModelData>();
    };
    std::unique_ptr<COcrModelData> data(new COcrModelData());

    CLittleEndianReader models(svm);
    // The || operators run from left to right, so the header fields are read in file order.
    if (!models.Magic("QMSVM1") || models.Int() != kNodeCount || models.Int() != kFeatureCount)
        return fail(QStringLiteral("svmmodels.bin: not a model file of 133 nodes and 183 features"));
    for (int i = 0; i < kNodeCount; ++i) {
        const std::int32_t l = models.Int();
        const std::int32_t id0 = models.Int();
        const std::int32_t id1 = models.Int();
        const std::int32_t s0 = models.Int();
        const std::int32_t s1 = models.Int();
        const double bias = models.Double();
        // Refuse counts the remaining bytes cannot hold before allocating for them.
        if (!models.Ok() || l < 0 || !models.Has((long long)(l) * (kFeatureCount + 1) * 8))
            return fail(QStringLiteral("svmmodels.bin: node %1 is cut short").arg(i));
        // Each vector costs one coefficient and 183 features of 8 bytes, so l = 8 needs 8 x 184 x
        // 8 = 11776 bytes left.
        std::vector<double> coefficients(static_cast<std::size_t>(l));
        for (double& c : coefficients)
            c = models.Double();
        std::vector<double> vectors(static_cast<std::size_t>(l) * kFeatureCount);
        for (double& v : vectors)
            v = models.Double();
        data->SetModel(i, id0, id1, s0, s1, bias, std::move(coefficients), std::move(vectors));
    }
    // Bytes left over are refused as well as missing ones.
    if (!models.Ok() || !models.AtEnd())
        return fail(QStringLiteral("svmmodels.bin: wrong length"));

    CLittleEndianReader table(ranges);
    if (!table.Magic("QMRNG1") || table.Int() != kRangeRows || table.Int() != kFeatureCount)
        return fail(QStringLiteral("classranges.bin: not a table of 133 x 183"));
    // Fills the table row by row; a short file is noticed only after the loop.
    for (std::int32_t& v : data->m_ranges)
        v = table.Int();
    if (!table.Ok() || !table.AtEnd())
        return fail(QStringLiteral("classranges.bin: wrong length"));

    CLittleEndianReader model(italic);
    if (!model.Magic("QMITL1") || model.Int() != kItalicCount)
        return fail(QStringLiteral("italic.bin: not an italic model of 183 features"));
    // The order of this list is the order of the arrays in the file.
    for (std::vector<double>* values :
        { &data->m_italicScale, &data->m_italicOffset, &data->m_italicWeights }) {
        for (double& v : *values)
            v = model.Double();
    }
    data->m_italicBias = model.Double();
    if (!model.Ok() || !model.AtEnd())
        return fail(QStringLiteral("italic.bin: wrong length"));

    // Runs last because it compares the parts with each other and with the tree, which the length
    // checks cannot do.
    const QString fault = data->Validate();
    if (!fault.isEmpty())
        return fail(fault);
    // The only place that marks a set as trained.
    data->m_bTrained = true;
    return data;
}

const COcrModelData& COcrModelData::Compiled()
{
    // A function-local static: the first caller loads the set, other threads wait for it, and the
    // reference stays good until the program ends.
    static const std::unique_ptr<COcrModelData> s_data = [] {
        QString error;
        std::unique_ptr<COcrModelData> data = FromBytes(ReadResource("svmmodels.bin"),
            ReadResource("classranges.bin"), ReadResource("italic.bin"), &error);
        if (!data) {
            qCWarning(lcOcr) << "character classifier data not usable:" << error;
            data = Untrained();
        }
        return data;
    }();
    return *s_data;
}

} // namespace qm
