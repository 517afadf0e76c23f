// Heads along a stem: the head slots on each line and space, the three head searches (slot test,
// candidate net, head tracer), accidentals and dots, and the recognition of the whole stem.
#include "recognition/detect/locstem.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/analysis/stemheadsearch.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/beamtrace.h"
#include "recognition/detect/ledgerlines.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/stemheadfinder.h"
#include "recognition/run/recogpage.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qm {

namespace {

// Hidden setting: count flags from the band profile instead of asking the flag net.
constexpr DWORD kFlagsByProfile = 520;
constexpr int kMaxSearchNotes = 15;
// Two heads overlapping by more than this share of the smaller area, in permille, are one head to
// the search along the stem.
constexpr int kSeparateHeadsPermille = 199;

int CentreOf(int start, int size)
{
    return (2 * start - 1 + size) / 2;
}

// Whether a head of another note stands between a head and the dot found for it: on one of the
// dot's rows, ink a half head wide or more that begins past the head and ends before the dot and
// is none of the stem's own heads (a chord's head set right of the stem lies between its left
// heads and their dots). Staff lines and beams run on past both ends and are no head.
bool HeadBetween(const CRleImage& rle, const CRect& head, const CRect& dot, const CLocStem& stem, int nLeast)
{
    for (int y = dot.top; y < dot.bottom; ++y) {
        for (int x = head.right; x < dot.left;) {
            int start = x;
            int end = 0;
            const int colour = rle.GetRunInRow(start, end, y);
            if (end <= x)
                break;
            x = end;
            if (colour != 0 || start < head.right || end > dot.left || end - start < nLeast)
                continue;
            bool own = false;
            for (int k = 0; k < std::min(stem.GetNoteCount(), CLocStem::kMaxNotes) && !own; ++k) {
                const CRect& other = stem.GetNote(k).head;
                own = other.top <= y && y < other.bottom && other.left < end && start < other.right;
            }
            if (!own)
                return true;
        }
    }
    return false;
}

} // namespace

// ---- Head slots ----

int CLocStem::BuildHeadSlots(const TLocStaveParams& params)
{
    if (m_nSlots > 0)
        return m_nSlots;
    if (!params.trace || !m_pPage || !m_pPage->GetRleImage())
        return 0;
    const int pageWidth = m_pPage->GetPageWidth();
    const int pageHeight = m_pPage->GetPageHeight();
    TStaffLineSample sample {};
    sample.nX = (m_stem.left + m_stem.right + 1) / 2;
    sample.nLines = 5;
    sample.nTag = 0;
    InterpolateStaffLines(sample, *params.trace);
    const int n = std::clamp(int(sample.nLines), 0, kMaxStaffLines);
    const int K0 = n > 1 ? (sample.anY[n - 1] - sample.anY[0] + 2) / (n - 1) : sample.nTag;
    const int L0 = K0 - 2;
    const int w = 9 * params.nSolidHeadWidth.nMean / 8;
    const int h = (params.staffHeight + 4) / 8;
    const int cx = (m_stem.left + m_stem.right) / 2;
    int U = std::max(m_stem.top - h, 0);
    int D = std::min(pageHeight - 1, m_stem.bottom + h);

    CRect beams(0, D, 0, U);
    for (int e = 0; e < 2; ++e) {
        const TStemEndBeams& b = m_aEndBeams[e];
        const auto widen = [&](int inner) {
            const int a = e == 0 ? b.nAttachRow : inner;
            const int z = e == 0 ? inner : b.nAttachRow;
            beams.top = std::min(int(beams.top), a);
            beams.bottom = std::max(int(beams.bottom), z);
        };
        if (b.nLeft > 0)
            widen(b.nInnerRowLeft);
        if (b.nRight > 0)
            widen(b.nInnerRowRight);
    }
    const CRect leftWindow(
        std::max(cx - (5 * w + 2) / 4 + 1, 0), U, std::min(pageWidth - 1, cx + (w + 2) / 4 - 2), D);
    const CRect rightWindow(
        std::max(cx - (w + 2) / 4, 0), U, std::min(pageWidth - 1, cx + (5 * w + 2) / 4), D);
    TLedgerLines left;
    TLedgerLines right;
    const CRleImage& rle = *m_pPage->GetRleImage();
    const int nLeft = FindLedgerLines(leftWindow, sample, params, rle, beams, 32, left);
    const int nRight = FindLedgerLines(rightWindow, sample, params, rle, beams, 32, right);
    const bool useLeft = nLeft > nRight || (nLeft == nRight && left.nRows <= right.nRows);
    const TLedgerLines& chosen = useLeft ? left : right;
    m_nLedgers = useLeft ? nLeft : nRight;
    m_ledgerExtent = chosen.extent;
    if (chosen.nRows == 0)
        return 0;

    for (int e = 0; e < 2; ++e) {
        const TStemEndBeams& b = m_aEndBeams[e];
        const int counts[2] = { b.nLeft, b.nRight };
        const int inner[2] = { b.nInnerRowLeft, b.nInnerRowRight };
        for (int side = 0; side < 2; ++side) {
            if (counts[side] <= 0)
                continue;
            if (e == 0)
                U = std::max(U, inner[side] + b.nThickness / 2);
            else
                D = std::min(D, inner[side] + b.nThickness / 2);
        }
    }

    const int* r = chosen.anRows;
    const int m = chosen.nRows;
    try {
        for (int side = 0; side < 2; ++side) {
            const int x0 = side == 0 ? std::max(m_stem.left - w, 0) : int(m_stem.right);
            const int x1 = side == 0 ? int(m_stem.left) : std::min(m_stem.right + w, pageWidth);
            const auto add = [&](int top, int bottom, int code) {
                if (m_nSlots >= kMaxSlots)
                    throw CLocExc_NoEmptyNoteTry();
                m_aSlots[m_nSlots++] = THeadSlot { CRect(x0, top, x1, bottom), side, code };
            };
            int j = 0;
            int code = chosen.nTopCode;
            int K = K0;
            int L = L0;
            while (j < m && r[j] < U) {
                ++j;
                code -= 2;
            }
            if (j == m)
                continue;
            int M = r[j];
            if (U < M - (3 * K) / 4) {
                const int k = j > 0 ? r[j] - r[j - 1] : K;
                const int l = j > 0 ? k - 2 : L;
                const int top = M - k / 2 - l / 2;
                add(top, top + l, code + 1);
                K = K0;
                L = L0;
            }
            if (U >= M - K / 4) {
                --code;
                if (j < m - 1) {
                    K = r[j + 1] - M;
                    L = (7 * K + 4) / 8;
                }
                M += K / 2;
            }
            while (j < m && M < D - L / 4) {
                const int top = M - L / 2;
                const int bottom = top + L;
                if (bottom >= pageHeight)
                    break;
                add(top, bottom, code);
                --code;
                if (code % 2 != 0) {
                    M = r[j] + K / 2;
                } else {
                    ++j;
                    if (j < m) {
                        M = r[j];
                        if (j < m - 1) {
                            K = r[j + 1] - r[j];
                            L = (7 * K + 4) / 8;
                        }
                    }
                }
            }
        }
    } catch (const CLocExc&) {
    }
    return m_nSlots;
}

