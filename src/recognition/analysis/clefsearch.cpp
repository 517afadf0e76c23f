// Clef search: the column projection of a window spanning the staff is cut into candidate boxes,
// by valleys for the bass clef and by runs of tall columns for the treble and C clefs, and each box
// is measured. At a staff start the best box of each kind competes; inside a staff every box that
// scores high enough is a clef change.
#include "recognition/analysis/clefmeasure.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/headerprofiles.h"
#include "recognition/detect/takenrects.h"
#include "recognition/run/recogpage.h"

#include "framework/core/rect.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qm {
namespace {

constexpr double kChangeScore = 0.86;
// Changes drawn just before a barline, where engravers put the clef of the next measure: C and
// bass clefs pass with lower scores there (a loose treble score comes from courtesy keys and
// chords there as well).
constexpr double kCChangeAtBarScore = 0.65;
constexpr double kBassChangeAtBarScore = 0.78;
// A bass clef change drawn at cue size before a barline scores lower still (its height and width
// are a full clef's less); its two dots beside the line it marks tell it from the heads and
// figures of that size.
constexpr double kCueBassClefLeastScore = 0.7;
// A C clef change drawn at cue size whose shape scores low, in the engravings whose C clefs score
// low at the staff start too, counts when its frame shows at its own size.
constexpr double kCueCClefLeastScore = 0.3;
constexpr double kCueCClefScore = kChangeScore + 0.01;
// Boxes cut back from the ink before a barline take in a chord's heads, stems and accidentals as
// readily as a clef, so a change found that way needs a higher score than one in a box of its own;
// a bass clef's box there scores as high for a chord with a flag as for the clef, so it needs its
// dots as well.
constexpr double kCChangeBeforeBarScore = 0.84;
constexpr double kTrebleChangeBeforeBarScore = 0.95;
// A bass clef whose dots show there outranks the loose treble its curl and the barline beside it
// make in the same columns.
constexpr double kDottedBassBeforeBarScore = kTrebleChangeBeforeBarScore;
constexpr double kLooseTrebleChangeScore = 0.90;
constexpr int kChangeFlag = 0x80;
constexpr int kMaxRecordedBoxes = 40;

// The clef chunk's kinds: 7 is the treble clef an octave lower.
enum ClefCode : int {
    CLEF_NONE = 0,
    CLEF_TREBLE = 1,
    CLEF_BASS = 2,
    CLEF_TREBLE_OCTAVE_DOWN = 7,
    CLEF_PERCUSSION = 10
};

struct TClefSearch
{
    CRecogPage& page;
    int nMode; // 1 staff start: keep the best; 0 inside a staff: add every good box
    int nStaff;
    TShortRect leftEnd; // staff lines at the window's two ends in top and bottom
    TShortRect rightEnd;
    TShortRect window;
    int H;
    std::int16_t* pProjection;
    std::int16_t* pWork;
    std::int16_t* pTaken;
    int barX = -1; // mode 0: the column of the barline that closes the searched measure
    // Mode 1.
    TShortRect best {};
    double bestScore = -1.0;
    int bestCode = 0;
    // Mode 0.
    bool pending = false;
    TShortRect pendingBox {};
    double pendingScore = 0.0;
    int pendingCode = 0;
    TShortRect recorded[kMaxRecordedBoxes] {};
    int nRecorded = 0;
    bool bRecord = false;

    int Columns() const { return window.right - window.left; }

    void Project(const TShortRect& rows)
    {
        int nMin = 0;
        int nMax = 0;
        int nMean = 0;
        std::fill(pProjection, pProjection + Columns(), std::int16_t(0));
        page.m_rle.ColumnProfile(rows, nMin, nMax, nMean, pProjection, page.m_rle.m_pColumns);
    }

    // The candidate box of page columns [x0, x1) with the staff rows at x0.
    TShortRect Box(int x0, int x1) const
    {
        int top = window.top;
        int bottom = window.bottom;
        if (std::abs(rightEnd.top - leftEnd.top) > H / 8 && Columns() > 0) {
            const int dx = x0 - window.left;
            top = leftEnd.top + (rightEnd.top - leftEnd.top) * dx / Columns();
            bottom = leftEnd.bottom + (rightEnd.bottom - leftEnd.bottom) * dx / Columns();
        }
        TShortRect box;
        box.Set(x0, top, x1, bottom);
        return box;
    }

    // The row of the staff's bottom line at page column x, between the window's two ends.
    int BottomLineAt(int x) const
    {
        if (Columns() <= 0)
            return window.bottom;
        const int dx = std::clamp(x - window.left, 0, Columns());
        return leftEnd.bottom + (rightEnd.bottom - leftEnd.bottom) * dx / Columns();
    }

    struct TChange
    {
        TShortRect box;
        double score;
        int code;
    };
    std::vector<TChange> changes {}; // mode 0: each kind's changes, until AddChanges

    void Flush()
    {
        if (!pending)
            return;
        pending = false;
        if (pendingCode == CLEF_TREBLE
            && HasOctaveMarkBelow(page.m_rle, pendingBox, BottomLineAt(pendingBox.left), std::max(1, H / 4)))
            pendingCode = CLEF_TREBLE_OCTAVE_DOWN;
        changes.push_back({ pendingBox, pendingScore, pendingCode });
    }

    // The changes every kind's search found, the better of two that share columns only.
    void AddChanges()
    {
        std::stable_sort(changes.begin(), changes.end(),
            [](const TChange& a, const TChange& b) { return a.score > b.score; });
        std::vector<TShortRect> kept;
        for (const TChange& change : changes) {
            const TShortRect& box = change.box;
            // Chords of heads on short stems score as a loose treble clef (an accent under one as
            // its 8); a treble clef change that scores no better stands just before the barline,
            // where engravers put it.
            const bool treble = change.code == CLEF_TREBLE || change.code == CLEF_TREBLE_OCTAVE_DOWN;
            if (treble && change.score <= kLooseTrebleChangeScore && !EndsAtBarline(box))
                continue;
            if (std::any_of(kept.begin(), kept.end(),
                    [&box](const TShortRect& k) { return box.left < k.right && k.left < box.right; }))
                continue;
            kept.push_back(box);
            AddTakenRect(box, pTaken);
            page.m_locPage.m_mgrClef.Add(
                nStaff, CRect(box.left, box.top, box.right, box.bottom), change.code | kChangeFlag);
        }
        changes.clear();
    }

