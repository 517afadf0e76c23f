// First page pass, part two: consecutive lines are grouped into staves, each line is followed to
// the left and right as a short polyline, the staff ends are settled, and each staff is stored as
// a trace in the staff-parameter table.
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

// The slope is in 1024ths of a row per column, so small tilts survive integer arithmetic: a line
// falling 10 rows over 2000 columns gives 10 * 1024 / 2000 = 5. A record without width counts as
// level.
int StaffBuildSlope(const TLineRecord& rec)
{
    const int dx = rec.nRight - rec.nLeft;
    return dx > 0 ? (rec.nRightY - rec.nLeftY) * 1024 / dx : 0;
}

// The distance from line a down to line b at b's middle, corrected by their mean slope.
int StaffBuildCorrectedDistance(const TLineRecord& a, int slopeA, const TLineRecord& b, int slopeB)
{
    const int midA = (a.nMidLeft + a.nMidRight) / 2;
    const int midB = (b.nMidLeft + b.nMidRight) / 2;
    // The sum of two slopes is twice their mean, so the shift by 11 divides by 2 and by 1024 at
    // once, and adding 1024 rounds to the nearest row. With slopes 10 and 14 and middles 400
    // columns apart, (9600 + 1024) >> 11 takes off 5 rows.
    const int correction = ((slopeA + slopeB) * (midB - midA) + 1024) >> 11;
    return (b.nY - a.nY) - correction;
}

// A line slot from a line record: four points in words 18 .. 25; an end not extended beyond the
// middle window is moved a further unit6 outward.
TLineSlot StaffBuildSlotFromRecord(const TLineRecord& rec, int source, int unit6, int width)
{
    TLineSlot slot {};
    int left = rec.nLeft;
    int right = rec.nRight;
    // An end counts as not extended when it lies less than half of unit6 outside the middle
    // window. The push outward stops at the page's edges.
    if (left > rec.nMidLeft - unit6 / 2)
        left = std::max(left - unit6, 0);
    if (right < rec.nMidRight + unit6 / 2)
        right = std::min(right + unit6, width);
    // The four points start inside the word array, not at its beginning, which leaves room on both
    // sides: ExtendLinePaths puts further points before nFirstPt and from nEndPt on. nEndPt is
    // exclusive and a point takes two words.
    slot.nFirstPt = TLineSlot::kStartWord;
    slot.nEndPt = TLineSlot::kStartWord + 8;
    slot.nSource = std::int16_t(source);
    slot.nSlope = std::int16_t(StaffBuildSlope(rec));
    slot.SetPoint(18, left, rec.nLeftY);
    // Each x is forced at least one column beyond the one before it, so the polyline runs strictly
    // to the right even when the record's end and middle window coincide. The two middle points
    // share nY, which makes the middle segment level.
    slot.SetPoint(20, std::max(rec.nMidLeft, std::int16_t(left + 1)), rec.nY);
    slot.SetPoint(22, std::max<int>(rec.nMidRight, slot.X(20) + 1), rec.nY);
    slot.SetPoint(24, std::max<int>(right, slot.X(22) + 1), rec.nRightY);
    return slot;
}

// The middle row of a slot: the y of its second point, or of its first when it has one point.
int StaffBuildMiddleY(const TLineSlot& slot)
{
    return slot.PointCount() >= 2 ? slot.Y(slot.nFirstPt + 2) : slot.FirstY();
}

// This uses the same 1024ths as StaffBuildSlope but takes the points in either order, since both
// signs flip together: (0, 48) to (100, 50) and back both give 20. A vertical segment gives 0,
// which cannot be told from a level one.
int StaffBuildSegmentSlope(int x0, int y0, int x1, int y1)
{
    return x1 != x0 ? (y1 - y0) * 1024 / (x1 - x0) : 0;
}

} // namespace

// The row comes from linear interpolation on the segment that holds x. Outside the polyline the
// row of the nearer end is held, not extrapolated. With points (100, 50) and (300, 60), x = 150
// gives 50 + 50 * 10 / 200 = 52. An invalid slot gives 0, which is also a valid row, so callers
// must check the slot first.
int CRecogPage::LineSlotYAt(const TLineSlot& slot, int x)
{
    if (!slot.IsValid())
        return 0;
    if (x <= slot.FirstX())
        return slot.FirstY();
    for (int w = slot.nFirstPt; w + 2 < slot.nEndPt; w += 2) {
        const int xa = slot.X(w);
        const int xb = slot.X(w + 2);
        if (x >= xa && x <= xb) {
            if (xb == xa)
                return slot.Y(w);
            return slot.Y(w) + (x - xa) * (slot.Y(w + 2) - slot.Y(w)) / (xb - xa);
        }
    }
    return slot.LastY();
}

// Walks down the line records and tries each as the top of a staff: CollectStaffLines groups the
// lines, ShapeStaffCandidate settles their ends and StoreStaffTrace accepts or refuses the result.
// Once the walk is over, the samples are refined and the systems formed. The answer is the number
// of staves, or 0 when a table is missing or GetSystems finds nothing.
int CRecogPage::BuildStaves(TLineTable* pLines)
{
    TStaffParamTable* table = m_pStaffParams;
    TStaffCandidateTable* candidates = m_pSystemTable;
    if (!table || !candidates || !pLines)
        return 0;
    std::memset(candidates, 0, sizeof(TStaffCandidateTable));
    std::memset(table, 0, sizeof(TStaffParamTable));
    m_firstPass.building = TStaffBuildingResult();
    const int U = m_nUnit6;
    // No line lies above the first one, however close to the page's top edge it is: a border
    // there was already passed over by the line search.
    int b = -U;
    int nCandidates = 0;
    TStaffCandidate cand;
    for (int c = 1; c < pLines->nCount - 2 && c <= kLineTableRecords; ++c) {
        // b is the row of the last record dealt with. A record less than three quarters of unit6
        // below it starts no staff: with U = 24 it must be at least 18 rows lower. Records that
        // CollectStaffLines turns down leave b where it was.
        if (pLines->Record(c)->nY - b < U - U / 4)
            continue;
        cand.Clear();
        int used = CollectStaffLines(pLines, c, cand);
        if (used == 0)
            continue;

        ShapeStaffCandidate(cand);

        // The limit is tested after a further candidate has been found, so a page with just
        // kMaxStaves staves and nothing more gives no message. It must also come before the
        // candidate is written to the slot at nStaves + 1.
        if (table->nStaves >= kMaxStaves) {
            CString text;
            CString format;
            format.LoadString(IDS_PA_TOO_MANY_STAVES);
            text.Format(format, kMaxStaves);
            ShowMessageText(text, IDS_PA_WARNING, 48);
            m_firstPass.building.bTooManyStaves = true;
            break;
        }

        // The slot of a staff that is not stored is taken again by the next candidate.
        candidates->aSlot[table->nStaves + 1] = cand;
        // This is the highest slot written so far, counting candidates that are refused
        // afterwards, so it can be one more than the number of staves.
        nCandidates = std::max(nCandidates, table->nStaves + 1);
        TrimStaffLines(cand, false);
        int stored = StoreStaffTrace(cand);
        // A beam or a line of text just outside the staff, taken as a sixth line, leaves the staff
        // space too small; the ends are then matched to the wrong rows and the lines cross or the
        // staff is refused. The staff is built again from the lines at about one staff space.
        if (!stored || used > 5) {
            TStaffCandidate close;
            close.Clear();
            const int closeUsed = CollectStaffLines(pLines, c, close, true);
            // A kept staff is built again only where five lines stand at one staff space.
            const bool rebuild = stored ? closeUsed >= 5 : closeUsed != 0;
            // When the strict collection agrees with the first one in both record count and
            // spacing, it is taken as the same staff and nothing is rebuilt.
            if (rebuild && (closeUsed != used || close.nSpacing != cand.nSpacing)) {
                // Lowering both counters takes the stored staff back: StoreStaffTrace writes at
                // nCurrent, so the new build overwrites the old trace, and the candidate slot
                // below is the same one again.
                if (stored) {
                    --table->nCurrent;
                    --table->nStaves;
                }
                ShapeStaffCandidate(close);
                candidates->aSlot[table->nStaves + 1] = close;
                TrimStaffLines(close, false);
                if (StoreStaffTrace(close)) {
                    // The records a kept first build took stay passed: beams and brackets beside
                    // the staff start no staff of their own.
                    used = stored ? std::max(used, closeUsed) : closeUsed;
                    stored = 1;
                } else if (stored) {
                    // The strict build was refused, but it has already overwritten the trace,
                    // because StoreStaffTrace fills the trace before it judges it. The first build
                    // therefore has to be stored again together with its candidate slot.
                    candidates->aSlot[table->nStaves + 1] = cand;
                    stored = StoreStaffTrace(cand);
                }
            }
        }
        // The loop's own increment does the last step: a staff from c = 7 with 5 records moves c
        // to 11, its last record, and the next round starts at 12. After a refusal c stays, so the
        // next record may still start a staff. b then follows c in both cases.
        if (stored)
            c += used - 1;
        b = pLines->Record(c)->nY;
    }
    m_firstPass.building.nCandidates = nCandidates;
    // The traces are copied here, before the steps below change the table, so the result keeps the
    // staves as they were first stored.
    m_firstPass.building.staves.assign(table->aStaff, table->aStaff + table->StaffCount());

    // Ends and systems, then the samples cleaned, the skew estimated and side-by-side systems split.
    RefineStaffSamples(table);
    const int systemsFound = GetSystems();
    const int count = table->StaffCount();
    for (int i = 0; i < count; ++i) {
        TStaffTrace& trace = table->aStaff[i];
        // Keeps the samples whose x lies strictly right of the last one kept; sample 0 stays.
        // Columns 10, 10, 40, 35, 80 become 10, 40, 80. The entries freed at the end are zeroed,
        // and nLastX follows the last sample kept. Later divisions by the distance between two
        // samples therefore meet no zero.
        int kept = 1;
        for (int s = 1; s < trace.SampleCount(); ++s) {
            if (trace.aSample[s].nX > trace.aSample[kept - 1].nX)
                trace.aSample[kept++] = trace.aSample[s];
        }
        for (int s = kept; s < kMaxStaffSamples; ++s)
            std::memset(&trace.aSample[s], 0, sizeof(TStaffLineSample));
        trace.nSamples = kept;
        trace.nLastX = trace.aSample[kept - 1].nX;
    }
    // The skew is estimated from the thinned samples, so this must stay below the loop above.
    EstimateSkew();
    SplitSystems();
    RecordSystemsResult(systemsFound != 0);

    candidates->SetCount(nCandidates);
    return systemsFound ? table->nStaves : 0;
}

