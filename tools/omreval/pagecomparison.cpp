/*
 * Compares a recognised score with the stored truth of its page and returns counts plus a readable
 * list of misses. ComparePage first has PlaceColumns tie the first part's bar columns and rows to
 * truth measures and staves, and the later stages go through that table. Notes and rests are
 * recast as TScoredNote lists and handed to the scorer, while clefs, keys, times and dynamics are
 * looked up one truth entry at a time, by measure and staff. Bar and staff counts per line come
 * last.
 */
#include "pagecomparison.h"

#include "pagetruth.h"

#include "layout/zavpage.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <map>

namespace qm::omr {
namespace {

// Where each bar column of the score stands in the truth.
struct TColumnPlace
{
    int line = -1; // laid-out line, top first
    // Also stays -1 for a column that the layout puts on no line, as the loop over the lines never
    // reaches it.
    int measure = -1; // truth measure, -1 beyond the truth's systems or bars
    // The two lists are inverse to each other over the shown staves: with the middle one of three
    // rows hidden, staffOfRow is {0, -1, 1} and rowOfStaff is {0, 2}.
    std::vector<int> staffOfRow; // the truth staff of each row, -1 for a hidden or ossia row
    std::vector<int> rowOfStaff; // the row of each shown main staff, top first
};

struct TScorePlaces
{
    // Indexed like the systems of the first part, so a column number from a loop over that manager
    // fits directly.
    std::vector<TColumnPlace> columns;
    std::vector<std::vector<int>> lineColumns; // the columns of each line
    std::vector<int> lineBars; // the bars of each line, a multi-measure rest counting its bars
    // Holds just the first bar of a multi-measure rest, so a lookup of its later bars finds
    // nothing.
    std::map<int, int> columnOfMeasure; // truth measure -> column
};

// Works in two passes: rows to staves within each column, then columns to truth measures line by
// line, as the second needs the layout's order of bars. Without a part the result is empty, which
// leaves MeasureAt with nothing to find.
TScorePlaces PlaceColumns(const CScore& score, const TPageTruth& truth)
{
    TScorePlaces places;
    if (score.GetPartCount() < 1)
        return places;
    const CPart& part = *score.GetPart(0);
    const CSystemManager& manager = *part.GetSystemManager();
    places.columns.resize(std::size_t(manager.GetSystemCount()));
    for (int c = 0; c < manager.GetSystemCount(); ++c) {
        const CSystem& column = *manager.GetSystem(c);
        TColumnPlace& place = places.columns[std::size_t(c)];
        place.staffOfRow.assign(std::size_t(column.GetMeasureCount()), -1);
        for (int row = 0; row < column.GetMeasureCount(); ++row) {
            const CMeasure* pMeasure = column.GetMeasure(row);
            const CStaff* pStaff = column.GetMeasureStaff(row);
            // Rows that fail this test use up no staff number, so hiding a staff moves those below
            // it up by one. The numbering starts afresh in each column.
            if (!pMeasure || !pMeasure->IsVisible() || !pStaff || pStaff->IsOssia())
                continue;
            place.staffOfRow[std::size_t(row)] = int(place.rowOfStaff.size());
            place.rowOfStaff.push_back(row);
        }
    }
    // The layout hands back bars as pointers, while the rest of the code works with column
    // numbers.
    std::map<const CSystem*, int> indexOf;
    for (int c = 0; c < manager.GetSystemCount(); ++c)
        indexOf[manager.GetSystem(c)] = c;
    for (const auto& pPage : part.GetPages()) {
        for (int l = 0; l < pPage->GetLineCount(); ++l) {
            const CZAVSystem* pLine = pPage->PeekLine(l);
            std::vector<int> columns;
            // A null line skips the loop yet still adds an empty entry below, so later lines keep
            // their place against the truth's systems.
            for (int b = 0; pLine && b < pLine->GetBarCount(); ++b) {
                const auto it = indexOf.find(pLine->GetBar(b));
                if (it != indexOf.end())
                    columns.push_back(it->second);
            }
            places.lineColumns.push_back(columns);
        }
    }
    const std::vector<std::vector<int>> truthMeasures = truth.MeasuresBySystem();
    for (std::size_t l = 0; l < places.lineColumns.size(); ++l) {
        const std::vector<int>& columns = places.lineColumns[l];
        std::vector<int> bars;
        for (const int column : columns)
            bars.push_back(manager.GetSystem(column)->GetMultiRestCount());
        // Line l is matched with truth system l by position alone. A line past the last truth
        // system gets an empty list, so its columns all receive -1.
        const std::vector<int> measures
            = MeasuresOfColumns(bars, l < truthMeasures.size() ? truthMeasures[l] : std::vector<int>());
        places.lineBars.push_back(0);
        for (std::size_t b = 0; b < columns.size(); ++b) {
            TColumnPlace& place = places.columns[std::size_t(columns[b])];
            place.line = int(l);
            place.measure = measures[b];
            if (place.measure >= 0)
                places.columnOfMeasure[place.measure] = columns[b];
            // The minimum of 1 makes a plain bar count even when its rest count is 0: columns with
            // 0, 3 and 0 add up to 5 bars.
            places.lineBars.back() += std::max(bars[b], 1);
        }
    }
    return places;
}

// The measure of the score that stands for a truth measure and staff; null where none does.
const CMeasure* MeasureAt(const CScore& score, const TScorePlaces& places, int measure, int staff)
{
    const auto it = places.columnOfMeasure.find(measure);
    if (it == places.columnOfMeasure.end())
        return nullptr;
    const TColumnPlace& place = places.columns[std::size_t(it->second)];
    // The staff number is a position among the column's shown rows, so it is checked against
    // rowOfStaff and translated to a row before the measure is fetched. A truth staff that the
    // column does not show gives null, which callers have to handle.
    if (staff < 0 || staff >= int(place.rowOfStaff.size()))
        return nullptr;
    return score.GetPart(0)
        ->GetSystemManager()
        ->GetSystem(it->second)
        ->GetMeasure(place.rowOfStaff[std::size_t(staff)]);
}

// The staff position of middle C a truth clef gives, on the positions the clef chunks use: the
// bottom line at 32768, a step per line or space upwards.
int TruthMiddleCPosition(const TTruthClef& clef)
{
    const int linePosition = 32768 + 2 * (clef.line - 1);
    int middleC = linePosition;
    if (clef.sign == "G")
        middleC = linePosition - 4; // the line is G above middle C
    else if (clef.sign == "F")
        middleC = linePosition + 4; // F below
    // An octave up puts middle C seven steps lower on the staff.
    return middleC - 7 * clef.octave;
}

bool ClefMatches(const TTruthClef& truth, const CClefChunk& clef)
{
    if (truth.sign == "percussion")
        return clef.GetKind() == CClefChunk::KIND_PERCUSSION;
    if (truth.sign == "TAB")
        return clef.GetKind() == CClefChunk::KIND_TABLATURE;
    return clef.MapsPitches() && clef.GetMiddleCPosition() == TruthMiddleCPosition(truth);
}

// Both numbers count from 0, and a column beyond the truth shows up with a negative measure.
std::string Where(int measure, int staff)
{
    return "measure " + std::to_string(measure) + " staff " + std::to_string(staff) + ": ";
}

// Each rest found puts a space before itself, so the text joins straight onto the words before it
// and is empty when the bar has no rests.
std::string RestsText(const std::vector<TScoredNote>& rests, int measure, int staff)
{
    std::string text;
    for (const TScoredNote& rest : rests)
        if (rest.measure == measure && rest.staff == staff)
            text += " " + TicksText(rest.onset) + ":" + TicksText(rest.duration);
    return text;
}

} // namespace

// For column counts {0, 3, 0} and truth measures {10, 11, 12, 13, 14} the result is {10, 11, 14},
// as the rest in the middle moves next from 1 to 4. There is one entry per column; next may run
// past the end, after which the remaining columns get -1.
std::vector<int> MeasuresOfColumns(const std::vector<int>& columnBars, const std::vector<int>& truthMeasures)
{
    std::vector<int> measures;
    std::size_t next = 0;
    for (const int bars : columnBars) {
        measures.push_back(next < truthMeasures.size() ? truthMeasures[next] : -1);
        // A count of 0 must still move on by one, otherwise a plain bar would hand its measure to
        // the next column as well.
        next += std::size_t(std::max(bars, 1));
    }
    return measures;
}

void TimeInForce(const CTimeSignatureChunk* pTime, int& nBeats, int& nBeatType)
{
    // A part without a time signature runs in 4/4.
    nBeats = nBeatType = 4;
    if (pTime)
        pTime->GetFraction(nBeats, nBeatType);
}

// Nothing ends the comparison early: a score without laid-out lines still gets its totals, with
// the truth's clefs, keys and times reported as having no measure. The note and rest lists are
// built first because the timing marks, the overfull bars and the scores all draw on them.
TPageComparison ComparePage(const CScore& score, const TPageTruth& truth)
{
    TPageComparison result;
    const TScorePlaces places = PlaceColumns(score, truth);

    // Notes and rests, each at the truth measure and staff its column and row stand for; those of
    // columns beyond the truth keep a measure of their own, below every truth measure.
    std::vector<TScoredNote> expectedNotes;
    std::vector<TScoredNote> expectedRests;
    for (const TTruthEvent& note : truth.notes)
        if (!note.grace)
            expectedNotes.push_back({ note.staff, note.onset, note.written, note.pitch, note.measure });
    // The written length is what gets compared as the duration, for notes and rests alike. A rest
    // has no pitch, so 0 fills that place.
    for (const TTruthEvent& rest : truth.rests)
        expectedRests.push_back({ rest.staff, rest.onset, rest.written, 0, rest.measure });
    std::vector<TScoredNote> recognisedNotes;
    std::vector<TScoredNote> recognisedRests;
    for (const TScoreEvent& event : CollectScoreEvents(score)) {
        // Relies on event.column counting the systems of the first part, the numbering
        // PlaceColumns used.
        const TColumnPlace& place = places.columns[std::size_t(event.column)];
        const int staff
            = event.row < int(place.staffOfRow.size()) ? place.staffOfRow[std::size_t(event.row)] : -1;
        // Column 3 without a truth measure becomes measure -4, and column 0 becomes -1. Sharing
        // one number would pour the notes of all such columns into a single bar.
        const int measure = place.measure >= 0 ? place.measure : -1 - event.column;
        const TScoredNote scored { staff, event.onset, event.written, event.pitch, measure };
        (event.rest ? recognisedRests : recognisedNotes).push_back(scored);
    }
    // The timing-error marks, and whether the bars they mark are right after all.
    std::map<std::pair<int, int>, std::vector<TScoredNote>> expectedOfBar;
    std::map<std::pair<int, int>, std::vector<TScoredNote>> recognisedOfBar;
    // The rhythm alone: a wrong pitch is no timing error. Chords count once.
    const auto addRhythm = [](std::vector<TScoredNote>& list, TScoredNote note) {
        // The note is a copy, so the real pitches stay in the lists for the scoring below.
        // Reducing the pitch to 1 or 0 keeps notes apart from rests, and a chord of three quarter
        // notes at one onset shrinks to one entry.
        note.pitch = note.pitch ? 1 : 0;
        if (std::find(list.begin(), list.end(), note) == list.end())
            list.push_back(note);
    };
    for (const auto* pList : { &expectedNotes, &expectedRests })
        for (const TScoredNote& note : *pList)
            addRhythm(expectedOfBar[{ note.measure, note.staff }], note);
    for (const auto* pList : { &recognisedNotes, &recognisedRests })
        for (const TScoredNote& note : *pList)
            addRhythm(recognisedOfBar[{ note.measure, note.staff }], note);
    // The bars come from the truth's notes and rests, so a bar with neither is not counted, nor is
    // one whose measure or staff the score lacks.
    for (auto& [bar, expected] : expectedOfBar) {
        const CMeasure* pMeasure = MeasureAt(score, places, bar.first, bar.second);
        if (!pMeasure)
            continue;
        ++result.bars;
        if (!pMeasure->HasTimingError())
            continue;
        ++result.markedBars;
        // Indexing creates an empty list where nothing was read. It then compares unequal, as
        // expected holds at least one entry here.
        std::vector<TScoredNote>& recognised = recognisedOfBar[bar];
        // Vector equality depends on order, so both lists are sorted before they are compared.
        std::sort(expected.begin(), expected.end());
        std::sort(recognised.begin(), recognised.end());
        if (expected == recognised)
            ++result.markedRightBars;
    }

    // Counts the bars of all parts, while the places table covers the first alone, which is why
    // just that part gets lines in misses.
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager& manager = *score.GetPart(p)->GetSystemManager();
        for (int k = 0; k < manager.GetSystemCount(); ++k) {
            const CSystem* pSystem = manager.GetSystem(k);
            if (pSystem->GetMultiRestCount() != 0)
                continue;
            for (int m = 0; m < pSystem->GetMeasureCount(); ++m) {
                const CMeasure* pMeasure = pSystem->GetMeasure(m);
                // A measure that exactly fills its bar is not overfull.
                if (pMeasure && pMeasure->GetActualLength() > DWORD(pMeasure->GetBarLength())) {
                    ++result.overfullBars;
                    if (p == 0 && std::size_t(k) < places.columns.size()) {
                        const TColumnPlace& place = places.columns[std::size_t(k)];
                        const int staff
                            = m < int(place.staffOfRow.size()) ? place.staffOfRow[std::size_t(m)] : -1;
                        result.misses.push_back(Where(place.measure, staff)
                            + "overfull: " + TicksText(int(pMeasure->GetActualLength())) + " in a bar of "
                            + TicksText(pMeasure->GetBarLength()) + "; rests"
                            + RestsText(expectedRests, place.measure, staff) + " read"
                            + RestsText(recognisedRests, place.measure, staff));
                    }
                }
            }
        }
    }