    // The rows of the staff's five lines at page column x; false for a staff of other lines.
    bool LineRowsAt(int x, int* pRows) const
    {
        TStaffLineSample sample {};
        sample.nX = x;
        InterpolateCurrentStaff(page.m_ppStaffParams, sample);
        if (sample.nLines != 5)
            return false;
        std::copy(sample.anY, sample.anY + 5, pRows);
        return true;
    }

    // Mode 0: the first column of the barline at barX, or of a repeat's two lines there: columns
    // inked over most of the staff's height, walked leftwards from barX over gaps narrower than an
    // eighth of it; -1 for none.
    int barLeft = -1;
    void FindBarLeft()
    {
        barLeft = -1;
        if (barX < 0 || Columns() <= 0)
            return;
        int gap = 0;
        for (int x = std::min(barX, page.m_rle.GetWidth() - 1); x >= std::max(0, barX - H / 2); --x) {
            const int dx = std::clamp(x - window.left, 0, Columns());
            const int top = leftEnd.top + (rightEnd.top - leftEnd.top) * dx / Columns();
            const int bottom = BottomLineAt(x);
            int y0 = (top + bottom) / 2;
            int y1 = 0;
            const bool tall = page.m_rle.GetRunInColumn(x, y0, y1) == 0
                && 5 * (std::min(y1, bottom) - std::max(y0, top)) >= 4 * (bottom - top);
            if (tall) {
                barLeft = x;
                gap = 0;
            } else if (barLeft >= 0 && ++gap > H / 8) {
                break;
            }
        }
    }

    // Mode 0: whether a box ends just before that barline or repeat.
    bool EndsAtBarline(const TShortRect& box) const
    {
        return BeforeBar(box) || (barLeft >= 0 && box.right <= barX + H / 16 && box.right >= barLeft - H / 3);
    }

    // Mode 0: whether a box ends just before the barline that closes the measure.
    bool BeforeBar(const TShortRect& box) const
    {
        return barX >= 0 && box.right <= barX + H / 16 && box.right >= barX - H / 3;
    }

    void Keep(const TShortRect& box, double score, int code)
    {
        if (nMode) {
            if (score > bestScore) {
                bestScore = score;
                best = box;
                bestCode = code;
            }
            return;
        }
        double threshold = kChangeScore;
        if (BeforeBar(box)) {
            if (code == CLEF_BASS)
                threshold = kBassChangeAtBarScore;
            else if (code != CLEF_TREBLE)
                threshold = kCChangeAtBarScore;
        }
        if (score <= threshold)
            return;
        if (bRecord && nRecorded < kMaxRecordedBoxes)
            recorded[nRecorded++] = box;
        switch (ChoosePendingClef(pending, pendingBox, pendingScore, box, score)) {
        case EPendingClef::keep:
            return;
        case EPendingClef::flushAndTake:
            Flush();
            break;
        case EPendingClef::take:
            break;
        }
        pending = true;
        pendingBox = box;
        pendingScore = score;
        pendingCode = code;
    }

    bool OverlapsRecorded(int x0, int x1) const
    {
        for (int i = 0; i < nRecorded; ++i) {
            if (x0 < recorded[i].right && recorded[i].left < x1)
                return true;
        }
        return false;
    }
};

void FindBassClefCandidates(TClefSearch& s)
{
    std::int16_t* v = s.pProjection;
    const int n = s.Columns();
    if (n > 2) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 1; i < n - 1; ++i)
                v[i] = std::int16_t((v[i - 1] + 2 * v[i] + v[i + 1] + 2) / 4);
        }
    }
    const int H = s.H;
    int start = 0;
    if (s.nMode) {
        const int limit = std::min(n, (s.window.bottom - s.window.top) / 3);
        start = -1;
        for (int i = 0; i < limit && start < 0; ++i) {
            if (v[i] > (H + 2) / 4)
                start = i;
        }
        if (start < 0)
            return;
    }
    int lefts[3] = { -1, -1, -1 };
    int rights[3] = { -1, -1, -1 };
    int previousFirstValue = 1 << 14;
    while (start < n - 1) {
        enum { LEVEL, RISING, FALLING } state = LEVEL;
        int anchor = start;
        const int walkFirst = start + 2;
        int levelFirst = -1;
        int end = n - 1;
        for (int i = walkFirst; i < n; ++i) {
            const int K = v[i - 2];
            const int L = i >= 3 ? v[i - 3] : K;
            const bool rise = v[i] >= K + 3 || v[i] >= L + 3;
            const bool fall = v[i] <= K - 3 || v[i] <= L - 3;
            if (rise) {
                if (state == FALLING) {
                    end = i;
                    break;
                }
                state = RISING;
                levelFirst = -1;
                continue;
            }
            if (fall) {
                state = FALLING;
                levelFirst = -1;
                continue;
            }
            if (levelFirst < 0)
                levelFirst = i;
            if (!(anchor > walkFirst + 2 || v[i] < previousFirstValue + 3) && state == LEVEL)
                continue;
            if (state == LEVEL) {
                anchor = i;
            } else if (state == FALLING && i - levelFirst > 2) {
                if (i - 2 >= anchor + H / 8 - 1) {
                    end = i - 2;
                    break;
                }
                state = LEVEL;
                levelFirst = i;
            } else if (state == RISING && i - levelFirst > 2
                && std::abs(v[i] - v[anchor]) * 3 < i - levelFirst) {
                state = LEVEL;
                anchor = i;
            }
        }
        if (end <= anchor || (end == anchor + 1 && end >= n - 1))
            break;
        // The candidate [anchor, end - 1] with the pieces before it when they lie close.
        const int x0 = s.window.left + anchor;
        const int x1 = s.window.left + end;
        std::rotate(lefts, lefts + 1, lefts + 3);
        std::rotate(rights, rights + 1, rights + 3);
        lefts[2] = x0;
        rights[2] = x1;
        previousFirstValue = v[anchor];
        int boxLeft = x0;
        if (lefts[0] >= 0 && lefts[1] - rights[0] <= (H + 8) / 16 && x0 - rights[1] <= (H + 8) / 16)
            boxLeft = lefts[0];
        else if (lefts[1] >= 0 && x0 - rights[1] <= H / 8 + 1)
            boxLeft = lefts[1];
        for (int left : { x0, boxLeft }) {
            TShortRect box = s.Box(left, x1 + 1);
            double score = MeasureBassClef(s.page, box, s.pWork, s.nMode);
            int lines[5];
            if (!s.nMode && score > kCueBassClefLeastScore && score <= kBassChangeAtBarScore
                && s.BeforeBar(box) && s.LineRowsAt(box.left, lines)
                && HasBassClefDots(s.page.m_rle, box, lines, s.page.m_nUnit, s.barX))
                score = kBassChangeAtBarScore + 0.01;
            s.Keep(box, score, CLEF_BASS);
            if (left == boxLeft)
                break;
        }
        start = end;
    }
    if (!s.nMode)
        s.Flush();
}