// Settles both ends of the candidate by alternating three steps: ExtendLinePaths follows the ink
// outward, ReachStaveEnds checks the ends against profiles, and ClusterLineEnds regroups them. The
// regrouping has to follow each change, because ReachStaveEnds starts from the line slot that the
// last grouping chose, and the loops below compare nLeftMin to see whether the end still moves.
void CRecogPage::ShapeStaffCandidate(TStaffCandidate& cand)
{
    ClusterLineEnds(cand, LINE_END_LEFT);
    ClusterLineEnds(cand, LINE_END_RIGHT);
    // Copies of the outer lines are added before the paths are followed, so that a staff line
    // missed so far can gain length from its own ink. The later trim without copies goes back to
    // five lines by dropping the shorter outer ones.
    TrimStaffLines(cand, true);
    ExtendLinePaths(cand, LINE_END_LEFT);
    ClusterLineEnds(cand, LINE_END_LEFT);
    ExtendLinePaths(cand, LINE_END_RIGHT);
    ClusterLineEnds(cand, LINE_END_RIGHT);
    TrimStaffLines(cand, false);
    const int leftReached = ReachStaveEnds(cand, false, LINE_END_LEFT);
    ExtendLinePaths(cand, LINE_END_LEFT);
    ClusterLineEnds(cand, LINE_END_LEFT);
    const int rightReached = ReachStaveEnds(cand, false, LINE_END_RIGHT);
    ExtendLinePaths(cand, LINE_END_RIGHT);
    ClusterLineEnds(cand, LINE_END_RIGHT);
    TrimStaffLines(cand, false);
    ClusterLineEnds(cand, LINE_END_LEFT);
    ClusterLineEnds(cand, LINE_END_RIGHT);

    // The left end.
    if (leftReached == 0) {
        // The plain search goes on for up to five more rounds and stops early when the end is
        // reported or a round leaves the outermost left end in place, since another round would
        // start from the same column.
        for (int k = 0; k < 5; ++k) {
            const int before = cand.nLeftMin;
            ExtendLinePaths(cand, LINE_END_LEFT);
            const int reached = ReachStaveEnds(cand, false, LINE_END_LEFT);
            ClusterLineEnds(cand, LINE_END_LEFT);
            if (reached || cand.nLeftMin == before)
                break;
        }
    }
    // The second series uses the improving mode, which looks for the blank column beyond the
    // staff. It runs whether or not the plain search reported the end.
    for (int k = 0; k < 5; ++k) {
        const int before = cand.nLeftMin;
        const int reached = ReachStaveEnds(cand, true, LINE_END_LEFT);
        ClusterLineEnds(cand, LINE_END_LEFT);
        if (reached || cand.nLeftMin == before)
            break;
    }
    // The right end: these loops stop only when the end is reported.
    if (rightReached == 0) {
        for (int k = 0; k < 5; ++k) {
            ExtendLinePaths(cand, LINE_END_RIGHT);
            const int reached = ReachStaveEnds(cand, false, LINE_END_RIGHT);
            ClusterLineEnds(cand, LINE_END_RIGHT);
            if (reached)
                break;
        }
    }
    // Five rounds are the bound here too; unlike on the left, a round that leaves the end in place
    // does not break off the series.
    for (int k = 0; k < 5; ++k) {
        const int reached = ReachStaveEnds(cand, true, LINE_END_RIGHT);
        ClusterLineEnds(cand, LINE_END_RIGHT);
        if (reached)
            break;
    }
}

