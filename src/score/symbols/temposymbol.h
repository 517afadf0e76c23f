// ITempoSymbol: what the score structure asks of a tempo symbol ("temp", a tempo word such as
// Allegro): its kind and an undoable change of its tempo (0: no tempo of its own). The tempo-symbol
// chunk implements it.
#pragma once

namespace qm {

class CEditTransaction;

class ITempoSymbol
{
public:
    virtual ~ITempoSymbol() = default;
    virtual int GetTempoKind() const = 0;
    // Records the change (COpChangeTempo) through the transaction.
    virtual bool ChangeTempo(CEditTransaction* pTransaction, int nTempo) = 0;
};

} // namespace qm
