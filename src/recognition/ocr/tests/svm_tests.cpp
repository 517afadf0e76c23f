// The SVM tree: the decision rule, the walk to a leaf, the tree's shape over models that route
// by one feature, and the committed models: their shapes, their agreement with the trainer's
// decisions and their accuracy on held-out glyphs.
#include "recognition/ocr/svm.h"

#include "engravedtruth.h"
#include "pagetestutil.h"
#include "recognition/ocr/blobextractor.h"
#include "recognition/ocr/charclassifier.h"
#include "recognition/ocr/featureextractor.h"
#include "recognition/ocr/ocrrecognizer.h"
#include "recognition/ocr/picture.h"
#include "recognition/ocr/tests/ocrtestutil.h"

#include "testdata.h"

#include "imaging/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace qm {
namespace {

CVector FeatureVector(double x0)
{
    CVector v(CFeatureExtractor::kFeatureCount);
    v.Set(0, x0);
    return v;
}

// Every node of the tree under its name (a leaf under its label), with its depth.
struct TreeNode
{
    const CSVM* pNode;
    int depth;
};
std::map<std::string, TreeNode> NodesByName(const CSVM& root)
{
    std::map<std::string, TreeNode> nodes;
    std::vector<std::pair<std::string, TreeNode>> pending { { "66", { &root, 0 } } };
    while (!pending.empty()) {
        auto [name, item] = pending.back();
        pending.pop_back();
        EXPECT_TRUE(nodes.emplace(name, item).second) << name << " reached twice";
        if (item.pNode->IsLeaf())
            continue;
        pending.push_back(
            { item.pNode->GetFirstName().GetString(), { item.pNode->GetFirst(), item.depth + 1 } });
        pending.push_back(
            { item.pNode->GetSecondName().GetString(), { item.pNode->GetSecond(), item.depth + 1 } });
    }
    return nodes;
}

TEST(SvmTreeTest, SyntheticRoutingReachesEveryLabelByOnePath)
{
    test::RoutingModels models;
    CCharClassifier classifier(models.Data());
    const auto nodes = NodesByName(classifier.Root());
    EXPECT_EQ(nodes.size(), 133u);

    int leaves = 0;
    int deepest = 0;
    for (const auto& [name, item] : nodes) {
        ASSERT_EQ(item.pNode->GetFirst() == nullptr, item.pNode->GetSecond() == nullptr) << name;
        if (!item.pNode->IsLeaf())
            continue;
        ++leaves;
        deepest = std::max(deepest, item.depth + 1);
        // The leaf's label is its name, "*" the other side.
        const bool bFirst = item.pNode->GetFirstName() != CString("*");
        EXPECT_EQ(
            std::string((bFirst ? item.pNode->GetFirstName() : item.pNode->GetSecondName()).GetString()),
            name);
        EXPECT_EQ(
            std::string((bFirst ? item.pNode->GetSecondName() : item.pNode->GetFirstName()).GetString()),
            "*");
    }
    EXPECT_EQ(leaves, 67);
    EXPECT_EQ(deepest, 35); // decisions on the longest walk, the leaf's own included
    for (const char* label : { "1", "_I", "_H", "n" })
        EXPECT_EQ(nodes.at(label).depth + 1, 35) << label;
    EXPECT_EQ(nodes.at("st").depth + 1, 3); // the shortest walk: 66, 64, st

    // The walk ends at the leaf of the glyph's code, and at no other.
    ASSERT_EQ(models.Codes().size(), 67u);
    for (const auto& [label, code] : models.Codes())
        EXPECT_EQ(std::string(classifier.Root().Classify(FeatureVector(code)).GetString()), label);
}

TEST(SvmTreeTest, ZeroAndNanDecisionsSelectTheSecondClass)
{
    test::RoutingModels models;
    CCharClassifier classifier(models.Data());
    CSVM66& root = classifier.Root();
    const int* ids = root.GetClassIds();
    // The root cuts between "=" (the last code of side 1) and "." ; a value on the cut decides 0.
    const double cut = models.Code("st") + 0.5;
    EXPECT_EQ(root.Decide(FeatureVector(cut)), ids[1]);
    EXPECT_EQ(root.LastDecisionValue(), 0.0);
    EXPECT_EQ(root.Decide(FeatureVector(std::numeric_limits<double>::quiet_NaN())), ids[1]);
    EXPECT_TRUE(std::isnan(root.LastDecisionValue()));
    EXPECT_EQ(root.Decide(FeatureVector(cut + 1)), ids[0]);
}

TEST(SvmTreeTest, RejectingLeafAnswersStarAndItsLabel)
{
    const struct
    {
        const char* label;
        const char* expected;
    } cases[] = { { "o", "*o" }, { "_A", "*_A" }, { "1", "*1" }, { "sq", "*sq" } };
    for (const auto& c : cases) {
        test::RoutingModels models;
        models.SetLeaf(c.label, false);
        CCharClassifier classifier(models.Data());
        EXPECT_EQ(std::string(classifier.Root().Classify(FeatureVector(models.Code(c.label))).GetString()),
            c.expected);
    }
}

TEST(SvmTreeTest, TreesAreBuiltAndFreedRepeatedly)
{
    // The sanitizer build checks that each node and kernel buffer is freed once.
    test::RoutingModels models;
    for (int k = 0; k < 3; ++k) {
        auto classifier = std::make_unique<CCharClassifier>(models.Data());
        EXPECT_EQ(std::string(classifier->Root().Classify(FeatureVector(models.Code("a"))).GetString()), "a");
    }
}

TEST(SvmModelDataTest, DamagedFilesAreRefused)
{
    QString error;
    EXPECT_EQ(COcrModelData::FromBytes(QByteArray("QMSVM1"), QByteArray(), QByteArray(), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // A count the file cannot hold is refused before anything is allocated for it.
    QByteArray svm("QMSVM1\0\0", 8);
    const qint32 header[] = { 133, 183, 0x7fffffff, 1, 2, 1, 1 };
    for (qint32 v : header)
        svm.append(reinterpret_cast<const char*>(&v), 4);
    EXPECT_EQ(COcrModelData::FromBytes(svm, QByteArray(), QByteArray(), &error), nullptr);
    EXPECT_TRUE(error.contains("cut short")) << error.toStdString();
}

// ---- The committed models ----

TEST(SvmModelDataTest, CompiledModelsLoadWithTheTreeShapes)
{
    const COcrModelData& data = COcrModelData::Compiled();
    ASSERT_TRUE(data.IsTrained());
    EXPECT_TRUE(data.Validate().isEmpty()) << data.Validate().toStdString();
    CCharClassifier classifier(data);
    for (const auto& [name, item] : NodesByName(classifier.Root())) {
        const CSVM& node = *item.pNode;
        const std::set<int> sides { node.GetFirstId(), node.GetSecondId() };
        const std::set<int> model { node.GetClassIds()[0], node.GetClassIds()[1] };
        EXPECT_EQ(sides, model) << name;
        EXPECT_EQ(node.GetClassSizes()[0] + node.GetClassSizes()[1], node.GetCount()) << name;
        EXPECT_GT(node.GetCount(), 0) << name;
    }
    const auto& bounds = CFeatureExtractor::Bounds();
    for (int k = 0; k < COcrModelData::kFeatureCount; ++k)
        EXPECT_EQ(data.RangeRow(132)[k], bounds[std::size_t(k)]) << k;
}

TEST(SvmModelDataTest, NodesDecideAsTheTrainerDid)
{
    test::HeldOutGlyphs held;
    ASSERT_TRUE(held.Load(test::testDataPath(QStringLiteral("ocr/tests/data/heldout_glyphs.bin"))));
    CCharClassifier classifier(COcrModelData::Compiled());
    const auto nodes = NodesByName(classifier.Root());
    const auto& tree = COcrModelData::Tree();
    ASSERT_FALSE(held.decisions.empty());
    for (const auto& d : held.decisions) {
        CSVM* pNode = const_cast<CSVM*>(nodes.at(tree[std::size_t(d.node)].name).pNode);
        const int id = pNode->Decide(held.features[std::size_t(d.glyph)]);
        const double ours = pNode->LastDecisionValue();
        EXPECT_NEAR(ours, d.value, 1e-9 * std::max(1.0, std::fabs(d.value)))
            << tree[std::size_t(d.node)].name;
        if (std::fabs(d.value) > 1e-9) {
            EXPECT_EQ(id, d.value > 0 ? pNode->GetClassIds()[0] : pNode->GetClassIds()[1]);
        }
    }
}

// The figures of resources/ocr/REPORT: the tree with the glyph net's second reading.
constexpr double kReportedAccuracy = 95.4;
constexpr double kReportedItalic = 89.5;

void ExpectReportedAccuracy(const test::HeldOutGlyphs& held, CCharClassifier& classifier)
{
    int correct = 0;
    int italicRight = 0;
    int accepted = 0;
    for (std::size_t g = 0; g < held.features.size(); ++g) {
        const TOcrSymbol& result = classifier.ClassifyFeatures(held.features[g], CRect(0, 0, 10, 10));
        const std::string& label = held.labels[g];
        const CString text
            = label == "gs" ? CString(char(0xA7)) : CCharClassifier::LabelToText(label.c_str());
        correct += result.Recognized == text;
        if (result.Group == 1 && label != "gs") {
            ++accepted;
            italicRight += (result.iItalic == 1) == held.italic[g];
        }
    }
    const double accuracy = 100.0 * correct / double(held.features.size());
    const double italic = 100.0 * italicRight / double(std::max(1, accepted));
    EXPECT_GE(accuracy, kReportedAccuracy) << accuracy;
    EXPECT_GE(italic, kReportedItalic) << italic;
}

// The classifier on its own and the one the page reader reads glyphs with.
TEST(SvmModelDataTest, HeldOutFamiliesAreReadAtTheReportedAccuracy)
{
    test::HeldOutGlyphs held;
    ASSERT_TRUE(held.Load(test::testDataPath(QStringLiteral("ocr/tests/data/heldout_glyphs.bin"))));
    CCharClassifier own;
    COcrRecognizer pageReader;
    for (CCharClassifier* pClassifier : { &own, &pageReader.Classifier() }) {
        SCOPED_TRACE(pClassifier == &own ? "classifier" : "page reader");
        ExpectReportedAccuracy(held, *pClassifier);
    }
}

// The tuplet numbers of an engraved page, a small italic serif "3" (18 x 27 pixels), read as
// their digit through the trained data, cut out as the glyph tool cuts its samples. Numbers a
// staff line crosses are left out: the page reader erases the line first.
TEST(SvmModelDataTest, EngravedTupletNumbersReadAsTheirDigit)
{
    const QString folder = test::testDataPath(QStringLiteral("analysis/tests/data/engraved"));
    test::TEngravedTruth truth;
    ASSERT_TRUE(truth.Load((folder + "/curves.truth").toStdString()));
    const test::TestBitmap page = test::LoadTestBitmap((folder + "/curves.tif").toStdString());
    ASSERT_GT(page.header.biWidth, 0);
    CCharClassifier classifier;
    CNormalizedPictureInterface picture;
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    int numbers = 0;
    for (const test::TTruthItem* t : truth.OfKind("tupletnumber")) {
        constexpr int kMargin = 6;
        const CRect cut(
            t->box.left - kMargin, t->box.top - kMargin, t->box.right + kMargin, t->box.bottom + kMargin);
        bool crossed = false;
        for (int y = cut.top; y < cut.bottom && !crossed; ++y) {
            int ink = 0;
            for (int x = cut.left; x < cut.right; ++x)
                ink += page.Ink(x, y) ? 1 : 0;
            crossed = ink == cut.Width();
        }
        if (crossed)
            continue;
        ++numbers;
        auto region = std::make_unique<CImage>(cut.Width(), cut.Height());
        for (int y = 0; y < cut.Height(); ++y) {
            for (int x = 0; x < cut.Width(); ++x)
                region->SetPixel(x, y, page.Ink(cut.left + x, cut.top + y) ? 1 : 0);
        }
        CBlobExtractor blobs;
        blobs.SetImage(std::move(region));
        blobs.Extract();
        ASSERT_EQ(blobs.GetLines().size(), 1u) << t->box.left;
        ASSERT_EQ(blobs.GetLines()[0].blobs.size(), 1u) << t->box.left;
        const CBlob& blob = blobs.GetLines()[0].blobs[0];
        CImage glyph = blob.InkGlyph();
        const CRect rect(0, 0, blob.width, blob.height);
        picture.Attach(&glyph, rect, 0, 0);
        extractor.ComputeParts();
        const TOcrSymbol& result = classifier.ClassifyGlyph(extractor, rect);
        EXPECT_EQ(result.Recognized, CString(t->values.at("text").c_str())) << t->box.left;
    }
    EXPECT_EQ(numbers, 2);
}

} // namespace
} // namespace qm
