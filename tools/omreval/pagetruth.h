// The truth of a corpus page (<name>.truth.json beside <name>.tif): its look and degradation, the
// systems with their bar counts, the measures, and every note, rest, clef, key and time signature
// drawn, and the dynamics marks, by system, staff, measure and onset.
#pragma once

#include <string>
#include <vector>

namespace qm::omr {

struct TTruthSystem
{
    int measures = 0;
};

struct TTruthMeasure
{
    int system = 0;
    std::string time; // the time signature in force, "3/4"
    long long length = 0; // actual length, ticks
};

struct TTruthEvent
{
    int system = 0;
    int staff = 0;
    int measure = 0;
    long long onset = 0; // ticks from the measure's start
    long long duration = 0; // sounding
    long long written = 0; // written value with dots
    int pitch = 0; // notes only
    bool grace = false;
};

struct TTruthClef
{
    int system = 0;
    int staff = 0;
    int measure = 0;
    long long onset = 0;
    std::string sign; // "G", "F", "C", "percussion", "TAB"
    int line = 0;
    int octave = 0;
};

struct TTruthKey
{
    int system = 0;
    int staff = 0;
    int measure = 0;
    int fifths = 0;
};

struct TTruthTime
{
    int system = 0;
    int staff = 0;
    int measure = 0;
    int beats = 0;
    int beatType = 0;
};

struct TTruthDynamic
{
    int system = 0;
    int staff = 0;
    int measure = 0;
    long long onset = 0;
    std::string text; // "pp", "mf", "sfz" ...
};

struct TPageTruth
{
    std::string name;
    std::string look;
    std::string degradation;
    int dpi = 0;
    int stavesPerSystem = 0;
    std::vector<TTruthSystem> systems;
    std::vector<TTruthMeasure> measures;
    std::vector<TTruthEvent> notes;
    std::vector<TTruthEvent> rests;
    std::vector<TTruthClef> clefs;
    std::vector<TTruthKey> keys;
    std::vector<TTruthTime> times;
    std::vector<TTruthDynamic> dynamics;

    // False with a message naming the file and the first fault: unreadable, not JSON, another
    // format, a missing or malformed field, an index outside the page's systems, staves or
    // measures. Times off the tick grid are rounded to the nearest tick.
    bool Load(const std::string& path, std::string* pError = nullptr);
    // The measures of each system, in page order.
    std::vector<std::vector<int>> MeasuresBySystem() const;
};

} // namespace qm::omr