// Builds a staff downwards from records c and c + 1, which take line slots 4 and 5. Further
// records go into the slots from 6 on, and band searches then fill slots 3 to 1 above and the free
// ones up to 10 below. The answer is the number of records spanned, or 0 when no staff starts at
// c. With bCloseSpacing, records that are off the spacing or too short are passed over.
int CRecogPage::CollectStaffLines(TLineTable* pLines, int c, TStaffCandidate& cand, bool bCloseSpacing)
{
    const int u = m_nUnit;
    const int U = m_nUnit6;
    const int dpi = m_nDpi;
    const int count = pLines->LineCount();
    if (c < 1 || c + 1 > count)
        return 0;
    // w and G are the least and greatest line distance accepted for the first pair. At 300 dpi,
    // with nSpacing 20 and w = 12, G is the larger of 20 + 4 and 24 + 4, so 28.
    int w = pLines->nSpacing2 ? pLines->nSpacing2 : pLines->nMergeDist;
    int G = std::max(pLines->nSpacing + (dpi > 255 ? dpi / 64 : 3), 2 * w + dpi / 64);

    // Distance bins of the records from c downwards.
    {
        int value[20];
        int members[20];
        int nBins = 0;
        for (int r = c + 1; r <= count; ++r) {
            // Neighbouring records are compared at their left ends, and the distances are sorted
            // into bins that each gather values within u of their mean. A distance of 2 * G or
            // more ends the staff's surroundings.
            const int d = pLines->Record(r)->nLeftY - pLines->Record(r - 1)->nLeftY;
            if (d >= 2 * G)
                break;
            int k = 0;
            while (k < nBins && std::abs(value[k] - d) > u)
                ++k;
            if (k < nBins) {
                // This is a running mean with rounding: a bin at 20 with 2 members that receives
                // 23 becomes (40 + 23 + 1) / 3 = 21.
                value[k] = (value[k] * members[k] + d + (members[k] + 1) / 2) / (members[k] + 1);
                ++members[k];
                // Five similar distances are more than the four of a five-line staff, so there is
                // no need to look further down.
                if (members[k] >= 5)
                    break;
            } else {
                if (nBins == 20)
                    break;
                value[nBins] = d;
                members[nBins++] = 1;
            }
        }
        int fullest = -1;
        for (int k = 0; k < nBins; ++k) {
            if (fullest < 0 || members[k] > members[fullest])
                fullest = k;
        }
        // Four similar distances, as many as five lines have between them, are enough to trust the
        // bin. It can narrow the limits but not widen them: with a mean of 20 and u = 3, limits of
        // 12 and 28 become 17 and 23. When two bins are equally full, the upper one on the page
        // wins.
        if (fullest >= 0 && members[fullest] > 3) {
            const int K = value[fullest];
            if (K - u > w)
                w = K - u;
            if (K + u < G)
                G = K + u;
        }
    }

    TLineRecord& J = *pLines->Record(c);
    TLineRecord& L = *pLines->Record(c + 1);
    const int sJ = StaffBuildSlope(J);
    const int sL = StaffBuildSlope(L);
    J.nSlope = std::int16_t(sJ);
    L.nSlope = std::int16_t(sL);
    // A slope of 63 is about one row in 16 columns; steeper lines are not taken as staff lines.
    // The slopes are written back to the records before this test, so they are set even when the
    // pair is refused.
    if (std::abs(sJ) > 63 || std::abs(sL) > 63)
        return 0;
    // Two lines of one staff should run parallel. When their ends lie more than four unit6 apart,
    // the slopes may differ by up to 8 instead of 4.
    const bool endsDiffer = std::abs(J.nLeft - L.nLeft) > 4 * U || std::abs(J.nRight - L.nRight) > 4 * U;
    if (std::abs(sJ - sL) > (endsDiffer ? 8 : 4))
        return 0;
    const int R = StaffBuildCorrectedDistance(J, sJ, L, sL);
    const int width = PageWidth();
    *cand.Slot(4) = StaffBuildSlotFromRecord(J, c, U, width);
    *cand.Slot(5) = StaffBuildSlotFromRecord(L, c + 1, U, width);
    // Both slots are already filled when the pair is refused here, so after an answer of 0 the
    // candidate's contents must not be used.
    if (R < w || R > G + (u + 2) / 4)
        return 0;
    // g is the running staff space. It starts as the first distance and is averaged with each
    // accepted one, so it can drift with the staff while older distances lose weight.
    int g = R;
    int slot = 5;
    // Within one staff the lines lie within a pixel or two of one staff space apart and run about as
    // far; a beam beside the staff is shorter or off the spacing.
    const int closeTolerance = std::max(u / 2, 1) + 1;
    const int shortestLine = std::min(J.Length(), L.Length());
    int slopeSum = sJ + sL;
    int slopes = 2;
    const TLineRecord* last = &L;
    int lastSlope = sL;
    int lastUsed = c + 1;
    // Appends a line in the next slot and adds its slope to the mean that later records are
    // compared with. Slot 13 is the last one; beyond it nothing is stored.
    auto accept = [&](const TLineRecord& rec, int source, int slope) {
        if (slot >= 13)
            return;
        *cand.Slot(++slot) = StaffBuildSlotFromRecord(rec, source, U, width);
        slopeSum += slope;
        ++slopes;
    };
    for (int r = c + 2; r <= count && slot < 13; ++r) {
        TLineRecord& rec = *pLines->Record(r);
        const int s = StaffBuildSlope(rec);
        rec.nSlope = std::int16_t(s);
        // A gap of more than two staff spaces and a small allowance ends the staff, because at
        // most one missing line is bridged. With g = 20 and w = 16 the limit is 44 rows.
        if (rec.nY - last->nY > 2 * g + w / 4 || std::abs(s) > 63)
            break;
        // The distance is taken from the last accepted line, not from the record just above, so a
        // record passed over in between does not disturb the spacing.
        const int dist = StaffBuildCorrectedDistance(*last, lastSlope, rec, s);
        const int meanSlope = slopeSum / slopes;
        bool take = false;
        // The distance fits when it is near one staff space or near two. With u = 3 the tolerance
        // is 2, and g = 20 then accepts 18 to 22 and 36 to 44 rows.
        const bool offSpacing
            = std::abs(dist - g) > closeTolerance && std::abs(dist - 2 * g) > 2 * closeTolerance;
        // Skipping with continue leaves last and g unchanged, so the next record is again measured
        // from the last good line. A record less than half as long as the shorter line of the
        // first pair is skipped as well.
        if (bCloseSpacing && (offSpacing || 2 * rec.Length() < shortestLine))
            continue;
        // The usual case: nearly parallel to the lines so far and about one staff space below the
        // last.
        if (std::abs(s - meanSlope) <= 15 && std::abs(dist - g) <= w / 4 + 1) {
            take = true;
            g = (g + dist) / 2;
        } else if (std::abs(dist - 2 * g) > w / 4 + 2) {
            // A line that missed the test above is still taken when its distance is within w / 2 +
            // 1 of g. Its slope is then bounded by the limit of 63 alone. Further off than that,
            // the record is passed over.
            if (std::abs(dist - g) <= w / 2 + 1) {
                take = true;
                g = (g + dist) / 2;
            }
        } else {
            TLineRecord found {};
            // The distance is about two staff spaces, so one line may be missing from the records.
            // It is looked for in the image, in a band of w / 2 + 1 rows around the row one space
            // below the last line.
            if (SearchLineBand(last->nY + g - w / 4, w / 2 + 1, U, found)) {
                found.nSlope = std::int16_t(StaffBuildSlope(found));
                // Source 0 marks a line found by a search: records are numbered from 1, so 0
                // cannot be mistaken for one.
                accept(found, 0, found.nSlope);
                // g counts one space and dist two, hence the division by 3: g = 20 and dist = 42
                // give 20.
                g = (g + dist) / 3;
                take = true;
            } else if (dist <= g + w / 2 + 1) {
                g = (g + dist) / 2;
                take = true;
            }
        }
        // The line found by the search may just have taken the last slot. The record is then not
        // stored and does not count in lastUsed.
        if (take && slot < 13) {
            accept(rec, r, s);
            last = &rec;
            lastSlope = s;
            lastUsed = r;
        }
    }
    // No line joined the first pair, and two lines make no staff.
    if (slot == 5) {
        cand.nFirst = 0;
        cand.nSpacing = 0;
        return 0;
    }

    // Lines above and below found by band searches.
    int first = 4;
    for (int k = 0; k < 3 && first > 1; ++k) {
        // Near the page's top the band is cut at the edge, never moved down: moved, it would find
        // the staff's own first line again.
        const int wanted = StaffBuildMiddleY(*cand.Slot(first)) - g - w / 4;
        const int start = std::max(wanted, 0);
        // The rows cut off at the page's top are taken from the band's height, so its lower edge
        // stays where it was. For a first line at row 15 with g = 20 and w = 16, the band would
        // start at -9, and 10 - 9 = 1 row is left to search.
        const int rows = w / 2 + 2 - (start - wanted);
        TLineRecord found {};
        // A line inside a scanner border ends the search just as a missing line does, since what
        // lies beyond it would be measured from a wrong row.
        if (rows <= 0 || !SearchLineBand(start, rows, U, found) || BorderBandEnd(found.nY) > found.nY)
            break;
        *cand.Slot(--first) = StaffBuildSlotFromRecord(found, 0, U, width);
    }
    int end = slot + 1;
    // Slot 10 is the last that a search can fill. When the records already reached that far, the
    // loop does not run.
    while (end <= 10) {
        const int start = StaffBuildMiddleY(*cand.Slot(end - 1)) + g - w / 4;
        if (start >= PageHeight())
            break;
        TLineRecord found {};
        if (!SearchLineBand(start, w / 2 + 2, U, found) || BorderBandEnd(found.nY) > found.nY)
            break;
        *cand.Slot(end++) = StaffBuildSlotFromRecord(found, 0, U, width);
    }
    cand.nFirst = std::int16_t(first);
    cand.nEnd = std::int16_t(end);
    cand.nSpacing = std::int16_t(g);
    // The count runs from c to the last record used and includes those passed over in between, so
    // that BuildStaves steps over them too: c = 7 and a last record 12 give 6.
    const int used = lastUsed - c + 1;
    return used >= 3 ? used : 0;
}

