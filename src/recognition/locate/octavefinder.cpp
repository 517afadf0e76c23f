/*
 * Finds octave lines: dashed lines above or below a staff that start at a figure 8. For each
 * staff, ScanRegion floods the ink of a band into small components, ChainComponents joins them
 * into dashed chains, and RecogniseChains keeps a chain when text recognition or a shape test
 * finds the figure at its start. The helpers share the current staff, the components and the
 * chains, so SelectStave must come before a scan. ResolveMarks then drops marks on the wrong side
 * and settles those claimed by two staves, and TransferToScore passes on the rest.
 */
#include "recognition/locate/octavefinder.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/ocr/textocr.h"

#include "framework/progress/progressinterface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace qm {

CLocOctaveFinder::CLocOctaveFinder(CRleImage* pRle, CLocPage* pOwner)
    : m_pRle(pRle)
    , m_pOwner(pOwner)
{
}

// Throws in place of returning null, so callers can use the result directly. Run catches this for
// each staff and ResolveMarks for each mark, and the others go on.
const TStaffTrace* CLocOctaveFinder::TraceOf(int nStave) const
{
    const CLocStave* pStave = m_pOwner ? m_pOwner->GetStave(nStave) : nullptr;
    if (!pStave || !pStave->Params().trace)
        throw CLocExc_BadStaveParamsCut();
    return pStave->Params().trace;
}

int CLocOctaveFinder::TopLineAt(int nStave, int x) const
{
    const TLocStaveParams& params = m_pOwner->GetStave(nStave)->Params();
    const TStaffTrace& trace = *TraceOf(nStave);
    // The row is projected from the first sample along the staff's slope. With row 200 at x = 100
    // and a slope of 0.01, x = 650 gives 200 + int(5.5) = 205.
    return trace.aSample[0].anY[0] + int((x - trace.nFirstX) * params.slope);
}

int CLocOctaveFinder::BottomLineAt(int nStave, int x) const
{
    return TopLineAt(nStave, x) + m_pOwner->GetStave(nStave)->Params().staffHeight;
}

int CLocOctaveFinder::Spacing() const
{
    // Only the low 16 bits of the field are used, read as a signed number.
    return std::int16_t(TraceOf(m_nCurrent)->nSpacing & 0xFFFF);
}

// On failure the current staff stays as it was. Run also uses this as a test for whether the next
// staff exists.
bool CLocOctaveFinder::SelectStave(int nStave)
{
    const CLocStave* pStave = m_pOwner ? m_pOwner->GetStave(nStave) : nullptr;
    if (!pStave || !pStave->Params().trace)
        return false;
    m_nCurrent = nStave;
    return true;
}

// Words already read, keyed by the exact rectangle. The gap between two staves is scanned once for
// each of them, so the same dashes can ask for the same text twice.
struct CLocOctaveFinder::TReadWords
{
    std::vector<std::pair<CRect, std::vector<TOcrSymbol>>> entries;
};

