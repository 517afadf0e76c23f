// Fuzzy shape tables: each feature of a shape has a weight and a trapezoid of acceptable values;
// the score of a measured shape is the weighted mean of the features' memberships. The clef and
// note-head measurements score their features with these tables.
#pragma once

namespace qm {

struct TFuzzyFeature
{
    double weight;
    double low; // below: membership 0
    double high; // above: membership 0
    double innerLow; // from here ...
    double innerHigh; // ... to here: membership 1
    double value;
    double membership;
};

// Fills the membership of records 0 .. n - 2 and answers their weighted mean, also stored as value
// and membership of record n - 1 (0 when the weights sum to nothing, and for n = 1); 0 without
// records.
double FuzzyTrapezoidScore(TFuzzyFeature* pFeatures, int n);
// The clef measurements' name for it.
inline double EvaluateFuzzyFeatures(TFuzzyFeature* pFeatures, int n)
{
    return FuzzyTrapezoidScore(pFeatures, n);
}
// The highest score FuzzyTrapezoidScore can give once the records marked known (of 0 .. n - 2)
// hold their values, the others counted at full membership: never below the score, rounding
// included, so a shape whose ceiling misses a bar misses it too. 0 for n < 2.
double FuzzyScoreCeiling(const TFuzzyFeature* pFeatures, int n, const bool* pKnown);

// The clef tables, each ending with its result record.
constexpr int kBassClefFeatures = 11;
constexpr int kTrebleClefFeatures = 9;
constexpr int kCClefFeatures = 10;
extern const TFuzzyFeature kBassClefTable[kBassClefFeatures + 1];
// Feature 0 differs at a staff start (mode 1) and inside a staff (mode 0).
extern const TFuzzyFeature kTrebleClefTable[kTrebleClefFeatures + 1];
extern const TFuzzyFeature kTrebleClefStartFeature0;
extern const TFuzzyFeature kCClefTable[kCClefFeatures + 1];

// The note-head tables: hollow heads (half and whole notes) and solid heads.
constexpr int kHollowHeadFeatures = 7;
constexpr int kHollowHeadFirstStage = 4; // features 0 .. 3 decide the first stage
constexpr int kSolidHeadFeatures = 7;
extern const TFuzzyFeature kHollowHeadTable[kHollowHeadFeatures + 1];
extern const TFuzzyFeature kSolidHeadTable[kSolidHeadFeatures + 1];

} // namespace qm
