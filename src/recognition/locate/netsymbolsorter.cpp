/*
 * Turns leftover candidate boxes into rests, accidentals and pedal marks on the page. The lists
 * form a pipeline: CollectSymbols filters by page bounds and text, Resegment cuts each box again
 * on a copy of the page with the staff lines painted white, SortBySize sets implausible boxes
 * aside, and Classify splits the answers by confidence. Dispatch then works on the sure list alone
 * and holds the accidentals back until the other symbols are placed. The page image and the line
 * runs are used through borrowed pointers, so set both before CollectSymbols and keep them alive
 * while it runs.
 */
#include "recognition/locate/netsymbolsorter.h"

#include "recognition/analysis/regionfinder.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/netimage.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locnote.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/stafflineruns.h"

#include "settings/propertiesowner.h"

#include <algorithm>
#include <tuple>

namespace qm {

namespace {

constexpr DWORD kSorterPedalMarksSetting = 522;
// A result at exactly this confidence counts as sure, because Classify compares with >=.
constexpr float kSorterSureConfidence = 0.5f;

bool SorterSameRect(const TRectXYWH& a, const TRectXYWH& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

CRect SorterCRect(const TRectXYWH& r)
{
    // Right and bottom are exclusive: x = 10 with width 4 covers columns 10 to 13 and gives right
    // = 14.
    return CRect(r.x, r.y, r.x + r.width, r.y + r.height);
}

TRectXYWH SorterBox(const prodigy::SymbolData& d)
{
    return TRectXYWH { d.x, d.y, d.width, d.height };
}

} // namespace

CNetSymbolSorter::CNetSymbolSorter(prodigy::Prodigy* pNets, CLocPage* pPage)
    : m_pNets(pNets)
    , m_pPage(pPage)
{
}

void CNetSymbolSorter::SortPageLeftovers(
    prodigy::Prodigy& nets, CLocPage& page, const std::vector<TRectXYWH>& candidates)
{
    const prodigy::SharedImage& pImage = nets.GetImage();
    if (!pImage || !page.GetRleImage() || candidates.empty())
        return;
    // The sorter keeps a pointer to these runs, so they are declared before it and are destroyed
    // after it.
    CStaffLineRuns runs(&page);
    runs.BuildRuns(*page.GetRleImage());
    CNetSymbolSorter sorter(&nets, &page);
    const int width = prodigy::ImageWidth(*pImage);
    // The width is passed as the stride too, so the pixel rows are taken to follow one another
    // without padding.
    sorter.SetPageImage(prodigy::ImagePixels(*pImage), width, width, prodigy::ImageHeight(*pImage));
    sorter.SetStaffLineRuns(&runs);
    sorter.CollectSymbols(candidates);
    sorter.Dispatch();
}

void CNetSymbolSorter::SetPageImage(const std::uint8_t* pPixels, int nStride, int nWidth, int nHeight)
{
    m_pPixels = pPixels;
    m_nStride = nStride;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
}

bool CNetSymbolSorter::IsOnText(const TRectXYWH& rect) const
{
    return m_pPage && m_pPage->IsOnText(rect);
}

CLocStave* CNetSymbolSorter::NearestStave(const TRectXYWH& rect, int* pIndex) const
{
    return m_pPage ? m_pPage->FindNearestStave(SorterCRect(rect), pIndex) : nullptr;
}

bool CNetSymbolSorter::IsInsideStaff(const CLocStave& stave, const TRectXYWH& rect, int nMargin) const
{
    // The span is taken at the middle column of the box: x = 10 and width 5 give 24 / 2 = 12. The
    // span's x holds the staff's top row and its y the bottom row.
    const CPoint span = stave.GetStaffSpan((2 * rect.x + rect.width - 1) / 2);
    return rect.y >= span.x - nMargin && rect.y + rect.height - 1 <= span.y + nMargin;
}

void CNetSymbolSorter::CollectSymbols(
    const std::vector<TRectXYWH>& candidates, const std::vector<prodigy::SharedSymbolData>* pKnown)
{
    for (auto* pList :
        { &m_inside, &m_notText, &m_textCandidates, &m_cutOut, &m_onText, &m_wrongSize, &m_rightSize })
        pList->clear();
    for (auto* pList : { &m_unsure, &m_sure, &m_rejected, &m_accepted })
        pList->clear();
    m_accidentals.clear();
    m_candidates = candidates;
    for (const TRectXYWH& r : m_candidates) {
        // A box that sticks out of the page is dropped, not clipped. Without a page image the page
        // size is 0 by 0, so no box passes.
        if (r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= m_nWidth
            && r.y + r.height <= m_nHeight)
            m_inside.push_back(r);
    }
    for (const TRectXYWH& r : m_inside)
        (IsOnText(r) ? m_textCandidates : m_notText).push_back(r);
    // The order is fixed, since each of the three steps reads the list the step before it has
    // filled.
    Resegment();
    SortBySize();
    Classify(pKnown);
}

void CNetSymbolSorter::Resegment()
{
    m_cutOut.clear();
    // Without line runs or pixels there is nothing to cut, and the boxes go on unchanged.
    if (!m_pRuns || !m_pPixels) {
        m_cutOut = m_notText;
        return;
    }
    // The lines are erased on a copy, because the nets' own image is borrowed and must stay as it
    // is.
    std::vector<std::uint8_t> image(std::size_t(m_nStride) * std::size_t(m_nHeight));
    std::copy(m_pPixels, m_pPixels + image.size(), image.begin());
    const auto paint = [&](const TRectXYWH& run, std::uint8_t value) {
        for (int y = std::max(run.y, 0); y < std::min(run.y + run.height, m_nHeight); ++y)
            for (int x = std::max(run.x, 0); x < std::min(run.x + run.width, m_nWidth); ++x)
                image[std::size_t(y) * std::size_t(m_nStride) + std::size_t(x)] = value;
    };
    // All lines go white before the first box is cut. ResegmentOne paints pieces of them black
    // again in this same copy, and those pieces are still black when the next box is cut.
    for (int n = 0; n < m_pRuns->GetStaveCount(); ++n)
        for (int j = 0; j < m_pRuns->GetLineCount(n); ++j)
            for (const TRectXYWH& run : m_pRuns->GetRuns(n, j))
                paint(run, 255);
    for (const TRectXYWH& r : m_notText) {
        const TRectXYWH cut = ResegmentOne(r, image);
        const auto key = [](const TRectXYWH& a) { return std::make_tuple(a.x, a.y, a.width, a.height); };
        // The list stays sorted by x, y, width and height, so one binary search finds both the
        // place and an equal box. Two candidates that grow into the same region leave one entry
        // and the symbol is not placed twice.
        auto at = std::lower_bound(m_cutOut.begin(), m_cutOut.end(), cut,
            [&](const TRectXYWH& a, const TRectXYWH& b) { return key(a) < key(b); });
        if (at == m_cutOut.end() || !SorterSameRect(*at, cut))
            m_cutOut.insert(at, cut);
    }
}

std::pair<int, int> CNetSymbolSorter::FindRunsInRange(const std::vector<TRectXYWH>& runs, int x0, int x1)
{
    // Both searches need the runs sorted by x, and only the start of a run is compared. Runs
    // starting at 5, 9 and 14 with the range 6 to 14 give indices 1 and 2; the run at 5 is left
    // out even if it reaches into the range.
    const auto first = std::lower_bound(
        runs.begin(), runs.end(), x0, [](const TRectXYWH& run, int x) { return run.x < x; });
    const auto end
        = std::upper_bound(first, runs.end(), x1, [](int x, const TRectXYWH& run) { return x < run.x; });
    // The pair { 0, -1 } makes a loop from first to last run zero times, so callers need no
    // separate test.
    if (first == end)
        return { 0, -1 };
    return { int(first - runs.begin()), int(end - runs.begin()) - 1 };
}

std::pair<int, int> CNetSymbolSorter::FindStavesInRange(const CStaffLineRuns& runs, const TRectXYWH& rect)
{
    const int x1 = rect.x + rect.width - 1;
    const int bottom = rect.y + rect.height - 1;
    // Whether a run of the stave in the columns passes the test, taken on its outermost line with
    // runs there, walking inwards by nStep from line nFrom: a line without a run in these columns
    // (hidden under a thick symbol, or ended) cannot tell where the stave lies.
    const auto staveHas = [&](int n, int nFrom, int nStep, auto test) {
        for (int j = nFrom; j >= 0 && j < runs.GetLineCount(n); j += nStep) {
            const std::vector<TRectXYWH>& line = runs.GetRuns(n, j);
            const std::pair<int, int> range = FindRunsInRange(line, rect.x, x1);
            if (range.first > range.second)
                continue;
            for (int k = range.first; k <= range.second; ++k) {
                if (test(line[std::size_t(k)]))
                    return true;
            }
            return false;
        }
        return false;
    };
    int first = -1;
    for (int n = 0; n < runs.GetStaveCount() && first < 0; ++n) {
        if (staveHas(n, runs.GetLineCount(n) - 1, -1,
                [&](const TRectXYWH& run) { return run.y + run.height - 1 >= rect.y; }))
            first = n;
    }
    int last = -1;
    for (int n = runs.GetStaveCount() - 1; n >= 0 && last < 0; --n) {
        if (staveHas(n, 0, 1, [&](const TRectXYWH& run) { return run.y <= bottom; }))
            last = n;
    }
    // A loop from -1 to -2 has no rounds either, so CollectStaffLineRuns needs no check of its
    // own.
    if (first < 0 || last < 0)
        return { -1, -2 };
    // The range can also come out empty. With staves on rows 100 to 140 and 300 to 340 and a box
    // on rows 150 to 200, the first stave reaching row 150 is 1 and the last one starting by row
    // 200 is 0, giving { 1, 0 }.
    return { first, last };
}

void CNetSymbolSorter::CollectStaffLineRuns(const TRectXYWH& rect, std::vector<TRectXYWH>& out) const
{
    out.clear();
    if (!m_pRuns)
        return;
    const std::pair<int, int> staves = FindStavesInRange(*m_pRuns, rect);
    for (int n = staves.first; n <= staves.second; ++n) {
        for (int j = 0; j < m_pRuns->GetLineCount(n); ++j) {
            const std::vector<TRectXYWH>& runs = m_pRuns->GetRuns(n, j);
            const std::pair<int, int> range = FindRunsInRange(runs, rect.x, rect.x + rect.width - 1);
            for (int k = range.first; k <= range.second; ++k) {
                const TRectXYWH& run = runs[std::size_t(k)];
                // The stave range is coarse, so each run is still tested for a shared row. A box
                // on rows 10 to 19 meets a run on rows 8 to 10 but not one starting at row 20.
                if (run.y < rect.y + rect.height && rect.y < run.y + run.height)
                    out.push_back(run);
            }
        }
    }
}

TRectXYWH CNetSymbolSorter::ResegmentOne(const TRectXYWH& rect, std::vector<std::uint8_t>& image) const
{
    const TRectXYWH none { -1, -1, -1, -1 };
    int px = -1;
    int py = -1;
    // The first black pixel in reading order is the seed for every round below. With the lines
    // erased, the seed is symbol ink or a piece of line restored for an earlier box.
    for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, m_nHeight) && py < 0; ++y) {
        for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, m_nWidth); ++x) {
            if (image[std::size_t(y) * std::size_t(m_nStride) + std::size_t(x)] == 0) {
                px = x;
                py = y;
                break;
            }
        }
    }
    if (py < 0)
        return none;
    const CLocStave* pStave = NearestStave(rect, nullptr);
    // Without a stave the longer side of the box stands in for the staff height.
    const int H = pStave ? pStave->Params().staffHeight : std::max(rect.width, rect.height);
    CRegionFinder finder(image.data(), m_nStride, m_nHeight);
    TRectXYWH remembered {};
    std::vector<TRectXYWH> runs;
    // Each round reconnects the region across more of the lines; it ends when nothing changes.
    for (int round = 0; round < 64; ++round) {
        // The window limits how far the region can grow, and it is cut at the page edges. With H =
        // 40 and the seed at (100, 200) it covers columns 80 to 119 and rows 160 to 239.
        TRectXYWH window;
        window.x = px - H / 2 < 1 ? 0 : px - H / 2;
        window.width = std::min(H, m_nWidth - window.x);
        window.y = std::max(py - H, 0);
        window.height = std::min(py + H, m_nHeight) - window.y;
        const TRectXYWH B = finder.FindRegion(px, py, &window);
        if (round > 0 && SorterSameRect(B, remembered))
            return B;
        remembered = B;
        // An erased line lies next to the remaining ink and not over it, so the box is widened by
        // one row above and below. Ink on rows 50 to 57 is searched as rows 49 to 58 and so meets
        // a line that starts on row 58.
        CollectStaffLineRuns(TRectXYWH { B.x, B.y - 1, B.width, B.height + 2 }, runs);
        if (runs.empty())
            return B;
        for (const TRectXYWH& run : runs) {
            // Lines are restored just within the region's columns. The rest of the line stays
            // white and cannot pull in neighbouring symbols along the staff.
            const int x0 = std::max(run.x, B.x);
            const int x1 = std::min(run.x + run.width, B.x + B.width);
            for (int y = std::max(run.y, 0); y < std::min(run.y + run.height, m_nHeight); ++y)
                for (int x = x0; x < x1; ++x)
                    image[std::size_t(y) * std::size_t(m_nStride) + std::size_t(x)] = 0;
        }
    }
    // The cap of 64 rounds bounds the work; the last region found is then taken as it stands.
    return remembered;
}