// Runs of columns above the threshold, each measured alone and joined with the one or two before.
template <typename Measure> void MeasureRuns(TClefSearch& s, int m, int nPass, Measure measure)
{
    const std::int16_t* v = s.pProjection;
    const int n = s.Columns();
    const int H = s.H;
    int starts[3] = { -1, -1, -1 };
    int ends[3] = { -1, -1, -1 };
    int i = 0;
    while (i < n) {
        while (i < n && v[i] <= m)
            ++i;
        if (i >= n)
            break;
        const int first = i;
        int weak = 0;
        int maxValue = 0;
        int j = first;
        for (; j < n; ++j) {
            if (v[j] <= 5 * m / 6)
                break;
            if (v[j] <= m) {
                if (++weak > m / 4)
                    break;
            } else {
                weak /= 4;
            }
            maxValue = std::max(maxValue, int(v[j]));
        }
        i = std::max(j, first + 1);
        if (maxValue <= 0)
            continue;
        std::rotate(starts, starts + 1, starts + 3);
        std::rotate(ends, ends + 1, ends + 3);
        starts[2] = first;
        ends[2] = j;
        for (int k = 2; k >= 0; --k) {
            if (starts[k] < 0)
                break;
            if (k < 2 && (ends[2] - starts[k] > H || starts[k + 1] - ends[k] > H / 2))
                break;
            const int width = ends[2] - starts[k];
            if (width < H / 4 || width > H)
                continue;
            const int x0 = s.window.left + starts[k];
            const int x1 = s.window.left + ends[2];
            if (nPass == 1 && s.OverlapsRecorded(x0, x1 + 1))
                continue;
            measure(x0, x1 + 1);
        }
    }
}

void FindTrebleClefCandidates(TClefSearch& s)
{
    const int H = s.H;
    int m = (5 * H + 8) / 16 + (H < 30 ? 1 : 0);
    int mn = 1 << 14;
    for (int i = 0; i < s.Columns(); ++i)
        mn = std::min(mn, int(s.pProjection[i]));
    if (mn > 2) {
        m = std::max(m, mn + (H + 4) / 7);
        const int d = (H - mn) / 6;
        m = std::min({ m, (5 * mn + 1) / 2 - 1, d + d / 2 + mn });
    }
    auto measure = [&](int x0, int x1) {
        TShortRect box = s.Box(x0, x1);
        const double score = MeasureTrebleClef(s.page, box, s.pWork, s.nMode);
        s.Keep(box, score, CLEF_TREBLE);
    };
    s.bRecord = true;
    MeasureRuns(s, m, 0, measure);
    s.bRecord = false;
    if (!s.nMode)
        s.Flush();

    // Pass 1: the lower part of the staff only.
    TShortRect lower = s.window;
    lower.top = std::int16_t(s.window.top + (5 * H + 4) / 8);
    s.Project(lower);
    int mn1 = 1 << 14;
    for (int i = 0; i < s.Columns(); ++i)
        mn1 = std::min(mn1, int(s.pProjection[i]));
    int m1 = std::max((m - 1) / 2 - 2, (H + 5) / 10 + 1);
    if (mn1 >= m1)
        m1 = mn1 + 1;
    MeasureRuns(s, m1, 1, measure);
    if (!s.nMode)
        s.Flush();
}

// A clef of half to four fifths of the staff's height with a C clef's frame measured at its height,
// centred on a staff line as a C clef is, and with the clef's two bars, a thick and a thin one, each
// inked over the clef's height: a cautionary accidental in parens or a natural has one at most.
bool IsCueCClef(const CRleImage& rle, const TShortRect& ink, const TShortRect& staff)
{
    const int inkHeight = ink.Height();
    const int staffHeight = staff.Height();
    if (2 * inkHeight < staffHeight || 5 * inkHeight > 4 * staffHeight || !HasCClefFrame(rle, ink, inkHeight))
        return false;
    const int twiceMiddle = ink.top + ink.bottom;
    bool onLine = false;
    for (int line = 0; line < 5; ++line)
        onLine = onLine || std::abs(twiceMiddle - 2 * staff.top - line * staffHeight / 2) * 10 <= staffHeight;
    if (!onLine)
        return false;
    // The search's box may start at the thin bar, with the thick one just left of it.
    const int width = ink.Width();
    const int middle = twiceMiddle / 2;
    int starts[2] = { -1, -1 };
    int ends[2] = { -1, -1 };
    int bars = 0;
    bool inBar = false;
    for (int x = std::max(0, ink.left - width / 2); x < ink.left + width / 2 && bars <= 2; ++x) {
        int y0 = middle;
        int y1 = middle;
        const bool full = x < rle.GetWidth() && rle.GetRunInColumn(x, y0, y1) == 0
            && 10 * (std::min<int>(y1, ink.bottom) - std::max<int>(y0, ink.top)) >= 9 * inkHeight;
        if (full && !inBar && bars < 2)
            starts[bars] = x;
        if (!full && inBar && bars <= 2)
            ends[bars - 1] = x;
        bars += full && !inBar;
        inBar = full;
    }
    if (bars < 2 || ends[1] < 0)
        return false;
    const int thick = ends[0] - starts[0];
    const int thin = ends[1] - starts[1];
    return 2 * thick >= 3 * thin && 2 * (starts[1] - ends[0]) <= 3 * thick;
}