void CLocStem::CollectSearchCandidates(const TLocStaveParams& params)
{
    RefineBeamCount(0, params);
    RefineBeamCount(1, params);
    BuildHeadSlots(params);
    TPositionSearch search(
        TRectXYWH { m_stem.left, m_stem.top, m_stem.Width(), m_stem.Height() }, m_pPage, params);
    // The finder keeps the first slot of each staff position.
    for (int k = 0; k < m_nSlots; ++k)
        search.AddPosition(m_aSlots[k].nPosition, CentreOf(m_aSlots[k].rect.top, m_aSlots[k].rect.Height()));
    search.FindHeads();
    m_nCandidates = 0;
    for (int k = 0; k < search.GetHeadCount() && m_nCandidates < kMaxSlots; ++k) {
        const TLocNote& head = search.GetHead(k);
        m_aCandidates[m_nCandidates++]
            = THeadSlot { head.head, head.nLeftOfStem == 0 ? 1 : 0, head.nPosition };
    }
}

// ---- Head search ----

TLocNote& CLocStem::TakeNoteRecord()
{
    if (m_nNotes >= kMaxSearchNotes)
        throw CLocExc_NoEmptyNote();
    TLocNote& note = m_aNotes[m_nNotes++];
    note.Reset();
    return note;
}

void CLocStem::GiveBackNoteRecord()
{
    if (m_nNotes <= 0)
        throw CLocExc_NoTakenNote();
    m_aNotes[--m_nNotes].Reset();
}

int CLocStem::HeadWidth(const TLocStaveParams& params) const
{
    return m_nFilled ? params.nSolidHeadWidth.nMean : params.nHollowHeadWidth.nMean;
}

TRectXYWH TypicalHeadBox(CLocPage& page, const TLocStaveParams& params)
{
    TRectXYWH best { 0, 0, 0, 0 };
    CLocStave* pStave = page.FindStaveByParams(&params);
    if (!pStave)
        return best;
    std::int64_t sum = 0;
    int count = 0;
    const auto span = [](const CRect& stem, const CRect& head) {
        const int hc = CentreOf(head.left, head.Width());
        const int sc = CentreOf(stem.left, stem.Width());
        if (hc < sc)
            return int(stem.right - head.left);
        if (hc > sc)
            return int(head.right - stem.left);
        return head.Width();
    };
    for (int s = 0; s < pStave->GetStemCount(); ++s) {
        const CLocStem& stem = pStave->GetStem(s);
        for (int k = 0; k < std::min(stem.GetNoteCount(), CLocStem::kMaxNotes); ++k)
            if (stem.GetNote(k).nFilled) {
                sum += span(stem.m_stem, stem.GetNote(k).head);
                ++count;
            }
    }
    if (count == 0)
        return best;
    const int mean = int(sum / count);
    for (int s = 0; s < pStave->GetStemCount(); ++s) {
        const CLocStem& stem = pStave->GetStem(s);
        for (int k = 0; k < std::min(stem.GetNoteCount(), CLocStem::kMaxNotes); ++k) {
            const TLocNote& note = stem.GetNote(k);
            if (!note.nFilled)
                continue;
            const int v = span(stem.m_stem, note.head);
            if (std::abs(v - mean) >= std::abs(best.width - mean))
                continue;
            const int hc = CentreOf(note.head.left, note.head.Width());
            const int sc = CentreOf(stem.m_stem.left, stem.m_stem.Width());
            if (hc < sc)
                best = TRectXYWH { note.head.left, note.head.top, v, note.head.Height() };
            else if (hc > sc)
                best = TRectXYWH { stem.m_stem.left, note.head.top, v, note.head.Height() };
            else
                best = TRectXYWH { note.head.left, note.head.top, note.head.Width(), note.head.Height() };
        }
    }
    return best;
}

