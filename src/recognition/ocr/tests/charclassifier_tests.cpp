// The character classifier: label texts, rejections by the leaf and by the class ranges, the
// sharp s, the range check's arithmetic and the italic decision, over models that route by
// feature 0.
#include "recognition/ocr/charclassifier.h"

#include "recognition/ocr/featureextractor.h"
#include "recognition/ocr/picture.h"
#include "recognition/ocr/tests/ocrtestutil.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qm {
namespace {

const CRect kGlyphRect(3, 4, 13, 24);

// Feature 0 routes the glyph; every other feature is value.
CVector GlyphFeatures(double code, double value = 0.0)
{
    CVector v(CFeatureExtractor::kFeatureCount);
    for (int i = 1; i < v.GetCount(); ++i)
        v.Set(i, value);
    v.Set(0, code);
    return v;
}

// Italic model: D = sum of the features 1 .. 182 (146 left out) minus the bias.
void SetItalicSum(COcrModelData& data, double bias)
{
    std::vector<double> ones(182, 1.0);
    ones[0] = 0.0; // feature 0 routes and must not count
    data.SetItalic(std::vector<double>(182, 1.0), std::vector<double>(182, 0.0), ones, bias);
}

// An upper-bound row that holds every feature but the routing one at 0.
std::vector<std::int32_t> NothingAboveZero()
{
    std::vector<std::int32_t> hi(183, 0);
    hi[0] = CFeatureExtractor::Bounds()[0];
    return hi;
}

std::string Text(const CString& s)
{
    return std::string(s.GetString(), std::size_t(s.GetLength()));
}

TEST(CharClassifierTest, AcceptedLabelsBecomeTheirText)
{
    const struct
    {
        const char* label;
        const char* text;
    } cases[] = { { "_Q", "Q" }, { "sm", "-" }, { "st", "=" }, { "s", "s" }, { "sa", "'" }, { "sq", "?" },
        { "7", "7" }, { "_Y", "Y" } };
    test::RoutingModels models;
    CCharClassifier classifier(models.Data());
    for (const auto& c : cases) {
        const TOcrSymbol& r = classifier.ClassifyFeatures(GlyphFeatures(models.Code(c.label)), kGlyphRect);
        EXPECT_EQ(Text(r.Recognized), c.text) << c.label;
        EXPECT_EQ(r.Group, 1) << c.label;
        EXPECT_TRUE(r.Alternative.IsEmpty()) << c.label;
        EXPECT_EQ(r.Rect, kGlyphRect);
        EXPECT_EQ(Text(CCharClassifier::LabelToText(c.label)), c.text);
    }
}

TEST(CharClassifierTest, RejectedCandidateKeepsItsRawLabel)
{
    // By the leaf (Group -1) or by the class ranges (Group -2).
    const struct
    {
        const char* label;
        bool bByRange;
        int group;
    } cases[] = { { "o", false, -1 }, { "_A", false, -1 }, { "sq", false, -1 }, { "a", true, -2 },
        { "_A", true, -2 }, { "sq", true, -2 }, { "3", true, -2 } };
    for (const auto& c : cases) {
        test::RoutingModels models;
        if (c.bByRange) {
            const int row = c.label[0] == '_' || (c.label[0] == 's' && c.label[1])
                ? CCharClassifier::RangeRowOf(c.label[0], c.label[1])
                : CCharClassifier::RangeRowOf(0, c.label[0]);
            ASSERT_GE(row, 0);
            models.Data().SetRangeRow(row + 1, NothingAboveZero());
        } else {
            models.SetLeaf(c.label, false);
        }
        CCharClassifier classifier(models.Data());
        const TOcrSymbol& r
            = classifier.ClassifyFeatures(GlyphFeatures(models.Code(c.label), 1.0), kGlyphRect);
        EXPECT_EQ(Text(r.Recognized), "*") << c.label;
        EXPECT_EQ(Text(r.Alternative), c.label);
        EXPECT_EQ(r.Group, c.group) << c.label;
        EXPECT_EQ(r.Rect, kGlyphRect);
    }
}

TEST(CharClassifierTest, SharpSIsNeitherRangeCheckedNorJudgedItalic)
{
    test::RoutingModels models;
    SetItalicSum(models.Data(), 0.0); // every glyph with ink is italic
    // Ranges that reject everything.
    for (int row = 0; row < 132; row += 2)
        models.Data().SetRangeRow(row + 1, std::vector<std::int32_t>(183, 0));
    CCharClassifier classifier(models.Data());
    const TOcrSymbol& r = classifier.ClassifyFeatures(GlyphFeatures(models.Code("gs"), 5.0), kGlyphRect);
    EXPECT_EQ(Text(r.Recognized), "\xA7");
    EXPECT_EQ(r.Group, 1);
    EXPECT_EQ(r.iItalic, 0);
    EXPECT_EQ(Text(classifier.ClassifyChar(GlyphFeatures(models.Code("gs")))), "\xA7");
}

TEST(CharClassifierTest, GlyphsWithoutAnItalicDecisionAreNotLeftItalic)
{
    // An italic glyph first; the sharp s, a leaf rejection and a range rejection after it each
    // get 0, not the previous glyph's 1.
    test::RoutingModels models;
    SetItalicSum(models.Data(), 0.0);
    models.SetLeaf("o", false);
    models.Data().SetRangeRow(CCharClassifier::RangeRowOf(0, 'e') + 1, NothingAboveZero());
    CCharClassifier classifier(models.Data());
    for (const char* next : { "gs", "o", "e" }) {
        EXPECT_EQ(classifier.ClassifyFeatures(GlyphFeatures(models.Code("a"), 1.0), kGlyphRect).iItalic, 1);
        EXPECT_EQ(classifier.ClassifyFeatures(GlyphFeatures(models.Code(next), 1.0), kGlyphRect).iItalic, 0)
            << next;
    }
}

TEST(CharClassifierTest, RangeCheckArithmetic)
{
    // Feature 117 (bound 2048) with the character's range 0 .. 1048: room 1000.
    const struct
    {
        double value;
        std::int32_t lo;
        bool bOutside;
    } cases[] = {
        { 1048, 0, false }, // on the upper bound: no excess
        { 1230, 0, false }, // mean excess just below 0.001
        { 1231, 0, true }, // mean excess exactly 0.001 (0.183 / 183)
        { 1048, 1048, false }, // lo = hi = value
    };
    for (const auto& c : cases) {
        test::RoutingModels models;
        std::vector<std::int32_t> lo(183, 0),
            hi(CFeatureExtractor::Bounds().begin(), CFeatureExtractor::Bounds().end());
        lo[117] = c.lo;
        hi[117] = 1048;
        const int row = CCharClassifier::RangeRowOf(0, 'k');
        models.Data().SetRangeRow(row, lo);
        models.Data().SetRangeRow(row + 1, hi);
        CCharClassifier classifier(models.Data());
        CVector v = GlyphFeatures(models.Code("k"));
        v.Set(117, c.value);
        EXPECT_EQ(classifier.IsOutsideClassRange(v, 0, 'k'), c.bOutside) << c.value;
    }

    // A room of 0 (bounds 0 and M) makes any excess infinite; a value on such a bound is inside.
    test::RoutingModels models;
    std::vector<std::int32_t> zero(183, 0);
    models.Data().SetRangeRow(CCharClassifier::RangeRowOf(0, '4'), zero);
    models.Data().SetRangeRow(CCharClassifier::RangeRowOf(0, '4') + 1,
        std::vector<std::int32_t>(CFeatureExtractor::Bounds().begin(), CFeatureExtractor::Bounds().end()));
    CCharClassifier classifier(models.Data());
    CVector v = GlyphFeatures(0.0, 0.0);
    v.Set(21, 64.0);
    EXPECT_FALSE(classifier.IsOutsideClassRange(v, 0, '4'));
    v.Set(21, 64.5);
    EXPECT_TRUE(classifier.IsOutsideClassRange(v, 0, '4'));
}

TEST(CharClassifierTest, RangeRowsOfTheLabels)
{
    const struct
    {
        char first;
        char second;
        int row;
    } cases[] = { { 0, '1', 0 }, { 0, '9', 16 }, { 0, 'a', 18 }, { 0, 's', 54 }, { 0, 'z', 68 },
        { '_', 'A', 70 }, { '_', 'Q', 96 }, { '_', 'Y', 102 }, { 's', 'a', 104 }, { 's', 's', 128 },
        { 's', 't', 130 }, { 'g', 's', -1 }, { '_', 'C', -1 } };
    for (const auto& c : cases)
        EXPECT_EQ(CCharClassifier::RangeRowOf(c.first, c.second), c.row) << c.first << c.second;

    // The letter "s" is checked against rows 54/55 even when the sign rows would reject it.
    test::RoutingModels models;
    for (int row = 104; row < 132; row += 2)
        models.Data().SetRangeRow(row + 1, std::vector<std::int32_t>(183, 0));
    CCharClassifier classifier(models.Data());
    const TOcrSymbol& r = classifier.ClassifyFeatures(GlyphFeatures(models.Code("s"), 3.0), kGlyphRect);
    EXPECT_EQ(Text(r.Recognized), "s");
    EXPECT_EQ(r.Group, 1);
}

TEST(CharClassifierTest, ItalicDecisionOfZeroIsItalicAndNanIsNot)
{
    const struct
    {
        double featureValue; // features 1 .. 182 but 146: 181 count
        double bias;
        int italic;
    } cases[] = { { 1.0, 181.0, 1 }, { 1.0, 181.5, 0 }, { 2.0, 181.0, 1 }, { 0.0, 0.0, 1 },
        { std::numeric_limits<double>::quiet_NaN(), 0.0, 0 } };
    for (const auto& c : cases) {
        test::RoutingModels models;
        SetItalicSum(models.Data(), c.bias);
        CCharClassifier classifier(models.Data());
        EXPECT_EQ(classifier.IsItalic(GlyphFeatures(0.0, c.featureValue)), c.italic)
            << c.featureValue << " " << c.bias;
    }
    // Feature 146 takes no part.
    test::RoutingModels models;
    SetItalicSum(models.Data(), 0.5);
    CCharClassifier classifier(models.Data());
    CVector v = GlyphFeatures(0.0, 0.0);
    v.Set(146, 100.0);
    EXPECT_EQ(classifier.IsItalic(v), 0);
    v.Set(147, 1.0);
    EXPECT_EQ(classifier.IsItalic(v), 1);
}

TEST(CharClassifierTest, ClassifiesAGlyphPictureThroughItsExtractor)
{
    // The glyph's proportion (feature 0) routes it: 10 * 3 / 5 = 6 reaches the label of code 6.
    test::RoutingModels models;
    CCharClassifier classifier(models.Data());
    auto image = test::ImageFromRows({ ".####.", "#....#", "#....#", ".####." });
    CNormalizedPictureInterface picture;
    picture.Attach(image.get(), CRect(0, 0, 6, 4), 0, 0);
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    extractor.ComputeParts();
    const TOcrSymbol& r = classifier.ClassifyGlyph(extractor, kGlyphRect);
    EXPECT_EQ(classifier.Features()[0], 6);
    std::string label;
    for (const auto& [name, code] : models.Codes()) {
        if (code == 6)
            label = name;
    }
    EXPECT_EQ(Text(r.Recognized), Text(CCharClassifier::LabelToText(label.c_str())));
    EXPECT_EQ(r.Group, 1);
    EXPECT_EQ(r.Rect, kGlyphRect);
}

} // namespace
} // namespace qm