void CNetSymbolSorter::SortBySize()
{
    m_onText.clear();
    m_wrongSize.clear();
    m_rightSize.clear();
    for (const TRectXYWH& r : m_cutOut) {
        // The text test is repeated because the cut may have moved or grown the box since
        // CollectSymbols tested it.
        if (IsOnText(r)) {
            m_onText.push_back(r);
            continue;
        }
        const CLocStave* pStave = NearestStave(r, nullptr);
        const int a = pStave ? pStave->Params().LineSpacing() : 0;
        const int c = int(a * 0.5);
        // With a spacing of 20, widths from 11 to 109 and heights from 11 to 199 pass. Without a
        // stave a is 0 and every box fails, and so does the { -1, -1, -1, -1 } box of a cut
        // without ink.
        const bool plausible = c < r.height && c < r.width && r.width < int(a * 5.5) && r.height < 10 * a;
        (plausible ? m_rightSize : m_wrongSize).push_back(r);
    }
}

void CNetSymbolSorter::Classify(const std::vector<prodigy::SharedSymbolData>* pKnown)
{
    for (const TRectXYWH& r : m_rightSize) {
        // A rectangle the known results answer for is not asked again; any other one is.
        bool bKnown = false;
        // pKnown points to two lists in a row, the sure one first. A match is copied, so the
        // sorter's result is an object apart from the caller's.
        for (int list = 0; pKnown && list < 2; ++list) {
            for (const prodigy::SharedSymbolData& known : pKnown[list]) {
                if (known && SorterSameRect(SorterBox(*known), r)) {
                    (list == 0 ? m_sure : m_unsure).push_back(std::make_shared<prodigy::SymbolData>(*known));
                    bKnown = true;
                    break;
                }
            }
        }
        if (bKnown || !m_pNets)
            continue;
        prodigy::SharedSymbolData result
            = m_pNets->ClassifyMusicalSymbol(prodigy::TRect { r.x, r.y, r.width, r.height });
        // A box the net returns no result for ends up in neither list.
        if (!result)
            continue;
        (result->confidence >= kSorterSureConfidence ? m_sure : m_unsure).push_back(result);
    }
}

