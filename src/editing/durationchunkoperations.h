// The operations on duration chunks (stems, rests, tablature stems) run through the edit
// transaction.
#pragma once

#include "editing/operation.h"

namespace qm {

class CDurationChunk;

// Sets a numbered parameter of a duration chunk (dots, layout order, duration code, fermata...).
// Path: levels 0-3 the measure, 4 the vertical event, 5 the chunk. Depth 2.
class COpStemParamChg : public CScoreAtomOperation
{
public:
    COpStemParamChg(CDurationChunk* pChunk, int nIndex, int nValue);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpStemParamChg() = default;
    int m_nIndex = 0;
    int m_nNew = 0;
    int m_nOld = 0;
};

} // namespace qm
