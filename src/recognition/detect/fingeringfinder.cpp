/*
 * Decides which small boxes on a page are fingering digits. One part judges a single box by place,
 * size and recognised text before asking the digit net, and stores each success as a hit. The
 * other part works on plain rectangles: it ranks candidates by their distance to the notes and
 * leaves the final decision on each to a callback. Order matters there, since a digit far from its
 * note is offered only after the one it stands on was taken.
 */
#include "recognition/detect/fingeringfinder.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"
#include "recognition/ocr/textocr.h"
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace qm {
namespace {

// Digits the single-digit net names 1 .. 5.
constexpr int kFingerFirstClass = 18;
constexpr int kFingerLastClass = 22;
constexpr int kFingerReject = 171;
// A word covers a candidate when it holds this much of its area (per mille).
constexpr long long kFingerTextCover = 750;

// A fingering stands this far at most from its note's box (halves of a line spacing), or, stacked
// on other fingerings of the chord, this far and this near to the next one.
constexpr int kFingeringNoteGap = 5;
constexpr int kFingeringStackReach = 8;
constexpr int kFingeringStackGap = 1;

// The rows between two boxes whose columns overlap once a is grown by reach on both sides; -1 when
// the columns do not overlap.
int FingeringGap(const CRect& a, const CRect& b, int reach)
{
    // Columns that only touch count as apart.
    if (b.right <= a.left - reach || a.right + reach <= b.left)
        return -1;
    // When the rows overlap both differences are negative and 0 wins. With a on rows 50 to 60 and
    // b on 30 to 42, the gap is 8.
    return std::max({ 0, int(a.top - b.bottom), int(b.top - a.bottom) });
}

} // namespace

// Works in two steps: each candidate gets its gap to the nearest note, then those within reach are
// offered from the smallest gap up. The callback is called at most once per candidate and may
// refuse it.
std::vector<std::size_t> TakeFingeringsBesideNotes(const std::vector<CRect>& notes,
    const std::vector<TFingeringCandidate>& candidates, const std::function<bool(std::size_t)>& take)
{
    struct TNear
    {
        std::size_t k;
        int gap;
    };
    std::vector<TNear> near;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const int s = candidates[k].nSpacing;
        if (s <= 0)
            continue;
        // Stays -1 when no note shares the widened columns, which drops the candidate below.
        int best = -1;
        for (const CRect& note : notes) {
            const int gap = FingeringGap(note, candidates[k].rect, s);
            if (gap >= 0 && (best < 0 || gap < best))
                best = gap;
        }
        if (best >= 0 && 2 * best <= kFingeringStackReach * s)
            near.push_back(TNear { k, best });
    }
    // The stacking test sees only fingerings already taken, so the inner digit of a stack must
    // come before the outer one. The stable sort keeps equal gaps in input order.
    std::stable_sort(near.begin(), near.end(), [](const TNear& a, const TNear& b) { return a.gap < b.gap; });
    std::vector<std::size_t> taken;
    for (const TNear& candidate : near) {
        const CRect& rect = candidates[candidate.k].rect;
        const int s = candidates[candidate.k].nSpacing;
        // At a spacing of 10 a gap of up to 25 rows is offered outright. One of 28 needs a taken
        // fingering at most 5 rows away with overlapping columns, such as the digit between it and
        // the note.
        if (2 * candidate.gap > kFingeringNoteGap * s
            && std::none_of(taken.begin(), taken.end(), [&](std::size_t f) {
                   const int gap = FingeringGap(candidates[f].rect, rect, 0);
                   return gap >= 0 && 2 * gap <= kFingeringStackGap * s;
               }))
            continue;
        // A refused candidate is not recorded, so it cannot support another one stacked on it.
        if (take(candidate.k))
            taken.push_back(candidate.k);
    }
    return taken;
}

