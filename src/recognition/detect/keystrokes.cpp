// The stroke measurements of sharps and naturals: vertical patterns a two-column strip must show,
// the column scan for them, the refinement of a stroke's column and the tests of stroke pairs.
#include "recognition/detect/keysignature.h"

#include "recognition/analysis/stafftables.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

// A full pattern drops further items silently. The builders below stay well under the limit, with
// at most two black and six white items.
void AddPatternItem(TStrokePattern& pattern, const TStrokeItem& item)
{
    if (pattern.count < TStrokePattern::kMaxItems)
        pattern.items[pattern.count++] = item;
}

namespace {

// The sharp items, leaving out white items above v (bSkipAbove) or below it (bSkipBelow).
void BuildAccidentalStrokePattern(int v, TStrokePattern& pattern, bool bSkipAbove, bool bSkipBelow)
{
    pattern.Clear();
    pattern.centre = v;
    // An odd position is a space, so one band centred on it must be dark. An even position is a
    // line, so the spaces above and below it are each tested, at a lower threshold.
    const bool odd = (v % 2) != 0;
    if (odd) {
        AddPatternItem(pattern, { v, 750, true });
    } else {
        AddPatternItem(pattern, { v - 1, 600, true });
        AddPatternItem(pattern, { v + 1, 600, true });
    }
    // White items keep their distance from v: for v = 3 they fall at -1 and 7 (limit 400) and at 9
    // (limit 350), for v = 4 at -1 and 9 (limit 350). Nearer spaces stay untested.
    for (int i = -1; i <= 9; i += 2) {
        const int d = std::abs(i - v);
        if ((bSkipAbove && i < v) || (bSkipBelow && i > v))
            continue;
        if (odd && d >= 4)
            AddPatternItem(pattern, { i, d == 4 ? 400 : 350, false });
        else if (!odd && d >= 5)
            AddPatternItem(pattern, { i, 350, false });
    }
}

} // namespace

void BuildSharpStrokePattern(int v, TStrokePattern& pattern)
{
    BuildAccidentalStrokePattern(v, pattern, false, false);
}

void BuildNaturalStrokePattern(int v, int nSide, bool bOneSided, TStrokePattern& pattern)
{
    BuildAccidentalStrokePattern(v, pattern, bOneSided && nSide == 0, bOneSided && nSide == 1);
}