// Where the stave's typical head reaches further from the stem than the slot, the head is first
// looked for in an area as wide as the typical head, from the slot's stem side; then in the slot
// itself.
int CRecogPage::AcceptHead(TLocNote& note, int nLeftOfStem, int nCode, const CRect& slot, const CRect& stem,
    const TRectXYWH& typical, const TLocStaveParams& params)
{
    const int width = typical.width - stem.Width();
    if (width > slot.Width()) {
        CRect anchor = slot;
        if (nLeftOfStem)
            anchor.left = std::max(0, int(anchor.right) - width);
        else
            anchor.right = note.pPage ? std::min(anchor.left + width, note.pPage->GetPageWidth())
                                      : anchor.left + width;
        if (note.FindHeadBesideStem(nLeftOfStem, nCode, anchor, params))
            return 1;
    }
    return note.FindHeadBesideStem(nLeftOfStem, nCode, slot, params);
}

void CLocStem::ClassifySlots(const TLocStaveParams& params)
{
    if (!m_pPage)
        return;
    const TRectXYWH typical = TypicalHeadBox(*m_pPage, params);
    const BYTE check = m_nLightAnalysis ? 0 : 1;
    for (int k = 0; k < m_nSlots; ++k) {
        const THeadSlot& slot = m_aSlots[k];
        TLocNote& note = TakeNoteRecord();
        note.anCheck[0] = note.anCheck[1] = check;
        const int left = slot.nSide == 0 ? 1 : 0;
        const int p = 136 - slot.nPosition;
        int found = CRecogPage::AcceptHead(note, left, p, slot.rect, m_stem, typical, params);
        if (!found && m_pPage->IsThinStemPage()) {
            note.anCheck[1] = 0;
            CRect shifted = slot.rect;
            shifted.OffsetRect(slot.nSide == 0 ? -3 : 3, 0);
            found = CRecogPage::AcceptHead(note, left, p, shifted, m_stem, TRectXYWH {}, params);
        }
        if (found) {
            note.nTaken = 1;
            note.nLeftOfStem = left;
            note.nPosition = slot.nPosition;
            (left ? m_nLeftHeads : m_nRightHeads)++;
        } else {
            GiveBackNoteRecord();
        }
    }
}

void CLocStem::ClassifyCandidates(const TLocStaveParams& params)
{
    int kept = 0;
    for (int c = 0; c < m_nCandidates; ++c) {
        const CRect& r = m_aCandidates[c].rect;
        const std::int64_t areaC = std::int64_t(r.Width()) * r.Height();
        bool covered = false;
        for (int k = 0; k < m_nNotes && !covered; ++k) {
            const CRect& head = m_aNotes[k].head;
            CRect meet;
            if (!meet.IntersectRect(&r, &head))
                continue;
            const std::int64_t smaller = std::min(areaC, std::int64_t(head.Width()) * head.Height());
            covered = smaller > 0 && std::int64_t(meet.Width()) * meet.Height() * 1000 / smaller >= 600;
        }
        if (!covered)
            m_aCandidates[kept++] = m_aCandidates[c];
    }
    m_nCandidates = kept;
    prodigy::Prodigy* pNets = m_pPage ? m_pPage->GetNets() : nullptr;
    // The candidates add heads beside those the slot test found: alone they take grace heads for
    // notes. The free end of the stem, two spaces from its end away from the heads, holds flags
    // and beams, which cross the staff lines dense enough to look like heads.
    if (!pNets || m_nNotes == 0)
        return;
    int headsTop = INT_MAX;
    int headsBottom = INT_MIN;
    for (int k = 0; k < m_nNotes; ++k) {
        headsTop = std::min(headsTop, int(m_aNotes[k].head.top));
        headsBottom = std::max(headsBottom, int(m_aNotes[k].head.bottom));
    }
    const bool headsAtTop = headsTop + headsBottom < m_stem.top + m_stem.bottom;
    const int freeEnd = 2 * params.LineSpacing();
    const int s = 3 * params.LineSpacing() + 1;
    for (int c = 0; c < m_nCandidates; ++c) {
        const THeadSlot& cand = m_aCandidates[c];
        const int cx = CentreOf(cand.rect.left, cand.rect.Width());
        const int cy = CentreOf(cand.rect.top, cand.rect.Height());
        if (headsAtTop ? cy > m_stem.bottom - freeEnd : cy < m_stem.top + freeEnd)
            continue;
        TLocNote& note = TakeNoteRecord();
        const int cls = pNets->ClassifySolidNotehead(prodigy::TRect { cx - s / 2, cy - s / 2, s, s }).code;
        if (cls != 169 && cls != 170) {
            GiveBackNoteRecord();
            continue;
        }
        note.nTaken = 1;
        note.nChecked = 1;
        note.head = cand.rect;
        note.nLeftOfStem = cand.nSide == 0 ? 1 : 0;
        note.nFilled = cls == 170 ? 1 : 0;
        note.nPosition = cand.nPosition;
        (note.nLeftOfStem ? m_nLeftHeads : m_nRightHeads)++;
    }
}