// The plain geometric tests run first and the net last, so it is asked only about boxes that
// passed all the others. A hit is stored only on success.
bool CFingeringFinder::TestCandidate(const TRectXYWH& r, int n, const TLocStaveParams& params)
{
    if (!m_pPage || !m_pPage->IsRectInPage(r) || n < 0 || n >= m_pPage->GetStaveCount() || !params.trace)
        return false;
    if (m_pPage->HeaderSharesColumns(n, r.x, r.x + r.width))
        return false;
    const int s = params.trace->nSpacing & 0xFFFF;
    const int w = r.width;
    const int h = r.height;
    // The limits scale with the spacing: at 20 the box must be 5 to 26 wide and 15 to 32 high, and
    // no wider than high.
    if (w < (s + 2) / 4 || w > (13 * s + 5) / 10 || h < (3 * s + 2) / 4 || h > (16 * s + 1) / 10 || h < w)
        return false;
    if (IsCoveredByText(r))
        return false;
    // The net gets a square of one and a half times the longer side, centred on the box. A box 10
    // by 20 at (100, 50) gives a square of 30 at (89, 44). It may leave the page although the box
    // does not, hence the second page test.
    const int q = (6 * std::max(w, h) + 2) / 4;
    const TRectXYWH square { (2 * r.x + w - 1) / 2 - q / 2, (2 * r.y + h - 1) / 2 - q / 2, q, q };
    prodigy::Prodigy* pNets = m_pPage->GetNets();
    if (!pNets || !m_pPage->IsRectInPage(square))
        return false;
    const prodigy::SymbolData result
        = pNets->ClassifySingleDigit(prodigy::TRect { square.x, square.y, square.width, square.height });
    if (result.width == 0 || result.height == 0 || result.code == 0 || result.code == kFingerReject
        || result.code < kFingerFirstClass || result.code > kFingerLastClass)
        return false;
    // Classes 18 to 22 become fingers 1 to 5, so class 20 is stored as 3.
    m_hits.push_back(THit { r, result.code - (kFingerFirstClass - 1) });
    return true;
}

bool CFingeringFinder::IsCoveredByText(const TRectXYWH& r) const
{
    const CRecogPage* pOwner = m_pPage ? m_pPage->GetOwner() : nullptr;
    const CTextOcr* pOcr = pOwner ? pOwner->m_pOcr : nullptr;
    // Without a recogniser the answer is true, which makes TestCandidate refuse every box.
    if (!pOcr)
        return true;
    const long long area = (long long)r.width * r.height;
    if (area <= 0)
        return false;
    for (const TOcrSymbol& word : pOcr->GetWords()) {
        const char* pOwn = word.Recognized;
        std::string text(pOwn ? pOwn : "");
        // The text is UTF-8: the em dash counts as one hyphen.
        for (std::size_t at = text.find("\xE2\x80\x94"); at != std::string::npos;
             at = text.find("\xE2\x80\x94", at))
            text.replace(at, 3, "-");
        const std::size_t n = text.size();
        // Skips words too short to count as text, unless they begin with 3: "12" is passed over,
        // "3-4" and "Solo" are not. The length is in bytes, after the dashes were replaced.
        if (n < 2 || text[0] == '*' || (text[0] == '~' && n <= 3) || (n <= 3 && (!pOwn || pOwn[0] != '3')))
            continue;
        const CRect& b = word.Rect;
        const long long ow = std::min<long long>(r.x + r.width, b.right) - std::max<long long>(r.x, b.left);
        const long long oh = std::min<long long>(r.y + r.height, b.bottom) - std::max<long long>(r.y, b.top);
        if (ow <= 0 || oh <= 0)
            continue;
        // One word must reach the share alone; overlaps are not added up. For a box of area 200,
        // 150 covered gives 750 and counts, 149 gives 745 and does not.
        if (ow * oh * 1000 / area >= kFingerTextCover)
            return true;
    }
    return false;
}

} // namespace qm
