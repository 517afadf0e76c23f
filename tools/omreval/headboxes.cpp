/*
 * Scores recognised note heads and stems against engraved ones given as pixel boxes. The engraved
 * side is read from text lines and can be moved to follow a turned and scaled page; the recognised
 * side is gathered from the notes of the score. Both scorers list the candidate pairs with a
 * distance, let PairNearestFirst settle them one to one, and count from its answer. The two sides
 * must share one pixel frame by then, as the scorers compare raw coordinates. Grace entries join
 * the pairing and can use up a partner, but are not themselves counted as truth or extra.
 */
#include "headboxes.h"

#include "notescorer.h"

#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace qm::omr {

namespace {

// The lines of one kind of a boxes file: their four numbers into the box, each "key=number" after
// them handed to setValue.
template <typename Box, typename SetValue>
bool LoadBoxes(const std::string& path, const char* kind, std::vector<Box>& boxes, std::string* pError,
    SetValue setValue)
{
    std::ifstream file(path);
    if (!file) {
        if (pError)
            *pError = path + ": cannot be read";
        return false;
    }
    // Cleared after the file has opened: an unreadable file leaves the caller's boxes as they
    // were, while a bad line leaves those read before it.
    boxes.clear();
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        std::istringstream fields(line);
        std::string first;
        // Blank lines and other kinds are passed over but still counted, so heads and stems can
        // share a file and an error names the true line.
        if (!(fields >> first) || first != kind)
            continue;
        Box box;
        // An empty or inverted box is refused like a missing number: 10 5 10 9 has no width, and
        // the head tolerances are fractions of width and height.
        if (!(fields >> box.left >> box.top >> box.right >> box.bottom) || box.right <= box.left
            || box.bottom <= box.top) {
            if (pError)
                *pError
                    = path + ":" + std::to_string(number) + ": a " + kind + " needs left top right bottom";
            return false;
        }
        std::string value;
        while (fields >> value) {
            // A word without an equals sign is ignored, and the setters ignore keys they do not
            // know, so further fields do no harm.
            const auto equals = value.find('=');
            if (equals != std::string::npos)
                setValue(box, value.substr(0, equals), std::atoi(value.c_str() + equals + 1));
        }
        boxes.push_back(box);
    }
    return true;
}

template <typename Box> std::vector<Box> MovedBoxes(const std::vector<Box>& boxes, const TPageMove& move)
{
    // With y growing downwards a positive angle turns clockwise on the page, so the minus sign
    // undoes a clockwise skew.
    const double turn = -move.skewDegrees * M_PI / 180.0;
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    const double midX = move.width / 2.0;
    const double midY = move.height / 2.0;
    std::vector<Box> moved;
    moved.reserve(boxes.size());
    // Working on a copy carries the staff, the grace flag and the other fields over; the four
    // edges alone are rewritten.
    for (Box box : boxes) {
        const double x = box.CentreX() - midX;
        const double y = box.CentreY() - midY;
        // Turned about the centre first, then scaled from the top left corner. On a 200 by 100
        // page with skew 90 and scale 2, the centre (110, 50) lies 10 right of the middle, turns
        // to 10 above it, (100, 40), and ends at (200, 80).
        const double cx = (midX + x * c - y * s) * move.scale;
        const double cy = (midY + x * s + y * c) * move.scale;
        const double halfWidth = (box.right - box.left) * move.scale / 2;
        const double halfHeight = (box.bottom - box.top) * move.scale / 2;
        // The edges are rounded separately, so equal boxes can differ by a pixel: a width of 4.5
        // gives 8 to 12 about 10, but 8 to 13 about 10.5.
        box.left = int(std::lround(cx - halfWidth));
        box.right = int(std::lround(cx + halfWidth));
        box.top = int(std::lround(cy - halfHeight));
        box.bottom = int(std::lround(cy + halfHeight));
        moved.push_back(box);
    }
    return moved;
}

// The recognised partner of each truth entry (-1: none) from the (distance, truth, recognised)
// candidates: nearest pairs first, one to one.
std::vector<int> PairNearestFirst(std::vector<std::tuple<double, std::size_t, std::size_t>> pairs,
    std::size_t truthCount, std::size_t recognisedCount)
{
    // Tuples sort by distance, then by the truth and recognised indices, so equal distances are
    // settled the same way on each run.
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> pairOfTruth(truthCount, -1);
    std::vector<bool> paired(recognisedCount, false);
    for (const auto& [distance, t, r] : pairs) {
        // A pair is dropped once either side is taken. From (1, t0, r0), (2, t1, r0), (3, t1, r1),
        // t0 gets r0 and t1 falls back to r1. The choice is greedy, so an entry whose candidates
        // are all taken stays at -1.
        if (pairOfTruth[t] >= 0 || paired[r])
            continue;
        pairOfTruth[t] = int(r);
        paired[r] = true;
    }
    return pairOfTruth;
}

