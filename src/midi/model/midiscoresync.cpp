#include "midi/model/midiscoresync.h"

#include "midi/model/midi.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midipart.h"
#include "score/model/part.h"
#include "score/model/score.h"

namespace qm {

namespace {
bool g_bScoreSync = false;
} // namespace

void EnableScoreSync()
{
    g_bScoreSync = true;
}

void DisableScoreSync()
{
    g_bScoreSync = false;
}

bool IsScoreSyncEnabled()
{
    return g_bScoreSync;
}

bool BuildMidiFromScore(CScore& score, CMidi& midi)
{
    midi.Clear();
    if (auto* pTempo = dynamic_cast<CMidiTempo*>(midi.GetTempoEvent()))
        pTempo->SetBpm(score.GetDefaultQuarterTempo());
    if (score.GetPartCount() == 0)
        return false;
    CMidiPart* pDrumPart = nullptr;
    for (int i = 0; i < score.GetPartCount(); ++i) {
        CPart* pScorePart = score.GetPart(i);
        auto* pPart = new CMidiPart(int(pScorePart->GetObjectId()), &midi);
        midi.InsertPart(i, pPart);
        if (!BuildMidiPart(*pScorePart, *pPart)) {
            midi.Clear();
            return false;
        }
        if (pScorePart == score.GetDrumPart())
            pDrumPart = pPart;
    }
    if (pDrumPart)
        midi.SetAutoDrumPart(pDrumPart);
    midi.UpdateTempoEvent();
    return true;
}

bool BuildMidiPart(CPart& scorePart, CMidiPart& midiPart)
{
    midiPart.Reset();
    midiPart.SetScoreObject(&scorePart);
    return true;
}

} // namespace qm
