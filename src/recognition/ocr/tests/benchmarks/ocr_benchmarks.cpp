// The own text engine's glyph path: feature extraction of one glyph, and a classification of
// measured features (ClassifyGlyph after FillFeatures) by the compiled-in models on the median and
// on the deepest walk of the held-out glyphs, by the tree alone and with the glyph net's second
// reading (compare the pairs within one run). Given a folder of other model files (svmmodels.bin,
// classranges.bin, italic.bin, glyphnet.bin, as the trainer writes them), every held-out glyph is
// also classified by those and by the compiled-in models in turn, so the two times compare.
//   ocr_benchmarks <path of src/recognition/ocr/tests/data/heldout_glyphs.bin> [model folder]
#include "recognition/ocr/charclassifier.h"
#include "recognition/ocr/featureextractor.h"
#include "recognition/ocr/picture.h"
#include "recognition/ocr/tests/ocrtestutil.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <algorithm>
#include <iostream>

namespace {

using namespace qm;

test::HeldOutGlyphs gHeld;

// The decisions of a walk from the root.
int WalkLength(CSVM& root, const CVector& features)
{
    CSVM* pNode = &root;
    int decisions = 0;
    for (;;) {
        ++decisions;
        const bool bFirst = pNode->Decide(features) == pNode->GetFirstId();
        const CSVM* pNext = bFirst ? pNode->GetFirst() : pNode->GetSecond();
        if (!pNext)
            return decisions;
        pNode = const_cast<CSVM*>(pNext);
    }
}

// An "a"-sized glyph at an x-height of about 20 pixels.
std::unique_ptr<CImage> SampleGlyph()
{
    auto image = test::BlankImage(22, 24);
    test::FillRect(*image, 3, 2, 18, 5);
    test::FillRect(*image, 15, 2, 19, 23);
    test::FillRect(*image, 3, 11, 18, 14);
    test::FillRect(*image, 2, 11, 6, 23);
    test::FillRect(*image, 3, 20, 18, 23);
    return image;
}

// Attaching the picture, measuring it and writing the vector: all a glyph costs before the tree.
void BM_FeatureExtraction(benchmark::State& state)
{
    auto image = SampleGlyph();
    CNormalizedPictureInterface picture;
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    CVector features(CFeatureExtractor::kFeatureCount);
    for (auto _ : state) {
        picture.Attach(image.get(), CRect(0, 0, 22, 24), 0, 0);
        extractor.ComputeParts();
        int w = 0, h = 0;
        extractor.FillFeatures(CFeatureExtractor::kFeatureCount, features, w, h);
        benchmark::DoNotOptimize(features.GetData());
    }
}
BENCHMARK(BM_FeatureExtraction)->Unit(benchmark::kMicrosecond);

// The part of ClassifyGlyph before the tree: writing the measured features into the vector.
void BM_FillFeatures(benchmark::State& state)
{
    auto image = SampleGlyph();
    CNormalizedPictureInterface picture;
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    picture.Attach(image.get(), CRect(0, 0, 22, 24), 0, 0);
    extractor.ComputeParts();
    CVector features(CFeatureExtractor::kFeatureCount);
    for (auto _ : state) {
        int w = 0, h = 0;
        extractor.FillFeatures(CFeatureExtractor::kFeatureCount, features, w, h);
        benchmark::DoNotOptimize(features.GetData());
    }
}
BENCHMARK(BM_FillFeatures)->Unit(benchmark::kMicrosecond);

void ClassifyWalk(benchmark::State& state, bool bDeepest, bool bWithNet)
{
    CCharClassifier classifier(
        COcrModelData::Compiled(), bWithNet ? CGlyphNet::Compiled() : CGlyphNet::None());
    std::vector<std::pair<int, std::size_t>> walks;
    for (std::size_t g = 0; g < gHeld.features.size(); ++g)
        walks.push_back({ WalkLength(classifier.Root(), gHeld.features[g]), g });
    if (walks.empty()) {
        state.SkipWithError("no held-out glyphs");
        return;
    }
    std::sort(walks.begin(), walks.end());
    const auto& chosen = bDeepest ? walks.back() : walks[walks.size() / 2];
    const CVector& features = gHeld.features[chosen.second];
    state.counters["decisions"] = chosen.first;
    for (auto _ : state)
        benchmark::DoNotOptimize(classifier.ClassifyFeatures(features, CRect(0, 0, 10, 10)).Group);
}
void BM_ClassifyGlyphMedianWalk(benchmark::State& state)
{
    ClassifyWalk(state, false, state.range(0) != 0);
}
void BM_ClassifyGlyphDeepestWalk(benchmark::State& state)
{
    ClassifyWalk(state, true, state.range(0) != 0);
}
// Argument 0: the tree alone; 1: with the glyph net.
BENCHMARK(BM_ClassifyGlyphMedianWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassifyGlyphDeepestWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

std::unique_ptr<COcrModelData> gOtherData;
std::unique_ptr<CGlyphNet> gOtherNet;

// Every held-out glyph once per iteration, with the glyph net.
void ClassifyAllHeldOut(benchmark::State& state, const COcrModelData& data, const CGlyphNet& net)
{
    if (gHeld.features.empty()) {
        state.SkipWithError("no held-out glyphs");
        return;
    }
    CCharClassifier classifier(data, net);
    for (auto _ : state) {
        for (const CVector& features : gHeld.features)
            benchmark::DoNotOptimize(classifier.ClassifyFeatures(features, CRect(0, 0, 10, 10)).Group);
    }
    state.counters["per_glyph"] = benchmark::Counter(double(gHeld.features.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

QByteArray ReadModelFile(const QString& folder, const char* pszName, QString* pError)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(pszName));
    if (!file.open(QIODevice::ReadOnly)) {
        *pError = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return {};
    }
    return file.readAll();
}

// The models of the folder, or false with the reason in the error.
bool LoadOtherModels(const QString& folder, QString* pError)
{
    const QByteArray svm = ReadModelFile(folder, "svmmodels.bin", pError);
    const QByteArray ranges = ReadModelFile(folder, "classranges.bin", pError);
    const QByteArray italic = ReadModelFile(folder, "italic.bin", pError);
    const QByteArray net = ReadModelFile(folder, "glyphnet.bin", pError);
    if (!pError->isEmpty())
        return false;
    gOtherData = COcrModelData::FromBytes(svm, ranges, italic, pError);
    if (gOtherData)
        gOtherNet = CGlyphNet::FromBytes(net, pError);
    return gOtherData && gOtherNet;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc > 1 && !gHeld.Load(QString::fromLocal8Bit(argv[1])))
        std::cerr << "cannot read the held-out glyphs " << argv[1] << "\n";
    if (argc > 2) {
        QString error;
        if (!LoadOtherModels(QString::fromLocal8Bit(argv[2]), &error)) {
            std::cerr << "cannot use the models of " << argv[2] << ": " << error.toStdString() << "\n";
            return 1;
        }
        // Compare with --benchmark_repetitions and --benchmark_enable_random_interleaving, so a
        // change in the machine's load falls on both sets alike.
        benchmark::RegisterBenchmark("BM_ClassifyAllHeldOut/compiled", [](benchmark::State& state) {
            ClassifyAllHeldOut(state, COcrModelData::Compiled(), CGlyphNet::Compiled());
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ClassifyAllHeldOut/other", [](benchmark::State& state) {
            ClassifyAllHeldOut(state, *gOtherData, *gOtherNet);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