// Sorts the line ends of one side into the outermost group and the next one further in. A group is
// represented by the column of its first member, not by a mean. With u = 3, left ends 100, 102,
// 60, 101 give 60 with one line as the outermost and 100 with three lines as the second.
// StoreStaffTrace then chooses between the two by their counts.
void CRecogPage::ClusterLineEnds(TStaffCandidate& cand, int nSide) const
{
    const int a = (m_nUnit + 1) / 2 + 1;
    const bool left = nSide == LINE_END_LEFT;
    int first = 0, firstCount = 0, firstSlot = 0;
    int second = 0, secondCount = 0, secondSlot = 0;
    for (int i = cand.nFirst; i < cand.nEnd; ++i) {
        const TLineSlot* slot = cand.Slot(i);
        if (!slot || !slot->IsValid())
            continue;
        const int x = left ? slot->FirstX() : slot->LastX();
        // Outward is to the left for left ends and to the right for right ends.
        const int out = left ? 1 : -1;
        if (firstCount == 0) {
            first = x;
            firstCount = 1;
            firstSlot = i;
        } else if (std::abs(x - first) < a) {
            ++firstCount;
            // On the left the outermost group is represented by its lowest line, on the right by
            // its topmost. This choice matters, because ReachStaveEnds and ImproveEnds measure
            // from that line.
            if (left)
                firstSlot = i;
        } else if (secondCount > 0 && std::abs(x - second) < a) {
            ++secondCount;
            secondSlot = i;
        } else if (out * (first - x) > a) {
            // A new outermost end pushes the former outermost group, with its count, into second
            // place; what stood there before is forgotten.
            second = first;
            secondCount = firstCount;
            secondSlot = firstSlot;
            first = x;
            firstCount = 1;
            firstSlot = i;
        } else if (secondCount == 0 || out * (second - x) > a) {
            // An end further in than the outermost group starts the second group, or replaces it
            // when it lies clearly outward of it. Ends still further in are not counted.
            second = x;
            secondCount = 1;
            secondSlot = i;
        }
    }
    if (left) {
        cand.nLeftMin = std::int16_t(first);
        cand.nLeftMinCount = std::int16_t(firstCount);
        cand.nLeftMinSlot = std::int16_t(firstSlot);
        cand.nLeft2 = std::int16_t(second);
        cand.nLeft2Count = std::int16_t(secondCount);
        cand.nLeft2Slot = std::int16_t(secondSlot);
    } else {
        cand.nRightMax = std::int16_t(first);
        cand.nRightMaxCount = std::int16_t(firstCount);
        cand.nRightMaxSlot = std::int16_t(firstSlot);
        cand.nRight2 = std::int16_t(second);
        cand.nRight2Count = std::int16_t(secondCount);
        cand.nRight2Slot = std::int16_t(secondSlot);
    }
}

// Brings the candidate down to five lines by dropping the shorter of the two outermost lines until
// they fit. With bAddOuter it then pads the candidate to as many as seven lines with copies of the
// outer ones, shifted by one staff space. Dropped lines stay in their slots; only nFirst and nEnd
// move.
void CRecogPage::TrimStaffLines(TStaffCandidate& cand, bool bAddOuter) const
{
    auto extent = [&](int i) {
        const TLineSlot* s = cand.Slot(i);
        return s && s->IsValid() ? s->LastX() - s->FirstX() : 0;
    };
    // An invalid slot has extent 0 and so loses against a longer line. For equal lengths both go
    // while at least eight lines are left, otherwise the bottom one: eight equal lines become six,
    // then five.
    while (cand.nEnd - cand.nFirst > 5) {
        const int a = extent(cand.nFirst);
        const int b = extent(cand.nEnd - 1);
        if (a < b) {
            ++cand.nFirst;
        } else if (b < a) {
            --cand.nEnd;
        } else if (cand.nEnd - cand.nFirst > 7) {
            ++cand.nFirst;
            --cand.nEnd;
        } else {
            --cand.nEnd;
        }
    }
    if (!bAddOuter || cand.nEnd <= cand.nFirst)
        return;
    const int u = m_nUnit;
    const int g = cand.nSpacing;
    const int centre = PageWidth() / 2;
    auto copyShifted = [&](const TLineSlot& n, int dy) {
        TLineSlot slot {};
        slot.nFirstPt = TLineSlot::kStartWord;
        slot.nEndPt = TLineSlot::kStartWord + 8;
        slot.nSlope = n.nSlope;
        int lo = n.FirstY();
        int hi = lo;
        for (int w = n.nFirstPt; w < n.nEndPt; w += 2) {
            lo = std::min(lo, n.Y(w));
            hi = std::max(hi, n.Y(w));
        }
        // A line whose points spread over more than u rows is bent, so its copy keeps just the
        // middle segment and leaves the strayed ends out. With three points wa and wb are the same
        // word, and xb becomes xa + 1 to keep the segment one column wide.
        if (hi - lo > u && n.PointCount() >= 3) {
            // The middle segment, widened by a unit and levelled to the middle rows.
            const int wa = n.nFirstPt + 2;
            const int wb = n.PointCount() >= 4 ? n.nFirstPt + 4 : n.nFirstPt + 2;
            const int xa = n.X(wa);
            const int xb = std::max(n.X(wb), xa + 1);
            slot.SetPoint(18, xa - u, n.Y(wa) + dy);
            slot.SetPoint(20, xa, n.Y(wa) + dy);
            slot.SetPoint(22, xb, n.Y(wb) + dy);
            slot.SetPoint(24, xb + u, n.Y(wb) + dy);
        } else {
            // Straight or short lines are copied as a level piece four staff spaces wide at the
            // page's centre: with g = 20 and the centre at 1200 it spans 1160 to 1240. It is a
            // seed for ExtendLinePaths, not a measured line.
            const int y = StaffBuildMiddleY(n) + dy;
            slot.nSlope = 0;
            slot.SetPoint(18, centre - 2 * g, y);
            slot.SetPoint(20, centre - g, y);
            slot.SetPoint(22, centre + g, y);
            slot.SetPoint(24, centre + 2 * g, y);
        }
        return slot;
    };
    while (cand.nEnd - cand.nFirst < 7) {
        bool added = false;
        if (cand.nFirst > 1) {
            const TLineSlot& n = *cand.Slot(cand.nFirst);
            // A copy reaching into a scanner border would take the border's rows for the staff's.
            const int y = StaffBuildMiddleY(n) - g;
            if (y > u && BorderBandEnd(y) == y) {
                *cand.Slot(cand.nFirst - 1) = copyShifted(n, -g);
                --cand.nFirst;
                added = true;
            }
        }
        // The count is tested again because the step above may just have added the seventh line.
        // Five lines gain one above and one below in a single round.
        if (cand.nEnd - cand.nFirst < 7 && cand.nEnd < 12) {
            const TLineSlot& n = *cand.Slot(cand.nEnd - 1);
            const int y = StaffBuildMiddleY(n) + g;
            if (y < PageHeight() - u && BorderBandEnd(y) == y) {
                *cand.Slot(cand.nEnd) = copyShifted(n, g);
                ++cand.nEnd;
                added = true;
            }
        }
        // Neither side could take a line, so another round would change nothing; without this the
        // loop would not end.
        if (!added)
            break;
    }
}