void CLocOctaveFinder::Run(int nStaves, CProgressInterface* pProgress)
{
    // The page does not change while the regions are scanned.
    TReadWords readWords;
    m_pReadWords = &readWords;
    // The cache is a local of this call. The guard resets the member on every way out, exceptions
    // included, so it cannot point at a destroyed object.
    struct TEnd
    {
        TReadWords*& pReadWords;
        ~TEnd() { pReadWords = nullptr; }
    } end { m_pReadWords };
    m_nStaves = nStaves;
    if (pProgress)
        pProgress->BeginSteps(nStaves);
    const int pageHeight = m_pRle ? m_pRle->GetHeight() : 0;
    for (int a = 0; a < nStaves; ++a) {
        try {
            if (!SelectStave(a))
                continue;
            const TStaffTrace& trace = *TraceOf(a);
            const int staffHeight = m_pOwner->GetStave(a)->Params().staffHeight;
            const int left = trace.nFirstX;
            const int right = trace.nLastX;
            const int mid = (left + right) / 2;
            const int topY = trace.aSample[0].anY[0];

            // The band runs from the bottom line of the staff above to this staff's top line. The
            // gap between two staves is therefore searched for both, and ResolveMarks later
            // decides which one keeps a mark.
            CRect above(left, 0, right, TopLineAt(a, mid));
            // For the first staff, or when split flags are set, the staff above gives no limit and
            // two staff heights are used: a top line at 300 and a height of 40 start the band at
            // row 220.
            if (a == 0 || trace.nSplitFlags)
                above.top = std::max(0, topY - 2 * staffHeight);
            else
                above.top = BottomLineAt(a - 1, left);
            if (above.Height() > 0)
                ScanRegion(above);

            CRect below(left, BottomLineAt(a, mid), right, 0);
            const bool last = a + 1 >= nStaves || !SelectStave(a + 1);
            // SelectStave(a + 1) has moved the current staff if it succeeded. Without this reset
            // the scan below would use the next staff's spacing and credit its marks to that
            // staff.
            m_nCurrent = a;
            // The order of the test matters, since TraceOf would throw for a next staff that does
            // not exist. Three staff heights from the top line leave about two below the staff.
            if (last || TraceOf(a + 1)->nSplitFlags)
                below.bottom = std::min(pageHeight, topY + 3 * staffHeight);
            else
                below.bottom = TopLineAt(a + 1, left);
            if (below.Height() > 0)
                ScanRegion(below);
        } catch (const CLocExc&) {
            // The exception may have left half-built lists, which the next region would otherwise
            // inherit. Marks already found are kept.
            m_components.clear();
            m_chains.clear();
        }
        if (pProgress) {
            pProgress->StepBy(1);
            if (pProgress->IsCancelled())
                break;
        }
    }
    if (pProgress)
        pProgress->EndSteps();
    // This also runs after a cancel, so the marks found up to then are still checked.
    ResolveMarks();
}

void CLocOctaveFinder::ScanRegion(const CRect& region)
{
    if (region.IsRectEmpty())
        return;
    std::vector<std::uint8_t> mask;
    MaskInk(mask, region);
    // Row by row, each ink pixel not yet flooded starts a component; the white between them is
    // skipped a block of bytes at a time.
    const std::size_t w = std::size_t(region.Width());
    const std::uint8_t* cells = mask.data();
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const void* pNext = std::memchr(cells + i, 1, mask.size() - i);
        if (!pNext)
            break;
        // The index goes back to a column and a row: with w = 500, index 1507 is column 7 of row
        // 3. The flood clears the pixels it takes, so no component is started twice.
        i = std::size_t(static_cast<const std::uint8_t*>(pNext) - cells);
        FloodComponent(region, int(i % w), int(i / w), mask, true, true);
    }
    ChainComponents();
    RecogniseChains();
    m_chains.clear();
    m_components.clear();
}

void CLocOctaveFinder::MaskInk(std::vector<std::uint8_t>& mask, const CRect& region) const
{
    const int w = std::max(0, region.Width());
    const int h = std::max(0, region.Height());
    mask.assign(std::size_t(w) * std::size_t(h), 0);
    if (!m_pRle)
        return;
    for (int row = 0; row < h; ++row) {
        int x = region.left;
        while (x < region.right) {
            // GetRunInRow may move start to the left of the region, where the run really begins;
            // the clamp to 0 below cuts that part off.
            int start = x;
            int end = 0;
            const int kind = m_pRle->GetRunInRow(start, end, region.top + row);
            // A run that does not advance ends the row; the loop would otherwise never finish.
            if (end <= x)
                break;
            if (kind == 0) {
                const int from = std::max(start - region.left, 0);
                // Up to the region's right edge: the end is already exclusive, and stopping one column
                // short would cut every component that reaches the region's last column.
                const int to = std::min(end - region.left, w);
                for (int i = from; i < to; ++i)
                    mask[std::size_t(row) * std::size_t(w) + std::size_t(i)] = 1;
            }
            x = end;
        }
    }
}

