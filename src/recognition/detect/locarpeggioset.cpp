/*
 * Gathers vertical line pieces into arpeggio candidates and hands them to the score. AddSegment
 * grows or creates candidates and calls UpdateStaveRange to note the staves reached;
 * TransferToScore then walks systems and staves with a running stave number that has to match the
 * numbering used while adding. Both steps share joinDistance, which sets how near a piece must be
 * to join and how near a chord must be to take the arpeggio. CBuilderArpeggioTarget passes the
 * walk on to the page score builder and works out the chord extents.
 */
#include "recognition/detect/locarpeggioset.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"
#include "score/model/recogrect.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace qm {
namespace {

// The lines of stave n at column x; false when the stave or its trace is missing.
bool ArpeggioStaveLines(const CLocPage* pPage, int n, int x, TStaffLineSample& sample)
{
    const CLocStave* pStave = pPage ? pPage->GetStave(n) : nullptr;
    if (!pStave || !pStave->Params().trace)
        return false;
    sample = TStaffLineSample {};
    sample.nX = x;
    sample.nLines = 5;
    InterpolateStaffLines(sample, *pStave->Params().trace);
    return sample.nLines > 0;
}

} // namespace

TLocArpeggioSet::TLocArpeggioSet(CLocPage* pPage)
    : page(pPage)
{
}

CRect TLocArpeggioSet::GetRect(int k) const
{
    const TCandidate& c = candidates[k];
    return CRect(c.left, c.top, c.right, c.bottom);
}

int TLocArpeggioSet::AddSegment(const CRect& rect, int nStave)
{
    const int n = count;
    const int w = rect.right - rect.left;
    // Running mean weighted by the number of candidates, so a piece that merely joins does not
    // raise the weight of the old value. With n = 1, an old distance of 8 and a width of 6 the
    // result is 4 + 6 = 10; with n = 0 the old value drops out. It is updated before the tests
    // below, so the new piece already influences its own tolerance, even if it is then turned
    // away.
    joinDistance = double(n) / (n + 1) * joinDistance + 2.0 * w / (n + 1);
    const double d = joinDistance;
    for (int i = 0; i < n; ++i) {
        TCandidate& c = candidates[i];
        if (!(std::abs(c.left - rect.left) < d))
            continue;
        // The piece ends near the candidate's top, so the candidate grows upward; its left, right
        // and bottom stay as they were.
        if (std::abs(c.top - rect.bottom) < d) {
            c.top = std::int16_t(rect.top);
            UpdateStaveRange(nStave, i);
            return 1;
        }
        if (std::abs(c.bottom - rect.top) < d) {
            c.bottom = std::int16_t(rect.bottom);
            UpdateStaveRange(nStave, i);
            return 1;
        }
    }
    // Tested after the joining loop, so a full set can still lengthen the candidates it has.
    if (n >= kMaxCandidates)
        return 0;
    candidates[n] = TCandidate { std::int16_t(rect.left), std::int16_t(rect.top), std::int16_t(rect.right),
        std::int16_t(rect.bottom) };
    UpdateStaveRange(nStave, n);
    // Slots are reused after count returns to 0, so the marks of an earlier candidate must be
    // wiped here.
    used[n] = 0;
    arpeggios[n] = nullptr;
    ++count;
    return 1;
}

void TLocArpeggioSet::UpdateStaveRange(int nStave, int k)
{
    const TCandidate& c = candidates[k];
    const int m = page ? page->GetStaveCount() : 0;
    TStaffLineSample sample;
    topStaves[k] = std::int16_t(nStave);
    // Rows grow downward: if the stave above has its bottom line at row 400 and the candidate
    // starts at row 380, the candidate reaches into that stave. A stave without a trace leaves the
    // range at nStave.
    if (nStave > 0 && ArpeggioStaveLines(page, nStave - 1, c.left, sample)
        && TStaffTrace::BottomLineY(sample) > c.top)
        topStaves[k] = std::int16_t(nStave - 1);
    bottomStaves[k] = std::int16_t(nStave);
    if (nStave < m - 1 && ArpeggioStaveLines(page, nStave + 1, c.left, sample)
        && TStaffTrace::TopLineY(sample) < c.bottom)
        bottomStaves[k] = std::int16_t(nStave + 1);
}

