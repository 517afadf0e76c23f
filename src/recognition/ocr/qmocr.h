// The program's own text engine: glyph reading with the character classifier, line and word
// assembly and confirmation by the character net. Until the recogniser and the assembly land it
// reads nothing.
#pragma once

#include "recognition/ocr/ocrinterpreter.h"
#include "recognition/ocr/textocr.h"

namespace qm {

class CQMOcr : public CTextOcr
{
public:
    CQMOcr(prodigy::Prodigy* pNets, CPageScoreBuilder* pBuilder)
        : CTextOcr(pBuilder)
        , m_pNets(pNets)
        , m_interpreter(this)
    {
    }

    void RecognizePage(const TOcrPageImages&, const TStaffTrace*, int, CProgressInterface*) override { }
    void RecognizeRegion(const TOcrPageImages&, const CRect&) override { }
    void RecognizeWord(const TOcrPageImages&, const CRect&) override { }
    int RecognizeNumber(const TOcrPageImages&, const CRect&) override { return -1; }
    void InterpretTexts(CLocPage& page) override { m_interpreter.Interpret(page); }
    prodigy::Prodigy* GetNets() const { return m_pNets; }

private:
    prodigy::Prodigy* m_pNets;
    COcrInterpreter m_interpreter;
};

} // namespace qm