namespace {

// Takes the pixels of a w x h grid reachable from (x, y), 8-connected or, without diagonals,
// 4-connected: take(px, py) claims a pixel and says whether it was free. Returns the box of all it
// took. Every region of a staff's surroundings is flooded, noise specks and all: the pixels wait on
// a stack, and only neighbours inside the grid are asked for.
template <class Take> CRect FloodBox(int w, int h, int x, int y, Take take, bool bDiagonals = true)
{
    // The box starts as the seed pixel alone, with right and bottom exclusive as in CRect.
    int left = x;
    int top = y;
    int right = x + 1;
    int bottom = y + 1;
    std::vector<std::pair<int, int>> stack;
    // The answer is ignored because the callers start from a pixel they have just found free.
    take(x, y);
    stack.emplace_back(x, y);
    // A pixel is claimed when it is pushed and not when it is popped, so it is on the stack at
    // most once.
    const auto step = [&](int nx, int ny) {
        if (take(nx, ny))
            stack.emplace_back(nx, ny);
    };
    while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        left = std::min(left, px);
        right = std::max(right, px + 1);
        top = std::min(top, py);
        bottom = std::max(bottom, py + 1);
        const bool bLeft = px > 0;
        const bool bRight = px + 1 < w;
        if (py > 0) {
            if (bDiagonals && bLeft)
                step(px - 1, py - 1);
            step(px, py - 1);
            if (bDiagonals && bRight)
                step(px + 1, py - 1);
        }
        if (bLeft)
            step(px - 1, py);
        if (bRight)
            step(px + 1, py);
        if (py + 1 < h) {
            if (bDiagonals && bLeft)
                step(px - 1, py + 1);
            step(px, py + 1);
            if (bDiagonals && bRight)
                step(px + 1, py + 1);
        }
    }
    return CRect(left, top, right, bottom);
}

} // namespace

void CLocOctaveFinder::FloodComponent(
    const CRect& region, int x, int y, std::vector<std::uint8_t>& mask, bool bRejectTop, bool bRejectBottom)
{
    const int w = region.Width();
    const int h = region.Height();
    // The whole component is erased from the mask before the size tests, so a rejected one is not
    // found again from its next pixel.
    CRect box = FloodBox(w, h, x, y, [&](int px, int py) {
        std::uint8_t& ink = mask[std::size_t(py) * std::size_t(w) + std::size_t(px)];
        const bool bFree = ink != 0;
        ink = 0;
        return bFree;
    });
    // Dashes are flat. With a spacing of 20, components up to 10 rows high stay, and taller ink
    // such as heads, stems or letters is dropped here.
    if (box.Height() >= Spacing() / 2 + 1)
        return;
    // Ink touching the band's top edge may be part of something that goes on outside it, such as a
    // staff line, so its true height is unknown.
    if (bRejectTop && box.top <= 0)
        return;
    // The bottom is exclusive, so this rejects ink that reaches the last row of the band or the
    // row before it.
    if (bRejectBottom && box.bottom >= h - 1)
        return;
    box.OffsetRect(region.left, region.top);
    // Sorted insertion by left edge lets ChainComponents build its chains in one pass from left to
    // right.
    const auto pos = std::upper_bound(m_components.begin(), m_components.end(), box,
        [](const CRect& a, const CRect& b) { return a.left < b.left; });
    m_components.insert(pos, box);
}

