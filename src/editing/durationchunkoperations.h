// The operations on duration chunks (stems, rests, tablature stems) run through the edit
// transaction.
#pragma once

#include "editing/operation.h"

namespace qm {

class CDurationChunk;

// Sets a numbered parameter of a duration chunk (dots, layout order, duration code, fermata...).
class COpStemParamChg : public COperation
{
public:
    COpStemParamChg(CDurationChunk* pChunk, int nIndex, int nValue)
        : m_pChunk(pChunk)
        , m_nIndex(nIndex)
        , m_nValue(nValue)
    {
    }
    bool Do() override;

private:
    CDurationChunk* m_pChunk;
    int m_nIndex;
    int m_nValue;
};

} // namespace qm
