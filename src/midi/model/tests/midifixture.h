// A MIDI document on a small fake host: the object-id counter, the instrument list and the hints
// the views would get.
#pragma once

#include "editing/edittransaction.h"
#include "midi/model/midi.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/scoredocument.h"

#include <memory>
#include <vector>

namespace qm::test {

class CFakeMidiHost : public CStandaloneScoreDocument
{
public:
    CMidi* GetMidi() const override { return m_pMidi; }
    CMidiInstrumentList* GetInstrumentList() const override { return m_pInstruments.get(); }
    CEditTransaction* GetEditTransaction() const override { return m_pTransaction; }
    void UpdateMidiViews(int nHint, CObject* /*pHint*/) override { hints.push_back(nHint); }

    void SetMidi(CMidi* pMidi) { m_pMidi = pMidi; }
    void SetTransaction(CEditTransaction* pTransaction) { m_pTransaction = pTransaction; }
    std::vector<int> hints;

private:
    CMidi* m_pMidi = nullptr;
    CEditTransaction* m_pTransaction = nullptr;
    std::unique_ptr<CMidiInstrumentList> m_pInstruments = std::make_unique<CMidiInstrumentList>(this);
};

// One part with its first track and a second track, and nBars one-bar systems of 4/4 at
// division 120 (480 ticks a bar). The document is destroyed before the host.
struct TMidiBench
{
    explicit TMidiBench(int nBars = 4)
    {
        host.SetMidi(midi.get());
        host.SetTransaction(&transaction);
        midi->AttachDocument(&host);
        pPart = midi->NewPart(0);
        pTrack = new CMidiTrack(midi->NextObjectId(), pPart, false);
        pPart->AppendTrack(pTrack);
        for (int i = 0; i < nBars; ++i)
            pPart->AppendSystem(true);
    }
    ~TMidiBench() { midi.reset(); }

    CMidiMeasure* Bar(int n) const { return pTrack->GetMeasure(n); }
    // A note placed by absolute tick.
    CMidiNote* AddNote(long long tick, int nKey = 60, int nDuration = 0)
    {
        auto* pNote = new CMidiNote(midi->NextObjectId(), nKey, 100, 0, nDuration);
        pTrack->MoveEventTo(pNote, tick, false);
        return pNote;
    }

    CFakeMidiHost host;
    CEditTransaction transaction { &host, &host.GetObjectIdCounter() };
    std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
    CMidiPart* pPart = nullptr;
    CMidiTrack* pTrack = nullptr;
};

} // namespace qm::test