namespace {

// Whether two heads on the box's side overlap it, one reaching above its centre and one below, each
// by more than the share of the smaller area that keeps heads apart along the stem.
bool LiesAcrossTwoHeads(const CRect& box, int nSide, const TFoundHeads& found)
{
    const std::int64_t area = std::int64_t(box.Width()) * box.Height();
    const int centre2 = box.top + box.bottom;
    bool above = false;
    bool below = false;
    for (int k = 0; k < found.nCount; ++k) {
        const TFoundHead& head = found.aHeads[k];
        CRect meet;
        if (head.nSide != nSide || !meet.IntersectRect(&box, &head.rect))
            continue;
        const std::int64_t smaller = std::min(area, std::int64_t(head.rect.Width()) * head.rect.Height());
        if (smaller <= 0
            || std::int64_t(meet.Width()) * meet.Height() * 1000 / smaller <= kSeparateHeadsPermille)
            continue;
        const int headCentre2 = head.rect.top + head.rect.bottom;
        above = above || headCentre2 < centre2;
        below = below || headCentre2 > centre2;
    }
    return above && below;
}

// Rows that run along a beam: row y at column x0 stands for row y + slope × (x − x0) at column x.
struct TSlopedRows
{
    int x0 = 0;
    double slope = 0.0;

    int At(int y, int x) const { return y + int(std::lround(slope * (x - x0))); }
};

// Whether ink fills columns [from, to) along sloped row y, column x lying offsets[x - from] rows
// below it.
bool FullAlong(const CRleImage& rle, int from, int to, int y, const std::vector<int>& offsets)
{
    for (int x = from; x < to;) {
        const int row = y + offsets[std::size_t(x - from)];
        int end = x + 1;
        while (end < to && y + offsets[std::size_t(end - from)] == row)
            ++end;
        if (row < 0 || row >= rle.GetHeight()
            || CRleImage::CountInkInRange(x, end, rle.FindRowRecord(row, rle.m_pRows)) < end - x)
            return false;
        x = end;
    }
    return true;
}

// The first row (at x0) of the first stretch of `needed` consecutive sloped rows in [top, bottom)
// whose ink fills columns [from, to); -1 when none.
int FirstFullBand(
    const CRleImage& rle, int from, int to, int top, int bottom, int needed, const TSlopedRows& rows)
{
    if (from < 0 || to > rle.GetWidth() || from >= to || !rle.m_pRows)
        return -1;
    // The slope moves every row alike: each column's offset is worked out once.
    std::vector<int> offsets(std::size_t(to - from));
    for (int x = from; x < to; ++x)
        offsets[std::size_t(x - from)] = rows.At(0, x);
    int run = 0;
    for (int y = top; y < bottom; ++y) {
        run = FullAlong(rle, from, to, y, offsets) ? run + 1 : 0;
        if (run >= needed)
            return y + 1 - run;
    }
    return -1;
}

// Whether at least three quarters of columns [from, to) hold no more than `most` rows of ink through
// sloped row y: a beam's band is that thin, the middle of a head is not.
bool ThinThroughRow(const CRleImage& rle, int from, int to, int y, int most, const TSlopedRows& rows)
{
    if (!rle.m_pColumns || from < 0 || to > rle.GetWidth() || from >= to)
        return false;
    int thin = 0;
    for (int x = from; x < to; ++x) {
        int start = rows.At(y, x);
        int end = start;
        if (start >= 0 && start < rle.GetHeight() && rle.GetRunInColumn(x, start, end) == 0
            && end - start <= most)
            ++thin;
    }
    return 4 * thin >= 3 * (to - from);
}

// The rows a band must fill to be a beam rather than a staff or ledger line: a line's thickness
// and two more, and at least a third of a space.
int BeamBandRows(const TLocStaveParams& params)
{
    const int lines = std::max(1, int(params.trace->aSample[0].nLines));
    const int lineThickness = int(params.trace->nLineThickness) / lines;
    return std::max(lineThickness + 2, (params.LineSpacing() + 2) / 3);
}

// Whether the head is a piece of a beam: ink fills the head and the stem over consecutive rows more
// than a staff line's thickness and a third of a space, as neither heads with their neighbours nor
// staff or ledger lines do, and goes on a head's width beyond the head, and either as far beyond
// the stem on the other side (a beam across the stem) or as a band no thicker than a beam (at the
// first and last stems of a beamed group the beam leaves on one side only, where a neighbour's head
// touching this one is thicker). The rows run along the slope of the beams traced at that end.
bool IsBeamPiece(
    const CRleImage& rle, const CRect& head, const CRect& stem, double dSlope, const TLocStaveParams& params)
{
    const int w = head.Width();
    if (w <= 0 || !params.trace)
        return false;
    const int space = params.LineSpacing();
    const int needed = BeamBandRows(params);
    const TSlopedRows rows { (head.left + head.right) / 2, dSlope };
    const int left = std::min(head.left, stem.left);
    const int right = std::max(head.right, stem.right);
    if (FirstFullBand(rle, left - w, right + w, head.top, head.bottom, needed, rows) >= 0)
        return true;
    const bool headRightOfStem = head.left + head.right > stem.left + stem.right;
    const int from = headRightOfStem ? left : left - w;
    const int to = headRightOfStem ? right + w : right;
    const int band = FirstFullBand(rle, from, to, head.top, head.bottom, needed, rows);
    if (band < 0)
        return false;
    const int beyondFrom = headRightOfStem ? head.right : head.left - w;
    return ThinThroughRow(rle, beyondFrom, beyondFrom + w, band + needed / 2, (7 * space + 5) / 10, rows);
}

// Whether the head is the short second beam (a stub) that leaves the last or first stem of a beamed
// group on its head's side, where a dotted value meets a shorter one: a band no thicker than a beam
// fills the head's columns up to the stem, inside the stack of beams within three staff spaces of
// the beamed end at nOuterRow (nInward the way the stack grows), and the stem keeps a head of its own
// beyond it. It is no longer than a head, so the ink reaches no further than IsBeamPiece asks.
bool IsBeamStub(const CRleImage& rle, const CRect& head, const CRect& stem, double dSlope, int nOuterRow,
    int nInward, const TLocStaveParams& params)
{
    if (head.Width() <= 0 || !params.trace)
        return false;
    const int space = params.LineSpacing();
    const int needed = BeamBandRows(params);
    const TSlopedRows rows { (head.left + head.right) / 2, dSlope };
    // The head's box may reach a little past the stub's free end.
    const int margin = head.Width() / 6;
    const bool leftOfStem = head.left + head.right < stem.left + stem.right;
    const int from = leftOfStem ? head.left + margin : stem.left;
    const int to = leftOfStem ? stem.right : head.right - margin;
    const int band = FirstFullBand(rle, from, to, head.top, head.bottom, needed, rows);
    if (band < 0)
        return false;
    const int outer = rows.At(nOuterRow, stem.left);
    const int depth = nInward > 0 ? band - outer : outer - band;
    if (depth < 0 || depth > 3 * space)
        return false;
    const int thinFrom = leftOfStem ? from : stem.right;
    const int thinTo = leftOfStem ? stem.left : to;
    return ThinThroughRow(rle, thinFrom, thinTo, band + needed / 2, (7 * space + 5) / 10, rows);
}

} // namespace

