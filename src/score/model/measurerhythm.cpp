// CMeasure: the rhythm check of a recognised bar.
#include "score/model/measure.h"

#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <map>
#include <vector>

namespace qm {

namespace {

constexpr int kShortestBeamedCode = 5; // an eighth
constexpr int kShortestCode = 9;
constexpr std::size_t kFewestShiftedStems = 3;

struct TDurationEdit
{
    CDurationChunk* pChunk = nullptr;
    int nCode = 0;
    int nDots = 0;
};

// One alternative reading: the chunks it gives another duration, and how unlikely the
// recognition makes it (a beam the column count missed is likelier than a lost dot).
struct TRhythmReading
{
    std::vector<TDurationEdit> edits;
    int nCost = 0;
};

void Apply(const std::vector<TDurationEdit>& edits)
{
    for (const TDurationEdit& edit : edits) {
        edit.pChunk->SetParam(CDurationChunk::PARAM_CODE, edit.nCode);
        edit.pChunk->SetParam(CDurationChunk::PARAM_DOTS, edit.nDots);
    }
}

std::vector<TDurationEdit> Current(const std::vector<TDurationEdit>& edits)
{
    std::vector<TDurationEdit> now;
    for (const TDurationEdit& edit : edits)
        now.push_back({ edit.pChunk, edit.pChunk->GetDurationCode(), edit.pChunk->GetDots() });
    return now;
}

// Every stem of the group one beam more (nStep 1) or one less (-1); none when a stem would lose
// its last beam or pass the shortest value.
bool ShiftBeams(const std::vector<CDurationChunk*>& group, int nStep, TRhythmReading& reading)
{
    for (CDurationChunk* pChunk : group) {
        const int code = pChunk->GetDurationCode() + nStep;
        if (code < kShortestBeamedCode || code > kShortestCode)
            return false;
        reading.edits.push_back({ pChunk, code, pChunk->GetDots() });
    }
    return !reading.edits.empty();
}

std::vector<TRhythmReading> AlternativeReadings(const std::vector<CDurationChunk*>& chunks)
{
    std::vector<TRhythmReading> readings;
    std::map<const CScoreObject*, std::vector<CDurationChunk*>> beams;
    for (CDurationChunk* pChunk : chunks) {
        if (pChunk->IsBeamed())
            beams[pChunk->GetBeam()].push_back(pChunk);
    }
    for (const auto& beam : beams) {
        // A group of two is too easily shortened to hide a bar that misfits for another reason.
        if (beam.second.size() < kFewestShiftedStems)
            continue;
        for (const int step : { 1, -1 }) {
            TRhythmReading reading;
            reading.nCost = 1;
            if (ShiftBeams(beam.second, step, reading))
                readings.push_back(reading);
        }
    }
    for (CDurationChunk* pChunk : chunks) {
        const int code = pChunk->GetDurationCode();
        if (!pChunk->IsRest() && !pChunk->IsBeamed() && code >= kShortestBeamedCode) {
            for (const int step : { 1, -1 }) {
                if (code + step >= kShortestBeamedCode && code + step <= kShortestCode)
                    readings.push_back({ { { pChunk, code + step, pChunk->GetDots() } }, 2 });
            }
        }
        if (pChunk->GetDots() <= 1)
            readings.push_back({ { { pChunk, code, 1 - pChunk->GetDots() } }, 2 });
    }
    return readings;
}

} // namespace

bool CMeasure::FitRecognisedRhythm(CEditTransaction* pTransaction)
{
    bool bColumn = false;
    if (!m_pSystem || !GetTimeSignature() || !CheckTiming(bColumn) || bColumn)
        return false;
    std::vector<CDurationChunk*> chunks;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() != CVerticalEventChunk::TAG)
            continue;
        const auto* pEvent = static_cast<const CVerticalEventChunk*>(pChunk);
        if (pEvent->IsGrace())
            continue;
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
            CDurationChunk* pVoice = pEvent->GetVoice(v);
            if (pVoice && pVoice->GetTuplets().empty() && (pVoice->IsRest() || pVoice->AsStem()))
                chunks.push_back(pVoice);
        }
    }
    if (chunks.empty())
        return false;
    // A short bar at either end of the part may be a pickup or a final bar.
    const bool bShort = DWORD(m_actualLength) < DWORD(GetBarLength());
    const CSystemManager* pManager = m_pSystem->GetSystemManager();
    if (bShort && pManager
        && (m_pSystem == pManager->GetSystem(0)
            || m_pSystem == pManager->GetSystem(pManager->GetSystemCount() - 1)))
        return false;

    const auto fits = [this](const std::vector<TDurationEdit>& edits) {
        const std::vector<TDurationEdit> before = Current(edits);
        Apply(edits);
        bool bAffected = false;
        const bool bFits = !CheckTiming(bAffected) && !bAffected;
        Apply(before);
        return bFits;
    };
    const std::vector<TRhythmReading> readings = AlternativeReadings(chunks);
    std::vector<TRhythmReading> fitting;
    for (const TRhythmReading& reading : readings) {
        if (fits(reading.edits))
            fitting.push_back(reading);
    }
    if (fitting.empty()) {
        // Two beam groups read wrong at once.
        for (std::size_t i = 0; i < readings.size(); ++i) {
            for (std::size_t j = i + 1; j < readings.size(); ++j) {
                if (readings[i].nCost != 1 || readings[j].nCost != 1
                    || readings[i].edits.front().pChunk->GetBeam()
                        == readings[j].edits.front().pChunk->GetBeam())
                    continue;
                TRhythmReading both = readings[i];
                both.edits.insert(both.edits.end(), readings[j].edits.begin(), readings[j].edits.end());
                both.nCost = 3;
                if (fits(both.edits))
                    fitting.push_back(both);
            }
        }
    }
    if (fitting.empty())
        return false;
    std::stable_sort(fitting.begin(), fitting.end(),
        [](const TRhythmReading& a, const TRhythmReading& b) { return a.nCost < b.nCost; });
    if (fitting.size() > 1 && fitting[1].nCost == fitting[0].nCost)
        return false;
    for (const TDurationEdit& edit : fitting.front().edits) {
        if (edit.pChunk->GetDurationCode() != edit.nCode)
            edit.pChunk->ChangeDurationCode(pTransaction, edit.nCode);
        if (edit.pChunk->GetDots() != edit.nDots)
            edit.pChunk->ChangeDots(pTransaction, edit.nDots, false);
    }
    RecalcTimes();
    return true;
}

} // namespace qm
