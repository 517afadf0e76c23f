// Turns the recognised lines of a text engine into musical directions of the score. This form
// interprets nothing yet; the engines own one and hand it their lines.
#pragma once

namespace qm {

class CLocPage;
class CTextOcr;

class COcrInterpreter
{
public:
    explicit COcrInterpreter(CTextOcr* pOcr)
        : m_pOcr(pOcr)
    {
    }
    void Interpret(CLocPage& /*page*/) { }

private:
    CTextOcr* m_pOcr;
};

} // namespace qm