void CLocStem::DropBeamPieces(const TLocStaveParams& params)
{
    const CRleImage* pRle = m_pPage ? m_pPage->GetRleImage() : nullptr;
    if (!pRle)
        return;
    DropNotesFrom(0, [&](const TLocNote& note) {
        // The beams of the stem's end nearer the head give the slope; none, level rows.
        const bool nearTop = note.head.top + note.head.bottom < m_stem.top + m_stem.bottom;
        const TStemEndBeams& beams = m_aEndBeams[nearTop ? 0 : 1];
        const double slope = beams.nLeft > 0 || beams.nRight > 0 ? beams.dSlope : 0.0;
        if (IsBeamPiece(*pRle, note.head, m_stem, slope, params))
            return true;
        const int end = nearTop ? 0 : 1;
        if ((note.nLeftOfStem ? beams.nLeft : beams.nRight) == 0 || beams.nThickness == 0)
            return false;
        // A stub lies between the beams and the stem's own heads, never past the last of them.
        const auto beyond = [&](const TLocNote& other) {
            return &other != &note
                && (end == 0 ? other.head.top >= note.head.bottom : other.head.bottom <= note.head.top);
        };
        if (std::none_of(m_aNotes, m_aNotes + m_nNotes, beyond))
            return false;
        const int outerRow = end == 0 ? beams.nAttachRow : beams.nAttachRow - 1;
        return IsBeamStub(*pRle, note.head, m_stem, slope, outerRow, end == 0 ? 1 : -1, params);
    });
}

template <typename Drop> void CLocStem::DropNotesFrom(int nFirst, Drop drop)
{
    int kept = nFirst;
    for (int k = nFirst; k < m_nNotes; ++k) {
        TLocNote& note = m_aNotes[k];
        if (drop(note)) {
            (note.nLeftOfStem ? m_nLeftHeads : m_nRightHeads)--;
            continue;
        }
        if (kept != k)
            m_aNotes[kept] = note;
        ++kept;
    }
    for (int k = kept; k < m_nNotes; ++k)
        m_aNotes[k].Reset();
    m_nNotes = kept;
}

void CLocStem::SearchAlongStem(const TLocStaveParams& params, int nFirstCandidate, TFoundHeads& found)
{
    const auto run = [&]() {
        found = TFoundHeads();
        TStemHeadTracer search(*this, m_aSlots, m_aSlots + m_nSlots, params);
        search.Run(found);
    };
    if (m_nNotes > nFirstCandidate) {
        // The search keeps clear of the stem's heads: run it once without the candidates to see
        // which of them straddle two of its heads, as a net candidate between two stacked heads of a
        // chord does.
        const int all = m_nNotes;
        m_nNotes = nFirstCandidate;
        run();
        m_nNotes = all;
        DropNotesFrom(nFirstCandidate, [&](const TLocNote& note) {
            return LiesAcrossTwoHeads(note.head, note.nLeftOfStem ? 0 : 1, found);
        });
    }
    run();
}