void CLocOctaveFinder::ChainComponents()
{
    const int n = Spacing();
    // Neither size may be much more than twice the other, which is why it is called both ways
    // round. Against a height of 3, heights up to 7 pass.
    auto similar = [](const CRect& a, const CRect& b) {
        return a.Height() + 2 < 2 * b.Height() + 4 && a.Width() + 2 < 2 * b.Width() + 4;
    };
    for (const CRect& s : m_components) {
        // A dash of a fine dotted line is one row high but several pixels long, and its dots are as
        // small as 2 x 2: skipping every one-row component and every area up to 4 would leave such
        // a line nothing to chain, so only specks below 3 pixels and one-pixel lines go.
        if (s.Width() <= 1 || (s.Height() <= 1 && s.Width() < 3) || s.Width() * s.Height() < 3)
            continue;
        bool joined = false;
        for (std::vector<CRect>& chain : m_chains) {
            // Comparing with the last dash, not the first, lets a chain follow a line that slopes
            // slightly.
            const CRect& c = chain.back();
            const int gap = s.left - c.right;
            // The gap is limited by the staff and by the dash itself: with a spacing of 20 and a
            // dash 8 wide, gaps from 1 to 23 pass. Overlapping components are not joined.
            if (similar(s, c) && similar(c, s) && std::abs(c.top - s.top) < c.Height() && gap > 0
                && gap < 2 * n && gap < 3 * s.Width()) {
                chain.push_back(s);
                joined = true;
                break;
            }
        }
        if (!joined)
            m_chains.push_back({ s });
    }
    // A component that found no partner is not a dashed line.
    m_chains.erase(std::remove_if(m_chains.begin(), m_chains.end(),
                       [](const std::vector<CRect>& chain) { return chain.size() < 2; }),
        m_chains.end());
}

void CLocOctaveFinder::RecogniseChains()
{
    if (m_chains.empty() || !m_pOwner)
        return;
    const int t = TraceOf(m_nCurrent)->nLineThickness;
    const int n = Spacing();
    for (const std::vector<CRect>& chain : m_chains) {
        // The text is looked for around the first dash, with twice the margin on the left, where
        // the figure stands. With t = 3 a dash from 200 to 210 is read from 182 to 219.
        CRect read = chain.front();
        read.left -= 6 * t;
        read.top -= 3 * t;
        read.right += 3 * t;
        read.bottom += 3 * t;
        if (m_pRle)
            m_pRle->ClipRect(read);
        if (ReadOctaveText(chain, read))
            continue;
        // An engraved figure the text engine does not read: a bold 8 with its two holes.
        CRect figure;
        if (!FindOctaveFigure(chain, figure))
            continue;
        TOctaveMark mark;
        mark.components = chain;
        // The mark takes its rows from the figure and its columns from the figure's left edge to
        // one staff space short of the last dash's end.
        mark.rect = CRect(figure.left, figure.top, chain.back().right - n, figure.bottom);
        mark.nStave = m_nCurrent;
        mark.nSide = FindSide(chain, &figure);
        m_marks.push_back(std::move(mark));
    }
}

int CLocOctaveFinder::FindSide(const std::vector<CRect>& chain, const CRect* pFigure)
{
    // A line leaving an engraved figure at its top lies over a staff, at its bottom under one,
    // which settles the side where ink beside the hook (a fermata, a tie, a stem) misleads; a
    // line from the figure's middle leaves the side to the hook.
    if (pFigure) {
        // The result +1 means above the staff and -1 below it. For a figure on rows 100 to 140 the
        // quarter is 10: a line at row 110 or higher gives +1, at 130 or lower -1, and between
        // them the hook decides.
        const int lineRow = (chain.front().top + chain.front().bottom) / 2;
        const int quarter = pFigure->Height() / 4;
        if (lineRow <= pFigure->top + quarter)
            return +1;
        if (lineRow >= pFigure->bottom - quarter)
            return -1;
    }
    return FindHookSide(chain);
}

