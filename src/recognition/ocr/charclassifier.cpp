/*
 * Decides which character a feature vector stands for and whether it is italic. The net is asked
 * first and the SVM tree only when the net is not sure enough; the label then has to fit the value
 * ranges stored for its class before it is turned into text. A label failing that test is reported
 * as "*" and kept as the alternative. One result record and one feature vector are reused by all
 * calls, so a caller must copy what it wants to keep.
 */
#include "recognition/ocr/charclassifier.h"

#include "recognition/ocr/featureextractor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm {

namespace {

constexpr char kSharpS = char(0xA7); // Mac OS Roman
constexpr const char* kUpperLabels = "ABDEFGHIJKLMNQRTY";
constexpr const char* kSignLabels = "adefhijlmnqrst";
// Runs parallel to kSignLabels, position by position, so the two must change together: label "sd"
// reads as a full stop.
constexpr const char* kSignTexts = "'.!%#:;(-&?)/=";
constexpr int kItalicLeftOut = 146;
constexpr double kRangeRejection = 0.001;

} // namespace

CCharClassifier::CCharClassifier()
    : CCharClassifier(COcrModelData::Compiled(), CGlyphNet::Compiled())
{
}

CCharClassifier::CCharClassifier(const COcrModelData& data, const CGlyphNet& net)
    : m_data(data)
    , m_net(net)
    , m_root(data)
    , m_features(CFeatureExtractor::kFeatureCount)
{
}

const TOcrSymbol& CCharClassifier::ClassifyGlyph(CFeatureExtractor& extractor, const CRect& rect)
{
    int nWidth = 0;
    int nHeight = 0;
    extractor.FillFeatures(CFeatureExtractor::kFeatureCount, m_features, nWidth, nHeight);
    return ClassifyFeatures(m_features, rect);
}

const TOcrSymbol& CCharClassifier::ClassifyFeatures(const CVector& features, const CRect& rect)
{
    // The vector is already in place when the call comes from ClassifyGlyph.
    if (&features != &m_features)
        m_features = features;
    const CString label = ReadLabel(m_features);
    TOcrSymbol& result = m_result;
    result.Recognized = label;
    // A glyph that gets no italic decision is upright, not the previous glyph's style.
    result.iItalic = 0;
    // The sharp s has no range rows, so it is accepted here without the range test and stays
    // upright.
    if (label.GetLength() == 1 && label[0] == kSharpS) {
        result.Rect = rect;
        result.Group = 1;
        result.Alternative.Empty();
        return result;
    }
    // Group tells the two rejections apart: -1 when the label itself is a reject, -2 when the
    // class ranges refuse it.
    if (!label.IsEmpty() && label[0] == '*') {
        result.Group = -1;
    } else {
        const bool bOutside = label.GetLength() >= 2 ? IsOutsideClassRange(m_features, label[0], label[1])
                                                     : IsOutsideClassRange(m_features, 0, label[0]);
        if (bOutside) {
            result.Recognized = CString("*") + label;
            result.Group = -2;
        }
    }
    if (!result.Recognized.IsEmpty() && result.Recognized[0] == '*') {
        // Keeps the raw label, not its text: a refused "_A" gives "*" with the alternative "_A".
        result.Alternative = result.Recognized.Mid(1);
        result.Recognized = "*";
        result.Rect = rect;
    } else {
        result.Recognized = LabelToText(label);
        result.Rect = rect;
        result.Group = 1;
        result.Alternative.Empty();
        result.iItalic = IsItalic(m_features);
    }
    return result;
}

CString CCharClassifier::ReadLabel(const CVector& features)
{
    // The net first: where it is sure, the tree's walk is not needed.
    const CGlyphNet::TAnswer answer = m_net.Classify(features);
    const std::string* pNet = answer.label >= 0 ? &m_net.Labels()[std::size_t(answer.label)] : nullptr;
    const bool bNetReads = pNet && *pNet != "*";
    const auto netLabel = [pNet] { return *pNet == "gs" ? CString(kSharpS) : CString(pNet->c_str()); };
    if (bNetReads && answer.probability >= m_net.Acceptance())
        return netLabel();
    const CString tree = ClassifyChar(features);
    // An unsure net still beats a tree that rejects the glyph; otherwise the tree decides.
    if (bNetReads && !tree.IsEmpty() && tree[0] == '*')
        return netLabel();
    return tree;
}