int CLocStem::FindHeads(TLocStaveParams& params)
{
    m_nNotes = 0;
    m_nLeftHeads = 0;
    m_nRightHeads = 0;
    if (!BuildHeadSlots(params))
        return 0;
    try {
        ClassifySlots(params);
        const int nFirstCandidate = m_nNotes;
        ClassifyCandidates(params);
        if (!m_nLightAnalysis && m_nSlots > 0) {
            TFoundHeads found;
            SearchAlongStem(params, nFirstCandidate, found);
            for (int k = 0; k < found.nCount; ++k) {
                const TFoundHead& head = found.aHeads[k];
                TLocNote& note = TakeNoteRecord();
                note.nTaken = 1;
                note.head = head.rect;
                note.nLeftOfStem = head.nSide == 0 ? 1 : 0;
                note.nFilled = 0;
                note.nPosition = head.nCode;
                note.dScore = head.dScore;
                (note.nLeftOfStem ? m_nLeftHeads : m_nRightHeads)++;
            }
        }
        DropBeamPieces(params);
        if (m_nNotes > 0) {
            // The note list keeps the left heads first, each side from the top down.
            std::stable_sort(m_aNotes, m_aNotes + m_nNotes, [](const TLocNote& a, const TLocNote& b) {
                if (a.nLeftOfStem != b.nLeftOfStem)
                    return a.nLeftOfStem > b.nLeftOfStem;
                return a.nPosition > b.nPosition;
            });
            ConsolidateNotes(params);
            UpdateUnionRects();
        }
    } catch (const CLocExc&) {
    }
    SortNotes();
    if (!m_nLightAnalysis && m_stem.Height() >= (3 * params.staffHeight + 2) / 4)
        for (int k = 0; k < m_nNotes; ++k) {
            const TLocNote& note = m_aNotes[k];
            if (note.nFilled)
                params.AddFilledHeadWidth(note.head.Width());
            else
                params.AddHollowHeadWidth(note.head.Width());
        }
    return m_nNotes;
}

int CLocStem::FindAccidentals(const TLocStaveParams& params, int nMark)
{
    CRecogPage* pRecog = m_pPage ? m_pPage->GetOwner() : nullptr;
    if (!pRecog || !params.trace || m_nNotes <= 0)
        return 0;
    TShortRect boxes[kMaxNotes];
    int codes[kMaxNotes];
    TLocNote* notes[kMaxNotes];
    int n = 0;
    for (int k = 0; k < std::min(m_nNotes, kMaxNotes); ++k) {
        TLocNote* pNote = GetOrderedNote(k);
        if (!pNote)
            continue;
        const CRect& head = pNote->head;
        boxes[n].Set(pNote->nLeftOfStem ? head.left : m_stem.left, head.top, head.right, head.bottom);
        codes[n] = pNote->nPosition;
        notes[n++] = pNote;
    }
    int capacity = 0;
    std::int16_t* work = StaveWorkBuffer(params, 5, capacity);
    // The search holds four columns of the staff's height and a margin.
    if (capacity < 4 * (params.staffHeight + 16))
        return 0;
    if (!pRecog->MeasureAccidentals(boxes, codes, n, work, *params.trace))
        return 0;
    int found = 0;
    for (int i = 0; i < n; ++i) {
        if (codes[i] == 0)
            continue;
        notes[i]->SetAccidental(codes[i], boxes[i], nMark);
        m_overall.left = std::min(m_overall.left, LONG(boxes[i].left));
        m_overall.top = std::min(m_overall.top, LONG(boxes[i].top));
        m_overall.bottom = std::max(m_overall.bottom, LONG(boxes[i].bottom));
        ++found;
    }
    return found;
}

// ---- Recognition ----

int CLocStem::Recognize(TLocStaveParams& params)
{
    m_nLightAnalysis = 0;
    return RecognizeStem(params);
}

int CLocStem::RecognizeLight(TLocStaveParams& params)
{
    m_nLightAnalysis = 1;
    return RecognizeStem(params);
}

int CLocStem::RecognizeStem(TLocStaveParams& params)
{
    if (m_stem.Width() <= 0 || m_stem.Height() <= 0)
        throw CLocExc_BadRect(m_stem);
    m_nValid = 0;
    RefineBeamCount(0, params);
    RefineBeamCount(1, params);
    if (!FindHeads(params))
        return 0;
    FindAccidentals(params, 0);
    if (!m_nLightAnalysis) {
        FindDots(params);
        FindLooseDots(params);
    }
    if (m_nNotes == 0)
        return 0;
    UpdateDirection();
    // Against the head union, which holds the stem, this drops only a stem whose union was never
    // built. Measured against the heads alone it would drop stems whose heads sit at the wrong end;
    // on the corpus that lost more real notes than it removed false ones, so the union stays.
    const int above = m_headUnion.top - m_stem.top;
    const int below = m_stem.bottom - m_headUnion.bottom;
    if ((m_nDirection == 0 && above <= 0 && below > 0) || (m_nDirection == 1 && above > 0 && below <= 0)) {
        m_nNotes = 0;
        for (TLocNote*& p : m_apOrdered)
            p = nullptr;
        return 0;
    }
    const bool beamed = m_aEndBeams[0].nLeft > 0 || m_aEndBeams[0].nRight > 0 || m_aEndBeams[1].nLeft > 0
        || m_aEndBeams[1].nRight > 0;
    CRecogPage* pRecog = m_pPage ? m_pPage->GetOwner() : nullptr;
    if (m_nFilled && !beamed && pRecog) {
        m_flag.SetRectEmpty();
        IPropertiesOwner* pSettings = GetSettingsApp();
        const bool byProfile = pSettings && pSettings->GetHiddenBool(kFlagsByProfile);
        const int rising = m_nDirection == 0 ? 1 : 0;
        m_nFlags = byProfile ? pRecog->FindFlagsByProfile(m_stem, rising, m_flag, params)
                             : pRecog->FindFlagsWithNet(m_stem, rising, m_flag, params);
        if (m_nFlags > 0) {
            m_nFlagKind = 1;
            if (m_nDirection == 0)
                m_flag.top = m_stem.top;
            else
                m_flag.bottom = m_stem.bottom;
        } else {
            m_nFlags = 0;
        }
    }
    UpdateRects(true);
    m_nValid = 1;
    return 1;
}