bool CLocOctaveFinder::ReadOctaveText(const std::vector<CRect>& chain, const CRect& read)
{
    CTextOcr* pOcr = m_pOwner->GetTextOcr();
    if (!pOcr)
        return false;
    std::vector<TOcrSymbol> fresh;
    const std::vector<TOcrSymbol>* pWords = nullptr;
    // The cache exists while Run is working; a call at another time reads the text anew.
    if (m_pReadWords) {
        for (const auto& entry : m_pReadWords->entries) {
            if (entry.first == read) {
                pWords = &entry.second;
                break;
            }
        }
        if (!pWords) {
            m_pReadWords->entries.emplace_back(read, pOcr->ReadWordsIn(read));
            // The pointer into the vector stays valid because nothing more is added before this
            // call returns.
            pWords = &m_pReadWords->entries.back().second;
        }
    } else {
        fresh = pOcr->ReadWordsIn(read);
        pWords = &fresh;
    }
    for (const TOcrSymbol& word : *pWords) {
        if (word.Recognized.IsEmpty())
            continue;
        const char first = word.Recognized[0];
        // Just the first character counts, so what follows the figure may be misread. A g is
        // accepted because its shape is close to that of an 8.
        if (first != '8' && first != 'g')
            continue;
        // An engraved figure the engine read is boxed tighter by its own ink than by the word,
        // which on a worn page takes in ink around it.
        CRect figure;
        const bool bFigure = FindOctaveFigure(chain, figure);
        const CRect& text = bFigure ? figure : word.Rect;
        TOctaveMark mark;
        mark.components = chain;
        mark.rect = CRect(text.left, text.top, chain.back().right - Spacing(), text.bottom);
        mark.nStave = m_nCurrent;
        mark.nSide = FindSide(chain, bFigure ? &figure : nullptr);
        m_marks.push_back(std::move(mark));
        // The first fitting word settles the chain, so one chain gives one mark.
        return true;
    }
    return false;
}

namespace {

// The holes of the ink pixels marked `label` in a w × h label image: the 4-connected regions of
// other pixels that do not reach the image's border, each as its bounding box.
std::vector<CRect> HolesOf(const std::vector<int>& labels, int w, int h, int label)
{
    std::vector<std::uint8_t> seen(labels.size(), 0);
    std::vector<CRect> holes;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (seen[i] || labels[i] == label)
                continue;
            // The background moves without diagonals because the ink was flooded with them.
            // Otherwise it would leak out between two ink pixels that touch at their corners, and
            // the hole would be lost.
            const CRect box = FloodBox(
                w, h, x, y,
                [&](int px, int py) {
                    const std::size_t k = std::size_t(py) * std::size_t(w) + std::size_t(px);
                    if (seen[k] || labels[k] == label)
                        return false;
                    seen[k] = 1;
                    return true;
                },
                false);
            if (box.left > 0 && box.top > 0 && box.right < w && box.bottom < h)
                holes.push_back(box);
        }
    }
    return holes;
}

} // namespace