// Every note of the score with its measure's notes, of every part.
template <typename Visit> void ForEachNote(const CScore& score, Visit visit)
{
    for (int p = 0; p < score.GetPartCount(); ++p) {
        ForEachMeasure(*score.GetPart(p)->GetSystemManager(), [&visit](const CMeasure& measure, int, int) {
            std::vector<std::pair<CNoteChunk*, int>> notes;
            measure.CollectNotes(notes);
            for (const auto& note : notes)
                visit(*note.first);
        });
    }
}

} // namespace

// Keys left out keep the defaults of THeadBox: "head 100 40 114 52 staff=1 pos=-2 dur=2" gives a
// quarter head on staff 1 that is no grace head.
bool LoadHeadBoxes(const std::string& path, std::vector<THeadBox>& heads, std::string* pError)
{
    return LoadBoxes(path, "head", heads, pError, [](THeadBox& head, const std::string& key, int number) {
        if (key == "staff")
            head.staff = number;
        else if (key == "pos")
            head.position = number;
        else if (key == "dur")
            head.durationLog = number;
        else if (key == "grace")
            head.grace = number != 0;
    });
}

// A dir above 0 means up; 0, a negative number or no dir at all leaves the stem pointing down.
bool LoadStemBoxes(const std::string& path, std::vector<TStemBox>& stems, std::string* pError)
{
    return LoadBoxes(path, "stem", stems, pError, [](TStemBox& stem, const std::string& key, int number) {
        if (key == "staff")
            stem.staff = number;
        else if (key == "dir")
            stem.up = number > 0;
        else if (key == "grace")
            stem.grace = number != 0;
    });
}

// Without skew the width and height cancel out and do not matter; with one they set the turning
// centre and must be those of the loaded page.
std::vector<THeadBox> MovedHeadBoxes(const std::vector<THeadBox>& heads, const TPageMove& move)
{
    return MovedBoxes(heads, move);
}

std::vector<TStemBox> MovedStemBoxes(const std::vector<TStemBox>& stems, const TPageMove& move)
{
    return MovedBoxes(stems, move);
}

std::vector<TRecognisedHead> CollectRecognisedHeads(const CScore& score)
{
    std::vector<TRecognisedHead> heads;
    ForEachNote(score, [&heads](const CNoteChunk& note) {
        const TRecogRect& recog = note.GetRecogRect();
        // A note without a rectangle has no place on the page, so it can neither be paired nor
        // count as extra.
        if (!recog.IsSet())
            return;
        const CVerticalEventChunk* pEvent = note.GetVerticalEvent();
        heads.push_back({ int(recog.m_rect.left), int(recog.m_rect.top), int(recog.m_rect.right),
            int(recog.m_rect.bottom), pEvent && pEvent->IsGrace() });
    });
    return heads;
}

std::vector<TRecognisedStem> CollectRecognisedStems(const CScore& score)
{
    std::vector<TRecognisedStem> stems;
    // Heads of one chord share a stem chunk. The map keeps an index, not a pointer, because stems
    // may move its elements as it grows.
    std::map<const CStemChunk*, std::size_t> indexOfStem;
    ForEachNote(score, [&](const CNoteChunk& note) {
        const CStemChunk* pStem = note.GetStem();
        const TRecogRect& recog = note.GetRecogRect();
        // Breves and whole notes have no stem.
        if (!pStem || !recog.IsSet() || pStem->GetDurationCode() <= 2)
            return;
        const CRect& rect = recog.m_rect;
        const auto [entry, added] = indexOfStem.emplace(pStem, stems.size());
        if (added) {
            // The first head met fixes the direction and grace flag; later heads of the chord just
            // widen the box, so 100 to 114 and 113 to 127 become 100 to 127.
            const CVerticalEventChunk* pEvent = note.GetVerticalEvent();
            stems.push_back({ int(rect.left), int(rect.top), int(rect.right), int(rect.bottom),
                !pStem->IsStemDown(), pEvent && pEvent->IsGrace() });
            return;
        }
        TRecognisedStem& stem = stems[entry->second];
        stem.left = std::min(stem.left, int(rect.left));
        stem.top = std::min(stem.top, int(rect.top));
        stem.right = std::max(stem.right, int(rect.right));
        stem.bottom = std::max(stem.bottom, int(rect.bottom));
    });
    return stems;
}