// The C clef's code by the line its box centres on: 4 the middle line, 5 above it, 3 below.
int CClefCode(const TShortRect& box, int staffTop, int staffBottom)
{
    const int above = box.top - staffTop;
    const int below = staffBottom - box.bottom;
    if (std::abs(above - below) >= (staffBottom - staffTop + 2) / 4)
        return above < below ? 5 : 3;
    return 4;
}

// The C clef score of a box, a cue-size change inside a staff raised when its frame shows; the box
// is rewritten to the clef measured.
double MeasureCClefCandidate(TClefSearch& s, TShortRect& box)
{
    const TShortRect staffRows = box;
    double score = MeasureCClef(s.page, box, s.pWork);
    if (!s.nMode && score > kCueCClefLeastScore && score <= kChangeScore
        && IsCueCClef(s.page.m_rle, box, staffRows))
        score = kCueCClefScore;
    return score;
}

void FindCClefCandidates(TClefSearch& s, int staffTop, int staffBottom)
{
    const int H = s.H;
    // The whole staff's columns: where the clef's ink ends, only the staff lines are left. The
    // middle rows alone miss the bows of clefs drawn with thin curls beside the bars.
    std::vector<std::int16_t> full(std::size_t(std::max(0, s.Columns())), 0);
    int lineInk = 0;
    if (!full.empty()) {
        int nMax = 0;
        int nMean = 0;
        s.page.m_rle.ColumnProfile(s.window, lineInk, nMax, nMean, full.data(), s.page.m_rle.m_pColumns);
    }
    TShortRect rows = s.window;
    rows.top = std::int16_t(s.window.top + (H + 2) / 4);
    rows.bottom = std::int16_t(s.window.bottom - (H + 2) / 4);
    s.Project(rows);
    // A change is drawn smaller: a C clef on a line a space off the middle reaches the middle rows
    // with a third of the staff's height only.
    const int m = s.nMode ? (5 * H + 8) / 16 : (H + 2) / 4;
    auto measure = [&](int x0, int x1) {
        TShortRect box = s.Box(x0, x1);
        const double score = MeasureCClefCandidate(s, box);
        s.Keep(box, score, CClefCode(box, staffTop, staffBottom));
    };
    MeasureRuns(s, m, 0, [&](int x0, int x1) {
        measure(x0, x1);
        // The same start with the box reaching on to the ink's end.
        const int threshold = lineInk + std::max(2, (H + 10) / 20);
        int end = x1;
        while (end - s.window.left < int(full.size()) && end - x0 < H
            && full[std::size_t(end - s.window.left)] > threshold)
            ++end;
        if (end > x1 + 1 && end - x0 <= H)
            measure(x0, end);
    });
    if (!s.nMode)
        s.Flush();
}

double MeasurePercussionClef(
    CRecogPage& page, const TShortRect& window, const std::int16_t* pProjection, TShortRect& out)
{
    const double s = (window.bottom - window.top) / 4.0;
    const int lo = int(1.8 * s);
    const int hi = int(2.2 * s);
    const int e1 = window.top + int(s);
    const int e2 = window.top + int(3 * s);
    auto barFits = [&](int x) {
        int y0 = e1;
        int y1 = 0;
        if (x < 0 || x >= page.m_rle.GetWidth())
            return false;
        if (page.m_rle.GetRunInColumn(x, y0, y1) != 0) {
            // The bar may start a little below e1 (the start's tolerance allows it): its run is
            // the one that follows the white at e1.
            y0 = y1;
            if (y0 >= e1 + 0.2 * s || page.m_rle.GetRunInColumn(x, y0, y1) != 0)
                return false;
        }
        const int last = y1 - 1;
        return y0 > e1 - 0.5 * s && y0 < e1 + 0.2 * s && last > e2 - 0.2 * s && last < e2 + 0.5 * s;
    };
    double score = 0.0;
    int remembered = -1;
    for (int i = 0; i < window.right - window.left; ++i) {
        if (!(pProjection[i] > lo && pProjection[i] < hi))
            continue;
        const int x = window.left + i;
        if (remembered >= 0 && x - remembered > 0.4 * s && x - remembered < s) {
            if (barFits(x))
                score = 0.5;
            if (barFits(remembered))
                score += 0.5;
            out.Set(remembered, e1, x, e2);
            if (score > 0)
                remembered = x;
        } else {
            remembered = x;
        }
    }
    return score;
}