bool CLocOctaveFinder::FindOctaveFigure(const std::vector<CRect>& chain, CRect& figure)
{
    if (chain.empty() || !m_pRle)
        return false;
    const int n = Spacing();
    if (n <= 0)
        return false;
    const CRect& first = chain.front();
    // The search reaches three spaces left of the first dash and two above and below it. With a
    // spacing of 20 and a dash starting at 300 on rows 150 to 152, that is columns 240 to 309 and
    // rows 110 to 192.
    CRect region(first.left - 3 * n, first.top - 2 * n, first.left + n / 2, first.bottom + 2 * n);
    m_pRle->ClipRect(region);
    if (region.IsRectEmpty())
        return false;
    std::vector<std::uint8_t> mask;
    MaskInk(mask, region);
    const int w = region.Width();
    const int h = region.Height();
    // Labels are kept beside the mask, so one component can later be copied out without the ink of
    // others that share its box.
    std::vector<int> labels(mask.size(), 0);
    int label = 0;
    bool found = false;
    int bestGap = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (!mask[i] || labels[i])
                continue;
            ++label;
            // With a spacing of 20 the box must be 16 to 50 high, at least 8 wide and narrower
            // than it is high. Touching the region's right edge is not tested.
            const CRect box = FloodBox(w, h, x, y, [&](int px, int py) {
                const std::size_t k = std::size_t(py) * std::size_t(w) + std::size_t(px);
                if (!mask[k] || labels[k])
                    return false;
                labels[k] = label;
                return true;
            });
            // An engraved "8": a space to two and a half in height, narrower than tall, clear
            // of the region's edges.
            if (box.Height() < 4 * n / 5 || box.Height() > 5 * n / 2 || box.Width() < 2 * n / 5
                || box.Width() >= box.Height() || box.left == 0 || box.top == 0 || box.bottom == h)
                continue;
            // Its two holes lie one above the other: the component alone in its box, framed by
            // a blank border so that only enclosed background counts.
            const int bw = box.Width() + 2;
            const int bh = box.Height() + 2;
            std::vector<int> alone(std::size_t(bw) * std::size_t(bh), 0);
            for (int yy = box.top; yy < box.bottom; ++yy)
                for (int xx = box.left; xx < box.right; ++xx)
                    if (labels[std::size_t(yy) * std::size_t(w) + std::size_t(xx)] == label)
                        alone[std::size_t(yy - box.top + 1) * std::size_t(bw)
                            + std::size_t(xx - box.left + 1)]
                            = 1;
            const std::vector<CRect> holes = HolesOf(alone, bw, bh, 1);
            // Exactly two holes are asked for, which rules out digits with one or none, such as 6,
            // 9 or 3.
            if (holes.size() != 2)
                continue;
            const CRect& upper = holes[0].top <= holes[1].top ? holes[0] : holes[1];
            const CRect& lower = holes[0].top <= holes[1].top ? holes[1] : holes[0];
            if (upper.bottom > lower.top)
                continue;
            // Of several fitting figures the one nearest to the first dash wins; at equal distance
            // the one found first stays.
            const int gap = std::abs(first.left - (region.left + box.right));
            if (!found || gap < bestGap) {
                found = true;
                bestGap = gap;
                figure = box;
                figure.OffsetRect(region.left, region.top);
            }
        }
    }
    return found;
}

int CLocOctaveFinder::FindHookSide(const std::vector<CRect>& chain)
{
    if (chain.empty() || !m_pRle)
        return 0;
    const int s = Spacing();
    const int e = chain.back().right;
    // The rows are measured on the dash before the last, so the shape of the last one, where the
    // hook sits, does not move the bands. A chain of two uses its last.
    const CRect& l = chain.size() == 2 ? chain.back() : chain[chain.size() - 2];
    // Two bands, one space wide and two high, are centred on the line's end. With s = 20, e = 500
    // and a dash on rows 150 to 152, both cover columns 490 to 509, one on rows 110 to 149 and the
    // other on rows 153 to 192.
    TShortRect bandA { std::int16_t(e - s / 2), std::int16_t(l.top - 2 * s), std::int16_t(e + s / 2),
        std::int16_t(l.top) };
    TShortRect bandB { std::int16_t(e - s / 2), std::int16_t(l.bottom), std::int16_t(e + s / 2),
        std::int16_t(l.bottom + 2 * s) };
    m_pRle->ClipShortRect(bandA);
    m_pRle->ClipShortRect(bandB);
    auto peak = [&](const TShortRect& band, int k, bool& hook) {
        int mn = 0;
        int mx = 0;
        int mean = 0;
        // At least one element is asked for, even when clipping has left the band without width.
        const int width = std::max(1, band.right - band.left);
        m_pRle->ColumnProfile(band, mn, mx, mean, GetWorkBuffer(k, width), m_pRle->m_pColumns);
        // A hook needs a peak of more than a third of the band's height: in a band of 40 rows, 14
        // is enough and 13 is not.
        hook = mx * 3 > band.bottom - band.top;
        return mx;
    };
    bool hookA = false;
    bool hookB = false;
    const int peakA = peak(bandA, 0, hookA);
    const int peakB = peak(bandB, 1, hookB);
    // With ink on both sides the higher peak decides, and equal peaks give 1. A hook points
    // towards its staff, so one below the line means the line lies above the staff.
    if (hookA && hookB)
        return peakA > peakB ? -1 : 1;
    if (hookB)
        return 1;
    if (hookA)
        return -1;
    return 0;
}