    // Scoring has to come before the note lists are moved into the result below, since a
    // moved-from vector can no longer be relied on to hold its notes.
    result.notes = ScoreNotes(expectedNotes, recognisedNotes);
    result.pitches = ScorePitches(expectedNotes, recognisedNotes);
    for (const auto& [wanted, read] : result.pitches.durationMisses)
        result.misses.push_back(Where(wanted.measure, wanted.staff) + "note " + std::to_string(wanted.pitch)
            + " at " + TicksText(wanted.onset) + ": written " + TicksText(wanted.duration) + ", read "
            + TicksText(read.duration));
    result.rests = ScoreNotes(expectedRests, recognisedRests);
    std::sort(expectedNotes.begin(), expectedNotes.end());
    std::sort(recognisedNotes.begin(), recognisedNotes.end());
    result.expectedNotes = std::move(expectedNotes);
    result.recognisedNotes = std::move(recognisedNotes);

    // Clefs, keys and time signatures: the one in force where the truth draws one.
    for (const TTruthClef& clef : truth.clefs) {
        ++result.clefs.total;
        const CMeasure* pMeasure = MeasureAt(score, places, clef.measure, clef.staff);
        const std::string where = Where(clef.measure, clef.staff);
        if (!pMeasure) {
            result.misses.push_back(where + "clef " + clef.sign + std::to_string(clef.line) + ": no measure");
            continue;
        }
        // A clef at onset 0 is sought as the measure's start clef; one at any later onset is taken
        // as the end clef, whatever its exact place in the bar.
        const CClefChunk* pClef = clef.onset == 0 ? pMeasure->GetStartClef() : pMeasure->GetEndClef();
        // Without a chunk the default clef is judged, so a truth clef can still count as right
        // where the measure has none.
        const CClefChunk& found = pClef ? *pClef : CClefChunk::GetDefaultClef();
        if (ClefMatches(clef, found))
            ++result.clefs.right;
        else
            result.misses.push_back(where + "clef " + clef.sign + std::to_string(clef.line) + " octave "
                + std::to_string(clef.octave) + ": middle C at "
                + std::to_string(found.GetMiddleCPosition() - 32768) + ", wanted "
                + std::to_string(TruthMiddleCPosition(clef) - 32768));
    }
    for (const TTruthKey& key : truth.keys) {
        ++result.keys.total;
        const CMeasure* pMeasure = MeasureAt(score, places, key.measure, key.staff);
        const std::string where = Where(key.measure, key.staff);
        if (!pMeasure) {
            result.misses.push_back(where + "key " + std::to_string(key.fifths) + ": no measure");
            continue;
        }
        const CKeySignatureChunk* pKey = pMeasure->GetKeySignature();
        // A measure without a key signature reads as 0, so it matches a truth key of 0 fifths.
        const int fifths = pKey ? pKey->GetMidiKey() : 0;
        if (fifths == key.fifths)
            ++result.keys.right;
        else
            result.misses.push_back(
                where + "key " + std::to_string(key.fifths) + ": read " + std::to_string(fifths));
    }
    for (const TTruthTime& time : truth.times) {
        ++result.times.total;
        const CMeasure* pMeasure = MeasureAt(score, places, time.measure, time.staff);
        const std::string where = Where(time.measure, time.staff);
        const std::string wanted = std::to_string(time.beats) + "/" + std::to_string(time.beatType);
        if (!pMeasure) {
            result.misses.push_back(where + "time " + wanted + ": no measure");
            continue;
        }
        int beats = 0;
        int beatType = 0;
        // The time signature is taken from the column, so all staves of a column are compared with
        // the same one.
        TimeInForce(pMeasure->GetSystem()->GetTimeSignature(), beats, beatType);
        if (beats == time.beats && beatType == time.beatType)
            ++result.times.right;
        else
            result.misses.push_back(where + "time " + wanted + ": read " + std::to_string(beats) + "/"
                + std::to_string(beatType));
    }