THeadBoxScore ScoreHeadBoxes(
    const std::vector<THeadBox>& truth, const std::vector<TRecognisedHead>& recognised)
{
    // (distance, truth, recognised) of every pair close enough, nearest first.
    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;
    for (std::size_t t = 0; t < truth.size(); ++t) {
        const THeadBox& head = truth[t];
        const double width = head.right - head.left;
        const double height = head.bottom - head.top;
        for (std::size_t r = 0; r < recognised.size(); ++r) {
            const TRecognisedHead& found = recognised[r];
            const double dx = (found.left + found.right) / 2.0 - head.CentreX();
            const double dy = (found.top + found.bottom) / 2.0 - head.CentreY();
            // A head 14 wide and 12 high accepts centres up to 10.5 pixels across and 12 up or
            // down.
            if (std::fabs(dx) <= 0.75 * width && std::fabs(dy) <= height)
                pairs.emplace_back(std::hypot(dx, dy), t, r);
        }
    }
    const std::vector<int> pairOfTruth = PairNearestFirst(std::move(pairs), truth.size(), recognised.size());
    // Partners of engraved grace heads are marked too, so a recognised head lying on one is not
    // reported as extra below.
    std::vector<bool> paired(recognised.size(), false);
    for (const int r : pairOfTruth)
        if (r >= 0)
            paired[std::size_t(r)] = true;
    THeadBoxScore score;
    for (std::size_t t = 0; t < truth.size(); ++t) {
        const THeadBox& head = truth[t];
        if (head.grace)
            continue;
        ++score.truth;
        if (pairOfTruth[t] < 0) {
            score.missed.push_back(head);
            continue;
        }
        ++score.found;
        const TRecognisedHead& found = recognised[std::size_t(pairOfTruth[t])];
        // The height alone decides, as sideways error does not change the pitch: a head 12 high
        // counts as shifted from 3 pixels on, and stays in found as well.
        if (std::fabs((found.top + found.bottom) / 2.0 - head.CentreY()) >= (head.bottom - head.top) / 4.0) {
            ++score.shifted;
            score.shifts.push_back(head);
        }
    }
    for (std::size_t r = 0; r < recognised.size(); ++r) {
        if (!paired[r] && !recognised[r].grace) {
            ++score.extra;
            score.extras.push_back(recognised[r]);
        }
    }
    return score;
}

TStemBoxScore ScoreStemBoxes(
    const std::vector<TStemBox>& truth, const std::vector<TRecognisedStem>& recognised)
{
    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;
    for (std::size_t t = 0; t < truth.size(); ++t) {
        const TStemBox& stem = truth[t];
        for (std::size_t r = 0; r < recognised.size(); ++r) {
            const TRecognisedStem& chord = recognised[r];
            // A chord with seconds has heads on both sides: its stem stands inside its width.
            const double slack = (chord.right - chord.left) / 4.0;
            const double x = stem.CentreX();
            if (x < chord.left - slack || x > chord.right + slack)
                continue;
            const double height = chord.bottom - chord.top;
            // Zero when the rows overlap, else the empty rows between: heads at 200 to 212 and a
            // stem ending at 198 leave 2, within the 12 allowed.
            const double gap
                = std::max({ 0.0, double(chord.top - stem.bottom), double(stem.top - chord.bottom) });
            if (gap > height)
                continue;
            // Measured to the nearer side of the heads, not their middle, since a stem normally
            // runs along an edge.
            const double across = std::min(std::fabs(x - chord.left), std::fabs(x - chord.right));
            pairs.emplace_back(std::hypot(across, gap), t, r);
        }
    }
    const std::vector<int> pairOfTruth = PairNearestFirst(std::move(pairs), truth.size(), recognised.size());
    std::vector<bool> paired(recognised.size(), false);
    TStemBoxScore score;
    for (std::size_t t = 0; t < truth.size(); ++t) {
        const int r = pairOfTruth[t];
        // Marked before the grace check, so a chord paired with a grace stem is not extra.
        if (r >= 0)
            paired[std::size_t(r)] = true;
        if (truth[t].grace)
            continue;
        ++score.truth;
        // Each counted stem lands in one of missed, found or reversed, so the three add up to
        // truth.
        if (r < 0)
            score.missed.push_back(truth[t]);
        else if (recognised[std::size_t(r)].up == truth[t].up)
            ++score.found;
        else
            ++score.reversed;
    }
    for (std::size_t r = 0; r < recognised.size(); ++r)
        if (!paired[r] && !recognised[r].grace)
            ++score.extra;
    return score;
}

} // namespace qm::omr