// Marks to be removed carry the staff number -1 until this call, so loops over the list can reject
// marks without shifting the others.
void CLocOctaveFinder::DropMarked()
{
    m_marks.erase(
        std::remove_if(m_marks.begin(), m_marks.end(), [](const TOctaveMark& m) { return m.nStave < 0; }),
        m_marks.end());
}

void CLocOctaveFinder::ResolveMarks()
{
    for (TOctaveMark& mark : m_marks) {
        try {
            // A mark must lie wholly on its own side of the staff, measured at the mark's left
            // edge. A mark with side 0 is not tested here.
            if (mark.nSide == -1 && mark.rect.top < BottomLineAt(mark.nStave, mark.rect.left))
                mark.nStave = -1;
            else if (mark.nSide == 1 && mark.rect.bottom > TopLineAt(mark.nStave, mark.rect.left))
                mark.nStave = -1;
        } catch (const CLocExc&) {
            mark.nStave = -1;
        }
    }
    DropMarked();

    // Measures from the middle of the staff to the middle of the mark. It needs a valid staff
    // number, so the first DropMarked has to come before it.
    auto distance = [&](const TOctaveMark& m) {
        const int middle
            = TopLineAt(m.nStave, m.rect.left) + m_pOwner->GetStave(m.nStave)->Params().staffHeight / 2;
        return std::abs(middle - (m.rect.top + m.rect.bottom) / 2);
    };
    for (std::size_t i = 0; i < m_marks.size(); ++i) {
        for (std::size_t j = i + 1; j < m_marks.size(); ++j) {
            TOctaveMark& a = m_marks[i];
            TOctaveMark& b = m_marks[j];
            // A mark already rejected takes no further part, and two overlapping marks of the same
            // staff both stay.
            if (a.nStave < 0 || b.nStave < 0 || a.nStave == b.nStave)
                continue;
            CRect common;
            if (!common.IntersectRect(&a.rect, &b.rect))
                continue;
            // The nearer staff keeps the line: with staff middles at 220 and 420 and a mark at
            // 300, the distances are 80 and 120 and the second mark goes. At equal distance the
            // earlier mark goes.
            if (distance(b) > distance(a))
                b.nStave = -1;
            else
                a.nStave = -1;
        }
    }
    DropMarked();
}

void CLocOctaveFinder::TransferToScore(CPageScoreBuilder& builder, int /*nPart*/) const
{
    for (const TOctaveMark& mark : m_marks) {
        // A mark is left out when the builder cannot move to its staff.
        if (builder.SetCursorToStaff(0, mark.nStave))
            builder.AddOctaveLine(0, mark.rect);
    }
}

bool CLocOctaveFinder::Overlaps(const CRect& rect) const
{
    for (const TOctaveMark& mark : m_marks) {
        CRect common;
        if (common.IntersectRect(&mark.rect, &rect))
            return true;
    }
    return false;
}

// Unlike the clean-up after each region, this drops the finished marks as well.
void CLocOctaveFinder::Clear()
{
    m_components.clear();
    m_chains.clear();
    m_marks.clear();
}

std::int16_t* CLocOctaveFinder::GetWorkBuffer(int k, int n)
{
    // The lowest bit of k picks one of two buffers, so the profiles of both hook bands can exist
    // side by side. A buffer only grows, and growing may move it, so a pointer from an earlier
    // call with the same k should not be kept.
    std::vector<std::int16_t>& buffer = m_workBuffers[k & 1];
    if (int(buffer.size()) < n)
        buffer.resize(std::size_t(n));
    return buffer.data();
}

} // namespace qm
