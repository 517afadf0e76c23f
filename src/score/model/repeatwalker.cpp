/*
 * Steps through a part's bars in playing order and appends each bar it plays to the play order.
 * Run clears the state, lets Prescan note which jumps exist, sizes the counters and starts Walk
 * over all bars. Walk handles plain bars and hands repeated stretches to WalkSection; both follow
 * most jumps by calling Walk again for the range to replay, so the calls nest. They share the
 * taken marks, the play counters and the stop flags, which make a section inside a replay end
 * early.
 */
#include "score/model/repeatwalker.h"

#include "score/model/part.h"
#include "score/model/playorder.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/barlinechunk.h"

#include <algorithm>
#include <climits>

namespace qm {

namespace {

bool IsStartRepeat(const CBarlineChunk* pBarline)
{
    return pBarline && pBarline->StartsRepeat();
}

bool IsEndRepeat(const CBarlineChunk* pBarline)
{
    return pBarline && pBarline->EndsRepeat();
}

// The highest ending number of a mask (bit n - 1 for ending n); 0 for an empty mask.
int HighestNumber(uint64_t mask)
{
    int nNumber = 0;
    for (; mask; mask >>= 1)
        ++nNumber;
    return nNumber;
}

uint64_t ShiftedLeft(uint64_t mask, int nShift)
{
    // Shifting a 64-bit value by 64 or more is undefined in C++, and a nested repeat count can
    // reach MAX_PASSES, which is 64.
    return nShift >= 64 ? 0 : mask << nShift;
}

// Bits 0 .. n - 1.
uint64_t LowBits(int nCount)
{
    return nCount >= 64 ? ~uint64_t(0) : (uint64_t(1) << nCount) - 1;
}

} // namespace

void CRepeatWalker::Reset(CPart* pPart)
{
    m_pPart = pPart;
    m_pManager = nullptr;
    m_pOrder = nullptr;
    m_nBarCount = 0;
    m_counters.clear();
    std::fill(std::begin(m_taken), std::end(m_taken), false);
    std::fill(std::begin(m_present), std::end(m_present), false);
    m_bStopAtFine = m_bStopAtDaCapo = m_bStopAtCoda = m_bJumpsInsideRepeats = false;
}

void CRepeatWalker::Run(CPlayOrder& order)
{
    CPart* pPart = m_pPart;
    Reset(pPart);
    // Cleared before the manager is looked up, so a part without one leaves an empty order, not
    // the old entries.
    order.Reset(CPlayOrder::INITIAL_CAPACITY);
    m_pOrder = &order;
    m_pManager = pPart ? pPart->GetSystemManager() : nullptr;
    if (!m_pManager)
        return;
    m_nBarCount = m_pManager->GetSystemCount();
    Prescan();
    // AppendBar indexes the counters without a check, so they need one slot per bar before Walk
    // starts.
    m_counters.assign(std::size_t(m_nBarCount), 0);
    Walk(0, m_nBarCount - 1);
}

CSystem* CRepeatWalker::Bar(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_nBarCount ? m_pManager->GetSystem(nIndex) : nullptr;
}

CBarlineChunk* CRepeatWalker::StartBarline(int nIndex) const
{
    const CSystem* pSystem = Bar(nIndex);
    return pSystem ? pSystem->GetStartBarline() : nullptr;
}

CBarlineChunk* CRepeatWalker::EndBarline(int nIndex) const
{
    const CSystem* pSystem = Bar(nIndex);
    return pSystem ? pSystem->GetEndBarline() : nullptr;
}

bool CRepeatWalker::Has(const CBarlineChunk* pBarline, int nKind)
{
    return pBarline && pBarline->HasJump(nKind);
}

void CRepeatWalker::Prescan()
{
    // A jump of a replaying kind inside a repeat section: plain bars then take their jumps only
    // when they play again.
    bool bInside = false;
    // Going backwards, an end repeat enters a section and a start repeat leaves it. A barline with
    // both counts as inside, since the end repeat is tested first.
    for (int i = m_nBarCount - 1; i >= 0 && !m_bJumpsInsideRepeats; --i) {
        const CBarlineChunk* pBarline = StartBarline(i);
        if (IsEndRepeat(pBarline))
            bInside = true;
        else if (IsStartRepeat(pBarline))
            bInside = false;
        if (!bInside)
            continue;
        for (int nKind :
            { JUMP_DC_AL_CODA, JUMP_DS_AL_CODA, JUMP_DC_AL_FINE, JUMP_DC_AL_SEGNO, JUMP_DS_AL_FINE }) {
            if (Has(pBarline, nKind))
                m_bJumpsInsideRepeats = true;
        }
    }
    char present[JUMP_KIND_COUNT] = {};
    const auto mark = [&present](const CBarlineChunk* pBarline) {
        if (pBarline)
            pBarline->MarkJumpKinds(present, JUMP_KIND_COUNT);
    };
    for (int i = 0; i < m_nBarCount; ++i)
        mark(StartBarline(i));
    mark(EndBarline(m_nBarCount - 1));
    for (int nKind = 0; nKind < JUMP_KIND_COUNT; ++nKind)
        m_present[nKind] = present[nKind] != 0;
}

void CRepeatWalker::AppendBar(int nIndex)
{
    // The entry gets the count before this play, 0 the first time. Afterwards the counter is 1,
    // and Walk reads a value above 1 as a replay.
    int& nCounter = m_counters[std::size_t(nIndex)];
    m_pOrder->Append({ nIndex, Bar(nIndex), nCounter });
    ++nCounter;
}

bool CRepeatWalker::AlCodaJumpsDone() const
{
    // A kind the part does not hold counts as done, so JUMP_TO_CODA also works without an al-coda
    // jump.
    return (!m_present[JUMP_DC_AL_CODA] || m_taken[JUMP_DC_AL_CODA])
        && (!m_present[JUMP_DS_AL_CODA] || m_taken[JUMP_DS_AL_CODA]);
}

int CRepeatWalker::FindMarkerBar(int nKind) const
{
    for (int i = 0; i < m_nBarCount; ++i) {
        if (Has(StartBarline(i), nKind))
            return i;
    }
    // A marker on the very last barline has no bar after it; a walk from m_nBarCount to
    // m_nBarCount - 1 then appends nothing.
    return Has(EndBarline(m_nBarCount - 1), nKind) ? m_nBarCount : -1;
}

int CRepeatWalker::FindBarEndingWith(int nKind) const
{
    for (int i = 0; i < m_nBarCount; ++i) {
        if (Has(EndBarline(i), nKind))
            return i;
    }
    return -1;
}

bool CRepeatWalker::TakeJump(int nKind)
{
    if (m_taken[nKind])
        return false;
    // Marked before the replay starts, so the same symbol met again during it is passed over and
    // the nested walks come to an end.
    m_taken[nKind] = true;
    return true;
}

void CRepeatWalker::Walk(int nFirst, int nLast)
{
    int i = nFirst;
    while (i <= nLast) {
        // Without a start repeat, an end repeat or an ending before the next start repeat repeats
        // from the first bar.
        bool bImplicitStart = false;
        if (i == 0) {
            for (int j = 0; j < m_nBarCount; ++j) {
                const CBarlineChunk* pEnd = EndBarline(j);
                if (pEnd && (pEnd->GetEndingNumbers() != 0 || IsEndRepeat(pEnd))) {
                    bImplicitStart = true;
                    break;
                }
                if (IsStartRepeat(pEnd))
                    break;
            }
        }
        if (bImplicitStart || (Bar(i) && IsStartRepeat(StartBarline(i)))) {
            const int nEnd = WalkSection(i, nLast);
            // WalkSection gives INT_MAX after a jump that ended the playing; returning here also
            // keeps nEnd + 1 from overflowing.
            if (nEnd > nLast)
                return;
            i = nEnd + 1;
            continue;
        }
        if (!Bar(i))
            return;

        AppendBar(i);
        const CBarlineChunk* pEnd = EndBarline(i);
        // The taken mark is tested here too, because the walk must end only when the jump is
        // really taken; in the replay the bar just plays on.
        if (Has(pEnd, JUMP_DC_AL_FINE) && !m_taken[JUMP_DC_AL_FINE]) {
            DaCapoAlFine();
            return;
        }
        if (Has(pEnd, JUMP_DS_AL_FINE) && !m_taken[JUMP_DS_AL_FINE]) {
            DalSegnoAlFine();
            return;
        }
        if (m_counters[std::size_t(i)] > 1 || !m_bJumpsInsideRepeats) {
            if (Has(pEnd, JUMP_DC_AL_SEGNO))
                DaCapoAlSegno();
            // The result is not used: after the replay the walk goes on with the bar behind the
            // jump. Without repeats, with this jump and JUMP_CODA after bar 6 and JUMP_TO_CODA
            // after bar 3, bars 0 to 3 play again and bar 7 follows.
            if (Has(pEnd, JUMP_DC_AL_CODA))
                DaCapoAlCoda();
            if (Has(pEnd, JUMP_DS_AL_CODA))
                DalSegnoAlCoda();
            if (Has(pEnd, JUMP_DS) && !m_taken[JUMP_DS]) {
                DalSegno();
                return;
            }
            if (Has(pEnd, JUMP_TO_CODA) && !m_taken[JUMP_TO_CODA] && AlCodaJumpsDone()) {
                ToCoda();
                return;
            }
            if (Has(pEnd, JUMP_DC) && TakeJump(JUMP_DC)) {
                // The da capo replays up to this bar, and the walk ends after it.
                nLast = i;
                // With this jump after bar 3 and no repeats or other jumps the order is 0 1 2 3 0
                // 1 2 3: TakeJump refuses the second time, and i passes nLast.
                i = 0;
                continue;
            }
        }
        ++i;
    }
}

int CRepeatWalker::WalkSection(int nStart, int nLimit)
{
    int nEnd = nStart;
    for (;; ++nEnd) {
        if (nEnd > nLimit) {
            nEnd = nLimit;
            break;
        }
        const CBarlineChunk* pEnd = EndBarline(nEnd);
        if (!Bar(nEnd))
            break;
        // A barline on which another ending starts does not close the section, even with an end
        // repeat on it. With a first and a second ending, the search therefore passes both ending
        // starts and stops where the second one closes.
        if (pEnd && pEnd->GetEndingNumbers() == 0 && (pEnd->IsEndingEnd() || IsEndRepeat(pEnd)))
            break;
    }

    const CBarlineChunk* pStartBarline = StartBarline(nStart);
    int nPasses = std::min(pStartBarline ? pStartBarline->GetRepeatCount() : 2, MAX_PASSES);

    // The endings each bar is played in; a repeat nested in an ending widens the masks below.
    std::vector<TEndingState> states;
    TEndingState state;
    uint64_t nestedAll = 0;
    for (int j = nStart; j <= nEnd; ++j) {
        const CBarlineChunk* pBarline = StartBarline(j);
        // The reset comes before the endings are read, since one barline can close an ending and
        // open the next. The full mask lets a bar outside endings play in every pass.
        if (pBarline && pBarline->IsEndingEnd())
            state = TEndingState();
        const uint64_t endings = pBarline ? pBarline->GetEndingNumbers() : 0;
        if (endings) {
            state.mask = endings;
            if (IsStartRepeat(pBarline) && j != nStart) {
                state.nestedMask = endings;
                state.nNestedCount = pBarline->GetRepeatCount();
            }
            nPasses = std::max(nPasses, HighestNumber(endings));
        }
        states.push_back(state);
        nestedAll |= state.nestedMask;
    }

    std::vector<uint64_t> masks;
    int nWidened = 0;
    for (const TEndingState& entry : states) {
        // Bit p of the result says whether the bar plays in pass p, counted from 0; going from the
        // highest ending down puts ending 1 in the lowest bits. An ending with a nested repeat
        // takes nCount bits instead of one. Take bar A, ending 1 on bar B with a nested repeat of
        // 2, and ending 2 on bar C: A gets binary 101, B 011 and C 100, so the order is A B B A C.
        uint64_t mask = 0;
        for (int n = nPasses; n >= 1; --n) {
            const uint64_t bit = uint64_t(1) << (n - 1);
            const bool bPlayed = (entry.mask & bit) != 0;
            if (nestedAll & bit) {
                const int nCount = std::min(std::max(entry.nNestedCount, 2), MAX_PASSES);
                mask = ShiftedLeft(mask, nCount) | (bPlayed ? 1 : 0);
                if (entry.nestedMask & bit)
                    mask |= LowBits(nCount) & ~uint64_t(1);
            } else {
                mask = (mask << 1) | (bPlayed ? 1 : 0);
            }
        }
        masks.push_back(mask);
        nWidened = std::max(nWidened, HighestNumber(mask));
    }
    nPasses = std::max(nPasses, nWidened);
    const auto maskOf = [&](int nBar) -> uint64_t {
        // Jumps can move c out of the section; the 0 given there makes the pass loop skip such a
        // bar.
        return nBar >= nStart && nBar <= nEnd ? masks[std::size_t(nBar - nStart)] : 0;
    };

    for (int p = 0; p < nPasses; ++p) {
        for (int c = nStart; c <= nEnd; ++c) {
            if (maskOf(c) & (uint64_t(1) << p)) {
                AppendBar(c);
                const CBarlineChunk* pEnd = EndBarline(c);
                // Returning nLimit, the caller's last bar, ends its walk and drops the remaining
                // passes.
                if ((m_bStopAtFine && Has(pEnd, JUMP_FINE)) || (m_bStopAtDaCapo && Has(pEnd, JUMP_DC))
                    || (m_bStopAtCoda && Has(pEnd, JUMP_CODA)))
                    return nLimit;

                if (Has(pEnd, JUMP_TO_CODA) && !m_taken[JUMP_TO_CODA] && AlCodaJumpsDone()) {
                    const int nCoda = FindMarkerBar(JUMP_CODA);
                    m_taken[JUMP_TO_CODA] = true;
                    // For a coda outside this range a nested walk plays the rest and INT_MAX ends
                    // the calling walk; inside it, c is set one bar short because the loop adds 1.
                    if (nCoda < nStart || nCoda > nEnd - 1) {
                        if (!m_bStopAtCoda && nCoda != -1)
                            Walk(nCoda, m_nBarCount - 1);
                        return INT_MAX;
                    }
                    c = nCoda - 1;
                }

                // Jumps are taken on the bar's last pass.
                if (p + 1 == HighestNumber(maskOf(c))) {
                    if (Has(pEnd, JUMP_DC_AL_SEGNO))
                        DaCapoAlSegno();
                    if (Has(pEnd, JUMP_DC_AL_CODA)) {
                        // The bar returned is the last one of the replayed range, so the loop
                        // resumes behind it; -1 leaves c alone.
                        const int nBar = DaCapoAlCoda();
                        if (nBar >= 0)
                            c = nBar;
                    }
                    if (Has(pEnd, JUMP_DS_AL_CODA)) {
                        const int nBar = DalSegnoAlCoda();
                        if (nBar >= 0)
                            c = nBar;
                    }
                    if (Has(pEnd, JUMP_DC_AL_FINE) && !m_taken[JUMP_DC_AL_FINE]) {
                        DaCapoAlFine();
                        return INT_MAX;
                    }
                    if (Has(pEnd, JUMP_DS_AL_FINE) && !m_taken[JUMP_DS_AL_FINE]) {
                        DalSegnoAlFine();
                        return INT_MAX;
                    }
                    if (Has(pEnd, JUMP_DS) && TakeJump(JUMP_DS)) {
                        const int nSegno = FindMarkerBar(JUMP_SEGNO);
                        if (nSegno < nStart || nSegno > nEnd - 1) {
                            if (nSegno >= 0)
                                Walk(nSegno, m_nBarCount - 1);
                            return INT_MAX;
                        }
                        c = nSegno - 1;
                    }
                    if (Has(pEnd, JUMP_DC) && TakeJump(JUMP_DC)) {
                        // The flag makes a section inside the replay stop the first time it plays
                        // a bar with this jump, instead of running all its passes again.
                        // Afterwards this section goes on behind bar c.
                        m_bStopAtDaCapo = true;
                        Walk(0, c);
                        m_bStopAtDaCapo = false;
                    }
                }
            }
            if (c == nLimit)
                break;
        }
    }
    return nEnd;
}

int CRepeatWalker::DaCapoAlCoda()
{
    if (!TakeJump(JUMP_DC_AL_CODA))
        return -1;
    // The jump is already marked as taken, so even one without a coda counts as done for
    // AlCodaJumpsDone.
    const int nCoda = FindBarEndingWith(JUMP_CODA);
    if (nCoda < 0)
        return -1;
    m_bStopAtCoda = true;
    Walk(0, nCoda);
    m_bStopAtCoda = false;
    return nCoda;
}

int CRepeatWalker::DalSegnoAlCoda()
{
    if (!TakeJump(JUMP_DS_AL_CODA))
        return -1;
    const int nCoda = FindBarEndingWith(JUMP_CODA);
    const int nSegno = FindMarkerBar(JUMP_SEGNO);
    if (nCoda < 0 || nSegno < 0)
        return -1;
    m_bStopAtCoda = true;
    Walk(nSegno, nCoda);
    m_bStopAtCoda = false;
    return nCoda;
}

void CRepeatWalker::DaCapoAlFine()
{
    if (!TakeJump(JUMP_DC_AL_FINE))
        return;
    const int nFine = FindBarEndingWith(JUMP_FINE);
    if (nFine >= 0) {
        // Without the flag a section holding the Fine would run all its passes. It stays set, as
        // both callers end their walk after this call. Without repeats, a Fine after bar 1 and the
        // jump after bar 3 give 0 1 2 3 0 1.
        m_bStopAtFine = true;
        Walk(0, nFine);
    }
}

void CRepeatWalker::DaCapoAlSegno()
{
    if (!TakeJump(JUMP_DC_AL_SEGNO))
        return;
    const int nSegno = FindBarEndingWith(JUMP_SEGNO);
    if (nSegno >= 0)
        Walk(0, nSegno);
}

void CRepeatWalker::DalSegnoAlFine()
{
    if (!TakeJump(JUMP_DS_AL_FINE))
        return;
    const int nSegno = FindMarkerBar(JUMP_SEGNO);
    if (nSegno < 0)
        return;
    // Segno and Fine are both needed; when either is missing nothing is replayed, yet the callers
    // end their walk all the same.
    const int nFine = FindBarEndingWith(JUMP_FINE);
    if (nFine >= 0) {
        m_bStopAtFine = true;
        Walk(nSegno, nFine);
    }
}

void CRepeatWalker::DalSegno()
{
    if (!TakeJump(JUMP_DS))
        return;
    const int nSegno = FindMarkerBar(JUMP_SEGNO);
    if (nSegno >= 0)
        Walk(nSegno, m_nBarCount - 1);
}

void CRepeatWalker::ToCoda()
{
    if (!AlCodaJumpsDone() || !TakeJump(JUMP_TO_CODA))
        return;
    const int nCoda = FindMarkerBar(JUMP_CODA);
    // During an al-coda replay nothing is appended here: the walk that took the al-coda jump goes
    // on by itself once the replay returns.
    if (!m_bStopAtCoda && nCoda != -1)
        Walk(nCoda, m_nBarCount - 1);
}

} // namespace qm