bool CNetSymbolSorter::CheckWholeHalfRest(const prodigy::SymbolData& result, int& nKind) const
{
    const TRectXYWH r = SorterBox(result);
    const CLocStave* pStave = NearestStave(r, nullptr);
    if (!pStave)
        return false;
    const TStaffLineSample lines = pStave->LinesAt((2 * r.x + r.width - 1) / 2);
    if (lines.nLines != 5)
        return false;
    const int y1 = lines.anY[1];
    const int y2 = lines.anY[2];
    if (y1 > y2 || r.height <= 0)
        return false;
    // Counts the rows of the box that lie between the two lines, both line rows included; at least
    // 70 percent of its height must be there.
    const int d = std::max(0, std::min(r.y + r.height - 1, y2) - std::max(r.y, y1) + 1);
    const int s = pStave->Params().LineSpacing();
    if (r.height > s || r.width > 2 * s || r.height >= r.width || double(d) / r.height < 0.7)
        return false;
    // The smaller gap decides, and equal gaps give 3. With lines at 100 and 120, a box on rows 102
    // to 111 has gaps 2 and 9 and hangs from the upper line, so it is 2; a box on rows 110 to 119
    // has gaps 10 and 1 and gives 3.
    nKind = r.y - y1 >= y2 - (r.y + r.height) + 1 ? 3 : 2;
    return true;
}

