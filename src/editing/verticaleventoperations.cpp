/*
 * Changes one vertical event and builds the operation that takes the change back. The public
 * constructors record the path to the event and, for the grace kind and the syllable, the old
 * value, so an operation must be built before the event changes. Do finds the event again through
 * that path and fails if it cannot. CreateInverse copies the path and swaps old and new, or
 * inverts the permutation.
 */
#include "editing/verticaleventoperations.h"

#include "midi/model/midiscoresync.h"
#include "score/model/verticaleventchunk.h"

namespace qm {

COpVeGrace::COpVeGrace(CVerticalEventChunk* pEvent, int nGraceKind)
    : CScoreAtomOperation(1)
    , m_nNew(BYTE(nGraceKind))
    , m_nOld(BYTE(pEvent ? pEvent->GetGraceKind() : 0))
{
    SetPathEntry(LEVEL_CHUNK, pEvent);
    SetMeasurePath(pEvent ? pEvent->GetMeasure() : nullptr);
}

bool COpVeGrace::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pEvent = Target<CVerticalEventChunk>(LEVEL_CHUNK);
    // A kind outside 0..2 is refused: the record reader would not take it back.
    if (!pEvent || m_nNew > 2)
        return false;
    pEvent->SetGraceKind(m_nNew);
    return true;
}

std::unique_ptr<COperation> COpVeGrace::CreateInverse() const
{
    // The default constructor is private, so std::make_unique could not call it; the path and both
    // values are filled in afterwards.
    std::unique_ptr<COpVeGrace> pInverse(new COpVeGrace());
    CopyPathTo(*pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

COpVeLyric::COpVeLyric(CVerticalEventChunk* pEvent, int nVerse, const CLyric& syllable)
    : CScoreAtomOperation(1)
    , m_new(syllable)
    , m_old(pEvent ? pEvent->GetLyric(nVerse) : CLyric())
    , m_nVerse(nVerse)
    , m_nCountBefore(pEvent ? int(pEvent->GetLyrics().size()) : 0)
{
    SetPathEntry(LEVEL_CHUNK, pEvent);
    SetMeasurePath(pEvent ? pEvent->GetMeasure() : nullptr);
}

bool COpVeLyric::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pEvent = Target<CVerticalEventChunk>(LEVEL_CHUNK);
    if (!pEvent)
        return false;
    // Counted before SetLyricDirect, which can lengthen the list; CreateInverse compares the verse
    // with this count.
    m_nCountBefore = int(pEvent->GetLyrics().size());
    pEvent->SetLyricDirect(m_new, m_nVerse);
    if (m_nShrinkTo >= 0)
        pEvent->DropEmptyLyricsFrom(m_nShrinkTo);
    // The first verse is what the MIDI data sings: its lyric event follows at once, undo included.
    if (m_nVerse == 0)
        SyncFirstVerseToMidi(*pEvent);
    return true;
}

std::unique_ptr<COperation> COpVeLyric::CreateInverse() const
{
    std::unique_ptr<COpVeLyric> pInverse(new COpVeLyric());
    CopyPathTo(*pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    pInverse->m_nVerse = m_nVerse;
    // With one verse before Do, setting verse 2 gives 2 >= 1, so the inverse shrinks to 1.
    // Replacing verse 0 gives -1, and the list keeps its length.
    pInverse->m_nShrinkTo = m_nVerse >= m_nCountBefore ? m_nCountBefore : -1;
    return pInverse;
}

COpVeReorderVoices::COpVeReorderVoices(CVerticalEventChunk* pEvent, const TPermutation& permutation)
    : CScoreAtomOperation(1)
    , m_permutation(permutation)
{
    SetPathEntry(LEVEL_CHUNK, pEvent);
    SetMeasurePath(pEvent ? pEvent->GetMeasure() : nullptr);
}

bool COpVeReorderVoices::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pEvent = Target<CVerticalEventChunk>(LEVEL_CHUNK);
    return pEvent && pEvent->ReorderVoiceSlots(m_permutation);
}

std::unique_ptr<COperation> COpVeReorderVoices::CreateInverse() const
{
    std::unique_ptr<COpVeReorderVoices> pInverse(new COpVeReorderVoices());
    CopyPathTo(*pInverse);
    // q[p[i]] = i; a permutation that is none (refused by Do) is kept as it is.
    TPermutation inverse = m_permutation;
    std::array<bool, 4> seen {};
    bool bValid = true;
    for (int i = 0; i < 4; ++i) {
        const int p = m_permutation[std::size_t(i)];
        // The range test comes first because p then indexes seen; a repeated p would leave another
        // slot without a source.
        if (p < 0 || p >= 4 || seen[std::size_t(p)]) {
            bValid = false;
            break;
        }
        seen[std::size_t(p)] = true;
        // For {1, 2, 0, 3} this gives {2, 0, 1, 3}: old slot 1 went to slot 0, so slot 1 takes it
        // back from 0.
        inverse[std::size_t(p)] = i;
    }
    pInverse->m_permutation = bValid ? inverse : m_permutation;
    return pInverse;
}

} // namespace qm