void CLocStem::FindDots(const TLocStaveParams& params, int nDotColumn, bool bDotSizeOnly)
{
    CRecogPage* pRecog = m_pPage ? m_pPage->GetOwner() : nullptr;
    if (!pRecog)
        return;
    const int w = HeadWidth(params);
    const int g = w / 5;
    const int m = 3 * w / 5 + 1;
    const int d = 3 * w / 2;
    int rowCapacity = 0;
    std::int16_t* rows = StaveWorkBuffer(params, 4, rowCapacity);
    int outlineCapacity = 0;
    std::int16_t* outline = StaveWorkBuffer(params, 5, outlineCapacity);
    const int spacing = params.LineSpacing();
    // Augmentation dots of every font measured are at least 0.3 of a staff space tall.
    const int leastHeight = bDotSizeOnly ? (3 * spacing + 9) / 10 : 0;
    int floorRow = m_headUnion.top - spacing;
    for (int k = 0; k < std::min(m_nNotes, kMaxNotes); ++k) {
        TLocNote* pNote = GetOrderedNote(k);
        if (!pNote)
            break;
        const CRect& head = pNote->head;
        const int hh = head.Height();
        int top = head.top;
        int bottom = head.bottom;
        if (pNote->nPosition % 2 != 0) {
            if (pNote->nPosition > 134)
                top -= hh / 2;
            if (pNote->nPosition < 128)
                bottom += hh / 2;
        } else {
            const int cy = CentreOf(head.top, hh);
            top = std::max(floorRow, cy - hh);
            bottom = std::max(floorRow, cy + hh);
        }
        if (bottom - top <= 0 || (bottom - top) > rowCapacity || 6 * (bottom - top) > outlineCapacity)
            continue;
        int left = std::max(m_headUnion.right + g, nDotColumn - g);
        int right = left + d;
        CRect united;
        united.SetRectEmpty();
        CRect firstDot;
        int dots = 0;
        const auto findDot = [&](const TShortRect& box, TShortRect& out) {
            return pRecog->FindDotCandidate(box, rows, outline, g, m, g, out) && out.Height() >= leastHeight
                && pRecog->IsDotAt(
                    TRectXYWH { out.left, out.top, out.Width(), out.Height() }, params.staffHeight);
        };
        // Where the search on the head's rows finds nothing, the dot is looked for on rows centred
        // on its own space: a head there leaves its dot no margin above or below. The blob must sit
        // in that space and stand clear of other ink. Further dots are looked for in the first one's.
        int spaceCentre = pNote->nPosition % 2 != 0 ? CentreOf(head.top, hh) : -1;
        const auto findDotInSpace = [&](int from, int to, TShortRect& out) {
            const int reach = 3 * spacing / 4;
            const int height = 2 * reach + 1;
            if (spaceCentre < 0 || height > rowCapacity || 6 * height > outlineCapacity)
                return false;
            TShortRect box {};
            box.Set(from, spaceCentre - reach, to, spaceCentre + reach + 1);
            return pRecog->FindDotCandidate(box, rows, outline, g, m, 0, out) && out.Height() >= leastHeight
                && std::abs(out.top + out.bottom - 1 - 2 * spaceCentre) <= 2 * spacing / 3
                && pRecog->IsBlobClear(out, std::max(2, out.Height() / 3))
                && pRecog->IsDotAt(
                    TRectXYWH { out.left, out.top, out.Width(), out.Height() }, params.staffHeight);
        };
        const auto alike = [](int a, int b) { return std::abs(a - b) <= std::max(1, b / 4); };
        TShortRect previous {};
        while (dots < 3) {
            TShortRect box {};
            box.Set(left, top, right, bottom);
            TShortRect out {};
            if (!findDot(box, out) && !findDotInSpace(left, right, out))
                break;
            // The rows searched follow the head, whose box can fall short of the dots' rows: a dot
            // reaching into the bottom margin is passed over for the next one. The dots of a note
            // are alike and stand in a row, so the columns before the one found are searched again
            // on its rows for its like.
            if (out.left - left > g) {
                TShortRect before {};
                before.Set(left, std::max(out.top - 2 * g, 0), out.left, out.bottom + 2 * g);
                TShortRect earlier {};
                if (findDot(before, earlier) && alike(earlier.Width(), out.Width())
                    && alike(earlier.Height(), out.Height())
                    && std::abs(earlier.top + earlier.bottom - out.top - out.bottom)
                        <= std::max(2, out.Height() / 2))
                    out = earlier;
            }
            // A further dot is the like of the one before, follows it within about its width and
            // stands clear of other ink: the pieces of a flag or of a neighbour cut by the staff
            // lines are round too.
            if (dots > 0) {
                TShortRect margin {};
                margin.Set(out.left - 1, out.top - 1, out.right + 1, out.bottom + 1);
                if (!alike(out.Width(), previous.Width()) || !alike(out.Height(), previous.Height())
                    || out.left - previous.right > previous.Width() + 1
                    || !pRecog->IsBlobClear(margin, std::max(2, out.Height() / 3)))
                    break;
            }
            previous = out;
            const CRect dot(out.left, out.top, out.right, out.bottom);
            spaceCentre = CentreOf(out.top, out.Height());
            if (dots == 0) {
                united = dot;
                firstDot = dot;
            } else
                united.UnionRect(&united, &dot);
            ++dots;
            // The next search starts past the dot, on its rows (with the margin below that the search
            // keeps): the dots of a note stand level, and the head's rows can take in a close
            // neighbour's head, whose ink would join the dot's rows into one band.
            left = std::max(int(out.right), left + 1);
            right = left + d;
            const int slack = std::max(1, out.Height() / 4);
            top = out.top - slack;
            bottom = out.bottom + g + slack;
        }
        // The dots of a close neighbour to the right, which the search reached past its heads.
        if (dots > 0 && m_pPage->GetRleImage()
            && HeadBetween(*m_pPage->GetRleImage(), head, firstDot, *this, w / 2))
            dots = 0;
        if (dots > 0) {
            pNote->SetDot(dots, united);
            floorRow = united.bottom;
        }
    }
}

