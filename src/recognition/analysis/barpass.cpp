// The bar-line pass of a page: the column ink of every staff, the connecting strokes in the gaps
// of its systems, the bars across each staff, and the closing steps (width classes, compaction,
// repeat dots, braces). Everything is read from column profiles of the run-length image.
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cstring>

namespace qm {

bool operator==(const TBarEntry& a, const TBarEntry& b)
{
    return a.nLeft == b.nLeft && a.nTop == b.nTop && a.nRight == b.nRight && a.nBottom == b.nBottom
        && a.nKind == b.nKind;
}

bool TStaffBarResult::operator==(const TStaffBarResult& o) const
{
    return barsA == o.barsA && barsB == o.barsB && nLineThickness == o.nLineThickness
        && nBarFlags == o.nBarFlags && nBraceFlags == o.nBraceFlags && nBraceFlags2 == o.nBraceFlags2;
}

bool TBarPassResult::operator==(const TBarPassResult& o) const
{
    return nResult == o.nResult && staves == o.staves;
}

// Each run costs two words and j starts at 2, so the last pair sits at 198 and 199. With x0 = 100,
// threshold 5 and the profile 0 5 6 0 7, the pairs become (101, 2) and (104, 1) and word 0 ends as
// 4.
void TBarRunList::Scan(const std::int16_t* pProfile, int n, int x0, int nThreshold)
{
    words[0] = 0;
    words[1] = 0;
    int j = 2;
    for (int x = 0; x < n && j < kBarRunWords; ++x) {
        if (pProfile[x] < nThreshold)
            continue;
        const int start = x;
        // This loop stops on a column below the threshold or at the end, so the step of the outer
        // loop passes over a column that has already failed and loses no run.
        while (x < n && pProfile[x] >= nThreshold)
            ++x;
        words[std::size_t(j)] = std::int16_t(x0 + start);
        words[std::size_t(j) + 1] = std::int16_t(x - start);
        // Word 0 is rewritten after each stored pair, so it stays 0 for a profile without runs and
        // is the last pair's index when the list fills up.
        words[0] = std::int16_t(j);
        j += 2;
    }
}

// Sizes and clears both buffers. The assignments may reallocate, so pointers into them must be
// taken after this call.
void TBarPassWork::Reserve()
{
    histogram.assign(kBarScratchWords, 0);
    scratch.assign(std::size_t(kBarScratchArrays) * kBarScratchWords, 0);
}

// The tables are typed as entries, so the offset counts entries, not bytes: staff 2 begins at
// entry 300. A missing table or a staff index outside the table answers null.
TBarEntry* CRecogPage::BarBlockA(int t) const
{
    return (m_pBarTable && t >= 0 && t < kMaxStaves) ? m_pBarTable + t * kBarEntriesPerStaff : nullptr;
}

TBarEntry* CRecogPage::BarBlockB(int t) const
{
    return (m_pBarTable2 && t >= 0 && t < kMaxStaves) ? m_pBarTable2 + t * kBarEntriesPerStaff : nullptr;
}

TStaffLineSample CRecogPage::SampleCurrentStaff(int x) const
{
    TStaffLineSample sample {};
    sample.nX = x;
    // Five lines are assumed when interpolation fails and leaves no line count. The clamp below
    // then holds the count between 1 and kMaxStaffLines in every case.
    if (!InterpolateCurrentStaff(m_ppStaffParams, sample) && sample.nLines <= 0) {
        sample.nLines = 5;
    }
    sample.nLines = std::clamp(sample.nLines, 1, kMaxStaffLines);
    return sample;
}

namespace {

// The profile of a rectangle clipped to the page, at most kBarScratchWords entries along the
// profiled direction.
TBarProfile ProfileClipped(
    const CRleImage& rle, int left, int top, int right, int bottom, std::int16_t* pBuffer, bool bColumns)
{
    TBarProfile p;
    p.left = std::max(left, 0);
    p.top = std::max(top, 0);
    p.right = std::min(right, rle.GetWidth());
    p.bottom = std::min(bottom, rle.GetHeight());
    // The cap applies to the profiled direction alone, since that is the direction that needs one
    // buffer word per entry. The other side may be longer.
    if (bColumns)
        p.right = std::min(p.right, p.left + kBarScratchWords);
    else
        p.bottom = std::min(p.bottom, p.top + kBarScratchWords);
    p.v = pBuffer;
    // An empty rectangle leaves n at 0, so At() answers 0 everywhere. Raising right and bottom
    // keeps Width() and Height() from turning negative when the rectangle lies off the page.
    if (p.left >= p.right || p.top >= p.bottom) {
        p.right = std::max(p.right, p.left);
        p.bottom = std::max(p.bottom, p.top);
        return p;
    }
    TShortRect rect;
    rect.Set(p.left, p.top, p.right, p.bottom);
    if (bColumns) {
        p.n = p.right - p.left;
        rle.ColumnProfile(rect, p.nMin, p.nMax, p.nMean, pBuffer, rle.m_pColumns);
    } else {
        p.n = p.bottom - p.top;
        rle.RowProfile(rect, p.nMin, p.nMax, p.nMean, pBuffer, rle.m_pRows);
    }
    return p;
}

// The outer line rows of a sample, moved out by a staff space when it holds 3 lines or fewer.
void SampleBand(const TStaffLineSample& sample, int s, bool bMove, int& top, int& bottom)
{
    top = sample.anY[0];
    bottom = TStaffTrace::BottomLineY(sample);
    if (bMove && sample.nLines <= 3) {
        top -= s;
        bottom += s;
    }
}

} // namespace

TBarProfile CRecogPage::BarColumnProfile(
    int left, int top, int right, int bottom, std::int16_t* pBuffer) const
{
    return ProfileClipped(m_rle, left, top, right, bottom, pBuffer, true);
}

TBarProfile CRecogPage::BarRowProfile(int left, int top, int right, int bottom, std::int16_t* pBuffer) const
{
    return ProfileClipped(m_rle, left, top, right, bottom, pBuffer, false);
}

// The staff's band profile into the column-profile buffer: the rectangle from 4 spaces left of its
// first sample to 2 right of its end, over its outer lines and a unit. bFirstSampleRule: a first
// sample of more than 3 lines keeps both samples' lines unmoved. Answers the band height.
int CRecogPage::BarBandProfile(int t, bool bFirstSampleRule, std::int16_t* pBuffer, TShortRect& rect)
{
    const TStaffTrace& staff = m_pStaffParams->aStaff[t];
    const int u = m_nUnit;
    // The spacing is taken from the low 16 bits, which makes it non-negative whatever the upper
    // bits hold.
    const int s = staff.nSpacing & 0xFFFF;
    const TStaffLineSample& first = staff.aSample[0];
    const TStaffLineSample& last = staff.LastSample();
    const bool bMove = !(bFirstSampleRule && first.nLines > 3);
    int t0 = 0, b0 = 0, t1 = 0, b1 = 0;
    SampleBand(first, s, bMove, t0, b0);
    SampleBand(last, s, bMove, t1, b1);
    const int left = std::max(0, first.nX - 4 * s);
    const int right = std::min(PageWidth(), staff.nLastX + 2 * s);
    // The higher of the two top lines and the lower of the two bottom lines are used, so a sloping
    // staff is covered over its whole length.
    const int top = std::max(0, std::min(t0, t1) - u);
    const int bottom = std::min(PageHeight(), std::max(b0, b1) + u);
    rect.Set(left, top, right, bottom);
    // The buffer is not written here and still holds the previous staff's profile. Callers must
    // test the rectangle before they read it.
    if (right <= left || bottom <= top)
        return bottom - top;
    int nMin = 0, nMax = 0, nMean = 0;
    m_rle.ColumnProfile(rect, nMin, nMax, nMean, pBuffer, m_rle.m_pColumns);
    return bottom - top;
}

// Works through the page in a fixed order: the thickness measured in step 2 sets the thresholds of
// step 5, and the connectors of step 3 must be in table B before they are merged and traced. Each
// way out records a result, so a failed pass leaves an empty record with answer 0 and not the one
// of an earlier page.
int CRecogPage::AnalyseStaves()
{
    if (!m_pStaffParams || !m_pBarTable || !m_pBarTable2 || !m_rle.m_pColumns) {
        RecordBarPassResult(0);
        return 0;
    }
    // 1. The column-profile buffer.
    const std::size_t bufferBytes = std::size_t(16) * m_bitmapInfo.nBytesPerRow;
    // Sixteen bytes per row byte are eight 16-bit counts, one per pixel when a row byte holds
    // eight pixels. A row of 300 bytes gives 2400 counts.
    HGLOBAL hBuffer = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bufferBytes);
    auto* profile = static_cast<std::int16_t*>(hBuffer ? GlobalLock(hBuffer) : nullptr);
    if (!profile) {
        // A handle can exist although locking it failed, so it still has to be freed on this path.
        if (hBuffer)
            GlobalFree(hBuffer);
        ShowMessage(IDS_PA_GET_BARLINES_NO_MEMORY, IDS_PA_ERROR, 16);
        RecordBarPassResult(0);
        return 0;
    }
    // Must come before the histogram pointer is taken below, because the buffers may move when
    // they are assigned.
    m_barWork.Reserve();
    TStaffParamTable& table = *m_pStaffParams;
    const int count = table.StaffCount();
    const int u = m_nUnit;
    const int W = PageWidth();
    const int H = PageHeight();
    TBarRunList& runs = m_barWork.runs;
    std::int16_t* hist = m_barWork.histogram.data();

