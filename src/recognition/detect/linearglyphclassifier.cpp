/*
 * Turns a glyph image into one letter. Classify measures the raw features through the extractor,
 * which has this same object as its picture, and Decide scales them and scores the three classes.
 * The scratch vectors and the last decision stay in the object, so the getters speak of the latest
 * call and one classifier cannot serve two calls at once. RleGlyphImage cuts a suitable image out
 * of a run-length page.
 */
#include "recognition/detect/linearglyphclassifier.h"

#include "recognition/detect/linearglyphmodels.h"

#include "recognition/analysis/rleimage.h"

#include "framework/core/rect.h"
#include "imaging/image.h"

#include <algorithm>

namespace qm {

CLinearGlyphClassifier::CLinearGlyphClassifier(const TLinearGlyphModel& model)
    : m_raw(kFeatures)
    , m_scaled(kFeatures)
    , m_model(model)
{
    m_extractor.SetPicture(this);
}

CLinearGlyphClassifier::~CLinearGlyphClassifier()
{
    m_extractor.Release();
}

const TLinearGlyphModel& CLinearGlyphClassifier::GraceNoteModel()
{
    static const TLinearGlyphModel s_model { kGraceNoteScale, kGraceNoteOffset, kGraceNoteBias,
        kGraceNoteWeight, "012", ' ' };
    // The classifier keeps a reference to its model, so the table must outlive it; a
    // function-local static does.
    return s_model;
}

const TLinearGlyphModel& CLinearGlyphClassifier::TimeLetterModel()
{
    static const TLinearGlyphModel s_model { kTimeLetterScale, kTimeLetterOffset, kTimeLetterBias,
        kTimeLetterWeight, "CS0", '0' };
    return s_model;
}

std::unique_ptr<CLinearGlyphClassifier> CLinearGlyphClassifier::MakeGraceNoteClassifier()
{
    return std::make_unique<CLinearGlyphClassifier>(GraceNoteModel());
}

std::unique_ptr<CLinearGlyphClassifier> CLinearGlyphClassifier::MakeTimeLetterClassifier()
{
    return std::make_unique<CLinearGlyphClassifier>(TimeLetterModel());
}

char CLinearGlyphClassifier::Classify(const CImage& image)
{
    Attach(&image);
    SetNormalized(true);
    m_extractor.Prepare(1);
    int nWidth = 0;
    int nHeight = 0;
    m_extractor.Extract(kFeatures, m_raw, nWidth, nHeight);
    return Decide(m_raw);
}

char CLinearGlyphClassifier::Decide(const CVector& raw)
{
    for (int k = 0; k < kFeatures; ++k)
        m_scaled.Set(k, raw[k] * m_model.pScale[k] + m_model.pOffset[k]);
    double best = 0.0;
    int nBest = -1;
    double second = 0.0;
    int nSecond = -1;
    for (int j = 0; j < kClasses; ++j) {
        double d = -m_model.pBias[j];
        // Weights are interleaved by class: feature 2 of class 1 sits at 2 * 3 + 1 = 7.
        for (int k = 0; k < kFeatures; ++k)
            d += m_scaled[k] * m_model.pWeight[k * kClasses + j];
        // Both places start at 0, so a class must score above 0 to count. Scores 2, 5, 3 give
        // class 1 as best and class 2 as runner-up; on a tie the earlier class stays best.
        if (d > best) {
            second = best;
            nSecond = nBest;
            best = d;
            nBest = j;
        } else if (d > second) {
            second = d;
            nSecond = j;
        }
    }
    m_dBest = best;
    m_nRunnerUp = nSecond;
    return nBest < 0 ? m_model.cNoClass : m_model.aLetters[nBest];
}

CImage RleGlyphImage(const CRleImage& rle, const CRect& box)
{
    const int left = std::max(0, int(box.left));
    const int top = std::max(0, int(box.top));
    const int right = std::min(int(box.right), rle.GetWidth());
    const int bottom = std::min(int(box.bottom), rle.GetHeight());
    if (right <= left || bottom <= top)
        return CImage();
    CImage image(right - left, bottom - top);
    if (image.IsEmpty())
        return image;
    image.Fill(0);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right;) {
            int start = x;
            int end = 0;
            const int kind = rle.GetRunInRow(start, end, y);
            // A run that does not move past x would repeat forever, so the rest of the row stays
            // blank.
            if (end <= x)
                break;
            if (kind == 0)
                for (int i = x; i < std::min(end, right); ++i)
                    image.SetPixel(i - left, y - top, 1);
            x = end;
        }
    }
    return image;
}

} // namespace qm