    // Dynamics marks: the text of each recognised mark at the truth measure and staff of its column
    // and row, paired with the truth's marks there.
    std::map<std::pair<int, int>, std::vector<std::string>> recognisedDynamics;
    // The places table describes the first part, so marks of other parts are not looked at.
    const CSystemManager* pManager
        = score.GetPartCount() > 0 ? score.GetPart(0)->GetSystemManager() : nullptr;
    for (std::size_t c = 0; pManager && c < places.columns.size(); ++c) {
        const TColumnPlace& place = places.columns[c];
        const CSystem& column = *pManager->GetSystem(int(c));
        for (int row = 0; row < column.GetMeasureCount(); ++row) {
            const CMeasure* pMeasure = column.GetMeasure(row);
            if (!pMeasure)
                continue;
            // Marks on a hidden or ossia row get staff -1, where a loaded truth has no marks, so
            // they end up among the extra ones.
            const int staff = row < int(place.staffOfRow.size()) ? place.staffOfRow[std::size_t(row)] : -1;
            const int measure = place.measure >= 0 ? place.measure : -1 - int(c);
            for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                // The hidden copies that finishing a score makes on the other staff of a grand
                // staff are no marks of the page.
                if (pChunk->GetTag() != CDynaSymbolChunk::TAG || pChunk->IsHidden())
                    continue;
                // The tag test above is what makes this cast valid.
                const auto* pDynamic = static_cast<const CDynaSymbolChunk*>(pChunk);
                const std::string text = CDynaSymbolChunk::GlyphText(pDynamic->GetKind());
                recognisedDynamics[{ measure, staff }].push_back(text);
                ++result.dynamicsRecognised;
                ++result.dynamicsByText[text].recognised;
            }
        }
    }
    for (const TTruthDynamic& dynamic : truth.dynamics) {
        ++result.dynamicsExpected;
        ++result.dynamicsByText[dynamic.text].expected;
        // Pairing uses up the marks read: with two truth marks p and a single p read in the bar,
        // the first takes it and the second becomes a miss. The onset plays no part.
        std::vector<std::string>& found = recognisedDynamics[{ dynamic.measure, dynamic.staff }];
        const auto it = std::find(found.begin(), found.end(), dynamic.text);
        if (it != found.end()) {
            found.erase(it);
            ++result.dynamicsMatched;
            ++result.dynamicsByText[dynamic.text].matched;
            continue;
        }
        // Marks already paired have been erased, so the message names just those still left in the
        // bar.
        std::string read;
        for (const std::string& text : found)
            read += (read.empty() ? "" : " ") + text;
        result.misses.push_back(Where(dynamic.measure, dynamic.staff) + "dynamic " + dynamic.text + ": "
            + (read.empty() ? std::string("none read") : "read " + read));
    }
    // The marks left over are read where the page has none.
    for (const auto& place : recognisedDynamics)
        for (const std::string& text : place.second)
            result.misses.push_back(
                Where(place.first.first, place.first.second) + "dynamic " + text + ": extra");

    // Lines, their bars and staves against the truth's systems.
    const int lines = int(places.lineColumns.size());
    result.recognisedSystems = lines;
    result.systems = { lines == int(truth.systems.size()) ? 1 : 0, 1 };
    for (std::size_t s = 0; s < truth.systems.size(); ++s) {
        const int want = truth.systems[s].measures;
        // A truth system without a line counts as having 0 bars, so its bars all go to
        // missingBars.
        const int bars = s < places.lineBars.size() ? places.lineBars[s] : 0;
        ++result.barSystems.total;
        ++result.staves.total;
        if (bars == want)
            ++result.barSystems.right;
        else
            result.misses.push_back("system " + std::to_string(s) + ": " + std::to_string(bars)
                + " bars, wanted " + std::to_string(want));
        // Systems do not cancel each other out: reading 5 bars for 4 and then 3 for 4 gives one
        // extra and one missing bar, though the totals agree.
        result.extraBars += std::max(bars - want, 0);
        result.missingBars += std::max(want - bars, 0);
        if (s < places.lineColumns.size() && !places.lineColumns[s].empty()) {
            // The first column speaks for the whole line. A line without columns never counts as
            // right.
            const TColumnPlace& first = places.columns[std::size_t(places.lineColumns[s].front())];
            if (int(first.rowOfStaff.size()) == truth.stavesPerSystem)
                ++result.staves.right;
        }
    }
    // Lines past the last truth system have nothing to be compared with, so all their bars count
    // as extra.
    for (std::size_t l = truth.systems.size(); l < places.lineBars.size(); ++l)
        result.extraBars += places.lineBars[l];
    return result;
}

} // namespace qm::omr
