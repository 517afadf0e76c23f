// Three-class linear classifiers over the 183 glyph features: whether a small shape left of a
// stem is a grace note ("012") and which jump letter a candidate box shows ("CS0": coda, segno,
// nothing). The glyph is stretched over the normalised grid, its features scaled by the model's
// per-feature scale and offset, and the class with the largest positive decision value wins.
#pragma once

#include "recognition/ocr/featureextractor.h"
#include "recognition/ocr/picture.h"
#include "recognition/ocr/vector.h"

#include <memory>

namespace qm {

class CImage;
class CRleImage;
class CRect;

// A model's tables: kFeatureCount scales and offsets, 3 biases and the weights feature by feature
// with the three class weights together.
struct TLinearGlyphModel
{
    const double* pScale;
    const double* pOffset;
    const double* pBias;
    const double* pWeight;
    char aLetters[4];
    char cNoClass;
};

class CLinearGlyphClassifier : public CNormalizedPictureInterfaceOld
{
public:
    static constexpr int kFeatures = CFeatureExtractor::kFeatureCount;
    static constexpr int kClasses = 3;

    explicit CLinearGlyphClassifier(const TLinearGlyphModel& model);
    ~CLinearGlyphClassifier() override;

    static const TLinearGlyphModel& GraceNoteModel();
    static const TLinearGlyphModel& TimeLetterModel();
    // A classifier bound to one of the compiled-in models (a picture is not copyable).
    static std::unique_ptr<CLinearGlyphClassifier> MakeGraceNoteClassifier();
    static std::unique_ptr<CLinearGlyphClassifier> MakeTimeLetterClassifier();

    // The image's ink is a set bit.
    char ClassifyGraceNote(const CImage& image) { return Classify(image); }
    char ClassifyTimeLetter(const CImage& image) { return Classify(image); }
    char Classify(const CImage& image);
    // The decision over already measured raw features.
    char Decide(const CVector& raw);

    double GetBestValue() const { return m_dBest; }
    int GetRunnerUp() const { return m_nRunnerUp; }
    const CVector& GetRawFeatures() const { return m_raw; }

private:
    CFeatureExtractor m_extractor;
    CVector m_raw;
    CVector m_scaled;
    const TLinearGlyphModel& m_model;
    double m_dBest = 0.0;
    int m_nRunnerUp = -1;
};

// The picture of a page box as the classifiers take it: the run-length image's ink as set bits
// (the box clipped to the page); empty for an empty box.
CImage RleGlyphImage(const CRleImage& rle, const CRect& box);

} // namespace qm
