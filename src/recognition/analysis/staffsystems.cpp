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

} // namespace

int CRecogPage::GetSystems()
{
    TStaffParamTable* table = m_pStaffParams;
    if (!table)
        return 0;
    const int width = PageWidth();
    const int u = m_nUnit;
    const int dpi = m_nDpi;
    HGLOBAL hBuffer = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(std::max(width, 1)) * 2);
    auto* profile = static_cast<std::int16_t*>(hBuffer ? GlobalLock(hBuffer) : nullptr);
    if (!profile) {
        GlobalFree(hBuffer);
        ShowMessage(IDS_PA_GET_SYSTEMS_NO_MEMORY, IDS_PA_ERROR, 16);
        return 0;
    }
    const int capacity = width;
    const int count = table->StaffCount();
    int peak = 0;
    int mean = 0;
    auto spacingOf = [](const TStaffTrace& t) { return t.nSpacing & 0xFFFF; };

    // 1. Left ends.
    for (int i = 0; i < count; ++i) {
        table->SetCurrent(i);
        TStaffTrace& t = table->aStaff[i];
        TStaffLineSample& s0 = t.aSample[0];
        const int n = spacingOf(t);
        TShortRect rect = SystemsColumnProfile(m_rle, s0.nX - n, s0.anY[0] - 2 * n, s0.nX + n,
            s0.GetLineY(3) + 1, profile, capacity, peak, mean);
        t.nLeftFlags = 0;
        if (!rect.IsEmpty() && 2 * peak >= 5 * n) {
            t.nLeftFlags = peak > 4 * n ? STAFF_JOINED_PREVIOUS | STAFF_END_STROKE : STAFF_END_STROKE;
            const int x = SystemsLastReaching(rect, profile, n, 5, 2);
            t.nFirstX = x - u;
            s0.nX = t.nFirstX;
        } else if (!rect.IsEmpty()) {
            const int x = CRleImage::LastIndexBelow(std::max(u, 2), rect, profile);
            if (x >= rect.left)
                t.nFirstX = x;
        }
        const int flagsBefore = t.nLeftFlags;
        rect = SystemsColumnProfile(m_rle, t.nFirstX - n, s0.GetLineY(1), t.nFirstX + n,
            TStaffTrace::BottomLineY(s0) + 2 * n + 1, profile, capacity, peak, mean);
        if (!rect.IsEmpty() && peak > 4 * n) {
            t.nLeftFlags |= STAFF_JOINED_NEXT;
            if (flagsBefore == 0) {
                const int x = SystemsLastReaching(rect, profile, n, 4, 1);
                t.nFirstX = x - u;
                s0.nX = t.nFirstX;
            }
        }
    }
    if (count > 0) {
        table->aStaff[0].nLeftFlags &= ~STAFF_JOINED_PREVIOUS;
        table->aStaff[count - 1].nLeftFlags &= ~STAFF_JOINED_NEXT;
    }

    // 2. Left joins.
    int joinX[3] = { 0, 0, 0 }; // this join, the previous and the one before, in a run of joins
    int joinsInRun = 0;
    for (int i = 0; i + 1 < count; ++i) {
        TStaffTrace& up = table->aStaff[i];
        TStaffTrace& lo = table->aStaff[i + 1];
        const int nu = spacingOf(up);
        const int nl = spacingOf(lo);
        const int N = std::max(nu, nl);
        const int su = up.nFirstX;
        const int sl = lo.nFirstX;
        const int upBottom = TStaffTrace::BottomLineY(up.aSample[0]);
        const int loTop = TStaffTrace::TopLineY(lo.aSample[0]);
        const int q = std::max((loTop - upBottom - 2 * N) / 4, 0);
        const int left = std::max(std::min(su, sl) - 2 * N, u);
        TShortRect rect = SystemsColumnProfile(
            m_rle, left, upBottom + q, std::max(su, sl) + 2 * N, loTop - q, profile, capacity, peak, mean);
        const int h = rect.Height();
        bool joined = false;
        int x = 0;
        if (!rect.IsEmpty() && 8 * peak > 5 * h) {
            const int col = SystemsLastReaching(rect, profile, h, 3, 4);
            x = col - u;
            if (col >= 0 && x - rect.left > u && x - rect.left < 4 * h) {
                joined = true;
                if (x < su - 2 * u && x < sl - 2 * u)
                    x = SystemsLastReaching(rect, profile, h, 1, 2) - u;
                else if (x > su + 2 * u && x > sl + 2 * u)
                    x = SystemsLastReaching(rect, profile, h, 7, 8) - u;
            }
        }
        if (!joined) {
            up.nLeftFlags &= ~STAFF_JOINED_NEXT;
            lo.nLeftFlags &= ~STAFF_JOINED_PREVIOUS;
            joinsInRun = 0;
            continue;
        }
        if (su > x + (h + 4) / 8 || sl > x + (h + 4) / 8) {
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
            && (joinsInRun == 2 || std::abs(x - joinX[2]) <= tolerance)) {
            TStaffTrace& above = table->aStaff[i - 1];
            if (above.nFirstX >= x - 2 * u) {
                above.nFirstX = x;
                above.aSample[0].nX = x;
                above.nLeftKind = 4;
            }
        }
        // Each staff's own start: the rightmost column reaching three staff spaces near x.
        for (int k = 0; k < 2; ++k) {
            TStaffTrace& t = k == 0 ? up : lo;
            const int n = spacingOf(t);
            const TStaffLineSample& s0 = t.aSample[0];
            const int top = k == 0 ? s0.GetLineY(2) : TStaffTrace::TopLineY(s0) - 2 * n;
            const int bottom = k == 0 ? TStaffTrace::BottomLineY(s0) + 2 * n : s0.GetLineY(2);
            TShortRect r = SystemsColumnProfile(
                m_rle, x - n / 2, top, x + n / 2 + 1, bottom + 1, profile, capacity, peak, mean);
            if (r.IsEmpty())
                continue;
            const int col = SystemsLastReaching(r, profile, n, 3, 1);
            if (col >= 0 && std::abs((col - u) - t.nFirstX) <= 2 * u) {
                t.nFirstX = col - u;
                t.aSample[0].nX = t.nFirstX;
            }
        }
    }

    // 3. Right joins.
    for (int i = 0; i + 1 < count; ++i) {
        TStaffTrace& up = table->aStaff[i];
        TStaffTrace& lo = table->aStaff[i + 1];
        if (!(up.nLeftFlags & STAFF_JOINED_NEXT) || !(lo.nLeftFlags & STAFF_JOINED_PREVIOUS))
            continue;
        const int nu = spacingOf(up);
        const int nl = spacingOf(lo);
        const int N = std::max(nu, nl);
        const TStaffLineSample& lu = up.LastSample();
        const TStaffLineSample& ll = lo.LastSample();
        int left = std::min(up.nLastX, lo.nLastX) - 4 * N;
        int right = std::max(up.nLastX, lo.nLastX) + N / 2;
        for (const TStaffTrace* t : { &up, &lo }) {
            if (t->nRightBarX != 0 && t->nRightEndX != 0)
                right = std::min(right, (t->nRightBarX + t->nRightEndX) / 2 + 1);
        }
        const int upBottom = TStaffTrace::BottomLineY(lu);
        const int loTop = TStaffTrace::TopLineY(ll);
        const int gap = loTop - upBottom;
        if (gap <= 0 || right <= left)
            continue;
        int b = -1;
        int strokeLeft = 0;
        int strokeRight = 0;
        bool wide = false;
        TShortRect gapRect;
        for (int attempt = 0; attempt < 2 && b < 0; ++attempt) {
            if (attempt == 1) {
                left -= 8 * N;
                wide = true;
            }
            const int E = attempt == 0 ? gap / 2 + (dpi > 192 ? gap / 16 : 0)
                                       : (dpi > 192 ? gap - gap / 4 : gap - gap / 2);
            const int upLine3 = lu.GetLineY(3);
            TShortRect ra = SystemsColumnProfile(
                m_rle, left, upLine3, right, upLine3 + 3 * nu, profile, capacity, peak, mean);
            if (ra.IsEmpty() || 2 * peak <= ra.Height())
                continue;
            const int loLine1 = ll.GetLineY(1);
            TShortRect rb = SystemsColumnProfile(
                m_rle, left, loLine1 - 3 * nl, right, loLine1, profile, capacity, peak, mean);
            if (rb.IsEmpty() || 2 * peak <= rb.Height())
                continue;
            gapRect
                = SystemsColumnProfile(m_rle, left, upBottom, right, loTop, profile, capacity, peak, mean);
            if (gapRect.IsEmpty() || peak <= E)
                continue;
            b = SystemsLastReaching(gapRect, profile, E, 3, 4);
            if (b < 0)
                continue;
            // The stroke around b.
            const int level = wide ? 2 * nl : std::max(peak - (peak - mean) / 3, 2 * nl);
            int r = b;
            while (r + 1 < gapRect.right && profile[r + 1 - gapRect.left] >= nl)
                ++r;
            int l = b;
            while (l - 1 >= gapRect.left && profile[l - 1 - gapRect.left] >= level)
                --l;
            strokeLeft = l;
            strokeRight = r + 1;
            if (strokeRight - strokeLeft >= nl + u) {
                b = -1;
                break;
            }
        }
        if (b < 0)
            continue;
        if (!wide && lo.nLastX - strokeRight >= u && lo.nLastX - strokeRight <= nl + u) {
            lo.nLastX = strokeRight;
            lo.LastSample().nX = strokeRight;
        }
        bool closed[2] = { false, false };
        for (int k = 0; k < 2; ++k) {
            table->SetCurrent(i + k);
            TStaffTrace& t = table->aStaff[i + k];
            TStaffLineSample at {};
            at.nX = b;
            InterpolateCurrentStaff(m_ppStaffParams, at);
            TShortRect w;
            w.Set(std::min(strokeLeft - u / 2, b - 2 * u), TStaffTrace::TopLineY(at),
                std::max(strokeRight + u / 2, b + 2 * u), TStaffTrace::BottomLineY(at));
            m_rle.ClipShortRect(w);
            if (!w.IsEmpty() && CheckGapStroke(t, w, t.nLineThickness / 8 + spacingOf(t)) > 0) {
                t.nRightFlags |= STAFF_END_STROKE;
                closed[k] = true;
            }
        }
        if (closed[0] && closed[1]) {
            up.nRightFlags |= STAFF_JOINED_NEXT;
            lo.nRightFlags |= STAFF_JOINED_PREVIOUS;
        }
        // The right end of a system's top staff and of every staff joined below.
        const bool topOfSystem = i == 0 || !(up.nLeftFlags & STAFF_JOINED_PREVIOUS);
        for (int k = topOfSystem ? 0 : 1; k < 2; ++k) {
            TStaffTrace& t = table->aStaff[i + k];
            if (t.nLastX >= b)
                continue;
            const TStaffLineSample& s = t.LastSample();
            const int top = TStaffTrace::TopLineY(s);
            const int bottom = TStaffTrace::BottomLineY(s);
            TShortRect r = SystemsColumnProfile(m_rle, t.nLastX - u, top, t.nLastX + 2 * spacingOf(t) + 1,
                bottom + 1, profile, capacity, peak, mean);
            if (r.IsEmpty())
                continue;
            const int col = SystemsLastReaching(r, profile, bottom - top, 7, 8);
            if (col > t.nLastX) {
                t.nLastX = col;
                t.LastSample().nX = col;
            }
        }
    }

    // 4. Groups of staves joined at the left.
    for (const TStaffSystem& system : ListStaffSystems(*table)) {
        if (system.StaffCount() < 2)
            continue;
        bool missing = false;
        bool allJoinedRight = true;
        for (int k = system.nFirstStaff; k < system.nLastStaff; ++k) {
            if (!(table->aStaff[k].nRightFlags & STAFF_END_STROKE))
                missing = true;
            if (!(table->aStaff[k].nRightFlags & STAFF_JOINED_NEXT))
                allJoinedRight = false;
        }
        if (missing) {
            for (int k = system.nFirstStaff; k <= system.nLastStaff; ++k) {
                if (k < system.nLastStaff)
                    table->aStaff[k].nRightFlags |= STAFF_RIGHT_GROUP | STAFF_JOINED_NEXT;
                if (k > system.nFirstStaff)
                    table->aStaff[k].nRightFlags |= STAFF_RIGHT_GROUP | STAFF_JOINED_PREVIOUS;
            }
        }
        if (system.StaffCount() > 2 && allJoinedRight) {
            for (int k = system.nFirstStaff; k <= system.nLastStaff; ++k)
                table->aStaff[k].nRightFlags |= STAFF_RIGHT_GROUP;
        }
    }

    // 5.
    GlobalFree(hBuffer);
    if (count % 2 == 0)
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