    // 2. Column ink of every staff.
    for (int t = 0; t < count; ++t) {
        table.SetCurrent(t);
        m_pBarBlock = BarBlockA(t);
        TStaffTrace& staff = table.aStaff[t];
        // A default that stays in place when the band is empty or too tall to measure: a unit of 3
        // gives 2, a unit of 9 gives 4.
        staff.nLineThickness = u < 4 ? 2 : u / 2;
        TShortRect rect;
        // A column cannot hold more ink than the band is high, so a band below kBarScratchWords
        // keeps its counts within the histogram's range.
        if (BarBandProfile(t, true, profile, rect) < kBarScratchWords && !rect.IsEmpty()) {
            const int best = CRleImage::ProfileHistogram(rect, profile, hist, kBarScratchWords);
            // Words 6 and 7 are overwritten with the spacing and the histogram's answer. This has
            // to happen between the two calls, after the histogram is built and before the peak
            // search reads it.
            hist[6] = std::int16_t(staff.nSpacing & 0xFFFF);
            hist[7] = std::int16_t(best);
            staff.nLineThickness = CRleImage::FindProfilePeak(hist, kBarScratchWords);
        }
    }
    table.pCurrent = nullptr;

    // 3. Connecting bars in the gap above each staff joined to the one above at its right end.
    for (int t = 1; t < count; ++t) {
        TStaffTrace& staff = table.aStaff[t];
        if (!(staff.nRightFlags & STAFF_JOINED_PREVIOUS))
            continue;
        TStaffTrace& above = table.aStaff[t - 1];
        const int s = staff.nSpacing & 0xFFFF;
        const int left = std::max(0, staff.aSample[0].nX - 4 * s);
        const int right = std::min(W, staff.nLastX + 2 * s);
        const int pBottom0 = TStaffTrace::BottomLineY(above.aSample[0]);
        const int pBottom1 = TStaffTrace::BottomLineY(above.LastSample());
        const int tTop0 = staff.aSample[0].anY[0];
        const int tTop1 = staff.LastSample().anY[0];
        int top = std::max(0, std::min(pBottom0, pBottom1) - u);
        int bottom = std::min(H, std::max(tTop0, tTop1) + u);
        // A high gap on a fine scan is narrowed towards its middle, away from the staves. The
        // second line already sees the raised top: with s = 20 and rows 100 to 300, top moves by
        // 30 to 130, then bottom by 90 / 4 = 22 to 278.
        if (m_nDpi > 192 && std::min(tTop0, tTop1) - std::max(pBottom0, pBottom1) > 2 * s
            && bottom - top > 4 * s) {
            top += (bottom - top - 4 * s) / 4;
            bottom -= (bottom - top - 4 * s) / 4;
        }
        if (bottom <= top || right <= left || bottom - top >= 32767)
            continue;
        TShortRect rect;
        rect.Set(left, top, right, bottom);
        int nMin = 0, nMax = 0, nMean = 0;
        m_rle.ColumnProfile(rect, nMin, nMax, nMean, profile, m_rle.m_pColumns);
        const int band = bottom - top;
        // On a coarse scan the mean ink pulls the threshold down: a band of 100 rows with a mean
        // of 20 needs 35 ink rows in a column instead of 50.
        const int threshold = m_nDpi > 192 ? band / 2 : (band / 2 + nMean) / 2;
        runs.Scan(profile, right - left, left, threshold);
        // The checks below receive no staff index, so the current staff has to be set before them.
        table.SetCurrent(t);
        TBarEntry* block = BarBlockB(t);
        int i = 1;
        int j = 2;
        // Clears the slot on each use, so a run that was refused leaves nothing behind for the
        // next run that takes the same slot.
        auto prepare = [&](int idx) -> TBarEntry& {
            TBarEntry& e = block[idx];
            e = TBarEntry {};
            e.nTop = std::int16_t(top);
            e.nBottom = std::int16_t(bottom);
            return e;
        };
        // a. Runs left of the staff.
        for (; runs.Has(j) && runs.End(j) <= staff.nFirstX - u / 2 && i < kBarEntriesPerStaff; j += 2) {
            TBarEntry& e = prepare(i);
            const int r = CheckConnectingBar(j, i, s, e);
            // Runs left of the staff keep their entry even when the check refuses them; they then
            // carry kind 0.
            e.nKind = std::int16_t((r == 2 || r == 4) ? BAR_CONNECTOR : 0);
            ++i;
        }
        // b. The run at the staff's start.
        if (runs.Has(j) && runs.Start(j) <= staff.nFirstX + u && i < kBarEntriesPerStaff) {
            const int w = std::max(2 * u, 6);
            // A start run that has merged with other ink is cut in the list itself, before the
            // check reads it. With u = 4 the limit is 8, so a wider run becomes 8 columns starting
            // 4 left of the staff's first column.
            if (runs.Width(j) > w) {
                runs.words[std::size_t(j)] = std::int16_t(staff.nFirstX - w / 2);
                runs.words[std::size_t(j) + 1] = std::int16_t(w);
            }
            TBarEntry& e = prepare(i);
            const int r = CheckConnectingBar(j, i, s, e);
            // A refused stroke at the staff's start is kept as uncertain and not dropped.
            e.nKind = std::int16_t(r == 0 ? 1 : r);
            ++i;
            j += 2;
        }
        // c. Further narrow runs.
        for (; runs.Has(j) && i < kBarEntriesPerStaff; j += 2) {
            if (runs.Width(j) >= s)
                continue;
            TBarEntry& e = prepare(i);
            const int r = CheckConnectingBar(j, i, s, e);
            e.nKind = std::int16_t(r);
            // The slot is kept only for an accepted run clearly right of the staff's start.
            // Otherwise i stands still and the next run overwrites the entry; a leftover in the
            // last slot lies beyond the header's count.
            if (r != 0 && e.nLeft > staff.nFirstX + u)
                ++i;
        }
        block[0].nLeft = std::int16_t(i);
        // i is one past the last entry, so the two staves count as joined from two entries on. A
        // single connector does not join them.
        if (i > 2) {
            above.nBarFlags |= BARFLAG_JOINED_NEXT;
            staff.nBarFlags |= BARFLAG_JOINED_PREVIOUS;
        }
    }

