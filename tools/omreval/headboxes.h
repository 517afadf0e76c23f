// The recognised note heads and stems against the pixel boxes of the engraved ones (<page>.boxes,
// written by tools/omrcorpus): which heads were found, which were missed, which found heads sit a
// staff step or more off, and which recognised heads have no engraved head under them; which
// stems were found and which of those point the other way.
#pragma once

#include <string>
#include <vector>

namespace qm {
class CScore;
}

namespace qm::omr {

struct THeadBox
{
    int left = 0, top = 0, right = 0, bottom = 0; // page pixels, right and bottom exclusive
    int staff = 0; // page staff, top first
    int position = 0; // staff position, 0 the middle line
    int durationLog = 0; // 0 whole, 1 half, 2 quarter ...
    bool grace = false;

    double CentreX() const { return (left + right) / 2.0; }
    double CentreY() const { return (top + bottom) / 2.0; }
};

// The "head" lines of a boxes file; false with a message for a file that cannot be read or a
// head line without its four numbers.
bool LoadHeadBoxes(const std::string& path, std::vector<THeadBox>& heads, std::string* pError = nullptr);

struct TStemBox
{
    int left = 0, top = 0, right = 0, bottom = 0; // page pixels, right and bottom exclusive
    int staff = 0;
    bool up = false;
    bool grace = false;

    double CentreX() const { return (left + right) / 2.0; }
    double CentreY() const { return (top + bottom) / 2.0; }
};

// The "stem" lines of a boxes file, read as LoadHeadBoxes reads the heads.
bool LoadStemBoxes(const std::string& path, std::vector<TStemBox>& stems, std::string* pError = nullptr);

// How the page preparation moved the ink: turned about the page centre by -skewDegrees (clockwise
// positive), then enlarged by scale.
struct TPageMove
{
    double skewDegrees = 0;
    double scale = 1;
    int width = 0; // the page as loaded
    int height = 0;
};

// The boxes moved as the preparation moved the page: each box keeps its size (scaled) about its
// moved centre.
std::vector<THeadBox> MovedHeadBoxes(const std::vector<THeadBox>& heads, const TPageMove& move);
std::vector<TStemBox> MovedStemBoxes(const std::vector<TStemBox>& stems, const TPageMove& move);

struct TRecognisedHead
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool grace = false;
};

// Every note head of the score with a recognition rectangle, of every part.
std::vector<TRecognisedHead> CollectRecognisedHeads(const CScore& score);

struct THeadBoxScore
{
    int truth = 0; // engraved heads, grace heads left out
    int found = 0; // of them, paired with a recognised head
    int shifted = 0; // of the found, centred a quarter of the head's height or more off
    int extra = 0; // recognised heads, grace heads left out, paired with no engraved head
    std::vector<THeadBox> missed;
    std::vector<TRecognisedHead> extras;
    std::vector<THeadBox> shifts;

    void Add(const THeadBoxScore& other)
    {
        truth += other.truth;
        found += other.found;
        shifted += other.shifted;
        extra += other.extra;
    }
};

// Pairs each engraved head with the nearest recognised head whose centre lies within three
// quarters of the head's width across and one head height up or down, nearest pairs first, one
// to one.
THeadBoxScore ScoreHeadBoxes(
    const std::vector<THeadBox>& truth, const std::vector<TRecognisedHead>& recognised);

// A recognised chord's stem as its heads place it: the union of their rectangles and the side the
// stem leaves them.
struct TRecognisedStem
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool up = false;
    bool grace = false;
};

// Every stemmed chord of the score whose heads have recognition rectangles, of every part.
std::vector<TRecognisedStem> CollectRecognisedStems(const CScore& score);

struct TStemBoxScore
{
    int truth = 0; // engraved stems, grace stems left out
    int found = 0; // of them, paired with a recognised chord whose stem points the same way
    int reversed = 0; // paired with a recognised chord whose stem points the other way
    int extra = 0; // recognised stems, grace stems left out, paired with no engraved stem
    std::vector<TStemBox> missed;

    void Add(const TStemBoxScore& other)
    {
        truth += other.truth;
        found += other.found;
        reversed += other.reversed;
        extra += other.extra;
    }
};

// Pairs each engraved stem with the nearest recognised chord whose heads reach it: the stem's
// column within a quarter of the heads' width of their side, and the stem's rows within one head
// height of theirs; nearest pairs first, one to one.
TStemBoxScore ScoreStemBoxes(
    const std::vector<TStemBox>& truth, const std::vector<TRecognisedStem>& recognised);

} // namespace qm::omr