int TLocArpeggioSet::Clear()
{
    count = 0;
    joinDistance = 0.0;
    return 1;
}

int TLocArpeggioSet::TransferToScore(IArpeggioTarget& target, int c)
{
    const int systems = target.GetSystemCount();
    if (systems <= 0)
        return 0;
    const double reach = 1.5 * joinDistance;
    // Stave number over the whole page, not restarted per system, because topStaves and
    // bottomStaves hold page-wide indices.
    int g = 0;
    for (int s = 0; s < systems; ++s) {
        if (!target.SetSystemCursor(c, s == 0 ? 0 : 0x7FFF))
            return 0;
        const int staves = target.GetCursorStaffCount(c);
        if (staves <= 0)
            return 0;
        for (int j = 0; j < staves; ++j) {
            if (!target.SetStaffCursor(c, j))
                return 0;
            for (const TArpeggioEvent& event : target.GetStaffEvents(c)) {
                const CRect& e = event.extent;
                for (int k = 0; k < count; ++k) {
                    const TCandidate& cand = candidates[k];
                    if (used[k] || (g != topStaves[k] && g != bottomStaves[k]))
                        continue;
                    // The chord's left edge may lie on either side of the candidate's right edge
                    // within the reach, but the chord must extend further right. With a join
                    // distance of 10 the reach is 15.
                    if (!(std::abs(e.left - cand.right) < reach) || e.right <= cand.right)
                        continue;
                    if (e.top > cand.bottom || e.bottom < cand.top)
                        continue;
                    // On a candidate's second stave arpeggios[k] holds the chunk made on the
                    // first, which links the two.
                    arpeggios[k] = target.AddArpeggio(c, event.pEvent, GetRect(k), arpeggios[k]);
                    used[k] = 1;
                    // One chord takes at most one candidate, the first that fits in list order.
                    break;
                }
            }
            // The marks hold for one staff; clearing them lets a candidate over two staves be
            // attached again on the lower one.
            std::fill(used, used + kMaxCandidates, std::uint8_t(0));
            ++g;
        }
    }
    count = 0;
    return 1;
}

int TLocArpeggioSet::TransferToScore(CPageScoreBuilder& builder, int c)
{
    CBuilderArpeggioTarget target(builder);
    return TransferToScore(target, c);
}

int CBuilderArpeggioTarget::GetSystemCount() const
{
    return m_builder.GetSystemCount();
}

bool CBuilderArpeggioTarget::SetSystemCursor(int c, int n)
{
    return m_builder.SetSystemCursor(c, n);
}

int CBuilderArpeggioTarget::GetCursorStaffCount(int c) const
{
    return m_builder.GetCursorStaffCount(c);
}

bool CBuilderArpeggioTarget::SetStaffCursor(int c, int n)
{
    return m_builder.SetStaffCursor(c, n);
}

std::vector<TArpeggioEvent> CBuilderArpeggioTarget::GetStaffEvents(int c)
{
    std::vector<TArpeggioEvent> events;
    for (CVerticalEventChunk* pEvent : m_builder.CollectVerticalEvents(c)) {
        // Starts inside out, so the first set rectangle replaces all four sides. An event whose
        // voices have none stays inverted and is dropped by the left/right test below.
        CRect extent(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        for (int v = 0; v < 4; ++v) {
            const CDurationChunk* pVoice = pEvent->GetVoice(v);
            if (!pVoice)
                continue;
            const TRecogRect recog = pVoice->GetJoinedRecogRect();
            if (!recog.IsSet())
                continue;
            extent.left = std::min(extent.left, int(recog.m_rect.left));
            extent.top = std::min(extent.top, int(recog.m_rect.top));
            extent.right = std::max(extent.right, int(recog.m_rect.right));
            extent.bottom = std::max(extent.bottom, int(recog.m_rect.bottom));
        }
        if (extent.left <= extent.right)
            events.push_back(TArpeggioEvent { pEvent, extent });
    }
    return events;
}

CArpeggioChunk* CBuilderArpeggioTarget::AddArpeggio(
    int c, CVerticalEventChunk* pEvent, const CRect& rect, CArpeggioChunk* pPrevious)
{
    return m_builder.AddArpeggio(c, pEvent, rect, pPrevious);
}

} // namespace qm