// Returns true once the symbol is in one of the page's managers. Limits are in staff spaces, so
// they follow the size of the print.
bool CNetSymbolSorter::Place(const prodigy::SharedSymbolData& result)
{
    const TRectXYWH r = SorterBox(*result);
    int index = -1;
    CLocStave* pStave = NearestStave(r, &index);
    if (!pStave)
        return false;
    const int a = pStave->Params().LineSpacing();
    const int code = result->code;
    const auto rest = [&](int nKind) {
        m_pPage->m_mgrRest.AddRest(index, SorterCRect(r), nKind, 0);
        return true;
    };
    switch (code) {
    case 112:
    case 113: {
        int kind = 0;
        // Both codes take the same test, and the position between the lines, not the net's code,
        // chooses between the two kinds.
        return CheckWholeHalfRest(*result, kind) && rest(kind);
    }
    case 114:
        // The products avoid fractions: with a spacing of 20 the height must exceed 30, and the
        // box may stand out of the staff by up to 10 rows.
        return 2 * r.height > 3 * a && r.width > a / 2 && IsInsideStaff(*pStave, r, a / 2) && rest(4);
    case 115:
        return 2 * r.height > 3 * a && IsInsideStaff(*pStave, r, a / 2) && rest(5);
    case 116:
        return r.height > 2 * a && IsInsideStaff(*pStave, r, a / 2) && rest(6);
    case 117:
    case 118:
    case 119:
        return IsInsideStaff(*pStave, r, 0) && r.height > 2 * a && rest(code - 110);
    // Codes 117 to 119 become kinds 7 to 9, carrying on from the 4, 5 and 6 above.
    case 120:
    case 121:
    case 122:
    case 123:
    case 124: {
        // Indexed by code - 120, so the table needs one entry for each of the five case labels, in
        // their order.
        static constexpr int kAccidentalCodes[] = { 128, 32, 8, 48, 192 };
        TAccidental entry;
        entry.nCode = kAccidentalCodes[code - 120];
        entry.x = r.x + r.width - 1;
        // The matching row depends on the code. For a box at y = 100 with height 30, codes 32 and
        // 48 use row 119, two thirds down, and the others use row 114, the middle.
        entry.y = (entry.nCode == 32 || entry.nCode == 48) ? r.y + 2 * r.height / 3 - 1
                                                           : (2 * r.y + r.height - 1) / 2;
        entry.result = result;
        m_accidentals.push_back(entry);
        return false; // placed or rejected with its note head
    }
    case 158:
    case 159: {
        const IPropertiesOwner* pSettings = GetSettingsApp();
        // Pedal marks are optional: when the setting is off, or there is no settings object, the
        // result is rejected.
        if (!pSettings || !pSettings->GetHiddenBool(kSorterPedalMarksSetting))
            return false;
        const int H = pStave->Params().staffHeight;
        const CPoint span = pStave->GetStaffSpan((2 * r.x + r.width - 1) / 2);
        // The mark must start below the staff's bottom row, be smaller than the staff height both
        // ways and be taller than one space.
        if (!(r.y > span.y && r.width < H && r.height < H && a < r.height))
            return false;
        // The casts to the common base give both branches one type, which the conditional
        // expression needs.
        CLocMgr& pedals = code == 158 ? static_cast<CLocMgr&>(m_pPage->m_mgrPedalPed)
                                      : static_cast<CLocMgr&>(m_pPage->m_mgrPedalStar);
        pedals.Add(index, SorterCRect(r), 0);
        return true;
    }
    default:
        return false;
    }
}