// A clef change drawn just before the barline that closes the measure, where engravers put the next
// measure's clef: the valley and run searches join it to the notes before it when they touch. Its box
// ends at the ink before the gap in front of the barline; boxes of a cue-size clef's widths ending
// there are measured as well.
void FindClefBeforeBar(TClefSearch& s)
{
    const int H = s.H;
    if (s.barX < 0 || H < 8)
        return;
    TShortRect band = s.window;
    band.left = std::int16_t(std::max(int(s.window.left), s.barX - H - H / 2));
    band.right = std::int16_t(std::min(s.barX + H / 16 + 1, int(s.page.m_rle.GetWidth())));
    if (band.right - band.left <= H / 2)
        return;
    std::vector<std::int16_t> v(std::size_t(band.right - band.left + 1), 0);
    int lineInk = 0;
    int nMax = 0;
    int nMean = 0;
    s.page.m_rle.ColumnProfile(band, lineInk, nMax, nMean, v.data(), s.page.m_rle.m_pColumns);
    const int n = band.right - band.left;
    // The barline: the last columns inked over most of the staff's height.
    int i = n - 1;
    while (i >= 0 && v[std::size_t(i)] < 4 * H / 5)
        --i;
    if (i < 0 || band.left + i < s.barX - H / 4)
        return;
    while (i >= 0 && v[std::size_t(i)] >= 4 * H / 5)
        --i;
    // The gap before it: the staff lines only.
    const int gapInk = lineInk + std::max(2, (H + 10) / 20);
    const int gapEnd = i;
    while (i >= 0 && v[std::size_t(i)] <= gapInk)
        --i;
    if (i < 0 || gapEnd - i > H / 3)
        return;
    const int inkEnd = band.left + i + 1;
    TShortRect dottedBass {};
    double dottedBassScore = 0.0;
    for (int w = H / 3; w <= 4 * H / 5; w += 2) {
        const int x0 = inkEnd - w;
        if (x0 < s.window.left)
            break;
        TShortRect c = s.Box(x0, inkEnd);
        const double cScore = MeasureCClefCandidate(s, c);
        if (cScore > kCChangeBeforeBarScore)
            s.Keep(c, cScore, CClefCode(c, s.window.top, s.window.bottom));
        TShortRect treble = s.Box(x0, inkEnd);
        const double trebleScore = MeasureTrebleClef(s.page, treble, s.pWork, 0);
        if (trebleScore > kTrebleChangeBeforeBarScore)
            s.Keep(treble, trebleScore, CLEF_TREBLE);
        // A chord with a flag scores as high as a bass clef here; its two dots beside the line
        // it marks tell the clef.
        TShortRect bass = s.Box(x0, inkEnd);
        const double bassScore = MeasureBassClef(s.page, bass, s.pWork, 0);
        int lines[5];
        if (bassScore > std::max(kCueBassClefLeastScore, dottedBassScore) && s.LineRowsAt(bass.left, lines)
            && HasBassClefDots(s.page.m_rle, bass, lines, s.page.m_nUnit, s.barX)) {
            dottedBass = bass;
            dottedBassScore = bassScore;
        }
    }
    // The width whose shape scores best is the clef's.
    if (dottedBassScore > 0.0)
        s.Keep(dottedBass, std::max(dottedBassScore, kDottedBassBeforeBarScore), CLEF_BASS);
    s.Flush();
}

} // namespace

int ChooseStaffClef(double bass, double treble, double c, int nCCode)
{
    if (treble <= 0.64 && bass <= 0.66 && c <= 0.55)
        return kClefAskPercussion;
    if (treble > 0.64 && treble >= bass && treble >= c)
        return CLEF_TREBLE;
    if (bass > 0.66 && bass >= c)
        return CLEF_BASS;
    if (c > 0.55)
        return nCCode;
    return CLEF_NONE;
}

EPendingClef ChoosePendingClef(
    bool bPending, const TShortRect& pending, double pendingScore, const TShortRect& box, double score)
{
    if (!bPending)
        return EPendingClef::take;
    if (box.left >= pending.right || pending.left >= box.right)
        return EPendingClef::flushAndTake;
    return score < pendingScore ? EPendingClef::keep : EPendingClef::take;
}

