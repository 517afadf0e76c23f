/*
 * Finds key signatures after a clef and the naturals that cancel an old key. FindKeySignature
 * walks the clef's sharp and flat positions separately, testing one accidental after another in a
 * window that follows the last box, and keeps the walk that found the key. CheckKeyCandidate lets
 * the walk drop what is really a time signature or a barline. FindCancellingNaturals starts from a
 * given list of strokes and matches pairs of them to the old key's positions. The remaining
 * functions keep sorted rectangle lists and clip boxes to the page.
 */
#include "recognition/detect/keysearch.h"
#include "recognition/detect/takenrects.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/detect/accidentaltests.h"
#include "recognition/detect/headerprofiles.h"
#include "recognition/detect/headerrecords.h"
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qm {
namespace {

// Positions as engraved: the seventh flat of the G and F clefs stands in the first space and
// below the staff (129, 127), where engravers write F; the alto clef's fifth sharp (A) stands in
// the second space (130), its octave above the staff is the alternative.
constexpr int kKeyGSharps[7] = { 136, 133, 137, 134, 131, 135, 132 };
constexpr int kKeyGFlats[7] = { 132, 135, 131, 134, 130, 133, 129 };
// The F clef positions are those of the G clef two lower, such as 134 for 136.
constexpr int kKeyFSharps[7] = { 134, 131, 135, 132, 129, 133, 130 };
constexpr int kKeyFFlats[7] = { 130, 133, 129, 132, 128, 131, 127 };
constexpr int kKeyC2Sharps[7] = { 133, 130, 134, 131, 135, 132, 136 };
constexpr int kKeyC2Flats[7] = { 129, 132, 128, 131, 134, 137, 133 };
constexpr int kKeyC3Sharps[7] = { 135, 132, 136, 133, 130, 134, 131 };
constexpr int kKeyC3Flats[7] = { 131, 134, 130, 133, 129, 132, 128 };
constexpr int kKeyC4Sharps[7] = { 130, 134, 131, 135, 132, 136, 133 };
constexpr int kKeyC4Flats[7] = { 133, 136, 132, 135, 131, 134, 130 };

// The page's line spacing unit and the staff height at the trace's first sample.
int KeyStaffHeight(const TStaffTrace& trace)
{
    const TStaffLineSample& s = trace.aSample[0];
    return TStaffTrace::BottomLineY(s) - TStaffTrace::TopLineY(s);
}

int KeyUnit(const CRecogPage& page)
{
    return std::max<int>(page.m_nUnit, 1);
}

// Tests the position in the record's window, then the octave alternative on the restored window.
int KeyTestWithAlternative(CRecogPage& page, int kind, TShortRect& record, int g, bool bAlternatives)
{
    // The test may change the record, so the window is kept for the second try.
    const TShortRect window = record;
    int score = TestKeyAccidental(page, kind, record, g);
    if (score > 0 || !bAlternatives)
        return score;
    int alt = 0;
    // An octave is seven positions, so 130 is tried again at 137 and 134 at 127; 131 to 133 have
    // no alternative.
    if (g <= 130)
        alt = g + 7;
    else if (g >= 134)
        alt = g - 7;
    if (alt == 0)
        return 0;
    record = window;
    score = TestKeyAccidental(page, kind, record, alt);
    if (score <= 0)
        record = window;
    return score;
}

// The staff lines at column x of the current staff.
TStaffLineSample KeyLinesAt(CRecogPage& page, int x)
{
    TStaffLineSample s {};
    s.nX = x;
    InterpolateCurrentStaff(&page.m_pStaffParams, s);
    return s;
}

// Row of the positions 126 .. 138 (the lines above and below the staff continue the outer spacing).
int KeyPositionRow(const TStaffLineSample& s, int g)
{
    const int y0 = s.anY[0];
    const int y4 = s.anY[4];
    // Outside the staff the nearest outer space sets the step: with lines at 100 and 110, position
    // 138 lies at 100 - 2 * 10 / 2 = 90.
    if (g > 136) {
        const int sp = s.anY[1] - y0;
        return y0 - (g - 136) * sp / 2;
    }
    if (g < 128) {
        const int sp = y4 - s.anY[3];
        return y4 + (128 - g) * sp / 2;
    }
    return RowOfPosition(s, g);
}

// A stroke as a half-open column range [s, e) counted from the left of its search box, with its
// top and bottom as page rows.
struct TKeyStroke
{
    int s = 0;
    int e = 0;
    int top = 0;
    int bottom = 0;
    bool Empty() const { return e <= s; }
};

} // namespace

// The result holds seven positions in the order the accidentals are written, or null for a clef
// code without a table, which callers take as "no key can be read".
const int* KeyPattern(int nClef, bool bFlats)
{
    switch (nClef) {
    case 1:
    case 7:
        return bFlats ? kKeyGFlats : kKeyGSharps;
    case 2:
    case 8:
        return bFlats ? kKeyFFlats : kKeyFSharps;
    case 3:
        return bFlats ? kKeyC2Flats : kKeyC2Sharps;
    case 4:
        return bFlats ? kKeyC3Flats : kKeyC3Sharps;
    case 5:
        return bFlats ? kKeyC4Flats : kKeyC4Sharps;
    default:
        return nullptr;
    }
}

// A score above 0 means the accidental was found; kinds other than flat and sharp score 0.
int TestKeyAccidental(CRecogPage& page, int nKind, TShortRect& record, int g)
{
    if (nKind == KEYACC_FLAT)
        return TestFlatAt(page, record, g);
    if (nKind == KEYACC_SHARP)
        return TestSharpAt(page, record, g);
    return 0;
}

int WalkKeyAccidentals(CRecogPage& page, TShortRect* rec, const int* pattern, bool bAlternatives,
    const TStaffTrace& trace, bool bLimit)
{
    const int D = KeyStaffHeight(trace);
    const int u = KeyUnit(page);
    const int pageRight = page.m_rle.GetWidth() - u;
    // The caller passes the kind in the top field of the first record, so it must be read before a
    // test writes a box there.
    const int kind = rec[0].top;
    int b = rec[0].left;
    // 2. The first window.
    int right = bLimit ? rec[0].left + (D + 1) / 2 + (D + 2) / 4 : rec[0].left + D;
    rec[0].right = std::int16_t(std::min(right, pageRight));
    // 4. The first accidental.
    if (KeyTestWithAlternative(page, kind, rec[0], pattern[0], bAlternatives) <= 0)
        return 0;
    // 5. Not a time signature or a barline.
    if (!bLimit) {
        // CheckKeyCandidate overwrites the rows of the rectangle it gets, so it works on a copy.
        TShortRect copy = rec[0];
        if (page.CheckKeyCandidate(copy, trace) != 0)
            return 0;
    }
    // 6. The walk, re-finding the first accidental in a narrower window.
    rec[0].left = std::int16_t(rec[0].left - u);
    rec[0].right = rec[0].left;
    rec[0].top = std::int16_t(kind);
    for (int i = 0;; ++i) {
        right = rec[i].right + (D + 2) / 4 + (D + 4) / 8;
        rec[i].right = std::int16_t(std::min(right, pageRight));
        // The index of the first failure is the number of accidentals found. The record at that
        // index is not part of the key.
        if (KeyTestWithAlternative(page, kind, rec[i], pattern[i], bAlternatives) <= 0)
            return i;
        // Accidentals of a key stand side by side: a box that ran on into the next accidental's
        // stem ends where that accidental begins.
        if (i > 0 && rec[i].left < rec[i - 1].right && rec[i].left > rec[i - 1].left)
            rec[i - 1].right = rec[i].left;
        // An accidental that starts more than a quarter staff height after the previous one may
        // already be a digit or a barline. If it is, the whole key is given up, not just this
        // accidental.
        if (rec[i].left > b + D / 4 && !bLimit) {
            TShortRect copy = rec[i];
            if (page.CheckKeyCandidate(copy, trace) != 0)
                return 0;
        }
        b = rec[i].left;
        if (i + 1 >= 7)
            return 7;
        // The next window starts empty at this box's right edge and carries the kind in its top
        // field again.
        rec[i + 1].Set(rec[i].right, kind, rec[i].right, 0);
    }
}

int CRecogPage::FindKeySignature(int nShift, int nClef, TShortRect* pRecords, const TStaffTrace& trace)
{
    CRecogPage& page = *this;
    const int* sharps = KeyPattern(nClef, false);
    const int* flats = KeyPattern(nClef, true);
    if (!sharps || !flats || !pRecords)
        return 0;
    const int u = KeyUnit(page);
    const TShortRect clef = pRecords[0];
    TShortRect S[8] {};
    TShortRect F[8] {};
    // Each walk gets its own records, since it overwrites them; the clef's record is replaced only
    // when a key is found.
    S[0].Set(clef.right, KEYACC_SHARP, clef.right, clef.bottom);
    F[0].Set(clef.right, KEYACC_FLAT, clef.right, clef.bottom);
    if (nShift) {
        if (nClef == 1)
            S[0].left = std::int16_t(clef.right - u);
        if (nClef == 1 || nClef == 7 || nClef == 4 || nClef == 5)
            F[0].left = std::int16_t(clef.right + u);
    }
    // Octave alternatives only on the C clefs.
    const bool alternatives = nClef >= 3 && nClef <= 5;
    // Without a shift the first window is narrower and the walk skips its checks against time
    // signatures and barlines.
    const bool limit = !nShift;
    int s = WalkKeyAccidentals(page, S, sharps, alternatives, trace, limit);
    int f = WalkKeyAccidentals(page, F, flats, alternatives, trace, limit);
    // When both walks succeed, the one that starts further left wins; flats must start at least
    // one unit before the sharps. Otherwise a later sign, read as the other kind, could replace
    // the key.
    if (s > 0 && f > 0) {
        if (F[0].left + u > S[0].left)
            f = 0;
        else
            s = 0;
    }
    if (s > f) {
        // All eight records are copied, so pRecords needs room for eight. Three sharps return
        // 0x103.
        std::copy(S, S + 8, pRecords);
        return s + KEY_SHARPS;
    }
    if (f > s) {
        std::copy(F, F + 8, pRecords);
        return f + KEY_FLATS;
    }
    return 0;
}

int FindCancellingNaturals(CRecogPage& page, int nClef, int nKey, TShortRect& B, const TStaffTrace& trace,
    const std::vector<TShortRect>& strokes)
{
    const int entryLeft = B.left;
    // A failure leaves B as a zero-width marker. Once B has taken over the first stroke, the
    // marker lies halfway between the entry position and that stroke: 100 and 120 give 110.
    const auto fail = [&]() {
        const int mid = (entryLeft + B.left) / 2;
        B.left = B.right = std::int16_t(mid);
        return 0;
    };
    const int n = nKey & 0xFF;
    const int u = KeyUnit(page);
    const TStaffLineSample lines = KeyLinesAt(page, B.right);
    const int y0 = lines.anY[0];
    const int y1 = lines.anY[1];
    const int y4 = lines.anY[4];
    const int D = y4 - y0;
    if (n <= 0 || D <= 0)
        return fail();
    // 1. The two strokes of the first natural.
    std::size_t k = 0;
    // This takes the first stroke beyond B, so the strokes must be sorted by their left edge.
    while (k < strokes.size() && strokes[k].left <= B.right)
        ++k;
    if (k + 1 >= strokes.size())
        return fail();
    const TShortRect A = strokes[k];
    TShortRect C = strokes[k + 1];
    // Naturals set close together join the first one's right stroke and the next one's left stroke
    // into one stroke of about twice the width: its left part, as wide as the left stroke, is this
    // natural's, running through the rows of the left stroke's lower part.
    if (C.Width() > A.Width() + u && C.Width() <= 2 * A.Width() + u) {
        int top = (A.top + 3 * A.bottom) / 4;
        int end = top;
        if (page.m_rle.GetRunInColumn(C.left + A.Width() / 2, top, end) == 0)
            C.Set(C.left, top, C.left + A.Width(), end);
    }
    if (A.left - B.right > 2 * (y4 - y1))
        return fail();
    B = A;
    const bool overlap = (A.top >= C.top && A.top < C.bottom) || (A.bottom >= C.top && A.bottom < C.bottom);
    const int maxWidth = 2 * (u + (u + 1) / 2);
    if (!overlap || std::abs(A.Width()) >= D / 2 || std::abs(C.left - A.right) >= D / 4
        || A.Width() > maxWidth || C.Width() > maxWidth)
        return fail();
    // The rows from the right stroke's top to the left stroke's bottom are the body of the
    // natural. For a staff height of 40 they must number 11 to 21, and the strokes' tops and
    // bottoms must each differ by at least one unit, which parallel strokes of equal height do
    // not.
    const int rise = std::abs(A.bottom - C.top);
    if (rise <= D / 4 || rise >= D / 2 + D / 16 || std::abs(C.top - A.top) < u
        || std::abs(C.bottom - A.bottom) < u)
        return fail();
    // 2. The natural's position.
    const int m = (C.top + A.bottom) / 2;
    if (y0 - m > D + (D + 4) / 8)
        return fail();
    int position = 138;
    int distance = std::abs(m - KeyPositionRow(lines, 138));
    for (int g = 137; g >= 126; --g) {
        const int d = std::abs(m - KeyPositionRow(lines, g));
        if (d < distance) {
            distance = d;
            position = g;
        }
    }
    // For a staff height of 40 neighbouring positions are about 5 rows apart, and a distance of 5
    // or more is refused as unclear.
    if (distance >= D / 8)
        return fail();
    // 3. Which accidental of the key it cancels.
    const int* pattern = KeyPattern(nClef, !(nKey & KEY_SHARPS));
    if (!pattern)
        return fail();
    // The naturals may cancel only the end of the key, so i can start past 0: with four sharps, a
    // first natural on the third one's position gives i = 2.
    int i = 0;
    while (i < std::min(n, 7) && pattern[i] != position)
        ++i;
    if (i >= std::min(n, 7))
        return fail();
    // 4.
    B.Set(A.left, A.top, C.right, C.bottom);
    const int firstLeft = B.left;
    int found = 1;
    // 5. The naturals of the later accidentals.
    const CRleImage& rle = page.m_rle;
    for (int j = i + 1; j < std::min(n, 7); ++j) {
        const TStaffLineSample at = KeyLinesAt(page, B.right);
        const int r = KeyPositionRow(at, pattern[j]);
        // The box reaches a little less than half the staff height up and down from the expected
        // row: 20 - 3 = 17 rows for a height of 40.
        const int half = D / 2 - (D + 8) / 16;
        TShortRect box;
        box.Set(B.right + 1, r, B.right + 1 + D / 2, r);
        page.InflateRectInPage(box, 0, half);
        const THeaderProfile p = HeaderProfile(rle, box, true);
        if (p.n <= 0)
            continue;
        const int midRow = (box.top + box.bottom) / 2;
        // The largest ink count above and below the middle row serves as the stroke's reach in
        // each direction.
        const auto strokeExtent = [&](TKeyStroke& st) {
            const THeaderProfile up
                = HeaderProfile(rle, box.left + st.s, box.top, box.left + st.e, midRow, true);
            const THeaderProfile lo
                = HeaderProfile(rle, box.left + st.s, midRow, box.left + st.e, box.bottom, true);
            st.top = midRow - up.nMax;
            st.bottom = midRow + lo.nMax;
        };
        TKeyStroke ls;
        int c = 0;
        while (c < p.n && p[c] <= D / 4)
            ++c;
        // The threshold climbs with the stroke to three quarters of its highest column: with a
        // start of 10 and a column of 32 it becomes 24, so a column of 20 ends the stroke there
        // instead of running on into the crossbars.
        int t = D / 4;
        ls.s = c;
        while (c < p.n && p[c] > t) {
            t = std::max(t, 3 * p[c] / 4);
            ++c;
        }
        ls.e = c;
        // The right stroke is searched with the left one's threshold less an eighth, at least a
        // quarter staff height: 24 becomes 21.
        int gth = t - (t + 4) / 8 > D / 4 ? t - (t + 4) / 8 : D / 4;
        const int gapThreshold = gth;
        TKeyStroke rs;
        c = ls.e + u / 2;
        while (c < p.n && p[c] <= gth)
            ++c;
        rs.s = c;
        while (c < p.n && p[c] > gth) {
            gth = std::max(gth, 3 * p[c] / 4);
            ++c;
        }
        rs.e = c;
        if (ls.Empty() || rs.Empty())
            continue;
        strokeExtent(ls);
        strokeExtent(rs);
        // The strokes must be near, narrow and overlapping, and the middle of the right one must
        // lie more than one unit lower than that of the left one.
        const bool natural = box.left + ls.s - B.right < D / 2 && rs.s - ls.e < D / 4
            && ls.e - ls.s < gapThreshold && rs.e - rs.s < gapThreshold && ls.bottom - rs.top > D / 4
            && rs.top + rs.bottom - ls.top - ls.bottom > 2 * u;
        if (!natural)
            continue;
        if (ls.bottom - rs.top < D / 2 + trace.nLineThickness / 2 && rs.top - ls.top >= u
            && rs.bottom - ls.bottom >= u) {
            ++found;
            B.Set(box.left + ls.s, ls.top, box.left + rs.e, rs.bottom);
        } else {
            // A doubtful pair is not counted, but the next search starts beyond it.
            B.right = std::int16_t(box.left + rs.e);
        }
    }
    // 6.
    B.left = std::int16_t(firstLeft);
    // More than half of the accidentals from i on must be matched, and then all of them count as
    // cancelled. In a key of five with i = 1, three naturals found return 4 and two return 0.
    return n - i < 2 * found ? n - i : 0;
}

// ---- The candidate check and the sorted rectangle list ----

int CRecogPage::CheckKeyCandidate(TShortRect& R, const TStaffTrace& trace)
{
    // Zero means nothing speaks against the accidental; any other value makes WalkKeyAccidentals
    // drop the key.
    const CRleImage& rle = m_rle;
    const int U = std::max<int>(m_nUnit, 1);
    const TStaffLineSample& s = trace.aSample[0];
    const int y1 = s.anY[0];
    const int y3 = s.anY[2];
    const int y5 = s.anY[4];
    const int H = y5 - y1;
    if (H <= 0)
        return 0;
    R.top = std::int16_t(y1 + 1);
    R.bottom = std::int16_t(y5 - 1);
    TShortRect M;
    // Three bands of equal size lie around the middle line and the two outer lines. For a staff
    // height of 40 each is 20 rows high and up to 7 columns wide, the outer two shifted by 20
    // rows.
    M.Set(R.left, y3 - ((H + 2) >> 2), std::min<int>(R.right, R.left + H / 4 - ((H + 8) >> 4)),
        y3 + ((H + 2) >> 2));
    const int h = M.Height();
    TShortRect A = M;
    A.Offset(0, -((H + 1) >> 1));
    TShortRect C = M;
    C.Offset(0, (H + 1) >> 1);
    const auto filled = [&](const TShortRect& band) { return h - CountEmptyRows(rle, band); };
    const int hA = filled(A);
    const int hM = filled(M);
    const int hC = filled(C);
    const THeaderProfile cA = HeaderProfile(rle, A, true);
    const THeaderProfile cM = HeaderProfile(rle, M, true);
    const THeaderProfile cC = HeaderProfile(rle, C, true);
    // 1. A pair of strokes in the middle band.
    if (h - hM <= U && hA < std::min(H / 4 - H / 16, cA.nMin + cA.nMean)
        && hC < std::min(H / 4 - H / 16, cC.nMin + cC.nMean)) {
        int t = (hM >> 1) + (hM >> 4);
        int c = 0;
        const auto run = [&](int& rs, int& re) {
            while (c < cM.n && cM[c] <= t)
                ++c;
            rs = c;
            while (c < cM.n && cM[c] > t) {
                t = std::max(t, cM[c] - cM[c] / 4);
                ++c;
            }
            re = c;
        };
        int s1 = 0;
        int e1 = 0;
        int s2 = 0;
        int e2 = 0;
        run(s1, e1);
        run(s2, e2);
        // The first stroke may be one and a half to two units wide, depending on the ink in the
        // outer bands.
        const int limit = std::clamp((cA.nMin + cC.nMin) / 2, U + U / 2, 2 * U);
        if (e1 - s1 <= 0 || e1 - s1 > limit || s2 <= e1 || (s2 < cM.n && e2 - s2 <= 0)
            || e2 - s2 > U + (U + 1) / 2)
            return 4;
    }
    // 2. Digits.
    if (h - hM < U && hA >= (h - U + 1) / 2 && hA <= (h + 2 * U + 1) / 2 && hC >= (h - U + 1) / 2
        && hC <= (h + 2 * U + 1) / 2) {
        int numerator = 0;
        int denominator = 0;
        std::vector<std::int16_t> buffer(std::size_t(4 * (R.Width() + R.Height()) + 64));
        TShortRect digits = R;
        if (ReadTimeSignatureDigits(digits, numerator, denominator, buffer.data(), int(buffer.size())))
            return numerator * 256 + denominator;
        return 0;
    }
    // 3. A barline.
    TShortRect Bb;
    // The band is widened by an eighth of the staff height on every side: for a height of 40 it
    // covers 15 rows above and below the middle line.
    Bb.Set(M.left - ((H + 4) >> 3), y3 - ((H + 4) >> 3) - ((H + 2) >> 2), M.right + ((H + 4) >> 3),
        y3 + ((H + 4) >> 3) + ((H + 2) >> 2));
    const THeaderProfile b = HeaderProfile(rle, Bb, true);
    if (b.n <= 0)
        return 0;
    const int bh = b.rect.Height();
    const auto halfRun = [&](int from, int& x, int& e, int& peak) {
        int c = from;
        while (c < b.n && b[c] < H / 2)
            ++c;
        x = c;
        peak = 0;
        while (c < b.n && b[c] >= H / 2)
            peak = std::max(peak, b[c++]);
        e = c;
    };
    int x1 = 0;
    int e1 = 0;
    int p1 = 0;
    int x2 = 0;
    int e2 = 0;
    int p2 = 0;
    halfRun(0, x1, e1, p1);
    halfRun(e1 + U, x2, e2, p2);
    if (e1 - x1 > 0 && e1 - x1 < 2 * U && bh - b.nMax < ((H + 16) >> 5)) {
        const int close = (H + 8) >> 4;
        // Two strokes of nearly the same height that both fill the band look like the stems of a
        // sharp, so they do not count as a barline here.
        const bool twin = e2 - x2 > 0 && e2 - x2 < 2 * U && std::abs(p1 - p2) < close
            && std::abs(p1 - bh) < close && std::abs(p2 - bh) < close;
        // A sharp's stem standing on the middle line can fill the band as well; a barline
        // crosses the whole staff.
        const int strokeX = b.rect.left + (x1 + e1) / 2;
        const TStaffLineSample at = KeyLinesAt(*this, strokeX);
        // The stroke's columns are measured again over the full staff: at a staff height of 40,
        // one column needs ink in 35 rows to count as a barline.
        const THeaderProfile across
            = HeaderProfile(rle, b.rect.left + x1, at.anY[0], b.rect.left + e1, at.anY[4] + 1, true);
        const int staffHeight = at.anY[4] - at.anY[0];
        if (!twin && across.nMax >= staffHeight - staffHeight / 8)
            return 2;
    }
    int X = 0;
    // Strokes spread over more than about 5/16 of the staff height are judged around the middle of
    // the band, a single one around its highest columns.
    if (e2 - x1 > (H >> 4) + (H >> 2) && e2 > x1) {
        X = (b.rect.left + b.rect.right) / 2;
    } else {
        int c = 0;
        while (c < b.n && b[c] != b.nMax)
            ++c;
        int e = c;
        while (e < b.n && b[e] == b.nMax)
            ++e;
        X = b.rect.left + (c + e) / 2;
    }
    const int wx = ((H + 2) >> 2) + ((H + 16) >> 5);
    const int wy = ((H + 4) >> 3) + ((H + 8) >> 4);
    TShortRect B2;
    B2.Set(X - wx, y3 - wy, X + wx, y3 + wy);
    const THeaderProfile b2 = HeaderProfile(rle, B2, true);
    if (b2.n <= 0)
        return 0;
    const int h2 = b2.rect.Height();
    // The strictest of three limits applies: for 16 rows, a maximum of 14 and a mean of 8 they are
    // 8, 7 and 11, so 11 is used.
    const int t0 = std::max({ h2 - h2 / 2, b2.nMax - b2.nMax / 2, (b2.nMean + b2.nMax) / 2 });
    const auto thickRun = [&](int from, int& rs, int& re) {
        int t = t0;
        int c = from;
        while (c < b2.n && b2[c] <= t)
            ++c;
        rs = c;
        while (c < b2.n && b2[c] > t) {
            t = std::max(t, b2[c] - b2[c + 4] / 8);
            ++c;
        }
        re = c;
    };
    int s1 = 0;
    int f1 = 0;
    int s2 = 0;
    int f2 = 0;
    thickRun(0, s1, f1);
    thickRun(f1 + U, s2, f2);
    const int w1 = f1 - s1;
    const int w2 = f2 - s2;
    // A thick stroke followed by a thin one, at least one unit apart, is a barline too. With a
    // unit of 4 the first is 7 columns or wider, the second at most 6, and they differ by at least
    // 4.
    if (w1 > 0 && w2 > 0 && std::abs(w1 - w2) >= U && w1 > U + (U + 1) / 2 && w2 <= U + (U + 1) / 2
        && s2 - f1 >= U)
        return 2;
    return 0;
}

int CRecogPage::InsertCandidateSorted(const TShortRect& entry, std::int16_t* pList)
{
    if (!pList)
        return 0;
    // A list whose end index lies before the first entry (an all-zero array) is empty: inserting
    // at that index would overwrite the list's own header.
    const int end = std::max(int(pList[0]), kTakenRectFirst);
    // A list without room for four more shorts is left unchanged, and the result is 0.
    if (end > kTakenRectListSize - 4)
        return 0;
    int i = end;
    while (i - 4 >= kTakenRectFirst) {
        const std::int16_t* p = pList + i - 4;
        // Entries are ordered by left edge, then by top. Those that sort after the new one, or
        // equal to it, move up by one entry, so a duplicate ends up before the earlier one.
        if (p[0] > entry.left || (p[0] == entry.left && p[1] >= entry.top)) {
            std::memcpy(pList + i, p, 4 * sizeof(std::int16_t));
            i -= 4;
        } else {
            break;
        }
    }
    pList[i] = entry.left;
    pList[i + 1] = entry.top;
    pList[i + 2] = entry.right;
    pList[i + 3] = entry.bottom;
    pList[0] = std::int16_t(end + 4);
    // Slot 1 tells the caller where the new entry was placed.
    pList[1] = std::int16_t(i);
    return 1;
}

int AddTakenRect(const TShortRect& rect, std::int16_t* pList)
{
    return CRecogPage::InsertCandidateSorted(rect, pList);
}

void CRecogPage::InflateRectInPage(TShortRect& rect, int dx, int dy) const
{
    rect.Set(std::max(rect.left - dx, 0), std::max(rect.top - dy, 0), std::min(rect.right + dx, PageWidth()),
        std::min(rect.bottom + dy, PageHeight()));
}

bool NaturalsCancelKey(int nNewKey, int nNaturals, int nOldKey)
{
    if (nNaturals <= 0)
        return false;
    const int nOldCount = nOldKey & 0xFF;
    // When the kind changes or no key follows, the naturals must cancel the whole old key: four
    // sharps need four naturals before two flats. Within the same kind fewer are enough, as when
    // four sharps become two.
    return (nNewKey & 0xFF00) != (nOldKey & 0xFF00) ? nNaturals == nOldCount : nNaturals <= nOldCount;
}

} // namespace qm