// Follows the ink outward from one end of each line, up to nine steps per line, and records the
// way in the slot's polyline. The probe carries the current end and the point next to it, whose
// slope FollowLineStep uses as the direction to keep.
void CRecogPage::ExtendLinePaths(TStaffCandidate& cand, int nSide) const
{
    const int dpi = m_nDpi;
    // Lines that already end this close to the page's edge are left alone: at 300 dpi the margin
    // is 4 + 2 = 6 columns.
    const int margin = dpi / 64 + dpi / 128;
    const int U = m_nUnit6;
    for (int i = cand.nFirst; i < cand.nEnd; ++i) {
        TLineSlot* slot = cand.Slot(i);
        if (!slot || !slot->IsValid())
            continue;
        if (nSide == LINE_END_RIGHT) {
            if (slot->LastX() >= PageWidth() - margin)
                continue;
            // nEndPt is exclusive, so the last point is at nEndPt - 2 and its neighbour at nEndPt
            // - 4. A line of one point is its own neighbour, which gives a level direction.
            const int nextWord = slot->PointCount() >= 2 ? slot->nEndPt - 4 : slot->nEndPt - 2;
            TLineProbe probe { slot->LastX(), slot->LastY(), slot->X(nextWord), slot->Y(nextWord),
                slot->FirstX(), slot->FirstY() };
            for (int k = 0; k < 9; ++k) {
                const int oldX = probe.nEndX;
                const int oldY = probe.nEndY;
                if (!FollowLineStep(probe, nSide))
                    break;
                // While there is room, each step appends a point and the old end becomes the
                // neighbour. Once the slot is full the last point is moved instead, and the
                // neighbour in the probe stays, because it is still the point before the last.
                if (slot->nEndPt < TLineSlot::kEndWord) {
                    slot->SetPoint(slot->nEndPt, probe.nEndX, probe.nEndY);
                    slot->nEndPt += 2;
                    probe.nNextX = oldX;
                    probe.nNextY = oldY;
                } else {
                    slot->SetPoint(slot->nEndPt - 2, probe.nEndX, probe.nEndY);
                }
            }
        } else {
            if (slot->FirstX() <= margin)
                continue;
            const int nextWord = slot->PointCount() >= 2 ? slot->nFirstPt + 2 : slot->nFirstPt;
            TLineProbe probe { slot->FirstX(), slot->FirstY(), slot->X(nextWord), slot->Y(nextWord),
                slot->LastX(), slot->LastY() };
            for (int k = 0; k < 9; ++k) {
                const int oldX = probe.nEndX;
                const int oldY = probe.nEndY;
                if (!FollowLineStep(probe, nSide))
                    break;
                bool insert = false;
                // On the left a step adds a point only when it is longer than unit6, a word pair
                // is free and the slope test passes; otherwise the first point is moved outward.
                if (std::abs(probe.nEndX - oldX) > U && slot->nFirstPt > TLineSlot::kFirstWord
                    && slot->PointCount() >= 2) {
                    const double x1 = slot->FirstX(), y1 = slot->FirstY();
                    const double x2 = slot->X(slot->nFirstPt + 2), y2 = slot->Y(slot->nFirstPt + 2);
                    const double s1 = x2 != x1 ? (y2 - y1) / (x2 - x1) : 0.0;
                    const double s2 = x2 != probe.nEndX ? (y2 - probe.nEndY) / (x2 - probe.nEndX) : 0.0;
                    // s1 is the slope of the present first segment and s2 that of the segment the
                    // move would give. With 0.010 and 0.004 the change of 0.006 is below 0.010, so
                    // a point is added. For a level segment s1 is 0 and the test fails, so it is
                    // simply lengthened.
                    insert = std::fabs(s1) > std::fabs(s1 - s2);
                }
                if (insert) {
                    slot->nFirstPt -= 2;
                    slot->SetPoint(slot->nFirstPt, probe.nEndX, probe.nEndY);
                    probe.nNextX = oldX;
                    probe.nNextY = oldY;
                } else {
                    slot->SetPoint(slot->nFirstPt, probe.nEndX, probe.nEndY);
                }
            }
        }
    }
}

// Looks for a continuation of the line beyond its end, once drifting upwards and once downwards,
// and moves the probe to the better result. On 0 the probe is unchanged. Just the end moves; the
// caller must update the neighbouring point.
int CRecogPage::FollowLineStep(TLineProbe& probe, int nSide) const
{
    const int dpi = m_nDpi;
    const int u = m_nUnit;
    const int U = m_nUnit6;
    const int d64 = dpi / 64;
    // This is how many rows a step may drift in each direction, the end's own row included: 9 - 2
    // = 7 at 300 dpi.
    const int rows = std::max(dpi / 32 - dpi / 128, 1);
    const int width = PageWidth();
    const int height = PageHeight();
    const bool right = nSide == LINE_END_RIGHT;
    int tryX[2];
    int tryY[2];
    for (int t = 0; t < 2; ++t) {
        const int dir = t == 0 ? -1 : 1;
        int x = probe.nEndX;
        int y = probe.nEndY;
        // x is carried from row to row, so a slanting line is followed like a staircase: each row
        // is examined from the furthest column reached on the rows before it. Step 0 is the end's
        // own row in both directions.
        for (int step = 0; step < rows; ++step) {
            const int row = probe.nEndY + dir * step;
            // Not into a scanner border, whose rows run to the page's edges.
            if (row < 0 || row >= height || BorderBandEnd(row) > row)
                break;
            for (;;) {
                bool moved = false;
                int s = right ? x - 2 : x + 2;
                int e = 0;
                // The lookup starts two columns inside the end, so that it meets the ink of the
                // line itself. The run must be longer than d64 and also gain more than d64
                // columns, and without a gain the inner loop stops.
                if (m_rle.GetRunInRow(s, e, row) == 0 && e - s > d64 && (right ? e > x + d64 : s < x - d64)) {
                    x = right ? std::min(e, width) : s;
                    y = row;
                    moved = true;
                }
                // When the run itself leads no further, these looks ahead bridge gaps in the line.
                // With U = 24 they go 3, 12 and 24 columns beyond the end, and the run found there
                // must be longer than 12 columns, or 24 for the furthest look.
                const int offsets[3] = { U / 8, U / 2, U };
                for (int k = 0; k < 3 && !moved; ++k) {
                    const int minLength = k == 2 ? U : U / 2;
                    const int length = RunLengthAt(row, right ? x + offsets[k] : x - offsets[k], s, e);
                    if (length > minLength && (right ? e > x + d64 : s < x - d64)) {
                        x = right ? std::min(e, width) : s;
                        y = row;
                        moved = true;
                    }
                }
                if (!moved)
                    break;
            }
        }
        tryX[t] = x;
        tryY[t] = y;
    }
    const int endSlope = StaffBuildSegmentSlope(probe.nNextX, probe.nNextY, probe.nEndX, probe.nEndY);
    bool valid[2];
    for (int t = 0; t < 2; ++t) {
        const int moved = std::abs(tryX[t] - probe.nEndX);
        const int diff
            = std::abs(StaffBuildSegmentSlope(probe.nEndX, probe.nEndY, tryX[t], tryY[t]) - endSlope);
        // A continuation must gain more than u columns and keep the direction of the last segment.
        // A slope difference below 15 will do; a gain of more than two unit6 is allowed up to 63,
        // since over a short way one row changes the slope greatly.
        valid[t] = moved > u && (diff < 15 || (moved > 2 * U && diff < 63));
    }
    auto further = [&](int a, int b) { return right ? tryX[a] > tryX[b] : tryX[a] < tryX[b]; };
    int taken = -1;
    // With two valid attempts the further one is taken, and the downward one when they are level.
    // A single valid attempt counts only if it went further than the invalid one; otherwise the
    // line is not followed.
    if (valid[0] && valid[1])
        taken = further(0, 1) ? 0 : 1;
    else if (valid[0] && further(0, 1))
        taken = 0;
    else if (valid[1] && further(1, 0))
        taken = 1;
    if (taken < 0)
        return 0;
    probe.nEndX = tryX[taken];
    probe.nEndY = tryY[taken];
    return 1;
}

