// ITempoMark: what the score structure asks of a metronome mark ("temk"): its tempo in beats per
// minute, an undoable change of it and whether it is shown. The tempo-mark chunk implements it.
#pragma once

namespace qm {

class CEditTransaction;

class ITempoMark
{
public:
    static constexpr int MIN_TEMPO = 30;
    static constexpr int MAX_TEMPO = 200;

    virtual ~ITempoMark() = default;
    virtual int GetTempo() const = 0;
    // Recorded when the transaction records, directly otherwise.
    virtual bool ChangeTempo(CEditTransaction* pTransaction, int nTempo) = 0;
    // A mark whose shown flag is clear plays but is never drawn.
    virtual bool IsShown() const { return true; }
};

} // namespace qm
