// CRepeatWalker: unfolds one part's repeat sections, alternate endings and jump symbols (da capo,
// dal segno, coda, Fine) into a play order. A walker lives for one run. Every jump is taken at most
// once per run, every section has a finite pass count and every replay a fixed end, so a run ends
// also when the jumps point at each other.
#pragma once

#include <cstdint>
#include <vector>

namespace qm {

class CBarlineChunk;
class CPart;
class CPlayOrder;
class CSystem;
class CSystemManager;

class CRepeatWalker
{
public:
    // Jump kinds as the walker reads them.
    enum JumpKind {
        JUMP_DC_AL_CODA = 1,
        JUMP_DS_AL_CODA = 2,
        JUMP_DC_AL_FINE = 3,
        JUMP_DC_AL_SEGNO = 4,
        JUMP_FINE = 5,
        JUMP_SEGNO = 6,
        JUMP_DS_AL_FINE = 7,
        JUMP_CODA = 8,
        JUMP_TO_CODA = 9,
        JUMP_DC = 11,
        JUMP_DS = 12,
        JUMP_KIND_COUNT = 13
    };
    // Ending masks are 64 bits wide; pass counts are capped so that no shift reaches the width.
    static constexpr int MAX_PASSES = 64;

    explicit CRepeatWalker(CPart* pPart) { Reset(pPart); }
    void Reset(CPart* pPart);
    // Clears the order and fills it from the part's bar columns.
    void Run(CPlayOrder& order);

private:
    struct TEndingState
    {
        uint64_t mask = ~uint64_t(0);
        uint64_t nestedMask = 0;
        int nNestedCount = 0;
    };

    CSystem* Bar(int nIndex) const;
    CBarlineChunk* StartBarline(int nIndex) const;
    CBarlineChunk* EndBarline(int nIndex) const;
    static bool Has(const CBarlineChunk* pBarline, int nKind);
    void Prescan();
    void AppendBar(int nIndex);
    // Every al-coda jump the part holds has been taken.
    bool AlCodaJumpsDone() const;
    // First bar whose start barline carries the kind; N when only the last end barline does; -1.
    int FindMarkerBar(int nKind) const;
    // First bar whose end barline carries the kind; -1.
    int FindBarEndingWith(int nKind) const;
    bool TakeJump(int nKind);

    void Walk(int nFirst, int nLast);
    int WalkSection(int nStart, int nLimit);
    int DaCapoAlCoda();
    int DalSegnoAlCoda();
    void DaCapoAlFine();
    void DaCapoAlSegno();
    void DalSegnoAlFine();
    void DalSegno();
    void ToCoda();

    CPart* m_pPart = nullptr;
    CSystemManager* m_pManager = nullptr;
    CPlayOrder* m_pOrder = nullptr;
    int m_nBarCount = 0;
    std::vector<int> m_counters;
    bool m_taken[JUMP_KIND_COUNT] = {};
    bool m_present[JUMP_KIND_COUNT] = {};
    bool m_bStopAtFine = false;
    bool m_bStopAtDaCapo = false;
    bool m_bStopAtCoda = false;
    bool m_bJumpsInsideRepeats = false;
};

} // namespace qm