// Finds the band of rows belonging to one line by lowering a level from just under the profile's
// maximum until a row near the expected one rises above it. The strongest rows are thus met before
// weaker ones closer to the centre. nStart and nBandFirst count from the profile's start. The
// answer is the band's height, or 0 with the outputs unset.
int CRecogPage::FindProfileBand(const std::int16_t* pProfile, int nRows, int nStart, int nMax, int nThreshold,
    int g, int& nBandFirst, int& nBandMax) const
{
    const int u = m_nUnit;
    // With nMax = 160, u = 3, g = 20 and a threshold of 40, the levels run 154, 144 and so on down
    // to 54; the next, 44, is not above 50 and ends the search. The first level is tried whatever
    // the threshold.
    int level = nMax - (u < 3 ? 4 : std::max(4, 2 * u));
    const int step = std::max(g / 2, 1);
    const int centre = nStart + (g + 1) / 2;
    do {
        if (level <= 8 * g) {
            // The rows are tried from the centre outwards, and at equal distance the lower one on
            // the page first. At distance 0 there is one row, so the sign loop runs once.
            for (int d = 0; d <= g / 2; ++d) {
                for (int sign = 0; sign < (d == 0 ? 1 : 2); ++sign) {
                    const int r = sign == 0 ? centre + d : centre - d;
                    if (r < 0 || r >= nRows || pProfile[r] <= level)
                        continue;
                    int first = r;
                    int last = r;
                    // The band is widened over neighbouring rows above the same level and may
                    // leave the range of g / 2 around the centre.
                    while (first > 0 && pProfile[first - 1] > level)
                        --first;
                    while (last + 1 < nRows && pProfile[last + 1] > level)
                        ++last;
                    nBandFirst = first;
                    nBandMax = 0;
                    for (int k = first; k <= last; ++k)
                        nBandMax = std::max<int>(nBandMax, pProfile[k]);
                    return last - first + 1;
                }
            }
        }
        level -= step;
    } while (level > nThreshold + g / 2);
    return 0;
}

// Looks for the first almost blank column near the staff's end and moves the end of the reference
// line there. It also replaces the caller's window by one around the new end. Without such a
// column it returns 0 and leaves nNewEnd and the window as they were, so the caller must set
// nNewEnd beforehand.
int CRecogPage::ImproveEnds(TStaffCandidate& cand, TShortRect& window, int nSide, int& nNewEnd)
{
    const int u = m_nUnit;
    const int g = cand.nSpacing;
    const bool left = nSide == LINE_END_LEFT;
    const int f = left ? cand.nLeftMinSlot : cand.nRightMaxSlot;
    TLineSlot* fs = cand.Slot(f);
    const TLineSlot* top = cand.Slot(cand.nFirst);
    const TLineSlot* bottom = cand.Slot(cand.nEnd - 1);
    if (!fs || !top || !bottom || !fs->IsValid() || !top->IsValid() || !bottom->IsValid())
        return 0;
    int capacity = 0;
    std::int16_t* profile = WorkBuffer(capacity);
    if (!profile) {
        ShowMessage(IDS_PA_MEMORY, 0, 16);
        return 0;
    }
    const int endX = left ? fs->FirstX() : fs->LastX();
    TShortRect rect;
    // The rows run from a quarter space above the top line to a quarter space below the bottom
    // one, so in the columns the staff covers each line adds its ink.
    rect.Set(window.left, (left ? top->FirstY() : top->LastY()) - g / 4, window.right,
        (left ? bottom->FirstY() : bottom->LastY()) + g / 4);
    m_rle.ClipShortRect(rect);
    if (rect.IsEmpty() || rect.Width() > capacity)
        return 0;
    int nMin = 0, nMax = 0, nMean = 0;
    m_rle.ColumnProfile(rect, nMin, nMax, nMean, profile, m_rle.m_pColumns);
    // Even the emptiest column holds u pixels or more, so there is no gap that could mark the end.
    if (nMin >= u)
        return 0;
    const int limit = std::max(u, 2);
    int found = -1;
    if (left) {
        // The walk starts one staff space inside the known end and goes outward, so an end that
        // was followed too far can also be drawn back a little.
        for (int x = std::min<int>(endX + g, rect.right - 1); x >= rect.left; --x) {
            if (profile[x - rect.left] < limit) {
                found = x;
                break;
            }
        }
    } else {
        for (int x = std::max<int>(endX - g, rect.left); x < rect.right; ++x) {
            if (profile[x - rect.left] < limit) {
                found = x;
                break;
            }
        }
    }
    if (found < 0)
        return 0;
    nNewEnd = found;
    if (left) {
        fs->SetPoint(fs->nFirstPt, found, fs->FirstY());
        while (fs->PointCount() > 1 && fs->X(fs->nFirstPt + 2) <= found)
            fs->nFirstPt += 2;
        cand.nLeftMin = std::int16_t(found);
        const int l = std::max(found - 2 * g, 0);
        // The new window reaches two staff spaces beyond the end and is at least eight wide,
        // unless the page's edge cuts it. With found = 300 and g = 20 it starts at 260 and ends at
        // 420 or further right.
        window.Set(
            l, window.top, std::min(std::max(window.right + 2 * g, l + 8 * g), PageWidth()), window.bottom);
    } else {
        fs->SetPoint(fs->nEndPt - 2, found, fs->LastY());
        while (fs->PointCount() > 1 && fs->X(fs->nEndPt - 4) >= found)
            fs->nEndPt -= 2;
        cand.nRightMax = std::int16_t(found);
        const int r = std::min(found + 2 * g, PageWidth());
        window.Set(std::max(std::min(window.left - 2 * g, r - 8 * g), 0), window.top, r, window.bottom);
    }
    return found != endX ? 1 : 0;
}

namespace {

// The bands of a staff's lines in a row profile of the window around one of its ends.
struct TStaveEndBands
{
    struct TBand
    {
        bool bFound;
        int nRow; // the band's middle row on the page
        int nStrength; // the band's highest count
    };

