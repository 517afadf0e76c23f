// Helpers of the character classifier tests: 1-bit images from rows of text, and model sets
// that route a glyph down the SVM tree by feature 0 alone.
#pragma once

#include "recognition/ocr/ocrmodeldata.h"

#include "recognition/ocr/featureextractor.h"
#include "recognition/ocr/vector.h"

#include "imaging/image.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

// '#' is ink (a set pixel), anything else background.
inline std::unique_ptr<CImage> ImageFromRows(const std::vector<std::string>& rows)
{
    const int h = int(rows.size());
    const int w = h ? int(rows.front().size()) : 0;
    auto image = std::make_unique<CImage>(w, h);
    image->Fill(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image->SetPixel(x, y, rows[std::size_t(y)][std::size_t(x)] == '#' ? 1 : 0);
    }
    return image;
}

inline std::unique_ptr<CImage> BlankImage(int w, int h)
{
    auto image = std::make_unique<CImage>(w, h);
    image->Fill(0);
    return image;
}

inline void FillRect(CImage& image, int left, int top, int right, int bottom, int value = 1)
{
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x)
            image.SetPixel(x, y, value);
    }
}

// Models that send a glyph whose feature 0 is Code(label) to that label's leaf: the labels are
// numbered in the tree's order (side 1 before side 2), so every subtree holds a run of codes and
// each inner node cuts between its two runs. Leaves accept unless rejecting is asked for.
class RoutingModels
{
public:
    RoutingModels()
        : m_data(COcrModelData::Untrained())
    {
        Number("66");
        const auto& tree = COcrModelData::Tree();
        for (int i = 0; i < int(tree.size()); ++i) {
            const TSvmNodeInfo& node = tree[std::size_t(i)];
            if (node.bLeaf) {
                SetLeaf(node.name, true);
                continue;
            }
            // Codes below the cut lie on side 1.
            const double cut = m_last[node.firstSide] + 0.5;
            std::vector<double> vector(COcrModelData::kFeatureCount, 0.0);
            vector[0] = 1.0;
            const double coef = node.positiveSide == 1 ? -1.0 : 1.0;
            m_data->SetModel(i, node.PositiveId(), node.NegativeId(), 1, 0,
                node.positiveSide == 1 ? -cut : cut, { coef }, vector);
        }
    }

    // The leaf answers its label (accept) or "*" and its label.
    void SetLeaf(const std::string& label, bool bAccept)
    {
        const int i = COcrModelData::NodeIndex(label.c_str());
        const TSvmNodeInfo& node = COcrModelData::Tree()[std::size_t(i)];
        m_data->SetModel(i, node.PositiveId(), node.NegativeId(), 0, 0, bAccept ? -1.0 : 1.0, {}, {});
    }

    double Code(const std::string& label) const { return m_code.at(label); }
    const std::map<std::string, double>& Codes() const { return m_code; }
    COcrModelData& Data() { return *m_data; }

private:
    // Numbers the leaves below the node in walk order; answers the last code.
    double Number(const std::string& name)
    {
        const auto& tree = COcrModelData::Tree();
        const TSvmNodeInfo& node = tree[std::size_t(COcrModelData::NodeIndex(name.c_str()))];
        if (node.bLeaf) {
            m_code[name] = ++m_next;
            return m_last[name] = m_next;
        }
        Number(node.firstSide);
        return m_last[name] = Number(node.secondSide);
    }

    std::unique_ptr<COcrModelData> m_data;
    std::map<std::string, double> m_code;
    std::map<std::string, double> m_last;
    double m_next = 0;
};

// The held-out glyphs written by the trainer: label, italic flag and features per glyph, then
// per node some glyph indices with scikit-learn's decision values.
struct HeldOutGlyphs
{
    std::vector<std::string> labels;
    std::vector<bool> italic;
    std::vector<CVector> features;
    struct Decision
    {
        int node;
        int glyph;
        double value;
    };
    std::vector<Decision> decisions;

    bool Load(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        const char* p = bytes.constData();
        const char* end = p + bytes.size();
        const auto take = [&](int n) {
            const char* at = p;
            p += n;
            return p <= end ? at : nullptr;
        };
        if (!take(8) || std::memcmp(bytes.constData(), "QMHELD1", 7) != 0)
            return false;
        const char* q = take(8);
        if (!q)
            return false;
        const int count = qFromLittleEndian<qint32>(q);
        const int nf = qFromLittleEndian<qint32>(q + 4);
        if (nf != CFeatureExtractor::kFeatureCount)
            return false;
        for (int g = 0; g < count; ++g) {
            const char* r = take(5 + 2 * nf);
            if (!r)
                return false;
            labels.emplace_back(r, strnlen(r, 4));
            italic.push_back(r[4] != 0);
            CVector v(nf);
            for (int i = 0; i < nf; ++i)
                v.Set(i, qFromLittleEndian<qint16>(r + 5 + 2 * i));
            features.push_back(v);
        }
        q = take(8);
        if (!q)
            return false;
        const int nodes = qFromLittleEndian<qint32>(q);
        const int per = qFromLittleEndian<qint32>(q + 4);
        for (int k = 0; k < nodes * per; ++k) {
            const char* r = take(12);
            if (!r)
                return false;
            quint64 bits = qFromLittleEndian<quint64>(r + 4);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            decisions.push_back({ k / per, qFromLittleEndian<qint32>(r), value });
        }
        return p == end;
    }
};

} // namespace qm::test