bool HasOctaveMarkBelow(const CRleImage& rle, const TShortRect& clef, int nBottomLine, int nSpace)
{
    if (nSpace < 3 || clef.IsEmpty())
        return false;
    // From half a space under the bottom line, where the tail still runs in every engraving, to
    // four spaces under it; a little wider than the clef.
    const int left = std::max(0, clef.left - nSpace / 2);
    const int right = std::min(rle.GetWidth(), clef.right + nSpace / 2);
    const int top = std::max(0, nBottomLine + nSpace / 2);
    const int bottom = std::min(rle.GetHeight(), nBottomLine + 4 * nSpace);
    const int w = right - left;
    const int h = bottom - top;
    if (w <= 0 || h <= 0)
        return false;
    std::vector<std::uint8_t> ink = rle.InkCells(left, top, right, bottom);
    // The ink's pieces, eight-connected; the tail runs in from the window's top.
    const int clefMiddle = (clef.left + clef.right) / 2;
    struct TPiece
    {
        int x0, y0, x1, y1, count;
    };
    std::vector<TPiece> pieces;
    std::vector<int> label(ink.size(), -1); // each ink pixel's piece
    std::vector<int> stack;
    for (int seed = 0; seed < w * h; ++seed) {
        if (ink[std::size_t(seed)] != 1)
            continue;
        int x0 = w, y0 = h, x1 = -1, y1 = -1, count = 0;
        const int id = int(pieces.size());
        stack.assign(1, seed);
        ink[std::size_t(seed)] = 2;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            label[std::size_t(at)] = id;
            const int x = at % w;
            const int y = at / w;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
            ++count;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && nx < w && ny >= 0 && ny < h && ink[std::size_t(ny * w + nx)] == 1) {
                        ink[std::size_t(ny * w + nx)] = 2;
                        stack.push_back(ny * w + nx);
                    }
                }
        }
        pieces.push_back({ x0, y0, x1, y1, count });
    }
    const auto isFree = [&](const TPiece& p) { return p.y0 > 0 && p.y1 < h - 1 && p.x0 > 0 && p.x1 < w - 1; };
    // The tail runs in from the window's top. A scan that thinned its hairline broke it a pixel or
    // two above its curl: the free pieces that near it, one after another, are the tail's, and its
    // curl no figure.
    constexpr int kTailGap = 3;
    std::vector<int> group(pieces.size(), -1); // each piece's tail, by the tail's first piece
    const auto nears = [&](std::size_t piece, int tail) {
        const TPiece& p = pieces[piece];
        for (int y = p.y0; y <= p.y1; ++y)
            for (int x = p.x0; x <= p.x1; ++x) {
                if (label[std::size_t(y * w + x)] != int(piece))
                    continue;
                for (int ny = std::max(0, y - kTailGap); ny <= std::min(h - 1, y + kTailGap); ++ny)
                    for (int nx = std::max(0, x - kTailGap); nx <= std::min(w - 1, x + kTailGap); ++nx) {
                        const int other = label[std::size_t(ny * w + nx)];
                        if (other >= 0 && group[std::size_t(other)] == tail)
                            return true;
                    }
            }
        return false;
    };
    std::vector<TPiece> tails;
    for (std::size_t t = 0; t < pieces.size(); ++t) {
        const TPiece& p = pieces[t];
        // (A thinning may break the tail just above the window, too: a stroke that starts a pixel
        // or two below the window's top is the tail's.)
        const bool tailStart = p.y0 == 0 || (p.y0 <= kTailGap && 4 * (p.x1 - p.x0 + 1) <= nSpace);
        if (!tailStart || group[t] >= 0)
            continue;
        const int tail = int(t);
        group[t] = tail;
        TPiece whole = p;
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                if (group[i] >= 0 || !isFree(pieces[i]) || !nears(i, tail))
                    continue;
                group[i] = tail;
                const TPiece& q = pieces[i];
                whole = { std::min(whole.x0, q.x0), whole.y0, std::max(whole.x1, q.x1),
                    std::max(whole.y1, q.y1), whole.count + q.count };
                grew = true;
            }
        }
        if (left + whole.x0 <= clefMiddle + nSpace / 2 && left + whole.x1 >= clefMiddle - nSpace / 2)
            tails.push_back(whole);
    }
    // The side of the largest solid square of a piece's ink: an 8's strokes are a fraction of a
    // space thick, the ball a tail curls into is solid across.
    const auto solidSide = [&](std::size_t piece) {
        const TPiece& p = pieces[piece];
        const int pw = p.x1 - p.x0 + 1;
        std::vector<int> above(std::size_t(pw + 1), 0), row(std::size_t(pw + 1), 0);
        int best = 0;
        for (int y = p.y0; y <= p.y1; ++y) {
            for (int x = p.x0; x <= p.x1; ++x) {
                const std::size_t i = std::size_t(x - p.x0 + 1);
                row[i] = label[std::size_t(y * w + x)] == int(piece)
                    ? 1 + std::min({ above[i], above[i - 1], row[i - 1] })
                    : 0;
                best = std::max(best, row[i]);
            }
            std::swap(above, row);
        }
        return best;
    };
    std::vector<TPiece> small; // free pieces under the clef too small for a figure alone
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (group[i] >= 0)
            continue;
        const TPiece& p = pieces[i];
        const int width = p.x1 - p.x0 + 1;
        const int height = p.y1 - p.y0 + 1;
        // A figure standing free: neither a dot nor a stroke, nor filled like a note head, nor the
        // tail's ball alone where a thinning broke the tail off above it.
        const bool free = isFree(p);
        const bool sized = height >= 2 * nSpace / 3 && height <= 9 * nSpace / 4 && width >= nSpace / 3
            && width <= 3 * nSpace / 2;
        const bool open = 10 * p.count < 7 * width * height;
        const bool under = std::abs(left + (p.x0 + p.x1) / 2 - clefMiddle) <= nSpace;
        if (free && sized && open && under && !(4 * height <= 5 * nSpace && 2 * solidSide(i) >= nSpace))
            return true;
        if (free && under && !sized && height <= 9 * nSpace / 4 && width <= 3 * nSpace / 2)
            small.push_back(p);
    }
    // The figure joined to the tail: a plain treble clef reaches less than two spaces under the
    // bottom line in every engraving, one with its 8 more than two and a third, for a clef rising
    // five and a half spaces above the bottom line (full clefs rise five to six). A clef drawn
    // smaller (a change at cue size) reaches less by its size.
    const int rise
        = std::clamp(clef.bottom > clef.top ? nBottomLine - clef.top : 0, 4 * nSpace, 11 * nSpace / 2);
    for (const TPiece& t : tails)
        if (t.y1 < h - 1 && t.x1 - t.x0 + 1 <= 2 * nSpace
            && 100 * 11 * (top + t.y1 + 1 - nBottomLine) >= 215 * 2 * rise)
            return true;
    // A scan that thinned the 8's hairlines broke it into pieces a pixel or a few apart: together,
    // from the topmost piece on, they make the figure.
    if (small.size() < 2)
        return false;
    std::sort(small.begin(), small.end(), [](const TPiece& a, const TPiece& b) { return a.y0 < b.y0; });
    TPiece figure = small.front();
    std::vector<bool> joined(small.size(), false);
    joined[0] = true;
    const int gap = std::max(2, nSpace / 3);
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 1; i < small.size(); ++i) {
            const TPiece& piece = small[i];
            if (joined[i] || piece.x0 > figure.x1 + gap || piece.x1 < figure.x0 - gap
                || piece.y0 > figure.y1 + gap || piece.y1 < figure.y0 - gap)
                continue;
            figure = { std::min(figure.x0, piece.x0), std::min(figure.y0, piece.y0),
                std::max(figure.x1, piece.x1), std::max(figure.y1, piece.y1), figure.count + piece.count };
            joined[i] = grew = true;
        }
    }
    const int width = figure.x1 - figure.x0 + 1;
    const int height = figure.y1 - figure.y0 + 1;
    return std::count(joined.begin(), joined.end(), true) >= 2 && height >= 2 * nSpace / 3
        && height <= 9 * nSpace / 4 && width >= nSpace / 3 && width <= 3 * nSpace / 2
        && 10 * figure.count < 7 * width * height
        && std::abs(left + (figure.x0 + figure.x1) / 2 - clefMiddle) <= nSpace;
}

bool HasCClefFrame(const CRleImage& rle, const TShortRect& clef, int nStaffHeight)
{
    const int staffHeight = nStaffHeight;
    const int inkHeight = clef.Height();
    const int width = clef.Width();
    if (staffHeight < 8 || width <= 0 || 10 * inkHeight < 9 * staffHeight || 4 * inkHeight > 5 * staffHeight)
        return false;
    // Nothing but staff lines (rows inked across) from half a space to one and a half beyond the
    // ink, where a treble clef's loop and tail go on.
    for (const int y : { clef.top - 3 * staffHeight / 8, clef.bottom + staffHeight / 8 }) {
        const THeaderProfile band = HeaderProfile(rle, clef.left, y, clef.right, y + staffHeight / 4, false);
        if (band.n <= 0)
            return false;
        for (int i = 0; i < band.n; ++i)
            if (band[i] > 0 && 10 * band[i] < 9 * width)
                return false;
    }
    // The bar: a column of the left third inked from end to end.
    const int middle = (clef.top + clef.bottom) / 2;
    for (int x = clef.left; x < clef.left + (width + 2) / 3; ++x) {
        int y0 = middle;
        int y1 = middle;
        if (rle.GetRunInColumn(x, y0, y1) == 0
            && 10 * (std::min<int>(y1, clef.bottom) - std::max<int>(y0, clef.top)) >= 9 * inkHeight)
            return true;
    }
    return false;
}