    TBand aBand[TStaffCandidate::kSlots] = {}; // by line slot
    int nFound = 0;
    int nWeakest = 0x7FFF; // the lowest strength of a band found; 0 when none was
};

// The bands of the lines: from the line slot f at row ey, one staff space apart upwards and
// downwards while the expected row stays inside the window.
TStaveEndBands FindStaveEndBands(const CRecogPage& page, const TStaffCandidate& cand, int f, int ey,
    const TShortRect& window, const std::int16_t* pProfile, int nMax, int nThreshold)
{
    const int g = cand.nSpacing;
    const int rows = window.Height();
    TStaveEndBands bands;
    auto findBand = [&](int line, int expected) {
        int first = 0;
        int bandMax = 0;
        // FindProfileBand adds about half a space to its start again, so passing expected - g / 2
        // centres the search on the expected row. Subtracting window.top turns the page row into a
        // profile index, and the band's row is turned back below.
        const int length = page.FindProfileBand(
            pProfile, rows, expected - g / 2 - window.top, nMax, nThreshold, g, first, bandMax);
        if (length > 0) {
            bands.aBand[line] = TStaveEndBands::TBand { true, window.top + first + length / 2, bandMax };
            ++bands.nFound;
            bands.nWeakest = std::min(bands.nWeakest, bandMax);
        }
    };
    findBand(f, ey);
    // The expected row advances by g whether or not a band was found, so a missing line does not
    // shift the search for the next ones.
    int expected = ey;
    for (int i = f - 1; i >= cand.nFirst; --i) {
        expected -= g;
        if (expected < window.top)
            break;
        findBand(i, expected);
    }
    expected = ey;
    for (int i = f + 1; i < cand.nEnd; ++i) {
        expected += g;
        if (expected >= window.bottom)
            break;
        findBand(i, expected);
    }
    if (bands.nFound == 0)
        bands.nWeakest = 0;
    return bands;
}

// More than five bands: the weaker of the outermost two goes until five are left, or until the
// outermost two lie within u rows of each other.
void KeepFiveStrongestBands(TStaveEndBands& bands, const TStaffCandidate& cand, int u)
{
    int lo = cand.nFirst;
    int hi = cand.nEnd - 1;
    while (bands.nFound > 5 && lo < hi) {
        while (lo < hi && !bands.aBand[lo].bFound)
            ++lo;
        while (hi > lo && !bands.aBand[hi].bFound)
            --hi;
        if (lo >= hi || std::abs(bands.aBand[lo].nRow - bands.aBand[hi].nRow) <= u)
            break;
        // At equal strength the lower line loses its band.
        if (bands.aBand[lo].nStrength < bands.aBand[hi].nStrength)
            bands.aBand[lo++].bFound = false;
        else
            bands.aBand[hi--].bFound = false;
        --bands.nFound;
    }
}

// When the first segment of line slot fs is longer than 16 staff spaces, the first point of each
// line with a band moves 16 spaces inward along its segment (or the segment is dropped when it is
// not much longer).
void MoveFirstPointsInward(TStaffCandidate& cand, const TLineSlot& fs, const TStaveEndBands& bands)
{
    const int g = cand.nSpacing;
    // fs is itself one of the candidate's slots and may be changed in the loop, so its length is
    // judged once, before the loop.
    if (fs.PointCount() < 2 || fs.X(fs.nFirstPt + 2) - fs.FirstX() <= 16 * g)
        return;
    for (int i = cand.nFirst; i < cand.nEnd; ++i) {
        TLineSlot& s = *cand.Slot(i);
        if (!bands.aBand[i].bFound || !s.IsValid() || s.PointCount() < 2)
            continue;
        const int x1 = s.FirstX(), y1 = s.FirstY();
        const int x2 = s.X(s.nFirstPt + 2), y2 = s.Y(s.nFirstPt + 2);
        // The row is interpolated on the segment. With g = 20, a segment from (100, 50) to (600,
        // 60) gets its first point at x = 420 and y = 50 + 10 * 320 / 500 = 56. At 17 spaces or
        // less the remaining piece would be short, so the next point becomes the first.
        if (x2 - x1 > 17 * g)
            s.SetPoint(s.nFirstPt, x1 + 16 * g, y1 + (y2 - y1) * 16 * g / (x2 - x1));
        else
            s.nFirstPt += 2;
    }
}

// Every line with a band ends at column x on its band's row; a line whose end moves by more than
// half a staff space loses the points it had gathered at that end.
void MoveLineEndsToBands(TStaffCandidate& cand, const TStaveEndBands& bands, int x, bool bLeft)
{
    const int g = cand.nSpacing;
    for (int i = cand.nFirst; i < cand.nEnd; ++i) {
        TLineSlot& s = *cand.Slot(i);
        const TStaveEndBands::TBand& band = bands.aBand[i];
        if (!band.bFound || !s.IsValid())
            continue;
        const int oldY = bLeft ? s.FirstY() : s.LastY();
        // With g = 20 a jump of more than 9 rows means that the path had followed something other
        // than this line. The points added by ExtendLinePaths are then dropped back to the
        // starting ones.
        if (std::abs(band.nRow - oldY) > (g - 1) / 2) {
            if (bLeft && s.nFirstPt < TLineSlot::kStartWord)
                s.nFirstPt = TLineSlot::kStartWord;
            if (!bLeft && s.nEndPt > TLineSlot::kStartRightWord + 2)
                s.nEndPt = TLineSlot::kStartRightWord + 2;
        }
        if (bLeft) {
            // Points that x has passed go first, then the point left at the end is set to x, which
            // keeps the columns rising. With points at 100, 150 and 400 and x = 200, the first is
            // dropped and the second moves to 200.
            while (s.PointCount() > 1 && s.X(s.nFirstPt + 2) <= x)
                s.nFirstPt += 2;
            s.SetPoint(s.nFirstPt, x, band.nRow);
        } else {
            while (s.PointCount() > 1 && s.X(s.nEndPt - 4) >= x)
                s.nEndPt -= 2;
            s.SetPoint(s.nEndPt - 2, x, band.nRow);
        }
    }
}

} // namespace

// Compares one end of the staff with the ink in a window around it and either moves the line ends
// to the rows found or reports that the end is settled. A positive answer tells
// ShapeStaffCandidate to stop its rounds; 0 lets it go on.
int CRecogPage::ReachStaveEnds(TStaffCandidate& cand, bool bImprove, int nSide)
{
    const int u = m_nUnit;
    const int g = cand.nSpacing;
    const bool left = nSide == LINE_END_LEFT;
    const int width = PageWidth();
    const int height = PageHeight();
    const int f = left ? cand.nLeftMinSlot : cand.nRightMaxSlot;
    if (g <= 0 || f < cand.nFirst || f >= cand.nEnd || !cand.Slot(f) || !cand.Slot(f)->IsValid())
        return 0;
    int capacity = 0;
    std::int16_t* profile = WorkBuffer(capacity);
    if (!profile) {
        ShowMessage(IDS_PA_MEMORY, 0, 16);
        return 0;
    }
    const TLineSlot& fs = *cand.Slot(f);
    // The end is copied before ImproveEnds runs, since that call moves the point fs refers to.
    const int ex = left ? fs.FirstX() : fs.LastX();
    const int ey = left ? fs.FirstY() : fs.LastY();

    // 1. The window.
    TShortRect window;
    // The window spans four staff spaces to both sides and two above the top line and below the
    // bottom one. For f = 5 in slots 4 to 8, with ey = 500 and g = 20, the rows are 440 to 600,
    // with the outer lines expected at 480 and 560.
    window.Set(std::max(ex - 4 * g, 0), std::max(ey - g * (f - cand.nFirst + 2), 0),
        std::min(ex + 4 * g, width), std::min(ey + g * (cand.nEnd - f + 1), height));
    int result = 0;
    int newEnd = ex;
    if (bImprove) {
        result = ImproveEnds(cand, window, nSide, newEnd);
        window.Set(window.left, std::max(window.top - g / 2, 0), window.right,
            std::min(window.bottom + g / 2, height));
    } else {
        // The plain mode shifts the window two spaces towards the staff's inside, leaving two
        // spaces beyond the end and six within, so that the lines fill most of the row profile.
        // The shift stops at the page's edge.
        const int shift = left ? std::min(2 * g, width - window.right) : -std::min(2 * g, int(window.left));
        window.Offset(shift, 0);
    }
    // A scanner border's rows are inked across every column: in the profiles they would outweigh
    // the lines and fill the columns beyond the staff's end.
    ClipToBorderBands(window);
    // The work buffer takes either profile, so both the height and the width must fit before one
    // is computed.
    if (window.IsEmpty() || window.Height() > capacity || window.Width() > capacity)
        return 0;

    // 2. Row profile.
    int nMin = 0, nMax = 0, nMean = 0;
    m_rle.RowProfile(window, nMin, nMax, nMean, profile, m_rle.m_pRows);
    const int rows = window.Height();

    // 3. A band for each line.
    TStaveEndBands bands = FindStaveEndBands(*this, cand, f, ey, window, profile, nMax, nMean - nMin / 4);

    // 4-5. Where the lines begin inside the window: as far in as the weakest band's ink reaches (the
    // whole window when every column holds ink).
    int inkLength = bands.nWeakest;
    if (bImprove) {
        int cMin = 0, cMax = 0, cMean = 0;
        // The column profile goes behind the row profile in the same buffer and is skipped when
        // the two do not fit together.
        std::int16_t* columnProfile = profile + rows;
        if (rows + window.Width() <= capacity) {
            m_rle.ColumnProfile(window, cMin, cMax, cMean, columnProfile, m_rle.m_pColumns);
            // If even the emptiest column holds more than one and a half u of ink, the lines cross
            // the whole window: with u = 3 that takes at least 5 pixels.
            if (2 * cMin > 3 * u)
                inkLength = window.Width();
        }
    }
    int end = bImprove ? newEnd : ex;
    // The ink is measured from the window's inner edge: on the left, a window from 260 to 420 and
    // a weakest band of 130 pixels put the end at 290.
    const int endFromInk = left ? window.right - inkLength : window.left + inkLength;
    // A difference of more than u can move the end outward but not inward. The -1 outweighs the 1
    // that a failure adds below, so an end that disagrees with the ink is not reported as settled
    // and the caller may try again.
    if (std::abs(end - endFromInk) > u) {
        end = left ? std::min(end, endFromInk) : std::max(end, endFromInk);
        result = -1;
    } else if (!bImprove) {
        result = 0;
    }

    // 6. At most five bands in plain mode.
    if (!bImprove && bands.nFound > 5)
        KeepFiveStrongestBands(bands, cand, u);

    // 7. Improve mode on the left with too few bands: the first points move inward.
    const int lines = cand.nEnd - cand.nFirst;
    // The return skips the failure test and the move to the bands; the caller regroups the ends
    // and may go on from the moved points.
    if (bImprove && left && bands.nFound < 5) {
        MoveFirstPointsInward(cand, fs, bands);
        return 0;
    }

    // 8. Failure: the end is settled here.
    int sum = 0;
    // Lines without a band count as 0, so missing lines pull the mean down as much as weak ones.
    // With g = 20 and a full window of 160 columns, the mean must reach 80.
    for (int i = cand.nFirst; i < cand.nEnd; ++i)
        sum += bands.aBand[i].bFound ? bands.aBand[i].nStrength : 0;
    bool failed = lines > 0 && sum / lines < (std::min(8 * g, window.Width()) + 1) / 2;
    if (!bImprove)
        failed = failed || (left ? window.left <= u : window.right + u <= width);
    // The left end tolerates two lines without a band, the right end none.
    failed = failed || (left ? bands.nFound < lines - 2 : bands.nFound < lines);
    if (failed)
        ++result;

    // 9. The ends move to the lines' bands.
    if (!failed)
        MoveLineEndsToBands(cand, bands, end, left);
    return result > 0 ? result : 0;
}