    // 4. Connectors of each system gathered in its top staff, then traced through the system.
    MergeSystemConnectors();
    TraceSystemBars();

    // 5. The bars of each staff.
    int g = 0;
    bool searched = false;
    for (int t = 0; t < count; ++t) {
        TStaffTrace& staff = table.aStaff[t];
        table.SetCurrent(t);
        m_pBarBlock = BarBlockA(t);
        // A staff not joined to the one above at its left end opens a new system. g keeps its
        // index, and searched tells whether a bar search has run in this system so far.
        if (!(staff.nLeftFlags & STAFF_JOINED_PREVIOUS)) {
            g = t;
            searched = false;
        }
        if (!(staff.nBarFlags & BARFLAG_NO_SEARCH)) {
            searched = true;
            const int s = staff.nSpacing & 0xFFFF;
            const int k = staff.nLineThickness;
            TShortRect rect;
            BarBandProfile(t, false, profile, rect);
            if (!rect.IsEmpty()) {
                // With k = 16 the threshold is 32 - 2 = 30. On a fine scan it is raised to at
                // least two staff spaces, so s = 20 makes it 40.
                int threshold = 2 * k - k / 8;
                if (m_nDpi > 192 && threshold <= 2 * s)
                    threshold = 2 * s;
                runs.Scan(profile, rect.Width(), rect.left, threshold);
                // Without runs the block is left as it was, its header included.
                if (runs.LastPair() > 0) {
                    const int margin = k / 8 + s;
                    TBarEntry* block = m_pBarBlock;
                    int i = 1;
                    int j = 2;
                    // a. Runs left of the staff: measured, then dropped.
                    for (; runs.Has(j) && runs.Start(j) <= staff.nFirstX - (u + 2) / 4 - 2 * u
                         && i < kBarEntriesPerStaff;
                         j += 2) {
                        block[i] = TBarEntry {};
                        if (runs.Width(j) < 1000)
                            CheckBarInSystem(j, i, margin, block[i], false, false);
                        block[i].nKind = 0;
                        ++i;
                    }
                    // b. Runs at the staff's start.
                    for (; runs.Has(j) && runs.Start(j) < staff.nFirstX + u + u / 2 && runs.Width(j) < 4 * u
                         && i < kBarEntriesPerStaff;
                         j += 2) {
                        block[i] = TBarEntry {};
                        const int r = CheckBarInSystem(j, i, margin, block[i], false, false);
                        // i does not advance here, so the next run reuses the slot.
                        if (r == 0)
                            continue;
                        if (r == 1) {
                            block[i].nKind = BAR_UNCERTAIN;
                        } else {
                            block[i].nKind = BAR_OPENING;
                            // A wide opening stroke is reduced to one unit from the staff's first
                            // column: with u = 4, a run of 10 columns becomes an entry 4 wide.
                            if (runs.Width(j) > 2 * u) {
                                block[i].nLeft = std::int16_t(staff.nFirstX);
                                block[i].nRight = std::int16_t(staff.nFirstX + u);
                            }
                        }
                        ++i;
                    }
                    // c. Every further narrow run.
                    const bool single = !(staff.nLeftFlags & (STAFF_JOINED_NEXT | STAFF_JOINED_PREVIOUS));
                    for (;;) {
                        // The last possible pair index is kBarRunWords - 2 = 198. A list that
                        // reaches it may have been cut short, so its last run cannot be taken for
                        // the last run of the staff.
                        const bool full = runs.LastPair() >= kBarRunWords - 2;
                        for (; runs.Has(j) && i < kBarEntriesPerStaff; j += 2) {
                            if (runs.Width(j) >= 4 * u)
                                continue;
                            block[i] = TBarEntry {};
                            int r = 0;
                            if (single) {
                                r = CheckBarSingleStaff(j, i, margin, block[i]);
                            } else {
                                const bool lastRun = !full && j == runs.LastPair();
                                // The flags about the staff's right end are passed on for the
                                // final run alone; earlier runs get false for both.
                                r = CheckBarInSystem(j, i, margin, block[i],
                                    lastRun && (staff.nRightFlags & STAFF_END_STROKE),
                                    lastRun && (staff.nRightFlags & STAFF_JOINED_NEXT));
                            }
                            if (r != 0)
                                ++i;
                        }
                        // A dense staff has more runs than the list holds; its bars further
                        // right are in the runs after the list's last one. That run stays first,
                        // the neighbour of the next one's checks.
                        if (!full || i >= kBarEntriesPerStaff)
                            break;
                        // The new scan starts at the last run, which comes back as pair 2 and was
                        // checked already, so checking resumes at pair 4. A full list moves the
                        // start 98 runs further each time, so the loop comes to an end.
                        const int from = runs.Start(runs.LastPair());
                        runs.Scan(profile + (from - rect.left), rect.right - from, from, threshold);
                        j = 4;
                    }
                    block[0].nLeft = std::int16_t(i);
                }
            }
        }
        // Filtering and width classes need the bars of the whole system, so they wait for its last
        // staff. They are skipped when each staff of the system kept its traced bars.
        if (!(staff.nLeftFlags & STAFF_JOINED_NEXT) && searched) {
            FilterSystemBars(m_pStaffParams, m_pBarTable);
            ClassifyBarWidths(g, t + 1);
        }
    }