namespace {

// A bass clef's dot in the rows [a, b] of a space: small, and clear of one of the lines at least.
bool IsBassClefDot(int width, int top, int bottom, int a, int b, int space)
{
    return width >= 2 && 5 * width <= 3 * space && 6 * (bottom - top + 1) >= space
        && !(top == a && bottom == b);
}

// The box of the squares of side nSide that lie wholly in the ink of rect: what is left of a blob
// once the strokes thinner than nSide that run into it are taken away; false when none is left.
bool SolidCore(const CRleImage& rle, const TShortRect& rect, int nSide, TShortRect& core)
{
    const int w = rect.Width();
    const int h = rect.Height();
    if (w < nSide || h < nSide)
        return false;
    const std::vector<std::uint8_t> ink = rle.InkCells(rect.left, rect.top, rect.right, rect.bottom);
    // side[y * w + x]: the largest solid square with its bottom right corner at (x, y).
    std::vector<int> side(std::size_t(w * h), 0);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y * w + x);
            if (!ink[i])
                continue;
            side[i] = x > 0 && y > 0
                ? 1 + std::min({ side[i - 1], side[i - std::size_t(w)], side[i - std::size_t(w) - 1] })
                : 1;
            if (side[i] < nSide)
                continue;
            x0 = std::min(x0, x - nSide + 1);
            y0 = std::min(y0, y - nSide + 1);
            x1 = std::max(x1, x + 1);
            y1 = std::max(y1, y + 1);
        }
    if (x1 < 0)
        return false;
    core.Set(rect.left + x0, rect.top + y0, rect.left + x1, rect.top + y1);
    return true;
}

} // namespace

