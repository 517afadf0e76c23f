// Time signatures at a header column: a sign per staff (a C, a crossed C or two stacked digits)
// right of the header, voted per system, and the header change after a barline.
#include "recognition/analysis/accidentals.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/headerprofiles.h"
#include "recognition/detect/headerrecords.h"
#include "recognition/detect/keysearch.h"
#include "recognition/locate/dynamicletters.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cstdlib>

namespace qm {
namespace {

// The longest unbroken run of ink down any column of the mask.
int LongestUprightRun(const TInkMask& mask)
{
    int longest = 0;
    for (int x = 0; x < mask.width; ++x) {
        for (int y = 0, run = 0; y < mask.height; ++y) {
            run = mask.At(x, y) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// Whether white space follows the last accidental of a key, as an engraved key signature keeps
// before what comes next: no column of the half space beyond a quarter space right of its box
// holds ink longer than a staff line's across its rows. A note's accidental has its head there; a rest, head
// or flag misread as an accidental has its dot, its other half or the next symbol there.
bool SpaceAfterAccidental(const CRleImage& image, const TShortRect& accidental, int space)
{
    if (space <= 0 || accidental.right <= accidental.left)
        return false;
    // The box found may fall a few pixels short of the accidental's ink.
    const int left = accidental.right + 1 + space / 4;
    const CRect window(left, accidental.top, left + space / 2, accidental.bottom + 1);
    return LongestUprightRun(CutInkMask(image, window)) <= std::max(space / 5, 2);
}

// Whether an accidental's box holds the long upright stroke of a sharp or a flat: a column inked
// over a space and a half without a break. The zigzag of a quarter rest or the bowl of a head
// read as an accidental holds none.
bool UprightStrokeIn(const CRleImage& image, const TShortRect& accidental, int space)
{
    if (space <= 0 || accidental.right <= accidental.left)
        return false;
    const CRect window(accidental.left - space / 4, accidental.top - space, accidental.right + 1 + space / 4,
        accidental.bottom + space + 1);
    return 2 * LongestUprightRun(CutInkMask(image, window)) >= 3 * space;
}

constexpr int kTimeVoteEntries = 20;
constexpr int kTimeSystemMarks = 100;

TStaffLineSample TimeLinesAt(CRecogPage& page, int x)
{
    TStaffLineSample s {};
    s.nX = x;
    InterpolateCurrentStaff(&page.m_pStaffParams, s);
    return s;
}

// Middle of space i (1 .. 4) of the lines.
int TimeSpaceMid(const TStaffLineSample& s, int i)
{
    return (s.anY[i - 1] + s.anY[i] + 1) >> 1;
}

// The index 1 .. 19 with the largest count, the higher index on ties.
int TimeVoteWinner(const int* votes)
{
    int best = kTimeVoteEntries - 1;
    for (int i = kTimeVoteEntries - 1; i >= 1; --i)
        if (votes[i] > votes[best])
            best = i;
    return best;
}

int FiguresOf(int number)
{
    return number >= 10 ? 2 : 1;
}

} // namespace

bool FitsAfterBarline(int code, const TShortRect& sign, int headerEnd, int space)
{
    const int numerator = (code >> 8) & 0xFF;
    if (numerator == 0 || space <= 0)
        return true;
    const int figures = std::max(FiguresOf(numerator), FiguresOf(code & 0xFF));
    return sign.left - headerEnd <= 3 * space && sign.right - sign.left <= 3 * space * figures;
}

bool VoteTimeSignature(const std::int16_t* pCodes, int n, TTimeVote& vote)
{
    int numerators[kTimeVoteEntries] = {};
    int denominators[kTimeVoteEntries] = {};
    int singles[kTimeVoteEntries] = {};
    for (int g = 0; g < n; ++g) {
        const int code = std::uint16_t(pCodes[g]);
        const int hi = code >> 8;
        const int lo = code & 0xFF;
        if (hi != 0) {
            if (hi < kTimeVoteEntries)
                ++numerators[hi];
            if (lo < kTimeVoteEntries)
                ++denominators[lo];
        } else if (lo < kTimeVoteEntries) {
            ++singles[lo];
        }
    }
    int m = TimeVoteWinner(numerators);
    int l = TimeVoteWinner(denominators);
    const int o = TimeVoteWinner(singles);
    // A 3 tied with an 8 or 9 wins: a 3 misread as 8 is more likely than the reverse.
    if ((m == 8 || m == 9) && numerators[3] == numerators[m])
        m = 3;
    if ((l == 8 || l == 9) && denominators[3] == denominators[l])
        l = 3;
    vote.nNumerator = m;
    vote.nDenominator = l;
    vote.nSingle = o;
    vote.bSingle = singles[o] > numerators[m] || singles[o] > denominators[l];
    if (vote.bSingle)
        return singles[o] >= 1 && singles[o] >= (n + 1) / 2;
    const int bound = std::min(std::max(n, 1), 2);
    const int sum = numerators[m] + denominators[l];
    return numerators[m] >= 1 && denominators[l] >= 1 && (m == 8 ? sum > bound : sum >= bound);
}

std::vector<int> CRecogPage::HeaderSystemSizes(int nFirstStaff) const
{
    std::vector<int> sizes;
    if (CPageScoreBuilder* pBuilder = GetPageJob()) {
        for (bool ok = pBuilder->SetSystemCursor(0, 0); ok; ok = pBuilder->SetSystemCursor(0, 0x7FFF))
            sizes.push_back(pBuilder->GetCursorStaffCount(0));
        pBuilder->ResetCursor(0);
        if (!sizes.empty())
            return sizes;
    }
    const int n = m_pStaffParams ? m_pStaffParams->StaffCount() : 0;
    int size = 0;
    for (int i = std::max(nFirstStaff, 0); i < n; ++i) {
        ++size;
        if (!(m_pStaffParams->aStaff[i].nLeftFlags & STAFF_JOINED_NEXT)) {
            sizes.push_back(size);
            size = 0;
        }
    }
    if (size > 0)
        sizes.push_back(size);
    return sizes;
}

int CRecogPage::DetectTimeSignatures(int /*nCursor*/, TStaffHeaderRects* pRects, const std::int16_t* pKeys,
    std::int16_t* pTimes, int nStaves, bool bAfterBarline)
{
    if (!m_pStaffParams || !pRects || !pKeys || !pTimes)
        return 1;
    const int U = std::max<int>(m_nUnit, 1);
    const int tableStaves = m_pStaffParams->StaffCount();
    int first = 0;
    for (const int size : HeaderSystemSizes()) {
        const int end = std::min({ first + size, nStaves, tableStaves });
        const int n = end - first;
        if (n <= 0)
            break;
        // 1. A sign per staff.
        bool marks[kTimeSystemMarks] = {};
        const auto keySlot = [&](int g) {
            const int k0 = pKeys[g] & 0xFF;
            return k0 >= 8 ? 0 : k0;
        };
        for (int g = first; g < end; ++g) {
            TShortRect* a = pRects[g].a;
            // A staff without a header at the column (fewer barlines, or the barline at its start
            // whose header is the staff's opening one) is not searched: from there the search
            // would read the staff's clef as digits.
            if (a[0] == TShortRect {}) {
                pTimes[g] = 0;
                continue;
            }
            m_pStaffParams->SetCurrent(g);
            const int k0 = keySlot(g);
            a[8] = a[k0];
            int code = FindTimeSignature(a[8], m_pStaffParams->aStaff[g]);
            // The digit search reaches two staff heights past the header: inside a staff that
            // takes in the notes after the barline, whose clusters of seconds and beamed groups
            // can read as figures and would then cost those notes their stems.
            if (bAfterBarline
                && !FitsAfterBarline(code, a[8], a[k0].right, m_pStaffParams->aStaff[g].nSpacing & 0xFFFF))
                code = 0;
            pTimes[g] = std::int16_t(code);
            if (code == 0)
                a[8] = a[k0];
            if (g - first < kTimeSystemMarks)
                marks[g - first] = std::int16_t(code) > 0;
        }
        // 2-5. The vote over the system's first hundred staves.
        TTimeVote vote;
        const bool accepted = VoteTimeSignature(pTimes + first, std::min(n, kTimeSystemMarks), vote);
        const bool single = vote.bSingle;
        const int m = vote.nNumerator;
        const int l = vote.nDenominator;
        const int o = vote.nSingle;
        if (!accepted) {
            for (int g = first; g < end; ++g)
                pTimes[g] = 0;
        } else if (single && (o == TIME_ALLA_BREVE || o == TIME_COMMON)) {
            // 6. Both C signs are checked on every staff.
            bool any = false;
            TShortRect R {};
            for (int g = first; g < end; ++g) {
                if (g - first >= kTimeSystemMarks || !marks[g - first])
                    continue;
                R = any ? UnionShortRect(R, pRects[g].a[8]) : pRects[g].a[8];
                any = true;
            }
            if (any) {
                InflateRectInPage(R, 2 * U, 0);
                for (int g = first; g < end; ++g) {
                    m_pStaffParams->SetCurrent(g);
                    const TStaffLineSample lines = TimeLinesAt(*this, R.left);
                    TShortRect V = R;
                    V.top = std::int16_t(lines.anY[0]);
                    V.bottom = std::int16_t(lines.anY[4]);
                    InflateRectInPage(V, 0, 2 * U);
                    const int ok
                        = o == TIME_ALLA_BREVE ? VerifyAllaBreve(V, lines) : VerifyCommonTime(V, lines);
                    if (!ok)
                        pTimes[g] = 0;
                }
            }
        }
        // 7. Too few signs: the header ends after the key.
        int E = 0;
        for (int g = first; g < end; ++g)
            E += pTimes[g] != 0 ? 1 : 0;
        if (4 * E < n) {
            for (int g = first; g < end; ++g) {
                TShortRect* a = pRects[g].a;
                const int k0 = keySlot(g);
                // Negative: no key at the column. Naturals alone (a negative key) end at the
                // header's start slot, which then holds them.
                const int x = pKeys[g] != 0 ? a[k0].right : -a[0].right;
                a[8].left = a[8].right = std::int16_t(x);
            }
        } else {
            // 8. Report, the staves without a sign at the signs' place.
            int ref = -1;
            for (int g = first; g < end && ref < 0; ++g)
                if (g - first < kTimeSystemMarks && marks[g - first])
                    ref = g;
            for (int g = first; g < end; ++g) {
                TShortRect& s8 = pRects[g].a[8];
                const bool marked = g - first < kTimeSystemMarks && marks[g - first];
                if (!marked && ref >= 0) {
                    s8.left = pRects[ref].a[8].left;
                    s8.right = pRects[ref].a[8].right;
                }
                const CRect box(s8.left, s8.top, s8.right, s8.bottom);
                if (!single)
                    m_locPage.m_mgrTimeSign.AddTracedPart(g == first, g, box, m, l);
                else if (o == TIME_ALLA_BREVE || o == TIME_COMMON)
                    m_locPage.m_mgrTimeSign.AddTracedPart(g == first, g, box, 0, o);
            }
        }
        first = end;
    }
    return 1;
}

int CRecogPage::HasBarlineStroke(const TShortRect& L, const TStaffTrace& trace)
{
    const int U = std::max<int>(m_nUnit, 1);
    const TStaffLineSample& s = trace.aSample[0];
    const int H = TStaffTrace::BottomLineY(s) - TStaffTrace::TopLineY(s);
    const THeaderProfile p = HeaderProfile(m_rle, L.left - U, L.top, L.right + U, L.bottom, true);
    if (p.nMax <= H - H / 8)
        return 1028;
    int c = 0;
    const auto run = [&](int& width, int& peak) {
        while (c < p.n && p[c] <= p.nMean)
            ++c;
        const int start = c;
        peak = 0;
        while (c < p.n && p[c] > p.nMean)
            peak = std::max(peak, p[c++]);
        width = c - start;
    };
    int w1 = 0;
    int f = 0;
    int w2 = 0;
    int g = 0;
    run(w1, f);
    run(w2, g);
    const bool fTall = 4 * f > 3 * p.nMax;
    const bool gTall = 4 * g > 3 * p.nMax;
    if ((w1 < U && w2 == 0 && fTall) || (w2 > 0 && 2 * w2 < 3 * U && fTall && gTall))
        return 0;
    return 1028;
}

int CRecogPage::VerifyCommonTime(const TShortRect& R, const TStaffLineSample& lines)
{
    const int U = std::max<int>(m_nUnit, 1);
    const int y1 = lines.anY[0];
    const int y2 = lines.anY[1];
    const int y3 = lines.anY[2];
    const int y4 = lines.anY[3];
    const int y5 = lines.anY[4];
    const int S = y5 - y1;
    const int b = (S + 8) >> 4;
    const auto rows = [&](int l, int t, int r, int bo) { return HeaderProfile(m_rle, l, t, r, bo, false); };
    const auto cols = [&](int l, int t, int r, int bo) { return HeaderProfile(m_rle, l, t, r, bo, true); };
    if (rows(R.left, y1 + b, R.right, y2 - b).nMean != 0) {
        const int up = (U + 2) >> 2;
        if (rows(R.left, y1 + b - up, R.right, y2 - b - up).nMean != 0)
            return 0;
    }
    const THeaderProfile c2 = cols(R.left, y1 + ((S + 4) >> 3), R.right, y2);
    if (c2.nMax > c2.nMean + 4)
        return 0;
    if (rows(R.left, y4 + b, R.right, y5 - b).nMean != 0)
        return 0;
    const THeaderProfile c4 = cols(R.left, y4, R.right, y5 - ((S + 4) >> 3));
    if (c4.nMax > c4.nMean + 4)
        return 0;
    if (rows(R.left, y2 + b, R.right, y4 - b).nMean < b)
        return 0;
    const int centre = (R.left + R.right) / 2;
    const THeaderProfile c6 = cols(centre, y3 + b, R.right, y4);
    if (c6.nMax < c6.nMean + 2)
        return 0;
    const THeaderProfile upper = rows(R.left, y2, centre, y3);
    const THeaderProfile lower = rows(R.left, y3, centre, y4);
    if (upper.n <= 0 || lower.n <= 0 || upper.nMin <= 0 || lower.nMin <= 0)
        return 0;
    return 1;
}

int CRecogPage::VerifyAllaBreve(const TShortRect& R, const TStaffLineSample& lines)
{
    const int U = std::max<int>(m_nUnit, 1);
    const int y1 = lines.anY[0];
    const int y3 = lines.anY[2];
    const int y4 = lines.anY[3];
    const int y5 = lines.anY[4];
    const int S = y5 - y1;
    const THeaderProfile p = HeaderProfile(m_rle, R, true);
    if (p.n <= 0 || p.nMax < y4 - y1)
        return 0;
    int o = 0;
    while (o < p.n && p[o] != p.nMax)
        ++o;
    int n = 0;
    while (o + n < p.n && p[o + n] == p.nMax)
        ++n;
    bool leftPart = false;
    for (int i = 0; i < o; ++i)
        leftPart = leftPart || p[i] >= (S + 4) >> 2;
    if (!leftPart)
        return 0;
    const int v = (U + 1) >> 1;
    const int lo = (S + 8) >> 4;
    const int hi = lo + ((S + 1) >> 1);
    for (int half = 0; half < 2; ++half) {
        const THeaderProfile q = half == 0
            ? HeaderProfile(m_rle, R.left, y1 - ((S + 4) >> 3), R.right, y3, true)
            : HeaderProfile(m_rle, R.left, y3, R.right, y5 + ((S + 4) >> 3), true);
        if (q.n <= 0 || q.nMax < lo || q.nMax > hi)
            return 0;
        int j = 0;
        while (j < q.n && q[j] != q.nMax)
            ++j;
        int l = 0;
        while (j + l < q.n && q[j + l] == q.nMax)
            ++l;
        const int reach = o + std::max(n, v);
        const bool touches = (j >= o && j <= reach) || (j + std::max(l, v) >= o && j + l <= reach);
        if (!touches)
            return 0;
    }
    return 1;
}

int CRecogPage::FindTimeSignature(TShortRect& R, const TStaffTrace& trace)
{
    const CRleImage& rle = m_rle;
    const int U = std::max<int>(m_nUnit, 1);
    const int W = m_rle.GetWidth();
    const TStaffLineSample& first = trace.aSample[0];
    const int H = TStaffTrace::BottomLineY(first) - TStaffTrace::TopLineY(first);
    if (H < 8)
        return 0;
    const TShortRect input = R;
    const int areaLeft = input.right + 2 * U;
    const int areaRight = std::min(input.right + 2 * H, W - U);
    const int hh = (H + 8) >> 4;
    // A. The first structure.
    const TStaffLineSample L0 = TimeLinesAt(*this, R.left);
    R.Set(areaLeft, L0.anY[1], areaRight, L0.anY[3]);
    const THeaderProfile p1 = HeaderProfile(rle, R, true);
    TStaffLineSample L1 = L0;
    bool structure = p1.n > 0 && p1.nMax > 0;
    int g = R.right;
    int u = g;
    int t = 0;
    THeaderProfile p2;
    if (structure) {
        int k = 0;
        while (k < p1.n && p1[k] <= p1.nMax - p1.nMax / 4)
            ++k;
        g = p1.rect.left + k;
        R.left = std::int16_t(std::max<int>(R.left, g - H / 4));
        R.right = std::int16_t(g + H / 2);
        L1 = TimeLinesAt(*this, R.left);
        R.top = std::int16_t(L1.anY[1]);
        R.bottom = std::int16_t(L1.anY[3]);
        p2 = HeaderProfile(rle, R, true);
        const auto at = [&](int x) { return p2[x - p2.rect.left]; };
        const int v = at(g);
        t = v + 1 < p2.nMax - p2.nMax / 4 ? v + 1 : p2.nMax - p2.nMax / 4;
        u = g;
        while (u < p2.rect.right && at(u) > t) {
            t = std::max(t, at(u) - at(u) / 4);
            ++u;
        }
        structure = p2.n > 0;
    }
    bool tryCommon = structure;
    if (structure) {
        // B. A tall stroke: a crossed C or a barline.
        TShortRect Q = R;
        InflateRectInPage(Q, 0, (H + 4) >> 3);
        const THeaderProfile q = HeaderProfile(rle, Q, true);
        const int qh = q.rect.Height();
        const int C = q.nMax;
        if (q.n > 0 && C >= qh - H / 8) {
            int c = 0;
            while (c < q.n && q[c] != C)
                ++c;
            int th = C / 2;
            int O = c;
            while (O > 0 && q[O - 1] >= th) {
                --O;
                th = std::max(th, q[O] - q[O] / 4);
            }
            th = C / 2;
            int G = c;
            while (G < q.n && q[G] >= th) {
                th = std::max(th, q[G] - q[G] / 4);
                ++G;
            }
            O += q.rect.left;
            G += q.rect.left;
            if (u < O && G - O < 2 * U) {
                int x = G + U / 2 - q.rect.left;
                while (x < q.n && q[x] < H / 4)
                    ++x;
                const int G2 = x;
                int th2 = H / 4;
                while (x < q.n && q[x] >= th2) {
                    th2 = std::max(th2, q[x] - q[x] / 4);
                    ++x;
                }
                const int K = x;
                if (G2 < K) {
                    R.Set(g, Q.top, q.rect.left + K, Q.bottom);
                    const auto band
                        = [&](int y) { return HeaderProfile(rle, R.left, y - hh, R.right, y + hh, false); };
                    const THeaderProfile b1 = band(TimeSpaceMid(L1, 1));
                    const THeaderProfile b4 = band(TimeSpaceMid(L1, 4));
                    const int lim = U + (U + 1) / 2;
                    if (b1.nMin < lim && b1.nMean < lim && b4.nMin < lim && b4.nMean < lim) {
                        const THeaderProfile open = HeaderProfile(
                            rle, q.rect.left + G2, first.anY[1], R.right, first.anY[3], false);
                        if (open.n > 0 && open.nMin == 0)
                            return TIME_ALLA_BREVE;
                    }
                }
            }
            if (C >= qh - H / 16)
                tryCommon = false; // a barline
        }
    }
    if (tryCommon) {
        // C. The common-time shape: a gap after the first structure, then its closing run.
        const auto at = [&](int x) { return p2[x - p2.rect.left]; };
        int j = u + U / 2;
        while (j < p2.rect.right && at(j) <= t) {
            t = std::min(t, 2 * at(j));
            ++j;
        }
        int l = j;
        while (l < p2.rect.right && at(l) > t)
            ++l;
        bool ok = u - g > 0 && l - j > 0 && j - u > 0 && j - u <= (H + 2) >> 2 && l - g <= (H + 1) >> 1;
        if (ok) {
            R.left = std::int16_t(g);
            R.right = std::int16_t(l);
            const auto band = [&](int y, int dl, int dr) {
                return HeaderProfile(rle, R.left - dl, y - hh, R.right + dr, y + hh, false);
            };
            const THeaderProfile b1 = band(TimeSpaceMid(L1, 1), U, U);
            const THeaderProfile b4 = band(TimeSpaceMid(L1, 4), U, U);
            ok = b1.n > 0 && b4.n > 0 && b1.nMin == 0 && b4.nMin == 0 && b1.nMean < U && b4.nMean < U;
            if (ok) {
                const THeaderProfile b2 = band(TimeSpaceMid(L1, 2), U, U);
                const THeaderProfile b3 = band(TimeSpaceMid(L1, 3), U, U);
                ok = b2.nMin > U && b2.nMean > U && b3.nMin > U && b3.nMean > U;
            }
            if (ok) {
                const int m2 = TimeSpaceMid(L1, 2);
                const int m3 = TimeSpaceMid(L1, 3);
                const THeaderProfile s2
                    = HeaderProfile(rle, R.left - U, m2 - hh, R.left + 2 * U, m2 + hh, true);
                const THeaderProfile s3
                    = HeaderProfile(rle, R.left - 2 * U, m3 - hh, R.left + 3 * U, m3 + hh, false);
                const int X = s3.rect.Height() / 2;
                if (s2.nMax > X && s3.nMax > X) {
                    const THeaderProfile open
                        = HeaderProfile(rle, R.right - 2 * U, L1.anY[1], R.right + U, L1.anY[3], false);
                    if (open.n > 0 && open.nMin == 0)
                        return TIME_COMMON;
                } else {
                    const THeaderProfile r2
                        = HeaderProfile(rle, R.right - 2 * U, m2 - hh, R.right + U, m2 + hh, false);
                    const THeaderProfile r3
                        = HeaderProfile(rle, R.right - 2 * U, m3 - hh, R.right + U, m3 + hh, false);
                    if (r3.nMax < r2.nMax && r3.nMean < r2.nMean)
                        return TIME_COMMON;
                }
            }
        }
    }
    // D. Two stacked digits.
    R = input;
    const int y1 = L1.anY[0];
    const int y3 = L1.anY[2];
    const int y5 = L1.anY[4];
    const THeaderProfile upper = HeaderProfile(rle, areaLeft, y1, areaRight, y3, true);
    const THeaderProfile lower = HeaderProfile(rle, areaLeft, y3, areaRight, y5, true);
    if (upper.n <= 0 || lower.n <= 0)
        return 0;
    const int h = H / 4;
    struct TRun
    {
        int s;
        int e;
    };
    const auto nextRun = [&](const THeaderProfile& p, int from) {
        int c = std::max(from, 0);
        while (c < p.n && p[c] <= h)
            ++c;
        TRun r { c, c };
        while (c < p.n && p[c] > h)
            ++c;
        r.e = c;
        return r;
    };
    TRun up = nextRun(upper, 0);
    TRun lo = nextRun(lower, 0);
    while (up.s < upper.n && lo.s < lower.n) {
        if (std::abs(up.s - lo.s) < H / 4) {
            // a. The digit column.
            const int centre = areaLeft + (up.s + lo.s) / 2;
            TShortRect L;
            L.Set(std::max(areaLeft, centre - H / 4), y1, areaLeft + (up.e + lo.e) / 2 + H / 2, y5);
            const THeaderProfile lp = HeaderProfile(rle, L, true);
            if (lp.n > 0) {
                const int w = std::max(3 * lp.nMin / 2, (lp.nMin + lp.nMean) / 2);
                int Y = centre - lp.rect.left;
                int V = Y;
                while (Y > 0 && lp[Y - 1] > w)
                    --Y;
                while (V < lp.n && lp[V] > w)
                    ++V;
                // b. A narrow first part: look for the second digit of a pair.
                if (V - Y < H / 4) {
                    int c = V;
                    while (c < lp.n && c - V < 3 * U && lp[c] <= w)
                        ++c;
                    const int s = c;
                    while (c < lp.n && lp[c] > w)
                        ++c;
                    V = (c - s >= H / 8 && c < V + 5 * U) ? c : V + 3 * U;
                }
                if (V - Y >= H / 8) {
                    const int x0 = lp.rect.left + Y;
                    int x1 = lp.rect.left + V;
                    // c. Empty rows above and below, every space crossed.
                    bool pass = true;
                    // Some fonts draw figures that stand up to a space out of the staff, a
                    // hand-drawn 4's stem up to two spaces under it: the first empty row out from
                    // each outer line is looked for up to three eighths of the staff above and half
                    // the staff below, and the figures are read to it. (A treble clef reaches
                    // further above.)
                    int inkTop = y1;
                    int inkBottom = y5;
                    for (const int side : { -1, 1 }) {
                        const int reach = side < 0 ? (3 * H + 4) / 8 + hh : (H + 1) / 2 + hh;
                        const int edge = side < 0 ? y1 : y5;
                        const THeaderProfile rows = side < 0
                            ? HeaderProfile(rle, x0 - U, edge - reach, x1 + U, edge, false)
                            : HeaderProfile(rle, x0 - U, edge + 1, x1 + U, edge + 1 + reach, false);
                        int d = 0;
                        while (d < rows.n && rows[side < 0 ? rows.n - 1 - d : d] != 0)
                            ++d;
                        pass = pass && d < rows.n;
                        if (side < 0)
                            inkTop = edge - d;
                        else
                            inkBottom = edge + 1 + d;
                    }
                    for (int i = 1; i <= 4 && pass; ++i) {
                        const auto fails = [&](int y, bool& firstOnly) {
                            const THeaderProfile b = HeaderProfile(rle, x0, y - hh, x1, y + hh, false);
                            const bool c1 = U / 2 - (U + 4) / 8 >= b.nMin + (i & 1) && 2 * U >= b.nMean;
                            const bool c2 = U - (U + 4) / 8 >= b.nMean || U + U / 2 - (U + 4) / 8 >= b.nMax;
                            firstOnly = c1 && !c2;
                            return b.n <= 0 || c1 || c2;
                        };
                        const int y = (L1.anY[i - 1] + L1.anY[i]) >> 1;
                        bool firstOnly = false;
                        if (fails(y, firstOnly)) {
                            bool again = false;
                            pass = firstOnly && !fails(y + ((i & 1) ? 1 : -1), again);
                        }
                    }
                    if (pass) {
                        // Thin strokes at a figure's right that stand out of the staff (a
                        // hand-drawn 5's flag, a 4's bar under the staff) belong to it: the box
                        // reaches on while a column holds more ink than the staff lines give.
                        const THeaderProfile outer = HeaderProfile(
                            rle, x1, inkTop, std::min(areaRight, x0 + 3 * H / 4), inkBottom, true);
                        const THeaderProfile inside = HeaderProfile(rle, x0, y1, x1, y5, true);
                        int k = 0;
                        while (k < outer.n && outer[k] > inside.nMin + std::max(1, U / 2))
                            ++k;
                        if (k > 0 && k < outer.n)
                            x1 += k;
                    }
                    if (pass) {
                        // d. Not a solid block, not a barline, and readable.
                        TShortRect D;
                        D.Set(x0, y1, x1, y5);
                        TShortRect readBox;
                        readBox.Set(x0, inkTop, x1, inkBottom);
                        const int shrink = D.Width() / 8;
                        const THeaderProfile solid
                            = HeaderProfile(rle, x0 + shrink, y1, x1 - shrink, y5, true);
                        const int sh = solid.rect.Height();
                        if (solid.n > 0 && solid.nMean >= sh - sh / 16)
                            return 0;
                        if (HasBarlineStroke(D, trace) == 0)
                            return 0;
                        int numerator = 0;
                        int denominator = 0;
                        std::vector<std::int16_t> buffer(std::size_t(8 * (D.Width() + D.Height()) + 64));
                        TShortRect read = readBox;
                        if (ReadTimeSignatureDigits(
                                read, numerator, denominator, buffer.data(), int(buffer.size()))) {
                            R = D;
                            return numerator * 256 + denominator;
                        }
                        return 0;
                    }
                }
            }
        }
        // e. The run that starts first moves on.
        if (up.s <= lo.s)
            up = nextRun(upper, up.e + U);
        else
            lo = nextRun(lower, lo.e + U);
        if (up.e >= upper.n || lo.e >= lower.n)
            break;
    }
    return 0;
}

int CRecogPage::DetectHeaderChange(int b, int x, std::int16_t* pClefs, std::int16_t* pKeys,
    std::int16_t* pTimes, TStaffHeaderRects* pRects, const TStaffTrace& trace,
    const std::vector<TShortRect>& strokes, int keyInForce, int* pLoneKey)
{
    const int U = std::max<int>(m_nUnit, 1);
    TShortRect* K = pRects[b].a;
    const int clef = pClefs[b];
    const int P = pKeys[b];
    const auto type = [](int c) { return c & 0xFF00; };
    const auto count = [](int c) { return c & 0xFF; };
    // 1. The header starts at the barline.
    const TStaffLineSample lines = TimeLinesAt(*this, x);
    const int y1 = lines.anY[0];
    const int y5 = lines.anY[4];
    K[0].Set(x, y1, x, y5);
    K[1] = K[0];
    // 2. Naturals cancelling the key.
    TShortRect N {};
    // The key the naturals found cancel.
    int cancelled = P;
    int f = P > 0 ? FindCancellingNaturals(*this, clef, P, K[1], trace, strokes) : 0;
    if (f > 0) {
        K[0] = K[1];
        N.Set(K[1].left, y1, K[1].right, y5);
        K[0].right = std::int16_t(K[0].right + U);
        K[1].right = std::int16_t(K[1].right + U);
    }
    // 3. A new key.
    int h = FindKeySignature(0, clef, K + 1, trace);
    // 4. Decide.
    bool accept = false;
    if (h != 0 && f == 0) {
        const bool sameKind = type(h) == type(P) || type(P) == 0;
        // Some engravers set the accidentals the new key keeps first and the naturals cancelling
        // the rest of the old key after them, and the tracing reads those naturals as more of
        // the key. Naturals that begin with the old key's next accidental right after the m-th
        // one cut the key there.
        const int held = keyInForce != 0 ? keyInForce : P;
        // Naturals right at the barline are the whole change, read as accidentals of the key.
        TShortRect atBarline = K[0];
        const bool naturalsFirst = held != P && type(h) == type(held)
            && FindCancellingNaturals(*this, clef, held, atBarline, trace, strokes) > 0;
        for (int m = 1; !naturalsFirst && type(h) == type(held) && m <= count(h) && f == 0; ++m) {
            TShortRect after = K[m];
            const int f2 = FindCancellingNaturals(*this, clef, held, after, trace, strokes);
            if (f2 > 0 && m + f2 == count(held)) {
                f = f2;
                N.Set(after.left, y1, after.right, y5);
                h = type(h) | m;
                cancelled = held;
            }
        }
        if (sameKind && count(h) < count(P) && f == 0) {
            TShortRect after = K[count(h)];
            const int f2 = FindCancellingNaturals(*this, clef, P, after, trace, strokes);
            if (f2 > 0) {
                f = f2;
                N.Set(after.left, y1, after.right, y5);
            }
        }
        // Without naturals the new key is weighed against the key in force, which a column
        // without a change of its own does not hold. More of its kind are a new key, as the
        // same count changes nothing; fewer of them, or two and more of the other kind, are a
        // new key whose engraver left the cancelling naturals out when its last accidental has
        // a sharp's or flat's upright stroke and white space after it. A note's courtesy
        // accidental has its head there. A lone accidental of the other kind that looks so is
        // left to the other staves of the system, whose new key at the same barline confirms it.
        const int inForce = keyInForce != 0 ? keyInForce : P;
        // A key drawn after a line's closing barline is a change shown ahead of the next line: one
        // that reads as the key in force is the naturals cancelling it, traced as its accidentals.
        const int lineSpace = trace.nSpacing & 0xFFFF;
        if (h == inForce && count(h) >= 2 && lineSpace > 0
            && trace.nLastX - x <= (count(h) + 3) * lineSpace) {
            f = count(h);
            N.Set(K[1].left, y1, K[f].right, y5);
            K[0].Set(K[1].left, y1, K[f].right + U, y5);
            cancelled = inForce;
            h = 0;
        }
        if (f == 0) {
            const int space = trace.nSpacing & 0xFFFF;
            const TShortRect& last = K[count(h)];
            const auto keyLike = [&] {
                return SpaceAfterAccidental(m_rle, last, space) && UprightStrokeIn(m_rle, last, space);
            };
            if (count(inForce) == 0 || type(inForce) == 0)
                accept = true;
            else if (type(h) == type(inForce))
                // The key in force drawn again is no change, unless naturals stand at the barline:
                // then they are the change, traced as its accidentals for the key manager to
                // tell apart.
                accept = count(h) > count(inForce) || (count(h) < count(inForce) && keyLike())
                    || (count(h) == count(inForce) && naturalsFirst);
            else if (count(h) >= 2)
                accept = keyLike();
            else if (pLoneKey && keyLike())
                *pLoneKey = h;
            // Two and more of the other kind with a note close after them (a beamed group, a
            // tuplet bracket over it) still make the new key when another staff of the system
            // shows it at the same barline.
            if (!accept && pLoneKey && *pLoneKey == 0 && type(h) != type(inForce) && count(h) >= 2)
                *pLoneKey = h;
        }
    }
    if (f > 0)
        accept = NaturalsCancelKey(h, f, cancelled);
    int result = 0;
    if (accept) {
        // 5.
        pKeys[b] = std::int16_t(h != 0 ? h : -f);
        K[8] = K[count(h)];
        const CRect naturals(N.left, N.top, N.right, N.bottom);
        m_locPage.m_mgrKeySign.AddFromTracing(
            b, (h & KEY_FLATS) ? 1 : 0, count(h), K + 1, f > 0 ? &naturals : nullptr);
        if (f > 0)
            m_locPage.m_naturalGroups.push_back({ b, CRect(N.left, N.top, N.right, N.bottom) });
    } else {
        // 6.
        K[8] = K[0];
        pKeys[b] = 0;
    }
    // 7-8. A time signature after the header.
    const int t = FindTimeSignature(K[8], trace);
    pTimes[b] = std::int16_t(t);
    if (t != 0) {
        result = 1;
    } else if (accept) {
        K[8] = K[count(h)];
        result = 1;
    } else {
        K[8] = K[0];
    }
    // 9.
    if (f > 0)
        K[1].left = K[0].left;
    return result;
}

void CRecogPage::AcceptLoneKey(int b, int key, std::int16_t* pKeys, TStaffHeaderRects* pRects)
{
    const int n = std::clamp(key & 0xFF, 1, 7);
    TShortRect* K = pRects[b].a;
    pKeys[b] = std::int16_t(key);
    // A time signature read after the barline stands right of the accidental.
    if (K[8].right < K[n].right)
        K[8] = K[n];
    m_locPage.m_mgrKeySign.AddFromTracing(b, (key & KEY_FLATS) ? 1 : 0, n, K + 1);
}

} // namespace qm
