// First page pass, part four: which staves are joined into systems by vertical lines at their
// left and right ends, and the split of a system whose staves share a wide vertical gap.
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm {

namespace {

// A column profile of a rectangle clipped to the page into the buffer; the clipped rectangle,
// empty when nothing is left or it does not fit.
TShortRect SystemsColumnProfile(const CRleImage& rle, int left, int top, int right, int bottom,
    std::int16_t* pBuffer, int capacity, int& nMax, int& nMean)
{
    TShortRect rect;
    rect.Set(left, top, right, bottom);
    rle.ClipShortRect(rect);
    nMax = nMean = 0;
    if (rect.IsEmpty() || rect.Width() > capacity) {
        rect.Set(0, 0, 0, 0);
        return rect;
    }
    int nMin = 0;
    rle.ColumnProfile(rect, nMin, nMax, nMean, pBuffer, rle.m_pColumns);
    return rect;
}

// The rightmost column whose count times den is at least num times the reference; -1 for none.
int SystemsLastReaching(const TShortRect& rect, const std::int16_t* pProfile, int reference, int num, int den)
{
    for (int x = rect.right - 1; x >= rect.left; --x) {
        if (pProfile[x - rect.left] * den >= reference * num)
            return x;
    }
    return -1;
}

// The steps of CRecogPage::GetSystems over the page's staff table. They share one buffer of
// column profiles as wide as the page, with the peak and mean of the profile last taken; each step
// reads what the steps before it left in the table.
class CStaffSystemsFinder
{
public:
    CStaffSystemsFinder(
        const CRecogPage& page, TStaffParamTable& table, std::int16_t* pProfile, int nCapacity)
        : m_page(page)
        , m_table(table)
        , m_pProfile(pProfile)
        , m_nCapacity(nCapacity)
        , m_nCount(table.StaffCount())
        , u(page.m_nUnit)
    {
    }

    // Where each staff begins: a vertical stroke at its left end (a bar or the start of a system
    // bracket), or else the first column that leaves the staff lines alone.
    void FindLeftEnds();
    // Which neighbouring staves one vertical line joins at their left ends, and where it is.
    void FindLeftJoins();
    // Which staves joined at the left are joined at the right too, by a stroke through the gap.
    void FindRightJoins();
    // Systems whose staves are not all closed at the right are grouped at the right end.
    void GroupSystemsAtTheRight();

private:
    // Where a stroke through the gap between two staves joined at the left crosses it.
    struct TRightJoinStroke
    {
        int x = -1;
        int left = 0;
        int right = 0; // exclusive
        bool bWide = false; // found in the wider window, left of the staff ends
    };

    // The column profile of a rectangle clipped to the page; sets the peak and mean.
    TShortRect Profile(int left, int top, int right, int bottom)
    {
        return SystemsColumnProfile(
            m_page.m_rle, left, top, right, bottom, m_pProfile, m_nCapacity, m_nPeak, m_nMean);
    }
    int LastReaching(const TShortRect& rect, int reference, int num, int den) const
    {
        return SystemsLastReaching(rect, m_pProfile, reference, num, den);
    }
    static int SpacingOf(const TStaffTrace& t) { return t.nSpacing & 0xFFFF; }

    // The column where the line joining staff i to the next crosses the gap between them; false
    // when no line joins them. nGapHeight is the height of the gap window searched.
    bool FindLeftJoinLine(int i, int& x, int& nGapHeight);
    // A join that moved on the third or later staff of a run moves the start of the staff two
    // above as well, unless the join before it differed too.
    void CarryJoinToStaffTwoAbove(int i, int x);
    // The staff's own start near the join x: the rightmost column reaching three staff spaces.
    void FindJoinedStaffStart(TStaffTrace& t, bool bUpper, int x);
    // The stroke joining staff i to the next at the right; none when the gap has no stroke thin
    // enough.
    TRightJoinStroke FindRightJoinStroke(int i);
    // Marks each of the two staves whose end the stroke closes, and the join when it closes both.
    void CloseStavesAtStroke(int i, const TRightJoinStroke& stroke);
    // The right end of a system's top staff, and of every staff joined below it, reaches up to a
    // stroke at x when the staff's lines go on that far.
    void ExtendStaffEndsToStroke(int i, int x);

    const CRecogPage& m_page;
    TStaffParamTable& m_table;
    std::int16_t* m_pProfile;
    int m_nCapacity;
    int m_nCount;
    int u;
    int m_nPeak = 0;
    int m_nMean = 0;
};

void CStaffSystemsFinder::FindLeftEnds()
{
    for (int i = 0; i < m_nCount; ++i) {
        m_table.SetCurrent(i);
        TStaffTrace& t = m_table.aStaff[i];
        TStaffLineSample& s0 = t.aSample[0];
        const int n = SpacingOf(t);
        TShortRect rect = Profile(s0.nX - n, s0.anY[0] - 2 * n, s0.nX + n, s0.GetLineY(3) + 1);
        t.nLeftFlags = 0;
        if (!rect.IsEmpty() && 2 * m_nPeak >= 5 * n) {
            t.nLeftFlags = m_nPeak > 4 * n ? STAFF_JOINED_PREVIOUS | STAFF_END_STROKE : STAFF_END_STROKE;
            const int x = LastReaching(rect, n, 5, 2);
            t.nFirstX = x - u;
            s0.nX = t.nFirstX;
        } else if (!rect.IsEmpty()) {
            const int x = CRleImage::LastIndexBelow(std::max(u, 2), rect, m_pProfile);
            if (x >= rect.left)
                t.nFirstX = x;
        }
        const int flagsBefore = t.nLeftFlags;
        rect
            = Profile(t.nFirstX - n, s0.GetLineY(1), t.nFirstX + n, TStaffTrace::BottomLineY(s0) + 2 * n + 1);
        if (!rect.IsEmpty() && m_nPeak > 4 * n) {
            t.nLeftFlags |= STAFF_JOINED_NEXT;
            if (flagsBefore == 0) {
                const int x = LastReaching(rect, n, 4, 1);
                t.nFirstX = x - u;
                s0.nX = t.nFirstX;
            }
        }
    }
    if (m_nCount > 0) {
        m_table.aStaff[0].nLeftFlags &= ~STAFF_JOINED_PREVIOUS;
        m_table.aStaff[m_nCount - 1].nLeftFlags &= ~STAFF_JOINED_NEXT;
    }
}

bool CStaffSystemsFinder::FindLeftJoinLine(int i, int& x, int& nGapHeight)
{
    const TStaffTrace& up = m_table.aStaff[i];
    const TStaffTrace& lo = m_table.aStaff[i + 1];
    const int spacing = std::max(SpacingOf(up), SpacingOf(lo));
    const int su = up.nFirstX;
    const int sl = lo.nFirstX;
    const int upBottom = TStaffTrace::BottomLineY(up.aSample[0]);
    const int loTop = TStaffTrace::TopLineY(lo.aSample[0]);
    const int q = std::max((loTop - upBottom - 2 * spacing) / 4, 0);
    const int left = std::max(std::min(su, sl) - 2 * spacing, u);
    const TShortRect rect = Profile(left, upBottom + q, std::max(su, sl) + 2 * spacing, loTop - q);
    const int h = rect.Height();
    nGapHeight = h;
    if (rect.IsEmpty() || 8 * m_nPeak <= 5 * h)
        return false;
    const int col = LastReaching(rect, h, 3, 4);
    x = col - u;
    if (col < 0 || x - rect.left <= u || x - rect.left >= 4 * h)
        return false;
    if (x < su - 2 * u && x < sl - 2 * u)
        x = LastReaching(rect, h, 1, 2) - u;
    else if (x > su + 2 * u && x > sl + 2 * u)
        x = LastReaching(rect, h, 7, 8) - u;
    return true;
}

void CStaffSystemsFinder::FindJoinedStaffStart(TStaffTrace& t, bool bUpper, int x)
{
    const int n = SpacingOf(t);
    const TStaffLineSample& s0 = t.aSample[0];
    const int top = bUpper ? s0.GetLineY(2) : TStaffTrace::TopLineY(s0) - 2 * n;
    const int bottom = bUpper ? TStaffTrace::BottomLineY(s0) + 2 * n : s0.GetLineY(2);
    const TShortRect r = Profile(x - n / 2, top, x + n / 2 + 1, bottom + 1);
    if (r.IsEmpty())
        return;
    const int col = LastReaching(r, n, 3, 1);
    if (col >= 0 && std::abs((col - u) - t.nFirstX) <= 2 * u) {
        t.nFirstX = col - u;
        t.aSample[0].nX = t.nFirstX;
    }
}

void CStaffSystemsFinder::FindLeftJoins()
{
    int joinX[3] = { 0, 0, 0 }; // this join, the previous and the one before, in a run of joins
    int joinsInRun = 0;
    for (int i = 0; i + 1 < m_nCount; ++i) {
        TStaffTrace& up = m_table.aStaff[i];
        TStaffTrace& lo = m_table.aStaff[i + 1];
        int x = 0;
        int h = 0;
        if (!FindLeftJoinLine(i, x, h)) {
            up.nLeftFlags &= ~STAFF_JOINED_NEXT;
            lo.nLeftFlags &= ~STAFF_JOINED_PREVIOUS;
            joinsInRun = 0;
            continue;
        }
        if (up.nFirstX > x + (h + 4) / 8 || lo.nFirstX > x + (h + 4) / 8) {
            up.nLeftKind = 8;
            lo.nLeftKind = 4;
        }
        up.nFirstX = x;
        up.aSample[0].nX = x;
        lo.nFirstX = x;
        lo.aSample[0].nX = x;
        up.nLeftFlags |= STAFF_JOINED_NEXT;
        lo.nLeftFlags |= STAFF_JOINED_PREVIOUS;
        joinX[2] = joinX[1];
        joinX[1] = joinX[0];
        joinX[0] = x;
        ++joinsInRun;
        // On the third and later staff of a run, a join that differs from the previous one but not
        // from the one before moves the start of the staff two above as well.
        const int tolerance = std::max(4, 2 * u);
        if (joinsInRun >= 2 && i >= 1 && std::abs(x - joinX[1]) > tolerance
            && (joinsInRun == 2 || std::abs(x - joinX[2]) <= tolerance))
            CarryJoinToStaffTwoAbove(i, x);
        FindJoinedStaffStart(up, true, x);
        FindJoinedStaffStart(lo, false, x);
    }
}

void CStaffSystemsFinder::CarryJoinToStaffTwoAbove(int i, int x)
{
    TStaffTrace& above = m_table.aStaff[i - 1];
    if (above.nFirstX >= x - 2 * u) {
        above.nFirstX = x;
        above.aSample[0].nX = x;
        above.nLeftKind = 4;
    }
}

CStaffSystemsFinder::TRightJoinStroke CStaffSystemsFinder::FindRightJoinStroke(int i)
{
    const TStaffTrace& up = m_table.aStaff[i];
    const TStaffTrace& lo = m_table.aStaff[i + 1];
    const int nu = SpacingOf(up);
    const int nl = SpacingOf(lo);
    const int spacing = std::max(nu, nl);
    const int dpi = m_page.m_nDpi;
    const TStaffLineSample& lu = up.LastSample();
    const TStaffLineSample& ll = lo.LastSample();
    int left = std::min(up.nLastX, lo.nLastX) - 4 * spacing;
    int right = std::max(up.nLastX, lo.nLastX) + spacing / 2;
    for (const TStaffTrace* t : { &up, &lo }) {
        if (t->nRightBarX != 0 && t->nRightEndX != 0)
            right = std::min(right, (t->nRightBarX + t->nRightEndX) / 2 + 1);
    }
    const int upBottom = TStaffTrace::BottomLineY(lu);
    const int loTop = TStaffTrace::TopLineY(ll);
    const int gap = loTop - upBottom;
    TRightJoinStroke stroke;
    if (gap <= 0 || right <= left)
        return stroke;
    // First a window at the staff ends, then one reaching further left.
    for (int attempt = 0; attempt < 2 && stroke.x < 0; ++attempt) {
        if (attempt == 1) {
            left -= 8 * spacing;
            stroke.bWide = true;
        }
        const int minHeight = attempt == 0 ? gap / 2 + (dpi > 192 ? gap / 16 : 0)
                                           : (dpi > 192 ? gap - gap / 4 : gap - gap / 2);
        const int upLine3 = lu.GetLineY(3);
        const TShortRect ra = Profile(left, upLine3, right, upLine3 + 3 * nu);
        if (ra.IsEmpty() || 2 * m_nPeak <= ra.Height())
            continue;
        const int loLine1 = ll.GetLineY(1);
        const TShortRect rb = Profile(left, loLine1 - 3 * nl, right, loLine1);
        if (rb.IsEmpty() || 2 * m_nPeak <= rb.Height())
            continue;
        const TShortRect gapRect = Profile(left, upBottom, right, loTop);
        if (gapRect.IsEmpty() || m_nPeak <= minHeight)
            continue;
        stroke.x = LastReaching(gapRect, minHeight, 3, 4);
        if (stroke.x < 0)
            continue;
        // The stroke around x.
        const int level = stroke.bWide ? 2 * nl : std::max(m_nPeak - (m_nPeak - m_nMean) / 3, 2 * nl);
        int r = stroke.x;
        while (r + 1 < gapRect.right && m_pProfile[r + 1 - gapRect.left] >= nl)
            ++r;
        int l = stroke.x;
        while (l - 1 >= gapRect.left && m_pProfile[l - 1 - gapRect.left] >= level)
            --l;
        stroke.left = l;
        stroke.right = r + 1;
        if (stroke.right - stroke.left >= nl + u) {
            stroke.x = -1;
            break;
        }
    }
    return stroke;
}

void CStaffSystemsFinder::CloseStavesAtStroke(int i, const TRightJoinStroke& stroke)
{
    bool closed[2] = { false, false };
    for (int k = 0; k < 2; ++k) {
        m_table.SetCurrent(i + k);
        TStaffTrace& t = m_table.aStaff[i + k];
        TStaffLineSample at {};
        at.nX = stroke.x;
        InterpolateCurrentStaff(m_page.m_ppStaffParams, at);
        TShortRect w;
        w.Set(std::min(stroke.left - u / 2, stroke.x - 2 * u), TStaffTrace::TopLineY(at),
            std::max(stroke.right + u / 2, stroke.x + 2 * u), TStaffTrace::BottomLineY(at));
        m_page.m_rle.ClipShortRect(w);
        if (!w.IsEmpty() && m_page.CheckGapStroke(t, w, t.nLineThickness / 8 + SpacingOf(t)) > 0) {
            t.nRightFlags |= STAFF_END_STROKE;
            closed[k] = true;
        }
    }
    if (closed[0] && closed[1]) {
        m_table.aStaff[i].nRightFlags |= STAFF_JOINED_NEXT;
        m_table.aStaff[i + 1].nRightFlags |= STAFF_JOINED_PREVIOUS;
    }
}

void CStaffSystemsFinder::ExtendStaffEndsToStroke(int i, int x)
{
    const bool topOfSystem = i == 0 || !(m_table.aStaff[i].nLeftFlags & STAFF_JOINED_PREVIOUS);
    for (int k = topOfSystem ? 0 : 1; k < 2; ++k) {
        TStaffTrace& t = m_table.aStaff[i + k];
        if (t.nLastX >= x)
            continue;
        const TStaffLineSample& s = t.LastSample();
        const int top = TStaffTrace::TopLineY(s);
        const int bottom = TStaffTrace::BottomLineY(s);
        const TShortRect r = Profile(t.nLastX - u, top, t.nLastX + 2 * SpacingOf(t) + 1, bottom + 1);
        if (r.IsEmpty())
            continue;
        const int col = LastReaching(r, bottom - top, 7, 8);
        if (col > t.nLastX) {
            t.nLastX = col;
            t.LastSample().nX = col;
        }
    }
}

void CStaffSystemsFinder::FindRightJoins()
{
    for (int i = 0; i + 1 < m_nCount; ++i) {
        const TStaffTrace& up = m_table.aStaff[i];
        TStaffTrace& lo = m_table.aStaff[i + 1];
        if (!(up.nLeftFlags & STAFF_JOINED_NEXT) || !(lo.nLeftFlags & STAFF_JOINED_PREVIOUS))
            continue;
        const TRightJoinStroke stroke = FindRightJoinStroke(i);
        if (stroke.x < 0)
            continue;
        // A lower staff that stops just short of the stroke ends at it.
        const int nl = SpacingOf(lo);
        if (!stroke.bWide && lo.nLastX - stroke.right >= u && lo.nLastX - stroke.right <= nl + u) {
            lo.nLastX = stroke.right;
            lo.LastSample().nX = stroke.right;
        }
        CloseStavesAtStroke(i, stroke);
        ExtendStaffEndsToStroke(i, stroke.x);
    }
}

void CStaffSystemsFinder::GroupSystemsAtTheRight()
{
    for (const TStaffSystem& system : ListStaffSystems(m_table)) {
        if (system.StaffCount() < 2)
            continue;
        bool missing = false;
        bool allJoinedRight = true;
        for (int k = system.nFirstStaff; k < system.nLastStaff; ++k) {
            if (!(m_table.aStaff[k].nRightFlags & STAFF_END_STROKE))
                missing = true;
            if (!(m_table.aStaff[k].nRightFlags & STAFF_JOINED_NEXT))
                allJoinedRight = false;
        }
        if (missing) {
            for (int k = system.nFirstStaff; k <= system.nLastStaff; ++k) {
                if (k < system.nLastStaff)
                    m_table.aStaff[k].nRightFlags |= STAFF_RIGHT_GROUP | STAFF_JOINED_NEXT;
                if (k > system.nFirstStaff)
                    m_table.aStaff[k].nRightFlags |= STAFF_RIGHT_GROUP | STAFF_JOINED_PREVIOUS;
            }
        }
        if (system.StaffCount() > 2 && allJoinedRight) {
            for (int k = system.nFirstStaff; k <= system.nLastStaff; ++k)
                m_table.aStaff[k].nRightFlags |= STAFF_RIGHT_GROUP;
        }
    }
}

} // namespace

int CRecogPage::GetSystems()
{
    TStaffParamTable* table = m_pStaffParams;
    if (!table)
        return 0;
    const int width = PageWidth();
    const CGlobalBlock buffer(GMEM_MOVEABLE, SIZE_T(std::max(width, 1)) * 2);
    auto* profile = buffer.Data<std::int16_t>();
    if (!profile) {
        ShowMessage(IDS_PA_GET_SYSTEMS_NO_MEMORY, IDS_PA_ERROR, 16);
        return 0;
    }
    CStaffSystemsFinder finder(*this, *table, profile, width);
    finder.FindLeftEnds();
    finder.FindLeftJoins();
    finder.FindRightJoins();
    finder.GroupSystemsAtTheRight();
    if (table->StaffCount() % 2 == 0)
        PairStaves();
    return 1;
}

int CRecogPage::SplitSystems()
{
    TStaffParamTable* table = m_pStaffParams;
    if (!table)
        return 0;
    constexpr int kCapacity = 10000;
    std::vector<std::int16_t> buffer;
    try {
        buffer.resize(kCapacity);
    } catch (...) {
        return 0;
    }
    std::int16_t* profile = buffer.data();
    const int u = m_nUnit;
    const int U = m_nUnit6;
    int s = 0;
    while (s < table->StaffCount()) {
        const std::vector<TStaffSystem> systems = ListStaffSystems(*table);
        const auto it = std::find_if(
            systems.begin(), systems.end(), [&](const TStaffSystem& sys) { return sys.nFirstStaff == s; });
        if (it == systems.end())
            break;
        const int e = it->nLastStaff;
        const int size = e - s + 1;
        const TStaffTrace& first = table->aStaff[s];
        const TStaffTrace& last = table->aStaff[e];
        const int x0 = std::max(first.nFirstX, last.nFirstX);
        const int x1 = std::min(first.nLastX, last.nLastX);
        int y0 = 0x7FFFFFFF;
        for (int k = 0; k < first.SampleCount(); ++k)
            y0 = std::min(y0, TStaffTrace::TopLineY(first.aSample[k]));
        int y1 = 0;
        for (int k = 0; k < last.SampleCount(); ++k)
            y1 = std::max(y1, TStaffTrace::BottomLineY(last.aSample[k]));
        y0 -= u;
        y1 += u;

        // The gap of a candidate region: J the first empty column, K where the staves resume.
        auto findGap = [&](int left, int right, int& J, int& K) -> bool {
            TShortRect rect;
            rect.Set(left, y0, right, y1 + 1);
            m_rle.ClipShortRect(rect);
            if (rect.IsEmpty() || rect.Width() > kCapacity)
                return false;
            int nMin = 0, H = 0, nMean = 0;
            m_rle.ColumnProfile(rect, nMin, H, nMean, profile, m_rle.m_pColumns);
            const int w = rect.Width();
            int pos = 0;
            while (pos < w) {
                int j = pos;
                while (j < w && profile[j] != 0)
                    ++j;
                if (j >= w)
                    return false;
                int k = j;
                while (k < w && profile[k] == 0)
                    ++k;
                if (k >= w)
                    return false;
                int strong = k;
                while (strong < w && 4 * profile[strong] <= 3 * H)
                    ++strong;
                if (strong < w && strong - k < 16 * u) {
                    k = strong;
                    while (k - 1 > j && 2 * profile[k - 1] > H)
                        --k;
                }
                if (k - j >= 2 * u) {
                    J = rect.left + j;
                    K = rect.left + k;
                    return true;
                }
                pos = std::max(k, j + 1);
            }
            return false;
        };

        bool split = false;
        const int step = std::max(4 * U, 1);
        int candLeft = -1;
        int candMax = 0;
        for (int wl = x0; wl < x1 && !split; wl += step) {
            const int wr = std::min(wl + step, x1);
            TShortRect rect;
            rect.Set(wl, y0, wr, y1 + 1);
            m_rle.ClipShortRect(rect);
            if (rect.IsEmpty() || rect.Height() > kCapacity)
                break;
            int nMin = 0, m = 0, nMean = 0;
            m_rle.RowProfile(rect, nMin, m, nMean, profile, m_rle.m_pRows);
            const int width = rect.Width();
            if (candLeft >= 0) {
                if (2 * width - candMax - m >= 8 * u) {
                    const int regionRight = m > width - u ? wl : wr;
                    int J = 0;
                    int K = 0;
                    if (findGap(candLeft, regionRight, J, K) && J >= x0 + 4 * U && K <= x1 - 4 * U
                        && K - J >= 2 * U && table->nStaves + size <= kMaxStaves) {
                        // The system's staves twice: the first copies end at J, the second begin at K.
                        std::memmove(&table->aStaff[e + 1 + size], &table->aStaff[e + 1],
                            sizeof(TStaffTrace) * std::size_t(table->nStaves - (e + 1)));
                        for (int k = 0; k < size; ++k) {
                            TStaffTrace& leftCopy = table->aStaff[s + k];
                            TStaffTrace& rightCopy = table->aStaff[e + 1 + k];
                            rightCopy = leftCopy;
                            int cut = 0;
                            while (cut < leftCopy.SampleCount() - 1 && leftCopy.aSample[cut].nX < J)
                                ++cut;
                            leftCopy.aSample[cut].nX = J;
                            for (int z = cut + 1; z < kMaxStaffSamples; ++z)
                                std::memset(&leftCopy.aSample[z], 0, sizeof(TStaffLineSample));
                            leftCopy.nSamples = cut + 1;
                            leftCopy.nLastX = J;
                            leftCopy.nSplitFlags = STAFF_SPLIT_LEFT | (k == 0 ? STAFF_SPLIT_LEFT_FIRST : 0)
                                | (k == size - 1 ? STAFF_SPLIT_LEFT_LAST : 0);
                            int from = 0;
                            while (from < rightCopy.SampleCount() - 1 && rightCopy.aSample[from].nX < K)
                                ++from;
                            TStaffLineSample samples[kMaxStaffSamples] = {};
                            int n = 0;
                            if (rightCopy.aSample[from].nX > K) {
                                samples[n] = rightCopy.aSample[from];
                                samples[n++].nX = K;
                            }
                            for (int z = from; z < rightCopy.SampleCount() && n < kMaxStaffSamples; ++z)
                                samples[n++] = rightCopy.aSample[z];
                            std::memcpy(rightCopy.aSample, samples, sizeof(samples));
                            rightCopy.nSamples = n;
                            rightCopy.nFirstX = K;
                            rightCopy.nSplitFlags = STAFF_SPLIT_RIGHT | (k == 0 ? STAFF_SPLIT_RIGHT_FIRST : 0)
                                | (k == size - 1 ? STAFF_SPLIT_RIGHT_LAST : 0);
                        }
                        table->nStaves += size;
                        split = true;
                        break;
                    }
                    candLeft = -1;
                } else {
                    candLeft = -1;
                }
            }
            if (candLeft < 0 && m <= width - u) {
                candLeft = wl;
                candMax = m;
            }
        }
        s = e + 1 + (split ? size : 0);
    }
    return 1;
}

} // namespace qm