// Each item votes for the first of the strips at x, x + 1 and x + 2 that satisfies it, so a
// slightly leaning stroke can match different items at different offsets. One item without a
// matching strip rejects the column; a pattern without items matches at x0.
int KeySignatureRecognizer::FindStroke(const CLocStave& stave, int x0, int w, const TStrokePattern& pattern)
{
    if (w < 1)
        return -1;
    for (int x = x0; x < x0 + w; ++x) {
        const TStaffLineSample lines = Lines(stave, x);
        int votes[3] = { 0, 0, 0 };
        bool matched = true;
        for (int k = 0; k < pattern.count && matched; ++k) {
            const TStrokeItem& item = pattern.items[k];
            const int top = lines.GetPositionY(item.position - 1);
            const int bottom = lines.GetPositionY(item.position + 1);
            const int h = bottom - top;
            matched = false;
            if (h <= 0)
                break;
            // The ink of the four columns the three strips cover, read at once where the band holds
            // them.
            int columns[4];
            const bool held = m_pInk->ColumnCounts(stave, x, 4, top, bottom, columns);
            for (int o = 0; o < 3; ++o) {
                const int ink
                    = held ? columns[o] + columns[o + 1] : BlackCount(stave, x + o, top, x + o + 2, bottom);
                // Per mille of two columns by h rows: 15 inked pixels in a band 10 rows high give
                // 750, just enough for the black item of an odd position.
                const int coverage = ink * 1000 / (2 * h);
                if (item.black ? coverage >= item.threshold : coverage <= item.threshold) {
                    ++votes[o];
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            continue;
        int best = 0;
        for (int o = 1; o < 3; ++o)
            if (votes[o] > votes[best])
                best = o;
        const int result = x + best;
        // A match moved past the window's last column ends the search; later columns are not
        // tried.
        return result <= x0 + w - 1 ? result : -1;
    }
    return -1;
}

int KeySignatureRecognizer::RefineStrokeX(const CLocStave& stave, int x, int nCentre)
{
    const TStaffLineSample lines = Lines(stave, x);
    const int top = lines.GetPositionY(nCentre - 3);
    const int bottom = lines.GetPositionY(nCentre + 3) + 1;
    int s[15];
    for (int i = 0; i < 15; ++i)
        s[i] = BlackCount(stave, x - 7 + i, top, x - 5 + i, bottom);
    // Climbs from the strip at x to the densest strip within three steps until it stays put. Ties
    // go to the leftmost strip, so each move gains ink or goes left at equal ink, and the loop
    // must end.
    int i = 7;
    for (;;) {
        int best = std::max(i - 3, 0);
        for (int j = best + 1; j <= std::min(i + 3, 14); ++j)
            if (s[j] > s[best])
                best = j;
        if (best == i)
            break;
        i = best;
    }
    int l = i;
    while (l > 0 && s[l - 1] == s[i])
        --l;
    int r = i;
    while (r < 14 && s[r + 1] == s[i])
        ++r;
    // The middle of the equal run, rounded up: l = 7 and r = 8 give x + 1. Fifteen equal strips,
    // blank ones included, give back x.
    return x - 7 + (l + r + 1) / 2;
}

void KeySignatureRecognizer::FindStrokePair(const CLocStave& stave, int x0, int w, const TStrokePattern& left,
    const TStrokePattern& right, TRectXYWH& leftStroke, TRectXYWH& rightStroke)
{
    leftStroke = TRectXYWH {};
    rightStroke = TRectXYWH {};
    const TStaffLineSample lines = Lines(stave, x0);
    const int t = lines.GetPositionY(left.centre - 3);
    const int b = lines.GetPositionY(left.centre + 3);
    const int e = FindStroke(stave, x0, w, left);
    if (e == -1)
        return;
    const int xl = RefineStrokeX(stave, e, left.centre);
    leftStroke = TRectXYWH { xl, t, 2, b - t + 1 };
    // The right stroke is sought from two fifths of a spacing to just under one spacing right of
    // the left one: sp = 20 gives f = 8 and the columns xl + 8 to xl + 19.
    const int sp = LineSpacing(stave);
    const int f = (2 * sp + 2) / 5;
    const int x2 = xl + f;
    const int w2 = sp - f;
    const int e2 = FindStroke(stave, x2, w2, right);
    if (e2 == -1)
        return;
    const int xr = RefineStrokeX(stave, e2, right.centre);
    // The refinement can move seven columns, even back towards the left stroke, so the window is
    // checked again.
    if (xr < x2 || xr > x2 + w2 - 1)
        return;
    rightStroke = TRectXYWH { xr, t, 2, b - t + 1 };
}

bool KeySignatureRecognizer::StrokesBalanced(const CLocStave& stave, const TRectXYWH& p, const TRectXYWH& q)
{
    const int a = BlackCount(stave, p);
    const int b = BlackCount(stave, q);
    const int larger = std::max(a, b);
    // Two strokes without ink are no strokes at all.
    if (larger == 0)
        return false;
    // Ink of 30 against 40 gives 750 and passes; 29 against 40 gives 725 and fails.
    return std::min(a, b) * 1000 / larger >= 750;
}

bool KeySignatureRecognizer::IsBandClear(
    const CLocStave& stave, const TRectXYWH& a, const TRectXYWH& b, int p, int nThreshold, int nMargin)
{
    const TStaffLineSample lines = Lines(stave, (a.x + b.x + 1) / 2);
    const int top = lines.GetPositionY(p - 1);
    const int bottom = lines.GetPositionY(p + 1) + 1;
    if (bottom <= top)
        return true;
    // The strips are two columns wide and start at every column, so they overlap. A margin that
    // leaves no column makes the band clear.
    for (int i = a.x + nMargin; i <= b.x + b.width - 1 - nMargin; ++i) {
        const int count = BlackCount(stave, i, top, i + 2, bottom);
        if (count != 0 && count * 1000 / (2 * (bottom - top)) > nThreshold)
            return false;
    }
    return true;
}

} // namespace qm