    // 6. Compaction with repeat dots, then braces.
    CompactBarLists();
    FindSystemBraces();

    // 7.
    GlobalUnlock(hBuffer);
    GlobalFree(hBuffer);
    // Recorded after the last step, so that the copy holds the bars and flags as the pass leaves
    // them.
    RecordBarPassResult(1);
    return 1;
}

// Starts from an empty record, so nothing of an earlier page remains when the tables are missing.
void CRecogPage::RecordBarPassResult(int nResult)
{
    m_barPass = TBarPassResult();
    m_barPass.nResult = nResult;
    if (!m_pStaffParams || !m_pBarTable || !m_pBarTable2)
        return;
    const int count = m_pStaffParams->StaffCount();
    for (int t = 0; t < count; ++t) {
        const TStaffTrace& staff = m_pStaffParams->aStaff[t];
        TStaffBarResult r;
        const TBarEntry* a = BarBlockA(t);
        const TBarEntry* b = BarBlockB(t);
        // A header of 0 is read as 1, which gives an empty list, and a header above 150 cannot
        // lead past the block. A header of 4 copies entries 1 to 3.
        const int na = std::clamp<int>(a[0].nLeft, 1, kBarEntriesPerStaff);
        const int nb = std::clamp<int>(b[0].nLeft, 1, kBarEntriesPerStaff);
        r.barsA.assign(a + 1, a + na);
        r.barsB.assign(b + 1, b + nb);
        r.nLineThickness = staff.nLineThickness;
        r.nBarFlags = staff.nBarFlags;
        r.nBraceFlags = staff.nBraceFlags;
        r.nBraceFlags2 = staff.nBraceFlags2;
        m_barPass.staves.push_back(std::move(r));
    }
}

} // namespace qm
