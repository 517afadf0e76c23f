// Tuplets over the groups of notes and rests whose rhythm matches a pattern: a given tuplet repeated
// over the score, and new tuplets over a staff's voice 0.
#include "score/model/score.h"

#include "editing/edittransaction.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/rhythmcode.h"
#include "score/symbols/tupletchunkdata.h"

#include <functional>
#include <vector>

namespace qm {

namespace {

// The stems and rests of one voice slot of the measure in time order; grace stems are skipped, as
// they take no time of the bar and so belong to no rhythm.
std::vector<CDurationChunk*> TupletRepeatVoiceChunks(
    const std::vector<CVerticalEventChunk*>& events, int nSlot)
{
    std::vector<CDurationChunk*> chunks;
    for (CVerticalEventChunk* pEvent : events)
        if (CDurationChunk* pChunk = pEvent->GetVoice(nSlot); pChunk && pChunk->GraceKind() == 0)
            chunks.push_back(pChunk);
    return chunks;
}

// Only tuplets keep a run from taking one, on any of its chunks: a slur or tie over the notes does
// not, and a tuplet on a later note of the run would overlap the new one.
bool TupletRepeatFree(const std::vector<CDurationChunk*>& chunks)
{
    for (const CDurationChunk* pChunk : chunks)
        if (!pChunk->GetTuplets().empty())
            return false;
    return true;
}

CString TupletRepeatCode(const std::vector<CDurationChunk*>& chunks)
{
    CString code;
    for (const CDurationChunk* pChunk : chunks)
        AppendRhythmCode(code, *pChunk);
    return code;
}

// Whether the run meets the beam condition: 0 one whole beam group, 1 inside a longer beam, 2 no
// beam at all; any other value none.
bool TupletPatternBeamHolds(const std::vector<CDurationChunk*>& run, int nCondition)
{
    switch (nCondition) {
    case 0:
    case 1:
        return RhythmBeamPattern(run) == nCondition;
    case 2:
        for (const CDurationChunk* pChunk : run)
            if (pChunk->IsBeamed())
                return false;
        return true;
    default:
        return true;
    }
}

using TTupletRun = std::vector<CDurationChunk*>;

// Puts a tuplet over every run of nCount free chunks of a voice whose rhythm is the pattern and
// which the caller accepts; runs do not overlap, and a tuplet that cannot be made ends the voice.
int TupletRepeatOverRuns(CEditTransaction* pTransaction, CMeasure* pMeasure, const TTupletRun& voice,
    const CString& strPattern, const std::function<bool(const TTupletRun&)>& accepts,
    const std::function<void(CTupletChunkData&, const TTupletRun&)>& finish)
{
    const std::size_t nCount = std::size_t(strPattern.GetLength()) / 2;
    int nMade = 0;
    for (std::size_t i = 0; nCount > 0 && i + nCount <= voice.size();) {
        const TTupletRun run(voice.begin() + long(i), voice.begin() + long(i + nCount));
        if (!TupletRepeatFree(run) || TupletRepeatCode(run) != strPattern || !accepts(run)) {
            ++i;
            continue;
        }
        CTupletChunkData* pTuplet = CTupletChunkData::Create(
            pTransaction, pMeasure, run.front()->GetPosition() - 1, pMeasure, run.back()->GetPosition() + 1);
        if (!pTuplet)
            break;
        finish(*pTuplet, run);
        ++nMade;
        i += nCount;
    }
    return nMade;
}

} // namespace

int CStaff::ApplyTupletPattern(CEditTransaction* pTransaction, const CString& strPattern, int nBeamCondition,
    int nActualCount, int nNormalCount, const CString& strText)
{
    // Matches start at a chunk's pair of characters: half a pair is no rhythm.
    const std::size_t nCount = std::size_t(strPattern.GetLength()) / 2;
    if (nCount == 0)
        return 0;
    int nMade = 0;
    for (int nBar = 0; nBar < GetMeasureCount(); ++nBar) {
        CMeasure* pMeasure = GetMeasure(nBar);
        if (!pMeasure)
            continue;
        std::vector<CVerticalEventChunk*> events;
        pMeasure->CollectVerticalEvents(events);
        nMade += TupletRepeatOverRuns(
            pTransaction, pMeasure, TupletRepeatVoiceChunks(events, 0), strPattern,
            [nBeamCondition](const TTupletRun& run) { return TupletPatternBeamHolds(run, nBeamCondition); },
            [&](CTupletChunkData& tuplet, const TTupletRun&) {
                tuplet.ChangeData(pTransaction, nActualCount, nNormalCount, strText);
            });
    }
    LayoutSpanners();
    UpdateLongChunks();
    return nMade;
}

int CScore::ApplyTupletToSimilar(CEditTransaction* pTransaction, const CString& strPattern,
    const CTupletChunkData& model, int nPatternCode)
{
    const std::size_t nCount = std::size_t(strPattern.GetLength()) / 2;
    if (nCount == 0)
        return 0;
    int nMade = 0;
    for (int p = 0; p < GetPartCount(); ++p) {
        CSystemManager* pManager = GetPart(p)->GetSystemManager();
        if (!pManager)
            continue;
        for (CStaff* pStaff : pManager->GetStaves())
            for (int nBar = 0; nBar < pStaff->GetMeasureCount(); ++nBar) {
                CMeasure* pMeasure = pStaff->GetMeasure(nBar);
                if (!pMeasure)
                    continue;
                std::vector<CVerticalEventChunk*> events;
                pMeasure->CollectVerticalEvents(events);
                for (int nSlot = 0; nSlot < CVerticalEventChunk::VOICE_COUNT; ++nSlot) {
                    nMade += TupletRepeatOverRuns(
                        pTransaction, pMeasure, TupletRepeatVoiceChunks(events, nSlot), strPattern,
                        [nPatternCode](
                            const TTupletRun& run) { return RhythmBeamPattern(run) == nPatternCode; },
                        [&](CTupletChunkData& tuplet, const TTupletRun& run) {
                            tuplet.ChangeVoice(
                                pTransaction, model.GetVoice() < 0 ? -1 : run.front()->GetVoice());
                            if (model.IsHidden())
                                tuplet.ChangeVisibility(pTransaction, true);
                            tuplet.ChangeParam(
                                pTransaction, CTupletChunkData::PARAM_START_HEIGHT, model.GetStartHeight());
                            tuplet.ChangeParam(
                                pTransaction, CTupletChunkData::PARAM_END_HEIGHT, model.GetEndHeight());
                            tuplet.ChangeData(pTransaction, model.GetActualCount(), model.GetNormalCount(),
                                model.GetText());
                            tuplet.AutoPlace(pTransaction);
                        });
                }
            }
    }
    return nMade;
}

} // namespace qm
