// The own text engine's glyph path: feature extraction of one glyph, and a classification of
// measured features (ClassifyGlyph after FillFeatures) by the compiled-in models on the median and
// on the deepest walk of the held-out glyphs, by the tree alone and with the glyph net's second
// reading (compare the pairs within one run).
//   ocr_benchmarks <path of src/recognition/ocr/tests/data/heldout_glyphs.bin>
#include "recognition/ocr/charclassifier.h"
#include "recognition/ocr/featureextractor.h"
#include "recognition/ocr/picture.h"
#include "recognition/ocr/tests/ocrtestutil.h"

#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc > 1 && !gHeld.Load(QString::fromLocal8Bit(argv[1])))
        std::cerr << "cannot read the held-out glyphs " << argv[1] << "\n";
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