CString CCharClassifier::ClassifyChar(const CVector& features)
{
    CString label = m_root.Classify(features);
    // The length test keeps the plain letter g apart from the two-letter label.
    if (label.GetLength() >= 2 && (label[0] == 'g' || label[0] == 'G'))
        label = CString(kSharpS);
    return label;
}

// Rows come in pairs, lower bounds then upper: digits 1 to 9 from row 0, small letters from 18,
// capitals from 70, signs from 104. So '5' gives 8 and "_D" gives 74. Labels outside these sets
// get -1 and are not range tested.
int CCharClassifier::RangeRowOf(char first, char second)
{
    if (first == 0) {
        if (second >= '1' && second <= '9')
            return 2 * (second - '1');
        if (second >= 'a' && second <= 'z')
            return 18 + 2 * (second - 'a');
        return -1;
    }
    // strchr would match the terminating zero and yield a row past the set.
    if (second == 0)
        return -1;
    const char* pszSet = first == '_' ? kUpperLabels : first == 's' ? kSignLabels : nullptr;
    const char* p = pszSet ? std::strchr(pszSet, second) : nullptr;
    if (!p)
        return -1;
    return (first == '_' ? 70 : 104) + 2 * int(p - pszSet);
}

bool CCharClassifier::IsOutsideClassRange(const CVector& features, char first, char second) const
{
    const int row = RangeRowOf(first, second);
    if (row < 0)
        return false;
    // The last row holds the top value of each feature, which sets the room outside the range.
    const std::int32_t* lo = m_data.RangeRow(row);
    const std::int32_t* hi = m_data.RangeRow(row + 1);
    const std::int32_t* M = m_data.RangeRow(COcrModelData::kRangeRows - 1);
    double sum = 0.0;
    for (int i = 0; i < COcrModelData::kFeatureCount; ++i) {
        const double x = features[i];
        double excess = std::max(0.0, x - double(hi[i])) + std::max(0.0, double(lo[i]) - x);
        if (excess > 0) {
            // A room of 0 makes the excess infinite: the glyph is rejected.
            excess /= double((M[i] - hi[i]) + lo[i]);
            sum += excess;
        }
    }
    // With 183 features the scaled excesses must add up to 0.183. Bounds 10 to 40, top 100 and
    // value 46 give 6 / 70, about 0.086: one such feature passes, three are refused.
    return sum / COcrModelData::kFeatureCount >= kRangeRejection;
}

// A linear decision: each feature is scaled and shifted, weighted and summed, and a sum that
// reaches the bias means italic.
int CCharClassifier::IsItalic(const CVector& features) const
{
    const double* s = m_data.ItalicScale();
    const double* t = m_data.ItalicOffset();
    const double* w = m_data.ItalicWeights();
    double d = 0.0;
    int k = 0;
    for (int i = 0; i < CFeatureExtractor::kFeatureCount; ++i) {
        if (i == kItalicLeftOut)
            continue;
        const double y = s[k] * features[i] + t[k];
        d += w[k] * y;
        // k counts only the features used, because the tables have no entry for the one left out:
        // feature 147 reads entry 146.
        ++k;
    }
    d -= m_data.ItalicBias();
    return d >= 0 ? 1 : 0;
}

CString CCharClassifier::LabelToText(const CString& label)
{
    if (!label.IsEmpty() && label[0] == '_')
        return label.Mid(1);
    // A lone "s" is the letter itself and falls through to the end unchanged.
    if (label.GetLength() >= 2 && label[0] == 's') {
        const char* p = std::strchr(kSignLabels, label[1]);
        if (p && label[1] != 0)
            return CString(kSignTexts[p - kSignLabels]);
    }
    return label;
}

} // namespace qm