void CNetSymbolSorter::Dispatch()
{
    m_rejected.clear();
    m_accepted.clear();
    m_accidentals.clear();
    if (!m_pPage)
        return;
    for (const prodigy::SharedSymbolData& result : m_sure) {
        if (!result)
            continue;
        const int code = result->code;
        // Place returns false for an accidental although it has queued it, so these codes are
        // handled apart and do not land in the rejected list too early.
        if (code >= 120 && code <= 124) {
            Place(result);
            continue;
        }
        (Place(result) ? m_accepted : m_rejected).push_back(result);
    }
    AttachAccidentals();
}

void CNetSymbolSorter::AttachAccidentals()
{
    for (const TAccidental& entry : m_accidentals) {
        const TRectXYWH r = SorterBox(*entry.result);
        CLocStave* pStave = NearestStave(r, nullptr);
        TLocNote* pNote = nullptr;
        if (pStave && pStave->Params().LineSpacing() / 2 < r.width)
            pNote = const_cast<TLocNote*>(pStave->FindNoteAt(CPoint(entry.x, entry.y)));
        // The value -1 means the head has no accidental yet. The first match takes the head, and a
        // later one for the same head is rejected.
        if (pNote && pNote->nAccidental == -1) {
            pNote->nAccidental = entry.nCode;
            pNote->accidental = SorterCRect(r);
            m_accepted.push_back(entry.result);
        } else {
            m_rejected.push_back(entry.result);
        }
    }
}

} // namespace qm