bool HasBassClefDots(
    const CRleImage& rle, const TShortRect& clef, const int* pLineRows, int nUnit, int nRight)
{
    const int space = (pLineRows[4] - pLineRows[0]) / 4;
    if (space < 4 || clef.IsEmpty())
        return false;
    const int unit = std::max(1, nUnit);
    const int x0 = clef.left + clef.Width() / 3;
    const int x1 = std::min({ int(clef.right) + space / 2, nRight, rle.GetWidth() });
    int dotLeft[2] = { -1, -1 };
    int dotRight[2] = { -1, -1 };
    bool coreDot[2] = { false, false };
    for (int k = 0; k < 2; ++k) {
        // The rows of the space between the lines, and the inked columns there: the rightmost
        // piece that is no stem or barline (a thin stroke from line to line) is the dot.
        const int a = pLineRows[k] + unit;
        const int b = pLineRows[k + 1] - unit; // inclusive
        if (b - a < 2)
            return false;
        int start = -1;
        for (int x = x0; x <= x1; ++x) {
            const bool ink = x < x1 && rle.HasInkInColumn(x, a, b + 1);
            if (ink && start < 0)
                start = x;
            if (ink || start < 0)
                continue;
            int top = b + 1;
            int bottom = a - 1;
            for (int y = a; y <= b; ++y)
                if (rle.HasInkInRow(y, start, x)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            const int width = x - start;
            const bool stroke = top == a && bottom == b && 4 * width <= space;
            if (!stroke) {
                dotLeft[k] = start;
                dotRight[k] = x;
                // Small, and clear of one of the lines at least.
                coreDot[k] = false;
                if (!IsBassClefDot(width, top, bottom, a, b, space)) {
                    dotLeft[k] = -1;
                    // A slur or bracket drawn through the space joins the dot: the dot is the
                    // solid part a thin stroke leaves. (Through one dot only: the bows of a C
                    // clef leave such parts in both spaces.)
                    TShortRect core;
                    if (SolidCore(rle,
                            TShortRect {
                                std::int16_t(start), std::int16_t(a), std::int16_t(x), std::int16_t(b + 1) },
                            std::max(3, space / 4), core)
                        && IsBassClefDot(core.Width(), core.top, core.bottom - 1, a, b, space)) {
                        dotLeft[k] = core.left;
                        dotRight[k] = core.right;
                        coreDot[k] = true;
                    }
                }
            }
            start = -1;
        }
        if (dotLeft[k] < 0)
            return false;
    }
    if ((coreDot[0] && coreDot[1])
        || 3 * std::abs(dotLeft[0] + dotRight[0] - dotLeft[1] - dotRight[1]) > 2 * space)
        return false;
    // The body left of the dots holds no stem: a thin stroke over two spaces at least of a long
    // column (a bracket's hook that runs into the clef's bulb is thin for less).
    const int thin = std::max(3, space / 4);
    const auto isStem = [&](int x, int y0, int y1) {
        int thinRows = 0;
        for (int y = y0; y < y1; ++y) {
            int x0 = x;
            int end = 0;
            rle.GetRunInRow(x0, end, y);
            thinRows += end - x0 <= thin;
        }
        return thinRows >= 2 * space;
    };
    const int bodyRight = std::min(dotLeft[0], dotLeft[1]);
    for (int x = clef.left; x < bodyRight; ++x) {
        for (int y = pLineRows[0] - space; y < pLineRows[4] + space;) {
            int y0 = y;
            int y1 = 0;
            const int colour = rle.GetRunInColumn(x, y0, y1);
            if (colour == 0 && 2 * (y1 - y0) > 5 * space && isStem(x, y0, y1))
                return false;
            y = std::max(y1, y + 1);
        }
    }
    return true;
}

int CRecogPage::FindStaffClef(TShortRect& out, std::int16_t* pProjection, int nProjection,
    std::int16_t* pWork, int nWork, const TStaffTrace& trace, int nStaff)
{
    const TStaffLineSample& first = trace.aSample[0];
    const int lines = std::clamp(int(first.nLines), 1, kMaxStaffLines);
    const int T = first.anY[0];
    const int B = first.anY[lines - 1];
    const int H = B - T;
    const int pageWidth = m_bitmapInfo.nWidth;
    TShortRect window;
    window.Set(
        std::max(0, trace.nFirstX - (H + 2) / 4), T, std::min(trace.nFirstX + 9 * H / 8, pageWidth - 1), B);
    int code = CLEF_NONE;
    if (H > 4 && !window.IsEmpty() && pProjection && pWork && nProjection >= window.Width()
        && nWork >= ClefWorkSize(TShortRect { 0, 0, std::int16_t(2 * window.Width()), std::int16_t(H) })) {
        if (m_pStaffParams)
            m_pStaffParams->SetCurrent(nStaff);
        TClefSearch s { *this, 1, nStaff, window, window, window, H, pProjection, pWork, nullptr };
        s.Project(window);
        // Where the clef's ink begins.
        int t = -1;
        int u = -1;
        for (int i = 0; i < window.Width() - 1; ++i) {
            const int c = pProjection[i];
            if (c > (H + 4) / 8 && t == -1)
                t = i;
            if (c >= 2) {
                u = -1;
            } else if (u == -1) {
                u = i;
            } else if (i - u >= (H + 8) / 16 || i < (H + 2) / 3) {
                t = -1;
            }
        }
        if (t > 0) {
            window.left = std::int16_t(window.left + t);
            s.window = s.leftEnd = s.rightEnd = window;
        }

        s.Project(window);
        FindBassClefCandidates(s);
        const double b = s.bestScore;
        const TShortRect bassBox = s.best;
        s.bestScore = -1.0;
        s.Project(window);
        FindTrebleClefCandidates(s);
        const double tr = s.bestScore;
        const TShortRect trebleBox = s.best;
        s.bestScore = -1.0;
        FindCClefCandidates(s, T, B);
        const double c = s.bestScore;
        const TShortRect cBox = s.best;
        const int cCode = s.bestCode;

        int choice = ChooseStaffClef(b, tr, c, cCode);
        // A C clef some engravings' shapes score low, or nearer a treble clef, shows by its frame.
        if ((choice == CLEF_TREBLE || choice == kClefAskPercussion) && c > 0 && HasCClefFrame(m_rle, cBox, H))
            choice = cCode;
        if (choice == kClefAskPercussion) {
            // The projection the C-clef search left: the staff's middle rows.
            TShortRect box = out;
            if (MeasurePercussionClef(*this, window, pProjection, box) > 0) {
                code = CLEF_PERCUSSION;
                out = box;
            }
        } else if (choice == CLEF_TREBLE) {
            code = HasOctaveMarkBelow(m_rle, trebleBox, B, std::max(1, H / std::max(1, lines - 1)))
                ? CLEF_TREBLE_OCTAVE_DOWN
                : CLEF_TREBLE;
            out = trebleBox;
        } else if (choice == CLEF_BASS) {
            code = choice;
            out = bassBox;
        } else if (choice != CLEF_NONE) {
            code = choice;
            out = cBox;
        }
    }
    out.left = std::int16_t(std::max(int(out.left), int(trace.nFirstX)));
    return code;
}

int CRecogPage::FindClefChange(const TShortRect& range, std::int16_t* pProjection, int nProjection,
    std::int16_t* pWork, int nWork, std::int16_t* pTaken, int nStaff)
{
    const int pageWidth = m_bitmapInfo.nWidth;
    const int pageHeight = m_bitmapInfo.nHeight;
    const int x0 = std::max(0, int(range.left));
    const int x1 = std::min(pageWidth, int(range.right));
    TStaffLineSample a {};
    a.nX = x0;
    TStaffLineSample b {};
    b.nX = range.right;
    if (!InterpolateCurrentStaff(m_ppStaffParams, a) && !(m_ppStaffParams && *m_ppStaffParams))
        return 0;
    InterpolateCurrentStaff(m_ppStaffParams, b);
    const int la = std::clamp(int(a.nLines), 1, kMaxStaffLines);
    const int lb = std::clamp(int(b.nLines), 1, kMaxStaffLines);
    const int top0 = std::clamp(int(a.anY[0]), 0, pageHeight);
    const int bottom0 = std::clamp(int(a.anY[la - 1]), 0, pageHeight);
    const int top1 = std::clamp(int(b.anY[0]), 0, pageHeight);
    const int bottom1 = std::clamp(int(b.anY[lb - 1]), 0, pageHeight);
    const int h0 = a.anY[la - 1] - a.anY[0];
    const int h1 = b.anY[lb - 1] - b.anY[0];
    const int H = (h0 + h1 + m_nUnit + 1) >> 1;
    if (H <= 4)
        return 0;
    TShortRect window;
    const int right = x1 + 3 * H / 8 < pageWidth - 1 ? x1 + 3 * H / 8 : pageWidth - 1;
    window.Set(std::max(right - H, x0), (top0 + top1) / 2, right, (bottom0 + bottom1) / 2);
    if (window.IsEmpty() || !pProjection || !pWork || nProjection < right - x0 + 1
        || nWork < ClefWorkSize(TShortRect { 0, 0, std::int16_t(2 * (right - x0 + 1)), std::int16_t(H) }))
        return 0;

    TClefSearch s { *this, 0, nStaff, TShortRect {}, TShortRect {}, window, H, pProjection, pWork, pTaken };
    s.barX = x1;
    s.Project(window);
    // Trim the empty columns at the right, then reach back to the range's left.
    int w = window.Width();
    while (w > 1 && pProjection[w - 1] <= (H + 10) / 20)
        --w;
    window.right = std::int16_t(window.left + w);
    window.left = std::int16_t(x0);
    s.window = window;
    s.leftEnd.Set(x0, top0, x1, bottom0);
    s.rightEnd.Set(x0, top1, x1, bottom1);
    if (window.IsEmpty())
        return 0;
    s.FindBarLeft();

    s.Project(window);
    FindBassClefCandidates(s);
    s.Project(window);
    FindTrebleClefCandidates(s);
    FindCClefCandidates(s, s.window.top, s.window.bottom);
    FindClefBeforeBar(s);
    s.AddChanges();
    return 0;
}

} // namespace qm
