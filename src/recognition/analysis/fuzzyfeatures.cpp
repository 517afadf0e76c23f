#include "recognition/analysis/fuzzyfeatures.h"

namespace qm {
namespace {

constexpr double kNarrow = 1e-5;

constexpr TFuzzyFeature F(double weight, double low, double high, double innerLow, double innerHigh)
{
    return TFuzzyFeature { weight, low, high, innerLow, innerHigh, 0.0, 0.0 };
}

constexpr TFuzzyFeature kResult = F(1, 0, 1, 0, 1);

double Membership(const TFuzzyFeature& f)
{
    const double v = f.value;
    if (v < f.low || v > f.high)
        return 0.0;
    if (v >= f.innerLow && v <= f.innerHigh)
        return 1.0;
    if (v < f.innerLow) {
        const double width = f.innerLow - f.low;
        return width < kNarrow ? 0.5 : (v - f.low) / width;
    }
    const double width = f.high - f.innerHigh;
    return width < kNarrow ? 0.5 : (f.high - v) / width;
}

} // namespace

double FuzzyTrapezoidScore(TFuzzyFeature* pFeatures, int n)
{
    if (!pFeatures || n < 1)
        return 0.0;
    double sum = 0.0;
    double weights = 0.0;
    for (int i = 0; i < n - 1; ++i) {
        pFeatures[i].membership = Membership(pFeatures[i]);
        sum += pFeatures[i].weight * pFeatures[i].membership;
        weights += pFeatures[i].weight;
    }
    const double score = weights <= kNarrow ? 0.0 : sum / weights;
    pFeatures[n - 1].value = score;
    pFeatures[n - 1].membership = score;
    return score;
}

double FuzzyScoreCeiling(const TFuzzyFeature* pFeatures, int n, const bool* pKnown)
{
    if (!pFeatures || !pKnown || n < 2)
        return 0.0;
    // Summed as the score is: each term is at least the score's, and rounding keeps the order.
    double sum = 0.0;
    double weights = 0.0;
    for (int i = 0; i < n - 1; ++i) {
        sum += pFeatures[i].weight * (pKnown[i] ? Membership(pFeatures[i]) : 1.0);
        weights += pFeatures[i].weight;
    }
    return weights <= kNarrow ? 0.0 : sum / weights;
}

const TFuzzyFeature kBassClefTable[kBassClefFeatures + 1] = {
    F(1, 0, 0.25, 0, 0.125), // ink top below the box top / H
    F(1, 0.33, 1, 0.55, 0.8), // ink height / H
    F(1, 0.8, 3, 1.2, 2), // ink height / box width
    F(1, 1, 10, 1.45, 6), // upper-half mean / lower-half mean
    F(1, 0.175, 1, 0.38, 0.8), // top-quarter mean / box width
    F(1, 0, 0.5, 0.1, 0.3), // bottom-quarter mean / box width
    F(1, 0.8, 4, 1.05, 3), // quarter above the middle / quarter below
    F(1.5, 0.15, 1, 0.4, 1), // lower-half outline drift
    F(1.5, 0, 4, 1.75, 2.25), // dots right of the body
    F(1.5, 0.05, 1, 0.2, 1), // sweep of the right part
    F(1.5, 0, 2, 0.11, 2), // gap below the upper curl
    kResult,
};

const TFuzzyFeature kTrebleClefTable[kTrebleClefFeatures + 1] = {
    F(1, -0.5, 0.25, -0.25, 0.05), // ink top relative to the box top / H, inside a staff
    F(1, 0.85, 1.75, 1, 1.5), // ink height / H
    F(1, 1.7, 3.66, 2.1, 3), // ink height / body width
    F(1, -0.25, 0.24, -0.125, 0.1), // left-right balance / body width
    F(1, 0.01, 0.52, 0.165, 0.27), // top band width / body width
    F(1, 0.22, 0.95, 0.5, 0.8), // third band width / body width
    F(1.25, 0, 0.5, 0.1, 0.33), // inner gap of the upper loop / ink height
    F(1.5, 0.05, 1.1, 0.25, 0.8), // central-stroke drift / body width
    F(1.5, 0.1, 8, 0.75, 8), // lower-loop roundness
    kResult,
};

const TFuzzyFeature kTrebleClefStartFeature0 = F(1, -0.4, 0.05, -0.4, -0.2);

const TFuzzyFeature kCClefTable[kCClefFeatures + 1] = {
    F(1, -0.625, 0.625, -0.375, 0.375), // ink top relative to the box top / H
    F(1, 0.6, 1.4, 0.75, 1.2), // ink height / H
    F(1, 1, 2.5, 1.5, 2), // ink height / box width
    F(1.5, 0.8, 1, 0.93, 1), // longest bar run / ink height
    F(1.5, 0.2, 1, 0.4, 0.8), // thick bar width / (height / 4)
    F(1.25, 0, 1, 0.2, 1), // upper bow, start trend
    F(1.25, 0, 1, 0.3, 1), // upper bow, end trend
    F(1.25, 0, 1, 0.2, 1), // lower bow, start trend
    F(1.25, 0, 1, 0.3, 1), // lower bow, end trend
    F(1, 0.25, 0.9, 0.45, 0.7), // middle-third mean / its width
    kResult,
};

const TFuzzyFeature kHollowHeadTable[kHollowHeadFeatures + 1] = {
    F(1, 0.66, 1.5, 0.75, 1.25), // head width / expected hollow width
    F(1, 0.2, 0.9, 0.25, 0.75), // mean ink per column / head height
    F(1, 0.44, 1, 0.66, 1), // balance of the two halves
    F(1, 0, 0.33, 0, 0.25), // outline escapes / head height
    F(1, 0.33, 1, 0.5, 0.95), // closed-outline fraction
    F(1, 0.1, 1, 0.25, 1), // upper outline trend
    F(1, 0.1, 1, 0.25, 1), // lower outline trend
    kResult,
};

const TFuzzyFeature kSolidHeadTable[kSolidHeadFeatures + 1] = {
    F(1.15, 0.6, 1.55, 0.75, 1.3), // head width / expected solid width
    F(1, -0.2, 1, -0.15, 1), // column profile rising towards the centre
    F(1, -0.15, 1, 0, 1), // row profile rising towards the centre
    F(0.5, 0.6, 1, 0.8, 1), // fill of the inner box
    F(1.75, 0.91, 1, 0.96, 1), // fill of the core
    F(1, 0, 1.5, 0, 2.5), // split rows and stray runs (every value up to 1.5 scores 1)
    F(1.15, 0, 0.525, 0, 0.425), // stem-side edge defects / head height
    kResult,
};

} // namespace qm