void CLocStem::FindLooseDots(const TLocStaveParams& params)
{
    CRecogPage* pRecog = m_pPage ? m_pPage->GetOwner() : nullptr;
    if (!pRecog)
        return;
    const int w = HeadWidth(params);
    const CLocStave* pStave = m_pPage->FindStaveByParams(&params);
    for (int k = 0; k < std::min(m_nNotes, kMaxNotes); ++k) {
        const TLocNote* pNote = GetOrderedNote(k);
        if (!pNote)
            break;
        const CRect& head = pNote->head;
        const int hh = head.Height();
        TRectXYWH box { head.left + head.Width() + w / 10 - 1, head.top, (7 * w + 2) / 4, hh };
        if (pNote->nPosition % 2 != 0) {
            if (pNote->nPosition >= 135) {
                box.y -= hh / 2;
                box.height += hh / 2;
            }
            if (pNote->nPosition < 128)
                box.height += hh / 2;
        } else {
            box.y = CentreOf(head.top, hh) - hh;
            box.height = 2 * hh + 1;
        }
        TRectXYWH taken[10];
        int nTaken = 0;
        const auto gather = [&](const CLocStem& stem) {
            for (int j = 0; j < std::min(stem.GetNoteCount(), kMaxNotes) && nTaken < 10; ++j) {
                const TLocNote& other = stem.GetNote(j);
                const CRect& r = other.dots;
                if (other.nDots > 0 && r.left < box.x + box.width && box.x < r.right
                    && r.top < box.y + box.height && box.y < r.bottom)
                    taken[nTaken++] = TRectXYWH { r.left, r.top, r.Width(), r.Height() };
            }
        };
        if (pStave)
            for (int s = 0; s < pStave->GetStemCount(); ++s)
                gather(const_cast<CLocStave*>(pStave)->GetStem(s));
        else
            gather(*this);
        const TRectXYWH blob = pRecog->FindDotBlob(box, taken, nTaken, params);
        if (blob.width <= 0 || blob.height <= 0)
            continue;
        const int bx = (2 * blob.x + blob.width - 1) / 2;
        const int by = (2 * blob.y + blob.height - 1) / 2;
        int best = -1;
        std::int64_t bestScore = LLONG_MAX;
        bool blocked = false;
        for (int j = 0; j < m_nNotes && !blocked; ++j) {
            const TLocNote& note = m_aNotes[j];
            const CRect& h = note.head;
            if (note.nDots > 0) {
                blocked = h.left < blob.x + blob.width && blob.x < h.right && h.top < blob.y + blob.height
                    && blob.y < h.bottom;
                continue;
            }
            const std::int64_t dx = (2 * h.left + h.Width() - 1) / 2 - bx;
            const std::int64_t dy = (2 * h.top + h.Height() - 1) / 2 - by;
            if (dx * dx + dy * dy < bestScore) {
                bestScore = dx * dx + dy * dy;
                best = j;
            }
        }
        const CRect dot(blob.x, blob.y, blob.x + blob.width, blob.y + blob.height);
        if (!blocked && best >= 0
            && !(m_pPage->GetRleImage()
                && HeadBetween(*m_pPage->GetRleImage(), m_aNotes[best].head, dot, *this, w / 2)))
            m_aNotes[best].SetDot(1, dot);
    }
}

} // namespace qm