// Turns the candidate into a trace at the table's next free place, with rows sampled at several
// columns, and then judges it. The counters rise only when it passes, so a refused trace stays
// outside the counted staves and is overwritten by the next one.
int CRecogPage::StoreStaffTrace(const TStaffCandidate& cand)
{
    TStaffParamTable* table = m_pStaffParams;
    if (!table || table->nCurrent < 0 || table->nCurrent >= kMaxStaves || cand.nEnd <= cand.nFirst)
        return 0;
    TStaffTrace& trace = table->aStaff[table->nCurrent];
    std::memset(&trace, 0, sizeof(TStaffTrace));
    const int g = cand.nSpacing;
    const int u = m_nUnit;
    trace.nSpacing = g;
    // The second group of ends wins when at least as many lines end there, so a single line that
    // ran too far does not set the staff's end: one line at 60 against three at 100 gives 100.
    trace.nFirstX
        = (cand.nLeft2Count > 0 && cand.nLeft2Count >= cand.nLeftMinCount) ? cand.nLeft2 : cand.nLeftMin;
    trace.nLastX
        = (cand.nRight2Count > 0 && cand.nRight2Count >= cand.nRightMaxCount) ? cand.nRight2 : cand.nRightMax;
    // A staff must span an eighth of the page's width, for example 300 columns of 2400.
    if (trace.nLastX - trace.nFirstX < PageWidth() / 8)
        return 0;

    const int lines = std::min(cand.nEnd - cand.nFirst, kMaxStaffLines);
    // The line with the most points decides how finely the staff is sampled: n is half its point
    // count, kept between 1 and 4, which gives 3 to 9 samples.
    int n = 1;
    for (int i = cand.nFirst; i < cand.nFirst + lines; ++i)
        n = std::max(n, cand.Slot(i)->PointCount() / 2);
    n = std::min(n, 4);
    const int samples = 2 * n + 1;
    int xs[kMaxStaffSamples] = {};
    xs[0] = trace.nFirstX;
    xs[2 * n] = trace.nLastX;
    // The distance from both ends doubles from sample to sample, so the samples lie closer
    // together near the ends. With n = 3 and a span from 0 to 800, D is 100 and the columns are 0,
    // 100, 200, 400, 600, 700, 800. The middle one is the mean of its neighbours.
    const int D = (trace.nLastX - trace.nFirstX) >> n;
    for (int i = 1; i < n; ++i) {
        xs[i] = trace.nFirstX + D * (1 << (i - 1));
        xs[2 * n - i] = trace.nLastX - D * (1 << (i - 1));
    }
    xs[n] = (xs[n - 1] + xs[n + 1]) / 2;
    for (int s = 0; s < samples; ++s) {
        TStaffLineSample& sample = trace.aSample[s];
        sample.nX = xs[s];
        sample.nLines = lines;
        for (int j = 0; j < lines; ++j) {
            const TLineSlot& slot = *cand.Slot(cand.nFirst + j);
            // The outer samples take each line's own end row, even where that line ends at another
            // column than the staff.
            sample.anY[j] = s == 0 ? slot.FirstY() : (s == 2 * n ? slot.LastY() : LineSlotYAt(slot, xs[s]));
        }
    }
    trace.nSamples = samples;

    // Rejections.
    const int closest = std::min((g + 1) / 2, 2 * u);
    // Neighbouring lines closer than the smaller of half a space and 2 * u are refused: with g =
    // 20 and u = 3 that is 6 rows. Lines that cross give a negative distance and fail the same
    // test.
    for (int s = 0; s < samples; ++s) {
        for (int j = 0; j + 1 < lines; ++j) {
            if (trace.aSample[s].anY[j + 1] - trace.aSample[s].anY[j] < closest)
                return 0;
        }
    }
    // Counts the inner samples around which the staff's area is more than nine tenths black, which
    // is a solid block and not five thin lines.
    int solid = 0;
    for (int s = 1; s < samples - 1; ++s) {
        const TStaffLineSample& sample = trace.aSample[s];
        const int top = sample.anY[0];
        const int bottom = sample.anY[lines - 1];
        const int h = bottom - top;
        // Besides refusing such heights, the limit keeps the products below in range: r - l is at
        // most 2 * h, so the area stays under 8 million and ten times that fits in 32 bits.
        if (h >= 2000)
            return 0;
        // The box reaches one staff height to each side but not past the neighbouring samples.
        const int l = std::max(sample.nX - h, trace.aSample[s - 1].nX);
        const int r = std::min(sample.nX + h, trace.aSample[s + 1].nX);
        const std::int32_t area = std::int32_t(r - l) * h;
        if (area > 0 && m_rle.ColumnBlackCount(TRectXYWH { l, top, r - l, h }, nullptr) * 10 > area * 9)
            ++solid;
    }
    // At most two inner samples may be free of solid ink for a refusal: of 7 inner samples 5 must
    // be solid, and with a single inner sample that one is enough.
    if (solid >= 1 && solid >= (samples - 2) - 2)
        return 0;
    // The lines of a staff run across it; a tuplet bracket over stacked beams, whose strokes are as
    // thin as staff lines, gives "lines" that each cover only a part of the span, and a span well
    // short of the page's staves (or of a staff's usual three quarters of the page width).
    const int span = trace.nLastX - trace.nFirstX;
    int widest = 3 * PageWidth() / 4;
    for (int i = 0; i < table->nCurrent; ++i)
        widest = std::max(widest, table->aStaff[i].nLastX - table->aStaff[i].nFirstX);
    int partial = 0;
    for (int j = 0; j < lines; ++j) {
        const TLineSlot& slot = *cand.Slot(cand.nFirst + j);
        // A line is partial when it covers less than half of the span.
        partial += 2 * (slot.LastX() - slot.FirstX()) < span ? 1 : 0;
    }
    // Both signs are needed for a refusal: two partial lines, and a span under two thirds of the
    // widest staff. On a page 2400 wide without a wider staff, widest is 1800 and the limit 1200.
    if (partial >= 2 && 3 * span < 2 * widest)
        return 0;
    // Both counters rise together, and BuildStaves lowers them together when it takes a staff
    // back.
    ++table->nCurrent;
    ++table->nStaves;
    return 1;
}

} // namespace qm
